// The child grids of a list window over Ice against the test server: the
// contracts' list window with a grid of their risks below it; and the
// visibility of user buttons.
#include "Minder.h"

#include "CxControls.h"
#include "DataSource.h"
#include "Grid.h"
#include "Journal.h"
#include "LoadedModuleTest.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace vorn::test {
namespace {

// Opens the contracts' list with the grid of their risks below it and checks when the child rows
// are loaded, how the area opens, closes and is resized, and which user buttons are shown.
// ChildGrids writes the risks' table, opens the list and ties its scroll event to the loading
// handler. From then on two things drive a test: moving in List, which runs the load, and Toggle,
// which opens or closes the area. The switch's Tag holds that state, 1 for open and 0 for closed,
// and a scroll loads nothing while it is 0.
constexpr double Contracts = 30;
constexpr double Underwriter = 15;

class ChildGrids : public TModuleStoresTest {
protected:
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        // The risks show the contract's number beside its key.
        QFile risks(FFixtures.filePath("tables/CONTRACT_RISKS.tsv"));
        // The table is rewritten before the module is loaded and the list opened. Tabs part the
        // columns, and the header gives each one's name and type, the last with a caption too.
        // Risks 11 and 12 belong to contract 1 and risk 21 to contract 2, which is where the keys
        // expected in the tests come from.
        ASSERT_TRUE(risks.open(QIODevice::WriteOnly | QIODevice::Truncate));
        risks.write("CONTRACT_RISK_ID:float\tCONTRACT_ID:float\tRISK_NAME:string(100)\t"
                    "CONTRACT:string(20):Номер договора\n"
                    "11\t1\tПожар\t1001\n12\t1\tНаводнение\t1001\n21\t2\tКража\t1002\n");
        // Closing writes out what is still buffered, so the table is complete before it is read.
        risks.close();
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetParent(&Main);
        Work->SetBounds(0, 0, 1000, 700);
        Main.Show();
        InstallDataFormEngine();
        FSession.UserID = Underwriter;
        FSession.BranchID = 10;
        Load(Module);
        TMinderHandle handle = NewMinder();
        // The plain pointer is taken while the handle still holds the minder, because the handle
        // is moved away below.
        Minder = dynamic_cast<TMinder *>(handle.get());
        handle->ShowDirectory({.TableID = Contracts,
                               .Options = TDirectoryOption::ShowHeader,
                               .Container = Work,
                               .DataModule = &Module,
                               .StyleSheet = Module.MainGridStyleScheet,
                               .FormColors = Module.FormColors(),
                               .Buttons = ShellListButtons});
        // From here the window owns the minder, and Minder is valid only as long as Window is.
        HandOverToForm(std::move(handle));
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child); form && form->Name() == "frmCONTRACTS")
                Window = form;
        ASSERT_NE(Window, nullptr);
        List = Window->FindComponent<TdxMemData>("SelectorDataSet");
        ASSERT_NE(List, nullptr);
        ASSERT_GE(List->RecordCount(), 2);
        MakeChildArea(*Window, *List);
        // The scroll event is already tied, so this step may run the handler. The journal and the
        // calls are therefore emptied after it.
        List->First();
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    void TearDown() override
    {
        SetMinderFactory({});
        // This takes the minder with it and comes before the base class's TearDown. If SetUp
        // failed before the window was found the pointer is null, and deleting null does nothing.
        delete Window.data();
        TModuleStoresTest::TearDown();
    }

    // The switch, the area, its splitter and the child grid of the risks
    // (reference 1002), as the list window made them; the switch gets an
    // arrow whose base is on top.
    void MakeChildArea(TForm &window, TdxMemData &list)
    {
        Switch = window.FindComponent<TImage>("iHideUnhide");
        Area = window.FindComponent<TPanel>("pnlChildGrids");
        Splitter = window.FindComponent<TSplitter>("splChildGrids");
        Rows = window.FindComponent<TdxMemData>("DynamicBMD1002");
        View = window.FindComponent<TcxGridDBBandedTableView>("DynamicGRDV1002");
        ASSERT_TRUE(Switch && Area && Splitter && Rows && View);
        // The picture must differ from its own upside-down copy, or a flip could not be seen: two
        // black rows on top, four white ones below.
        QImage arrow(9, 6, QImage::Format_ARGB32);
        arrow.fill(Qt::white);
        QPainter painter(&arrow);
        painter.fillRect(0, 0, 9, 2, Qt::black); // the arrow's base on top
        // The painter has to let go of the image before the image is turned into a pixmap.
        painter.end();
        Switch->SetPicture(QPixmap::fromImage(arrow));
        TMinder *minder = Minder;
        // Tied by hand, so that each move in the list goes straight to the handler under test.
        list.AfterScroll = [minder](TdxMemData &rows) { minder->ForTests().Helpers().Handlers.OnLoadChildGrid(rows); };
    }
    // The keys of the loaded risks in the order of the rows, as "11,12". A closed data set and an
    // open one without rows both give an empty text.
    QString Shown() const
    {
        QStringList keys;
        for (int row = 0; Rows->Active() && row < Rows->RowCount(); ++row)
            keys << Rows->RowText(row, Rows->FieldByName(u"CONTRACT_RISK_ID"));
        return keys.join(u',');
    }
    // Calls the handler with the switch as its sender, as a click would, so no mouse event is
    // needed.
    void Toggle() { Minder->ForTests().Helpers().Handlers.OnHideChildGrids(Switch); }

    TdmMain Module;
    TForm Main;
    TPanel *Work = nullptr;
    TMinder *Minder = nullptr; // owned by the window
    QPointer<TForm> Window;
    TdxMemData *List = nullptr;
    TImage *Switch = nullptr;
    TPanel *Area = nullptr;
    TSplitter *Splitter = nullptr;
    TdxMemData *Rows = nullptr;
    TcxGridDBBandedTableView *View = nullptr;
};

