// TGridButtonAdd: the menu behind the Add button of a sub-table grid with
// several levels, one item per level and "Отмена"; the chosen level gets a
// new sub-record.
#pragma once

#include "Component.h"

namespace vorn {

class TMinder;
class TPopupMenu;
class TcxGrid;

class TGridButtonAdd : public TComponent {
public:
    // Owned by the form, named "MenuGrid" + the button's name.
    TGridButtonAdd(TComponent *owner, TMinder *minder, TcxGrid *grid);

    // Remembers the button and shows the menu (made on first use) at the
    // top right corner of the focused control.
    void ShowMenu(TComponent *button);
    void MenuItemClick(TComponent *item);

    TPopupMenu *Menu = nullptr;   // owned by the form
    TcxGrid *Grid = nullptr;      // not owned; goes with the form as the holder does
    TComponent *Button = nullptr; // not owned
    TMinder *Minder = nullptr;    // not owned
};

} // namespace vorn
