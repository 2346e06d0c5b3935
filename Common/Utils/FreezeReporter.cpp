#include "FreezeReporter.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The C++ run time's own entry points. <cxxabi.h> is left out: it declares
// __cxa_throw with a type that differs from the compiler's, and this file
// defines it.
extern "C" {
char *__cxa_demangle(const char *mangled, char *buffer, size_t *length, int *status);
std::type_info *__cxa_current_exception_type() noexcept;
}

namespace vorn {
namespace {

constexpr int MaxFrames = 64;
// How long a thread may take to run the capture handler; a thread that
// blocks the signal never does, and is then reported without frames.
constexpr int CaptureTimeout = 1000;

pid_t ThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

std::mutex ProcLock;
TReportProc ErrorProc;
TReportProc ThreadProc;
// Read on every throw, so a process without a receiver pays no lock.
std::atomic<bool> HasErrorProc{false};
std::atomic<bool> TraceAll{true};
std::atomic<int> FreezeTimeValue{DefaultFreezeTime};
std::atomic<int> FreezePause{DefaultFreezeCheckPause};

// A report that failed itself: one log line, or stderr when even the log
// fails. Never raises, since it runs where the raising code must not notice.
void NoteReportFailure(const char *report) noexcept
{
    try {
        WriteLog(QStringLiteral("TFreezeReporter"), QString::fromUtf8(report) + QStringLiteral(" failed"));
    } catch (...) {
        std::fprintf(stderr, "TFreezeReporter: %s failed\n", report);
    }
}

// Receivers run outside the lock: one may take long, or raise a report itself.
void Report(TReportProc &which, const QString &text)
{
    TReportProc proc;
    {
        std::lock_guard guard(ProcLock);
        proc = which;
    }
    if (proc)
        proc(QString(text).remove('\r'));
}

QString Hex(quintptr value)
{
    return "0x" + QString::number(value, 16);
}

QString Demangle(const char *name)
{
    int status = 0;
    char *plain = __cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return text;
}

// Module, offset in the module, procedure and offset in it, virtual address.
// Procedure names come from the dynamic symbol table, so programs that want
// their own functions named link with -rdynamic.
QString FrameText(void *address)
{
    const auto at = reinterpret_cast<quintptr>(address);
    Dl_info info{};
    // A return address may already lie past the end of its caller (a call
    // to a function that never returns), so look up the byte before it.
    if (!dladdr(reinterpret_cast<void *>(at - 1), &info) || !info.dli_fname)
        return '[' + Hex(at) + ']';
    QString text = QFileInfo(QFile::decodeName(info.dli_fname)).fileName() + '+'
                   + Hex(at - reinterpret_cast<quintptr>(info.dli_fbase));
    if (info.dli_sname)
        text += ' ' + Demangle(info.dli_sname) + '+' + Hex(at - reinterpret_cast<quintptr>(info.dli_saddr));
    return text + " [" + Hex(at) + ']';
}

QStringList FrameLines(void *const *frames, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << FrameText(frames[i]);
    return lines;
}

// Taking another thread's stack: the thread is sent a signal whose handler
// records its own frames into a buffer allocated beforehand, and the frames
// are turned into names afterwards on the asking thread, where that may
// allocate and lock.
struct TStackCapture {
    void *Frames[MaxFrames];
    std::atomic<int> Count{0};
    // The thread asked for its frames; -1 while its handler writes them.
    std::atomic<pid_t> Target{0};
    sem_t Done;
};
TStackCapture Capture;
std::mutex CaptureLock;
int CaptureSignal = 0;

void OnCaptureSignal(int)
{
    const int savedErrno = errno;
    pid_t expected = ThreadId();
    // A signal that comes after its asker gave up finds another target or
    // none, and leaves the buffer alone.
    if (Capture.Target.compare_exchange_strong(expected, -1)) {
        Capture.Count = backtrace(Capture.Frames, MaxFrames);
        Capture.Target = 0;
        sem_post(&Capture.Done);
    }
    errno = savedErrno;
}

// Called under CaptureLock.
bool InstallCaptureSignal()
{
    if (CaptureSignal)
        return true;
    // The first backtrace() loads the unwinder library; a signal handler
    // must not be the one to do that.
    void *warm[2];
    backtrace(warm, 2);
    sem_init(&Capture.Done, 0, 0);
    // glibc and threading libraries keep the lowest real-time signals.
    for (int sig = SIGRTMIN + 4; sig <= SIGRTMAX; ++sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = OnCaptureSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(sig, &action, nullptr) == 0) {
            CaptureSignal = sig;
            return true;
        }
    }
    return false;
}

// The frames of thread `tid` of this process, empty when it could not be
// taken. The frames of the handler and of the signal trampoline are dropped.
std::vector<void *> CaptureThreadStack(pid_t tid)
{
    std::lock_guard guard(CaptureLock);
    if (!InstallCaptureSignal())
        return {};
    while (sem_trywait(&Capture.Done) == 0) {
    }
    Capture.Count = 0;
    Capture.Target = tid;
    if (syscall(SYS_tgkill, getpid(), tid, CaptureSignal) != 0) {
        Capture.Target = 0;
        return {};
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += CaptureTimeout / 1000;
    deadline.tv_nsec += (CaptureTimeout % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    while ((rc = sem_clockwait(&Capture.Done, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        pid_t expected = tid;
        if (Capture.Target.compare_exchange_strong(expected, 0))
            return {};
        // The handler is writing at this very moment; its post follows.
        while (sem_wait(&Capture.Done) != 0 && errno == EINTR) {
        }
    }
    const int count = Capture.Count;
    constexpr int Dropped = 2;
    if (count <= Dropped)
        return {};
    return std::vector<void *>(Capture.Frames + Dropped, Capture.Frames + count);
}

QString ExceptionMessage(void *object, const std::type_info *type)
{
    // Whether the thrown object is a std::exception, asked the way a catch
    // clause asks it.
    void *adjusted = object;
    if (object && type && typeid(std::exception).__do_catch(type, &adjusted, 1))
        return QString::fromUtf8(static_cast<const std::exception *>(adjusted)->what());
    return type ? Demangle(type->name()) : QString("unknown exception");
}

thread_local bool InExceptionReport = false;

// Kept out of line, so that the frames above the raising place are always
// the same two: this function and the throw hook.
__attribute__((noinline)) void ReportRaised(void *object, const std::type_info *type)
{
    if (!TraceAll || !HasErrorProc || InExceptionReport)
        return;
    InExceptionReport = true;
    try {
        void *frames[MaxFrames];
        const int count = backtrace(frames, MaxFrames);
        constexpr int Raiser = 2;
        QStringList lines{"An exception raised: " + ExceptionMessage(object, type)};
        if (count > Raiser)
            lines << FrameText(frames[Raiser]);
        lines << "Call stack:";
        if (count > Raiser)
            lines << FrameLines(frames + Raiser, count - Raiser);
        Report(ErrorProc, lines.join('\n'));
    } catch (...) {
        // A report must never change what the raising code sees.
        NoteReportFailure("the report of a raised exception");
    }
    InExceptionReport = false;
}

std::terminate_handler PreviousTerminate = nullptr;

[[noreturn]] void OnTerminate()
{
    static std::atomic<bool> reported{false};
    if (HasErrorProc && !reported.exchange(true)) {
        try {
            QString message = "no exception";
            if (const std::exception_ptr current = std::current_exception()) {
                try {
                    std::rethrow_exception(current);
                } catch (const std::exception &e) {
                    message = QString::fromUtf8(e.what());
                } catch (...) {
                    message = ExceptionMessage(nullptr, __cxa_current_exception_type());
                }
            }
            void *frames[MaxFrames];
            const int count = backtrace(frames, MaxFrames);
            QStringList lines{"An unhandled exception ended the program: " + message, "Call stack:"};
            lines << FrameLines(frames, count);
            Report(ErrorProc, lines.join('\n'));
        } catch (...) {
            NoteReportFailure("the report of an unhandled exception");
        }
    }
    if (PreviousTerminate)
        PreviousTerminate();
    std::abort();
}

// The watchdog: posts a call into the watched thread's event loop and waits
// for it to run.
class TFreezeThread {
public:
    explicit TFreezeThread(pid_t watched) : FWatched(watched), FReceiver(std::make_unique<QObject>())
    {
        FThread = std::thread([this] { Run(); });
    }

    ~TFreezeThread()
    {
        {
            std::lock_guard guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    void Run()
    {
        std::uint64_t asked = 0;
        std::unique_lock lock(FLock);
        while (!FStop) {
            ++asked;
            // Answers are numbered, so that a late answer to an earlier
            // check does not pass for this one.
            QMetaObject::invokeMethod(
                FReceiver.get(),
                [this, asked] {
                    {
                        std::lock_guard guard(FLock);
                        FAnswered = asked;
                    }
                    FWake.notify_all();
                },
                Qt::QueuedConnection);
            FWake.wait_for(lock, std::chrono::milliseconds(FreezeTimeValue.load()),
                           [&] { return FStop || FAnswered >= asked; });
            if (FStop)
                break;
            if (FAnswered < asked) {
                lock.unlock();
                ReportFreeze();
                lock.lock();
            }
            FWake.wait_for(lock, std::chrono::milliseconds(FreezePause.load()), [&] { return FStop; });
        }
    }

    void ReportFreeze()
    {
        try {
            const std::vector<void *> frames =
                FWatched == ThreadId() ? std::vector<void *>{} : CaptureThreadStack(FWatched);
            if (frames.empty())
                return;
            QStringList lines{"Main window freezing detected"};
            lines << FrameLines(frames.data(), static_cast<int>(frames.size()));
            Report(ErrorProc, lines.join('\n'));
        } catch (...) {
            NoteReportFailure("the freeze report");
        }
    }

    const pid_t FWatched;
    // Lives on the watched thread; deleting it drops calls not yet run.
    std::unique_ptr<QObject> FReceiver;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::uint64_t FAnswered = 0;
    std::thread FThread;
};

class TThreadDump {
public:
    explicit TThreadDump(int pause) : FPause(pause)
    {
        FThread = std::thread([this] { Run(); });
    }

    ~TThreadDump()
    {
        {
            std::lock_guard guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(FLock);
        while (!FStop) {
            lock.unlock();
            Report(ThreadProc, getCurrentThreadDump());
            lock.lock();
            FWake.wait_for(lock, std::chrono::milliseconds(FPause), [&] { return FStop; });
        }
    }

    const int FPause;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

// The process-wide state; at program end it stops the threads it started
// before the receivers they call are destroyed.
struct TReporter {
    TReporter() { PreviousTerminate = std::set_terminate(OnTerminate); }
    ~TReporter()
    {
        std::lock_guard guard(Lock);
        Watchdog.reset();
        Dumper.reset();
    }
    std::mutex Lock;
    std::unique_ptr<TFreezeThread> Watchdog;
    std::unique_ptr<TThreadDump> Dumper;
};

// Built before the program's own code runs, so that exceptions of the
// earliest start-up are reported too.
TReporter Reporter;

} // namespace

void SetErrorLogProc(TReportProc proc)
{
    std::lock_guard guard(ProcLock);
    HasErrorProc = static_cast<bool>(proc);
    ErrorProc = std::move(proc);
}

void SetThreadLogProc(TReportProc proc)
{
    std::lock_guard guard(ProcLock);
    ThreadProc = std::move(proc);
}

void WriteErrorReport(const QString &text)
{
    WriteLog("Error", text, llError);
}

void SetTraceAllExceptions(bool on)
{
    TraceAll = on;
}

void SetFreezeTime(int milliseconds)
{
    FreezeTimeValue = milliseconds;
}

int FreezeTime()
{
    return FreezeTimeValue;
}

void SetFreezeCheckPause(int milliseconds)
{
    FreezePause = milliseconds;
}

void startFreezeDetecting()
{
    std::lock_guard guard(Reporter.Lock);
    Reporter.Watchdog.reset();
    Reporter.Watchdog = std::make_unique<TFreezeThread>(ThreadId());
}

void stopFreezeDetecting()
{
    std::lock_guard guard(Reporter.Lock);
    Reporter.Watchdog.reset();
}

void startThreadDumping(int pauseMilliseconds)
{
    std::lock_guard guard(Reporter.Lock);
    if (!Reporter.Dumper)
        Reporter.Dumper = std::make_unique<TThreadDump>(pauseMilliseconds);
}

void stopThreadDumping()
{
    std::lock_guard guard(Reporter.Lock);
    Reporter.Dumper.reset();
}

QString getCurrentThreadDump()
{
    QStringList lines{QString()};
    try {
        const pid_t self = ThreadId();
        const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            bool ok = false;
            const pid_t tid = task.toInt(&ok);
            if (!ok || tid == 0 || tid == self)
                continue;
            lines << "Thread ID " + task;
            const std::vector<void *> frames = CaptureThreadStack(tid);
            lines << FrameLines(frames.data(), static_cast<int>(frames.size()));
            lines << QString();
        }
    } catch (...) {
        // What was gathered so far is still worth having.
        NoteReportFailure("the thread dump");
    }
    return lines.join('\n');
}

} // namespace vorn

// Every throw in the process passes here first (the program's own definition
// takes precedence over the C++ run time's), so that exceptions that are
// raised and handled are reported with the stack of the place that raised
// them.
extern "C" void __cxa_throw(void *object, void *type, void (*destructor)(void *))
{
    using TThrow = void (*)(void *, void *, void (*)(void *));
    static const TThrow realThrow = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    vorn::ReportRaised(object, static_cast<const std::type_info *>(type));
    if (!realThrow)
        std::abort();
    realThrow(object, type, destructor);
    __builtin_unreachable();
}
