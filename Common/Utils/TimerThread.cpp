/*
 * Repeats OnTimer on its own thread until termination is asked for. Start launches Execute, which
 * clears LastError, runs a pass, keeps the error of a failed one and then pauses for Interval.
 * Terminate is noticed only between these steps, so a running pass is never cut short; ending a
 * pause early takes FireEvent as well.
 */
#include "TimerThread.h"

#include "Log.h"

#include <chrono>
#include <exception>

namespace vorn {

TTimerThread::TTimerThread(TNotifyEvent onTimer) : OnTimer(std::move(onTimer)) {}

TTimerThread::~TTimerThread()
{
    Terminate();
    FireEvent();
    WaitFor();
}

void TTimerThread::Start()
{
    if (!FThread.joinable() && !FFinished)
        FThread = std::thread([this] { Execute(); });
}

void TTimerThread::WaitFor()
{
    // A thread cannot join itself, so a call from within a pass returns at once.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TTimerThread::FireEvent()
{
    {
        std::lock_guard guard(FLock);
        FSignalled = true;
    }
    FWake.notify_all();
}

void TTimerThread::Execute()
{
    try {
        while (!FTerminated) {
            LastError.clear();
            if (OnTimer) {
                try {
                    OnTimer(*this);
                } catch (const std::exception &e) {
                    LastError = QString::fromUtf8(e.what());
                } catch (...) {
                    LastError = QStringLiteral("Unknown error");
                    WriteLog(QStringLiteral("TTimerThread::Execute"),
                             QStringLiteral("a pass failed: ") + LastError);
                }
            }
            if (Interval > 0 && !FTerminated) {
                std::unique_lock lock(FLock);
                FSignalled = false; // a signal that came during the pass is lost
                // FTerminated is tested as well, so a stop whose signal was cleared just above
                // still ends the pause.
                FWake.wait_for(lock, std::chrono::milliseconds(Interval),
                               [this] { return FSignalled || FTerminated; });
            }
        }
    } catch (...) {
        // The thread ends; its owner sees it finished.
        WriteLog(QStringLiteral("TTimerThread::Execute"), QStringLiteral("the thread ended by a failure"));
    }
    FTerminated = true;
    FFinished = true;
}

} // namespace vorn
