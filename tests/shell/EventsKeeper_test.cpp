// The handlers the built forms share: wheel scrolling, dragging panel edges,
// page changes and incremental search from header clicks.
#include "EventsKeeper.h"

#include "CxEditors.h"
#include "Form.h"
#include "Grid.h"
#include "IniFile.h"
#include "StdControls.h"
#include "TreeList.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace vorn;

namespace {

class EventsKeeperTest : public ::testing::Test {
protected:
    // The form is the owner whatever the parent is, so a control made with a null parent still
    // belongs to the form. A default QRect is null and leaves the size the control came with.
    template <class T> T *Make(const QString &name, TControl *parent, QRect bounds = {})
    {
        auto *control = new T(FForm.get());
        control->SetName(name);
        control->SetParent(parent);
        if (!bounds.isNull())
            control->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        return control;
    }
    // A box with more to scroll than it shows, moving 25 pixels a step as
    // the form builder sets it up.
    TScrollBox *ScrollBox(const QString &name, TControl *parent, QRect bounds)
    {
        auto *box = Make<TScrollBox>(name, parent, bounds);
        // The filler starts 50 pixels below the visible part and is 2000 high, so it is out of the
        // way of the points the tests aim at.
        Make<TPanel>(name + "Filler", box, {0, bounds.height() + 50, 10, 2000});
        // The range is set by hand because some tests do not show the form, and a scroll bar
        // clamps its value to its range: without room above 0 no step would be seen.
        box->verticalScrollBar()->setRange(0, 1000);
        FBoxes << box;
        SetSteps();
        return box;
    }
    void SetSteps()
    {
        for (TScrollBox *box : FBoxes)
            box->verticalScrollBar()->setSingleStep(25);
    }
    // ASSERT_TRUE leaves only this function, so the calling test goes on even when the window
    // never appeared.
    void ShowForm()
    {
        FForm->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        SetSteps();
    }
    bool Wheel(bool up, const QPoint &at)
    {
        bool handled = false;
        (up ? FKeeper.MouseWheelUpHandler : FKeeper.MouseWheelDownHandler)(FForm.get(), 0, at, handled);
        return handled;
    }

    std::unique_ptr<TForm> FForm = std::make_unique<TForm>();
    TEventsKeeper FKeeper;
    QList<TScrollBox *> FBoxes;
};

TEST_F(EventsKeeperTest, TheWheelScrollsTheScrollBoxUnderThePointer)
{
    FForm->resize(400, 300);
    TScrollBox *body = ScrollBox("sbBody", FForm.get(), {0, 0, 400, 300});
    // The grid lies in a box inside a box; both contain the pointer, and only the inner one may
    // move.
    TScrollBox *grids = ScrollBox("sbxGrids", body, {10, 10, 300, 150});
    auto *grid = Make<TcxGrid>("DynamicGRD1", grids, {5, 5, 200, 100});
    ShowForm();
    const QPoint overGrid = grid->mapToGlobal(QPoint(20, 20));
    ASSERT_NE(QApplication::widgetAt(overGrid), nullptr);

    EXPECT_TRUE(Wheel(false, overGrid));
    EXPECT_TRUE(Wheel(false, overGrid));
    EXPECT_TRUE(Wheel(true, overGrid));
    // Two steps down and one up: 25 + 25 - 25 = 25.
    EXPECT_EQ(grids->verticalScrollBar()->value(), 25);
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);

    bool handled = false;
    // Same point as before, but without a sender the handler leaves the event unhandled.
    FKeeper.MouseWheelDown(nullptr, 0, overGrid, handled);
    EXPECT_FALSE(handled);
}

