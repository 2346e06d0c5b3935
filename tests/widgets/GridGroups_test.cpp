#include "Grid.h"

#include "DataSetModel.h"
#include "DisplayFormat.h"
#include "Form.h"
#include "GridFooter_p.h"
#include "GridHelpers.h"
#include "GridTable_p.h"

#include "TestOutput.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vorn;

namespace {

// Six contracts of two regions and two kinds, grouped by region, the
// premium summed in each group.
class GridGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rows.CreateField("NAME", ftString, 20);
        Rows.CreateField("REGION", ftString, 20).SetDisplayLabel("Регион");
        Rows.CreateField("KIND", ftString, 20).SetDisplayLabel("Вид");
        Rows.CreateField("PREMIUM", ftInteger).SetDisplayLabel("Премия");
        Rows.Open();
        const QList<QVariantList> values = {
            {"Роза", "Астана", "КАСКО", 10},   {"Берёза", "Алматы", "ОГПО", 20},
            {"Клён", "Астана", "ОГПО", 30},    {"Дуб", "Алматы", "КАСКО", 40},
            {"Ясень", QVariant(), "КАСКО", 5}, {"Липа", "Алматы", "ОГПО", 1}};
        for (const auto &row : values)
            Rows.AppendRecord(row);
        Rows.First();
        Source.SetDataSet(&Rows);
        Grid = new TcxGrid(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 500, 300);
        View = Grid->CreateView();
        Grid->Levels()->Add()->SetGridView(View);
        View->DataController().SetDataSource(&Source);
        for (const char *name : {"NAME", "REGION", "KIND", "PREMIUM"})
            View->CreateColumn()->SetFieldName(name);
        View->GetColumnByFieldName("REGION")->SetCaption("Регион");
        View->GetColumnByFieldName("KIND")->SetCaption("Вид");
        TcxGridDBTableSummaryItem &sum = View->DataController().DefaultGroupSummaryItems().Add();
        sum.Column = View->GetColumnByFieldName("PREMIUM");
        sum.Kind = skSum;
        View->GetColumnByFieldName("REGION")->SetGroupIndex(0);
        Form->Show();
        Tester = std::make_unique<QAbstractItemModelTester>(
            Table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QTableView *Table() const { return View->Table(); }
    // What each row of the table says: a heading's text, a row's name.
    QStringList Shown() const
    {
        QStringList shown;
        const TDataSetModel *model = View->RowsModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const TDataGroup *group = model->GroupOf(index);
            if (const TDataGroup *footer = model->FooterGroupOf(index))
                shown << "= "
                             + model
                                   ->GroupSummaryData(footer, View->GetColumnByFieldName("PREMIUM")->Index(),
                                                      Qt::DisplayRole)
                                   .toString();
            else
                shown << (group ? model->GroupText(group) : index.data().toString());
        }
        return shown;
    }
    QString Current() const
    {
        const int row = Table()->currentIndex().row();
        return row < 0 ? QString() : Shown()[row];
    }
    void Focus(const QString &text)
    {
        const int row = int(Shown().indexOf(text));
        ASSERT_GE(row, 0) << text.toStdString();
        Table()->setCurrentIndex(Table()->model()->index(row, 0));
    }
    QString GroupSum(const QString &heading) const
    {
        const int row = int(Shown().indexOf(heading));
        return Table()->model()->index(row, View->GetColumnByFieldName("PREMIUM")->Index()).data().toString();
    }

    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    TdxMemData Rows;
    TDataSource Source;
    TcxGrid *Grid;
    TcxGridDBTableView *View;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

TEST_F(GridGroups, RowsStandUnderTheirHeadingsAndTheGroupedColumnLeavesTheHeader)
{
    EXPECT_EQ(Shown(), (QStringList{"Регион:  (1)", "Ясень", "Регион: Алматы (3)", "Берёза", "Дуб", "Липа",
                                    "Регион: Астана (2)", "Роза", "Клён"}));
    EXPECT_TRUE(Table()->isColumnHidden(View->GetColumnByFieldName("REGION")->Index()));
    EXPECT_EQ(GroupSum("Регион: Алматы (3)"), "61");

    // A second level nests inside the first.
    View->GetColumnByFieldName("KIND")->SetGroupIndex(1);
    EXPECT_EQ(Shown().mid(3, 6), (QStringList{"Регион: Алматы (3)", "Вид: КАСКО (1)", "Дуб", "Вид: ОГПО (2)",
                                              "Берёза", "Липа"}));
    // Ungrouping brings the flat rows and the column back.
    View->GetColumnByFieldName("KIND")->SetGroupIndex(-1);
    View->GetColumnByFieldName("REGION")->SetGroupIndex(-1);
    EXPECT_EQ(Shown(), (QStringList{"Роза", "Берёза", "Клён", "Дуб", "Ясень", "Липа"}));
    EXPECT_FALSE(Table()->isColumnHidden(View->GetColumnByFieldName("REGION")->Index()));
}

TEST_F(GridGroups, KeysOpenAndCloseTheFocusedGroupAndTheRecordStays)
{
    struct Case {
        Qt::Key Key;
        bool ExpandedBefore;
        bool ExpandedAfter;
    };
    const Case cases[] = {{Qt::Key_Left, true, false},   {Qt::Key_Right, false, true},
                          {Qt::Key_Minus, true, false},  {Qt::Key_Plus, false, true},
                          {Qt::Key_Return, true, false}, {Qt::Key_Enter, false, true},
                          {Qt::Key_Right, true, true}};
    Table()->setFocus();
    const QString heading = "Регион: Алматы (3)";
    for (const Case &each : cases) {
        Focus(heading);
        ASSERT_EQ(Shown().contains("Дуб"), each.ExpandedBefore) << each.Key;
        QTest::keyClick(Table(), each.Key);
        EXPECT_EQ(Shown().contains("Дуб"), each.ExpandedAfter) << each.Key;
        EXPECT_EQ(Current(), heading) << each.Key;
    }
    // Focusing a heading never moved the data set; a row below does.
    EXPECT_EQ(Rows.RecNo(), 1);
    QTest::keyClick(Table(), Qt::Key_Down);
    EXPECT_EQ(Current(), "Берёза");
    EXPECT_EQ(Rows.FieldByName(u"NAME").AsString(), "Берёза");
}

TEST_F(GridGroups, ClosingTheGroupOfTheRecordMarksItsHeadingAndTheMouseOpensIt)
{
    Focus("Дуб");
    ASSERT_EQ(Rows.FieldByName(u"NAME").AsString(), "Дуб");
    const int heading = int(Shown().indexOf("Регион: Алматы (3)"));
    const QRect band = Table()->visualRect(Table()->model()->index(heading, 0));
    // The button at the band's left end; a click elsewhere only focuses.
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, QPoint(8, band.center().y()));
    EXPECT_FALSE(Shown().contains("Дуб"));
    EXPECT_EQ(Current(), "Регион: Алматы (3)");
    EXPECT_EQ(Rows.FieldByName(u"NAME").AsString(), "Дуб");
    // A sort keeps the group closed.
    emit Table()->horizontalHeader()->sectionClicked(0);
    EXPECT_FALSE(Shown().contains("Дуб"));
    QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, QPoint(band.width() - 10, band.center().y()));
    EXPECT_TRUE(Shown().contains("Дуб"));
}

