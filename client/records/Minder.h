// TMinder: the engine of one open data form. It opens a record of a table
// (finding its data, checking the user's rights on the table and on the
// record), builds or adopts the record's form, hooks the form's controls and
// registers it with the bar of open forms. Minders opened from one another
// form a family that shares one environment of data sets.
#pragma once

#include "ComponentRef.h"
#include "DataFormEngine.h"
#include "Form.h"
#include "MinderBase.h"
#include "PickedFiles.h"
#include "RoleRights.h"
#include "Selector.h"
#include "SystemTriggerCommands.h"
#include "TracedRecordForm.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vorn {

class TChangesTracer;
class TImageList;
class TMinder;
class TPacker;
class TSowerReaper;
struct TTableInfo;
struct TTableReference;
class TcxButtonEdit;
class TcxEditStyleController;
class TcxGrid;
class TcxGridDBTableView;
class TcxLookupComboBox;
class TPopupMenu;
class TdxMemData;

// A control whose OnKeyDown the minder replaced, with the control's own.
struct TKeyDownComponent {
    QPointer<QObject> Control;
    TKeyEvent Handler;
};

// A named, typed value added to the minder's record and save packets. Type
// codes: 1, 2 text; 3, 4 date and time; 5 whole number; 6 number; 7 yes/no.
// Why a record form is read-only: the opener asked for it, the role has no
// right to edit the table or this record, or the record came read-only from
// the server.
enum class TReadOnlyReason {
    None,
    Asked,
    NoEditRight,
    NoRecordRight,
    Server,
    UnsavedRow,
    ParentReadOnly,
    GoneRow, // a row the server no longer holds
};

struct TManualParameter {
    QString Name;
    QVariant Value;
    int TypeCode = 0;
};

// A sub-table data set a form of the family registered with its minder.
struct TMinderDataSet {
    QPointer<TdxMemData> DataSet; // not owned
    // Its rows travel as "Table" + Index (its index with the minder's tracer).
    int Index = 0;
    // The ParentDataSetIndex of the minder that registered it, or -1.
    int ParentAliasIndex = -1;
    double TableID = 0;
};

// The actions a form ends with.
enum TFormAction : int { arOK = 0, arCancel = 1 };

class TMinderForTests;

// Its public part is what the other layers call and what forms read; its
// state and the handlers it wires into its forms are private.
class TMinder : public TMinderBase, public TDataFormEngine, public TTracedRecordForm {
public:
    // A minder made with another minder as owner is that minder's child;
    // one made with a form as owner keeps the form as its owner form. Either
    // way no component owns it until a form takes it over. A root minder (no
    // environment given) makes the family's environment.
    explicit TMinder(TComponent *owner = nullptr, std::shared_ptr<TEnvironment> environment = {});
    // Takes its form off the bar of open forms; the family and the
    // environment let it go as every minder does.
    ~TMinder() override;

    // ---- the data form engine of the shell ----
    TComponent &AsComponent() override { return *this; }
    QString ContextText() const override { return FContextText; }
    void SetContextText(const QString &text) override { FContextText = text; }
    void AddManualParameter(const QString &name, int typeCode, const QVariant &value) override;
    // Opens the list window of a table (activating one already open).
    void ShowDirectory(const TShowDirectoryArgs &args) override;
    // Opens one record (or a new one) in its form; failures are shown to the
    // person.
    void OpenTable(const TOpenTableArgs &args) override;

    // ---- opening, saving and closing a record form ----
    // Builds the record editor of the packet (or adopts the minder's owner as
    // the form of a table id 0), hooks it and shows it.
    void CreateTableForm(const TOpenTableArgs &args, const QByteArray &packet);
    QString FormCaption(const QString &tableName, const QString &caption, double recordKey) const;
    // Joins the minder's owner (the form) to the engine; false when the
    // hooking failed or the form was released.
    bool HookForm();
    // Saves the form's record: true when it is saved (or the form is
    // read-only). A refusal (trigger, required field, child form) sends
    // nothing; a failed call keeps everything typed. Once the server holds
    // the record its key is the form's, and a later local step that fails
    // (upload, reply command) is reported apart: the save stands.
    bool Save();
    // Cancel closes the form; false when it stays ("Отмена" to its question
    // or a child's). OK saves the record and then closes the form, keeps it,
    // or opens the saved record afresh, as the save's choice says; false when
    // a child form or the save refused.
    bool ActionsIsDone(int action);
    // Whether the form (or a child form) holds changes not saved yet: the
    // change tracer's mark, or the minder's own on a form it does not watch.
    bool ChangedMark() const;
    void SetChangedMark(bool changed);
    // btnClose: its own handler, then the form closes; btnSave saves.
    void ButtonClick(TComponent *sender);
    // The rows of a table for the minder's windows and lookups: mode 0 by
    // name (a family's data set, a cached reference book, the form's table,
    // else the server), mode 1 by the request. A given target is filled and
    // returned; a new table is the caller's. Null when the server read failed.
    TdxMemData *GetTableDataSet(const QString &tableName, int mode, TdxMemData *target, bool anyOwner,
                                bool copy, TPacker *request) override;

