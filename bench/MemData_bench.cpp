// Saving and loading a 100 000-row, 10-field table through the table stream,
// against the floor of reading the same bytes field by field without a data
// set; the load also reports the memory the table takes against the stream.
#include "BenchMain.h"
#include "BenchTable.h"

#include <QtEndian>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

using namespace vorn;

namespace {

using bench::CreateTableFields;
using bench::TableRows;
using bench::TableStream;

void Report(benchmark::State &state, qsizetype bytes)
{
    state.SetItemsProcessed(state.iterations() * TableRows);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * TableRows, benchmark::Counter::kIsRate);
}

void BM_LoadFromStream(benchmark::State &state)
{
    const QByteArray &bytes = TableStream();
    TdxMemData table;
    CreateTableFields(table);
    for (auto _ : state) {
        table.LoadFromStream(bytes);
        benchmark::DoNotOptimize(table.RecordCount());
    }
    Report(state, bytes.size());

    // The memory the loaded table holds, against the size of its stream.
    // Blocks that malloc maps on their own count as much as those of its heap.
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    table.Close();
    const size_t before = inUse();
    table.LoadFromStream(bytes);
    const size_t after = inUse();
    state.counters["stream_MB"] = bytes.size() / 1e6;
    state.counters["table_MB"] = (after - before) / 1e6;
    state.counters["memory/stream"] = double(after - before) / bytes.size();
}
BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);

void BM_SaveToStream(benchmark::State &state)
{
    TdxMemData table;
    CreateTableFields(table);
    table.LoadFromStream(TableStream());
    for (auto _ : state)
        benchmark::DoNotOptimize(table.SaveToBytes());
    Report(state, TableStream().size());
}
BENCHMARK(BM_SaveToStream)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read value by value into locals, as any reader
// of the layout must, with no data set to put them in.
void BM_ReadFieldByFieldFloor(benchmark::State &state)
{
    const QByteArray &bytes = TableStream();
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

int main(int argc, char **argv)
{
    TableStream(); // made before any timing
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("load 100 000 rows", "BM_LoadFromStream", "BM_ReadFieldByFieldFloor", 3.0);
    reporter.AddCounter("loaded table / stream size", "BM_LoadFromStream", "memory/stream", 2.0);
    return bench::RunBenchmarks(argc, argv, reporter);
}
