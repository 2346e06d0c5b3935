// The life of a minder and its record form: making the minder, opening a
// record, building or adopting its form, hooking the form and closing it.
#include "Minder.h"

#include "CellEditor.h"
#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "CodePage.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "FormCreator.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "InputHoldBack.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "PopupClickHandler.h"
#include "RecordPreview.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SystemTriggerCommands.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("TMinder");
const QString NoRightsMessage = QStringLiteral("Нет прав на выполнение данного действия");
const QString RecordKeyField = QStringLiteral("ddTableIDPrimaryKeyValue");
const QString ReadOnlyNoticeName = QStringLiteral("lblReadOnly");

// What a read-only record form says on its bar, so that nobody takes the
// grey editors for a fault.
QString ReadOnlyNotice(TReadOnlyReason reason)
{
    switch (reason) {
    case TReadOnlyReason::NoEditRight:
        return QStringLiteral("Только просмотр: нет права на изменение");
    case TReadOnlyReason::NoRecordRight:
        return QStringLiteral("Только просмотр: нет права на изменение этой записи");
    case TReadOnlyReason::Server:
        return QStringLiteral("Только просмотр: сервер не даёт изменять эту запись");
    case TReadOnlyReason::ParentReadOnly:
        return QStringLiteral(
            "Только просмотр: запись, к которой относится строка, открыта только для просмотра");
    case TReadOnlyReason::UnsavedRow:
        return QStringLiteral(
            "Только просмотр: строка ещё не сохранена, её можно изменить после сохранения записи");
    case TReadOnlyReason::GoneRow:
        return QStringLiteral("Только просмотр: строку удалили, пока запись была открыта; удалите её из "
                              "формы, чтобы сохранить запись");
    case TReadOnlyReason::Asked:
    case TReadOnlyReason::None:
        break;
    }
    return QStringLiteral("Только просмотр");
}

TdxMemData *ModuleTable(TComponent *module, const QString &name)
{
    return module ? module->FindComponent<TdxMemData>(name) : nullptr;
}

bool IsRecordDataSet(const TdxMemData *dataSet)
{
    return dataSet && dataSet->FindField(RecordKeyField);
}

// The box of the limitations of opening a record: texts by message key.
void LimitationBox(const char *textKey)
{
    UiPort().MessageBox(GetLangText(QLatin1String(textKey), 0), GetLangText(QStringLiteral("limitation"), 0),
                        MB_OK | MB_ICONERROR);
}

// A row of a data set as the packet of a record, read where it stands: the
// data sets handed in are shown in grids, whose current row must not move.
void RowToPacket(const TdxMemData &source, int row, QByteArray &packet)
{
    TdxMemData one;
    one.CreateFieldsFromDataSet(source);
    one.Open();
    one.Append();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField &field = source.Fields(i);
        if (field.IsComputed() || &field == source.RecIdField() || source.RowIsNull(row, field))
            continue;
        if (TField *target = one.FindField(field.FieldName()))
            target->SetValue(source.RowValue(row, field));
    }
    one.Post();
    RecordToPacket(one, &packet, nullptr);
}

// The row of a record data set holding the packet of the table's record.
int RecordDataSetRow(const TdxMemData &records, double tableId, double key)
{
    const TField *table = records.FindField(u"ddTableID");
    const TField *recordKey = records.FindField(RecordKeyField);
    if (!table || !recordKey)
        return -1;
    for (int row = 0; row < records.RowCount(); ++row)
        if (records.RowNumber(row, *table) == tableId && records.RowNumber(row, *recordKey) == key)
            return row;
    return -1;
}

// The first row whose field holds the key; -1 when none or no such field.
int RowOfKey(const TdxMemData &dataSet, const QString &keyField, double key)
{
    const TField *field = keyField.isEmpty() ? nullptr : dataSet.FindField(keyField);
    return field ? dataSet.FindRowByKey(*field, key) : -1;
}

// Every minder alive, so that the open forms can be reached when the
// program must end at once. Only the main thread makes and frees minders.
std::vector<TMinder *> &LiveMinders()
{
    static std::vector<TMinder *> minders;
    return minders;
}

} // namespace

// ---- structure and lifecycle ----

TMinder::TMinder(TComponent *owner, std::shared_ptr<TEnvironment> environment)
    : TMinderBase(dynamic_cast<TMinderBase *>(owner), std::move(environment))
{
    if (owner && !ParentMinder() && dynamic_cast<TForm *>(owner))
        Caller.OwnerForm = owner;
    WireHandlers();
    LiveMinders().push_back(this);
}

TMinder::~TMinder()
{
    std::erase(LiveMinders(), this);
    if (!Opening.Embedded && WindowsPanelManager)
        if (auto *form = dynamic_cast<TForm *>(Form))
            WindowsPanelManager->RemoveForm(form);
    // The form goes with the minder: its controls keep the tracer's
    // handlers, which do nothing once the tracer is gone.
    if (Helpers.Tracer)
        try {
            Helpers.Tracer->StopTracing(true);
        } catch (const std::exception &error) {
            WriteLog(LogSource, QStringLiteral("~TMinder: ") + QString::fromUtf8(error.what()), llError);
        }
    // The list windows and the dynamic links are stopped and freed here
    // once the engine has them.
}

namespace {

// Whether a form whose close was asked for is still open: its close said
// so, and it still stands in the bar of open forms or is shown. A form that
// "Да" saved and closed from inside its close has left the bar; one that
// stays may be hidden behind a sub-form that asked first.
bool StayedOpen(bool closed, const QPointer<TForm> &form)
{
    if (closed || !form)
        return false;
    for (int i = 0; WindowsPanelManager && i < WindowsPanelManager->GetCount(); ++i)
        if (TWindowsPanelManagerButton *entry = WindowsPanelManager->GetEntry(i);
            entry && entry->Form == form)
            return true;
    return !form->isHidden();
}

} // namespace

bool TMinder::CloseChildForms(int action)
{
    // A child's closing may free other children: walk a copy and skip
    // those gone meanwhile.
    const std::vector<TMinderBase *> children = Children();
    for (TMinderBase *entry : children) {
        const auto &now = Children();
        if (std::find(now.begin(), now.end(), entry) == now.end())
            continue;
        auto *child = dynamic_cast<TMinder *>(entry);
        if (!child || !child->Form || child->Form->ClassName() == QLatin1String("TPanel"))
            continue;
        try {
            if (WindowsPanelManager)
                if (auto *form = dynamic_cast<TForm *>(child->Form))
                    WindowsPanelManager->ActivateForm(form);
            if (!child->ActionsIsDone(action))
                return false;
        } catch (const std::exception &error) {
            WriteLog(LogSource, QStringLiteral("CloseChildForms: ") + QString::fromUtf8(error.what()),
                     llError);
        }
    }
    if (!Opening.Embedded && WindowsPanelManager)
        if (auto *form = dynamic_cast<TForm *>(Form))
            WindowsPanelManager->ActivateForm(form);
    return true;
}

bool TMinder::CloseRecordForms(double tableId, double key)
{
    // Closing one form may free others: the walk takes a copy and looks
    // each one up again.
    for (TMinder *minder : std::vector<TMinder *>(LiveMinders())) {
        if (std::find(LiveMinders().begin(), LiveMinders().end(), minder) == LiveMinders().end())
            continue;
        auto *form = dynamic_cast<TForm *>(minder->Form);
        if (!form || minder->Opening.Embedded || minder->Record.TableID != tableId
            || minder->Record.RecordKey != key || key <= 0)
            continue;
        // Shown first, so that the person sees which form asks; its close
        // asks about typed changes as its cross does.
        const QPointer<TForm> shown(form);
        if (WindowsPanelManager)
            WindowsPanelManager->ActivateForm(form);
        if (StayedOpen(form->Close(), shown))
            return false;
    }
    return true;
}

