/*
 * Builds the menu designer's window in code and ties its controls to TMenuDesignerModel, which
 * holds the tables and carries out adding, editing, moving and deleting. An addition or edit
 * begins in the model, then fills the panel's editors, and last shows the panel while a snapshot
 * of its fields and roles is taken. Saving hands the panel's fields back to the model, and the
 * panel hides only when the model reports success, so a visible panel also means that an edit is
 * under way. The item's type decides which of three editors sharing one place holds the value, and
 * reading the panel follows whichever is visible. Execute has to follow construction, because the
 * menu is loaded there and not in the constructor.
 */
#include "frmMenuDesigner.h"

#include "BarManager.h"
#include "ControlClasses.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "MainMenuBuilder.h"
#include "MemData.h"
#include "StdControls.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

// Set in Execute only once no other designer was found, and cleared when the form it points to
// closes or is destroyed.
TfrmMenuDesigner *frmMenuDesigner = nullptr;

namespace {

// A text typed or pasted into the editor is refused in words when the
// book's described column cannot keep it, as a record form's editor does.
void KeepAsDescribed(TcxTextEdit &edit, const char *field, const QString &caption)
{
    // The field name is looked up in the description of MAIN_MENU_ITEMS. A column without a
    // description leaves the editor's settings untouched.
    const std::optional<TDescribedText> keeping =
        DescribedTextKeeping(GetTableIDByName(QStringLiteral("MAIN_MENU_ITEMS")), QLatin1String(field));
    if (!keeping)
        return;
    edit.Properties()->SetAnsiText(keeping->Ansi);
    edit.Properties()->SetMaxLength(keeping->MaxLength);
    edit.Properties()->SetFieldCaption(caption);
}

// The bar must already have a layout, since the button is added to it at once. The order of the
// calls is the order of the buttons on the bar.
TSpeedButton *MakeTool(TfrmMenuDesigner *form, TPanel *bar, const QString &name, const QString &hint)
{
    auto *button = MakeControl<TSpeedButton>(form, bar, name);
    button->SetCaption(hint);
    button->SetHint(hint);
    bar->layout()->addWidget(button);
    return button;
}

TLabel *MakeLabel(TfrmMenuDesigner *form, TControl *parent, const QString &name, const QString &text)
{
    auto *label = MakeControl<TLabel>(form, parent, name);
    label->SetCaption(text);
    return label;
}

// True for the outer widget itself as well as for what lies inside it, which isAncestorOf alone
// would not give. A null widget is outside, so focus that goes nowhere counts as having left.
bool Contains(const QWidget *outer, const QWidget *widget)
{
    return widget && (widget == outer || outer->isAncestorOf(widget));
}

} // namespace

