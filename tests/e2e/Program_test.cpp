// The program itself, started as a person starts it, against the test
// application server: it logs on with the script's answer, loads, shows the
// main window, opens record forms from the menu, an alert and a second
// instance's request, and ends on request.
#include "CodePage.h"
#include "FixtureTable.h"
#include "Journal.h"
#include "LocalPorts.h"
#include "ObjectsKeeper.h"
#include "SystemSettings.h"
#include "TestAppServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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
        // The server answers from a copy of the fixtures that a test may add to.
        QDirIterator files(FixturesDir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = FFixtures.filePath(QDir(FixturesDir()).relativeFilePath(source));
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
        }
        EditFixtures();
        FServer = std::make_unique<TTestAppServer>(FFixtures.path());
        // Each run pictures into a folder of its own; the pictures worth
        // keeping are copied to the test output folder.
        FPictures = FHome.filePath("pictures");
        WriteServerList(FServer->Port());
        WriteScript({});
    }

    // Changes the test's copy of the fixtures before the server starts.
    virtual void EditFixtures() {}
    void AppendToFixture(const char *file, const QString &lines) const
    {
        QFile fixture(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(fixture.open(QIODevice::Append));
        fixture.write(lines.toUtf8());
    }

    // The script: operator3 logs on, clicks the menu items of these
    // captions and then does the steps on the forms.
    void WriteScript(const QStringList &clicks, const QJsonArray &steps = {}) const
    {
        QJsonObject script{{"name", "operator3"},
                           {"password", "pass-3"},
                           {"pictures", FPictures},
                           {"clicks", QJsonArray::fromStringList(clicks)},
                           {"steps", steps}};
        WriteFile(Script(), QJsonDocument(script).toJson(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // A setting of the user's settings file, written before the program starts.
    void SetUserSetting(const QString &name, const QString &value) const
    {
        QDir().mkpath(FHome.filePath("home"));
        TSystemSettings(FHome.filePath("home/settings.ini"), QString(ClientKeyPath)).SetValue(name, value);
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
    // What the form's editors showed when it was pictured.
    QString FormTexts(const char *form) const
    {
        QFile file(QDir(FPictures).filePath(QLatin1String(form) + QStringLiteral(".txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Keeps a picture in the test output folder as "vorn-" + its name.
    static void Keep(const QString &picture)
    {
        const QString kept = QDir(vorn::test::TestOutputFolder())
                                 .filePath(QStringLiteral("vorn-") + QFileInfo(picture).fileName());
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(picture, kept)) << kept.toStdString();
    }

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

    QStringList Operations() const { return JournalOperations(FServer->Journal()); }

    QString Log() const
    {
        QString text;
        QDirIterator files(FHome.filePath("home/log"), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QTemporaryDir FFixtures;
    std::unique_ptr<TTestAppServer> FServer;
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
    const QJsonObject connect = JournalRequests(FServer->Journal(), "Connect").value(0);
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
    for (const char *name : {"splash.png", "main.png"})
        Keep(Picture(name));
}

TEST_F(ProgramTest, ASecondInstanceHandsItsRequestOverAndEnds)
{
    QProcess &first = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(first, [&] { return QFile::exists(Picture("main.png")); }))
        << Log().toStdString();
    // The first instance goes on asking (the record it is handed), so the
    // logons tell whether the second one connected.
    const qsizetype logons = Operations().count("Connect");

    // Not scripted: were it to start on its own, it would wait at its logon
    // window and the wait below would run out.
    QProcess &second =
        Start({"/TABLEID:10", "/ID:1", "/SERVERNAME:" + ServerName + " - " + ServerOwnName}, false);
    ASSERT_TRUE(second.waitForFinished(EndTimeout));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Operations().count("Connect"), logons) << "the second instance did not connect";
    // Its log tells of the request handed over, not of a failed start.
    EXPECT_TRUE(Log().contains(
        QString::fromUtf8("Передача запроса\tЗапрос передан работающей программе: таблица 10, запись 1")))
        << Log().toStdString();
    EXPECT_FALSE(Log().contains(QString::fromUtf8("Ошибка загрузки"))) << Log().toStdString();

    EXPECT_TRUE(WaitWhileRunning(first, [&] {
        return Log().contains("Request handed over: table 10, record 1");
    })) << Log().toStdString();
    // The running instance opens the record.
    ASSERT_TRUE(WaitWhileRunning(first, [&] { return QFile::exists(Picture("frmCLIENTS1.png")); }))
        << Log().toStdString();
    EXPECT_TRUE(FormTexts("frmCLIENTS1").contains(QString::fromUtf8("edtNAME\tИванов Иван")))
        << FormTexts("frmCLIENTS1").toStdString();
    EXPECT_EQ(End(first), 0);
}

TEST_F(ProgramTest, AStartWithNoServerEndsWithAFailureCode)
{
    const TClosedPort closed;
    const int deadPort = closed.Port();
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

// A data folder the program cannot keep its settings and log in: it says so
// in Russian, naming the folder and why, before the logon, and ends with the
// start-up failure's code; with no home set it picks no folder at the root
// of the file system. The tests run as root, whom no file mode stops: the
// folder is one whose parent is a file, one on a read-only mount (a bind
// mount in a namespace of the program's own) and none at all.
class ProgramDataFolderTest : public ProgramTest {
protected:
    struct TRun {
        int ExitCode = -1;
        QString Errors; // what the program wrote to its standard error
    };

    // Starts the program (its logon unscripted) in the environment given,
    // under the wrapper's command when one is given; waits for its standard
    // error to name the folder, then ends it as the system does.
    TRun Run(const QProcessEnvironment &environment, const QString &awaited, const QStringList &wrapper = {})
    {
        QProcess program;
        program.setProcessEnvironment(environment);
        const QStringList arguments{"/XML:" + ServerList()};
        if (wrapper.isEmpty())
            program.start(QStringLiteral(VORN_PROGRAM_PATH), arguments);
        else
            program.start(wrapper.first(), wrapper.mid(1) + QStringList{VORN_PROGRAM_PATH} + arguments);
        TRun run;
        if (!program.waitForStarted())
            return run;
        for (int waited = 0; waited < StartTimeout && !run.Errors.contains(awaited); waited += 50) {
            if (program.state() == QProcess::NotRunning)
                break;
            program.waitForReadyRead(50);
            run.Errors += QString::fromUtf8(program.readAllStandardError());
        }
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            program.waitForFinished(EndTimeout);
        }
        run.Errors += QString::fromUtf8(program.readAllStandardError());
        run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        return run;
    }

    QProcessEnvironment Environment(const QString &home) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
        // Caches of the libraries beneath the program stay out of the way.
        environment.insert("XDG_CACHE_HOME", FHome.filePath("cache"));
        environment.insert("XDG_CONFIG_HOME", FHome.filePath("config"));
        environment.remove("XDG_DATA_HOME");
        environment.remove("VORN_TEST_SESSION");
        if (home.isNull())
            environment.remove("VORN_HOME");
        else
            environment.insert("VORN_HOME", home);
        return environment;
    }
};

TEST_F(ProgramDataFolderTest, AFolderThatCannotBeCreatedIsNamedWithItsReason)
{
    const QString file = FHome.filePath("a-file");
    WriteFile(file, "not a folder\n", QFile::ReadOwner | QFile::WriteOwner);
    const QString folder = file + QStringLiteral("/vorn");

    const TRun run = Run(Environment(folder), folder);

    EXPECT_EQ(run.ExitCode, LoadingFailedExitCode) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8("Не удается создать папку данных программы «%1»: часть "
                                                      "пути — файл, а не папка.")
                                        .arg(folder)))
        << run.Errors.toStdString();
    EXPECT_TRUE(Operations().isEmpty()) << "no logon";
}

TEST_F(ProgramDataFolderTest, AFolderOnAReadOnlyMountIsNamedWithItsReason)
{
    // A mount namespace of the program's own, where it is root over a
    // read-only bind mount of its data folder.
    const QString folder = FHome.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
        GTEST_SKIP() << "this machine gives no user namespaces for a mount of the test's own";
    const QStringList wrapper{"unshare",
                              "-rm",
                              "sh",
                              "-c",
                              "mount --bind \"$VORN_HOME\" \"$VORN_HOME\" && "
                              "mount -o remount,bind,ro \"$VORN_HOME\" && exec \"$@\"",
                              "sh"};

    const TRun run = Run(Environment(folder), folder, wrapper);

    EXPECT_EQ(run.ExitCode, LoadingFailedExitCode) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8("Не удается записать в папку данных программы «%1»: "
                                                      "файловая система доступна только для чтения.")
                                        .arg(folder)))
        << run.Errors.toStdString();
    EXPECT_TRUE(Operations().isEmpty()) << "no logon";
}

TEST_F(ProgramDataFolderTest, WithNoHomeNoFolderAtTheRootIsTaken)
{
    const QString rootFolder = QStringLiteral("/.local/share/vorn");
    ASSERT_FALSE(QFileInfo::exists(rootFolder)) << "left by an earlier run";
    QProcessEnvironment environment = Environment(QString());
    environment.remove("HOME");

    const TRun run = Run(environment, QString::fromUtf8("Не задана папка данных программы"));

    EXPECT_EQ(run.ExitCode, LoadingFailedExitCode) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8("не задана переменная окружения HOME")))
        << run.Errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(rootFolder));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/log")));
    EXPECT_TRUE(Operations().isEmpty()) << "no logon";
}

