// The change tracer: the controls and data sets it watches, the changes it
// marks, and the change packet built from them for a save.
#include "ChangesTracer.h"

#include "CxEditors.h"
#include "DBDescription.h"
#include "DateTime.h"
#include "Form.h"
#include "Grid.h"
#include "Log.h"
#include "MinderBase.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ProgramWrites.h"
#include "SowerReaper.h"
#include "StringUtils.h"
#include "TextUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

namespace vorn {
namespace {

const QString SaveLogSource = QStringLiteral("Сохранение");
// Column of the packet's copy. The rows written here carry 0 in it, both the deleted ones and the
// changed ones, unless the traced data set has a column of that name and goes whole.
const QString NewIDField = QStringLiteral("NewID");
const QString DeletedRowField = QStringLiteral("Sys_Is_Deleted_Row");
const QString DynamicMDPrefix = QStringLiteral("DynamicMD");

// The events of a control by their names, as the control's class has them:
// the change and button events come from its editor Properties when it has
// such an object, else from the control.
struct TControlEvents {
    // Tells a control whose Properties holds no editor object from a control without such a
    // property. EventsOf asks the control itself for OnChange just in the second case, so in the
    // first one Change stays null.
    bool HasProperties = false;
    TcxCustomEditProperties *Properties = nullptr;
    // The event members point at the slots inside the control or its Properties, so a write
    // through them replaces the live handler, and null means there is no such event. They are
    // looked up anew for saving, installing and restoring, and are not kept between those steps.
    TNotifyEvent *Change = nullptr;
    TcxEditButtonClickEvent *ButtonClick = nullptr;
    TcxEditEditingEvent *Editing = nullptr;
    TKeyPressEvent *KeyPress = nullptr;
    TKeyEvent *KeyDown = nullptr;
    TNotifyEvent *Click = nullptr;
    TNotifyEvent *Enter = nullptr;
    TNotifyEvent *Exit = nullptr;
};

// Null has two causes here, no Properties property or one that holds some other object. A caller
// that must tell them apart passes hasProperty, which is set in both cases.
TcxCustomEditProperties *EditorProperties(const TControl &control, bool *hasProperty = nullptr)
{
    const QObject *object = control.Object();
    const bool has = HasProperty(object, "Properties");
    if (hasProperty)
        *hasProperty = has;
    return has ? qobject_cast<TcxCustomEditProperties *>(
               GetPropValue(object, "Properties").value<QObject *>())
               : nullptr;
}

TControlEvents EventsOf(TControl &control)
{
    TControlEvents events;
    events.Properties = EditorProperties(control, &events.HasProperties);
    if (events.Properties) {
        // OnEditValueChanged is preferred, and OnChange serves as the substitute for editors that
        // lack it. Just one of the two slots is returned, so one change is not reported through
        // both.
        events.Change = events.Properties->NotifyEvent(u"OnEditValueChanged");
        if (!events.Change)
            events.Change = events.Properties->NotifyEvent(u"OnChange");
        events.ButtonClick = events.Properties->ButtonClickEvent(u"OnButtonClick");
    } else if (!events.HasProperties) {
        // The platform's controls without Properties have no button event.
        events.Change = control.NotifyEvent(u"OnChange");
    }
    events.Editing = control.EditingEvent(u"OnEditing");
    events.KeyPress = control.KeyPressEvent(u"OnKeyPress");
    events.KeyDown = control.KeyEvent(u"OnKeyDown");
    events.Click = control.NotifyEvent(u"OnClick");
    events.Enter = control.NotifyEvent(u"OnEnter");
    events.Exit = control.NotifyEvent(u"OnExit");
    return events;
}

// An empty handler is skipped. The arguments go on as lvalues, so a handler that takes a
// reference, such as the allow flag of OnEditing or the key of OnKeyPress, changes the caller's
// own variable.
template <class Event> void Call(const Event &handler, auto &&...arguments)
{
    // A copy: the handler may replace itself.
    if (Event copy = handler)
        copy(arguments...);
}

// A value of a control as a number: 0 for null and for empty text.
double NumberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return 0;
    return value.toDouble();
}

// A default text as a number: a decimal comma or point, whatever the
// person's locale.
std::optional<double> DefaultNumber(const QString &text)
{
    QString decimal = text.trimmed();
    decimal.replace(u',', u'.');
    bool ok = false;
    const double value = decimal.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A data set in either state has a row that is not posted yet. Its edits are not in ChangedRows
// until the post, so the code that packs or compares rows has to look at this state too.
bool IsDataSetEditing(const TdxMemData &dataSet)
{
    return dataSet.State() == dsEdit || dataSet.State() == dsInsert;
}

// The key of the data set's current row as a number (0 for none).
double RowKeyOf(const TTracingDataSet &traced, const TdxMemData &dataSet)
{
    const TField *key = dataSet.FindField(traced.KeyField);
    return key && !key->IsNull() ? key->AsFloat() : 0;
}

// Switches a data set's filter off and silences its controls for the
// packing; on the way out its filter and controls come back and it stands
// on its first row, also when the packing fails.
// A deleted row travels as its key alone, marked deleted.
void AppendDeletedRow(TdxMemData &copy, const QString &keyField, double key)
{
    copy.Append();
    if (TField *copyKey = copy.FindField(keyField))
        copyKey->SetAsFloat(key);
    copy.FieldByName(NewIDField).SetAsFloat(0);
    copy.FieldByName(DeletedRowField).SetAsBoolean(true);
    copy.Post();
}

// The columns the packet's copy adds to a traced data set, with the value
// every row of it holds.
QVariantMap AddedColumns(const TdxMemData &dataSet)
{
    QVariantMap added;
    if (!dataSet.FindField(NewIDField))
        added.insert(NewIDField, 0.0);
    if (!dataSet.FindField(DeletedRowField))
        added.insert(DeletedRowField, false);
    return added;
}

// Rows hidden by the filter may be among the changed ones, so the filter has to be off while rows
// are read. The scope keeps a reference, so the data set must outlive it, and it cannot be copied
// because a second destructor would restore the state twice.
class TPackingScope {
public:
    explicit TPackingScope(TdxMemData &dataSet) : FDataSet(dataSet), FFiltered(dataSet.Filtered())
    {
        FDataSet.DisableControls();
        if (FFiltered)
            FDataSet.SetFiltered(false);
        if (FDataSet.Active())
            FDataSet.First();
    }
    ~TPackingScope()
    {
        // A destructor must not let an exception out, since that would end the program, above all
        // when the scope is left because of another exception. EnableControls stands after the
        // catch so that it balances DisableControls in either case.
        try {
            if (FFiltered)
                FDataSet.SetFiltered(true);
            if (FDataSet.Active())
                FDataSet.First();
        } catch (...) {
            // A filter or scroll handler that fails leaves the row where it is.
        }
        FDataSet.EnableControls();
    }
    TPackingScope(const TPackingScope &) = delete;
    TPackingScope &operator=(const TPackingScope &) = delete;

private:
    TdxMemData &FDataSet;
    // The filter state found at the start. A data set that was not filtered before the packing is
    // not switched to filtered afterwards.
    bool FFiltered;
};

} // namespace

// ---- structure ----

TChangesTracer::TChangesTracer(TComponent *owner, double tableId, TComponent *dataModule,
                               TExecuteTriggersEvent executeTriggers, TSowerReaper *binder,
                               TDynamicLinkEvent dynamicLink, TdxMemData *recordDataSet)
    : TComponent(owner), FSavedKeyboardLayout(GetKeyboardLayoutId()), FDataModule(dataModule),
      FExecuteTriggers(std::move(executeTriggers)), FDynamicLink(std::move(dynamicLink)), FBinder(binder),
      FRecordDataSet(recordDataSet), FTableID(tableId), FSelf(std::make_shared<TChangesTracer *>(this))
{
    // The handlers are copied into controls and data sets that may outlive the tracer, so they
    // hold a weak pointer to a small shared cell and not the tracer itself. Once the destructor
    // resets FSelf, lock() gives null and a late event does nothing.
    const std::weak_ptr<TChangesTracer *> self = FSelf;
    const auto bind = [self](auto method) {
        // The wrapper takes forwarding references and passes them on as lvalues. Reference
        // parameters such as bool &allow therefore reach the tracer's method as the very variable
        // the control looks at afterwards.
        return [self, method](auto &&...arguments) {
            if (const std::shared_ptr<TChangesTracer *> tracer = self.lock())
                ((*tracer)->*method)(arguments...);
        };
    };
    FEditingHandler = bind(&TChangesTracer::TracedEditing);
    FChangeHandler = bind(&TChangesTracer::TracedChange);
    FButtonClickHandler = bind(&TChangesTracer::TracedButtonClick);
    FKeyPressHandler = bind(&TChangesTracer::TracedKeyPress);
    FKeyDownHandler = bind(&TChangesTracer::TracedKeyDown);
    FClickHandler = bind(&TChangesTracer::TracedClick);
    FEnterHandler = bind(&TChangesTracer::TracedEnter);
    FExitHandler = bind(&TChangesTracer::TracedExit);
    FAfterInsertHandler = bind(&TChangesTracer::TracedAfterInsert);
    FBeforeEditHandler = bind(&TChangesTracer::TracedBeforeEdit);
    FBeforeDeleteHandler = bind(&TChangesTracer::TracedBeforeDelete);
    FBeforePostHandler = bind(&TChangesTracer::TracedBeforePost);
    FAfterDeleteHandler = bind(&TChangesTracer::TracedAfterDelete);
    FAfterPostHandler = bind(&TChangesTracer::TracedAfterPost);
}

TChangesTracer::~TChangesTracer()
{
    // The saved handlers go back while the tracer is still whole. When tracing was stopped earlier
    // with the handlers kept, nothing is restored here, and the weak pointer alone makes the
    // remaining handlers harmless to call.
    if (FTracing)
        StopTracing(false);
    // The handlers left in place hold the tracer weakly; from here on they
    // find it gone.
    FSelf.reset();
}

// ---- registration ----

void TChangesTracer::AddControls(TComponent *owner, TControl *parent)
{
    if (!owner)
        return;
    // A copy of the list, because the message processing inside the loop can run code that adds or
    // frees components and would break an iteration over the live one.
    const std::vector<TComponent *> components = owner->Components();
    for (TComponent *component : components) {
        if (HasUiPort())
            UiPort().ProcessMessages();
        // What ran meanwhile may have freed the component.
        const std::vector<TComponent *> &now = owner->Components();
        // The pointer is compared with the live list before it is used in any other way. Casting
        // or reading a component that was freed meanwhile would touch dead memory.
        if (std::find(now.begin(), now.end(), component) == now.end())
            continue;
        auto *control = dynamic_cast<TControl *>(component);
        if (!control || FindControl(control))
            continue;
        if (parent && control->Parent() != parent)
            continue;
        const QString className = control->ClassName();
        if (className == QLatin1String("TLabel") || className == QLatin1String("TPanel")
            || className == QLatin1String("TScrollBox"))
            continue;
        AddControl(control);
    }
}

void TChangesTracer::AddControl(TControl *control)
{
    if (!control || FindControl(control))
        return;
    auto traced = std::make_unique<TTracingControl>();
    traced->Control = control;
    traced->Widget = control->Widget();
    // Saving has to come before installing. The other way round, the saved handler would be the
    // tracer's own, and calling it from that handler would recurse without end. Handlers given to
    // the control after this point are unknown to the tracer and are replaced by the saved ones on
    // restoring.
    SaveControlHandlers(*traced);
    if (FTracing)
        InstallControlHandlers(*traced);
    FControls.push_back(std::move(traced));
}

void TChangesTracer::RemoveControl(TControl *control)
{
    const auto it = std::find_if(FControls.begin(), FControls.end(),
                                 [control](const auto &traced) { return traced->Control == control; });
    if (it == FControls.end())
        return;
    // The handlers are put back while the entry still exists, because the saved ones live in it.
    // After the erase, pointers to this entry are dead, which is why the event handlers look their
    // control up again after calling foreign code.
    if (FTracing)
        RestoreControlHandlers(**it);
    FControls.erase(it);
}

// Switches off the merge with the server's present values for this data set: ReadStoredRows then
// reads nothing, and WriteRows sends the changed rows just as the form holds them. A data set that
// is not registered is ignored.
void TChangesTracer::SendWholeRows(TdxMemData *dataSet)
{
    if (TTracingDataSet *traced = FindDataSet(dataSet))
        traced->WholeRows = true;
}

// Returns the index that numbers the data set in the packet, or -1 for null. Registering the same
// data set again returns the first index and changes nothing, even if the key, table or index
// passed now is different.
int TChangesTracer::AddDataSet(TdxMemData *dataSet, const QString &keyField, double tableId, int index,
                               bool giveNewIds)
{
    if (!dataSet)
        return -1;
    if (const TTracingDataSet *known = FindDataSet(dataSet))
        return known->Index;
    auto traced = std::make_unique<TTracingDataSet>();
    traced->DataSet = dataSet;
    // A negative index asks for the next number by registration order: with three data sets
    // registered the new one gets 3. An index given by the caller is taken unchecked, so the
    // caller has to keep it distinct, as it names the packet's "Table3.TableID" entries.
    traced->Index = index < 0 ? int(FDataSets.size()) : index;
    traced->TableID = tableId;
    traced->KeyField = keyField;
    traced->GiveNewIDs = giveNewIds;
    SaveDataSetHandlers(*traced);
    if (FTracing)
        InstallDataSetHandlers(*traced);
    const int result = traced->Index;
    FDataSets.push_back(std::move(traced));
    // The family's environment knows the data set by its table: the table
    // the rows belong to, so that lookups by table find it.
    if (Owner() && Owner()->Name() == MinderName)
        if (auto *minder = dynamic_cast<TMinderBase *>(Owner()))
            minder->AddToEnvironment({.TableID = tableId, .Alias = dataSet->Name(), .DataSet = dataSet});
    return result;
}

TTracingControl *TChangesTracer::FindControl(const TComponent *component) const
{
    if (!component)
        return nullptr;
    for (const auto &traced : FControls)
        if (traced->Control == component)
            return traced.get();
    return nullptr;
}

// The entries are held by unique_ptr, so the returned pointer survives later registrations. It
// does not survive the removal of its own entry.
TTracingDataSet *TChangesTracer::FindDataSet(const TdxMemData *dataSet) const
{
    if (!dataSet)
        return nullptr;
    for (const auto &traced : FDataSets)
        if (traced->DataSet == dataSet)
            return traced.get();
    return nullptr;
}

// ---- hooking the events ----

void TChangesTracer::SaveControlHandlers(TTracingControl &traced)
{
    // Cleared first, so that an event the control does not have, or a control that is gone, leaves
    // an empty handler. Call skips empty ones, and restoring writes the empty handler back.
    traced.SavedChange = {};
    traced.SavedButtonClick = {};
    traced.SavedKeyPress = {};
    traced.SavedKeyDown = {};
    traced.SavedClick = {};
    traced.SavedEnter = {};
    traced.SavedExit = {};
    traced.SavedEditing = {};
    if (!traced.Alive())
        return;
    const TControlEvents events = EventsOf(*traced.Control);
    if (events.Editing)
        traced.SavedEditing = *events.Editing;
    if (events.Change)
        traced.SavedChange = *events.Change;
    if (events.ButtonClick)
        traced.SavedButtonClick = *events.ButtonClick;
    if (events.Enter)
        traced.SavedEnter = *events.Enter;
    if (events.Exit)
        traced.SavedExit = *events.Exit;
    if (events.Click)
        traced.SavedClick = *events.Click;
    if (events.KeyPress)
        traced.SavedKeyPress = *events.KeyPress;
    if (events.KeyDown)
        traced.SavedKeyDown = *events.KeyDown;
}

void TChangesTracer::InstallControlHandlers(TTracingControl &traced)
{
    // A mark the tracer made itself, for a temporary key it wrote, outlives a new start of tracing
    // so that the key still goes with the next save. Marks left by the person's editing are
    // dropped.
    if (!traced.ChangedByTracer)
        traced.Changed = false;
    if (!traced.Alive())
        return;
    const TControlEvents events = EventsOf(*traced.Control);
    if (events.Editing)
        *events.Editing = FEditingHandler;
    // An editor is watched through its value, a plain edit through its
    // text, and a control without a change event (buttons, check boxes)
    // through its clicks and keys.
    bool changeHooked = false;
    // The button is hooked just when there is no change event: ButtonClick comes from Properties,
    // so the left part of the condition adds nothing once Properties exists. An editor with both
    // events reports a value picked by its button through the change event.
    bool buttonHooked = false;
    if (events.Change) {
        *events.Change = FChangeHandler;
        changeHooked = true;
    }
    if (events.ButtonClick && (!events.Properties || !changeHooked)) {
        *events.ButtonClick = FButtonClickHandler;
        buttonHooked = true;
    }
    // The last resort for controls with neither event. Clicks and keys are taken as changes here
    // without comparing values, so such a control can be marked though its value is the same;
    // DiffersFromRead sorts that out later.
    if (!changeHooked && !buttonHooked) {
        if (events.KeyPress)
            *events.KeyPress = FKeyPressHandler;
        if (events.Click)
            *events.Click = FClickHandler;
        if (events.KeyDown)
            *events.KeyDown = FKeyDownHandler;
    }
    if (events.Enter)
        *events.Enter = FEnterHandler;
    if (events.Exit)
        *events.Exit = FExitHandler;
}

// Writes back the whole saved set, including events that installing left alone. Those return to
// what they were at registration, so a handler assigned in between is lost. A control that is gone
// is skipped, since its slots no longer exist.
void TChangesTracer::RestoreControlHandlers(TTracingControl &traced)
{
    if (!traced.Alive())
        return;
    const TControlEvents events = EventsOf(*traced.Control);
    if (events.Editing)
        *events.Editing = traced.SavedEditing;
    if (events.Change)
        *events.Change = traced.SavedChange;
    if (events.ButtonClick)
        *events.ButtonClick = traced.SavedButtonClick;
    if (events.Enter)
        *events.Enter = traced.SavedEnter;
    if (events.Exit)
        *events.Exit = traced.SavedExit;
    if (events.Click)
        *events.Click = traced.SavedClick;
    if (events.KeyPress)
        *events.KeyPress = traced.SavedKeyPress;
    if (events.KeyDown)
        *events.KeyDown = traced.SavedKeyDown;
}

// The six event slots are dereferenced without a test, so the names must be events that the data
// set has. As with controls, this has to run before the tracer's handlers are installed, or the
// saved handlers would be the tracer's own.
void TChangesTracer::SaveDataSetHandlers(TTracingDataSet &traced)
{
    TdxMemData *dataSet = traced.DataSet;
    if (!dataSet)
        return;
    traced.SavedAfterInsert = *dataSet->DataSetEvent(u"AfterInsert");
    traced.SavedBeforeEdit = *dataSet->DataSetEvent(u"BeforeEdit");
    traced.SavedBeforeDelete = *dataSet->DataSetEvent(u"BeforeDelete");
    traced.SavedBeforePost = *dataSet->DataSetEvent(u"BeforePost");
    traced.SavedAfterDelete = *dataSet->DataSetEvent(u"AfterDelete");
    traced.SavedAfterPost = *dataSet->DataSetEvent(u"AfterPost");
}

void TChangesTracer::InstallDataSetHandlers(TTracingDataSet &traced)
{
    // A new start of tracing forgets the rows marked before and the values kept for them. Calling
    // StartTracing with unsaved row changes therefore drops them from the next packet, although
    // the rows themselves stay in the data set.
    traced.ChangedRows.clear();
    traced.ReadValues.clear();
    TdxMemData *dataSet = traced.DataSet;
    if (!dataSet)
        return;
    *dataSet->DataSetEvent(u"AfterInsert") = FAfterInsertHandler;
    *dataSet->DataSetEvent(u"BeforeEdit") = FBeforeEditHandler;
    *dataSet->DataSetEvent(u"BeforeDelete") = FBeforeDeleteHandler;
    *dataSet->DataSetEvent(u"BeforePost") = FBeforePostHandler;
    *dataSet->DataSetEvent(u"AfterDelete") = FAfterDeleteHandler;
    *dataSet->DataSetEvent(u"AfterPost") = FAfterPostHandler;
}

void TChangesTracer::RestoreDataSetHandlers(TTracingDataSet &traced)
{
    TdxMemData *dataSet = traced.DataSet;
    if (!dataSet)
        return;
    *dataSet->DataSetEvent(u"AfterInsert") = traced.SavedAfterInsert;
    *dataSet->DataSetEvent(u"BeforeEdit") = traced.SavedBeforeEdit;
    *dataSet->DataSetEvent(u"BeforeDelete") = traced.SavedBeforeDelete;
    *dataSet->DataSetEvent(u"BeforePost") = traced.SavedBeforePost;
    *dataSet->DataSetEvent(u"AfterDelete") = traced.SavedAfterDelete;
    *dataSet->DataSetEvent(u"AfterPost") = traced.SavedAfterPost;
}

// ---- tracing ----

void TChangesTracer::StartTracing(QStringList *editLog, double recordId)
{
    FEditLog = editLog;
    FRecordID = recordId;
    for (const auto &traced : FControls)
        InstallControlHandlers(*traced);
    for (const auto &traced : FDataSets)
        InstallDataSetHandlers(*traced);
    FTracing = true;
    FMarkingSuspended = false;
    // Only the temporary keys the tracer wrote stay marked, so that they go
    // with the next save; they are no change of the person's.
    FChanged = false;
    NoteReadValues();
}

// Setting false also takes the present values as the new starting point, as after a save. The
// marks of single controls and rows are not cleared, so a caller that wants those gone has to
// restart the tracing.
void TChangesTracer::SetChanged(bool changed)
{
    FChanged = changed;
    if (!changed)
        NoteReadValues();
}

// Takes the snapshot that DiffersFromRead compares with: the binder's value and the shown text of
// the living controls, and the number of records in FRecordDataSet. Without a binder the value is
// empty and the text alone decides.
void TChangesTracer::NoteReadValues()
{
    for (const auto &traced : FControls) {
        if (!traced->Alive())
            continue;
        traced->ReadValue = FBinder ? FBinder->GetControlValue(traced->Control) : QVariant();
        traced->ReadText = traced->Control->Text();
    }
    FReadRecords = FRecordDataSet ? FRecordDataSet->RecordCount() : 0;
}

namespace {

bool HoldsNoValue(const TControl *control);

// An empty text and no value are the same to a person: a field left empty
// reads back as either.
bool SameValue(const QVariant &read, const QVariant &now)
{
    const auto empty = [](const QVariant &value) {
        return !value.isValid() || value.isNull()
               || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    };
    // When one side is empty, the answer is whether both are. This keeps an empty field apart from
    // a number 0, which the conversion below would otherwise make equal to it.
    if (empty(read) || empty(now))
        return empty(read) && empty(now);
    bool readNumber = false;
    bool nowNumber = false;
    const double a = read.toDouble(&readNumber);
    const double b = now.toDouble(&nowNumber);
    // qFuzzyCompare does not work against zero, so both sides are shifted by 1: 0 and
    // 0.0000000000001 count as equal, 0 and 0.01 do not. Text is excluded, so "007" and "7" stay
    // different although both convert to 7.
    if (readNumber && nowNumber && read.typeId() != QMetaType::QString && now.typeId() != QMetaType::QString)
        return qFuzzyCompare(1.0 + a, 1.0 + b);
    return read.toString() == now.toString();
}

} // namespace

// Answers whether something really differs, which is stricter than the marks: a field changed from
// 5 to 6 and back to 5 is marked but does not differ. Rows are not compared by value; a row that
// was posted or is still being edited is enough.
bool TChangesTracer::DiffersFromRead() const
{
    for (const auto &traced : FControls) {
        if (!traced->Changed || traced->ChangedByTracer || !traced->Alive() || HoldsNoValue(traced->Control))
            continue;
        const QVariant now = FBinder ? FBinder->GetControlValue(traced->Control) : QVariant();
        if (!SameValue(traced->ReadValue, now))
            return true;
        // A control whose value the packet does not take (a file's edit)
        // tells by its text.
        if ((!now.isValid() || now.isNull()) && traced->Control->Text() != traced->ReadText)
            return true;
    }
    for (const auto &traced : FDataSets)
        if (traced->DataSet && IsDataSetChanged(traced->DataSet))
            return true;
    // Records added to or removed from FRecordDataSet are noticed by their number alone. One added
    // and one removed leave the count equal and give false here.
    return FRecordDataSet && FRecordDataSet->RecordCount() != FReadRecords;
}

// With keepHandlers the tracer's handlers stay installed and go on marking, since they look at
// FMarkingSuspended and not at FTracing. Without it the controls and data sets get back the
// handlers saved at registration. The marks themselves are kept either way, so a packet can still
// be built afterwards.
void TChangesTracer::StopTracing(bool keepHandlers)
{
    if (!keepHandlers) {
        // One control that fails must not keep the others traced.
        for (const auto &traced : FControls)
            try {
                RestoreControlHandlers(*traced);
            } catch (const std::exception &error) {
                WriteLog(QStringLiteral("TChangesTracer::StopTracing"), QString::fromUtf8(error.what()),
                         llError);
            }
        for (const auto &traced : FDataSets)
            try {
                RestoreDataSetHandlers(*traced);
            } catch (const std::exception &error) {
                WriteLog(QStringLiteral("TChangesTracer::StopTracing"), QString::fromUtf8(error.what()),
                         llError);
            }
    }
    FTracing = false;
    FMarkingSuspended = false;
}

bool TChangesTracer::IsControlChanged(const TComponent *control) const
{
    const TTracingControl *traced = FindControl(control);
    return traced && traced->Changed;
}

void TChangesTracer::SetControlLayout(TControl *control, const QString &layoutId)
{
    if (TTracingControl *traced = FindControl(control))
        traced->KeyboardLayout = layoutId;
}

bool TChangesTracer::IsControlReadOnly(const TControl *control)
{
    if (!control)
        return false;
    // An editor with a Properties object answers by that object alone. The control's own ReadOnly
    // property is asked just when there is no such object.
    if (const TcxCustomEditProperties *properties = EditorProperties(*control))
        return properties->ReadOnly();
    return GetPropValue(control->Object(), "ReadOnly").toBool();
}

double TChangesTracer::GetNewID()
{
    // Counted, not taken from the clock: two ids asked for within one tick,
    // or across midnight, must never meet. The first thousand negatives
    // stay free for the codes that mean "keep" or "none" (-1).
    static std::atomic<long long> issued{1000};
    long long next = ++issued;
    if (next == 999999999)
        next = ++issued; // the id of "no record"
    return -double(next);
}

// ---- marking ----

namespace {

// Pages and grids hold no value of the record: bringing a page to the
// front, or clicking and moving about in a grid, changes nothing to save.
// The rows a grid shows are traced through their data set.
bool HoldsNoValue(const TControl *control)
{
    return dynamic_cast<const TcxPageControl *>(control) || dynamic_cast<const TcxTabSheet *>(control)
           || dynamic_cast<const TcxGrid *>(control) || dynamic_cast<const TcxDBTreeList *>(control);
}

} // namespace

// Marks the control and then follows its dynamic link, which happens even with mark false. The
// link can run foreign code that unregisters the control, so the handlers below look the entry up
// again and do not use the returned pointer.
TTracingControl *TChangesTracer::MarkChanged(TControl *control, bool mark)
{
    TTracingControl *traced = FindControl(control);
    // Suspended marking also ends the method before the link is followed. For pages and grids just
    // the mark is dropped.
    if (FMarkingSuspended || HoldsNoValue(control))
        mark = false;
    if (traced && mark) {
        traced->ChangedSinceEntered = true;
        // The log gets one line per control, on its first mark, however many keys or changes
        // follow. ChangedSinceEntered is set each time, because TracedExit clears it and needs to
        // know about this visit alone.
        if (!traced->Changed) {
            traced->Changed = true;
            if (FEditLog)
                FEditLog->append(control->Name() + QStringLiteral(" - edited"));
        }
    }
    if (!FBinder || FMarkingSuspended || !control)
        return traced;
    if (mark)
        FChanged = true;
    FollowDynamicLink(*control);
    return traced;
}

// Handles a link made of two fields, one naming a table and one holding the key of a record in it.
// Whichever of the two the control edits, the other is found through the field descriptions, and
// the handler gets both values. Controls of ordinary fields end here without an effect.
void TChangesTracer::FollowDynamicLink(TControl &control)
{
    // The control's name is a three-character prefix followed by the field name, so "curOwner"
    // gives the field "Owner". A control named otherwise finds no field and is left alone.
    const TFldInfo *field = GetFieldInfoByName(control.Name().mid(3), FTableID);
    if (!field)
        return;
    TComponent *owner = control.Owner();
    const auto valueOf = [this](TComponent *editor) {
        return editor ? NumberOf(FBinder->GetControlValue(editor)) : 0.0;
    };
    TControl *keyControl = nullptr;
    bool tableFieldChanged = false;
    double tableIdFieldId = 0;
    double tableId = 0;
    double keyFieldId = 0;
    double key = 0;
    // The field names its table field, so the control is the key side. The table side is looked
    // for under two name prefixes in the same owner; if neither exists, tableId is 0.
    if (field->Table_ID_Field_ID > 0) {
        keyControl = &control;
        key = valueOf(&control);
        keyFieldId = field->Table_Field_ID;
        tableIdFieldId = field->Table_ID_Field_ID;
        if (const TFldInfo *tableField = GetFieldInfo(tableIdFieldId); tableField && owner) {
            TComponent *tableControl = owner->FindComponent(QStringLiteral("dle") + tableField->Field_Name);
            if (!tableControl)
                tableControl = owner->FindComponent(QStringLiteral("bdt") + tableField->Field_Name);
            tableId = valueOf(tableControl);
        }
    } else {
        const TTableInfo *table = GetTableInfo(FTableID);
        if (!table)
            return;
        // The opposite case: the control may be the table side, which shows by some field of this
        // table referring to it. No such field means the control is no part of a link. The key
        // side is then expected under the prefix "cur".
        const auto found =
            std::find_if(table->Fields.begin(), table->Fields.end(),
                         [field](const TFldInfo &f) { return f.Table_ID_Field_ID == field->Table_Field_ID; });
        if (found == table->Fields.end())
            return;
        tableIdFieldId = field->Table_Field_ID;
        keyFieldId = found->Table_Field_ID;
        tableId = valueOf(&control);
        keyControl =
            owner ? owner->FindComponent<TControl>(QStringLiteral("cur") + found->Field_Name) : nullptr;
        key = valueOf(keyControl);
        tableFieldChanged = true;
    }
    const bool keyReadOnly = keyControl && IsControlReadOnly(keyControl);
    if (!FDynamicLink)
        return;
    // A stored record that links no object keeps its empty key: a temporary
    // id would be a change nobody made, sent to the server as a key.
    if (key == 0 && (tableId != 0 || FRecordID <= 0)) {
        // A link without a record yet gets the temporary id of its record;
        // it counts as changed so that it goes with the save.
        key = GetNewID();
        const TProgramWrites written(this);
        FBinder->SetControlValue(keyControl, key);
        // The key goes with the save, but it is the program's, not the
        // person's: a new record nobody touched closes without a question.
        if (TTracingControl *tracedKey = FindControl(keyControl)) {
            // Set directly and not through MarkChanged, so FChanged and the edit log are
            // untouched. ChangedByTracer makes DiffersFromRead pass the control over and
            // InstallControlHandlers keep its mark.
            tracedKey->Changed = true;
            tracedKey->ChangedByTracer = true;
        }
    }
    Call(FDynamicLink, tableFieldChanged, keyReadOnly, tableIdFieldId, tableId, keyFieldId, key);
}

// ---- the control handlers ----

TTracingControl *TChangesTracer::TracedSender(TComponent *sender) const
{
    return FindControl(sender);
}

void TChangesTracer::TracedEditing(TComponent *sender, bool &allow)
{
    auto *control = dynamic_cast<TControl *>(sender);
    // Called without a mark first, so the link is followed before the control's own handler
    // decides whether editing may begin. The change is marked afterwards and just when that
    // handler allowed it; a refused edit leaves the control unmarked.
    MarkChanged(control, false);
    TTracingControl *traced = TracedSender(sender);
    if (!traced)
        return;
    Call(traced->SavedEditing, sender, allow);
    if (allow)
        MarkChanged(control, true);
}

void TChangesTracer::TracedChange(TComponent *sender)
{
    auto *control = dynamic_cast<TControl *>(sender);
    MarkChanged(control, true);
    TTracingControl *traced = TracedSender(sender);
    if (!traced)
        return;
    // On a refusal the saved change handler does not run, so the form does not react to a value
    // the trigger turned down. The control remains marked as changed, because the value is still
    // in it.
    if (control->Windowed() && !CheckTriggers(control, 8)) {
        // The trigger refused the value: the person stays in the control.
        FlashControlFrame(control, Qt::red, 3, true, 300);
        control->SetFocus();
        return;
    }
    // The trigger run may have let the control go.
    if (TTracingControl *still = TracedSender(sender))
        Call(still->SavedChange, sender);
}

void TChangesTracer::TracedButtonClick(TComponent *sender, int buttonIndex)
{
    MarkChanged(dynamic_cast<TControl *>(sender), true);
    if (TTracingControl *traced = TracedSender(sender))
        Call(traced->SavedButtonClick, sender, buttonIndex);
}

void TChangesTracer::TracedKeyPress(TComponent *sender, QChar &key)
{
    MarkChanged(dynamic_cast<TControl *>(sender), true);
    if (TTracingControl *traced = TracedSender(sender))
        Call(traced->SavedKeyPress, sender, key);
}

void TChangesTracer::TracedKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift)
{
    // A key of 0 means there is no key to act on, so it does not mark the control. The link is
    // followed all the same.
    MarkChanged(dynamic_cast<TControl *>(sender), key != 0);
    if (TTracingControl *traced = TracedSender(sender))
        Call(traced->SavedKeyDown, sender, key, shift);
}

