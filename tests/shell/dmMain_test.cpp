// The central data module: its components by name, its styles and colours,
// the description it gives the grids, and the three row operations with the
// current row kept.
#include "DBDescription.h"
#include "DataSource.h"
#include "FixtureTable.h"
#include "GridHelpers.h"
#include "MemData.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <gtest/gtest.h>

#include <QImage>

#include <utility>

using namespace vorn;
using namespace vorn::test;

namespace {

// Rows of KEY and VALUE, in this order, the current row on the second.
std::unique_ptr<TdxMemData> Rows(const char *rows)
{
    // The text holds one row per line with a tab between KEY and VALUE; the caller owns the
    // returned table.
    auto table = std::make_unique<TdxMemData>();
    LoadFixtureTable(*table, QString::fromUtf8("KEY:string(10)\tVALUE:float\n") + QString::fromUtf8(rows));
    // Starting on the second row lets the tests notice an operation that leaves the cursor on the
    // first or last row. Text with a single row has no second one, so Next then runs past the end.
    table->First();
    table->Next();
    return table;
}

TEST(DmMainTest, ComponentsAreFoundByTheirNames)
{
    TdmMain module;
    // Constructing the module is enough to set the global pointer; nothing is loaded in this test.
    EXPECT_EQ(dmMain, &module);
    for (const char *name :
         {"mdMESSAGES", "mdLANGUAGES", "mddirTABLES", "mddirTABLES_FIELDS", "mddirTABLES_REFERENCES",
          "mdRECORD_PREVIEW_FIELDS", "mdHISTORY_TABLES", "mddirTABLES_FIELDS_GROUPS", "mddirDIRECTORIES",
          "mddirMAIN_MENU_ITEMS", "mddirFORMS_TABLES", "mdUserRoles", "mdUserRolesActions",
          "mdUserRolesMenuAccess", "mddirSYSTEM_DELIMITER", "mdExecuteTypes"})
        EXPECT_TRUE(module.FindComponent<TdxMemData>(name)) << name;
    EXPECT_EQ(module.FindComponent<TImageList>("ButtonImages")->Count(), 15);
    EXPECT_EQ(module.FindComponent<TDataSource>("dsTABLES_FIELDS_GROUPS")->DataSet(),
              module.mddirTABLES_FIELDS_GROUPS);
    // The table is already open, though no rows were requested for it.
    EXPECT_TRUE(module.mddirTABLES->Active());

    TdxMemData &types = *module.mdExecuteTypes;
    // These four rows come with the module itself, since no load has run.
    ASSERT_EQ(types.RecordCount(), 4);
    EXPECT_EQ(types.Lookup("Execute_Type_ID", 3, "Execute_Type").toString(),
              QString::fromUtf8("ключ с параметрами"));

    // The style sheet is looked up in module.sr, not in the module, and the spelling of the name
    // is part of the lookup key.
    auto *sheet = module.sr->FindComponent<TcxGridTableViewStyleSheet>("MainGridStyleScheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Caption, QString::fromUtf8("Стандартный грид"));
    EXPECT_EQ(sheet->Styles.Selection->Color, QColor(255, 210, 83));
    EXPECT_EQ(module.MainGridBandedStyleScheet->Styles.BandHeader->TextColor, QColor(80, 73, 58));
    EXPECT_TRUE(module.GridBandStyle->Font.bold());
    EXPECT_EQ(module.FormColors()->Color(1), QColor(234, 233, 227));
    EXPECT_EQ(module.FormColors()->Color(8), QColor(235, 232, 226));
}

// Every button picture comes from the icon theme (Debian's Adwaita where
// the desktop has none), each one its own: none is the numbered box drawn
// when the theme lacks a picture.
TEST(DmMainTest, TheButtonPicturesComeFromTheIconTheme)
{
    TdmMain module;
    const TImageList &images = *module.ButtonImages;
    // Stopping on a wrong count also protects the pair comparison below, which indexes up to 14.
    ASSERT_EQ(images.Count(), 15);
    QList<QImage> seen;
    for (int i = 0; i < images.Count(); ++i) {
        SCOPED_TRACE(i);
        // One common pixel format makes the colour tests and the image comparisons independent of
        // how each picture is stored.
        const QImage picture = images.Image(i).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(picture.size(), QSize(16, 16));
        // The numbered box's frame is one colour all round at 2..13.
        int frame = 0;
        // Columns 2 to 13 are 12 in number, and one counts only if both its top and bottom pixels
        // have the frame colour. The numbered box therefore scores the full 12, and a real picture
        // must score less.
        for (int x = 2; x <= 13; ++x)
            frame += picture.pixel(x, 2) == qRgb(80, 73, 58) && picture.pixel(x, 13) == qRgb(80, 73, 58);
        EXPECT_LT(frame, 12) << "the numbered stand-in";
        seen << picture;
    }
    // Only these five pairs are compared, not every combination of the 15 pictures.
    for (const auto &[a, b] : {std::pair{0, 10}, {0, 1}, {2, 4}, {3, 9}, {8, 14}})
        EXPECT_NE(seen[a], seen[b]) << a << " and " << b << " look alike";
}

TEST(DmMainTest, GridsTakeIdsAndNumberFormatsFromTheDescription)
{
    TComponent books;
    ReadFixtureTables(FixturesDir() + "/description", &books);
    // The result is dereferenced at once, so each name passed must have its table among the
    // fixtures read above.
    auto book = [&](const char *name) -> TdxMemData & { return *books.FindComponent<TdxMemData>(name); };
    LoadDBDescription(book("mddirTABLES"), book("mddirTABLES_FIELDS"), book("mddirTABLES_REFERENCES"),
                      book("mddirSYSTEM_TRIGGERS"), book("mddirDIRECTORIES"));
    TdxMemData contracts;
    // A header without rows is enough, because the columns are built from the fields.
    LoadFixtureTable(contracts, "CONTRACT_ID:float\tCLIENT_ID:float\tPREMIUM:float\n");
    auto columns = [&](TcxGridDBTableView &view) {
        AddFieldsToCXGridView(&view, &contracts, false, 30); // CONTRACTS
        QStringList shown;
        for (int i = 0; i < view.ColumnCount(); ++i) {
            auto *money = qobject_cast<TcxCurrencyEditProperties *>(view.Columns(i)->Properties());
            // The cast gives null for a column without currency properties, which is then listed
            // by its bare name; the others get their format appended, as in "CONTRACT_ID 0".
            shown << view.Columns(i)->FieldName() + (money ? " " + money->DisplayFormat() : QString());
        }
        return shown;
    };
    {
        // The inner scope destroys the module before the second check, while the loaded
        // description stays in place. The change of PREMIUM from "# ##0.00" to ",0.00##" thus
        // depends on the module being alive.
        TdmMain module;
        TcxGridDBTableView view;
        // Ids stay hidden without an administrator's session.
        EXPECT_EQ(columns(view), (QStringList{"RecId 0", "CONTRACT_ID 0", "PREMIUM # ##0.00"}));
    }
    // Without the data module the grids know no description.
    TcxGridDBTableView view;
    EXPECT_EQ(columns(view), (QStringList{"RecId 0", "CONTRACT_ID 0", "PREMIUM ,0.00##"}));
    // The description is shared by the whole process, so it is dropped here to keep it from
    // reaching later tests.
    SetDBDescription(nullptr);
}

TEST(DmMainTest, AggregateFieldOverTheMatchingRows)
{
    const struct {
        const char *Name;
        const char *Rows;
        // An empty key means no filter: the whole table is aggregated.
        const char *Key;
        // 0 sums, 1 takes the minimum, 2 the maximum and 3 counts. With key "a" over 3, 7, 5 the
        // sum is 3 + 5 = 8 and the count is 2. An unknown kind gives 0, as does a key that matches
        // no row.
        int Kind;
        double Result;
    } cases[] = {
        {"MaximumWithoutKey", "a\t3\nb\t7\na\t5\n", "", 2, 7},
        {"SumWithKey", "a\t3\nb\t7\na\t5\n", "a", 0, 8},
        {"CountWithKey", "a\t3\nb\t7\na\t5\n", "a", 3, 2},
        // Minimum and maximum start from the first matching row, not from
        // the first row of the table.
        {"MinimumWhenTheFirstRowIsAnotherKeys", "b\t1\na\t3\na\t5\n", "a", 1, 3},
        {"MaximumWhenTheFirstRowIsAnotherKeys", "b\t9\na\t3\na\t5\n", "a", 2, 5},
        {"NoMatchingRow", "b\t9\n", "a", 1, 0},
        {"UnknownKind", "a\t3\n", "", 7, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto table = Rows(c.Rows);
        const int current = table->RecNo();
        EXPECT_EQ(TdmMain::AggregateField(*table, "VALUE", *c.Key ? "KEY" : "", c.Key, c.Kind), c.Result);
        // The aggregate has to visit other rows, so it must put the cursor back where the caller
        // had it.
        EXPECT_EQ(table->RecNo(), current);
    }
    // On an empty table even the minimum and maximum give 0, not null or an error.
    TdxMemData empty;
    LoadFixtureTable(empty, "KEY:string(10)\tVALUE:float\n");
    for (int kind = 0; kind <= 3; ++kind)
        EXPECT_EQ(TdmMain::AggregateField(empty, "VALUE", "", "", kind), 0);
}

TEST(DmMainTest, SetFieldWhereChangesTheMatchingRows)
{
    auto table = Rows("a\t3\nb\t7\na\t5\n");
    TdmMain::SetFieldWhere(*table, "VALUE", "9", "KEY", "a");
    // Both "a" rows become 9 and the "b" row keeps its 7, so the sum over all rows is 25.
    EXPECT_EQ(TdmMain::AggregateField(*table, "VALUE", "", "", 0), 9 + 7 + 9);
    EXPECT_EQ(table->FieldByName(u"KEY").AsString(), "b"); // still the second row

    // An empty key field selects every row, and text that cannot be read as a number clears the
    // field to null instead of storing 0.
    TdmMain::SetFieldWhere(*table, "VALUE", "not a number", "", "");
    for (table->First(); !table->Eof(); table->Next())
        EXPECT_TRUE(table->FieldByName(u"VALUE").IsNull());
}

TEST(DmMainTest, DeleteRowsWhereKeepsTheCurrentRowWhenItStays)
{
    auto table = Rows("a\t1\nb\t2\na\t3\nc\t4\n");
    // The last argument inverts the condition: true deletes the rows that do not match. The
    // current row, "b", is itself deleted here, so no position is checked afterwards.
    TdmMain::DeleteRowsWhere(*table, "KEY", "a", true); // keeps exactly the "a" rows
    ASSERT_EQ(table->RecordCount(), 2);
    // The count of 2 would be the same whichever half was deleted; the sum tells them apart, 1 + 3
    // = 4 for the "a" rows against 2 + 4 = 6 for the others.
    EXPECT_EQ(TdmMain::AggregateField(*table, "VALUE", "", "", 0), 4);

    table = Rows("a\t1\nb\t2\na\t3\nc\t4\n");
    TdmMain::DeleteRowsWhere(*table, "KEY", "a", false);
    ASSERT_EQ(table->RecordCount(), 2);
    // The "b" row moved from second to first when the "a" row before it went, so the cursor has to
    // follow the row and not its old number.
    EXPECT_EQ(table->FieldByName(u"KEY").AsString(), "b");
}

} // namespace
