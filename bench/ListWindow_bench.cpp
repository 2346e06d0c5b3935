// The list window of a table over the benchmarks' 100 000 rows: opening it
// (the reply's table stream into a data set, ShowList, the first paint),
// sorting by a header click on NAME and the incremental search of the last
// row's NAME, each against a bare QTableView over a minimal model on the
// same data set: the sort a std::stable_sort of the NAME keys taken out
// beforehand and a model reset, the search keyboardSearch.
#include "BenchMain.h"
#include "BenchTable.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "DBDescription.h"
#include "Grid.h"
#include "Selector.h"
#include "StdControls.h"
#include "TextUtils.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr double BenchTableID = 1;

void Describe()
{
    TTableInfo table;
    table.Table_ID = BenchTableID;
    table.Table_Name = QStringLiteral("BENCH");
    table.Table_Caption = QStringLiteral("Bench");
    table.Primary_Key_Field = QStringLiteral("ID");
    table.User_Can_Update_Bool = true;
    std::vector<TTableInfo> tables;
    tables.push_back(table);
    SetDBDescription(std::make_shared<TDBDescription>(std::move(tables), std::vector<TTableReference>{}));
}

// The reply's rows: the table stream read into a new data set, as the data
// callback does with a search reply.
TdxMemData *ReadReply()
{
    auto *rows = new TdxMemData;
    CreateTableFields(*rows);
    rows->Open();
    rows->LoadFromStream(TableStream());
    return rows;
}

// The bytes the heap holds; blocks that malloc maps on their own count as
// much as those of its heap.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The NAME of the last row that has one (every tenth is null).
QString LastName(const TdxMemData &rows)
{
    const TField &name = rows.FieldByName(u"NAME");
    int row = rows.RecordCount() - 1;
    while (row > 0 && rows.RowIsNull(row, name))
        --row;
    return rows.RowText(row, name);
}

struct TList {
    std::unique_ptr<TPanel> Parent = std::make_unique<TPanel>();
    std::unique_ptr<TSelector> Selector;
    TcxGridDBTableView *View = nullptr;

    // What the data set read from the reply holds.
    size_t DataSetBytes = 0;

    TList()
    {
        Parent->resize(1000, 700);
        Selector = std::make_unique<TSelector>(TSelectorSources{
            .OnGetTableDataSet = [this](const QString &, int, TdxMemData *, bool, bool, TPacker *) {
                const size_t before = HeapInUse();
                TdxMemData *rows = ReadReply();
                DataSetBytes = HeapInUse() - before;
                return rows;
            }});
        double key = 0;
        QString text;
        Selector->ShowList({.Run = {.TableID = BenchTableID,
                                    .Parent = Parent.get(),
                                    .Buttons = {sbkOpen},
                                    .RecordId = &key,
                                    .DisplayText = &text}});
        View = Selector->Window()->FindComponent<TcxGrid>(QStringLiteral("grdMain"))->Views(0);
    }
    ~TList() { delete Selector->Window(); }
};

void BM_ListOpen(benchmark::State &state)
{
    // Fonts, styles and the glyph cache are made once per process: a cold
    // first open took longer than the whole measuring time, so the figure
    // was that one open alone.
    {
        TList warm;
        benchmark::DoNotOptimize(warm.Parent->grab());
    }
    for (auto _ : state) {
        TList list;
        benchmark::DoNotOptimize(list.Parent->grab());
    }
    state.SetBytesProcessed(state.iterations());
}

// The list binds the data set and copies no row: what the open list holds,
// its window and its first paint included, against the data set alone.
void BM_ListMemory(benchmark::State &state)
{
    TableStream();
    { // fonts, styles and the glyph cache stay with the process once made
        TList warm;
        benchmark::DoNotOptimize(warm.Parent->grab());
    }
    size_t before = 0, after = 0, dataSet = 0;
    for (auto _ : state) {
        before = HeapInUse();
        TList list;
        benchmark::DoNotOptimize(list.Parent->grab());
        after = HeapInUse();
        dataSet = list.DataSetBytes;
    }
    state.counters["data_set_MB"] = dataSet / 1e6;
    state.counters["list_MB"] = (after - before) / 1e6;
    state.counters["memory/data_set"] = double(after - before) / double(std::max<size_t>(dataSet, 1));
}

void BM_ListSortByHeader(benchmark::State &state)
{
    TList list;
    QHeaderView *header = list.View->Table()->horizontalHeader();
    const int name = list.View->GetColumnByFieldName(QStringLiteral("NAME"))->Index();
    for (auto _ : state) {
        emit header->sectionClicked(name); // ascending, then descending ...
        benchmark::DoNotOptimize(list.Parent->grab());
    }
    state.SetBytesProcessed(state.iterations());
}

