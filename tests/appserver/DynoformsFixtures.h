// The test application server's table-data service: searches over the
// fixture tables, saves and deletes acknowledged, blobs, triggers and audit
// events.
#pragma once

#include <string>

namespace vorn::test {

class TAppServer;

void InstallDynoformsFixtures(TAppServer &server, const std::string &folder);

} // namespace vorn::test
