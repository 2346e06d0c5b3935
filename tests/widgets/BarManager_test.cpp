/*
 * Checks how bars and submenus show items through links. An item belongs to the manager and
 * appears wherever a link refers to it, so it can stand in several places and outlive its links.
 * The fixture makes a window, a manager and one bar for each test, and the tests read the outcome
 * from the Qt actions and the link counts.
 */
#include "BarManager.h"

#include "Form.h"
#include "Printers.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

QStringList Texts(QWidget *widget)
{
    QStringList texts;
    // A widget's actions include hidden ones, so a text missing from the result means the action
    // was taken off the widget.
    for (QAction *action : widget->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

class BarManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bm = new TdxBarManager(&Window);
        Bar = Bm->AddBar("Главное меню");
    }
    TdxBarButton *Button(const QString &name, TdxBarItemLinks &links)
    {
        auto *button = new TdxBarButton(Bm);
        button->SetName(name);
        button->SetCaption(name);
        links.Add()->SetItem(button);
        return button;
    }
    TForm Window;
    TdxBarManager *Bm = nullptr;
    TdxBar *Bar = nullptr;
};

TEST_F(BarManagerTest, LinksPlaceItemsInOrderWithGroupSeparators)
{
    auto *file = new TdxBarSubItem(Bm);
    file->SetName("File");
    file->SetCaption("Файл");
    Bar->ItemLinks().Add()->SetItem(file);
    Button("Open", file->ItemLinks());
    // The group mark belongs to the link, not the item, and puts the separator before it. Once the
    // link moves to the front, the separator goes.
    Button("Exit", file->ItemLinks())->Link(0)->SetBeginGroup(true);
    TdxBarButton *help = Button("Help", Bar->ItemLinks());
    EXPECT_EQ(Texts(Bar->Widget()), (QStringList{"Файл", "Help"}));
    EXPECT_EQ(Texts(file->Menu()), (QStringList{"Open", "|", "Exit"}));
    file->ItemLinks()[1]->SetIndex(0);
    EXPECT_EQ(Texts(file->Menu()), (QStringList{"Exit", "Open"})); // no separator before the first
    help->Link(0)->SetVisible(false);
    EXPECT_EQ(Texts(Bar->Widget()), QStringList{"Файл"});
    // Hiding a link does not remove its item, so File, Open, Exit and Help all count. Exit keeps
    // number 2, its place by creation, although its link has moved.
    EXPECT_EQ(Bm->ItemCount(), 4);
    EXPECT_EQ(Bm->ItemByName("exit"), Bm->Item(2)); // names ignore case
}

TEST_F(BarManagerTest, FreeingAnItemTakesItsLinksAway)
{
    auto *sub = new TdxBarSubItem(Bm);
    Bar->ItemLinks().Add()->SetItem(sub);
    TdxBarButton *twice = Button("Twice", sub->ItemLinks());
    Bar->ItemLinks().Add()->SetItem(twice);
    EXPECT_EQ(twice->LinkCount(), 2);
    // Both links go, the one in the submenu and the one on the bar, which leaves the bar with only
    // the submenu's link.
    delete twice;
    EXPECT_EQ(sub->ItemLinks().Count(), 0);
    EXPECT_EQ(Bar->ItemLinks().Count(), 1);
    Button("Inner", sub->ItemLinks());
    delete sub; // its own links go with it, their items stay with the manager
    EXPECT_EQ(Bar->ItemLinks().Count(), 0);
    ASSERT_NE(Bm->ItemByName("Inner"), nullptr);
    EXPECT_EQ(Bm->ItemByName("Inner")->LinkCount(), 0);
}

TEST_F(BarManagerTest, ClicksReachTheHandlerOnlyWhileEnabled)
{
    int clicks = 0;
    TdxBarButton *button = Button("B", Bar->ItemLinks());
    button->OnClick = [&](TComponent *sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    };
    // Triggering the Qt action and calling Click reach the same handler. Of the three attempts the
    // middle one is made while disabled, hence two clicks.
    button->Action()->trigger();
    button->SetEnabled(false);
    button->Click();
    button->SetEnabled(true);
    button->Click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(BarManagerTest, ItemsShowTheManagersImages)
{
    TImageList images(&Window, 16, 16);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add(red);
    TdxBarButton *button = Button("B", Bar->ItemLinks());
    button->SetImageIndex(0);
    EXPECT_TRUE(button->Action()->icon().isNull());
    // The index was set before there was a list, so assigning the list has to refresh existing
    // items. Index 5 lies outside this one-picture list and gives an empty icon.
    Bm->SetImages(&images);
    EXPECT_FALSE(button->Action()->icon().isNull());
    button->SetImageIndex(5);
    EXPECT_TRUE(button->Action()->icon().isNull());
}

} // namespace
