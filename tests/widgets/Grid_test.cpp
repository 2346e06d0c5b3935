#include "Grid.h"

#include "CellEditor.h"
#include "ColumnGeometry.h"
#include "CxEditors.h"
#include "CxMRUEdit.h"
#include "DisplayFormat.h"
#include "Form.h"
#include "LookupComboBox.h"
#include "MasterDetailGrid.h"
#include "Printers.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vorn;
using vorn::test::TMasterDetailGridTest;

namespace {

// A grid of the size given on the form, with one table view over the source.
TcxGrid *GridOn(TForm *form, TDataSource &source, int width, int height, TcxGridDBTableView *&view)
{
    auto *grid = new TcxGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, width, height);
    view = grid->CreateView();
    grid->Levels()->Add()->SetGridView(view);
    view->DataController().SetDataSource(&source);
    return grid;
}

// A grid of role rows whose one column shows and chooses the role by name.
class LookupColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        Roles.CreateField("Role_ID", ftFloat);
        Roles.CreateField("Role", ftString, 40);
        Roles.Open();
        Roles.AppendRecord({5, "Оператор"});
        Roles.AppendRecord({12, "Аналитик"});
        RoleList.SetDataSet(&Roles);

        Rows.CreateField("Row_ID", ftFloat);
        Rows.CreateField("Role_ID", ftFloat);
        Rows.Open();
        Rows.AppendRecord({1, 12});
        Rows.AppendRecord({2, QVariant()});
        RowSource.SetDataSet(&Rows);

        Grid = GridOn(Form.get(), RowSource, 300, 200, View);
        Column = View->CreateColumn();
        Column->SetFieldName("Role_ID");
        Lookup = Column->SetPropertiesClass<TcxLookupComboBoxProperties>();
        Lookup->SetListSource(&RoleList);
        Lookup->SetKeyFieldNames("Role_ID");
        Lookup->SetListFieldNames("Role");
        Form->Show();
    }

    QModelIndex Cell(int row) const { return View->Table()->model()->index(row, Column->Index()); }

    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    TdxMemData Roles, Rows;
    TDataSource RoleList, RowSource;
    TcxGrid *Grid;
    TcxGridDBTableView *View;
    TcxGridDBColumn *Column;
    TcxLookupComboBoxProperties *Lookup;
};

TEST_F(LookupColumn, ShowsTheListTextOfTheKey)
{
    EXPECT_EQ(Cell(0).data().toString(), "Аналитик");
    EXPECT_EQ(Cell(1).data().toString(), "");
    EXPECT_TRUE(Cell(0).flags() & Qt::ItemIsEditable);
    Lookup->SetReadOnly(true);
    EXPECT_FALSE(Cell(0).flags() & Qt::ItemIsEditable);
}

TEST_F(LookupColumn, AChosenRecordWritesItsKeyIntoTheRow)
{
    QTableView *table = View->Table();
    QAbstractItemDelegate *delegate = table->itemDelegateForIndex(Cell(1));
    std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), {}, Cell(1)));
    auto *list = qobject_cast<QComboBox *>(editor.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "Оператор");
    delegate->setEditorData(list, Cell(0));
    EXPECT_EQ(list->currentIndex(), 1); // the row's own role

    list->setCurrentIndex(0);
    delegate->setModelData(list, table->model(), Cell(1));
    // The row is being edited; moving on posts it.
    EXPECT_EQ(Rows.State(), dsEdit);
    Rows.Post();
    EXPECT_EQ(Rows.RecNo(), 2);
    EXPECT_EQ(Rows.FieldByName(u"Role_ID").AsFloat(), 5);
    EXPECT_EQ(Cell(1).data().toString(), "Оператор");
}

