/*
 * Tests of popup menus and their items, checked from two sides: the item tree (order, parent,
 * index) and the QMenu built from it. The fixture makes named items owned by its window and reads
 * a QMenu back as a list of texts. Choices are made either by triggering an item's action directly
 * or by a scripted port that answers the popup by item name and records each call.
 */
#include "Menus.h"

#include "Form.h"
#include "Printers.h"
#include "ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace vorn;

namespace {

class Menus : public ::testing::Test {
protected:
    // The window given to the constructor owns the item, so tests don't delete it; it is in no
    // menu until added to one.
    TMenuItem *Item(const QString &name, const QString &caption)
    {
        auto *item = new TMenuItem(&FWindow);
        item->SetName(name);
        item->SetCaption(caption);
        return item;
    }

    // Reads the real QMenu, so a change to the items that fails to reach the widget shows up here.
    QStringList Shown(QMenu *menu) const
    {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    TForm FWindow;
};

TEST_F(Menus, ItemsShowInTheirParentsMenuInTheirOrder)
{
    TPopupMenu menu(&FWindow);
    TMenuItem *second = Item("miSecond", "Второй");
    TMenuItem *first = Item("miFirst", "Первый");
    menu.Items().Add(second);
    // Inserting at 0 pushes the item added before it to index 1.
    menu.Items().Insert(0, first);
    menu.Items().Add(Item("miLine", "-"));
    EXPECT_EQ(Shown(menu.Menu()), QStringList({"Первый", "Второй", "-"}));
    EXPECT_EQ(menu.Items().IndexOf(second), 1);
    EXPECT_EQ(second->Parent(), &menu.Items());

    // Moving an item takes it from its old place.
    TMenuItem *sub = Item("miSub", "Ещё");
    menu.Items().Add(sub);
    sub->Add(first);
    EXPECT_EQ(Shown(menu.Menu()), QStringList({"Второй", "-", "Ещё"}));
    EXPECT_EQ(Shown(sub->SubMenu()), QStringList({"Первый"}));
}

TEST_F(Menus, AnItemRunsItsHandlerWhenChosen)
{
    TPopupMenu menu(&FWindow);
    TMenuItem *item = Item("miPrintFromFile", "Открыть из файла");
    menu.Items().Add(item);
    TComponent *sender = nullptr;
    item->OnClick = [&](TComponent *s) { sender = s; };
    item->Action()->trigger();
    EXPECT_EQ(sender, item);
}

// A popup waits for the person's choice and then runs the chosen item;
// hidden items are not offered, disabled ones cannot be chosen.
TEST_F(Menus, APopupRunsTheItemChosenThroughTheUiPort)
{
    TScriptedUiPort port;
    TUiPortScope scope(port);
    TPopupMenu menu(&FWindow);
    QStringList clicked;
    for (const char *name : {"miClose", "miHidden", "miOff", "miSave"}) {
        // Drops the "mi" prefix for the caption: "miSave" shows as "Save".
        TMenuItem *item = Item(name, QString::fromLatin1(name).mid(2));
        item->OnClick = [&clicked](TComponent *sender) { clicked << sender->Name(); };
        menu.Items().Add(item);
    }
    FWindow.FindComponent<TMenuItem>("miHidden")->SetVisible(false);
    FWindow.FindComponent<TMenuItem>("miOff")->SetEnabled(false);
    int popups = 0;
    menu.OnPopup = [&popups](TComponent *) { ++popups; };

    // The answer differs in case from "miSave", yet must still choose it.
    port.AnswerPopupMenu("MISAVE");
    menu.Popup(QPoint(5, 5));
    port.AnswerPopupMenu("miOff");
    menu.Popup(QPoint(5, 5));
    menu.Popup(QPoint(5, 5)); // closed without a choice
    EXPECT_EQ(clicked, QStringList{"miSave"});
    EXPECT_EQ(popups, 3);
    const QList<TUiCall> calls = port.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].Names, (QStringList{"miClose", "miOff", "miSave"}));
    // The result counts only the offered lines: miSave is 2 here, though it is 3 among the menu's
    // items, where miHidden still has its place.
    EXPECT_EQ(calls[0].Result, 2);
    EXPECT_EQ(calls[1].Result, -1);
    EXPECT_EQ(calls[2].Result, -1);
}

// Items belong to the window; freeing one leaves the menu sound, and
// freeing the menu first leaves the items without a parent.
TEST_F(Menus, ItemsAndMenusMayGoInEitherOrder)
{
    auto *menu = new TPopupMenu(&FWindow);
    TMenuItem *kept = Item("miKept", "Оставить");
    TMenuItem *gone = Item("miGone", "Убрать");
    menu->Items().Add(kept);
    menu->Items().Add(gone);
    delete gone;
    EXPECT_EQ(menu->Items().Count(), 1);
    EXPECT_EQ(Shown(menu->Menu()), QStringList({"Оставить"}));
    // The window still owns the remaining item, so its pointer stays valid for the checks below.
    delete menu;
    EXPECT_EQ(kept->Parent(), nullptr);
    EXPECT_EQ(FWindow.FindComponent("miKept"), kept);
}

} // namespace