bool TMinder::ActionsIsDone(int action)
{
    SaveGridLayouts();
    if (!CloseChildForms(action))
        return false;
    const QString source = QStringLiteral("ActionsIsDone");
    if (action == arCancel) {
        WriteLog(source, QStringLiteral("arCancel:((TForm*)CreatedForm)->Close()"), llInfo);
        // "Отмена" to the form's question keeps it, and so its parent, which
        // a deletion or the program's end then keeps too; "Да" may save and
        // close it from inside the close, which Close() answers as kept.
        if (auto *form = dynamic_cast<TForm *>(Form)) {
            const QPointer<TForm> shown(form);
            if (StayedOpen(form->Close(), shown))
                return false;
        }
        return true;
    }
    if (action != arOK)
        return false;
    Operation.SaveInProgress = true;
    struct TSaveOver {
        TMinder *Minder;
        ~TSaveOver() { Minder->Operation.SaveInProgress = false; }
    };
    bool saved = false;
    {
        TSaveOver over{this};
        saved = Save();
        if (!saved)
            return false;
        SetChangedMark(false);
        WriteLog(source, QStringLiteral("ReloadDirectory"), llInfo);
        ReloadDirectory();
    }
    auto *form = dynamic_cast<TForm *>(Form);
    if (Operation.CloseAfterSave && !Opening.Embedded) {
        WriteLog(source, QStringLiteral("arOK:((TForm*)CreatedForm)->Close()"), llInfo);
        if (form)
            form->Close();
    } else if (!Operation.CloseAfterSave && !Opening.Embedded && !Record.WorkOnlyWithDataSet
               && !Operation.NewAfterSave) {
        WriteLog(source, QStringLiteral("arOK:((TForm*)CreatedForm)->Close()"), llInfo);
        const TTableInfo *table = GetTableInfo(Record.TableID);
        if (form && !(table && table->Virtual_Bool)) {
            // The form goes with this minder: what the new one needs is
            // taken first, and nothing of this minder is touched after.
            TOpenTableArgs args;
            args.SelectorOption = Opening.SelectorOption;
            args.TableID = Record.TableID;
            args.RecordKey = Record.RecordKey;
            args.ReadOnlyMode = ReadOnlyMode;
            args.Container = form->Parent();
            args.DataModule = Module.DataModule;
            args.ParentDataSet = Record.ParentDataSet;
            args.StyleSheet = Module.StyleSheet;
            args.FormColors = Module.FormColors;
            args.ReturnKey = Caller.ReturnIntoID;
            args.CallingEdit = Caller.CallingEdit;
            const QStringList readOnlyFields = Record.ReadOnlyFields;
            const QStringList hiddenFields = Record.HiddenFields;
            args.ReadOnlyFields = &readOnlyFields;
            args.HiddenFields = &hiddenFields;
            args.ChildRecordMode = Record.WorkOnlyWithDataSet;
            // A record data set of this minder's own goes with it.
            args.RecordDataSet = Record.OwnsRecordDataSet ? nullptr : Record.DynamicDataSet;
            args.Embedded = Opening.Embedded;
            args.KeepSavedRecord = Opening.KeepSavedRecord;
            const QString context = ContextText();
            form->Close();
            if (HasUiPort())
                UiPort().ProcessMessages();
            TMinderHandle reopened(new TMinder());
            reopened->SetContextText(context);
            dynamic_cast<TMinder &>(*reopened).OpenTable(args);
        }
    }
    return saved;
}

void TMinder::FormClose(TComponent *sender, TCloseAction &action)
{
    // A value still typed into a list's cell is a change to ask about; one
    // its column refuses keeps the form open with it.
    if (!PostCellEditors(dynamic_cast<QWidget *>(sender))) {
        action = caNone;
        return;
    }
    if (!CloseChildForms(arCancel)) {
        action = caNone;
        return;
    }
    const bool ownClose = bool(Saved.SavedFormClose);
    if (ownClose) {
        Saved.SavedFormClose(sender, action);
        if (action == caNone)
            return;
    }
    const auto activateParent = [this] {
        if (TMinder *parent = Parent(); parent && WindowsPanelManager)
            if (auto *form = dynamic_cast<TForm *>(parent->Form))
                WindowsPanelManager->ActivateForm(form);
    };
    auto *save = Form ? Form->FindComponent<TControl>(QStringLiteral("btnSave")) : nullptr;
    if (ReadOnlyMode != 1 && ChangedMark() && (!save || (save->Enabled() && save->Visible()))) {
        const int answer = UiPort().MessageBox(GetLangText(QStringLiteral("data_changed_can_save"), 0),
                                               GetLangText(QStringLiteral("attention"), 0),
                                               MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL || answer == 0) {
            action = caNone;
            return;
        }
        if (answer == IDYES) {
            // The save button saves and closes as the table says; the form
            // stays until then.
            action = caNone;
            if (save)
                save->Click();
            else
                ActionsIsDone(arOK);
            activateParent();
            return;
        }
        SetChangedMark(false);
        for (TMinderBase *child : Children())
            if (auto *minder = dynamic_cast<TMinder *>(child))
                minder->SetChangedMark(false);
    }
    if (!ownClose)
        action = Operation.SaveInProgress ? caNone : caFree;
    // A form that goes gives its controls their own handlers back.
    if (Helpers.Tracer && (action == caFree || action == caHide))
        Helpers.Tracer->StopTracing(false);
    activateParent();
}

bool TMinder::PanelCloseQuery()
{
    if (Opening.Embedded)
        return true;
    auto *form = dynamic_cast<TForm *>(Form);
    const bool changed = ChangedMark();
    TCloseAction action = caFree;
    if (form && form->OnClose)
        form->OnClose(form, action);
    if (action == caFree || action == caHide)
        return true;
    // "Yes" to the question saved the record, which keeps the form open or
    // closes it as its table says: with nothing left to lose it goes with
    // the others, and the program's end goes on.
    return changed && !ChangedMark() && !Operation.SaveInProgress;
}

bool TMinder::ChangedMark() const
{
    // Keys and clicks mark a form; only a value that differs from what was
    // read makes it one to ask about.
    if (FChanged || (Helpers.Tracer && Helpers.Tracer->IsChanged() && Helpers.Tracer->DiffersFromRead()))
        return true;
    // Text typed into an editor that still holds it differs from what was
    // read, though no value has taken it yet.
    if (Form && Helpers.Tracer && Helpers.Tracer->IsChanged())
        for (TComponent *component : Form->Components())
            if (auto *edit = dynamic_cast<TcxCustomEdit *>(component);
                edit && edit->EditModified() && !edit->TypedTextRefused())
                return true;
    for (TMinderBase *child : Children())
        if (auto *minder = dynamic_cast<TMinder *>(child); minder && minder->ChangedMark())
            return true;
    return false;
}

void TMinder::SetChangedMark(bool changed)
{
    FChanged = changed;
    if (Helpers.Tracer)
        Helpers.Tracer->SetChanged(changed);
}

// ---- the handlers the minder hands to its windows ----

void TMinder::WireHandlers()
{
    Helpers.Handlers.OnUserButtonClick = [this](const TSystemTrigger &trigger) {
        AddTriggerForExecute(trigger);
    };
    Helpers.Handlers.OnHideChildGrids = [this](TComponent *sender) { HideChildGrids(sender); };
    Helpers.Handlers.OnLoadChildGrid = [this](TdxMemData &listDataSet) { LoadChildGrid(listDataSet); };
    Helpers.Handlers.OnEditKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
        EditKeyDown(sender, key, shift);
    };
    Helpers.Handlers.OnSearchFormKeyDown = SearchFormKeyHandler();
    Helpers.Handlers.OnLookupButtonClick = [this](TComponent *sender) { LinkEditExit(sender); };
    Helpers.Handlers.OpenSelectors = [this]() -> const std::vector<std::unique_ptr<TSelector>> & {
        return Helpers.Selectors;
    };
}

void TMinder::WireListHandlers()
{
    Helpers.Handlers.OnOpenRecord = [this](TComponent *sender) { OpenGridRecord(sender); };
    Helpers.Handlers.OnNewRecord = [this](TComponent *sender) { NewGridRecord(sender); };
    Helpers.Handlers.OnDeleteRecords = [this](TComponent *sender) { DeleteGridRecords(sender); };
    Helpers.Handlers.OnFileButtonClick = [this](TComponent *sender, int index) {
        FileButtonClick(sender, index);
    };
    Helpers.Handlers.OnExportToExcel = [this](TComponent *sender) { ExportGridToExcel(sender); };
    Helpers.Handlers.OnPrint = [this](TComponent *sender) { ButtonClick(sender); };
}