TfrmMenuDesigner::TfrmMenuDesigner(TComponent *owner, TComponent *dataModule) : TTableForm(owner)
{
    SetName(QStringLiteral("frmMenuDesigner"));
    SetCaption(QStringLiteral("Конструктор меню"));
    resize(900, 560);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    // The model comes before the data sources and the tree, which are bound to its tables further
    // down.
    FModel = std::make_unique<TMenuDesignerModel>(*this, dataModule ? dataModule : dmMain);
    FModel->FormCaption = [](const QString &className) -> std::optional<QString> {
        // A form that cannot be made leaves the item's text as it is.
        try {
            return FormClassCaption(className);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    // These pointers are the model's own tables, not copies: what is typed in the roles grid goes
    // straight into the data the model works with.
    mdMainMenuItems = FModel->mdMainMenuItems;
    mdRolesMenuAccess = FModel->mdRolesMenuAccess;
    mdTmp = FModel->mdTmp;
    dsMainMenuItems = MakeDataSource(this, QStringLiteral("dsMainMenuItems"), mdMainMenuItems);
    dsRolesMenuAccess = MakeDataSource(this, QStringLiteral("dsRolesMenuAccess"), mdRolesMenuAccess);
    dsMenuItemTypes = MakeDataSource(this, QStringLiteral("dsMenuItemTypes"), FModel->MenuItemTypes());
    dsRoles = MakeDataSource(this, QStringLiteral("dsRoles"), FModel->Roles());
    dsTables = MakeDataSource(this, QStringLiteral("dsTables"), FModel->Tables());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Toolbar.
    auto *tools = MakeControl<TPanel>(this, this, QStringLiteral("pnlTools"));
    auto *toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setContentsMargins(4, 2, 4, 2);
    btnNew = MakeTool(this, tools, QStringLiteral("btnNew"), QStringLiteral("Добавить"));
    btnEdit = MakeTool(this, tools, QStringLiteral("btnEdit"), QStringLiteral("Изменить"));
    btnDelete = MakeTool(this, tools, QStringLiteral("btnDelete"), QStringLiteral("Удалить"));
    btnUp = MakeTool(this, tools, QStringLiteral("btnUp"), QStringLiteral("Переместить вверх"));
    btnDown = MakeTool(this, tools, QStringLiteral("btnDown"), QStringLiteral("Переместить вниз"));
    toolsLayout->addStretch();
    btnClose = MakeTool(this, tools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(tools);

    // This menu hangs on no bar. btnNewMouseDown pops it up under the button.
    pm = new TdxBarSubItem(this);
    pm->SetName(QStringLiteral("pm"));
    miAddPrimary = new TdxBarButton(this);
    miAddPrimary->SetName(QStringLiteral("miAddPrimary"));
    miAddPrimary->SetCaption(QStringLiteral("Основной пункт меню"));
    miAddChild = new TdxBarButton(this);
    miAddChild->SetName(QStringLiteral("miAddChild"));
    miAddChild->SetCaption(QStringLiteral("Дочерний пункт меню"));
    // Both entries run one handler, which tells them apart by comparing the sender with
    // miAddChild.
    for (TdxBarButton *entry : {miAddPrimary, miAddChild}) {
        pm->ItemLinks().Add()->SetItem(entry);
        entry->OnClick = [this](TComponent *sender) { miAddPrimaryClick(sender); };
    }

    auto *body = new QHBoxLayout;
    layout->addLayout(body, 1);

    // The tree of items, siblings by their order numbers.
    dbt = MakeControl<TcxDBTreeList>(this, this, QStringLiteral("dbt"));
    dbt->SetDataSource(dsMainMenuItems);
    dbt->SetKeyField(QStringLiteral("Main_Menu_Item_ID"), QStringLiteral("Parent_Main_Menu_Item_ID"));
    const struct {
        const char *Field;
        const char *Caption;
        bool Visible;
    } columns[] = {
        {"Display", "Пункт меню", true},  {"Menu_Item_Type", "Тип", true},
        {"Main_Menu_Item_ID", "", false}, {"Parent_Main_Menu_Item_ID", "", false},
        {"Menu_Item_Type_ID", "", false}, {"Main_Menu_Item_Value", "", false},
        {"Item_Order_Number", "", false},
    };
    for (const auto &c : columns) {
        TcxDBTreeListColumn *column = dbt->CreateColumn();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->SetCaption(QString::fromUtf8(c.Caption));
        column->SetVisible(c.Visible);
        column->SetWidth(c.Visible ? 260 : 60);
        // The tree is sorted by this column although it stays hidden.
        if (column->FieldName() == u"Item_Order_Number")
            column->SetSortOrder(soAscending);
    }
    body->addWidget(dbt, 1);

    // The edit panel.
    pnlEdit = MakeControl<TPanel>(this, this, QStringLiteral("pnlEdit"));
    pnlEdit->setFixedWidth(400);
    auto *edit = new QVBoxLayout(pnlEdit);
    auto *header = new QHBoxLayout;
    lEditType = MakeLabel(this, pnlEdit, QStringLiteral("lEditType"), QString());
    QFont bold = lEditType->font();
    bold.setBold(true);
    lEditType->setFont(bold);
    header->addWidget(lEditType, 1);
    btnSaveItem = MakeControl<TButton>(this, pnlEdit, QStringLiteral("btnSaveItem"));
    btnSaveItem->SetCaption(QStringLiteral("Сохранить"));
    header->addWidget(btnSaveItem);
    btnCancelEdit = MakeControl<TButton>(this, pnlEdit, QStringLiteral("btnCancelEdit"));
    btnCancelEdit->SetCaption(QStringLiteral("Отмена"));
    header->addWidget(btnCancelEdit);
    edit->addLayout(header);

    auto *fields = new QGridLayout;
    int line = 0;
    // Both widgets take the same row, and the counter moves on only after the editor is placed. A
    // widget added at the plain counter therefore shares its cell with the next addRow's editor.
    const auto addRow = [&](TLabel *label, QWidget *editor) {
        fields->addWidget(label, line, 0);
        fields->addWidget(editor, line++, 1);
    };
    dleMENU_ITEM_TYPE_ID =
        MakeControl<TcxLookupComboBox>(this, pnlEdit, QStringLiteral("dleMENU_ITEM_TYPE_ID"));
    dleMENU_ITEM_TYPE_ID->Properties()->SetListSource(dsMenuItemTypes);
    dleMENU_ITEM_TYPE_ID->Properties()->SetKeyFieldNames(QStringLiteral("Menu_Item_Type_ID"));
    dleMENU_ITEM_TYPE_ID->Properties()->SetListFieldNames(QStringLiteral("Menu_Item_Type"));
    addRow(MakeLabel(this, pnlEdit, QStringLiteral("lType"), QStringLiteral("Тип")), dleMENU_ITEM_TYPE_ID);
    edtParent = MakeControl<TcxTextEdit>(this, pnlEdit, QStringLiteral("edtParent"));
    // Only shows the path of the parent. The parent itself is kept by the model, and PanelFields
    // does not read this text.
    edtParent->Properties()->SetReadOnly(true);
    addRow(MakeLabel(this, pnlEdit, QStringLiteral("lParent"), QStringLiteral("Родитель")), edtParent);
    // The text edit and the table lookup share one place.
    lValue = MakeLabel(this, pnlEdit, QStringLiteral("lValue"), QStringLiteral("Надпись"));
    edtValue = MakeControl<TcxTextEdit>(this, pnlEdit, QStringLiteral("edtValue"));
    dleTABLE_ID = MakeControl<TcxLookupComboBox>(this, pnlEdit, QStringLiteral("dleTABLE_ID"));
    dleTABLE_ID->Properties()->SetListSource(dsTables);
    dleTABLE_ID->Properties()->SetKeyFieldNames(QStringLiteral("Table_ID"));
    dleTABLE_ID->Properties()->SetListFieldNames(QStringLiteral("Table_Caption;Table_Name"));
    dleTABLE_ID->SetVisible(false);
    // The row counter is not advanced here or for cmbFormClass. The type took row 0 and the parent
    // row 1, so the table lookup, the form list and edtValue all land in row 2, column 1, and the
    // caption follows in row 3. At most one of the three should be visible, or they would lie over
    // each other.
    fields->addWidget(dleTABLE_ID, line, 1);
    cmbFormClass = MakeControl<TcxComboBox>(this, pnlEdit, QStringLiteral("cmbFormClass"));
    cmbFormClass->SetVisible(false);
    fields->addWidget(cmbFormClass, line, 1);
    addRow(lValue, edtValue);
    dleMAIN_MENU_ITEM_CAPTION =
        MakeControl<TcxTextEdit>(this, pnlEdit, QStringLiteral("dleMAIN_MENU_ITEM_CAPTION"));
    addRow(MakeLabel(this, pnlEdit, QStringLiteral("lCaption"), QStringLiteral("Название")),
           dleMAIN_MENU_ITEM_CAPTION);
    dleMAIN_MENU_ITEM_CONTEXT =
        MakeControl<TcxTextEdit>(this, pnlEdit, QStringLiteral("dleMAIN_MENU_ITEM_CONTEXT"));
    addRow(MakeLabel(this, pnlEdit, QStringLiteral("lContext"), QStringLiteral("Контекст")),
           dleMAIN_MENU_ITEM_CONTEXT);
    chkNEED_SPACE_BOOL = MakeControl<TcxCheckBox>(this, pnlEdit, QStringLiteral("chkNEED_SPACE_BOOL"));
    chkNEED_SPACE_BOOL->SetCaption(QStringLiteral("Разделитель"));
    chkNEED_SPACE_BOOL->SetChecked(true);
    fields->addWidget(chkNEED_SPACE_BOOL, line++, 1);
    chkSHOW_IN_WEB_BOOL = MakeControl<TcxCheckBox>(this, pnlEdit, QStringLiteral("chkSHOW_IN_WEB_BOOL"));
    chkSHOW_IN_WEB_BOOL->SetCaption(QStringLiteral("Показывать в WEB клиенте"));
    chkSHOW_IN_WEB_BOOL->SetChecked(true);
    fields->addWidget(chkSHOW_IN_WEB_BOOL, line++, 1);
    edit->addLayout(fields);

    // The roles that may see the item; the band's caption stands above it.
    auto *rolesCaption =
        MakeLabel(this, pnlEdit, QStringLiteral("lRoles"), QStringLiteral("Роли имеющие доступ"));
    auto *rolesRow = new QHBoxLayout;
    rolesRow->setContentsMargins(0, 0, 0, 0);
    rolesRow->addWidget(rolesCaption);
    rolesRow->addStretch(1);
    edit->addLayout(rolesRow);
    grdRoles = MakeControl<TcxGrid>(this, pnlEdit, QStringLiteral("grdRoles"));
    grdRolesView = grdRoles->CreateView<TcxGridDBBandedTableView>();
    grdRolesView->SetName(QStringLiteral("grdRolesView"));
    grdRolesView->DataController().SetDataSource(dsRolesMenuAccess);
    grdRolesView->OptionsView.GroupByBox = false;
    grdRolesView->OptionsView.ColumnAutoWidth = true;
    TcxGridDBColumn *role = grdRolesView->CreateColumn();
    role->SetCaption(QStringLiteral("Роль"));
    role->SetFieldName(QStringLiteral("Role_ID"));
    role->SetWidth(300);
    // The row stores the role's number, and the lookup shows and offers the role's name from the
    // roles book.
    auto *roleList = role->SetPropertiesClass<TcxLookupComboBoxProperties>();
    roleList->SetListSource(dsRoles);
    roleList->SetKeyFieldNames(QStringLiteral("Role_ID"));
    roleList->SetListFieldNames(QStringLiteral("Role"));
    grdRoles->Levels()->Add()->SetGridView(grdRolesView);
    edit->addWidget(grdRoles, 1);
    // The role buttons sit in the caption's row above the grid, shown while
    // the pointer is over the grid or them: inside the grid they would hide
    // the chosen role's name. The row keeps their height, hidden or shown,
    // so that the grid never jumps.
    pnlRoles = MakeControl<TPanel>(this, pnlEdit, QStringLiteral("pnlRoles"));
    auto *rolesLayout = new QHBoxLayout(pnlRoles);
    rolesLayout->setContentsMargins(2, 2, 2, 2);
    btnAddRole = MakeControl<TButton>(this, pnlRoles, QStringLiteral("btnAddRole"));
    btnAddRole->SetCaption(QStringLiteral("+"));
    btnAddRole->SetHint(QStringLiteral("Добавить роль"));
    rolesLayout->addWidget(btnAddRole);
    btnDelRole = MakeControl<TButton>(this, pnlRoles, QStringLiteral("btnDelRole"));
    btnDelRole->SetCaption(QStringLiteral("-"));
    btnDelRole->SetHint(QStringLiteral("Удалить роль"));
    rolesLayout->addWidget(btnDelRole);
    pnlRoles->Widget()->setFixedSize(64, 30);
    rolesRow->addWidget(pnlRoles->Widget());
    // sizePolicy returns a copy, so the changed policy has to be set back on the widget to take
    // effect.
    QSizePolicy keepsRoom = pnlRoles->Widget()->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    pnlRoles->Widget()->setSizePolicy(keepsRoom);
    pnlRoles->SetVisible(false);
    body->addWidget(pnlEdit);
    pnlEdit->SetVisible(false);

    // The pointer's place is polled instead of followed through enter and leave events, so the
    // role buttons appear or vanish up to about 300 ms late.
    Timer = new TTimer(this);
    Timer->SetName(QStringLiteral("Timer"));
    Timer->SetInterval(300);
    Timer->OnTimer = [this](TComponent *sender) { TimerTimer(sender); };

    // Uses pressed rather than a click, so that the menu drops while the mouse button is still
    // down.
    connect(btnNew, &QToolButton::pressed, this, [this] { btnNewMouseDown(); });
    btnEdit->OnClick = [this](TComponent *sender) { btnEditClick(sender); };
    btnDelete->OnClick = [this](TComponent *sender) { btnDeleteClick(sender); };
    btnUp->OnClick = [this](TComponent *sender) { btnUpClick(sender); };
    btnDown->OnClick = [this](TComponent *sender) { btnDownClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    btnSaveItem->OnClick = [this](TComponent *sender) { btnSaveItemClick(sender); };
    btnCancelEdit->OnClick = [this](TComponent *sender) { btnCancelEditClick(sender); };
    btnAddRole->OnClick = [this](TComponent *sender) { btnAddRoleClick(sender); };
    btnDelRole->OnClick = [this](TComponent *sender) { btnDelRoleClick(sender); };
    // Hooked up after the value editors and their label exist, because the handler touches all of
    // them.
    dleMENU_ITEM_TYPE_ID->Properties()->OnEditValueChanged = [this](TComponent *sender) {
        dleMENU_ITEM_IDPropertiesEditValueChanged(sender);
    };
    // The grid's exit: the focus leaves the grid and the editors inside it.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (Contains(grdRoles, old) && !Contains(grdRoles, now))
            grdRolesExit(grdRoles);
    });
}

TfrmMenuDesigner::~TfrmMenuDesigner()
{
    // The controls go before the window does, and moving the focus away
    // from them must not reach this half-destroyed form.
    disconnect(FFocusWatch);
    if (frmMenuDesigner == this)
        frmMenuDesigner = nullptr;
}

void TfrmMenuDesigner::Execute()
{
    if (WindowsPanelManager) {
        // The search runs before this form is added to the bar, so a hit is taken for another
        // designer. This one then closes without loading anything and without touching
        // frmMenuDesigner. With no panel manager there is no search.
        if (WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmMenuDesigner"), QString(), 0,
                                                     false)) {
            Close();
            return;
        }
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, AskingCloseFunction(*this), false, true);
    }
    frmMenuDesigner = this;
    FModel->Load();
    // The limits are set here, so a designer that gives way to an open one never looks them up.
    KeepAsDescribed(*edtValue, "MAIN_MENU_ITEM_VALUE", QStringLiteral("Надпись"));
    KeepAsDescribed(*dleMAIN_MENU_ITEM_CAPTION, "MAIN_MENU_ITEM_CAPTION", QStringLiteral("Название"));
    KeepAsDescribed(*dleMAIN_MENU_ITEM_CONTEXT, "MAIN_MENU_ITEM_CONTEXT", QStringLiteral("Контекст"));
}

