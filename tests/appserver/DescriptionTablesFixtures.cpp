/*
 * Serves the table designer from the same in-memory description tables that a description request
 * reads, so an edit made here shows in the next reply. A search passes its rows through
 * WithDesignerColumns, which adds columns computed from the description; a save goes the other way
 * through StoreDescriptionRows, which finds, edits, adds or deletes rows and then names new books.
 * Both pick their behaviour by the table's name. The tables and their current-record positions are
 * shared and changed in place, and nothing here takes a lock.
 */
#include "DescriptionTablesFixtures.h"

#include "FixtureFolder.h"
#include "MemData.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <vector>

namespace vorn::test {
namespace {

bool IsPreviewTable(const QString &tableName)
{
    return tableName.compare(u"RECORD_PREVIEW_FIELDS", Qt::CaseInsensitive) == 0;
}

// A preview row has no key of its own in the description: it is known by
// its field, which appears once per table.
QString StoredKeyField(TFixtureFolder &fixtures, double tableId)
{
    return IsPreviewTable(fixtures.TableName(tableId)) ? QStringLiteral("Table_Field_ID")
                                                       : fixtures.PrimaryKeyField(tableId);
}

// A column computed per row. Value gets the searched rows and a row index counted from 0, not the
// copy being filled, so it can look at neighbouring rows too.
struct TExtraColumn {
    QString Name;
    TFieldType Type;
    int Size;
    std::function<QVariant(const TdxMemData &rows, int row)> Value;
};

// A missing column reads as an empty value, so a search that returned fewer fields still gets its
// computed columns.
QVariant Cell(const TdxMemData &rows, int row, const char16_t *field)
{
    const TField *f = rows.FindField(field);
    return f ? rows.RowValue(row, *f) : QVariant();
}

// The returned functions hold references to the description tables, so they must not outlive the
// fixtures.
std::vector<TExtraColumn> ExtraColumns(TFixtureFolder &fixtures, const QString &tableName)
{
    TdxMemData &tables = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"));
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    const QString name = tableName.toUpper();
    if (name == u"TABLES_FIELDS")
        // The server numbers a table's fields in the order it keeps them.
        return {{QStringLiteral("Field_Order_Number"), ftFloat, 0, [](const TdxMemData &rows, int row) {
                     int number = 0;
                     const QVariant table = Cell(rows, row, u"Table_ID");
                     // Counts the rows up to and including this one that have the same table.
                     // Table_ID values 5, 5, 7, 5 give 1, 2, 1, 3. Only the rows handed in are
                     // counted, so a narrower search numbers them differently.
                     for (int at = 0; at <= row; ++at)
                         number += Cell(rows, at, u"Table_ID") == table;
                     return QVariant(double(number));
                 }}};
    if (name == u"TABLES_REFERENCES")
        return {{QStringLiteral("Foreign_Table"), ftWideString, 100,
                 [&tables](const TdxMemData &rows, int row) {
                     return tables.Lookup(QStringLiteral("Table_ID"), Cell(rows, row, u"Foreign_Table_ID"),
                                          QStringLiteral("Table_Caption"));
                 }},
                {QStringLiteral("Foreign_Field"), ftWideString, 30, [&fields](const TdxMemData &rows, int row) {
                     return fields.Lookup(QStringLiteral("Table_Field_ID"), Cell(rows, row, u"Foreign_Field_ID"),
                                          QStringLiteral("Field_Name"));
                 }}};
    // The key the designer sees is a copy of Table_Field_ID. StoreDescriptionRows relies on this:
    // the key that comes back in a save is looked up in Table_Field_ID.
    if (IsPreviewTable(name))
        return {{QStringLiteral("Record_Preview_Field_ID"), ftFloat, 0,
                 [](const TdxMemData &rows, int row) { return Cell(rows, row, u"Table_Field_ID"); }},
                {QStringLiteral("Table_Field"), ftWideString, 100, [&fields](const TdxMemData &rows, int row) {
                     return fields.Lookup(QStringLiteral("Table_Field_ID"), Cell(rows, row, u"Table_Field_ID"),
                                          QStringLiteral("Field_Caption"));
                 }}};
    if (name == u"TABLES_FIELDS_GROUPS")
        return {{QStringLiteral("TABLES_FIELDS_GROUPS_ID"), ftFloat, 0,
                 [](const TdxMemData &rows, int row) { return Cell(rows, row, u"TABLES_FIELDS_GROUP_ID"); }}};
    return {};
}

} // namespace

QString DescriptionFileOf(const QString &tableName)
{
    // Keys are in upper case because the lookup converts the name to upper case. An unlisted table
    // gives an empty string, which StoreDescriptionRows takes as "not mine".
    static const QHash<QString, QString> files{
        {QStringLiteral("TABLES"), QStringLiteral("mddirTABLES")},
        {QStringLiteral("TABLES_FIELDS"), QStringLiteral("mddirTABLES_FIELDS")},
        {QStringLiteral("TABLES_REFERENCES"), QStringLiteral("mddirTABLES_REFERENCES")},
        {QStringLiteral("RECORD_PREVIEW_FIELDS"), QStringLiteral("mdRECORD_PREVIEW_FIELDS")},
        {QStringLiteral("TABLES_FIELDS_GROUPS"), QStringLiteral("mddirTABLES_FIELDS_GROUPS")},
        {QStringLiteral("DIRECTORIES"), QStringLiteral("mddirDIRECTORIES")},
    };
    return files.value(tableName.toUpper());
}

void ApplyDescribedCaptions(TFixtureFolder &fixtures, double tableId, TdxMemData &rows)
{
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    const TField *table = fields.FindField(u"Table_ID");
    const TField *name = fields.FindField(u"Field_Name");
    const TField *caption = fields.FindField(u"Field_Caption");
    const TField *visible = fields.FindField(u"Visible_Bool");
    if (!table || !name || !caption || tableId <= 0)
        return;
    const QString keyName = fixtures.PrimaryKeyField(tableId);
    for (int row = 0; row < fields.RowCount(); ++row) {
        if (fields.RowIsNull(row, *table) || fields.RowFloat(row, *table) != tableId)
            continue;
        TField *column = rows.FindField(fields.RowText(row, *name));
        const QString text = fields.RowText(row, *caption);
        // A field without a caption is skipped whole, so its visibility is left alone as well.
        if (!column || text.isEmpty())
            continue;
        const bool key = column->FieldName().compare(keyName, Qt::CaseInsensitive) == 0;
        // A label that differs from the field name counts as one the rows gave. Skipping here also
        // keeps the described visibility from hiding the key column.
        if (key && column->DisplayLabel() != column->FieldName())
            continue;
        column->SetDisplayLabel(text);
        if (visible && !fields.RowIsNull(row, *visible))
            column->SetVisible(fields.RowValue(row, *visible).toInt() != 0);
    }
}

// Takes ownership of the rows: they come back as the same object when there is nothing to add,
// otherwise they are copied into a new set and freed.
std::unique_ptr<TdxMemData> WithDesignerColumns(TFixtureFolder &fixtures, double tableId,
                                                std::unique_ptr<TdxMemData> rows)
{
    const std::vector<TExtraColumn> extra = ExtraColumns(fixtures, fixtures.TableName(tableId));
    if (extra.empty())
        return rows;
    auto out = std::make_unique<TdxMemData>();
    out->CreateFieldsFromDataSet(*rows);
    // A column the rows already have is not created twice, but its values are still replaced by
    // the computed ones below.
    for (const TExtraColumn &column : extra)
        if (!out->FindField(column.Name))
            out->CreateField(column.Name, column.Type, column.Size);
    out->Open();
    for (int row = 0; row < rows->RowCount(); ++row) {
        out->Append();
        for (int i = 1; i < rows->FieldCount(); ++i)
            out->Fields(i).SetValue(rows->RowValue(row, rows->Fields(i)));
        for (const TExtraColumn &column : extra)
            out->FieldByName(column.Name).SetValue(column.Value(*rows, row));
        out->Post();
    }
    out->First();
    return out;
}

// Matches each client row to a stored one by key, then deletes, edits or appends. The key is read
// from the client's row before any field is copied, so a preview row whose field was changed is
// still found under its old field.
bool StoreDescriptionRows(TFixtureFolder &fixtures, double tableId, const TdxMemData &rows, double recordKey,
                          std::atomic<int> &nextKey)
{
    const QString file = DescriptionFileOf(fixtures.TableName(tableId));
    if (file.isEmpty())
        return false;
    TdxMemData &target = fixtures.DescriptionTable(file);
    const QString keyField = StoredKeyField(fixtures, tableId);
    // False for preview rows, which are located by Table_Field_ID. That value comes from the
    // client and must not be overwritten with a generated key.
    const bool ownKeys = keyField.compare(fixtures.PrimaryKeyField(tableId), Qt::CaseInsensitive) == 0;
    const TField *clientKey = rows.FindField(fixtures.PrimaryKeyField(tableId));
    const TField *deleted = rows.FindField(u"Sys_Is_Deleted_Row");
    for (int row = 0; row < rows.RowCount(); ++row) {
        const double key = clientKey && !rows.RowIsNull(row, *clientKey) ? rows.RowFloat(row, *clientKey) : 0;
        // Locate also makes the found row current, and the Delete or Edit that follows acts on it.
        const bool found = key > 0 && target.Locate(keyField, key);
        if (deleted && rows.RowValue(row, *deleted).toBool()) {
            if (found)
                target.Delete();
            // A row marked deleted that was never stored is dropped here; otherwise it would be
            // appended.
            continue;
        }
        found ? target.Edit() : target.Append();
        // Only fields present on both sides are copied, so an edited row keeps its stored values
        // in columns the client did not send.
        for (int i = 1; i < target.FieldCount(); ++i) {
            TField &field = target.Fields(i);
            if (const TField *source = rows.FindField(field.FieldName()))
                field.SetValue(rows.RowValue(row, *source));
        }
        // Runs after the copy so that it replaces the client's placeholder key. With the counter
        // at 100000, the new row gets 100001. A positive key that matched no stored row is
        // replaced in the same way.
        if (!found && ownKeys)
            target.FieldByName(keyField).SetValue(double(++nextKey));
        // The rows of a new table name it by its new key.
        for (const char16_t *parent : {u"Table_ID", u"Master_Table_ID"})
            if (TField *field = target.FindField(parent);
                field && field->FieldName().compare(keyField, Qt::CaseInsensitive) != 0
                && (field->IsNull() || field->AsFloat() <= 0))
                field->SetValue(recordKey);
        target.Post();
    }
    if (file == u"mddirDIRECTORIES")
        NameNewBooks(fixtures);
    return true;
}

void NameNewBooks(TFixtureFolder &fixtures)
{
    TdxMemData &books = fixtures.DescriptionTable(QStringLiteral("mddirDIRECTORIES"));
    TdxMemData &tables = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"));
    const TField *table = books.FindField(u"Table_ID");
    TField *name = books.FindField(u"Table");
    if (!table || !name)
        return;
    for (int row = 0; row < books.RowCount(); ++row) {
        // Books that already have a name keep it, so repeated calls are harmless to them; a book
        // with no table has no caption to take.
        if (!books.RowText(row, *name).isEmpty() || books.RowIsNull(row, *table))
            continue;
        const QVariant caption = tables.Lookup(QStringLiteral("Table_ID"), books.RowFloat(row, *table),
                                               QStringLiteral("Table_Caption"));
        // Record numbers start at 1 and row indexes at 0. The row must be made current first,
        // since Edit and SetValue work on the current record.
        books.SetRecNo(row + 1);
        books.Edit();
        name->SetValue(caption);
        books.Post();
    }
}

} // namespace vorn::test
