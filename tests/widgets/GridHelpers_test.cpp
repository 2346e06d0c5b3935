/*
 * Checks how the fields of a data set become grid columns, with their order, visibility, number
 * formats, summaries and footer texts, and how a view's layout goes to the settings file and back.
 * In the usual path MakeFields defines the fields and opens the data set, MakeView puts a view on
 * a level and ties it to the data source, and AddFieldsToCXGridView builds the columns, which the
 * test then reads through the view, its Qt table or a grabbed picture. The fields must exist
 * before the columns are built from them. The layout tests mostly skip the data set and use five
 * bare columns instead. The default locale, the column format provider, the no-data text and the
 * settings file outlive a single test, so tests set or reset them, or keep to a settings section
 * of their own.
 */
#include "GridHelpers.h"

#include "GridFooter_p.h"

#include "DataSetModel.h"

#include "Form.h"
#include "IniFile.h"
#include "Printers.h"
#include "StdControls.h"

#include "TestOutput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

struct TFieldDef {
    const char *Name;
    TFieldType Type;
    // Defaults to true so that a field list can leave it out; a test writes false for a field the
    // data set itself marks as not shown.
    bool Visible = true;
};

// A form with a grid, its view on the grid's first level, and a data set.
class GridHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts, such as "3,000.75", need a comma between thousands and a dot before
        // decimals whatever the machine's settings are. Setting it before each test also keeps the
        // Russian locale that one test picks from reaching the next.
        QLocale::setDefault(QLocale::c());
        FGrid = new TcxGrid(FForm.get());
        FGrid->SetName("grdPOLICIES");
        FGrid->SetParent(FForm.get());
        FGrid->SetBounds(0, 0, 600, 300);
        // The form is passed as owner here as for the grid and the data set, and the fixture
        // deletes none of the three itself.
        FSource = new TDataSource(FForm.get());
        FData = new TdxMemData(FForm.get());
        FSource->SetDataSet(FData);
    }
    void TearDown() override
    {
        // The provider is set for the whole program, not per view, so lambdas left by one test
        // would decide the columns and formats of the next.
        SetColumnFormatProvider({});
        QLocale::setDefault(QLocale());
    }

    template <class T = TcxGridDBTableView> T *MakeView(TcxGridLevel *level = nullptr)
    {
        // Without a level given, the view gets a new top-level one, so a second call in the same
        // test adds a second independent view. Views made here share one data source and therefore
        // one current record.
        T *view = FGrid->CreateView<T>();
        (level ? level : FGrid->Levels()->Add())->SetGridView(view);
        view->DataController().SetDataSource(FSource);
        return view;
    }

    void MakeFields(std::initializer_list<TFieldDef> fields)
    {
        // Just ftString gets a length of 40; other types, ftWideString among them, pass 0. Opening
        // comes after the loop, so the data set has its full set of fields by then.
        for (const TFieldDef &def : fields)
            FData->CreateField(def.Name, def.Type, def.Type == ftString ? 40 : 0).SetVisible(def.Visible);
        FData->Open();
    }

    static QStringList ColumnNames(TcxGridDBTableView *view)
    {
        // Names come in column position order and hidden columns are included, so an expected list
        // can hold "RecId" although it isn't shown.
        QStringList names;
        for (int i = 0; i < view->ColumnCount(); ++i)
            names << view->Columns(i)->FieldName();
        return names;
    }

    static QString Format(TcxGridDBColumn *column)
    {
        auto *currency = qobject_cast<TcxCurrencyEditProperties *>(column->Properties());
        return currency ? currency->DisplayFormat() : QStringLiteral("<none>");
    }

    // "sum" or "count" per footer and group item of the column.
    static QStringList Summaries(TcxGridDBTableView *view, TcxGridDBColumn *column)
    {
        // The footer's items are read before the group items, which fixes the order of the result.
        // The suffix comes from the item's Position, not from the collection it was found in, so a
        // group item placed in the group's footer also reads "@footer". That is how a column can
        // list "sum@footer" twice.
        QStringList kinds;
        for (TcxDataSummaryItems *items : {&view->DataController().FooterSummaryItems(),
                                           &view->DataController().DefaultGroupSummaryItems()})
            for (int i = 0; i < items->Count(); ++i)
                if (items->Items(i).Column == column)
                    kinds << QString(items->Items(i).Kind == skSum ? "sum" : "count")
                                 + (items->Items(i).Position == spFooter ? "@footer" : "@group");
        return kinds;
    }

    // Built with the fixture object, before SetUp runs, because SetUp hands it to the grid, the
    // data source and the data set as their owner.
    std::unique_ptr<TForm> FForm = std::make_unique<TForm>();
    TcxGrid *FGrid = nullptr;
    TDataSource *FSource = nullptr;
    TdxMemData *FData = nullptr;
};

