// The administrators' editor of the main menu ("Конструктор меню"): the
// menu items as a tree, an edit panel for the item being added or edited
// with the roles that may see it, and buttons that delete and reorder items.
// Every change goes to the server at once. Opened by class name as a table
// form (execute type 1); one designer at a time.
#pragma once

#include "MenuDesignerModel.h"
#include "TableForm.h"

#include <memory>

namespace vorn {

class TButton;
class TDataSource;
class TLabel;
class TPanel;
class TSpeedButton;
class TTimer;
class TcxCheckBox;
class TcxComboBox;
class TcxDBTreeList;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxLookupComboBox;
class TcxTextEdit;
class TdxBarButton;
class TdxBarSubItem;
class TdxMemData;

class TfrmMenuDesigner : public TTableForm {
    Q_OBJECT
public:
    // The reference books come from the central data module unless a test
    // gives its own.
    explicit TfrmMenuDesigner(TComponent *owner = nullptr, TComponent *dataModule = nullptr);
    ~TfrmMenuDesigner() override;

    // Selects the designer already open and closes this one; otherwise
    // registers this one with the bar of open forms and loads the menu.
    void Execute() override;

    TMenuDesignerModel &Model() { return *FModel; }
    TdxMemData *mdMainMenuItems;
    TdxMemData *mdRolesMenuAccess;
    TdxMemData *mdTmp;

    // Toolbar.
    TSpeedButton *btnNew;
    TdxBarSubItem *pm;
    TdxBarButton *miAddPrimary;
    TdxBarButton *miAddChild;
    TSpeedButton *btnEdit;
    TSpeedButton *btnDelete;
    TSpeedButton *btnUp;
    TSpeedButton *btnDown;
    TSpeedButton *btnClose;
    // The menu tree.
    TcxDBTreeList *dbt;
    // The edit panel.
    TPanel *pnlEdit;
    TLabel *lEditType;
    TButton *btnSaveItem;
    TButton *btnCancelEdit;
    TcxLookupComboBox *dleMENU_ITEM_TYPE_ID;
    TcxTextEdit *edtParent;
    TLabel *lValue;
    TcxTextEdit *edtValue;
    // In the value's place for a form item: the registered form classes,
    // each shown by its caption and class name.
    TcxComboBox *cmbFormClass;
    TcxLookupComboBox *dleTABLE_ID;
    TcxTextEdit *dleMAIN_MENU_ITEM_CAPTION;
    TcxTextEdit *dleMAIN_MENU_ITEM_CONTEXT;
    TcxCheckBox *chkNEED_SPACE_BOOL;
    TcxCheckBox *chkSHOW_IN_WEB_BOOL;
    TcxGrid *grdRoles;
    TcxGridDBBandedTableView *grdRolesView;
    TPanel *pnlRoles;
    TButton *btnAddRole;
    TButton *btnDelRole;
    TTimer *Timer;

    // An item being added or edited with changes asks before it goes.
    void FormClose(TComponent *sender, TCloseAction &action);
    void btnCloseClick(TComponent *sender);
    void btnNewMouseDown();
    // Both entries of the new-item menu.
    void miAddPrimaryClick(TComponent *sender);
    void btnEditClick(TComponent *sender);
    void btnCancelEditClick(TComponent *sender);
    // The item type changed: the value editor that type takes.
    void dleMENU_ITEM_IDPropertiesEditValueChanged(TComponent *sender);
    void btnSaveItemClick(TComponent *sender);
    void btnDeleteClick(TComponent *sender);
    void btnUpClick(TComponent *sender);
    void btnDownClick(TComponent *sender);
    void btnAddRoleClick(TComponent *sender);
    void btnDelRoleClick(TComponent *sender);
    void grdRolesExit(TComponent *sender);
    void TimerTimer(TComponent *sender);

private:
    // The registered form classes, in the order of cmbFormClass's items.
    QStringList FFormClasses;
    void FillFormClasses();
    TMenuItemFields PanelFields() const;
    void ShowFields(const TMenuItemFields &fields);
    void ShowEditPanel(bool shown);
    // The item in the edit panel differs from what the panel showed when
    // the addition or edit started (its fields or its roles).
    bool EditChanged();
    // What the edit panel showed when it opened.
    struct TShownEdit {
        TMenuItemFields Fields;
        QByteArray Roles;
    } FShownEdit;
    QByteArray RolesState();

    std::unique_ptr<TMenuDesignerModel> FModel;
    TDataSource *dsMainMenuItems;
    TDataSource *dsRolesMenuAccess;
    TDataSource *dsMenuItemTypes;
    TDataSource *dsRoles;
    TDataSource *dsTables;
    QMetaObject::Connection FFocusWatch;
};

// The designer that is open, or null.
extern TfrmMenuDesigner *frmMenuDesigner;

} // namespace vorn
