// The data controller's groups: rows gathered under their values, the order
// inside a group, rows moving between groups, groups coming and going, their
// expansion and their sums, checked against a recount and against a copy
// of the tree kept only from what the controller tells.
#include "DataSetModel.h"

#include "Printers.h"
#include "TextUtils.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace vorn;

namespace {

// Six rows; "almaty" and "Almaty" are one group, as the sort folds case.
void FillRows(TdxMemData &rows)
{
    rows.CreateField("ID", ftInteger);
    rows.CreateField("REGION", ftString, 20);
    rows.CreateField("KIND", ftInteger);
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    // IDs run one above the data set's row numbers, so ID 5 is row 4. Row 3 has no region and row
    // 4 has no amount. The sums tested below follow from these values: Almaty 10 + 30 + 60 = 100,
    // Astana 20 with its second amount empty, and 40 for the empty region.
    const QList<QVariantList> values = {{1, "Almaty", 1, 10},         {2, "Astana", 2, 20},
                                        {3, "almaty", 2, 30},         {4, QVariant(), 1, 40},
                                        {5, "Astana", 1, QVariant()}, {6, "Almaty", 2, 60}};
    for (const auto &row : values)
        rows.AppendRecord(row);
    rows.First();
}

// The tree as a person reads it: "text (count) sum", the rows by ID below,
// a collapsed group marked "+".
QStringList Dump(const TDataController &controller)
{
    const TdxMemData &rows = *controller.DataSet();
    QStringList lines;
    // Walks the tree depth first. A std::function holds the lambda because it has to call itself
    // by name.
    std::function<void(const TDataGroup *)> group = [&](const TDataGroup *g) {
        const QString indent(2 * g->Level(), u' ');
        // Without a summary defined the sum stays an empty text, and the trim below then takes off
        // the space that would have stood before it. The same happens to a null sum, which is how
        // "Astana (1)" comes out with nothing after the count.
        const QString sum =
            controller.GroupSummaryCount() ? controller.GroupSummaryValue(g, 0).toString() : "";
        const QString text = g->IsNull() ? "(null)" : g->DisplayText();
        // The two-text arg fills %1 and %2 at once, then each single arg takes the lowest marker
        // left, the count in %3 and the sum in %4. The trim binds to the formatted text alone, so
        // the indent in front of it survives.
        lines << indent
                     + QString("%1%2 (%3) %4")
                           .arg(g->Expanded() ? "" : "+", text)
                           .arg(g->RowCount())
                           .arg(sum)
                           .trimmed();
        for (int i = 0; i < g->ChildCount(); ++i)
            group(g->Child(i));
        // Rows are printed under innermost groups alone; an outer group's rows have already come
        // out under its children.
        if (g->ChildCount())
            return;
        // Group rows are a run of the view's positions: GroupStart gives the first and DataRow
        // turns a position into a data set row. A collapsed group is dumped with its rows too,
        // marked "+" but not cut short, so the expected lists show what it holds.
        const int start = controller.GroupStart(g);
        for (int i = 0; i < g->RowCount(); ++i) {
            const int row = controller.DataRow(start + i);
            lines << indent + "  #" + rows.RowText(row, rows.FieldByName(u"ID"));
        }
    };
    for (int i = 0; i < controller.GroupCount(); ++i)
        group(controller.Group(i));
    return lines;
}

// A copy of the groups and their rows kept only from the controller's
// notices: it matches the controller's own tree only when every notice was
// exact.
class TGroupMirror {
public:
    // Every handler is connected before the closing Reload takes the starting tree, so the mirror
    // begins equal to the controller and from then on changes by notices. Handlers that log leave
    // a line for the tests to compare; a reset, a reorder and a shift of row numbers are applied
    // without one.
    explicit TGroupMirror(TDataController &controller) : FController(controller)
    {
        using C = TDataController;
        QObject::connect(&controller, &C::Reset, [this] { Reload(); });
        // The announced place is kept until the group is there, so that the next handler can hold
        // the announcement against the parent and index the group really got.
        QObject::connect(&controller, &C::AboutToInsertGroup, [this](const TDataGroup *parent, int index) {
            FExpected = {parent, index};
        });
        QObject::connect(&controller, &C::GroupInserted, [this](const TDataGroup *group) {
            EXPECT_EQ(group->Parent(), FExpected.first);
            EXPECT_EQ(FController.GroupIndex(group), FExpected.second);
            // A group comes in empty and gets its rows through later notices. Counting a row here
            // already would enter it twice in the mirror once its own move or insertion is told.
            EXPECT_EQ(group->RowCount(), 0);
            auto &list = Children(group->Parent());
            list.insert(list.begin() + FExpected.second, group);
            Log("group in " + Name(group));
        });
        QObject::connect(&controller, &C::AboutToRemoveGroup, [this](const TDataGroup *group) {
            // By the time a group is about to go, the notices must have emptied it: its rows moved
            // or taken out, its inner groups removed. The group can still be asked for its name
            // here, which is why the log entry is written now and not in the handler for the
            // finished removal.
            EXPECT_EQ(FRows[group].size(), 0u);
            EXPECT_EQ(FKids[group].size(), 0u);
            Log("group out " + Name(group));
        });
        // After the removal the notice gives just the parent and the index, so the mirror finds
        // the group's pointer in its own list. The map entries must go before the list entry, as
        // the list is where their key is read from. The pointer serves as a key and is not
        // followed.
        QObject::connect(&controller, &C::GroupRemoved, [this](const TDataGroup *parent, int index) {
            auto &list = Children(parent);
            ASSERT_LT(index, int(list.size()));
            FRows.erase(list[size_t(index)]);
            FKids.erase(list[size_t(index)]);
            list.erase(list.begin() + index);
        });
        QObject::connect(&controller, &C::GroupRowInserted, [this](const TDataGroup *group, int index) {
            auto &rows = FRows[group];
            ASSERT_LE(index, int(rows.size()));
            // The notice comes after the insertion, so the controller can be asked which data set
            // row now stands at that place.
            rows.insert(rows.begin() + index, FController.DataRow(FController.GroupStart(group) + index));
            Log(QString("row in %1/%2").arg(Name(group)).arg(index));
        });
        QObject::connect(&controller, &C::AboutToRemoveGroupRow, [this](const TDataGroup *group, int index) {
            // This notice comes before the removal, while the group still holds the row, so an
            // index equal to the row count would be out of range, unlike for an insertion.
            Log(QString("row out %1/%2").arg(Name(group)).arg(index));
            auto &rows = FRows[group];
            ASSERT_LT(index, int(rows.size()));
            rows.erase(rows.begin() + index);
        });
        QObject::connect(&controller, &C::AboutToMoveGroupRow,
                         [this](const TDataGroup *from, int fromIndex, const TDataGroup *to, int toIndex) {
                             Log(QString("row moved %1/%2 > %3/%4")
                                     .arg(Name(from))
                                     .arg(fromIndex)
                                     .arg(Name(to))
                                     .arg(toIndex));
                             auto &source = FRows[from];
                             ASSERT_LT(fromIndex, int(source.size()));
                             const int row = source[size_t(fromIndex)];
                             source.erase(source.begin() + fromIndex);
                             // The target index is counted while the row still stands in its old
                             // place. Within one group, taking the row out first pulls the later
                             // places down by one: moving index 1 to 3 in a, b, c leaves a, c, and
                             // the target becomes 2, which gives a, c, b. Between two groups the
                             // target list has lost nothing and the index stands.
                             if (from == to && toIndex > fromIndex)
                                 --toIndex;
                             auto &target = FRows[to];
                             ASSERT_LE(toIndex, int(target.size()));
                             target.insert(target.begin() + toIndex, row);
                         });
        // The mirror keeps data set row numbers, which change for later rows when one is inserted
        // or deleted before them. With a shift of 1 from row 2 on, the kept numbers 0, 1, 2, 3
        // become 0, 1, 3, 4. The groups' own order is untouched.
        QObject::connect(&controller, &C::DataRowsShifted, [this](int dataRow, int delta) {
            for (auto &[group, rows] : FRows)
                for (int &row : rows)
                    if (row >= dataRow)
                        row += delta;
        });
        // A new order is not told row by row, so the mirror reads the whole tree again. Such a
        // step therefore proves nothing about single notices, but the ones after it start from the
        // right state.
        QObject::connect(&controller, &C::Reordered, [this] { Reload(); });
        Reload();
    }

