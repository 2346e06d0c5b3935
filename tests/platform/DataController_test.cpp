// The data controller and the item model over it, checked by Qt's model
// tester: the order of the notices each data set operation gives, and the
// order and sums against a plain recount after random edits.
#include "DataSetModel.h"
#include "DataSource.h"

#include "Printers.h"
#include "TextUtils.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

using namespace vorn;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out an event added
// later; until it is named here, it logs as "?". These short names are the ones the expected lists
// below spell out, as in "ds:State" for deUpdateState, so changing one means changing those lists
// too.
const char *EventName(TDataEvent event)
{
    switch (event) {
    case deFieldChange:
        return "FieldChange";
    case deRecordChange:
        return "RecordChange";
    case deDataSetChange:
        return "DataSetChange";
    case deDataSetScroll:
        return "Scroll";
    case deLayoutChange:
        return "Layout";
    case deUpdateState:
        return "State";
    case deRowInserted:
        return "Inserted";
    case deRowDeleted:
        return "Deleted";
    case deRowDeleting:
        return "Deleting";
    }
    return "?";
}

// What the data set, a field and the model tell, in the order they tell it.
class TNoticeLog {
public:
    // Qt calls directly connected slots in the order they were connected, so whether the log or
    // the model was connected to the data set first decides which of them comes first in the
    // entries. TWatched connects the log first; the master and detail test connects the model
    // first.
    TNoticeLog(TdxMemData &dataSet, TDataSetModel &model)
    {
        QObject::connect(&dataSet, &TdxMemData::DataEvent, [this, &dataSet](TDataEvent event, int info) {
            QString entry = QStringLiteral("ds:") + EventName(event);
            // What info means depends on the event: a field's index for a field change, a row
            // number for the record, scroll, insert and delete events. Layout and state notices
            // add nothing to their names.
            if (event == deFieldChange)
                entry += u':' + dataSet.Fields(info).FieldName();
            else if (event == deRecordChange || event == deDataSetScroll || event == deRowInserted
                     || event == deRowDeleted || event == deRowDeleting)
                entry += u':' + QString::number(info);
            else if (event == deDataSetChange)
                entry += u'@' + QString::number(dataSet.CurrentRow());
            Add(entry);
        });
        // The field is looked up with a pointer test because not every logged data set has an
        // AMOUNT; the detail rows in the master scroll test have none. OnChange is a separate path
        // from DataEvent: the expected lists show it running at once even while the data set holds
        // its notices back.
        if (TField *amount = dataSet.FindField(u"AMOUNT"))
            amount->OnChange = [this](TField &field) { Add("field:" + field.FieldName()); };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first) {
            Add(QString("model:inserted %1").arg(first));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first) {
            Add(QString("model:removed %1").arg(first));
        });
        // Qt gives the destination as the row the moved one is put before, counted before the
        // move. For a move up, such as "3>0", that is also the final position; for a move down it
        // would be one more than the final position.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                             Add(QString("model:moved %1>%2").arg(from).arg(to));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             // One cell is logged as row:column and a span as row:first-last,
                             // taking the row from the top left index only. Model columns stand
                             // one past the field index: AMOUNT is field 2 and shows as "0:3", and
                             // a whole row of the three fields shows as "0:0-3".
                             Add(from.column() == to.column()
                                     ? QString("model:changed %1:%2").arg(from.row()).arg(from.column())
                                     : QString("model:changed %1:%2-%3")
                                           .arg(from.row())
                                           .arg(from.column())
                                           .arg(to.column()));
                         });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { Add("model:layout"); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { Add("model:reset"); });
        QObject::connect(&model, &TDataSetModel::CurrentRowChanged,
                         [this](int row) { Add(QString("model:current %1").arg(row)); });
    }

    // Entries outside Take are dropped, so filling, sorting and the Before step of a case leave no
    // trace in the expected lists.
    void Add(const QString &entry)
    {
        if (FOn)
            FEntries << entry;
    }
    // Clears what an earlier call left, records only while the operation runs and returns a copy
    // of the entries. Guards made inside the operation are destroyed before it returns, so the
    // notices they release are still recorded.
    QStringList Take(const std::function<void()> &operation)
    {
        FEntries.clear();
        FOn = true;
        operation();
        FOn = false;
        return FEntries;
    }

private:
    bool FOn = false;
    QStringList FEntries;
};

// Five rows; shown sorted by NAME they stand alpha, bravo, Charlie, delta,
// echo (data set rows 1, 3, 2, 0, 4).
void FillRows(TdxMemData &rows)
{
    rows.CreateField("ID", ftInteger);
    rows.CreateField("NAME", ftString, 20);
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    // The fourth row has no amount, so the rows hold one null beside the numbers.
    const QList<QVariantList> values = {
        {1, "delta", 10}, {2, "alpha", 20}, {3, "Charlie", 30}, {4, "bravo", QVariant()}, {5, "echo", 50}};
    for (const auto &row : values)
        rows.AppendRecord(row);
    // Appending leaves the cursor on the last row. The cases count on starting at data set row 0,
    // "delta".
    rows.First();
}

// Rows, a model over them under Qt's model tester, and a log of both.
struct TWatched {
    // The members are built first, in the order declared, and the model gets its data set only
    // here. The log is by then connected to the data set, so each "ds:" entry stands before the
    // "model:" entries it leads to. Passing the data set to the model's constructor instead would
    // turn that order round.
    TWatched() { Model.SetDataSet(&Rows); }
    TdxMemData Rows;
    // A member only so that the filling runs at the right moment: after Rows exists and before Log
    // looks for the AMOUNT field. The comma expression turns the void call into a value that can
    // initialise it.
    bool Filled = (FillRows(Rows), true);
    TDataSetModel Model;
    QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TNoticeLog Log{Rows, Model};
};