TEST_F(ChildGrids, CollapsedLoadsNothingExpandingLoadsTheCurrentRowsChildren)
{
    // Moves while the area is closed: no request may go out and no rows may appear.
    ASSERT_TRUE(List->Locate("CONTRACT_ID", 2));
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    EXPECT_EQ(Shown(), "");

    ASSERT_TRUE(List->Locate("CONTRACT_ID", 1));
    Toggle();
    EXPECT_EQ(Switch->Tag(), 1);
    EXPECT_EQ(Area->Height(), 208);
    EXPECT_TRUE(Splitter->Visible());
    // Every grid of the window loads; the risks' one asks for table 40.
    QList<QJsonObject> searches;
    for (const QJsonObject &search : Requests("GetTableData"))
        if (JournalParameter(search, "Search_In_Table_ID").toString() == "40")
            searches << search;
    // One search for the one row that is current when the area opens; the earlier moves in the
    // closed state add none.
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(JournalParameter(searches[0], "CONTRACT_ID_Search_Type").toString(), "0");
    // The key of the list's current row, contract 1, is the value searched for.
    EXPECT_EQ(JournalParameter(searches[0], "CONTRACT_ID_Search_Value").toString(), "1");
    EXPECT_EQ(Shown(), "11,12");

    ASSERT_TRUE(List->Locate("CONTRACT_ID", 2));
    EXPECT_EQ(Shown(), "21") << "scrolling follows the list";

    Toggle();
    EXPECT_EQ(Switch->Tag(), 0);
    EXPECT_EQ(Area->Height(), 8);
    EXPECT_FALSE(Splitter->Visible());
    // The journal still holds the searches made while the area was open, so it is emptied before
    // the move that must send none.
    FServer.ClearJournal();
    List->First();
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ChildGrids, TwoSwitchesFlipTheArrowBack)
{
    const QImage first = Switch->Picture().toImage();
    Toggle();
    const QImage flipped = Switch->Picture().toImage();
    EXPECT_NE(flipped, first);
    // The arguments mean not sideways, but top to bottom: the black rows 0 and 1 of the six become
    // rows 4 and 5.
    EXPECT_EQ(flipped, first.mirrored(false, true));
    Toggle();
    EXPECT_EQ(Switch->Picture().toImage(), first);
}