// A grid of one row whose cell takes a value typed, with values offered
// beside it (a role condition's value).
class OfferedValuesColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rows.CreateField("Value", ftWideString, 200);
        Rows.Open();
        Rows.AppendRecord({QVariant()});
        Source.SetDataSet(&Rows);
        GridOn(&Form, Source, 300, 200, View);
        Column = View->CreateColumn();
        Column->SetFieldName("Value");
        Column->SetPropertiesClass<TcxMRUEditProperties>()->SetLookupItems({"%USER_ID%", "%BRANCH_ID%"});
    }
    QString Value() const { return Rows.FieldByName(u"Value").AsString(); }

    TForm Form;
    TdxMemData Rows;
    TDataSource Source;
    TcxGridDBTableView *View = nullptr;
    TcxGridDBColumn *Column = nullptr;
};

// The cell takes typing, Alt+Down drops the offered values down, one chosen
// is typed, and a value of one's own stays as typed.
TEST_F(OfferedValuesColumn, ACellTakesTypingAndOffersItsValues)
{
    Form.Show();
    QTableView *table = View->Table();
    const QModelIndex cell = table->model()->index(0, Column->Index());
    EXPECT_FALSE(cell.flags() & Qt::ItemIsEditable) << "the view takes no typing until it is asked to";
    View->OptionsData.TextEditing = true;
    ASSERT_TRUE(cell.flags() & Qt::ItemIsEditable);

    QAbstractItemDelegate *delegate = table->itemDelegateForIndex(cell);
    std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), {}, cell));
    auto *line = qobject_cast<TCellTextEdit *>(editor.get());
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->completer());
    editor->show();
    // The cell's editor has the focus, as the grid gives it when it opens.
    Form.activateWindow();
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([line] { return line->hasFocus(); }));
    QTest::keyClick(line, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView *offered = line->completer()->popup();
    ASSERT_TRUE(offered->isVisible()) << "Alt+Down drops the values down";
    EXPECT_EQ(offered->model()->rowCount(), 2);
    const QModelIndex branch = offered->model()->index(1, 0);
    QTest::mouseClick(offered->viewport(), Qt::LeftButton, {}, offered->visualRect(branch).center());
    EXPECT_EQ(line->text(), "%BRANCH_ID%");
    delegate->setModelData(line, table->model(), cell);
    EXPECT_EQ(Value(), "%BRANCH_ID%");

    line->setText("42");
    delegate->setModelData(line, table->model(), cell);
    EXPECT_EQ(Value(), "42") << "a value of one's own is kept";
}

// A value typed into a cell whose offered values are dropped down, and a
// tool bar's button clicked (it takes no focus): the click acts on the row
// with the value taken and posted, the editor closed, the list too.
TEST_F(OfferedValuesColumn, AToolButtonTakesTheCellStillTypedIntoItsRow)
{
    View->OptionsData.TextEditing = true;
    auto *save = new TSpeedButton(&Form);
    save->SetParent(&Form);
    save->SetBounds(0, 210, 60, 24);
    QString seen;
    TDataSetState state = dsInactive;
    save->OnClick = [&](TComponent *) {
        seen = Value();
        state = Rows.State();
    };
    Form.Show();
    Form.activateWindow();

    QTableView *table = View->Table();
    const QModelIndex cell = table->model()->index(0, Column->Index());
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto *line = qobject_cast<TCellTextEdit *>(table->indexWidget(cell));
    ASSERT_TRUE(line);
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([line] { return line->hasFocus(); }));
    QTest::keyClicks(line, "2");
    QTest::keyClick(line, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(line->completer()->popup()->isVisible());

    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(seen, "2");
    EXPECT_EQ(state, dsBrowse) << "the row is posted before the button acts";
    EXPECT_FALSE(line->completer()->popup()->isVisible());
    EXPECT_EQ(table->indexWidget(cell), nullptr) << "the editor is closed";
    EXPECT_EQ(cell.data().toString(), "2");
}

