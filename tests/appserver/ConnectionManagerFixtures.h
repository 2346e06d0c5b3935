// The connection-manager service of the test server: the whole logon
// exchange of each logon kind (with the session key wrapped for the user's
// certificate in kind 0), session information, system delimiters, password
// change, logoff, alerts, version information and the new program file, from
// the files in the fixture folder's "logon".
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn {
class TdxMemData;
}

namespace vorn::test {

class TAppServer;
class TCryptoSession;

struct TLogonUser {
    QString Name;
    QString Password;
    int ConnectType = 3;
    QString Certificate;        // the subject the server names; empty: the logon name
    QString AllowedSerials;     // as sent, "?" and all
    std::string CertificatePem; // kind 0: receives the session key
    QString CertificateFile;    // kind 0: read when the PEM is not set
    bool RawReply = false;      // ConnectContinue answers the bare key blob
    QString Message;            // ConnectContinue "message"
    double UserID = 0, BranchID = 0, SiteID = 0, SystemDelimiterID = 0;
    int SiteAdministrator = 0, SystemAdministrator = 0;
};

// A session the server holds: whose, from which address, since when.
struct TOpenSession {
    QString User;
    QString Address;
    QDateTime Since;
    int Port = 0; // the client's port, which tells two sessions from one address apart
    // The address as the sessions' list shows it and a disconnection names
    // it back: with the port, so that it names this session alone.
    QString Listed() const { return Port > 0 ? Address + u':' + QString::number(Port) : Address; }
};

// What the users' rows say of a user who logs on: whether her row is gone
// (deleted), whether it is active, and the addresses she may log on from
// (none: any address).
struct TUserStanding {
    bool Deleted = false;
    bool Active = true;
    std::vector<QString> Addresses;
    // The branch her card names now; nullopt when it names none.
    std::optional<double> BranchID;
};

// The security codes the server refuses a logon or a request with; the
// client knows them only by number, its message table words them.
inline constexpr int NotRegisteredCode = 101;
inline constexpr int WrongPasswordCode = 102;
inline constexpr int SessionEndedCode = 103;
inline constexpr int InactiveUserCode = 106;
inline constexpr int AddressRefusedCode = 116;

struct TVersionOffer {
    QString Version, FileName, Url, Login, Password;
};

// A new program file of GetNewVersion; an empty file answers "no newer file".
struct TNewProgramFile {
    QByteArray File;
    double Date = 0;
    QByteArray Signature; // "File_Signature"; not sent when empty
};

class TConnectionManagerFixture {
public:
    // Reads folder/logon.
    explicit TConnectionManagerFixture(const QString &folder);
    ~TConnectionManagerFixture();

    // The reply body of one operation of the service; raises TServerError.
    // address: where the request came from.
    QByteArray Handle(const std::string &operation, const std::string &session, const QByteArray &packet,
                      const QString &address = {}, int port = 0);
    // The server's body cryptography: sessions of logon kind 0 have a key.
    bool Crypt(const std::string &session, QByteArray &body, bool encrypt) const;

    void SetUser(const TLogonUser &user);
    TLogonUser User(const QString &name) const;
    // The user of that id; an empty one when none has it.
    TLogonUser UserByID(double userId) const;
    void SetVersion(const TVersionOffer &offer);
    void SetNewProgramFile(const TNewProgramFile &file);
    void SetAlerts(const QByteArray &alerts);
    // The sessions open now, by their identifiers.
    int OpenSessions() const;
    // The sessions whose user logged on, oldest first.
    std::vector<TOpenSession> LoggedOnSessions() const;
    // Ends the logged-on sessions of the user from the address: the one
    // session an address as the list shows it names (with its port), or
    // every session from a bare address. How many.
    int EndSessions(const QString &user, const QString &address);
    // Ends the sessions of the users whose rows no longer let them in (the
    // card made inactive, the address taken off it, the user deleted), as
    // a server holding those rows ends them when they change.
    void EndSessionsOutOfStanding();
    // The logon name of an open session; empty for any other.
    QString SessionUser(const std::string &session) const;
    // Refuses, as a server holding the sessions' rows does, a request in a
    // session it has ended (logged off, or disconnected by the
    // administrator), one it never issued and one whose logon is not
    // complete: TServerError, code SessionEndedCode. A session whose user's
    // rows no longer let her in is ended here, and refused as an ended one.
    void CheckSession(const std::string &session);
    // A session logged on as the user (by her logon name) without the logon
    // exchange, for tests that run the server in their own process; for a
    // name no user has, a session of no user, which no right judges.
    std::string OpenSession(const QString &user);
    // The user as her row stands now: the branch her card names in place of
    // the one the logon fixtures give. Called without the fixture's lock.
    TLogonUser AsItStands(const TLogonUser &user) const;

    // A user the program saved (a row of USERS), by its id and logon name:
    // a password set for such a user registers her, as the real server
    // knows every user of its table. Nullopt when no row has both. Set once
    // before the server answers; called without the fixture's lock held.
    std::function<std::optional<TLogonUser>(double userId, const QString &name)> SavedUser;
    // What the users' rows say of the user; nullopt when no row speaks of
    // her (a world without users' rows). Set once before the server answers;
    // called without the fixture's lock held.
    std::function<std::optional<TUserStanding>(const TLogonUser &user)> Standing;

private:
    struct TSession;
    std::shared_ptr<TSession> FindSession(const std::string &session) const;
    // Refuses the logon of a user whose row is deleted or not active, or
    // who may not log on from the address.
    void RefuseByStanding(const TLogonUser &user, const QString &address) const;

    QString FFolder;
    mutable std::mutex FLock;
    std::map<QString, TLogonUser> FUsers; // by name in lower case
    std::unique_ptr<TdxMemData> FDelimiters;
    TVersionOffer FVersion;
    TNewProgramFile FNewProgram;
    QByteArray FAlerts;
    std::map<std::string, std::shared_ptr<TSession>> FSessions;
    // Sessions issued and ended since, with the reason a request in one is
    // refused with when it is not the usual one.
    std::map<std::string, QString> FEnded;
    int FNextSession = 0;
};

// Whether a request of another service is answered in no session: the
// message texts, which the program reads before its logon.
bool AnsweredBeforeLogon(const std::string &module, const std::string &operation);

// Installs the fixture handlers of folder/logon on the server (and its
// session cryptography); the server keeps the fixture for its lifetime.
std::shared_ptr<TConnectionManagerFixture> InstallConnectionManagerFixtures(TAppServer &server,
                                                                            const std::string &folder);

} // namespace vorn::test