TEST_F(EventsKeeperTest, WithNothingUnderThePointerTheNamedBoxesAreTried)
{
    // The form is not shown, so nothing is found under the pointer and the
    // form's boxes are tried by name: the one on the page not shown gives
    // way to "sbBody".
    FForm->resize(400, 300);
    TScrollBox *body = ScrollBox("sbBody", FForm.get(), {0, 0, 400, 300});
    auto *pages = Make<TcxPageControl>("pnlPageControl", body, {0, 0, 380, 280});
    auto *shown = Make<TcxTabSheet>("tsMain", nullptr);
    auto *hidden = Make<TcxTabSheet>("tsChildren", nullptr);
    shown->SetPageControl(pages);
    hidden->SetPageControl(pages);
    pages->SetActivePage(shown);
    TScrollBox *children = ScrollBox("sbChildGrids", hidden, {0, 0, 200, 200});
    const QPoint at = children->mapToGlobal(QPoint(10, 10));
    // Confirms the premise: were a widget found here, the search by name would not be put to the
    // test.
    ASSERT_EQ(QApplication::widgetAt(at), nullptr);

    EXPECT_TRUE(Wheel(false, at));
    // The point lies in sbChildGrids too, but its page is not the active one, so the step goes to
    // sbBody.
    EXPECT_EQ(body->verticalScrollBar()->value(), 25);
    EXPECT_EQ(children->verticalScrollBar()->value(), 0);

    pages->SetActivePage(hidden);
    EXPECT_TRUE(Wheel(false, at));
    EXPECT_EQ(children->verticalScrollBar()->value(), 25);
    // Still the 25 from the first turn: once the children's page is active, its box takes the step
    // alone.
    EXPECT_EQ(body->verticalScrollBar()->value(), 25);

    // Outside every box: unhandled.
    EXPECT_FALSE(Wheel(false, body->mapToGlobal(QPoint(500, 500))));
}

TEST_F(EventsKeeperTest, WheelEventsOfTheFormReachItsHandlersFirst)
{
    FForm->resize(300, 200);
    TScrollBox *body = ScrollBox("sbBody", FForm.get(), {0, 0, 300, 200});
    auto *memo = Make<TMemo>("memNOTE", body, {10, 10, 200, 80});
    AttachMouseWheelHandlers(FForm.get(), FKeeper.MouseWheelUpHandler, FKeeper.MouseWheelDownHandler);
    ShowForm();

    const QPoint local(15, 15);
    // An angle delta of -120 is one notch of a common wheel toward the user, which should come out
    // as a single step of 25.
    QWheelEvent down(local, memo->mapToGlobal(local), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // A scroll area gets its wheel events through its viewport, so the event goes there and not to
    // the memo itself.
    QApplication::sendEvent(memo->viewport(), &down);
    EXPECT_TRUE(down.isAccepted());
    EXPECT_EQ(body->verticalScrollBar()->value(), 25);
}

// An open drop-down list is a window of its own: its wheel scrolls the
// list, not the form under its combo box.
TEST_F(EventsKeeperTest, TheWheelOfAnOpenListStaysInTheList)
{
    FForm->resize(300, 200);
    TScrollBox *body = ScrollBox("sbBody", FForm.get(), {0, 0, 300, 200});
    auto *combo = Make<TComboBox>("cbxKIND", body, {10, 10, 150, 21});
    for (int i = 0; i < 40; ++i)
        combo->addItem(QString::number(i));
    AttachMouseWheelHandlers(FForm.get(), FKeeper.MouseWheelUpHandler, FKeeper.MouseWheelDownHandler);
    ShowForm();
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());

    QWidget *list = combo->view()->viewport();
    const QPoint local(5, 5);
    QWheelEvent down(local, list->mapToGlobal(local), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &down);
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);
    combo->hidePopup();
}

struct TDragCase {
    const char *Title;
    int Height;
    QList<int> Moves; // mouse y of each move with the left button down
    int Expected;
};

