// The list of a drop-down lookup narrowed by a condition the server applies.
#include "SowerReaper.h"

#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"

namespace vorn {

void LoadLookupByCondition(double tableId, const QString &fieldName, const QString &condition,
                           bool withInputTable, TdxMemData &dataSet)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return;
    const double lookupTable = GetLinkedTableID(GetFieldIDByName(fieldName, tableId));
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), lookupTable);
    // The condition is the server's own text (a trigger reply or a record
    // packet); it travels as a value, never spliced into a request of ours.
    request.AddString(QStringLiteral("Search_Where"), condition);
    if (withInputTable) {
        request.AddDouble(QStringLiteral("Table0.TableID"), lookupTable);
        MemoryDataToPacket(dataSet, nullptr, &request, QString(), true, 0);
        request.AddDouble(QStringLiteral("Search_In_Input_Table"), tableId);
    }
    request.UpdatePacket();
    store->GetTableData(request, dataSet);
    if (!withInputTable || !dataSet.Active())
        return;
    const TField *key = dataSet.FindField(GetPrimaryKeyField(lookupTable));
    if (!key)
        return;
    TQuietDataSet quiet(dataSet);
    dataSet.First();
    while (!dataSet.Eof()) {
        if (key->IsNull())
            dataSet.Delete();
        else
            dataSet.Next();
    }
}

} // namespace vorn