// The menu of this test's fixtures has two items that open new records:
// "Новый клиент" (CLIENTS, one tab) and "Новый договор" (CONTRACTS, tabs
// of its field groups); the roles of operator3 (5 and 12) see them.
class ProgramFormsTest : public ProgramTest {
protected:
    void EditFixtures() override
    {
        AppendToFixture("directories/mddirMAIN_MENU_ITEMS.tsv",
                        QString::fromUtf8("4\t\t1\t2\t5\t10\tНовый клиент\t0\t\t1\n"
                                          "5\t\t1\t3\t5\t30\tНовый договор\t0\t\t1\n"));
        AppendToFixture("tables/ROLES_MENU_ACCESS.tsv", QStringLiteral("64\t5\t4\n65\t12\t5\n"));
        // Her roles look at the contracts and the tables their forms choose
        // from too, as the server judges every read.
        AppendToFixture("tables/ROLES_ACTIONS.tsv",
                        QStringLiteral("9512\t12\t30\t1\t\n9513\t12\t40\t1\t\n9514\t12\t42\t1\t\n"
                                       "9515\t12\t44\t1\t\n9516\t12\t50\t1\t\n9517\t12\t60\t1\t\n"
                                       "9518\t12\t70\t1\t\n"));
        // An alert of the session's: client 1.
        QFile alerts(FFixtures.filePath("logon/alerts.txt"));
        ASSERT_TRUE(alerts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        alerts.write(QString::fromUtf8("PreviewText:Клиент Иванов Иван\nTable_id:10\nPk_id:1\n\n").toUtf8());
    }
};

TEST_F(ProgramFormsTest, MenuItemsOpenNewRecordsInTheWorkPanel)
{
    WriteScript({QString::fromUtf8("Новый клиент"), QString::fromUtf8("Новый договор")});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] {
        return QFile::exists(Picture("frmCLIENTS0.png")) && QFile::exists(Picture("frmCONTRACTS0.png"));
    })) << Log().toStdString();
    // New records are never looked up: the searches are those of the logon.
    const qsizetype searches = JournalRequests(FServer->Journal(), "GetTableData").size();
    EXPECT_EQ(End(program), 0);
    EXPECT_EQ(JournalRequests(FServer->Journal(), "GetTableData").size(), searches) << [&] {
        QStringList read;
        for (const QJsonObject &each : JournalRequests(FServer->Journal(), "GetTableData"))
            read << QString::number(JournalNumber(each, "Search_In_Table_ID")) + u'/'
                        + QString::number(JournalNumber(each, "Sub_Table_ID"));
        return read.join(u' ').toStdString();
    }();

    const QString client = FormTexts("frmCLIENTS0");
    EXPECT_TRUE(client.contains("edtNAME\t\n")) << client.toStdString();
    const QString contract = FormTexts("frmCONTRACTS0");
    EXPECT_TRUE(contract.contains("spnNUMBER\t")) << contract.toStdString();
    for (const char *name : {"frmCLIENTS0.png", "frmCONTRACTS0.png"}) {
        const QImage picture(Picture(name));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_GT(picture.width(), 300) << name;
        EXPECT_GT(picture.height(), 100) << name;
        Keep(Picture(name));
    }
}