// Operation is the only part that is logged, and Expected must match its entries exactly, in
// number and order. With Sorted set, the view is sorted by NAME ascending before Before runs.
struct TNoticeCase {
    const char *Name;
    bool Sorted;
    std::function<void(TdxMemData &)> Before; // not logged
    std::function<void(TdxMemData &, TDataSetModel &)> Operation;
    QStringList Expected;
};

const TNoticeCase NoticeCases[] = {
    {"an edited cell, then the posted row",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // Typing reports one cell, 0:3, and posting reports the whole row, 0:0-3. The field's own
         // OnChange comes after the data set's notice and the model's answer to it. Edit and Post
         // each add a state notice.
         rows.Edit();
         rows.FieldByName(u"AMOUNT").SetAsFloat(11);
         rows.Post();
     },
     {"ds:State", "ds:FieldChange:AMOUNT", "model:changed 0:3", "field:AMOUNT", "ds:State",
      "ds:RecordChange:0", "model:changed 0:0-3"}},
    {"a sort is a layout change",
     false,
     nullptr,
     [](TdxMemData &, TDataSetModel &model) {
         model.Controller().SetSortFields({{"NAME", false}});
     },
     {"model:layout"}},
    {"an edit that moves a sorted row",
     true,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) { // "delta" becomes "a"
         // "delta" is shown at position 3. Typing changes the cell where it stands, 3:2, and only
         // Post moves the row to 0, ahead of "alpha". The row's change is then told at its new
         // position, after the move.
         rows.Edit();
         rows.FieldByName(u"NAME").SetAsString("a");
         rows.Post();
     },
     {"ds:State", "ds:FieldChange:NAME", "model:changed 3:2", "ds:State", "ds:RecordChange:0",
      "model:moved 3>0", "model:changed 0:0-3"}},
    {"an appended row stands last until posted into its place",
     true,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // The new record is data set row 5 and is shown at position 5, though "aardvark" sorts
         // before "alpha". The typed cell is therefore reported at 5:2, and the move 5>0 comes
         // only with Post.
         rows.Append();
         rows.FieldByName(u"NAME").SetAsString("aardvark");
         rows.Post();
     },
     {"ds:State", "ds:Inserted:5", "model:inserted 5", "model:current 5", "ds:FieldChange:NAME",
      "model:changed 5:2", "ds:State", "ds:RecordChange:5", "model:moved 5>0", "model:changed 0:0-3"}},
    {"a row inserted into a sorted view stands before the row it was inserted at",
     true,
     [](TdxMemData &rows) { rows.Next(); }, // "alpha", shown first
     [](TdxMemData &rows, TDataSetModel &) {
         // The new record takes data set row 1 from "alpha" and is shown in its place at position
         // 0. "model:current 1" therefore carries a data set row, not a view position. On Cancel
         // the model drops its row on the Deleting notice, before the data set says Deleted.
         rows.Insert();
         rows.Cancel();
     },
     {"ds:State", "ds:Inserted:1", "model:inserted 0", "model:current 1", "ds:Deleting:1", "model:removed 0",
      "ds:State", "ds:Deleted:1", "model:current 1"}},
    {"a deleted row",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) { rows.Delete(); },
     {"ds:Deleting:0", "model:removed 0", "ds:Deleted:0", "model:current 0"}},
    {"a refilter moves the current row before it tells",
     false,
     [](TdxMemData &rows) {
         // A rule that accepts every row is put in place first, so that the logged part changes
         // only the rule and calls Refilter.
         rows.OnFilterRecord = [](TdxMemData &, bool &accept) { accept = true; };
         rows.SetFiltered(true);
         rows.SetRecNo(3); // "Charlie"
     },
     [](TdxMemData &rows, TDataSetModel &) {
         // Record number 3 was data set row 2. With "alpha" filtered out, "Charlie" becomes the
         // second row left, so both the notice and the model give row 1.
         rows.OnFilterRecord = [](TdxMemData &data, bool &accept) {
             accept = data.FieldByName(u"NAME").AsString() != "alpha";
         };
         rows.Refilter();
     },
     {"ds:DataSetChange@1", "model:reset", "model:current 1"}},
    {"a scroll while controls are off stays a scroll",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // The guard has to be a named variable: it holds the notices back until the end of the
         // scope, where a temporary would let go at once. The cursor goes 0, 1, 2, 1, and only the
         // final place is told.
         const TQuietDataSet quiet(rows);
         rows.Next();
         rows.Next();
         rows.Prior();
     },
     {"ds:Scroll:1", "model:current 1"}},
    {"a walk under a kept place tells nothing",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // When the guard goes out of scope the cursor is back at row 0. The whole walk leaves
         // just that one scroll notice, naming the row it started from.
         const TKeptPlace kept(rows);
         for (rows.First(); !rows.Eof(); rows.Next())
             ;
     },
     {"ds:Scroll:0", "model:current 0"}},
    {"edits while controls are off stay cell changes",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // OnChange runs during the loop, which puts both "field:AMOUNT" entries first. The rest
         // waits for the guard: one state notice for all the edits and posts, a record change for
         // each of the two rows, then a scroll to row 2, where the last Next left the cursor.
         const TQuietDataSet quiet(rows);
         for (int i = 0; i < 2; ++i) {
             rows.Edit();
             rows.FieldByName(u"AMOUNT").SetAsFloat(100 + i);
             rows.Post();
             rows.Next();
         }
     },
     {"field:AMOUNT", "field:AMOUNT", "ds:State", "ds:RecordChange:0", "model:changed 0:0-3",
      "ds:RecordChange:1", "model:changed 1:0-3", "ds:Scroll:2", "model:current 2"}},
    {"rows appended while controls are off are one reset",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // The new rows are data set rows 5 and 6. Unlike edits, they are not told row by row: a
         // single data set change follows, with the cursor on row 6, and the model resets.
         const TQuietDataSet quiet(rows);
         rows.AppendRecord({6, "foxtrot", 60});
         rows.AppendRecord({7, "golf", 70});
     },
     {"field:AMOUNT", "field:AMOUNT", "ds:DataSetChange@6", "model:reset", "model:current 6"}},
    {"a reload is one reset",
     true,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) { rows.LoadFromStream(rows.SaveToBytes()); },
     {"ds:DataSetChange@0", "model:reset", "model:current 0"}},
    {"close and open",
     false,
     nullptr,
     [](TdxMemData &rows, TDataSetModel &) {
         // Both steps give a data set change with the current row at -1, so the data set has no
         // current row after reopening either.
         rows.Close();
         rows.Open();
     },
     {"ds:DataSetChange@-1", "model:reset", "model:current -1", "ds:DataSetChange@-1", "model:reset",
      "model:current -1"}},
};