TEST_F(GridHelpers, ColumnsOfAPlainView)
{
    // The names matter as much as the types here: CLIENT_ID and AMOUNT_TOTAL are both ftFloat, yet
    // the first gets no column and the second a money format.
    MakeFields({{"POLICY_ID", ftInteger},
                {"CLIENT_ID", ftFloat},
                {"NAME", ftString},
                {"AMOUNT_TOTAL", ftFloat},
                {"UNIT_PRICE", ftFloat},
                {"QTY", ftInteger},
                {"ACTIVE", ftBoolean}});
    auto *view = MakeView();
    // With false, fields are taken whether or not they are marked visible. The last argument is
    // the id a column format provider is asked about; no provider is set here, so the names and
    // types of the fields decide.
    AddFieldsToCXGridView(view, FData, false, 0);

    // Ids are hidden but for the key in position 1 (after "RecId").
    EXPECT_EQ(ColumnNames(view),
              (QStringList{"RecId", "POLICY_ID", "NAME", "AMOUNT_TOTAL", "UNIT_PRICE", "QTY", "ACTIVE"}));
    EXPECT_FALSE(view->GetColumnByFieldName("RecId")->Visible());
    auto column = [&](const char *name) { return view->GetColumnByFieldName(name); };
    // This format groups thousands and shows two to four decimals, so 1000.5 reads "1,000.50" and
    // 0.125 reads "0.125".
    EXPECT_EQ(Format(column("AMOUNT_TOTAL")), ",0.00##");
    EXPECT_EQ(Format(column("UNIT_PRICE")), ",0.00##");
    EXPECT_EQ(Format(column("QTY")), "0");
    EXPECT_EQ(Format(column("POLICY_ID")), "0");
    EXPECT_EQ(Format(column("NAME")), "<none>");
    // A boolean is checked by the class of its editor, since it has no display format to compare.
    EXPECT_NE(qobject_cast<TcxCheckBoxProperties *>(column("ACTIVE")->Properties()), nullptr);
    EXPECT_EQ(Summaries(view, column("AMOUNT_TOTAL")), (QStringList{"sum@footer", "sum@footer"}));
    EXPECT_EQ(Summaries(view, column("QTY")), (QStringList{"sum@footer", "sum@footer"}));
    // The key is never summed: as the first visible column it counts the rows, once per view.
    EXPECT_EQ(Summaries(view, column("POLICY_ID")), (QStringList{"count@footer", "count@group"}));
    EXPECT_TRUE(Summaries(view, column("NAME")).isEmpty());
    EXPECT_TRUE(Summaries(view, column("ACTIVE")).isEmpty());
    EXPECT_TRUE(view->OptionsBehavior.IncSearch);
    // Typing in the grid searches the first visible column. RecId stands before POLICY_ID but is
    // hidden, so it is passed over.
    EXPECT_EQ(view->OptionsBehavior.IncSearchItem, column("POLICY_ID"));
    EXPECT_TRUE(view->OptionsView.Footer);
    EXPECT_EQ(view->OptionsView.GroupFooters, gfAlwaysVisible);
    EXPECT_TRUE(view->OptionsView.CellAutoHeight);
}

// A year is a number nobody adds up: a plain view's whole numbers are summed,
// its years are not.
TEST_F(GridHelpers, YearsAreNotSummed)
{
    // The two year fields cover the word at the end and at the start of a name, and both number
    // types. MADE_YEAR is ftInteger like QTY, so the type alone can't explain why one is summed
    // and the other not.
    MakeFields({{"VEHICLE_ID", ftInteger},
                {"QTY", ftInteger},
                {"MADE_YEAR", ftInteger},
                {"YEAR_OF_BIRTH", ftFloat}});
    auto *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    auto column = [&](const char *name) { return view->GetColumnByFieldName(name); };
    EXPECT_EQ(Summaries(view, column("QTY")), (QStringList{"sum@footer", "sum@footer"}));
    for (const char *year : {"MADE_YEAR", "YEAR_OF_BIRTH"}) {
        EXPECT_TRUE(Summaries(view, column(year)).isEmpty()) << year;
        // No format either: a year grouped by thousands would read "1,998".
        EXPECT_EQ(Format(column(year)), "<none>") << year;
    }
}

// A list shown the first time, before any layout of its own was saved, shows
// its footer with the count at once, and its rows as the options say.
TEST_F(GridHelpers, TheFooterAndTheOptionsShowAsSoonAsTheFieldsAreAdded)
{
    MakeFields({{"POLICY_ID", ftInteger}, {"NAME", ftString}});
    FData->Append();
    FData->FieldByName(u"POLICY_ID").SetAsInteger(1);
    FData->FieldByName(u"NAME").SetAsString(QStringLiteral("Полис"));
    FData->Post();
    auto *view = MakeView();
    FForm->resize(600, 300);
    // The form is already showing when the columns are added, so the footer has to appear through
    // that call and not through a later show.
    FForm->show();
    AddFieldsToCXGridView(view, FData, false, 0);

    // The footer has no meta-object of its own: found by its C++ type.
    TGridFooter *footer = nullptr;
    // The search stops at direct children because the footer is expected right under the site,
    // beside the table.
    for (QWidget *child : view->Site()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *found = dynamic_cast<TGridFooter *>(child))
            footer = found;
    // An assert, not an expect, since the next check dereferences the pointer.
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isVisibleTo(view->Site()));
    // One record was posted, so the count in the key column's footer must contain the digit 1,
    // whatever words stand around it.
    EXPECT_TRUE(view->FooterText(view->GetColumnByFieldName("POLICY_ID")).contains(u'1'));
    // Read from the Qt table itself, which shows that the option has reached the widget and isn't
    // just stored in the view.
    EXPECT_TRUE(view->Table()->wordWrap());
}

