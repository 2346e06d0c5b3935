// The test application server's reference-book service: message texts,
// the database description and the reference books from the fixture folder.
// Saved and deleted items change the books (and the rows of their
// sub-tables) for as long as the server runs; the files stay as they are.
#pragma once

#include <memory>
#include <string>

namespace vorn {
class TdxMemData;
}

namespace vorn::test {

class TAppServer;
class TFixtureFolder;

void InstallDirectoriesFixtures(TAppServer &server, const std::string &folder);
// Over a folder shared with the other services, which see what it stores.
void InstallDirectoriesFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures);

// The items of the table's reference book, as the books keep them (a
// deleted item goes from these); null when the table has no book.
TdxMemData *BookRows(TFixtureFolder &fixtures, double tableId);

} // namespace vorn::test