void TChangesTracer::TracedClick(TComponent *sender)
{
    MarkChanged(dynamic_cast<TControl *>(sender), true);
    if (TTracingControl *traced = TracedSender(sender))
        Call(traced->SavedClick, sender);
}

void TChangesTracer::TracedEnter(TComponent *sender)
{
    TTracingControl *traced = TracedSender(sender);
    if (!traced)
        return;
    // The layout is recorded as the one asked for; the desktop's keyboard
    // is not switched.
    if (!traced->KeyboardLayout.isEmpty())
        ActivateKeyboardLayout(traced->KeyboardLayout);
    TControl *control = traced->Control;
    if (control->Windowed() && WindowsPanelManager)
        if (auto *form = dynamic_cast<TForm *>(control->Owner()))
            WindowsPanelManager->SetActiveControl(form, control);
    Call(traced->SavedEnter, sender);
}

void TChangesTracer::TracedExit(TComponent *sender)
{
    TTracingControl *traced = TracedSender(sender);
    if (!traced)
        return;
    // Goes back to the layout noted when the tracer was constructed, not to the one in force
    // before the control was entered. Controls without a layout of their own leave it alone.
    if (!traced->KeyboardLayout.isEmpty())
        ActivateKeyboardLayout(FSavedKeyboardLayout);
    TControl *control = traced->Control;
    // The trigger runs just when the control was changed during this visit, so tabbing through a
    // form does not start it. After a refusal ChangedSinceEntered stays set and the saved exit
    // handler is not called, so the next attempt to leave asks the trigger again.
    if (control->Windowed() && traced->ChangedSinceEntered && !CheckTriggers(control, 2)) {
        FlashControlFrame(control, Qt::red, 3, true, 300);
        control->SetFocus();
        return;
    }
    // The trigger and the saved handler can each unregister the control, so the entry is looked up
    // after both before it is used.
    if (!(traced = TracedSender(sender)))
        return;
    Call(traced->SavedExit, sender);
    if ((traced = TracedSender(sender)))
        traced->ChangedSinceEntered = false;
    // No mouse event is sent to the system here: whatever lies under the
    // pointer would take it as a click.
}

