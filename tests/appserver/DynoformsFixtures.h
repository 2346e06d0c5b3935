// The test application server's table-data service: searches over the
// fixture tables, saves and deletes acknowledged, blobs, triggers and audit
// events.
#pragma once

#include <memory>
#include <string>

namespace vorn::test {

class TAppServer;
class TFixtureFolder;

void InstallDynoformsFixtures(TAppServer &server, const std::string &folder);
// Over a folder shared with the other services, which sees what they store.
void InstallDynoformsFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures);

} // namespace vorn::test
