// Rows exported to an .xlsx file read back as they were: captions, texts,
// numbers in their formats, dates, yes/no values and empty cells, in the
// order given.
#include "SpreadsheetExport.h"

#include "MemData.h"
#include "XlsxSheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vorn;
using namespace vorn::test;

namespace {

class SpreadsheetExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rows.CreateField("NAME", ftWideString, 40);
        Rows.CreateField("AMOUNT", ftFloat);
        Rows.CreateField("COUNT", ftInteger);
        Rows.CreateField("DAY", ftDate);
        Rows.CreateField("PAID", ftBoolean);
        Rows.Open();
        Rows.AppendRecord({QString::fromUtf8("Иванов \"И\" <&>"), 1234.5, 3, 44927.0, true});
        Rows.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        Rows.AppendRecord({"B", -0.125, 0, 45000.0, false});
    }
    std::vector<TSpreadsheetColumn> Columns() const
    {
        return {{"Имя", Rows.FindField(u"NAME"), {}, {}},
                {"Сумма", Rows.FindField(u"AMOUNT"), "0.00##", {}},
                {"Кол-во", Rows.FindField(u"COUNT"), {}, {}},
                {"День", Rows.FindField(u"DAY"), {}, {}},
                {"Оплачен", Rows.FindField(u"PAID"), {}, {}}};
    }

    TdxMemData Rows;
    QTemporaryDir Folder;
};

TEST_F(SpreadsheetExport, AnExportedTableReadsBackAsItWas)
{
    const QString file = Folder.filePath("rows.xlsx");
    ExportToXlsx(file, Rows, Columns(), {2, 1, 0});
    const TXlsxSheet sheet = ReadXlsxSheet(file);
    const TXlsxSheet expected{
        {{"Имя", 's', {}}, {"Сумма", 's', {}}, {"Кол-во", 's', {}}, {"День", 's', {}}, {"Оплачен", 's', {}}},
        {{"B", 's', {}},
         {"-0.125", 'n', "0.00##"},
         {"0", 'n', {}},
         {"45000", 'n', "dd.mm.yyyy"},
         {"0", 'b', {}}},
        {},
        {{QString::fromUtf8("Иванов \"И\" <&>"), 's', {}},
         {"1234.5", 'n', "0.00##"},
         {"3", 'n', {}},
         {"44927", 'n', "dd.mm.yyyy"},
         {"1", 'b', {}}},
    };
    EXPECT_EQ(sheet, expected);
    EXPECT_FALSE(QFile::exists(file + ".part"));
}

// A grouped list goes out as it shows: a group's heading above its rows,
// its sums below them (a sum of one figure as a number in its column's
// format, sums per currency as the list writes them), the footer's sums
// under the last row.
TEST_F(SpreadsheetExport, AGroupedListsHeadingsAndSumsStandAmongItsRows)
{
    const QString file = Folder.filePath("groups.xlsx");
    const std::vector<TSpreadsheetLine> lines = {
        {0, {QString::fromUtf8("Регион: Астана (2)")}},
        {2, {QVariant(), 1234.375}},
        {2, {QString::fromUtf8("Регион: Алматы (1)")}},
        {3, {QVariant(), QString::fromUtf8("0,13 Доллар США; 5,00 Тенге")}},
        {3, {QString::fromUtf8("кол-во :3"), QString::fromUtf8("1 234,38 Тенге; 0,13 Доллар США")}},
    };
    ExportToXlsx(file, Rows, {Columns()[0], Columns()[1]}, {0, 2, 1}, {}, lines);
    const TXlsxSheet sheet = ReadXlsxSheet(file);
    const TXlsxSheet expected{
        {{"Имя", 's', {}}, {"Сумма", 's', {}}},
        {{QString::fromUtf8("Регион: Астана (2)"), 's', {}}},
        {{QString::fromUtf8("Иванов \"И\" <&>"), 's', {}}, {"1234.5", 'n', "0.00##"}},
        {{"B", 's', {}}, {"-0.125", 'n', "0.00##"}},
        {{}, {"1234.375", 'n', "0.00##"}},
        {{QString::fromUtf8("Регион: Алматы (1)"), 's', {}}},
        {},
        {{}, {QString::fromUtf8("0,13 Доллар США; 5,00 Тенге"), 's', {}}},
        {{QString::fromUtf8("кол-во :3"), 's', {}},
         {QString::fromUtf8("1 234,38 Тенге; 0,13 Доллар США"), 's', {}}},
    };
    EXPECT_EQ(sheet, expected);
}

