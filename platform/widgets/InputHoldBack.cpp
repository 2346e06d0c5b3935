/*
 * An application-wide event filter, installed by the constructor, puts copies of input aimed at
 * the scope into FHeld, and the destructor posts them back in arrival order.
 */
#include "InputHoldBack.h"

#include <QCoreApplication>
#include <QWidget>

namespace vorn {
namespace {

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

TInputHoldBack::TInputHoldBack(QWidget *scope) : FScope(scope)
{
    if (FScope && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TInputHoldBack::~TInputHoldBack()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // postEvent takes ownership, hence release(); an event whose target has died stays in its
    // unique_ptr and is freed with FHeld.
    for (auto &[target, event] : FHeld)
        if (target)
            QCoreApplication::postEvent(target, event.release());
}

bool TInputHoldBack::eventFilter(QObject *watched, QEvent *event)
{
    if (!IsInput(event->type()) || !FScope)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // isAncestorOf is false across window boundaries, so a dialog parented to the scope still gets
    // its input.
    if (!widget || (widget != FScope && !FScope->isAncestorOf(widget)))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed by the widget, so that no shortcut acts on the key; the
        // key itself is held back when it comes.
        event->accept();
        return true;
    }
    // The event belongs to its sender and may not outlive this call, so a clone is kept.
    FHeld.emplace_back(QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone()));
    return true;
}

} // namespace vorn
