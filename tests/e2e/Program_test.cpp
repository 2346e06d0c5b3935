// The program itself, started as a person starts it, against the test
// application server: it logs on with the script's answer, loads, shows the
// main window, takes a second instance's request and ends on request.
#include "CodePage.h"
#include "Journal.h"
#include "ObjectsKeeper.h"
#include "TestAppServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "TestOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::test {
namespace {

constexpr int StartTimeout = 60000;
constexpr int EndTimeout = 30000;

const QString ServerName = QStringLiteral("E2E");
// The name the test server gives itself with the message texts.
const QString ServerOwnName = QString::fromUtf8("Тестовый сервер");

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        // Each run pictures into a folder of its own; the pictures worth
        // keeping are copied to the test output folder.
        FPictures = FHome.filePath("pictures");
        WriteServerList(FServer.Port());
        WriteFile(Script(),
                  QStringLiteral(R"({"name": "operator3", "password": "pass-3", "pictures": "%1"})")
                      .arg(FPictures)
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner);
    }

    void TearDown() override
    {
        for (const auto &process : FProcesses)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(EndTimeout);
            }
    }

    static void WriteFile(const QString &path, const QByteArray &text, QFile::Permissions permissions)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        file.setPermissions(permissions);
    }

    void WriteServerList(int port) const
    {
        WriteFile(ServerList(),
                  QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<remote version="1"><locators/><servergroups>
  <servergroup name="e2e" priority="1">
    <server type="RIVID4" name="%1" host="127.0.0.1" port="%2"/>
  </servergroup>
</servergroups></remote>
)")
                      .arg(ServerName)
                      .arg(port)
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner);
    }
    QString ServerList() const { return FHome.filePath("servers.xml"); }
    QString Script() const { return FHome.filePath("session.json"); }
    QString Picture(const char *name) const { return QDir(FPictures).filePath(QLatin1String(name)); }

    // The program with its own data folder; scripted, it answers the logon
    // window by the script.
    QProcess &Start(const QStringList &arguments, bool scripted)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VORN_HOME", FHome.filePath("home"));
        environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
        if (scripted)
            environment.insert("VORN_TEST_SESSION", Script());
        else
            environment.remove("VORN_TEST_SESSION");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VORN_PROGRAM_PATH), QStringList{"/XML:" + ServerList()} + arguments);
        process->waitForStarted();
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }

    // Waits while the program runs, in short steps, until the condition
    // holds; false when it ended first or the time ran out.
    static bool WaitWhileRunning(QProcess &process, const std::function<bool()> &condition)
    {
        for (int waited = 0; waited < StartTimeout; waited += 50) {
            if (condition())
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForFinished(50);
        }
        return condition();
    }

    // Ends the program as the system does and returns its exit code.
    static int End(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(EndTimeout))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QStringList Operations() const { return JournalOperations(FServer.Journal()); }

    QString Log() const
    {
        QString text;
        QDirIterator files(FHome.filePath("home/log"), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += AnsiToUnicode(file.readAll());
        }
        return text;
    }

    TTestAppServer FServer;
    QTemporaryDir FHome;
    QString FPictures;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

// The operations of one module in the order they reached the server, with
// repeats of an operation counted once.
QStringList Road(const QStringList &operations, const QStringList &of)
{
    QStringList road;
    for (const QString &operation : operations)
        if (of.contains(operation) && (road.isEmpty() || road.last() != operation))
            road << operation;
    return road;
}

TEST_F(ProgramTest, LogsOnLoadsShowsTheMainWindowAndEndsOnRequest)
{
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("main.png")); }))
        << "the main window did not show; log:\n"
        << Log().toStdString();

    const QStringList started = Operations();
    // Connected, the message texts, the logon, the description, the
    // reference books and the user's rights, in this order.
    const QStringList road = {"GetMessages",      "GetSystemDelimiter",    "Connect",
                              "ConnectContinue",  "GetVersionInformation", "GetConnectionInformation",
                              "GetDBDescription", "GetDirectories",        "GetTableData"};
    EXPECT_EQ(Road(started, road), road) << started.join(' ').toStdString();
    const QJsonObject connect = JournalRequests(FServer.Journal(), "Connect").value(0);
    EXPECT_EQ(JournalParameter(connect, "ConnectName").toString(), "operator3")
        << "the name the script typed";

    EXPECT_EQ(End(program), 0);
    // The session ends with the program, and nothing follows it.
    const QStringList ended = Operations();
    ASSERT_FALSE(ended.isEmpty());
    EXPECT_EQ(ended.last(), "Disconnect");
    EXPECT_EQ(ended.mid(started.size()).count("Disconnect"), 1);

    const QImage splash(Picture("splash.png"));
    const QImage main(Picture("main.png"));
    ASSERT_FALSE(splash.isNull());
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(splash.width(), 328);
    EXPECT_GT(main.width(), splash.width());
    EXPECT_GT(main.height(), splash.height());
    const QString output = vorn::test::TestOutputFolder();
    for (const char *name : {"splash.png", "main.png"}) {
        const QString kept = QDir(output).filePath(QStringLiteral("vorn-") + QLatin1String(name));
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(Picture(name), kept)) << kept.toStdString();
    }
}

TEST_F(ProgramTest, ASecondInstanceHandsItsRequestOverAndEnds)
{
    QProcess &first = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(first, [&] { return QFile::exists(Picture("main.png")); }))
        << Log().toStdString();
    const qsizetype requests = Operations().size();

    // Not scripted: were it to start on its own, it would wait at its logon
    // window and the wait below would run out.
    QProcess &second =
        Start({"/TABLEID:12", "/ID:34", "/SERVERNAME:" + ServerName + " - " + ServerOwnName}, false);
    ASSERT_TRUE(second.waitForFinished(EndTimeout));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Operations().size(), requests) << "the second instance did not connect";

    EXPECT_TRUE(WaitWhileRunning(first, [&] {
        return Log().contains("Request handed over: table 12, record 34");
    })) << Log().toStdString();
    EXPECT_EQ(End(first), 0);
}

TEST_F(ProgramTest, AStartWithNoServerEndsWithAFailureCode)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const int deadPort = closed.serverPort();
    closed.close();
    WriteServerList(deadPort);

    QProcess &program = Start({}, true);
    // Once the server was tried, the program asks whether to try again; the
    // system's request to end answers that question too.
    ASSERT_TRUE(WaitWhileRunning(program, [&] {
        return Log().contains(QString::fromUtf8("Ошибка соединения с сервером 127.0.0.1:%1").arg(deadPort));
    })) << Log().toStdString();
    EXPECT_EQ(End(program), LoadingFailedExitCode);
    EXPECT_TRUE(Log().contains(QString::fromUtf8("Не удалось соединиться ни с одним сервером.")))
        << Log().toStdString();
    EXPECT_TRUE(Operations().isEmpty());
    EXPECT_FALSE(QFile::exists(Picture("main.png")));
}

} // namespace
} // namespace vorn::test
