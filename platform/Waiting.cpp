#include "Waiting.h"

#include "Log.h"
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
    // What the person was told the program waits for, also for whoever reads
    // the log of a run that seemed to hang.
    WriteLog(QString::fromUtf8("Ожидание"), what);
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
