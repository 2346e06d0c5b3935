// The freeze watchdog, the exception reports and the thread dumps. Functions
// that must show up by name in a stack are outside any anonymous namespace,
// so that the dynamic symbol table names them.
#include "FreezeReporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace vorn;

// Collects the texts a receiver gets, from any thread.
class TFreezeTestReports {
public:
    TReportProc Proc()
    {
        return [this](const QString &text) {
            {
                std::lock_guard guard(FLock);
                FTexts << text;
            }
            FChanged.notify_all();
        };
    }

    QStringList Texts()
    {
        std::lock_guard guard(FLock);
        return FTexts;
    }

    // Blocks the calling thread (without running its event loop) until a
    // report comes, or gives up after a minute.
    bool WaitForOne()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::minutes(1), [&] { return !FTexts.isEmpty(); });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    QStringList FTexts;
};

namespace {

class FreezeReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorLogProc(Reports.Proc());
        SetTraceAllExceptions(true);
    }
    void TearDown() override
    {
        stopFreezeDetecting();
        stopThreadDumping();
        SetErrorLogProc({});
        SetThreadLogProc({});
        SetFreezeTime(DefaultFreezeTime);
        SetFreezeCheckPause(DefaultFreezeCheckPause);
        SetTraceAllExceptions(true);
        // Drops the watchdog's calls that were posted but never run.
        QCoreApplication::processEvents();
    }

    TFreezeTestReports Reports;
};

void PumpEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// Keeps the main thread busy, without running its event loop, until the
// watchdog has reported it.
__attribute__((noinline)) bool FreezeTestBlockMainThread(TFreezeTestReports &reports)
{
    const bool reported = reports.WaitForOne();
    // Something left to do after the wait keeps this frame on the stack: the
    // wait cannot become a jump that replaces it.
    asm volatile("" ::: "memory");
    return reported;
}

__attribute__((noinline)) void FreezeTestRaiseAndHandle()
{
    try {
        throw std::runtime_error("handled failure");
    } catch (const std::exception &) {
    }
}

__attribute__((noinline)) void FreezeTestDumpedWorker(std::mutex &lock, std::condition_variable &wake,
                                                      bool &done)
{
    std::unique_lock guard(lock);
    wake.wait(guard, [&] { return done; });
}

TEST_F(FreezeReporterTest, BlockedMainThreadIsReportedOnceWithItsStack)
{
    SetFreezeTime(100);
    startFreezeDetecting();
    ASSERT_TRUE(FreezeTestBlockMainThread(Reports));
    // The watchdog now sleeps its default pause; stopping it here means a
    // second report could only come from a second check.
    stopFreezeDetecting();
    const QStringList texts = Reports.Texts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts.first().split('\n');
    EXPECT_EQ(lines.first(), "Main window freezing detected");
    EXPECT_GT(lines.size(), 2);
    EXPECT_TRUE(texts.first().contains("FreezeTestBlockMainThread")) << texts.first().toStdString();
}

TEST_F(FreezeReporterTest, AnsweringMainThreadIsNotReported)
{
    SetFreezeTime(10000);
    SetFreezeCheckPause(10);
    startFreezeDetecting();
    PumpEventsFor(300);
    stopFreezeDetecting();
    EXPECT_TRUE(Reports.Texts().isEmpty());
}

TEST_F(FreezeReporterTest, HandledExceptionIsReportedWithThePlaceThatRaised)
{
    FreezeTestRaiseAndHandle();
    const QStringList texts = Reports.Texts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts.first().split('\n');
    ASSERT_GE(lines.size(), 4) << texts.first().toStdString();
    EXPECT_EQ(lines[0], "An exception raised: handled failure");
    EXPECT_EQ(lines[2], "Call stack:");
    // The place is the top of the stack that follows. The raising function
    // is looked for near that top rather than counted to: a sanitizer's
    // interceptors add frames above it, and inlining may take some away.
    const QStringList stack = lines.mid(3);
    EXPECT_EQ(stack.first(), lines[1]);
    const auto raiser = std::find_if(stack.begin(), stack.end(), [](const QString &line) {
        return line.contains("FreezeTestRaiseAndHandle");
    });
    ASSERT_NE(raiser, stack.end()) << texts.first().toStdString();
    EXPECT_LE(raiser - stack.begin(), 2) << texts.first().toStdString();
}

TEST_F(FreezeReporterTest, ExceptionReportsFollowTheSwitchAndTheReceiver)
{
    try {
        throw 42;
    } catch (int) {
    }
    ASSERT_EQ(Reports.Texts().size(), 1);
    EXPECT_TRUE(Reports.Texts().first().startsWith("An exception raised: int\n"));

    SetTraceAllExceptions(false);
    FreezeTestRaiseAndHandle();
    EXPECT_EQ(Reports.Texts().size(), 1);

    SetTraceAllExceptions(true);
    SetErrorLogProc({});
    EXPECT_NO_THROW(FreezeTestRaiseAndHandle());
    EXPECT_EQ(Reports.Texts().size(), 1);
}

TEST_F(FreezeReporterTest, ReceiverThatRaisesDoesNotDisturbTheThrow)
{
    SetErrorLogProc([](const QString &) { throw std::logic_error("receiver failed"); });
    // The receiver's own exception is neither reported again nor let out:
    // the caller sees exactly what it threw.
    EXPECT_THROW(
        {
            try {
                throw std::out_of_range("original");
            } catch (const std::logic_error &e) {
                EXPECT_STREQ(e.what(), "original");
                throw;
            }
        },
        std::out_of_range);
}

TEST(FreezeReporterDeathTest, UnhandledExceptionIsReportedBeforeTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetTraceAllExceptions(false);
            SetErrorLogProc([](const QString &text) { fprintf(stderr, "%s\n", qPrintable(text)); });
            std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
        },
        "An unhandled exception ended the program: nobody catches this");
}

TEST_F(FreezeReporterTest, ThreadDumpListsOtherThreadsWithTheirStacks)
{
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::atomic<long> workerId{0};
    std::thread worker([&] {
        workerId = syscall(SYS_gettid);
        FreezeTestDumpedWorker(lock, wake, done);
    });
    while (workerId == 0)
        std::this_thread::yield();

    const QString dump = getCurrentThreadDump();
    const QString self = QString::number(syscall(SYS_gettid));
    EXPECT_TRUE(dump.startsWith('\n'));
    EXPECT_FALSE(dump.contains("Thread ID " + self + '\n'));
    const qsizetype at = dump.indexOf("Thread ID " + QString::number(workerId) + '\n');
    ASSERT_GE(at, 0) << dump.toStdString();
    const QString section = dump.mid(at, dump.indexOf("\n\n", at) - at);
    EXPECT_TRUE(section.contains("FreezeTestDumpedWorker")) << section.toStdString();

    TFreezeTestReports dumps;
    SetThreadLogProc(dumps.Proc());
    startThreadDumping(10);
    ASSERT_TRUE(dumps.WaitForOne());
    stopThreadDumping();
    EXPECT_TRUE(dumps.Texts().first().contains("FreezeTestDumpedWorker"));

    {
        std::lock_guard guard(lock);
        done = true;
    }
    wake.notify_all();
    worker.join();
}
