/*
 * Builds the one fixture folder the services share and ties them together with callbacks: the
 * report service, the logon, the server management, the reference books and the table data. The
 * order of the calls matters, since the logon must exist before the management and the session
 * check that use it, and the folder's session callbacks are set before the last two services are
 * installed. Callbacks that read rows take the folder's Lock themselves; it is not recursive, so
 * they must not be called by code that already holds it.
 */
#include "Fixtures.h"

#include "AppServer.h"
#include "ConnectionManagerFixtures.h"
#include "DateTime.h"
#include "DirectoriesFixtures.h"
#include "DynoformsFixtures.h"
#include "Field.h"
#include "FixtureFolder.h"
#include "MemData.h"
#include "QubrixFixtures.h"

#include <algorithm>
#include <optional>

namespace vorn::test {

std::string DefaultFixturesFolder()
{
    return VORN_FIXTURES_FOLDER;
}

namespace {

// What the users' rows say of a user who logs on: her row of USERS (by her
// id, else her logon name), its active flag, and her rows of
// USERS_LEGAL_ADDRESSES. A row deleted while the server runs leaves her
// deleted; a world without her row says nothing.
std::optional<TUserStanding> UserStanding(TFixtureFolder &tables, const TLogonUser &user)
{
    // Held to the end, because the table and field pointers below are good only while no other
    // thread can cause a reload.
    std::lock_guard guard(tables.Lock);
    TdxMemData *users = tables.Table(QStringLiteral("tables/USERS.tsv"));
    const TField *id = users ? users->FindField(u"USER_ID") : nullptr;
    const TField *name = users ? users->FindField(u"DISTINGUISHED_NAME") : nullptr;
    if (!id || !name)
        return std::nullopt;
    // The id is tried on all rows before the name on any: if row 4 has the user's id and row 1
    // only her name, row 4 is taken. The second loop does nothing once found is set.
    int found = -1;
    for (int row = 0; row < users->RowCount() && found < 0; ++row)
        if (!users->RowIsNull(row, *id) && users->RowFloat(row, *id) == user.UserID)
            found = row;
    for (int row = 0; row < users->RowCount() && found < 0; ++row)
        if (users->RowText(row, *name).trimmed().compare(user.Name.trimmed(), Qt::CaseInsensitive) == 0)
            found = row;
    TUserStanding standing;
    if (found < 0) {
        // Keys are unique only within a table, so a deleted key 7 counts only if its table id
        // names USERS. This is asked only when no row matched; a row left under her logon name
        // wins over the deleted key.
        for (const auto &[table, key] : tables.DeletedKeys)
            if (key == user.UserID && tables.TableName(table).compare(u"USERS", Qt::CaseInsensitive) == 0)
                standing.Deleted = true;
        return standing.Deleted ? std::optional(standing) : std::nullopt;
    }
    // The row's own id, which may differ from user.UserID when the row was found by name; the
    // addresses below are matched by it.
    const double userId = users->RowFloat(found, *id);
    if (const TField *branch = users->FindField(u"BRANCH_ID"); branch && !users->RowIsNull(found, *branch))
        standing.BranchID = users->RowFloat(found, *branch);
    if (const TField *active = users->FindField(u"ACTIVE_BOOL");
        active && !users->RowIsNull(found, *active)) {
        // The column may be read as a boolean or as a number, where 0 means inactive and anything
        // else active. With no such column or a null in it, Active keeps its default.
        const QVariant value = users->RowValue(found, *active);
        standing.Active = value.typeId() == QMetaType::Bool ? value.toBool() : value.toDouble() != 0;
    }
    if (TdxMemData *addresses = tables.Table(QStringLiteral("tables/USERS_LEGAL_ADDRESSES.tsv"))) {
        const TField *owner = addresses->FindField(u"USER_ID");
        const TField *address = addresses->FindField(u"USER_LEGAL_ADDRESS");
        for (int row = 0; owner && address && row < addresses->RowCount(); ++row)
            if (!addresses->RowIsNull(row, *owner) && addresses->RowFloat(row, *owner) == userId)
                standing.Addresses.push_back(addresses->RowText(row, *address));
    }
    return standing;
}

} // namespace

std::shared_ptr<TFixtureFolder> InstallFixtures(TAppServer &server, const std::string &folder)
{
    // One line per module's fixtures.
    // Reference-book saves and template deletes change rows that table-data
    // searches read.
    auto tables = std::make_shared<TFixtureFolder>(folder);
    // The first callback drops a deleted template's row from the shared table, the second tells
    // the highest template id in that table; the returned function, which reads a template's body,
    // becomes TemplateBody.
    tables->TemplateBody = InstallQubrixFixtures(
        server, QString::fromStdString(folder),
        [tables](double templateId) {
            // Runs inside DelTemplate, with the report service's lock already held. The order is
            // therefore that lock first and the folder's second; calling TemplateBody with the
            // folder's Lock held would reverse it and could deadlock.
            std::lock_guard guard(tables->Lock);
            if (TdxMemData *rows = tables->Table(QStringLiteral("tables/QB_TEMPLATES.tsv"));
                rows && rows->Locate(QStringLiteral("QB_TEMPLATE_ID"), templateId))
                rows->Delete();
        },
        [tables] {
            std::lock_guard guard(tables->Lock);
            // Stays 0 when the file, the column or the values are missing. SetTemplate takes the
            // largest of this, its own listed ids and the last id given, plus one: rows up to 12
            // and a list up to 9 give 13.
            double highest = 0;
            TdxMemData *rows = tables->Table(QStringLiteral("tables/QB_TEMPLATES.tsv"));
            const TField *key = rows ? rows->FindField(u"QB_TEMPLATE_ID") : nullptr;
            for (int row = 0; key && row < rows->RowCount(); ++row)
                if (!rows->RowIsNull(row, *key))
                    highest = std::max(highest, rows->RowFloat(row, *key));
            return highest;
        });
    const auto logon = InstallConnectionManagerFixtures(server, folder);
    // The sessions list shows the users logged on now, by their rows' names
    // and branches.
    TLiveSessions live;
    live.Append = [logon, weakTables = std::weak_ptr(tables)](TdxMemData &list) {
        // Sessions that no longer stand are ended first so that they are not listed. Both logon
        // calls come before the folder's Lock is taken, because the logon's Standing and SavedUser
        // callbacks take it themselves.
        logon->EndSessionsOutOfStanding();
        const std::vector<TOpenSession> sessions = logon->LoggedOnSessions();
        const std::shared_ptr<TFixtureFolder> tables = weakTables.lock();
        if (!tables)
            return;
        std::lock_guard guard(tables->Lock);
        TdxMemData *users = tables->Table(QStringLiteral("tables/USERS.tsv"));
        for (const TOpenSession &session : sessions) {
            // Gives a null value when the users' table or the column is missing, so the session is
            // still listed, with that field null.
            const auto ofUser = [&](const char *column) {
                return users && users->FindField(QString::fromLatin1(column)) ? users->Lookup(
                           QStringLiteral("DISTINGUISHED_NAME"), session.User, QLatin1String(column))
                                                                              : QVariant();
            };
            list.Append();
            // The list has the fields of the sessions fixture, so a column that file leaves out is
            // skipped.
            const auto set = [&list](const char16_t *field, const QVariant &value) {
                if (TField *column = list.FindField(field))
                    column->SetValue(value);
            };
            set(u"DISTINGUISHED_NAME", session.User);
            set(u"ADDRESS", session.Listed());
            set(u"USER_NAME", ofUser("USER_NAME"));
            if (TField *since = list.FindField(u"LOGON_TIME"))
                since->SetAsDateTime(DaysFromDateTime(session.Since));
            set(u"BRANCH", ofUser("BRANCH"));
            list.Post();
        }
    };
    live.End = [logon](const QString &name, const QString &address) { logon->EndSessions(name, address); };
    live.User = [logon](const std::string &session) { return logon->SessionUser(session); };
    // The management's handlers keep copies of live, so its three callbacks have to be set before
    // this call; a later change would not reach them.
    const TPausedFor paused = InstallASManageFixtures(server, QString::fromStdString(folder), live);
    // The connection manager's check of ended sessions, and while the server
    // is paused the refusal of every request it does not take: the
    // management's own and the logon's go on, so that the one who paused it
    // can let it run again.
    server.SetSessionCheck([logon, paused](const TCallContext &context, const TRequest &request) {
        // These requests pass without a session check, as a client must be able to reach them
        // before it has a session.
        if (context.Module == "ConnectionManagerIce"
            || AnsweredBeforeLogon(context.Module, context.Operation))
            return;
        // The management's requests are checked here too; they are spared only the pause. That
        // refusal in turn spares the session that paused the server and other sessions of the same
        // user.
        logon->CheckSession(request.Session);
        if (context.Module != "ASManageIce" && paused(request.Session))
            throw TServerError{"", "DatabaseException", 20001,
                               "Сервер приостановлен администратором и не принимает запросы, "
                               "пока его снова не запустят.",
                               20001};
    });
    tables->SessionUser = [logon](const std::string &session) { return logon->SessionUser(session); };
    tables->SessionUserID = [logon](const std::string &session) {
        // A session without a user gives an empty name, which is answered with 0 before the logon
        // is asked for a user of that name.
        const QString name = logon->SessionUser(session);
        return name.isEmpty() ? 0.0 : logon->User(name).UserID;
    };
    // The branch her card names as it stands: the administrator may move
    // her to another while she works.
    tables->SessionBranchID = [logon](const std::string &session) {
        const QString name = logon->SessionUser(session);
        return name.isEmpty() ? 0.0 : logon->AsItStands(logon->User(name)).BranchID;
    };
    tables->OpenSession = [logon](const QString &user) { return logon->OpenSession(user); };
    // The logon holds the tables weakly: they hold the logon, and the two
    // would keep each other after the server is gone.
    logon->SavedUser = [weakTables = std::weak_ptr(tables)](
                           double userId, const QString &name) -> std::optional<TLogonUser> {
        const std::shared_ptr<TFixtureFolder> tables = weakTables.lock();
        if (!tables)
            return std::nullopt;
        std::lock_guard guard(tables->Lock);
        TdxMemData *users = tables->Table(QStringLiteral("tables/USERS.tsv"));
        const TField *id = users ? users->FindField(u"USER_ID") : nullptr;
        const TField *logonName = users ? users->FindField(u"DISTINGUISHED_NAME") : nullptr;
        // An id of 0 or less or a blank name matches no one, even if a row holds such values.
        if (!id || !logonName || userId <= 0 || name.trimmed().isEmpty())
            return std::nullopt;
        for (int row = 0; row < users->RowCount(); ++row) {
            // Id and name must both match in the same row, with no falling back to the name as in
            // UserStanding: id 7 given with the name of user 8 finds nobody.
            if (users->RowIsNull(row, *id) || users->RowFloat(row, *id) != userId
                || users->RowText(row, *logonName).trimmed().compare(name.trimmed(), Qt::CaseInsensitive)
                       != 0)
                continue;
            // A missing column and a null both read as 0.
            const auto number = [&](const char16_t *field) {
                const TField *column = users->FindField(field);
                return column && !users->RowIsNull(row, *column) ? users->RowFloat(row, *column) : 0.0;
            };
            TLogonUser user;
            // The name is taken as the row spells it, since the match ignored case and outer
            // spaces.
            user.Name = users->RowText(row, *logonName);
            user.ConnectType = 3; // a password logon: the program has just set one
            user.UserID = userId;
            user.BranchID = number(u"BRANCH_ID");
            user.SiteID = 1;
            user.SystemDelimiterID = number(u"SYSTEM_DELIMITER_ID");
            return user;
        }
        return std::nullopt;
    };
    // UserStanding takes the Lock, so it is not taken here. Once the folder is gone the answer is
    // empty, the same as for a user the rows say nothing of.
    logon->Standing = [weakTables = std::weak_ptr(tables)](const TLogonUser &user) {
        const std::shared_ptr<TFixtureFolder> tables = weakTables.lock();
        return tables ? UserStanding(*tables, user) : std::nullopt;
    };
    // Installed last, when the folder's session callbacks are in place, so that no handler of
    // these two services can meet an empty one.
    InstallDirectoriesFixtures(server, tables);
    InstallDynoformsFixtures(server, tables);
    return tables;
}

} // namespace vorn::test
