#include "Form.h"

#include <QCloseEvent>

namespace vorn {

TForm::TForm(TComponent *owner) : TControl(this, owner)
{
    FTopLevel = true;
    SetVisible(false);
}

void TForm::Show()
{
    SetVisible(true);
    raise();
}

void TForm::Close()
{
    close();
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
