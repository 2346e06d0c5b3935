// The test application server's table-data service: searches over the
// fixture tables, saves and deletes acknowledged, blobs, triggers and audit
// events.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorn {
class TPacker;
}

namespace vorn::test {

// The database error of the update of a record that is gone (deleted since
// it was opened): a code of the application's own range, its reason in words.
inline constexpr std::int64_t GoneRecordCode = 20404;
inline const QString GoneRecordText =
    QStringLiteral("Запись не найдена: её удалили, пока она была открыта. Изменения не сохранены.");
// The same of a sub-table row: "%1" its key, "%2" its table's caption.
inline const QString GoneRowText = QStringLiteral(
    "Строка № %1 таблицы «%2» не найдена: её удалили, пока запись была открыта. Изменения не сохранены.");

class TAppServer;
class TFixtureFolder;

// The rows of a save's tables ("Table" N ".TableID" and table N) into their
// tables' fixture rows, as a server keeps a saved record's or reference book
// item's actions, fields and conditions: new rows under keys of the server's,
// rows that point at a new row of the save by its temporary key pointing at
// the key it was given, deleted rows gone.
void StoreSavedTables(TFixtureFolder &fixtures, TPacker &save, const QString &recordKeyField,
                      double recordKey, std::atomic<int> &nextKey);

// Answers from a fixture folder shared with the other services, so that
// searches see what they store.
void InstallDynoformsFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures);

} // namespace vorn::test