// A number goes out in the format the list shows it in, as a spreadsheet
// writes that format.
TEST(SpreadsheetNumberFormatTest, TheListsFormatIsTheSheets)
{
    const struct {
        const char *Display, *Sheet;
    } cases[] = {{",0.00##", "#,##0.00##"}, {",0.00", "#,##0.00"},       {"0", "0"},
                 {",0", "#,##0"},           {"0.########", ""},          {"0.00##", "0.00##"},
                 {"# ##0.00", "# ##0.00"},  {"0.00;-0.00", "0.00;-0.00"}};
    for (const auto &c : cases)
        EXPECT_EQ(SpreadsheetNumberFormat(QString::fromUtf8(c.Display)), QString::fromUtf8(c.Sheet))
            << c.Display;
}

// Each column is as wide as in the grid, a date never narrower than its
// text; a column without a width keeps the sheet's own.
TEST_F(SpreadsheetExport, ColumnsTakeTheGridsWidths)
{
    const QString file = Folder.filePath("widths.xlsx");
    std::vector<TSpreadsheetColumn> columns = Columns();
    const int widths[] = {180, 0, 45, 40, 100};
    for (size_t c = 0; c < columns.size(); ++c)
        columns[c].Width = widths[c];
    ExportToXlsx(file, Rows, columns, {0});
    const QMap<int, int> expected{{0, 180}, {2, 45}, {3, 80}, {4, 100}};
    EXPECT_EQ(ReadXlsxColumnPixels(file), expected);
}

// A file that cannot be written says why and leaves nothing behind.
// A tree's rows: each node under its parent in the sheet's outline, its
// first cell indented by its depth, whatever the first column holds; the
// rows keep the order given, and a flat list has no outline.
TEST_F(SpreadsheetExport, ATreesRowsKeepWhichBelongsWhere)
{
    const QString tree = Folder.filePath("tree.xlsx");
    ExportToXlsx(tree, Rows, Columns(), {0, 2, 0}, {0, 1, 2});
    EXPECT_EQ(ReadXlsxRowOutline(tree), (QMap<int, QString>{{1, "0/0"}, {2, "0/0"}, {3, "1/1"}, {4, "2/2"}}));
    EXPECT_EQ(ReadXlsxSheet(tree).value(2).value(0).Text, "B");

    std::vector<TSpreadsheetColumn> numberFirst = Columns();
    std::swap(numberFirst[0], numberFirst[1]);
    const QString numbers = Folder.filePath("numbers.xlsx");
    ExportToXlsx(numbers, Rows, numberFirst, {0, 2}, {0, 1});
    EXPECT_EQ(ReadXlsxRowOutline(numbers).value(3), "1/1");
    EXPECT_EQ(ReadXlsxSheet(numbers).value(2).value(0), (TXlsxCell{"-0.125", 'n', "0.00##"}));

    const QString flat = Folder.filePath("flat.xlsx");
    ExportToXlsx(flat, Rows, Columns(), {0, 2});
    EXPECT_EQ(ReadXlsxRowOutline(flat), (QMap<int, QString>{{1, "0/0"}, {2, "0/0"}, {3, "0/0"}}));
}

TEST_F(SpreadsheetExport, AFileThatCannotBeWrittenRaisesAndLeavesNothing)
{
    const QString file = Folder.filePath("missing/rows.xlsx");
    EXPECT_THROW(ExportToXlsx(file, Rows, Columns(), {0}), std::runtime_error);
    EXPECT_FALSE(QFile::exists(file + ".part"));
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