TEST_F(ProgramFormsTest, AnAlertsClickOpensItsRecord)
{
    SetUserSetting(QStringLiteral("ENABLE_ALERTING"), QStringLiteral("1"));
    SetUserSetting(QStringLiteral("ALERTING_INTERVAL"), QStringLiteral("500"));
    WriteScript({QString::fromUtf8("Клиент Иванов Иван")});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("frmCLIENTS1.png")); }))
        << Log().toStdString();
    const QString texts = FormTexts("frmCLIENTS1");
    EXPECT_TRUE(texts.contains(QString::fromUtf8("edtNAME\tИванов Иван\n"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("datBIRTH_DATE\t01.02.1980\n"))) << texts.toStdString();
    // The record was asked of the server by its key.
    bool asked = false;
    for (const QJsonObject &search : JournalRequests(FServer->Journal(), "GetTableData"))
        asked = asked
                || (JournalParameter(search, "Search_In_Table_ID").toString() == "10"
                    && JournalParameter(search, "CLIENT_ID_Search_Value").toString() == "1");
    EXPECT_TRUE(asked);
    EXPECT_EQ(End(program), 0);
    Keep(Picture("frmCLIENTS1.png"));
}

// The list of clients from the menu, a client opened from it, renamed and
// saved, and a new client saved: the list shows the new name and the new
// client under the key the server gave it. operator3's role 5 may edit
// clients here.
class ProgramSaveTest : public ProgramTest {
protected:
    void EditFixtures() override
    {
        AppendToFixture("tables/ROLES_MENU_ACCESS.tsv", QStringLiteral("66\t5\t1\n67\t5\t3\n"));
        AppendToFixture("tables/ROLES_ACTIONS.tsv", QStringLiteral("90\t5\t10\t3\t\n"));
    }
    static QJsonObject Step(std::initializer_list<std::pair<QString, QJsonValue>> items)
    {
        QJsonObject step;
        for (const auto &[name, value] : items)
            step[name] = value;
        return step;
    }
};

