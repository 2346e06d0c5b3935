#include "WindowHelpers.h"

#include "ControlClasses.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "Printers.h"
#include "StdControls.h"
#include "WorkArea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

class WindowHelpers : public ::testing::Test {
protected:
    template <class T> T *Make(const QString &name, TControl *parent)
    {
        auto *control = new T(FForm.get());
        control->SetName(name);
        control->SetParent(parent);
        return control;
    }

    // Labels lbl1Caption ... with the given sizes in a 350 pixel wide panel.
    TPanel *NumberedLabels(const QList<QSize> &sizes)
    {
        auto *panel = Make<TPanel>("pnlConditions", FForm.get());
        panel->SetBounds(0, 0, 350, 10);
        int i = 0;
        for (const QSize &size : sizes) {
            auto *label = Make<TLabel>(QString("lbl%1Caption").arg(++i), panel);
            label->SetBounds(0, 0, size.width(), size.height());
        }
        return panel;
    }

    QRect Bounds(const QString &name) const
    {
        auto *control = FForm->FindComponent<TControl>(name);
        return QRect(control->Left(), control->Top(), control->Width(), control->Height());
    }

    std::unique_ptr<TForm> FForm = std::make_unique<TForm>();
};

TEST_F(WindowHelpers, ArrangesNumberedControlsColumnByColumn)
{
    TPanel *panel = NumberedLabels({{80, 20}, {100, 16}, {60, 20}, {90, 20}, {70, 20}});
    FForm->Show();
    ArrangeNumberedControls(panel, "lbl%Caption", 0);

    // 350 div 100 gives 3 columns; 5 controls need 2 rows.
    EXPECT_EQ(Bounds("lbl1Caption"), QRect(0, 0, 80, 20));
    EXPECT_EQ(Bounds("lbl2Caption"), QRect(0, 22, 100, 16)); // centred in its row
    EXPECT_EQ(Bounds("lbl3Caption"), QRect(100, 0, 60, 20));
    EXPECT_EQ(Bounds("lbl4Caption"), QRect(100, 20, 90, 20));
    EXPECT_EQ(Bounds("lbl5Caption"), QRect(200, 0, 70, 20));
    EXPECT_EQ(panel->Height(), 45);
    EXPECT_TRUE(panel->Visible());
}

TEST_F(WindowHelpers, AGivenColumnWidthSharesTheRestAndSetsTheWidths)
{
    TPanel *panel = NumberedLabels({{80, 20}, {100, 20}, {60, 20}, {90, 20}, {70, 20}});
    FForm->Show();
    ArrangeNumberedControls(panel, "lbl%Caption", 120);
    // 2 columns of 120 + 110 div 2 = 175 pixels; 3 rows.
    EXPECT_EQ(Bounds("lbl3Caption"), QRect(0, 40, 175, 20));
    EXPECT_EQ(Bounds("lbl4Caption"), QRect(175, 0, 175, 20));
    EXPECT_EQ(panel->Height(), 65);
}

TEST_F(WindowHelpers, NumbersStopAtTheFirstGapAndHiddenControlsGiveWay)
{
    TPanel *panel = NumberedLabels({{50, 20}, {50, 20}, {50, 20}, {50, 20}});
    FForm->FindComponent("lbl3Caption")->SetName("lblOther");
    FForm->Show();
    ArrangeNumberedControls(panel, "lbl%Caption", 0);
    EXPECT_EQ(Bounds("lbl2Caption").topLeft(), QPoint(50, 0)); // 7 columns, one row
    EXPECT_EQ(Bounds("lbl4Caption").topLeft(), QPoint(0, 0));  // never reached

    FForm->FindComponent<TControl>("lbl1Caption")->SetVisible(false);
    ArrangeNumberedControls(panel, "lbl%Caption", 0);
    EXPECT_EQ(Bounds("lbl2Caption").topLeft(), QPoint(0, 0));
}

TEST_F(WindowHelpers, ControlsWithoutWidthShareOneColumn)
{
    // No width to divide the container by: one column instead of a crash.
    TPanel *panel = NumberedLabels({{0, 20}, {0, 20}});
    FForm->Show();
    ArrangeNumberedControls(panel, "lbl%Caption", 0);
    EXPECT_EQ(Bounds("lbl2Caption").topLeft(), QPoint(0, 20));
    EXPECT_EQ(panel->Height(), 45);
}

