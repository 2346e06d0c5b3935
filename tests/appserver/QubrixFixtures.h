// The test server's answers for the report-template and server-management
// services, from the fixture folders "qubrix" and "asmanage".
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vorn {
class TdxMemData;
}

namespace vorn::test {

class TAppServer;

// folder is the fixtures root (tests/fixtures). Templates, their bodies, the
// report archive, the server status and the sessions change as requests
// arrive, in memory only. templateDeleted runs after a template's delete
// succeeded, so that the table searches stop finding its row; highestRow
// answers the highest key of the template rows the table-data service holds,
// which a new template's id must pass. Answers the template file the client
// kept for a template (SetTemplateBody, or the fixture's body): empty when
// there is none, or the template is gone.
std::function<QByteArray(double templateId)>
InstallQubrixFixtures(TAppServer &server, const QString &folder,
                      std::function<void(double templateId)> templateDeleted = {},
                      std::function<double()> highestRow = {});
// The sessions the server holds beside those of "asmanage/sessions.tsv":
// Append adds a row for each to the list (its fields as the fixture's),
// End ends those of a logon name from an address.
struct TLiveSessions {
    std::function<void(TdxMemData &list)> Append;
    std::function<void(const QString &name, const QString &address)> End;
    // The logon name of a session; empty for one the server never issued.
    std::function<QString(const std::string &session)> User;
};
// Whether a request in the session is to be refused because the server is
// paused: from SetServerStatus 0 until status 1, for every session but
// those of the user who paused it (her own session when it is no user's),
// so that she can let it run again. A request outside a session (before a
// logon) is not refused.
using TPausedFor = std::function<bool(const std::string &session)>;
TPausedFor InstallASManageFixtures(TAppServer &server, const QString &folder, TLiveSessions live = {});

} // namespace vorn::test