TEST_F(GridHelpers, ABandedViewTakesFewerMoneyAndQuantityColumns)
{
    // UNIT_PRICE and QTY get formats in a plain view but none here, while AMOUNT_TOTAL and
    // ITEM_COUNT do. Changing the name rules for one kind of view must leave the other as it is.
    MakeFields({{"POLICY_ID", ftInteger},
                {"NAME", ftString},
                {"AMOUNT_TOTAL", ftFloat},
                {"UNIT_PRICE", ftFloat},
                {"ITEM_COUNT", ftFloat},
                {"QTY", ftInteger}});
    auto *view = MakeView<TcxGridDBBandedTableView>();
    AddFieldsToCXGridView(view, FData, false, 0);
    auto column = [&](const char *name) { return view->GetColumnByFieldName(name); };
    EXPECT_EQ(Format(column("AMOUNT_TOTAL")), ",0.00##");
    EXPECT_EQ(Format(column("UNIT_PRICE")), "<none>");
    EXPECT_TRUE(Summaries(view, column("UNIT_PRICE")).isEmpty());
    // A whole-number format on an ftFloat field: the name marks it as a quantity, not the type.
    EXPECT_EQ(Format(column("ITEM_COUNT")), "0");
    EXPECT_EQ(Format(column("QTY")), "<none>");
    // The count goes to the first visible plain column, the group count to the footer.
    EXPECT_EQ(Summaries(view, column("POLICY_ID")), (QStringList{"count@footer", "count@footer"}));
}

TEST_F(GridHelpers, TheDescriptionDecidesIdsAndFormats)
{
    MakeFields({{"POLICY_ID", ftInteger}, {"GLOBAL_ID", ftString}, {"AMOUNT", ftFloat}, {"QTY", ftInteger}});
    // The three entries are, in order, the table name for an id, whether ids are to be shown, and
    // the format for a field under an id. An entry may be null, and then the built-in rule applies
    // to that question.
    SetColumnFormatProvider({[](double id) { return id == 7 ? QString("POLICIES") : QString("CLAIMS"); },
                             nullptr,
                             [](const QString &field, double id) {
                                 // An empty string means no format of its own, and the column
                                 // falls back to the rule by name. With id 7 QTY still gets "0",
                                 // and with id 8 AMOUNT gets ",0.00##".
                                 return field == "AMOUNT" && id == 7 ? QString("#,##0.00 'тг'") : QString();
                             }});
    auto *policies = MakeView();
    AddFieldsToCXGridView(policies, FData, false, 7);
    // GLOBAL_ID is kept for the table "POLICIES" and dropped for "CLAIMS" below, with the same
    // data set. POLICY_ID stays in both because it is the key in position 1.
    EXPECT_EQ(ColumnNames(policies), (QStringList{"RecId", "POLICY_ID", "GLOBAL_ID", "AMOUNT", "QTY"}));
    EXPECT_EQ(Format(policies->GetColumnByFieldName("AMOUNT")), "#,##0.00 'тг'");
    EXPECT_EQ(Format(policies->GetColumnByFieldName("QTY")), "0");

    auto *claims = MakeView();
    AddFieldsToCXGridView(claims, FData, false, 8);
    EXPECT_EQ(ColumnNames(claims), (QStringList{"RecId", "POLICY_ID", "AMOUNT", "QTY"}));
    EXPECT_EQ(Format(claims->GetColumnByFieldName("AMOUNT")), ",0.00##");

    // This replaces the whole provider, so the table name and the special format are gone.
    // GLOBAL_ID comes back under id 8 purely because the second entry answers true.
    SetColumnFormatProvider({nullptr, [] { return true; }, nullptr});
    auto *admin = MakeView();
    AddFieldsToCXGridView(admin, FData, false, 8);
    EXPECT_EQ(ColumnNames(admin), (QStringList{"RecId", "POLICY_ID", "GLOBAL_ID", "AMOUNT", "QTY"}));
}

TEST_F(GridHelpers, VisibleOnlyKeepsTheKeyAndManyColumnsKeepTheirWidths)
{
    // POLICY_ID and SECRET are both marked not visible. The key still gets a column, a hidden one,
    // so the view can reach it, while SECRET gets none.
    MakeFields({{"POLICY_ID", ftInteger, false},
                {"A", ftString},
                {"B", ftString},
                {"C", ftString},
                {"D", ftString},
                {"E", ftString},
                {"F", ftString},
                {"G", ftString},
                {"SECRET", ftString, false}});
    auto *view = MakeView();
    // Both options are set to a known value before the call: auto width must survive it, and
    // filtering must be switched on by it.
    view->OptionsView.ColumnAutoWidth = true;
    view->OptionsCustomize.ColumnFiltering = false;
    AddFieldsToCXGridView(view, FData, true, 0);
    EXPECT_EQ(ColumnNames(view), (QStringList{"POLICY_ID", "A", "B", "C", "D", "E", "F", "G"}));
    EXPECT_FALSE(view->GetColumnByFieldName("POLICY_ID")->Visible());
    // The key is hidden, so the search column moves on to the first one a person can see.
    EXPECT_EQ(view->OptionsBehavior.IncSearchItem, view->GetColumnByFieldName("A"));
    // Seven visible columns: rows grow with their text, columns can be filtered.
    EXPECT_TRUE(view->OptionsView.CellAutoHeight);
    EXPECT_TRUE(view->OptionsCustomize.ColumnFiltering);
    EXPECT_TRUE(view->OptionsView.ColumnAutoWidth);

    // Eight visible columns keep the widths they are given.
    TdxMemData eight;
    for (const char *name : {"ID", "A", "B", "C", "D", "E", "F", "G", "H"})
        eight.CreateField(name, ftString, 10);
    eight.Open();
    // The view's data source still leads to FData; the local data set serves only as the list of
    // fields to build columns from.
    auto *wide = MakeView();
    // Switched on beforehand, so that a false afterwards can only come from adding the fields.
    wide->OptionsView.ColumnAutoWidth = true;
    AddFieldsToCXGridView(wide, &eight, false, 0);
    EXPECT_FALSE(wide->OptionsView.ColumnAutoWidth);
}