TEST(DataController, EachOperationTellsExactlyWhatChangedInOrder)
{
    for (const TNoticeCase &c : NoticeCases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own rows, model and log, so no edit, filter or sort carries over into
        // the next one. The tester is set to Fatal, so a model that breaks Qt's rules stops the
        // run instead of only logging it.
        TWatched watched;
        if (c.Sorted)
            watched.Model.Controller().SetSortFields({{"NAME", false}});
        if (c.Before)
            c.Before(watched.Rows);
        EXPECT_EQ(watched.Log.Take([&] { c.Operation(watched.Rows, watched.Model); }), c.Expected);
    }
}

} // namespace

namespace {

// The rows a view sorted by the given fields and filtered by the given rule
// should show, worked out from scratch.
std::vector<int> Recount(const TdxMemData &rows, const std::vector<TDataController::TSortField> &sort,
                         const TDataController::TRowFilter &filter)
{
    // Filters first and sorts afterwards, reading the data set directly and using nothing of the
    // controller's order, so that an error there can't repeat itself in the expected result. An
    // empty filter keeps every row.
    std::vector<int> order;
    for (int row = 0; row < rows.RowCount(); ++row)
        if (!filter || filter(rows, row))
            order.push_back(row);
    // Keys are tried in turn and the first that differs decides. A null comes before any value,
    // and Descending turns the whole result round, so nulls then come last. Two nulls are equal
    // and leave the choice to the next key.
    auto compare = [&](int a, int b) {
        for (const auto &key : sort) {
            const TField &field = rows.FieldByName(key.FieldName);
            const bool nullA = rows.RowIsNull(a, field), nullB = rows.RowIsNull(b, field);
            int order = 0;
            if (nullA != nullB) {
                order = nullA ? -1 : 1;
            } else if (!nullA && field.IsNumeric()) {
                const double x = rows.RowFloat(a, field), y = rows.RowFloat(b, field);
                order = x < y ? -1 : x > y ? 1 : 0;
            } else if (!nullA) {
                // Both texts are folded character by character and then compared by UTF-16 code,
                // not by the rules of a locale. "alpha" and "Alpha" are therefore the same key.
                QString x = rows.RowText(a, field), y = rows.RowText(b, field);
                for (QChar &c : x)
                    c = FoldCase(c);
                for (QChar &c : y)
                    c = FoldCase(c);
                order = x < y ? -1 : x > y ? 1 : 0;
            }
            if (order != 0)
                return key.Descending ? order > 0 : order < 0;
        }
        // Rows with equal keys stay in data set order. This stands outside the Descending choice,
        // so a descending sort doesn't reverse them, and with no sort fields it alone gives the
        // data set's own order.
        return a < b;
    };
    std::stable_sort(order.begin(), order.end(), compare);
    return order;
}

} // namespace