TEST_F(WindowHelpers, ArrangingWaitsForAVisibleFormAndVisibleControls)
{
    TPanel *panel = NumberedLabels({{80, 20}, {100, 16}});
    ArrangeNumberedControls(panel, "lbl%Caption", 0);
    EXPECT_EQ(Bounds("lbl2Caption").topLeft(), QPoint(0, 0));
    EXPECT_EQ(panel->Height(), 10);

    FForm->Show();
    for (const char *name : {"lbl1Caption", "lbl2Caption"})
        FForm->FindComponent<TControl>(name)->SetVisible(false);
    ArrangeNumberedControls(panel, "lbl%Caption", 0);
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(panel->Height(), 10);
}

TEST_F(WindowHelpers, ReadOnlySwitchReachesEditorsUnderTheParent)
{
    auto *panel = Make<TPanel>("pnlRecord", FForm.get());
    auto *edit = Make<TEdit>("edtNAME", panel);
    auto *cxEdit = Make<TcxTextEdit>("edtCODE", panel);
    auto *memo = Make<TMemo>("memNOTE", FForm.get());
    Make<TLabel>("lblNAME", panel);

    SetChildEditorsReadOnly(true, FForm.get(), panel);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(cxEdit->Properties()->ReadOnly());
    EXPECT_TRUE(cxEdit->isReadOnly());
    EXPECT_FALSE(memo->ReadOnly());

    SetChildEditorsReadOnly(false, FForm.get(), nullptr);
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_FALSE(cxEdit->isReadOnly());
    SetChildEditorsReadOnly(true, FForm.get(), nullptr);
    EXPECT_TRUE(memo->ReadOnly());
}

TEST_F(WindowHelpers, FindsTheEnclosingControlOfARegisteredClass)
{
    auto *box = Make<TScrollBox>("sbxMain", FForm.get());
    auto *panel = Make<TPanel>("pnlFields", box);
    auto *edit = Make<TEdit>("edtNAME", panel);
    auto *button = Make<TBitBtn>("btnGo", panel);

    EXPECT_EQ(FindParentControlByClassName(edit, "TScrollBox"), box);
    EXPECT_EQ(FindParentControlByClassName(edit, "TPanel"), panel);
    EXPECT_EQ(FindParentControlByClassName(edit, "TEdit"), edit);
    EXPECT_EQ(FindParentControlByClassName(button, "TButton"), button);
    EXPECT_EQ(FindParentControlByClassName(edit, "TGroupBox"), nullptr);
    EXPECT_EQ(FindParentControlByClassName(edit, "TcxGrid"), nullptr);
}

