// The data editors of the forms. Their behaviour sits in a Properties
// object (read-only switch, display format, change handlers), which grid
// columns carry as well, so one switch serves a form's editor and a column.
#pragma once

#include "Control.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace vorn {

class TcxCustomEditProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TcxCustomEditProperties(QObject *parent = nullptr) : QObject(parent) {}
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    // Fired by the editor: OnChange at every change of its value,
    // OnEditValueChanged when the new value is taken (both, for now, at once).
    TNotifyEvent OnChange;
    TNotifyEvent OnEditValueChanged;

signals:
    void Changed();

private:
    bool FReadOnly = false;
};

class TcxTextEditProperties : public TcxCustomEditProperties {
    Q_OBJECT
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
};

class TcxCheckBoxProperties : public TcxCustomEditProperties {
    Q_OBJECT
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
};

// Numbers shown with a display format in the form of FormatFloat.
class TcxCurrencyEditProperties : public TcxCustomEditProperties {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString &format);

private:
    QString FDisplayFormat;
};

// What every data editor adds to its control: its Properties and its value.
class TcxCustomEdit : public TControl {
public:
    TcxCustomEdit(QWidget *widget, TComponent *owner, TcxCustomEditProperties *properties);
    TcxCustomEditProperties *Properties() const { return FProperties; }
    virtual QVariant EditValue() const = 0;
    virtual void SetEditValue(const QVariant &value) = 0;

protected:
    // Called by the editor at every change of its value.
    void ValueChanged();
    // The editor shows its properties (read-only ...).
    virtual void ApplyProperties() = 0;

private:
    TcxCustomEditProperties *FProperties;
};

class TcxTextEdit : public QLineEdit, public TcxCustomEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    explicit TcxTextEdit(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    QVariant EditValue() const override;
    void SetEditValue(const QVariant &value) override;

protected:
    void ApplyProperties() override;
};

class TcxCheckBox : public QCheckBox, public TcxCustomEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    explicit TcxCheckBox(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    QVariant EditValue() const override { return isChecked(); }
    void SetEditValue(const QVariant &value) override { setChecked(value.toBool()); }

protected:
    void ApplyProperties() override;
};

class TcxTabSheet;

class TcxPageControl : public QTabWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TcxPageControl(TComponent *owner = nullptr);
    TcxTabSheet *ActivePage() const;
    void SetActivePage(TcxTabSheet *page);
    int PageCount() const { return count(); }
    TcxTabSheet *Pages(int index) const;
};

// A page: made a child of its page control with SetPageControl.
class TcxTabSheet : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TcxTabSheet(TComponent *owner = nullptr);
    TcxPageControl *PageControl() const { return FPageControl; }
    void SetPageControl(TcxPageControl *pageControl);
    void SetText(const QString &text) override;

private:
    TcxPageControl *FPageControl = nullptr;
};

} // namespace vorn