TEST_F(GridGroups, AnEditMovesTheRowToItsNewGroupWithTheSums)
{
    Focus("Ясень");
    Rows.Edit();
    Rows.FieldByName(u"REGION").SetValue("Астана");
    Rows.Post();
    // The group of empty values went with its last row.
    EXPECT_EQ(Shown(), (QStringList{"Регион: Алматы (3)", "Берёза", "Дуб", "Липа", "Регион: Астана (3)",
                                    "Роза", "Клён", "Ясень"}));
    EXPECT_EQ(GroupSum("Регион: Астана (3)"), "45");
    // Into a closed group: the row is not shown, the sums still count it.
    Focus("Регион: Алматы (3)");
    QTest::keyClick(Table(), Qt::Key_Left);
    Rows.AppendRecord({"Тополь", "Алматы", "КАСКО", 100});
    EXPECT_EQ(Shown().mid(0, 2), (QStringList{"Регион: Алматы (4)", "Регион: Астана (3)"}));
    EXPECT_EQ(GroupSum("Регион: Алматы (4)"), "161");
    Rows.Delete();
    EXPECT_EQ(GroupSum("Регион: Алматы (3)"), "61");
}

TEST_F(GridGroups, TypingFindsRowsAndSkipsHeadings)
{
    View->OptionsBehavior.IncSearch = true;
    View->OptionsBehavior.IncSearchItem = View->GetColumnByFieldName("NAME");
    Focus("Регион:  (1)");
    Table()->setFocus();
    // "Р" begins the headings' text too; the first row so named is "Роза".
    Table()->keyboardSearch("Р");
    EXPECT_EQ(Current(), "Роза");
    const std::vector<int> selected = View->SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], 0);
}

} // namespace

