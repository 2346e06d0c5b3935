/*
 * Fetches one record from the server by its key and picks the text that stands for it. A column
 * named like the key without "_ID" comes first, the preview fields second. A missing store, a
 * failed read and an empty result all give the same empty text, so the caller cannot tell them
 * apart.
 */
#include "LinkedRecordText.h"

#include "ClientStoreDynoforms.h"
#include "MemData.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "dmMain.h"

namespace vorn {

QString LinkedRecordText(double tableId, const QString &keyFieldName, double keyValue)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store || tableId <= 0 || keyFieldName.isEmpty())
        return {};
    QByteArray text;
    TPacker packer(&text);
    packer.AutoUpdate = false;
    packer.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    packer.AddInteger(keyFieldName + QStringLiteral("_Search_Type"), 0);
    packer.AddInteger(keyFieldName + QStringLiteral("_Search_Data_Type"), 6);
    packer.AddDouble(keyFieldName + QStringLiteral("_Search_Value"), keyValue);
    packer.AddInteger(QStringLiteral("Only_Record_Preview_Fields"), 1);
    TdxMemData record;
    if (!store->GetTableData(packer, record) || !record.Active() || record.IsEmpty())
        return {};
    record.First();
    // "CLIENT_ID" gives "CLIENT"; a key without that ending gives an empty stem and goes straight
    // to the preview fields.
    const QString stem = keyFieldName.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive)
                             ? keyFieldName.left(keyFieldName.size() - 3)
                             : QString();
    if (const TField *field = stem.isEmpty() ? nullptr : record.FindField(stem))
        return field->AsString();
    if (!dmMain || !dmMain->mdRECORD_PREVIEW_FIELDS)
        return {};
    return GetRecordPreviewText(record, *dmMain->mdRECORD_PREVIEW_FIELDS, tableId);
}

} // namespace vorn