void TfrmMenuDesigner::FormClose(TComponent *, TCloseAction &action)
{
    // Without changes the form closes unasked. With changes, Yes saves first and the form closes
    // only if the save hid the panel; No closes without saving; Cancel keeps the form. The visible
    // panel is the sign of a refused save, so btnSaveItemClick must go on hiding it on success
    // alone.
    if (EditChanged()) {
        const int answer = UiPort().MessageBox(GetLangText(QStringLiteral("data_changed_can_save"), 0),
                                               GetLangText(QStringLiteral("attention"), 0),
                                               MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES)
            btnSaveItemClick(btnSaveItem);
        // Cancel, or an item the save refused, stays with what was typed.
        if (answer != IDNO && pnlEdit->Visible()) {
            action = caNone;
            return;
        }
    }
    action = caFree;
    // Cleared at once, so that a form about to be freed is no longer taken for the open designer.
    // The comparison keeps another designer's pointer intact.
    if (frmMenuDesigner == this)
        frmMenuDesigner = nullptr;
}

// The roles table as bytes, good only for comparing two moments. Asking has a side effect: a row
// still being edited is posted first, so that a role just chosen counts. An inactive table gives
// an empty array.
QByteArray TfrmMenuDesigner::RolesState()
{
    if (!mdRolesMenuAccess->Active())
        return {};
    if (mdRolesMenuAccess->State() == dsEdit || mdRolesMenuAccess->State() == dsInsert)
        mdRolesMenuAccess->Post();
    return mdRolesMenuAccess->SaveToBytes();
}