TEST_F(GridHelpers, ADetailViewShowsNoFooter)
{
    MakeFields({{"POLICY_ID", ftInteger}, {"AMOUNT", ftFloat}});
    TcxGridLevel *master = FGrid->Levels()->Add();
    // The master level gets a view of its own first; the second view then sits on a child level,
    // which is what makes it a detail.
    MakeView(master);
    auto *detail = MakeView(master->Add());
    AddFieldsToCXGridView(detail, FData, false, 0);
    EXPECT_EQ(detail->Level()->Parent(), master);
    EXPECT_FALSE(detail->OptionsView.Footer);
    // The summary items are created all the same. It is the footer option that is off, so
    // switching it on later would have sums to show.
    EXPECT_FALSE(detail->DataController().FooterSummaryItems().Count() == 0);
}

TEST_F(GridHelpers, TheFooterShowsTheSumsAndTheCount)
{
    MakeFields({{"POLICY_ID", ftFloat},
                {"NAME", ftString},
                {"CLIENT_ID", ftFloat},
                {"QTY", ftInteger},
                {"AMOUNT_TOTAL", ftFloat}});
    FData->AppendRecord({1001, "Иванов", 7, 1, 1000.5});
    FData->AppendRecord({1002, "Петров", 8, 2, 2000.25});
    // A null amount adds nothing to the sum: 1000.5 + 2000.25 = 3000.75. The row still counts,
    // which gives 3 in the key column.
    FData->AppendRecord({1003, "Сидоров", 9, 3, QVariant()});
    // Ids shown: the link column is there, and is no more summed than the key.
    SetColumnFormatProvider({nullptr, [] { return true; }, nullptr});
    auto *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    const struct {
        const char *Column;
        const char *Footer;
    } footers[] = {{"POLICY_ID", "кол-во :3"},
                   {"NAME", ""},
                   {"CLIENT_ID", ""},
                   {"QTY", "6"},
                   {"AMOUNT_TOTAL", "3,000.75"}};
    for (const auto &[name, footer] : footers)
        EXPECT_EQ(view->FooterText(view->GetColumnByFieldName(name)), footer) << name;
    const QModelIndex key =
        view->Table()->model()->index(0, view->GetColumnByFieldName("POLICY_ID")->Index());
    // The key is ftFloat but shows without separators or decimals, as "1001" and not "1,001.00".
    EXPECT_EQ(key.data().toString(), "1001");

    // The cursor stands on the record appended last, the one with the null amount. Setting it to
    // 10 gives 3000.75 + 10 = 3010.75, and the footer has to follow the Post without being asked
    // to refresh.
    FData->Edit();
    FData->FieldByName(u"AMOUNT_TOTAL").SetAsFloat(10);
    FData->Post();
    EXPECT_EQ(view->FooterText(view->GetColumnByFieldName("AMOUNT_TOTAL")), "3,010.75");
    // Cells show the column's format.
    const QModelIndex cell =
        view->Table()->model()->index(0, view->GetColumnByFieldName("AMOUNT_TOTAL")->Index());
    EXPECT_EQ(cell.data().toString(), "1,000.50");
}

// A list shows a number with the decimals its record holds (an area of
// 345.75 square metres), not rounded to a whole one; whole numbers stay
// whole, and the footer sums the fractions.
TEST_F(GridHelpers, AFractionShowsItsDecimals)
{
    MakeFields(
        {{"REAL_ESTATE_ID", ftFloat}, {"ADDRESS", ftString}, {"AREA", ftFloat}, {"FLOORS", ftInteger}});
    // AREA is neither a money nor a quantity name, so its decimals follow the value: 193.0 shows
    // as "193", not "193.00". The footer sum is 345.75 + 350.5 + 193 = 889.25.
    FData->AppendRecord({1, "ул. Абая, 1", 345.75, 2});
    FData->AppendRecord({2, "ул. Абая, 2", 350.5, 1});
    FData->AppendRecord({3, "ул. Абая, 3", 193.0, 3});
    auto *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    const auto shown = [view](const char *name) {
        QStringList texts;
        // Cells are read through the table's model, so the texts are the ones the grid displays,
        // not the raw field values.
        for (int row = 0; row < 3; ++row)
            texts << view->Table()
                         ->model()
                         ->index(row, view->GetColumnByFieldName(name)->Index())
                         .data()
                         .toString();
        return texts;
    };
    EXPECT_EQ(shown("AREA"), (QStringList{"345.75", "350.5", "193"}));
    EXPECT_EQ(view->FooterText(view->GetColumnByFieldName("AREA")), "889.25");
    EXPECT_EQ(shown("FLOORS"), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(Format(view->GetColumnByFieldName("FLOORS")), "0");
}

// A row added on the client and not saved yet holds a temporary negative
// key, which names no record: its "№" shows empty, the saved rows' keys
// show, the row keeps its key for the save, and the key column still
// counts the rows and sorts by the key.
TEST_F(GridHelpers, AnUnsavedRowsKeyShowsEmpty)
{
    MakeFields({{"CONTRACT_RISK_ID", ftFloat}, {"RISK", ftString}, {"PREMIUM", ftFloat}});
    FData->FieldByName(u"CONTRACT_RISK_ID").SetDisplayLabel(QStringLiteral("№"));
    FData->AppendRecord({1001, "Пожар", 500.0});
    FData->AppendRecord({-1003, "Кража", 250.0});
    // Zero marks the border of the rule: it still shows as "0", and just the negative key is
    // blanked.
    FData->AppendRecord({0, "Залив", 10.0});
    auto *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    TcxGridDBColumn *key = view->GetColumnByFieldName("CONTRACT_RISK_ID");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Caption(), "№");
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << view->Table()->model()->index(row, key->Index()).data().toString();
    EXPECT_EQ(shown, (QStringList{"1001", "", "0"}));
    // Rows are counted from 0, so this is the second record. The data set must still hold -1003,
    // because the blank is a matter of display alone.
    EXPECT_EQ(FData->RowValue(1, FData->FieldByName(u"CONTRACT_RISK_ID")).toDouble(), -1003);
    EXPECT_EQ(view->FooterText(key), "кол-во :3");
    // Any other number column shows a negative value as it is.
    FData->SetCurrentRow(2);
    FData->Edit();
    FData->FieldByName(u"PREMIUM").SetAsFloat(-10);
    FData->Post();
    EXPECT_EQ(
        view->Table()->model()->index(2, view->GetColumnByFieldName("PREMIUM")->Index()).data().toString(),
        "-10.00");
}

