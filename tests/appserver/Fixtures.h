// The answers of the test application server, operation by operation, from
// the fixture files (readable text under tests/fixtures).
#pragma once

#include <string>

namespace vorn::test {

class TAppServer;

// The source tree's fixture folder, fixed at build time.
std::string DefaultFixturesFolder();

// Installs every module's fixture handlers.
void InstallFixtures(TAppServer &server, const std::string &folder);

} // namespace vorn::test