TEST_F(WindowHelpers, WithoutAControlTheSearchStartsUnderTheMousePointer)
{
    auto *box = Make<TScrollBox>("sbxMain", FForm.get());
    box->SetBounds(0, 0, 300, 200);
    auto *panel = Make<TPanel>("pnlFields", box);
    panel->SetBounds(10, 10, 200, 100);
    auto *edit = Make<TEdit>("edtNAME", panel);
    edit->SetBounds(10, 10, 100, 24);
    FForm->resize(320, 220);
    FForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    QCursor::setPos(edit->mapToGlobal(QPoint(5, 5)));
    // The offscreen platform, like X11, moves the pointer where it is told.
    ASSERT_EQ(QCursor::pos(), edit->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(FindControlAtPos(), edit);
    EXPECT_EQ(FindParentControlByClassName(nullptr, "TScrollBox"), box);
    QCursor::setPos(panel->mapToGlobal(QPoint(150, 80)));
    EXPECT_EQ(FindControlAtPos(), panel);
}

TEST_F(WindowHelpers, FlashingAControlBringsItsPageForward)
{
    auto *pages = Make<TcxPageControl>("pgcMain", FForm.get());
    auto *first = Make<TcxTabSheet>("tabFirst", nullptr);
    auto *second = Make<TcxTabSheet>("tabSecond", nullptr);
    first->SetPageControl(pages);
    second->SetPageControl(pages);
    auto *edit = Make<TEdit>("edtHIDDEN", second);
    FForm->Show();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    ASSERT_EQ(pages->ActivePage(), first);

    FlashControlFrame(edit, Qt::red, 3, true, 10);
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_TRUE(edit->Focused());

    PulseControlFrame(edit);
    EXPECT_EQ(second->findChildren<TShape *>().size(), 0); // the pulse cleans up
}

TEST_F(WindowHelpers, ToolBarKeepsItsToolsInOrderAndSendsThoseAfterTheStretchRight)
{
    TPanel *bar = MakeToolBar(FForm.get(), FForm.get(), "pnlTools");
    auto *save = MakeTool(FForm.get(), bar, "btnSave", "Сохранить");
    auto *test = MakeTool<TButton>(FForm.get(), bar, "btnTest", "Проверить", "Проверить триггер");
    AddToolsStretch(bar);
    auto *close = MakeTool(FForm.get(), bar, "btnClose", "Закрыть");
    // A bar that lays nothing out leaves a tool where it is put.
    auto *loose = MakeControl<TPanel>(FForm.get(), FForm.get(), "pnlLoose");
    AddToRow(loose, MakeButton<TSpeedButton>(FForm.get(), loose, "btnLoose", "+", "Добавить"));
    bar->SetBounds(0, 0, 500, 30);
    FForm->show();
    QApplication::processEvents();

    EXPECT_EQ(save->Caption(), "Сохранить");
    EXPECT_EQ(save->Hint(), "Сохранить");
    EXPECT_EQ(test->Hint(), "Проверить триггер");
    EXPECT_EQ(FForm->FindComponent<TControl>("btnClose"), close);
    const QRect inside = bar->contentsRect().marginsRemoved(QMargins(4, 2, 4, 2));
    EXPECT_EQ(save->x(), inside.left());
    EXPECT_LT(save->geometry().right(), test->x());
    EXPECT_EQ(close->geometry().right(), inside.right());
    EXPECT_EQ(loose->layout(), nullptr);
}

TEST_F(WindowHelpers, GridShowsItsViewWithLookupColumnsAndFooterCount)
{
    auto *rows = MakeMemData(FForm.get(), "mdRoles");
    auto *list = MakeDataSource(FForm.get(), "dsRoles", rows);
    TcxGrid *grid = nullptr;
    TcxGridDBBandedTableView *view =
        MakeBandedGrid(FForm.get(), FForm.get(), grid, "grdRoles", "RolesView", list, "Роли");
    TcxLookupComboBoxProperties *role = AddLookupColumn(view, "Role_ID", "Роль", 120, list, "Role_ID", "Role");
    TcxGridDBColumn *note = AddColumn(view, "Note", "Примечание");
    AddFooterCount(view, "Role_ID", view->Columns(0));

    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(FForm->FindComponent<TcxGrid>("grdRoles"), grid);
    EXPECT_EQ(grid->ActiveView(), view);
    EXPECT_EQ(view->DataController().DataSource(), list);
    EXPECT_FALSE(view->OptionsView.GroupByBox);
    EXPECT_EQ(view->Bands.Items(0)->Caption(), "Роли");
    EXPECT_EQ(view->Columns(0)->Width(), 120);
    EXPECT_EQ(role->ListSource(), list);
    EXPECT_EQ(role->KeyFieldNames(), "Role_ID");
    EXPECT_EQ(note->Caption(), "Примечание");
    const TcxGridDBTableSummaryItem &count = view->DataController().FooterSummaryItems().Items(0);
    EXPECT_EQ(count.Kind, skCount);
    EXPECT_EQ(count.Position, spFooter);
    EXPECT_EQ(count.Column, view->Columns(0));
}

TEST(Pictures, LoadByContentAndImageListsKeepTheIconsOwnTransparency)
{
    QTemporaryDir dir;
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("picture.bmp"), "PNG")); // a PNG under a bitmap's name
    QPixmap loaded;
    LoadBitmapFromFile(dir.filePath("picture.bmp"), loaded);
    EXPECT_EQ(loaded.size(), QSize(16, 16));
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    EXPECT_THROW(LoadBitmapFromFile(junk.fileName(), loaded), std::runtime_error);

    // An icon with a soft edge: a half-transparent ring round a solid core.
    QImage soft(16, 16, QImage::Format_ARGB32);
    soft.fill(Qt::transparent);
    for (int x = 4; x < 12; ++x)
        for (int y = 4; y < 12; ++y)
            soft.setPixelColor(x, y, x == 4 || y == 4 ? QColor(0, 0, 0, 128) : QColor(Qt::darkGreen));
    TImageList images;
    images.Add(loaded);
    images.Add(QPixmap::fromImage(soft));
    QImage bitmap;
    EXPECT_TRUE(GetImageListBitmap(images, 0, bitmap));
    EXPECT_EQ(bitmap.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_TRUE(GetImageListBitmap(images, 1, bitmap));
    for (const QImage &glyph : {bitmap, GlyphFromBitmap(bitmap).toImage()}) {
        // The edge stays half-transparent black, with no ground colour in it;
        // around the icon nothing is drawn.
        const QColor edge = glyph.pixelColor(4, 8);
        EXPECT_NEAR(edge.alpha(), 128, 1);
        EXPECT_EQ(edge.red() + edge.green() + edge.blue(), 0) << edge.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(glyph.pixelColor(1, 1).alpha(), 0);
        EXPECT_EQ(glyph.pixelColor(8, 8), QColor(Qt::darkGreen));
    }
    EXPECT_FALSE(GetImageListBitmap(images, 3, bitmap));
    EXPECT_EQ(bitmap.pixelColor(8, 8).alpha(), 0);

    // An old picture without transparency has its fuchsia ground shown
    // through, and the drawing stays.
    QImage old(16, 16, QImage::Format_RGB888);
    old.fill(QColor(255, 0, 255));
    old.setPixelColor(3, 4, Qt::blue);
    const QImage glyph = GlyphFromBitmap(old).toImage();
    EXPECT_EQ(glyph.pixelColor(8, 8).alpha(), 0);
    EXPECT_EQ(glyph.pixelColor(3, 4), QColor(Qt::blue));
}

} // namespace