// A footer text wider than its column starts at the column's left and runs
// on over the empty footers to its right; it never loses its first letters,
// and only what no empty neighbour holds ends in an ellipsis.
TEST(GridFooterTexts, AWideTextShowsItsStartAndRunsOnOverEmptyNeighbours)
{
    // PlaceTexts works on plain cells and font metrics, so this test needs no grid or form, just
    // the application's font.
    const QFontMetrics metrics(QApplication::font());
    const QString count = QStringLiteral("кол-во :3000");
    // Cell widths below are set against the measured text, so the cases don't depend on one
    // particular font. The narrow cells of 30 and 50 pixels rely on the text being wider than
    // that.
    const int wide = metrics.horizontalAdvance(count);
    const auto cell = [](int left, int width, const QString &text, bool right) {
        return TGridFooter::TCell{QRect(left, 1, width, 20), text, right};
    };
    const struct {
        const char *Name;
        std::vector<TGridFooter::TCell> Cells;
        Qt::Alignment Side;
        bool Whole;
    } cases[] = {
        {"fits its own cell", {cell(0, wide + 20, count, true)}, Qt::AlignRight, true},
        {"runs on over empty cells",
         {cell(0, 30, count, true), cell(30, 40, {}, false), cell(70, wide, {}, false)},
         Qt::AlignLeft,
         true},
        {"stops at a filled neighbour",
         {cell(0, 50, count, true), cell(50, 200, QStringLiteral("5"), true)},
         Qt::AlignLeft,
         false},
        {"alone in a narrow grid", {cell(0, 50, count, true)}, Qt::AlignLeft, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto placed = TGridFooter::PlaceTexts(c.Cells, metrics);
        // The first placed text is taken next, and front() on an empty vector is undefined, so the
        // test stops here if nothing was placed.
        ASSERT_FALSE(placed.empty());
        const TGridFooter::TPlacedText &text = placed.front();
        // The mask drops the vertical flags, so the check doesn't depend on how the text is
        // centred in height.
        EXPECT_EQ(text.Alignment & Qt::AlignHorizontal_Mask, c.Side);
        EXPECT_GE(text.Box.left(), c.Cells.front().Box.left()) << "the text starts in its own cell";
        if (c.Whole) {
            EXPECT_EQ(text.Text, count);
            EXPECT_GE(text.Box.width(), wide);
        } else {
            // The cut must be at the end: the first letter stays and the last character is the
            // single ellipsis sign U+2026, not three dots.
            EXPECT_TRUE(text.Text.startsWith(QChar(u'к'))) << text.Text.toStdString();
            EXPECT_TRUE(text.Text.endsWith(QChar(0x2026))) << text.Text.toStdString();
        }
        for (const TGridFooter::TCell &other : c.Cells) {
            // The first cell is told apart by its address, so the loop must go over references; a
            // copy would never compare equal. Empty neighbours are skipped because the text is
            // allowed to cover them.
            if (&other != &c.Cells.front() && !other.Text.isEmpty()) {
                EXPECT_FALSE(text.Box.intersects(other.Box)) << "a filled neighbour stays readable";
            }
        }
    }
}

TEST_F(GridHelpers, TheFocusedRowFollowsTheDataSetAndSortingKeepsRecords)
{
    MakeFields({{"POLICY_ID", ftInteger}, {"NAME", ftString}});
    // The record order (в, а, б) differs from the sorted order (а, б, в), so a row number mistaken
    // for a record number would show up.
    FData->AppendRecord({1, "в"});
    FData->AppendRecord({2, "а"});
    FData->AppendRecord({3, "б"});
    auto *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    view->GetColumnByFieldName("NAME")->SetSortIndex(0);
    view->GetColumnByFieldName("NAME")->SetSortOrder(soAscending);
    QAbstractItemModel *model = view->Table()->model();
    const int name = view->GetColumnByFieldName("NAME")->Index();
    EXPECT_EQ(model->index(0, name).data().toString(), "а");
    EXPECT_EQ(model->index(2, name).data().toString(), "в");

    FData->First(); // "в", shown last
    EXPECT_EQ(view->Table()->currentIndex().row(), 2);
    // The other direction: choosing the first shown row must move the data set to its second
    // record, the one with POLICY_ID 2.
    view->Table()->setCurrentIndex(model->index(0, name)); // "а"
    EXPECT_EQ(FData->FieldByName(u"POLICY_ID").AsInteger(), 2);
}

TEST_F(GridHelpers, DrawsAGridWithItsFooter)
{
    MakeFields({{"POLICY_ID", ftInteger},
                {"POLICY_NO", ftString},
                {"HOLDER", ftString},
                {"PREMIUM_AMOUNT", ftFloat},
                {"ACTIVE", ftBoolean}});
    FData->FieldByName(u"POLICY_ID").SetDisplayLabel("Код");
    FData->FieldByName(u"POLICY_NO").SetDisplayLabel("Номер полиса");
    FData->FieldByName(u"HOLDER").SetDisplayLabel("Страхователь");
    FData->FieldByName(u"PREMIUM_AMOUNT").SetDisplayLabel("Премия");
    FData->FieldByName(u"ACTIVE").SetDisplayLabel("Действует");
    FData->AppendRecord({101, "П-000101", "Иванов И. И.", 12500.5, true});
    FData->AppendRecord({102, "П-000102", "ТОО «Ромашка»", 1234567.891, false});
    FData->AppendRecord({103, "П-000103", "Петрова А. С.", 980, true});
    // Numbers as the program's users see them: in Russian regional settings.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    FForm->resize(640, 220);
    FGrid->SetBounds(0, 0, 640, 220);
    FForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));

    // Takes the last widget in the recursive list of the site's children, so the check relies on
    // nothing following the footer there. The values streamed after it are printed when the check
    // fails.
    const QWidget *footer = view->Site()->findChildren<QWidget *>().last();
    EXPECT_TRUE(footer->isVisibleTo(view->Site()))
        << view->FooterVisible() << view->IsUpdating() << footer->isHidden()
        << footer->parentWidget()->metaObject()->className() << (footer->parentWidget() == view->Site());
    // The sum is 12500.5 + 1234567.891 + 980 = 1248048.391. The separators are asked of the locale
    // instead of typed in, as a Russian group separator is a kind of space that is easy to get
    // wrong in source text.
    EXPECT_EQ(view->FooterText(view->GetColumnByFieldName("PREMIUM_AMOUNT")),
              "1" + QLocale().groupSeparator() + "248" + QLocale().groupSeparator() + "048"
                  + QLocale().decimalPoint() + "391");
    const QImage picture = FGrid->grab().toImage();
    const QString file = QDir(test::TestOutputFolder()).filePath("grid-with-footer.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    // Reading the file back proves that it was written whole. The sizes match when one logical
    // pixel is one device pixel, because a grab is made in device pixels.
    EXPECT_EQ(QImage(file).size(), FGrid->size());
}

