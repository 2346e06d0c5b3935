/*
 * Keeps a working copy of the menu items' reference book in memory tables, lets one item at a time
 * be added or edited with its role access, and sends changes to the server through the directory
 * store. Load fills the copy; BeginAdd or BeginEdit then sets the edited id, parent and order
 * number that Save later packs, and Save or CancelEdit ends the edit. While an edit is open,
 * BeginEdit, Delete and Move refuse with a beep. Save and Delete touch the local tables after the
 * server has accepted, whereas Move changes them first and takes the change back on failure. After
 * a success the three of them call MainMenuChanged, so the main menu is rebuilt from the updated
 * book.
 */
#include "MenuDesignerModel.h"

#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "MainMenuBuilder.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <QStringList>

namespace vorn {
namespace {

// These names serve both as columns of the memory tables and as keys of the packets sent to the
// server, so a changed spelling has to suit both.
const QString ItemId = QStringLiteral("Main_Menu_Item_ID");
const QString ParentId = QStringLiteral("Parent_Main_Menu_Item_ID");
const QString OrderField = QStringLiteral("Item_Order_Number");
const QString TypeId = QStringLiteral("Menu_Item_Type_ID");
const QString ItemValue = QStringLiteral("Main_Menu_Item_Value");
const QString RoleAccessId = QStringLiteral("Role_Menu_Access_ID");
const QString DeletedMark = QStringLiteral("Sys_Is_Deleted_Row");
const QString RolesTable = QStringLiteral("Roles_Menu_Access");

// Fields the designer works out itself: not copied from the reference book.
const QString Display = QStringLiteral("Display");
// Also the column read from the types book: the calculation looks this name up there and stores
// the result under the same name here.
const QString TypeName = QStringLiteral("Menu_Item_Type");

TdxMemData *MakeTable(TComponent &owner, const QString &name)
{
    auto *table = new TdxMemData(&owner);
    table->SetName(name);
    return table;
}

// Gives null without a module, so the book pointers may be null for the model's whole life and are
// tested before use.
TdxMemData *Book(TComponent *module, const QString &name)
{
    return module ? module->FindComponent<TdxMemData>(name) : nullptr;
}

// A number of a row; an empty value reads as 0.
double NumberAt(const TdxMemData &table, int row, const QString &fieldName)
{
    // A missing field reads as 0 too. That makes 0 the parent id of a top-level item throughout
    // this code, whether its parent is empty or stored as 0.
    const TField *field = table.FindField(fieldName);
    const QVariant value = field ? table.RowValue(row, *field) : QVariant();
    return value.isNull() ? 0 : value.toDouble();
}

// Copies the fields both rows have, by name, into the table's new row.
void CopyRow(const TdxMemData &source, int row, TdxMemData &target)
{
    // The target must already be in a new or edited record, and the caller posts it. Record ids
    // are skipped on both sides because they belong to their own table; a field the source lacks
    // keeps what the new record gave it.
    for (int i = 0; i < target.FieldCount(); ++i) {
        TField &field = target.Fields(i);
        if (&field == target.RecIdField() || field.FieldName() == Display || field.FieldName() == TypeName)
            continue;
        if (const TField *from = source.FindField(field.FieldName()); from && from != source.RecIdField())
            field.SetValue(source.RowValue(row, *from));
    }
}

TMessageUtils &Messages()
{
    // Stands in when no shared message object is set, so callers can use the reference without a
    // null test.
    static TMessageUtils withoutTable(nullptr);
    return MessageUtils() ? *MessageUtils() : withoutTable;
}

void Beep()
{
    UiPort().Beep();
}

} // namespace

// The answer has three states: true for types whose value is a table id, false for types whose
// value is text, and none for an unknown type, which leaves the choice to the caller. BeginEdit
// takes none as text.
std::optional<bool> TableEditorOfType(int type)
{
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 6:
        return false;
    case 4:
    case 5:
        return true;
    default:
        return std::nullopt;
    }
}

QString ValueCaption(int type, bool tableShown)
{
    // A shown table decides first, whatever the type. Save passes false to get the caption of the
    // text box: type 3 gives "Класс", type 1 gives "Надпись".
    if (tableShown)
        return QStringLiteral("Таблица");
    return type == 3 ? QStringLiteral("Класс") : QStringLiteral("Надпись");
}

