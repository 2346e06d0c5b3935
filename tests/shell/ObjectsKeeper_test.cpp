// The start-up keeper against the test application server in the test's
// process: the start-up road in order, the server list tried in turn, the
// no-server question, failed starts and their exit codes, the hand-over to a
// running instance, a reconnection and the shutdown.
#include "AppServer.h"
#include "ApplicationTitle.h"
#include "ClientStoreASManage.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "ClientStoreReports.h"
#include "CodePage.h"
#include "DataFormEngine.h"
#include "EventsKeeper.h"
#include "Fixtures.h"
#include "HandOver.h"
#include "Journal.h"
#include "LocalPorts.h"
#include "Log.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "ObjectsKeeper.h"
#include "RemoteManager.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"
#include "SystemEnd.h"
#include "SystemSettings.h"
#include "dmMain.h"
#include "frmLoading.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <future>

namespace vorn::test {
namespace {

class ObjectsKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPreviousHome = qgetenv("VORN_HOME");
        qputenv("VORN_HOME", FHome.path().toLocal8Bit());
        InstallFixtures(FServer, DefaultFixturesFolder());
        ResetSecurityErrorState();
        SetTerminateApplicationProc([this] { ++FTerminations; });
        FTitle = ApplicationTitle();
        WriteServerList({{"live", FServer.Port(), 1}});
    }
    void TearDown() override
    {
        SetTerminateApplicationProc({});
        ResetSecurityErrorState();
        SetApplicationTitle(FTitle);
        qputenv("VORN_HOME", FPreviousHome);
    }