    // ---- link edits, file fields and record choice ----
    // Records the key of a link edit; a new link also takes the edit's exit
    // over (LinkEditExit), keeping the edit's own exit handler in the link.
    TCreatedButtonEditLink *LinkButtonEdit(TcxButtonEdit *edit, double linkClass, double key) override;
    double GetButtonEditKey(const TComponent *edit) const { return GetButtonEditLink(edit); }
    // The keys of a link edit ("bdt" + field).
    void EditKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    // Button 0 of a file field picks a local file, the other opens it: a file
    // picked in this session with the desktop, a stored one through the blob
    // menu. Link fields get their buttons with record selection.
    void FileButtonClick(TComponent *sender, int buttonIndex);
    void ShowBlobMenu(TcxButtonEdit *edit) override;
    // The modal list or search window of a table; true when a record was
    // chosen (a link edit then shows it).
    bool SelectFromList(const TSelectRecordArgs &args) override;
    bool SelectBySearch(const TSelectRecordArgs &args) override;

    // ---- the family of minders and its data sets ----
    // The parent as a minder of the engine; null for a root.
    TMinder *Parent() const { return static_cast<TMinder *>(ParentMinder()); }
    // The topmost ancestor; with stopAtShared the nearest ancestor (not this
    // minder) whose parent data set is a record data set, else the topmost.
    // A minder without a parent is its own.
    TMinder *FindAncestor(bool stopAtShared);
    // The first registered data set of the table; null for a table id not
    // above 0.
    TMinderDataSet *FindDataSetByTableID(double tableId);
    // The field's texts of every row joined by the separator, read without
    // moving the data set: the given one, else the registered one of the
    // table; empty without either.
    QString JoinFieldValues(const QString &fieldName, const QString &separator, TdxMemData *dataSet,
                            double tableId) override;
    // The context value and the manual parameters into a packet and into
    // the fields of a data set (either may be null).
    void PutContextValues(TPacker *packet, TdxMemData *dataSet, const QString &prefix) override;
    // Shows or hides the user button of a trigger on the owner, else marks
    // the trigger's entry for windows that build their buttons later.
    void SetUserButtonVisible(TComponent *owner, const QString &idText, bool visible) override;

    // ---- printing and reports ----
    // The print items and the print button of a record form; the reports
    // layer installs the work (SetFormPrinting), else they say printing is
    // not available.
    void ShowTableReports(TComponent *sender);
    void PrintFormReport(const QString &layoutFile, int mode, TComponent *form);

    // ---- what forms and the layers above read ----
    // The record shown: its key (0 for a new one), its table, its packet
    // (null before a record is opened) and the data set of the form that
    // opened it (null for none).
    double RecordKey() const override { return Record.RecordKey; }
    double TableID() const override { return Record.TableID; }
    TPacker *RecordPacket() const { return Record.RecordPacket.get(); }
    TdxMemData *ParentDataSet() const { return Record.ParentDataSet.data(); }
    // The binder of the form's controls (null before a record is opened)
    // and the form's change tracer (null before the form is hooked).
    TSowerReaper *SowerReaper() const override { return Helpers.SowerReaper.get(); }
    TChangesTracer *Tracer() const override { return Helpers.Tracer; }
    // The central data module's tables and components.
    const auto &ModuleParts() const { return Module; }
    TRecordFormLook Look() const override
    {
        return {Module.DataModule, Module.StyleSheet, Module.FormColors};
    }
    // The list windows the minder opened, the newest last.
    const std::vector<std::unique_ptr<TSelector>> &Selectors() const { return Helpers.Selectors; }
    // After a save the form goes on as a new record: the minder and its
    // tracer forget the saved record's key, so the next save makes another.
    void TreatAsNewRecord();

    // The cached reference book of the form's table is fetched again after
    // a save, so that its lists show the saved record.
    void ReloadDirectory();

    // ---- for tests ----
    // The engine's tests drive the inner handlers and look into the state
    // through this view; product code never uses it.
    TMinderForTests ForTests();

private:
    friend class TMinderForTests;
    // The Add menu of a sub-grid opens the record of the view chosen.
    friend class TGridButtonAdd;
    friend void InstallDataFormEngine();

    // The record a save's log lines name: its table and key ("CONTRACTS,
    // ключ 1"), or that it is new.
    QString SaveLogRecord() const;

    // ---- the minder's state, by concern ----
    // The person's rights on the table. Written when a record is opened
    // (ComputeRights) and when a list window is shown (ShowDirectory).
    struct TRights {
        bool UserCanInsert = false;
        bool UserCanUpdate = false;
        bool UserCanDelete = false;
        bool UserCanUnion = false;
        TActionTypeSet AllowedActions;
        // The fields the role's action names; empty: every field.
        QStringList ActionFields;
        // Why the record opened read-only, which its form says on its bar.
        TReadOnlyReason ReadOnlyReason = TReadOnlyReason::None;
        // Why the opener asks for a read-only form, when it knows.
        TReadOnlyReason AskedReason = TReadOnlyReason::Asked;
    };