TEST(DataController, OrderAndSumsMatchARecountAfterRandomEdits)
{
    TdxMemData rows;
    rows.CreateField("NAME", ftString, 12);
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    // The fixed seed gives the same edits on every run, so a failing step number can be reached
    // again. Adding or removing a draw anywhere changes all the steps after it.
    QRandomGenerator random(20261213);
    // Some names differ only by case, and there are few names for many rows, so equal keys come up
    // often and the rule for ties gets tested.
    const QStringList names = {"ёж",   "Ёлка", "бета", "Бета", "alpha", "Alpha",
                               "zeta", "эхо",  "Юг",   "12",   "9"};
    auto randomName = [&]() -> QVariant {
        return random.bounded(8) == 0 ? QVariant() : QVariant(names[int(random.bounded(names.size()))]);
    };
    // Amounts run from -100 to 399.75 in quarters, which a double holds exactly. The filter below
    // takes those under 300, so draws of 1600 and up, one number in five, fall outside the view.
    auto randomAmount = [&]() -> QVariant {
        return random.bounded(6) == 0 ? QVariant() : QVariant(double(random.bounded(2000)) / 4 - 100);
    };
    for (int i = 0; i < 150; ++i)
        rows.AppendRecord({randomName(), randomAmount()});

    TDataSetModel model(&rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TDataController &controller = model.Controller();
    // Nulls are let in by name, so that a record just inserted, which has no amount yet, is shown.
    const TDataController::TRowFilter filter = [](const TdxMemData &data, int row) {
        const TField &amount = data.FieldByName(u"AMOUNT");
        return data.RowIsNull(row, amount) || data.RowFloat(row, amount) < 300;
    };
    controller.SetFilter(filter);
    // The order matters: check reads the summaries by index, 0 for the sum up to 4 for the
    // average.
    const TSummaryKind kinds[] = {skSum, skMin, skMax, skCount, skAverage};
    for (const TSummaryKind kind : kinds)
        controller.AddSummary("AMOUNT", kind);
    const std::vector<std::vector<TDataController::TSortField>> sorts = {
        {{"NAME", false}, {"AMOUNT", true}}, {{"AMOUNT", false}}, {}, {{"NAME", true}}};
    // Kept beside the controller's own setting because check recounts with it. Whoever calls
    // SetSortFields has to change this variable as well.
    std::vector<TDataController::TSortField> sort = sorts[0];
    controller.SetSortFields(sort);

    auto check = [&](int step) {
        SCOPED_TRACE(step);
        const std::vector<int> expected = Recount(rows, sort, filter);
        // The sizes are compared first, so that the loop asks the controller only for positions it
        // has. The loop then tests both directions, position to row and row to position.
        ASSERT_EQ(controller.RowCount(), int(expected.size()));
        ASSERT_EQ(model.rowCount(), int(expected.size()));
        for (int position = 0; position < int(expected.size()); ++position) {
            ASSERT_EQ(controller.DataRow(position), expected[size_t(position)]) << position;
            ASSERT_EQ(controller.Position(expected[size_t(position)]), position);
        }
        const TField &amount = rows.FieldByName(u"AMOUNT");
        double sum = 0, low = 0, high = 0;
        int values = 0;
        for (const int row : expected) {
            if (rows.RowIsNull(row, amount))
                continue;
            const double value = rows.RowFloat(row, amount);
            // The first value sets both limits. Starting from the zeros above would give a wrong
            // minimum when all the amounts are positive.
            low = values ? std::min(low, value) : value;
            high = values ? std::max(high, value) : value;
            sum += value;
            ++values;
        }
        // The sum and the average may differ by rounding, depending on the order of the additions.
        // The minimum and maximum are values taken from the rows and have to match exactly, or be
        // null when no shown row has an amount.
        EXPECT_NEAR(controller.SummaryValue(0).toDouble(), sum, 1e-6);
        EXPECT_EQ(controller.SummaryValue(1), values ? QVariant(low) : QVariant());
        EXPECT_EQ(controller.SummaryValue(2), values ? QVariant(high) : QVariant());
        // The count takes in rows without an amount, while the average divides by the number of
        // amounts only. With no amounts at all the average isn't checked, as there is nothing to
        // divide by.
        EXPECT_EQ(controller.SummaryValue(3).toInt(), int(expected.size()));
        if (values) {
            EXPECT_NEAR(controller.SummaryValue(4).toDouble(), sum / values, 1e-6);
        }
        EXPECT_EQ(controller.FocusedPosition(), controller.Position(rows.CurrentRow()));
    };

    check(-1);
    for (int step = 0; step < 1500; ++step) {
        switch (random.bounded(9)) {
        case 0:
            rows.AppendRecord({randomName(), randomAmount()});
            break;
        case 1: // inserted where the data set stands, named while pending
            rows.Insert();
            rows.FieldByName(u"NAME").SetValue(randomName());
            // The pending record must already have a place in the view. It is tested before the
            // amount is set, as an amount of 300 or more would take the record out of the filter.
            ASSERT_EQ(controller.FocusedPosition() >= 0, true);
            rows.FieldByName(u"AMOUNT").SetValue(randomAmount());
            rows.Post();
            break;
        case 2:
        case 3:
            if (rows.IsEmpty())
                break;
            rows.Edit();
            if (random.bounded(2))
                rows.FieldByName(u"NAME").SetValue(randomName());
            else
                rows.FieldByName(u"AMOUNT").SetValue(randomAmount());
            rows.Post();
            break;
        case 4:
            // Rows are deleted only while there are more than 40, so the table never shrinks to a
            // size where order and ties stop mattering.
            if (!rows.IsEmpty() && rows.RecordCount() > 40)
                rows.Delete();
            break;
        case 5:
            rows.Append();
            rows.FieldByName(u"NAME").SetValue(randomName());
            // A cancelled append has to leave the order and the sums as they were, which the check
            // after this step confirms.
            rows.Cancel();
            break;
        case 6:
            if (!rows.IsEmpty())
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
            break;
        case 7:
            // A new sort comes about once in 90 steps, so that most checks test an order kept up
            // through edits and not one just built.
            if (random.bounded(10) == 0) {
                sort = sorts[size_t(random.bounded(int(sorts.size())))];
                controller.SetSortFields(sort);
            }
            break;
        case 8: { // a few edits while the views hear nothing
            // The braces end the guard's life before check runs. If it lived longer, the
            // controller would be compared before it had heard of the edits.
            const TQuietDataSet quiet(rows);
            for (int i = 0; i < 3 && !rows.IsEmpty(); ++i) {
                rows.SetRecNo(int(random.bounded(rows.RecordCount())) + 1);
                rows.Edit();
                rows.FieldByName(u"AMOUNT").SetValue(randomAmount());
                rows.Post();
            }
            break;
        }
        }
        check(step);
        // An ASSERT inside check leaves only the lambda, not the test. Without this the loop would
        // go on and repeat the same failure for the steps that follow.
        if (HasFailure())
            return;
    }
}

// More rows edited while controls were off than the data set reports one by
// one: it says "every row changed", and the sums follow all the same.
TEST(DataController, SumsFollowEveryRowChangedAtOnce)
{
    TdxMemData rows;
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    for (int i = 0; i < 300; ++i)
        rows.AppendRecord({1.0});
    TDataSetModel model(&rows);
    TDataController &controller = model.Controller();
    const int sum = controller.AddSummary("AMOUNT", skSum);
    const int high = controller.AddSummary("AMOUNT", skMax);
    EXPECT_EQ(controller.SummaryValue(sum), QVariant(300.0));
    {
        // The inner block releases the guard, so the summaries below are read after the change has
        // been told.
        const TQuietDataSet quiet(rows);
        for (int row = 1; row <= rows.RecordCount(); ++row) {
            rows.SetRecNo(row);
            rows.Edit();
            // One row gets a value that stands out, so a maximum left at the old 1 or taken from
            // just some of the rows would show. The sum is 299 rows of 2 and one of 50, 648 in
            // all.
            rows.FieldByName(u"AMOUNT").SetValue(row == 7 ? 50.0 : 2.0);
            rows.Post();
        }
    }
    EXPECT_EQ(controller.SummaryValue(sum), QVariant(2.0 * 299 + 50));
    EXPECT_EQ(controller.SummaryValue(high), QVariant(50.0));
}

// The record being edited counts with its values as typed; cancelling gives
// back what it held, a record being inserted counts once posted, and a row
// the data set's filter takes out on posting leaves the sums.
TEST(DataController, SumsFollowAnEditAsTypedAndHowItEnds)
{
    TdxMemData rows;
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    for (const double amount : {1.0, 2.0, 3.0})
        rows.AppendRecord({amount});
    // An empty amount passes the rule, so the record emptied in a later step stays in view and is
    // still counted.
    rows.OnFilterRecord = [](TdxMemData &data, bool &accept) {
        accept = data.FieldByName(u"AMOUNT").IsNull() || data.FieldByName(u"AMOUNT").AsFloat() < 50;
    };
    rows.SetFiltered(true);
    TDataSetModel model(&rows);
    TDataController &controller = model.Controller();
    const int sum = controller.AddSummary("AMOUNT", skSum);
    const int high = controller.AddSummary("AMOUNT", skMax);
    const int count = controller.AddSummary("AMOUNT", skCount);
    TField &amount = rows.FieldByName(u"AMOUNT");
    // The steps build on each other: each starts from the rows, the cursor and any open edit the
    // one before it left. They can't be reordered or run alone.
    struct TStep {
        const char *What;
        std::function<void()> Act;
        QVariant Sum, High;
        int Count;
    };
    const std::vector<TStep> steps = {
        {"shown", [] {}, 6.0, 3.0, 3},
        {"typed into the second",
         [&] {
             // The amounts are 1, 2 and 3. Typing 10 over the 2 gives 14, then 4 gives 8, and
             // emptying it gives 4 with a maximum of 3. The count stays 3 throughout, as the row
             // is still there.
             rows.SetRecNo(2);
             rows.Edit();
             amount.SetValue(10.0);
         },
         14.0, 10.0, 3},
        {"typed again", [&] { amount.SetValue(4.0); }, 8.0, 4.0, 3},
        {"emptied", [&] { amount.SetValue(QVariant()); }, 4.0, 3.0, 3},
        {"cancelled", [&] { rows.Cancel(); }, 6.0, 3.0, 3},
        {"posted",
         [&] {
             // The cursor is still on the second record after the cancel, so 20 takes the place of
             // 2: 1 + 20 + 3 = 24.
             rows.Edit();
             amount.SetValue(20.0);
             rows.Post();
         },
         24.0, 20.0, 3},
        {"being appended",
         [&] {
             // The 30 is left out until the next step posts it, unlike a value typed into an
             // existing row. Posting then gives 54 and a count of 4.
             rows.Append();
             amount.SetValue(30.0);
         },
         24.0, 20.0, 3},
        {"appended", [&] { rows.Post(); }, 54.0, 30.0, 4},
        {"appended, filtered out",
         [&] {
             rows.Append();
             amount.SetValue(70.0);
             rows.Post();
         },
         54.0, 30.0, 4},
        {"edited, then deleted",
         [&] {
             // The record held 1 and shows 9 when it is deleted. The sum must end at 54 - 1 = 53,
             // with nothing left of the typed 9.
             rows.SetRecNo(1);
             rows.Edit();
             amount.SetValue(9.0);
             rows.Delete();
         },
         53.0, 30.0, 3},
        {"edited out of the filter",
         [&] {
             // After the deletion the first record is the one holding 20. Posting 60 puts it
             // outside the filter, so the sum falls to 33 and the count to 2.
             rows.SetRecNo(1);
             rows.Edit();
             amount.SetValue(60.0);
             rows.Post();
         },
         33.0, 30.0, 2},
        {"posted unchanged",
         [&] {
             rows.SetRecNo(1);
             rows.Edit();
             rows.Post();
         },
         33.0, 30.0, 2},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.What);
        step.Act();
        EXPECT_EQ(controller.SummaryValue(sum), step.Sum);
        EXPECT_EQ(controller.SummaryValue(high), step.High);
        EXPECT_EQ(controller.SummaryValue(count).toInt(), step.Count);
    }
}