TMenuDesignerModel::TMenuDesignerModel(TComponent &owner, TComponent *module)
    : mdMainMenuItems(MakeTable(owner, QStringLiteral("mdMainMenuItems"))),
      mdRolesMenuAccess(MakeTable(owner, QStringLiteral("mdRolesMenuAccess"))),
      mdTmp(MakeTable(owner, QStringLiteral("mdTmp"))),
      FMenu(Book(module, QStringLiteral("mddirMAIN_MENU_ITEMS"))),
      FTypes(Book(module, QStringLiteral("mddirMENU_ITEMS_TYPES"))),
      FRoles(Book(module, QStringLiteral("mddirROLES"))), FTables(Book(module, QStringLiteral("mddirTABLES")))
{
    mdMainMenuItems->CreateField(ItemId, ftFloat);
    mdMainMenuItems->CreateField(ParentId, ftFloat);
    mdMainMenuItems->CreateField(TypeId, ftFloat);
    mdMainMenuItems->CreateField(TypeName, ftString, 50);
    mdMainMenuItems->CreateField(Display, ftString, 100);
    mdMainMenuItems->CreateField(ItemValue, ftString, 100);
    mdMainMenuItems->CreateField(QStringLiteral("Need_Space_Bool"), ftBoolean);
    mdMainMenuItems->CreateField(OrderField, ftInteger);
    mdMainMenuItems->CreateField(QStringLiteral("MAIN_MENU_ITEM_CONTEXT"), ftString, 100);
    mdMainMenuItems->CreateField(QStringLiteral("MAIN_MENU_ITEM_CAPTION"), ftString, 100);
    mdMainMenuItems->CreateField(QStringLiteral("SHOW_IN_WEB_BOOL"), ftBoolean);
    // Tying the calculation to the post means that Load and SetOrderNumber need not fill the shown
    // text and the type name themselves.
    mdMainMenuItems->BeforePost = [this](TdxMemData &items) { mdMainMenuItemsCalcFields(items); };
    mdMainMenuItems->Open();

    mdRolesMenuAccess->CreateField(RoleAccessId, ftFloat);
    mdRolesMenuAccess->CreateField(QStringLiteral("Role_ID"), ftFloat);
    mdRolesMenuAccess->CreateField(ItemId, ftFloat);
    mdRolesMenuAccess->CreateField(QStringLiteral("NewID"), ftFloat);
    mdRolesMenuAccess->CreateField(DeletedMark, ftBoolean);
    // A new role row starts unmarked, so it passes the filter set below.
    mdRolesMenuAccess->OnNewRecord = [](TdxMemData &roles) {
        roles.FieldByName(DeletedMark).SetAsBoolean(false);
    };
    mdRolesMenuAccess->OnFilterRecord = &TMenuDesignerModel::mdRolesMenuAccessFilterRecord;
    mdRolesMenuAccess->Open();
    // Rows that DelRole marks disappear from view but stay in the table, because Save must still
    // tell the server about them.
    mdRolesMenuAccess->SetFiltered(true);

    // The reference book of menu items, by its table's name.
    if (TdxMemData *directories = Book(module, QStringLiteral("mddirDIRECTORIES")); directories && FTables) {
        // Two lookups lead to the directory id: table name to table id, then table id to directory
        // id. If either finds nothing the id is 0. It is worked out here once and goes into the
        // packets of Save, Delete and SendOrderNumber, so the books must be filled before the
        // model is made.
        const QVariant tableId = FTables->Lookup(
            QStringLiteral("Table_Name"), QStringLiteral("MAIN_MENU_ITEMS"), QStringLiteral("Table_ID"));
        const QVariant directoryId =
            tableId.isNull()
                ? QVariant()
                : directories->Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Directory_ID"));
        FDirectoryID = directoryId.isNull() ? 0 : directoryId.toDouble();
    }
}

void TMenuDesignerModel::Load()
{
    // Closing and opening again drops the old rows. When the reference book is absent or closed,
    // the table therefore ends up open and empty rather than stale.
    mdMainMenuItems->Close();
    mdMainMenuItems->Open();
    if (!FMenu || !FMenu->Active())
        return;
    {
        TKeptPlace kept(*mdMainMenuItems);
        for (int row = 0; row < FMenu->RecordCount(); ++row) {
            mdMainMenuItems->Append();
            CopyRow(*FMenu, row, *mdMainMenuItems);
            mdMainMenuItems->Post();
        }
    }
    // Stands after the block so that the kept place is already released and cannot override the
    // move to the first row.
    mdMainMenuItems->First();
}

