// The test application server's table-data service: searches over the
// fixture tables, saves and deletes acknowledged, blobs, triggers and audit
// events.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace vorn::test {

// The database error of the update of a record that is gone (deleted since
// it was opened): a code of the application's own range, its reason in words.
inline constexpr std::int64_t GoneRecordCode = 20404;
inline const QString GoneRecordText =
    QStringLiteral("Запись не найдена: её удалили, пока она была открыта. Изменения не сохранены.");
// The same of a sub-table row: "%1" its key, "%2" its table.
inline const QString GoneRowText = QStringLiteral(
    "Строка № %1 таблицы %2 не найдена: её удалили, пока запись была открыта. Изменения не сохранены.");

class TAppServer;
class TFixtureFolder;

// Answers from a fixture folder shared with the other services, so that
// searches see what they store.
void InstallDynoformsFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures);

} // namespace vorn::test
