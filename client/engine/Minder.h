// TMinder: the engine of one open data form. It opens a record of a table
// (finding its data, checking the user's rights on the table and on the
// record), builds or adopts the record's form, hooks the form's controls and
// registers it with the bar of open forms. Minders opened from one another
// form a family that shares one environment of data sets.
#pragma once

#include "DataFormEngine.h"
#include "Form.h"
#include "MinderBase.h"
#include "RoleRights.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>

namespace vorn {

class TImageList;
class TMinder;
class TPacker;
class TSowerReaper;
class TcxEditStyleController;
class TdxMemData;

// The keyboard layout of a condition edit of a search window ("00000419"
// Russian, "00000409" English), kept on the edit as "KeyboardLayoutInfo".
class TKeyboardLayoutInfo : public TComponent {
public:
    using TComponent::TComponent;
    QString LayoutID;
};
inline const QString KeyboardLayoutInfoName = QStringLiteral("KeyboardLayoutInfo");

// The action handlers a minder hands to every list and search window it
// opens. A slot stays empty until the engine's part that handles it exists.
struct TSelectorHandlers {
    TNotifyEvent OnOpenRecord;
    TNotifyEvent OnNewRecord;
    TNotifyEvent OnDeleteRecords;
    TNotifyEvent OnPrint;
    std::function<void(TComponent *sender, int buttonIndex)> OnFileButtonClick;
    TKeyEvent OnEditKeyDown;
    TKeyEvent OnSearchFormKeyDown;
    TNotifyEvent OnExportToExcel;
    TNotifyEvent OnLookupButtonClick;
    TNotifyEvent OnHideChildGrids;
    std::function<void(TdxMemData &listDataSet)> OnLoadChildGrid;
    std::function<void(const TSystemTrigger &trigger)> OnUserButtonClick;
    TMinder *Owner = nullptr; // not owned
};

// A control whose OnKeyDown the minder replaced, with the control's own.
struct TKeyDownComponent {
    QPointer<QObject> Control;
    TKeyEvent Handler;
};

// A named, typed value added to the minder's record and save packets. Type
// codes: 1, 2 text; 3, 4 date and time; 5 whole number; 6 number; 7 yes/no.
struct TManualParameter {
    QString Name;
    QVariant Value;
    int TypeCode = 0;
};

// What opening a record is told, and what building its form is told
// besides the packet. The pointers are not owned and may be null.
struct TOpenTableArgs {
    QString TableName;
    bool SelectorOption = false;
    double TableID = 0;
    double RecordKey = 0; // 0 opens a new record
    int ReadOnlyMode = 0; // 1 read-only
    int ButtonsStyle = 0; // 0 tool bar, 1 OK and cancel bar
    TControl *Container = nullptr;
    TComponent *DataModule = nullptr;
    TdxMemData *ParentDataSet = nullptr;
    TcxGridTableViewStyleSheet *StyleSheet = nullptr;
    TFormColors *FormColors = nullptr;
    double *ReturnKey = nullptr;
    TControl *CallingEdit = nullptr;
    const QStringList *ReadOnlyFields = nullptr;
    const QStringList *HiddenFields = nullptr;
    bool ChildRecordMode = false;
    TdxMemData *RecordDataSet = nullptr;
    bool Embedded = false;
    bool KeepSavedRecord = false;
};

// The actions a form ends with.
enum TFormAction : int { arOK = 0, arCancel = 1 };

class TMinder : public TMinderBase, public TDataFormEngine {
public:
    // A minder made with another minder as owner is that minder's child;
    // one made with a form as owner keeps the form as its owner form. Either
    // way no component owns it until a form takes it over. A root minder (no
    // environment given) makes the family's environment.
    explicit TMinder(TComponent *owner = nullptr, std::shared_ptr<TEnvironment> environment = {});
    // Takes its form off the bar of open forms; the family and the
    // environment let it go as every minder does.
    ~TMinder() override;

    // The data form engine of the shell.
    TComponent &AsComponent() override { return *this; }
    QString ContextText() const override { return FContextText; }
    void SetContextText(const QString &text) override { FContextText = text; }
    void AddManualParameter(const QString &name, int typeCode, const QVariant &value) override;
    void OpenTable(const QString &tableName, bool selectorOption, double tableId, double recordKey,
                   int readOnlyMode, int buttonsStyle, TControl *container, TComponent *dataModule,
                   TdxMemData *parentDataSet, TcxGridTableViewStyleSheet *styleSheet, TFormColors *formColors,
                   double *returnKey, TControl *callingEdit, QStringList *readOnlyFields,
                   QStringList *hiddenFields, bool childRecordMode, TdxMemData *recordDataSet, bool embedded,
                   bool keepSavedRecord) override;
    // Raises std::logic_error: the list windows are not part of the engine yet.
    void ShowDirectory(const QString &tableName, bool selectorOption, double tableId, TControl *container,
                       TComponent *dataModule, TcxGridTableViewStyleSheet *styleSheet,
                       TFormColors *formColors, TSelectorButtonKinds buttons, TdxMemData *dataSet,
                       const QString &text, int integer) override;