// ---- the change packet ----

bool TChangesTracer::PutChangesToPacket(TPacker &packet, TSowerReaper *binder, bool checkRequired, int mode)
{
    if (mode >= cpmAll && mode <= cpmChangedControls && binder) {
        WriteLog(SaveLogSource, QStringLiteral("ChangesTracer->PutChangesToPacket(Components)"), llInfo);
        // A new record (a temporary id) goes whole; a stored one with only
        // what changed.
        const bool changedOnly =
            (mode == cpmChanges || mode == cpmChangedControls) && (FRecordID > 0 || FRecordID == NoRecordID);
        for (const auto &traced : FControls) {
            if (!traced->Alive() || (changedOnly && !traced->Changed))
                continue;
            if (!binder->CheckRequiredFields(traced->Control, &packet, checkRequired, FTableID))
                return false;
        }
    }
    if (mode == cpmControls || mode == cpmChangedControls)
        return true;
    const bool allRows = mode == cpmAll || mode == cpmAllRows;
    for (const auto &owned : FDataSets) {
        TTracingDataSet &traced = *owned;
        TdxMemData *dataSet = traced.DataSet;
        if (!dataSet)
            continue; // freed while traced: nothing left to send
        // Posting has to come before the rows are read: it fires TracedBeforePost, which enters
        // the row in ChangedRows. Without it an edit still open would be missing from the packet.
        if (IsDataSetEditing(*dataSet))
            dataSet->Post();
        const QString number = QString::number(traced.Index);
        packet.AddDouble(QStringLiteral("Table") + number + QStringLiteral(".TableID"), traced.TableID);
        WriteLog(SaveLogSource,
                 QStringLiteral("ChangesTracer->PutChangesToPacket(DataSet->Name=") + dataSet->Name() + u')',
                 llInfo);
        // Declared outside the packing scope, so that the data set already has its filter and
        // controls back when the finished copy is written to the packet.
        TdxMemData copy;
        {
            TPackingScope packing(*dataSet);
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                const TField &field = dataSet->Fields(i);
                // The internal record id and computed columns are no data of the table. The copy
                // has a record id of its own.
                if (&field == dataSet->RecIdField() || field.IsComputed())
                    continue;
                TField &column = copy.CreateField(field.FieldName(), field.DataType(), field.Size());
                column.SetPrecision(field.Precision());
                column.SetDisplayLabel(field.DisplayLabel());
                column.SetVisible(field.Visible());
            }
            if (!copy.FindField(NewIDField))
                copy.CreateField(NewIDField, ftFloat).SetVisible(false);
            if (!copy.FindField(DeletedRowField))
                copy.CreateField(DeletedRowField, ftBoolean).SetVisible(false);
            copy.Open();
            // Every row of a table without files goes as it stands: written
            // straight from the traced rows, the copy holding only the
            // deleted ones. Files are loaded into the rows, which takes the copy.
            if (allRows && dataSet->Active() && !HasFileField(traced)) {
                // The deleted rows are no longer in the data set and exist just as keys in
                // ChangedRows, so they have to be added from there even when the remaining rows go
                // whole.
                WriteDeletedRows(traced, copy);
                if (!CheckRequiredFields(traced, *dataSet))
                    return false;
                AppendedRowsToPacket(*dataSet, copy, AddedColumns(*dataSet), packet, traced.Index);
                continue;
            }
            if (!WriteRows(traced, *dataSet, copy, allRows))
                return false;
            if (!CheckRequiredFields(traced, copy))
                return false;
            // Runs on the copy after the checks, so the contents of the files do not end up in the
            // rows the form shows.
            LoadFileFields(traced, copy);
        }
        MemoryDataToPacket(copy, nullptr, &packet, QString(), true, traced.Index);
    }
    return true;
}

