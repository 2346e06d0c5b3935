#include "RecordPreview.h"

#include "DBDescription.h"
#include "DescriptionUtils.h"

#include <functional>

namespace vorn {

namespace {

// Walks the described preview fields of the table in data-set order: the
// run of rows that starts at the table's first row. Rows are read where they
// stand; the book's current record does not move.
void ForEachPreviewField(const TdxMemData &previewFields, double tableId,
                         const std::function<void(int row, const TFldInfo &)> &visit)
{
    const TField &table = previewFields.FieldByName(u"Table_ID");
    const TField &field = previewFields.FieldByName(u"Table_Field_ID");
    const int first = previewFields.FindRowByKey(table, tableId);
    if (first < 0)
        return;
    for (int row = first; row < previewFields.RecordCount() && previewFields.RowFloat(row, table) == tableId;
         ++row)
        if (const TFldInfo *info = GetFieldInfo(previewFields.RowFloat(row, field)))
            visit(row, *info);
}

// A link field is previewed through the column that shows it: CLIENT for CLIENT_ID.
QString PreviewColumnName(const QString &fieldName)
{
    return fieldName.endsWith(u"_ID") ? fieldName.chopped(3) : fieldName;
}

} // namespace

QString GetPreviewFieldNames(TdxMemData &previewFields, double tableId)
{
    QStringList names;
    ForEachPreviewField(previewFields, tableId, [&names](int, const TFldInfo &field) {
        names << PreviewColumnName(field.Field_Name);
    });
    return names.join(u';');
}

QString GetPreviewFieldFormat(TdxMemData &previewFields, double tableId)
{
    const TField &table = previewFields.FieldByName(u"Table_ID");
    const TField &order = previewFields.FieldByName(u"SEE_BY_ORDER_NUMBER");
    const TField &fieldId = previewFields.FieldByName(u"Table_Field_ID");
    for (int row = 0; row < previewFields.RecordCount(); ++row) {
        if (previewFields.RowIsNull(row, table) || previewFields.RowFloat(row, table) != tableId
            || previewFields.RowIsNull(row, order) || previewFields.RowFloat(row, order) != 1)
            continue;
        const TFldInfo *field = GetFieldInfo(previewFields.RowFloat(row, fieldId));
        // Callers look for letters in the format; "0" has none.
        return field ? field->Field_Format : QStringLiteral("0");
    }
    return QStringLiteral("0");
}

QString GetRecordPreviewText(const TdxMemData &record, TdxMemData &previewFields, double tableId)
{
    const TField &prefix = previewFields.FieldByName(u"Prefix");
    QString text;
    ForEachPreviewField(previewFields, tableId, [&](int row, const TFldInfo &field) {
        const TField *value = record.FindField(PreviewColumnName(field.Field_Name));
        if (!value)
            return;
        const QString separator = previewFields.RowText(row, prefix);
        text += separator.isEmpty() ? QStringLiteral(" ") : separator;
        text += value->AsString();
    });
    return TrimControls(text);
}

} // namespace vorn