// A grid of five policies with a footer sum, under Qt's model tester.
class GridRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rows.CreateField("ID", ftInteger);
        Rows.CreateField("NAME", ftString, 20);
        Rows.CreateField("AMOUNT", ftFloat);
        Rows.Open();
        const QList<QVariantList> values = {{1, "delta", 10},
                                            {2, "alpha", 20},
                                            {3, "Charlie", 30},
                                            {4, "bravo", QVariant()},
                                            {5, "echo", 50}};
        for (const auto &row : values)
            Rows.AppendRecord(row);
        Rows.First();
        Source.SetDataSet(&Rows);
        Grid = GridOn(Form.get(), Source, 400, 300, View);
        for (const char *name : {"NAME", "AMOUNT"})
            View->CreateColumn()->SetFieldName(name);
        View->OptionsView.Footer = true;
        TcxGridDBTableSummaryItem &sum = View->DataController().FooterSummaryItems().Add();
        sum.Column = View->Columns(1);
        sum.Kind = skSum;
        sum.Position = spFooter;
        Form->Show();
        Tester = std::make_unique<QAbstractItemModelTester>(
            View->Table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QStringList Names() const
    {
        QStringList names;
        const QAbstractItemModel *model = View->Table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    QString Focused() const { return View->Table()->currentIndex().siblingAtColumn(0).data().toString(); }

    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    TdxMemData Rows;
    TDataSource Source;
    TcxGrid *Grid;
    TcxGridDBTableView *View;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

TEST_F(GridRows, HeaderClicksSortWithoutResettingAndTheFocusFollowsTheRecord)
{
    QSignalSpy resets(View->Table()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(View->Table()->model(), &QAbstractItemModel::layoutChanged);
    Rows.SetRecNo(3); // Charlie
    emit View->Table()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Names(), (QStringList{"alpha", "bravo", "Charlie", "delta", "echo"}));
    EXPECT_EQ(Focused(), "Charlie");
    emit View->Table()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Names(), (QStringList{"echo", "delta", "Charlie", "bravo", "alpha"}));
    EXPECT_EQ(layouts.count(), 2);
    EXPECT_EQ(resets.count(), 0);

    // Edits, new rows and deletions keep the order and the footer.
    Rows.Edit();
    Rows.FieldByName(u"NAME").SetAsString("zulu");
    Rows.Post();
    EXPECT_EQ(Names().first(), "zulu");
    EXPECT_EQ(Focused(), "zulu");
    Rows.AppendRecord({6, "foxtrot", 5});
    EXPECT_EQ(Names(), (QStringList{"zulu", "foxtrot", "echo", "delta", "bravo", "alpha"}));
    EXPECT_EQ(View->FooterText(View->Columns(1)), FormatFloat(QString(), 115));
    Rows.Delete();
    EXPECT_EQ(View->FooterText(View->Columns(1)), FormatFloat(QString(), 110));
    EXPECT_EQ(resets.count(), 0);
    Rows.Close();
    Rows.Open();
    EXPECT_EQ(View->FooterText(View->Columns(1)), "");
    EXPECT_EQ(resets.count(), 2);
}

// A click on a header's filter button lists the column's values; a checked
// value narrows the rows shown, never the data set's, and the bar under the
// grid says the filter until its button clears it.
TEST_F(GridRows, AHeaderFilterNarrowsTheRowsAndTheBarSaysItInWords)
{
    QHeaderView *header = View->Table()->horizontalHeader();
    auto openFilter = [&](int section) -> QMenu * {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) - 4,
                                 header->height() / 2));
        return header->findChild<QMenu *>("FilterMenu");
    };
    auto entries = [](QMenu *menu) {
        QStringList texts;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text() + (action->isChecked() ? "*" : "");
        return texts;
    };
    auto *bar = View->Site()->findChild<QWidget *>("FilterBar");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());

    QMenu *menu = openFilter(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{"(Все)", "alpha", "bravo", "Charlie", "delta", "echo"}));
    menu->actions().at(3)->trigger(); // "bravo"
    menu->close();
    EXPECT_EQ(Names(), QStringList{"bravo"});
    EXPECT_EQ(Rows.RecordCount(), 5);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->findChild<QLabel *>("FilterText")->text(), "(NAME = bravo)");

    // The filtered column's list still offers the values its filter hides;
    // another column lists only what the name filter lets through: the
    // empty amount of the one row shown, as "(Пустые)".
    menu = openFilter(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{"(Все)", "alpha", "bravo*", "Charlie", "delta", "echo"}));
    menu->close();
    menu = openFilter(1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{"(Все)", "(Пустые)"}));
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(bar->findChild<QLabel *>("FilterText")->text(), "(NAME = bravo) и (AMOUNT = (Пустые))");
    EXPECT_EQ(Names(), QStringList{"bravo"});

    QTest::mouseClick(bar->findChild<QToolButton *>("ClearFilter"), Qt::LeftButton);
    EXPECT_EQ(Names(), (QStringList{"delta", "alpha", "Charlie", "bravo", "echo"}));
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(GridRows, AKeyHandlerThatRaisesIsShownOnceAndTheGridGoesOn)
{
    TScriptedUiPort port;
    const TUiPortScope scope(port);
    int calls = 0;
    View->OnKeyDown = [&](TComponent *, std::uint16_t &, TShiftState) {
        ++calls;
        throw EDatabaseError("the key failed");
    };
    View->Table()->setFocus();
    QTest::keyClick(View->Table(), Qt::Key_Down);
    ASSERT_EQ(port.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_EQ(port.Calls(TUiCallKind::MessageBox).first().Text, "the key failed");
    View->OnKeyDown = nullptr;
    QTest::keyClick(View->Table(), Qt::Key_Down);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Rows.RecNo(), 2); // the second key moved on as usual
}