// ---- manual parameters, context values and links ----

void TMinder::AddManualParameter(const QString &name, int typeCode, const QVariant &value)
{
    Record.ManualParameters.push_back({name, value, typeCode});
}

void TMinder::PutContextValues(TPacker *packet, TdxMemData *dataSet, const QString &prefix)
{
    if (packet)
        packet->AddString(prefix + QStringLiteral("CONTEXT_VALUE"), FContextText);
    for (const TManualParameter &parameter : Record.ManualParameters) {
        TField *field = dataSet ? dataSet->FindField(parameter.Name) : nullptr;
        const QString name = prefix + parameter.Name;
        switch (parameter.TypeCode) {
        case 1:
        case 2:
            if (packet)
                packet->AddString(name, parameter.Value.toString());
            if (field)
                field->SetAsString(parameter.Value.toString());
            break;
        case 3:
        case 4:
            if (packet)
                packet->AddDateTime(name, parameter.Value.toDouble());
            if (field)
                field->SetAsDateTime(parameter.Value.toDouble());
            break;
        case 5:
            if (packet)
                packet->AddInteger(name, parameter.Value.toInt());
            if (field)
                field->SetAsInteger(parameter.Value.toInt());
            break;
        case 6:
            if (packet)
                packet->AddDouble(name, parameter.Value.toDouble());
            if (field)
                field->SetAsFloat(parameter.Value.toDouble());
            break;
        case 7:
            if (packet)
                packet->AddInteger(name, parameter.Value.toBool() ? 1 : 0);
            if (field)
                field->SetAsBoolean(parameter.Value.toBool());
            break;
        default:
            break;
        }
    }
}

void TMinder::ClearButtonEditLinks()
{
    ButtonEditLinks.clear();
}

// ---- opening a record ----

void TMinder::LookUpDataModule(TComponent *dataModule)
{
    Module.DataModule = dataModule;
    Module.FieldsDataSet = ModuleTable(dataModule, QStringLiteral("mddirTABLES_FIELDS"));
    Module.TablesDataSet = ModuleTable(dataModule, QStringLiteral("mddirTABLES"));
    Module.ReferencesDataSet = ModuleTable(dataModule, QStringLiteral("mddirTABLES_REFERENCES"));
    Module.PreviewFieldsDataSet = ModuleTable(dataModule, QStringLiteral("mdRECORD_PREVIEW_FIELDS"));
    Module.HistoryTablesDataSet = ModuleTable(dataModule, QStringLiteral("mdHISTORY_TABLES"));
    Module.FieldGroupsDataSet = ModuleTable(dataModule, QStringLiteral("mddirTABLES_FIELDS_GROUPS"));
    Module.StyleController =
        dataModule ? dataModule->FindComponent<TcxEditStyleController>(QStringLiteral("sc")) : nullptr;
    Module.ButtonImages =
        dataModule ? dataModule->FindComponent<TImageList>(QStringLiteral("ButtonImages")) : nullptr;
}

void TMinder::TakeRecordDataSet(const TOpenTableArgs &args, bool parentFromRecordDataSet)
{
    TdxMemData *parent = args.ParentDataSet;
    if (args.RecordDataSet) {
        Record.DynamicDataSet = args.RecordDataSet;
        if (!parent && parentFromRecordDataSet)
            parent = args.RecordDataSet;
    } else if (IsRecordDataSet(parent)) {
        Record.DynamicDataSet = parent;
    } else {
        CreateRecordDataSet();
        Record.OwnsRecordDataSet = true;
    }
    Record.RecordDataSetGiven = args.RecordDataSet || IsRecordDataSet(parent);
    Record.ParentIsRecordDataSet = IsRecordDataSet(parent);
    Record.ParentDataSet = parent;
    Record.ParentDataSetGiven = parent != nullptr;
}

void TMinder::NewRecordPacket(const QByteArray &text)
{
    Record.RecordPacket.reset();
    Record.RecordPacketText = text;
    Record.RecordPacket = std::make_unique<TPacker>(&Record.RecordPacketText);
    Record.RecordPacket->AutoUpdate = false;
    PutContextValues(Record.RecordPacket.get(), nullptr, QString());
}

TdxMemData *TMinder::CreateRecordDataSet()
{
    if (Record.DynamicDataSet)
        return Record.DynamicDataSet;
    auto *records = new TdxMemData(this);
    for (const char *name :
         {"ddTableID", "ddTableIDPrimaryKeyValue", "ddTableIDNewPrimaryKeyValue", "AddedByMinder"})
        records->CreateField(QLatin1String(name), ftFloat);
    records->CreateField(QStringLiteral("ddData"), ftBlob);
    records->Open();
    Record.DynamicDataSet = records;
    return records;
}

bool TMinder::ComputeRights(bool onlyWhenUnset)
{
    TdxMemData *roleActions = ModuleTable(Module.DataModule, QStringLiteral("mdUserRolesActions"));
    TdxMemData *conditions = ModuleTable(Module.DataModule, QStringLiteral("mdUserAcceptActionConditions"));
    TdxMemData *fieldRights = ModuleTable(Module.DataModule, QStringLiteral("mdUserRolesActionsFields"));
    if (onlyWhenUnset) {
        if (Rights.AllowedActions.Contains(atView) || Rights.AllowedActions.Contains(atInsert)
            || Rights.AllowedActions.Contains(atUpdate))
            return true;
        if (Record.RecordKey > 0) {
            bool accepted = false;
            if (roleActions && conditions) {
                const TConnectionInformation *session = nullptr;
                if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
                    session = store->GetSessionRecord();
                accepted = IsActionAcceptedForRecord(Record.RecordPacket.get(), *roleActions, *conditions,
                                                     Record.TableID, session ? session->UserID : 0,
                                                     session ? session->BranchID : 0);
            }
            if (!accepted)
                MakeReadOnly(TReadOnlyReason::NoRecordRight);
        }
    }
    // Without the user's rights nothing is allowed.
    Rights.AllowedActions.Clear();
    if (roleActions)
        GetAllowedActions(Rights.AllowedActions, *roleActions, Record.TableID);
    if (ReadOnlyMode != 1 && Record.RecordKey > 0 && !Rights.AllowedActions.Contains(atUpdate)
        && !(onlyWhenUnset && Rights.AllowedActions.Contains(atView)))
        MakeReadOnly(TReadOnlyReason::NoEditRight);
    // Without the right to edit the table at all, a record's own conditions
    // are not why it is read-only.
    if (ReadOnlyMode == 1 && Rights.ReadOnlyReason == TReadOnlyReason::NoRecordRight
        && !Rights.AllowedActions.Contains(atUpdate))
        Rights.ReadOnlyReason = TReadOnlyReason::NoEditRight;
    // A key below 0 is a new record when the record is opened, and one to
    // edit when a packet of its own comes to the form.
    const bool existing = onlyWhenUnset ? Record.RecordKey != 0 : Record.RecordKey > 0;
    const int action = ReadOnlyMode == 1 ? atView : existing ? atUpdate : atInsert;
    if (!roleActions
        || !GetActionRights(action, *roleActions, fieldRights, Record.TableID, &Rights.ActionFields)) {
        UiPort().ShowMessage(NoRightsMessage);
        return false;
    }
    return true;
}

