#include "Fixtures.h"

#include "AppServer.h"

namespace vorn::test {

std::string DefaultFixturesFolder() { return VORN_FIXTURES_FOLDER; }

void InstallFixtures(TAppServer &server, const std::string &folder)
{
    // One line per module's fixtures.
    (void)server;
    (void)folder;
}

} // namespace vorn::test