bool TChangesTracer::HasFileField(const TTracingDataSet &traced) const
{
    const TTableInfo *table = GetTableInfo(traced.TableID);
    return table && std::any_of(table->Fields.begin(), table->Fields.end(), [](const TFldInfo &field) {
               return field.Data_Type_ID == 8;
           });
}

void TChangesTracer::WriteDeletedRows(const TTracingDataSet &traced, TdxMemData &copy)
{
    for (const TChangedRow &row : traced.ChangedRows)
        if (row.Kind == crDeleted)
            AppendDeletedRow(copy, traced.KeyField, row.Key);
}

// The keys go as one comma-separated value, so the changed rows 12 and 15 are asked for as "12,15"
// in a single request.
void AddSearchByKeys(TPacker &request, const TTracingDataSet &traced, const QStringList &keys)
{
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), traced.TableID);
    request.AddInteger(traced.KeyField + QStringLiteral("_Search_Type"), 4);
    request.AddInteger(traced.KeyField + QStringLiteral("_Search_Data_Type"), 6);
    request.AddString(traced.KeyField + QStringLiteral("_Search_Value"), keys.join(u','));
}

// Reads the server's present values of the changed rows. True with rows left closed means there
// was nothing to read or no way to ask, and WriteRows then sends the rows as the form has them.
// False is a failed reading, which stops the save, since merging without those values could
// overwrite newer ones.
bool TChangesTracer::ReadStoredRows(const TTracingDataSet &traced, TdxMemData &rows)
{
    if (traced.WholeRows)
        return true;
    QStringList keys;
    // A row needs the values kept by TracedBeforeEdit to be merged. Without them it cannot be told
    // which columns the person changed, so it is not asked for.
    for (const TChangedRow &row : traced.ChangedRows)
        if (row.Kind == crChanged && traced.ReadValues.count(row.Key))
            keys << FormatFloatGeneral(row.Key);
    if (keys.isEmpty() || !FRecordForm || traced.KeyField.isEmpty() || traced.TableID <= 0)
        return true;
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    AddSearchByKeys(request, traced, keys);
    // A server that does not answer in time fails the save in words.
    request.AddInteger(QStringLiteral("EnableTimeOutError"), 1);
    if (FRecordForm->GetTableDataSet(QString(), 1, &rows, false, false, &request))
        return true;
    WriteLog(SaveLogSource, QStringLiteral("Строки таблицы %1 не перечитаны").arg(traced.TableID), llError);
    return false;
}