// Amounts of two currencies make no sum: a sum split by the rows' currency
// keeps one figure per currency, in the footer and in each group, as rows
// are typed into (the currency too), posted, cancelled and deleted; a
// currency whose last row goes leaves the sums.
TEST(DataController, ASumSplitByCurrencyKeepsOneFigurePerCurrency)
{
    TdxMemData rows;
    rows.CreateField("REGION", ftWideString, 40);
    rows.CreateField("CURRENCY", ftWideString, 40);
    rows.CreateField("PREMIUM", ftFloat);
    rows.Open();
    rows.AppendRecord({"Астана", "Тенге", 100.0});
    rows.AppendRecord({"Астана", "Доллар США", 20.0});
    rows.AppendRecord({"Алматы", "Тенге", 5.5});
    TDataSetModel model(&rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TDataController &controller = model.Controller();
    const int sum = controller.AddSummary("PREMIUM", skSum, "CURRENCY");
    const int plain = controller.AddSummary("PREMIUM", skSum);
    controller.AddGroupSummary("PREMIUM", skSum, "CURRENCY");
    controller.SetGroupFields({"REGION"});
    // Builds the expected value as a map from currency to sum. Maps compare by content, so the
    // order of the parts doesn't matter, but an extra currency, even with a sum of 0, makes them
    // differ.
    const auto sums = [](std::initializer_list<std::pair<const char *, double>> parts) {
        QVariantMap map;
        for (const auto &[currency, value] : parts)
            map.insert(QString::fromUtf8(currency), value);
        return QVariant(map);
    };
    // The groups by their regions' names, in the order shown.
    const auto group = [&](const char *region) -> QVariant {
        // Groups are found by their text, so the steps don't depend on where a group stands. A
        // missing one gives a string that equals no expected map and shows plainly in the failure
        // message.
        for (int i = 0; i < controller.GroupCount(); ++i)
            if (controller.Group(i)->DisplayText() == QString::fromUtf8(region))
                return controller.GroupSummaryValue(controller.Group(i), 0);
        return QStringLiteral("no group");
    };
    TField &premium = rows.FieldByName(u"PREMIUM");
    TField &currency = rows.FieldByName(u"CURRENCY");
    struct TStep {
        const char *What;
        std::function<void()> Act;
        QVariant Total, Astana, Almaty;
    };
    const std::vector<TStep> steps = {
        {"shown", [] {}, sums({{"Доллар США", 20.0}, {"Тенге", 105.5}}),
         sums({{"Доллар США", 20.0}, {"Тенге", 100.0}}), sums({{"Тенге", 5.5}})},
        {"a currency typed",
         [&] {
             // The third row is the only one in "Алматы". Its 5.5 moves from tenge to dollars, 20
             // + 5.5 = 25.5 in the footer, and tenge has to vanish from that group instead of
             // staying at 0.
             rows.SetRecNo(3);
             rows.Edit();
             currency.SetValue("Доллар США");
         },
         sums({{"Доллар США", 25.5}, {"Тенге", 100.0}}), sums({{"Доллар США", 20.0}, {"Тенге", 100.0}}),
         sums({{"Доллар США", 5.5}})},
        {"cancelled", [&] { rows.Cancel(); }, sums({{"Доллар США", 20.0}, {"Тенге", 105.5}}),
         sums({{"Доллар США", 20.0}, {"Тенге", 100.0}}), sums({{"Тенге", 5.5}})},
        {"a premium posted",
         [&] {
             rows.SetRecNo(2);
             rows.Edit();
             // The large amount is the only one in dollars. When its row is deleted in the next
             // step, the currency must disappear, and the tenge sums must come through exact.
             premium.SetValue(999999999.99);
             rows.Post();
         },
         sums({{"Доллар США", 999999999.99}, {"Тенге", 105.5}}),
         sums({{"Доллар США", 999999999.99}, {"Тенге", 100.0}}), sums({{"Тенге", 5.5}})},
        {"the dollars' row deleted",
         [&] {
             rows.SetRecNo(2);
             rows.Delete();
         },
         sums({{"Тенге", 105.5}}), sums({{"Тенге", 100.0}}), sums({{"Тенге", 5.5}})},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.What);
        step.Act();
        EXPECT_EQ(controller.SummaryValue(sum), step.Total);
        EXPECT_EQ(group("Астана"), step.Astana);
        EXPECT_EQ(group("Алматы"), step.Almaty);
    }
    // A sum told apart by nothing stays one figure; the text a person reads
    // names each currency beside its sum.
    EXPECT_EQ(controller.SummaryValue(plain), QVariant(105.5));
    // The map keeps its keys sorted, which is why dollars come before tenge in the text. A null
    // value gives an empty text, not what the formatter returns.
    EXPECT_EQ(SummaryValueText(sums({{"Доллар США", 20.0}, {"Тенге", 105.5}}),
                               [](double value) { return QString::number(value, 'f', 2); }),
              QString::fromUtf8("20.00 Доллар США; 105.50 Тенге"));
    EXPECT_EQ(SummaryValueText(QVariant(), [](double) { return QStringLiteral("x"); }), QString());
}