TEST_F(GridHelpers, AnEmptyGridShowsTheProgramsNoDataText)
{
    MakeFields({{"POLICY_NO", ftString}});
    AddFieldsToCXGridView(MakeView(), FData, false, 0);
    FForm->resize(400, 160);
    FGrid->SetBounds(0, 0, 400, 160);
    FForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    auto picture = [this](const QString &text) {
        // The text is set for the program and not for this grid, so the helper sets it anew before
        // each grab.
        SetGridNoDataText(text);
        return FGrid->grab().toImage();
    };
    const QImage plain = picture(QString());
    EXPECT_NE(picture("Нет данных для отображения"), plain);
    FData->AppendRecord({"П-000101"});
    // The two calls may run in either order, which is harmless for an equality but leaves it open
    // which text is set last; the line after this one clears it for the tests that follow.
    EXPECT_EQ(picture("Нет данных для отображения"), picture(QString())); // rows hide it
    SetGridNoDataText(QString());
}

// A grid without rows has no current row to show where the keys go: with
// the focus it shows a focus frame, which leaves with the focus.
TEST_F(GridHelpers, AnEmptyGridWithTheFocusShowsIt)
{
    MakeFields({{"POLICY_NO", ftString}});
    TcxGridDBTableView *view = MakeView();
    AddFieldsToCXGridView(view, FData, false, 0);
    SetGridNoDataText("Нет данных для отображения");
    auto *other = new QLineEdit(FForm.get());
    // Placed at 170, below the grid's 160 pixels, so the line edit and its cursor can't change the
    // grabbed picture of the grid.
    other->setGeometry(0, 170, 100, 20);
    FForm->resize(400, 200);
    FGrid->SetBounds(0, 0, 400, 160);
    FForm->Show();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    other->setFocus();
    // Lets the focus change and the repaint it causes take place before the picture is taken.
    QCoreApplication::processEvents();
    const QImage away = FGrid->grab().toImage();
    // As a key brings it: the desktop shows focus frames to the keyboard.
    view->Table()->setFocus(Qt::ShortcutFocusReason);
    QCoreApplication::processEvents();
    // Without this check, a focus that was never granted would look like a missing frame in the
    // comparison below.
    ASSERT_TRUE(view->Table()->hasFocus());
    EXPECT_NE(FGrid->grab().toImage(), away);
    other->setFocus();
    QCoreApplication::processEvents();
    // The whole picture must be as before, so the frame may leave no trace once the focus has
    // gone.
    EXPECT_EQ(FGrid->grab().toImage(), away);
    SetGridNoDataText(QString());
}

class GridLayout : public GridHelpers {
protected:
    // The view gets no level and no data source. Names, positions, widths and sorting are what a
    // layout is made of, so bare columns are enough for saving and loading.
    TcxGridDBTableView *FiveColumns()
    {
        auto *view = FGrid->CreateView();
        for (const char *name : {"A", "B", "C", "D", "E"}) {
            TcxGridDBColumn *column = view->CreateColumn();
            column->SetFieldName(name);
            column->SetCaption(name);
        }
        return view;
    }
};

