// The client store of the connection-manager service: logs the user on,
// holds the session record every other store reads, gives the session
// header of every request, and offers logoff, session information, system
// delimiters, password change, alerts and the program update.
#pragma once

#include "CertificateOperator.h"
#include "ClientStore.h"
#include "ProgramUpdate.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class TCryptoOperator;
class TClientStoreConnectionManager;
class TdxMemData;

// How the last Logon ended. The start-up ends the process with the exit
// code of a failure (LogonExitCode), never with 0.
enum class TLogonResult {
    None, // no Logon yet
    LoggedOn,
    Cancelled,       // the logon dialog was cancelled
    Refused,         // the server refused the logon or failed on the way
    NoCertificate,   // no certificate of the kind the server asked for
    KeyImportFailed, // the session key of an encrypted connection could not be imported
    UpdateStarted,   // a new version was installed; the program is about to be replaced
};

// 0 for a logon or an update that takes over; a distinct non-zero code for each failure.
int LogonExitCode(TLogonResult result);

// The logon dialog: name (in and out), password (out), language (in and
// out), new password (out) and the relogon flag; true when confirmed. It
// sets the store's LogonDelimiterID. The values are written back also when
// it was cancelled.
using TAskLogonDataProc =
    std::function<bool(TClientStoreConnectionManager &store, QString &name, QString &password,
                       double &language, QString &newPassword, bool relogon)>;

// The splash window of the start-up, as far as the logon moves it. Each
// does nothing while no splash window exists.
struct TLogonSplash {
    std::function<void()> Hide;    // closes it while the dialog shows
    std::function<void()> Restart; // resets its step counter and shows it again
    std::function<void()> Step;    // counts one step
};

class TClientStoreConnectionManager
    : public TClientStore<TClientStoreConnectionManager, TClientConnectionManager> {
public:
    TClientStoreConnectionManager(TCryptoOperator *crypto, TCertificateOperator *certificates,
                                  TReconnectProc reconnect);
    // Ends the session first.
    ~TClientStoreConnectionManager() override;

    // The global instance: the last store made with Create.
    static TClientStoreConnectionManager *GetInstance() { return Instance(); }

    // Copies the transport's server name after attaching.
    void attach(TClientRemoteManager *manager) override;
    // Sets the server part of the title and installs a fetched new version;
    // a failure there is shown and ends the program.
    void activate() override;

    // Connect, ConnectContinue, the session information and the password
    // change of one logon; false after any failure (see LastLogonResult).
    bool Logon(bool relogon);
    // Ends the session (the request is encrypted); always true.
    bool Disconnect();
    // Runs the version check once per process, then reads the user's ids
    // and administrator flags into the session record.
    bool GetConnectionInformation();
    // The system delimiters of a distinguished name into table (fields
    // "System_Delimiter_ID", "System_Delimiter").
    bool GetSystemDelimiter(const QString &name, TdxMemData &table);
    // Sets a user's password (encrypted); the old one is sent only for the
    // logged-on user: the one given, else the one of the logon in progress
    // (the store keeps no password past its logon).
    bool SetUserPassword(double userId, const QString &name, const QString &newPassword,
                         const std::optional<QString> &oldPassword = std::nullopt);
    // Whether a distinguished name is the logged-on user's own, whose
    // password change needs the current password.
    bool IsSessionUser(const QString &name) const { return name == Info.ConnectName; }
    // The alert text, empty on failure.
    QByteArray GetAlerts();

    // The header of every request of every store: the session identifier.
    QByteArray GetSessionHeader() const;
    void GetSessionHeader(QByteArray &header) const { header = GetSessionHeader(); }
    // GetSessionHeader of this store for the other stores; empty once the
    // store is gone.
    TSessionHeaderProc SessionHeaderProc();

    // Replaces the server part of the application title by this server's name
    // and the name the server gives itself.
    void SetServerTitle(const QString &serverOwnName);
    // Name and password of the next Logon; the keeper hands the name over to
    // the store of a new connection with an empty password.
    void SetLogonData(const QString &name, const QString &password);
    QString GetLogonName() const { return FLogonName; }
    bool IsSessionOpen() const { return !Info.PIN.isEmpty(); }
    TConnectionInformation *ConnectionInfo() { return &Info; }
    TLogonResult LastLogonResult() const { return FLogonResult; }

    // Runs the logon dialog through AskLogonDataProc.
    bool AskLogonData(QString &name, QString &password, double &language, QString &newPassword, bool relogon);

    // Program update: the automatic replacement on every activation, and the
    // offer of a new version once per process.
    void InstallNewVersion();
    bool GetNewVersion(const QString &programPath);
    bool UpdateFromNetworkPath(const QString &programPath);
    bool CheckNewVersion();
    // Whether this process has made its version check; tests reset it, and
    // with it the new version put in place by this process.
    static bool VersionChecked();
    static void SetVersionChecked(bool checked);

    // Set when a verified new version was installed by the update offer; the
    // keeper reads it when Logon fails.
    bool UpdateStarted = false;
    int DownloadResult = 0;
    QString UpdateUrl;
    QString UpdateFile;
    QString UpdateLogin;
    QString UpdatePassword;
    bool Relogon = false;
    bool LoggedOn = false;
    QByteArray ServerName;
    TConnectionInformation Info;
    double LogonDelimiterID = 0;

    // What the keeper may wire up otherwise: the delimiter and language
    // tables of the dialog (null: those of dmMain, or the dialog's own when
    // there is no dmMain), the splash window (frmLoading by default), and
    // the pieces tests replace.
    TdxMemData *DelimiterTable = nullptr;
    TdxMemData *LanguageTable = nullptr;
    TLogonSplash Splash;
    TAskLogonDataProc AskLogonDataProc;
    TDownloadProc DownloadProc;
    TStartScriptProc StartScriptProc;
    TProgramFile Program;

private:
    struct TClauses;
    enum class TEnd { Done, Failed, Repeat };
    // Runs a request with this store's reactions to the client exceptions.
    TEnd Call(const std::function<void()> &request, const TClauses &clauses);
    bool Repeat(const std::function<bool()> &again);
    TReconnectProc LogonProc();
    TRemoteMessage Send(TRemoteMessage (TClientConnectionManager::*slot)(TRemoteMessage),
                        const TRemoteMessage &request);
    QByteArray VersionPacket() const;
    bool FinishLogon(const QString &name, TLogonResult result);
    bool InstallFetchedVersion(const QString &newProgramPath, QString *reason = nullptr);
    bool InstallDownloadedVersion();
    void StepSplash();
    // The certificate the server asked for; passedOver says why none was
    // taken. Shows the wait while the directory is asked.
    TCertificateContext FindUserCertificate(QStringList &passedOver);

    TCryptoOperator *FCrypto;
    TCertificateOperator *FCertificates;
    TReconnectProc FReconnect;
    QString FLogonName;
    QString FLogonPassword;
    TLogonResult FLogonResult = TLogonResult::None;
    QString FSilentError; // the last run-time error, which no box reported
};

// This computer's IPv4 addresses, dotted, joined by ","; empty when the host
// name cannot be resolved.
QString GetHostAddresses();

} // namespace vorn