TEST_F(ProgramSaveTest, AClientRenamedAndANewOneSavedShowInTheList)
{
    const QString renamed = QString::fromUtf8("Иванов Иван Петрович");
    const QString added = QString::fromUtf8("Новиков Никита");
    WriteScript({QString::fromUtf8("Клиенты")},
                QJsonArray{Step({{"form", "frmCLIENTS"}, {"picture", "list-before"}}),
                           Step({{"form", "frmCLIENTS"}, {"row", "client_id=1"}, {"click", "btnEdit"}}),
                           Step({{"form", "frmCLIENTS1"},
                                 {"set", "edtNAME"},
                                 {"text", renamed},
                                 {"picture", "client-renamed"},
                                 {"click", "btnSave"}}),
                           Step({{"form", "frmCLIENTS"}, {"click", "btnNew"}}),
                           Step({{"form", "frmCLIENTS0"},
                                 {"set", "edtNAME"},
                                 {"text", added},
                                 {"picture", "client-new"},
                                 {"click", "btnSave"}}),
                           Step({{"form", "frmCLIENTS"}, {"picture", "list-after"}})});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("list-after.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    const QString before = FormTexts("list-before");
    EXPECT_TRUE(before.contains(QString::fromUtf8("\tИванов Иван\t"))) << before.toStdString();
    EXPECT_TRUE(before.contains(QString::fromUtf8("\tПетров Пётр\t"))) << before.toStdString();
    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetTableRecords");
    ASSERT_EQ(saves.size(), 2) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "CLIENT_ID").toString(), "1");
    EXPECT_EQ(JournalParameter(saves[0], "NAME").toString(), renamed);
    EXPECT_EQ(JournalParameter(saves[1], "CLIENT_ID").toString(), "0");
    const QString after = FormTexts("list-after");
    EXPECT_TRUE(after.contains(QStringLiteral("row\t1\t") + renamed + u'\t')) << after.toStdString();
    // The server's first new key.
    EXPECT_TRUE(after.contains(QStringLiteral("row\t500001\t") + added + u'\t')) << after.toStdString();
    for (const char *name : {"list-before.png", "client-renamed.png", "client-new.png", "list-after.png"}) {
        const QImage picture(Picture(name));
        ASSERT_FALSE(picture.isNull()) << name;
        Keep(Picture(name));
    }
}

// A client's region chosen in its form: the client's field trigger (9002,
// type 8) runs on the server, and the value of its reply shows in the form.
TEST_F(ProgramSaveTest, AChosenRegionRunsTheClientsTriggerAndItsReplyShows)
{
    WriteScript({QString::fromUtf8("Клиенты")},
                QJsonArray{Step({{"form", "frmCLIENTS"}, {"row", "client_id=1"}, {"click", "btnEdit"}}),
                           Step({{"form", "frmCLIENTS1"},
                                 {"set", "bdtREGION_ID"},
                                 {"value", 2},
                                 {"picture", "client-region-checked"}})});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] {
        return QFile::exists(Picture("client-region-checked.png"));
    })) << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    const QList<QJsonObject> runs = JournalRequests(FServer->Journal(), "ExecInputCheckingTriggers");
    ASSERT_EQ(runs.size(), 1) << Log().toStdString() << FormTexts("client-region-checked").toStdString();
    EXPECT_EQ(JournalParameter(runs[0], "Call_On_Table_ID").toString(), "10");
    EXPECT_EQ(JournalParameter(runs[0], "Call_System_Trigger_Type_ID8").toString(), "8");
    EXPECT_EQ(JournalParameter(runs[0], "CallByEventOnFieldID").toString(), "104");
    EXPECT_EQ(JournalParameter(runs[0], "REGION_ID").toString(), "2");
    const QString texts = FormTexts("client-region-checked");
    EXPECT_TRUE(texts.contains(QString::fromUtf8("edtFIRST_NAME\tРегион проверен\n"))) << texts.toStdString();
    const QImage picture(Picture("client-region-checked.png"));
    ASSERT_FALSE(picture.isNull());
    Keep(Picture("client-region-checked.png"));
}

