#include "ObjectsKeeper.h"

#include "ApplicationTitle.h"
#include "CertificateOperator.h"
#include "ClientStoreASManage.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "ClientStoreReports.h"
#include "CryptoOperator.h"
#include "DataFolder.h"
#include "DataFormEngine.h"
#include "EventBarrier.h"
#include "EventsKeeper.h"
#include "HandOver.h"
#include "Log.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "ModalForm.h"
#include "RemoteExceptions.h"
#include "RemoteManager.h"
#include "SecurityErrors.h"
#include "ServerConnectionList.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SystemEnd.h"
#include "SystemSettings.h"
#include "TextUtils.h"
#include "TimerThread.h"
#include "UiPort.h"
#include "dmMain.h"
#include "frmLoading.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <stdexcept>

namespace vorn {
namespace {

const QString NoServerText = QString::fromUtf8("Не удалось соединиться ни с одним сервером.");

// The duplicates that could not be written, each with its reason; empty
// when there are none.
QString UnkeptWorkText(const QStringList &unkept)
{
    if (unkept.isEmpty())
        return {};
    return QString::fromUtf8("\nНе удалось записать несохраненные данные:\n") + unkept.join(u'\n');
}

} // namespace

TObjectsKeeper::TObjectsKeeper(TSetup setup) : FSetup(std::move(setup))
{
    try {
        Start();
    } catch (...) {
        // Nothing published may outlive the keeper whose start failed.
        Release();
        throw;
    }
}

TObjectsKeeper::~TObjectsKeeper()
{
    Release();
}

void TObjectsKeeper::Start()
{
    SetMessageUtils(nullptr);
    SetEventsKeeper(nullptr);
    Starting = true;

    // Settings, log, caches and duplicates all live in the data folder: a
    // run that cannot write there would fail later with a word that tells
    // nothing, or lose what it keeps for the person.
    if (const QString problem = DataFolderProblem(); !problem.isEmpty()) {
        FailureText = problem;
        return;
    }

    if (!SystemSettings()) {
        FSettings = std::make_unique<TSystemSettings>(TRegistryRoot::CurrentUser, QString(ClientKeyPath));
        SetSystemSettings(FSettings.get());
        OwnsSettings = true;
        bool ok = false;
        const int mask =
            ReadSettingOrDefault(*FSettings, QStringLiteral("LogLevel"), false).trimmed().toInt(&ok);
        if (ok)
            InitLog(mask);
    }

    LogTimerStart(QStringLiteral("create TObjectsKeeper"));
    if (Redirect()) {
        Redirected = true;
        return;
    }
    // What earlier runs handed to viewers (reports, printer layouts) does
    // not stay in the private folder for good: a day on, it goes.
    SweepPrivateTempFolder(QDateTime::currentDateTime().addDays(-1));

    if (FSetup.RegisterFormClasses)
        FSetup.RegisterFormClasses();
    FSplash = std::make_unique<TfrmLoading>();
    FDataModule = std::make_unique<TdmMain>();
    FEventsKeeper = std::make_unique<TEventsKeeper>();
    SetEventsKeeper(FEventsKeeper.get());
    {
        TLogTimerScope timing(QStringLiteral("create TMessageUtils"));
        FMessageUtils = std::make_unique<TMessageUtils>(FDataModule->mdMESSAGES);
        SetMessageUtils(FMessageUtils.get());
    }

    CryptoOperator = std::make_unique<TCryptoOperator>();
    CertificateOperator = std::make_unique<TCertificateOperator>();
    ParamList = std::make_unique<TRemoteParamList>();
    ParamList->SetParam(QStringLiteral("ConnectTimeout"),
                        ReadSettingOrDefault(*SystemSettings(), QStringLiteral("ConnectTimeout"), false));
    RemoteManager = CreateClientRemoteManager(1, ParamList.get());

    TTimerThread loading([this](TTimerThread &sender) { LoadProc(sender); });
    loading.Start();
    // The loading thread asks the main thread for the splash, the status
    // window and every dialog, so the main thread serves it until it ends,
    // also when the program was told to end meanwhile.
    while (!loading.Finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
    loading.WaitFor();
    if (!loading.LastError.isEmpty())
        throw std::runtime_error(loading.LastError.toStdString());
    if (!Loaded)
        return;

    CloseSplash();
    LogTimerStop(QStringLiteral("create TObjectsKeeper"));
    FSplash.reset();
    Starting = false;
    OK = true;
}

void TObjectsKeeper::Release()
{
    HideStatusForm();
    ReleaseStores();
    FRetiredConnectionManagers.clear();
    CertificateOperator.reset();
    CryptoOperator.reset();
    if (OwnsSettings) {
        SetSystemSettings(nullptr);
        FSettings.reset();
        OwnsSettings = false;
    }
    SetMessageUtils(nullptr);
    FMessageUtils.reset();
    SetEventsKeeper(nullptr);
    FEventsKeeper.reset();
    TClientStoreDirectories::SetServerTitleProc({});
    // No store is left to call: the communicator goes down before its owner.
    if (RemoteManager)
        RemoteManager->Shutdown();
    RemoteManager.reset();
    ParamList.reset();
    ServerList.reset();
    FSplash.reset();
    FDataModule.reset();
}

void TObjectsKeeper::ReleaseStores()
{
    // The stores that read the session record of the connection-manager
    // store go first; that store ends the session when it goes.
    const auto release = [](auto &store) {
        using TStore = typename std::remove_reference_t<decltype(store)>::element_type;
        store.reset();
        TStore::SetInstance(nullptr);
    };
    release(ReportsStore);
    release(QubrixStore);
    release(DirectoriesStore);
    release(DynoformsStore);
    release(ASManageStore);
    release(ConnectionManagerStore);
}

int TObjectsKeeper::ExitCode() const
{
    if (const int code = ApplicationExitCode())
        return code;
    if (OK || Redirected)
        return 0;
    if (UpdatePending)
        return 0;
    if (ConnectionManagerStore) {
        const TLogonResult result = ConnectionManagerStore->LastLogonResult();
        // The logon window closed by the system's request to end is no
        // logon the person cancelled.
        if (result == TLogonResult::Cancelled && EndAskedBySystem())
            return 0;
        if (result != TLogonResult::None && result != TLogonResult::LoggedOn)
            return LogonExitCode(result);
    }
    return LoadingFailedExitCode;
}

bool TObjectsKeeper::Redirect()
{
    LogTimerStart(QStringLiteral("TObjectsKeeper::Redirect"));
    THandOverRequest request;
    try {
        request = ReadCommandLineRequest(FSetup.Arguments.mid(1));
    } catch (...) {
        LogTimerStop(QStringLiteral("TObjectsKeeper::Redirect"));
        throw;
    }
    if (!(request.TableID > 0)) {
        LogTimerStop(QStringLiteral("TObjectsKeeper::Redirect 1"));
        return false;
    }
    // The caption a running instance connected to that server shows; only
    // that instance hears requests under it.
    if (!SendHandOver(MainWindowCaptionForServer(request.ServerName), request)) {
        LogTimerStop(QStringLiteral("TObjectsKeeper::Redirect 3"));
        return false;
    }
    LogTimerStop(QStringLiteral("TObjectsKeeper::Redirect 2"));
    WriteLog(
        QString::fromUtf8("Передача запроса"),
        QString::fromUtf8("Запрос передан работающей программе: таблица %1, запись %2; выход из программы")
            .arg(FormatFloatGeneral(request.TableID), FormatFloatGeneral(request.RecordID)));
    return true;
}

void TObjectsKeeper::LoadProc(TTimerThread &sender)
{
    // Runs once, whatever its outcome: the thread is told to end before
    // anything can leave this procedure.
    sender.Terminate();
    Loaded = false;
    if (!Reconnect(false))
        return;
    // A store does not report every failure itself; the start-up that ends
    // here says why.
    if (!DirectoriesStore->GetDBDescription(*FDataModule)) {
        FailureText = QString::fromUtf8("Не удалось загрузить описание базы данных.");
        return;
    }
    if (!DirectoriesStore->GetDirectories(*FDataModule, 0)) {
        FailureText = QString::fromUtf8("Не удалось загрузить справочники.");
        return;
    }
    DynoformsStore->GetUserRights(*FDataModule);
    Loaded = true;
}

bool TObjectsKeeper::Reconnect(bool relogon)
{
    if (!Starting)
        ShowStatusForm(QString::fromUtf8("Попытка пересоединения с сервером..."));

    QString logonName;
    try {
        if (ConnectionManagerStore) {
            logonName = ConnectionManagerStore->GetLogonName();
            ConnectionManagerStore->Disconnect();
            // The session is over; the store stays for the stores that read it.
            ConnectionManagerStore->Info.PIN.clear();
        }
    } catch (...) {
        // Ending a session that is already gone is no failure, but it is noted.
        LogCaughtFailure(QStringLiteral("TObjectsKeeper::Release"));
    }
    ReportsStore.reset();
    QubrixStore.reset();
    DirectoriesStore.reset();
    if (ConnectionManagerStore)
        FRetiredConnectionManagers.push_back(std::move(ConnectionManagerStore));
    ConnectionManagerStore.reset();

    while (!ConnectToAnyServer()) {
        // A list or a setting that named no server to try is said as such,
        // not as a server gone; unsaved data is spoken of only where a form
        // holds some, and as what "No" does with it: it goes to the
        // duplicates, and is lost only when they cannot be written (asked
        // again below).
        const QString cause = FNoServerCause.isEmpty() ? NoServerText : FNoServerCause;
        QString retry = QString::fromUtf8(" \nПовторить попытку подключения?");
        if (!Starting && HasUnsavedWork())
            retry += QString::fromUtf8("\nПри ответе «Нет» программа будет закрыта, а несохраненные данные "
                                       "открытых форм будут записаны в папку «%1».")
                         .arg(QDir::toNativeSeparators(QDir(DataFolder()).filePath(QStringLiteral("Dup"))));
        // Once the program was told to end, nobody is asked to try again.
        const int answer = IsApplicationTerminating()
                               ? IDNO
                               : UiPort().MessageBox(cause + retry, QString::fromUtf8("Внимание"),
                                                     MB_YESNO | MB_ICONINFORMATION);
        if (answer == IDYES)
            continue;
        WriteLog(QString::fromUtf8("Соединение"),
                 QString::fromUtf8("Со всеми серверами из списка не удалось"));
        if (!Starting)
            HideStatusForm();
        // The program ends after this box: what is typed into the open forms
        // goes to their duplicates first, and the box says where.
        const QStringList kept = Starting ? QStringList() : KeepUnsavedWork();
        const QStringList unkept = Starting ? QStringList() : UnkeptWork();
        // Work that could not be written is lost with the end: the person
        // hears why and may try the server again instead.
        if (!unkept.isEmpty() && !IsApplicationTerminating()
            && UiPort().MessageBox(cause + UnkeptWorkText(unkept)
                                       + QString::fromUtf8(" \nПовторить попытку подключения (иначе "
                                                           "несохраненные данные будут потеряны)?"),
                                   QString::fromUtf8("Внимание"), MB_YESNO | MB_ICONWARNING)
                   == IDYES) {
            if (!Starting)
                ShowStatusForm(QString::fromUtf8("Попытка пересоединения с сервером..."));
            continue;
        }
        QString text = cause;
        const QString folder = kept.isEmpty() ? QString() : QFileInfo(kept.first()).path();
        if (!folder.isEmpty()) {
            WriteLog(QString::fromUtf8("Соединение"),
                     QString::fromUtf8("Несохраненные данные записаны в папку ") + folder);
            text += QString::fromUtf8("\nНесохраненные данные записаны в папку ") + folder;
        }
        throw std::runtime_error((text + UnkeptWorkText(unkept)).toStdString());
    }
    if (!Starting)
        HideStatusForm();
    WriteLog(QString::fromUtf8("Соединен с сервером"),
             ParamList->GetParam(QStringLiteral("ConnectHost")) + ':'
                 + ParamList->GetParam(QStringLiteral("ConnectPort")));

    if (!DirectoriesStore->GetMessages(*FDataModule->mdMESSAGES, *FDataModule->mdLANGUAGES)) {
        FailureText = QString::fromUtf8("Не удалось загрузить тексты сообщений сервера.");
        return false;
    }
    ConnectionManagerStore->GetSystemDelimiter(QString(), *FDataModule->mddirSYSTEM_DELIMITER);
    ConnectionManagerStore->SetLogonData(logonName, QString());
    if (!ConnectionManagerStore->Logon(relogon)) {
        if (ConnectionManagerStore->UpdateStarted)
            UpdatePending = true;
        if (!UpdatePending)
            ConnectionManagerStore->Disconnect();
        if (!Starting && !UpdatePending)
            KeepWorkOfLostSession();
        return false;
    }
    if (!Starting) {
        CloseSplash();
        if (frmMain)
            frmMain->SetCaption(MainWindowCaption());
    }
    return true;
}

void TObjectsKeeper::KeepWorkOfLostSession()
{
    // The session is lost for good (the logon after it was cancelled or
    // refused) and the program ends, as when no server is left: what is
    // typed into the open forms goes to their duplicates first, and the box
    // says where. A refused logon has asked for the end already: it waits
    // until the box is read.
    const TEndHold hold;
    const QStringList kept = KeepUnsavedWork();
    const QStringList unkept = UnkeptWork();
    if (kept.isEmpty() && unkept.isEmpty())
        return;
    QString text = QString::fromUtf8("Вход в систему не выполнен: программа будет закрыта.");
    if (!kept.isEmpty()) {
        const QString folder = QFileInfo(kept.first()).path();
        WriteLog(QString::fromUtf8("Соединение"),
                 QString::fromUtf8("Вход в систему не выполнен; несохраненные данные записаны в папку ")
                     + folder);
        text +=
            QString::fromUtf8("\nНесохраненные данные записаны в папку ") + QDir::toNativeSeparators(folder);
    }
    UiPort().MessageBox(text + UnkeptWorkText(unkept), QString::fromUtf8("Внимание"),
                        MB_OK | (unkept.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}

TReconnectProc TObjectsKeeper::ReconnectProc()
{
    return [this](bool relogon) {
        if (Starting)
            return Reconnect(relogon);
        // After the start-up the asking store's operation runs on the main
        // thread; it ends the program when the answer is false.
        bool connected = false;
        RunBarrier(QStringLiteral("TObjectsKeeper::Reconnect"), [&] { connected = Reconnect(relogon); });
        return connected;
    };
}

bool TObjectsKeeper::ConnectToAnyServer()
{
    ShowStatusForm(QString::fromUtf8("Попытка соединения с сервером..."));
    bool connected = false;
    bool tried = false;
    FNoServerCause.clear();
    try {
        const QString serverType =
            ReadSettingOrDefault(*SystemSettings(), QStringLiteral("ServerType"), false);
        WriteLog(QString::fromUtf8("Тип сервера"), serverType);
        ServerList.reset();
        ServerList = std::make_unique<TServerConnectionList>(ServerListPath(), serverType,
                                                             ServerListLocatorsSetting());
        while (!connected) {
            const TServerConnection *server = ServerList->GetNextConnection();
            if (!server)
                break;
            tried = true;
            connected = ConnectToServer(server->Name, server->Host, QString::number(server->Port));
        }
        if (!tried)
            FNoServerCause = NoServerCause(serverType);
    } catch (const std::exception &error) {
        WriteLog(QString::fromUtf8("Ошибка работы с файлом servers.xml"), QString::fromUtf8(error.what()));
        connected = false;
    } catch (...) {
        WriteLog(QString::fromUtf8("Ошибка работы с файлом servers.xml"),
                 QString::fromUtf8("Неизвестная ошибка"));
        connected = false;
    }
    HideStatusForm();
    return connected;
}

QString TObjectsKeeper::NoServerCause(const QString &serverType) const
{
    if (!ServerList->ReadError.isEmpty())
        return ServerList->ReadError;
    const QString list = QDir::toNativeSeparators(ServerList->FileName);
    if (ServerList->OtherServerTypes.isEmpty())
        return QString::fromUtf8("В списке серверов «%1» нет ни одного сервера.").arg(list);
    // A type the list does not know is mostly a setting damaged or mistyped.
    const QString settings =
        SystemSettings() ? QDir::toNativeSeparators(SystemSettings()->FilePath()) : QString();
    return QString::fromUtf8("В списке серверов «%1» нет серверов типа «%2», который задан настройкой "
                             "«ServerType»%3. Серверы списка — типа «%4».")
        .arg(list, serverType,
             settings.isEmpty() ? QString() : QString::fromUtf8(" в файле «%1»").arg(settings),
             ServerList->OtherServerTypes.join(QString::fromUtf8("», «")));
}

QString TObjectsKeeper::ServerListPath() const
{
    const QString named = GetCommandLineParam(QStringLiteral("xml"), FSetup.Arguments);
    if (!named.isEmpty() && QFileInfo::exists(named))
        return named;
    // What the program keeps beside itself lives in the data folder.
    return QDir(DataFolder()).filePath(QStringLiteral("servers.xml"));
}

bool TObjectsKeeper::ConnectToServer(const QString &name, const QString &host, const QString &port)
{
    WriteLog(QString::fromUtf8("Попытка соединения  с сервером ") + name, host + ':' + port);
    try {
        ParamList->SetParam(QStringLiteral("ServerName"), name);
        ParamList->SetParam(QStringLiteral("ConnectHost"), host);
        ParamList->SetParam(QStringLiteral("ConnectPort"), port);

        // A store made for a server that then failed is kept with the
        // retired ones: the stores made after it read its session record.
        if (ConnectionManagerStore)
            FRetiredConnectionManagers.push_back(std::move(ConnectionManagerStore));
        ConnectionManagerStore = TClientStoreConnectionManager::Create(
            CryptoOperator.get(), CertificateOperator.get(), ReconnectProc());
        TClientStoreConnectionManager &manager = *ConnectionManagerStore;
        manager.DelimiterTable = FDataModule->mddirSYSTEM_DELIMITER;
        manager.LanguageTable = FDataModule->mdLANGUAGES;
        if (FSetup.AskLogonData)
            manager.AskLogonDataProc = FSetup.AskLogonData;
        manager.attach(RemoteManager.get());
        manager.activate();

        TConnectionInformation *session = &manager.Info;
        const auto make = [&](auto &field) {
            using TStore = typename std::remove_reference_t<decltype(field)>::element_type;
            field =
                TStore::Create(ReconnectProc(), manager.SessionHeaderProc(), session, CryptoOperator.get());
            field->attach(RemoteManager.get());
            field->activate();
        };
        make(DirectoriesStore);
        make(DynoformsStore);
        make(QubrixStore);
        make(ReportsStore);
        make(ASManageStore);
        return true;
    } catch (const InternalException &error) {
        WriteLog(QString::fromUtf8("Ошибка соединения с сервером ")
                     + ParamList->GetParam(QStringLiteral("ConnectHost")) + ':'
                     + ParamList->GetParam(QStringLiteral("ConnectPort")),
                 error.Message.isEmpty() ? QString::fromUtf8(error.IceName) : error.Message);
        return false;
    }
}

void TObjectsKeeper::ShowStatusForm(const QString &text)
{
    RunOnMainThread([&] {
        if (StatusForm)
            return;
        auto *form = new TForm();
        form->SetCaption(QString());
        form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        auto *panel = new TPanel(form);
        panel->SetParent(form);
        auto *label = new TLabel(form);
        label->SetParent(panel);
        label->SetCaption(text);
        label->adjustSize();
        label->move(8, 8);
        form->resize(label->width() + 18, label->height() + 18);
        panel->SetBounds(0, 0, form->width(), form->height());
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - form->rect().center());
        StatusForm = form;
        form->Show();
        form->repaint();
    });
}

void TObjectsKeeper::HideStatusForm()
{
    RunOnMainThread([this] {
        delete StatusForm.data();
        StatusForm = nullptr;
    });
}

void TObjectsKeeper::CloseSplash()
{
    if (TfrmLoading *splash = frmLoading)
        splash->HideForm();
}

} // namespace vorn
