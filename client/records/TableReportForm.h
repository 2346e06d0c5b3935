// The two kinds of report forms of a table that the print menu of a record
// form opens by class name: a form and a component. Each takes the form's
// whole content as a change packet text; what it makes of it is its own.
#pragma once

#include "Component.h"
#include "Form.h"

#include <QByteArray>
#include <QObject>

namespace vorn {

class TTableReportForm : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
    virtual void Run(const QByteArray &packet) = 0;
};

class TComponentTableReportForm : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TComponentTableReportForm(TComponent *owner = nullptr) : TComponent(owner) {}
    virtual void Run(const QByteArray &packet) = 0;
};

} // namespace vorn