namespace {

// Picks an item of the menu a widget has just opened.
void Pick(QWidget *owner, const char *menuName, const QString &text)
{
    auto *menu = owner->findChild<QMenu *>(menuName);
    ASSERT_TRUE(menu) << menuName;
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action->trigger();
    FAIL() << text.toStdString();
}

TEST_F(GridGroups, TheGroupByBoxGroupsFromTheHeaderAndUngroupsByDraggingOut)
{
    auto *box = View->Site()->findChild<QWidget *>("GroupByBox");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    QHeaderView *header = Table()->horizontalHeader();
    TcxGridDBColumn *kind = View->GetColumnByFieldName("KIND");

    // The header's menu groups by the column, innermost.
    const QPoint onKind(header->sectionViewportPosition(kind->Index()) + 5, header->height() / 2);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onKind, header->viewport()->mapToGlobal(onKind));
    QApplication::sendEvent(header->viewport(), &menuEvent);
    Pick(header, "HeaderMenu", "Группировать по этому столбцу");
    EXPECT_EQ(kind->GroupIndex(), 1);
    EXPECT_EQ(Shown()[3], "Регион: Алматы (3)");
    EXPECT_EQ(Shown()[4], "Вид: КАСКО (1)");

    // Dragged onto the first caption, the kind becomes the outer level.
    const int y = box->height() / 2;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() - 2, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() - 2, y));
    EXPECT_EQ(kind->GroupIndex(), 1); // nothing pressed there
    const int kindX = box->fontMetrics().horizontalAdvance("Регион") + 20 + 12 + 6 + 4;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(kindX, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, y));
    EXPECT_EQ(kind->GroupIndex(), 0);
    EXPECT_EQ(View->GetColumnByFieldName("REGION")->GroupIndex(), 1);
    EXPECT_EQ(Shown()[0], "Вид: КАСКО (3)");

    // Out of the strip, a caption leaves the grouping and its column comes back.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, box->height() + 40));
    EXPECT_EQ(kind->GroupIndex(), -1);
    EXPECT_TRUE(kind->Visible());
    EXPECT_FALSE(Table()->isColumnHidden(kind->Index()));
    EXPECT_EQ(View->GetColumnByFieldName("REGION")->GroupIndex(), 0);

    // A header dropped on the strip groups by its column.
    const QPoint start(header->sectionViewportPosition(kind->Index()) + 10, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(header->viewport(), start + QPoint(30, 0));
    const QPoint drop =
        header->viewport()->mapFrom(View->Site(), box->geometry().center() + QPoint(box->width() / 3, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, drop);
    EXPECT_EQ(kind->GroupIndex(), 1);
    EXPECT_TRUE(Table()->isColumnHidden(kind->Index()));
}

} // namespace

