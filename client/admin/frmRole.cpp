/*
 * Edits a role: its name, its actions on tables, and for each action the allowed fields, the
 * condition rows and a condition built in a filter or typed as SQL. The editors show one action at
 * a time. BeforeScroll captures them into the row being left and AfterScroll fills them from the
 * row entered, but only while the list's Tag holds the open gate, the form is visible and the
 * list's controls are enabled. Filter states are kept by action key in FConditionStates until the
 * save, which stores the rows first and then sends each state to its row.
 */
#include "frmRole.h"

#include "CellEditor.h"
#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "ConditionBuilder.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "Grid.h"
#include "HookedForm.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Minder.h"
#include "Packer.h"
#include "ProgramWrites.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QBuffer>
#include <QTimer>

#include <optional>
#include <set>

namespace vorn {

namespace {

const QString RoleActionID = QStringLiteral("Role_Action_ID");

// The filter state the server holds for a saved action (empty when it holds
// none); nothing when the read failed.
std::optional<QByteArray> ReadBlobState(TClientStoreDynoforms &store, double roleActionId)
{
    // One packer carries both the request and the answer: GetBlob is handed the packet with the
    // question, and the state is read from the same object afterwards.
    QByteArray text;
    TPacker blob(&text);
    blob.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("ROLES_ACTIONS")));
    blob.AddDouble(QStringLiteral("Key_Value"), roleActionId);
    blob.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("CONDITIONS_FILTER"));
    // A failed read has to differ from an empty state, which is a valid answer for an action
    // without a filter.
    if (!store.GetBlob(blob))
        return std::nullopt;
    return blob.GetBlob(QStringLiteral("BLOB"));
}

// A missing field, a null and a real zero all read as 0. The callers use that as "none": no table
// chosen, no key, no type.
double FloatOf(const TdxMemData &rows, const QString &field)
{
    const TField *found = rows.FindField(field);
    return found && !found->IsNull() ? found->AsFloat() : 0;
}

QString TextOf(const TdxMemData &rows, const QString &field)
{
    const TField *found = rows.FindField(field);
    return found ? found->AsString() : QString();
}

void ReadRows(TPacker &search, TdxMemData &target)
{
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(search, target);
    // Without a store nothing is read, but the list is opened all the same, so that the callers
    // find an open, empty list to work on.
    if (!target.Active())
        target.Open();
}

// Runs the work with the list's controls disabled, enabled again whatever
// happens.
template <class F> void WithControlsDisabled(std::initializer_list<TdxMemData *> lists, F work)
{
    // Disabled controls do more than stop redrawing: ScrollGateOpenFor answers false while they
    // are off, so the work can walk the actions without the editors being captured into each row
    // passed.
    for (TdxMemData *rows : lists)
        rows->DisableControls();
    try {
        work();
    } catch (...) {
        for (TdxMemData *rows : lists)
            rows->EnableControls();
        throw;
    }
    for (TdxMemData *rows : lists)
        rows->EnableControls();
}

} // namespace

// PlaceControls comes before the handlers are set, since it provides the lists and buttons they
// are attached to. No role is loaded here; that is left to ExecuteWithKey.
TfrmRole::TfrmRole(TComponent *owner) : THookedForm(owner)
{
    SetName(QStringLiteral("frmRole"));
    SetCaption(QStringLiteral("Роль"));
    resize(900, 600);
    FRoles = MainBook("mddirROLES");

    PlaceControls();

    Timer = new QTimer(this);
    // The tick every half second opens a closed scroll gate and brings the tools up to date, so a
    // gate shut by a load stays shut for about that long at most.
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    mdRolesActions->BeforeScroll = [this](TdxMemData &rows) { mdRolesActionsBeforeScroll(rows); };
    mdRolesActions->AfterScroll = [this](TdxMemData &rows) { mdRolesActionsAfterScroll(rows); };
    mdRolesActions->BeforeDelete = [this](TdxMemData &rows) { mdRolesActionsBeforeDelete(rows); };
    mdRolesActions->BeforePost = [this](TdxMemData &rows) { mdRolesActionsBeforePost(rows); };
    mdRolesActions->AfterPost = [this](TdxMemData &rows) { mdRolesActionsAfterPost(rows); };
    // Fields and conditions are both children of an action and take the same insert rules: none
    // without an action, and a new row gets the current action's key.
    for (TdxMemData *rows : {mdRolesActionsFields, mdAcceptActionConditions}) {
        rows->BeforeInsert = [this](TdxMemData &list) { mdRolesActionsFieldsBeforeInsert(list); };
        rows->AfterInsert = [this](TdxMemData &list) { mdRolesActionsFieldsAfterInsert(list); };
    }
    mdRolesActionsFields->OnFilterRecord = [this](TdxMemData &rows, bool &accept) {
        mdRolesActionsFieldsFilterRecord(rows, accept);
    };
    mdAcceptActionConditions->OnFilterRecord = [this](TdxMemData &rows, bool &accept) {
        mdAcceptActionConditionsFilterRecord(rows, accept);
    };
    btnSave->OnClick = [this](TComponent *sender) { btnSaveClick(sender); };
    btnNew->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    grdTables->OnExit = [this](TComponent *sender) { grdTablesExit(sender); };
    btnAddTable->OnClick = [this](TComponent *sender) { btnAddTableClick(sender); };
    btnAddTables->OnClick = [this](TComponent *sender) { btnAddTablesClick(sender); };
    btnDelTable->OnClick = [this](TComponent *sender) { btnDelTableClick(sender); };
    N1->OnClick = [this](TComponent *sender) { N1Click(sender); };
    N2->OnClick = [this](TComponent *sender) { N2Click(sender); };
    pnlDeleteField->OnClick = [this](TComponent *sender) { pnlDeleteFieldClick(sender); };
    btnAddCondition->OnClick = [this](TComponent *sender) { btnAddConditionClick(sender); };
    btnDelCondition->OnClick = [this](TComponent *sender) { btnDelConditionClick(sender); };
    btnRefresh->OnClick = [this](TComponent *sender) { btnRefreshClick(sender); };
    OnClose = [](TComponent *, TCloseAction &action) { action = caFree; };
}