void TMinder::OpenTable(const TOpenTableArgs &args)
{
    if (args.ReadOnlyFields)
        Record.ReadOnlyFields = *args.ReadOnlyFields;
    if (args.HiddenFields)
        Record.HiddenFields = *args.HiddenFields;
    Opening.KeepSavedRecord = args.KeepSavedRecord;
    Record.ParentIsRecordDataSet = false;
    Record.WorkOnlyWithDataSet = args.ChildRecordMode;
    const double key = args.RecordKey;
    if (key == 0 && Record.WorkOnlyWithDataSet && !args.ParentDataSet) {
        LimitationBox("no_db_table");
        return;
    }
    TakeRecordDataSet(args, true);
    if (args.Embedded && !args.Container) {
        LimitationBox("cant_create_with_no_parent");
        return;
    }
    ClearButtonEditLinks();
    ReadOnlyMode = args.ReadOnlyMode;
    Rights.ReadOnlyReason = ReadOnlyMode == 1 ? Rights.AskedReason : TReadOnlyReason::None;
    Caller.ReturnIntoID = args.ReturnKey;
    Caller.CallingEdit = args.CallingEdit;
    Record.RecordKey = key;
    LookUpDataModule(args.DataModule);
    Opening.SelectorOption = args.SelectorOption;
    Module.StyleSheet = args.StyleSheet;
    Module.FormColors = args.FormColors;

    double tableId = args.TableID;
    QString tableName = args.TableName;
    if (tableId == 0 && !tableName.isEmpty())
        tableId = GetTableIDByName(tableName);
    Record.TableID = tableId;
    const TTableInfo *table = GetTableInfo(tableId);
    if (table) {
        tableName = table->Table_Name;
    } else if (tableId > 0) {
        UiPort().ShowMessage(QStringLiteral("Не найдена таблица с идентификатором ")
                             + QString::number(qint64(tableId)));
        return;
    }
    const QString keyField = table ? table->Primary_Key_Field : QString();
    bool referenceBook = false;
    if (TdxMemData *directories = ModuleTable(Module.DataModule, QStringLiteral("mddirDIRECTORIES"));
        directories && table)
        referenceBook = RowOfKey(*directories, QStringLiteral("Table_ID"), tableId) >= 0;

    QByteArray record;
    bool toFetch = true;
    bool readFailed = false; // the server was asked for the record and did not answer
    if (table && Record.WorkOnlyWithDataSet) {
        if (const int row =
                Record.DynamicDataSet ? RecordDataSetRow(*Record.DynamicDataSet, tableId, key) : -1;
            row >= 0) {
            record = Record.DynamicDataSet->RowValue(row, Record.DynamicDataSet->FieldByName(u"ddData"))
                         .toByteArray();
            toFetch = false;
        }
        if (Record.ParentDataSet && !Record.ParentIsRecordDataSet && toFetch) {
            if (const int row = RowOfKey(*Record.ParentDataSet, keyField, key); row >= 0) {
                RowToPacket(*Record.ParentDataSet, row, record);
                toFetch = false;
            } else if (key <= 0) {
                TPacker packer(&record);
                packer.AddDouble(keyField, key);
            }
        }
    }
    if (table && key > 0) {
        // A cached reference book is read where it stands; a row it lacks
        // (a record added since it was loaded) is asked of the server, never
        // taken from another row.
        const TdxMemData *source = nullptr;
        int sourceRow = -1;
        TdxMemData fetched;
        if (referenceBook)
            if (TdxMemData *book =
                    ModuleTable(Module.DataModule, QStringLiteral("mddir") + tableName.toUpper())) {
                sourceRow = RowOfKey(*book, keyField, key);
                if (sourceRow >= 0)
                    source = book;
            }
        if (!source) {
            source = &fetched;
            if (toFetch) {
                TPacker request(&record);
                request.AutoUpdate = false;
                request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
                request.AddInteger(keyField + QStringLiteral("_Search_Type"), 0);
                request.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
                request.AddDouble(keyField + QStringLiteral("_Search_Value"), key);
                TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
                readFailed = !store || !store->GetTableData(request, fetched);
                sourceRow = fetched.IsEmpty() ? -1 : std::max(0, fetched.CurrentRow());
                if (sourceRow >= 0 && Module.PreviewFieldsDataSet) {
                    fetched.SetRecNo(sourceRow + 1);
                    Record.PreviewText =
                        GetRecordPreviewText(fetched, *Module.PreviewFieldsDataSet, tableId).simplified();
                }
            }
        }
        if (toFetch) {
            record.clear();
            if (sourceRow >= 0)
                RowToPacket(*source, sourceRow, record);
        }
    }
    NewRecordPacket(record);

    if (Record.RecordKey > 0 && table) {
        TdxMemData *roleActions = ModuleTable(Module.DataModule, QStringLiteral("mdUserRolesActions"));
        TdxMemData *conditions =
            ModuleTable(Module.DataModule, QStringLiteral("mdUserAcceptActionConditions"));
        // No row: the server did not give it. Where no condition of her
        // rights could hide a row of the table, the record is no longer
        // there (deleted since her list was read, or the key named a
        // record that is gone); otherwise her rights may be why.
        if (Record.RecordPacket->IsParameterEmpty(keyField)
            || Record.RecordPacket->GetDouble(keyField) <= 0) {
            if (!readFailed && roleActions && !RowsMayBeHidden(*roleActions, conditions, tableId))
                UiPort().ShowMessage(
                    QStringLiteral("Запись таблицы «%1» не найдена: её удалили.")
                        .arg(table->Table_Caption.isEmpty() ? tableName : table->Table_Caption));
            else
                UiPort().ShowMessage(NoRightsMessage);
            return;
        }
        const TConnectionInformation *session = nullptr;
        if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
            session = store->GetSessionRecord();
        if (!roleActions || !conditions
            || !IsActionAcceptedForRecord(Record.RecordPacket.get(), *roleActions, *conditions, tableId,
                                          session ? session->UserID : 0, session ? session->BranchID : 0))
            MakeReadOnly(TReadOnlyReason::NoRecordRight);
    }
    if (!ComputeRights(false))
        return;

    // A form class configured for the table is asked for as the form is
    // built (CreateTableForm), once.
    TOpenTableArgs build = args;
    build.TableName = tableName;
    build.TableID = tableId;
    build.ReadOnlyMode = ReadOnlyMode;
    CreateTableForm(build, Record.RecordPacketText);
}

// ---- building or adopting the form ----