    struct TServer {
        QString Name;
        int Port;
        int Priority;
    };
    void WriteServerList(const QList<TServer> &servers) const
    {
        QByteArray groups;
        for (const TServer &server : servers)
            groups +=
                QStringLiteral(R"(<servergroup name="g-%1" priority="%2"><server type="RIVID4" name="%1" )"
                               R"(host="127.0.0.1" port="%3"/></servergroup>)")
                    .arg(server.Name)
                    .arg(server.Priority)
                    .arg(server.Port)
                    .toUtf8();
        QFile file(ServerList());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<remote version=\"1\"><locators/><servergroups>" + groups + "</servergroups></remote>");
    }
    QString ServerList() const { return FHome.filePath("servers.xml"); }

    // The next logon dialog answers so; with no answer left it is cancelled.
    void Answer(const QString &name, const QString &password) { FAnswers.push_back({name, password}); }

    TObjectsKeeper::TSetup Setup(QStringList extra = {})
    {
        TObjectsKeeper::TSetup setup;
        setup.Arguments = QStringList{"vorn", "/XML:" + ServerList()} + extra;
        setup.RegisterFormClasses = [this] { ++FRegistrations; };
        setup.AskLogonData = [this](TClientStoreConnectionManager &, QString &name, QString &password,
                                    double &language, QString &, bool relogon) {
            FDialogNames << name;
            FDialogRelogon << relogon;
            // A signal while the window waits for the person ends it.
            if (FSignalAtLogon) {
                EndAtSystemRequest(QStringLiteral("SIGTERM"));
                return false;
            }
            if (FAnswers.empty())
                return false;
            std::tie(name, password) = FAnswers.front();
            FAnswers.pop_front();
            language = 1;
            return true;
        };
        return setup;
    }

    QStringList Operations(qsizetype from = 0) const
    {
        return JournalOperations(FServer.Journal().mid(from));
    }

    static QString Log()
    {
        QFile file(GetLogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QByteArray FPreviousHome;
    QTemporaryDir FHome;
    QTemporaryDir FJournalFolder;
    TAppServer FServer{{0, FJournalFolder.filePath("journal").toStdString()}};
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
    QString FTitle;
    const TClosedPort FDeadPort; // refuses connections for the whole test
    int FTerminations = 0;
    bool FSignalAtLogon = false;
    int FRegistrations = 0;
    std::deque<std::pair<QString, QString>> FAnswers;
    QStringList FDialogNames;
    QList<bool> FDialogRelogon;
};

// The road of a start-up up to the user's rights: what follows the logon
// reads the description, the books and the rights.
const QStringList StartRoad = {"GetMessages",      "GetSystemDelimiter",    "Connect",
                               "ConnectContinue",  "GetVersionInformation", "GetConnectionInformation",
                               "GetDBDescription", "GetDirectories"};

// The operations of the road, each the first time it comes.
QStringList FirstOf(const QStringList &operations, const QStringList &road)
{
    QStringList seen;
    for (const QString &operation : operations)
        if (road.contains(operation) && !seen.contains(operation))
            seen << operation;
    return seen;
}

TEST_F(ObjectsKeeperTest, StartsConnectsLogsOnAndLoadsInOrderThenEndsTheSession)
{
    Answer("operator3", "pass-3");
    {
        TObjectsKeeper keeper(Setup({"/tableid:12"}));
        ASSERT_TRUE(keeper.OK);
        EXPECT_EQ(keeper.ExitCode(), 0);
        EXPECT_FALSE(keeper.Starting);
        EXPECT_TRUE(keeper.Loaded);
        EXPECT_EQ(FRegistrations, 1);
        // No running instance took the table: this one starts.
        EXPECT_FALSE(keeper.Redirected);

        EXPECT_EQ(FirstOf(Operations(), StartRoad), StartRoad);
        EXPECT_TRUE(Operations().contains("GetTableData")) << "the user's rights";
        EXPECT_FALSE(Operations().contains("Disconnect"));
        EXPECT_EQ(FDialogNames, QStringList{""});

        // The six stores of the connection are the current ones.
        EXPECT_EQ(TClientStoreConnectionManager::GetInstance(), keeper.ConnectionManagerStore.get());
        EXPECT_EQ(TClientStoreDirectories::Instance(), keeper.DirectoriesStore.get());
        EXPECT_EQ(TClientStoreDynoforms::Instance(), keeper.DynoformsStore.get());
        EXPECT_EQ(TClientStoreQubrix::Instance(), keeper.QubrixStore.get());
        EXPECT_EQ(TClientStoreReports::Instance(), keeper.ReportsStore.get());
        EXPECT_EQ(TClientStoreASManage::Instance(), keeper.ASManageStore.get());
        EXPECT_EQ(keeper.ConnectionManagerStore->Info.UserID, 103);
        EXPECT_EQ(keeper.ParamList->GetParam("ServerName"), "live");

        // The splash is gone; the message texts, books and rights are in the data module.
        EXPECT_EQ(frmLoading.load(), nullptr);
        ASSERT_NE(dmMain, nullptr);
        EXPECT_GT(dmMain->mdMESSAGES->RecordCount(), 0);
        EXPECT_GT(dmMain->mddirMAIN_MENU_ITEMS->RecordCount(), 0);
        EXPECT_TRUE(ApplicationTitle().contains(QString::fromUtf8("(Сервер - \"live - Тестовый сервер\")")))
            << ApplicationTitle().toStdString();

        EXPECT_NE(EventsKeeper(), nullptr);
        EXPECT_NE(MessageUtils(), nullptr);

        // Settings read with their defaults written back.
        ASSERT_NE(SystemSettings(), nullptr);
        for (const auto &[name, value] : {std::pair{"LogLevel", "0"}, std::pair{"ConnectTimeout", "600000"},
                                          std::pair{"ServerType", "RIVID4"}})
            EXPECT_EQ(SystemSettings()->ReadValue(name, false), value) << name;
        EXPECT_EQ(keeper.ParamList->GetParam("ConnectTimeout"), "600000");
        EXPECT_TRUE(
            Log().contains(QString::fromUtf8("Соединен с сервером\t127.0.0.1:%1").arg(FServer.Port())));
        EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
    }
    // The keeper ends the session and leaves nothing published.
    EXPECT_EQ(Operations().last(), "Disconnect");
    EXPECT_EQ(TClientStoreConnectionManager::GetInstance(), nullptr);
    EXPECT_EQ(TClientStoreDynoforms::Instance(), nullptr);
    EXPECT_EQ(SystemSettings(), nullptr);
    EXPECT_EQ(EventsKeeper(), nullptr);
    EXPECT_EQ(MessageUtils(), nullptr);
    EXPECT_EQ(dmMain, nullptr);
}

TEST_F(ObjectsKeeperTest, ServersAreTriedInTurnPastOneThatDoesNotAnswer)
{
    WriteServerList({{"down", FDeadPort.Port(), 1}, {"up", FServer.Port(), 2}});
    Answer("operator3", "pass-3");
    TObjectsKeeper keeper(Setup());
    ASSERT_TRUE(keeper.OK);
    EXPECT_EQ(keeper.ParamList->GetParam("ServerName"), "up");
    EXPECT_TRUE(
        Log().contains(QString::fromUtf8("Ошибка соединения с сервером 127.0.0.1:%1").arg(FDeadPort.Port())))
        << Log().toStdString();
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(ObjectsKeeperTest, WithNoServerThePersonIsAskedAgainUntilHeGivesUp)
{
    WriteServerList({{"down", FDeadPort.Port(), 1}});
    FPort.AnswerMessageBox(IDYES);
    FPort.AnswerMessageBox(IDNO);
    try {
        TObjectsKeeper keeper(Setup());
        FAIL() << "the start-up went on";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QString::fromUtf8("Не удалось соединиться ни с одним сервером."));
    }
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].Text.startsWith(QString::fromUtf8("Не удалось соединиться ни с одним сервером. ")));
    EXPECT_EQ(boxes[0].Caption, QString::fromUtf8("Внимание"));
    EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(
        Log().count(QString::fromUtf8("Ошибка соединения с сервером 127.0.0.1:%1").arg(FDeadPort.Port())), 2);
    EXPECT_TRUE(Log().contains(QString::fromUtf8("Со всеми серверами из списка не удалось")));
    EXPECT_TRUE(Operations().isEmpty());
    // A failed start leaves nothing published behind.
    EXPECT_EQ(SystemSettings(), nullptr);
    EXPECT_EQ(TClientStoreConnectionManager::GetInstance(), nullptr);
    EXPECT_EQ(frmLoading.load(), nullptr);
}

