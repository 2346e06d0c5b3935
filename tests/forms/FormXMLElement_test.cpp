// The arrangement of layout elements, on plain boxes: no widget is made.
#include "FormXMLElement.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>

using namespace vorn;

namespace {

// A layout tree on boxes, as a layout's text would give it, without the
// controls: a leaf's box is as high as the control it stands for.
class Arrangement : public ::testing::Test {
public:
    // The root page control on a form of that width.
    TFormXMLTabPanel &Root(int formWidth)
    {
        FForm = std::make_unique<TPlainBox>(QStringLiteral("form"), 0, 0, formWidth, 500);
        FRoot = std::make_unique<TFormXMLTabPanel>();
        ParseXMLWidth({}, FRoot->FixedWidth, FRoot->PercentWidth);
        FRoot->SetBox(Box(FForm.get(), 0));
        return *FRoot;
    }
    // A page with a scroll box, as on a form's body.
    TFormXMLTabSheet &Tab(TFormXMLContainer &pages)
    {
        auto tab = std::make_unique<TFormXMLTabSheet>();
        ParseXMLWidth({}, tab->FixedWidth, tab->PercentWidth);
        auto sheet = std::make_unique<TPlainBox>(QStringLiteral("tabMain"), 0, 0, 0, 300);
        auto scroll = std::make_unique<TPlainBox>(QStringLiteral("pnlBody"));
        FScroll = sheet->Adopt(scroll.get());
        tab->SetSheetBox(std::move(sheet));
        tab->SetBox(std::move(scroll));
        TFormXMLTabSheet &made = *tab;
        pages.AddChild(std::move(tab));
        return made;
    }
    TFormXMLPanel &Panel(TFormXMLContainer &container, const QString &width, bool border)
    {
        auto panel = std::make_unique<TFormXMLPanel>();
        ParseXMLWidth(width, panel->FixedWidth, panel->PercentWidth);
        panel->SetBorder(border);
        panel->SetBox(std::make_unique<TPlainBox>(QStringLiteral("grp")));
        TFormXMLPanel &made = *panel;
        container.AddChild(std::move(panel));
        return made;
    }
    // A leaf whose control is that high; its box.
    template <class T> TPlainBox *Leaf(TFormXMLContainer &container, const QString &width, int height = 21)
    {
        auto element = std::make_unique<T>();
        ParseXMLWidth(width, element->FixedWidth, element->PercentWidth);
        auto box = std::make_unique<TPlainBox>(QString(), 0, 0, 0, height);
        TPlainBox *raw = box.get();
        element->SetBox(std::move(box));
        container.AddChild(std::move(element));
        return raw;
    }
    TPlainBox *Label(TFormXMLContainer &c, const QString &width) { return Leaf<TFormXMLLabel>(c, width); }
    TPlainBox *Field(TFormXMLContainer &c, const QString &width, int height = 21)
    {
        return Leaf<TFormXMLField>(c, width, height);
    }
    void Break(TFormXMLContainer &container) { container.AddChild(std::make_unique<TFormXMLRowBrake>()); }
    void Space(TFormXMLContainer &container, const QString &width)
    {
        auto space = std::make_unique<TFormXMLSpace>();
        ParseXMLWidth(width, space->FixedWidth, space->PercentWidth);
        container.AddChild(std::move(space));
    }
    // A panel without border on a form of that width, arranged alone.
    TFormXMLPanel &Bare(int width)
    {
        FForm = std::make_unique<TPlainBox>(QStringLiteral("form"), 0, 0, width, 500);
        FBare = std::make_unique<TFormXMLPanel>();
        ParseXMLWidth({}, FBare->FixedWidth, FBare->PercentWidth);
        FBare->SetBox(Box(FForm.get(), 0));
        return *FBare;
    }

    std::unique_ptr<TPlainBox> Box(TPlainBox *parent, int height)
    {
        auto box = std::make_unique<TPlainBox>(QString(), 0, 0, 0, height);
        box->ParentBox = parent;
        return box;
    }
    TPlainBox *Own(std::unique_ptr<TPlainBox> box)
    {
        FOwned.push_back(std::move(box));
        return FOwned.back().get();
    }
    static QRect Bounds(const TPlainBox *box) { return {box->X, box->Y, box->W, box->H}; }