// Rows read from a table stream come with their float columns summed; the
// footer takes those sums while it shows every row as read, and counts the
// rows it shows otherwise, changes made while the views heard nothing too.
TEST(DataController, SumsOfRowsReadFromAStreamFollowWhatChangesThem)
{
    QByteArray stream;
    {
        // The source lives only in this block, so from here on the rows can come from nothing but
        // the bytes.
        TdxMemData source;
        source.CreateField("AMOUNT", ftFloat);
        source.Open();
        for (const QVariant &amount : {QVariant(1.0), QVariant(2.0), QVariant(), QVariant(4.0)})
            source.AppendRecord({amount});
        stream = source.SaveToBytes();
    }
    TdxMemData rows;
    rows.CreateField("AMOUNT", ftFloat);
    rows.Open();
    rows.LoadFromStream(stream);
    TDataSetModel model(&rows);
    TDataController &controller = model.Controller();
    const int sum = controller.AddSummary("AMOUNT", skSum);
    const int average = controller.AddSummary("AMOUNT", skAverage);
    TField &amount = rows.FieldByName(u"AMOUNT");
    // The guard is gone when this returns, so the sums are compared after the change has been
    // told, though nothing was told while it was being made.
    const auto quietly = [&](const std::function<void()> &change) {
        const TQuietDataSet quiet(rows);
        change();
    };
    struct TStep {
        const char *What;
        std::function<void()> Act;
        double Sum, Average;
    };
    // The rows read are 1, 2, null and 4: the sum is 7 and the average 7 / 3, as the null isn't
    // counted. The steps build on each other, and "read again" loads the same bytes to undo the
    // edits before it.
    const std::vector<TStep> steps = {
        {"as read", [] {}, 7, 7.0 / 3},
        {"a view filter",
         [&] {
             controller.SetFilter([](const TdxMemData &data, int row) {
                 return data.RowFloat(row, data.FieldByName(u"AMOUNT")) < 3;
             });
         },
         3, 1.5},
        {"the filter taken off", [&] { controller.SetFilter(nullptr); }, 7, 7.0 / 3},
        {"edited unheard",
         [&] {
             // The first amount goes from 1 to 10, so the sum is 10 + 2 + 4 = 16. Deleting the 2
             // leaves 14 over two amounts, and the appended 6 makes it 20 over three. Sums kept
             // from the stream would still say 7.
             quietly([&] {
                 rows.SetRecNo(1);
                 rows.Edit();
                 amount.SetValue(10.0);
                 rows.Post();
             });
         },
         16, 16.0 / 3},
        {"deleted unheard",
         [&] {
             quietly([&] {
                 rows.SetRecNo(2);
                 rows.Delete();
             });
         },
         14, 7},
        {"appended unheard", [&] { quietly([&] { rows.AppendRecord({6.0}); }); }, 20, 20.0 / 3},
        {"read again", [&] { rows.LoadFromStream(stream); }, 7, 7.0 / 3},
        {"typed into a row",
         [&] {
             rows.SetRecNo(1);
             rows.Edit();
             amount.SetValue(100.0);
         },
         106, 106.0 / 3},
        {"the typing cancelled", [&] { rows.Cancel(); }, 7, 7.0 / 3},
        {"the data set's filter",
         [&] {
             rows.OnFilterRecord = [](TdxMemData &data, bool &accept) {
                 accept = data.FieldByName(u"AMOUNT").AsFloat() != 4;
             };
             rows.SetFiltered(true);
         },
         3, 1.5},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.What);
        step.Act();
        EXPECT_DOUBLE_EQ(controller.SummaryValue(sum).toDouble(), step.Sum);
        EXPECT_DOUBLE_EQ(controller.SummaryValue(average).toDouble(), step.Average);
    }
}