namespace {

TEST(AlignClient, FillsTheParentAndFollowsItsSize)
{
    TForm form;
    auto *panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 300, 200);
    auto *inner = new TScrollBox(&form);
    inner->SetParent(panel);
    auto *child = new TPanel(&form);
    child->SetParent(inner);
    AlignClient(inner);
    AlignClient(inner); // again: one filter, the control's own children untouched
    form.Show();        // hidden widgets hear of their new size when shown
    EXPECT_EQ(inner->Widget()->geometry(), QRect(0, 0, 300, 200));
    panel->SetBounds(0, 0, 420, 160);
    EXPECT_EQ(inner->Widget()->geometry(), QRect(0, 0, 420, 160));
    EXPECT_EQ(child->Parent(), inner);
    EXPECT_NE(inner->viewport(), nullptr);
}

// Bars docked to the top and bottom, a panel docked right, the body taking
// the rest; they follow the window's size, a hidden bar gives its room up.
TEST_F(WindowHelpers, DockedControlsShareTheirParentSideBySide)
{
    FForm->SetBounds(0, 0, 400, 300);
    FForm->Show();
    auto *top = Make<TPanel>("pnlTop", FForm.get());
    top->SetHeight(27);
    SetAlign(top, alTop);
    auto *second = Make<TPanel>("pnlSecond", FForm.get());
    second->SetHeight(10);
    SetAlign(second, alTop);
    auto *bottom = Make<TPanel>("pnlBottom", FForm.get());
    bottom->SetHeight(40);
    SetAlign(bottom, alBottom);
    auto *right = Make<TPanel>("pnlRight", FForm.get());
    right->SetWidth(38);
    SetAlign(right, alRight);
    auto *body = Make<TPanel>("pnlBody", FForm.get());
    SetAlign(body, alClient);

    EXPECT_EQ(Bounds("pnlTop"), QRect(0, 0, 400, 27));
    EXPECT_EQ(Bounds("pnlSecond"), QRect(0, 27, 400, 10));
    EXPECT_EQ(Bounds("pnlBottom"), QRect(0, 260, 400, 40));
    EXPECT_EQ(Bounds("pnlRight"), QRect(362, 37, 38, 223));
    EXPECT_EQ(Bounds("pnlBody"), QRect(0, 37, 362, 223));
    EXPECT_EQ(GetAlign(body), alClient);

    FForm->SetBounds(0, 0, 500, 400);
    EXPECT_EQ(Bounds("pnlBottom"), QRect(0, 360, 500, 40));
    EXPECT_EQ(Bounds("pnlBody"), QRect(0, 37, 462, 323));
    second->SetVisible(false);
    EXPECT_EQ(Bounds("pnlBody"), QRect(0, 27, 462, 333));
    SetAlign(bottom, alNone);
    EXPECT_EQ(Bounds("pnlBody"), QRect(0, 27, 462, 373));
}