    // Swapping with an empty list hands the log over and leaves the mirror ready to record the
    // next operation by itself.
    QStringList Take()
    {
        QStringList log;
        log.swap(FLog);
        return log;
    }

    // The mirror's tree, dumped as the controller's is.
    void ExpectSameAsController() const
    {
        // Groups are compared by pointer, not by caption, so a group that was silently destroyed
        // and made again would be noticed. A failed ASSERT leaves just the current call of the
        // lambda; the outer calls go on with their next group.
        std::function<void(const TDataGroup *, const std::vector<const TDataGroup *> &)> compare =
            [&](const TDataGroup *parent, const std::vector<const TDataGroup *> &mirrored) {
                const int count = parent ? parent->ChildCount() : FController.GroupCount();
                ASSERT_EQ(int(mirrored.size()), count);
                for (int i = 0; i < count; ++i) {
                    const TDataGroup *group = parent ? parent->Child(i) : FController.Group(i);
                    ASSERT_EQ(mirrored[size_t(i)], group);
                    // The lookup uses find because this method is const and operator[] would add
                    // an entry. A group without an entry counts as having no inner groups, while a
                    // missing row entry for an innermost group is a failure.
                    const auto kids = FKids.find(group);
                    compare(group, kids == FKids.end() ? std::vector<const TDataGroup *>() : kids->second);
                    if (group->ChildCount())
                        continue;
                    const auto rows = FRows.find(group);
                    ASSERT_NE(rows, FRows.end());
                    const int start = FController.GroupStart(group);
                    ASSERT_EQ(int(rows->second.size()), group->RowCount());
                    for (int r = 0; r < group->RowCount(); ++r)
                        ASSERT_EQ(rows->second[size_t(r)], FController.DataRow(start + r));
                }
            };
        compare(nullptr, FTop);
    }

private:
    std::vector<const TDataGroup *> &Children(const TDataGroup *parent)
    {
        // A null parent means the top level. For a group not yet in the map, operator[] makes an
        // empty list, so the first inner group can be inserted without preparation.
        return parent ? FKids[parent] : FTop;
    }
    QString Name(const TDataGroup *group) const
    {
        QString name;
        // Climbs from the group to the top and puts each caption in front, so an inner group reads
        // as outer:inner. The colon is added once there is something to its right.
        for (; group; group = group->Parent())
            name.prepend((group->IsNull() ? "(null)" : group->DisplayText()) + (name.isEmpty() ? "" : ":"));
        return name;
    }
    void Log(const QString &entry) { FLog << entry; }
    void Reload()
    {
        FTop.clear();
        FKids.clear();
        FRows.clear();
        // A group is entered in its parent's list before its children are visited, and siblings
        // come in index order, so the lists end up in the controller's order. Rows are stored for
        // innermost groups alone, as in the comparison above.
        std::function<void(const TDataGroup *)> take = [&](const TDataGroup *group) {
            Children(group->Parent()).push_back(group);
            for (int i = 0; i < group->ChildCount(); ++i)
                take(group->Child(i));
            if (group->ChildCount())
                return;
            const int start = FController.GroupStart(group);
            for (int r = 0; r < group->RowCount(); ++r)
                FRows[group].push_back(FController.DataRow(start + r));
        };
        for (int i = 0; i < FController.GroupCount(); ++i)
            take(FController.Group(i));
    }

    TDataController &FController;
    std::vector<const TDataGroup *> FTop;
    // Inner groups in their order, by outer group; the top level stands apart in FTop.
    std::map<const TDataGroup *, std::vector<const TDataGroup *>> FKids;
    // Data set row numbers, not view positions, in the group's order. That is why they must be
    // shifted when the data set gains or loses a row.
    std::map<const TDataGroup *, std::vector<int>> FRows;
    // The parent and index last announced for a new group, waiting for its arrival.
    std::pair<const TDataGroup *, int> FExpected{nullptr, -1};
    QStringList FLog;
};

// The grouped model's items are the controller's groups and rows.
void ExpectModelMatches(const TDataSetModel &model)
{
    const TDataController &controller = model.Controller();
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const TDataGroup *group = model.GroupOf(parent);
        // Three cases: the invalid root index has no group and holds the top groups, an outer
        // group holds its inner groups, and an innermost group holds its rows.
        const int count =
            group ? (group->ChildCount() ? group->ChildCount() : group->RowCount()) : controller.GroupCount();
        ASSERT_EQ(model.rowCount(parent), count);
        for (int i = 0; i < count; ++i) {
            const QModelIndex index = model.index(i, 0, parent);
            if (!group || group->ChildCount()) {
                const TDataGroup *child = group ? group->Child(i) : controller.Group(i);
                // Both directions are checked, from index to group and back, because a wrong
                // parent or row in the way back would go unseen if the walk went down only.
                ASSERT_EQ(model.GroupOf(index), child);
                ASSERT_EQ(model.IndexOfGroup(child), index);
                walk(index);
                continue;
            }
            // Rows in the model are numbered within their group, so the group's start has to be
            // added to reach the controller's position.
            const int row = controller.DataRow(controller.GroupStart(group) + i);
            ASSERT_EQ(model.RowOf(index), row);
            ASSERT_EQ(model.IndexOfRow(row), index);
            ASSERT_EQ(model.rowCount(index), 0);
        }
    };
    ASSERT_TRUE(model.IsGrouped());
    walk({});
}