    // How the record or list was asked to open. Written by OpenTable,
    // CreateTableForm (BuiltByFormCreator) and ShowDirectory; read by the
    // sub-grids for their child forms.
    struct TOpening {
        bool SelectorOption = false;
        bool Embedded = false;
        bool BuiltByFormCreator = false;
        bool KeepSavedRecord = false;
        bool SearchOption = true;
    };

    // The record shown in the form and what travels with it. Written by
    // OpenTable (the table, key, packet, record data set and field lists),
    // by the save (the key the server gives, NewRecordPacket) and by
    // ClearForNewRecord; the family's sub-table data sets by LoadSubTables
    // and the tracer's registration, the manual parameters by
    // AddManualParameter, DynamicLinksBuilt by RebuildDynamicLinks.
    struct TShownRecord {
        double RecordKey = 0;
        double TableID = 0;
        // The stored record's short text (its preview), which tells its
        // form's tab from the tabs of the table's other records.
        QString PreviewText;
        // The record's packet, bound to its text.
        QByteArray RecordPacketText;
        std::unique_ptr<TPacker> RecordPacket;
        // Owned (as a component) only when OwnsRecordDataSet; otherwise the
        // family's, kept by a parent form that may close first.
        QPointer<TdxMemData> DynamicDataSet;
        bool OwnsRecordDataSet = false;
        bool ParentIsRecordDataSet = false;
        bool WorkOnlyWithDataSet = false;
        QStringList HiddenFields;
        QStringList ReadOnlyFields;
        // Not owned: the list or parent form's rows the record was opened
        // from; null once that window is closed, and a save then hands its
        // record back to nothing.
        QPointer<TdxMemData> ParentDataSet;
        // The opener gave the rows and the record data set: a work-only
        // record, kept there alone, cannot be saved once they are gone.
        bool ParentDataSetGiven = false;
        bool RecordDataSetGiven = false;
        int ParentDataSetIndex = 0;
        std::deque<TMinderDataSet> MinderDataSets;
        std::deque<TManualParameter> ManualParameters;
        bool DynamicLinksBuilt = false;
        // Where the record's unsaved values were last kept (a duplicate's
        // path without extension), so that keeping them again writes over
        // that one and no other; written by SaveDup.
        QString UnsavedDupPath;
        // What marks the rows this minder adds to the family's record data
        // set ("AddedByMinder"): unique in the run and never reused, so that
        // the rows of a minder that is gone are never taken for a later one's.
        const double Identity = NewMinderIdentity();
    } Record;

    // The central data module's tables and components; not owned. Written
    // when a record is opened or a list window shown (LookUpDataModule and
    // the caller's style sheet and colours); read by the list and search
    // windows, the trigger commands and the parameter forms.
    struct TModuleParts {
        TdxMemData *FieldsDataSet = nullptr;
        TdxMemData *TablesDataSet = nullptr;
        TdxMemData *ReferencesDataSet = nullptr;
        TdxMemData *FieldGroupsDataSet = nullptr;
        TdxMemData *PreviewFieldsDataSet = nullptr;
        TdxMemData *HistoryTablesDataSet = nullptr;
        TComponent *DataModule = nullptr;
        TcxEditStyleController *StyleController = nullptr;
        TcxGridTableViewStyleSheet *StyleSheet = nullptr;
        TFormColors *FormColors = nullptr;
        TImageList *ButtonImages = nullptr;
    } Module;

    // Where the minder's record came from and where a saved record goes
    // back to; not owned. Written by OpenTable (the calling edit, the key's
    // place, the container), SetCallingLookup, the link edits and quick
    // search (SearchEdit) and the parameter forms that open a record. The
    // windows they belong to may close before this form: each reads null
    // from then on.
    struct TCaller {
        // A place in the calling edit's link (its minder's): written only
        // while the calling edit lives.
        double *ReturnIntoID = nullptr;
        TComponentRef<TControl> CallingEdit;
        TComponentRef<TControl> CallingLookup;
        TComponentRef<TControl> SearchEdit;
        TComponentRef<TControl> CreationContainer;
        TComponentRef<TComponent> OwnerForm;
    } Caller;

    // What the minder keeps for its form and windows. The tracer is made
    // when the form is hooked (MakeTracer), the sower-reaper when a record
    // is opened, the list windows by AddSelector, the handlers when the
    // minder is made and a list window shown, the drop-down by QuickSearch.
    struct THelpers {
        TSelectorHandlers Handlers;
        // The list windows the minder opened; an embedded one's window
        // outlives its selector, freeing itself when closed.
        std::vector<std::unique_ptr<TSelector>> Selectors;
        // The form's change tracer; owned as a component.
        TChangesTracer *Tracer = nullptr;
        std::unique_ptr<TSowerReaper> SowerReaper;
        // The open quick-search drop-down; it goes with the minder at the
        // latest.
        struct TQuickSearchDropDown {
            QPointer<TForm> Form;
            ~TQuickSearchDropDown();
        } QuickSearchDropDown;
    } Helpers;