// A setting cut short names a server type the list does not hold: the
// person is told so, naming the setting, its file and the list, not that the
// servers are gone; before the logon nothing unsaved can be lost, so the
// question does not speak of it.
TEST_F(ObjectsKeeperTest, ADamagedServerTypeIsNamedNotToldAsALostServer)
{
    const QString settings = FHome.filePath("settings.ini");
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[SoftWare\\vorn\\Client]\nServerType=RIV");
    }
    FPort.AnswerMessageBox(IDNO);
    QString failure;
    try {
        TObjectsKeeper keeper(Setup());
        FAIL() << "the start-up went on";
    } catch (const std::runtime_error &error) {
        failure = QString::fromUtf8(error.what());
    }
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    for (const QString &text : {boxes[0].Text, failure}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QString::fromUtf8("«ServerType»")));
        EXPECT_TRUE(text.contains(QString::fromUtf8("«RIV»")));
        EXPECT_TRUE(text.contains(settings));
        EXPECT_TRUE(text.contains(ServerList()));
        EXPECT_TRUE(text.contains(QString::fromUtf8("«RIVID4»")));
        EXPECT_FALSE(text.contains(QString::fromUtf8("Не удалось соединиться")));
    }
    EXPECT_FALSE(boxes[0].Text.contains(QString::fromUtf8("несохраненные"))) << boxes[0].Text.toStdString();
    EXPECT_TRUE(Operations().isEmpty());
}

// A server list of random bytes: the box names the file read (whatever its
// name) and why, and promises no new file where no locator is known.
TEST_F(ObjectsKeeperTest, AnUnreadableServerListIsNamedAndNoNewOneIsPromisedWithoutALocator)
{
    const QString list = FHome.filePath("run-servers.xml");
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray noise;
        for (int i = 0; i < 512; ++i)
            noise += char((i * 131 + 17) % 256);
        file.write(noise);
    }
    FPort.AnswerMessageBox(IDOK);
    FPort.AnswerMessageBox(IDNO);
    TObjectsKeeper::TSetup setup = Setup();
    setup.Arguments = QStringList{"vorn", "/XML:" + list};
    EXPECT_THROW(TObjectsKeeper keeper(std::move(setup)), std::runtime_error);

    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8("«") + list + QString::fromUtf8("»")))
        << boxes[0].Text.toStdString();
    EXPECT_FALSE(boxes[0].Text.contains(QString::fromUtf8("Будет загружен"))) << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[1].Text.contains(list)) << boxes[1].Text.toStdString();
    EXPECT_FALSE(boxes[1].Text.contains(QString::fromUtf8("несохраненные"))) << boxes[1].Text.toStdString();
    EXPECT_TRUE(Operations().isEmpty());
}

