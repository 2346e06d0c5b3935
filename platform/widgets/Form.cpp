#include "Form.h"

#include "EventBarrier.h"

#include <QCloseEvent>
#include <QPointer>

#include <set>

namespace vorn {

TForm::TForm(TComponent *owner) : TControl(this, owner)
{
    FTopLevel = true;
    // A form paints its background wherever it stands, also inside another
    // window, so that nothing behind it shows where it has no control.
    setAutoFillBackground(true);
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

namespace {

// The forms whose close handlers are running.
std::set<const TForm *> &ClosingForms()
{
    static std::set<const TForm *> forms;
    return forms;
}

// Asks the form's OnCloseQuery and OnClose; caNone when either kept it open.
TCloseAction AskClose(TForm &form)
{
    const QPointer<TForm> self(&form);
    const bool outer = ClosingForms().insert(&form).second;
    const auto done = [&](TCloseAction action) {
        if (outer)
            ClosingForms().erase(&form);
        return action;
    };
    // A close-query or close handler that fails keeps the form open: what
    // the person typed there must not go with a window that could not
    // finish asking.
    bool canClose = true;
    if (TCloseQueryEvent handler = form.OnCloseQuery)
        if (!RunBarrier(DispatchPoint(form, "OnCloseQuery"), [&] { handler(&form, canClose); }))
            canClose = false;
    if (!canClose || !self)
        return done(caNone);
    TCloseAction action = caHide;
    if (TCloseEvent handler = form.OnClose)
        if (!RunBarrier(DispatchPoint(form, "OnClose"), [&] { handler(&form, action); }))
            action = caNone;
    return done(action);
}

} // namespace

bool TForm::Close()
{
    // Asked for while the form's close handlers run (a save they started
    // closes the form when it is done): Qt ignores a widget's close inside
    // its own close event, so the handlers decide here, and the outer close
    // then finds the form gone.
    if (!ClosingForms().count(this))
        return close();
    switch (AskClose(*this)) {
    case caNone:
        return false;
    case caMinimize:
        showMinimized();
        return true;
    case caHide:
        hide();
        return true;
    case caFree:
        hide();
        deleteLater();
        return true;
    }
    return true;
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
    const QPointer<TForm> self(this);
    const TCloseAction action = AskClose(*this);
    if (action == caNone || !self) {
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