TEST_F(EventsKeeperTest, DraggingTheLowerEdge)
{
    // The first move only sets the point to measure from; each later one changes the height by the
    // distance from the move before, cut to 10. In the third case 140 to 144 adds 4, then 26 and
    // 30 count as 10 each: 150 + 4 + 10 + 10 = 174. In the second, 110 to 80 is -30, cut to -10,
    // so 120 becomes 110.
    const TDragCase cases[] = {
        {"a 100-pixel panel dragged up stays at 100", 100, {95, 85, 75}, 100},
        {"one move of 30 pixels up shrinks by 10", 120, {110, 80}, 110},
        {"moves down grow by at most 10 each", 150, {140, 144, 170, 200}, 174},
        {"a panel below 100 may still grow", 60, {50, 58}, 68},
    };
    for (const TDragCase &c : cases) {
        SCOPED_TRACE(c.Title);
        FForm = std::make_unique<TForm>();
        auto *panel = Make<TPanel>("DynamicPanel1", FForm.get(), {0, 20, 200, c.Height});
        Make<TMemo>("memNOTE", panel, {0, 0, 200, c.Height});
        // The settings file is shared by the cases, and a height stored by one would be read by
        // the next.
        GetSettingsIniFile().DeleteKey("Memos", "memNOTE");
        for (int y : c.Moves)
            FKeeper.PanelResizeMouseMove(panel, ssLeft, 10, y);
        EXPECT_EQ(panel->Height(), c.Expected);
        // -1 is the default read when the key is absent: a drag that leaves the height as it was
        // must store nothing.
        EXPECT_EQ(GetSettingsIniFile().ReadInteger("Memos", "memNOTE", -1),
                  c.Expected == c.Height ? -1 : c.Expected);
    }
}

TEST_F(EventsKeeperTest, AGridPanelKeepsItsHeightAndShowsTheGroupByBoxWhenTall)
{
    auto *box = Make<TPanel>("pnlHolder", FForm.get(), {0, 0, 400, 600});
    auto *above = Make<TEdit>("edtABOVE", box, {0, 0, 100, 20});
    auto *panel = Make<TPanel>("DynamicPanel7", box, {0, 30, 300, 295});
    auto *grid = Make<TcxGrid>("DynamicGRD7", panel, {0, 0, 300, 295});
    auto *view = grid->CreateView();
    grid->Levels()->Add()->SetGridView(view);
    auto *beside = Make<TEdit>("edtBESIDE", box, {310, 30, 80, 20});
    auto *below = Make<TEdit>("edtBELOW", box, {0, 340, 100, 20});
    // The panel ends at 30 + 295 = 325, so a label whose top is exactly there already counts as
    // lying lower.
    auto *label = Make<TLabel>("lBELOW", box, {0, 325, 100, 14});

    // Sets the starting point; the next move is 5 pixels further down: 295 + 5 = 300, the height
    // from which the group-by box shows.
    FKeeper.PanelResizeMouseMove(panel, ssLeft, 10, 280);
    FKeeper.PanelResizeMouseMove(panel, ssLeft, 10, 285); // 300
    EXPECT_EQ(panel->Height(), 300);
    EXPECT_TRUE(view->OptionsView.GroupByBox);
    FKeeper.PanelResizeMouseMove(panel, ssLeft, 10, 284); // 299
    EXPECT_EQ(panel->Height(), 299);
    EXPECT_FALSE(view->OptionsView.GroupByBox);

    // What lies lower moves by the 4 pixels; what is above or beside stays.
    EXPECT_EQ(below->Top(), 344);
    EXPECT_EQ(label->Top(), 329);
    EXPECT_EQ(beside->Top(), 30);
    EXPECT_EQ(above->Top(), 0);
    EXPECT_EQ(box->Height(), 604);
    // Found again by a program started later.
    EXPECT_EQ(TMemIniFile(GetSettingsIniFile().FileName()).ReadInteger("Grids", "DynamicGRD7", 0), 299);
}

TEST_F(EventsKeeperTest, MovesWithoutTheButtonOnlySetTheCursor)
{
    auto *panel = Make<TPanel>("DynamicPanel2", FForm.get(), {0, 0, 200, 150});
    // The lower edge is at 150: 5 pixels above it the resize cursor shows, 1 pixel above it the
    // arrow is back.
    FKeeper.PanelResizeMouseMove(panel, 0, 10, 145);
    EXPECT_EQ(panel->cursor().shape(), Qt::SizeVerCursor);
    FKeeper.PanelResizeMouseMove(panel, 0, 10, 149);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    FKeeper.PanelResizeMouseMove(panel, 0, 10, 100);
    // With the button down this 40-pixel move would change the height; here neither the height nor
    // the Tag may change.
    FKeeper.PanelResizeMouseMove(panel, 0, 10, 140);
    EXPECT_EQ(panel->Height(), 150);
    EXPECT_EQ(panel->Tag(), 0);
}

