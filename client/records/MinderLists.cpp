// The minder's list windows: opening one, the rows of a table for them, and
// the handlers of their buttons that open, create and delete records.
#include "Minder.h"

#include "ChangesTracer.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Packer.h"
#include "PopupClickHandler.h"
#include "PacketUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowSelection.h"
#include "WindowsPanelManager.h"

#include <QTableView>

#include <stdexcept>
#include <utility>

namespace vorn {
namespace {

// Shown by DeleteGridRecords when the table's delete right is missing; it is fixed text, while the
// method's other messages come from the language resources.
const QString NoRightsMessage = QStringLiteral("Нет прав на выполнение данного действия");

// The list a button of a window works on: its grid's first view or its tree
// list, and their data set.
struct TWindowList {
    TComponent *Window = nullptr;
    THookData *Hook = nullptr;
    TcxGridDBTableView *View = nullptr;
    TcxDBTreeList *Tree = nullptr;
    TdxMemData *DataSet = nullptr;
};

// Goes from the button to the window that owns it, and from there to the window's THookData, which
// names the table. A null sender or a window without a hook gives a result whose Hook is null, so
// callers test Hook before anything else. DataSet can be null even with a hook: opening and
// deleting then beep, while creating a record goes on.
TWindowList WindowListOf(TComponent *sender)
{
    TWindowList list;
    list.Window = sender ? sender->Owner() : nullptr;
    list.Hook = list.Window ? list.Window->FindComponent<THookData>(HookDataName) : nullptr;
    if (!list.Hook)
        return list;
    const TWindowSelection rows = WindowSelectionOf(*list.Window, list.Hook->TableID);
    // For a tree the pointer cast gives null on another type; for a grid the reference cast throws
    // std::bad_cast instead. At most one of Tree and View is set.
    if (rows.IsTree)
        list.Tree = dynamic_cast<TcxDBTreeList *>(rows.Grid);
    else if (rows.Grid)
        list.View = dynamic_cast<TcxGrid &>(*rows.Grid).Views(0);
    list.DataSet = rows.DataSet;
    return list;
}

// Looks at the control and its direct parent only. A hidden parent counts, a disabled one does
// not. Creating and deleting stop silently on true, while OpenGridRecord still opens the record,
// read-only.
bool HiddenOrUnfocusable(TComponent *sender)
{
    auto *control = dynamic_cast<TControl *>(sender);
    if (!control)
        return false; // a handler called by code stands for its button
    const TControl *parent = control->Parent();
    return !control->Visible() || (parent && !parent->Visible()) || !control->Enabled();
}

// A nonzero BaseTableID wins over the table passed in. An unknown table gives an empty name, which
// callers treat as having no key.
QString KeyFieldOf(const THookData &hook, double listTable)
{
    const TTableInfo *table = GetTableInfo(hook.BaseTableID != 0 ? hook.BaseTableID : listTable);
    return table ? table->Primary_Key_Field : QString();
}

// The data set's rows copied into the target, fields made when it has none.
void CopyRows(TdxMemData &source, TdxMemData &target)
{
    // A target with no field or one takes over the source's structure; with two or more it keeps
    // its own. The fields must be in place before the set is opened and loaded.
    if (target.FieldCount() <= 1)
        StructToFields(FieldsToStruct(source), target);
    if (!target.Active())
        target.Open();
    target.LoadFromDataSet(source);
}

} // namespace

// Helpers.Selectors owns the new selector and the caller gets a borrowed pointer. The selector
// holds this minder in its callback and points at its module's data sets, so it must not be used
// after the minder is gone.
TSelector *TMinder::AddSelector()
{
    TComponent *dataModule = Module.DataModule;
    auto selector = std::make_unique<TSelector>(TSelectorSources{
        .FieldsDataSet = Module.FieldsDataSet,
        .OnGetTableDataSet =
            [this](const QString &name, int mode, TdxMemData *target, bool anyOwner, bool copy,
                   TPacker *request) { return GetTableDataSet(name, mode, target, anyOwner, copy, request); },
        .ButtonEditLinks = &ButtonEditLinks,
        .ButtonImages = Module.ButtonImages,
        .Colors = Module.FormColors,
        .GridStyleSheet = Module.StyleSheet,
        .StyleController = Module.StyleController,
        .ContextIndexes =
            dataModule ? dataModule->FindComponent<TdxMemData>(QStringLiteral("mdCONTEXT_INDEXES")) : nullptr,
        .HistoryTables = Module.HistoryTablesDataSet,
        .Directories =
            dataModule ? dataModule->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES")) : nullptr,
        .PreviewFields = Module.PreviewFieldsDataSet,
        .References = Module.ReferencesDataSet,
        .Tables = Module.TablesDataSet,
    });
    Helpers.Selectors.push_back(std::move(selector));
    return Helpers.Selectors.back().get();
}

// Settles the module, styles, table and rights first, then tries three ways in turn: a designed
// list form, a window already open, and last a new selector window. The first two need a
// container, and success in either returns before a selector is made.
void TMinder::ShowDirectory(const TShowDirectoryArgs &args)
{
    TControl *container = args.Container;
    // A copy, so the buttons added here do not reach the caller's arguments. Export is added for
    // both kinds of window, refresh for the listed kind only.
    TSelectorButtonKinds buttons = args.Buttons;
    buttons.Include(sbkExportToExcel);
    LookUpDataModule(args.DataModule);
    // Kept on the minder because OpenGridRecord and NewGridRecord pass it on to the record windows
    // they open.
    Opening.SelectorOption = args.Options.testFlag(TDirectoryOption::ShowHeader);
    Module.StyleSheet = args.StyleSheet;
    Module.FormColors = args.FormColors;
    // The name is looked up only when no ID was given.
    Record.TableID = args.TableID != 0 ? args.TableID : GetTableIDByName(args.TableName);
    const TTableInfo *table = GetTableInfo(Record.TableID);
    if (!table) {
        UiPort().Beep();
        return;
    }
    // The rights are filled in before the designed form is tried, since that form may take this
    // minder over.
    Rights.UserCanInsert = table->User_Can_Insert_Bool;
    Rights.UserCanUpdate = table->User_Can_Update_Bool;
    Rights.UserCanDelete = table->User_Can_Delete_Bool;
    Rights.UserCanUnion = table->User_Can_Union_Bool;
    if (container) {
        // A table may name a designed list form of its own, which then
        // takes this minder and stands where the list would.
        TTableFormRequest configured;
        configured.TableName = table->Table_Name;
        configured.ViewType = 1;
        configured.Minder = this;
        configured.Host = container;
        if (OpenTableForm(configured))
            return;
    }
    // The open window is sought by a name built from the table's: a Table_Name of Orders is looked
    // for as frmORDERS.
    if (container && WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(
            QStringLiteral("TForm"), QStringLiteral("frm") + table->Table_Name.toUpper(), 0, false))
        return;

    // Must come before either branch below, which hands the address of Helpers.Handlers to the new
    // window.
    WireListHandlers();
    TSelector *list = AddSelector();
    // The selector gets the addresses of these two locals, so they are valid only until this
    // method returns. Nothing here reads them back.
    double key = 0;
    QString display;
    // Tables of link class 3 are searched in, the others listed; the data
    // set, text and number are the search window's.
    if (GetLinkObjectClassID(QString(), 0, Record.TableID) == 3) {
        TSelectorOptions options;
        options.setFlag(TSelectorOption::ShowHeader, Opening.SelectorOption);
        options.setFlag(TSelectorOption::ShowLinkSearch, Opening.SearchOption);
        list->ShowSearch({.Run = {.TableID = Record.TableID,
                                  .Parent = container,
                                  .Handlers = &Helpers.Handlers,
                                  .Buttons = buttons,
                                  .Options = options,
                                  .RecordId = &key,
                                  .DisplayText = &display,
                                  .TargetDataSet = args.TargetDataSet,
                                  .TargetKeyField = args.TargetKeyField,
                                  .TargetCopyMode = args.TargetCopyMode}});
    } else {
        buttons.Include(sbkRefresh);
        list->ShowList({.Run = {.TableID = Record.TableID,
                                .Parent = container,
                                .Handlers = &Helpers.Handlers,
                                .Buttons = buttons,
                                .RecordId = &key,
                                .DisplayText = &display}});
    }
    if (TForm *window = list->Window()) {
        // Besides marking the window as this minder's, this lets GetTableDataSet find data sets
        // that sit on it.
        Form = window;
        // The window's shortcuts: on the window and on its lists.
        if (!window->OnKeyDown)
            window->OnKeyDown = SearchFormKeyHandler();
        // For a table named Orders the names tried are grdOrders and grdMain. Either may be a
        // grid, whose views are all hooked, or a tree list; a name that is not found is skipped.
        for (const QString &name : {QStringLiteral("grd") + table->Table_Name, QStringLiteral("grdMain")}) {
            if (auto *grid = window->FindComponent<TcxGrid>(name))
                for (int i = 0; i < grid->ViewCount(); ++i)
                    TakeOverKeyDown(grid->Views(i)->OnKeyDown, grid->Views(i));
            else if (auto *tree = window->FindComponent<TcxDBTreeList>(name))
                TakeOverKeyDown(tree->OnKeyDown, tree);
        }
        // The window frees the minder that serves its buttons when it goes.
        if (!Owner()) {
            SetName(QStringLiteral("Minder"));
            window->InsertComponent(this);
        }
    }
}

// With mode 0 the rows are sought nearest first: data sets registered in the environment, then one
// on the data module, then one on the form, and only then the store. Another mode sends the
// caller's request straight to the store. The result is null when the read fails. A caller owns
// only a table made here; an existing set that is returned stays with its owner.
TdxMemData *TMinder::GetTableDataSet(const QString &tableName, int mode, TdxMemData *target, bool anyOwner,
                                     bool copy, TPacker *request)
{
    TDataSetNotifyEvent afterScroll;
    if (target) {
        // An error while closing is swallowed so that the target can still be filled.
        try {
            target->Close();
        } catch (const std::exception &) {
        }
        // Taken off so that loading does not fire it while rows move; it is called once when the
        // load is over.
        afterScroll = std::exchange(target->AfterScroll, {});
    }
    // A read that raises (a time-out its caller asked to hear of) leaves
    // the target its scroll handler: a search window's child grids still
    // follow its rows afterwards.
    struct TKeepScroll {
        TdxMemData *Target;
        const TDataSetNotifyEvent &Handler;
        bool Handed = false;
        ~TKeepScroll()
        {
            if (!Handed && Target && Handler)
                Target->AfterScroll = Handler;
        }
    } keepScroll{target, afterScroll};
    // A table made here is the caller's, or freed here when the read failed.
    std::unique_ptr<TdxMemData> made;
    // Makes a new table on every call without a target, freeing the one before, so each path
    // through the method calls it once at most.
    const auto result = [&]() -> TdxMemData * {
        if (target)
            return target;
        made = std::make_unique<TdxMemData>();
        return made.get();
    };
    TdxMemData *answer = nullptr;
    bool read = true;
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (mode == 0) {
        const double tableId = GetTableIDByName(tableName);
        const TEnvironmentElement *found = nullptr;
        // The first match wins. Unless anyOwner is set, only sets belonging to this minder or its
        // parent count.
        for (const TEnvironmentElement &element : Environment())
            if (element.TableID == tableId && element.DataSet
                && (anyOwner || element.Owner == this || (Parent() && element.Owner == Parent()))) {
                found = &element;
                break;
            }
        TdxMemData *cached = nullptr;
        if (!found) {
            // For a table named orders the data module is asked for mddirORDERS, then the form for
            // mdORDERS.
            if (Module.DataModule)
                cached = Module.DataModule->FindComponent<TdxMemData>(QStringLiteral("mddir")
                                                                      + tableName.toUpper());
            if (!cached && Form)
                cached = Form->FindComponent<TdxMemData>(QStringLiteral("md") + tableName.toUpper());
        }
        if (found) {
            // With anyOwner and no target the caller gets a table of its own, because the set
            // found may belong to another minder.
            TdxMemData *copyInto = anyOwner && !target ? result() : target;
            if (copyInto)
                CopyRows(*found->DataSet, *copyInto);
            answer = anyOwner && !target ? copyInto : found->DataSet.data();
        } else if (cached) {
            // Without a copy or a target the cached set itself is returned, so changes to it are
            // seen by its other users.
            if (copy || target) {
                answer = result();
                CopyRows(*cached, *answer);
            } else {
                answer = cached;
            }
        } else {
            answer = result();
            QByteArray text;
            TPacker search(&text);
            search.AutoUpdate = false;
            if (tableId > 0)
                search.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
            // A missing store counts as a failed read.
            read = store && store->GetTableData(search, *answer);
        }
    } else {
        answer = result();
        read = store && request && store->GetTableData(*request, *answer);
    }
    // From here the method hands the scroll handler over itself, and the guard's destructor does
    // nothing.
    keepScroll.Handed = true;
    if (afterScroll) {
        answer->AfterScroll = afterScroll;
        // One call by hand after the load lets whatever follows the rows catch up with the current
        // one. It also runs when the read reported failure.
        afterScroll(*answer);
    }
    if (!read)
        return nullptr;
    // Ownership passes to the caller only here; on the failure return above, the unique_ptr frees
    // the table.
    if (made && answer == made.get())
        return made.release();
    return answer;
}

// Opens the data set's current record, whatever rows are selected, in a new minder. A hidden or
// disabled button does not stop it but makes the record read-only.
void TMinder::OpenGridRecord(TComponent *sender)
{
    const TWindowList list = WindowListOf(sender);
    if (!list.Hook || !list.DataSet || list.DataSet->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const int readOnly = HiddenOrUnfocusable(sender) ? 1 : 0;
    // A double click that comes while the record opens opens nothing more.
    if (sender->Tag() == 1)
        return;
    // The sender cannot be null here, since a null one has no hook and has already returned. The
    // tag is the busy mark, and the guard below clears it on every way out, exceptions included.
    sender->SetTag(1);
    struct TTagBack {
        QPointer<QObject> Alive;
        TComponent *Sender;
        ~TTagBack()
        {
            // The sender may be destroyed while the record opens. A QObject is touched only if its
            // QPointer still holds; a sender of another kind cannot be checked and is taken to be
            // alive.
            if (Alive || !dynamic_cast<QObject *>(Sender))
                Sender->SetTag(0);
        }
    } tagBack{dynamic_cast<QObject *>(sender), sender};
    const QString keyField = KeyFieldOf(*list.Hook, list.Hook->TableID);
    TField *key = keyField.isEmpty() ? nullptr : list.DataSet->FindField(keyField);
    if (!key) {
        UiPort().Beep();
        return;
    }
    TMinderHandle minder(new TMinder());
    minder->SetContextText(ContextText());
    auto *window = dynamic_cast<TControl *>(list.Window);
    TOpenTableArgs open;
    open.SelectorOption = Opening.SelectorOption;
    open.TableID = list.Hook->WindowTableID();
    open.RecordKey = key->AsFloat();
    open.ReadOnlyMode = readOnly;
    open.Container = FindFramesPanel(window ? window->Parent() : nullptr);
    open.DataModule = Module.DataModule;
    open.ParentDataSet = list.DataSet;
    open.StyleSheet = Module.StyleSheet;
    open.FormColors = Module.FormColors;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
}

// Works like OpenGridRecord but sets no record key or read-only mode, leaving those at their
// defaults. An empty or missing data set is no obstacle.
void TMinder::NewGridRecord(TComponent *sender)
{
    if (HiddenOrUnfocusable(sender))
        return;
    const TWindowList list = WindowListOf(sender);
    if (!list.Hook) {
        UiPort().Beep();
        return;
    }
    TMinderHandle minder(new TMinder());
    minder->SetContextText(ContextText());
    auto *window = dynamic_cast<TControl *>(list.Window);
    TOpenTableArgs open;
    open.SelectorOption = Opening.SelectorOption;
    open.TableID = list.Hook->WindowTableID();
    open.Container = FindFramesPanel(window ? window->Parent() : nullptr);
    open.DataModule = Module.DataModule;
    open.ParentDataSet = list.DataSet;
    open.StyleSheet = Module.StyleSheet;
    open.FormColors = Module.FormColors;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
}

// Everything that can refuse comes before the first deletion: rights, a usable key, system
// records, the question and the closing of open forms. Only then are records deleted, one request
// each.
void TMinder::DeleteGridRecords(TComponent *sender)
{
    if (HiddenOrUnfocusable(sender))
        return;
    const TWindowList list = WindowListOf(sender);
    if (!list.Hook) {
        UiPort().Beep();
        return;
    }
    const double tableId = list.Hook->WindowTableID();
    // The button shows only with the right; the keyboard reaches the
    // handler without the button.
    const TTableInfo *table = GetTableInfo(tableId);
    if (!table || !table->User_Can_Delete_Bool) {
        UiPort().MessageBox(NoRightsMessage, QString(), MB_OK | MB_ICONWARNING);
        return;
    }
    const QString keyField = KeyFieldOf(*list.Hook, list.Hook->TableID);
    TdxMemData *rows = list.DataSet;
    TField *key = rows && !keyField.isEmpty() ? rows->FindField(keyField) : nullptr;
    if (!rows || rows->IsEmpty() || !key) {
        UiPort().Beep();
        return;
    }
    QStringList keys;
    std::vector<int> selected;
    // A grid gives all its selected rows, a tree only its focused one.
    if (list.View) {
        selected = list.View->SelectedRows();
    } else if (list.Tree && list.Tree->FocusedRow() >= 0) {
        selected.push_back(list.Tree->FocusedRow());
    }
    // Keys are collected rather than row numbers, because row numbers shift as rows are deleted.
    for (int row : selected)
        keys << rows->RowText(row, *key);
    // With nothing selected the current record is meant.
    if (keys.isEmpty())
        keys << key->AsString();
    // Rows without a key are dropped before counting: keys 5, empty and 7 leave two, and the
    // question asks about 2 records.
    keys.removeAll(QString());
    if (keys.isEmpty()) {
        UiPort().Beep();
        return;
    }
    // One system record among the keys refuses the whole deletion. Tables without this field skip
    // the check.
    if (TField *system = rows->FindField(u"SYSTEM_BOOL")) {
        for (const QString &each : keys) {
            const int row = rows->FindRowByKey(*key, each.toDouble());
            if (row >= 0 && rows->RowBoolean(row, *system)) {
                UiPort().MessageBox(GetLangText(QStringLiteral("cant_del_sys_rec"), 0),
                                    GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONWARNING);
                return;
            }
        }
    }
    if (UiPort().MessageBox(
            GetLangTextFmt(QStringLiteral("want_delete_records"), 0, {QString::number(keys.size())}),
            GetLangText(QStringLiteral("attention"), 0), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;

    // A record open in a form goes with it: the form closes first, and one
    // that stays ("Отмена" to its question about changes) keeps every
    // record; a later save of the form would otherwise change a record
    // that is gone.
    const QPointer<TdxMemData> listAlive(rows);
    // All forms are closed before any record is deleted, so a refusal at the third of three
    // records keeps all three.
    for (const QString &each : keys)
        if (!CloseRecordForms(tableId, each.toDouble()))
            return;
    // Closing forms can take the list's own data set with it; rows, its key field and the view
    // must not be used after that.
    if (!listAlive)
        return;

    TdxMemData *directories =
        Module.DataModule ? Module.DataModule->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES"))
                          : nullptr;
    // A table registered as a directory is deleted from by its Directory_ID through the
    // directories store; a null lookup sends the request to the dynoforms store with the table's
    // ID.
    const QVariant directoryId =
        directories ? directories->Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Directory_ID"))
                    : QVariant();
    try {
        for (const QString &each : keys) {
            const double value = each.toDouble();
            if (value == 0)
                continue;
            QByteArray text;
            TPacker packet(&text);
            packet.AutoUpdate = false;
            packet.AddDouble(keyField, value);
            bool deleted = false;
            if (!directoryId.isNull()) {
                packet.AddDouble(QStringLiteral("Directory_ID"), directoryId.toDouble());
                packet.GetPacket();
                TClientStoreDirectories *store = TClientStoreDirectories::Instance();
                deleted = store && store->DelDirectoryItem(text);
            } else {
                packet.AddDouble(QStringLiteral("Del_In_Table_ID"), tableId);
                packet.GetPacket();
                TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
                deleted = store && store->DelTableRecord(text);
            }
            // The row leaves the list only after the store confirms. Locate makes it current
            // first, since Delete acts on the current row. An unconfirmed record stays listed and
            // the loop goes on to the next.
            if (deleted && rows->Locate(keyField, value))
                rows->Delete();
        }
    } catch (const std::exception &error) {
        // An exception ends the loop at that record; those already deleted stay deleted, and the
        // selection is still cleared below.
        WriteLog(QStringLiteral("DeleteGridRecords"), QString::fromUtf8(error.what()), llError);
        UiPort().Beep();
    }
    if (list.View && list.View->Table())
        list.View->Table()->clearSelection();
}

} // namespace vorn
