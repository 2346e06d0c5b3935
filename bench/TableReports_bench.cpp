// Choosing a table's print layouts for the records to be printed, against the
// same comparisons written as a plain loop over typed values: what the
// condition rows, the description lookups and the typed comparison cost.
#include "BenchMain.h"
#include "DBDescription.h"
#include "DateTime.h"
#include "FixtureTable.h"
#include "Fixtures.h"
#include "FormPrinting.h"
#include "MemData.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// Fields of CLIENTS in the fixture description: a number, a text and a date.
constexpr double ClientId = 101, Name = 102, BirthDate = 103;
// Shared by the conditions, the layouts, the plain loop and the result checks, so they cannot
// drift apart.
constexpr int LayoutCount = 20;

int Rows()
{
    return bench::Sized(10000, 200);
}

// Filled on the first call and the same table ever after; both benchmarks read it and neither
// changes it.
TdxMemData &Records()
{
    static TdxMemData records;
    if (!records.Active()) {
        records.CreateField("client_id", ftFloat);
        records.CreateField("NAME", ftWideString, 100);
        records.CreateField("BIRTH_DATE", ftDate);
        records.Open();
        // Days stop at 28, so each date exists in whatever month it falls: record 49 is born on 22
        // February 1999.
        for (int i = 0; i < Rows(); ++i)
            records.AppendRecord({double(i + 1), QStringLiteral("Клиент %1").arg(i + 1),
                                  EncodeDateTime(1950 + i % 50, 1 + i % 12, 1 + i % 28)});
    }
    return records;
}

// Twenty layouts of three conditions each; all but the last hold for every
// record, the last fails at the last record, so every layout is tried
// against every record.
TdxMemData &Conditions()
{
    static TdxMemData conditions;
    if (!conditions.Active()) {
        conditions.CreateField("Table_Report_ID", ftFloat);
        conditions.CreateField("Table_Field_ID", ftFloat);
        conditions.CreateField("Comparison_Operator_ID", ftInteger);
        conditions.CreateField("Value", ftWideString, 100);
        conditions.Open();
        for (int layout = 1; layout <= LayoutCount; ++layout) {
            // IDs run from 1 to Rows() and the test is a strict "less than". With 10000 records
            // layouts 1 to 19 compare with 10001 and hold throughout, while layout 20 compares
            // with 10000 and fails only at the last record.
            const QString last = layout == LayoutCount ? QString::number(Rows()) : QString::number(Rows() + 1);
            // Operators 2, 1 and 6 are the <, > and != of BM_PlainLoop. The values are stored as
            // text, so the filter has to convert them to the field's type.
            conditions.AppendRecord({double(layout), ClientId, 2, last});
            conditions.AppendRecord({double(layout), BirthDate, 1, QStringLiteral("01.01.1900")});
            conditions.AppendRecord({double(layout), Name, 6, QStringLiteral("Никто")});
        }
    }
    return conditions;
}

// Fills a fresh table for each iteration, because choosing deletes rows from it. Both benchmarks
// do this inside the timed part, so its cost is equal on both sides.
void Layouts(TdxMemData &layouts)
{
    layouts.CreateField("Table_Report_ID", ftFloat);
    layouts.CreateField("Table_Report", ftWideString, 100);
    layouts.Open();
    for (int layout = 1; layout <= LayoutCount; ++layout)
        layouts.AppendRecord({double(layout), QStringLiteral("Макет %1").arg(layout)});
}

void CountComparisons(benchmark::State &state)
{
    // Comparisons as "bytes": the table shows comparisons per second.
    state.SetBytesProcessed(state.iterations() * int64_t(Rows()) * LayoutCount * 3);
}

void BM_FilterTableReports(benchmark::State &state)
{
    TdxMemData &records = Records();
    TdxMemData &conditions = Conditions();
    for (auto _ : state) {
        TdxMemData layouts;
        Layouts(layouts);
        FilterTableReports(layouts, conditions, records);
        // Exactly one layout, the last, must be gone: 19 of 20 remain.
        if (layouts.RecordCount() != LayoutCount - 1) {
            state.SkipWithError("wrong layouts left");
            return;
        }
    }
    CountComparisons(state);
}
BENCHMARK(BM_FilterTableReports)->Unit(benchmark::kMillisecond);

// The same comparisons with the values typed by hand.
void BM_PlainLoop(benchmark::State &state)
{
    TdxMemData &records = Records();
    // The fields are looked up once, before timing, so the loop pays only for reading values and
    // comparing them.
    const TField &id = records.FieldByName(u"client_id");
    const TField &name = records.FieldByName(u"NAME");
    const TField &birth = records.FieldByName(u"BIRTH_DATE");
    const double from = EncodeDateTime(1900, 1, 1);
    const QString nobody = QStringLiteral("Никто");
    for (auto _ : state) {
        TdxMemData layouts;
        Layouts(layouts);
        std::vector<bool> holds(LayoutCount, true);
        for (int row = 0; row < records.RecordCount(); ++row)
            for (int layout = 0; layout < LayoutCount; ++layout) {
                // A layout that failed once stays out, whatever later records hold.
                if (!holds[size_t(layout)])
                    continue;
                const double last = layout == LayoutCount - 1 ? Rows() : Rows() + 1;
                // An empty ID or date makes the condition fail, while an empty name counts as
                // different from the given text.
                holds[size_t(layout)] = !records.RowIsNull(row, id) && records.RowFloat(row, id) < last
                                        && !records.RowIsNull(row, birth) && records.RowFloat(row, birth) > from
                                        && (records.RowIsNull(row, name) || records.RowText(row, name) != nobody);
            }
        // Goes from the end so that a deletion does not shift the rows still to be visited. The
        // index serves as row number because Layouts appends in the same order.
        for (int layout = LayoutCount - 1; layout >= 0; --layout)
            if (!holds[size_t(layout)]) {
                layouts.SetCurrentRow(layout);
                layouts.Delete();
            }
        if (layouts.RecordCount() != LayoutCount - 1) {
            state.SkipWithError("wrong layouts left");
            return;
        }
    }
    CountComparisons(state);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TComponent description;
    ReadFixtureTables(QString::fromStdString(DefaultFixturesFolder()) + QStringLiteral("/description"),
                      &description);
    // The return type is spelled out because a lambda would otherwise return the table by value
    // instead of a reference to it.
    const auto table = [&](const char *name) -> TdxMemData & {
        return *description.FindComponent<TdxMemData>(QLatin1String(name));
    };
    // Has to precede the run: the conditions name fields only by ID, such as 101, and the filter
    // needs the description to find them.
    LoadDBDescription(table("mddirTABLES"), table("mddirTABLES_FIELDS"), table("mddirTABLES_REFERENCES"),
                      table("mddirSYSTEM_TRIGGERS"), table("mddirDIRECTORIES"));
    // Builds both shared tables now, so that the first benchmark to use them is not charged for
    // it.
    Records();
    Conditions();
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("layouts for 10 000 records", "BM_FilterTableReports", "BM_PlainLoop", 3);
    const int code = bench::RunBenchmarks(argc, argv, reporter);
    // Drops the global description before the tables and the application go out of scope.
    SetDBDescription(nullptr);
    return code;
}