TfrmRole::~TfrmRole()
{
    // The lists go with the form: no handler may run on a half-freed form.
    for (TdxMemData *rows : {mdRolesActions, mdRolesActionsFields, mdAcceptActionConditions}) {
        rows->BeforeScroll = nullptr;
        rows->AfterScroll = nullptr;
        rows->BeforeDelete = nullptr;
        rows->BeforePost = nullptr;
        rows->AfterPost = nullptr;
        rows->BeforeInsert = nullptr;
        rows->AfterInsert = nullptr;
        rows->OnFilterRecord = nullptr;
    }
}

// Loads the role with this key, or starts a new one for a key that is not positive. The order
// matters: the rows are read first, then tracing starts, so that the loaded rows are the base for
// later changes, and the first action is shown last.
void TfrmRole::ExecuteWithKey(double key)
{
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmRole"), QString(), key, true)) {
        // Marks this form as the surplus one before it closes; the form already open for the same
        // key has been brought forward instead.
        FDuplicate = true;
        Close();
        return;
    }
    FRoleID = key;
    if (key > 0) {
        if (!FRoles || !FRoles->Locate(QStringLiteral("Role_ID"), QString::number(key, 'f', 0)))
            return;
        const QString role = TextOf(*FRoles, QStringLiteral("Role"));
        SetCaption(QStringLiteral("Роль:") + role);
        edtROLE->SetText(role);
    } else {
        SetCaption(QStringLiteral("Роль:Новая"));
    }

    {
        QByteArray text;
        TPacker search(&text);
        search.AutoUpdate = false;
        search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions")));
        search.AddInteger(QStringLiteral("Role_ID_Search_Type"), 0);
        search.AddInteger(QStringLiteral("Role_ID_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("Role_ID_Search_Value"), key);
        WithControlsDisabled({mdRolesActions}, [&] { ReadRows(search, *mdRolesActions); });
        // The same packet is used again: the condition on the role stays, and the added sub-table
        // asks for the children of the role's actions. The conditions are read the same way below.
        search.AddDouble(QStringLiteral("Sub_Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions_Fields")));
        ReadRows(search, *mdRolesActionsFields);
        search.AddDouble(QStringLiteral("Sub_Table_ID"),
                         GetTableIDByName(QStringLiteral("Accept_Action_Conditions")));
        ReadRows(search, *mdAcceptActionConditions);
    }

    TMinder *minder = FindMinder();
    if (minder) {
        minder->HookForm();
        minder->AddManualParameter(QStringLiteral("Table1.ParentTableAlias0"), 5, 0);
        minder->AddManualParameter(QStringLiteral("Table2.ParentTableAlias0"), 5, 0);
    }
    if (TChangesTracer *tracer = Tracer()) {
        tracer->AddControl(edtROLE);
        tracer->AddDataSet(mdRolesActions, RoleActionID, GetTableIDByName(QStringLiteral("Roles_Actions")), 0,
                           true);
        tracer->AddDataSet(mdRolesActionsFields, QStringLiteral("Role_Action_Field_ID"),
                           GetTableIDByName(QStringLiteral("Roles_Actions_Fields")), 1, true);
        tracer->AddDataSet(mdAcceptActionConditions, QStringLiteral("Accept_Action_Condition_ID"),
                           GetTableIDByName(QStringLiteral("Accept_Action_Conditions")), 2, true);
        // The editor fills its rows itself (a table chosen fills its fields):
        // they go whole.
        for (TdxMemData *rows : {mdRolesActions, mdRolesActionsFields, mdAcceptActionConditions})
            tracer->SendWholeRows(rows);
        // What the opening read is no change of the person's.
        tracer->StopTracing(false);
        tracer->StartTracing(nullptr, tracer->RecordID());
    }
    if (WindowsPanelManager)
        WindowsPanelManager->AddNewForm(this, true, {}, true, key, {}, false, true);

    if (mdRolesActions->Eof())
        mdRolesActions->SetTag(0);
    mdRolesActions->First();
    // Waiting events run here, and the timer's may be among them. That is why the test below looks
    // at the Tag again instead of assuming that the gate is still shut.
    UiPort().ProcessMessages();
    // The first action shows with its fields and conditions as the editor
    // opens, not only once the timer opens the gate: until then the lists
    // would show every action's conditions, without their fields' names.
    if (mdRolesActions->Tag() == 0 && !mdRolesActions->IsEmpty() && isVisible()) {
        mdRolesActions->SetTag(ScrollGateOpen);
        mdRolesActionsAfterScroll(*mdRolesActions);
    }
}

