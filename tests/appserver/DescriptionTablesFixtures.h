// The description's own tables (TABLES, TABLES_FIELDS, TABLES_REFERENCES,
// RECORD_PREVIEW_FIELDS, TABLES_FIELDS_GROUPS) searched and saved as rows of
// the fixtures GetDBDescription serves, as the table designer works on them:
// a saved definition shows in the next description.
#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace vorn {
class TdxMemData;
} // namespace vorn

namespace vorn::test {

class TFixtureFolder;

// The description fixture ("mddirTABLES" ...) that holds the rows of the
// table of that name; empty for any other table.
QString DescriptionFileOf(const QString &tableName);

// Captions and visibility of a table's columns as the description says
// now, as a server builds them from its own description: a described
// field takes its caption and whether it is shown; a key column keeps the
// caption the rows give it (its "Код" or "№") and is shown, and takes the
// description's only where the rows give none.
void ApplyDescribedCaptions(TFixtureFolder &fixtures, double tableId, TdxMemData &rows);

// A reference book the list of books does not name yet is named as the
// server's list names its books: by its table's caption.
void NameNewBooks(TFixtureFolder &fixtures);

// The searched rows with the columns the designer reads beside the
// description's own: the order of a field, the names of a reference's
// foreign table and field, a preview row's key and field caption. Rows of
// other tables come back as they are.
std::unique_ptr<TdxMemData> WithDesignerColumns(TFixtureFolder &fixtures, double tableId,
                                                std::unique_ptr<TdxMemData> rows);

// Stores the rows of a save's table into the description when the table is
// one of the description's own (true), else leaves them (false). Rows with
// a key of 0 or less are added under a new key; rows without a parent get
// the saved record's key (recordKey).
bool StoreDescriptionRows(TFixtureFolder &fixtures, double tableId, const TdxMemData &rows, double recordKey,
                          std::atomic<int> &nextKey);

} // namespace vorn::test
