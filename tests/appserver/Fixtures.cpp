#include "Fixtures.h"

#include "AppServer.h"
#include "ConnectionManagerFixtures.h"
#include "DirectoriesFixtures.h"
#include "DynoformsFixtures.h"
#include "FixtureFolder.h"
#include "QubrixFixtures.h"

namespace vorn::test {

std::string DefaultFixturesFolder()
{
    return VORN_FIXTURES_FOLDER;
}

void InstallFixtures(TAppServer &server, const std::string &folder)
{
    // One line per module's fixtures.
    InstallQubrixFixtures(server, QString::fromStdString(folder));
    InstallASManageFixtures(server, QString::fromStdString(folder));
    const auto logon = InstallConnectionManagerFixtures(server, folder);
    // Reference-book saves change rows that table-data searches read.
    auto tables = std::make_shared<TFixtureFolder>(folder);
    tables->SessionUser = [logon](const std::string &session) { return logon->SessionUser(session); };
    InstallDirectoriesFixtures(server, tables);
    InstallDynoformsFixtures(server, tables);
}

} // namespace vorn::test