void TMinder::CreateTableForm(const TOpenTableArgs &args, const QByteArray &packet)
{
    if (args.ReadOnlyFields)
        Record.ReadOnlyFields = *args.ReadOnlyFields;
    if (args.HiddenFields)
        Record.HiddenFields = *args.HiddenFields;
    Opening.KeepSavedRecord = args.KeepSavedRecord;
    Opening.Embedded = args.Embedded;
    Record.WorkOnlyWithDataSet = args.ChildRecordMode;
    TakeRecordDataSet(args, false);
    ClearButtonEditLinks();

    ReadOnlyMode = args.ReadOnlyMode;
    // OpenTable has said why already; a form opened with a packet of its
    // own was asked to be read-only by its opener.
    if (ReadOnlyMode != 1)
        Rights.ReadOnlyReason = TReadOnlyReason::None;
    else if (Rights.ReadOnlyReason == TReadOnlyReason::None)
        Rights.ReadOnlyReason = Rights.AskedReason;
    Caller.ReturnIntoID = args.ReturnKey;
    Caller.CallingEdit = args.CallingEdit;
    LookUpDataModule(args.DataModule);
    if (Record.ParentDataSet)
        Record.ParentDataSetIndex = FindAncestor(true)->GetDataSetIndex(Record.ParentDataSet);
    Opening.SelectorOption = args.SelectorOption;
    Module.StyleSheet = args.StyleSheet;
    Module.FormColors = args.FormColors;

    Record.TableID = args.TableID;
    if (Record.TableID == 0 && !args.TableName.isEmpty())
        Record.TableID = GetTableIDByName(args.TableName);
    const TTableInfo *table = GetTableInfo(Record.TableID);
    const QString tableName = table ? table->Table_Name : args.TableName;
    NewRecordPacket(packet);
    if (!Helpers.SowerReaper) {
        Helpers.SowerReaper = std::make_unique<TSowerReaper>(Module.DataModule, &ButtonEditLinks);
        Helpers.SowerReaper->LoadLookupByCondition = LoadLookupByCondition;
    }
    MakeTracer();

    if (Record.TableID <= 0) {
        Form = dynamic_cast<TControl *>(Owner());
        return;
    }
    if (!table) {
        UiPort().Beep();
        return;
    }
    const QString &keyField = table->Primary_Key_Field;
    if (!Record.RecordPacket->IsParameterEmpty(keyField))
        Record.RecordKey = Record.RecordPacket->GetDouble(keyField);
    if (Record.RecordKey <= 0 && Record.WorkOnlyWithDataSet && !Record.ParentDataSet) {
        LimitationBox("no_db_table");
        return;
    }
    const QString formKey = FormKey(tableName, Record.RecordKey);
    if (!Opening.Embedded && WindowsPanelManager
        && WindowsPanelManager->FindForm(QStringLiteral("TForm"), formKey, Record.RecordKey)) {
        WindowsPanelManager->FindAndActivateForm(QStringLiteral("TForm"), formKey, Record.RecordKey, true);
        return;
    }
    Opening.BuiltByFormCreator = false;
    if (!ComputeRights(true))
        return;
    if (!Opening.Embedded) {
        TTableFormRequest configured;
        configured.TableName = tableName;
        configured.ViewType = 2;
        configured.RecordDataSet = Record.ParentDataSet;
        configured.RecordKey = Record.RecordKey;
        configured.Params = AnsiToUnicode(*Record.RecordPacket->GetPacket());
        configured.Minder = this;
        configured.Host = args.Container;
        if (OpenTableForm(configured))
            return;
    }

    // A table described without one field of its own would give an empty,
    // untitled form nothing can be typed into: the person is told why.
    if (std::none_of(table->Fields.begin(), table->Fields.end(),
                     [](const TFldInfo &field) { return !field.Primary_Key_Bool; })) {
        UiPort().MessageBox(
            QStringLiteral("Форму записи таблицы «%1» построить нельзя: в описании таблицы нет ни "
                           "одного поля. Опишите поля таблицы в конструкторе таблиц.")
                .arg(table->Table_Caption.isEmpty() ? tableName : table->Table_Caption),
            GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONWARNING);
        return;
    }
    Opening.BuiltByFormCreator = true;
    TFormCreatorOptions builder;
    builder.DataModule = Module.DataModule;
    builder.FieldGroups = Module.FieldGroupsDataSet;
    builder.FormColors = Module.FormColors;
    builder.ButtonImages = Module.ButtonImages;
    builder.Minder = this;
    builder.GridStyleSheet = BandedGridStyleSheet(Module.DataModule);
    TFormCreator creator(builder);
    if (!Opening.Embedded)
        Caller.CreationContainer = args.Container;
    TEditorFormOptions editor;
    editor.ButtonsStyle = args.ButtonsStyle;
    editor.PlaceForm = [this](TForm &form) { EmbedForm(&form); };
    editor.ReadOnly = ReadOnlyMode == 1;
    editor.Container = Opening.Embedded ? args.Container : nullptr;
    editor.Owner = editor.Container;
    editor.HiddenFields = &Record.HiddenFields;
    editor.ReadOnlyFields = &Record.ReadOnlyFields;
    TControl *built = creator.CreateEditorForm(Record.TableID, editor);
    if (!built) {
        Caller.CreationContainer = nullptr;
        return;
    }
    Form = built;
    SetName(QStringLiteral("Minder"));
    built->InsertComponent(this);

    // A record form opened read-only (by the person's rights, by its opener)
    // stays so through the sowing of its own packet, which carries no
    // read-only entry and would read as an editable form.
    const bool openedReadOnly = ReadOnlyMode == 1;
    if (Opening.Embedded) {
        {
            TLogTimerScope timing(QStringLiteral("HookForm"));
            HookForm();
        }
        if (ReadOnlyMode == 1)
            SetFormReadOnly(true, args.Container);
    } else if (auto *form = dynamic_cast<TForm *>(built)) {
        form->SetName(formKey);
        form->SetCaption(FormCaption(tableName, form->Caption(), Record.RecordKey));
        form->SetParent(args.Container);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        bool hooked = false;
        {
            TLogTimerScope timing(QStringLiteral("HookForm"));
            hooked = HookForm();
        }
        if (openedReadOnly)
            ReadOnlyMode = 1;
        if (ReadOnlyMode == 1)
            SetFormReadOnly(true, form);
        if (!Operation.FormReleased) {
            form->Show();
            if (Caller.OwnerForm && Caller.OwnerForm != form->Owner())
                Caller.OwnerForm->InsertComponent(form);
            TControl *first = FocusFirstControl(form);
            Caller.CreationContainer = nullptr;
            // The bar gives a form it activates the focus it keeps for it.
            if (hooked && WindowsPanelManager) {
                WindowsPanelManager->SetActiveControl(form, first);
                WindowsPanelManager->FindAndActivateForm(QStringLiteral("TForm"), formKey, Record.RecordKey,
                                                         true);
            }
        }
    }
    Operation.NewAfterSave = table->New_After_Save_Bool;
    Operation.CloseAfterSave = !table->NOCLOSE_AFTER_SAVE_BOOL;
    Caller.CreationContainer = nullptr;
}

QString TMinder::FormKey(const QString &tableName, double recordKey) const
{
    QString key = QStringLiteral("frm") + tableName + FormatFloatGeneral(recordKey).replace(u'-', u'_');
    if (recordKey < 1)
        key += FContextText;
    return key;
}

QString TMinder::FormCaption(const QString &, const QString &caption, double recordKey) const
{
    // Two clients' forms would both say "Клиент" on their tabs.
    if (recordKey > 0 && !Record.PreviewText.isEmpty() && !caption.contains(Record.PreviewText))
        return caption + QStringLiteral(": ") + Record.PreviewText;
    if (caption.contains(FContextText, Qt::CaseInsensitive))
        return caption;
    if (recordKey < 1 && !FContextText.isEmpty())
        return caption + u'(' + FContextText + u')';
    return caption;
}

void TMinder::SetFormReadOnly(bool readOnly, TComponent *form)
{
    SetChildEditorsReadOnly(readOnly, form, nullptr);
    // A record that may only be looked at shows every editor as the fields a
    // person may not change show, so that none of them looks open to typing.
    if (readOnly && form && Module.FormColors)
        for (TComponent *component : form->Components())
            if (auto *edit = dynamic_cast<TcxCustomEdit *>(component);
                edit && !dynamic_cast<TcxCheckBox *>(edit))
                edit->SetReadOnlyColor(true, Module.FormColors->Color(1));
    for (const auto &link : ButtonEditLinks)
        if (TcxButtonEdit *edit = link->Edit)
            if (edit->Properties()->ButtonCount() > 0)
                edit->Properties()->Buttons(0)->SetVisible(!readOnly);
    if (auto *save = form ? form->FindComponent<TControl>(QStringLiteral("btnSave")) : nullptr)
        save->SetVisible(!readOnly);
    ShowReadOnlyNotice(readOnly, form);
}

void TMinder::MakeReadOnly(TReadOnlyReason reason)
{
    if (ReadOnlyMode != 1 || Rights.ReadOnlyReason == TReadOnlyReason::None)
        Rights.ReadOnlyReason = reason;
    ReadOnlyMode = 1;
}

void TMinder::ShowReadOnlyNotice(bool readOnly, TComponent *form)
{
    if (!form)
        return;
    auto *notice = form->FindComponent<TLabel>(ReadOnlyNoticeName);
    if (!readOnly) {
        if (notice)
            notice->SetVisible(false);
        return;
    }
    // The tool bar at the top, else the bar of OK and cancel at the bottom;
    // an embedded form has neither and says nothing of its own.
    auto *bar = form->FindComponent<TControl>(QStringLiteral("pnlToolBar"));
    const bool toolBar = bar != nullptr;
    if (!bar)
        bar = form->FindComponent<TControl>(QStringLiteral("pnlButtons"));
    if (!bar)
        return;
    if (!notice) {
        notice = new TLabel(form);
        notice->SetName(ReadOnlyNoticeName);
        notice->SetParent(bar);
    }
    // The record came read-only without a reason of the client's own: the
    // server's packet said so.
    const TReadOnlyReason reason =
        Rights.ReadOnlyReason == TReadOnlyReason::None ? TReadOnlyReason::Server : Rights.ReadOnlyReason;
    const QString text = ReadOnlyNotice(reason);
    notice->SetCaption(text);
    notice->SetHint(text);
    const int width = notice->fontMetrics().horizontalAdvance(text) + 4;
    const int height = notice->fontMetrics().height();
    if (toolBar) {
        // Right-aligned, before the close button's panel.
        auto *close = form->FindComponent<TControl>(QStringLiteral("pnlClose"));
        const int right = bar->Width() - (close ? close->Width() : 0) - 8;
        notice->SetBounds(std::max(0, right - width), (bar->Height() - height) / 2, width, height);
        SetAnchors(notice, akTop | akRight);
    } else {
        notice->SetBounds(8, (bar->Height() - height) / 2 + 2, width, height);
        SetAnchors(notice, akTop | akLeft);
    }
    notice->SetVisible(true);
}