bool TChangesTracer::WriteRows(TTracingDataSet &traced, TdxMemData &dataSet, TdxMemData &copy, bool allRows)
{
    if (allRows) {
        if (dataSet.Active())
            copy.LoadFromDataSet(dataSet, AddedColumns(dataSet));
        WriteDeletedRows(traced, copy);
        return true;
    }
    // A stored row goes with what the person changed in it here over the
    // values the server holds now: sent as the form read it, it would put
    // back what another person saved in it meanwhile. Two people changing
    // the same field: the later save stands, as for the record.
    TdxMemData stored;
    // When this fails, copy is still empty, and the caller gives up the save without writing the
    // table's rows.
    if (!ReadStoredRows(traced, stored))
        return false;
    const TField *storedKey = stored.Active() ? stored.FindField(traced.KeyField) : nullptr;
    TField &newId = copy.FieldByName(NewIDField);
    TField &deleted = copy.FieldByName(DeletedRowField);
    const TField *key = dataSet.FindField(traced.KeyField);
    // The columns the changed rows take over, found once, with the column
    // of the rows read now.
    struct TColumn {
        TField *To;
        const TField *From;
        const TField *Stored;
    };
    std::vector<TColumn> columns;
    for (int i = 0; i < copy.FieldCount(); ++i) {
        TField &to = copy.Fields(i);
        if (&to == copy.RecIdField() || to.FieldName().compare(u"RECID", Qt::CaseInsensitive) == 0)
            continue;
        // NewID and the deleted mark have a source column just when the data set has them itself.
        // Values copied from there are overwritten after the loop.
        if (const TField *from = dataSet.FindField(to.FieldName()); from && from != dataSet.RecIdField())
            columns.push_back({&to, from, storedKey ? stored.FindField(to.FieldName()) : nullptr});
    }
    for (const TChangedRow &row : traced.ChangedRows) {
        if (row.Kind == crDeleted) {
            AppendDeletedRow(copy, traced.KeyField, row.Key);
            continue;
        }
        // A marked row that is no longer in the data set, and was not marked as deleted, has no
        // values to send and is passed over.
        const int found = key && dataSet.Active() ? dataSet.FindRowByKey(*key, row.Key) : -1;
        if (found < 0)
            continue;
        const auto read = traced.ReadValues.find(row.Key);
        // A row the server no longer holds goes as it stands: the server
        // refuses the update of a row that is gone, and says why.
        const int now = read != traced.ReadValues.end() && row.Kind == crChanged && storedKey
                            ? stored.FindRowByKey(*storedKey, row.Key)
                            : -1;
        copy.Append();
        for (const TColumn &column : columns) {
            const bool null = dataSet.RowIsNull(found, *column.From);
            QVariant value = null ? QVariant() : dataSet.RowValue(found, *column.From);
            // Values are kept by field index, so the index is checked against their number: a
            // column that was added to the data set after the snapshot has no entry there and
            // keeps the form's value.
            if (now >= 0 && column.Stored && column.From->Index() < int(read->second.size())) {
                const QVariant &before = read->second[column.From->Index()];
                // Equal to what was read, or null both then and now, means the person did not
                // touch the column, so the server's value is taken. Example: read Price 100 and
                // Count 2, the person sets Count 3, the server now holds Price 120; the row goes
                // with Price 120 and Count 3.
                if (before.isNull() == null && (null || before == value))
                    value = stored.RowIsNull(now, *column.Stored) ? QVariant()
                                                                  : stored.RowValue(now, *column.Stored);
            }
            column.To->SetValue(value);
        }
        newId.SetAsFloat(0);
        deleted.SetAsBoolean(false);
        copy.Post();
    }
    return true;
}

