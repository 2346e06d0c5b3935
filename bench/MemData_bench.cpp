// Saving and loading a 100 000-row, 10-field table through the table stream,
// against the floor of reading the same bytes field by field without a data
// set; the load also reports the memory the table takes against the stream.
#include "MemData.h"

#include <QtEndian>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>

using namespace vorn;

namespace {

constexpr int Rows = 100000;

void CreateFields(TdxMemData &table)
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

// Texts of typical lengths, Cyrillic included; about one value in ten null.
const QByteArray &Table()
{
    static const QByteArray bytes = [] {
        TdxMemData table;
        CreateFields(table);
        table.Open();
        const QString names[] = {
            QString::fromUtf8("Иванов Иван Иванович"), QString::fromUtf8("ООО \"Ромашка\""),
            QStringLiteral("Smith & Sons Insurance Ltd"), QString::fromUtf8("Петрова А.")};
        for (int i = 0; i < Rows; ++i) {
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

void Report(benchmark::State &state, qsizetype bytes)
{
    state.SetItemsProcessed(state.iterations() * Rows);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * Rows, benchmark::Counter::kIsRate);
}

void BM_LoadFromStream(benchmark::State &state)
{
    const QByteArray &bytes = Table();
    TdxMemData table;
    CreateFields(table);
    for (auto _ : state) {
        table.LoadFromStream(bytes);
        benchmark::DoNotOptimize(table.RecordCount());
    }
    Report(state, bytes.size());

    // The memory the loaded table holds, against the size of its stream.
    table.Close();
    const size_t before = mallinfo2().uordblks;
    table.LoadFromStream(bytes);
    const size_t after = mallinfo2().uordblks;
    state.counters["stream_MB"] = bytes.size() / 1e6;
    state.counters["table_MB"] = (after - before) / 1e6;
    state.counters["memory/stream"] = double(after - before) / bytes.size();
}
BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);

void BM_SaveToStream(benchmark::State &state)
{
    TdxMemData table;
    CreateFields(table);
    table.LoadFromStream(Table());
    for (auto _ : state)
        benchmark::DoNotOptimize(table.SaveToBytes());
    Report(state, Table().size());
}
BENCHMARK(BM_SaveToStream)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read value by value into locals, as any reader
// of the layout must, with no data set to put them in.
void BM_ReadFieldByFieldFloor(benchmark::State &state)
{
    const QByteArray &bytes = Table();
    for (auto _ : state) {
        const char *p = bytes.constData();
        const char *end = p + bytes.size();
        p += 11; // "Ver" and the version
        const auto count = qFromLittleEndian<qint32>(p);
        p += 4;
        struct TColumn {
            int Code;
            int Size;
        };
        std::vector<TColumn> columns;
        for (int i = 0; i < count; ++i) {
            columns.push_back({qFromLittleEndian<qint16>(p + 4), qFromLittleEndian<qint32>(p)});
            p += 8 + qFromLittleEndian<qint16>(p + 6);
        }
        double sum = 0;
        std::string text;
        qint64 rows = 0;
        while (p < end) {
            for (const TColumn &c : columns) {
                const bool present = *p++ != 0;
                if (c.Code == 1 || c.Code == 20) { // String, WideString
                    if (!present)
                        continue;
                    const auto chars = qFromLittleEndian<qint32>(p);
                    const int length = chars * (c.Code == 20 ? 2 : 1);
                    text.assign(p + 4, length);
                    sum += static_cast<double>(text.size());
                    p += 4 + length;
                } else if (c.Code == 6 || c.Code == 7 || c.Code == 11) {
                    sum += present ? qFromLittleEndian<double>(p) : 0;
                    p += 8;
                } else if (c.Code == 21) {
                    sum += present ? static_cast<double>(qFromLittleEndian<qint64>(p)) : 0;
                    p += 8;
                } else if (c.Code == 5) {
                    sum += present ? qFromLittleEndian<quint16>(p) : 0;
                    p += 2;
                } else {
                    sum += present ? qFromLittleEndian<qint32>(p) : 0;
                    p += 4;
                }
            }
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(rows);
    }
    Report(state, bytes.size());
}
BENCHMARK(BM_ReadFieldByFieldFloor)->Unit(benchmark::kMillisecond);

void BM_FindFieldByName(benchmark::State &state)
{
    TdxMemData table;
    for (int i = 0; i < 60; ++i)
        table.CreateField(QStringLiteral("FIELD_%1_NAME").arg(i), ftInteger);
    const QString name = QStringLiteral("field_42_name");
    for (auto _ : state)
        benchmark::DoNotOptimize(table.FindField(name));
}
BENCHMARK(BM_FindFieldByName);

} // namespace

BENCHMARK_MAIN();
