// The rows of a table that a journalled save carried, read as the server
// reads them: what a person added to a card's list, seen from the wire.
#pragma once

#include "Journal.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"

namespace vorn::test {

// Table n of a journalled request ("Table<n>.Struct" and "Table<n>.Data")
// into rows; false when the request carried no such table.
inline bool JournalTableRows(const QJsonObject &entry, int table, TdxMemData &rows)
{
    const QString prefix = QStringLiteral("Table%1.").arg(table);
    QJsonValue structure;
    QJsonValue data;
    for (const QJsonValue &parameter : entry["params"].toArray()) {
        const QString name = parameter["name"].toString();
        if (name.compare(prefix + QStringLiteral("Struct"), Qt::CaseInsensitive) == 0)
            structure = parameter;
        else if (name.compare(prefix + QStringLiteral("Data"), Qt::CaseInsensitive) == 0)
            data = parameter;
    }
    if (structure.isUndefined() || data.isUndefined())
        return false;
    QByteArray text;
    TPacker packet(&text);
    packet.AddString(prefix + QStringLiteral("Struct"), structure["value"].toString());
    packet.AddBlob(prefix + QStringLiteral("Data"),
                   QByteArray::fromBase64(data["bytes"].toString().toLatin1()));
    PacketToMemoryData(packet, rows, table);
    return true;
}

} // namespace vorn::test
