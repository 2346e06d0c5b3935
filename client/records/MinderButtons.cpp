// The buttons of record forms and list windows and the print menu's items:
// closing, saving, printing, new linked records, user triggers and merges.
#include "Minder.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "ControlClasses.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ParameterButtonEditInfo.h"
#include "StringUtils.h"
#include "TableReportForm.h"
#include "TextUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowSelection.h"

#include <QTableView>

#include <stdexcept>
#include <vector>

namespace vorn {
namespace {

const QString ButtonSource = QStringLiteral("TMinder::ButtonClick");

// The one set of print hooks, returned by reference so that SetFormPrinting can replace it in
// place. An entry may be empty, so callers test it before calling.
TFormPrinting &FormPrinting()
{
    static TFormPrinting printing; // main thread only
    return printing;
}

// Fallback for an empty print hook. The name in what goes to the log alone; the user gets a
// general message.
void PrintingNotAvailable(const QString &what)
{
    WriteLog(ButtonSource, what + QStringLiteral(": печать форм недоступна"), llWarning);
    UiPort().MessageBox(QStringLiteral("Печать форм пока недоступна."),
                        GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONINFORMATION);
}

// Equal without regard to the case of A-Z and the Cyrillic capitals.
bool SameTextRu(const QString &a, const QString &b)
{
    // The size test comes first because a match at position 0 alone would also accept a text that
    // merely begins with b.
    return a.size() == b.size() && FindText(a, b, 0, true) == 0;
}

// The number after a name's prefix ("btnUserButton" 77 -> 77); 0 when none.
double IdAfter(const QString &name, qsizetype prefixLength)
{
    bool ok = false;
    const double id = name.mid(prefixLength).toDouble(&ok);
    return ok ? id : 0;
}

// The selected rows of a list window's main grid as table 1000: ID and
// Focused_Bool; the current row alone when none is selected. False when
// the window has no grid.
bool SelectionTable(TComponent &window, double tableId, const QString &keyField, TdxMemData &selection)
{
    const TWindowSelection list = WindowSelectionOf(window, tableId);
    if (!list.Grid)
        return false;
    TdxMemData *rows = list.DataSet;
    const std::vector<int> &selected = list.Selected;
    // The fields are created before Open, and their order fixes the order of the values in each
    // AppendRecord below.
    selection.CreateField(QStringLiteral("ID"), ftFloat);
    selection.CreateField(QStringLiteral("Focused_Bool"), ftBoolean);
    selection.Open();
    const TField *key = rows && !keyField.isEmpty() ? rows->FindField(keyField) : nullptr;
    // Without rows or a key field the table stays open but empty, and the result is still true:
    // false is kept for a window without a grid.
    if (!key)
        return true;
    const bool current = !rows->IsEmpty() && !rows->Eof();
    const double focused = current ? rows->RowFloat(rows->CurrentRow(), *key) : 0;
    for (int row : selected) {
        const double id = rows->RowFloat(row, *key);
        // The focus is matched by key, not by row number. With keys 5 and 9 selected and the
        // current row on 9, the table gets (5, false) and (9, true).
        selection.AppendRecord({id, current && id == focused});
    }
    if (selected.empty() && !rows->IsEmpty())
        selection.AppendRecord({focused, true});
    return true;
}

} // namespace

// Finds the list by the name "grd" plus the table's name, then falls back to "grdMain". Grid is
// set only for a tree or for a grid with at least one view; otherwise it keeps its default, which
// SelectionTable treats as no list.
TWindowSelection WindowSelectionOf(TComponent &window, double tableId)
{
    TWindowSelection list;
    TComponent *grid = window.FindComponent(QStringLiteral("grd") + GetTableNameByID(tableId));
    // The type is tested as well as the name, so a control of another kind that bears the table's
    // name does not hide the main grid.
    if (!dynamic_cast<TcxGrid *>(grid) && !dynamic_cast<TcxDBTreeList *>(grid))
        grid = window.FindComponent(QStringLiteral("grdMain"));
    if (auto *tree = dynamic_cast<TcxDBTreeList *>(grid)) {
        list.Grid = tree;
        list.IsTree = true;
        list.DataSet = tree->DataSource() ? tree->DataSource()->DataSet() : nullptr;
        // A tree contributes its focused row alone, so it never yields the two records that a
        // merge needs.
        if (tree->FocusedRow() >= 0)
            list.Selected.push_back(tree->FocusedRow());
    } else if (auto *cxGrid = dynamic_cast<TcxGrid *>(grid); cxGrid && cxGrid->ViewCount() > 0) {
        list.Grid = cxGrid;
        list.DataSet = cxGrid->Views(0)->DataController().DataSet();
        list.Selected = cxGrid->Views(0)->SelectedRows();
    }
    return list;
}

// Replaces all hooks at once. A hook left empty in the new set makes its command show the "not
// available" message.
void SetFormPrinting(TFormPrinting printing)
{
    FormPrinting() = std::move(printing);
}

// Routes a click by the sender's name, so the names of buttons and menu items are part of the
// contract: a button with an unknown name does nothing.
void TMinder::ButtonClick(TComponent *sender)
{
    // A click that comes while the main thread is inside an encryption
    // call would run a server call inside it.
    if (!sender || IsInCryptoCall())
        return;
    const QString name = sender->Name();
    const QString userButton = QStringLiteral("btnUserButton");
    // Menu items are tested first: each one goes to the print menu whatever its name, except user
    // trigger items, which fall through to the same branch as their buttons.
    if (dynamic_cast<TMenuItem *>(sender) && !name.startsWith(userButton)) {
        PrintMenuClick(sender);
    } else if (name == QLatin1String("btnClose")) {
        // The form's own close handler is copied to a local before the call and runs before the
        // window is closed as cancelled.
        if (TNotifyEvent own = Saved.SavedCloseButtonClick)
            own(sender);
        ActionsIsDone(arCancel);
    } else if (name == QLatin1String("btnSave")) {
        // A hidden save button must not save. A sender that is not a control has no visibility to
        // test and is let through.
        auto *button = dynamic_cast<TControl *>(sender);
        if (ReadOnlyMode != 1 && (!button || button->Visible()))
            SaveButtonClick(sender);
    } else if (name == QLatin1String("btnPrint")) {
        ShowTableReports(sender);
    } else if (name.startsWith(QLatin1String("btnAddNewRecord"))) {
        AddNewRecordClick(sender);
    } else if (name.startsWith(userButton) || name == QLatin1String("btnUnion")) {
        UserButtonClick(sender);
    }
}

// ---- printing ----

void TMinder::ShowTableReports(TComponent *sender)
{
    if (FormPrinting().ShowTableReports)
        FormPrinting().ShowTableReports(*this, sender);
    else
        PrintingNotAvailable(QStringLiteral("ShowTableReports"));
}

void TMinder::PrintFormReport(const QString &layoutFile, int mode, TComponent *form)
{
    if (FormPrinting().PrintFormReport)
        FormPrinting().PrintFormReport(*this, layoutFile, mode, form);
    else
        PrintingNotAvailable(QStringLiteral("PrintFormReport"));
}

// Handles the two fixed items by name; any other item is taken for a report of the record's table
// and looked up by its caption.
void TMinder::PrintMenuClick(TComponent *item)
{
    const QString name = item->Name();
    TComponent *owner = item->Owner();
    if (name == QLatin1String("miPrintDesigner")) {
        if (FormPrinting().Designer)
            FormPrinting().Designer(*this);
        else
            PrintingNotAvailable(QStringLiteral("miPrintDesigner"));
        return;
    }
    if (name == QLatin1String("miPrintFromFile")) {
        auto *print = owner ? owner->FindComponent<TControl>(QStringLiteral("btnPrint")) : nullptr;
        // The form is handed over only when the print button's Tag is 1; otherwise the hook
        // receives null and has to cope with it.
        if (print)
            PrintFormReport(QString(), 2, print->Tag() == 1 ? owner : nullptr);
        return;
    }
    // A report form of the table, by the item's caption.
    auto *menuItem = dynamic_cast<TMenuItem *>(item);
    auto *reports = Module.DataModule
                        ? Module.DataModule->FindComponent<TdxMemData>(QStringLiteral("mdTablesReportForms"))
                        : nullptr;
    if (!menuItem || !reports)
        return;
    const TField *tableName = reports->FindField(u"Table_Name");
    const TField *reportName = reports->FindField(u"Report_Name");
    const TField *className = reports->FindField(u"Report_Class_Name");
    const TField *formType = reports->FindField(u"Report_Form_Type_ID");
    if (!tableName || !reportName || !className || !formType)
        return;
    const QString ownTable = GetTableNameByID(Record.TableID);
    // The loop does not stop at the first match: if two rows share the table and caption, both
    // reports run, each with a freshly built packet.
    for (int row = 0; row < reports->RowCount(); ++row) {
        if (!SameTextRu(reports->RowText(row, *tableName), ownTable)
            || !SameTextRu(reports->RowText(row, *reportName), menuItem->Caption()))
            continue;
        QByteArray text;
        TPacker packet(&text);
        packet.AutoUpdate = false;
        // The report works on the record's changes as gathered by the tracer. Without a tracer, or
        // when gathering fails, the whole search ends, since the other rows would need the same
        // data.
        if (!Helpers.Tracer
            || !Helpers.Tracer->PutChangesToPacket(packet, Helpers.SowerReaper.get(), false, cpmAll))
            return;
        // AutoUpdate is off, so GetPacket must come after the last value is added and before text
        // is read.
        packet.GetPacket();
        const QString reportClass = reports->RowText(row, *className);
        const TComponentClass *componentClass = GetControlClassByName(reportClass);
        if (!componentClass) {
            UiPort().ShowMessage(QStringLiteral("Не обнаружен класс отчета \"") + reportClass + u'"');
            continue;
        }
        const int type = int(reports->RowFloat(row, *formType));
        // The type is checked before the instance is created, so a row of another type leaves
        // nothing to clean up.
        if (type != 1 && type != 2)
            continue;
        TComponent *instance = CreateControlByClass(componentClass, nullptr);
        // The row's type and the actual class must agree: 1 with a report form, 2 with a report
        // component. On a mismatch nothing runs, but the instance still passes through the cleanup
        // below.
        if (auto *form = dynamic_cast<TTableReportForm *>(instance); form && type == 1)
            form->Run(text);
        else if (auto *component = dynamic_cast<TComponentTableReportForm *>(instance);
                 component && type == 2)
            component->Run(text);
        // One that found no owner during its run is done with.
        if (instance && !instance->Owner()) {
            // deleteLater postpones destruction to the event loop, so a QObject is not destroyed
            // while its own events are still being handled. Other instances have no such mechanism
            // and are deleted at once.
            if (auto *object = dynamic_cast<QObject *>(instance))
                object->deleteLater();
            else
                delete instance;
        }
    }
}

// ---- a new record for a link field ----

void TMinder::AddNewRecordClick(TComponent *button)
{
    TComponent *owner = button->Owner();
    // 15 is the length of "btnAddNewRecord": "btnAddNewRecord42" gives field 42. If no field name
    // is found for the number, the click is dropped below.
    const double fieldId = IdAfter(button->Name(), 15);
    const double linked = GetLinkedTableID(fieldId);
    const QString fieldName = GetFieldNameByID(fieldId);
    if (!owner || fieldName.isEmpty())
        return;
    auto *window = dynamic_cast<TControl *>(Form);
    TOpenTableArgs args;
    args.SelectorOption = true;
    args.TableID = linked;
    args.Container = FindFramesPanel(window ? window->Parent() : nullptr);
    args.DataModule = Module.DataModule;
    args.StyleSheet = Module.StyleSheet;
    args.FormColors = Module.FormColors;
    // The field's editor decides how the new key comes back: a button edit ("bdt" plus field name)
    // through args, a lookup ("dle" plus field name) through the new minder. With neither there is
    // nowhere to return it, and no window opens.
    if (auto *edit = owner->FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + fieldName)) {
        args.CallingEdit = edit;
        for (const auto &link : ButtonEditLinks)
            if (link->Edit == edit)
                args.ReturnKey = &link->PendingKey;
    } else if (auto *lookup = owner->FindComponent<TcxLookupComboBox>(QStringLiteral("dle") + fieldName)) {
        args.ParentDataSet =
            lookup->Properties()->ListSource() ? lookup->Properties()->ListSource()->DataSet() : nullptr;
        // The unique_ptr guards the minder while its setters run; release then passes it to the
        // handle. The calling lookup has to be set before OpenTable.
        auto minder = std::make_unique<TMinder>();
        minder->SetContextText(ContextText());
        minder->SetCallingLookup(lookup);
        TMinderHandle handle(minder.release());
        dynamic_cast<TMinder &>(*handle).OpenTable(args);
        return;
    } else {
        return;
    }
    TMinderHandle handle(new TMinder());
    handle->SetContextText(ContextText());
    dynamic_cast<TMinder &>(*handle).OpenTable(args);
}