// The hidden panel is ruled out first, because its snapshot may be left from an earlier edit. The
// roles are asked for only when the fields are equal, so the posting done by RolesState does not
// happen on every call.
bool TfrmMenuDesigner::EditChanged()
{
    return pnlEdit->Visible() && (PanelFields() != FShownEdit.Fields || RolesState() != FShownEdit.Roles);
}

void TfrmMenuDesigner::btnCloseClick(TComponent *)
{
    Close();
}

// Callers fill every editor before showing the panel, because the snapshot taken here is what
// EditChanged compares with. An editor filled afterwards would count as the person's change and
// bring up the question on closing.
void TfrmMenuDesigner::ShowEditPanel(bool shown)
{
    pnlEdit->SetVisible(shown);
    if (shown)
        FShownEdit = {PanelFields(), RolesState()};
}

void TfrmMenuDesigner::btnNewMouseDown()
{
    // One item at a time: while the panel is open, a new addition would overwrite what is typed in
    // it.
    if (pnlEdit->Visible()) {
        UiPort().Beep();
        return;
    }
    // The point (0, height) is the button's lower left corner, turned into screen coordinates as
    // popup expects.
    pm->Menu()->popup(btnNew->mapToGlobal(QPoint(0, btnNew->height())));
}

void TfrmMenuDesigner::miAddPrimaryClick(TComponent *sender)
{
    pm->Menu()->close();
    // BeginAdd goes first: the parent read on the next line is the one it settled on. A parent of
    // 0 means the top level, which has no row to expand and an empty path.
    FModel->BeginAdd(sender == miAddChild);
    const double parent = FModel->ParentID();
    if (parent > 0)
        dbt->ExpandRow(FModel->mdMainMenuItems->CurrentRow());
    // The path of the sub-menu that takes the new item.
    edtParent->SetText(parent > 0 ? FModel->ItemPath(parent) : QString());
    lEditType->SetCaption(QStringLiteral("Добавление"));
    // A new item starts as what is added most: a sub-menu at the top, a
    // table's list inside a sub-menu; never as the program's exit.
    const double type = sender == miAddChild ? 4 : 2;
    // The type is preset only if the types book is loaded and has it. Otherwise the editor keeps
    // the type it had.
    if (FModel->MenuItemTypes() && FModel->MenuItemTypes()->Active()
        && FModel->MenuItemTypes()->Locate(QStringLiteral("Menu_Item_Type_ID"), type))
        dleMENU_ITEM_TYPE_ID->SetEditValue(type);
    dleMAIN_MENU_ITEM_CAPTION->SetText(QString());
    dleMAIN_MENU_ITEM_CONTEXT->SetText(QString());
    // Last, so that the preset type and the emptied texts belong to the snapshot, and an addition
    // closed untouched asks nothing.
    ShowEditPanel(true);
}

