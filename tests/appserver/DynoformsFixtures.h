// The test application server's table-data service: searches over the
// fixture tables, saves and deletes acknowledged, blobs, triggers and audit
// events.
#pragma once

#include <memory>

namespace vorn::test {

class TAppServer;
class TFixtureFolder;

// Answers from a fixture folder shared with the other services, so that
// searches see what they store.
void InstallDynoformsFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures);

} // namespace vorn::test
