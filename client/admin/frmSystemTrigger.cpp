/*
 * Edits one system trigger: its row, its body, and its lists of checked fields, parameters and
 * roles. ExecuteWithKey reads the body and the child rows first, then lets the hooking and ShowRow
 * fill the editors, and starts tracing last, so that loading does not count as a change. Choosing
 * a table rebuilds the field lists, the sub-tables and the completion words; choosing a type
 * decides which controls are visible. EditState gathers the editors for both the server test and
 * Save, which stores the row with the traced child changes first and the body afterwards under the
 * row's key. FKey is 0 for a new trigger until its first save, while FOpening and FSettingList
 * keep handlers quiet when the form fills itself.
 */
#include "frmSystemTrigger.h"

#include "ChangesTracer.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Grid.h"
#include "HookedForm.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "Minder.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SynEdit.h"
#include "UiPort.h"
#include "WallClock.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopedValueRollback>

namespace vorn {

namespace {

// The base completion list: what a trigger body may name besides the fields
// of its table.
const char *const BaseCompletion[] = {"NEW",
                                      "OLD",
                                      "Visible",
                                      "ReadOnly",
                                      "Filter",
                                      "Color",
                                      "Caption",
                                      "MenuResultText",
                                      "MenuResultValue",
                                      "DIALOG_RES",
                                      "ShowDlg",
                                      "SystemTriggerCommands",
                                      "ShowMessage",
                                      "NewID",
                                      "EventFieldID",
                                      "EventFieldValue",
                                      "TriggerParams",
                                      "pkg_kernel.SetObjectValue",
                                      "CURRENTSYSTEMDELIMITERID",
                                      "SESSIONID",
                                      "USER_SOFTWARE",
                                      "USER_SOFTWARE_VERSION",
                                      "USER_IPS",
                                      "USER_MACS",
                                      "CURRENTUSERID",
                                      "pkg_audit.getUserId",
                                      "raise_application_error",
                                      "CURRENTTRIGGERNAME",
                                      "CONTEXT_VALUE"};
// The designed item list shows only the first entries until a table is chosen.
constexpr int DesignedItems = 7;

// An empty lookup and a null one both give 0, so callers test for "nothing chosen" with a plain
// comparison against 0 or 1.
double LookupValue(const TcxLookupComboBox *lookup)
{
    const QVariant value = lookup->EditValue();
    return value.isNull() || !value.isValid() ? 0 : value.toDouble();
}

// The book of dmMain of that component name, or null.

// Reads the rows of one search of the trigger's child tables.
void ReadRows(TPacker &search, TdxMemData &target)
{
    // Without a store nothing is read, and the caller goes on with whatever the target holds.
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(search, target);
    // The callers go on to use First, IsEmpty and Append, so the list must be open even when no
    // rows came.
    if (!target.Active())
        target.Open();
}

} // namespace

// Builds the controls, then the completion list, then the handlers. No trigger is loaded here;
// that is the work of ExecuteWithKey.
TfrmSystemTrigger::TfrmSystemTrigger(TComponent *owner) : THookedForm(owner)
{
    SetName(QStringLiteral("frmSystemTrigger"));
    SetCaption(QStringLiteral("Системный триггер"));
    resize(980, 680);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    // This comes first because the lines below already use the editors, starting with the body
    // editor that the completion list is attached to.
    PlaceControls();
    memComplete = new TSynCompletionProposal(this);
    memComplete->SetName(QStringLiteral("memComplete"));
    memComplete->SetEditor(memSYSTEM_TRIGGER_BODY);
    for (const char *entry : BaseCompletion)
        FBaseCompletion << QLatin1String(entry);
    memComplete->InsertList = FBaseCompletion;
    // mid(0, 7) shows NEW to Caption, while InsertList already holds all 29 base words. The shown
    // list is a prefix of the inserted one, so equal positions still mean the same word.
    memComplete->ItemList = FBaseCompletion.mid(0, DesignedItems);
    dlgReplace = new TReplaceDialog(this);
    dlgReplace->SetName(QStringLiteral("dlgReplace"));
    AttachFindReplace(memSYSTEM_TRIGGER_BODY, dlgReplace);

    btnMySave->OnClick = [this](TComponent *sender) { btnMySaveClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    btnTest->OnClick = [this](TComponent *sender) { btnTestClick(sender); };
    btnAdd->OnClick = [this](TComponent *sender) { btnAddClick(sender); };
    btnDel->OnClick = [this](TComponent *sender) { btnDelClick(sender); };
    btnAddParameter->OnClick = [this](TComponent *sender) { btnAddParameterClick(sender); };
    btnDelParameter->OnClick = [this](TComponent *sender) { btnDelParameterClick(sender); };
    btnAddRole->OnClick = [this](TComponent *sender) { btnAddRoleClick(sender); };
    btnDelRole->OnClick = [this](TComponent *sender) { btnDelRoleClick(sender); };
    btnLoadTrigger->OnClick = [this](TComponent *sender) { btnLoadTriggerClick(sender); };
    btnSaveTrigger->OnClick = [this](TComponent *sender) { btnSaveTriggerClick(sender); };
    dleTABLE_ID->Properties()->OnEditValueChanged = [this](TComponent *sender) {
        dleTABLE_IDPropertiesEditValueChanged(sender);
    };
    dleTABLE_ID->OnExit = [this](TComponent *sender) { dleTABLE_IDExit(sender); };
    dleSYSTEM_TRIGGER_TYPE_ID->Properties()->OnChange = [this](TComponent *sender) {
        dleSYSTEM_TRIGGER_TYPE_IDPropertiesChange(sender);
    };
    for (TcxLookupComboBox *lookup :
         {dleChildTables, dleSYSTEM_PICTURE_ID, dleBUTTON_LOCATION, dleBUTTON_FIELD_ID})
        lookup->Properties()->OnChange = [this](TComponent *sender) {
            dleChildTablesPropertiesChange(sender);
        };
    // No type is chosen yet, so this lays the panel out for type 0 before the form is first shown.
    // The handler ignores its sender, which is why null will do.
    dleSYSTEM_TRIGGER_TYPE_IDPropertiesChange(nullptr);
}

// Tells a change made by the person from one made by loading: it stays false for the whole of
// ExecuteWithKey, even if the form is already visible. Handlers that empty lists or move the focus
// ask it first.
bool TfrmSystemTrigger::Shown() const
{
    return isVisible() && !FOpening;
}

// Opens the trigger with this key, or an empty editor for a new one when the key is 0. The order
// matters: the child rows are read before the editors are filled, and the offered fields are
// thinned out only when the table is known.
void TfrmSystemTrigger::ExecuteWithKey(double key)
{
    // The rollback lowers the flag on each way out, including the early returns and an exception.
    QScopedValueRollback opening(FOpening, true);
    // An editor already open for the same key is brought forward instead. FDuplicate has to be set
    // before Close, because FormClose looks at it to let this copy go without asking about
    // changes.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmSystemTrigger"), QString(), key,
                                                    true)) {
        FDuplicate = true;
        Close();
        return;
    }
    memSYSTEM_TRIGGER_BODY->SetText(QString());
    FKey = key;
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (key > 0) {
        packet.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("System_Triggers")));
        packet.AddDouble(QStringLiteral("Key_Value"), key);
        packet.AddDouble(QStringLiteral("Allow_String"), 1);
        packet.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("System_Trigger_Body"));
        // A body that cannot be read closes the form. Left open, it would show an empty body, and
        // a save would write that over the stored one.
        if (!store || !store->GetBlob(packet)) {
            FDuplicate = true;
            Close();
            return;
        }
        memSYSTEM_TRIGGER_BODY->SetText(packet.GetString(QStringLiteral("BLOB")));
        // A stored trigger stays with its table; only a new one may choose.
        dleTABLE_ID->Properties()->SetReadOnly(true);
    } else {
        dleSYSTEM_TRIGGER_TYPE_ID->SetEditValue(1);
    }
    packet.Clear();
    packet.AddDouble(QStringLiteral("Search_In_Table_ID"),
                     GetTableIDByName(QStringLiteral("Input_Checking_Fields")));
    // A search condition is made of three parameters that begin with the column's name:
    // Search_Type, Search_Data_Type and Search_Value. Here they ask for the rows whose
    // System_Trigger_ID is the key.
    packet.AddInteger(QStringLiteral("System_Trigger_ID_Search_Type"), 0);
    packet.AddInteger(QStringLiteral("System_Trigger_ID_Search_Data_Type"), 6);
    packet.AddDouble(QStringLiteral("System_Trigger_ID_Search_Value"), key);
    ReadRows(packet, *mdInputCheckingFields);
    // The packet is not cleared before this search, so the condition on System_Trigger_ID given
    // above serves the parameters too and only the table is named anew.
    packet.AddDouble(QStringLiteral("Search_In_Table_ID"),
                     GetTableIDByName(QStringLiteral("System_Triggers_Parameters")));
    ReadRows(packet, *mdParameters);
    packet.Clear();
    packet.AddDouble(QStringLiteral("Search_In_Table_ID"),
                     GetTableIDByName(QStringLiteral("System_Triggers_Roles")));
    packet.AddDouble(QStringLiteral("System_Trigger_ID_Search_Type"), 0);
    packet.AddDouble(QStringLiteral("System_Trigger_ID_Search_Data_Type"), 6);
    packet.AddDouble(QStringLiteral("System_Trigger_ID_Search_Value"), key);
    ReadRows(packet, *mdSystemTriggerRoles);

    TMinder *minder = FindMinder();
    if (minder) {
        minder->HookForm();
        // The editors of columns the description leaves out are filled here.
        ShowRow();
    }
    // A field stands either among the offered ones or among the checked ones, not in both. With
    // fields 11, 12 and 13 in the table and a stored row for 12, the offer keeps 11 and 13. This
    // must follow ShowRow, since setting the table there refills mdTableFields.
    for (mdInputCheckingFields->First(); !mdInputCheckingFields->Eof(); mdInputCheckingFields->Next())
        if (mdTableFields->Locate(QStringLiteral("Table_Field_ID"),
                                  mdInputCheckingFields->FieldByName(u"Table_Field_ID").AsString()))
            mdTableFields->Delete();
    const int type = int(LookupValue(dleSYSTEM_TRIGGER_TYPE_ID));
    // For these two types the chosen list is found again through its foreign field. If the last
    // checked row has Table_Field_ID 52 and a sub-table has Foreign_Field_ID 52 and
    // Table_Reference_ID 9, the lookup is set to 9. It is the reverse of
    // dleChildTablesPropertiesChange.
    if ((type == 7 || type == 15) && !mdInputCheckingFields->IsEmpty()) {
        mdInputCheckingFields->Last();
        if (mdChildTables->Locate(QStringLiteral("Foreign_Field_ID"),
                                  mdInputCheckingFields->FieldByName(u"Table_Field_ID").AsFloat())) {
            QScopedValueRollback setting(FSettingList, true);
            dleChildTables->SetEditValue(mdChildTables->FieldByName(u"Table_Reference_ID").AsFloat());
        }
    }
    if (TChangesTracer *tracer = Tracer()) {
        tracer->AddDataSet(mdInputCheckingFields, QStringLiteral("Input_Checking_Field_ID"),
                           GetTableIDByName(QStringLiteral("Input_Checking_Fields")), 0, true);
        tracer->AddDataSet(mdParameters, QStringLiteral("System_Trigger_Parameter_ID"),
                           GetTableIDByName(QStringLiteral("System_Triggers_Parameters")), 1, true);
        tracer->AddDataSet(mdSystemTriggerRoles, QStringLiteral("System_Trigger_Role_ID"),
                           GetTableIDByName(QStringLiteral("System_Triggers_Roles")), 2, true);
        // The child tables are traced from here on; what the opening itself
        // filled is no change of the person's.
        tracer->StopTracing(false);
        tracer->StartTracing(nullptr, tracer->RecordID());
    }
    // The editor answers its closing itself (asking when something changed),
    // so it takes the bar's entry the hooking made, as one that may close.
    if (WindowsPanelManager) {
        WindowsPanelManager->RemoveForm(this);
        WindowsPanelManager->AddNewForm(this, true, {}, true, key, AskingCloseFunction(*this), false, true);
    }
    dleTABLE_ID->SetFocus();
}