// The key's display columns ("_ID" less, "_Text") are hidden on the first
// load; shown again by the person they stay.
TEST_F(ChildGrids, KeyDisplayColumnsAreHiddenOnTheFirstLoadOnly)
{
    Toggle();
    ASSERT_GT(View->ColumnCount(), 0);
    EXPECT_EQ(View->Styles.StyleSheet, Module.MainGridBandedStyleScheet);
    // The list's key is CONTRACT_ID, so the column CONTRACT is the one to be hidden, while
    // RISK_NAME has nothing to do with the key and stays.
    TcxGridDBColumn *number = View->GetColumnByFieldName("CONTRACT");
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->Visible());
    ASSERT_NE(View->GetColumnByFieldName("RISK_NAME"), nullptr);
    EXPECT_TRUE(View->GetColumnByFieldName("RISK_NAME")->Visible());
    const int columns = View->ColumnCount();
    // Stands for the person showing the column again; the next load must not undo it.
    number->SetVisible(true);
    List->Next();
    EXPECT_EQ(View->ColumnCount(), columns);
    // Looked up by name again, because the pointer taken before the move would no longer be valid
    // had the load rebuilt the columns.
    EXPECT_TRUE(View->GetColumnByFieldName("CONTRACT")->Visible());
}

// A list without the master field: the loader's error is shown once and
// goes no further than the scroll event.
TEST_F(ChildGrids, AFailingLoadIsReportedOnceAndStaysInTheHandler)
{
    // A window put together by hand from the parts the handler looks for by name, so that the list
    // can lack a field the real one has.
    TForm window;
    auto *hook = new THookData(&window);
    hook->SetName(HookDataName);
    hook->TableID = Contracts;
    auto *list = new TdxMemData(&window);
    list->SetName("SelectorDataSet");
    // The only field. The load needs CONTRACT_ID from the list's current row and fails for want of
    // it.
    list->CreateField("NUMBER", ftInteger);
    list->Open();
    for (int number : {1001, 1002, 1003})
        list->AppendRecord({number});
    auto *switcher = new TImage(&window);
    switcher->SetName("iHideUnhide");
    // Marks the area as open; with 0 the handler would not try to load and there would be no error
    // to report.
    switcher->SetTag(1);
    auto *rows = new TdxMemData(&window);
    rows->SetName("DynamicBMD1002");
    auto *grid = new TcxGrid(&window);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    view->SetName("DynamicGRDV1002");
    TMinder *minder = Minder;
    // Tied only after the rows are appended, so that filling the list does not run the handler.
    list->AfterScroll = [minder](TdxMemData &each) { minder->ForTests().Helpers().Handlers.OnLoadChildGrid(each); };
    // Three moves over three rows, each able to fail in the same way. None may let an exception
    // out, and together they may show only one box.
    EXPECT_NO_THROW({
        list->First();
        list->Next();
        list->Next();
    });
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains("CONTRACT_ID")) << Boxes()[0].Text.toStdString();
    // The error arises before a search is sent, so the server sees nothing.
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

TEST_F(ChildGrids, AUserButtonIsFoundByItsIdInItsShortestForm)
{
    TSystemTrigger trigger;
    trigger.System_Trigger_ID = 5;
    trigger.System_Picture_ID = 3;
    trigger.System_Trigger = "RECALC";
    trigger.SYSTEM_TRIGGER_NAME = "Пересчитать";
    Minder->AddTriggerForExecute(trigger);
    ASSERT_FALSE(Minder->TriggersForExecute.empty());
    // A reference, not a copy: the checks below must see what SetUserButtonVisible changes in the
    // entry itself.
    const TSystemTriggerForExecute &entry = Minder->TriggersForExecute.back();
    EXPECT_EQ(entry.IDText, "5");
    EXPECT_EQ(entry.Visible, 1);
    auto *button = new TButton(Window);
    button->SetName("btnUserButton5");
    button->SetParent(Window);
    button->SetVisible(true);

    // The id is compared as text. "5.0" fits neither the button's name nor the entry's "5", so
    // both stay as they were.
    Minder->SetUserButtonVisible(Window, "5.0", false);
    EXPECT_TRUE(button->Visible());
    EXPECT_EQ(entry.Visible, 1);
    Minder->SetUserButtonVisible(Window, "5", false);
    EXPECT_FALSE(button->Visible());
    // When the window has the button, only the button changes and the entry keeps its 1.
    EXPECT_EQ(entry.Visible, 1) << "the button was there";
    // A window that builds its buttons later reads the entry.
    Minder->SetUserButtonVisible(&Main, "5", false);
    EXPECT_EQ(entry.Visible, 0);
    Minder->SetUserButtonVisible(&Main, "5", true);
    EXPECT_EQ(entry.Visible, 1);
}