void TfrmMenuDesigner::ShowFields(const TMenuItemFields &fields)
{
    chkNEED_SPACE_BOOL->SetChecked(fields.NeedSpace);
    chkSHOW_IN_WEB_BOOL->SetChecked(fields.ShowInWeb);
    // The type first: its handler arranges the value editors.
    dleMENU_ITEM_TYPE_ID->SetEditValue(fields.TypeId);
    // The handler run by the type has emptied the value editors by now, so the value can be put in
    // without being wiped again. For a form class missing from the list indexOf gives -1, which
    // leaves the list with nothing chosen.
    if (fields.TableShown)
        dleTABLE_ID->SetEditValue(fields.TableId);
    else if (cmbFormClass->Visible())
        cmbFormClass->SetItemIndex(int(FFormClasses.indexOf(fields.Value)));
    else
        edtValue->SetText(fields.Value);
    // A class this program does not know stays as it was typed.
    if (cmbFormClass->Visible() && cmbFormClass->ItemIndex() < 0 && !fields.Value.isEmpty()) {
        // Swapping the editors also decides what is saved: PanelFields reads edtValue once the
        // list is hidden, so an unknown class name survives an edit of, say, the caption alone. An
        // empty value keeps the list, waiting for a choice.
        cmbFormClass->SetVisible(false);
        edtValue->SetVisible(true);
        edtValue->SetText(fields.Value);
    }
    dleMAIN_MENU_ITEM_CAPTION->SetText(fields.Caption);
    dleMAIN_MENU_ITEM_CONTEXT->SetText(fields.Context);
}

