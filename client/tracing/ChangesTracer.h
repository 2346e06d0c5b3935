// TChangesTracer: the change tracker of one edit form. It takes over, by
// their names, the events of the form's controls and of the data sets that
// hold the form's sub-tables, keeping the handlers the events had and
// calling them from its own; it remembers which controls and which rows the
// person changed, writes them into the change packet, and gives rows made on
// the client their temporary ids.
#pragma once

#include "Component.h"
#include "Control.h"
#include "CxEditors.h"
#include "MemData.h"
#include "MinderBase.h"
#include "TracedRecordForm.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QWidget;

namespace vorn {

class TPacker;
class TSowerReaper;

// The record id of a form that has no record.
inline constexpr double NoRecordID = -999999999.0;

// What a traced data set did to one row since tracing started.
enum TChangedRowKind : int { crNew = 0, crChanged = 1, crDeleted = 2 };

// One changed row of a traced data set; a key occurs at most once.
struct TChangedRow {
    double Key = 0;
    int Kind = crNew;
};

// One traced control with the handlers its events had before the tracer
// took them over. An empty handler means the event had none.
struct TTracingControl {
    TControl *Control = nullptr; // not owned
    // Reads null once the control is gone, so that a control freed while it
    // is registered is never touched again.
    QPointer<QWidget> Widget;
    // "OnChange" of the control, or "OnEditValueChanged" (else "OnChange")
    // of its Properties.
    TNotifyEvent SavedChange;
    // "OnButtonClick" of its Properties.
    TcxEditButtonClickEvent SavedButtonClick;
    TKeyPressEvent SavedKeyPress;
    TKeyEvent SavedKeyDown;
    TNotifyEvent SavedClick;
    TNotifyEvent SavedEnter;
    TNotifyEvent SavedExit;
    TcxEditEditingEvent SavedEditing;
    // The person changed the control since tracing started.
    bool Changed = false;
    // Marked since the focus last came to it; cleared when it is left.
    bool ChangedSinceEntered = false;
    // The tracer wrote a temporary id into it: Changed survives a restart.
    bool ChangedByTracer = false;
    // The keyboard layout taken while the control has the focus; empty: none.
    QString KeyboardLayout;
    // What it showed when tracing started or the record was last saved: its
    // value as the change packet takes it, and its text.
    QVariant ReadValue;
    QString ReadText;

    bool Alive() const { return !Widget.isNull(); }
};

// One traced data set with the handlers of its six row events.
struct TTracingDataSet {
    QPointer<TdxMemData> DataSet; // not owned
    // Its rows travel as table "Table" + Index.
    int Index = 0;
    double TableID = 0;
    QString KeyField;
    TDataSetNotifyEvent SavedAfterInsert;
    TDataSetNotifyEvent SavedBeforeEdit;
    TDataSetNotifyEvent SavedBeforeDelete;
    TDataSetNotifyEvent SavedBeforePost;
    TDataSetNotifyEvent SavedAfterDelete;
    TDataSetNotifyEvent SavedAfterPost;
    // In the order the rows were first recorded.
    std::vector<TChangedRow> ChangedRows;
    // Keys of rows a trigger reply marked; each once.
    std::vector<double> MarkedKeys;
    // The row being edited: 0 inserting, 1 editing, 2 done.
    int RowState = 0;
    double RowKey = 0;
    // A new row gets a temporary id in its key field.
    bool GiveNewIDs = false;
    // The values of each stored row (by key) as this form read them, taken
    // when the row is first edited: what differs from them is what the
    // person changed here. By the data set's field index; null stays null.
    std::map<double, std::vector<QVariant>> ReadValues;
    // Rows the form itself renumbers or fills (the designers) go whole, as
    // the form holds them, not merged over the server's values.
    bool WholeRows = false;
    // Stored rows the server no longer holds (deleted since the form read
    // them), found when it refused a save: shown until the person takes
    // them out of the form.
    std::set<double> GoneKeys;
};

// The stored rows of one traced data set that changes of the form rest on.
struct TRestingRows {
    TTracingDataSet *Traced = nullptr; // not owned
    std::vector<double> Keys;
};

// Asks, in a search request, for the rows of a traced data set's table
// whose keys are among those given.
void AddSearchByKeys(TPacker &request, const TTracingDataSet &traced, const QStringList &keys);

// Sends a trigger input packet to the server and fills the reply; false
// when the run failed.
using TExecuteTriggersEvent = std::function<bool(const QByteArray &request, QByteArray &reply)>;
// Told when the key or the table of a dynamic link changed.
using TDynamicLinkEvent = std::function<void(bool tableFieldChanged, bool keyReadOnly, double tableIdFieldId,
                                             double tableId, double keyFieldId, double key)>;

// What PutChangesToPacket writes (controls; data sets; rows of each).
enum TChangesPacketMode : int {
    cpmAll = 0,             // every control; every row, then the deleted ones
    cpmControls = 1,        // every control
    cpmChangedRows = 2,     // every control; changed rows
    cpmChanges = 3,         // changed controls (every one of a new record); changed rows
    cpmChangedControls = 4, // changed controls (every one of a new record)
    cpmAllRows = 5,         // every row, then the deleted ones
    cpmOnlyChangedRows = 6, // changed rows
};

class TChangesTracer : public TComponent {
public:
    // Nothing is registered and nothing traced yet; the record id is
    // NoRecordID. The binder, the callbacks and the record data set may be
    // missing. The keyboard layout active now is the one put back when a
    // control with a layout of its own is left.
    TChangesTracer(TComponent *owner, double tableId, TComponent *dataModule,
                   TExecuteTriggersEvent executeTriggers, TSowerReaper *binder, TDynamicLinkEvent dynamicLink,
                   TdxMemData *recordDataSet);
    // Stops tracing (putting the handlers back) when it is on. Handlers left
    // in place by a stop that kept them do nothing once the tracer is gone.
    ~TChangesTracer() override;