// A picture of the contracts' list with the risks of the first contract
// open below it, kept in the test output folder.
TEST_F(ChildGrids, APictureOfTheListWithItsChildGridsOpen)
{
    // The switch shows the program's arrow, not the test's.
    QImage arrow;
    // If the image list gives no picture, the arrow drawn in MakeChildArea stays and the test goes
    // on.
    if (GetImageListBitmap(*Module.ButtonImages, 11, arrow))
        Switch->SetPicture(GlyphFromBitmap(arrow));
    ASSERT_TRUE(List->Locate("CONTRACT_ID", 1));
    Toggle();
    ASSERT_EQ(Shown(), "11,12");
    // Lets pending layout and paint events run, so that the picture shows the area already open.
    QApplication::processEvents();
    const QImage picture = Window->grab().toImage();
    EXPECT_GT(picture.height(), Area->Height());
    const QString file = QDir(TestOutputFolder()).filePath("list-window-child-grids.png");
    EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

// The bar above the open area resizes it and the list above it when dragged,
// neither below the bar's minimum of 30 pixels.
TEST_F(ChildGrids, TheSplitterResizesTheOpenAreaAndTheListAboveIt)
{
    // The splitter is visible only while the area is open, so there is nothing to drag before
    // this.
    Toggle();
    ASSERT_EQ(Area->Height(), 208);
    ASSERT_TRUE(Splitter->Visible());
    QWidget *above = nullptr;
    // The widget above is found by its place: a visible sibling ending where the splitter begins.
    // QRect::bottom() is the last row inside, hence the 1: a widget at 0 with height 300 has
    // bottom 299, and the splitter's y is 300.
    for (QWidget *sibling : Splitter->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (sibling->isVisibleTo(Splitter->parentWidget()) && sibling->geometry().bottom() + 1 == Splitter->y())
            above = sibling;
    ASSERT_TRUE(above);
    const int together = above->height() + Area->Height();
    // Room for the first drag: from more than 80, taking 40 away leaves more than 40, so the
    // minimum of 30 does not come into play.
    ASSERT_GT(above->height(), 80);
    // One whole drag by the given distance, negative for upwards. Start and end are fixed on the
    // screen, because the splitter itself moves under the mouse.
    const auto drag = [this](int distance) {
        const QPoint start = Splitter->mapToGlobal(QPoint(2, 2));
        const QPoint end = start + QPoint(0, distance);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Splitter, &press);
        // A move event has no button of its own; that the left one is held down is told by the
        // buttons argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(Splitter->mapFromGlobal(end)), QPointF(end), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Splitter, &move);
        // The local position is worked out anew, as the move before may have shifted the splitter.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Splitter->mapFromGlobal(end)), QPointF(end),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Splitter, &release);
    };
    // 40 pixels up give the area 208 + 40 = 248, and the widget above loses the same 40, so the
    // sum stays.
    drag(-40);
    EXPECT_EQ(Area->Height(), 248);
    EXPECT_EQ(above->height() + Area->Height(), together);
    // Far past the lower end: the area stops at 30 and the widget above gets the rest of the sum.
    drag(10000);
    EXPECT_EQ(Area->Height(), 30);
    EXPECT_EQ(above->height() + Area->Height(), together);
    // The same towards the top: now the widget above stops at 30 and the area takes the rest.
    drag(-10000);
    EXPECT_EQ(above->height(), 30);
    EXPECT_EQ(above->height() + Area->Height(), together);
}

} // namespace
} // namespace vorn::test
