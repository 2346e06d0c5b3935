#include "Fixtures.h"

#include "AppServer.h"
#include "ConnectionManagerFixtures.h"
#include "QubrixFixtures.h"
#include "DirectoriesFixtures.h"
#include "DynoformsFixtures.h"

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
    InstallConnectionManagerFixtures(server, folder);
    InstallDirectoriesFixtures(server, folder);
    InstallDynoformsFixtures(server, folder);
}

} // namespace vorn::test