TEST_F(ObjectsKeeperTest, FailedStartsEndWithTheirExitCodes)
{
    {
        SCOPED_TRACE("the logon cancelled");
        TObjectsKeeper keeper(Setup());
        EXPECT_FALSE(keeper.OK);
        EXPECT_EQ(keeper.ExitCode(), LogonExitCode(TLogonResult::Cancelled));
        EXPECT_FALSE(Operations().contains("Connect"));
        EXPECT_FALSE(Operations().contains("GetDBDescription"));
    }
    {
        SCOPED_TRACE("the logon refused");
        FServer.ClearJournal();
        Answer("operator3", "wrong");
        TObjectsKeeper keeper(Setup());
        EXPECT_FALSE(keeper.OK);
        EXPECT_NE(keeper.ExitCode(), 0);
        EXPECT_FALSE(Operations().contains("GetDBDescription"));
        EXPECT_FALSE(FPort.Calls(TUiCallKind::MessageBox).isEmpty()) << "the refusal is shown";
    }
    {
        SCOPED_TRACE("the description not loaded: the loading runs once");
        // The refused logon above ended the run with its own code.
        ResetSecurityErrorState();
        FServer.ClearJournal();
        FPort.ClearCalls();
        TFault fault;
        fault.Action = "raise";
        fault.Error = {"", "BaseException", 1, "no description", 0};
        fault.Times = 1;
        FServer.SetFault("DirectoriesIce", "GetDBDescription", fault);
        Answer("operator3", "pass-3");
        {
            TObjectsKeeper keeper(Setup());
            EXPECT_FALSE(keeper.OK);
            EXPECT_EQ(keeper.ExitCode(), LoadingFailedExitCode);
            EXPECT_EQ(Operations().count("GetDBDescription"), 1);
            EXPECT_FALSE(Operations().contains("GetDirectories"));
            EXPECT_EQ(keeper.FailureText, QString::fromUtf8("Не удалось загрузить описание базы данных."));
        }
        EXPECT_EQ(Operations().last(), "Disconnect");
    }
}

// A wrong password shows the logon window again; cancelled there, the start
// ends as a cancelled logon, not as a refused one.
TEST_F(ObjectsKeeperTest, AWrongPasswordThenCancelEndsWithTheCancelledLogonsCode)
{
    Answer("operator3", "wrong");
    TObjectsKeeper keeper(Setup());

    EXPECT_FALSE(keeper.OK);
    EXPECT_EQ(FDialogNames.size(), 2);
    EXPECT_EQ(keeper.ExitCode(), LogonExitCode(TLogonResult::Cancelled));
    EXPECT_EQ(Operations().count("ConnectContinue"), 1);
}

// The system's request to end (SIGTERM, SIGHUP, SIGINT) while the logon
// window waits is no logon the person cancelled: the start ends with
// success, as every end the system asks for does.
TEST_F(ObjectsKeeperTest, TheLogonWindowClosedByTheSystemsRequestEndsWithSuccess)
{
    FSignalAtLogon = true;
    TObjectsKeeper keeper(Setup());

    EXPECT_FALSE(keeper.OK);
    EXPECT_EQ(FTerminations, 1);
    EXPECT_EQ(keeper.ExitCode(), 0);
    EXPECT_FALSE(Operations().contains("Connect"));
}

// Every setting written waits on the lock file beside the settings: one
// that cannot be opened (a folder in its place) is named with the reason
// before the logon, and the start ends with the start-up failure's code,
// never as a refused logon.
TEST_F(ObjectsKeeperTest, ASettingsLockThatCannotBeOpenedIsNamedBeforeTheLogon)
{
    const QString lock = FHome.filePath("settings.ini.lock");
    ASSERT_TRUE(QDir().mkpath(lock));
    Answer("operator3", "pass-3");

    TObjectsKeeper keeper(Setup());

    EXPECT_FALSE(keeper.OK);
    EXPECT_EQ(keeper.ExitCode(), LoadingFailedExitCode);
    EXPECT_EQ(keeper.FailureText,
              QString::fromUtf8("Не удается открыть файл блокировки настроек «%1»: на месте файла — папка.")
                  .arg(lock));
    EXPECT_TRUE(FDialogNames.isEmpty()) << "no logon window";
    EXPECT_TRUE(Operations().isEmpty());
}