// Groups go from the outer field to the inner one, and Expected is written as Dump gives it, with
// the sum of AMOUNT after each count.
struct TLayoutCase {
    const char *Name;
    QStringList Groups;
    std::vector<TDataController::TSortField> Sort;
    QStringList Expected;
};

// In the case with two sort keys, REGION descending turns the groups round and puts the empty one
// last, although ID is the first key; inside the groups, where REGION is equal, ID decides. In the
// case with KIND, the group 2 under Almaty holds rows 3 and 6, so its sum is 30 + 60 = 90.
const TLayoutCase LayoutCases[] = {
    {"one column, the empty value first, rows in the data set's order",
     {"REGION"},
     {},
     {"(null) (1) 40", "  #4", "Almaty (3) 100", "  #1", "  #3", "  #6", "Astana (2) 20", "  #2", "  #5"}},
    {"two columns",
     {"REGION", "KIND"},
     {},
     {"(null) (1) 40", "  1 (1) 40", "    #4", "Almaty (3) 100", "  1 (1) 10", "    #1", "  2 (2) 90",
      "    #3", "    #6", "Astana (2) 20", "  1 (1)", "    #5", "  2 (1) 20", "    #2"}},
    {"sorted inside the groups, empty amounts last when descending",
     {"REGION"},
     {{"AMOUNT", true}},
     {"(null) (1) 40", "  #4", "Almaty (3) 100", "  #6", "  #3", "  #1", "Astana (2) 20", "  #2", "  #5"}},
    {"the groups in the grouped column's own sort order",
     {"REGION"},
     {{"ID", false}, {"REGION", true}},
     {"Astana (2) 20", "  #2", "  #5", "Almaty (3) 100", "  #1", "  #3", "  #6", "(null) (1) 40", "  #4"}},
    {"a field the data set lacks groups nothing", {"NOSUCH"}, {}, {}},
};

TEST(DataControllerGroups, RowsGatherUnderTheirValues)
{
    for (const TLayoutCase &c : LayoutCases) {
        SCOPED_TRACE(c.Name);
        TdxMemData rows;
        FillRows(rows);
        TDataController controller;
        controller.SetDataSet(&rows);
        controller.AddGroupSummary("AMOUNT", skSum);
        controller.SetSortFields(c.Sort);
        controller.SetGroupFields(c.Groups);
        EXPECT_EQ(Dump(controller), c.Expected);
        // Grouping hides no row. This holds for the unknown field too, where the dump is empty
        // because there are no groups, yet six rows remain shown.
        EXPECT_EQ(controller.RowCount(), 6);
    }
}

// Told is what the mirror logged during the operation, in order, and Expected is the dump after
// it. An empty Told says the operation must not move a row or touch a group.
struct TOperationCase {
    const char *Name;
    std::function<void(TdxMemData &, TDataController &)> Operation;
    QStringList Told;
    QStringList Expected;
};

void EditRow(TdxMemData &rows, int id, const char *field, const QVariant &value)
{
    // Locate makes the row the current one, which Edit then works on. ASSERT needs a function
    // returning void and leaves just this one, so a caller goes on even if the row was not found.
    ASSERT_TRUE(rows.Locate("ID", id));
    rows.Edit();
    rows.FieldByName(QString::fromLatin1(field)).SetValue(value);
    rows.Post();
}

const TDataGroup *FindGroup(const TDataController &controller, const QString &text)
{
    // Searches the top level, by the exact caption. Row 1 made the group of "almaty" and "Almaty",
    // so it must be asked for as "Almaty"; an unknown caption gives null.
    for (int i = 0; i < controller.GroupCount(); ++i)
        if (controller.Group(i)->DisplayText() == text)
            return controller.Group(i);
    return nullptr;
}