    // The form's own handlers the minder replaced, put back when it lets
    // the form go. Written by HookForm and the key handlers it installs
    // (TakeOverKeyDown, KeepKeyHandler).
    struct TSavedHandlers {
        TCloseEvent SavedFormClose;
        TNotifyEvent SavedCloseButtonClick;
        std::deque<TKeyDownComponent> KeyDownComponents;
    } Saved;

    // The state of an operation in progress and of the save's choice of
    // what follows. Written by HookForm (Hooking), Save (SaveInProgress),
    // the save variants and the shortcut (NewAfterSave, CloseAfterSave,
    // ShortcutSave), FormClose (FormReleased) and RebuildDynamicLinks.
    struct TOperation {
        bool Hooking = false;
        bool SaveInProgress = false;
        bool ShortcutSave = false;
        bool NewAfterSave = false;
        bool CloseAfterSave = true;
        bool FormReleased = false;
        bool RebuildingDynamicLinks = false;
        // The keys the server gave new linked objects are being shown.
        bool TakingGivenLinkKeys = false;
    } Operation;

    // ---- the handlers it wires into its forms and its inner steps ----
    // "frm" + table name + key ("-" as "_"), and the context for a key below 1.
    QString FormKey(const QString &tableName, double recordKey) const;

    // The family's record data set, made (owned by the minder) when missing.
    TdxMemData *CreateRecordDataSet();

    // Editors, the first buttons of the linked button edits and btnSave.
    void SetFormReadOnly(bool readOnly, TComponent *form);

    // Makes the record read-only for the reason given, unless it is already
    // read-only for another.
    void MakeReadOnly(TReadOnlyReason reason);

    // The notice on the form's bar that says why the record is read-only
    // ("lblReadOnly"), hidden when it is editable.
    void ShowReadOnlyNotice(bool readOnly, TComponent *form);

    // The form's "hdtHookedFormData"; a form hooked again keeps its one.
    THookData *CreateHookData(TComponent *form, double tableId);
    void SetReadOnlyToUserCanEditBoolFields(TComponent *form, double tableId);
    void SetFieldReadOnly(const QString &fieldName, int dataTypeId, TComponent *form);

    // The handlers of a list window's buttons (the sender is the button).
    void OpenGridRecord(TComponent *sender);
    void NewGridRecord(TComponent *sender);

    // Deletes the window's selected records, each by its own request, when
    // the user may delete in the table; a failed one stays in the window.
    void DeleteGridRecords(TComponent *sender);

    // Runs the action on the child forms first; false when a child refused.
    bool CloseChildForms(int action);

    // The forms open on a record of the table close before the record is
    // deleted, each asking about typed changes as its cross does; false
    // when one stays open ("Отмена", or a save that failed).
    static bool CloseRecordForms(double tableId, double key);

    // The form's OnClose while hooked, and the close check of the bar.
    void FormClose(TComponent *sender, TCloseAction &action);
    bool PanelCloseQuery();

    // btnSave: saves at once, or offers the variants the table allows in the
    // form's popup "TmpSavePopup" and saves when one is chosen.
    void SaveButtonClick(TComponent *button);

    // The popup's items: save with the item's choice of what follows.
    void SaveAndCloseClick(TComponent *item);
    void SaveOnlyClick(TComponent *item);
    void SaveAndClearClick(TComponent *item);

    // what: 1 save as, 2 open.
    void BlobMenuClick(TComponent *item, int what);

    // The file of "bed" + field into the packet as the Blob named by the
    // field, when the person picked it in this session; raises when it
    // cannot be read.
    void AddFileFieldToPacket(const QString &fieldName, bool skip, TPacker &packet);

    // Uploads a file picked in this session into the record's blob. An
    // error is shown and raised again; false when the server refused.
    bool StoreBlobFile(const QString &fieldName, const QString &filePath, double key, double tableId);

    // Downloads the record's blob into the private temporary folder under the
    // file name's base name (or where the person says), then opens it when
    // asked, through the guarded shell-open.
    void LoadBlobFile(const QString &fieldName, const QString &fileName, bool askWhere, bool open, double key,
                      double tableId);

    // The duplicate of a saved record: with the setting "SaveDup" "TXT" the
    // file "Dup/t<table>k<key>.txt" of the data folder, in its text form,
    // and the long texts it leaves out in "Dup/t<table>k<key>.memo.txt".
    // A failure is false, logged, with its reason in failure (the file and
    // why); the save is not affected. What is written is read back: a file
    // the disk did not keep whole is a failure.
    // With unsaved set the file is written whatever the setting says, beside
    // any earlier one ("t<table>k<key>-2.txt" ...): the program is about to
    // end and the duplicate is all that is left of the typed values. The
    // paths written are added to written.
    bool SaveDup(TPacker &savePacket, bool unsaved = false, QStringList *written = nullptr,
                 QString *failure = nullptr);
    static QString PrepareDupFolder();