namespace {

// A layout saved grouped by two columns comes back grouped alike; the
// picture shows one group closed and a header filter on a third column.
TEST_F(GridGroups, ASavedGroupedLayoutComesBackAsItWasAndIsDrawn)
{
    const QString section = "grdGroupedContracts";
    View->OptionsView.GroupFooters = gfAlwaysVisible;
    View->GetColumnByFieldName("KIND")->SetGroupIndex(1);
    View->GetColumnByFieldName("NAME")->SetCaption("Договор");
    View->GetColumnByFieldName("NAME")->SetWidth(140);
    View->GetColumnByFieldName("PREMIUM")->SetCaption("Премия");
    SaveGridViewLayout(View, section);

    // The window sets the options; the layout brings the columns.
    auto *loaded = Grid->CreateView();
    loaded->OptionsView.GroupFooters = gfAlwaysVisible;
    for (const char *name : {"NAME", "REGION", "KIND", "PREMIUM"})
        loaded->CreateColumn()->SetFieldName(name);
    LoadGridViewLayout(loaded, section);
    EXPECT_EQ(loaded->GetColumnByFieldName("REGION")->GroupIndex(), 0);
    EXPECT_EQ(loaded->GetColumnByFieldName("KIND")->GroupIndex(), 1);
    EXPECT_FALSE(loaded->GetColumnByFieldName("KIND")->Visible());
    loaded->DataController().SetDataSource(&Source);
    EXPECT_EQ(loaded->Table()->model()->rowCount(), Table()->model()->rowCount());
    EXPECT_EQ(loaded->ShownRows(), View->ShownRows());

    // Astana's kinds closed, and only two names let through.
    Focus("Регион: Астана (2)");
    Table()->setFocus();
    QTest::keyClick(Table(), Qt::Key_Left);
    TDataSetModel *model = View->RowsModel();
    model->Controller().SetValueFilter("NAME", {"Дуб", "Липа", "Роза"}, false);
    EXPECT_EQ(Shown(), (QStringList{"Регион: Алматы (2)", "Вид: КАСКО (1)", "Дуб", "= 40", "Вид: ОГПО (1)",
                                    "Липа", "= 1", "= 41", "Регион: Астана (1)", "= 10"}));
    Form->resize(520, 420);
    Grid->SetBounds(0, 0, 520, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    // The filtered column carries its funnel; the other none.
    QHeaderView *header = Table()->horizontalHeader();
    const QImage heads = header->grab().toImage();
    const auto funnel = [&](const char *field) {
        const int section = View->GetColumnByFieldName(field)->Index();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) - 7,
                        header->height() / 2 - 3);
        return heads.pixelColor(at) == header->palette().color(QPalette::Highlight);
    };
    EXPECT_TRUE(funnel("NAME"));
    EXPECT_FALSE(funnel("PREMIUM"));
    const QImage picture = Grid->grab().toImage();
    const QString file = QDir(test::TestOutputFolder()).filePath("grid-grouped.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
}

} // namespace