// Indexes in the notices count within a group. Astana holds rows 2 and 5 by ID, so row 5 leaves
// from index 1; Almaty holds 1, 3 and 6, and data set order puts row 5 before 6, at index 2. A
// group that a row needs is told before the move, and a group it leaves empty is told after it.
const TOperationCase OperationCases[] = {
    {"an edit moves a row into another group",
     [](TdxMemData &rows, TDataController &) { EditRow(rows, 5, "REGION", "ALMATY"); },
     {"row moved Astana/1 > Almaty/2"},
     {"(null) (1) 40", "  #4", "Almaty (4) 100", "  #1", "  #3", "  #5", "  #6", "Astana (1) 20", "  #2"}},
    {"the group a row leaves goes when it empties",
     [](TdxMemData &rows, TDataController &) { EditRow(rows, 4, "REGION", "Astana"); },
     {"row moved (null)/0 > Astana/1", "group out (null)"},
     {"Almaty (3) 100", "  #1", "  #3", "  #6", "Astana (3) 60", "  #2", "  #4", "  #5"}},
    {"an edit into a new value makes its group first",
     [](TdxMemData &rows, TDataController &) { EditRow(rows, 2, "REGION", "Балхаш"); },
     {"group in Балхаш", "row moved Astana/0 > Балхаш/0"},
     {"(null) (1) 40", "  #4", "Almaty (3) 100", "  #1", "  #3", "  #6", "Astana (1)", "  #5",
      "Балхаш (1) 20", "  #2"}},
    {"an amount edited inside its group changes only its sum",
     [](TdxMemData &rows, TDataController &) { EditRow(rows, 6, "AMOUNT", 61); },
     {},
     {"(null) (1) 40", "  #4", "Almaty (3) 101", "  #1", "  #3", "  #6", "Astana (2) 20", "  #2", "  #5"}},
    {"deleting the last row of a group",
     [](TdxMemData &rows, TDataController &) {
         // Row 4 is the one row without a region, so deleting it must take its group too, with the
         // row told first.
         ASSERT_TRUE(rows.Locate("ID", 4));
         rows.Delete();
     },
     {"row out (null)/0", "group out (null)"},
     {"Almaty (3) 100", "  #1", "  #3", "  #6", "Astana (2) 20", "  #2", "  #5"}},
    {"appending into a collapsed group keeps it collapsed (a new row stands with the empty values until "
     "posted)",
     [](TdxMemData &rows, TDataController &controller) {
         // The group is closed before the append, so the "+" in the expected dump shows that the
         // row's arrival did not open it. The sum still grows, from 20 to 25.
         controller.SetExpanded(FindGroup(controller, "Astana"), false);
         rows.AppendRecord({7, "astana", 1, 5});
     },
     {"row in (null)/1", "row moved (null)/1 > Astana/2"},
     {"(null) (1) 40", "  #4", "Almaty (3) 100", "  #1", "  #3", "  #6", "+Astana (3) 25", "  #2", "  #5",
      "  #7"}},
    {"a row being inserted counts in its group's sum once posted",
     [](TdxMemData &rows, TDataController &controller) {
         rows.Append();
         rows.FieldByName(u"ID").SetValue(8);
         rows.FieldByName(u"AMOUNT").SetValue(7);
         // The pending row already stands in the empty group but its 7 is not in the sum, which
         // stays 40. Once posted under Astana it counts there: 20 + 7 = 27.
         EXPECT_EQ(controller.GroupSummaryValue(controller.Group(0), 0), QVariant(40.0));
         rows.FieldByName(u"REGION").SetValue("Astana");
         rows.Post();
     },
     {"row in (null)/1", "row moved (null)/1 > Astana/2"},
     {"(null) (1) 40", "  #4", "Almaty (3) 100", "  #1", "  #3", "  #6", "Astana (3) 27", "  #2", "  #5",
      "  #8"}},
    {"expansion survives a sort, a refilter and a row moving in",
     [](TdxMemData &rows, TDataController &controller) {
         // Sorted by descending amount and without row 3, Almaty holds rows 6 and 1 with 60 and
         // 10. Row 2 with its 20 belongs between them, which gives index 1 in the notice and 60 +
         // 20 + 10 = 90 as the sum.
         controller.SetExpanded(FindGroup(controller, "Almaty"), false);
         controller.SetSortFields({{"AMOUNT", true}});
         controller.SetFilter([](const TdxMemData &data, int row) {
             return data.RowText(row, data.FieldByName(u"ID")) != "3";
         });
         EditRow(rows, 2, "REGION", "Almaty");
     },
     {"row moved Astana/0 > Almaty/1"},
     {"(null) (1) 40", "  #4", "+Almaty (3) 90", "  #6", "  #2", "  #1", "Astana (1)", "  #5"}},
};

TEST(DataControllerGroups, EditsMoveRowsAndGroupsComeAndGo)
{
    for (const TOperationCase &c : OperationCases) {
        SCOPED_TRACE(c.Name);
        TdxMemData rows;
        FillRows(rows);
        TDataSetModel model(&rows);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The controller belongs to the model, so the model and the mirror listen to the same
        // notices and can be compared with the controller after one operation.
        TDataController &controller = model.Controller();
        controller.AddGroupSummary("AMOUNT", skSum);
        controller.SetGroupFields({"REGION"});
        // Made once the grouping stands, so that the log holds what the operation causes and not
        // the building of the groups.
        TGroupMirror mirror(controller);
        c.Operation(rows, controller);
        EXPECT_EQ(mirror.Take(), c.Told);
        EXPECT_EQ(Dump(controller), c.Expected);
        mirror.ExpectSameAsController();
        ExpectModelMatches(model);
    }
}

// A view hears a row going to another group as a move between the two
// group items, the group's new sum as a change of its item, nothing more.
TEST(DataControllerGroups, TheModelTellsAMoveBetweenGroupsAsAMove)
{
    TdxMemData rows;
    FillRows(rows);
    TDataSetModel model(&rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.Controller().AddGroupSummary("AMOUNT", skSum);
    model.Controller().SetGroupFields({"REGION"});
    // A persistent index follows its row through a move. Told as a removal and an insertion
    // instead, the row would leave this index invalid, and the checks of its parent at the end
    // would fail.
    const QPersistentModelIndex moving = model.IndexOfRow(4); // #5, under "Astana"
    QStringList told;
    // The first column holds the hidden record number, a group's caption.
    auto name = [&](const QModelIndex &index) { return index.siblingAtColumn(0).data().toString(); };
    QObject::connect(
        &model, &QAbstractItemModel::rowsMoved,
        [&](const QModelIndex &from, int first, int, const QModelIndex &to, int row) {
            // The signal comes after the move, so the captions read here already carry the new
            // counts, Astana (1) and Almaty (4), while the indexes are the ones the move was
            // announced with.
            told << QString("moved %1/%2 > %3/%4").arg(name(from)).arg(first).arg(name(to)).arg(row);
        });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from) {
        told << "changed " + (model.GroupOf(from) ? name(from) : from.data().toString());
    });
    // These four signals are recorded so that a coarser way of telling the same edit breaks the
    // exact comparison below.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { told << "reset"; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { told << "layout"; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { told << "inserted"; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { told << "removed"; });
    EditRow(rows, 5, "REGION", "Almaty");
    // The typed cell, the move, both groups' new counts and sums, the row.
    EXPECT_EQ(told, QStringList({"changed Almaty", "moved REGION: Astana (1)/1 > REGION: Almaty (4)/2",
                                 "changed REGION: Almaty (4)", "changed REGION: Astana (1)", "changed 5"}))
        << told.join(" | ").toStdString();
    EXPECT_EQ(moving.parent().data().toString(), "REGION: Almaty (4)");
    // The edit changed the row's region, not its place in the data set, so the row number is still
    // 4.
    EXPECT_EQ(model.RowOf(moving), 4);
    // Column 4 is AMOUNT, after the hidden record number, ID, REGION and KIND. The row that moved
    // in has no amount, so the sum stays 10 + 30 + 60.
    EXPECT_EQ(model.index(1, 4).data().toString(), "100.00"); // the group's sum under its column
    ExpectModelMatches(model);
}

TEST(DataControllerGroups, RegroupingByOtherFieldsForgetsExpansion)
{
    TdxMemData rows;
    FillRows(rows);
    TDataController controller;
    controller.SetDataSet(&rows);
    controller.SetGroupFields({"REGION"});
    controller.SetAllExpanded(false);
    controller.SetGroupFields({"REGION", "KIND"});
    // Under the old fields this group was closed; a new list of fields starts with its groups
    // open.
    EXPECT_TRUE(controller.Group(0)->Expanded());
    controller.SetAllExpanded(false);
    // The refilter here leaves the grouping fields alone, so both levels must stay closed through
    // it, the outer group Almaty and its inner group for kind 2.
    rows.Refilter();
    EXPECT_FALSE(controller.Group(1)->Expanded());
    EXPECT_FALSE(controller.Group(1)->Child(1)->Expanded());
    controller.SetGroupFields({});
    EXPECT_EQ(controller.GroupCount(), 0);
    EXPECT_EQ(controller.RowCount(), 6);
}