void BM_ListIncSearch(benchmark::State &state)
{
    TList list;
    TdxMemData *rows = list.View->DataController().DataSet();
    const QString last = LastName(*rows);
    // The header click that makes NAME the searched column.
    list.View->OptionsBehavior.IncSearchItem = list.View->GetColumnByFieldName(QStringLiteral("NAME"));
    QTableView *table = list.View->Table();
    for (auto _ : state) {
        state.PauseTiming();
        table->setCurrentIndex(table->model()->index(0, 0));
        table->keyboardSearch(QString()); // a new search, not the last one typed on
        state.ResumeTiming();
        table->keyboardSearch(last);
        if (rows->FieldByName(u"NAME").AsString() != last) {
            state.SkipWithError("the search did not reach the last row");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations());
}

// ---- the floor: a bare table view over a minimal model on the data set ----

// The data set's rows as they stand, or in an order given.
class TBareModel : public QAbstractTableModel {
public:
    explicit TBareModel(TdxMemData *rows) : FRows(rows) {}
    void SetOrder(const std::vector<int> *order)
    {
        beginResetModel();
        FOrder = order;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : FRows->RecordCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : FRows->FieldCount() - 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const int row = FOrder ? (*FOrder)[size_t(index.row())] : index.row();
        return FRows->RowText(row, FRows->Fields(index.column() + 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return FRows->Fields(section + 1).FieldName();
    }

private:
    TdxMemData *FRows;
    const std::vector<int> *FOrder = nullptr; // not owned
};

struct TBare {
    std::unique_ptr<TdxMemData> Rows{ReadReply()};
    TBareModel Model{Rows.get()};
    QTableView View;
    TBare()
    {
        View.setModel(&Model);
        View.resize(1000, 640);
    }
};

struct TTextKey {
    bool Null;
    QString Text;
};

void BM_BareOpen(benchmark::State &state)
{
    for (auto _ : state) {
        TBare bare;
        benchmark::DoNotOptimize(bare.View.grab());
    }
    state.SetBytesProcessed(state.iterations());
}

// The same order as the header click's: nulls first (last when descending),
// folded text, equal keys in data set order.
void BM_BareSort(benchmark::State &state)
{
    TBare bare;
    const TField &name = bare.Rows->FieldByName(u"NAME");
    std::vector<TTextKey> keys;
    for (int row = 0; row < bare.Rows->RecordCount(); ++row) {
        QString text = bare.Rows->RowText(row, name);
        for (QChar &c : text)
            c = FoldCase(c);
        keys.push_back({bare.Rows->RowIsNull(row, name), text});
    }
    std::vector<int> order(keys.size());
    bool ascending = true;
    for (auto _ : state) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const TTextKey &x = keys[size_t(a)], &y = keys[size_t(b)];
            if (x.Null != y.Null)
                return ascending ? x.Null : y.Null;
            if (!x.Null)
                if (const int c = x.Text.compare(y.Text); c != 0)
                    return ascending ? c < 0 : c > 0;
            return a < b;
        });
        bare.Model.SetOrder(&order);
        ascending = !ascending;
        benchmark::DoNotOptimize(bare.View.grab());
    }
    state.SetBytesProcessed(state.iterations());
}

void BM_BareIncSearch(benchmark::State &state)
{
    TBare bare;
    const QString last = LastName(*bare.Rows);
    int name = 0;
    for (int i = 0; i < bare.Model.columnCount(); ++i)
        if (bare.Model.headerData(i, Qt::Horizontal, Qt::DisplayRole) == QStringLiteral("NAME"))
            name = i;
    for (auto _ : state) {
        state.PauseTiming();
        bare.View.setCurrentIndex(bare.Model.index(0, name));
        bare.View.keyboardSearch(QString());
        state.ResumeTiming();
        bare.View.keyboardSearch(last);
        if (bare.View.currentIndex().data().toString() != last) {
            state.SkipWithError("the search did not reach the last row");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListSortByHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListIncSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareIncSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    Describe();
    TSideBySideReporter reporter;
    reporter.AddRatio("open", "BM_ListOpen", "BM_BareOpen", 2);
    reporter.AddCounter("list memory / data set", "BM_ListMemory/iterations:1", "memory/data_set", 1.1);
    reporter.AddRatio("sort by header", "BM_ListSortByHeader", "BM_BareSort", 1.5);
    reporter.AddRatio("incremental search", "BM_ListIncSearch", "BM_BareIncSearch", 2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
