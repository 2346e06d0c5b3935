// A worker thread that runs one piece of work again and again until it is
// terminated, optionally pausing between passes, and keeps the error text of
// the pass that ran last. The start-up runs its loading procedure on one.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorn {

class TTimerThread {
public:
    // The work of one pass; it gets the thread, so it can terminate it.
    using TNotifyEvent = std::function<void(TTimerThread &sender)>;

    explicit TTimerThread(TNotifyEvent onTimer = {});
    // Terminates, ends a pause and waits for the thread.
    ~TTimerThread();
    TTimerThread(const TTimerThread &) = delete;
    TTimerThread &operator=(const TTimerThread &) = delete;

    // Set before Start; read LastError only after Finished.
    TNotifyEvent OnTimer;
    int Interval = 0; // milliseconds of pause after each pass; 0 or less: none
    QString LastError;

    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    // Waits until the thread has ended.
    void WaitFor();
    // Ends a pause at once; from any thread. A call during a pass is lost.
    void FireEvent();

private:
    void Execute();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::mutex FLock;
    std::condition_variable FWake;
    bool FSignalled = false;
};

} // namespace vorn