    // ---- registration ----
    // Every control owned by owner (with the given parent, when one is
    // given) that is not registered yet, except the classes TLabel, TPanel
    // and TScrollBox themselves (their subclasses are registered). Pending
    // events are let run before each component.
    void AddControls(TComponent *owner, TControl *parent = nullptr);
    void AddControl(TControl *control);
    // Puts the control's handlers back (when tracing) and forgets it.
    void RemoveControl(TControl *control);
    // The data set's index; a registered one keeps its first index. An index
    // below 0 is the data set's place in the list. A tracer owned by a minder
    // also registers the data set in the family's environment.
    int AddDataSet(TdxMemData *dataSet, const QString &keyField, double tableId, int index, bool giveNewIds);
    // The changed rows of the data set are sent whole, as the form holds them.
    void SendWholeRows(TdxMemData *dataSet);
    TTracingControl *FindControl(const TComponent *component) const;
    TTracingDataSet *FindDataSet(const TdxMemData *dataSet) const;
    const std::deque<std::unique_ptr<TTracingControl>> &TracingControls() const { return FControls; }
    const std::deque<std::unique_ptr<TTracingDataSet>> &TracingDataSets() const { return FDataSets; }

    // ---- tracing ----
    // Takes every registered event over and starts with a clean slate: only
    // controls the tracer itself marked stay changed. Each control marked
    // changed adds its name + " - edited" to the edit log (may be null).
    void StartTracing(QStringList *editLog, double recordId);
    // Puts every saved handler back, unless keepHandlers: the tracer's
    // handlers then stay and still run. The registrations stay.
    void StopTracing(bool keepHandlers);
    bool Tracing() const { return FTracing; }
    double RecordID() const { return FRecordID; }
    void SetRecordID(double recordId) { FRecordID = recordId; }
    double TableID() const { return FTableID; }
    // While suspended, changes made by code count as no one's.
    void SuspendMarking() { FMarkingSuspended = true; }
    void ResumeMarking() { FMarkingSuspended = false; }
    bool MarkingSuspended() const { return FMarkingSuspended; }

    bool IsControlChanged(const TComponent *control) const;
    // Marks a control changed (mark true) and follows a dynamic link whose
    // key or table the control holds, for a mark true or false.
    TTracingControl *MarkChanged(TControl *control, bool mark);
    // The keyboard layout asked for while the control has the focus.
    void SetControlLayout(TControl *control, const QString &layoutId);
    // Properties.ReadOnly of an editor, else the control's own ReadOnly.
    static bool IsControlReadOnly(const TControl *control);
    // A temporary id for a row made on the client: negative, never 0, never
    // one given before in this process.
    static double GetNewID();

    // ---- the change packet ----
    // Writes the fields of the form and the rows of the sub-tables by the
    // mode (TChangesPacketMode); false when the binder refused an empty
    // required field or a sub-table's rows failed their check (what was
    // written stays). Without a binder no control is written.
    bool PutChangesToPacket(TPacker &packet, TSowerReaper *binder, bool checkRequired, int mode);
    // Traced, with changed rows or a row being edited.
    bool IsDataSetChanged(const TdxMemData *dataSet) const;
    // The stored rows the changes rest on, by traced data set: each changed
    // row, and each row that a new or changed row of another traced
    // sub-table points at as its master (the risk a cover was added to).
    // Without them the changes cannot be saved.
    std::vector<TRestingRows> RowsChangesRestOn() const;
    // Takes a stored row out of the form as if it had never been read: the
    // row, and the rows of the traced sub-tables that point at it, leave
    // their data sets with nothing recorded of them, so that no save sends
    // them, their changes or their deletion. For a row the server no
    // longer holds.
    void DropRow(TTracingDataSet &traced, double key);
    bool IsGoneRow(const TdxMemData *dataSet, double key) const;
    bool IsReplyMarkedRecord(const TdxMemData *dataSet, double key) const;
    // The person changed something since tracing started.
    bool IsChanged() const { return FChanged; }
    // Something differs from what the form read (or last saved): a control
    // shows another value, a sub-table has changed rows, or a record shown
    // inside was kept for the save. Keys pressed, clicks and a value typed
    // and put back leave it false.
    bool DiffersFromRead() const;
    // The minder clears it once the changes are saved; what the controls
    // show then is what the next question compares with.
    void SetChanged(bool changed);

