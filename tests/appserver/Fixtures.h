// The answers of the test application server, operation by operation, from
// the fixture files (readable text under tests/fixtures).
#pragma once

#include <memory>
#include <string>

namespace vorn::test {

class TAppServer;
class TFixtureFolder;

// The source tree's fixture folder, fixed at build time.
std::string DefaultFixturesFolder();

// Installs every module's fixture handlers; returns the folder's tables,
// which the handlers share.
std::shared_ptr<TFixtureFolder> InstallFixtures(TAppServer &server, const std::string &folder);

} // namespace vorn::test