// The groups a recount gives: the shown rows sorted by the grouping fields
// then the sort, cut where a grouping key changes.
struct TExpectedGroup {
    int Level;
    std::vector<int> Rows;
};

QString FoldedKey(const TdxMemData &rows, int row, const TField &field)
{
    QString text = rows.RowText(row, field);
    for (QChar &c : text)
        c = FoldCase(c);
    return text;
}

// Orders two rows as the controller is expected to: a row without a value comes first and two such
// rows are equal. Numbers are compared as numbers, since as text "10" would come before "9". Other
// values are compared by folded text, so "Юг" and "юг" are equal and fall into one group.
int CompareField(const TdxMemData &rows, const TField &field, int a, int b)
{
    const bool nullA = rows.RowIsNull(a, field), nullB = rows.RowIsNull(b, field);
    if (nullA || nullB)
        return nullA == nullB ? 0 : nullA ? -1 : 1;
    if (field.IsNumeric()) {
        const double x = rows.RowFloat(a, field), y = rows.RowFloat(b, field);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const QString x = FoldedKey(rows, a, field), y = FoldedKey(rows, b, field);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Flat groups: each shown group's item, then its inner groups or rows, a
// closed group's left out; rows and headings found back from each other.
void ExpectFlatListMatches(const TDataSetModel &model, TDataSetModel::TFlatFooters footers)
{
    const TDataController &controller = model.Controller();
    // The list row expected next. Both lambdas advance it, a heading, a data row and a footer each
    // taking one, so any item too many or too few shows at the next comparison.
    int at = 0;
    // Declared ahead because the two lambdas call each other: one walks a group's contents, the
    // other adds the footer after them.
    std::function<void(const TDataGroup *)> walkWithFooter;
    std::function<void(const TDataGroup *)> walk = [&](const TDataGroup *group) {
        ASSERT_LT(at, model.rowCount());
        ASSERT_EQ(model.GroupOf(model.index(at, 0)), group) << at;
        ASSERT_EQ(model.IndexOfGroup(group).row(), at);
        ++at;
        // A closed group gives its heading and nothing below it; the counter already stands on the
        // row after the heading.
        if (!group->Expanded())
            return;
        for (int i = 0; i < group->ChildCount(); ++i)
            walkWithFooter(group->Child(i));
        if (group->ChildCount())
            return;
        for (int i = 0; i < group->RowCount(); ++i, ++at) {
            const int row = controller.DataRow(controller.GroupStart(group) + i);
            ASSERT_EQ(model.RowOf(model.index(at, 1)), row) << at;
            ASSERT_EQ(model.IndexOfRow(row).row(), at);
        }
    };
    walkWithFooter = [&](const TDataGroup *group) {
        walk(group);
        // A footer follows the whole contents of its group, inner footers included. With ffAlways
        // a closed group takes two rows, heading and footer; with ffWhenExpanded it takes one.
        if (footers == TDataSetModel::ffAlways || (footers == TDataSetModel::ffWhenExpanded && group->Expanded())) {
            ASSERT_EQ(model.FooterGroupOf(model.index(at, 0)), group) << at;
            ++at;
        }
    };
    for (int i = 0; i < controller.GroupCount(); ++i)
        walkWithFooter(controller.Group(i));
    // Rows left over at the end of the list would not be met by the walk, so the total is compared
    // too.
    EXPECT_EQ(at, model.rowCount());
}

void RandomEdits(bool flat, TDataSetModel::TFlatFooters footers = TDataSetModel::ffNone)
{
    TdxMemData rows;
    rows.CreateField("REGION", ftString, 12);
    rows.CreateField("KIND", ftInteger);
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    // The fixed seed gives the same steps in each run, so a failing step number can be reached
    // again.
    QRandomGenerator random(20261215);
    // Two pairs differ in case alone, so that rows of differing text share a group.
    const QStringList regions = {"Юг", "юг", "Север", "alpha", "Alpha", "b"};
    auto randomRegion = [&]() -> QVariant {
        return random.bounded(7) == 0 ? QVariant() : QVariant(regions[int(random.bounded(regions.size()))]);
    };
    auto randomKind = [&]() -> QVariant {
        return random.bounded(6) == 0 ? QVariant() : QVariant(int(random.bounded(3)));
    };
    auto randomAmount = [&]() -> QVariant {
        // Amounts are quarters from -100 to 399.75, which a double holds exactly. The filter limit
        // of 300 below therefore hides some rows and keeps others.
        return random.bounded(6) == 0 ? QVariant() : QVariant(double(random.bounded(2000)) / 4 - 100);
    };
    for (int i = 0; i < 120; ++i)
        rows.AppendRecord({randomRegion(), randomKind(), randomAmount()});

    TDataSetModel model(&rows);
    model.SetFlatGroups(flat);
    model.SetFlatFooters(footers);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TDataController &controller = model.Controller();
    // The order matters: check() asks for the sums by their index here, from 0 for the sum to 4
    // for the average.
    const TSummaryKind kinds[] = {skSum, skMin, skMax, skCount, skAverage};
    for (const TSummaryKind kind : kinds)
        controller.AddGroupSummary("AMOUNT", kind);
    controller.SetGroupFields({"REGION", "KIND"});
    TGroupMirror mirror(controller);
    bool filtered = false;
    const TDataController::TRowFilter filter = [](const TdxMemData &data, int row) {
        const TField &amount = data.FieldByName(u"AMOUNT");
        // Rows without an amount pass the filter, so empty values stay in the groups while it is
        // on.
        return data.RowIsNull(row, amount) || data.RowFloat(row, amount) < 300;
    };
    const std::vector<std::vector<TDataController::TSortField>> sorts = {
        {}, {{"AMOUNT", false}}, {{"AMOUNT", true}, {"REGION", true}}};
    // The test's own note of the sort now set, which check() needs for its recount; it must change
    // together with the controller's.
    std::vector<TDataController::TSortField> sort;

    auto check = [&](int step) {
        SCOPED_TRACE(step);
        const TField &region = rows.FieldByName(u"REGION"), &kind = rows.FieldByName(u"KIND"),
                     &amount = rows.FieldByName(u"AMOUNT");
        bool regionDescending = false;
        // A grouped column in the sort turns the order of its groups. KIND is in none of the
        // sorts, so the inner groups are taken as ascending.
        for (const auto &key : sort)
            if (key.FieldName == "REGION")
                regionDescending = key.Descending;
        std::vector<int> shown;
        for (int row = 0; row < rows.RowCount(); ++row)
            if (!filtered || filter(rows, row))
                shown.push_back(row);
        // The recount sorts by region, then kind, then amount if the sort names it. The sort is
        // stable and starts from ascending row numbers, so rows equal in these keys must appear in
        // the data set's order.
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            if (const int order = CompareField(rows, region, a, b))
                return regionDescending ? order > 0 : order < 0;
            if (const int order = CompareField(rows, kind, a, b))
                return order < 0;
            for (const auto &key : sort)
                if (key.FieldName == "AMOUNT")
                    if (const int order = CompareField(rows, amount, a, b))
                        return key.Descending ? order > 0 : order < 0;
            return false;
        });
        ASSERT_EQ(controller.RowCount(), int(shown.size()));
        for (size_t p = 0; p < shown.size(); ++p)
            ASSERT_EQ(controller.DataRow(int(p)), shown[p]) << p;
        // Walk the tree beside the recounted order.
        size_t at = 0;
        std::function<void(const TDataGroup *)> walk = [&](const TDataGroup *group) {
            const int start = controller.GroupStart(group);
            // The counter moves forward in innermost groups alone, so an outer group and its first
            // inner group both start at the same position.
            ASSERT_EQ(start, int(at));
            const std::vector<int> members(shown.begin() + std::ptrdiff_t(at),
                                           shown.begin() + std::ptrdiff_t(at) + group->RowCount());
            const TField &field = group->Level() == 0 ? region : kind;
            for (const int row : members) {
                ASSERT_EQ(CompareField(rows, field, row, members.front()), 0);
                ASSERT_EQ(controller.GroupOfRow(row)->Level(), 1);
            }
            // The group ends where the key changes.
            if (at + members.size() < shown.size() && group->Level() == 1) {
                const int next = shown[at + members.size()];
                ASSERT_TRUE(CompareField(rows, region, next, members.front()) != 0
                            || CompareField(rows, kind, next, members.front()) != 0);
            }
            double sum = 0, low = 0, high = 0;
            int values = 0;
            for (const int row : members) {
                // Empty amounts count neither for the sum, the least and greatest value nor the
                // average; the count below is still the number of rows.
                if (rows.RowIsNull(row, amount))
                    continue;
                const double value = rows.RowFloat(row, amount);
                low = values ? std::min(low, value) : value;
                high = values ? std::max(high, value) : value;
                sum += value;
                ++values;
            }
            EXPECT_NEAR(controller.GroupSummaryValue(group, 0).toDouble(), sum, 1e-6);
            // The least and greatest are amounts taken from the rows and must match exactly. A
            // group with no amount must give an empty value here, not the 0 these variables start
            // with.
            EXPECT_EQ(controller.GroupSummaryValue(group, 1), values ? QVariant(low) : QVariant());
            EXPECT_EQ(controller.GroupSummaryValue(group, 2), values ? QVariant(high) : QVariant());
            EXPECT_EQ(controller.GroupSummaryValue(group, 3).toInt(), group->RowCount());
            if (values) {
                EXPECT_NEAR(controller.GroupSummaryValue(group, 4).toDouble(), sum / values, 1e-6);
            }
            // A group that lost its last row must be gone, not stay with a count of zero.
            ASSERT_GT(group->RowCount(), 0);
            if (!group->ChildCount()) {
                for (const int row : members)
                    ASSERT_EQ(controller.GroupOfRow(row), group);
                at += members.size();
                return;
            }
            int inside = 0;
            for (int i = 0; i < group->ChildCount(); ++i) {
                ASSERT_EQ(controller.GroupIndex(group->Child(i)), i);
                inside += group->Child(i)->RowCount();
                walk(group->Child(i));
            }
            ASSERT_EQ(inside, group->RowCount());
        };
        for (int i = 0; i < controller.GroupCount(); ++i)
            walk(controller.Group(i));
        ASSERT_EQ(at, shown.size());
        mirror.ExpectSameAsController();
        if (flat)
            ExpectFlatListMatches(model, footers);
        else
            ExpectModelMatches(model);
    };

    // The first layout is checked before any edit; -1 marks it in the trace.
    check(-1);
    for (int step = 0; step < 1200; ++step) {
        switch (random.bounded(10)) {
        case 0:
            rows.AppendRecord({randomRegion(), randomKind(), randomAmount()});
            break;
        case 1: // inserted where the data set stands, filled while pending
            // KIND stays empty in these rows. While pending, the row stands in a group its values
            // may not belong to, and posting has to put it right.
            rows.Insert();
            rows.FieldByName(u"REGION").SetValue(randomRegion());
            rows.FieldByName(u"AMOUNT").SetValue(randomAmount());
            rows.Post();
            break;
        case 2:
        case 3:
            if (rows.IsEmpty())
                break;
            // Record numbers start at 1, while the random number starts at 0.
            rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
            rows.Edit();
            switch (random.bounded(3)) {
            case 0:
                rows.FieldByName(u"REGION").SetValue(randomRegion());
                break;
            case 1:
                rows.FieldByName(u"KIND").SetValue(randomKind());
                break;
            default:
                rows.FieldByName(u"AMOUNT").SetValue(randomAmount());
            }
            // About one edit in five is given up after its value was set, so the tree and sums
            // must also come back to the old value.
            if (random.bounded(5) == 0)
                rows.Cancel();
            else
                rows.Post();
            break;
        case 4:
            // Deletions stop at 30 records, which keeps enough rows for several groups.
            if (!rows.IsEmpty() && rows.RecordCount() > 30) {
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
                rows.Delete();
            }
            break;
        case 5:
            // An appended row that is cancelled must leave no trace, neither itself nor a group or
            // a sum.
            rows.Append();
            rows.FieldByName(u"REGION").SetValue(randomRegion());
            rows.Cancel();
            break;
        case 6:
            // A new sort or filter lays everything out again and reloads the mirror. Kept to one
            // in eight of its turns, it leaves long runs of single edits between, which is where
            // kept state can drift.
            if (random.bounded(8) == 0) {
                sort = sorts[size_t(random.bounded(int(sorts.size())))];
                controller.SetSortFields(sort);
            }
            break;
        case 7:
            if (random.bounded(8) == 0) {
                filtered = !filtered;
                controller.SetFilter(filtered ? filter : nullptr);
            }
            break;
        case 8: { // a few edits while the views hear nothing
            // The guard ends with this block, before check() runs, so the views have been told of
            // the edits by the time they are compared.
            const TQuietDataSet quiet(rows);
            for (int i = 0; i < 3 && !rows.IsEmpty(); ++i) {
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
                rows.Edit();
                rows.FieldByName(u"AMOUNT").SetValue(randomAmount());
                rows.FieldByName(u"KIND").SetValue(randomKind());
                rows.Post();
            }
            break;
        }
        case 9:
            if (controller.GroupCount()) {
                const TDataGroup *group = controller.Group(int(random.bounded(controller.GroupCount())));
                // A flat list also opens and closes inner groups, under open and closed ones.
                if (flat && random.bounded(2))
                    group = group->Child(int(random.bounded(group->ChildCount())));
                controller.SetExpanded(group, random.bounded(2));
            }
            break;
        }
        check(step);
        // A failed ASSERT inside check() leaves only that lambda, so the loop must stop by itself.
        // Going on would bury the first failure under those that follow from it.
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(DataControllerGroups, TreeAndSumsMatchARecountAfterRandomEdits)
{
    RandomEdits(false);
}

TEST(DataControllerGroups, FlatGroupsMatchTheTreeAfterRandomEdits)
{
    for (const auto footers : {TDataSetModel::ffNone, TDataSetModel::ffWhenExpanded, TDataSetModel::ffAlways}) {
        SCOPED_TRACE(int(footers));
        RandomEdits(true, footers);
    }
}

} // namespace

namespace {

struct TDistinctCase {
    const char *Field;
    QStringList Texts;
    bool HasEmpty;
};

// A header filter lists each text once, as the field sorts (case folded,
// numbers as numbers, equal weights in the order shown), the empty value
// apart; hidden rows give nothing.
TEST(DataControllerGroups, DistinctTextsOfAFieldOverTheShownRows)
{
    const TDistinctCase cases[] = {
        {"REGION", {"Almaty", "almaty", "Astana"}, true}, // texts as shown, though one group
        {"KIND", {"1", "2"}, false},
        {"AMOUNT", {"10", "20", "30", "40", "60"}, true},
        {"NOSUCH", {}, false},
    };
    TdxMemData rows;
    FillRows(rows);
    // This row is hidden by the filter set below. If hidden rows counted, it would add "astana",
    // "10" and "5" to the lists.
    rows.AppendRecord({7, "astana", 10, 5});
    TDataController controller;
    controller.SetDataSet(&rows);
    controller.SetFilter(
        [](const TdxMemData &data, int row) { return data.RowText(row, data.FieldByName(u"ID")) != "7"; });
    for (const TDistinctCase &c : cases) {
        SCOPED_TRACE(c.Field);
        // Starts as the opposite of what is expected, so the call must write it in both cases,
        // also for the field that does not exist.
        bool hasEmpty = !c.HasEmpty;
        EXPECT_EQ(controller.DistinctTexts(c.Field, &hasEmpty), c.Texts);
        EXPECT_EQ(hasEmpty, c.HasEmpty);
    }

    // A filtered field still lists what its own filter hides, within what
    // the other fields' filters let through.
    controller.SetValueFilter("REGION", {"Astana"}, false);
    // Each field is listed over the rows the other field's filter lets through. KIND comes from
    // the Astana rows 2 and 5, hence 1 and 2. REGION comes from rows 2, 3 and 6, and the empty
    // region is missing as row 4 has kind 1. AMOUNT stands under both filters, which leave row 2
    // and its 20.
    controller.SetValueFilter("KIND", {"2"}, false);
    const TDistinctCase filtered[] = {
        {"REGION", {"Almaty", "almaty", "Astana"}, false},
        {"KIND", {"1", "2"}, false},
        {"AMOUNT", {"20"}, false},
    };
    for (const TDistinctCase &c : filtered) {
        SCOPED_TRACE(std::string("filtered ") + c.Field);
        bool hasEmpty = true;
        EXPECT_EQ(controller.DistinctTexts(c.Field, &hasEmpty), c.Texts);
        EXPECT_EQ(hasEmpty, c.HasEmpty);
    }
}

} // namespace

namespace {

struct TValueFilterCase {
    const char *Name;
    std::function<void(TDataController &)> Set;
    std::vector<int> Ids; // shown, in order
    // The filter in words, as ValueFilterText gives it, in Russian.
    QString Words;
};

const TValueFilterCase ValueFilterCases[] = {
    {"one field, two values",
     [](TDataController &c) {
         // The texts are matched exactly, unlike in grouping: "almaty" lets row 3 through but not
         // rows 1 and 6, which say "Almaty".
         c.SetValueFilter("REGION", {"Astana", "almaty"}, false);
     },
     {2, 3, 5},
     "(REGION = Astana или almaty)"},
    {"the empty value",
     [](TDataController &c) { c.SetValueFilter("REGION", {}, true); },
     {4},
     "(REGION = (Пустые))"},
    {"two fields hold both",
     [](TDataController &c) {
         // The last argument lets empty values through beside the listed texts. REGION passes rows
         // 1, 4 and 6, KIND passes 1, 4 and 5, and the rows in both are 1 and 4.
         c.SetValueFilter("REGION", {"Almaty"}, true);
         c.SetValueFilter("KIND", {"1"}, false);
     },
     {1, 4},
     "(REGION = Almaty или (Пустые)) и (KIND = 1)"},
    {"a field's filter taken away",
     [](TDataController &c) {
         c.SetValueFilter("REGION", {"Almaty"}, false);
         c.SetValueFilter("KIND", {"2"}, false);
         // No texts and no empty value take the field's filter away; they do not hide every row.
         // What remains is KIND = 2 with rows 2, 3 and 6.
         c.SetValueFilter("REGION", {}, false);
     },
     {2, 3, 6},
     "(KIND = 2)"},
    {"all cleared",
     [](TDataController &c) {
         c.SetValueFilter("KIND", {"2"}, false);
         c.ClearValueFilters();
     },
     {1, 2, 3, 4, 5, 6},
     ""},
};

// The header filters hide rows from the view only: the data set keeps every
// row, so that what it saves still holds the hidden ones.
TEST(DataControllerGroups, HeaderFiltersHideRowsFromTheViewOnly)
{
    for (const TValueFilterCase &c : ValueFilterCases) {
        SCOPED_TRACE(c.Name);
        TdxMemData rows;
        FillRows(rows);
        TDataSetModel model(&rows);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        c.Set(model.Controller());
        std::vector<int> ids;
        for (int position = 0; position < model.Controller().RowCount(); ++position)
            ids.push_back(
                rows.RowText(model.Controller().DataRow(position), rows.FieldByName(u"ID")).toInt());
        EXPECT_EQ(ids, c.Ids);
        EXPECT_EQ(model.Controller().ValueFilterText(), c.Words);
        // The count and the filter flag are the data set's own, and the header filters must leave
        // both as they were.
        EXPECT_EQ(rows.RecordCount(), 6);
        EXPECT_FALSE(rows.Filtered());
        TdxMemData saved;
        FillRows(saved);
        saved.LoadFromStream(rows.SaveToBytes());
        EXPECT_EQ(saved.RecordCount(), 6);
    }
}

} // namespace

namespace {

// A view's rows as a person reads them: each shown row's ID under the
// caption and count of its group, in the view's order. Values that fold
// alike share a group whose caption is the first row's that made it, which
// edits may have made another than a fresh layout's: captions are folded.
QStringList ShownRows(const TDataController &controller, const TdxMemData &rows)
{
    const auto folded = [](QString text) {
        for (QChar &c : text)
            c = FoldCase(c);
        return text;
    };
    const TField &id = rows.FieldByName(u"ID");
    QStringList shown;
    for (int position = 0; position < controller.RowCount(); ++position) {
        const int row = controller.DataRow(position);
        // Without grouping there is no group to ask, and the row is written with "-" and a count
        // of 0.
        const TDataGroup *group = controller.GroupOfRow(row);
        shown << QString("%1 (%2): %3")
                     .arg(group ? folded(group->DisplayText()) : QString("-"))
                     .arg(group ? group->RowCount() : 0)
                     .arg(rows.RowInteger(row, id));
    }
    return shown;
}

} // namespace

// A refilter takes the order and keys it kept from the last rebuild; after
// any edit, insertion or deletion in between, the view must still show what
// a controller laid out afresh shows.
TEST(DataControllerGroups, ARefilterShowsWhatAFreshLayoutShows)
{
    TdxMemData rows;
    rows.CreateField("ID", ftInteger);
    rows.CreateField("REGION", ftWideString, 20);
    rows.CreateField("NAME", ftString, 20);
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    QRandomGenerator random(20261215);
    const QStringList regions = {"Алматы", "алматы", "Астана", "Шымкент"};
    // Holds pairs that differ in case and words with "ё", so that the sort's keys for equal and
    // unusual letters are exercised too.
    const QStringList names = {"ёж", "Ёлка", "бета", "Бета", "alpha", "zeta", "эхо"};
    int nextId = 0;
    auto pick = [&](const QStringList &from) -> QVariant {
        return random.bounded(7) == 0 ? QVariant() : QVariant(from[int(random.bounded(from.size()))]);
    };
    // Gives the current record new values in the fields used by the grouping, the sort and both
    // filters. The ID is left alone, so a row can be followed through its edits.
    auto fill = [&] {
        rows.FieldByName(u"REGION").SetValue(pick(regions));
        rows.FieldByName(u"NAME").SetValue(pick(names));
        rows.FieldByName(u"AMOUNT").SetValue(double(random.bounded(100)));
    };
    for (int i = 0; i < 60; ++i)
        rows.AppendRecord({++nextId, pick(regions), pick(names), double(random.bounded(100))});
    // The data set's own filter: amounts under a limit that the steps move.
    double limit = 100;
    // The limit is captured by reference, so a step changes the filter by assigning the variable.
    // It takes effect for the rows when the data set is told to filter again.
    rows.OnFilterRecord = [&](TdxMemData &data, bool &accept) {
        accept = data.FieldByName(u"AMOUNT").AsFloat() < limit;
    };
    rows.SetFiltered(true);

    TDataSetModel model(&rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TDataController &controller = model.Controller();
    const std::vector<TDataController::TSortField> sort = {{"NAME", true}, {"AMOUNT", false}};
    controller.SetSortFields(sort);
    controller.SetGroupFields({"REGION"});
    bool ownFilter = false;
    // An empty function stands for no filter. The filter hides the exact text "бета"; "Бета" and
    // rows without a name still pass. The controller under test and the fresh one both get it from
    // here, so they work by the same rule.
    auto filter = [&]() -> TDataController::TRowFilter {
        if (!ownFilter)
            return {};
        return [](const TdxMemData &data, int row) {
            return data.RowIsNull(row, data.FieldByName(u"NAME"))
                   || data.RowText(row, data.FieldByName(u"NAME")) != QStringLiteral("бета");
        };
    };

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        switch (random.bounded(8)) {
        case 0:
            rows.Append();
            rows.FieldByName(u"ID").SetValue(++nextId);
            fill();
            rows.Post();
            break;
        case 1:
            if (!rows.IsEmpty()) {
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
                rows.Edit();
                fill();
                rows.Post();
            }
            break;
        case 2:
            // Deletions stop at 20 records shown by the count, so that the lists stay worth
            // comparing.
            if (rows.RecordCount() > 20) {
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
                rows.Delete();
            }
            break;
        case 3: { // edits the views hear of only once they are all done
            // The guard goes at the end of the block, before the comparison. Several rows have
            // then changed at once, so keys kept from the last layout may be out of date for more
            // than one row.
            const TQuietDataSet quiet(rows);
            for (int i = 0; i < 3 && !rows.IsEmpty(); ++i) {
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
                rows.Edit();
                fill();
                rows.Post();
            }
            break;
        }
        case 4:
            ownFilter = !ownFilter;
            controller.SetFilter(filter());
            break;
        default: // the data set's filter, as key strokes move it
            // Limits run from 0 to 109 and amounts from 0 to 99: at 0 no row passes, from 100 on
            // each one does, so the view is also emptied and filled again.
            limit = double(random.bounded(110));
            if (random.bounded(3) == 0)
                rows.SetFiltered(!rows.Filtered());
            else
                rows.Refilter();
            break;
        }
        // Made anew for each step, so it has no order or keys from earlier ones. It gets its sort,
        // groups and filter before the data set and lays out the rows as they are now.
        TDataController fresh;
        fresh.SetSortFields(sort);
        fresh.SetGroupFields({"REGION"});
        fresh.SetFilter(filter());
        fresh.SetDataSet(&rows);
        ASSERT_EQ(ShownRows(controller, rows), ShownRows(fresh, rows));
        ASSERT_EQ(controller.GroupCount(), fresh.GroupCount());
        // The focused place must agree as well, since a view can show the right rows and still
        // point at the wrong one.
        ASSERT_EQ(controller.FocusedPosition(), fresh.FocusedPosition());
        // The model shows the groups as a tree, so its top level has one row for each group.
        ASSERT_EQ(model.rowCount(), fresh.GroupCount());
    }
}
