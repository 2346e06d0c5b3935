// The start-up and session keeper: hands a second instance's request over,
// makes the process-wide service objects, connects to a server from the
// server list, logs the user on and loads the session with the splash on a
// loading thread, reconnects on request of the stores, and takes it all
// down in order at the end.
#pragma once

#include "ClientStoreConnectionManager.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class TCertificateOperator;
class TClientRemoteManager;
class TClientStoreASManage;
class TClientStoreDirectories;
class TClientStoreDynoforms;
class TClientStoreQubrix;
class TClientStoreReports;
class TCryptoOperator;
class TEventsKeeper;
class TForm;
class TMessageUtils;
class TRemoteParamList;
class TServerConnectionList;
class TSystemSettings;
class TTimerThread;
class TdmMain;
class TfrmLoading;

// The exit code of a start-up that did not complete for a reason that has
// no code of its own (a loading step failed, no server answered).
inline constexpr int LoadingFailedExitCode = 5;

class TObjectsKeeper {
public:
    // What the start-up takes from outside the shell.
    struct TSetup {
        // The program's arguments, its name first.
        QStringList Arguments;
        // Registers the form classes that the menu opens by class name; they
        // live in the layers above the shell.
        std::function<void()> RegisterFormClasses;
        // The logon dialog; empty: the logon window.
        TAskLogonDataProc AskLogonData;
    };

    // The whole start-up up to the main window; sets OK. Raises what the
    // loading thread raised, and the conversion error of a number option
    // that is no number.
    explicit TObjectsKeeper(TSetup setup);
    // Ends the session and frees what the keeper owns, in order.
    ~TObjectsKeeper();
    TObjectsKeeper(const TObjectsKeeper &) = delete;
    TObjectsKeeper &operator=(const TObjectsKeeper &) = delete;

    // True when the command line asks for a table and a running instance
    // took the request over.
    bool Redirect();
    // The loading procedure; runs once on the loading thread.
    void LoadProc(TTimerThread &sender);
    // Connects, loads the message texts and logs on again; raises when no
    // server answers and the person gives up.
    bool Reconnect(bool relogon);
    // The reconnect procedure the stores get: after the start-up a failure
    // is shown and answered false, so that the asking store ends the program.
    TReconnectProc ReconnectProc();
    // After the start-up, a logon that fails ends the program: the open
    // forms' typed work goes to their duplicates, and a box names the folder.
    void KeepWorkOfLostSession();
    bool ConnectToAnyServer();
    bool ConnectToServer(const QString &name, const QString &host, const QString &port);
    void ShowStatusForm(const QString &text);
    void HideStatusForm();

    // The code with which the process ends when the start-up ends the run:
    // the code the program was told to end with; else 0 after a completed
    // start-up, a hand-over (or an update that replaces the program); else
    // the code of the failure.
    int ExitCode() const;

    // Why the start-up did not complete, when no box of the failing step
    // said so; the entry point shows it.
    QString FailureText;

    bool Starting = false;
    bool UpdatePending = false;
    bool Loaded = false;
    bool Redirected = false;
    bool OwnsSettings = false;
    bool OK = false;

    QPointer<TForm> StatusForm;
    std::shared_ptr<TClientStoreConnectionManager> ConnectionManagerStore;
    std::shared_ptr<TClientStoreDirectories> DirectoriesStore;
    std::shared_ptr<TClientStoreDynoforms> DynoformsStore;
    std::shared_ptr<TClientStoreQubrix> QubrixStore;
    std::shared_ptr<TClientStoreReports> ReportsStore;
    std::shared_ptr<TClientStoreASManage> ASManageStore;
    std::unique_ptr<TClientRemoteManager> RemoteManager;
    std::unique_ptr<TRemoteParamList> ParamList;
    std::unique_ptr<TServerConnectionList> ServerList;
    std::unique_ptr<TCryptoOperator> CryptoOperator;
    std::unique_ptr<TCertificateOperator> CertificateOperator;

private:
    void Start();
    void Release();
    void ReleaseStores();
    void CloseSplash();
    QString ServerListPath() const;
    // Why the server list offered no server to try: it was not read, or it
    // holds none of the type the settings ask for.
    QString NoServerCause(const QString &serverType) const;

    TSetup FSetup;
    std::unique_ptr<TSystemSettings> FSettings;
    std::unique_ptr<TdmMain> FDataModule;
    std::unique_ptr<TfrmLoading> FSplash;
    std::unique_ptr<TEventsKeeper> FEventsKeeper;
    std::unique_ptr<TMessageUtils> FMessageUtils;
    // Connection-manager stores replaced by a reconnection or made for a
    // server that failed. The other stores of their connection read their
    // session record, and one of them may still be inside the operation that
    // asked for the reconnection, so they live as long as the keeper.
    std::vector<std::shared_ptr<TClientStoreConnectionManager>> FRetiredConnectionManagers;
    // Set by ConnectToAnyServer when no server could even be tried.
    QString FNoServerCause;
};

} // namespace vorn
