// The test server's answers for the report-template and server-management
// services, from the fixture folders "qubrix" and "asmanage".
#pragma once

#include <QString>

namespace vorn::test {

class TAppServer;

// folder is the fixtures root (tests/fixtures). Templates, their bodies, the
// report archive, the server status and the sessions change as requests
// arrive, in memory only.
void InstallQubrixFixtures(TAppServer &server, const QString &folder);
void InstallASManageFixtures(TAppServer &server, const QString &folder);

} // namespace vorn::test