namespace {

TEST_F(GridGroups, GroupFootersFollowTheirGroupsAndTheKeysPassOverThem)
{
    View->OptionsView.GroupFooters = gfAlwaysVisible;
    EXPECT_EQ(Shown(), (QStringList{"Регион:  (1)", "Ясень", "= 5", "Регион: Алматы (3)", "Берёза", "Дуб",
                                    "Липа", "= 61", "Регион: Астана (2)", "Роза", "Клён", "= 40"}));
    Table()->setFocus();
    Focus("Ясень");
    QTest::keyClick(Table(), Qt::Key_Down);
    EXPECT_EQ(Current(), "Регион: Алматы (3)");
    EXPECT_EQ(Rows.FieldByName(u"NAME").AsString(), "Ясень");

    // Always visible: a closed group keeps its footer; else it goes too.
    QTest::keyClick(Table(), Qt::Key_Left);
    EXPECT_EQ(Shown().mid(3, 3), (QStringList{"Регион: Алматы (3)", "= 61", "Регион: Астана (2)"}));
    View->OptionsView.GroupFooters = gfVisibleWhenExpanded;
    EXPECT_EQ(Shown().mid(3, 2), (QStringList{"Регион: Алматы (3)", "Регион: Астана (2)"}));
    Rows.AppendRecord({"Тополь", "Астана", "КАСКО", 100});
    EXPECT_EQ(Shown().mid(3),
              (QStringList{"Регион: Алматы (3)", "Регион: Астана (3)", "Роза", "Клён", "Тополь", "= 140"}));
}

// A group's sum reads as the footer's sum of its column, in the summary's
// format; the count under a column the rows are grouped by stays in the
// footer, under the first column shown.
TEST_F(GridGroups, GroupSumsReadAsTheFootersAndACountOfAGroupedColumnStays)
{
    View->DataController().DefaultGroupSummaryItems().Items(0).Format = ",0.00";
    TcxGridDBTableSummaryItem &count = View->DataController().FooterSummaryItems().Add();
    count.Column = View->GetColumnByFieldName("REGION");
    count.Kind = skCount;
    count.Position = spFooter;
    count.Format = "кол-во :0";
    View->OptionsView.Footer = true;
    Rows.Locate("NAME", "Дуб");
    Rows.Edit();
    Rows.FieldByName(u"PREMIUM").SetAsInteger(1234567);
    Rows.Post();
    View->GetColumnByFieldName("REGION")->SetGroupIndex(-1);
    View->GetColumnByFieldName("REGION")->SetGroupIndex(0);
    QCoreApplication::processEvents();
    // As the heading and the group's footer draw it.
    auto *table = dynamic_cast<TGridTable *>(Table());
    ASSERT_NE(table, nullptr);
    const int row = int(Shown().indexOf("Регион: Алматы (3)"));
    ASSERT_GE(row, 0);
    const TDataGroup *group = View->RowsModel()->GroupOf(View->RowsModel()->index(row, 0));
    const QString sum = table->GroupSum(group, View->GetColumnByFieldName("PREMIUM")->Index(),
                                        GroupSum("Регион: Алматы (3)"));
    EXPECT_EQ(sum, FormatFloat(",0.00", 1234588));
    EXPECT_NE(sum, FormatFloat("0.00", 1234588)) << "grouped by thousands";

    const TGridFooter *footer = nullptr;
    for (const QWidget *child : View->Site()->findChildren<QWidget *>())
        if (const auto *found = dynamic_cast<const TGridFooter *>(child); found && found->isVisible())
            footer = found;
    ASSERT_NE(footer, nullptr);
    QStringList texts;
    for (const TGridFooter::TCell &cell : footer->Cells())
        texts << cell.Text;
    EXPECT_TRUE(texts.contains("кол-во :6")) << texts.join('|').toStdString();
}

// A grouped list shows its record with the heading of its group: filled
// anew, the heading stands at the top with the record under it; moved to a
// record higher up, the heading comes back into sight. It once opened at the
// end of the group before, the record's own heading out of sight.
TEST(GridGroupHeadings, TheCurrentRecordShowsWithItsGroupsHeading)
{
    TForm form;
    TdxMemData rows;
    rows.CreateField("NAME", ftString, 20);
    rows.CreateField("REGION", ftString, 20).SetDisplayLabel("Регион");
    rows.Open();
    // The first record opens the second group, after the nineteen of the first.
    for (int i = 0; i < 40; ++i)
        rows.AppendRecord({QString("Клиент %1").arg(i), i > 0 && i < 20 ? "А" : "Б"});
    rows.First();
    TDataSource source;
    source.SetDataSet(&rows);
    auto *grid = new TcxGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 200);
    TcxGridDBTableView *view = grid->CreateView();
    grid->Levels()->Add()->SetGridView(view);
    view->DataController().SetDataSource(&source);
    view->CreateColumn()->SetFieldName("NAME");
    view->CreateColumn()->SetFieldName("REGION");
    form.Show();
    view->GetColumnByFieldName("REGION")->SetGroupIndex(0);
    QCoreApplication::processEvents();

    QTableView *table = view->Table();
    const auto text = [&](int row) { return table->model()->index(row, 0).data().toString(); };
    const auto shownFrom = [&] { return text(table->rowAt(0)); };
    const auto inSight = [&](int row) {
        const int y = table->rowViewportPosition(row);
        return y >= 0 && y + table->rowHeight(row) <= table->viewport()->height();
    };
    ASSERT_TRUE(text(table->currentIndex().row()) == "Клиент 0");
    EXPECT_TRUE(shownFrom().startsWith("Регион: Б")) << shownFrom().toStdString();
    EXPECT_TRUE(inSight(table->currentIndex().row()));