// Copies the hooked record into the editors by hand. It does nothing for a new trigger or when
// there is no record packet, so values set earlier, such as the starting type, stay.
void TfrmSystemTrigger::ShowRow()
{
    TMinder *minder = FindMinder();
    TPacker *row = minder ? minder->RecordPacket() : nullptr;
    if (!row || FKey <= 0)
        return;
    // A column absent from the packet reads as empty text instead of being asked for.
    const auto text = [row](const char *name) {
        return row->HasParameter(QLatin1String(name)) ? row->GetString(QLatin1String(name)) : QString();
    };
    // An absent or empty column gives a null value, not 0, so the lookup is left without a choice.
    const auto number = [row](const char *name) -> QVariant {
        if (!row->HasParameter(QLatin1String(name)) || row->IsParameterEmpty(QLatin1String(name)))
            return {};
        return row->GetDouble(QLatin1String(name));
    };
    edtSYSTEM_TRIGGER->SetText(text("SYSTEM_TRIGGER"));
    edtSYSTEM_TRIGGER_NAME->SetText(text("SYSTEM_TRIGGER_NAME"));
    edtPROJECT_NAME->SetText(text("PROJECT_NAME"));
    // The table goes first because its handler fills the field and sub-table lists for that table,
    // and the button field set further down belongs to them.
    dleTABLE_ID->SetEditValue(number("TABLE_ID"));
    dleSYSTEM_TRIGGER_TYPE_ID->SetEditValue(number("SYSTEM_TRIGGER_TYPE_ID"));
    {
        // The lookups below run the list handler, which rests while the
        // editor fills itself.
        QScopedValueRollback setting(FSettingList, true);
        dleSYSTEM_PICTURE_ID->SetEditValue(number("SYSTEM_PICTURE_ID"));
        const QVariant location = number("BUTTON_LOCATION");
        // A trigger without a stored location is shown with location 0, not with an empty lookup.
        dleBUTTON_LOCATION->SetEditValue(location.isNull() ? QVariant(0) : location);
        dleBUTTON_FIELD_ID->SetEditValue(number("BUTTON_FIELD_ID"));
    }
    chkSUPPORT_ARRAY_PARAMS_BOOL->SetChecked(text("SUPPORT_ARRAY_PARAMS_BOOL") == u"1");
    if (row->HasParameter(QStringLiteral("RECORD_CHANGED_AT"))
        && !row->IsParameterEmpty(QStringLiteral("RECORD_CHANGED_AT"))) {
        const TDateTime moment = row->GetDateTime(QStringLiteral("RECORD_CHANGED_AT"));
        // The whole part of the moment is the day and the fraction is the time: 45000.75 becomes
        // day 45000 and 0.75, which is 18:00. EditState adds the two halves together again.
        datRECORD_CHANGED_AT->SetDate(std::floor(moment));
        dtiRECORD_CHANGED_AT->SetTime(moment - std::floor(moment));
    }
}

