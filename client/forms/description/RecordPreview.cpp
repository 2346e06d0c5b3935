#include "RecordPreview.h"

#include "DBDescription.h"
#include "DescriptionUtils.h"

#include <functional>

namespace vorn {

namespace {

// Walks the described preview fields of the table in data-set order.
void ForEachPreviewField(TdxMemData &previewFields, double tableId,
                         const std::function<void(const TFldInfo &)> &visit)
{
    if (!previewFields.Locate("Table_ID", tableId))
        return;
    const TField &table = previewFields.FieldByName(u"Table_ID");
    const TField &field = previewFields.FieldByName(u"Table_Field_ID");
    for (; !previewFields.Eof() && table.AsFloat() == tableId; previewFields.Next())
        if (const TFldInfo *info = GetFieldInfo(field.AsFloat()))
            visit(*info);
}

// A link field is previewed through the column that shows it: CLIENT for CLIENT_ID.
QString PreviewColumnName(const QString &fieldName)
{
    return fieldName.endsWith(u"_ID") ? fieldName.chopped(3) : fieldName;
}

} // namespace

QString GetPreviewFieldNames(TdxMemData &previewFields, double tableId)
{
    TKeptPlace place(previewFields);
    QStringList names;
    ForEachPreviewField(previewFields, tableId,
                        [&names](const TFldInfo &field) { names << PreviewColumnName(field.Field_Name); });
    return names.join(u';');
}

QString GetPreviewFieldFormat(TdxMemData &previewFields, double tableId)
{
    TKeptPlace place(previewFields);
    if (!previewFields.Locate("Table_ID;SEE_BY_ORDER_NUMBER", QVariantList{tableId, 1}))
        return QStringLiteral("0");
    const TFldInfo *field = GetFieldInfo(previewFields.FieldByName(u"Table_Field_ID").AsFloat());
    // Callers look for letters in the format; "0" has none.
    return field ? field->Field_Format : QStringLiteral("0");
}

QString GetRecordPreviewText(const TdxMemData &record, TdxMemData &previewFields, double tableId)
{
    TKeptPlace place(previewFields);
    const TField &prefix = previewFields.FieldByName(u"Prefix");
    QString text;
    ForEachPreviewField(previewFields, tableId, [&](const TFldInfo &field) {
        const TField *value = record.FindField(PreviewColumnName(field.Field_Name));
        if (!value)
            return;
        const QString separator = prefix.AsString();
        text += separator.isEmpty() ? QStringLiteral(" ") : separator;
        text += value->AsString();
    });
    return TrimControls(text);
}

} // namespace vorn