// True also while a row is open for editing, even if nothing in it was typed yet. A data set that
// is not registered gives false.
bool TChangesTracer::IsDataSetChanged(const TdxMemData *dataSet) const
{
    const TTracingDataSet *traced = FindDataSet(dataSet);
    return traced && (!traced->ChangedRows.empty() || IsDataSetEditing(*dataSet));
}

namespace {

// The traced sub-tables whose rows point at a row of the table: each with
// the column that holds the row's key.
std::vector<std::pair<TTracingDataSet *, QString>>
TracedSubTables(const std::deque<std::unique_ptr<TTracingDataSet>> &dataSets, const TTracingDataSet &master)
{
    std::vector<std::pair<TTracingDataSet *, QString>> found;
    const TTableInfo *table = GetTableInfo(master.TableID);
    if (!table)
        return found;
    for (const TTableReference &reference : table->References) {
        // A bundle reference's rows are the linked records, which point at
        // no row of the master's.
        if (reference.Reference_Type_ID != 1
            || GetFieldNameByID(reference.Master_Field_ID).compare(master.KeyField, Qt::CaseInsensitive) != 0)
            continue;
        const QString column = GetFieldNameByID(reference.Foreign_Field_ID);
        // The master itself is excluded, so a table that refers to itself does not lead back to
        // the same entry. Closed data sets and those without the pointing column are left out, so
        // callers may read the column without testing for it.
        for (const auto &other : dataSets)
            if (other.get() != &master && other->TableID == reference.Foreign_Table_ID && other->DataSet
                && other->DataSet->Active() && other->DataSet->FindField(column))
                found.emplace_back(other.get(), column);
    }
    return found;
}

} // namespace

// Lists, for the data sets that have them, the stored rows the pending changes depend on: rows
// changed here and the parent rows that new or changed sub-rows point at. The result holds raw
// pointers to the entries and is good just while those stay registered.
std::vector<TRestingRows> TChangesTracer::RowsChangesRestOn() const
{
    std::vector<TRestingRows> resting;
    for (const auto &owned : FDataSets) {
        TTracingDataSet &traced = *owned;
        TdxMemData *dataSet = traced.DataSet;
        const TField *key = dataSet && dataSet->Active() && traced.TableID > 0 && !traced.KeyField.isEmpty()
                                ? dataSet->FindField(traced.KeyField)
                                : nullptr;
        if (!key)
            continue;
        std::vector<double> keys;
        const auto add = [&](double rowKey) {
            // Temporary keys are negative and drop out here, because the server has no such row. A
            // key is listed once and must still be present in the data set. If two covers point at
            // risk 40, then 40 appears once, even when the risk itself was not changed.
            if (rowKey > 0 && std::find(keys.begin(), keys.end(), rowKey) == keys.end()
                && dataSet->FindRowByKey(*key, rowKey) >= 0)
                keys.push_back(rowKey);
        };
        for (const TChangedRow &row : traced.ChangedRows)
            if (row.Kind == crChanged)
                add(row.Key);
        for (const auto &[sub, column] : TracedSubTables(FDataSets, traced)) {
            const TField &pointing = sub->DataSet->FieldByName(column);
            const TField *subKey = sub->DataSet->FindField(sub->KeyField);
            for (const TChangedRow &row : sub->ChangedRows) {
                const int found =
                    subKey && row.Kind != crDeleted ? sub->DataSet->FindRowByKey(*subKey, row.Key) : -1;
                if (found >= 0 && !sub->DataSet->RowIsNull(found, pointing))
                    add(sub->DataSet->RowFloat(found, pointing));
            }
        }
        if (!keys.empty())
            resting.push_back({&traced, std::move(keys)});
    }
    return resting;
}