    // Before the program ends without a server or at the system's request:
    // every open form with changes writes its duplicate. Answers the files
    // written (each duplicate, then its long texts when it has them).
    static QStringList KeepUnsavedDuplicates();
    // Whether KeepUnsavedDuplicates would find a form to keep.
    static bool HasUnsavedChanges();
    // The form holds values typed into it and not saved (its own, not its
    // sub-forms').
    bool HoldsTypedWork() const;
    // The form's values as they stand under the record's key.
    void TypedValuesToPacket(TPacker &packet, const TTableInfo &table);
    // The sub-forms below this one that hold typed values, depth first.
    std::vector<TMinder *> TypedSubForms() const;
    // Whether the family's data sets hold rows of the table.
    bool CarriesSubTable(double tableId) const;
    // The values typed into the sub-forms of the table into their rows (a
    // new sub-row's appended) of a duplicate's copy of the sub-table.
    void CarryTypedSubRows(double tableId, TdxMemData &rows);

    // Grids of a hooked form: an empty grid with the focus stands out; a
    // row typed into a grid is posted when the focus leaves it.
    void GridEnter(TComponent *grid);
    void GridExit(TComponent *grid);

    // The main grid of the sender's window into a spreadsheet file (.xlsx)
    // the person names, recorded in the server's audit and opened.
    void ExportGridToExcel(TComponent *sender);
    // Focuses the first field a person may type into, in the form's tab
    // order (else the first control that takes the focus); that control.
    TControl *FocusFirstControl(TControl *control);

    // The index of a registered data set, or of the registered data set of
    // the table a "DynamicMD" + reference id grid shows; -1 for none.
    int GetDataSetIndex(const TdxMemData *dataSet) const;

    // Writes the sub-table rows of a child's save (the request as sent)
    // into the registered data sets of their tables.
    void ApplySavedSubTables(TPacker &packet);

    // Empties the sub-tables and the fields cleared for a further record,
    // in this minder and its children, and gives the record a new
    // temporary key.
    void ClearForNewRecord();

    // The tracer's trigger run: the server runs the triggers of the input
    // packet; true and the reply on success.
    bool ExecuteTriggers(const QByteArray &request, QByteArray &reply);

    // Places a form made inside another form into the minder's container.
    void EmbedForm(TForm *form);

    // The column layouts of every grid view of the form, under the views'
    // names; errors are logged and go no further.
    void SaveGridLayouts();

    // The drop-down lookup that takes the key of a saved record.
    void SetCallingLookup(TControl *lookup) { Caller.CallingLookup = lookup; }

    // A new list or search window engine over the minder's tables and
    // handlers, kept with the minder.
    TSelector *AddSelector();
    void SetButtonEditLink(TcxButtonEdit *edit, double linkClass, double key)
    {
        LinkButtonEdit(edit, linkClass, key);
    }

    // The key of the edit's link, -1 when the edit has none; its class into
    // linkClass when given.
    double GetButtonEditLink(const TComponent *edit, double *linkClass = nullptr) const;

    // The list of a drop-down lookup from the linked table's rows: class 5
    // keeps the list its form gave it, class 4 gets a private copy.
    void BindLookupCombo(TcxLookupComboBox *lookup, double tableId);

    // The shortcuts of list, search and record windows (Ctrl+S, Ctrl+F4,
    // Ctrl+C, Insert, Ctrl+F, Enter, Alt+D), then the controls' own handlers.
    void SearchFormKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void HookKeyHandlers(TComponent *form);

    // SearchFormKeyDown as a key handler, and installing it in a key slot:
    // a handler there before (not this minder's) is kept for the control.
    TKeyEvent SearchFormKeyHandler();
    void TakeOverKeyDown(TKeyEvent &slot, TComponent *control);

    // EditKeyDown into a link edit's OnKeyDown, keeping the edit's own.
    void TakeOverEditKeyDown(TControl *edit);

