#include "FileUtils.h"
#include "TimerThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace vorn;

TEST(TimerThread, FailingPassesKeepItRunningAndTheLastErrorStays)
{
    std::atomic<int> passes{0};
    TTimerThread thread([&](TTimerThread &self) {
        const int n = ++passes;
        if (n == 5)
            self.Terminate(); // a single run ends itself; its error is kept
        throw std::runtime_error("pass " + std::to_string(n) + " failed");
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(thread.LastError, "pass 5 failed");

    TTimerThread odd([](TTimerThread &self) {
        self.Terminate();
        throw 42;
    });
    odd.Start();
    odd.WaitFor();
    EXPECT_EQ(odd.LastError, "Unknown error");

    TTimerThread fine([](TTimerThread &self) { self.Terminate(); });
    fine.Start();
    fine.WaitFor();
    EXPECT_TRUE(fine.LastError.isEmpty());
}

TEST(TimerThread, FireEventEndsAPauseAndDestructionEndsTheThread)
{
    std::mutex lock;
    std::condition_variable changed;
    int passes = 0;
    auto thread = std::make_unique<TTimerThread>([&](TTimerThread &self) {
        std::lock_guard guard(lock);
        if (++passes == 1)
            self.FireEvent(); // during the pass: lost, the pause still waits
        changed.notify_all();
    });
    thread->Interval = 3600 * 1000; // an hour: only FireEvent can start the next pass
    thread->Start();
    auto waitFor = [&](int n, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, limit, [&] { return passes >= n; });
    };
    ASSERT_TRUE(waitFor(1, std::chrono::seconds(30)));
    EXPECT_FALSE(waitFor(2, std::chrono::milliseconds(100)));
    // A FireEvent that comes while a pass still runs is lost, so keep firing
    // until the pause it ends has begun.
    bool second = false;
    for (int i = 0; i < 3000 && !second; ++i) {
        thread->FireEvent();
        second = waitFor(2, std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(second);
    thread.reset(); // terminates inside the hour-long pause and waits for it
    EXPECT_GE(passes, 2);
}

namespace {

void Touch(const QString &path, const QByteArray &text = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(FullRemoveDir, MissingAndEmptyFolders)
{
    QTemporaryDir dir;
    EXPECT_FALSE(FullRemoveDir(dir.filePath("missing"), true, false, false));
    QDir().mkpath(dir.filePath("empty"));
    EXPECT_TRUE(FullRemoveDir(dir.filePath("empty"), true, false, false));
    EXPECT_TRUE(QFileInfo(dir.filePath("empty")).isDir());
    EXPECT_TRUE(FullRemoveDir(dir.filePath("empty/"), true, false, true));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("empty")));
}

TEST(FullRemoveDir, RemovesTreeButNeverFollowsLinksOut)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath("Directories"), outside = dir.filePath("outside");
    QDir().mkpath(cache + "/sub/deeper");
    QDir().mkpath(outside);
    Touch(outside + "/keep.md");
    Touch(cache + "/_dirTABLES.md");
    Touch(cache + "/sub/deeper/f.md");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(cache + "/sub/link").constData()),
        0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/keep.md").constData(),
                        QFile::encodeName(cache + "/file-link").constData()),
              0);
    EXPECT_TRUE(FullRemoveDir(cache, true, false, false));
    EXPECT_TRUE(QDir(cache).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.md"));

    // A link given as the folder itself is not followed either.
    const QString rootLink = dir.filePath("root-link");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(rootLink).constData()), 0);
    EXPECT_FALSE(FullRemoveDir(rootLink, true, false, true));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.md"));
}

TEST(FullRemoveDir, ReadOnlyFilesNeedResetAttributes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("f");
    // Many entries beside the failing ones, so a later success (in whatever
    // order the folder lists them; some file systems list the newest first)
    // must not hide the failure.
    auto fill = [&] {
        QDir().mkpath(folder);
        for (int i = 0; i < 20; ++i)
            Touch(folder + QString("/w%1").arg(i));
        Touch(folder + "/b");
        QDir().mkpath(folder + "/nested");
        Touch(folder + "/nested/d");
        ::chmod(QFile::encodeName(folder + "/b").constData(), 0444);
        ::chmod(QFile::encodeName(folder + "/nested/d").constData(), 0444);
    };
    fill();
    EXPECT_FALSE(FullRemoveDir(folder, false, true, true)); // stops at the first read-only file
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + "/b"));

    ASSERT_TRUE(FullRemoveDir(folder, true, false, true));
    fill();
    EXPECT_FALSE(FullRemoveDir(folder, false, false, false)); // goes on, still reports the failure
    EXPECT_TRUE(QFileInfo::exists(folder + "/b"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/nested/d"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/w0"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/w19"));

    EXPECT_TRUE(FullRemoveDir(folder, true, false, true));
    EXPECT_FALSE(QFileInfo::exists(folder));
}