TEST_F(ObjectsKeeperTest, AStartToldToEndWithACodeEndsWithThatCode)
{
    Answer("operator3", "pass-3");
    TObjectsKeeper keeper(Setup());
    ASSERT_TRUE(keeper.OK);
    EXPECT_EQ(keeper.ExitCode(), 0);
    TerminateApplication(LogonExitCode(TLogonResult::Refused));
    EXPECT_EQ(keeper.ExitCode(), LogonExitCode(TLogonResult::Refused));
}

TEST_F(ObjectsKeeperTest, ARequestForARunningInstanceIsHandedOverAndEndsTheStart)
{
    QList<THandOverRequest> received;
    THandOverReceiver running([&](const THandOverRequest &request) { received << request; });
    ASSERT_TRUE(running.Listen(MainWindowCaptionForServer("S1")));

    // The keeper waits for the running instance's answer, which this
    // thread's event loop gives.
    auto started = std::async(std::launch::async, [this] {
        TObjectsKeeper keeper(Setup({"/tableid:12", "/ID:34", "/ServerName:S1", "/PARAMS:a=1"}));
        return std::tuple{keeper.OK, keeper.Redirected, keeper.ExitCode(), dmMain == nullptr};
    });
    while (started.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    const auto [ok, redirected, exitCode, noDataModule] = started.get();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(redirected);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(noDataModule) << "nothing is made after a hand-over";
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].TableID, 12);
    EXPECT_EQ(received[0].RecordID, 34);
    EXPECT_EQ(received[0].Params, "a=1");
    EXPECT_TRUE(Operations().isEmpty());
    EXPECT_TRUE(FDialogNames.isEmpty());

    EXPECT_THROW({ TObjectsKeeper keeper(Setup({"/TABLEID:twelve"})); }, EHandOverArgument);
}

TEST_F(ObjectsKeeperTest, AReconnectionReplacesTheStoresAndLogsTheSameUserOnAgain)
{
    Answer("operator3", "pass-3");
    TObjectsKeeper keeper(Setup());
    ASSERT_TRUE(keeper.OK);
    const auto oldManager = keeper.ConnectionManagerStore;
    const auto oldDynoforms = keeper.DynoformsStore;
    const QString oldPin = oldManager->Info.PIN;
    const qsizetype before = FServer.Journal().size();
    TfrmMain main(QStringList{"vorn"});
    // The list names the same server under another name now.
    WriteServerList({{"second", FServer.Port(), 1}});

    Answer("operator3", "pass-3");
    EXPECT_TRUE(keeper.ReconnectProc()(true));

    EXPECT_NE(keeper.ConnectionManagerStore, oldManager);
    EXPECT_NE(keeper.DynoformsStore, oldDynoforms);
    EXPECT_EQ(TClientStoreDynoforms::Instance(), keeper.DynoformsStore.get());
    EXPECT_TRUE(oldManager->Info.PIN.isEmpty()) << "the old session is over";
    EXPECT_FALSE(keeper.ConnectionManagerStore->Info.PIN.isEmpty());
    EXPECT_TRUE(keeper.StatusForm.isNull());
    // The remembered name is proposed; the relogon flag reaches the dialog.
    EXPECT_EQ(FDialogNames.last(), "operator3");
    EXPECT_EQ(FDialogRelogon.last(), true);
    const QStringList again = Operations(before);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(again.first(), "Disconnect");
    EXPECT_EQ(FirstOf(again, {"GetMessages", "Connect", "ConnectContinue"}),
              QStringList({"GetMessages", "Connect", "ConnectContinue"}));
    EXPECT_FALSE(again.contains("GetDBDescription")) << "the description stays";
    EXPECT_EQ(ApplicationTitle().count(QString::fromUtf8("(Сервер - ")), 1);
    // The main window's caption names the new server before the version.
    EXPECT_EQ(main.Caption(), MainWindowCaption());
    EXPECT_TRUE(main.Caption().contains(QString::fromUtf8("(Сервер - \"second - Тестовый сервер\")(Версия ")))
        << main.Caption().toStdString();
}