    // Opens one record (or a new one) in its form; failures are shown to the
    // person.
    void OpenTable(const TOpenTableArgs &args);
    // Builds the record editor of the packet (or adopts the minder's owner as
    // the form of a table id 0), hooks it and shows it.
    void CreateTableForm(const TOpenTableArgs &args, const QByteArray &packet);
    // "frm" + table name + key ("-" as "_"), and the context for a key below 1.
    QString FormKey(const QString &tableName, double recordKey) const;
    QString FormCaption(const QString &tableName, const QString &caption, double recordKey) const;
    // The family's record data set, made (owned by the minder) when missing.
    TdxMemData *CreateRecordDataSet();
    // Editors, the first buttons of the linked button edits and btnSave.
    void SetFormReadOnly(bool readOnly, TComponent *form);

    // Joins the minder's owner (the form) to the engine; false when the
    // hooking failed or the form was released.
    bool HookForm();
    // The form's "hdtHookedFormData"; a form hooked again keeps its one.
    THookData *CreateHookData(TComponent *form, double tableId);
    void SetReadOnlyToUserCanEditBoolFields(TComponent *form, double tableId);
    void SetFieldReadOnly(const QString &fieldName, int dataTypeId, TComponent *form);

    // Runs the action on the child forms first; false when a child refused.
    bool CloseChildForms(int action);
    // Cancel closes the form; saving is not part of the engine yet, so OK
    // answers false.
    bool ActionsIsDone(int action);
    // The form's OnClose while hooked, and the close check of the bar.
    void FormClose(TComponent *sender, TCloseAction &action);
    bool PanelCloseQuery();
    // btnClose: its own handler, then the form closes.
    void ButtonClick(TComponent *sender);

    // The context value and the manual parameters into a packet and into
    // the fields of a data set (either may be null).
    void PutContextValues(TPacker *packet, TdxMemData *dataSet, const QString &prefix);

    // Members the engine's operations share.
    bool Hooking = false;
    bool SelectorOption = false;
    bool WorkOnlyWithDataSet = false;
    bool OwnsRecordDataSet = false;
    bool ParentIsRecordDataSet = false;
    bool Embedded = false;
    bool BuiltByFormCreator = false;
    bool KeepSavedRecord = false;
    bool UserCanInsert = false;
    bool UserCanUpdate = false;
    bool UserCanDelete = false;
    bool UserCanUnion = false;
    bool SaveInProgress = false;
    TActionTypeSet AllowedActions;
    QStringList ActionFields;
    TdxMemData *DynamicDataSet = nullptr; // owned (as a component) only when OwnsRecordDataSet
    // The record shown in the form, bound to its text.
    QByteArray RecordPacketText;
    std::unique_ptr<TPacker> RecordPacket;
    QStringList HiddenFields;
    QStringList ReadOnlyFields;
    // The central data module's tables and components; not owned.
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
    TControl *SearchEdit = nullptr; // not owned
    TCloseEvent SavedFormClose;
    TNotifyEvent SavedCloseButtonClick;
    std::deque<TKeyDownComponent> KeyDownComponents;
    bool ShortcutSave = false;
    double *ReturnIntoID = nullptr; // not owned
    TControl *CallingEdit = nullptr;
    TControl *CallingLookup = nullptr;
    TControl *CreationContainer = nullptr;
    TComponent *OwnerForm = nullptr;
    TSelectorHandlers Handlers;
    std::unique_ptr<TSowerReaper> SowerReaper;
    std::deque<TManualParameter> ManualParameters;
    TdxMemData *ParentDataSet = nullptr; // not owned
    int ParentDataSetIndex = 0;
    double RecordKey = 0;
    double TableID = 0;
    bool NewAfterSave = false;
    bool CloseAfterSave = true;
    bool FormReleased = false;
    bool SearchOption = true;
    bool DynamicLinksBuilt = false;

    // The parent as a minder of the engine; null for a root.
    TMinder *Parent() const { return static_cast<TMinder *>(ParentMinder()); }

private:
    void LookUpDataModule(TComponent *dataModule);
    void TakeRecordDataSet(const TOpenTableArgs &args, bool parentFromRecordDataSet);
    void NewRecordPacket(const QByteArray &text);
    bool ComputeRights(bool onlyWhenUnset);
    void ClearButtonEditLinks();
    void HookControls(TComponent &form, double tableId);

    QString FContextText;
};

// Installs the engine: the shell's NewMinder makes bare minders from now on.
void InstallDataFormEngine();

} // namespace vorn
