// The data controller under a grid, on the benchmarks' table of 100 000 rows:
// sorting by a column against std::stable_sort of the same keys, one edit and
// one appended row under a sorted, filtered view with two footer sums against
// a whole sort, the first paint of a grid against a bare QTableView over a
// vector, a screen of lookup texts against plain hash lookups, grouping by a
// text and a number column against std::stable_sort of the same keys, one
// edit that moves a row to another group against the grouping, and a
// header filter's value list against a QSet of every row's text, sorted.
#include "BenchMain.h"
#include "BenchTable.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "DataSetModel.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "TextUtils.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <vector>

using namespace vorn;
using namespace vorn::bench;

namespace {

// Times the data controller, a grid's first paint and a lookup column, mostly beside plain
// standard or Qt code that does comparable work. Every benchmark over the big table loads its own
// copy before the loop, so edits and appended rows of one run don't reach another. A TDataSetModel
// over that table gives access to the controller, whose sorting, grouping, sums and value lists
// are then called in the timed loop. The sorting floors take their keys out beforehand and time
// the sort alone. Finally main pairs the runs by name; single edits and appends are set against a
// whole sort or grouping instead of a floor.
std::unique_ptr<TdxMemData> LoadTable()
{
    auto table = std::make_unique<TdxMemData>();
    CreateTableFields(*table);
    table->Open();
    table->LoadFromStream(TableStream());
    return table;
}

// ---- sorting ----

struct TTextKey {
    // Kept apart from the text so that a null can sort before every text, an empty one included.
    bool Null;
    QString Text;
};

// A whole sort of the shown rows by one column, from the data set's order.
void SortBy(benchmark::State &state, const char *fieldName)
{
    auto table = LoadTable();
    TDataSetModel model(table.get());
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the sort is left out of the time. Without it, each pass after the first would
        // ask for an order that is already in place.
        model.Controller().SetSortFields({});
        state.ResumeTiming();
        model.Controller().SetSortFields({{fieldName, false}});
    }
    // One pass counts as one "byte", so the rate column shows whole operations per second; the
    // other benchmarks here do likewise.
    state.SetBytesProcessed(state.iterations());
}

void BM_SortByText(benchmark::State &state)
{
    SortBy(state, "NAME");
}

