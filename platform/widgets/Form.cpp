#include "Form.h"

#include <QCloseEvent>

namespace vorn {

TForm::TForm(TComponent *owner) : TControl(this, owner)
{
    FTopLevel = true;
    SetVisible(false);
}

TForm::~TForm()
{
    if (TNotifyEvent handler = OnDestroy)
        handler(this);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    FBorderStyle = style;
    if (isWindow()) {
        const bool visible = isVisible();
        setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
        if (visible)
            show();
    }
}

void TForm::Show()
{
    SetVisible(true);
    raise();
}

bool TForm::Close()
{
    return close();
}

bool TForm::event(QEvent *event)
{
    if (isWindow()) {
        if (event->type() == QEvent::WindowActivate) {
            if (TNotifyEvent handler = OnActivate)
                handler(this);
        } else if (event->type() == QEvent::WindowDeactivate) {
            if (TNotifyEvent handler = OnDeactivate)
                handler(this);
        }
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        if (TNotifyEvent handler = OnShow)
            handler(this);
}

void TForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    if (TCloseQueryEvent handler = OnCloseQuery)
        handler(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = caHide;
    if (TCloseEvent handler = OnClose)
        handler(this, action);
    if (action == caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (action == caMinimize) {
        event->ignore();
        showMinimized();
    } else if (action == caFree) {
        deleteLater();
    }
}

} // namespace vorn