// Not a plain question: a Tag other than the open value is set to 0, which is the state the timer
// looks for to open the gate again. With the gate open the answer still needs a visible form and
// enabled controls.
bool TfrmRole::ScrollGateOpenFor()
{
    if (mdRolesActions->Tag() != ScrollGateOpen) {
        mdRolesActions->SetTag(0);
        return false;
    }
    return isVisible() && !mdRolesActions->ControlsDisabled();
}

// Gives 0 for an empty list. Elsewhere a key above 0 means an action the server has stored, and
// the others belong to actions not saved yet.
double TfrmRole::CurrentActionID() const
{
    return mdRolesActions->IsEmpty() ? 0 : FloatOf(*mdRolesActions, RoleActionID);
}

void TfrmRole::mdRolesActionsAfterScroll(TdxMemData &)
{
    if (ScrollGateOpenFor()) {
        ShowCurrentAction();
        ShowTools();
    }
}

void TfrmRole::mdRolesActionsBeforeScroll(TdxMemData &)
{
    // A field or a condition still typed belongs to the action it was typed
    // on: taken before another action becomes current, whatever moves the
    // list ("Добавить", a key, a save).
    PostCellEditors(grdFields);
    PostCellEditors(grdConditions);
    // The children's rows are posted before the action itself is captured, and this happens even
    // with the gate shut, since typed values must not be lost to it.
    for (TdxMemData *rows : {mdRolesActionsFields, mdAcceptActionConditions})
        if (rows->State() == dsEdit || rows->State() == dsInsert)
            rows->Post();
    if (ScrollGateOpenFor() && !mdRolesActions->IsEmpty())
        CaptureCurrentAction();
}

// Fills the editors in a fixed order: they are emptied, the filter learns the fields of the
// action's table, and only then is a state loaded that refers to those fields. The page to open is
// chosen after that, and the two child lists are narrowed last.
void TfrmRole::ShowCurrentAction()
{
    // Showing an action fills the condition's editors: nobody changed them.
    const TProgramWrites shown(Tracer());
    dbFilter->Clear();
    mFilterText->SetText(QString());
    mSQL->SetText(QString());

    FillActionFields();

    const double actionId = CurrentActionID();
    const QString conditions = TextOf(*mdRolesActions, QStringLiteral("Conditions_SQL"));
    // An action without a condition leaves the cleared editors as they are and asks the server for
    // nothing.
    if (!conditions.isEmpty()) {
        QBuffer kept;
        kept.open(QIODevice::ReadWrite);
        // The kept state wins over the server's, because it may hold changes that are not saved
        // yet.
        if (GetConditionFilter(&kept, actionId)) {
            dbFilter->LoadState(kept.data());
        } else if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance(); store && actionId > 0) {
            // An action not saved yet has no stored state to read.
            if (const std::optional<QByteArray> stored = ReadBlobState(*store, actionId)) {
                const QByteArray &state = *stored;
                if (!state.isEmpty())
                    dbFilter->LoadState(state);
                // Kept even if the server's state was empty, so that coming back to this action
                // finds an entry and does not read again.
                StoreConditionFilter(actionId);
            }
        }
        mFilterText->SetText(conditions);
        mSQL->SetText(conditions);
    }

    // The choice weighs the saved SQL against the text the filter gives now, so the state has to
    // be loaded before this point.
    switch (ConditionPageFor(conditions, dbFilter->FilterText())) {
    case TConditionPage::Standard:
        pc->SetActivePage(tStandart);
        break;
    case TConditionPage::Filter:
        pc->SetActivePage(tProf);
        pcProf->SetActivePage(tFilter);
        break;
    case TConditionPage::Sql:
        pc->SetActivePage(tProf);
        pcProf->SetActivePage(tSQL);
        break;
    }
    const QVariant key = actionId;
    FieldsView->SetFieldFilter(RoleActionID, key);
    ConditionsView->SetFieldFilter(RoleActionID, key);
}

// Rebuilds two lists from the description for the current action's table: TmpFields, with a row
// for each field to choose from, and mdProfFields, with a column for each field that the filter
// can use. Both end up empty when no table is chosen.
void TfrmRole::FillActionFields()
{
    TmpFields->Close();
    TmpFields->Open();
    mdProfFields->Close();
    // Here the columns themselves depend on the table, so emptying the rows is not enough. The
    // list stays closed until the new fields have been added.
    mdProfFields->DeleteFields();
    const double tableId =
        mdRolesActions->IsEmpty() ? 0 : FloatOf(*mdRolesActions, QStringLiteral("Table_ID"));
    // Remembered so that mdRolesActionsAfterPost can tell a changed table from any other change to
    // the row.
    FFieldsTableID = tableId;
    if (TdxMemData *fields = MainBook("mddirTABLES_FIELDS"); fields && tableId > 0) {
        const TField &table = fields->FieldByName(u"Table_ID");
        const TField &id = fields->FieldByName(u"Table_Field_ID");
        const TField &name = fields->FieldByName(u"Field_Name");
        const TField &caption = fields->FieldByName(u"Field_Caption");
        const TField &type = fields->FieldByName(u"Data_Type_ID");
        const TField *isVirtual = fields->FindField(u"Virtual_Bool");
        const TField *isKey = fields->FindField(u"Primary_Key_Bool");
        int row = 0;
        // Skips to the first field of the table; the next loop stops at the first row of another.
        // With Table_ID values 3, 3, 7, 7, 9 and table 7 this stops at index 2, and the loop below
        // takes rows 2 and 3.
        while (row < fields->RecordCount() && fields->RowValue(row, table).toDouble() != tableId)
            ++row;
        // The book keeps the fields of one table together.
        for (; row < fields->RecordCount() && fields->RowValue(row, table).toDouble() == tableId; ++row) {
            // Virtual and key fields are not offered for rights or conditions. A description
            // without these two marks offers every field of the table.
            if ((isVirtual && fields->RowValue(row, *isVirtual).toInt() != 0)
                || (isKey && fields->RowValue(row, *isKey).toInt() != 0))
                continue;
            const QString fieldName = fields->RowValue(row, name).toString();
            const QString fieldCaption = fields->RowValue(row, caption).toString();
            // A field the description gives no caption is offered by its name.
            TmpFields->AppendRecord(
                {fields->RowValue(row, id), fieldName, fieldCaption.isEmpty() ? fieldName : fieldCaption});
            AddFilterField(*mdProfFields, fieldName, fields->RowValue(row, type).toInt(), fieldCaption);
        }
    }
    mdProfFields->Open();
    // The filter is told after the list is open again, when the new columns can be read.
    dbFilter->FieldsChanged();
}

