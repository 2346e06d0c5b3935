#include "Form.h"

#include "EventBarrier.h"

#include <QCloseEvent>

namespace vorn {

TForm::TForm(TComponent *owner) : TControl(this, owner)
{
    FTopLevel = true;
    SetVisible(false);
}

TForm::~TForm()
{
    // A destructor must not raise: a failing handler is reported.
    Dispatch("OnDestroy", OnDestroy);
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
        if (event->type() == QEvent::WindowActivate)
            Dispatch("OnActivate", OnActivate);
        else if (event->type() == QEvent::WindowDeactivate)
            Dispatch("OnDeactivate", OnDeactivate);
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Dispatch("OnShow", OnShow);
}

void TForm::closeEvent(QCloseEvent *event)
{
    // A close-query or close handler that fails keeps the form open: what
    // the person typed there must not go with a window that could not
    // finish asking.
    bool canClose = true;
    if (TCloseQueryEvent handler = OnCloseQuery)
        if (!RunBarrier(DispatchPoint(*this, "OnCloseQuery"), [&] { handler(this, canClose); }))
            canClose = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = caHide;
    if (TCloseEvent handler = OnClose)
        if (!RunBarrier(DispatchPoint(*this, "OnClose"), [&] { handler(this, action); }))
            action = caNone;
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
