// The test application server's reference-book service: message texts,
// the database description and the reference books from the fixture folder.
#pragma once

#include <string>

namespace vorn::test {

class TAppServer;

void InstallDirectoriesFixtures(TAppServer &server, const std::string &folder);

} // namespace vorn::test