// ---- hooking a form ----

bool TMinder::HookForm()
{
    TComponent *form = Owner();
    const double tableId = Record.TableID;
    if (tableId == 0)
        return true;
    Operation.Hooking = true;
    Operation.FormReleased = false;
    auto *control = dynamic_cast<TControl *>(form);
    // The person's input to a half-wired form would run handlers on it: it
    // reaches the form, in order, once the hook is over.
    TInputHoldBack input(control ? control->Widget() : nullptr);
    // A long form stays painted between the steps; the guard keeps the
    // person's input back until the hook is over.
    const auto pump = [] {
        if (HasUiPort())
            UiPort().ProcessMessages();
    };
    try {
        if (!form)
            throw std::logic_error("The minder has no form to hook");
        const bool panel = form->ClassName() == QLatin1String("TPanel");
        Form = control;
        if (ReadOnlyMode == 1)
            SetFormReadOnly(true, form);
        pump();
        ClearButtonEditLinks();
        auto *window = dynamic_cast<TForm *>(form);
        if (!panel && window) {
            Saved.SavedFormClose = window->OnClose;
            window->OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
            if (!window->OnKeyDown)
                window->OnKeyDown = SearchFormKeyHandler();
        }
        HookKeyHandlers(form);
        {
            TLogTimerScope timing(QStringLiteral("SetReadOnlyToUserCanEditBoolFields"));
            SetReadOnlyToUserCanEditBoolFields(form, tableId);
        }
        pump();
        {
            TLogTimerScope timing(QStringLiteral("HookForm:Settting Control events"));
            HookControls(*form, tableId);
        }
        pump();
        if (!Helpers.SowerReaper) {
            Helpers.SowerReaper = std::make_unique<TSowerReaper>(Module.DataModule, &ButtonEditLinks);
            Helpers.SowerReaper->LoadLookupByCondition = LoadLookupByCondition;
        }
        if (Record.RecordPacket) {
            TLogTimerScope timing(QStringLiteral("SowerReaper->Sow"));
            Helpers.SowerReaper->Sow(form, Record.RecordPacket.get(), QString(), false, tableId);
        }
        pump();
        // Closable: the bar lets the form's own close and the cross on its
        // tab through, and the form's close handler asks about changes.
        if (!Opening.Embedded && window && WindowsPanelManager)
            WindowsPanelManager->AddNewForm(
                window, true, {}, true, Record.RecordKey, [this] { return PanelCloseQuery(); }, false, true);
        MakeTracer();
        {
            TLogTimerScope timing(QStringLiteral("ChangesTracer->AddControls"));
            Helpers.Tracer->AddControls(form, nullptr);
        }
        // The form's own buttons change nothing of the record.
        for (const char *name : {"btnSave", "btnPrint", "btnClose"})
            if (auto *button = form->FindComponent<TControl>(QLatin1String(name)))
                Helpers.Tracer->RemoveControl(button);
        // Nor do the buttons that open a sub-grid's row or a new one: a row
        // their forms save into the grid marks the record as the rows change,
        // and a form only looked at leaves it as it was.
        for (TComponent *component : std::vector<TComponent *>(form->Components()))
            if (auto *grid = dynamic_cast<TcxGrid *>(component))
                for (const char *word : {"EditButton", "ViewButton", "AddButton"})
                    if (auto *button = form->FindComponent<TControl>(QStringLiteral("btn") + grid->Name()
                                                                     + QLatin1String(word)))
                        Helpers.Tracer->RemoveControl(button);
        pump();
        CreateHookData(form, tableId);
        LoadSubTables();
        pump();
        Helpers.Tracer->SetRecordID(Record.RecordKey);
        if (!Helpers.Tracer->CheckTriggers(nullptr, 4) && !Opening.Embedded) {
            // The form-open triggers refused the form: it goes, untraced.
            if (control)
                control->Widget()->deleteLater();
            Operation.FormReleased = true;
            Operation.Hooking = false;
            return false;
        }
        pump();
        // A dynamic link gets its record before the person touches it.
        if (const TTableInfo *table = GetTableInfo(tableId))
            for (const TFldInfo &field : table->Fields)
                if (field.Table_ID_Field_ID > 0)
                    if (auto *key = form->FindComponent<TControl>(QStringLiteral("cur") + field.Field_Name))
                        Helpers.Tracer->MarkChanged(key, false);
        Helpers.Tracer->StartTracing(nullptr, Record.RecordKey);
    } catch (const std::exception &error) {
        WriteLog(LogSource, QStringLiteral("HookForm: ") + QString::fromUtf8(error.what()), llError);
        Operation.Hooking = false;
        return false;
    }
    Operation.Hooking = false;
    return true;
}

void TMinder::HookControls(TComponent &form, double tableId)
{
    for (TComponent *component : std::vector<TComponent *>(form.Components())) {
        if (auto *grid = dynamic_cast<TcxGrid *>(component)) {
            for (int i = 0; i < grid->ViewCount(); ++i)
                grid->Views(i)->OptionsBehavior.IncSearch = true;
            if (auto *toolBar = form.FindComponent<TControl>(grid->Name() + QStringLiteral("ToolBarPanel"));
                toolBar && ReadOnlyMode != 0)
                toolBar->SetVisible(false);
            grid->OnEnter = [this](TComponent *sender) { GridEnter(sender); };
            grid->OnExit = [this](TComponent *sender) { GridExit(sender); };
            HookSubGrid(form, *grid);
        } else if (auto *button = dynamic_cast<TcxButton *>(component)) {
            const QString name = button->Name();
            if (name == QLatin1String("btnClose")) {
                Saved.SavedCloseButtonClick = button->OnClick;
                button->OnClick = [this](TComponent *sender) { ButtonClick(sender); };
            } else if (name.startsWith(QLatin1String("btnUserButton"))
                       || name.startsWith(QLatin1String("btnAddNewRecord"))) {
                button->OnClick = [this](TComponent *sender) { ButtonClick(sender); };
            } else if (name == QLatin1String("btnPrint")) {
                button->OnClick = [this](TComponent *sender) { ButtonClick(sender); };
                button->SetWidth(38);
                button->SetKind(cxbkDropDownButton);
                auto *menu = new TPopupMenu(&form);
                menu->SetName(QStringLiteral("ppPrintDesigner"));
                for (const auto &[itemName, caption] :
                     {std::pair{"miPrintDesigner", "Дизайнер отчетов для принтера"},
                      std::pair{"miPrintFromFile", "Открыть из файла"}}) {
                    auto *item = new TMenuItem(&form);
                    item->SetName(QLatin1String(itemName));
                    item->SetCaption(QString::fromUtf8(caption));
                    item->OnClick = [this](TComponent *sender) { ButtonClick(sender); };
                    menu->Items().Add(item);
                }
                button->SetDropDownMenu(menu);
            } else if (name == QLatin1String("btnSave")) {
                if (ReadOnlyMode == 1)
                    button->SetVisible(false);
                if (!button->OnClick)
                    button->OnClick = [this](TComponent *sender) { ButtonClick(sender); };
            }
            TakeOverKeyDown(button->OnKeyDown, button);
        } else if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(component)) {
            TcxLookupComboBoxProperties *properties = lookup->Properties();
            if (!properties->ListSource())
                properties->SetListSource(new TDataSource(&form));
            if (!properties->ListSource()->DataSet())
                BindLookupCombo(lookup, tableId);
            TakeOverLookupKeyDown(lookup);
            if (auto *open = form.FindComponent<TControl>(lookup->Name() + QStringLiteral("_btnLookupLink")))
                open->OnClick = [this](TComponent *sender) { LookupLinkButtonClick(sender); };
        } else if (auto *edit = dynamic_cast<TcxButtonEdit *>(component)) {
            const QString fieldName = edit->Name().mid(3);
            const double fieldId = GetFieldIDByName(fieldName, tableId);
            if (fieldId == 0)
                continue;
            TcxButtonEditProperties *properties = edit->Properties();
            if (properties->ButtonCount() > 0) {
                TcxEditButton *view = properties->Buttons(0);
                view->SetKind(bkGlyph);
                view->SetHint(GetLangText(QStringLiteral("view"), 0));
                view->SetCaption(GetLangText(QStringLiteral("view"), 0));
                QImage glyph;
                if (Module.ButtonImages && GetImageListBitmap(*Module.ButtonImages, 7, glyph))
                    view->SetGlyph(GlyphFromBitmap(glyph));
            }
            TakeOverEditKeyDown(edit);
            if (!properties->OnButtonClick)
                properties->OnButtonClick = [this](TComponent *sender, int index) {
                    FileButtonClick(sender, index);
                };
            if (edit->Name().startsWith(QLatin1String("bdt"))) {
                const QString format =
                    Module.PreviewFieldsDataSet
                        ? GetPreviewFieldFormat(*Module.PreviewFieldsDataSet, GetLinkedTableID(fieldId))
                        : QString();
                if (format.contains(u'U'))
                    properties->SetCharCase(ecUpperCase);
                TakeLayout(edit, format);
                LinkButtonEdit(edit, GetLinkObjectClassID(fieldName, 0, tableId), 0);
                if (properties->OnChange)
                    KeepLinkEditChange(edit, properties->OnChange);
            }
            properties->OnChange = [this](TComponent *sender) { LinkEditChange(sender); };
        } else if (auto *text = dynamic_cast<TcxTextEdit *>(component)) {
            if (const TFldInfo *field = GetFieldInfoByName(text->Name().mid(3), tableId)) {
                if (field->Field_Format.contains(u'U'))
                    text->Properties()->SetCharCase(ecUpperCase);
                TakeLayout(text, field->Field_Format);
            }
        } else if (auto *currency = dynamic_cast<TcxCurrencyEdit *>(component)) {
            if (const TFldInfo *field = GetFieldInfoByName(currency->Name().mid(3), tableId))
                if (!field->Field_Format.isEmpty() && currency->Properties()->DisplayFormat().isEmpty())
                    currency->Properties()->SetDisplayFormat(field->Field_Format);
        }
    }
}

