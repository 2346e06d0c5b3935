// Detail rows inside a flat list: an expanded master row is followed by one
// detail row, which follows its master through edits, sorts and refilters,
// checked by Qt's own model tester.
#include "DataSetModel.h"
#include "DetailRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;

namespace {

// Three layers are stacked: Table feeds Source, and Rows adds the detail rows to what Source
// shows. The tests expand masters, change the data, the sorting or the filter underneath, and
// compare Shown() with the expected list. The members are public because the operations in the
// parameter list work on the fixture from outside.
class DetailRows : public ::testing::Test {
public:
    void SetUp() override
    {
        Table.CreateField("ID", ftInteger);
        Table.CreateField("NAME", ftString, 20);
        Table.Open();
        for (const auto &[id, name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}})
            Table.AppendRecord({id, name});
        Table.First();
        // Masters are known by record id, not by row number, so an expansion can stay with its
        // record through sorting and filtering.
        Rows.SetKeyRole(TDataSetModel::RecIdRole);
        Rows.setSourceModel(&Source);
    }

    // The rows as shown: a master by its name, a detail row as "+" and its
    // master's name.
    QStringList Shown() const
    {
        QStringList shown;
        for (int row = 0; row < Rows.rowCount(); ++row) {
            const QModelIndex index = Rows.index(row, 2);
            // MasterOf returns an index of Source, so column 2 is read from the source model here.
            shown << (Rows.IsDetail(index) ? "+" + Rows.MasterOf(index).siblingAtColumn(2).data().toString()
                                           : index.data().toString());
        }
        return shown;
    }
    // Gives column 0 of the first match, or an invalid index when the name is absent or filtered
    // out.
    QModelIndex SourceRowNamed(const QString &name) const
    {
        for (int row = 0; row < Source.rowCount(); ++row)
            if (Source.index(row, 2).data().toString() == name)
                return Source.index(row, 0);
        return {};
    }
    void Expand(const QString &name, bool expanded = true)
    {
        Rows.SetExpanded(SourceRowNamed(name), expanded);
    }
    // Moves the table's cursor, which the edits and deletes act on. An unknown name leaves it at
    // Eof.
    void GoTo(const QString &name)
    {
        Table.First();
        while (!Table.Eof() && Table.FieldByName(u"NAME").AsString() != name)
            Table.Next();
    }

    TdxMemData Table;
    TDataSetModel Source{&Table};
    TDetailRowsModel Rows;
    QAbstractItemModelTester Tester{&Rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

struct TCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of characters
    // GoogleTest accepts.
    const char *Name;
    // Runs with "b" already expanded; Expected is what Shown() must give afterwards.
    std::function<void(DetailRows &)> Operation;
    QStringList Expected;
};

} // namespace

class DetailRowsCases : public DetailRows, public ::testing::WithParamInterface<TCase> {};

