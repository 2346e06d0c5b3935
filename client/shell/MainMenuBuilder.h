// The main menu, built at run time from the reference book of menu items
// ("mddirMAIN_MENU_ITEMS") filtered by the menu access of the user's roles
// ("mdUserRolesMenuAccess"). Every item is named "mimc" + its
// Main_Menu_Item_ID; the main window's one click handler serves them all.
#pragma once

#include "Control.h"

#include <functional>
#include <optional>
#include <vector>

namespace vorn {

class TdxBarItem;
class TdxBarManager;
class TdxMemData;

// Clears the bar manager (every item, also designed ones) and builds one
// item per allowed row, parents before children, each level by order
// number. The menu table's current row and controls are left as they were.
void BuildMainMenu(TdxMemData &menu, TdxMemData &menuAccess, TdxBarManager &barManager, TNotifyEvent onClick);

// The item of the work table's current row: a sub-menu or a button, or the
// existing item of that name; null for a row whose parent has no sub-menu
// item or whose type makes no item.
TdxBarItem *CreateMenuItems(TdxMemData &workTable, TdxBarManager &barManager, const TNotifyEvent &onClick);

// Whether the item may be shown: its own access, or (unless the row's
// "ROLE_COUNT" is 0 or more) the access of an ancestor or a descendant. A
// cycle in the parent ids is followed once, never for ever.
bool CountMenuAccess(TdxMemData &menu, TdxMemData &menuAccess, double itemId);

// The menu designer changed the reference book of menu items (an item
// saved, deleted or moved): the main window, which set the handler, builds
// its menu again from it, so a change shows at once.
void SetMainMenuChangedHandler(std::function<void()> handler);
void MainMenuChanged();

// The access letters of the captions of one menu level, as the position of
// each caption's letter (-1 for none): the first letter of a word that no
// caption before it took, else any letter not taken. Letters are compared
// without case; a caption that marks its own letter with "&" keeps it and
// takes it from the others.
std::vector<int> AccessLetterPositions(const QStringList &captions);

// "mimc" + the item id.
QString MenuItemName(double itemId);

// The caption of a form of a class registered for creation by name, made
// without owner and freed at once; none for a class that is not registered
// or makes no control.
std::optional<QString> FormClassCaption(const QString &className);

} // namespace vorn