// Fitted columns show their captions and cells whole: a caption longer than
// every value of its column, and the caption of the sorted column, which
// shares its section with the sort mark. A caption gets the room it takes
// in the header's font and a little more, not the room a bold face the
// system may lack would take.
TEST_F(GridRows, FittedColumnsShowTheirCaptionsAndCellsWhole)
{
    View->Columns(0)->SetCaption(QStringLiteral("Дата рождения / регистрации"));
    View->Columns(1)->SetCaption(QStringLiteral("Сумма страховой премии"));
    View->Columns(1)->SetSortOrder(soAscending);
    View->ApplyBestFit();
    QTableView *table = View->Table();
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        const test::TTextRoom caption = test::CaptionRoom(table->horizontalHeader(), column);
        EXPECT_GE(caption.Room, caption.Needed + 2);
        if (column == 0) { // the style gives a sorted section's mark some slack
            EXPECT_LE(caption.Room, caption.Needed + 4);
        }
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const test::TTextRoom text = test::CellRoom(table, table->model()->index(row, column));
            EXPECT_GE(text.Room, text.Needed) << row;
        }
    }
}

// The labels a header's style is given to draw, with their rooms.
class TLabelRecorder : public QProxyStyle {
public:
    struct TLabel {
        QString Text;
        int Room;
        int Width;
    };
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
            header && element == CE_HeaderLabel)
            Labels.push_back({header->text, header->rect.width(),
                              int(header->fontMetrics.horizontalAdvance(header->text))});
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable std::vector<TLabel> Labels;
};

// A caption wider than its column ends in an ellipsis within its room, left
// of the sort mark, sorted or not; one that fits stands whole.
TEST_F(GridRows, ACaptionWiderThanItsColumnEndsInAnEllipsisBeforeTheSortMark)
{
    const QString caption = QStringLiteral("Сумма страховой премии по договору");
    View->Columns(0)->SetCaption(QStringLiteral("Имя"));
    View->Columns(1)->SetCaption(caption);
    View->Columns(0)->SetWidth(120);
    View->Columns(1)->SetWidth(90);
    QHeaderView *header = View->Table()->horizontalHeader();
    auto *recorder = new TLabelRecorder;
    recorder->setParent(header);
    header->setStyle(recorder);
    for (const TcxDataSortOrder order : {soNone, soAscending, soDescending}) {
        SCOPED_TRACE(int(order));
        View->Columns(1)->SetSortOrder(order);
        recorder->Labels.clear();
        header->grab();
        ASSERT_EQ(recorder->Labels.size(), 2u);
        EXPECT_EQ(recorder->Labels[0].Text, QStringLiteral("Имя"));
        const TLabelRecorder::TLabel &cut = recorder->Labels[1];
        EXPECT_TRUE(cut.Text.endsWith(QChar(0x2026))) << cut.Text.toStdString();
        EXPECT_TRUE(caption.startsWith(cut.Text.chopped(1))) << cut.Text.toStdString();
        EXPECT_LE(cut.Width, cut.Room);
    }
}

