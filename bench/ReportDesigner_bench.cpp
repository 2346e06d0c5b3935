// Rebuilding the report designer's test data sets for a template of 100 SQL
// data sets of 30 columns each (freeing the previous ones, the parameter
// table, one named table and layout data set per SQL with a text field per
// column), against making the same in-memory tables and fields bare. The
// columns come from a list made once, as the server's test runs would give
// them, so that the figures measure the designer and not the network.
#include "BenchMain.h"
#include "ByTurns.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "MemData.h"
#include "dmQB.h"
#include "frmReportDesigner.h"
#include "frxReport.h"

#include <QApplication>

#include <deque>
#include <memory>
#include <vector>

using namespace vorn;
using namespace vorn::bench;

namespace {

int SqlCount()
{
    return Sized(100, 5);
}

constexpr int ColumnCount = 30;

const std::deque<QueryResultField> &Columns()
{
    static const std::deque<QueryResultField> columns = [] {
        std::deque<QueryResultField> made;
        for (int i = 0; i < ColumnCount; ++i)
            made.push_back({QByteArray("COLUMN_") + QByteArray::number(i), 1, 50});
        return made;
    }();
    return columns;
}

QString SqlName(int i)
{
    return QStringLiteral("SQL%1").arg(i + 1);
}

std::unique_ptr<TfrmReportDesigner> MakeDesigner()
{
    auto designer = std::make_unique<TfrmReportDesigner>();
    designer->TestSQL = [](const QString &, std::deque<QueryResultField> &columns) {
        columns = Columns();
        return true;
    };
    TdmQB &model = *designer->dmQB;
    TdxMemData &parameters = *model.TemplateParameters();
    parameters.Open();
    for (int i = 0; i < 4; ++i) {
        parameters.Append();
        parameters.FieldByName(u"Parameter_Name").SetAsString(QStringLiteral("P%1").arg(i));
        parameters.FieldByName(u"Parameter_Type").SetAsInteger(i == 0 ? 4 : 0);
        parameters.Post();
    }
    TdxMemData &sqls = *model.TemplateSQLs();
    sqls.Open();
    for (int i = 0; i < SqlCount(); ++i) {
        sqls.Append();
        sqls.FieldByName(u"SQL").SetAsString(QStringLiteral("select * from T%1").arg(i));
        sqls.Post();
    }
    return designer;
}

void Rebuild(TfrmReportDesigner &designer, benchmark::State &state)
{
    designer.RebuildReportDataSets();
    designer.PrepareTestData();
    const auto *last = designer.FindComponent<TdxMemData>(QStringLiteral("mdDATA") + SqlName(SqlCount() - 1));
    if (!last || last->FieldCount() < ColumnCount)
        state.SkipWithError("the test data sets were not built whole");
}

// The same tables, data sets and fields, made and freed without the designer.
void Bare(TComponent &owner, std::vector<std::unique_ptr<TComponent>> &made)
{
    made.clear();
    auto params = std::make_unique<TdxMemData>(&owner);
    params->SetName(QStringLiteral("mdPARAMS"));
    for (const char *name : {"P0_BEG", "P0_END", "P1", "P2", "P3", "UserName"})
        params->CreateField(QLatin1String(name), ftString, 20);
    params->Open();
    auto paramsSet = std::make_unique<TfrxDBDataset>(&owner);
    paramsSet->SetName(QStringLiteral("dsPARAMS"));
    paramsSet->SetDataSet(params.get());
    made.push_back(std::move(paramsSet));
    made.push_back(std::move(params));
    for (int i = 0; i < SqlCount(); ++i) {
        auto table = std::make_unique<TdxMemData>(&owner);
        table->SetName(QStringLiteral("mdDATA") + SqlName(i));
        auto set = std::make_unique<TfrxDBDataset>(&owner);
        set->SetName(QStringLiteral("dsDATA") + SqlName(i));
        set->SetDataSet(table.get());
        for (const QueryResultField &column : Columns())
            table->CreateField(QString::fromLatin1(column.Name), ftString, 50);
        made.push_back(std::move(set));
        made.push_back(std::move(table));
    }
}

void BM_RebuildTestData(benchmark::State &state)
{
    auto designer = MakeDesigner();
    for (auto _ : state)
        Rebuild(*designer, state);
    state.SetBytesProcessed(state.iterations());
}

void BM_BareFields(benchmark::State &state)
{
    TComponent owner;
    std::vector<std::unique_ptr<TComponent>> made;
    for (auto _ : state)
        Bare(owner, made);
    state.SetBytesProcessed(state.iterations());
}

void BM_ByTurns(benchmark::State &state)
{
    auto designer = MakeDesigner();
    TComponent owner;
    std::vector<std::unique_ptr<TComponent>> made;
    RunByTurns(state, "designer", [&] { Rebuild(*designer, state); }, [&] { Bare(owner, made); });
}

} // namespace

BENCHMARK(BM_RebuildTestData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    reporter.AddRatio("test data of 100 SQLs x 30", "BM_RebuildTestData", "BM_BareFields", 2.0);
    reporter.AddCounter("the same, by turns", "BM_ByTurns/real_time", "ratio", 2.0);
    return bench::RunBenchmarks(argc, argv, reporter);
}