// The order stores no rows while it is the data set's own; rows going in and
// out, at their own places or not, give the same positions as a plain list.
TEST(DataController, RowOrderGivesThePositionsOfAPlainList)
{
    QRandomGenerator random(11);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // The list starts with 0, 700 or 1400 rows in their own order. Every fifth round reverses
        // it, so that an order other than the data set's is tested from the start.
        std::vector<int> expected(size_t(random.bounded(3)) * 700);
        std::iota(expected.begin(), expected.end(), 0);
        if (round % 5 == 4)
            std::reverse(expected.begin(), expected.end());
        TRowOrder order;
        order.Assign(expected);
        for (int step = 0; step < 40; ++step) {
            const int size = int(expected.size());
            if (random.bounded(2) == 0) { // a row comes into the data set
                const int row = int(random.bounded(size + 1));
                // The rows from this number on move up first, which frees the number. Inserting
                // first would shift the new row along with them.
                order.ShiftRows(row, +1);
                for (int &each : expected)
                    each += each >= row ? 1 : 0;
                // A row that isn't shown still takes a number, so the list then has a gap, such as
                // 0, 1, 3, and is no longer simply 0 to size - 1.
                if (random.bounded(6) == 0)
                    continue; // not shown
                // Mostly the row goes in at the position equal to its number, its own place while
                // the list has no gaps. One time in eight the position is random, which breaks the
                // order.
                const int position = random.bounded(8) == 0 ? int(random.bounded(size + 1)) : row;
                order.Insert(position, row);
                expected.insert(expected.begin() + std::min(position, size), row);
            } else if (size > 0) { // a shown row goes
                const int position = random.bounded(8) == 0 ? int(random.bounded(size)) : size / 2;
                const int row = expected[size_t(position)];
                order.Erase(position);
                expected.erase(expected.begin() + position);
                // Only rows after the erased one move down. Taking row 3 out of 2, 3, 4 leaves 2,
                // 4, which becomes 2, 3.
                order.ShiftRows(row + 1, -1);
                for (int &each : expected)
                    each -= each > row ? 1 : 0;
            }
            ASSERT_EQ(order.Size(), int(expected.size()));
            ASSERT_EQ(order.Rows(), expected) << step;
            // An empty list is asked for position 0 and has to answer -1.
            const int probe = expected.empty() ? 0 : int(random.bounded(int(expected.size())));
            ASSERT_EQ(order.At(probe), expected.empty() ? -1 : expected[size_t(probe)]);
            // A binary search needs the rows that satisfy the condition to stand before all the
            // others, which holds for "row < bound" when the list ascends. The bound may be 0,
            // where no row satisfies it.
            if (std::is_sorted(expected.begin(), expected.end())) {
                const int bound = int(random.bounded(int(expected.size()) + 2));
                const auto before = [&](int row) { return row < bound; };
                ASSERT_EQ(order.LowerBound(before),
                          std::partition_point(expected.begin(), expected.end(), before) - expected.begin());
            }
        }
    }
}

