// What the menu designer does without its widgets: its copy of the menu
// tree, the item being added or edited with the roles that may see it, and
// every change sent to the server at once (items and their role rows through
// the reference-book service; the role rows are read through the table-data
// service).
#pragma once

#include "MemData.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// The item as the edit panel holds it.
struct TMenuItemFields {
    double TypeId = 0;       // 0: no type chosen
    bool TableShown = false; // the table lookup stands in place of the text edit
    double TableId = 0;      // the table lookup's value
    QString Value;           // the text edit's text
    QString Caption;
    QString Context;
    bool NeedSpace = true;
    bool ShowInWeb = true;

    bool operator==(const TMenuItemFields &) const = default;
};

// Which value editor a type takes: the table lookup (true: types 4 and 5),
// the text edit (false: 1, 2, 3 and 6), or no change (any other type).
std::optional<bool> TableEditorOfType(int type);
// The caption of the value editor's label.
QString ValueCaption(int type, bool tableShown);

enum class TEditStart {
    Refused, // beeped: an item is being edited already, or none is focused
    Failed,  // the item's role rows could not be read
    Started,
};

enum class TSaveResult {
    Refused, // a check failed and said why; nothing was sent
    Failed,  // the server did not take it; what was typed stays
    Saved,
};

class TMenuDesignerModel {
public:
    // The designer's tables ("mdMainMenuItems", "mdRolesMenuAccess",
    // "mdTmp") are made on owner; the reference books are taken from module
    // by name ("mddirMAIN_MENU_ITEMS", "mddirMENU_ITEMS_TYPES", "mddirROLES",
    // "mddirTABLES", "mddirDIRECTORIES"), and a missing one reads as empty.
    TMenuDesignerModel(TComponent &owner, TComponent *module);

    TdxMemData *mdMainMenuItems;
    TdxMemData *mdRolesMenuAccess;
    TdxMemData *mdTmp;
    TdxMemData *MenuItemTypes() const { return FTypes; }
    TdxMemData *Roles() const { return FRoles; }
    TdxMemData *Tables() const { return FTables; }

    // The caption of a form class for items of type 3; none when the class
    // cannot be found or made. Forms set it, as only they can make forms.
    std::function<std::optional<QString>(const QString &className)> FormCaption;

    double DirectoryID() const { return FDirectoryID; }
    double EditedID() const { return FEditedID; }
    double ParentID() const { return FParentID; }
    int OrderNumber() const { return FOrderNumber; }
    // Between the start of an addition or edit and its save or cancel.
    bool Editing() const { return FEditing; }

    // The designer's copy of the menu, made again from the reference book.
    void Load();
    // The largest order number among the children of a parent (0: the top
    // level), 0 when it has none.
    int GetMaxOrderNumber(double parentId) const;
    // The "Display" texts from the top of the tree down to the row of that
    // item, joined by "/"; empty for none.
    QString ItemPath(double itemId) const;

    // Starts adding a top-level item, or a child of the sub-menu that holds
    // the focused item (itself, when it is one). The parent's id is also the
    // node to open; its path is the one shown.
    void BeginAdd(bool child);
    // Starts editing the focused item: its fields for the panel, and its
    // role rows read from the server.
    TEditStart BeginEdit(TMenuItemFields &fields);
    void CancelEdit();
    TSaveResult Save(const TMenuItemFields &fields);
    // Deletes the focused item after asking; true when it is gone.
    bool Delete();
    // Swaps the focused item with its neighbour above or below; true when
    // the server took both numbers. Otherwise the order stays as it was.
    bool Move(bool up);
    // A role row for the edited item, with a temporary id below 0 that no
    // other row of this designer has.
    void AddRole();
    // A saved role row is marked deleted (and sent so at the next save); a
    // new one goes at once.
    void DelRole();

    // Before every post of an item: the type's name and what the tree shows.
    void mdMainMenuItemsCalcFields(TdxMemData &items);
    // A role row is shown unless it is marked deleted.
    static void mdRolesMenuAccessFilterRecord(TdxMemData &roles, bool &accept);

private:
    bool HasFocused() const;
    double FocusedID() const;
    bool HasChildren(double itemId) const;
    int RowOfItem(double itemId) const;
    void EmptyRoles();
    bool SendOrderNumber(double itemId, int number);
    void SetOrderNumber(int row, int number);

    QPointer<TdxMemData> FMenu;
    QPointer<TdxMemData> FTypes;
    QPointer<TdxMemData> FRoles;
    QPointer<TdxMemData> FTables;
    double FDirectoryID = 0;
    double FEditedID = 0;
    double FParentID = 0;
    int FOrderNumber = 0;
    bool FEditing = false;
    double FLastTemporaryID = 0;
};

} // namespace vorn