// Reads the panel without changing it, for both the snapshot and the save. An empty type or table
// becomes 0.
TMenuItemFields TfrmMenuDesigner::PanelFields() const
{
    TMenuItemFields fields;
    const QVariant type = dleMENU_ITEM_TYPE_ID->EditValue();
    fields.TypeId = type.isNull() ? 0 : type.toDouble();
    fields.TableShown = dleTABLE_ID->Visible();
    const QVariant table = dleTABLE_ID->EditValue();
    fields.TableId = table.isNull() ? 0 : table.toDouble();
    // With nothing chosen the index is -1, and value() then gives an empty string instead of
    // reading outside the list.
    fields.Value = cmbFormClass->Visible() ? FFormClasses.value(cmbFormClass->ItemIndex()) : edtValue->Text();
    fields.Caption = dleMAIN_MENU_ITEM_CAPTION->Text();
    fields.Context = dleMAIN_MENU_ITEM_CONTEXT->Text();
    fields.NeedSpace = chkNEED_SPACE_BOOL->Checked();
    fields.ShowInWeb = chkSHOW_IN_WEB_BOOL->Checked();
    return fields;
}

void TfrmMenuDesigner::btnEditClick(TComponent *)
{
    TMenuItemFields fields;
    const TEditStart start = FModel->BeginEdit(fields);
    if (start == TEditStart::Refused)
        return;
    // The fields come before the panel, since ShowEditPanel takes its snapshot of them.
    ShowFields(fields);
    lEditType->SetCaption(QStringLiteral("Редактирование"));
    edtParent->SetText(FModel->ItemPath(FModel->ParentID()));
    // A result that is neither Refused nor Started fills the editors but leaves the panel hidden.
    ShowEditPanel(start == TEditStart::Started);
}

