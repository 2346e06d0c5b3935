#include "CxEditors.h"

namespace vorn {

void TcxCustomEditProperties::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    emit Changed();
}

void TcxCurrencyEditProperties::SetDisplayFormat(const QString &format)
{
    FDisplayFormat = format;
    emit Changed();
}

TcxCustomEdit::TcxCustomEdit(QWidget *widget, TComponent *owner, TcxCustomEditProperties *properties)
    : TControl(widget, owner), FProperties(properties)
{
    properties->setParent(widget);
    QObject::connect(properties, &TcxCustomEditProperties::Changed, widget, [this] { ApplyProperties(); });
}

void TcxCustomEdit::ValueChanged()
{
    if (TNotifyEvent handler = FProperties->OnChange)
        handler(this);
    if (TNotifyEvent handler = FProperties->OnEditValueChanged)
        handler(this);
}

TcxTextEdit::TcxTextEdit(TComponent *owner) : TcxCustomEdit(this, owner, new TcxTextEditProperties)
{
    connect(this, &QLineEdit::textChanged, this, [this] { ValueChanged(); });
}

QVariant TcxTextEdit::EditValue() const
{
    return text();
}

void TcxTextEdit::SetEditValue(const QVariant &value)
{
    setText(value.isNull() ? QString() : value.toString());
}

void TcxTextEdit::ApplyProperties()
{
    setReadOnly(Properties()->ReadOnly());
}

TcxCheckBox::TcxCheckBox(TComponent *owner) : TcxCustomEdit(this, owner, new TcxCheckBoxProperties)
{
    connect(this, &QCheckBox::toggled, this, [this] { ValueChanged(); });
}

void TcxCheckBox::ApplyProperties()
{
    // A read-only box ignores the mouse and the keyboard but keeps its look.
    setAttribute(Qt::WA_TransparentForMouseEvents, Properties()->ReadOnly());
    setFocusPolicy(Properties()->ReadOnly() ? Qt::NoFocus : Qt::StrongFocus);
}

TcxPageControl::TcxPageControl(TComponent *owner) : TControl(this, owner) {}

TcxTabSheet *TcxPageControl::ActivePage() const
{
    return qobject_cast<TcxTabSheet *>(currentWidget());
}

void TcxPageControl::SetActivePage(TcxTabSheet *page)
{
    if (page && indexOf(page) >= 0)
        setCurrentWidget(page);
}

TcxTabSheet *TcxPageControl::Pages(int index) const
{
    return qobject_cast<TcxTabSheet *>(widget(index));
}

TcxTabSheet::TcxTabSheet(TComponent *owner) : TControl(this, owner) {}

void TcxTabSheet::SetPageControl(TcxPageControl *pageControl)
{
    if (FPageControl)
        FPageControl->removeTab(FPageControl->indexOf(this));
    FPageControl = pageControl;
    if (pageControl)
        pageControl->addTab(this, Caption());
}

void TcxTabSheet::SetText(const QString &text)
{
    TControl::SetText(text);
    if (FPageControl)
        FPageControl->setTabText(FPageControl->indexOf(this), text);
}

} // namespace vorn