// Runs from BeforePost, on a record that is about to be stored, so it sets fields but must not
// post. The shown text is the item's own caption if it has one, else it is derived from the value
// according to the type.
void TMenuDesignerModel::mdMainMenuItemsCalcFields(TdxMemData &items)
{
    const int type = items.FieldByName(TypeId).AsInteger();
    TField &typeName = items.FieldByName(TypeName);
    const QVariant name = FTypes && FTypes->Active() && !items.FieldByName(TypeId).IsNull()
                              ? FTypes->Lookup(TypeId, items.FieldByName(TypeId).AsFloat(), TypeName)
                              : QVariant();
    // Set even when the lookup gave nothing, so a changed type never keeps the name of the former
    // one.
    typeName.SetValue(name);

    const QString value = items.FieldByName(ItemValue).AsString();
    if (value.isEmpty())
        return;
    const QString caption = items.FieldByName(u"MAIN_MENU_ITEM_CAPTION").AsString();
    TField &display = items.FieldByName(Display);
    // The caption wins before any lookup: a type 4 item with value "12" and its own caption shows
    // that caption, and table 12 is not looked up.
    if (!caption.isEmpty() && type >= 1 && type <= 6) {
        display.SetAsString(caption);
        return;
    }
    switch (type) {
    case 1:
    case 2:
    case 6:
        display.SetAsString(value);
        break;
    case 3:
        // The callback may be unset, and it may find no caption for the class; in both cases the
        // shown text is left alone.
        if (FormCaption)
            if (const std::optional<QString> formCaption = FormCaption(value))
                display.SetAsString(*formCaption);
        break;
    case 4:
    case 5: {
        // The value holds a table id as text. Text that is no number, a closed tables book and an
        // unknown id all end in the same message with the raw value, such as "Таблица не
        // существует (12)".
        const std::optional<double> tableId = TextToFloat(value);
        const QVariant tableCaption =
            tableId && FTables && FTables->Active()
                ? FTables->Lookup(QStringLiteral("Table_ID"), *tableId, QStringLiteral("Table_Caption"))
                : QVariant();
        display.SetAsString(tableCaption.isNull() ? QStringLiteral("Таблица не существует (") + value + u')'
                                                  : tableCaption.toString());
        break;
    }
    default:
        break;
    }
}

void TMenuDesignerModel::mdRolesMenuAccessFilterRecord(TdxMemData &roles, bool &accept)
{
    accept = !roles.FieldByName(DeletedMark).AsBoolean();
}

// Searches from the top and gives the first row with this id, or -1. The result is a row index, so
// it holds only until rows are added or removed.
int TMenuDesignerModel::RowOfItem(double itemId) const
{
    for (int row = 0; row < mdMainMenuItems->RecordCount(); ++row)
        if (NumberAt(*mdMainMenuItems, row, ItemId) == itemId)
            return row;
    return -1;
}

bool TMenuDesignerModel::HasFocused() const
{
    // Both ends are tested, so an empty table has no focused item and FocusedID gives 0.
    const int row = mdMainMenuItems->CurrentRow();
    return row >= 0 && row < mdMainMenuItems->RecordCount();
}

double TMenuDesignerModel::FocusedID() const
{
    return HasFocused() ? NumberAt(*mdMainMenuItems, mdMainMenuItems->CurrentRow(), ItemId) : 0;
}

// Asked with 0 this is true as soon as one top-level item exists, because an empty parent reads as
// 0. Delete therefore tests for a focused item first.
bool TMenuDesignerModel::HasChildren(double itemId) const
{
    for (int row = 0; row < mdMainMenuItems->RecordCount(); ++row)
        if (NumberAt(*mdMainMenuItems, row, ParentId) == itemId)
            return true;
    return false;
}

int TMenuDesignerModel::GetMaxOrderNumber(double parentId) const
{
    // Starting at 0 gives the first child of an empty sub-menu the number 1 in BeginAdd. Gaps are
    // not filled: siblings numbered 1, 2 and 5 give 5, and a new item gets 6.
    int largest = 0;
    for (int row = 0; row < mdMainMenuItems->RecordCount(); ++row)
        if (NumberAt(*mdMainMenuItems, row, ParentId) == parentId)
            largest = std::max(largest, int(NumberAt(*mdMainMenuItems, row, OrderField)));
    return largest;
}