void TfrmMenuDesigner::btnCancelEditClick(TComponent *)
{
    FModel->CancelEdit();
    ShowEditPanel(false);
}

void TfrmMenuDesigner::dleMENU_ITEM_IDPropertiesEditValueChanged(TComponent *)
{
    const QVariant value = dleMENU_ITEM_TYPE_ID->EditValue();
    const int type = value.isNull() ? 0 : value.toInt();
    // No answer for a type means that the editors stay as they are and only the label below is
    // renewed. With an answer, the old value is dropped, so that a table number or text from the
    // previous type is not carried into the new one.
    if (const std::optional<bool> table = TableEditorOfType(type)) {
        dleTABLE_ID->SetVisible(*table);
        dleTABLE_ID->SetEditValue(0);
        // A form is chosen among the program's forms, not typed by class.
        if (type == 3)
            FillFormClasses();
        // With no registered forms the list would offer nothing, so the class name is then typed
        // in edtValue.
        const bool form = type == 3 && !FFormClasses.isEmpty();
        edtValue->SetVisible(!*table && !form);
        edtValue->SetText(QString());
        cmbFormClass->SetVisible(form);
        cmbFormClass->SetItemIndex(-1);
    }
    // Comes after the editors are arranged, because the label depends on whether the table lookup
    // is visible now.
    lValue->SetCaption(ValueCaption(type, dleTABLE_ID->Visible()));
}

