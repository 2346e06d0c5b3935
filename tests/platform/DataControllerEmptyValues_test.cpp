// Grouping, sorting and header filters over columns whose values are all
// or partly empty, for every kind of field a list shows: a person groups a
// list by a column nobody filled in as readily as by any other.
#include "DataSetModel.h"

#include "Printers.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;

namespace {

// A field type and two of its values, the first sorting before the second.
struct TTypeCase {
    const char *Name;
    TFieldType Type;
    int Size;
    QVariant Low, High;
};

const TTypeCase TypeCases[] = {
    {"string", ftString, 20, "Алматы", "Астана"},
    {"wide string", ftWideString, 20, "Жетысу", "Шымкент"},
    {"memo", ftMemo, 0, "вторая\nстрока", "первая строка"},
    {"small integer", ftSmallint, 0, -3, 7},
    {"integer", ftInteger, 0, 10, 200},
    {"large integer", ftLargeint, 0, qlonglong(-5000000000), qlonglong(5000000000)},
    {"float", ftFloat, 0, 0.5, 12.25},
    {"currency", ftCurrency, 0, 100.0, 2500.75},
    {"boolean", ftBoolean, 0, false, true},
    {"date", ftDate, 0, QDate(2024, 1, 31), QDate(2026, 2, 28)},
    {"date and time", ftDateTime, 0, QDateTime(QDate(2025, 3, 1), QTime(9, 30)),
     QDateTime(QDate(2025, 3, 1), QTime(18, 0))},
};

// How a column is filled: which of its rows hold no value.
enum TFill { AllEmpty, PartlyEmpty };

constexpr int RowCount = 40;

// Row i of a partly empty column: empty every third row, low or high else.
QVariant CellValue(const TTypeCase &type, TFill fill, int i)
{
    if (fill == AllEmpty || i % 3 == 0)
        return {};
    return i % 2 ? type.Low : type.High;
}

void FillColumn(TdxMemData &rows, const TTypeCase &type, TFill fill)
{
    rows.CreateField("ID", ftInteger);
    rows.CreateField("V", type.Type, type.Size);
    rows.Open();
    for (int i = 0; i < RowCount; ++i)
        rows.AppendRecord({i, CellValue(type, fill, i)});
    rows.First();
}

// The shown rows' IDs and, per row, whether its value is empty.
std::vector<int> ShownIds(const TDataController &controller)
{
    const TdxMemData &rows = *controller.DataSet();
    std::vector<int> ids;
    for (int p = 0; p < controller.RowCount(); ++p)
        ids.push_back(rows.RowText(controller.DataRow(p), rows.FieldByName(u"ID")).toInt());
    return ids;
}

// The rows a column filled so shows as empty, low and high, in data set order.
struct TExpectedRows {
    std::vector<int> Empty, Low, High;
};

TExpectedRows Expected(const TTypeCase &type, TFill fill)
{
    TExpectedRows expected;
    for (int i = 0; i < RowCount; ++i) {
        const QVariant value = CellValue(type, fill, i);
        (value.isNull() ? expected.Empty : value == type.Low ? expected.Low : expected.High).push_back(i);
    }
    return expected;
}

std::vector<int> Joined(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

QString FillName(TFill fill)
{
    return fill == AllEmpty ? "all empty" : "partly empty";
}

} // namespace

TEST(DataControllerEmptyValues, SortGroupAndFilterEveryFieldType)
{
    for (const TTypeCase &type : TypeCases) {
        for (const TFill fill : {AllEmpty, PartlyEmpty}) {
            SCOPED_TRACE(QString("%1, %2").arg(type.Name, FillName(fill)).toStdString());
            TdxMemData rows;
            FillColumn(rows, type, fill);
            TDataSetModel model(&rows);
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            TDataController &controller = model.Controller();
            const TExpectedRows expected = Expected(type, fill);
            const QString lowText = fill == AllEmpty
                                        ? QString()
                                        : rows.RowDisplayText(expected.Low.front(), rows.FieldByName(u"V"));

            // Sorting: empty values first, last when descending.
            controller.SetSortFields({{"V", false}});
            EXPECT_EQ(ShownIds(controller), Joined({expected.Empty, expected.Low, expected.High}));
            controller.SetSortFields({{"V", true}});
            EXPECT_EQ(ShownIds(controller), Joined({expected.High, expected.Low, expected.Empty}));

            // Grouping: one group for the empty values, in the sort's order.
            controller.SetSortFields({});
            controller.SetGroupFields({"V"});
            ASSERT_EQ(controller.GroupCount(), fill == AllEmpty ? 1 : 3);
            EXPECT_TRUE(controller.Group(0)->IsNull());
            EXPECT_EQ(controller.Group(0)->RowCount(), int(expected.Empty.size()));
            EXPECT_EQ(ShownIds(controller), Joined({expected.Empty, expected.Low, expected.High}));
            controller.SetSortFields({{"V", true}});
            EXPECT_TRUE(controller.Group(controller.GroupCount() - 1)->IsNull());
            EXPECT_EQ(ShownIds(controller), Joined({expected.High, expected.Low, expected.Empty}));

            // Header filters, grouped and not: the empty rows, then a value.
            controller.SetValueFilter("V", {}, true);
            EXPECT_EQ(ShownIds(controller), expected.Empty);
            controller.SetGroupFields({});
            EXPECT_EQ(ShownIds(controller), expected.Empty);
            bool hasEmpty = false;
            const QStringList distinct = controller.DistinctTexts("V", &hasEmpty);
            EXPECT_TRUE(hasEmpty);
            EXPECT_EQ(distinct.size(), fill == AllEmpty ? 0 : 2);
            if (fill == PartlyEmpty) {
                controller.SetValueFilter("V", {lowText}, false);
                EXPECT_EQ(ShownIds(controller), expected.Low);
                controller.SetGroupFields({"V"});
                ASSERT_EQ(controller.GroupCount(), 1);
                EXPECT_EQ(controller.Group(0)->DisplayText(), lowText);
            }
            controller.ClearValueFilters();
            EXPECT_EQ(controller.RowCount(), RowCount);
        }
    }
}

// Random grouping, sorting and header filters over random data sets with
// empty values; each layout is checked against a recount of what it must
// show. Seeded, so a failure repeats.
TEST(DataControllerEmptyValues, RandomLayoutsOverEmptyValuesShowWhatTheyMust)
{
    QRandomGenerator random(20261216);
    const int typeCount = int(std::size(TypeCases));
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        // Three columns of random types, each empty in none, some or all rows.
        TdxMemData rows;
        rows.CreateField("ID", ftInteger);
        std::vector<const TTypeCase *> types;
        std::vector<int> emptyOdds; // one in n rows empty; 1 is every row, 0 none
        const QStringList names = {"A", "B", "C"};
        for (const QString &name : names) {
            const TTypeCase &type = TypeCases[random.bounded(typeCount)];
            rows.CreateField(name, type.Type, type.Size);
            types.push_back(&type);
            emptyOdds.push_back(int(random.bounded(4)));
        }
        rows.Open();
        const int count = int(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            QVariantList values = {i};
            for (size_t c = 0; c < types.size(); ++c) {
                const bool empty = emptyOdds[c] != 0 && random.bounded(emptyOdds[c]) == 0;
                values << (empty ? QVariant() : random.bounded(2) ? types[c]->Low : types[c]->High);
            }
            rows.AppendRecord(values);
        }
        TDataSetModel model(&rows);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        TDataController &controller = model.Controller();

        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            switch (random.bounded(3)) {
            case 0: {
                QStringList groups;
                for (int n = int(random.bounded(3)); n > 0; --n)
                    groups << names[int(random.bounded(names.size()))];
                groups.removeDuplicates();
                controller.SetGroupFields(groups);
                break;
            }
            case 1: {
                std::vector<TDataController::TSortField> sort;
                for (int n = int(random.bounded(3)); n > 0; --n)
                    sort.push_back({names[int(random.bounded(names.size()))], random.bounded(2) == 1});
                controller.SetSortFields(sort);
                break;
            }
            default: {
                const QString name = names[int(random.bounded(names.size()))];
                QStringList texts = controller.DistinctTexts(name);
                if (!texts.isEmpty() && random.bounded(2))
                    texts.removeAt(int(random.bounded(texts.size())));
                controller.SetValueFilter(name, texts, random.bounded(2) == 1);
                break;
            }
            }
            // What the header filters let through, recounted.
            std::vector<int> passing;
            for (int row = 0; row < count; ++row) {
                bool shown = true;
                for (const auto &filter : controller.ValueFilters()) {
                    const TField &field = rows.FieldByName(filter.FieldName);
                    shown = shown
                            && (rows.RowIsNull(row, field)
                                    ? filter.Empty
                                    : filter.Texts.contains(rows.RowDisplayText(row, field)));
                }
                if (shown)
                    passing.push_back(row);
            }
            std::vector<int> shown = ShownIds(controller);
            ASSERT_EQ(int(shown.size()), int(passing.size()));
            std::sort(shown.begin(), shown.end());
            ASSERT_EQ(shown, passing);
            // Neighbours in the view's order come in the sort's order, and the
            // groups hold every shown row once.
            for (int p = 1; p < controller.RowCount(); ++p)
                ASSERT_FALSE(controller.Before(controller.DataRow(p), controller.DataRow(p - 1)));
            int grouped = 0;
            for (int g = 0; g < controller.GroupCount(); ++g)
                grouped += controller.Group(g)->RowCount();
            ASSERT_EQ(grouped, controller.Grouped() ? controller.RowCount() : 0);
        }
    }
}