    // ---- system triggers of form events ----
    // Runs the server-side triggers of the event type (2 left, 4 opened, 7
    // row posted or deleted, 8 changed, 9 save, 10 and 14 user buttons, 12
    // trigger menu item, 15 row about to be deleted, 16 cleared) and applies
    // the reply; true when the event may proceed. While a run is under way
    // the events it raises itself proceed at once; a save or row deletion
    // asked for from outside meanwhile is refused.
    bool CheckTriggers(TComponent *sender, double type);
    // Required fields of a sub-table's rows (false after a message at the
    // first empty one), and the files the person picked for its rows loaded
    // into the table's file field (raises after a message when one cannot
    // be read). Both run while the rows are packed.
    bool CheckRequiredFields(TTracingDataSet &traced, TdxMemData &dataSet);
    bool LoadFileFields(TTracingDataSet &traced, TdxMemData &dataSet);

    // ---- the handlers the tracer installs ----
    void TracedEditing(TComponent *sender, bool &allow);
    void TracedChange(TComponent *sender);
    void TracedButtonClick(TComponent *sender, int buttonIndex);
    void TracedKeyPress(TComponent *sender, QChar &key);
    void TracedKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void TracedClick(TComponent *sender);
    void TracedEnter(TComponent *sender);
    void TracedExit(TComponent *sender);
    void TracedAfterInsert(TdxMemData &dataSet);
    void TracedBeforeEdit(TdxMemData &dataSet);
    void TracedBeforeDelete(TdxMemData &dataSet);
    void TracedBeforePost(TdxMemData &dataSet);
    void TracedAfterDelete(TdxMemData &dataSet);
    void TracedAfterPost(TdxMemData &dataSet);
    // Deletes the rows of the traced sub-tables shown in the form that
    // point to the row being deleted.
    void DeleteDependentRows(TTracingDataSet &traced);

    // The module the trigger tables are found on; not owned.
    TComponent *DataModule() const { return FDataModule; }
    // The record form the tracer serves: its family's forms go with a
    // trigger's request and take its reply. None: the tracer's own form only.
    void SetRecordForm(TTracedRecordForm *form) { FRecordForm = form; }
    TSowerReaper *Binder() const { return FBinder; }
    TdxMemData *RecordDataSet() const { return FRecordDataSet.data(); }
    const TExecuteTriggersEvent &ExecuteTriggers() const { return FExecuteTriggers; }

    // The menu result going to and coming back from a trigger run.
    QString MenuResultText;
    double MenuResultValue = 0;

    // ---- control states in trigger input and results ----
    // Writes the state of the traced field controls (F + ".Caption",
    // ".ReadOnly", ".Visible") and of the dynamic sub-grids ("chg_" + R +
    // ".Caption", ".Visible", ".ReadOnly", "." + column + ".Visible") into a
    // trigger's input.
    void PutControlStates(TPacker &packet);
    // Applies a trigger reply's settings to the form: its caption, and per
    // field control filter, hint, caption, colour, visibility and read-only
    // state; per dynamic sub-grid caption, visibility, view mode, buttons
    // and columns. The flags are what sowing the reply told of the form's
    // read-only state. A ".Visible" shows only when it reads 1.
    void ApplyTriggerResult(TPacker &reply, bool readOnlyChanged, bool formReadOnly);