TEST_F(GridLayout, AMovedColumnComesBackWhereItWas)
{
    // The settings file is shared by the layout tests, so each uses section names of its own and
    // finds no values left by another.
    const QString section = "grdLayoutMoved";
    TcxGridDBTableView *saved = FiveColumns();
    // The index is the place after the move: A leaves position 0 and the columns before its new
    // place close up, which gives B, C, D, A, E.
    saved->GetColumnByFieldName("A")->SetIndex(3);
    saved->GetColumnByFieldName("B")->SetWidth(150);
    saved->GetColumnByFieldName("C")->SetSortIndex(0);
    saved->GetColumnByFieldName("C")->SetSortOrder(soDescending);
    ASSERT_EQ(ColumnNames(saved), (QStringList{"B", "C", "D", "A", "E"}));
    SaveGridViewLayout(saved, section);

    TcxGridDBTableView *loaded = FiveColumns();
    // A layout covers the columns, so loading one must leave the footer option as the view had it.
    loaded->OptionsView.Footer = true;
    LoadGridViewLayout(loaded, section);
    EXPECT_EQ(ColumnNames(loaded), (QStringList{"B", "C", "D", "A", "E"}));
    EXPECT_EQ(loaded->GetColumnByFieldName("B")->Width(), 150);
    EXPECT_EQ(loaded->GetColumnByFieldName("C")->SortOrder(), soDescending);
    EXPECT_EQ(loaded->GetColumnByFieldName("C")->SortIndex(), 0);
    EXPECT_TRUE(loaded->OptionsView.Footer);
    EXPECT_TRUE(loaded->OptionsCustomize.ColumnSorting);

    // What reached the file, by field name.
    const TMemIniFile file(GetSettingsIniFile().FileName());
    EXPECT_EQ(file.ReadInteger(section, "A.Index", -1), 3);
    EXPECT_EQ(file.ReadInteger(section, "C.SortOrder", -1), int(soDescending));
}

TEST_F(GridLayout, PositionsOutsideTheViewAndOddValuesAreIgnored)
{
    const QString section = "grdLayoutOdd";
    TMemIniFile &ini = GetSettingsIniFile();
    // There are five columns, so valid positions run from 0 to 4. 99 and -1 fall outside and leave
    // C and D alone, while E really goes to the front.
    ini.WriteInteger(section, "C.Index", 99);
    ini.WriteInteger(section, "D.Index", -1);
    ini.WriteInteger(section, "E.Index", 0);
    // 9 is no known sort order, and the column must end up unsorted instead of taking the number
    // over.
    ini.WriteInteger(section, "B.SortOrder", 9);
    ini.WriteInteger(section, "A.GroupIndex", 0);
    TcxGridDBTableView *view = FiveColumns();
    LoadGridViewLayout(view, section);
    EXPECT_EQ(ColumnNames(view), (QStringList{"E", "B", "C", "D", "A"}));
    EXPECT_EQ(view->GetColumnByFieldName("B")->SortOrder(), soNone);
    // A grouped column leaves the header.
    EXPECT_FALSE(view->GetColumnByFieldName("A")->Visible());

    TcxGridDBTableView *untouched = FiveColumns();
    untouched->GetColumnByFieldName("B")->SetWidth(77);
    // A section that doesn't exist changes nothing: the order and the width of 77 stay, and no
    // default is written over them.
    LoadGridViewLayout(untouched, "grdNeverSaved");
    EXPECT_EQ(ColumnNames(untouched), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(untouched->GetColumnByFieldName("B")->Width(), 77);
}

TEST_F(GridLayout, TheBottomPanelsShareOfTheFormIsSaved)
{
    FForm->resize(400, 300);
    auto *bottom = new TPanel(FForm.get());
    bottom->SetName("pnlBottom");
    bottom->SetParent(FForm.get());
    // The panel takes 100 of the form's 300 pixels, and the share is kept as a whole percentage:
    // 100 * 100 / 300 = 33, with the fraction dropped.
    bottom->SetBounds(0, 200, 400, 100);
    TcxGridDBTableView *view = FiveColumns();
    SaveGridLayout(FGrid, "grdLayoutPanel");
    EXPECT_EQ(FGrid->Views(0), view);
    EXPECT_EQ(TMemIniFile(GetSettingsIniFile().FileName())
                  .ReadInteger("grdLayoutPanel", "pnlBottomPercentHeight", -1),
              33);
    SaveGridLayout(nullptr, "grdLayoutPanel"); // nothing to do

    // A form with no height yet has no share to save; the columns still are.
    FForm->resize(400, 0);
    SaveGridLayout(FGrid, "grdLayoutFlat");
    const TMemIniFile file(GetSettingsIniFile().FileName());
    EXPECT_FALSE(file.ValueExists("grdLayoutFlat", "pnlBottomPercentHeight"));
    EXPECT_EQ(file.ReadInteger("grdLayoutFlat", "E.Index", -1), 4);
}

TEST_F(GridLayout, TheViewLikeTheFocusedOneSharesItsKeys)
{
    // A grid without views gives null, so callers have to check the result.
    EXPECT_EQ(FindGridViewLikeActive(FGrid), nullptr);
    TcxGridDBTableView *first = FiveColumns();
    TcxGridDBTableView *second = FiveColumns();
    TcxGridDBTableView *third = FiveColumns();
    first->DataController().SetKeyFieldNames("POLICY_ID");
    second->DataController().SetKeyFieldNames("CLAIM_ID");
    third->DataController().SetKeyFieldNames("CLAIM_ID");
    // Nothing focused and no level shown: the first view.
    EXPECT_EQ(FindGridViewLikeActive(FGrid), first);
    // The third view has the focus and its key is CLAIM_ID. The views are searched in the order
    // they were created, and the second has the same key, so it is returned and not the focused
    // view itself.
    FGrid->SetFocusedView(third);
    EXPECT_EQ(FindGridViewLikeActive(FGrid), second);
}

} // namespace