// Anchors keep the distances to the edges they name: left and right
// stretch, right alone moves; the distances are those when they were set.
TEST_F(WindowHelpers, AnchoredControlsKeepTheirDistancesToTheEdges)
{
    FForm->Show();
    auto *panel = Make<TPanel>("pnlRow", FForm.get());
    panel->SetBounds(0, 0, 300, 100);
    auto *stretched = Make<TLabel>("lStretched", panel);
    stretched->SetBounds(10, 5, 200, 21);
    SetAnchors(stretched, akLeft | akTop | akRight);
    auto *moved = Make<TLabel>("lMoved", panel);
    moved->SetBounds(250, 5, 30, 21);
    SetAnchors(moved, akTop | akRight);
    auto *tall = Make<TLabel>("lTall", panel);
    tall->SetBounds(10, 30, 50, 60);
    SetAnchors(tall, akLeft | akTop | akRight | akBottom);
    auto *still = Make<TLabel>("lStill", panel);
    still->SetBounds(100, 30, 20, 20);
    SetAnchors(still, akLeft | akTop);

    panel->SetBounds(0, 0, 400, 150);
    EXPECT_EQ(Bounds("lStretched"), QRect(10, 5, 300, 21));
    EXPECT_EQ(Bounds("lMoved"), QRect(350, 5, 30, 21));
    EXPECT_EQ(Bounds("lTall"), QRect(10, 30, 150, 110));
    EXPECT_EQ(Bounds("lStill"), QRect(100, 30, 20, 20));
}

// Inside a scroll box a docked control is as wide as the visible area, so
// it never holds the box's inner area wider than the box.
TEST_F(WindowHelpers, ADockedControlInAScrollBoxIsAsWideAsTheVisibleArea)
{
    FForm->SetBounds(0, 0, 300, 200);
    auto *box = Make<TScrollBox>("sbBody", FForm.get());
    box->setFrameShape(QFrame::NoFrame);
    SetAlign(box, alClient);
    auto *pages = Make<TPanel>("pnlPages", box);
    pages->SetHeight(500);
    SetAlign(pages, alTop);
    FForm->Show();
    // The box fits its range, then shows its scroll bar.
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(box->verticalScrollBar()->isVisible());

    EXPECT_EQ(pages->Width(), box->viewport()->width());
    EXPECT_LT(pages->Width(), 300); // the vertical scroll bar took its share
    FForm->SetBounds(0, 0, 200, 200);
    QApplication::processEvents();
    EXPECT_EQ(pages->Width(), box->viewport()->width());
    EXPECT_EQ(box->ClientWidget()->width(), box->viewport()->width());
}

// A window opens within the screen's work area, with room for the frame a
// window manager puts around it: the print preview's 900 x 1000 on a
// laptop's screen, a small screen, a work area below a desktop panel, and a
// window that fits as it is.
struct TWorkAreaCase {
    const char *Name;
    QSize Wanted;
    QRect Area;
    QSize Size; // what the window gets
};

class WithinWorkAreaCases : public ::testing::TestWithParam<TWorkAreaCase> {};