// What a person does beside typing and clicking buttons: answering the
// question a deletion asks, and leaving a field whose trigger runs then.
// Here operator3's role 5 may also delete clients, and the client's name
// has a trigger (9060, type 2) that the server runs when a changed name is
// left; its reply fills the first name.
class ProgramStepsTest : public ProgramSaveTest {
protected:
    void EditFixtures() override
    {
        ProgramSaveTest::EditFixtures();
        ReplaceInFixture("description/mddirTABLES.tsv",
                         QString::fromUtf8("10\tCLIENTS\tКлиенты\tCLIENT_ID\t1\t0\t0\t1\t1\t0\t"),
                         QString::fromUtf8("10\tCLIENTS\tКлиенты\tCLIENT_ID\t1\t0\t0\t1\t1\t1\t"));
        AppendToFixture("description/mddirSYSTEM_TRIGGERS.tsv",
                        QString::fromUtf8("9060\t10\tCheck_Name\tПроверка имени\t2\t\t102\t\n"));
        AppendToFixture("description/mdINPUT_CHECKING_FIELDS.tsv", QStringLiteral("102\t9060\n"));
        AppendToFixture("blobs/SYSTEM_TRIGGERS.tsv",
                        QStringLiteral("9060\tbegin\\n  -- the name as the registry spells it\\nend;\n"));
        AppendToFixture("triggers/replies.tsv",
                        QString::fromUtf8("10\t2\t\tFIRST_NAME\tstring\tИмя проверено\n"));
    }
    void ReplaceInFixture(const char *file, const QString &from, const QString &to) const
    {
        QFile fixture(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(fixture.readAll());
        fixture.close();
        ASSERT_TRUE(text.contains(from)) << file;
        text.replace(from, to);
        ASSERT_TRUE(fixture.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fixture.write(text.toUtf8());
    }
    // The script: operator3 logs on and does the steps, captions of menu
    // items and step objects in one list.
    void WriteSteps(const QJsonArray &steps) const
    {
        QJsonObject script{
            {"name", "operator3"}, {"password", "pass-3"}, {"pictures", FPictures}, {"clicks", steps}};
        WriteFile(Script(), QJsonDocument(script).toJson(), QFile::ReadOwner | QFile::WriteOwner);
    }
};

TEST_F(ProgramStepsTest, AClientDeletedFromTheListOnceTheQuestionIsAnswered)
{
    WriteSteps(
        QJsonArray{QString::fromUtf8("Клиенты"), Step({{"form", "frmCLIENTS"}, {"picture", "delete-before"}}),
                   Step({{"form", "frmCLIENTS"}, {"row", "client_id=2"}, {"click", "btnDel"}}),
                   Step({{"answer", "Yes"}}), Step({{"form", "frmCLIENTS"}, {"picture", "delete-after"}})});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("delete-after.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    const QString before = FormTexts("delete-before");
    EXPECT_TRUE(before.contains("button\tbtnDel\n")) << before.toStdString();
    EXPECT_TRUE(before.contains(QString::fromUtf8("row\t2\tПетров Пётр\t"))) << before.toStdString();
    const QList<QJsonObject> deletions = JournalRequests(FServer->Journal(), "DelTableRecord");
    ASSERT_EQ(deletions.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(deletions[0], "CLIENT_ID").toString(), "2");
    EXPECT_EQ(JournalParameter(deletions[0], "Del_In_Table_ID").toString(), "10");
    const QString after = FormTexts("delete-after");
    EXPECT_TRUE(after.contains(QString::fromUtf8("row\t1\tИванов Иван\t"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QString::fromUtf8("Петров Пётр"))) << after.toStdString();
    for (const char *name : {"delete-before.png", "delete-after.png"}) {
        ASSERT_FALSE(QImage(Picture(name)).isNull()) << name;
        Keep(Picture(name));
    }
}

TEST_F(ProgramStepsTest, AChangedNameRunsItsTriggerWhenTheFieldIsLeft)
{
    const QString renamed = QString::fromUtf8("Иванов Иван Петрович");
    WriteSteps(QJsonArray{
        QString::fromUtf8("Клиенты"),
        Step({{"form", "frmCLIENTS"}, {"row", "client_id=1"}, {"click", "btnEdit"}}),
        Step({{"form", "frmCLIENTS1"}, {"set", "edtNAME"}, {"text", renamed}, {"picture", "name-typed"}}),
        Step({{"form", "frmCLIENTS1"}, {"leave", "edtNAME"}}),
        Step({{"form", "frmCLIENTS1"}, {"picture", "name-left"}})});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("name-left.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    // Typing alone runs nothing; leaving the field runs the name's trigger
    // with what was typed.
    const QString typed = FormTexts("name-typed");
    EXPECT_TRUE(typed.contains(QStringLiteral("edtNAME\t") + renamed + u'\n')) << typed.toStdString();
    EXPECT_FALSE(typed.contains(QString::fromUtf8("Имя проверено"))) << typed.toStdString();
    const QList<QJsonObject> runs = JournalRequests(FServer->Journal(), "ExecInputCheckingTriggers");
    ASSERT_EQ(runs.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(runs[0], "Call_On_Table_ID").toString(), "10");
    EXPECT_EQ(JournalParameter(runs[0], "Call_System_Trigger_Type_ID2").toString(), "2");
    EXPECT_EQ(JournalParameter(runs[0], "CallByEventOnFieldID").toString(), "102");
    EXPECT_EQ(JournalParameter(runs[0], "NAME").toString(), renamed);
    const QString left = FormTexts("name-left");
    EXPECT_TRUE(left.contains(QString::fromUtf8("edtFIRST_NAME\tИмя проверено\n"))) << left.toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("edtNAME\t") + renamed + u'\n')) << left.toStdString();
    // Nothing was saved: leaving a field is no save.
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());
    for (const char *name : {"name-typed.png", "name-left.png"}) {
        ASSERT_FALSE(QImage(Picture(name)).isNull()) << name;
        Keep(Picture(name));
    }
}

// The list of clients opened from the menu as a person opens it. Role 5
// of operator3 sees the menu item; role 12 may export clients, and nobody
// but an administrator may merge them.
class ProgramListTest : public ProgramTest {
protected:
    void EditFixtures() override
    {
        AppendToFixture("tables/ROLES_MENU_ACCESS.tsv", QStringLiteral("9500\t5\t1\n9501\t5\t3\n"));
    }
};

TEST_F(ProgramListTest, TheClientsMenuItemShowsTheirListWindowReadOnce)
{
    WriteScript({QString::fromUtf8("Клиенты")});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("frmCLIENTS.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    const QString texts = FormTexts("frmCLIENTS");
    const QStringList lines = texts.split(u'\n');
    EXPECT_EQ(lines.value(0), QString::fromUtf8("Клиенты"));
    EXPECT_TRUE(lines.contains("list\tgrdMain")) << texts.toStdString();
    // The toolbar: what the table allows this user, export by role 12.
    for (const char *shown : {"btnNew", "btnEdit", "btnExportToExcel", "btnRefresh", "btnPrint", "btnClose"})
        EXPECT_TRUE(lines.contains(QStringLiteral("button\t") + QLatin1String(shown))) << shown << "\n"
                                                                                       << texts.toStdString();
    for (const char *hidden : {"btnDel", "btnUnion", "btnOk", "btnCancel"})
        EXPECT_FALSE(lines.contains(QStringLiteral("button\t") + QLatin1String(hidden)))
            << hidden << "\n"
            << texts.toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\tИванов Иван\t"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\tПетров Пётр\t"))) << texts.toStdString();