    // The shortcuts into a drop-down lookup's OnKeyDown, Delete clearing it.
    void TakeOverLookupKeyDown(TControl *lookup);
    void KeepKeyHandler(TComponent *control, const TKeyEvent &handler);
    // The minder's key handlers, recognised among others in a key slot, and
    // putting one into a control's slot.
    struct TSearchFormKeys;
    struct TEditKeys;
    struct TLookupKeys;
    template <class THandler> static void TakeOver(TMinder &minder, TControl *control);
    void CallKeptKeyHandlers(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void LinkEditChange(TComponent *sender);
    void LinkEditExit(TComponent *sender);

    // A key waiting for the edit's next change; -1 (get) or nothing (set)
    // without a link.
    double GetPendingLinkKey(const TComponent *edit) const;
    void SetPendingLinkKey(const TComponent *edit, double key);
    void KeepLinkEditChange(TcxButtonEdit *edit, const TNotifyEvent &handler);
    void CallLinkEditChange(TcxButtonEdit *edit);

    // Empties the link edits of the dynamic links whose table the edit's
    // field chooses.
    void ClearDependentLinks(TcxButtonEdit *edit);
    TSelectorButtonKinds GetButtonEditButtons(const TComponent *edit) const;

    // The add menu of a link edit ("Menu" + edit name): the linked table's
    // menu triggers, "Добавить" and "Отмена".
    void ShowLinkAddMenu(TcxButtonEdit *edit);
    TPopupMenu *CreateLinkTriggerMenu(TcxButtonEdit *edit);
    void LinkAddMenuClick(TComponent *sender);

    // A new record of the linked table whose preview fields start with the
    // words typed into the edit; saving it fills the edit.
    void NewLinkedRecordFromText(TcxButtonEdit *edit);

    // The quick-search row (none: no record) into SearchEdit.
    void TakeLinkFromGrid(TcxGridDBTableView *view);

    // The save of a form opened for a link edit or lookup hands its record
    // back. What fails is logged; the save goes on.
    void ReturnSavedRecord(const QString &displayText, double key);

    // The table chooser of a dynamic link ("frmPopup" + edit name).
    void DynamicLinkTableKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void DynamicLinkTableDblClick(TComponent *sender);
    void CloseOwnerForm(TComponent *sender);

    // The buttons of a link edit: button 0 chooses the record (or the
    // table of a dynamic link), the last one opens the linked record.
    void LinkFileButtonClick(TcxButtonEdit *edit, const TFldInfo &field, int buttonIndex);

    // The quick search of a link edit: the server's matches in a drop-down
    // under the edit, else the add menu.
    void QuickSearch(TcxButtonEdit *edit);
    void QuickSearchMoreClick(TComponent *sender);
    void QuickSearchClose(TComponent *sender);
    void QuickSearchKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);

    // Opens the record chosen in the drop-down lookup beside the button.
    void LookupLinkButtonClick(TComponent *button);

    // The tracer's follow-up of a changed key or table of a dynamic link:
    // the linked record's form, opened by a child minder inside the panel
    // "pnlDynamicLink" + key field, replaces the one shown there, and the
    // rows below move by the change in height. Nothing happens when table
    // and key are those of the last build. A rebuild asked for while one
    // runs (it lets pending events run) is refused.
    void RebuildDynamicLinks(bool tableFieldChanged, bool keyReadOnly, double tableIdFieldId, double tableId,
                             double keyFieldId, double key);

    // A new value of TShownRecord::Identity.
    static double NewMinderIdentity();

    // A record a dynamic link pointed at by a temporary key, stored with the
    // save under the key the server gave it (the reply's value of the link's
    // key field).
    struct TGivenLinkKey {
        double FieldID = 0; // the key field's Table_Field_ID
        QString FieldName;
        double LinkedTableID = 0;
        double Temporary = 0;
        double Key = 0;
    };
    // The links of the request whose temporary keys the reply replaced.
    static std::vector<TGivenLinkKey> GivenLinkKeys(const TTableInfo &table, const QByteArray &request,
                                                    TPacker &reply);
    // The form, its dynamic-link states, the family's record data set and
    // the linked record's own minder take the keys given: the next save
    // changes the stored record instead of sending it as new again.
    void TakeGivenLinkKeys(const std::vector<TGivenLinkKey> &given);

    // The commands of a save's or a user trigger's reply, run on behalf of
    // the sender (a component of the form).
    void RunSaveReplyCommands(const QString &commands, TComponent *sender);

    // The display text of the saved record, for the edit that opened it.
    QString SavedRecordDisplayText(const QString &keyField, double key);

    // The list the record was opened from (not a reference book's) takes
    // the saved record as the server reads it back, whole: the row of the record is replaced, and a
    // record added by the save (added) is appended. A stored record the
    // list does not show (searched again since) leaves it as it is, and so
    // does a read that fails: a row made of the request's fields alone would
    // show the record half, where no search of the list finds it.
    void RefreshParentRow(const QString &keyField, double key, bool added);

    // After the server refused a save: the stored rows the form's changes
    // rest on are read again, and those it no longer holds (deleted since
    // the form read them) are named; the person may take them out of the
    // form with her changes to them, keeping everything else she typed, so
    // that the next save goes through. Those she keeps show as gone. False
    // when no such row was found.
    bool OfferToDropDeletedRows();

    // A work-only form's save request into the family's record data set,
    // under the table and the key: a new record's whole, a stored one's
    // changes (unchanged, it is not kept).
    void KeepInRecordDataSet(TPacker &packet, const QString &fileField, double key);
    void PrintMenuClick(TComponent *item);

    // btnAddNewRecord + field id: a new record of the linked table for the
    // link edit or drop-down lookup of the field.
    void AddNewRecordClick(TComponent *button);

    // btnUserButton + trigger id and btnUnion: the trigger of a record
    // form, or the trigger or the merge of a list window's selected rows
    // (table 1000).
    void UserButtonClick(TComponent *button);

