#include "Waiting.h"

#include "UiPort.h"

#include <QThread>

#include <utility>

namespace vorn {
namespace {

TWaitWatcher &Watcher()
{
    static TWaitWatcher watcher;
    return watcher;
}

} // namespace

TWaitWatcher SetWaitWatcher(TWaitWatcher watcher)
{
    return std::exchange(Watcher(), std::move(watcher));
}

void WaitFor(const QString &what, const std::function<bool()> &done)
{
    if (Watcher())
        Watcher()(what);
    if (HasUiPort())
        if (auto *port = dynamic_cast<TWaitingPort *>(&UiPort())) {
            port->WaitFor(what, done);
            return;
        }
    while (!done()) {
        if (HasUiPort())
            UiPort().ProcessMessages();
        if (!done())
            QThread::msleep(WaitStepMs);
    }
}

} // namespace vorn