// A grouped list fits its columns to their rows, not to the group headings
// that stand across the rows; a loaded layout names the columns whose width
// it gave, so that a later fit can leave them as the person saved them.
TEST_F(GridLayout, FittingAGroupedListMeasuresRowsAndTheLayoutNamesItsWidths)
{
    MakeFields({{"CODE_ID", ftInteger}, {"NUMBER", ftString}, {"REGION", ftString}, {"PREMIUM", ftFloat}});
    const QString region = "Восточно-Казахстанская область";
    for (int i = 0; i < 30; ++i)
        FData->AppendRecord({i, QString("АЛ-%1").arg(i), i % 2 ? region : "Юг", 12150.5 * i});
    const QString section = "grdLayoutFitted";
    TMemIniFile &ini = GetSettingsIniFile();
    // The settings are written before the view loads them. NUMBER is the one column with a stored
    // width, so it must be the one named as restored, although REGION has a stored value too.
    ini.WriteInteger(section, "REGION.GroupIndex", 0);
    ini.WriteInteger(section, "NUMBER.Width", 60);
    FForm->Show();
    TcxGridDBTableView *view = MakeView();
    AddFieldsToCXGridView(view, FData, true, 0);
    LoadGridViewLayout(view, section);
    EXPECT_EQ(RestoredWidthColumns(view), QStringList{"NUMBER"});
    EXPECT_EQ(view->Table()->columnWidth(view->GetColumnByFieldName("NUMBER")->Index()), 60);

    view->ApplyBestFit();
    TcxGridDBColumn *code = view->GetColumnByFieldName("CODE_ID");
    const int heading = view->Table()->fontMetrics().horizontalAdvance("Регион: " + region);
    // A fit that measured the group heading would make the first column at least that wide; half
    // of it leaves ample room for the short codes 0 to 29.
    EXPECT_LT(code->Width(), heading / 2);
    // The width the column reports and the width the table draws are separate values, and a fit
    // has to leave them equal.
    EXPECT_EQ(view->Table()->columnWidth(code->Index()), code->Width());
    EXPECT_TRUE(RestoredWidthColumns(FiveColumns()).isEmpty());
}

// A list's key column fits its widest figure, though only the rows at the
// top are measured: a record saved later with a six-digit key at the foot
// of four-digit ones shows whole, not as "5000…".
TEST_F(GridLayout, FittingAListNeverCutsAFigureBelowTheRowsMeasured)
{
    MakeFields({{"CONTRACT_ID", ftFloat}, {"NUMBER", ftString}});
    for (int i = 1; i <= 3000; ++i)
        FData->AppendRecord({double(i), QString("АЛ-%1").arg(i)});
    // Row 3001, far below the first rows, has the widest key. The figures above it have at most
    // four digits, so measuring the top alone would leave the column too narrow.
    FData->AppendRecord({500001.0, QString("АЛ-900201")});
    FForm->Show();
    TcxGridDBTableView *view = MakeView();
    AddFieldsToCXGridView(view, FData, true, 0);
    view->ApplyBestFit();
    const TcxGridDBColumn *key = view->GetColumnByFieldName("CONTRACT_ID");
    const int figure = view->Table()->fontMetrics().horizontalAdvance("500001");
    // The extra 4 pixels leave room for the cell's margins: a column exactly as wide as the digits
    // would still cut them.
    EXPECT_GT(view->Table()->columnWidth(key->Index()), figure + 4);
}

// The sums of a list of amounts in two currencies: one per currency, each
// named, in its footer and under each group; a list of one currency's
// amounts (no currency column) sums them as one figure.
TEST_F(GridLayout, AListOfTwoCurrenciesSumsEachApart)
{
    MakeFields({{"CONTRACT_ID", ftFloat},
                {"REGION", ftWideString},
                {"PREMIUM", ftFloat},
                {"CURRENCY", ftWideString}});
    FData->AppendRecord({1.0, "Астана", 100.5, "Тенге"});
    FData->AppendRecord({2.0, "Астана", 20.0, "Доллар США"});
    FData->AppendRecord({3.0, "Алматы", 999999999.99, "Тенге"});
    FForm->Show();
    TcxGridDBTableView *view = MakeView();
    AddFieldsToCXGridView(view, FData, true, 0);
    const TcxGridDBColumn *premium = view->GetColumnByFieldName("PREMIUM");
    // The parts are ordered by currency name and not by record, so the dollars come first although
    // the first record is in tenge. The tenge part is 100.5 + 999999999.99 = 1000000100.49.
    EXPECT_EQ(view->FooterText(premium), QString("20.00 Доллар США; 1,000,000,100.49 Тенге"));
    // The footer's text is whole in its column once the columns are fitted.
    view->ApplyBestFit();
    // The joined footer text is much longer than any amount in the rows, so a fit that measured
    // cells alone would fail here.
    EXPECT_GE(view->Table()->columnWidth(premium->Index()),
              view->Table()->fontMetrics().horizontalAdvance(view->FooterText(premium)));
    view->GetColumnByFieldName("REGION")->SetGroupIndex(0);
    // Lets work queued by the grouping finish before the groups are counted.
    QCoreApplication::processEvents();
    TDataController &controller = view->RowsModel()->Controller();
    ASSERT_EQ(controller.GroupCount(), 2);
    for (int i = 0; i < controller.GroupCount(); ++i) {
        const TDataGroup *group = controller.Group(i);
        // The expected text is chosen by the group's own name, so the test doesn't depend on the
        // order of the groups. The group with amounts in tenge alone names just that currency,
        // with no zero part for dollars.
        EXPECT_EQ(view->GroupFooterCell(group, premium).toString(),
                  group->DisplayText() == "Астана" ? QString("20.00 Доллар США; 100.50 Тенге")
                                                   : QString("999,999,999.99 Тенге"))
            << group->DisplayText().toStdString();
    }
}