    // Fills the form's sub-table grids with the record's rows, taken from
    // the record packet, else from an ancestor's data sets, else from the
    // server, shares them with the family and registers them with the tracer.
    void LoadSubTables();

    // BeforePost of the rows of a bundle reference: a new row brings its
    // bundle row.
    void BundleRowBeforePost(TdxMemData &dataSet);

    // The sub-grid handlers of a grid of the form and of its tool bar.
    void HookSubGrid(TComponent &form, TcxGrid &grid);
    void SubGridAdd(TComponent *button);
    void SubGridNewRecord(TComponent *button, TcxGrid *grid, TcxGridDBTableView *view);
    void SetSubRecordLinkParameters(TComponent *button, TcxGrid *grid, TMinder &child,
                                    TcxGridDBTableView *view);
    void SubGridAddExisting(TComponent *button);
    void SubGridEditView(TComponent *button);
    void SubGridDelete(TComponent *button);
    // The child minder of a sub-grid's record (the parent's context, hidden
    // fields with the foreign key, and manual parameters), the arguments it
    // opens the record with, and the grid's focus when the parent shows again.
    struct TSubRecordChild;
    static TSubRecordChild MakeSubRecordChild(TMinder &parent, const TTableReference &reference);
    static TOpenTableArgs SubRecordArgs(TMinder &parent, double tableId, TdxMemData *rows,
                                        const QStringList &hidden);
    static void FocusGridLater(TMinder &parent, TcxGrid *grid);

    // The sender is a view of the grid, or the grid.
    void SubGridDblClick(TComponent *sender);

    // The child grids of a list window: the switch, and the rows of the
    // list's current row. A load that fails is reported once per list and
    // goes no further than the handler.
    void HideChildGrids(TComponent *sender);
    void LoadChildGrid(TdxMemData &listDataSet);

    const TRights &UserRights() const { return Rights; }

    // The fields a role's action lets the person edit, for a form hooked
    // without opening a record.
    void SetActionFields(const QStringList &fields) { Rights.ActionFields = fields; }
    const TOpening &HowOpened() const { return Opening; }

    void LookUpDataModule(TComponent *dataModule);
    void TakeRecordDataSet(const TOpenTableArgs &args, bool parentFromRecordDataSet);
    void NewRecordPacket(const QByteArray &text);
    bool ComputeRights(bool onlyWhenUnset);
    void ClearButtonEditLinks();
    void HookControls(TComponent &form, double tableId);

    // The handlers of the minder's windows: those every window of the
    // minder's gets, and the buttons of a list window it shows.
    void WireHandlers();
    void WireListHandlers();
    void SaveWithChoice(TComponent *item, bool newAfterSave, bool closeAfterSave);

    // The tracer of the form, made when the minder has none.
    TChangesTracer *MakeTracer();

    // The record form as its tracer reaches it.
    TMinderBase &Family() override { return *this; }
    TTracedRecordForm *ParentRecordForm() const override { return Parent(); }
    std::vector<TTracedRecordForm *> ChildRecordForms() const override;
    bool DynamicLinksBuilt() const override { return Record.DynamicLinksBuilt; }
    void SetDynamicLinksBuilt(bool built) override { Record.DynamicLinksBuilt = built; }
    void RunSystemTriggerCommands(const QString &text, TComponent *sender) override;
    TTracedRecordForm *SharedAncestor() override { return FindAncestor(true); }
    bool HasSubTable(double tableId) override { return FindDataSetByTableID(tableId) != nullptr; }
    void AddPreloadedSubTable(TdxMemData *rows, double tableId, int parentAliasIndex) override;
    int ParentDataSetIndex() const override { return Record.ParentDataSetIndex; }
    TChangesTracer *TracerOf(const TMinderBase *member) const override;

    // A layout from the letters of a field's format ("R" Russian, "E"
    // English), taken when the tracer exists already.
    void TakeLayout(TControl *control, const QString &format);
    void ClearSubTables();

    TRights Rights;
    TOpening Opening;
    QString FContextText;
    bool FChanged = false;
};

// ---- for tests ----
// What the engine's tests reach inside a minder: its state and the
// handlers it wires into forms, called as the form would call them.
class TMinderForTests {
public:
    explicit TMinderForTests(TMinder &minder) : M(minder) {}