TEST_P(DetailRowsCases, TheDetailRowFollowsItsMaster)
{
    Expand("b");
    ASSERT_EQ(Shown(), QStringList({"a", "b", "+b", "c", "d"}));
    GetParam().Operation(*this);
    EXPECT_EQ(Shown(), GetParam().Expected);
    for (int row = 0; row < Rows.rowCount(); ++row) {
        // The flags are compared exactly: a detail row carries this one flag, so it is neither
        // enabled nor selectable, and a master must carry a different set.
        const QModelIndex index = Rows.index(row, 0);
        // A detail row is no record; a master's cells are its source's.
        EXPECT_EQ(Rows.IsDetail(index), Rows.flags(index) == Qt::ItemNeverHasChildren) << row;
        if (!Rows.IsDetail(index)) {
            EXPECT_EQ(Rows.mapFromSource(Rows.mapToSource(index)), index) << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DetailRowsCases,
    ::testing::Values(
        TCase{"Collapse", [](DetailRows &t) { t.Expand("b", false); }, {"a", "b", "c", "d"}},
        TCase{"ExpandAnother", [](DetailRows &t) { t.Expand("d"); }, {"a", "b", "+b", "c", "d", "+d"}},
        TCase{"ExpandTwiceIsOnce", [](DetailRows &t) { t.Expand("b"); }, {"a", "b", "+b", "c", "d"}},
        TCase{"SortDescending",
              [](DetailRows &t) {
                  t.Expand("d");
                  t.Source.Controller().SetSortFields({{"NAME", true}});
              },
              {"d", "+d", "c", "b", "+b", "a"}},
        TCase{"Refilter",
              [](DetailRows &t) {
                  // Rows for which the function returns true are kept. Hiding "b" takes its detail
                  // row away, but the expansion is remembered, so removing the filter brings both
                  // back.
                  t.Source.Controller().SetFilter([](const TdxMemData &data, int row) {
                      return data.RowValue(row, *data.FindField(u"ID")) != 2;
                  });
                  EXPECT_EQ(t.Shown(), QStringList({"a", "c", "d"}));
                  t.Source.Controller().SetFilter(nullptr);
              },
              {"a", "b", "+b", "c", "d"}},
        TCase{"HeaderFilter",
              [](DetailRows &t) {
                  t.Source.Controller().SetValueFilter("NAME", {"b", "d"}, false);
                  EXPECT_EQ(t.Shown(), QStringList({"b", "+b", "d"}));
              },
              {"b", "+b", "d"}},
        TCase{"DeleteMaster",
              [](DetailRows &t) {
                  t.GoTo("b");
                  t.Table.Delete();
              },
              {"a", "c", "d"}},
        TCase{"DeleteRowAbove",
              [](DetailRows &t) {
                  t.GoTo("a");
                  t.Table.Delete();
              },
              {"b", "+b", "c", "d"}},
        TCase{"InsertAbove",
              [](DetailRows &t) {
                  // Insert puts the new record before the cursor's, so "n" lands between "a" and
                  // "b" and pushes the detail from row 2 to row 3.
                  t.GoTo("b");
                  t.Table.Insert();
                  t.Table.FieldByName(u"NAME").SetAsString("n");
                  t.Table.Post();
              },
              {"a", "n", "b", "+b", "c", "d"}},
        TCase{"AppendBelow",
              [](DetailRows &t) {
                  t.Table.AppendRecord({5, "e"});
              },
              {"a", "b", "+b", "c", "d", "e"}},
        TCase{"EditMovesTheMasterInASortedList",
              [](DetailRows &t) {
                  // The rename sends the master behind "d", from row 1 to row 3, and its detail to
                  // row 4.
                  t.Source.Controller().SetSortFields({{"NAME", false}});
                  t.GoTo("b");
                  t.Table.Edit();
                  t.Table.FieldByName(u"NAME").SetAsString("z");
                  t.Table.Post();
              },
              {"a", "c", "d", "z", "+z"}},
        TCase{"NewDataSetForgetsNothingThatCameBack",
              [](DetailRows &t) {
                  // The same record ids come back with the table, so "b" is shown expanded again.
                  t.Source.SetDataSet(nullptr);
                  t.Source.SetDataSet(&t.Table);
              },
              {"a", "b", "+b", "c", "d"}},
        TCase{"CollapseAll", [](DetailRows &t) { t.Rows.CollapseAll(); }, {"a", "b", "c", "d"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DetailRows, OnlyMastersExpandAndExpandingSaysWhereTheDetailIs)
{
    // Source row 0 is "a", so it is refused: expanding it adds no row and emits no DetailShown.
    Rows.SetMasterTest([](const QModelIndex &source) { return source.row() != 0; });
    QSignalSpy shown(&Rows, &TDetailRowsModel::DetailShown);
    Expand("a");
    EXPECT_EQ(Rows.rowCount(), 4);
    Expand("c");
    ASSERT_EQ(shown.count(), 1);
    const QModelIndex detail = shown[0][0].value<QModelIndex>();
    // "c" is source row 2 and nothing above it is expanded, so its detail is row 3 and "d" moves
    // down to row 4.
    EXPECT_EQ(detail.row(), 3);
    EXPECT_EQ(Rows.MasterOf(detail), SourceRowNamed("c"));
    EXPECT_EQ(Rows.DetailOf(SourceRowNamed("c")), detail);
    EXPECT_FALSE(Rows.DetailOf(SourceRowNamed("d")).isValid());
    // A search skips the detail rows.
    const QModelIndexList found = Rows.match(Rows.index(0, 2), Qt::DisplayRole, "d");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].row(), 4);
}

TEST_F(DetailRows, AMovedRowIsAMoveNotAReset)
{
    // The list must be sorted for a rename to change the row's place. The spies are made after
    // this preparation, so they count the edit alone.
    Source.Controller().SetSortFields({{"NAME", false}});
    Expand("b");
    QSignalSpy reset(&Rows, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&Rows, &QAbstractItemModel::rowsMoved);
    GoTo("b");
    Table.Edit();
    Table.FieldByName(u"NAME").SetAsString("cc");
    Table.Post();
    EXPECT_EQ(reset.count(), 0);
    // A single move has to account for two rows, "cc" and its detail, changing places with "c".
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(Shown(), QStringList({"a", "c", "cc", "+cc", "d"}));
}