QString TMenuDesignerModel::ItemPath(double itemId) const
{
    QStringList texts;
    const TField &display = mdMainMenuItems->FieldByName(Display);
    // A parent that is missing ends the path, as the tree shows it at the
    // top; a cycle in the parents ends it too.
    for (int row = itemId > 0 ? RowOfItem(itemId) : -1, steps = 0;
         row >= 0 && steps <= mdMainMenuItems->RecordCount(); ++steps) {
        // Walking goes from the item up to the root, so each text is put in front: "Отчёт" under
        // "Файл" becomes "Файл/Отчёт".
        texts.prepend(mdMainMenuItems->RowText(row, display));
        const double parent = NumberAt(*mdMainMenuItems, row, ParentId);
        row = parent > 0 ? RowOfItem(parent) : -1;
    }
    return texts.join(u'/');
}

void TMenuDesignerModel::EmptyRoles()
{
    // Either way the table ends up open and without rows. It may be closed here because Save
    // closes it after a success.
    if (mdRolesMenuAccess->Active())
        mdRolesMenuAccess->EmptyTable();
    else
        mdRolesMenuAccess->Open();
}

void TMenuDesignerModel::BeginAdd(bool child)
{
    // 0 puts the new item at the top level. That also holds for a child when no sub-menu is found
    // on the way up.
    FParentID = 0;
    if (child) {
        // The nearest sub-menu from the focused item upwards holds the new one.
        for (int row = mdMainMenuItems->CurrentRow(), steps = 0;
             row >= 0 && row < mdMainMenuItems->RecordCount() && steps <= mdMainMenuItems->RecordCount();
             ++steps) {
            // Type 2 is the sub-menu. With the focus on a type 1 item whose parent 4 is a
            // sub-menu, the first step fails here, the second stands on item 4, and the new item
            // gets parent 4. The step limit in the loop ends a cycle of parents.
            if (NumberAt(*mdMainMenuItems, row, TypeId) == 2) {
                FParentID = NumberAt(*mdMainMenuItems, row, ItemId);
                break;
            }
            const double parent = NumberAt(*mdMainMenuItems, row, ParentId);
            row = parent > 0 ? RowOfItem(parent) : -1;
        }
    }
    // 0 marks an item the server does not know yet; Save sends it and gets the real id back. The
    // order number is taken after the parent is settled, since it counts among that parent's
    // children.
    FEditedID = 0;
    FOrderNumber = GetMaxOrderNumber(FParentID) + 1;
    EmptyRoles();
    FEditing = true;
}