// The focus a form gives the grid lands in its rows, whose keys then move
// between them; the grid around them would take the keys and do nothing.
TEST_F(GridRows, FocusGivenToTheGridReachesItsRows)
{
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Grid->SetFocus();
    EXPECT_EQ(QApplication::focusWidget(), View->Table());
    EXPECT_TRUE(Grid->Focused());
    ASSERT_EQ(Rows.RecNo(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(Rows.RecNo(), 2);
}

// A cell of one line of plain text is measured without laying it out: as
// wide and as tall as the style's layout of it, whatever the text holds.
TEST_F(GridRows, APlainCellMeasuresAsTheStyleLaysItOut)
{
    QTableView *table = View->Table();
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.widget = table;
    QStyledItemDelegate laidOut;
    const QStringList texts = {"a", "Абдрахманова Асель",   "  отступ",        "хвост  ", "1 234 567,89",
                               "Ш", "ООО \"Ромашка\" & Co", "ёЁйЙ—–…№ fi ffl", "a\tb"};
    TField &name = Rows.FieldByName(u"NAME");
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        Rows.First();
        Rows.Edit();
        name.SetValue(text);
        Rows.Post();
        const QModelIndex cell = table->model()->index(table->currentIndex().row(), 0);
        ASSERT_EQ(cell.data().toString(), text);
        const QSize measured = table->itemDelegateForIndex(cell)->sizeHint(option, cell);
        const QSize style = laidOut.sizeHint(option, cell);
        EXPECT_EQ(measured, style);
    }
}

// Rows of one line are as tall with fixed heights as with heights from
// their contents: a line of the grid's font and the cell's margins.
TEST_F(GridRows, FixedRowsAreAsTallAsOneLineOfText)
{
    View->OptionsView.CellAutoHeight = true;
    View->Changed();
    const int fitted = View->Table()->rowHeight(0);
    View->OptionsView.CellAutoHeight = false;
    View->Changed();
    EXPECT_EQ(View->Table()->rowHeight(0), fitted);
    EXPECT_LT(fitted, View->Table()->fontMetrics().height() * 2);
}

// A banded grid of contracts with the risks of the focused contract on a
// level below it.
class DetailLevel : public TMasterDetailGridTest<TcxGridDBBandedTableView> {
protected:
    void SetUp() override
    {
        Build({.Risks = {"fire", "theft", "flood"}});
        TestModelOf(Detail);
    }

    QStringList Shown() const
    {
        QStringList names;
        const QAbstractItemModel *model = Detail->Table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
};

TEST_F(DetailLevel, ShowsTheRowsOfTheFocusedMasterRowBelowTheMaster)
{
    EXPECT_EQ(Master->MasterView(), nullptr);
    EXPECT_EQ(Detail->MasterView(), Master);
    EXPECT_TRUE(Master->Site()->isVisible());
    EXPECT_TRUE(Detail->Site()->isVisible());
    EXPECT_GT(Detail->Site()->y(), Master->Site()->y());
    EXPECT_EQ(Shown(), (QStringList{"fire", "flood"}));

    Contracts.Next();
    EXPECT_EQ(Shown(), QStringList{"theft"});
    Contracts.Next(); // a contract without risks
    EXPECT_EQ(Shown(), QStringList{});
    // The master's rows and keys change: the detail follows.
    Contracts.Edit();
    Contracts.FieldByName(u"CONTRACT_ID").SetValue(2);
    Contracts.Post();
    EXPECT_EQ(Shown(), QStringList{"theft"});
    Risks.AppendRecord({22, 2, "storm"});
    EXPECT_EQ(Shown(), (QStringList{"theft", "storm"}));
    // The detail's data set itself is not filtered: every row stays for saving.
    EXPECT_EQ(Risks.RecordCount(), 4);
    Contracts.EmptyTable();
    EXPECT_EQ(Shown(), QStringList{});

    // Without key fields the level shows every row.
    Detail->DataController().SetMasterKeyFieldNames("");
    EXPECT_EQ(Shown().size(), 4);
}

// A view's own filter by a field's value holds on top of the master's, and
// alone once the level has no keys; clearing it shows the rows again.
TEST_F(DetailLevel, AFieldFilterNarrowsTheRowsOnTopOfTheMasters)
{
    Detail->SetFieldFilter("RISK_ID", 12);
    EXPECT_EQ(Shown(), QStringList{"flood"});
    Contracts.Next();
    EXPECT_EQ(Shown(), QStringList{}) << "contract 2 has no risk 12";
    Detail->DataController().SetMasterKeyFieldNames("");
    EXPECT_EQ(Shown(), QStringList{"flood"});
    Detail->SetFieldFilter("CONTRACT_ID", 1.0);
    EXPECT_EQ(Shown(), (QStringList{"fire", "flood"}));
    Detail->SetFieldFilter(QString(), QVariant());
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_EQ(Risks.RecordCount(), 3) << "the data set keeps every row";
}

TEST_F(DetailLevel, BandCaptionsIndicatorAndReadOnlyCells)
{
    EXPECT_TRUE(Master->Site()->findChild<QLabel *>()->isHidden());
    Master->Bands.Add()->SetCaption("Риски договора");
    const QLabel *band = Master->Site()->findChild<QLabel *>();
    EXPECT_EQ(band->text(), "Риски договора");
    EXPECT_TRUE(band->isVisible());

    EXPECT_FALSE(Master->Table()->verticalHeader()->isVisible());
    Master->OptionsView.Indicator = true;
    Master->OptionsView.IndicatorWidth = 21;
    EXPECT_TRUE(Master->Table()->verticalHeader()->isVisible());
    EXPECT_EQ(Master->Table()->verticalHeader()->width(), 21);

    EXPECT_NE(Master->Table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    Master->OptionsData.Editing = false;
    EXPECT_EQ(Master->Table()->editTriggers(), QAbstractItemView::NoEditTriggers);

    const QPalette palette = Master->Table()->palette();
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
}

// Fitted columns share the cells' room: when more rows bring the vertical
// scroll bar, the last column is not pushed under it.
TEST_F(DetailLevel, FittedColumnsStayClearOfTheScrollBarThatMoreRowsBring)
{
    Grid->SetBounds(0, 0, 400, 158);
    Master->Bands.Add()->SetCaption("Риски договора");
    Master->OptionsView.Footer = true;
    Master->OptionsView.ColumnAutoWidth = true;
    Master->CreateColumn()->SetFieldName("CONTRACT_ID");
    Contracts.EmptyTable();
    QCoreApplication::processEvents();

    QTableView *table = Master->Table();
    const auto columnsWidth = [&] {
        int width = 0;
        for (int i = 0; i < table->model()->columnCount(); ++i)
            if (!table->isColumnHidden(i))
                width += table->horizontalHeader()->sectionSize(i);
        return width;
    };
    ASSERT_FALSE(table->verticalScrollBar()->isVisible());
    EXPECT_EQ(columnsWidth(), table->viewport()->width());
    for (int i = 1; i < 30; ++i)
        Contracts.AppendRecord({i, QString("A-%1").arg(i)});
    QCoreApplication::processEvents();
    ASSERT_TRUE(table->verticalScrollBar()->isVisible());
    EXPECT_EQ(columnsWidth(), table->viewport()->width());
}

} // namespace

namespace {

// The keys of a list's rows as a desktop program's: Tab and Shift+Tab go on
// to the window's other controls from rows that are chosen, not edited cell
// by cell (they once walked the cells unseen and never left), and Right and
// Left choose the column that typing searches.
TEST_F(GridRows, TabLeavesChosenRowsAndTheArrowsChooseTheSearchedColumn)
{
    auto *after = new TcxTextEdit(Form.get());
    after->SetParent(Form.get());
    after->SetBounds(0, 310, 100, 24);
    View->OptionsData.Editing = false;
    View->OptionsBehavior.IncSearch = true;
    View->OptionsBehavior.IncSearchItem = View->GetColumnByFieldName("NAME");
    QTableView *table = View->Table();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    table->setFocus();
    ASSERT_TRUE(table->hasFocus());

    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus()) << "Tab stays in the rows";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(table->hasFocus()) << "Shift+Tab does not come back";

    // Typed on AMOUNT after Right: the row whose amount begins so.
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(View->OptionsBehavior.IncSearchItem, View->GetColumnByFieldName("AMOUNT"));
    EXPECT_TRUE(View->IncSearchTold().contains("«AMOUNT»")) << View->IncSearchTold().toStdString();
    QTest::keyClicks(table, "3");
    EXPECT_EQ(Focused(), "Charlie");
    QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(View->OptionsBehavior.IncSearchItem, View->GetColumnByFieldName("NAME"));
    QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(View->OptionsBehavior.IncSearchItem, View->GetColumnByFieldName("NAME")) << "the first stays";

    // Rows edited cell by cell keep Tab for their cells.
    View->OptionsData.Editing = true;
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_TRUE(table->hasFocus());
}

} // namespace

namespace {

// Left and Right choose the searched column and leave the row where it is,
// on the first row, in the middle and on the last; the current record
// stays with it. Each press once moved the row down as well (1, 2, 3, 4),
// as an empty search goes on to the next row.
TEST_F(GridRows, LeftAndRightChooseTheSearchedColumnAndLeaveTheRowWhereItIs)
{
    View->OptionsData.Editing = false;
    View->OptionsSelection.CellSelect = false;
    View->OptionsBehavior.IncSearch = true;
    View->OptionsBehavior.IncSearchItem = View->GetColumnByFieldName("NAME");
    QTableView *table = View->Table();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    table->setFocus();

    const struct {
        int Id;
        const char *Name;
    } rows[] = {{1, "delta"}, {3, "Charlie"}, {5, "echo"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(Rows.Locate("ID", row.Id));
        ASSERT_EQ(Focused(), row.Name);
        const QString chosen[] = {"AMOUNT", "AMOUNT", "NAME", "NAME", "AMOUNT"};
        int step = 0;
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}) {
            QTest::keyClick(table, key);
            EXPECT_EQ(View->OptionsBehavior.IncSearchItem->FieldName(), chosen[step++]);
            EXPECT_EQ(Focused(), row.Name);
            EXPECT_EQ(Rows.FieldByName(u"ID").AsInteger(), row.Id);
        }
        View->OptionsBehavior.IncSearchItem = View->GetColumnByFieldName("NAME");
    }
}

// Typing finds the row a column's text begins with; the same letter again
// goes on to the next row it begins, round past the last; letters that
// begin no row leave the row where it is.
TEST_F(GridRows, TypingFindsTheRowAndTheSameLetterAgainGoesOnToTheNext)
{
    for (const QVariantList &more : {QVariantList{6, "Юлия", 60}, QVariantList{7, "Юрий", 70}})
        Rows.AppendRecord(more);
    View->OptionsData.Editing = false;
    View->OptionsSelection.CellSelect = false;
    View->OptionsBehavior.IncSearch = true;
    View->OptionsBehavior.IncSearchItem = View->GetColumnByFieldName("NAME");
    QTableView *table = View->Table();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Rows.First();
    table->setFocus();

    const struct {
        const char *Typed;
        const char *Found;
    } cases[] = {{"ю", "Юлия"},  {"ю", "Юрий"},     {"ю", "Юлия"},
                 {"b", "bravo"}, {"ch", "Charlie"}, {"x", "Charlie"}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.Typed);
        // Each case a search of its own, as after a pause.
        table->keyboardSearch(QString());
        for (const QChar c : QString::fromUtf8(each.Typed))
            QTest::sendKeyEvent(QTest::Click, table, Qt::Key(0), QString(c), Qt::NoModifier);
        EXPECT_EQ(Focused(), QString::fromUtf8(each.Found));
    }
}

} // namespace