TEST(DataController, SortsNumbersAsNumbersNullsFirstAndTextByTheProgramsCaseFolding)
{
    struct TCase {
        TFieldType Type;
        QVariantList Values;
        bool Descending;
        QList<int> Expected; // data set rows in the shown order
    };
    // In the first case the null comes first, then -1.5, then the two 2s as rows 1 and 4, then 10.
    // Descending reverses the values but leaves row 1 before row 4. The strings "10", "9", "1"
    // sort as text: "1", "10", "9".
    const TCase cases[] = {
        {ftFloat, {10, 2, QVariant(), -1.5, 2}, false, {2, 3, 1, 4, 0}},
        {ftFloat, {10, 2, QVariant(), -1.5, 2}, true, {0, 1, 4, 3, 2}},
        // Both zeros are one key; equal keys keep their order either way;
        // the extremes of a double sort by value, not by their bits.
        {ftFloat, {0.0, -0.0, -1e300, 5e-324, -2.5, 999999999.99, -0.0}, false, {2, 4, 0, 1, 6, 3, 5}},
        {ftFloat, {0.0, -0.0, -1e300, 5e-324, -2.5, 999999999.99, -0.0}, true, {5, 3, 0, 1, 6, 4, 2}},
        {ftInteger, {100, 9, 20}, false, {1, 2, 0}},
        {ftInteger, {-7, 300000, -7, 0, -2147483647}, true, {1, 3, 0, 2, 4}},
        // Letters fold A-Z and А-Я; "Ё" does not fold and sorts by its code.
        {ftString, {"б", "Б", "а", "Ё", "е", QVariant(), "B", "a"}, false, {5, 7, 6, 3, 2, 0, 1, 4}},
        {ftString, {"10", "9", "1"}, false, {2, 0, 1}},
        {ftDateTime,
         {QDateTime(QDate(2024, 5, 1), QTime(12, 0)), QDateTime(QDate(1999, 1, 1), QTime(0, 0)), QVariant()},
         false,
         {2, 1, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString() + (c.Descending ? " descending" : ""));
        TdxMemData rows;
        rows.CreateField("VALUE", c.Type);
        rows.Open();
        for (const QVariant &value : c.Values)
            rows.AppendRecord({value});
        // The controller is used without a model here, so the order is its own work alone.
        TDataController controller;
        controller.SetDataSet(&rows);
        controller.SetSortFields({{"VALUE", c.Descending}});
        QList<int> shown;
        for (int position = 0; position < controller.RowCount(); ++position)
            shown << controller.DataRow(position);
        EXPECT_EQ(shown, c.Expected);
    }
}

TEST(DataController, AMasterScrollIsOneResetOfItsDetail)
{
    TdxMemData contracts;
    contracts.CreateField("CONTRACT_ID", ftInteger);
    contracts.Open();
    for (int id : {10, 20})
        contracts.AppendRecord({id});
    contracts.First();
    TDataSource master;
    master.SetDataSet(&contracts);
    TdxMemData risks;
    risks.CreateField("CONTRACT_ID", ftInteger);
    risks.CreateField("RISK", ftString, 10);
    risks.Open();
    risks.AppendRecord({10, "fire"});
    risks.AppendRecord({20, "flood"});
    risks.AppendRecord({20, "storm"});
    // Only the risks of the current contract are shown. The master stands on contract 10, so the
    // detail starts with one row and gets two when it moves to 20.
    risks.SetMasterSource(&master);
    risks.SetMasterFields("CONTRACT_ID");
    risks.SetDetailFields("CONTRACT_ID");

    TDataSetModel model(&risks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.Controller().SetSortFields({{"RISK", true}});
    TNoticeLog log(risks, model); // hears the data set after the model
    // The model's entries come before the data set's, the reverse of TWatched, as the model was
    // connected first. One reset covers both the row that leaves and the two that come.
    EXPECT_EQ(log.Take([&] { contracts.Next(); }),
              (QStringList{"model:reset", "model:current 0", "ds:DataSetChange@0"}));
    EXPECT_EQ(model.rowCount(), 2);
    // Column 2 is RISK, the second field, as model columns stand one past the field index. "storm"
    // comes first because the sort is descending.
    EXPECT_EQ(model.index(0, 2).data().toString(), "storm");
}

// A wide-text column of few distinct values sorts by ranks, one of many
// distinct values by comparing texts: both give the order worked out from
// scratch, either way, with empty values kept in data set order.
TEST(DataController, WideTextSortsAlikeWithFewOrManyDistinctValues)
{
    const struct {
        const char *Name;
        int Distinct;
        bool Descending;
    } cases[] = {{"few, ascending", 5, false},
                 {"few, descending", 5, true},
                 {"many", 400, false},
                 {"many, descending", 400, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TdxMemData rows;
        rows.CreateField("NAME", ftWideString, 20);
        rows.Open();
        QRandomGenerator random(20261215);
        const QStringList names = {"Ёлка", "бета", "Бета", "alpha", "Alpha", "эхо", "Юг", "9"};
        for (int i = 0; i < 600; ++i) {
            // The value picks a name by its remainder and a suffix by its quotient: 13 gives
            // "эхо1". With 5 distinct values only the first five names appear, all with suffix 0,
            // and "бета0" and "Бета0" fold to one key, so ties are tested too. With 400 there are
            // 50 suffixes for each name.
            const int value = int(random.bounded(c.Distinct));
            rows.AppendRecord({random.bounded(7) == 0 ? QVariant()
                                                      : QVariant(names[value % names.size()]
                                                                 + QString::number(value / names.size()))});
        }
        TDataSetModel model(&rows);
        TDataController &controller = model.Controller();
        const std::vector<TDataController::TSortField> sort = {{"NAME", c.Descending}};
        controller.SetSortFields(sort);
        const std::vector<int> expected = Recount(rows, sort, nullptr);
        ASSERT_EQ(controller.RowCount(), int(expected.size()));
        for (int position = 0; position < int(expected.size()); ++position)
            ASSERT_EQ(controller.DataRow(position), expected[size_t(position)]) << position;
    }
}
