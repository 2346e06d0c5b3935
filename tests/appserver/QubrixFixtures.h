// The test server's answers for the report-template and server-management
// services, from the fixture folders "qubrix" and "asmanage".
#pragma once

#include <QString>

#include <functional>

namespace vorn::test {

class TAppServer;

// folder is the fixtures root (tests/fixtures). Templates, their bodies, the
// report archive, the server status and the sessions change as requests
// arrive, in memory only. templateDeleted runs after a template's delete
// succeeded, so that the table searches stop finding its row.
void InstallQubrixFixtures(TAppServer &server, const QString &folder,
                           std::function<void(double templateId)> templateDeleted = {});
void InstallASManageFixtures(TAppServer &server, const QString &folder);

} // namespace vorn::test
