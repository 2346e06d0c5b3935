/*
 * Keeps, for each table id, a map from upper-cased field name to the way the server stores that
 * text column. Arriving rows feed it through RememberTextColumns, and ServerTextKeeping reads it
 * back, answering Unknown for whatever has not been noted. Both of them and ForgetTextColumns
 * reach the same function-local static and hold its lock for the whole access.
 */
#include "ServerTextColumns.h"

#include "Field.h"
#include "MemData.h"

#include <QHash>

#include <map>
#include <mutex>

namespace vorn {
namespace {

// The start-up thread reads reference books while the main thread waits on
// the splash window; a lock keeps the two apart.
struct TTextColumns {
    std::mutex Lock;
    std::map<double, QHash<QString, TTextKeeping>> Tables;
};

TTextColumns &Columns()
{
    static TTextColumns columns;
    return columns;
}

TTextKeeping KeepingOf(const TField &field)
{
    switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
        return TTextKeeping::Ansi;
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return TTextKeeping::Unicode;
    default:
        return TTextKeeping::Unknown;
    }
}

} // namespace

void RememberTextColumns(double tableId, const TdxMemData &rows)
{
    if (tableId <= 0)
        return;
    TTextColumns &columns = Columns();
    std::lock_guard guard(columns.Lock);
    // Makes the table's entry on first sight; later rows add columns to it or overwrite what was
    // noted for a column before.
    QHash<QString, TTextKeeping> &table = columns.Tables[tableId];
    for (int i = 0; i < rows.FieldCount(); ++i) {
        const TField &field = rows.Fields(i);
        if (const TTextKeeping keeping = KeepingOf(field);
            keeping != TTextKeeping::Unknown && !field.IsComputed())
            table.insert(field.FieldName().toUpper(), keeping);
    }
}

TTextKeeping ServerTextKeeping(double tableId, const QString &fieldName)
{
    TTextColumns &columns = Columns();
    std::lock_guard guard(columns.Lock);
    // Looked up with find, since operator[] would leave an empty entry for a table merely asked
    // about.
    const auto table = columns.Tables.find(tableId);
    return table == columns.Tables.end() ? TTextKeeping::Unknown
                                         : table->second.value(fieldName.toUpper(), TTextKeeping::Unknown);
}

void ForgetTextColumns()
{
    TTextColumns &columns = Columns();
    std::lock_guard guard(columns.Lock);
    columns.Tables.clear();
}

} // namespace vorn