// Takes a row out as if it had never been there: its marks and kept values first, then the rows
// that point at it, by recursion, and last the row itself. No deleted mark is left, so the next
// packet does not mention the key. With the data set closed, just the marks go.
void TChangesTracer::DropRow(TTracingDataSet &traced, double key)
{
    TdxMemData *dataSet = traced.DataSet;
    const TField *keyColumn = dataSet && dataSet->Active() ? dataSet->FindField(traced.KeyField) : nullptr;
    std::erase_if(traced.ChangedRows, [key](const TChangedRow &row) { return row.Key == key; });
    traced.ReadValues.erase(key);
    RemoveMarkedKey(traced, key);
    traced.GoneKeys.erase(key);
    if (!keyColumn)
        return;
    // The rows that hang on it first: a cover added to the risk goes with it.
    for (const auto &[sub, column] : TracedSubTables(FDataSets, traced)) {
        const TField &pointing = sub->DataSet->FieldByName(column);
        const TField *subKey = sub->DataSet->FindField(sub->KeyField);
        // The keys are collected before the first deletion. DropRow removes rows from the same
        // sub-table, which would shift the row numbers this loop counts by.
        std::vector<double> hanging;
        for (int row = 0; subKey && row < sub->DataSet->RowCount(); ++row)
            if (!sub->DataSet->RowIsNull(row, pointing) && sub->DataSet->RowFloat(row, pointing) == key)
                hanging.push_back(sub->DataSet->RowFloat(row, *subKey));
        for (double each : hanging)
            DropRow(*sub, each);
    }
    const int row = dataSet->FindRowByKey(*keyColumn, key);
    if (row < 0)
        return;
    if (IsDataSetEditing(*dataSet))
        dataSet->Post();
    // Row numbers count from 0 and record numbers from 1, so row 4 is record 5. The row has to be
    // current, because both ForgetKeptRecords and Delete work on the current row.
    dataSet->SetRecNo(row + 1);
    ForgetKeptRecords(traced, *dataSet);
    // Marking off: the deletion is no one's, and runs no trigger of a row
    // being deleted; the server holds no such row to delete.
    const bool suspended = std::exchange(FMarkingSuspended, true);
    try {
        dataSet->Delete();
    } catch (...) {
        FMarkingSuspended = suspended;
        throw;
    }
    FMarkingSuspended = suspended;
}

bool TChangesTracer::IsGoneRow(const TdxMemData *dataSet, double key) const
{
    const TTracingDataSet *traced = FindDataSet(dataSet);
    return traced && traced->GoneKeys.count(key) > 0;
}

bool TChangesTracer::IsReplyMarkedRecord(const TdxMemData *dataSet, double key) const
{
    const TTracingDataSet *traced = FindDataSet(dataSet);
    return traced
           && std::find(traced->MarkedKeys.begin(), traced->MarkedKeys.end(), key)
                  != traced->MarkedKeys.end();
}

// ---- the data-set handlers ----

TTracingDataSet *TChangesTracer::Marking(TdxMemData &dataSet) const
{
    return FMarkingSuspended ? nullptr : FindDataSet(&dataSet);
}

void TChangesTracer::TracedAfterInsert(TdxMemData &dataSet)
{
    TTracingDataSet *traced = Marking(dataSet);
    if (!traced)
        return;
    // The new row starts empty, before the form's own handler fills in its values. The record id
    // and computed columns are not the tracer's to clear.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &field = dataSet.Fields(i);
        if (&field != dataSet.RecIdField() && !field.IsComputed())
            field.Clear();
    }
    Call(traced->SavedAfterInsert, dataSet);
    if (!(traced = FindDataSet(&dataSet)))
        return;
    TField *key = dataSet.FindField(traced->KeyField);
    // The temporary key is set after the saved handler and replaces a key that handler may have
    // given. It lets sub-rows point at the row before the server has assigned a real key.
    if (traced->GiveNewIDs && key)
        key->SetAsFloat(GetNewID());
    traced->RowKey = RowKeyOf(*traced, dataSet);
    // State of the row in hand: 0 after an insert, 1 after an edit began, 2 once a post or a
    // deletion was noted. TracedBeforePost reads it to tell a new row from a changed one and to
    // leave a row already noted alone.
    traced->RowState = 0;
    if (!FDataModule)
        return;
    FillNewRow(*traced, dataSet);
}

void TChangesTracer::FillNewRow(TTracingDataSet &traced, TdxMemData &dataSet)
{
    // A row of a sub-table grid of the form belongs to the form's record.
    QString foreignColumn;
    if (FTableID > 0 && FRecordID != NoRecordID && dataSet.Name().startsWith(DynamicMDPrefix))
        if (const TdxMemData *references =
                FDataModule->FindComponent<TdxMemData>(QStringLiteral("mddirTABLES_REFERENCES"))) {
            const TField *id = references->FindField(u"Table_Reference_ID");
            const TField *foreign = references->FindField(u"Foreign_Field_ID");
            // The reference's id is the part of the name after the prefix, so "DynamicMD17" is
            // looked up as reference 17. A name whose rest is no number finds no row, and the new
            // row gets no parent key.
            const std::optional<double> referenceId =
                DefaultNumber(dataSet.Name().mid(DynamicMDPrefix.size()));
            const int row = id && foreign && referenceId ? references->FindRowByKey(*id, *referenceId) : -1;
            // The rows of a bundle reference are the linked records: the
            // field the reference names is their own key, never the master's.
            if (row >= 0)
                if (const TFldInfo *field = GetFieldInfo(references->RowFloat(row, *foreign));
                    field && field->Field_Name.compare(traced.KeyField, Qt::CaseInsensitive) != 0)
                    if (TField *column = dataSet.FindField(field->Field_Name)) {
                        column->SetAsFloat(FRecordID);
                        // Remembered so that the defaults below do not overwrite the parent's key.
                        foreignColumn = field->Field_Name;
                    }
        }
    const TTableInfo *table = GetTableInfo(traced.TableID);
    if (!table)
        return;
    for (const TFldInfo &field : table->Fields) {
        const QString value = field.Default_Value.trimmed();
        // The key keeps its temporary id, and a default of NULL means the same as none, since the
        // column was cleared before.
        if (field.Field_Name.compare(traced.KeyField, Qt::CaseInsensitive) == 0 || value.isEmpty()
            || value.compare(u"NULL", Qt::CaseInsensitive) == 0)
            continue;
        TField *column = dataSet.FindField(field.Field_Name);
        if (!column || (!foreignColumn.isEmpty() && column->FieldName() == foreignColumn))
            continue;
        const bool sysDate = value.compare(u"SYSDATE", Qt::CaseInsensitive) == 0;
        // A default that does not convert leaves the column empty.
        try {
            switch (field.Data_Type_ID) {
            case 1:
            case 2:
            case 9:
                column->SetAsString(field.Default_Value);
                break;
            case 3:
            case 4:
                // The current moment is counted in days with the time as a fraction, so rounding
                // down leaves the bare date: 45000.75 becomes 45000. A default other than SYSDATE
                // has to be such a number of days; other text leaves the column empty.
                if (sysDate)
                    column->SetAsDateTime(field.Data_Type_ID == 3 ? std::floor(NowDays()) : NowDays());
                else if (const std::optional<double> days = DefaultNumber(value))
                    column->SetAsDateTime(*days);
                break;
            case 5:
            case 6:
                if (const std::optional<double> number = DefaultNumber(value))
                    column->SetValue(*number);
                break;
            case 7:
                column->SetAsBoolean(value == u"1");
                break;
            default:
                break;
            }
        } catch (const std::exception &error) {
            WriteLog(QStringLiteral("TChangesTracer::TracedAfterInsert"),
                     field.Field_Name + QStringLiteral(": ") + QString::fromUtf8(error.what()), llDebug);
        }
    }
}