THookData *TMinder::CreateHookData(TComponent *form, double tableId)
{
    if (!form)
        return nullptr;
    auto *data = form->FindComponent<THookData>(HookDataName);
    if (!data) {
        data = new THookData(form);
        data->SetName(HookDataName);
    }
    data->TableID = tableId;
    return data;
}

void TMinder::SetReadOnlyToUserCanEditBoolFields(TComponent *form, double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    if (!table)
        return;
    const auto listed = [this](double fieldId) {
        return std::any_of(Rights.ActionFields.begin(), Rights.ActionFields.end(),
                           [fieldId](const QString &text) { return text.trimmed().toDouble() == fieldId; });
    };
    for (const TFldInfo &field : table->Fields) {
        if ((field.User_Can_Edit_Bool || field.Virtual_Bool)
            && (Rights.ActionFields.isEmpty() || listed(field.Table_Field_ID)))
            continue;
        SetFieldReadOnly(field.Field_Name, field.Data_Type_ID, form);
    }
}

void TMinder::SetFieldReadOnly(const QString &fieldName, int dataTypeId, TComponent *form)
{
    if (!form)
        return;
    if (auto *add =
            form->FindComponent<TControl>(QStringLiteral("btnAddNewRecord")
                                          + FormatFloatGeneral(GetFieldIDByName(fieldName, Record.TableID))))
        add->SetVisible(false);
    QStringList prefixes;
    switch (dataTypeId) {
    case 1:
    case 9: // a text kept as a number: its editor is a text edit as well
        prefixes = {QStringLiteral("edt")};
        break;
    case 2:
        prefixes = {QStringLiteral("mem")};
        break;
    case 3:
        prefixes = {QStringLiteral("dat")};
        break;
    case 4:
        prefixes = {QStringLiteral("dti"), QStringLiteral("dat")};
        break;
    case 5:
        prefixes = {QStringLiteral("spn")};
        break;
    case 6:
        prefixes = {QStringLiteral("cur"), QStringLiteral("dle"), QStringLiteral("bdt")};
        break;
    case 7:
        prefixes = {QStringLiteral("chk")};
        break;
    default:
        return;
    }
    for (const QString &prefix : prefixes) {
        auto *editor = form->FindComponent<TcxCustomEdit>(prefix + fieldName);
        if (!editor)
            continue;
        editor->Properties()->SetReadOnly(true);
        if (Module.FormColors)
            editor->SetColor(Module.FormColors->Color(1));
        editor->Widget()->setFocusPolicy(Qt::ClickFocus);
        if (prefix == QLatin1String("bdt"))
            if (auto *link = dynamic_cast<TcxButtonEdit *>(editor)) {
                link->Properties()->SetHideCursor(true);
                if (link->Properties()->ButtonCount() > 0)
                    link->Properties()->Buttons(0)->SetVisible(false);
            }
    }
}

TChangesTracer *TMinder::MakeTracer()
{
    if (!Helpers.Tracer) {
        Helpers.Tracer = new TChangesTracer(
            this, Record.TableID, Module.DataModule,
            [this](const QByteArray &request, QByteArray &reply) { return ExecuteTriggers(request, reply); },
            Helpers.SowerReaper.get(),
            [this](bool tableFieldChanged, bool keyReadOnly, double tableIdFieldId, double tableId,
                   double keyFieldId, double key) {
                RebuildDynamicLinks(tableFieldChanged, keyReadOnly, tableIdFieldId, tableId, keyFieldId, key);
            },
            Record.DynamicDataSet);
        Helpers.Tracer->SetRecordForm(this);
    }
    return Helpers.Tracer;
}

std::vector<TTracedRecordForm *> TMinder::ChildRecordForms() const
{
    std::vector<TTracedRecordForm *> forms;
    for (TMinderBase *each : Children())
        if (auto *child = dynamic_cast<TMinder *>(each))
            forms.push_back(child);
    return forms;
}

void TMinder::RunSystemTriggerCommands(const QString &text, TComponent *sender)
{
    ParseSystemTriggerCommands(text, this, sender);
}

void TMinder::AddPreloadedSubTable(TdxMemData *rows, double tableId, int parentAliasIndex)
{
    TMinderDataSet registered;
    registered.DataSet = rows;
    registered.TableID = tableId;
    registered.ParentAliasIndex = parentAliasIndex;
    if (Helpers.Tracer)
        registered.Index = Helpers.Tracer->AddDataSet(rows, GetPrimaryKeyField(tableId), tableId, -1, true);
    else
        AddToEnvironment({.TableID = tableId, .Alias = rows->Name(), .DataSet = rows});
    Record.MinderDataSets.push_back(registered);
    if (parentAliasIndex >= 0)
        AddManualParameter(QStringLiteral("Table") + QString::number(registered.Index)
                               + QStringLiteral(".ParentTableAlias") + QString::number(parentAliasIndex),
                           5, parentAliasIndex);
}

TChangesTracer *TMinder::TracerOf(const TMinderBase *member) const
{
    const auto *minder = dynamic_cast<const TMinder *>(member);
    return minder ? minder->Helpers.Tracer : nullptr;
}

void TMinder::TakeLayout(TControl *control, const QString &format)
{
    // A form laid out by hand gets its tracer only after its controls are
    // wired: its fields take no layout.
    if (!Helpers.Tracer || !control)
        return;
    QString layout;
    if (format.contains(u'R'))
        layout = GetRussianLayoutName();
    if (format.contains(u'E'))
        layout = GetEnglishLayoutName();
    if (layout.isEmpty())
        return;
    Helpers.Tracer->AddControl(control);
    Helpers.Tracer->SetControlLayout(control, layout);
}

bool TMinder::ExecuteTriggers(const QByteArray &request, QByteArray &reply)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    try {
        return store && store->ExecInputCheckingTriggers(request, &reply);
    } catch (const ETimeoutException &) {
        // The checks of a save: the person learns that nothing was saved,
        // not only that a wait ran out.
        if (TSaveWaitScope::Active())
            throw ETimeoutException(SaveChecksTimedOutText());
        throw;
    }
}