    // Down the group and back to its second record: the heading comes back.
    ASSERT_TRUE(rows.Locate("NAME", "Клиент 39"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownFrom().startsWith("Регион: Б"));
    ASSERT_TRUE(rows.Locate("NAME", "Клиент 20"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownFrom().startsWith("Регион: Б")) << shownFrom().toStdString();
    EXPECT_TRUE(inSight(table->currentIndex().row()));
}

} // namespace

namespace {

// A group's sum wider than its column was drawn against the cell's right
// edge and lost its first digits without a mark ("09 120,00" for
// 409 120,00). It now takes the room of empty cells on its left, down to the
// heading's end; what has no room is not placed, and the band shows it
// otherwise (after the heading, or ending in an ellipsis).
TEST(GridGroupSums, AFigureIsPlacedWholeOrNotAtAll)
{
    const QFontMetrics metrics(QApplication::font());
    const QString big = QStringLiteral("1 703 434,62");
    const int wide = metrics.horizontalAdvance(big);
    const auto cell = [](int column, int left, int width, const QString &text) {
        return TGridTable::TSumCell{column, QRect(left, 0, width, 20), text};
    };
    const int narrow = wide / 2;
    const struct {
        const char *Name;
        std::vector<TGridTable::TSumCell> Cells;
        int Left;
        bool Placed;
    } cases[] = {
        {"fits its own cell", {cell(1, 100, wide + 10, big)}, 50, true},
        {"takes the empty cell on its left",
         {cell(1, 100, wide, {}), cell(2, 100 + wide, narrow, big)},
         50,
         true},
        {"stops at the heading's end", {cell(1, 100, narrow, big)}, 100, false},
        {"stops at a sum on its left",
         {cell(1, 100, wide, QStringLiteral("5")), cell(2, 100 + wide, narrow, big)},
         50,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto placed = TGridTable::PlaceSums(c.Cells, c.Left, metrics);
        const auto sum = std::find_if(placed.begin(), placed.end(),
                                      [&](const TGridTable::TPlacedSum &p) { return p.Text == big; });
        ASSERT_NE(sum, placed.end());
        EXPECT_EQ(sum->Box.isValid(), c.Placed);
        if (!c.Placed)
            continue;
        EXPECT_GE(sum->Box.width(), wide) << "the whole figure has room";
        EXPECT_GE(sum->Box.left(), c.Left);
        for (const auto &p : placed)
            if (&p != &*sum && p.Box.isValid()) {
                EXPECT_FALSE(sum->Box.intersects(p.Box)) << "a sum beside it stays readable";
            }
    }
}

} // namespace

namespace {

// Two mouse drags on the header that once grouped by the wrong column: a
// border dragged to widen a column showed the group-by box, which pushed the
// header down under the mouse, and the release grouped by the column beside
// it; a header dropped on the box was first moved among the others to the
// drop's place, and the column then at its old number was grouped.
TEST_F(GridGroups, HeaderDragsGroupByTheColumnDraggedOrNone)
{
    QHeaderView *header = Table()->horizontalHeader();
    auto *box = View->Site()->findChild<QWidget *>("GroupByBox");
    ASSERT_TRUE(box);
    TcxGridDBColumn *name = View->GetColumnByFieldName("NAME");
    TcxGridDBColumn *kind = View->GetColumnByFieldName("KIND");
    TcxGridDBColumn *premium = View->GetColumnByFieldName("PREMIUM");
    const auto grouped = [&] {
        QStringList names;
        for (TcxGridDBColumn *column : GroupedColumns(*View))
            names << column->FieldName();
        return names.join(',');
    };
    const auto drag = [&](QPoint from, const std::function<QPoint()> &to) {
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(header->viewport(), from + QPoint(10 * step, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, to());
    };

    View->GetColumnByFieldName("REGION")->SetGroupIndex(-1);
    QCoreApplication::processEvents();
    ASSERT_FALSE(box->isVisible());
    for (int widened = 0; widened < 2; ++widened) {
        SCOPED_TRACE(widened);
        const int width = header->sectionSize(name->Index());
        const QPoint border(header->sectionViewportPosition(name->Index()) + width - 1, header->height() / 2);
        drag(border, [&] { return border + QPoint(40, 0); });
        EXPECT_EQ(grouped(), "");
        EXPECT_FALSE(box->isVisible());
        EXPECT_GT(header->sectionSize(name->Index()), width);
    }

    // Dropped on the box's left end, over the first column's header.
    const auto onBox = [&] {
        return header->viewport()->mapFrom(View->Site(), QPoint(10, box->geometry().center().y()));
    };
    drag(QPoint(header->sectionViewportPosition(kind->Index()) + 10, header->height() / 2), onBox);
    EXPECT_EQ(grouped(), "KIND");
    EXPECT_EQ(name->Index(), 0) << "the other columns keep their places";
    drag(QPoint(header->sectionViewportPosition(premium->Index()) + 10, header->height() / 2), onBox);
    EXPECT_EQ(grouped(), "PREMIUM,KIND");
}

} // namespace
