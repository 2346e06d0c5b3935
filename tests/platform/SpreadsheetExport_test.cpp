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