void TChangesTracer::TracedBeforeEdit(TdxMemData &dataSet)
{
    TTracingDataSet *traced = Marking(dataSet);
    if (!traced)
        return;
    traced->RowState = 1;
    traced->RowKey = RowKeyOf(*traced, dataSet);
    // The values are taken at the first edit of a stored row and kept through later ones, so they
    // remain what was read from the server and not the result of an earlier edit. New rows have
    // keys of 0 or below and need none, as the server holds nothing to merge with.
    if (traced->RowKey > 0 && !traced->ReadValues.count(traced->RowKey)) {
        std::vector<QVariant> &values = traced->ReadValues[traced->RowKey];
        values.reserve(dataSet.FieldCount());
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const TField &field = dataSet.Fields(i);
            // The values are pushed in field order without gaps, nulls included, because WriteRows
            // finds them again by field index.
            values.push_back(field.IsNull() ? QVariant() : field.Value());
        }
    }
    // Called after the snapshot, so that values the form's handler changes in the row count as
    // changes too.
    Call(traced->SavedBeforeEdit, dataSet);
}

void TChangesTracer::TracedBeforePost(TdxMemData &dataSet)
{
    TTracingDataSet *traced = Marking(dataSet);
    if (!traced || traced->RowState == 2)
        return;
    FChanged = true;
    // The key is read at the post and not taken from RowKey, because it may have been typed in or
    // changed since the row was opened.
    const double key = RowKeyOf(*traced, dataSet);
    const bool known = std::any_of(traced->ChangedRows.begin(), traced->ChangedRows.end(),
                                   [key](const TChangedRow &row) { return row.Key == key; });
    // One entry per key is kept, with the kind it got first. A new row -1001 that is edited again
    // later stays new and is not turned into a changed one the server would not find.
    if (!known) {
        // A row inserted here stays new even when its key was typed in.
        const int kind = traced->RowState == 0 || key <= 0 ? crNew : crChanged;
        traced->ChangedRows.push_back({key, kind});
        if (FEditLog)
            FEditLog->append(
                dataSet.Name()
                + (kind == crNew ? QStringLiteral(" inserted ID =") : QStringLiteral(" updated ID ="))
                + FormatFloatGeneral(key));
    }
    traced->RowState = 2;
    Call(traced->SavedBeforePost, dataSet);
}

void TChangesTracer::TracedBeforeDelete(TdxMemData &dataSet)
{
    TTracingDataSet *traced = Marking(dataSet);
    if (!traced)
        return;
    // Asked before anything is marked or deleted, so a refusal leaves the marks and the dependent
    // rows as they were.
    if (!CheckTriggers(&dataSet, 15))
        Abort();
    if (!(traced = FindDataSet(&dataSet)))
        return;
    ForgetKeptRecords(*traced, dataSet);
    FChanged = true;
    // The dependent rows go while the master row still exists, because its key is needed to find
    // them. Their handlers may run foreign code, hence the new lookup that follows.
    DeleteDependentRows(*traced);
    if (!(traced = FindDataSet(&dataSet)))
        return;
    traced->RowState = 2;
    traced->RowKey = RowKeyOf(*traced, dataSet);
    const QString keyText = FormatFloatGeneral(traced->RowKey);
    auto &rows = traced->ChangedRows;
    // Three outcomes. Row 57 without an entry gets one as deleted; a new row -1001 loses its entry
    // and is not sent; row 57 already marked as changed has the mark turned into deleted, so its
    // key goes once.
    const auto entry = std::find_if(rows.begin(), rows.end(),
                                    [traced](const TChangedRow &row) { return row.Key == traced->RowKey; });
    if (entry == rows.end()) {
        rows.push_back({traced->RowKey, crDeleted});
        if (FEditLog)
            FEditLog->append(dataSet.Name() + QStringLiteral(" deleted ID =") + keyText);
    } else if (entry->Kind == crNew) {
        // Made and dropped before the save: the server never hears of it.
        rows.erase(entry);
        if (FEditLog)
            FEditLog->append(dataSet.Name() + QStringLiteral("inserted record deleted ID =") + keyText);
    } else {
        entry->Kind = crDeleted;
        if (FEditLog)
            FEditLog->append(dataSet.Name() + QStringLiteral(" deleted ID =") + keyText);
    }
    Call(traced->SavedBeforeDelete, dataSet);
}

// Removes from FRecordDataSet what is kept for the data set's current row: the record under its
// table and key, and the records its link columns point at. It must run before the row is deleted,
// since it reads the row's values. A missing or closed FRecordDataSet ends it at once.
void TChangesTracer::ForgetKeptRecords(const TTracingDataSet &traced, TdxMemData &dataSet)
{
    if (!FRecordDataSet || !FRecordDataSet->Active()
        || !FRecordDataSet->FindField(u"ddTableIDPrimaryKeyValue"))
        return;
    const double key = RowKeyOf(traced, dataSet);
    TQuietDataSet quiet(*FRecordDataSet);
    if (FRecordDataSet->FindField(u"ddTableID")
        && FRecordDataSet->Locate(QStringLiteral("ddTableID;ddTableIDPrimaryKeyValue"),
                                  QVariantList{traced.TableID, key}))
        FRecordDataSet->Delete();
    if (const TTableInfo *table = GetTableInfo(traced.TableID))
        for (const TFldInfo &field : table->Fields) {
            // Just the key half of a link is of interest, which is a field that names a table
            // field. Its value is looked for by key alone, without the table, and an empty link is
            // passed over.
            const TField *column =
                field.Table_ID_Field_ID > 0 ? dataSet.FindField(field.Field_Name) : nullptr;
            if (column && !column->IsNull()
                && FRecordDataSet->Locate(QStringLiteral("ddTableIDPrimaryKeyValue"), column->AsFloat()))
                FRecordDataSet->Delete();
        }
}

// Goes through the references shown in the parent's form and deletes the rows whose column holds
// the current key. The key and the position are noted first, because deleting in other data sets
// can move the master.
void TChangesTracer::DeleteDependentRows(TTracingDataSet &traced)
{
    TdxMemData *dataSet = traced.DataSet;
    const TTableInfo *table = GetTableInfo(traced.TableID);
    if (!dataSet || !table)
        return;
    const double key = RowKeyOf(traced, *dataSet);
    const int recNo = dataSet->RecNo();
    for (const TTableReference &reference : table->References) {
        if (!reference.IsSubTable() || !reference.Show_In_Parent_Form_Bool)
            continue;
        const QString column = GetFieldNameByID(reference.Foreign_Field_ID);
        // A copy: the deletions below may register nothing, but must not be
        // walked over a list that could change.
        std::vector<TdxMemData *> dependents;
        for (const auto &other : FDataSets)
            if (other->TableID == reference.Foreign_Table_ID && other->DataSet
                && other->DataSet->FindField(column))
                dependents.push_back(other->DataSet);
        for (TdxMemData *dependent : dependents) {
            if (!dependent->Active())
                continue;
            TQuietDataSet quiet(*dependent);
            const TField &foreign = dependent->FieldByName(column);
            dependent->First();
            while (!dependent->Eof()) {
                // After a deletion the next row becomes the current one, so Next is called just
                // for rows that stay. Calling it in both cases would skip the row after each
                // deleted one.
                if (!foreign.IsNull() && foreign.AsFloat() == key)
                    dependent->Delete();
                else
                    dependent->Next();
            }
        }
    }
    // The caller goes on to delete the master's current row, so the position is brought back by
    // key if it moved. Otherwise a different row would be marked as deleted.
    if (dataSet->RecNo() != recNo)
        dataSet->Locate(traced.KeyField, key);
}

void TChangesTracer::TracedAfterDelete(TdxMemData &dataSet)
{
    TTracingDataSet *traced = Marking(dataSet);
    if (!traced)
        return;
    // A copy of the handler, because the trigger run may unregister the data set and free the
    // entry it is stored in.
    const TDataSetNotifyEvent saved = traced->SavedAfterDelete;
    try {
        CheckTriggers(&dataSet, 7);
    } catch (...) {
        Call(saved, dataSet);
        throw;
    }
    Call(saved, dataSet);
}

void TChangesTracer::TracedAfterPost(TdxMemData &dataSet)
{
    TTracingDataSet *traced = Marking(dataSet);
    if (!traced)
        return;
    // As after a deletion, the handler is copied before the trigger can free the entry, and it
    // runs on both paths. The post has already happened, so a failing trigger does not keep the
    // form from seeing it.
    const TDataSetNotifyEvent saved = traced->SavedAfterPost;
    try {
        CheckTriggers(&dataSet, 7);
    } catch (...) {
        Call(saved, dataSet);
        throw;
    }
    Call(saved, dataSet);
}

} // namespace vorn