TEditStart TMenuDesignerModel::BeginEdit(TMenuItemFields &fields)
{
    // A second start would overwrite the id, parent and order number of the edit in progress.
    if (FEditing || !HasFocused()) {
        Beep();
        return TEditStart::Refused;
    }
    const TdxMemData &items = *mdMainMenuItems;
    FEditedID = items.FieldByName(ItemId).AsFloat();
    FParentID = items.FieldByName(ParentId).AsFloat();
    FOrderNumber = items.FieldByName(OrderField).AsInteger();
    fields.NeedSpace = items.FieldByName(u"Need_Space_Bool").AsBoolean();
    fields.ShowInWeb = items.FieldByName(u"SHOW_IN_WEB_BOOL").AsBoolean();
    fields.TypeId = items.FieldByName(TypeId).AsFloat();
    const QString value = items.FieldByName(ItemValue).AsString();
    fields.TableShown = TableEditorOfType(int(fields.TypeId)).value_or(false);
    // One stored value feeds two editors: for a table type it is read as the table's id, 0 if it
    // is no number, and the text stays empty; for other types the text is taken as it is. Save
    // joins the two again.
    fields.TableId = fields.TableShown ? TextToFloat(value).value_or(0) : 0;
    fields.Value = fields.TableShown ? QString() : value;
    fields.Caption = items.FieldByName(u"MAIN_MENU_ITEM_CAPTION").AsString();
    fields.Context = items.FieldByName(u"MAIN_MENU_ITEM_CONTEXT").AsString();

    EmptyRoles();
    QByteArray text;
    TPacker search(&text);
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(RolesTable));
    search.AddInteger(QStringLiteral("Main_Menu_Item_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("Main_Menu_Item_ID_Search_Data_Type"), 6);
    search.AddString(QStringLiteral("Main_Menu_Item_ID_Search_Value"), FormatFloatGeneral(FEditedID));
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    // The editing flag is still off here, so a failed fetch of the role rows does not open an edit
    // with an incomplete list of roles.
    if (!store || !store->GetTableData(search, *mdTmp))
        return TEditStart::Failed;
    // The answer is read into a separate table and copied by field name, so the role table keeps
    // its own columns, among them the deletion mark that its filter reads.
    for (int row = 0; row < mdTmp->RecordCount(); ++row) {
        mdRolesMenuAccess->Append();
        CopyRow(*mdTmp, row, *mdRolesMenuAccess);
        mdRolesMenuAccess->Post();
    }
    mdRolesMenuAccess->First();
    FEditing = true;
    return TEditStart::Started;
}

void TMenuDesignerModel::CancelEdit()
{
    // The role rows are left in place; the next BeginAdd or BeginEdit empties them.
    FEditedID = 0;
    FEditing = false;
}

// Checks the input, sends the item together with its role rows, and updates the local tables once
// the server has answered. A refusal or a failure returns with the edit still open, so the user
// can correct the input or try again.
TSaveResult TMenuDesignerModel::Save(const TMenuItemFields &fields)
{
    const auto refuse = [](const QString &text) {
        UiPort().MessageBox(text, QStringLiteral("Ограничение"), MB_OK | MB_ICONERROR);
        return TSaveResult::Refused;
    };
    // A table id below 1 means that none was chosen, as BeginEdit gives 0 for a value it cannot
    // read.
    if (fields.TableShown && fields.TableId < 1)
        return refuse(QStringLiteral("Не указана таблица"));
    if (int(fields.TypeId) == 3 && fields.Value.isEmpty())
        return refuse(QStringLiteral("Укажите имя класса формы"));
    // Type 3 never gets here with an empty value, since the check above has its own wording for a
    // form class.
    if (!fields.TableShown && fields.Value.isEmpty())
        return refuse(QStringLiteral("Укажите текст надписи в меню"));
    // The book's columns keep what the description says they keep: a text
    // they cannot keep whole is refused in words, not stored with "?" or cut.
    const double items = GetTableIDByName(QStringLiteral("MAIN_MENU_ITEMS"));
    // Text refers to the caller's fields, which outlive this array. Caption is held by value
    // because it is made from temporaries.
    const struct {
        const char *Field;
        QString Caption;
        const QString &Text;
    } texts[] = {
        {"MAIN_MENU_ITEM_VALUE", ValueCaption(int(fields.TypeId), false), fields.Value},
        {"MAIN_MENU_ITEM_CAPTION", QStringLiteral("Название"), fields.Caption},
        {"MAIN_MENU_ITEM_CONTEXT", QStringLiteral("Контекст"), fields.Context},
    };
    // A table's item keeps the table's id as its value.
    for (size_t i = fields.TableShown ? 1 : 0; i < std::size(texts); ++i)
        if (const QString why =
                DescribedTextRefusal(items, QLatin1String(texts[i].Field), texts[i].Caption, texts[i].Text);
            !why.isEmpty())
            return refuse(why);

    // A role being chosen in the grid belongs to the save.
    if (mdRolesMenuAccess->Active())
        mdRolesMenuAccess->CheckBrowseMode();
    QByteArray request;
    {
        TPacker packer(&request);
        packer.AddDouble(ItemId, FEditedID);
        packer.AddInteger(OrderField, FOrderNumber);
        // A top-level item sends an empty string, so the parent is still present in the packet
        // instead of being left out.
        if (FParentID > 0)
            packer.AddDouble(ParentId, FParentID);
        else
            packer.AddString(ParentId, QString());
        packer.AddString(ItemValue, fields.TableShown ? FormatFloatGeneral(fields.TableId) : fields.Value);
        packer.AddDouble(TypeId, fields.TypeId);
        packer.AddString(QStringLiteral("MAIN_MENU_ITEM_CONTEXT"), fields.Context);
        packer.AddString(QStringLiteral("MAIN_MENU_ITEM_CAPTION"), fields.Caption);
        packer.AddDouble(QStringLiteral("Directory_ID"), FDirectoryID);
        packer.AddInteger(QStringLiteral("Need_Space_Bool"), fields.NeedSpace ? 1 : 0);
        packer.AddInteger(QStringLiteral("SHOW_IN_WEB_BOOL"), fields.ShowInWeb ? 1 : 0);
        packer.AddDouble(QStringLiteral("Table0.TableID"), GetTableIDByName(RolesTable));
        // Every role row travels, those marked deleted too. The rows stay
        // until the server has them, so that a failed save loses none.
        MemoryDataToPacket(*mdRolesMenuAccess, nullptr, &packer, QString(), false, 0);
        packer.GetPacket();
    }

    // The store overwrites what it is given with its answer. Sending a copy keeps the request,
    // from which the local rows are updated below.
    QByteArray reply = request;
    const std::shared_ptr<TClientStoreDirectories> store = TClientStoreDirectories::CurrentInstance();
    if (!store || !store->SetDirectoryItems(reply))
        return TSaveResult::Failed;
    TPacker answer(&reply);
    // For a new item this replaces the 0 that was sent with the id the server assigned.
    FEditedID = answer.GetDouble(QStringLiteral("ID"));

    TPacker saved(&request);
    // The request still carries the id that was sent, 0 for a new item. The real one must be in it
    // before the rows are stored under that key.
    saved.AddDouble(ItemId, FEditedID);
    PacketToRecord(*mdMainMenuItems, ItemId, saved);
    if (FMenu && FMenu->Active())
        PacketToRecord(*FMenu, ItemId, saved);
    // Reached only after a success, so the role rows survive a failed save.
    mdRolesMenuAccess->Close();
    FEditing = false;
    // Comes last because the menu is built from the reference book, which must already hold the
    // saved row.
    MainMenuChanged();
    return TSaveResult::Saved;
}

bool TMenuDesignerModel::Delete()
{
    const double itemId = FocusedID();
    // An item with children is refused, as deleting it would leave them with a parent that no
    // longer exists.
    if (FEditing || !HasFocused() || HasChildren(itemId)) {
        Beep();
        return false;
    }
    // The second button, "No", is the default, so a hasty Enter deletes nothing.
    if (Messages().ShowMessageBox(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, -109, -1) != IDYES)
        return false;
    QByteArray text;
    {
        TPacker packer(&text);
        packer.AddDouble(ItemId, itemId);
        packer.AddDouble(QStringLiteral("Directory_ID"), FDirectoryID);
        packer.GetPacket();
    }
    const std::shared_ptr<TClientStoreDirectories> store = TClientStoreDirectories::CurrentInstance();
    if (!store || !store->DelDirectoryItem(text))
        return false;
    // Both copies lose the row only after the server has deleted it, and before the menu is
    // rebuilt from the book.
    if (FMenu && FMenu->Active() && FMenu->Locate(ItemId, itemId))
        FMenu->Delete();
    if (mdMainMenuItems->Locate(ItemId, itemId))
        mdMainMenuItems->Delete();
    MainMenuChanged();
    return true;
}

// Sends just the id and the new number, without the item's other fields. False means either that
// there is no store or that the store reported failure.
bool TMenuDesignerModel::SendOrderNumber(double itemId, int number)
{
    QByteArray text;
    {
        TPacker packer(&text);
        packer.AddDouble(QStringLiteral("Directory_ID"), FDirectoryID);
        packer.AddDouble(ItemId, itemId);
        packer.AddInteger(OrderField, number);
        packer.GetPacket();
    }
    const std::shared_ptr<TClientStoreDirectories> store = TClientStoreDirectories::CurrentInstance();
    return store && store->SetDirectoryItems(text);
}

void TMenuDesignerModel::SetOrderNumber(int row, int number)
{
    // Changes the local tables only; the server is told separately by SendOrderNumber. This moves
    // the current row, so Move keeps the place around its calls.
    mdMainMenuItems->SetCurrentRow(row);
    mdMainMenuItems->Edit();
    mdMainMenuItems->FieldByName(OrderField).SetAsInteger(number);
    mdMainMenuItems->Post();
    // The main menu is built from the reference book: it takes the order too.
    const double itemId = NumberAt(*mdMainMenuItems, row, ItemId);
    if (FMenu && FMenu->Active() && FMenu->FindField(OrderField)) {
        TKeptPlace kept(*FMenu);
        if (FMenu->Locate(ItemId, itemId)) {
            FMenu->Edit();
            FMenu->FieldByName(OrderField).SetAsInteger(number);
            FMenu->Post();
        }
    }
}

// Swaps the item with the sibling that has the next number. With A at 2 and B at 3, moving A down
// sets B to 2 and A to 3, first locally and then on the server, one request for each item.
bool TMenuDesignerModel::Move(bool up)
{
    const int row = mdMainMenuItems->CurrentRow();
    if (FEditing || !HasFocused()) {
        Beep();
        return false;
    }
    const double itemId = NumberAt(*mdMainMenuItems, row, ItemId);
    const double parent = NumberAt(*mdMainMenuItems, row, ParentId);
    const int number = int(NumberAt(*mdMainMenuItems, row, OrderField));
    // The first and the last of the siblings have nowhere to go. The limit is the largest number
    // among them, not their count, since the numbers may have gaps.
    if ((up && number == 1) || (!up && number == GetMaxOrderNumber(parent))) {
        Beep();
        return false;
    }
    const int target = up ? number - 1 : number + 1;

    TKeptPlace kept(*mdMainMenuItems);
    // There may be no neighbour. Among siblings 1, 2 and 5, moving 2 down finds nobody at 3, so
    // the item just takes 3 and passes 5 on a later move.
    int neighbour = -1;
    for (int other = 0; other < mdMainMenuItems->RecordCount() && neighbour < 0; ++other)
        if (other != row && NumberAt(*mdMainMenuItems, other, ParentId) == parent
            && int(NumberAt(*mdMainMenuItems, other, OrderField)) == target)
            neighbour = other;
    // 0 stands for no neighbour and makes the second request below unnecessary.
    const double neighbourId = neighbour >= 0 ? NumberAt(*mdMainMenuItems, neighbour, ItemId) : 0;
    if (neighbour >= 0)
        SetOrderNumber(neighbour, number);
    SetOrderNumber(row, target);

    bool moved = SendOrderNumber(itemId, target);
    if (moved && neighbourId > 0) {
        moved = SendOrderNumber(neighbourId, number);
        // The item alone moved on the server: it goes back to its place, so
        // that no two siblings share a number there.
        if (!moved)
            SendOrderNumber(itemId, number);
    }
    // The local numbers were changed before the server was asked, so both rows get their former
    // ones back here, in the work table and in the reference book.
    if (!moved) {
        if (neighbour >= 0)
            SetOrderNumber(neighbour, target);
        SetOrderNumber(row, number);
    }
    if (moved)
        MainMenuChanged();
    return moved;
}

void TMenuDesignerModel::AddRole()
{
    // The table may be closed, for instance after a save, and a row cannot be added to it then.
    if (!mdRolesMenuAccess->Active())
        mdRolesMenuAccess->Open();
    mdRolesMenuAccess->Append();
    // Counted down from -1: two rows added in one session never share an id.
    mdRolesMenuAccess->FieldByName(RoleAccessId).SetAsFloat(--FLastTemporaryID);
    // For a new item this is 0, because its real id is not known until the server has saved it.
    mdRolesMenuAccess->FieldByName(ItemId).SetAsFloat(FEditedID);
    mdRolesMenuAccess->Post();
}

void TMenuDesignerModel::DelRole()
{
    if (!mdRolesMenuAccess->Active() || mdRolesMenuAccess->IsEmpty()) {
        Beep();
        return;
    }
    // A row the server already has must be marked so that Save can report the deletion. With item
    // 7 open, role row 15 is marked and hidden, while a row added in this session, with id -1, is
    // simply removed.
    if (FEditedID >= 1 && mdRolesMenuAccess->FieldByName(RoleAccessId).AsFloat() >= 1) {
        mdRolesMenuAccess->Edit();
        mdRolesMenuAccess->FieldByName(DeletedMark).SetAsBoolean(true);
        mdRolesMenuAccess->Post();
        // The mark alone does not hide the row: the filter has to run again. The current row may
        // be the one just hidden, so the cursor then goes to the first visible row.
        mdRolesMenuAccess->Refilter();
        mdRolesMenuAccess->First();
    } else {
        mdRolesMenuAccess->Delete();
    }
}

} // namespace vorn