TEST_P(WithinWorkAreaCases, TheWindowAndItsFrameStandOnTheArea)
{
    const TWorkAreaCase &c = GetParam();
    const QRect bounds = WithinWorkArea(c.Wanted, c.Area);
    EXPECT_EQ(bounds.size(), c.Size);
    // The caption bar above it and the border around it stay on the area.
    EXPECT_TRUE(c.Area.contains(bounds.adjusted(-8, -32, 8, 8)))
        << bounds.x() << ',' << bounds.y() << ' ' << bounds.width() << 'x' << bounds.height();
    EXPECT_LE(std::abs(bounds.center().x() - c.Area.center().x()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WithinWorkAreaCases,
    ::testing::Values(TWorkAreaCase{"PreviewOnALaptop", {900, 1000}, {0, 0, 1366, 768}, {900, 728}},
                      TWorkAreaCase{"PreviewOnASmallScreen", {900, 1000}, {0, 0, 800, 600}, {784, 560}},
                      TWorkAreaCase{"BelowADesktopPanel", {900, 1000}, {0, 27, 1366, 741}, {900, 701}},
                      TWorkAreaCase{"ASmallWindowAsItIs", {640, 310}, {0, 0, 1366, 768}, {640, 310}}),
    [](const auto &info) { return std::string(info.param.Name); });

// A drop-down opens at its button, whole on the work area: under the button
// where it fits, over it near the screen's foot (the user card's role
// chooser at y 757 on a 768-pixel screen), moved left at the right edge, and
// cut to the area when it is larger.
struct TDropDownCase {
    const char *Name;
    QSize Size;
    QRect Anchor;
    QRect Area;
    QRect Expected;
};

class DropDownWithinWorkAreaCases : public ::testing::TestWithParam<TDropDownCase> {};

TEST_P(DropDownWithinWorkAreaCases, ShowsWholeBesideItsButton)
{
    const TDropDownCase &c = GetParam();
    const QRect bounds = DropDownWithinWorkArea(c.Size, c.Anchor, c.Area);
    EXPECT_EQ(bounds, c.Expected) << bounds.x() << ',' << bounds.y() << ' ' << bounds.width() << 'x'
                                  << bounds.height();
    EXPECT_TRUE(c.Area.contains(bounds));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DropDownWithinWorkAreaCases,
    ::testing::Values(
        TDropDownCase{"UnderTheButton", {671, 100}, {300, 200, 24, 24}, {0, 0, 1366, 768}, {300, 224, 671, 100}},
        TDropDownCase{"OverTheButtonAtTheFoot", {671, 100}, {300, 733, 24, 24}, {0, 0, 1366, 768},
                      {300, 633, 671, 100}},
        TDropDownCase{"LeftOfTheRightEdge", {400, 100}, {700, 300, 24, 24}, {0, 0, 800, 600}, {400, 324, 400, 100}},
        TDropDownCase{"BelowAPanelOnASmallScreen", {900, 700}, {100, 300, 24, 24}, {0, 27, 800, 573},
                      {0, 27, 800, 573}}),
    [](const auto &info) { return std::string(info.param.Name); });

// On a screen of pixel ratio two a button's picture fills the room it has
// there, and three dots drawn for a button stay three dots.
TEST(ScreenIcons, AreDrawnAtTheirSizeOnAScaledScreen)
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::red);
    const QIcon dots = DrawnIcon(QSize(16, 16), [](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const qreal x : {4.0, 8.0, 12.0})
            painter.drawEllipse(QPointF(x, 11), 1.3, 1.3);
    });
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        for (const QIcon &icon : {ScreenIcon(glyph), dots}) {
            const QPixmap shown = icon.pixmap(QSize(16, 16), ratio);
            EXPECT_EQ(shown.size(), QSize(16, 16) * ratio);
            EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(16, 16));
        }
        // The three dots are apart: a row through them meets ink three times.
        const QImage image = dots.pixmap(QSize(16, 16), ratio).toImage();
        const int y = int(11 * ratio);
        int runs = 0;
        bool inInk = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = qAlpha(image.pixel(x, y)) > 128;
            runs += ink && !inInk;
            inInk = ink;
        }
        EXPECT_EQ(runs, 3);
    }
}

} // namespace