void TfrmMenuDesigner::FillFormClasses()
{
    // The list is filled once for each designer and reused when the type changes again.
    if (!FFormClasses.isEmpty())
        return;
    // Made when first needed: a form's caption is read from an instance,
    // and this form is one of them.
    QStringList items;
    for (const QString &name : RegisteredFormClassNames()) {
        const QString caption = FormClassCaption(name).value_or(QString()).trimmed();
        // Both lists grow together, so an item's index is also its class's index; ShowFields and
        // PanelFields rely on that. The list must not be sorted on its own. A class TfrmA
        // captioned Goods is shown as "Goods (TfrmA)", and one without a caption as "TfrmA".
        FFormClasses << name;
        items << (caption.isEmpty() ? name : caption + QStringLiteral(" (") + name + u')');
    }
    cmbFormClass->Properties()->SetItems(items);
}

void TfrmMenuDesigner::btnSaveItemClick(TComponent *)
{
    // Any result but Saved leaves the panel open with the typed values. FormClose relies on this
    // to stop the closing.
    if (FModel->Save(PanelFields()) == TSaveResult::Saved)
        ShowEditPanel(false);
}

void TfrmMenuDesigner::btnDeleteClick(TComponent *)
{
    FModel->Delete();
}

void TfrmMenuDesigner::btnUpClick(TComponent *)
{
    // The flag is the direction: true moves the item up, false down.
    FModel->Move(true);
}

void TfrmMenuDesigner::btnDownClick(TComponent *)
{
    FModel->Move(false);
}

void TfrmMenuDesigner::btnAddRoleClick(TComponent *)
{
    FModel->AddRole();
    // With the focus in the grid the role can be chosen at once, and leaving the grid then posts
    // the row through grdRolesExit.
    grdRoles->SetFocus();
}

void TfrmMenuDesigner::btnDelRoleClick(TComponent *)
{
    FModel->DelRole();
}

void TfrmMenuDesigner::grdRolesExit(TComponent *)
{
    // Only a row being edited or inserted has something to post; in the other states the exit does
    // nothing.
    if (mdRolesMenuAccess->State() == dsEdit || mdRolesMenuAccess->State() == dsInsert)
        mdRolesMenuAccess->Post();
}

void TfrmMenuDesigner::TimerTimer(TComponent *)
{
    const auto over = [](const QWidget *widget) {
        return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
    };
    // The buttons stand outside the grid, so they count as inside while shown; otherwise they
    // would vanish as the pointer reached them. While hidden they do not count, so only the grid
    // can bring them up. A hidden edit panel makes the grid's isVisible false, which hides the
    // buttons too.
    const bool inside = grdRoles->isVisible() && (over(grdRoles) || (pnlRoles->Visible() && over(pnlRoles)));
    // Acts only when the state changes, not on every tick.
    if (pnlRoles->Visible() != inside) {
        pnlRoles->SetVisible(inside);
        if (inside)
            pnlRoles->raise();
    }
}

} // namespace vorn