// Rebuilds what depends on the table: the fields on offer, the button fields, the sub-tables and
// the completion words. It runs both when the person picks a table and when ShowRow or a loaded
// file sets one.
void TfrmSystemTrigger::dleTABLE_IDPropertiesEditValueChanged(TComponent *)
{
    // Checked fields and sub-tables of the former table mean nothing for the new one. While the
    // form is opening this is skipped, because the checked rows just read belong to this very
    // trigger.
    if (Shown()) {
        mdInputCheckingFields->EmptyTable();
        mdChildTables->EmptyTable();
    }
    const double tableId = LookupValue(dleTABLE_ID);
    if (tableId == 0)
        return;
    mdTableFields->EmptyTable();
    mdButtonFields->Close();
    if (TdxMemData *fieldsBook = MainBook("mddirTABLES_FIELDS")) {
        const TField &table = fieldsBook->FieldByName(u"Table_ID");
        const TField *isVirtual = fieldsBook->FindField(u"Virtual_Bool");
        for (int row = 0; row < fieldsBook->RowCount(); ++row) {
            if (fieldsBook->RowFloat(row, table) != tableId)
                continue;
            // Virtual fields are left out of the offer. If the book has no Virtual_Bool column,
            // the pointer is null and no field counts as virtual.
            if (isVirtual && fieldsBook->RowValue(row, *isVirtual).toInt() != 0)
                continue;
            mdTableFields->AppendRecord(
                {fieldsBook->RowValue(row, fieldsBook->FieldByName(u"Table_Field_ID")),
                 fieldsBook->RowText(row, fieldsBook->FieldByName(u"Field_Name")),
                 fieldsBook->RowText(row, fieldsBook->FieldByName(u"Field_Caption"))});
        }
    }
    // The columns are copied from mdTableFields the first time only; later calls find them in
    // place. The values appended below go in by position, so both lists need the same columns in
    // the same order.
    if (mdButtonFields->FieldCount() < 2) {
        mdButtonFields->DeleteFields();
        mdButtonFields->CreateFieldsFromDataSet(*mdTableFields);
    }
    mdButtonFields->Open();
    mdButtonFields->EmptyTable();
    // The button fields need a copy of their own: mdTableFields loses a row each time a field is
    // moved to the checked ones, yet such a field can still be chosen for the button.
    for (int row = 0; row < mdTableFields->RowCount(); ++row) {
        QVariantList values;
        for (int field = 0; field < mdTableFields->FieldCount(); ++field)
            values << mdTableFields->RowValue(row, mdTableFields->Fields(field));
        mdButtonFields->AppendRecord(values);
    }
    // The sub-tables of the table, the lists a list trigger may watch.
    QByteArray text;
    TPacker search(&text);
    search.AutoUpdate = false;
    // Two conditions narrow the search: the chosen table as Master_Table_ID, and 1 as
    // Reference_Type_ID.
    search.AddDouble(QStringLiteral("Search_In_Table_ID"),
                     GetTableIDByName(QStringLiteral("Tables_References")));
    search.AddInteger(QStringLiteral("Master_Table_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("Master_Table_ID_Search_Data_Type"), 6);
    search.AddDouble(QStringLiteral("Master_Table_ID_Search_Value"), tableId);
    search.AddInteger(QStringLiteral("Reference_Type_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("Reference_Type_ID_Search_Data_Type"), 6);
    search.AddDouble(QStringLiteral("Reference_Type_ID_Search_Value"), 1);
    ReadRows(search, *mdChildTables);

    // Both lists start again from the base words, so the fields of a table chosen earlier do not
    // linger. If the table is not in the description, the base words alone remain.
    QStringList inserts = FBaseCompletion;
    QStringList items = FBaseCompletion;
    if (const TTableInfo *table = GetTableInfo(tableId))
        for (const TFldInfo &field : table->Fields) {
            // Each field adds one entry to both lists, which keeps their positions matched. A
            // field Table_ID is inserted as TABLE_ID and shown as Table_ID followed by its caption
            // in bold.
            inserts << field.Field_Name.toUpper();
            items << field.Field_Name + QStringLiteral(" \\style{+B}") + field.Field_Caption
                         + QStringLiteral("\\style{-B}");
        }
    memComplete->InsertList = inserts;
    memComplete->ItemList = items;
}

// Leaving the lookup without a table brings the person back to it, with a sound and a red frame.
// Nothing happens while the form is opening or hidden.
void TfrmSystemTrigger::dleTABLE_IDExit(TComponent *)
{
    if (Shown() && LookupValue(dleTABLE_ID) < 1) {
        UiPort().Beep();
        FlashControlFrame(dleTABLE_ID, QColor(255, 0, 0), 3, true, 300);
        dleTABLE_ID->SetFocus();
    }
}

// Fits the form to the trigger type. SystemTriggerTypeView alone decides what a type shows, so
// this method only applies its answer and keeps no rules about types itself.
void TfrmSystemTrigger::dleSYSTEM_TRIGGER_TYPE_IDPropertiesChange(TComponent *)
{
    const TSystemTriggerTypeView view = SystemTriggerTypeView(int(LookupValue(dleSYSTEM_TRIGGER_TYPE_ID)));
    pnlInputCheckingFields->SetVisible(view.InputCheckingFields);
    // Some types keep no checked fields, and choosing one drops the rows, not just the panel. This
    // does not ask Shown(), so it also applies while the form is opening.
    if (view.DeletesInputCheckingRows)
        ClearInputCheckingRows();
    dleChildTables->SetVisible(view.List);
    lChildTables->SetVisible(view.List);
    for (TControl *control : std::initializer_list<TControl *>{dleSYSTEM_PICTURE_ID, lPicture, pnlParameters})
        control->SetVisible(view.PictureParametersRoles);
    grdSystemTriggerRoles->SetVisible(view.PictureParametersRoles);
    // The height is worked out from the same view as the visibility above, so the panel keeps step
    // with the controls it shows.
    pnlSet->setFixedHeight(SystemTriggerSetHeight(view, ChildTablesTop, ButtonFieldTop, LookupHeight));
}

// Delete removes the current row, so the loop returns to the first row each time and ends when
// none is left. An empty list is left as it is.
void TfrmSystemTrigger::ClearInputCheckingRows()
{
    while (!mdInputCheckingFields->IsEmpty()) {
        mdInputCheckingFields->First();
        mdInputCheckingFields->Delete();
    }
}

// A chosen list is kept as a single checked row holding its foreign field. Choosing list 9 whose
// Foreign_Field_ID is 52 leaves one row with Table_Field_ID 52; choosing none leaves no rows.
void TfrmSystemTrigger::dleChildTablesPropertiesChange(TComponent *)
{
    if (!Shown() || FSettingList)
        return;
    ClearInputCheckingRows();
    const double list = LookupValue(dleChildTables);
    if (list > 0 && mdChildTables->Locate(QStringLiteral("Table_Reference_ID"), list)) {
        mdInputCheckingFields->Append();
        mdInputCheckingFields->FieldByName(u"Table_Field_ID")
            .SetAsFloat(mdChildTables->FieldByName(u"Foreign_Field_ID").AsFloat());
        mdInputCheckingFields->FieldByName(u"Table_Field")
            .SetAsString(mdChildTables->FieldByName(u"Foreign_Field").AsString());
        mdInputCheckingFields->Post();
    }
}

// Takes the current row of mdTableFields, so the caller must first make sure that there is one:
// btnAddClick tests for an empty list, and the file loading locates the row. The values are copied
// before Delete, which moves the list to another row.
void TfrmSystemTrigger::MoveCurrentFieldToInputChecking()
{
    mdInputCheckingFields->Append();
    mdInputCheckingFields->FieldByName(u"Table_Field_ID")
        .SetAsFloat(mdTableFields->FieldByName(u"Table_Field_ID").AsFloat());
    mdInputCheckingFields->FieldByName(u"Table_Field")
        .SetAsString(mdTableFields->FieldByName(u"Field_Caption").AsString());
    mdInputCheckingFields->Post();
    mdTableFields->Delete();
}

void TfrmSystemTrigger::btnAddClick(TComponent *)
{
    if (mdTableFields->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    MoveCurrentFieldToInputChecking();
}

void TfrmSystemTrigger::btnDelClick(TComponent *)
{
    if (mdInputCheckingFields->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    // The id is read before the row goes, since afterwards the list stands on another row or on
    // none.
    const double fieldId = mdInputCheckingFields->FieldByName(u"Table_Field_ID").AsFloat();
    mdInputCheckingFields->Delete();
    TdxMemData *fieldsBook = MainBook("mddirTABLES_FIELDS");
    // The row is offered again with the name and caption from the fields book, because a checked
    // row carries only the id and the caption. A field the book no longer knows is removed without
    // being offered.
    if (fieldsBook && fieldsBook->Locate(QStringLiteral("Table_Field_ID"), fieldId))
        mdTableFields->AppendRecord({fieldId, fieldsBook->FieldByName(u"Field_Name").AsString(),
                                     fieldsBook->FieldByName(u"Field_Caption").AsString()});
}

void TfrmSystemTrigger::btnAddParameterClick(TComponent *)
{
    mdParameters->Append();
    mdParameters->Post();
    // The new parameter is typed into next, as the role editor's new rows are.
    grdParameters->SetFocus();
}

void TfrmSystemTrigger::btnDelParameterClick(TComponent *)
{
    if (mdParameters->IsEmpty())
        return;
    // "No" is the default button, so a hasty Enter keeps the parameter.
    if (UiPort().MessageBox(QStringLiteral("Вы уверены ?"), QStringLiteral("Удаление параметра"),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        mdParameters->Delete();
}

void TfrmSystemTrigger::btnAddRoleClick(TComponent *)
{
    mdSystemTriggerRoles->Append();
    mdSystemTriggerRoles->FieldByName(u"System_Trigger_Id").SetAsFloat(FKey);
    mdSystemTriggerRoles->Post();
}

void TfrmSystemTrigger::btnDelRoleClick(TComponent *)
{
    if (!mdSystemTriggerRoles->IsEmpty())
        mdSystemTriggerRoles->Delete();
}

// Takes one snapshot of the editors, so the test and the save work from the same set of values.
// Lookups left empty arrive as 0.
TSystemTriggerEdit TfrmSystemTrigger::EditState() const
{
    TSystemTriggerEdit edit;
    edit.Key = FKey;
    edit.SystemTrigger = edtSYSTEM_TRIGGER->Text();
    edit.SystemTriggerName = edtSYSTEM_TRIGGER_NAME->Text();
    edit.TypeId = LookupValue(dleSYSTEM_TRIGGER_TYPE_ID);
    edit.TypeName = dleSYSTEM_TRIGGER_TYPE_ID->Text();
    const TDateTime date = datRECORD_CHANGED_AT->Date();
    // An empty date gives 0 whatever the time editor holds; otherwise day 45000 and time 0.75 make
    // 45000.75.
    edit.RecordChangedAt = date == NullDate ? 0 : date + dtiRECORD_CHANGED_AT->Time();
    edit.SupportArrayParams = chkSUPPORT_ARRAY_PARAMS_BOOL->Checked();
    edit.TableId = LookupValue(dleTABLE_ID);
    if (TdxMemData *tables = MainBook("mddirTABLES");
        tables && edit.TableId > 0 && tables->Locate(QStringLiteral("Table_ID"), edit.TableId))
        edit.TableCaption = tables->FieldByName(u"Table_Caption").AsString();
    edit.ProjectName = edtPROJECT_NAME->Text();
    edit.PictureId = LookupValue(dleSYSTEM_PICTURE_ID);
    edit.ButtonLocation = LookupValue(dleBUTTON_LOCATION);
    edit.ButtonFieldId = LookupValue(dleBUTTON_FIELD_ID);
    edit.ListId = LookupValue(dleChildTables);
    edit.Body = memSYSTEM_TRIGGER_BODY->Text();
    edit.PrimaryKeyField = edit.TableId > 0 ? GetPrimaryKeyField(edit.TableId) : QString();
    // Only the type and name of each parameter go into the snapshot. The rows themselves are saved
    // through the changes tracer.
    for (int row = 0; row < mdParameters->RowCount(); ++row)
        edit.Parameters << TSystemTriggerParameterRow{
            mdParameters->RowFloat(row, mdParameters->FieldByName(u"Data_Type_ID")),
            mdParameters->RowText(row, mdParameters->FieldByName(u"Parameter_Name"))};
    return edit;
}

// Sends the trigger as it stands in the editors, saved or not, to be tried by the server. In save
// mode success is silent, since the save simply goes on. A missing store counts as a refusal.
bool TfrmSystemTrigger::RunTest(bool saveMode)
{
    QByteArray request;
    TPacker packet(&request);
    AddSystemTriggerTest(packet, EditState());
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    QByteArray reply;
    const bool accepted = store && store->ExecInputCheckingTriggers(request, &reply);
    if (!saveMode && accepted)
        UiPort().MessageBox(GetLangText(QStringLiteral("system_trigger_success")), QString(), MB_OK);
    return accepted;
}

void TfrmSystemTrigger::btnTestClick(TComponent *)
{
    RunTest(false);
}

void TfrmSystemTrigger::FlashCheck(TSystemTriggerCheck check)
{
    // The control is found by its component name, so renaming a control also means changing
    // SystemTriggerCheckControl. If none is found, the message alone is given.
    auto *control = FindComponent<TControl>(SystemTriggerCheckControl(check));
    UiPort().Beep();
    // A frame alone does not say what is missing: the box names the field.
    UiPort().MessageBox(SystemTriggerCheckText(check), QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
    if (!control)
        return;
    // The frame and the focus come after the message box, which would otherwise take the focus
    // away again.
    FlashControlFrame(control, QColor(255, 0, 0), 3, true, 300);
    control->SetFocus();
}

// The form closes only after a successful save. Save has restarted the tracing by then, so closing
// does not ask about the same changes again.
void TfrmSystemTrigger::btnMySaveClick(TComponent *)
{
    if (Save())
        Close();
}

// Checks, tests, then writes, and a false result leaves the form open with its contents. The row
// is written before the body because a new trigger gets its key from the row's reply.
bool TfrmSystemTrigger::Save()
{
    TSystemTriggerEdit edit = EditState();
    if (const TSystemTriggerCheck check = FirstFailedSaveCheck(edit); check != TSystemTriggerCheck::None) {
        FlashCheck(check);
        return false;
    }
    // The test runs before the first write, so a trigger that the server refuses leaves the stored
    // one as it was.
    if (!RunTest(true))
        return false;
    QByteArray text;
    TPacker packet(&text);
    const double systemTriggersId = GetTableIDByName(QStringLiteral("System_Triggers"));
    AddSystemTriggerRow(packet, edit, systemTriggersId);
    // This copy is taken before the tracer adds the child changes, so it holds the trigger's row
    // alone, which is what the parent list needs later.
    QByteArray rowOnly = text;
    if (TChangesTracer *tracer = Tracer();
        tracer && !tracer->PutChangesToPacket(packet, nullptr, false, cpmOnlyChangedRows))
        return false;
    const QString body = CutTrailingEmptyLines(memSYSTEM_TRIGGER_BODY->Text());
    // The editor is given the trimmed text so that it shows what is stored; a body that needed no
    // trimming is not set again.
    if (body != memSYSTEM_TRIGGER_BODY->Text())
        memSYSTEM_TRIGGER_BODY->SetText(body);
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    // The call also puts the server's reply into text, which is why the row kept for the parent
    // list could not stay in that buffer.
    if (!store || !store->SetTableRecords(text, false))
        return false;
    TPacker kept(&rowOnly);
    // The row was changed now: the list shows the time of this save, as the
    // server stamps it, and not the time the editor was opened at.
    kept.AddDateTime(QStringLiteral("RECORD_CHANGED_AT"), NowDays());
    // On the first save the server's id becomes the key. It is needed at once for the body below,
    // and it turns later saves into changes of the same trigger.
    if (FKey == 0) {
        TPacker reply(&text);
        FKey = reply.GetDouble(QStringLiteral("ID"));
        kept.AddDouble(QStringLiteral("System_Trigger_ID"), FKey);
    }
    QByteArray blob;
    TPacker blobPacket(&blob);
    blobPacket.AddDouble(QStringLiteral("Table_ID"), systemTriggersId);
    blobPacket.AddDouble(QStringLiteral("Key_Value"), FKey);
    blobPacket.AddDouble(QStringLiteral("Allow_String"), 1);
    blobPacket.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("System_Trigger_Body"));
    blobPacket.AddString(QStringLiteral("BLOB"), body);
    // If the body fails here, the row is already stored and FKey is set, so trying again updates
    // that trigger and does not add a second one.
    if (!store->SetBlob(blob))
        return false;
    TMinder *minder = FindMinder();
    // The list the editor was opened from gets the new values straight from the packet, without
    // being read again.
    if (minder && minder->ParentDataSet())
        PacketToRecord(*minder->ParentDataSet(), QStringLiteral("System_Trigger_ID"), kept);
    if (TChangesTracer *tracer = Tracer())
        tracer->StopTracing(false);
    // The book of trigger roles is marked as changed today and then read again into dmMain. If it
    // is missing, the person is told, but the trigger is already stored, so the save still
    // succeeds.
    if (TdxMemData *roles = MainBook("mddirSYSTEM_TRIGGERS_ROLES")) {
        QByteArray stamp;
        TPacker book(&stamp);
        book.AddDouble(QStringLiteral("Set_In_Table_ID"), GetTableIDByName(QStringLiteral("Directories")));
        book.AddDouble(QStringLiteral("Directory_ID"),
                       GetTableIDByName(QStringLiteral("System_Triggers_Roles")));
        book.AddDateTime(QStringLiteral("Changed_At"), QDateToDateTime(ProgramToday()));
        store->SetTableRecords(stamp, false);
        QByteArray reload;
        TPacker search(&reload);
        search.AutoUpdate = false;
        search.AddDouble(QStringLiteral("Search_In_Table_ID"),
                         GetTableIDByName(QStringLiteral("System_Triggers_Roles")));
        store->GetTableData(search, *roles);
    } else {
        UiPort().MessageBox(QStringLiteral("Не найден справочник \"SYSTEM_TRIGGERS_ROLES\""), QString(),
                            MB_OK);
    }
    if (TClientStoreDirectories *directories = TClientStoreDirectories::Instance(); directories && dmMain)
        directories->GetDBDescription(*dmMain);
    // What was just saved becomes the new starting point for finding changes.
    RestartTracing();
    return true;
}

// These are the same three lists that ExecuteWithKey hands to the tracer; a new child list has to
// be added in both places.
std::vector<const TdxMemData *> TfrmSystemTrigger::TracedLists() const
{
    return {mdInputCheckingFields, mdParameters, mdSystemTriggerRoles};
}

// The form is freed unless the question below ends otherwise. A duplicate, or an editor whose
// opening failed, leaves at once because it holds nothing of the person's.
void TfrmSystemTrigger::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
    if (FDuplicate)
        return;
    if (!IsChanged()) {
        RestartTracing();
        return;
    }
    const TMessageUtils own(nullptr); // the program's own words while no table is loaded
    const int answer =
        (MessageUtils() ? *MessageUtils() : own).ShowMessageBox(MB_YESNOCANCEL | MB_ICONQUESTION, -101, -1);
    if (answer == IDNO) {
        RestartTracing();
        return;
    }
    // Yes saves; a save that fails keeps the form with what was typed.
    action = answer == IDYES && Save() ? caFree : caNone;
}

std::vector<std::pair<QString, QString>> TfrmSystemTrigger::UnsavedTexts() const
{
    return {{QStringLiteral("SYSTEM_TRIGGER"), edtSYSTEM_TRIGGER->Text()},
            {QStringLiteral("SYSTEM_TRIGGER_NAME"), edtSYSTEM_TRIGGER_NAME->Text()},
            {QStringLiteral("PROJECT_NAME"), edtPROJECT_NAME->Text()},
            {QStringLiteral("SYSTEM_TRIGGER_BODY"), memSYSTEM_TRIGGER_BODY->Text()}};
}

void TfrmSystemTrigger::btnCloseClick(TComponent *)
{
    Close();
}

// Describes the trigger by the names of tables and fields instead of their ids, so that the file
// can be read where the ids differ. Loading turns the names back into ids.
TSystemTriggerFileState TfrmSystemTrigger::FileState() const
{
    TSystemTriggerFileState state;
    const double tableId = LookupValue(dleTABLE_ID);
    state.TableName = GetTableNameByID(tableId);
    state.SystemTriggerName = edtSYSTEM_TRIGGER_NAME->Text();
    state.SystemTrigger = edtSYSTEM_TRIGGER->Text();
    state.TypeId = LookupValue(dleSYSTEM_TRIGGER_TYPE_ID);
    state.ButtonLocation = std::trunc(LookupValue(dleBUTTON_LOCATION));
    state.Body = memSYSTEM_TRIGGER_BODY->Text();
    const double buttonField = std::trunc(LookupValue(dleBUTTON_FIELD_ID));
    state.ButtonField = buttonField > 0 ? GetFieldNameByID(buttonField) : QString();
    TdxMemData *fieldsBook = MainBook("mddirTABLES_FIELDS");
    for (int row = 0; row < mdInputCheckingFields->RowCount(); ++row) {
        const double fieldId =
            mdInputCheckingFields->RowFloat(row, mdInputCheckingFields->FieldByName(u"Table_Field_ID"));
        TSystemTriggerFileField field;
        // Rows are counted from 0 but RecNo from 1, so the first field gets 1. A field absent from
        // the book still takes its place in the list, with empty names.
        field.RecNo = row + 1;
        if (fieldsBook && fieldsBook->Locate(QStringLiteral("Table_Field_ID"), fieldId)) {
            field.FieldName = fieldsBook->FieldByName(u"Field_Name").AsString();
            field.TableName = GetTableNameByID(fieldsBook->FieldByName(u"Table_ID").AsFloat());
        }
        state.InputCheckingFields << field;
    }
    for (int row = 0; row < mdParameters->RowCount(); ++row) {
        const auto cell = [this, row](const char16_t *name) {
            return mdParameters->RowValue(row, mdParameters->FieldByName(name));
        };
        const double table = cell(u"Table_ID").toDouble();
        // A parameter without a table has Table_ID 0 and is written with an empty table name.
        state.Parameters << TSystemTriggerFileParameter{
            cell(u"Parameter_Name").toString(), cell(u"Parameter_Caption").toString(),
            cell(u"Data_Type_ID").toDouble(), table > 0 ? GetTableNameByID(table) : QString(),
            cell(u"SQL").toString()};
    }
    return state;
}

void TfrmSystemTrigger::btnSaveTriggerClick(TComponent *)
{
    const TSystemTriggerFileState state = FileState();
    if (LookupValue(dleTABLE_ID) < 1) {
        UiPort().MessageBox(QStringLiteral("Не выбрана таблица!"), QStringLiteral("Внимание"), MB_ICONERROR);
        return;
    }
    if (state.TypeId < 1) {
        UiPort().MessageBox(QStringLiteral("Не выбран тип триггера!"), QStringLiteral("Внимание"),
                            MB_ICONERROR);
        return;
    }
    // Both the table and the type are known by now, and the suggested file name is built from
    // them.
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Save;
    dialog.Filter = SystemTriggerSaveFilter();
    dialog.DefaultSuffix = QStringLiteral("strg");
    if (!state.TableName.isEmpty())
        dialog.FileName =
            SystemTriggerDefaultFileName(state.TableName, state.SystemTriggerName, state.TypeId);
    const QStringList chosen = UiPort().FileDialog(dialog);
    if (chosen.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the chosen one only on commit, so a failed
    // write leaves an earlier file untouched. A failure to open, write or commit leads to the same
    // message.
    QSaveFile file(chosen.first());
    if (!file.open(QIODevice::WriteOnly) || file.write(SystemTriggerFileBytes(state)) < 0 || !file.commit())
        UiPort().MessageBox(
            QStringLiteral("Не удалось записать файл \"%1\": %2").arg(chosen.first(), file.errorString()),
            QStringLiteral("Внимание"), MB_ICONERROR);
}

// Fills the editors from a file. The server's copy is not changed until the person saves.
void TfrmSystemTrigger::btnLoadTriggerClick(TComponent *)
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Open;
    dialog.Filter = SystemTriggerOpenFilter();
    const QStringList chosen = UiPort().FileDialog(dialog);
    if (chosen.isEmpty() || !QFileInfo::exists(chosen.first()))
        return;
    QFile file(chosen.first());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A text that is no packet raises here, before the editor is touched.
    const TSystemTriggerFileState state = SystemTriggerFileFromBytes(file.readAll());
    // The lookups are passed in as functions, so the resolving of names does not depend on this
    // form.
    TSystemTriggerNameLookup lookup;
    lookup.TableId = [](const QString &name) { return GetTableIDByName(name); };
    lookup.FieldId = [](const QString &name, double tableId) { return GetFieldIDByName(name, tableId); };
    const TSystemTriggerFileIds ids = ResolveSystemTriggerFile(state, lookup);
    // The refusal is settled from the key, the present table and the file's table before an editor
    // is changed, so a refused file leaves the form as it was.
    if (const QString refusal = SystemTriggerFileRefusal(FKey, LookupValue(dleTABLE_ID), ids.TableId);
        !refusal.isEmpty()) {
        UiPort().MessageBox(refusal, QStringLiteral("Внимание"), MB_ICONERROR);
        return;
    }
    // The table comes first: its handler refills the offered fields and the sub-tables, from which
    // the checked fields and the list are picked below.
    dleTABLE_ID->SetEditValue(ids.TableId);
    dleSYSTEM_TRIGGER_TYPE_ID->SetEditValue(state.TypeId);
    dleBUTTON_LOCATION->SetEditValue(state.ButtonLocation);
    memSYSTEM_TRIGGER_BODY->SetText(state.Body);
    edtSYSTEM_TRIGGER_NAME->SetText(state.SystemTriggerName);
    edtSYSTEM_TRIGGER->SetText(state.SystemTrigger);
    dleBUTTON_FIELD_ID->SetEditValue(ids.ButtonFieldId);
    ClearInputCheckingRows();
    // A field that is not on offer for this table is passed over, and the rest of the file is
    // still loaded.
    for (double fieldId : ids.InputCheckingFieldIds)
        if (mdTableFields->Locate(QStringLiteral("Table_Field_ID"), FormatFloatGeneral(fieldId)))
            MoveCurrentFieldToInputChecking();
    // The file's parameters replace the present ones; they are not merged with them.
    while (!mdParameters->IsEmpty()) {
        mdParameters->First();
        mdParameters->Delete();
    }
    for (int i = 0; i < state.Parameters.size(); ++i) {
        const TSystemTriggerFileParameter &parameter = state.Parameters[i];
        mdParameters->Append();
        mdParameters->FieldByName(u"Parameter_Name").SetAsString(parameter.Name);
        mdParameters->FieldByName(u"Parameter_Caption").SetAsString(parameter.Caption);
        mdParameters->FieldByName(u"Data_Type_ID").SetAsFloat(parameter.DataTypeId);
        // The resolved ids stand in the same order as the parameters. value(i) gives 0 when there
        // is no id at that position, where indexing would go out of range.
        mdParameters->FieldByName(u"Table_ID").SetAsFloat(ids.ParameterTableIds.value(i));
        mdParameters->FieldByName(u"SQL").SetAsString(parameter.Sql);
        mdParameters->Post();
    }
    const int type = int(state.TypeId);
    if ((type == 7 || type == 15) && !mdInputCheckingFields->IsEmpty()
        && mdChildTables->Locate(QStringLiteral("Foreign_Field_ID"),
                                 mdInputCheckingFields->FieldByName(u"Table_Field_ID").AsFloat()))
        dleChildTables->SetEditValue(mdChildTables->FieldByName(u"Table_Reference_ID").AsFloat());
}

} // namespace vorn
