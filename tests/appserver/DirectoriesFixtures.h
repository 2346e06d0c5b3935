// The test application server's reference-book service: message texts,
// the database description and the reference books from the fixture folder.
// Saved and deleted items change the books (and the rows of their
// sub-tables) for as long as the server runs; the files stay as they are.
#pragma once

#include <memory>
#include <string>

namespace vorn::test {

class TAppServer;
class TFixtureFolder;

void InstallDirectoriesFixtures(TAppServer &server, const std::string &folder);
// Over a folder shared with the other services, which see what it stores.
void InstallDirectoriesFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures);

} // namespace vorn::test