TEST_F(EventsKeeperTest, MouseMovesReachTheAttachedHandler)
{
    auto *panel = Make<TPanel>("DynamicPanel3", FForm.get(), {0, 0, 200, 150});
    QList<QPoint> seen;
    AttachMouseMoveHandler(panel, [&](TComponent *sender, TShiftState shift, int x, int y) {
        EXPECT_EQ(sender, panel);
        EXPECT_TRUE(shift & ssLeft);
        seen << QPoint(x, y);
    });
    // A move event names no button of its own; the one held down is in the buttons argument, from
    // which the handler's ssLeft has to come.
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 140), QPointF(12, 140), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    EXPECT_EQ(seen, QList<QPoint>{QPoint(12, 140)});
    // Qt sends moves without a pressed button only to widgets that track the mouse, and the resize
    // cursor depends on those.
    EXPECT_TRUE(panel->hasMouseTracking());
}

TEST_F(EventsKeeperTest, ChangingThePageScrollsItsBoxBackToTheTop)
{
    FForm->resize(300, 200);
    TScrollBox *body = ScrollBox("sbBody", FForm.get(), {0, 0, 300, 200});
    body->horizontalScrollBar()->setRange(0, 500);
    auto *pages = Make<TcxPageControl>("pnlPageControl", body, {0, 0, 280, 180});
    body->verticalScrollBar()->setValue(300);
    body->horizontalScrollBar()->setValue(40);
    ResetScrollBoxPosition(pages);
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);
    EXPECT_EQ(body->horizontalScrollBar()->value(), 0);
    ResetScrollBoxPosition(nullptr);
}

TEST_F(EventsKeeperTest, HeaderClicksChooseTheIncrementalSearchColumn)
{
    TdxMemData rows;
    rows.CreateField("ID", ftInteger);
    rows.CreateField("PARENT_ID", ftInteger);
    rows.CreateField("NAME", ftString, 40);
    rows.Open();
    // A null PARENT_ID makes all three records top-level, so in the tree list the row of gamma is
    // 2.
    rows.AppendRecord({1, QVariant(), "alpha"});
    rows.AppendRecord({2, QVariant(), "beta"});
    rows.AppendRecord({3, QVariant(), "gamma"});
    TDataSource source;
    source.SetDataSet(&rows);

    auto *grid = Make<TcxGrid>("DynamicGRD1", FForm.get());
    auto *view = grid->CreateView();
    grid->Levels()->Add()->SetGridView(view);
    view->DataController().SetDataSource(&source);
    TcxGridDBColumn *id = view->CreateColumn();
    id->SetFieldName("ID");
    TcxGridDBColumn *name = view->CreateColumn();
    name->SetFieldName("NAME");
    view->OptionsBehavior.IncSearchItem = id;
    AttachGridHeaderIncSearch(view);
    ASSERT_NE(view->Table(), nullptr);
    // The signal is emitted directly, which needs no shown window; section 1 is the second column,
    // NAME.
    emit view->Table()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(static_cast<TcxGridDBColumn *>(view->OptionsBehavior.IncSearchItem), name);

    auto *tree = Make<TcxDBTreeList>("tlItems", FForm.get());
    tree->SetDataSource(&source);
    tree->SetKeyField("ID", "PARENT_ID");
    tree->CreateColumn()->SetFieldName("ID");
    tree->CreateColumn()->SetFieldName("NAME");
    AttachTreeListHeaderIncSearch(tree);
    emit tree->header()->sectionClicked(1); // the tree list's second column: NAME
    // Only a search in NAME can find a "g", as no ID begins with one. Row 2 is gamma, counted from
    // 0.
    tree->keyboardSearch("g");
    EXPECT_EQ(tree->currentIndex().row(), 2);
    EXPECT_EQ(tree->currentIndex().column(), 1);
}

} // namespace
