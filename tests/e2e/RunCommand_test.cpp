// The README's run command, started twice in a row on one data folder: each
// run starts the test application server with the demo world and the program
// logs on to it; the server list the first run wrote is not taken for a
// server of the user's by the second.
#include "TestOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace vorn::test {
namespace {

// The command builds what is missing first: generous, and bounded.
constexpr int StartTimeout = 120000;
constexpr int EndTimeout = 60000;

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        QJsonObject script{
            {"name", "admin"}, {"password", "admin-1"}, {"pictures", Pictures()}, {"clicks", QJsonArray()}};
        QFile file(FHome.filePath("session.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(script).toJson());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    void TearDown() override
    {
        if (FRun.state() != QProcess::NotRunning) {
            ::kill(-pid_t(FRun.processId()), SIGKILL);
            FRun.waitForFinished(EndTimeout);
        }
    }

    QString Pictures() const { return FHome.filePath("pictures"); }
    QString Data() const { return FHome.filePath("data"); }

    // One run: the command until the program's main window is pictured,
    // then the program ended as a person ends it with Ctrl+C in the
    // terminal, the whole process group told. The command's output.
    QString RunOnce(const char *keptAs)
    {
        QDir(Pictures()).removeRecursively();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VORN_HOME", Data());
        environment.insert("VORN_BUILD_DIR", QStringLiteral(VORN_BUILD_DIR));
        environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
        environment.insert("VORN_TEST_SESSION", FHome.filePath("session.json"));
        environment.remove("VORN_WORLD");
        if (VORN_SANITIZED_BUILD)
            environment.insert("VORN_SANITIZE", "1");
        else
            environment.remove("VORN_SANITIZE");
        FRun.setProcessEnvironment(environment);
        FRun.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so that the interrupt reaches the command, the
        // program and the server as it does from a terminal.
        FRun.setChildProcessModifier([] { ::setpgid(0, 0); });
        FRun.start(QStringLiteral(VORN_SOURCE_DIR "/tools/vorn-dev"), {"run"});
        EXPECT_TRUE(FRun.waitForStarted());
        const QString main = QDir(Pictures()).filePath("main.png");
        QByteArray output;
        for (int waited = 0; waited < StartTimeout && !QFile::exists(main); waited += 100) {
            if (FRun.state() == QProcess::NotRunning)
                break;
            FRun.waitForFinished(100);
            output += FRun.readAll();
        }
        const bool shown = QFile::exists(main);
        if (FRun.state() != QProcess::NotRunning)
            ::kill(-pid_t(FRun.processId()), SIGINT);
        EXPECT_TRUE(FRun.waitForFinished(EndTimeout));
        output += FRun.readAll();
        EXPECT_TRUE(shown) << "no main window; the command said:\n" << output.toStdString();
        EXPECT_EQ(FRun.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(FRun.exitCode(), 0) << output.toStdString();
        if (shown) {
            EXPECT_FALSE(QImage(main).isNull());
            const QString kept = QDir(TestOutputFolder()).filePath(QLatin1String(keptAs));
            QFile::remove(kept);
            EXPECT_TRUE(QFile::copy(main, kept));
        }
        return QString::fromUtf8(output);
    }

    QTemporaryDir FHome;
    QProcess FRun;
};

TEST_F(RunCommandTest, TwoRunsOnOneDataFolderEachStartTheTestServer)
{
    const QString first = RunOnce("run-first.png");
    EXPECT_TRUE(first.contains("Test application server on 127.0.0.1:")) << first.toStdString();
    const QString second = RunOnce("run-second.png");
    EXPECT_TRUE(second.contains("Test application server on 127.0.0.1:")) << second.toStdString();
    EXPECT_FALSE(second.contains(QString::fromUtf8("Не удалось соединиться"))) << second.toStdString();
    // The list the command wrote is its own; the data folder holds none that
    // the program, started by itself, would take for a configured server.
    EXPECT_FALSE(QFileInfo::exists(QDir(Data()).filePath("servers.xml")));
}

// A data folder where an earlier run command left its list as "servers.xml",
// naming a server long gone: the command knows its own text and starts a
// server all the same.
TEST_F(RunCommandTest, AListAnEarlierRunLeftIsNotTakenForAConfiguredServer)
{
    ASSERT_TRUE(QDir().mkpath(Data()));
    QFile left(QDir(Data()).filePath("servers.xml"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(R"(<?xml version="1.0" encoding="utf-8"?>
<remote version="1">
  <locators/>
  <servergroups>
    <servergroup name="test" priority="1">
      <server type="RIVID4" name="Test application server" host="127.0.0.1" port="9"/>
    </servergroup>
  </servergroups>
</remote>
)");
    left.close();
    const QString output = RunOnce("run-after-an-old-list.png");
    EXPECT_TRUE(output.contains("Test application server on 127.0.0.1:")) << output.toStdString();
}

} // namespace
} // namespace vorn::test
