// The end the system asks for: a signal or the desktop session's end keeps
// what the open forms hold in files and ends the program without a
// question; the next start names the files that are still there, once.
#include "SystemEnd.h"

#include "CryptoTestKit.h"
#include "DataFolder.h"
#include "DataFormEngine.h"
#include "Log.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace vorn;

namespace {

class SystemEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FPreviousHome = qgetenv("VORN_HOME");
        qputenv("VORN_HOME", FHome.path().toLocal8Bit());
        SetTerminateApplicationProc([this] { ++Terminated; });
        FPreviousKeeper = SetUnsavedWorkKeeper([this] {
            ++Keeps;
            QStringList written;
            for (const QString &name : Unsaved) {
                const QString path = DataSubFolder(QStringLiteral("Dup")) + u'/' + name;
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("typed\n");
                written << path;
            }
            return written;
        });
    }
    void TearDown() override
    {
        SetUnsavedWorkKeeper(std::move(FPreviousKeeper));
        SetTerminateApplicationProc({});
        ResetSecurityErrorState();
        qputenv("VORN_HOME", FPreviousHome);
    }
    QString Dup(const char *name) const
    {
        return FHome.filePath(QStringLiteral("Dup/") + QLatin1String(name));
    }
    QStringList Note() const
    {
        QFile file(KeptWorkNotePath());
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    // Runs the main loop's events until the condition holds, a long while at most.
    static bool Eventually(const std::function<bool()> &condition)
    {
        const QDeadlineTimer deadline(30000);
        while (!condition() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return condition();
    }

    QTemporaryDir FHome;
    QByteArray FPreviousHome;
    TUnsavedWorkKeeper FPreviousKeeper;
    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
    QStringList Unsaved{QStringLiteral("t30k1.txt"), QStringLiteral("t30k1.memo.txt")};
    int Terminated = 0;
    int Keeps = 0;
};

TEST_F(SystemEnd, EachSignalKeepsTheWorkAndEndsWithoutAQuestion)
{
    QObject loop;
    EndOnSystemSignals(&loop);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        Terminated = Keeps = 0;
        QFile::remove(KeptWorkNotePath());
        ResetSecurityErrorState();

        ASSERT_EQ(std::raise(signal), 0);
        ASSERT_TRUE(Eventually([this] { return Terminated > 0; })) << "the program did not end";

        EXPECT_EQ(Terminated, 1);
        EXPECT_EQ(Keeps, 1);
        EXPECT_TRUE(Port.Calls().isEmpty()) << "nobody is asked";
        EXPECT_EQ(Note(), QStringList({Dup("t30k1.txt"), Dup("t30k1.memo.txt")}));
    }
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_DFL);
}

// The session's end comes as the application's quit event, which would
// otherwise close the windows through their questions.
TEST_F(SystemEnd, TheDesktopSessionsEndKeepsTheWorkInsteadOfClosingTheWindows)
{
    std::unique_ptr<QObject> watch(WatchSessionEnd(*qApp));
    QWidget window;
    window.show();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);

    EXPECT_TRUE(window.isVisible()) << "no window is asked to close";
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(Keeps, 1);
    EXPECT_EQ(Note().size(), 2);
}

TEST_F(SystemEnd, WithNothingTypedNothingIsNoted)
{
    Unsaved.clear();
    EndAtSystemRequest(QStringLiteral("SIGTERM"));
    EXPECT_EQ(Terminated, 1);
    EXPECT_FALSE(QFile::exists(KeptWorkNotePath()));
    EXPECT_TRUE(ShowKeptWorkNote().isEmpty());
    EXPECT_TRUE(Port.Calls().isEmpty());
}

// A duplicate that could not be written (a full disk) is no work kept: the
// log says which and why at the level the program writes by default, and
// the next start tells the person, beside the files that were written.
TEST_F(SystemEnd, WorkThatCouldNotBeWrittenIsLoggedAndToldAtTheNextStart)
{
    const vorn::test::TLogCapture log;
    const int mask = LogLevelMask();
    InitLog(0);
    const QString reason =
        QString::fromUtf8("Запись таблицы «Договоры»: «%1»: нет места на диске").arg(Dup("t30k2.txt"));
    Unsaved = QStringList{QStringLiteral("t30k1.txt")};
    const TUnsavedWorkKeeper writes = SetUnsavedWorkKeeper({});
    SetUnsavedWorkKeeper([&] {
        NoteUnkeptWork(reason);
        return writes();
    });

    EndAtSystemRequest(QStringLiteral("SIGTERM"));
    InitLog(mask);

    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(
        log.Matching({QString::fromUtf8("SIGTERM"), QString::fromUtf8("не удалось записать"), reason}).size(),
        1)
        << log.Lines().join(u'\n').toStdString();

    Port.AnswerMessageBox(IDOK);
    EXPECT_EQ(ShowKeptWorkNote(), QStringList{Dup("t30k1.txt")});
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].Text.contains(Dup("t30k1.txt"))) << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8("записать не удалось:\n") + reason))
        << boxes[0].Text.toStdString();
    EXPECT_TRUE(ShowKeptWorkNote().isEmpty()) << "said once";
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
}

// Two ends before the person starts the program again: the next start names
// the files of both that are still there, once.
TEST_F(SystemEnd, TheNextStartNamesTheKeptFilesThatAreStillThere)
{
    EndAtSystemRequest(QStringLiteral("SIGTERM"));
    ResetSecurityErrorState();
    Unsaved = QStringList{QStringLiteral("t10k0.txt")};
    EndAtSystemRequest(QStringLiteral("SIGHUP"));
    ASSERT_EQ(Note().size(), 3);
    ASSERT_TRUE(QFile::remove(Dup("t30k1.memo.txt"))); // the person read and deleted it

    Port.AnswerMessageBox(IDOK);
    EXPECT_EQ(ShowKeptWorkNote(), QStringList({Dup("t30k1.txt"), Dup("t10k0.txt")}));
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Caption, QString::fromUtf8("Внимание"));
    EXPECT_TRUE(boxes[0].Text.startsWith(QString::fromUtf8("Программа была завершена системой.")))
        << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[0].Text.contains(Dup("t30k1.txt"))) << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[0].Text.contains(Dup("t10k0.txt"))) << boxes[0].Text.toStdString();
    EXPECT_FALSE(boxes[0].Text.contains(Dup("t30k1.memo.txt"))) << boxes[0].Text.toStdString();

    EXPECT_FALSE(QFile::exists(KeptWorkNotePath()));
    EXPECT_TRUE(ShowKeptWorkNote().isEmpty()) << "said once";
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
}

} // namespace