    auto &Record() { return M.Record; }
    auto &Module() { return M.Module; }
    auto &Caller() { return M.Caller; }
    auto &Helpers() { return M.Helpers; }
    auto &Saved() { return M.Saved; }
    auto &Operation() { return M.Operation; }

#define VORN_MINDER_FOR_TESTS(name)                                                                          \
    template <class... A> decltype(auto) name(A &&...args)                                                   \
    {                                                                                                        \
        return M.name(std::forward<A>(args)...);                                                             \
    }
    VORN_MINDER_FOR_TESTS(AddFileFieldToPacket)
    VORN_MINDER_FOR_TESTS(ApplySavedSubTables)
    VORN_MINDER_FOR_TESTS(BindLookupCombo)
    VORN_MINDER_FOR_TESTS(ClearForNewRecord)
    VORN_MINDER_FOR_TESTS(CloseChildForms)
    VORN_MINDER_FOR_TESTS(CreateHookData)
    VORN_MINDER_FOR_TESTS(CreateRecordDataSet)
    VORN_MINDER_FOR_TESTS(DeleteGridRecords)
    VORN_MINDER_FOR_TESTS(EmbedForm)
    VORN_MINDER_FOR_TESTS(ExecuteTriggers)
    VORN_MINDER_FOR_TESTS(FormClose)
    VORN_MINDER_FOR_TESTS(FormKey)
    VORN_MINDER_FOR_TESTS(GetButtonEditButtons)
    VORN_MINDER_FOR_TESTS(GetButtonEditLink)
    VORN_MINDER_FOR_TESTS(GetDataSetIndex)
    VORN_MINDER_FOR_TESTS(GivenLinkKeys)
    VORN_MINDER_FOR_TESTS(GetPendingLinkKey)
    VORN_MINDER_FOR_TESTS(HookKeyHandlers)
    VORN_MINDER_FOR_TESTS(KeepLinkEditChange)
    VORN_MINDER_FOR_TESTS(LinkEditChange)
    VORN_MINDER_FOR_TESTS(LinkEditExit)
    VORN_MINDER_FOR_TESTS(QuickSearch)
    VORN_MINDER_FOR_TESTS(QuickSearchClose)
    VORN_MINDER_FOR_TESTS(RebuildDynamicLinks)
    VORN_MINDER_FOR_TESTS(ReturnSavedRecord)
    VORN_MINDER_FOR_TESTS(SaveDup)
    VORN_MINDER_FOR_TESTS(SaveGridLayouts)
    VORN_MINDER_FOR_TESTS(SearchFormKeyDown)
    VORN_MINDER_FOR_TESTS(SetActionFields)
    VORN_MINDER_FOR_TESTS(SetButtonEditLink)
    VORN_MINDER_FOR_TESTS(SetCallingLookup)
    VORN_MINDER_FOR_TESTS(SetPendingLinkKey)
    VORN_MINDER_FOR_TESTS(SetReadOnlyToUserCanEditBoolFields)
    VORN_MINDER_FOR_TESTS(ShowLinkAddMenu)
    VORN_MINDER_FOR_TESTS(StoreBlobFile)
    VORN_MINDER_FOR_TESTS(TakeGivenLinkKeys)
    VORN_MINDER_FOR_TESTS(TakeOverKeyDown)
    VORN_MINDER_FOR_TESTS(UserRights)
    VORN_MINDER_FOR_TESTS(HowOpened)
#undef VORN_MINDER_FOR_TESTS

private:
    TMinder &M;
};

inline TMinderForTests TMinder::ForTests()
{
    return TMinderForTests(*this);
}

// Deletes the rows whose field text differs from the text (keepEqual)
// or equals it, and goes back to the row that was current.
void DeleteRowsByFieldText(TdxMemData &dataSet, const QString &fieldName, bool keepEqual,
                           const QString &text);

// The data module's "MainGridBandedStyleScheet", kept in its style
// repository; null without one.
TcxGridTableViewStyleSheet *BandedGridStyleSheet(TComponent *dataModule);

// The nearest control named "pnlFrms" (the main window's work area) among
// the control and its parents, else the control itself.
TControl *FindFramesPanel(TControl *control);

// The words typed into a link edit over the table's preview fields, one
// group of fields per order number: each group takes the next word; the
// last word (or a word followed only by a blank) ends the split, and words
// beyond the last group are left out. A text beginning with a double quote
// goes whole (less the quote) into the first group. Pairs of field name and
// value.
QList<QPair<QString, QString>> SplitOverPreviewFields(const TdxMemData &previewFields, double tableId,
                                                      const QString &text);

// A scripted session's choice of a link edit's record, as the list window
// makes it: the key into the form's link, the record's text into the edit
// (a reference book's first text column, else the server's description).
// False when the editor is no link edit of a record form.
bool ChooseLinkedRecord(TControl &editor, const QVariant &value);

// Installs the engine: the shell's NewMinder makes bare minders from now on.
void InstallDataFormEngine();

// A save request as it may be written to the log: the values of the
// table's password-format fields ("P"), every file's bytes and the
// parameters whose names say they hold a secret are masked.
QString MaskedSaveRequest(const QByteArray &request, const TTableInfo &table);

// What a save says when the server did not answer its checks in time.
QString SaveChecksTimedOutText();

// The printing of record forms, which the reports layer provides: the
// table's print layouts for the record, a layout file, the designer.
struct TFormPrinting {
    std::function<void(TMinder &, TComponent *sender)> ShowTableReports;
    std::function<void(TMinder &, const QString &layoutFile, int mode, TComponent *form)> PrintFormReport;
    std::function<void(TMinder &)> Designer;
};
void SetFormPrinting(TFormPrinting printing);

} // namespace vorn