// The same comparison over keys taken beforehand: nulls first, folded text.
void BM_StableSortOfTextKeys(benchmark::State &state)
{
    auto table = LoadTable();
    const TField &name = table->FieldByName(u"NAME");
    std::vector<TTextKey> keys;
    for (int row = 0; row < table->RecordCount(); ++row) {
        QString text = table->RowText(row, name);
        // Folding each character once here lets the comparison below be a plain compare, with no
        // case handling on each call.
        for (QChar &c : text)
            c = FoldCase(c);
        keys.push_back({table->RowIsNull(row, name), text});
    }
    std::vector<int> order(keys.size());
    for (auto _ : state) {
        // The order is reset to 0, 1, 2... in each pass, since otherwise every pass but the first
        // would sort input that is already sorted. This cheap fill is part of the measured time.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const TTextKey &x = keys[size_t(a)], &y = keys[size_t(b)];
            // If just one of the two is null, that one goes first; if both are, the texts are
            // skipped and the row numbers decide.
            if (x.Null != y.Null)
                return x.Null;
            if (!x.Null)
                if (const int c = x.Text.compare(y.Text); c != 0)
                    return c < 0;
            // Rows with equal keys keep the data set's order: if rows 4 and 9 have the same text,
            // 4 stays ahead of 9.
            return a < b;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetBytesProcessed(state.iterations());
}

void BM_SortByNumber(benchmark::State &state)
{
    SortBy(state, "AMOUNT");
}

void BM_StableSortOfNumberKeys(benchmark::State &state)
{
    auto table = LoadTable();
    const TField &amount = table->FieldByName(u"AMOUNT");
    // The first member is the null flag and the second the value. A null row's number is stored
    // too but takes no part in the comparison.
    std::vector<std::pair<bool, double>> keys;
    for (int row = 0; row < table->RecordCount(); ++row)
        keys.emplace_back(table->RowIsNull(row, amount), table->RowFloat(row, amount));
    std::vector<int> order(keys.size());
    for (auto _ : state) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto &x = keys[size_t(a)], &y = keys[size_t(b)];
            if (x.first != y.first)
                return x.first;
            // The null flags are equal by now, so testing x alone covers y as well.
            if (!x.first && x.second != y.second)
                return x.second < y.second;
            return a < b;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetBytesProcessed(state.iterations());
}

// ---- one change under a sorted, filtered view with two footer sums ----

struct TWatchedView {
    // Sets up a view as a user would have it open: filtered, sorted and summed. All of this
    // happens in the constructor, so the loops that use it time only the change and the sum shown
    // after it.
    TWatchedView() : Table(LoadTable()), Model(Table.get())
    {
        TDataController &controller = Model.Controller();
        // Hides the records whose id ends in 3: id 13 is dropped, id 14 is shown.
        controller.SetFilter([](const TdxMemData &data, int row) { return data.RowRecId(row) % 10 != 3; });
        controller.SetSortFields({{"NAME", false}});
        controller.AddSummary("AMOUNT", skSum);
        controller.AddSummary("RATE", skSum);
        // Asking for the sum once here keeps its first calculation out of the timed loop.
        controller.SummaryValue(0); // the footer's first paint
        Table->SetRecNo(Table->RecordCount() / 2);
    }
    // Model is built on the pointer that Table holds, so Table has to be declared first; it is
    // then also destroyed last.
    std::unique_ptr<TdxMemData> Table;
    TDataSetModel Model;
};

// Edits the same record again and again. AMOUNT is summed but is not the sort key, so the record's
// place by NAME does not change and the cost is that of the post and the new sum.
void BM_EditUnderSortedView(benchmark::State &state)
{
    TWatchedView view;
    TField &amount = view.Table->FieldByName(u"AMOUNT");
    double value = 0;
    for (auto _ : state) {
        view.Table->Edit();
        // Adding 1 makes each post a real change of the value, and so of the sum that is read
        // next.
        amount.SetAsFloat(value += 1);
        view.Table->Post();
        // The footer shows the sum again after each change.
        benchmark::DoNotOptimize(view.Model.Controller().SummaryValue(0));
    }
    state.SetBytesProcessed(state.iterations());
}

void BM_AppendUnderSortedView(benchmark::State &state)
{
    TWatchedView view;
    TField &name = view.Table->FieldByName(u"NAME");
    TField &amount = view.Table->FieldByName(u"AMOUNT");
    // Makes each name new. It is raised while the name is set, so the first record is number 0 in
    // its text and has the amount 1.
    int n = 0;
    for (auto _ : state) {
        // Each pass leaves its record behind, so the table grows by one row per pass during the
        // run.
        view.Table->Append();
        name.SetAsString(QStringLiteral("Новый %1").arg(n++));
        amount.SetAsFloat(n);
        view.Table->Post();
        benchmark::DoNotOptimize(view.Model.Controller().SummaryValue(0));
    }
    state.SetBytesProcessed(state.iterations());
}

// ---- grouping ----

// By a text column of 997 values and a number column of two: about 2 000
// groups, as a list grouped by a code and a flag has.
void BM_GroupByTextAndNumber(benchmark::State &state)
{
    auto table = LoadTable();
    TDataSetModel model(table.get());
    for (auto _ : state) {
        state.PauseTiming();
        // Ungrouping is not timed; it makes every pass build the groups from a list without any.
        model.Controller().SetGroupFields({});
        state.ResumeTiming();
        model.Controller().SetGroupFields({"CODE", "ACTIVE"});
    }
    state.SetBytesProcessed(state.iterations());
}

void BM_StableSortOfGroupKeys(benchmark::State &state)
{
    auto table = LoadTable();
    const TField &code = table->FieldByName(u"CODE"), &active = table->FieldByName(u"ACTIVE");
    // One row's sort key: the folded code first, then the flag. NoFlag marks a null flag, for
    // which Flag is set to 0, so that two rows without a flag compare as equal.
    struct TKeys {
        TTextKey Code;
        bool NoFlag;
        double Flag;
    };
    std::vector<TKeys> keys;
    for (int row = 0; row < table->RecordCount(); ++row) {
        QString text = table->RowText(row, code);
        for (QChar &c : text)
            c = FoldCase(c);
        keys.push_back({{table->RowIsNull(row, code), text},
                        table->RowIsNull(row, active),
                        table->RowIsNull(row, active) ? 0 : table->RowFloat(row, active)});
    }
    std::vector<int> order(keys.size());
    for (auto _ : state) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const TKeys &x = keys[size_t(a)], &y = keys[size_t(b)];
            if (x.Code.Null != y.Code.Null)
                return x.Code.Null;
            if (const int c = x.Code.Text.compare(y.Code.Text))
                return c < 0;
            if (x.NoFlag != y.NoFlag)
                return x.NoFlag;
            // No row number is needed to break ties: the order starts as 0, 1, 2... and a stable
            // sort leaves equal rows as they were. Rows 2 and 9 with the same code and flag stay
            // in that order.
            return x.Flag < y.Flag;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetBytesProcessed(state.iterations());
}

// The focused row's code goes back and forth between two groups, the sums
// of both groups shown again after each post.
void BM_EditMovingRowBetweenGroups(benchmark::State &state)
{
    auto table = LoadTable();
    TDataSetModel model(table.get());
    TDataController &controller = model.Controller();
    // Summary 0 is the sum and summary 1 the count; the calls in the loop refer to them by these
    // positions.
    controller.AddGroupSummary("AMOUNT", skSum);
    controller.AddGroupSummary("AMOUNT", skCount);
    controller.SetGroupFields({"CODE", "ACTIVE"});
    table->SetRecNo(table->RecordCount() / 2 + 1);
    // The row's index is taken once. The loop changes this row's values but adds and removes no
    // rows, so the index keeps meaning the same record.
    const int row = table->CurrentRow();
    TField &code = table->FieldByName(u"CODE");
    // Reads a group sum before the loop, so that the first calculation is not counted as part of
    // an edit.
    benchmark::DoNotOptimize(controller.GroupSummaryValue(controller.GroupOfRow(row), 0));
    int n = 0;
    for (auto _ : state) {
        table->Edit();
        // The first pass sets K-7, the second K-5, and so on, so from the second pass on each post
        // changes the code and moves the row.
        code.SetAsString(n++ % 2 ? QStringLiteral("K-5") : QStringLiteral("K-7"));
        table->Post();
        // The group has to be asked for again after each post, because the row has just moved to
        // another one.
        const TDataGroup *group = controller.GroupOfRow(row);
        benchmark::DoNotOptimize(controller.GroupSummaryValue(group, 0));
        // GroupOfRow gives the inner group, by ACTIVE; its parent is the group by CODE, whose
        // count is read here.
        benchmark::DoNotOptimize(controller.GroupSummaryValue(group->Parent(), 1));
    }
    state.SetBytesProcessed(state.iterations());
}

// ---- a header filter's value list ----

void BM_FilterValueList(benchmark::State &state)
{
    auto table = LoadTable();
    TDataSetModel model(table.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(model.Controller().DistinctTexts("CODE"));
    state.SetBytesProcessed(state.iterations());
}

// The plain way to a filter list: collect the display texts that aren't null in a set, then sort
// them. The texts are read inside the timed loop, as reading the rows is part of making such a
// list.
void BM_QSetOfTextsSorted(benchmark::State &state)
{
    auto table = LoadTable();
    const TField &code = table->FieldByName(u"CODE");
    for (auto _ : state) {
        QSet<QString> texts;
        for (int row = 0; row < table->RecordCount(); ++row)
            if (!table->RowIsNull(row, code))
                texts.insert(table->RowDisplayText(row, code));
        // A hash set returns its values in no useful order, so they need a sort before they can be
        // shown.
        QStringList sorted = texts.values();
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetBytesProcessed(state.iterations());
}

// ---- the first paint of a grid ----

constexpr int PaintColumns = 10;

void BM_GridFirstPaint(benchmark::State &state)
{
    auto table = LoadTable();
    TDataSource source;
    source.SetDataSet(table.get());
    for (auto _ : state) {
        // A new grid in each pass makes every paint a first one; creating and destroying it is
        // part of the time, as it is for the bare view.
        TcxGrid grid;
        TcxGridDBTableView *view = grid.CreateView();
        grid.Levels()->Add()->SetGridView(view);
        // The columns and the data source are set between BeginUpdate and EndUpdate, as one change
        // of the view.
        view->BeginUpdate();
        // Starts at 1, so field 0 is left out, here and in the bare table's cells.
        for (int i = 1; i <= PaintColumns; ++i)
            view->CreateColumn()->SetFieldName(table->Fields(i).FieldName());
        view->DataController().SetDataSource(&source);
        view->EndUpdate();
        grid.resize(1000, 700);
        // Renders the widget into a pixmap, which makes it lay out and paint without being shown
        // on the screen.
        benchmark::DoNotOptimize(grid.grab());
    }
    state.SetBytesProcessed(state.iterations());
}

// The least model a table view can work with: ready texts in one flat vector, row after row. The
// vector's size has to be a multiple of PaintColumns, since the row count is derived from it.
class TVectorModel : public QAbstractTableModel {
public:
    explicit TVectorModel(std::vector<QString> cells) : FCells(std::move(cells)) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table's cells have no children, so a valid parent has no rows; 1 000 000 cells make
        // 100 000 rows.
        return parent.isValid() ? 0 : int(FCells.size() / PaintColumns);
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : PaintColumns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The view also asks for fonts, colours and alignment; an empty value leaves these to its
        // defaults.
        if (role != Qt::DisplayRole)
            return {};
        // Row 3, column 4 is found at 3 * 10 + 4 = 34.
        return FCells[size_t(index.row()) * PaintColumns + size_t(index.column())];
    }

private:
    std::vector<QString> FCells;
};

void BM_BareTableFirstPaint(benchmark::State &state)
{
    // All texts are formatted before the loop, so this floor has only the cost of the view and its
    // painting.
    auto table = LoadTable();
    std::vector<QString> cells;
    cells.reserve(size_t(table->RecordCount()) * PaintColumns);
    for (int row = 0; row < table->RecordCount(); ++row)
        for (int i = 1; i <= PaintColumns; ++i)
            cells.push_back(table->RowDisplayText(row, table->Fields(i)));
    TVectorModel model(std::move(cells));
    for (auto _ : state) {
        QTableView view;
        view.setModel(&model);
        view.resize(1000, 700);
        benchmark::DoNotOptimize(view.grab());
    }
    state.SetBytesProcessed(state.iterations());
}

// ---- a screen of a lookup column ----

constexpr int ListRows = 20000;
constexpr int ScreenRows = 40;

// A list of 20 000 entries with the ids 1, 4, 7 and so on up to 59998, and the keys of one screen
// of cells that refer to it. Both lookup benchmarks build the same list, so they look up the same
// keys.
struct TLookupList {
    TLookupList()
    {
        List.CreateField("ID", ftFloat);
        List.CreateField("NAME", ftString, 60);
        List.Open();
        for (int i = 0; i < ListRows; ++i)
            List.AppendRecord({i * 3 + 1, QString::fromUtf8("Запись справочника %1").arg(i)});
        Source.SetDataSet(&List);
        Lookup.SetListSource(&Source);
        Lookup.SetKeyFieldNames("ID");
        Lookup.SetListFieldNames("NAME");
        // Multiplying by 7919 scatters the keys over the list: the first are 1, 23758 and 47515.
        // Taking the remainder before turning it into an id makes every key one that the list has.
        for (int i = 0; i < ScreenRows; ++i)
            Keys.push_back(double(((i * 7919) % ListRows) * 3 + 1));
    }
    // List, Source and Lookup refer to one another in this order, so each is destroyed before the
    // one it was given.
    TdxMemData List;
    TDataSource Source;
    TcxLookupComboBoxProperties Lookup;
    std::vector<double> Keys;
};

void BM_LookupScreen(benchmark::State &state)
{
    TLookupList list;
    for (auto _ : state)
        for (const double key : list.Keys)
            benchmark::DoNotOptimize(list.Lookup.LookupText(key));
    state.SetBytesProcessed(state.iterations());
}

void BM_HashLookupScreen(benchmark::State &state)
{
    TLookupList list;
    // The ids are whole numbers held as doubles, so turning them into integers loses nothing and
    // gives exact hash keys.
    QHash<qint64, QString> texts;
    for (int row = 0; row < list.List.RecordCount(); ++row)
        texts.insert(qint64(list.List.RowFloat(row, list.List.FieldByName(u"ID"))),
                     list.List.RowText(row, list.List.FieldByName(u"NAME")));
    for (auto _ : state)
        for (const double key : list.Keys)
            benchmark::DoNotOptimize(texts.value(qint64(key)));
    state.SetBytesProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfTextKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfNumberKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditUnderSortedView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendUnderSortedView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByTextAndNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfGroupKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditMovingRowBetweenGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterValueList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSetOfTextsSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashLookupScreen)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The grid and the table view are widgets, so this has to exist before the benchmarks run.
    bench::TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    reporter.AddRatio("sort by text", "BM_SortByText", "BM_StableSortOfTextKeys", 2);
    reporter.AddRatio("sort by number", "BM_SortByNumber", "BM_StableSortOfNumberKeys", 2);
    // A single edit is set against sorting the whole table, hence a last argument of 0.001 where
    // the floors have 1.5 or 2.
    reporter.AddRatio("edit / whole sort", "BM_EditUnderSortedView", "BM_SortByText", 0.001);
    reporter.AddRatio("append / whole sort", "BM_AppendUnderSortedView", "BM_SortByText", 0.001);
    reporter.AddRatio("first paint", "BM_GridFirstPaint", "BM_BareTableFirstPaint", 1.5);
    reporter.AddRatio("lookup screen", "BM_LookupScreen", "BM_HashLookupScreen", 2);
    reporter.AddRatio("group by text and number", "BM_GroupByTextAndNumber", "BM_StableSortOfGroupKeys", 2);
    reporter.AddRatio("moving edit / grouping", "BM_EditMovingRowBetweenGroups", "BM_GroupByTextAndNumber",
                      0.001);
    reporter.AddRatio("filter value list", "BM_FilterValueList", "BM_QSetOfTextsSorted", 2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