// ---- user triggers and merging ----

void TMinder::UserButtonClick(TComponent *button)
{
    const bool merge = button->Name() == QLatin1String("btnUnion");
    // No is the default button, so pressing Enter by habit does not start a merge.
    if (merge
        && UiPort().MessageBox(GetLangText(QStringLiteral("are_you_sure"), 0),
                               GetLangText(QStringLiteral("union"), 0),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return;
    TComponent *window = button->Owner();
    auto *hook = window ? window->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook) {
        UiPort().Beep();
        return;
    }
    // Two table numbers are in use: this one gives the key field, the merge right and the table
    // sent to the server, while hook->TableID names the grid to search.
    const double tableId = hook->WindowTableID();
    const QString keyField = GetPrimaryKeyField(tableId);
    const double triggerId = merge ? 0 : IdAfter(button->Name(), 13);
    // Where a tracer exists, it runs the trigger and the method ends here. The code below serves
    // merges, and triggers in windows without a tracer.
    if (!merge && Helpers.Tracer) {
        Helpers.Tracer->CheckTriggers(button, button->Tag() == 14 ? 14 : 10);
        return;
    }
    TdxMemData selection;
    if (!SelectionTable(*window, hook->TableID, keyField, selection))
        return;
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    if (!merge) {
        const auto table = [this](const char *name) {
            return Module.DataModule ? Module.DataModule->FindComponent<TdxMemData>(QLatin1String(name))
                                     : nullptr;
        };
        TdxMemData *triggers = table("mddirSYSTEM_TRIGGERS");
        if (!triggers)
            triggers = table("mdSYSTEM_TRIGGERS");
        TdxMemData *parameters = table("mdSYSTEM_TRIGGERS_PARAMETERS");
        // The parameters are asked for before anything is sent; a false result ends the click with
        // no server call.
        if (!triggers || !parameters || !InputTriggerParameters(*triggers, *parameters, packet, triggerId))
            return;
    }
    MemoryDataToPacket(selection, nullptr, &packet, {}, false, 1000);

    if (merge) {
        const TTableInfo *table = GetTableInfo(tableId);
        const TConnectionInformation *session = nullptr;
        if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
            session = store->GetSessionRecord();
        // Merging rewrites other records' links: only an administrator may,
        // and only where the table allows it.
        if (!table || !table->User_Can_Union_Bool || !session || !session->SystemAdministrator) {
            UiPort().MessageBox(QStringLiteral("Нет прав на выполнение данного действия"), QString(),
                                MB_OK | MB_ICONWARNING);
            return;
        }
        // Exactly two rows are needed. With none selected, SelectionTable supplies at most the
        // current one, which is refused here too.
        if (selection.RecordCount() != 2) {
            UiPort().MessageBox(GetLangText(QStringLiteral("union_only_2_records"), 0),
                                GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
            return;
        }
        packet.AddDouble(QStringLiteral("Table_ID"), tableId);
        packet.GetPacket();
        TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
        // When the server call fails, the list is left as it is.
        if (!store || !store->UnionTableRecords(text))
            return;
        // The list keeps only the surviving (focused) record.
        TComponent *grid = window->FindComponent(QStringLiteral("grd") + GetTableNameByID(hook->TableID));
        if (!dynamic_cast<TcxGrid *>(grid))
            grid = window->FindComponent(QStringLiteral("grdMain"));
        auto *cxGrid = dynamic_cast<TcxGrid *>(grid);
        TdxMemData *rows =
            cxGrid && cxGrid->ViewCount() > 0 ? cxGrid->Views(0)->DataController().DataSet() : nullptr;
        if (!rows)
            return;
        const TField &id = selection.FieldByName(u"ID");
        const TField &focused = selection.FieldByName(u"Focused_Bool");
        // Locate moves the cursor to the row that Delete then removes. With 5 and 9 merged and 9
        // focused, only 5 leaves the list; a key that is not found is skipped.
        for (int row = 0; row < selection.RowCount(); ++row)
            if (!selection.RowBoolean(row, focused) && rows->Locate(keyField, selection.RowFloat(row, id)))
                rows->Delete();
        return;
    }

    packet.AddDouble(QStringLiteral("CallButtonTriggerID"), triggerId);
    packet.AddInteger(QStringLiteral("CallInBrowserBool"), 1);
    packet.AddDouble(QStringLiteral("Call_On_Table_ID"), tableId);
    packet.AddDouble(QStringLiteral("Call_System_Trigger_Type_ID10"), 10);
    packet.AddDouble(keyField, 0);
    packet.AddInteger(QStringLiteral("CAN_COMPRESS"), 1);
    packet.Compress = true;
    packet.GetPacket();
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    QByteArray replyText;
    if (!store || !store->ExecInputCheckingTriggers(text, &replyText))
        return;
    TPacker reply(&replyText);
    // Reads an optional text of the reply; a missing parameter and "-" both count as nothing said.
    const auto said = [&reply](const char *name) {
        if (!reply.HasParameter(QLatin1String(name)))
            return QString();
        const QString value = reply.GetString(QLatin1String(name));
        return value == u"-" ? QString() : value;
    };
    if (const QString question = said("ShowDlg"); !question.isEmpty()) {
        const int answer = UiPort().MessageBox(question, GetLangText(QStringLiteral("trigger_message"), 0),
                                               MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2);
        // The answer goes back in the same packet, and the trigger is called a second time for No
        // as well: 1 means yes, -1 anything else. GetPacket must run again so that text includes
        // the answer.
        packet.AddInteger(QStringLiteral("DIALOG_RES"), answer == IDYES ? 1 : -1);
        packet.GetPacket();
        replyText.clear();
        if (!store->ExecInputCheckingTriggers(text, &replyText))
            return;
        // The reader is set to the second reply, so files, message and commands below come from
        // it. A further question in that reply is not asked.
        reply.SetPacket(&replyText);
    }
    // If the result files cannot be saved, neither the message nor the commands of the reply are
    // carried out.
    if (reply.HasParameter(QStringLiteral("PARAMETER1.NAME")) && !SaveTriggerResultFiles(reply))
        return;
    if (const QString message = said("ShowMessage"); !message.isEmpty())
        UiPort().MessageBox(message, GetLangText(QStringLiteral("trigger_message"), 0),
                            MB_OK | MB_ICONINFORMATION);
    // Commands come last, after the user has closed the message.
    if (const QString commands = said("SystemTriggerCommands"); !commands.isEmpty())
        RunSaveReplyCommands(commands, button);
}

} // namespace vorn