void TMinder::EmbedForm(TForm *form)
{
    if (!form)
        return;
    form->SetParent(Caller.CreationContainer);
    form->SetBorderStyle(bsNone);
    AlignClient(form);
}

void TMinder::SaveGridLayouts()
{
    if (!Form)
        return;
    try {
        for (TComponent *component : std::vector<TComponent *>(Form->Components()))
            if (auto *grid = dynamic_cast<TcxGrid *>(component))
                for (int i = 0; i < grid->ViewCount(); ++i)
                    SaveGridViewLayout(grid->Views(i), grid->Views(i)->Name());
    } catch (const std::exception &error) {
        WriteLog(LogSource, QStringLiteral("SaveGridLayouts: ") + QString::fromUtf8(error.what()), llError);
    }
}

// ---- the engine of the shell ----

namespace {

// Stands for the person while the typed values are taken at the program's
// end: nobody is there to answer, and no box may hold the end up. Every
// question is refused, every dialog cancelled.
class TNobodyThere : public TUiPort {
public:
    int MessageBox(const QString &, const QString &, int) override { return IDCANCEL; }
    bool InputQuery(const QString &, const QString &, QString &, TInputEcho) override { return false; }
    QStringList FileDialog(const TFileDialog &) override { return {}; }
    void Beep() override {}
    QString ClipboardText() override { return {}; }
    void SetClipboardText(const QString &) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProcessMessages() override {}
    int PopupMenu(const QList<TPopupEntry> &, const QPoint &) override { return -1; }
    int Question(const QString &, const QString &, const QStringList &choices, int) override
    {
        return int(choices.size()) - 1;
    }
    bool PrintPages(const TPrintJob &) override { return false; }
    void PreviewPages(const TPrintJob &) override {}

protected:
    bool DoShellOpen(const QString &) override { return false; }
    void ShellOpenRefused(const QString &, const QString &) override {}
};

} // namespace

bool TMinder::HoldsTypedWork() const
{
    return Form && Helpers.Tracer && ReadOnlyMode != 1 && (FChanged || Helpers.Tracer->IsChanged());
}

void TMinder::TypedValuesToPacket(TPacker &packet, const TTableInfo &table)
{
    // What is typed into an editor that still has it is taken as leaving
    // the editor would take it; a text that stands for no value stays out,
    // unsaid.
    if (Form) {
        TNobodyThere nobody;
        TUiPortScope quiet(nobody);
        for (TComponent *component : std::vector<TComponent *>(Form->Components()))
            if (auto *edit = dynamic_cast<TcxCustomEdit *>(component);
                edit && edit->EditModified() && !edit->TypedTextRefused())
                edit->PostEditValue();
    }
    packet.AddDouble(table.Primary_Key_Field, Record.RecordKey);
    // Every value as it stands, also an empty required one: nothing is
    // checked, nothing is sent.
    Helpers.Tracer->PutChangesToPacket(packet, Helpers.SowerReaper.get(), false, cpmControls);
    // A text the form shows masked (a password) is never written to a file
    // in the clear, whatever format the description gives its field.
    if (Form)
        for (TComponent *component : Form->Components())
            if (auto *line = dynamic_cast<QLineEdit *>(component);
                line && line->echoMode() != QLineEdit::Normal)
                packet.DeleteParameter(component->Name().mid(3));
    packet.GetPacket();
}

std::vector<TMinder *> TMinder::TypedSubForms() const
{
    std::vector<TMinder *> found;
    for (TMinderBase *entry : Children())
        if (auto *child = dynamic_cast<TMinder *>(entry)) {
            if (child->HoldsTypedWork())
                found.push_back(child);
            const std::vector<TMinder *> below = child->TypedSubForms();
            found.insert(found.end(), below.begin(), below.end());
        }
    return found;
}

bool TMinder::CarriesSubTable(double tableId) const
{
    return tableId >= 1
           && std::any_of(Environment().begin(), Environment().end(),
                          [tableId](const TEnvironmentElement &element) {
                              return element.TableID == tableId && element.DataSet;
                          });
}

void TMinder::CarryTypedSubRows(double tableId, TdxMemData &rows)
{
    const TTableInfo *table = GetTableInfo(tableId);
    if (!table)
        return;
    for (TMinder *sub : TypedSubForms()) {
        if (sub->Record.TableID != tableId)
            continue;
        try {
            QByteArray text;
            TPacker packet(&text);
            packet.AutoUpdate = false;
            sub->TypedValuesToPacket(packet, *table);
            // The row of the sub-form's key, or a new one for a new sub-row.
            PacketToRecord(rows, table->Primary_Key_Field, packet);
        } catch (const std::exception &error) {
            WriteLog(LogSource, QStringLiteral("CarryTypedSubRows: ") + QString::fromUtf8(error.what()),
                     llError);
        }
    }
}

QStringList TMinder::KeepUnsavedDuplicates()
{
    QStringList files;
    // The topmost forms whose duplicate was written: it carries what their
    // sub-forms hold of its sub-tables.
    std::vector<const TMinder *> kept;
    const auto keep = [&files](TMinder &minder) {
        const TTableInfo *table = GetTableInfo(minder.Record.TableID);
        if (!table)
            return false;
        QByteArray text;
        TPacker packet(&text);
        packet.AutoUpdate = false;
        minder.TypedValuesToPacket(packet, *table);
        QStringList written;
        QString failure;
        if (!minder.SaveDup(packet, true, &written, &failure)) {
            if (!failure.isEmpty())
                NoteUnkeptWork(QStringLiteral("Запись таблицы «%1»: %2").arg(table->Table_Caption, failure));
            return false;
        }
        files << written;
        WriteLog(LogSource, QStringLiteral("Несохраненная запись таблицы ") + table->Table_Name
                                + QStringLiteral(" записана в ") + written.join(QStringLiteral(", ")));
        return true;
    };
    // A duplicate may run code that frees a minder: each walk takes a copy
    // and looks each one up again.
    const auto live = [](TMinder *minder) {
        return std::find(LiveMinders().begin(), LiveMinders().end(), minder) != LiveMinders().end();
    };
    for (TMinder *minder : std::vector<TMinder *>(LiveMinders())) {
        if (!live(minder) || minder->Parent() || !minder->Form || !minder->Helpers.Tracer
            || minder->ReadOnlyMode == 1 || !minder->ChangedMark())
            continue;
        try {
            if (keep(*minder))
                kept.push_back(minder);
        } catch (const std::exception &error) {
            WriteLog(LogSource, QStringLiteral("KeepUnsavedDuplicates: ") + QString::fromUtf8(error.what()),
                     llError);
        }
    }
    // A sub-form whose values no sub-table of its topmost form carries
    // (its form kept no duplicate, or its table is no sub-table there)
    // keeps its own.
    for (TMinder *minder : std::vector<TMinder *>(LiveMinders())) {
        if (!live(minder) || !minder->Parent() || !minder->HoldsTypedWork())
            continue;
        const TMinder *top = minder->FindAncestor(false);
        if (std::find(kept.begin(), kept.end(), top) != kept.end()
            && top->CarriesSubTable(minder->Record.TableID))
            continue;
        try {
            keep(*minder);
        } catch (const std::exception &error) {
            WriteLog(LogSource, QStringLiteral("KeepUnsavedDuplicates: ") + QString::fromUtf8(error.what()),
                     llError);
        }
    }
    return files;
}

bool TMinder::HasUnsavedChanges()
{
    for (const TMinder *minder : LiveMinders())
        if (!minder->Parent() && minder->Form && minder->Helpers.Tracer && minder->ReadOnlyMode != 1
            && minder->ChangedMark())
            return true;
    return false;
}

void InstallDataFormEngine()
{
    SetMinderFactory([]() -> std::unique_ptr<TDataFormEngine> { return std::make_unique<TMinder>(); });
    SetUnsavedWorkKeeper([] { return TMinder::KeepUnsavedDuplicates(); });
    SetUnsavedWorkProbe([] { return TMinder::HasUnsavedChanges(); });
}

} // namespace vorn