// Returns the condition as the open page expresses it and clears the editors that CaptureCondition
// says no longer count. It therefore changes the form and is not a mere read: questions about the
// other pages must be asked before it, as ConfirmStandardPage does.
QString TfrmRole::CurrentConditionSql()
{
    const TConditionPage page = pc->ActivePage() == tStandart     ? TConditionPage::Standard
                                : pcProf->ActivePage() == tFilter ? TConditionPage::Filter
                                                                  : TConditionPage::Sql;
    const TConditionCapture capture =
        CaptureCondition(page, page == TConditionPage::Filter ? dbFilter->FilterText() : QString(),
                         mSQL->Text(), dbFilter->HasForeignState());
    // Clearing is the program's doing, so it is marked as such for the tracer and does not count
    // as an edit by the person.
    const TProgramWrites cleared(Tracer());
    if (capture.ClearFilter)
        dbFilter->Clear();
    if (capture.ClearSqlText)
        mSQL->SetText(QString());
    return capture.Sql;
}

void TfrmRole::CaptureCurrentAction()
{
    // An action only looked at keeps its row as it was: a row posted
    // unchanged would count as a change, and closing would ask about it.
    const QString sql = CurrentConditionSql();
    // The state is stored after CurrentConditionSql, which may have cleared the filter, and before
    // the comparison below, so a filter changed without a change in its SQL is still kept.
    StoreConditionFilter(CurrentActionID());
    if (mdRolesActions->FieldByName(u"Conditions_SQL").AsString() == sql)
        return;
    mdRolesActions->Edit();
    mdRolesActions->FieldByName(u"Conditions_SQL").SetAsString(sql);
    mdRolesActions->Post();
}

// Returns one entry for each action in row order, since btnNewClick pairs them with the rows by
// index. An action without a condition or a stored state must therefore still add an empty entry.
std::vector<QByteArray> TfrmRole::ReadConditionStates()
{
    std::vector<QByteArray> states;
    const TField &idField = mdRolesActions->FieldByName(RoleActionID);
    const TField *sqlField = mdRolesActions->FindField(u"Conditions_SQL");
    for (int row = 0; row < mdRolesActions->RecordCount(); ++row) {
        const double actionId = mdRolesActions->RowValue(row, idField).toDouble();
        // A state kept in the form comes before the server's copy. The server is asked only about
        // stored actions that have a condition.
        if (const QByteArray *kept = FConditionStates.Find(actionId))
            states.push_back(*kept);
        else if (actionId > 0 && sqlField && !mdRolesActions->RowValue(row, *sqlField).toString().isEmpty())
            states.push_back(ReadStoredConditionState(actionId));
        else
            states.emplace_back();
    }
    return states;
}

QByteArray TfrmRole::ReadStoredConditionState(double roleActionId)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return {};
    // A failed read counts as an empty state here; btnNewClick then gives the copy no state for
    // that action.
    return ReadBlobState(*store, roleActionId).value_or(QByteArray());
}

// False means that nothing is kept for the action, which differs from a kept state that is empty.
// SaveRole relies on this to leave the "BLOB" out. The stream may be null to ask only whether
// there is an entry.
bool TfrmRole::GetConditionFilter(QIODevice *stream, double roleActionId) const
{
    const QByteArray *kept = FConditionStates.Find(roleActionId);
    if (!kept)
        return false;
    if (stream) {
        stream->seek(0);
        stream->write(*kept);
    }
    return true;
}

// Takes whatever the filter shows at this moment, so it must be called while the filter still
// belongs to the action with this key.
void TfrmRole::StoreConditionFilter(double roleActionId)
{
    FConditionStates.Store(roleActionId, dbFilter->SaveState());
}

void TfrmRole::TimerTimer()
{
    // A Tag of 0 asks for the gate to be opened. The action is then shown by hand, because no
    // scroll may come to do it.
    if (mdRolesActions->Tag() == 0) {
        mdRolesActions->SetTag(ScrollGateOpen);
        mdRolesActionsAfterScroll(*mdRolesActions);
    }
    ShowTools();
}

