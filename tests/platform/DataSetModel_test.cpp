// The item model over a data set, checked by Qt's own model tester while the
// data set changes under it.
#include "DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Printers.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Each test starts from the same seven records. The item model and Qt's tester are already
// attached when SetUp creates the fields and rows, so that loading is checked too. Declaration
// order matters: View takes the address of Table and Tester that of View, and they are destroyed
// in reverse.
class Model : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RecId takes column 0 of the model, so ID is column 1, PARENT 2 and NAME 3 in the tests
        // below.
        Table.CreateField("ID", ftInteger);
        Table.CreateField("PARENT", ftInteger);
        Table.CreateField("NAME", ftString, 20).SetDisplayLabel("Name");
        Table.Open();
        // 1 ─ 2 ─ 4, 1 ─ 3; 5 is its own parent; 6 and 7 point at each other.
        const QList<QVariantList> rows = {{1, QVariant(), "one"}, {2, 1, "two"},  {3, 1, "three"},
                                          {4, 2, "four"},         {5, 5, "five"}, {6, 7, "six"},
                                          {7, 6, "seven"}};
        for (const auto &row : rows)
            Table.AppendRecord(row);
        // Tests rely on the cursor starting at row 0: one Next() then stands on record 2.
        Table.First();
    }

    TdxMemData Table;
    TDataSetModel View{&Table};
    QAbstractItemModelTester Tester{&View, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(Model, FlatRowsFollowTheDataSet)
{
    ASSERT_EQ(View.rowCount(), 7);
    ASSERT_EQ(View.columnCount(), 4); // RecId first, hidden by views
    EXPECT_EQ(View.headerData(3, Qt::Horizontal), "Name");
    EXPECT_EQ(View.data(View.index(1, 3)), "two");
    // Record 1 has a null PARENT: the display role gives empty text, while the edit role keeps the
    // null.
    EXPECT_EQ(View.data(View.index(0, 2)), QVariant(""));
    EXPECT_EQ(View.data(View.index(0, 2), Qt::EditRole), QVariant());
    EXPECT_EQ(View.data(View.index(2, 0), TDataSetModel::RecIdRole).toUInt(), 3u);
    EXPECT_FALSE(View.flags(View.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(View.flags(View.index(0, 3)) & Qt::ItemIsEditable);

    QSignalSpy inserted(&View, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&View, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&View, &QAbstractItemModel::dataChanged);
    Table.Next();
    Table.Insert(); // the new record shows at once, before row 1
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    Table.FieldByName(u"NAME").SetAsString("new");
    EXPECT_EQ(View.data(View.index(1, 3)), "new");
    Table.Post();
    EXPECT_EQ(View.rowCount(), 8);
    // An appended record shows as a row before it is posted, so cancelling it takes one row away.
    // The Delete that follows is the second removal and brings eight rows back to seven.
    Table.Append();
    Table.Cancel();
    EXPECT_EQ(removed.count(), 1);
    Table.Delete();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(View.rowCount(), 7);
    EXPECT_GT(changed.count(), 0);
}

TEST_F(Model, DisabledControlsHoldTheModelUntilEnabled)
{
    QSignalSpy inserted(&View, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&View, &QAbstractItemModel::modelReset);
    Table.DisableControls();
    Table.AppendRecord({8, QVariant(), "eight"});
    Table.First();
    Table.Delete();
    Table.Delete();
    EXPECT_EQ(View.rowCount(), 7); // stale, but consistent for the views
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    // Seven rows plus one appended minus two deleted makes six, a count the model reports only
    // from here on.
    Table.EnableControls();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(View.rowCount(), 6);

    // Loading a table is one reset.
    reset.clear();
    TdxMemData source;
    source.CreateFieldsFromDataSet(Table);
    source.Open();
    source.AppendRecord({1, QVariant(), "only"});
    Table.LoadFromStream(source.SaveToBytes());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(View.rowCount(), 1);
}

TEST_F(Model, TreeNestsRowsUnderTheirParents)
{
    // The key field comes first, then the field holding the parent's key. Record 6 comes before 7
    // in the table, so 6 stays at the top and 7 hangs below it.
    View.SetTree("ID", "PARENT");
    ASSERT_EQ(View.rowCount(), 3); // 1, 5 and the cycle broken at 6
    auto name = [this](const QModelIndex &index) { return View.data(index.siblingAtColumn(3)).toString(); };
    const QModelIndex one = View.index(0, 0);
    EXPECT_EQ(name(one), "one");
    ASSERT_EQ(View.rowCount(one), 2);
    const QModelIndex two = View.index(0, 0, one);
    EXPECT_EQ(name(View.index(0, 0, two)), "four");
    EXPECT_EQ(View.parent(two), one);
    EXPECT_EQ(name(View.index(1, 0)), "five");
    EXPECT_EQ(name(View.index(2, 0)), "six");
    EXPECT_EQ(name(View.index(0, 0, View.index(2, 0))), "seven");
    // RowOf and IndexOfRow translate between a tree position and the data set's row: "four" is
    // child 0 of "two" but row 3 of the table.
    EXPECT_EQ(View.RowOf(View.index(0, 0, two)), 3);
    EXPECT_EQ(View.IndexOfRow(3, 3).data().toString(), "four");

    // Moving a row to another parent rebuilds the tree.
    Table.Locate("ID", 4);
    Table.Edit();
    Table.FieldByName(u"PARENT").SetAsInteger(3);
    Table.Post();
    EXPECT_EQ(View.rowCount(View.index(0, 0, one)), 0);
    EXPECT_EQ(name(View.index(0, 0, View.index(1, 0, one))), "four");
    View.SetFlat();
    EXPECT_EQ(View.rowCount(), 7);
}

TEST_F(Model, EditingThroughTheModel)
{
    // Writing a cell moves the cursor to that row and leaves the record in edit state, unposted.
    // RecNo counts from 1, so row 2 is record number 3.
    EXPECT_TRUE(View.setData(View.index(2, 3), "drei"));
    EXPECT_EQ(Table.State(), dsEdit);
    EXPECT_EQ(Table.RecNo(), 3);
    // Editing another row posts the first.
    EXPECT_TRUE(View.setData(View.index(0, 3), "eins"));
    EXPECT_EQ(Table.RowText(2, Table.FieldByName(u"NAME")), "drei");
    // Column 1 is the integer ID. A refused write returns false and leaves the pending "eins" to
    // be posted below.
    EXPECT_FALSE(View.setData(View.index(0, 1), "not a number"));
    EXPECT_FALSE(View.setData(View.index(0, 0), 5)); // RecId
    Table.Post();
    EXPECT_EQ(View.data(View.index(0, 3)), "eins");
}

TEST_F(Model, ATreeHearsOfOneRowAtATime)
{
    View.SetTree("ID", "PARENT");
    // The top level is an invalid index, whose name comes out empty; hence the gap in "under  at
    // 3" and the bare ":3".
    auto name = [this](const QModelIndex &index) { return View.data(index.siblingAtColumn(3)).toString(); };
    QStringList notices;
    QObject::connect(&View, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &parent, int first) {
        notices << QString("inserted under %1 at %2").arg(name(parent)).arg(first);
    });
    // Heard before the move, so the parents and positions are those of the old arrangement.
    QObject::connect(
        &View, &QAbstractItemModel::rowsAboutToBeMoved,
        [&](const QModelIndex &from, int start, int, const QModelIndex &to, int row) {
            notices << QString("moved %1:%2 to %3:%4").arg(name(from)).arg(start).arg(name(to)).arg(row);
        });
    QObject::connect(&View, &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex &parent, int first) {
                         notices << QString("removed under %1 at %2").arg(name(parent)).arg(first);
                     });
    QObject::connect(&View, &QAbstractItemModel::modelReset, [&] { notices << "reset"; });

    struct TStep {
        const char *Action;
        std::function<void()> Do;
        QStringList Notices;
    };
    // Each step starts from the tree left by the one before. An append comes in at the top level
    // first and moves once its parent is known, hence two notices for "eight".
    const TStep steps[] = {
        {"a child appended to 'two'",
         [&] {
             Table.AppendRecord({8, 2, "eight"});
         },
         {"inserted under  at 3", "moved :3 to two:1"}},
        {"a row moved to another parent",
         [&] {
             Table.Locate("ID", 4);
             Table.Edit();
             Table.FieldByName(u"PARENT").SetAsInteger(3);
             Table.Post();
         },
         {"moved two:0 to three:0"}},
        {"a parent deleted: its children wait at the top",
         [&] {
             // The top level holds 1, 5 and 6. Record 4 precedes 5 in the table, so it goes to
             // position 1 before its parent is removed.
             Table.Locate("ID", 3);
             Table.Delete();
         },
         {"moved three:0 to :1", "removed under one at 1"}},
        {"the parent comes back, appended empty, then takes its children and its place",
         [&] {
             // With 1, 4, 5 and 6 at the top, the new row comes in at 4. Once record 4 has moved
             // under it, it stands at 3, and from there goes to position 1 under "one", after
             // "two".
             Table.AppendRecord({3, 1, "three again"});
         },
         {"inserted under  at 4", "moved :1 to three again:0", "moved :3 to one:1"}},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.Action);
        notices.clear();
        step.Do();
        EXPECT_EQ(notices, step.Notices);
    }
}