    // ---- trigger data ----
    // The body of a trigger from the cache (else from the server, then kept
    // there) and the tables it names ("T#" markers) into the list, each
    // name once; runs the body's "--preload" lines. False only when the
    // body could not be fetched.
    bool GetTriggerData(TdxMemData &cache, const QString &triggerId, QStringList &tables);
    // The position of the environment element that holds the table's data
    // set (one the form shows before a preloaded "mdStorage" one), or -1.
    static int FindEnvironmentIndex(const TEnvironment &environment, double tableId);
    // Deletes from a freshly loaded data set the rows that the traced data
    // sets of the table hold as deleted.
    void RemoveDeletedRows(TdxMemData &dataSet, double tableId);
    // Re-arranges the layout of the component's owner form and shows only
    // the tabs that have something visible on them.
    void RefreshFormTabs(TComponent *component);
    // The keys a trigger reply marked ("R" rows) in a traced data set.
    static void AddMarkedKey(TTracingDataSet &traced, double key);
    static void RemoveMarkedKey(TTracingDataSet &traced, double key);
    static int FindMarkedKey(const TTracingDataSet &traced, double key);
    // Every occurrence of from (exact case, left to right, no overlap).
    static QString ReplaceText(const QString &text, const QString &from, const QString &to);

private:
    // ---- the trigger run's steps ----
    void RunPreloadLines(const QString &body);
    void WriteTriggerInput(TPacker &packet, double type, QStringList &tables);
    void WriteEnvironmentTables(TPacker &packet, QStringList &tables);
    void ApplyReplyRows(TPacker &reply, TdxMemData &rows);
    // Applies one reply table to its target; traced is null for a data set
    // of the environment that the tracer does not trace.
    void ApplyRows(TdxMemData &rows, TdxMemData &target, const QString &keyField, TTracingDataSet *traced,
                   bool environment);
    TdxMemData *FindBodyCache();
    // Applying a reply: the events it raises are the run's own.
    bool FApplyingReply = false;

    void SaveControlHandlers(TTracingControl &traced);
    void InstallControlHandlers(TTracingControl &traced);
    void RestoreControlHandlers(TTracingControl &traced);
    void SaveDataSetHandlers(TTracingDataSet &traced);
    void InstallDataSetHandlers(TTracingDataSet &traced);
    void RestoreDataSetHandlers(TTracingDataSet &traced);
    void FollowDynamicLink(TControl &control);
    // The record packets the family keeps for the data set's current row,
    // and for the records of its dynamic links, go with the row.
    void ForgetKeptRecords(const TTracingDataSet &traced, TdxMemData &dataSet);
    void FillNewRow(TTracingDataSet &traced, TdxMemData &dataSet);
    // False when the rows the server holds now could not be read.
    bool WriteRows(TTracingDataSet &traced, TdxMemData &dataSet, TdxMemData &copy, bool allRows);
    // The changed stored rows of the data set as the server holds them now,
    // read when the record form can read them; false when the read failed.
    bool ReadStoredRows(const TTracingDataSet &traced, TdxMemData &rows);
    static void WriteDeletedRows(const TTracingDataSet &traced, TdxMemData &copy);
    // Whether the traced table has a file field, whose files the packet's
    // rows take in.
    bool HasFileField(const TTracingDataSet &traced) const;
    TTracingControl *TracedSender(TComponent *sender) const;
    // The data set when it is traced and marking goes on; else null.
    TTracingDataSet *Marking(TdxMemData &dataSet) const;

    QString FSavedKeyboardLayout;
    TComponent *FDataModule;                  // not owned
    TTracedRecordForm *FRecordForm = nullptr; // not owned; it owns the tracer
    TExecuteTriggersEvent FExecuteTriggers;
    TDynamicLinkEvent FDynamicLink;
    TSowerReaper *FBinder; // not owned
    // Not owned: the family's record data set, which a parent form keeps
    // and may take with it first.
    QPointer<TdxMemData> FRecordDataSet;
    // The records kept in FRecordDataSet when the values were last read.
    int FReadRecords = 0;
    void NoteReadValues();
    std::deque<std::unique_ptr<TTracingControl>> FControls;
    std::deque<std::unique_ptr<TTracingDataSet>> FDataSets;
    QStringList *FEditLog = nullptr; // not owned
    bool FTracing = false;
    double FTableID;
    bool FMarkingSuspended = false;
    double FRecordID = NoRecordID;
    bool FChanged = false;

    // The handlers installed on controls and data sets, made once. They hold
    // the tracer weakly: one that outlives the tracer does nothing.
    std::shared_ptr<TChangesTracer *> FSelf;
    TcxEditEditingEvent FEditingHandler;
    TNotifyEvent FChangeHandler;
    TcxEditButtonClickEvent FButtonClickHandler;
    TKeyPressEvent FKeyPressHandler;
    TKeyEvent FKeyDownHandler;
    TNotifyEvent FClickHandler;
    TNotifyEvent FEnterHandler;
    TNotifyEvent FExitHandler;
    TDataSetNotifyEvent FAfterInsertHandler;
    TDataSetNotifyEvent FBeforeEditHandler;
    TDataSetNotifyEvent FBeforeDeleteHandler;
    TDataSetNotifyEvent FBeforePostHandler;
    TDataSetNotifyEvent FAfterDeleteHandler;
    TDataSetNotifyEvent FAfterPostHandler;
};

} // namespace vorn