// The save button's visibility decides whether the tools are seen, and the current action's table
// and type decide which of them work. Adding tables is open to each role that can be edited.
void TfrmRole::ShowTools()
{
    // A role that may not be saved offers no tools to change it.
    const bool editable = btnSave->Visible();
    double tableId = 0;
    if (mdRolesActions->FindField(u"Table_ID") && !mdRolesActions->IsEmpty())
        tableId = FloatOf(*mdRolesActions, QStringLiteral("Table_ID"));
    const TRoleToolsEnabled enabled =
        RoleToolsEnabled(tableId, FloatOf(*mdRolesActions, QStringLiteral("Action_Type_ID")));
    const auto show = [editable](TPanel *panel, bool works) {
        // Set only on a difference, as the timer comes through here twice a second.
        if (panel->Visible() != editable)
            panel->SetVisible(editable);
        if (panel->Enabled() != works)
            panel->SetEnabled(works);
    };
    show(pnlTablesTools, true);
    show(pnlFieldsTools, enabled.Fields);
    show(pnlConditionsTools, enabled.Conditions);
}

void TfrmRole::btnSaveClick(TComponent *)
{
    if (SaveRole())
        Close();
}

// Finds the server's key for the current action. A stored action, say with key 57, answers at
// once. A new one is searched for by role, table, type and condition, and NewActionID picks from
// the rows found with the help of the keys already known. SaveRole takes an answer of 0 or less as
// no row found.
double TfrmRole::SavedActionID(double roleId, const std::set<double> &savedIds)
{
    const double id = FloatOf(*mdRolesActions, RoleActionID);
    if (id > 0)
        return id;
    QByteArray text;
    TPacker search(&text);
    search.AutoUpdate = false;
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions")));
    // Another role may hold an action on the same table, of the same type
    // and condition: the role's key keeps its filter state from being
    // written over.
    search.AddInteger(QStringLiteral("ROLE_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("ROLE_ID_Search_Data_Type"), 6);
    search.AddDouble(QStringLiteral("ROLE_ID_Search_Value"), roleId);
    const double tableId = FloatOf(*mdRolesActions, QStringLiteral("Table_ID"));
    // A table or type that was not chosen is left out of the search instead of being looked for as
    // 0.
    if (tableId > 0) {
        search.AddInteger(QStringLiteral("TABLE_ID_Search_Type"), 0);
        search.AddInteger(QStringLiteral("TABLE_ID_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("TABLE_ID_Search_Value"), tableId);
    }
    const double actionType = FloatOf(*mdRolesActions, QStringLiteral("Action_Type_ID"));
    if (actionType > 0) {
        search.AddInteger(QStringLiteral("ACTION_TYPE_ID_Search_Type"), 0);
        search.AddInteger(QStringLiteral("ACTION_TYPE_ID_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("ACTION_TYPE_ID_Search_Value"), actionType);
    }
    search.AddInteger(QStringLiteral("CONDITIONS_SQL_Search_Type"), 0);
    search.AddInteger(QStringLiteral("CONDITIONS_SQL_Search_Data_Type"), 1);
    search.AddString(QStringLiteral("CONDITIONS_SQL_Search_Value"),
                     TextOf(*mdRolesActions, QStringLiteral("Conditions_SQL")));
    TdxMemData found;
    ReadRows(search, found);
    // The role may hold an older action just like the new one.
    std::vector<double> candidates;
    // This walk moves only the local result list; the form's list stays on the action being asked
    // about.
    for (found.First(); !found.Eof(); found.Next())
        candidates.push_back(FloatOf(found, RoleActionID));
    return NewActionID(candidates, savedIds);
}

// Checks and collects first, then saves, then sends the filter states. A false answer means that
// nothing was saved: a cell refused its value, the name is empty, an added action is incomplete,
// the person went back to a condition, or the minder's save failed.
bool TfrmRole::SaveRole()
{
    // What is still typed into a cell goes with the save, its list of
    // offered values open or not, however the save was asked for.
    if (!PostCellEditors(this))
        return false;
    // Posts an action row still being edited, so that the checks below see its values.
    grdTablesExit(grdTables);
    if (edtROLE->Text().trimmed().isEmpty()) {
        edtROLE->SetFocus();
        FlashControlFrame(edtROLE, Qt::red, 3, true, 300);
        return false;
    }
    if (!AddedActionsChosen())
        return false;
    if (!mdRolesActions->IsEmpty()) {
        if (!ConfirmStandardPage())
            return false;
        // Comes after the question above, because capturing may clear the very condition the
        // person is asked about.
        CaptureCurrentAction();
    }
    TMinder *minder = FindMinder();
    if (!minder || !minder->Save())
        return false;
    // Forgotten only after a successful save; after a failed one the added actions are still
    // checked on the next try.
    FAddedActions.clear();
    // The roles are a cached reference book: its lists read the new name.
    minder->ReloadDirectory();
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (store && dmMain)
        store->GetUserRights(*dmMain);

    // A new role gets its key from the save. SavedActionID searches by this key, so it has to be
    // taken before the filter states are sent.
    const double roleId = minder->RecordKey();
    if (roleId > 0)
        FRoleID = roleId;
    // Gathered in full before the walk below: these keys belong to known actions, so a search for
    // a new action's row can set them apart.
    std::set<double> savedIds;
    const TField &idField = mdRolesActions->FieldByName(RoleActionID);
    for (int row = 0; row < mdRolesActions->RecordCount(); ++row)
        if (const double id = mdRolesActions->RowValue(row, idField).toDouble(); id > 0)
            savedIds.insert(id);
    // With the controls off, the walk captures nothing, so the state in the editors is not written
    // into the actions passed on the way.
    WithControlsDisabled({mdRolesActions}, [&] {
        for (mdRolesActions->First(); !mdRolesActions->Eof(); mdRolesActions->Next()) {
            const double actionId = CurrentActionID();
            // Every action's packet goes; one without a kept state carries
            // no "BLOB", and the server keeps what it holds for it.
            const double savedId = SavedActionID(FRoleID, savedIds);
            // No row was found for a new action: there is nothing to write to.
            if (savedId <= 0)
                continue;
            QByteArray text;
            TPacker blob(&text);
            blob.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions")));
            blob.AddDouble(QStringLiteral("Key_Value"), savedId);
            blob.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("CONDITIONS_FILTER"));
            QBuffer state;
            state.open(QIODevice::ReadWrite);
            // Looked up by the key the row has in the form, while the packet goes to the server's
            // key. For a new action the two differ.
            if (GetConditionFilter(&state, actionId))
                blob.AddBlob(QStringLiteral("BLOB"), state.data());
            if (store)
                store->SetBlob(text);
        }
    });
    // The kept states have been sent and their keys may be out of date, so the next showing of an
    // action reads from the server again.
    FConditionStates.Clear();
    return true;
}

// True lets the save go on. The question appears only when the standard page is open while the
// filter or the SQL text still holds a condition.
bool TfrmRole::ConfirmStandardPage()
{
    if (pc->ActivePage() != tStandart)
        return true;
    // A state the filter cannot turn into text of its own may still be a condition, so it counts
    // as well as the visible filter text.
    const bool filtered = !dbFilter->FilterText().isEmpty() || dbFilter->HasForeignState();
    if (!filtered && mSQL->Text().trimmed().isEmpty())
        return true;
    // The standard page saves the condition rows alone: a condition built on
    // the professional page would go unsaid. The person says so, or goes
    // back to the page that shows it.
    if (UiPort().MessageBox(QStringLiteral("Условие, заданное на странице «Профессионaльный», не будет "
                                           "сохранено: открыта страница «Стандартный».\n"
                                           "Сохранить роль без него?"),
                            QStringLiteral("Сохранение роли"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        return true;
    // The refusal leads to the page that holds the condition; when both the filter and the SQL
    // text hold one, the filter is shown.
    pc->SetActivePage(tProf);
    pcProf->SetActivePage(filtered ? tFilter : tSQL);
    return false;
}

// Saves the open role and turns the form into an unsaved copy of it. The states are read, the role
// is saved, and then the actions and their children get new keys. A failed save leaves the form on
// the original role.
void TfrmRole::btnNewClick(TComponent *)
{
    // The save forgets the kept filter states, and the copy's actions have
    // none on the server: read them first, so that the copy's conditions
    // open in the filter as the original's do.
    if (!mdRolesActions->IsEmpty()) {
        if (!ConfirmStandardPage())
            return;
        CaptureCurrentAction();
    }
    const std::vector<QByteArray> states = ReadConditionStates();
    if (!SaveRole())
        return;
    // Has to follow the save, which still needs the original's key; from here on the next save
    // makes another role.
    if (TMinder *minder = FindMinder())
        minder->TreatAsNewRecord();
    FRoleID = 0;
    WithControlsDisabled({mdRolesActions, mdRolesActionsFields, mdAcceptActionConditions}, [&] {
        std::size_t row = 0;
        for (mdRolesActions->First(); !mdRolesActions->Eof(); mdRolesActions->Next(), ++row) {
            // The old key is read before the row is changed, since the children are found by it.
            // For an action with key 57 and new key N, the state goes under N, the fields and
            // conditions move from 57 to N, and then the action itself becomes N.
            const QString oldId = TextOf(*mdRolesActions, RoleActionID);
            const double newKey = TChangesTracer::GetNewID();
            const QString newId = QString::number(newKey, 'f', 0);
            // Matched by position: the states were read in this same row order before the save.
            if (row < states.size() && !states[row].isEmpty())
                FConditionStates.Store(newKey, states[row]);
            TdmMain::SetFieldWhere(*mdRolesActionsFields, RoleActionID, newId, RoleActionID, oldId);
            TdmMain::SetFieldWhere(*mdAcceptActionConditions, RoleActionID, newId, RoleActionID, oldId);
            mdRolesActions->Edit();
            mdRolesActions->FieldByName(RoleActionID).SetAsString(newId);
            // The copy's actions are the new role's: left with the old
            // role's key they would be saved into the old role.
            if (TField *role = mdRolesActions->FindField(u"Role_ID"))
                role->Clear();
            mdRolesActions->Post();
        }
        // With an empty condition this reaches every row of the list. The copied children must not
        // carry the keys of the original's rows, or they would pass for those rows.
        TdmMain::SetFieldWhere(*mdRolesActionsFields, QStringLiteral("Role_Action_Field_ID"), QStringLiteral("0"),
                               QString(), QString());
        TdmMain::SetFieldWhere(*mdAcceptActionConditions, QStringLiteral("Accept_Action_Condition_ID"),
                               QStringLiteral("0"), QString(), QString());
    });
    // The walk left the last action current with the handlers off, while the
    // filter still shows the action current before it: moving on would take
    // that condition into the last action. Show the first action afresh.
    mdRolesActions->SetTag(0);
    // With the gate shut the move captures nothing. The gate is then opened by hand and the row
    // shown, without waiting for the timer.
    mdRolesActions->First();
    mdRolesActions->SetTag(ScrollGateOpen);
    mdRolesActionsAfterScroll(*mdRolesActions);
    edtROLE->SetText(QStringLiteral("Новая"));
}

// Leaving the list posts the row being edited, which also runs the checks tied to the post.
// SaveRole calls it directly, as the focus may still be in the list.
void TfrmRole::grdTablesExit(TComponent *)
{
    if (mdRolesActions->State() == dsEdit || mdRolesActions->State() == dsInsert)
        mdRolesActions->Post();
}

// Checks only the actions added by btnAddTableClick; those read from the server or added by
// AddTables are passed over. At the first incomplete one it makes the row current, says what is
// missing and stops the save.
bool TfrmRole::AddedActionsChosen()
{
    const TField &idField = mdRolesActions->FieldByName(RoleActionID);
    const TField &tableField = mdRolesActions->FieldByName(u"Table_ID");
    const TField &typeField = mdRolesActions->FieldByName(u"Action_Type_ID");
    for (int row = 0; row < mdRolesActions->RecordCount(); ++row) {
        if (!FAddedActions.count(mdRolesActions->RowValue(row, idField).toDouble()))
            continue;
        const QString refusal = UnchosenActionRefusal(!mdRolesActions->RowValue(row, tableField).isNull(),
                                                      !mdRolesActions->RowValue(row, typeField).isNull());
        if (refusal.isEmpty())
            continue;
        // Rows are counted from 0 and record numbers from 1, so row 0 becomes record 1.
        mdRolesActions->SetRecNo(row + 1);
        grdTables->SetFocus();
        UiPort().MessageBox(refusal, QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void TfrmRole::btnAddTableClick(TComponent *)
{
    WithControlsDisabled({mdRolesActions}, [&] {
        mdRolesActions->Append();
        mdRolesActions->Post();
        // An empty row is allowed for now; its key is noted so that SaveRole refuses it until a
        // table and a type are chosen.
        FAddedActions.insert(FloatOf(*mdRolesActions, RoleActionID));
    });
    grdTables->SetFocus();
    // Back and forth, so that the scroll handlers see the new row.
    mdRolesActions->Prior();
    mdRolesActions->Next();
}

// Adds an action for each table that has none yet, whatever type the existing action is of. The
// list {5, 7, 5} adds one row for 5 and one for 7, because the second 5 finds the row just added.
void TfrmRole::AddTables(const std::vector<double> &tableIds)
{
    for (const double tableId : tableIds) {
        if (mdRolesActions->Locate(QStringLiteral("Table_ID"), tableId))
            continue;
        mdRolesActions->Append();
        mdRolesActions->FieldByName(u"Table_ID").SetAsFloat(tableId);
        mdRolesActions->Post();
    }
}

// Lets the person pick several tables into a temporary list and copies out the keys. A cancelled
// choice adds nothing.
void TfrmRole::btnAddTablesClick(TComponent *)
{
    TMinder *minder = FindMinder();
    if (!minder)
        return;
    TdxMemData chosen;
    chosen.CreateField(QStringLiteral("Table_ID"), ftFloat);
    chosen.CreateField(QStringLiteral("Table"), ftWideString, 100);
    chosen.Open();
    TSelectRecordArgs args;
    args.OwnerForm = this;
    args.TargetDataSet = &chosen;
    args.TargetKeyField = QStringLiteral("Table_ID");
    args.Buttons = {sbkExportToExcel, sbkRefresh};
    args.TableID = GetTableIDByName(QStringLiteral("Tables"));
    if (!minder->SelectFromList(args))
        return;
    std::vector<double> tables;
    for (chosen.First(); !chosen.Eof(); chosen.Next())
        tables.push_back(FloatOf(chosen, QStringLiteral("Table_ID")));
    AddTables(tables);
}

// The current row must belong to the current action. Otherwise it would delete a row that is not
// shown under this action, so it beeps and leaves the list alone.
void TfrmRole::DeleteCurrentRow(TdxMemData &rows)
{
    if (rows.IsEmpty() || FloatOf(rows, RoleActionID) != CurrentActionID()) {
        UiPort().Beep();
        return;
    }
    rows.Delete();
}

void TfrmRole::btnDelTableClick(TComponent *)
{
    if (mdRolesActions->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    // An action goes with its fields and conditions: the person says so
    // first, told which one, as every other deletion of the program asks.
    const int row = mdRolesActions->CurrentRow();
    const auto shown = [&](int column) {
        TcxGridDBColumn *each = TablesView->Columns(column);
        const TField *field = mdRolesActions->FindField(each->FieldName());
        return field ? each->DisplayText(mdRolesActions->RowValue(row, *field), field, row) : QString();
    };
    if (UiPort().MessageBox(QStringLiteral("Удалить право «%1» на таблицу «%2»?").arg(shown(0), shown(1)),
                            QStringLiteral("Удаление права"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    // The deletion moves the list to another row, and with the controls off the editors, which
    // still show the deleted action, are not captured into it. The next line then shows the new
    // current action.
    WithControlsDisabled({mdRolesActions}, [&] { mdRolesActions->Delete(); });
    mdRolesActionsAfterScroll(*mdRolesActions);
}

void TfrmRole::DeleteActionFields(double roleActionId)
{
    TdmMain::DeleteRowsWhere(*mdRolesActionsFields, RoleActionID, QString::number(roleActionId, 'f', 0), false);
}

void TfrmRole::mdRolesActionsBeforeDelete(TdxMemData &)
{
    // Runs while the action is still the current row, as its key is not available once the row is
    // gone.
    DeleteActionFields(CurrentActionID());
}

// Whether an action may name fields depends on its table and type. When a change to either rules
// them out, its field rows go with the post, so that none are saved for an action that has no use
// for them.
void TfrmRole::mdRolesActionsBeforePost(TdxMemData &)
{
    if (!ActionKeepsFields(FloatOf(*mdRolesActions, QStringLiteral("Table_ID")),
                           FloatOf(*mdRolesActions, QStringLiteral("Action_Type_ID"))))
        DeleteActionFields(FloatOf(*mdRolesActions, RoleActionID));
}

// CaptureCurrentAction also posts the row, to store the SQL. The comparison with FFieldsTableID
// lets such a post through without touching the filter; only a changed table clears it and loads
// the new fields.
void TfrmRole::mdRolesActionsAfterPost(TdxMemData &)
{
    // A table chosen for an action offers its fields at once, in the
    // conditions' and the fields' lists and in the filter, as they are
    // offered for an action opened; not only once the role is saved.
    if (mdRolesActions->Tag() != ScrollGateOpen || !isVisible() || mdRolesActions->ControlsDisabled()
        || mdRolesActions->IsEmpty()
        || FloatOf(*mdRolesActions, QStringLiteral("Table_ID")) == FFieldsTableID)
        return;
    const TProgramWrites shown(Tracer());
    // A filter on another table's fields means nothing for this one.
    dbFilter->Clear();
    FillActionFields();
}

void TfrmRole::N1Click(TComponent *)
{
    try {
        // With no action in the list the insert handler aborts, which arrives here as an EAbort
        // and is no error to report. The new row gets its action's key from the AfterInsert
        // handler.
        mdRolesActionsFields->Append();
    } catch (const EAbort &) {
        return; // a role without actions takes no rows
    }
    mdRolesActionsFields->Post();
    grdFields->SetFocus();
}

// Adds the table's remaining fields to the current action. If the table offers 11, 12 and 13 and
// the action already has 12, rows are made for 11 and 13; a second click adds nothing.
void TfrmRole::N2Click(TComponent *)
{
    const double actionId = CurrentActionID();
    for (TmpFields->First(); !TmpFields->Eof(); TmpFields->Next()) {
        const double fieldId = FloatOf(*TmpFields, QStringLiteral("Table_Field_ID"));
        if (mdRolesActionsFields->Locate(QStringLiteral("Role_Action_ID;Table_Field_ID"),
                                         QVariantList{actionId, fieldId}))
            continue;
        mdRolesActionsFields->Append();
        // Written here as well, so that the row does not depend on the AfterInsert handler, which
        // sets the key only while the form is visible.
        mdRolesActionsFields->FieldByName(RoleActionID).SetAsFloat(actionId);
        mdRolesActionsFields->FieldByName(u"Table_Field_ID").SetAsFloat(fieldId);
        mdRolesActionsFields->Post();
    }
}

void TfrmRole::pnlDeleteFieldClick(TComponent *)
{
    DeleteCurrentRow(*mdRolesActionsFields);
}

void TfrmRole::btnAddConditionClick(TComponent *)
{
    try {
        // Aborted by the same insert handler as in N1Click when the role has no actions; the catch
        // keeps the click quiet.
        mdAcceptActionConditions->Append();
    } catch (const EAbort &) {
        return; // a role without actions takes no rows
    }
    mdAcceptActionConditions->Post();
    grdConditions->SetFocus();
}

void TfrmRole::btnDelConditionClick(TComponent *)
{
    DeleteCurrentRow(*mdAcceptActionConditions);
}

void TfrmRole::mdRolesActionsFieldsBeforeInsert(TdxMemData &)
{
    // Stops the insert by throwing EAbort. Code that appends to either child list must expect it
    // when there may be no action.
    if (mdRolesActions->IsEmpty())
        Abort();
}

void TfrmRole::mdRolesActionsFieldsAfterInsert(TdxMemData &rows)
{
    // A hidden form does not stamp the rows, so code that inserts before the form is shown has to
    // supply the action's key itself.
    if (isVisible())
        rows.FieldByName(RoleActionID).SetAsFloat(CurrentActionID());
}

void TfrmRole::mdRolesActionsFieldsFilterRecord(TdxMemData &rows, bool &accept)
{
    // Accepts the rows of the current action alone. The answer depends on where the action list
    // stands, so it changes when that list moves, though the child rows themselves do not.
    accept = !mdRolesActions->IsEmpty() && FloatOf(rows, RoleActionID) == CurrentActionID();
}

void TfrmRole::mdAcceptActionConditionsFilterRecord(TdxMemData &rows, bool &accept)
{
    mdRolesActionsFieldsFilterRecord(rows, accept);
}

void TfrmRole::btnRefreshClick(TComponent *)
{
    // Shows the SQL that the filter stands for at present. It is only a view: neither the SQL
    // editor nor the action's row is changed, and CaptureCurrentAction reads the filter itself.
    mFilterText->SetText(FilterTextToSql(dbFilter->FilterText()));
}

} // namespace vorn