    std::unique_ptr<TPlainBox> FForm;
    std::unique_ptr<TFormXMLTabPanel> FRoot;
    std::unique_ptr<TFormXMLPanel> FBare;
    TPlainBox *FScroll = nullptr;
    std::vector<std::unique_ptr<TPlainBox>> FOwned;
};

TEST(XMLWidth, PercentagesOfTheContainerOrWholePixels)
{
    const struct {
        const char *Text;
        int ParentWidth;
        int Width;
    } cases[] = {
        {"33%", 400, 132}, // truncated, not rounded: 400 x 33 x 0.01
        {"0%", 400, 0},     {"", 400, 400},  {"100%", 400, 400}, {"250", 400, 250}, {"12.5%", 400, 50},
        {"12,5%", 400, 50}, {"-5%", 400, 0}, {"33%", 401, 132},  {"0", 400, 0},
        // A layout's percentage never gives more than the largest widget.
        {"1e90%", 400, QWIDGETSIZE_MAX}, {"inf%", 400, QWIDGETSIZE_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        int fixed = 0;
        double percent = 0;
        ParseXMLWidth(QString::fromLatin1(c.Text), fixed, percent);
        TFormXMLSpace space;
        space.FixedWidth = fixed;
        space.PercentWidth = percent;
        EXPECT_EQ(space.GetWidth(c.ParentWidth), c.Width);
    }
    for (const char *bad : {"wide", "%50", "50%%", "5%0", "50 px"}) {
        SCOPED_TRACE(bad);
        int fixed = 0;
        double percent = 0;
        EXPECT_THROW(ParseXMLWidth(QString::fromLatin1(bad), fixed, percent), std::runtime_error);
    }
}

TEST(XMLWidth, ElementsAreMadeByTheirExactName)
{
    pugi::xml_document document;
    ASSERT_TRUE(
        document.load_string("<r><tabpanel/><tab/><panel/><label width='30%'/><space width='100'/><br/>"
                             "<control/><grid/><button/><Label/><text/></r>"));
    QStringList made;
    for (pugi::xml_node node : document.first_child().children()) {
        std::unique_ptr<TFormXMLElement> element = CreateXMLElement(node);
        made << (element ? QString::fromLatin1(node.name()) : QStringLiteral("-"));
        if (QLatin1String(node.name()) == "label") {
            EXPECT_EQ(element->PercentWidth, 30);
        }
        if (QLatin1String(node.name()) == "space") {
            EXPECT_EQ(element->FixedWidth, 100);
        }
    }
    EXPECT_EQ(made.join(u' '), "tabpanel tab panel label space br control grid button - -");
    ASSERT_TRUE(document.load_string("<label width='half'/>"));
    EXPECT_THROW(CreateXMLElement(document.first_child()), std::runtime_error);
}

// A bordered panel of width 100% in a tab 600 wide: a label of 30%, a
// control of 70%, a break and a control of 50%.
TEST_F(Arrangement, TheWorkedExample)
{
    TFormXMLTabPanel &root = Root(600);
    TFormXMLTabSheet &tab = Tab(root);
    TFormXMLPanel &panel = Panel(tab, "100%", true);
    TPlainBox *label = Label(panel, "30%");
    TPlainBox *first = Field(panel, "70%");
    Break(panel);
    TPlainBox *second = Field(panel, "50%");
    root.Arrange();

    EXPECT_EQ(Bounds(label), QRect(20, 12, 180, 21));
    EXPECT_EQ(Bounds(first), QRect(200, 11, 420, 21));
    // After the break y = 10 + the taller of the label (21) and the editor (21 + 2).
    EXPECT_EQ(Bounds(second), QRect(20, 34, 300, 21));
    auto *panelBox = static_cast<TPlainBox *>(panel.GetControl());
    EXPECT_EQ(Bounds(panelBox), QRect(0, 0, 600, 33 + 23));
    EXPECT_EQ(panelBox->Tag, 56);
    // The page's content ends with the panel; the page control holds it
    // and its header.
    EXPECT_EQ(FScroll->Tag, 56);
    EXPECT_EQ(root.GetContentHeight(), 300 + 10);
    auto *pages = static_cast<TPlainBox *>(root.GetControl());
    EXPECT_EQ(Bounds(pages), QRect(0, 0, 600, 300 + 10));
}

// Breaks end rows; a row of nothing, or of hidden controls only, is no row.
TEST_F(Arrangement, RowsOfNothingAddNoHeight)
{
    const struct {
        const char *Name;
        std::function<TPlainBox *(Arrangement &, TFormXMLPanel &)> Build;
        int LastTop;
        int Height;
    } cases[] = {
        {"a break first",
         [](Arrangement &t, TFormXMLPanel &p) {
             t.Break(p);
             return t.Label(p, "100");
         },
         2, 21},
        {"two breaks",
         [](Arrangement &t, TFormXMLPanel &p) {
             t.Label(p, "100");
             t.Break(p);
             t.Break(p);
             return t.Label(p, "100");
         },
         21 + 2, 42},
        {"a row of a hidden control",
         [](Arrangement &t, TFormXMLPanel &p) {
             t.Field(p, "100");
             t.Break(p);
             t.Field(p, "100")->Shown = false;
             t.Break(p);
             return t.Field(p, "100");
         },
         23 + 1, 46},
        {"a space in a row of its own",
         [](Arrangement &t, TFormXMLPanel &p) {
             t.Space(p, "100");
             t.Break(p);
             return t.Label(p, "100");
         },
         2, 21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFormXMLPanel &panel = Bare(400);
        TPlainBox *last = c.Build(*this, panel);
        panel.Arrange();
        EXPECT_EQ(last->Y, c.LastTop);
        EXPECT_EQ(panel.GetControl()->Height(), c.Height);
    }
}

// A space of 100 shifts what follows by 100; a hidden control leaves no gap,
// and shown again takes its place back.
TEST_F(Arrangement, SpacesShiftAndHiddenControlsLeaveNoGap)
{
    TFormXMLPanel &spaced = Bare(600);
    TPlainBox *before = Field(spaced, "100");
    Space(spaced, "100");
    TPlainBox *after = Field(spaced, "100");
    spaced.Arrange();
    EXPECT_EQ(before->X, 10);
    EXPECT_EQ(after->X, 100 + 100 + 10);
    EXPECT_EQ(spaced.GetControl()->Height(), 23);

    TFormXMLPanel &panel = Bare(600);
    TPlainBox *label = Label(panel, "150");
    TPlainBox *hidden = Field(panel, "200");
    TPlainBox *next = Field(panel, "100");
    hidden->Shown = false;
    panel.Arrange();
    EXPECT_EQ(label->X, 10);
    EXPECT_EQ(next->X, 150 + 10);
    hidden->Shown = true;
    panel.Arrange();
    EXPECT_EQ(hidden->X, 150 + 10);
    EXPECT_EQ(next->X, 150 + 200 + 10);
}

// The builder's rows below the laid-out content, in their order; a hidden
// row keeps its place and what is no row is left alone.
TEST_F(Arrangement, DynamicPanelsAreStackedBelowTheContent)
{
    TFormXMLTabPanel &root = Root(600);
    TFormXMLTabSheet &tab = Tab(root);
    Field(tab, "100%", 40);
    TPlainBox *first = FScroll->Adopt(Own(std::make_unique<TPlainBox>("DynamicPanel1", 0, 0, 585, 23)));
    TPlainBox *hidden = FScroll->Adopt(Own(std::make_unique<TPlainBox>("DynamicPanel2", 0, 500, 585, 23)));
    TPlainBox *other = FScroll->Adopt(Own(std::make_unique<TPlainBox>("pnlOther", 0, 7, 585, 50)));
    TPlainBox *memo = FScroll->Adopt(Own(std::make_unique<TPlainBox>("DynamicPanel3", 0, 0, 585, 85)));
    TPlainBox *lower = FScroll->Adopt(Own(std::make_unique<TPlainBox>("dynamicPanel4", 0, 3, 585, 23)));
    hidden->Shown = false;
    root.Arrange();
    EXPECT_EQ(FScroll->Tag, 42);
    EXPECT_EQ(first->Y, 42);
    EXPECT_EQ(memo->Y, 42 + 23);
    EXPECT_EQ(hidden->Y, 500);
    EXPECT_EQ(other->Y, 7);
    EXPECT_EQ(lower->Y, 3); // the name is compared with its case
    // The page control grows to hold the stacked rows.
    EXPECT_EQ(root.GetControl()->Height(), 300 + 10);
}

// A container whose height already fits its content is left alone unless
// forced; Arrange always forces. (A panel around a panel fits: the inner
// one's top is 0 and its height is the outer one's.)
TEST_F(Arrangement, AFittingContainerIsLeftAloneUnlessForced)
{
    TFormXMLPanel &panel = Bare(400);
    TFormXMLPanel &inner = Panel(panel, "100%", false);
    TPlainBox *field = Field(inner, "100");
    panel.Arrange();
    ASSERT_EQ(panel.GetControl()->Height(), 23);
    ASSERT_EQ(panel.GetContentHeight(), 23);
    field->X = 77;
    panel.SetPosition(0, 0, 400, false);
    EXPECT_EQ(field->X, 77);
    panel.Arrange();
    EXPECT_EQ(field->X, 10);
}

// A nested page control that is no form's body is as high as its page's
// content with 10 to spare, and gives that height to the row around its
// form (its parent's parent); arranged again, nothing changes.
TEST_F(Arrangement, ANestedFormsRowTakesThePageControlsHeight)
{
    TPlainBox row(QStringLiteral("DynamicPanel5"), 0, 0, 600, 0);
    TPlainBox *link = row.Adopt(Own(std::make_unique<TPlainBox>("pnlDynamicLinkOBJECT_ID", 0, 0, 600, 0)));
    TFormXMLTabPanel root;
    ParseXMLWidth({}, root.FixedWidth, root.PercentWidth);
    auto pagesBox = std::make_unique<TPlainBox>(QStringLiteral("pcInner"), 0, 0, 0, 50);
    TPlainBox *pages = link->Adopt(pagesBox.get());
    root.SetBox(std::move(pagesBox));
    auto tab = std::make_unique<TFormXMLTabSheet>();
    ParseXMLWidth({}, tab->FixedWidth, tab->PercentWidth);
    tab->SetBox(std::make_unique<TPlainBox>(QStringLiteral("tabInner"), 0, 0, 0, 30));
    TFormXMLTabSheet &sheet = *tab;
    root.AddChild(std::move(tab));
    Field(sheet, "100%", 80);
    for (int arranged = 1; arranged <= 3; ++arranged) {
        SCOPED_TRACE(arranged);
        root.Arrange();
        EXPECT_EQ(pages->H, 82 + 10);
        EXPECT_EQ(row.H, 82 + 10);
        EXPECT_EQ(pages->W, 600);
    }
}

} // namespace