TEST_F(ObjectsKeeperTest, AfterTheStartAReconnectionWithNoServerIsShownAndAnsweredFalse)
{
    Answer("operator3", "pass-3");
    TObjectsKeeper keeper(Setup());
    ASSERT_TRUE(keeper.OK);
    WriteServerList({{"down", FDeadPort.Port(), 1}});
    FPort.AnswerMessageBox(IDNO);

    EXPECT_FALSE(keeper.ReconnectProc()(false));

    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].Text, QString::fromUtf8("Не удалось соединиться ни с одним сервером."));
    EXPECT_TRUE(keeper.StatusForm.isNull());
}

// Before the program ends without a server, the open forms keep what was
// typed: the question says that "No" writes it into the folder (not that it
// is lost), the last box says it is there, and so does the log.
TEST_F(ObjectsKeeperTest, GivingUpTheServerKeepsTheTypedValuesAndNamesTheirFolder)
{
    Answer("operator3", "pass-3");
    TObjectsKeeper keeper(Setup());
    ASSERT_TRUE(keeper.OK);
    WriteServerList({{"down", FDeadPort.Port(), 1}});
    int kept = 0;
    const QString folder = FHome.filePath("Dup");
    const TUnsavedWorkProbe probe = SetUnsavedWorkProbe([] { return true; });
    const TUnsavedWorkKeeper previous = SetUnsavedWorkKeeper([&] {
        ++kept;
        EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), 1) << "after the person said No";
        return QStringList{folder + QStringLiteral("/t10k1.txt"), folder + QStringLiteral("/t10k1.memo.txt")};
    });
    FPort.AnswerMessageBox(IDNO);

    EXPECT_FALSE(keeper.ReconnectProc()(false));
    SetUnsavedWorkKeeper(previous);
    SetUnsavedWorkProbe(probe);

    EXPECT_EQ(kept, 1);
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(
        boxes[0].Text,
        QString::fromUtf8("Не удалось соединиться ни с одним сервером. \nПовторить попытку подключения?\n"
                          "При ответе «Нет» программа будет закрыта, а несохраненные данные открытых форм "
                          "будут записаны в папку «%1».")
            .arg(folder));
    EXPECT_TRUE(boxes[1].Text.startsWith(QString::fromUtf8("Не удалось соединиться ни с одним сервером.")));
    EXPECT_TRUE(boxes[1].Text.contains(folder)) << boxes[1].Text.toStdString();
    EXPECT_TRUE(
        Log().contains(QString::fromUtf8("Соединение\tНесохраненные данные записаны в папку ") + folder))
        << Log().toStdString();
}

// A duplicate that cannot be written is no work kept: the box says which
// and why, never that it is in the folder, and offers the server again
// instead of the end; given up a second time, the program ends saying what
// was lost.
TEST_F(ObjectsKeeperTest, GivingUpTheServerWithADuplicateNotWrittenOffersTheServerAgain)
{
    Answer("operator3", "pass-3");
    TObjectsKeeper keeper(Setup());
    ASSERT_TRUE(keeper.OK);
    WriteServerList({{"down", FDeadPort.Port(), 1}});
    const QString reason =
        QString::fromUtf8("Запись таблицы «Клиенты»: «%1/Dup/t10k1.txt»: нет места на диске")
            .arg(FHome.path());
    int kept = 0;
    const TUnsavedWorkKeeper previous = SetUnsavedWorkKeeper([&] {
        ++kept;
        NoteUnkeptWork(reason);
        return QStringList();
    });
    // No to the server, yes to trying it again; no, and no again.
    for (const int answer : {IDNO, IDYES, IDNO, IDNO})
        FPort.AnswerMessageBox(answer);

    EXPECT_FALSE(keeper.ReconnectProc()(false));
    SetUnsavedWorkKeeper(previous);

    EXPECT_EQ(kept, 2);
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 5);
    for (const int offer : {1, 3}) {
        EXPECT_TRUE(boxes[offer].Text.contains(reason)) << boxes[offer].Text.toStdString();
        EXPECT_TRUE(boxes[offer].Text.contains(QString::fromUtf8("Повторить попытку подключения")))
            << boxes[offer].Text.toStdString();
    }
    EXPECT_TRUE(boxes[4].Text.startsWith(QString::fromUtf8("Не удалось соединиться ни с одним сервером.")));
    EXPECT_TRUE(boxes[4].Text.contains(reason)) << boxes[4].Text.toStdString();
    EXPECT_FALSE(boxes[4].Text.contains(QString::fromUtf8("записаны в папку")))
        << boxes[4].Text.toStdString();
}

} // namespace
} // namespace vorn::test
