// Designed forms standing in for those the server's table settings name:
// each writes down how it was started.
#pragma once

#include "ControlClasses.h"
#include "TableForm.h"

#include <QStringList>

namespace vorn::test {

// Replaces every way of starting a form with a written note, so a test can check which form was
// started, how, and with which key or parameters. The overrides do not call the base class, so
// nothing else happens on a start. The notes go to one static list shared by all derived forms;
// nothing here empties it.
class TConfiguredFormStandIn : public TTableForm {
    Q_OBJECT
public:
    using TTableForm::TTableForm;
    void Execute() override { Note(QStringLiteral("Execute")); }
    void ExecuteWithKey(double key) override { Note(QStringLiteral("ExecuteWithKey %1").arg(key)); }
    void ExecuteWithKeyAndParams(const QString &params, double key) override
    {
        Note(QStringLiteral("ExecuteWithKeyAndParams %1 %2").arg(key).arg(params));
    }
    void ExecuteWithParams(const QString &params) override
    {
        Note(QStringLiteral("ExecuteWithParams %1").arg(params));
    }

    // "<class> <start> <key>" of every form started, in order.
    inline static QStringList Started;

private:
    void Note(const QString &start)
    {
        // Takes the run-time class, which is why each derived form needs its own Q_OBJECT.
        // "vorn::test::TfrmBankList" is cut after its last colon; a name without one stays whole,
        // as -1 + 1 is 0.
        const QString name = QString::fromLatin1(metaObject()->className());
        Started << name.mid(name.lastIndexOf(u':') + 1) + u' ' + start;
    }
};

class TfrmBankList : public TConfiguredFormStandIn {
    Q_OBJECT
public:
    using TConfiguredFormStandIn::TConfiguredFormStandIn;
};

class TfrmLifeApplication : public TConfiguredFormStandIn {
    Q_OBJECT
public:
    using TConfiguredFormStandIn::TConfiguredFormStandIn;
};

class TfrmPropertyApplication : public TConfiguredFormStandIn {
    Q_OBJECT
public:
    using TConfiguredFormStandIn::TConfiguredFormStandIn;
};

inline void RegisterConfiguredForms()
{
    RegisterComponentClass<TfrmBankList>();
    RegisterComponentClass<TfrmLifeApplication>();
    RegisterComponentClass<TfrmPropertyApplication>();
}

} // namespace vorn::test
