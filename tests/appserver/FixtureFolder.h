// The fixture files the test application server answers from, read again
// whenever a file's content changes (tests edit them between two starts of
// the client), and the table work the handlers share.
#pragma once

#include "AppServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace vorn {
class TdxMemData;
class TPacker;
} // namespace vorn

namespace vorn::test {

class TFixtureFolder {
public:
    explicit TFixtureFolder(const std::string &root);

    // Handlers hold it while they work: the tables are shared.
    std::mutex Lock;

    QString Root() const { return FRoot; }
    // The server's clock, the database's SYSDATE: its local date and time.
    // "VORN_SERVER_CLOCK" (an ISO moment with its zone, such as
    // "2026-12-31T19:30:00Z") sets it going from that moment when the
    // server starts, so that a test puts the server on another day than the
    // program; without it, the machine's clock.
    QDateTime Now() const;
    // The logon name of a request's session, when the server knows it; set
    // once before the handlers are installed.
    std::function<QString(const std::string &session)> SessionUser;
    // The user id of a request's session; 0 when the server knows no user
    // of it (a session it never issued). Set as SessionUser is.
    std::function<double(const std::string &session)> SessionUserID;
    // The branch id of the session's user, which a right's row condition
    // names as %BRANCH_ID%; set as SessionUser is.
    std::function<double(const std::string &session)> SessionBranchID;
    // A session logged on as the user without the logon exchange, for
    // tests that run the server in their own process; for a name no user
    // has, a session of no user, which no right judges. Set as SessionUser is.
    std::function<std::string(const QString &user)> OpenSession;
    // The template file the client kept for a template (SetTemplateBody);
    // empty when there is none. Set once before the handlers are installed;
    // called without Lock, as it takes the report service's own lock.
    std::function<QByteArray(double templateId)> TemplateBody;
    // The table of a fixture file (path relative to the root), or null when
    // there is no such file. Raises TServerError for a malformed file.
    TdxMemData *Table(const QString &relativePath);
    // A number that changes whenever the table of a fixture file does: the
    // file is read anew, or a handler posts or deletes one of its rows; 0
    // when there is no such file. Copies of the rows (the report road's
    // SQLite) compare it to know when to copy again.
    quint64 Version(const QString &relativePath);
    // "description/mddirTABLES.tsv" must be there.
    TdxMemData &DescriptionTable(const QString &name);
    // The name the description gives a table id; empty when it has none.
    QString TableName(double tableId);
    // The table's key field as the description names it; empty when none.
    QString PrimaryKeyField(double tableId);
    // The rows of a described table ("tables/<NAME>.tsv"); raises TServerError
    // when there is no such fixture.
    TdxMemData &TableRows(double tableId);

    // The keys of the records deleted while the server runs, by table: a save
    // that names one of them updates a record that is gone, while a save
    // under a key the client was given for a new record inserts it.
    // Guarded by Lock.
    std::set<std::pair<double, double>> DeletedKeys;

    // The blobs the client stored (SetBlob) while the server runs, by
    // table id, key and upper-cased field name; texts as UTF-8. Every
    // reader of a blob reads these before the fixture files: the report
    // road runs the SQL texts and layouts a template import stored.
    // Guarded by Lock.
    std::map<std::tuple<double, double, QString>, QByteArray> StoredBlobs;
    // The stored blob of that table (by its name), key and field; null
    // when the client stored none.
    const QByteArray *StoredBlob(const QString &tableName, double key, const QString &field);

    // A packet text holding the table as table number tableNo.
    static QByteArray TablePacket(TdxMemData &table, int tableNo = 0);
    // A new table with the fields of source and those of its rows that pass.
    static std::unique_ptr<TdxMemData> CopyRows(const TdxMemData &source,
                                                const std::function<bool(int row)> &accept);

private:
    struct TEntry {
        QByteArray Bytes;
        std::unique_ptr<TdxMemData> Table;
        quint64 Version = 0;
    };
    QString FRoot;
    // The moment the clock was set to, and the machine's when it was.
    QDateTime FClockSet;
    QDateTime FClockSetAt;
    quint64 FLastVersion = 0;
    QHash<QString, std::shared_ptr<TEntry>> FEntries;
};

// The handler with its failures (an unreadable packet, a missing fixture)
// raised to the client as the module's UnknownException with the reason.
THandler GuardedHandler(THandler handler);

// A reply of a handler: the packet, compressed and encrypted as the client
// undoes it for that operation.
TWireMessage FixtureReply(const QByteArray &packet, bool compressed, bool crypted);
// The value of a row's field compared with a search value: as numbers when
// both read as numbers, else as texts without regard to case.
bool FixtureValueEquals(const QVariant &value, const QString &searchValue);

} // namespace vorn::test