    // The rows were read once, by the table alone: no condition.
    QList<QJsonObject> reads;
    for (const QJsonObject &read : JournalRequests(FServer->Journal(), "GetTableData"))
        if (JournalParameter(read, "Search_In_Table_ID").toString() == "10")
            reads << read;
    ASSERT_EQ(reads.size(), 1) << Log().toStdString();
    for (const QJsonValue &parameter : reads[0]["params"].toArray()) {
        const QString name = parameter["name"].toString();
        EXPECT_FALSE(name.contains("_Search_", Qt::CaseInsensitive)) << name.toStdString();
    }

    const QImage picture(Picture("frmCLIENTS.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 400);
    EXPECT_GT(picture.height(), 200);
    QFile::remove(Picture("list-window.png"));
    ASSERT_TRUE(QFile::copy(Picture("frmCLIENTS.png"), Picture("list-window.png")));
    Keep(Picture("list-window.png"));
}

// The client settings opened from the menu (an item of the form's class)
// and closed with the program: the user's settings file stays as it was,
// with a time that has a remainder and an update folder in it.
class ProgramClientSettingsTest : public ProgramTest {
protected:
    void EditFixtures() override
    {
        AppendToFixture("directories/mddirMAIN_MENU_ITEMS.tsv",
                        QString::fromUtf8("6\t\t1\t4\t3\tTfrmClientSettings\tНастройки клиента\t0\t\t1\n"));
        AppendToFixture("tables/ROLES_MENU_ACCESS.tsv", QStringLiteral("9510\t5\t6\n"));
    }
};

TEST_F(ProgramClientSettingsTest, OpeningTheFormLeavesTheSettingsFileAsItWas)
{
    SetUserSetting("ConnectTimeout", "90500");
    SetUserSetting("ALERTING_INTERVAL", "15000");
    SetUserSetting("NetworkUpdatePath", "/mnt/updates");
    SetUserSetting("SHOW_IDS", "yes");
    // A first run writes the defaults its start reads; the second starts
    // from what it left.
    {
        QProcess &first = Start({}, true);
        ASSERT_TRUE(WaitWhileRunning(first, [&] { return QFile::exists(Picture("main.png")); }))
            << Log().toStdString();
        EXPECT_EQ(End(first), 0);
    }
    WriteScript({QString::fromUtf8("Настройки клиента")});
    QFile settings(FHome.filePath("home/settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();

    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("frmClientSettings.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    const QString texts = FormTexts("frmClientSettings");
    const QStringList lines = texts.split(u'\n');
    EXPECT_TRUE(lines.contains("edtConnectTimeout\t90")) << texts.toStdString();
    EXPECT_TRUE(lines.contains("edtAlertInterval\t15")) << texts.toStdString();
    TSystemSettings after(FHome.filePath("home/settings.ini"), QString(ClientKeyPath));
    EXPECT_EQ(after.ReadValue("ConnectTimeout", false), "90500");
    EXPECT_EQ(after.ReadValue("SHOW_IDS", false), "yes");
    EXPECT_NE(after.ReadValue("AutomaticGetNewVersion", false), "0");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), before);

    const QImage picture(Picture("frmClientSettings.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 300);
    Keep(Picture("frmClientSettings.png"));
}

// A designed form that no engine hooks, worked by the script as a person
// works it: the field found by its label, the check box and the button by
// their captions, the box the save brings up answered; opened again, the
// form shows what was saved.
TEST_F(ProgramClientSettingsTest, TheScriptFillsAndSavesADesignedForm)
{
    WriteScript({QString::fromUtf8("Настройки клиента")},
                QJsonArray{QJsonObject{{"form", "frmClientSettings"},
                                           {"set", QString::fromUtf8("Время ожидания ответа от сервера (сек)")},
                                           {"text", "120"}},
                               QJsonObject{{"form", "frmClientSettings"},
                                           {"set", QString::fromUtf8("Разрешить уведомления от сервера")},
                                           {"value", 0}},
                               QJsonObject{{"form", "frmClientSettings"}, {"click", QString::fromUtf8("Сохранить")}},
                               QJsonObject{{"answer", "OK"}},
                               QJsonObject{{"item", 6}},
                               QJsonObject{{"form", "frmClientSettings"}, {"picture", "settings-saved"}}});
    QProcess &program = Start({}, true);
    // A script that cannot go on says why at once.
    WaitWhileRunning(program, [&] {
        return QFile::exists(Picture("settings-saved.png")) || QFile::exists(Picture("stopped.txt"));
    });
    QFile stopped(Picture("stopped.txt"));
    ASSERT_FALSE(stopped.open(QIODevice::ReadOnly)) << stopped.readAll().toStdString() << Log().toStdString();
    ASSERT_TRUE(QFile::exists(Picture("settings-saved.png"))) << Log().toStdString();
    EXPECT_EQ(End(program), 0);
    const QStringList lines = FormTexts("settings-saved").split(u'\n');
    EXPECT_TRUE(lines.contains("edtConnectTimeout\t120")) << lines.join(u'\n').toStdString();
    TSystemSettings after(FHome.filePath("home/settings.ini"), QString(ClientKeyPath));
    EXPECT_EQ(after.ReadValue("ConnectTimeout", false), "120000");
    EXPECT_EQ(after.ReadValue("ENABLE_ALERTING", false), "0");
}

// The audit settings opened from the menu (an item of the form's class) in
// the program itself: the rows are read for the form, and the first table's
// fields show at once, its audited ones checked.
class ProgramAuditSettingsTest : public ProgramTest {
protected:
    void EditFixtures() override
    {
        AppendToFixture("directories/mddirMAIN_MENU_ITEMS.tsv",
                        QString::fromUtf8("6\t\t1\t4\t3\tTfrmAuditSettings\tНастройки аудита\t0\t\t1\n"));
        AppendToFixture("tables/ROLES_MENU_ACCESS.tsv", QStringLiteral("9510\t5\t6\n"));
        // Her role looks at the audit settings, which the server judges.
        AppendToFixture("tables/ROLES_ACTIONS.tsv", QStringLiteral("9511\t5\t9700\t1\t\n"));
        AppendToFixture("description/mddirTABLES.tsv",
                        QString::fromUtf8("9700\tAUDIT_SETTINGS\tНастройки аудита\tAUDIT_SETTING_ID\t97"
                                          "\t\t\t\t\t\t\t\t\t\t\t\t\t\n"));
        for (const char *field :
             {"97001\t9700\tAUDIT_SETTING_ID", "97002\t9700\tTABLE_ID", "97003\t9700\tTABLE_FIELD_ID"})
            AppendToFixture("description/mddirTABLES_FIELDS.tsv",
                            QLatin1String(field)
                                + QStringLiteral("\tx\t6\t\t\t\t1\t0\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n"));
    }
};

TEST_F(ProgramAuditSettingsTest, TheMenuOpensTheFormWithTheFirstTablesFields)
{
    WriteScript({QString::fromUtf8("Настройки аудита")});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("frmAuditSettings.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    QList<QJsonObject> reads;
    for (const QJsonObject &read : JournalRequests(FServer->Journal(), "GetTableData"))
        if (JournalNumber(read, "Search_In_Table_ID") == 9700)
            reads << read;
    ASSERT_EQ(reads.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(reads[0], "FORM_MODE").toVariant().toInt(), 1);
    const QString texts = FormTexts("frmAuditSettings");
    EXPECT_TRUE(texts.contains("NUMBER")) << texts.toStdString();
    const QImage picture(Picture("frmAuditSettings.png"));
    ASSERT_FALSE(picture.isNull());
    Keep(Picture("frmAuditSettings.png"));
}

// The templates list opened from the menu (an item of the form's class): its
// rows are read once, and without the design right only running shows.
class ProgramTemplatesListTest : public ProgramTest {
protected:
    void EditFixtures() override
    {
        AppendToFixture("directories/mddirMAIN_MENU_ITEMS.tsv",
                        QString::fromUtf8("6\t\t1\t4\t3\tTfrmTemplatesList\tОтчеты\t0\t\t1\n"));
        AppendToFixture("tables/ROLES_MENU_ACCESS.tsv", QStringLiteral("9510\t5\t6\n"));
        // Her role looks at the templates, which the server judges.
        AppendToFixture("tables/ROLES_ACTIONS.tsv", QStringLiteral("9511\t5\t110\t1\t\n"));
    }
};

TEST_F(ProgramTemplatesListTest, TheMenuItemOpensTheListReadOnce)
{
    WriteScript({QString::fromUtf8("Отчеты")});
    QProcess &program = Start({}, true);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return QFile::exists(Picture("frmTemplatesList.png")); }))
        << Log().toStdString();
    EXPECT_EQ(End(program), 0);

    int reads = 0;
    for (const QJsonObject &read : JournalRequests(FServer->Journal(), "GetTableData"))
        if (JournalNumber(read, "Search_In_Table_Id") == 110)
            ++reads;
    EXPECT_EQ(reads, 1) << Log().toStdString();
    const QString texts = FormTexts("frmTemplatesList");
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Договоры по филиалам"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains("btnReport")) << texts.toStdString();
    EXPECT_FALSE(texts.contains("btnAdd")) << texts.toStdString();
    const QImage picture(Picture("frmTemplatesList.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 400);
    Keep(Picture("frmTemplatesList.png"));
}

} // namespace
} // namespace vorn::test
