// The table the benchmarks move: 100 000 rows of 10 fields (texts of typical
// lengths, Cyrillic included, numbers, dates, about one value in ten null),
// as the table stream that travels in "Table" N ".Data". A smoke run moves
// 1 000.
#pragma once

#include "BenchMain.h"
#include "MemData.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace vorn::bench {

inline const int TableRows = Sized(100000, 1000);

inline void CreateTableFields(TdxMemData &table)
{
    table.CreateField("ID", ftInteger);
    table.CreateField("NAME", ftString, 60);
    table.CreateField("CODE", ftString, 10);
    table.CreateField("AMOUNT", ftFloat);
    table.CreateField("RATE", ftCurrency);
    table.CreateField("CREATED", ftDateTime);
    table.CreateField("DAY", ftDate);
    table.CreateField("ACTIVE", ftBoolean);
    table.CreateField("POLICY_ID", ftLargeint);
    table.CreateField("NOTE", ftWideString, 40);
}

inline const QByteArray &TableStream()
{
    static const QByteArray bytes = [] {
        TdxMemData table;
        CreateTableFields(table);
        table.Open();
        const QString names[] = {
            QString::fromUtf8("Иванов Иван Иванович"), QString::fromUtf8("ООО \"Ромашка\""),
            QStringLiteral("Smith & Sons Insurance Ltd"), QString::fromUtf8("Петрова А.")};
        for (int i = 0; i < TableRows; ++i) {
            auto maybe = [i](int column, QVariant value) {
                return (i + column) % 10 == 0 ? QVariant() : value;
            };
            table.AppendRecord({
                i + 1,
                maybe(1, names[i % 4] + QString::number(i)),
                maybe(2, QStringLiteral("K-%1").arg(i % 997)),
                maybe(3, i * 1.25),
                maybe(4, (i % 10000) / 100.0),
                maybe(5, 43000.5 + i / 1440.0),
                maybe(6, 43000 + i % 3650),
                maybe(7, i % 2 == 0),
                maybe(8, qint64(i) * 1000003),
                maybe(9, QString::fromUtf8("примечание %1").arg(i % 50)),
            });
        }
        return table.SaveToBytes();
    }();
    return bytes;
}

} // namespace vorn::bench
