/*
 * Plays the logon service for the test server: users, delimiters, version and alerts come from
 * tables and files in the fixture folder, and tests may replace them while it runs. A logon takes
 * two calls: Connect opens a session under a new PIN, and ConnectContinue checks the password,
 * hands out a key where the connect type needs one and marks the session logged on. Sessions that
 * end move from FSessions to FEnded, so that later requests are told why they are refused. FLock
 * guards this state; code that calls the optional Standing and SavedUser hooks does so without
 * holding it.
 */
#include "ConnectionManagerFixtures.h"

#include "AppServer.h"
#include "CodePage.h"
#include "CryptoSession.h"
#include "FixtureTable.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <Ice/Ice.h>

#include <algorithm>
#include <functional>

namespace vorn::test {

// Shared between FSessions and the calls working on it, so a record outlives its removal from the
// map. Connect fills it by position, so the order of the fields has to match the initializer
// there.
struct TConnectionManagerFixture::TSession {
    QString User;
    // The user's ConnectType, copied at Connect: a later change of the user does not touch a
    // session already open. 3 asks for no certificate serial, 0 brings a session key.
    int Kind = 3;
    std::shared_ptr<TCryptoSession> Key; // kind 0, from ConnectContinue on
    // Taken once at Connect and compared with the allowed addresses at every later check; empty
    // for sessions opened by OpenSession.
    QString Address;
    QDateTime Since;
    bool LoggedOn = false; // the password was taken
    int Port = 0;
};

namespace {

const char *const Module = "ConnectionManagerIce";
// Each name gets a handler when the fixtures are installed, and Handle picks its branch by the
// same spelling; a name added here without a branch there ends in the "No fixture" error.
const char *const Operations[] = {"Connect",
                                  "ConnectContinue",
                                  "Disconnect",
                                  "GetVersionInformation",
                                  "GetConnectionInformation",
                                  "SetUserPassword",
                                  "GetSystemDelimiter",
                                  "GetNewVersion",
                                  "GetAlerts"};

// The empty module stands for the called one, so the refusal is raised as the SecurityException of
// whichever service the request was made to, also when CheckSession runs for another service.
[[noreturn]] void Refuse(int code, const QString &message)
{
    throw TServerError{"", "SecurityException", code, message.toStdString(), 0};
}

// GetPacket is called for what it does to body, its result being dropped, so it has to come after
// fill and before body is returned. fill runs at once, inside this call: callers may capture by
// reference and read fields under a lock they already hold.
QByteArray PacketOf(const std::function<void(TPacker &)> &fill)
{
    QByteArray body;
    TPacker packer(&body);
    packer.AutoUpdate = false;
    fill(packer);
    packer.GetPacket();
    return body;
}

// The address the request came from, as the server's sessions list shows it.
QString RemoteAddress(const Ice::Current &current)
{
    if (!current.con)
        return {};
    // A secure or WebSocket connection wraps the TCP one, so the chain of underlying infos is
    // walked until one carries an IP address. Without a connection, or without an IP layer, the
    // address stays empty.
    for (std::shared_ptr<Ice::ConnectionInfo> info = current.con->getInfo(); info; info = info->underlying)
        if (const auto ip = std::dynamic_pointer_cast<Ice::IPConnectionInfo>(info))
            return QString::fromStdString(ip->remoteAddress);
    return {};
}

// Walks the same chain as RemoteAddress; 0 means the port is not known.
int RemotePort(const Ice::Current &current)
{
    if (!current.con)
        return 0;
    for (std::shared_ptr<Ice::ConnectionInfo> info = current.con->getInfo(); info; info = info->underlying)
        if (const auto ip = std::dynamic_pointer_cast<Ice::IPConnectionInfo>(info))
            return ip->remotePort;
    return 0;
}

// Users are found by their logon name as a person reads it: blanks around
// it aside, and its case.
QString UserKey(const QString &name)
{
    // Every lookup, insert and erase in FUsers has to go through this key: " Anna " and "ANNA"
    // both become "anna" and meet the same user.
    return name.trimmed().toLower();
}

QByteArray ReadText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a fixture folder without alerts.txt simply
    // has no alerts.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string ReadPem(const QString &path)
{
    return ReadText(path).toStdString();
}

} // namespace

TConnectionManagerFixture::TConnectionManagerFixture(const QString &folder) : FFolder(folder + "/logon")
{
    const auto users = ReadFixtureTable(FFolder + "/users.tsv");
    for (users->First(); !users->Eof(); users->Next()) {
        TLogonUser user;
        user.Name = users->FieldByName(u"Name").AsString();
        user.Password = users->FieldByName(u"Password").AsString();
        user.ConnectType = users->FieldByName(u"ConnectType").AsInteger();
        user.Certificate = users->FieldByName(u"Certificate").AsString();
        user.AllowedSerials = users->FieldByName(u"AllowedSerials").AsString();
        user.CertificateFile = users->FieldByName(u"CertificateFile").AsString();
        // Only the exact text "raw" selects the bare reply of ConnectContinue; anything else, an
        // empty field included, gives a packet.
        user.RawReply = users->FieldByName(u"Reply").AsString() == QLatin1String("raw");
        user.Message = users->FieldByName(u"Message").AsString();
        user.UserID = users->FieldByName(u"UserID").AsFloat();
        user.BranchID = users->FieldByName(u"BranchID").AsFloat();
        user.SiteID = users->FieldByName(u"SiteID").AsFloat();
        user.SystemDelimiterID = users->FieldByName(u"SystemDelimiterID").AsFloat();
        user.SiteAdministrator = users->FieldByName(u"SiteAdministrator").AsInteger();
        user.SystemAdministrator = users->FieldByName(u"SystemAdministrator").AsInteger();
        // Of two rows whose names differ only in case or outer blanks, the later one wins.
        FUsers[UserKey(user.Name)] = user;
    }
    // Kept as a table with its own cursor, which GetSystemDelimiter moves; readers therefore have
    // to hold FLock for the whole walk.
    FDelimiters = ReadFixtureTable(FFolder + "/delimiters.tsv");
    const auto version = ReadFixtureTable(FFolder + "/version.tsv");
    version->First();
    // Only the first row counts; with an empty table FVersion keeps its default.
    if (!version->Eof())
        FVersion = {version->FieldByName(u"Version").AsString(), version->FieldByName(u"FileName").AsString(),
                    version->FieldByName(u"Url").AsString(), version->FieldByName(u"login").AsString(),
                    version->FieldByName(u"pass").AsString()};
    // Alerts travel as 8-bit text.
    FAlerts = UnicodeToAnsi(QString::fromUtf8(ReadText(FFolder + "/alerts.txt")));
}

TConnectionManagerFixture::~TConnectionManagerFixture() = default;

// Adds the user or replaces the one with the same key as a whole. Open sessions hold just the
// name, so they meet the new data at their next request.
void TConnectionManagerFixture::SetUser(const TLogonUser &user)
{
    std::lock_guard guard(FLock);
    FUsers[UserKey(user.Name)] = user;
}

// Returns a copy, so the caller works on it without the lock. An unknown name gives a default
// user, which callers recognise by its empty Name.
TLogonUser TConnectionManagerFixture::User(const QString &name) const
{
    std::lock_guard guard(FLock);
    const auto it = FUsers.find(UserKey(name));
    return it == FUsers.end() ? TLogonUser() : it->second;
}

// Searches all users, as the map is keyed by name; a miss gives a default user with an empty Name,
// as in User.
TLogonUser TConnectionManagerFixture::UserByID(double userId) const
{
    std::lock_guard guard(FLock);
    for (const auto &[name, user] : FUsers)
        if (user.UserID == userId)
            return user;
    return {};
}

void TConnectionManagerFixture::SetVersion(const TVersionOffer &offer)
{
    std::lock_guard guard(FLock);
    FVersion = offer;
}

// An offer whose File is empty withdraws the program: GetNewVersion then answers with an empty
// body.
void TConnectionManagerFixture::SetNewProgramFile(const TNewProgramFile &file)
{
    std::lock_guard guard(FLock);
    FNewProgram = file;
}

// The bytes are sent as they are given, without the conversion the constructor applies to
// alerts.txt, so they should already be 8-bit text.
void TConnectionManagerFixture::SetAlerts(const QByteArray &alerts)
{
    std::lock_guard guard(FLock);
    FAlerts = alerts;
}

// Counts every session in the map, including those still between Connect and ConnectContinue and
// those opened by tests.
int TConnectionManagerFixture::OpenSessions() const
{
    std::lock_guard guard(FLock);
    return static_cast<int>(FSessions.size());
}

std::shared_ptr<TConnectionManagerFixture::TSession>
TConnectionManagerFixture::FindSession(const std::string &session) const
{
    std::lock_guard guard(FLock);
    const auto it = FSessions.find(session);
    return it == FSessions.end() ? nullptr : it->second;
}

std::vector<TOpenSession> TConnectionManagerFixture::LoggedOnSessions() const
{
    std::lock_guard guard(FLock);
    std::vector<TOpenSession> sessions;
    // A session a test opened for no user is nobody's to list.
    for (const auto &[pin, session] : FSessions)
        if (session->LoggedOn && !session->User.isEmpty())
            sessions.push_back({session->User, session->Address, session->Since, session->Port});
    // Oldest logon first, whatever order the map of PINs has.
    std::sort(sessions.begin(), sessions.end(),
              [](const TOpenSession &a, const TOpenSession &b) { return a.Since < b.Since; });
    return sessions;
}

// Ends the logged-on sessions of one user at one address and returns how many there were. The
// address may be the bare one or the text that Listed() makes of the session, so a caller can pass
// back what a sessions list showed.
int TConnectionManagerFixture::EndSessions(const QString &user, const QString &address)
{
    std::lock_guard guard(FLock);
    return static_cast<int>(std::erase_if(FSessions, [&](const auto &entry) {
        const TSession &each = *entry.second;
        const bool ends =
            each.LoggedOn && UserKey(each.User) == UserKey(user)
            && (each.Address == address
                || TOpenSession{each.User, each.Address, each.Since, each.Port}.Listed() == address);
        // Creates the entry with an empty text, for which CheckSession gives its general message;
        // a reason already recorded would stay.
        if (ends)
            FEnded[entry.first];
        return ends;
    }));
}

// Returns quietly when the session may be served, otherwise raises SessionEndedCode. FEnded is
// asked first, because an ended session is also missing from FSessions and would else be reported
// as unknown. FLock must not be held by the caller, as it is taken here and again in User.
void TConnectionManagerFixture::CheckSession(const std::string &session)
{
    std::shared_ptr<TSession> current;
    {
        std::lock_guard guard(FLock);
        if (const auto ended = FEnded.find(session); ended != FEnded.end())
            Refuse(SessionEndedCode, !ended->second.isEmpty()
                                         ? ended->second
                                         : QString::fromUtf8("Сеанс завершен: пользователь отключен "
                                                             "администратором или вышел из системы."));
        // A session it never issued (a server started afresh knows none of
        // those before it), or one whose logon has not been completed, is
        // served nothing: it is refused as an ended one, so that the program
        // logs on again.
        const auto it = FSessions.find(session);
        if (it == FSessions.end() || !it->second->LoggedOn)
            Refuse(SessionEndedCode, QString::fromUtf8("Сеанс не открыт: сервер не знает этого сеанса. "
                                                       "Войдите в систему снова."));
        current = it->second;
        if (current->User.isEmpty())
            return; // opened by a test for no user
    }
    // Asked without the lock: the users' rows are the tables' to read.
    try {
        // Standing is asked at each check and not just at logon, so a user deleted, deactivated or
        // barred from her address in the meantime loses the session at the next request.
        RefuseByStanding(User(current->User), current->Address);
    } catch (const TServerError &refusal) {
        {
            // The inner block gives the lock back before CheckSession is called again and takes it
            // anew.
            std::lock_guard guard(FLock);
            FSessions.erase(session);
            FEnded[session] = QString::fromUtf8("Сеанс завершен: ") + QString::fromStdString(refusal.Message);
        }
        // Goes one level deep: the entry just written to FEnded makes this call raise at its first
        // test. The client thus gets SessionEndedCode with the reason in the text, and not the
        // code of the refusal itself, such as InactiveUserCode.
        CheckSession(session);
    }
}

// Applies the standing check to every logged-on session at once, without waiting for their next
// requests.
void TConnectionManagerFixture::EndSessionsOutOfStanding()
{
    // The PINs are copied first, since CheckSession takes the lock itself and may erase from the
    // map being walked.
    std::vector<std::string> pins;
    {
        std::lock_guard guard(FLock);
        for (const auto &[pin, session] : FSessions)
            if (session->LoggedOn)
                pins.push_back(pin);
    }
    for (const std::string &pin : pins) {
        try {
            CheckSession(pin);
        } catch (const TServerError &) {
            // Ended: the list no longer shows it.
        }
    }
}

// Overlays the branch from the user's standing on the fixture's data; without a hook, a name, a
// standing or a branch in it, the user comes back unchanged.
TLogonUser TConnectionManagerFixture::AsItStands(const TLogonUser &user) const
{
    TLogonUser now = user;
    if (const std::optional<TUserStanding> standing =
            Standing && !user.Name.isEmpty() ? Standing(user) : std::nullopt;
        standing && standing->BranchID)
        now.BranchID = *standing->BranchID;
    return now;
}

// Opens a session that counts as logged on without Connect or a password. A name not among the
// users gives a session with an empty User, which CheckSession passes without asking for a
// standing and LoggedOnSessions leaves out.
std::string TConnectionManagerFixture::OpenSession(const QString &user)
{
    std::lock_guard guard(FLock);
    // The counter keeps PINs apart within one fixture, the random part between runs: counter 7 and
    // random value 0x1a2b give "PIN-7-00001a2b".
    const std::string pin = QStringLiteral("PIN-%1-%2")
                                .arg(++FNextSession)
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'))
                                .toStdString();
    const auto it = FUsers.find(UserKey(user));
    auto opened = std::make_shared<TSession>();
    opened->User = it == FUsers.end() ? QString() : it->second.Name;
    // With kind 3 and no Key, Crypt returns false and the bodies of this session travel plain.
    opened->Kind = 3;
    opened->Since = QDateTime::currentDateTime();
    opened->LoggedOn = true;
    FSessions[pin] = std::move(opened);
    return pin;
}

QString TConnectionManagerFixture::SessionUser(const std::string &session) const
{
    const auto found = FindSession(session);
    // Empty both for a session that is not open and for one opened for no user.
    return found ? found->User : QString();
}

bool TConnectionManagerFixture::Crypt(const std::string &session, QByteArray &body, bool encrypt) const
{
    // The key is copied out under the lock and used after it, so that encrypting a large body does
    // not hold up other requests; the copy keeps the key alive if the session ends meanwhile.
    std::shared_ptr<TCryptoSession> key;
    {
        std::lock_guard guard(FLock);
        const auto it = FSessions.find(session);
        if (it != FSessions.end())
            key = it->second->Key;
    }
    // False leaves body untouched. This is the case for unknown sessions, for kinds other than 0,
    // and for kind 0 until ConnectContinue has stored the key.
    if (!key)
        return false;
    std::vector<std::uint8_t> bytes(body.begin(), body.end());
    bytes = encrypt ? key->Encrypt(std::move(bytes)) : key->Decrypt(std::move(bytes));
    body = QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return true;
}

// Raises the first reason that applies: deleted, then inactive, then a wrong address. Used at
// logon, where its own codes reach the client, and by CheckSession, which turns them into an ended
// session. No hook, or no standing for this user, lets her in.
void TConnectionManagerFixture::RefuseByStanding(const TLogonUser &user, const QString &address) const
{
    const std::optional<TUserStanding> standing = Standing ? Standing(user) : std::nullopt;
    if (!standing)
        return;
    if (standing->Deleted)
        Refuse(NotRegisteredCode,
               QString::fromUtf8("Пользователь «%1» удален: вход в систему невозможен.").arg(user.Name));
    if (!standing->Active)
        Refuse(InactiveUserCode, QString::fromUtf8("Учетная запись пользователя «%1» не активна: вход в "
                                                   "систему запрещен. Обратитесь к администратору.")
                                     .arg(user.Name));
    // Blanks around an entry of the list are ignored; otherwise the text has to be equal. An empty
    // list allows every address, while an unknown address fails against a list of real ones.
    const auto allowed = [&](const QString &each) { return each.trimmed() == address; };
    if (!standing->Addresses.empty()
        && std::none_of(standing->Addresses.begin(), standing->Addresses.end(), allowed))
        Refuse(AddressRefusedCode,
               QString::fromUtf8("Пользователю «%1» вход с адреса %2 не разрешен. "
                                 "Обратитесь к администратору.")
                   .arg(user.Name, address.isEmpty() ? QString::fromUtf8("(неизвестен)") : address));
}

// Answers one operation with the plain reply body or raises TServerError. The order of the
// branches matters: first those that do not read the body as a packet, then Connect, which has no
// session yet, and last those that need one.
QByteArray TConnectionManagerFixture::Handle(const std::string &operation, const std::string &session,
                                             const QByteArray &packet, const QString &address, int port)
{
    // The packer works on a pointer to a changeable text, hence the copy of packet.
    QByteArray text = packet;
    if (operation == "GetSystemDelimiter") {
        // The body is the name itself, not a packet.
        const QString name = AnsiToUnicode(packet).trimmed();
        TdxMemData delimiters;
        delimiters.CreateField("System_Delimiter_ID", ftFloat);
        delimiters.CreateField("System_Delimiter", ftWideString, 100);
        delimiters.Open();
        std::lock_guard guard(FLock);
        for (FDelimiters->First(); !FDelimiters->Eof(); FDelimiters->Next()) {
            const QVariant id = FDelimiters->FieldValue(u"System_Delimiter_ID");
            // With no name given, each delimiter is listed once, by looking for its id among the
            // rows already collected: ids 1, 1, 2 give 1 and 2. With a name, all rows of that name
            // are taken, in any case of letters.
            const bool match =
                name.isEmpty()
                    ? !delimiters.Locate("System_Delimiter_ID", id)
                    : FDelimiters->FieldByName(u"Name").AsString().compare(name, Qt::CaseInsensitive) == 0;
            if (match)
                delimiters.AppendRecord({id, FDelimiters->FieldValue(u"System_Delimiter")});
        }
        QByteArray reply;
        MemoryDataToPacket(delimiters, &reply, nullptr, {}, false, 0);
        return reply;
    }
    if (operation == "GetAlerts") {
        // Has to come before the guard, as CheckSession takes the same lock.
        CheckSession(session);
        std::lock_guard guard(FLock);
        return FAlerts;
    }
    if (operation == "GetNewVersion") {
        std::lock_guard guard(FLock);
        // An empty body, not an empty packet, says that there is no new program.
        if (FNewProgram.File.isEmpty())
            return {};
        return PacketOf([&](TPacker &out) {
            out.AddBlob("File_Buffer", FNewProgram.File);
            out.AddDateTime("File_Date", FNewProgram.Date);
            // The parameter is left out altogether when there is no signature, so a client can
            // tell its absence.
            if (!FNewProgram.Signature.isEmpty())
                out.AddBlob("File_Signature", FNewProgram.Signature);
        });
    }

    TPacker in(&text);
    if (operation == "Connect") {
        const QString name = in.GetString("ConnectName");
        std::lock_guard guard(FLock);
        const auto it = FUsers.find(UserKey(name));
        if (it == FUsers.end())
            Refuse(101, QString::fromUtf8("Пользователь %1 не зарегистрирован").arg(name));
        // A reference into FUsers, good only while the guard above is held, which is until the
        // reply is built.
        const TLogonUser &user = it->second;
        const std::string pin = QStringLiteral("PIN-%1-%2")
                                    .arg(++FNextSession)
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'))
                                    .toStdString();
        // The session exists from here on but is not logged on: until ConnectContinue succeeds,
        // CheckSession refuses it, and so do the operations that rely on that check.
        FSessions[pin] = std::make_shared<TSession>(TSession{user.Name, user.ConnectType, nullptr, address,
                                                             QDateTime::currentDateTime(), false, port});
        return PacketOf([&](TPacker &out) {
            out.AddString("PIN", QString::fromStdString(pin));
            out.AddString("Certificate", user.Certificate);
            out.AddString("AllowedSerials", user.AllowedSerials);
            out.AddInteger("ConnectType", user.ConnectType);
        });
    }

    const auto current = FindSession(session);
    if (!current) {
        // Raises the fitting message for an ended or unknown session; the Refuse after it makes
        // sure that a null session never gets past this block.
        CheckSession(session);
        Refuse(SessionEndedCode, QString::fromUtf8("Сеанс не открыт"));
    }
    // A logged-on session whose user the rows no longer let in is over.
    if (operation != "ConnectContinue" && operation != "Disconnect")
        CheckSession(session);
    // Read afresh from FUsers for each request, so a password or right changed after Connect
    // already counts here.
    const TLogonUser user = User(current->User);

    if (operation == "ConnectContinue") {
        if (in.GetString("Parameter") != user.Password)
            Refuse(WrongPasswordCode, QString::fromUtf8("Неверный пароль"));
        // Who may work, and from where, is the users' rows' to say; asked
        // once the password is right, so that a stranger learns nothing.
        RefuseByStanding(user, current->Address);
        // Just the presence of a serial is tested, not its value; kind 3 logs on by password
        // alone.
        if (current->Kind != 3 && in.GetString("CertSerialHex").isEmpty())
            Refuse(107, QString::fromUtf8("Сертификат пользователя не предъявлен"));
        QByteArray blob;
        if (current->Kind == 0) {
            // A certificate set directly on the user goes before the file named in her row.
            const std::string pem = !user.CertificatePem.empty()
                                        ? user.CertificatePem
                                        : ReadPem(FFolder + '/' + user.CertificateFile);
            auto key = std::make_shared<TCryptoSession>();
            const std::vector<std::uint8_t> wrapped = key->KeyBlobFor(pem);
            // Raised before Key and LoggedOn are set, so a failed key exchange leaves the session
            // not logged on.
            if (wrapped.empty())
                throw TServerError{"", "UnknownException", 1,
                                   "no key-exchange certificate for " + user.Name.toStdString(), 0};
            blob = QByteArray(reinterpret_cast<const char *>(wrapped.data()),
                              static_cast<qsizetype>(wrapped.size()));
            // Crypt reads Key under this lock from other requests, so it is stored under it as
            // well, and only once the blob has been made.
            std::lock_guard guard(FLock);
            current->Key = std::move(key);
        }
        {
            std::lock_guard guard(FLock);
            // Set last, after every check that can refuse, so that no failed attempt leaves a
            // session logged on.
            current->LoggedOn = true;
        }
        // The blob goes out without a packet around it, and without the user's message; for kinds
        // other than 0 it is empty.
        if (user.RawReply)
            return blob;
        return PacketOf([&](TPacker &out) {
            out.AddBlob("Result", blob);
            if (!user.Message.isEmpty())
                out.AddBlob("message", UnicodeToAnsi(user.Message));
        });
    }
    if (operation == "GetVersionInformation") {
        std::lock_guard guard(FLock);
        return PacketOf([&](TPacker &out) {
            out.AddString("Version", FVersion.Version);
            out.AddString("FileName", FVersion.FileName);
            out.AddString("Url", FVersion.Url);
            out.AddString("login", FVersion.Login);
            out.AddString("pass", FVersion.Password);
        });
    }
    if (operation == "GetConnectionInformation") {
        // Only the branch follows the standing; the other values come from the fixture's user.
        const TLogonUser now = AsItStands(user);
        return PacketOf([&](TPacker &out) {
            out.AddInteger("SiteAdministrator", user.SiteAdministrator);
            out.AddInteger("SystemAdministrator", user.SystemAdministrator);
            out.AddDouble("SiteID", user.SiteID);
            out.AddDouble("BranchID", now.BranchID);
            out.AddDouble("UserID", user.UserID);
            out.AddDouble("SystemDelimiterID", user.SystemDelimiterID);
        });
    }
    if (operation == "SetUserPassword") {
        // The request names the user by her id; the logon name only has to
        // be hers. Id 0 is the logged-on user's own change at her logon.
        const double userId = in.GetDouble("User_ID");
        const QString name = in.GetString("Distinguished_Name");
        // A copy is changed and written back at the end, so a refusal on the way leaves the stored
        // user as she was.
        TLogonUser changed = userId > 0 ? UserByID(userId) : user;
        // Kept before the hook may rename the user, as her old entry has to be found again below.
        QString formerName = changed.Name;
        if (userId > 0 && SavedUser) {
            // A user saved through the program logs on by the password set
            // here, as her row's branch and delimiter say, under the name
            // her row now holds.
            if (const std::optional<TLogonUser> saved = SavedUser(userId, name)) {
                // A user known only to the hook is taken over whole; one already here keeps her
                // data and gets just the new name.
                if (changed.Name.isEmpty())
                    changed = *saved;
                changed.Name = saved->Name;
            }
        }
        if (changed.Name.isEmpty() || UserKey(changed.Name) != UserKey(name))
            Refuse(101, QString::fromUtf8("Пользователь не зарегистрирован"));
        // Keeps a rename from overwriting someone else's entry; a name that is free, or held under
        // the same id, passes.
        if (const TLogonUser holder = User(name); !holder.Name.isEmpty() && holder.UserID != changed.UserID)
            Refuse(101, QString::fromUtf8("Имя %1 принадлежит другому пользователю").arg(name));
        // The old password is compared only when the request brings it.
        if (in.HasParameter("Old_Password") && in.GetString("Old_Password") != changed.Password)
            Refuse(102, QString::fromUtf8("Неверный пароль"));
        changed.Password = in.GetString("Password");
        std::lock_guard guard(FLock);
        // After a rename from "anna" to "maria" the entry "anna" goes, so that the old name no
        // longer logs on. For a user new to the map the former name is empty.
        if (UserKey(formerName) != UserKey(changed.Name))
            FUsers.erase(UserKey(formerName));
        FUsers[UserKey(changed.Name)] = changed;
        return {};
    }
    if (operation == "Disconnect") {
        std::lock_guard guard(FLock);
        FSessions.erase(session);
        // Writes an empty reason, so later requests with this PIN hear that the session has ended
        // and not that it is unknown.
        FEnded[session];
        return {};
    }
    throw TServerError{"", "BaseException", 0, "No fixture for ConnectionManagerIce::" + operation, 0};
}

// Names the one operation of the other services that is served without a session check.
bool AnsweredBeforeLogon(const std::string &module, const std::string &operation)
{
    return module == "DirectoriesIce" && operation == "GetMessages";
}

std::shared_ptr<TConnectionManagerFixture> InstallConnectionManagerFixtures(TAppServer &server,
                                                                            const std::string &folder)
{
    // The handlers and both hooks share ownership, so the fixture lives as long as the server
    // keeps any of them, even if the caller drops the returned pointer.
    auto fixture = std::make_shared<TConnectionManagerFixture>(QString::fromStdString(folder));
    for (const char *operation : Operations)
        server.SetHandler(
            Module, operation, [fixture, operation](const TCallContext &context, const TRequest &request) {
                QByteArray body;
                try {
                    body = fixture->Handle(operation, request.Session, request.Packet,
                                           RemoteAddress(context.Current), RemotePort(context.Current));
                } catch (const TServerError &) {
                    throw;
                } catch (const std::exception &error) {
                    // An unreadable packet reaches the client as a service error.
                    throw TServerError{"", "UnknownException", 0, error.what(), 0};
                }
                // The flags stay false, so replies go out neither compressed nor encrypted, among
                // them the one that brings the client its key blob.
                TWireMessage reply;
                reply.Body.assign(body.begin(), body.end());
                return reply;
            });
    server.SetSessionCrypto([fixture](const std::string &session, QByteArray &body, bool encrypt) {
        return fixture->Crypt(session, body, encrypt);
    });
    // The other services' requests in an ended session are refused as this
    // service's are.
    server.SetSessionCheck([fixture](const TCallContext &context, const TRequest &request) {
        // This service is left out because Handle checks sessions itself, operation by operation:
        // Connect comes before there is any session.
        if (context.Module != Module && !AnsweredBeforeLogon(context.Module, context.Operation))
            fixture->CheckSession(request.Session);
    });
    return fixture;
}

} // namespace vorn::test
