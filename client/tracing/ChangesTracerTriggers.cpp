// The run of the system triggers of a form event: the trigger that concerns
// the event, its input packet, the server's run and the reply applied.
#include "ChangesTracer.h"

#include "DBDescription.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ParameterButtonEditInfo.h"
#include "SowerReaper.h"
#include "StringUtils.h"
#include "SystemTriggerCommands.h"
#include "UiPort.h"

#include <memory>

namespace vorn {
namespace {

// Serves both as the timer's name and as the source name of the log lines. CheckTriggers adds a
// short suffix for most of its exits, so the name under which the timer stops tells how far the
// run came.
const QString TimingName = QStringLiteral("TChangesTracer::CheckTriggers");
const QString DynamicMDPrefix = QStringLiteral("DynamicMD");
const QString DynamicLinkPanelPrefix = QStringLiteral("pnlDynamicLink");
const QString ChangeTypeField = QStringLiteral("Sys_Change_Type");
// Marks a packet as a trigger's result: sowing it fills in no defaults.
const QString TriggerResultMark = QStringLiteral("System_Trigger_Execution_Result_Bool");
// The tracer's Tag while a run is under way.
constexpr std::int64_t RunInProgress = 100;

// Handling messages here can run other events and even destroy the form with its tracer. That is
// why CheckTriggers tests gone() after its pumps before it touches a member again.
void Pump()
{
    if (HasUiPort())
        UiPort().ProcessMessages();
}

// A reply text that says something: neither missing, empty nor "-".
bool Says(TPacker &packet, const QString &name)
{
    // The test for presence comes first, so a missing parameter is never read. The lone "-" counts
    // as silence, just like an empty text.
    if (!packet.HasParameter(name))
        return false;
    const QString text = packet.GetString(name);
    return !text.isEmpty() && text != u"-";
}

QString Number(double value)
{
    // The text becomes part of a parameter name and is also the trigger id handed to
    // GetTriggerData, so a change of format here changes both.
    return FormatFloatGeneral(value);
}

// A number taken from a component's name; 0 when it reads as none.
double NameNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// A table of the data module, when it is open.
TdxMemData *ActiveModuleTable(TComponent *module, const QString &name)
{
    // A missing module, a missing table and a closed one all give null, so callers need a single
    // test.
    auto *table = module ? module->FindComponent<TdxMemData>(name) : nullptr;
    return table && table->Active() ? table : nullptr;
}

bool HasRow(TdxMemData *table, const QString &field, double value)
{
    // A null table or an unknown column counts as "no row". CheckTriggers relies on this when the
    // checking table is not open: the event then passes without a run.
    const TField *column = table ? table->FindField(field) : nullptr;
    return column && table->FindRowByKey(*column, value) >= 0;
}

// The foreign field of the reference a "DynamicMD" + reference id data set
// shows; 0 when there is none.
double ReferenceForeignField(TComponent *module, const QString &dataSetName)
{
    // The digits after the prefix are the reference id: "DynamicMD57" gives 57. A name without a
    // number there gives 0.
    const double referenceId = NameNumber(dataSetName.mid(DynamicMDPrefix.size()));
    // An open references table is the only source asked. If the row or one of the two columns is
    // missing there, the answer is 0 and the lookup by GetTableReferenceByID is not tried.
    if (TdxMemData *references = ActiveModuleTable(module, QStringLiteral("mddirTABLES_REFERENCES"))) {
        const TField *id = references->FindField(u"Table_Reference_ID");
        const TField *foreign = references->FindField(u"Foreign_Field_ID");
        const int row = id && foreign ? references->FindRowByKey(*id, referenceId) : -1;
        return row >= 0 ? references->RowFloat(row, *foreign) : 0;
    }
    const TTableReference *reference = GetTableReferenceByID(referenceId);
    return reference ? reference->Foreign_Field_ID : 0;
}

// The panel a dynamic link's child form sits in ("pnlDynamicLink" + field):
// the child's owner, or the parent of the child's form.
QString DynamicLinkPanel(TTracedRecordForm &child)
{
    // An empty result means that the child sits in no such panel. Callers use it as the test for a
    // dynamic link, so the owner and the parent must both be tried before giving up.
    const TMinderBase &family = child.Family();
    if (family.Owner() && family.Owner()->Name().startsWith(DynamicLinkPanelPrefix))
        return family.Owner()->Name();
    if (family.Form && family.Form->Parent() && family.Form->Parent()->Name().startsWith(DynamicLinkPanelPrefix))
        return family.Form->Parent()->Name();
    return {};
}

QString DynamicLinkPrefix(TTracedRecordForm &child)
{
    // Builds the name prefix under which a child's values travel both ways. A child on table
    // Orders in "pnlDynamicLink7" gets "DynamicLink.7.Orders."; at most 50 characters of the field
    // part are kept. Input and reply must use the same prefix, or the reply's values would not be
    // found.
    return QStringLiteral("DynamicLink.") + DynamicLinkPanel(child).mid(DynamicLinkPanelPrefix.size(), 50)
           + u'.' + GetTableNameByID(child.TableID()) + u'.';
}

// Sets a tracer's Tag to RunInProgress for a scope when it is not there yet,
// so that writing into its form starts no run of its own.
class TTagGuard {
public:
    explicit TTagGuard(TChangesTracer *tracer) : FTracer(tracer)
    {
        // A Tag already at RunInProgress belongs to a run further out. FSet then stays false and
        // the destructor leaves the Tag alone, so an inner guard cannot end the outer run's
        // protection. A null tracer is accepted.
        if (FTracer && FTracer->Tag() != RunInProgress) {
            FTracer->SetTag(RunInProgress);
            FSet = true;
        }
    }
    ~TTagGuard()
    {
        if (FSet && FTracer)
            FTracer->SetTag(0);
    }
    // A copy would carry FSet along and clear the Tag when the first of the two goes, while the
    // other scope is still writing.
    TTagGuard(const TTagGuard &) = delete;
    TTagGuard &operator=(const TTagGuard &) = delete;

private:
    TChangesTracer *FTracer;
    bool FSet = false;
};

} // namespace

// Finds the table of trigger bodies by its name, or creates and opens it on first use. It hangs on
// the data module when there is one, so tracers with the same module share it; otherwise each
// tracer has its own.
TdxMemData *TChangesTracer::FindBodyCache()
{
    const QString name = QStringLiteral("mdSYSTEM_TRIGGERS_BODIES");
    TComponent *owner = FDataModule ? FDataModule : this;
    if (auto *cache = owner->FindComponent<TdxMemData>(name))
        return cache;
    auto *cache = new TdxMemData(owner);
    cache->SetName(name);
    cache->CreateField(QStringLiteral("System_Trigger_ID"), ftFloat);
    cache->CreateField(QStringLiteral("System_Trigger_Body"), ftBlob);
    cache->CreateField(QStringLiteral("Temp_Tables"), ftString, 2000);
    cache->Open();
    return cache;
}

// True lets the event go on: the run passed, or no trigger concerns it. False means that the run
// failed, was refused, or that the tracer vanished meanwhile. After false the caller must not
// assume that the tracer still exists.
bool TChangesTracer::CheckTriggers(TComponent *sender, double type)
{
    // The timer is stopped from a destructor that refers to this local text, so an exit only has
    // to set the text before it returns. It is no member, so it stays valid when the tracer is
    // gone.
    QString stop = TimingName;
    LogTimerStart(TimingName);
    struct TStop {
        QString &Name;
        ~TStop() { LogTimerStop(Name); }
    } timing{stop};

    // The Tag is the guard against re-entry: sowing, row changes and focus moves made by a run
    // come back here as events and leave at once. Types 9 and 15 pass only while FApplyingReply is
    // set, that is, when the reply itself causes them.
    if (Tag() == RunInProgress) {
        // What the run does itself (values and rows written, focus moved by
        // its boxes) goes on; a save or a row deletion asked for from
        // outside while the run waits would go without its triggers.
        if ((type == 9 || type == 15) && !FApplyingReply) {
            WriteLog(TimingName,
                     QStringLiteral("refused while a trigger run is under way: type ") + Number(type),
                     llWarning);
            return false;
        }
        return true;
    }
    // The run's data and the guard go on every way out.
    SetTag(RunInProgress);
    // The tracer may go with its form while the run lets events through.
    const std::weak_ptr<TChangesTracer *> self = FSelf;
    const auto gone = [&self] { return self.expired(); };
    struct TReset {
        TChangesTracer *Tracer;
        const std::weak_ptr<TChangesTracer *> &Self;
        ~TReset()
        {
            // Clearing the Tag and FApplyingReply writes into the tracer, so it is left out when
            // the tracer is gone.
            if (!Self.expired()) {
                Tracer->SetTag(0);
                Tracer->FApplyingReply = false;
            }
        }
    } reset{this, self};

    TdxMemData *triggers = ActiveModuleTable(FDataModule, QStringLiteral("mddirSYSTEM_TRIGGERS"));
    if (!triggers)
        triggers = ActiveModuleTable(FDataModule, QStringLiteral("mdSYSTEM_TRIGGERS"));
    // This table and the parameters table may be null here; the code below tests for that at each
    // use.
    TdxMemData *checking = ActiveModuleTable(FDataModule, QStringLiteral("mdINPUT_CHECKING_FIELDS"));
    TdxMemData *parameters = ActiveModuleTable(FDataModule, QStringLiteral("mdSYSTEM_TRIGGERS_PARAMETERS"));

    // Without the description's triggers there is no trigger to run.
    if (type != 14
        && (!triggers
            || !triggers->Locate(QStringLiteral("Table_ID;System_Trigger_Type_ID"),
                                 QVariantList{FTableID, type}))) {
        // Type 14 is let past this lookup by table and event type, because its trigger id and
        // field id are read from the button's name further down.
        stop = TimingName + QStringLiteral(" 1");
        return true;
    }
    TdxMemData &cache = *FindBodyCache();
    Pump();
    if (gone())
        return false;

    // Zero means "not known" for both ids. The sender's kind decides which of them gets filled,
    // and they steer the rest: a field id picks the triggers that check the field, a trigger id
    // names one trigger directly.
    double fieldId = 0;
    double triggerId = 0;
    // A data set takes part only as the rows of a reference. "DynamicMD57" leads to the foreign
    // field of reference 57, and the run goes on only when the checking table has a row for that
    // field.
    if (auto *dataSet = dynamic_cast<TdxMemData *>(sender)) {
        if (!dataSet->Name().startsWith(DynamicMDPrefix)) {
            stop = TimingName + QStringLiteral("2");
            return true;
        }
        fieldId = ReferenceForeignField(FDataModule, dataSet->Name());
        if (!HasRow(checking, QStringLiteral("Table_Field_ID"), fieldId)) {
            stop = TimingName + QStringLiteral("3");
            return true;
        }
    }
    if (type == 12 && sender)
        triggerId = NameNumber(sender->Name().mid(8));
    auto *control = dynamic_cast<TControl *>(sender);
    if (sender
        && (control || sender->Name().startsWith(QLatin1String("btnUserButton"), Qt::CaseInsensitive))) {
        const QString name = sender->Name();
        // "btnUserButton" has 13 characters, so "btnUserButton12" gives trigger 12.
        if (type == 10) {
            triggerId = NameNumber(name.mid(13));
        } else if (type == 14) {
            // Here the name carries two ids: "btnUserButton12_345" gives trigger 12 and field 345.
            // Without the underscore the field id stays 0.
            const QString ids = name.mid(13);
            triggerId = NameNumber(ids.section(u'_', 0, 0));
            fieldId = NameNumber(ids.section(u'_', 1));
        } else {
            // The first three characters of the control's name are dropped, and the rest is looked
            // up as a field of the tracer's table: "edtName" asks for "Name". A control that
            // matches no field, or a field without a checking row, passes without a run.
            const TFldInfo *field = GetFieldInfoByName(name.mid(3), FTableID);
            if (!field) {
                stop = TimingName + QStringLiteral("4");
                return true;
            }
            fieldId = field->Table_Field_ID;
            if (!HasRow(checking, QStringLiteral("Table_Field_ID"), fieldId)) {
                stop = TimingName + QStringLiteral("5");
                return true;
            }
        }
    }

    // The packet works on this buffer. AutoUpdate is off, so the parameters are gathered first and
    // UpdatePacket is called before the buffer is sent.
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    TdxMemData rows;
    QStringList tables;

    const auto triggerType = [triggers](double id) {
        const TField *idField = triggers ? triggers->FindField(u"System_Trigger_ID") : nullptr;
        const int row = idField ? triggers->FindRowByKey(*idField, id) : -1;
        // An unknown trigger gives -1, which keeps it from matching the event's type in the loop
        // below.
        return row >= 0 ? triggers->RowFloat(row, triggers->FieldByName(u"System_Trigger_Type_ID")) : -1.0;
    };
    if (fieldId > 0) {
        bool found = false;
        const TField *field = checking ? checking->FindField(u"Table_Field_ID") : nullptr;
        const TField *trigger = checking ? checking->FindField(u"System_Trigger_ID") : nullptr;
        // One field can have several checking rows. If field 310 has triggers 12 and 15 of types 7
        // and 8, an event of type 7 loads only trigger 12. The table names of all matching
        // triggers gather in one list, and a body that cannot be loaded ends the run.
        for (int row = 0; field && trigger && row < checking->RowCount(); ++row) {
            if (checking->RowFloat(row, *field) != fieldId)
                continue;
            Pump();
            if (gone())
                return false;
            const double id = checking->RowFloat(row, *trigger);
            if (triggerType(id) != type)
                continue;
            found = true;
            if (!GetTriggerData(cache, Number(id), tables))
                return false;
        }
        // The field is checked, but by no trigger of this type. Leaving here keeps a needless call
        // from the server, unless the sender also named a trigger.
        if (!found && triggerId <= 0)
            return true;
        packet.AddDouble(QStringLiteral("CallByEventOnFieldID"), fieldId);
    }
    if (triggerId > 0) {
        packet.AddDouble(QStringLiteral("CallButtonTriggerID"), triggerId);
        // Stands in for a table that is not open, since InputTriggerParameters takes references
        // and cannot be given null.
        TdxMemData none;
        if (!InputTriggerParameters(triggers ? *triggers : none, parameters ? *parameters : none, packet,
                                    triggerId)) {
            stop = TimingName + QStringLiteral("6");
            return false;
        }
        if (gone())
            return false;
    }
    if (fieldId <= 0) {
        // The body tells which tables go with the input; without it the
        // trigger still runs.
        double id = triggerId;
        // Locate leaves the cursor on the trigger found, and the id is then read from that current
        // row. The order matters: a cursor moved in between would give another trigger's id.
        if (id <= 0 && triggers
            && triggers->Locate(QStringLiteral("Table_ID;System_Trigger_Type_ID"),
                                QVariantList{FTableID, type}))
            id = triggers->FieldByName(u"System_Trigger_ID").AsFloat();
        if (id > 0)
            GetTriggerData(cache, Number(id), tables);
    }

    try {
        WriteTriggerInput(packet, type, tables);
        Pump();
        if (gone())
            return false;
        packet.AddInteger(QStringLiteral("CAN_COMPRESS"), 1);
        packet.AddInteger(QStringLiteral("DIALOG_RES"), 0);
        packet.Compress = true;
        packet.UpdatePacket();

        // Sends the buffer and puts the reply in its place, so from then on the packet reads the
        // answer and the input is lost. A missing FExecuteTriggers counts as a failed call. Both
        // runs, the first and the one after a question, go through here.
        const auto run = [&]() {
            QByteArray reply;
            const bool done = FExecuteTriggers && FExecuteTriggers(text, reply);
            Pump();
            if (!done) {
                stop = TimingName + QStringLiteral("7");
                return false;
            }
            text = reply;
            packet.SetPacket(&text);
            return true;
        };
        // Kept because the run overwrites the buffer, and a second run after a question must start
        // from the same input.
        const QByteArray input = text;
        if (!run() || gone())
            return false;

        // The trigger may ask before it goes on. The input is then sent again with DIALOG_RES 1
        // for yes or -1 for no, where the first run sent 0. Without a user interface the answer is
        // no. The second reply replaces the first, and a further question in it is not put.
        if (Says(packet, QStringLiteral("ShowDlg"))) {
            const int answer = HasUiPort()
                                   ? UiPort().MessageBox(packet.GetString(QStringLiteral("ShowDlg")),
                                                         GetLangText(QStringLiteral("trigger_message")),
                                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                                   : IDNO;
            if (gone())
                return false;
            text = input;
            packet.SetPacket(&text);
            packet.AddInteger(QStringLiteral("DIALOG_RES"), answer == IDYES ? 1 : -1);
            packet.UpdatePacket();
            if (!run() || gone())
                return false;
        }
        // Comes before anything of the reply reaches the form: if the files cannot be saved, the
        // run fails and the form stays as it was.
        if (packet.HasParameter(QStringLiteral("PARAMETER1.NAME")) && !SaveTriggerResultFiles(packet))
            return false;
        if (Says(packet, QStringLiteral("ShowMessage")) && HasUiPort())
            UiPort().MessageBox(packet.GetString(QStringLiteral("ShowMessage")),
                                GetLangText(QStringLiteral("trigger_message")), MB_ICONINFORMATION);
        if (gone())
            return false;

        // A reply answers for what the trigger changed, not for the whole
        // record. Sown as it stands, a reply without the record's key or
        // the mark of a trigger's result reads as a new record, and the
        // fields' defaults (today, for a date) would replace what it does
        // not name: stored values, what the person typed, and the same in
        // the parent forms. Only a form cleared for a further record is a
        // new record that its reply may fill.
        if (type != 16 && packet.GetInteger(TriggerResultMark) != 1)
            packet.AddInteger(TriggerResultMark, 1);

        // From here on a save or row deletion caused by the reply passes the check at the top. The
        // flag is cleared together with the Tag when the run ends.
        FApplyingReply = true;
        TTracedRecordForm *minder = FRecordForm;
        bool formReadOnly = false;
        bool readOnlyChanged = false;
        if (FBinder && !text.isEmpty()) {
            // The owner of the sending control comes before the record form's own form. With
            // neither, no values are sown, but the remaining steps still run.
            TComponent *form = nullptr;
            if (control)
                form = control->Owner();
            else if (minder)
                form = minder->Family().Form;
            if (form)
                FBinder->Sow(form, &packet, QString(), false, FTableID, &formReadOnly, &readOnlyChanged);
        }
        Pump();
        if (gone())
            return false;
        ApplyTriggerResult(packet, readOnlyChanged, formReadOnly);
        Pump();
        if (gone())
            return false;
        RefreshFormTabs(Owner());
        ApplyReplyRows(packet, rows);
        if (gone())
            return false;

        // Commands come after values and rows, so they meet a form that already shows the reply.
        // They may also close it, hence the test before the tracer's own members are written.
        if (Says(packet, QStringLiteral("SystemTriggerCommands"))) {
            const QString commands = packet.GetString(QStringLiteral("SystemTriggerCommands"));
            if (minder)
                minder->RunSystemTriggerCommands(commands, sender);
            else
                ParseSystemTriggerCommands(commands, nullptr, sender);
        }
        if (gone())
            return false;
        // The text is kept in the tracer because a later run of type 12 sends it as input. The
        // value is taken only beside a text that says something; in the other cases it is 0, so no
        // number of an earlier run lingers.
        MenuResultText = packet.HasParameter(QStringLiteral("MenuResultText"))
                             ? packet.GetString(QStringLiteral("MenuResultText"))
                             : QString();
        MenuResultValue = !MenuResultText.isEmpty() && MenuResultText != u"-"
                                  && packet.HasParameter(QStringLiteral("MenuResultValue"))
                                  && !packet.IsParameterEmpty(QStringLiteral("MenuResultValue"))
                              ? packet.GetDouble(QStringLiteral("MenuResultValue"))
                              : 0;
    } catch (const std::exception &error) {
        // A reply that cannot be read or applied is a failed run, never a
        // passed one.
        const QString message = QString::fromUtf8(error.what());
        WriteLog(TimingName, message, llError);
        stop = TimingName + QStringLiteral("7");
        if (HasUiPort())
            UiPort().MessageBox(message, GetLangText(QStringLiteral("trigger_message")), MB_ICONERROR);
        return false;
    }
    stop = TimingName + QStringLiteral("8");
    return true;
}

void TChangesTracer::WriteTriggerInput(TPacker &packet, double type, QStringList &tables)
{
    if (type == 12)
        packet.AddString(QStringLiteral("MenuResultText"), MenuResultText);
    packet.AddDouble(QStringLiteral("Call_On_Table_ID"), FTableID);
    // The type stands in the name as well as in the value: type 9 goes out as
    // "Call_System_Trigger_Type_ID9" with the value 9.
    packet.AddDouble(QStringLiteral("Call_System_Trigger_Type_ID") + Number(type), type);
    PutChangesToPacket(packet, FBinder, false, cpmControls);
    PutControlStates(packet);
    TTracedRecordForm *minder = FRecordForm;
    // A record without an id yet sends no key, and the read-only reaping is left out with it.
    if (FTableID > 0 && FRecordID != NoRecordID) {
        if (const QString key = GetPrimaryKeyField(FTableID); !key.isEmpty())
            packet.AddDouble(key, FRecordID);
        if (FBinder && minder && minder->Family().Form)
            FBinder->ReapReadOnly(minder->Family().Form, &packet, QString(), FTableID);
    }
    // Without a record form there are no parents, children or environment to describe, so the rows
    // of the traced data sets go out here instead.
    if (!minder) {
        PutChangesToPacket(packet, FBinder, false, cpmAllRows);
        return;
    }
    minder->PutContextValues(&packet, nullptr, QString());
    // The direct parent is level 1, its parent level 2. A parent that cannot be reaped still uses
    // up its number, and ApplyReplyRows counts in the same way, so "ParentForm2." means the same
    // form in both directions. The table id is written without the dot, as "ParentForm2Table_ID".
    int level = 1;
    for (TTracedRecordForm *parent = minder->ParentRecordForm(); parent; parent = parent->ParentRecordForm(), ++level) {
        const QString head = QStringLiteral("ParentForm") + QString::number(level);
        const QString prefix = head + u'.';
        if (parent->SowerReaper() && parent->Family().Form)
            parent->SowerReaper()->Reap(parent->Family().Form, &packet, prefix, true, nullptr,
                                              parent->TableID());
        packet.AddDouble(head + QStringLiteral("Table_ID"), parent->TableID());
        if (const QString key = GetPrimaryKeyField(parent->TableID()); !key.isEmpty())
            packet.AddDouble(prefix + key, parent->RecordKey());
        parent->PutContextValues(&packet, nullptr, prefix);
    }
    for (TTracedRecordForm *child : minder->ChildRecordForms()) {
        if (!child || DynamicLinkPanel(*child).isEmpty() || !child->SowerReaper())
            continue;
        // Cleared when the input is taken. If the flag is set again by the time the reply is
        // applied, the links were built anew meanwhile, and ApplyReplyRows passes over that child.
        child->SetDynamicLinksBuilt(false);
        if (child->Family().Form)
            child->SowerReaper()->Reap(child->Family().Form, &packet, DynamicLinkPrefix(*child), true, nullptr,
                                             child->TableID());
    }
    WriteEnvironmentTables(packet, tables);
}

void TChangesTracer::WriteEnvironmentTables(TPacker &packet, QStringList &tables)
{
    TTracedRecordForm *minder = FRecordForm;
    if (!minder || tables.isEmpty())
        return;
    // Holding the shared pointer keeps the list alive while messages are handled in the loop.
    const std::shared_ptr<TEnvironment> environment = minder->Family().SharedEnvironment();
    std::vector<bool> sent(tables.size(), false);
    int n = 0;
    // Tables are numbered in the order they are written: the first gets the prefix
    // "Environment.Table0." and Index 100, the second "Environment.Table1." and 101. Index is the
    // number under which the rows themselves stand in the packet.
    const auto write = [&](const TEnvironmentElement &element) {
        const QString prefix = QStringLiteral("Environment.Table") + QString::number(n) + u'.';
        packet.AddDouble(prefix + QStringLiteral("TableID"), element.TableID);
        packet.AddInteger(prefix + QStringLiteral("Index"), n + 100);
        if (element.DataSet->Name().startsWith(DynamicMDPrefix))
            packet.AddDouble(prefix + QStringLiteral("ForeignFieldID"),
                             ReferenceForeignField(FDataModule, element.DataSet->Name()));
        MemoryDataToPacket(*element.DataSet, nullptr, &packet, QString(), false, n + 100);
        ++n;
    };
    for (size_t i = 0; i < environment->size(); ++i) {
        Pump();
        // Handling messages may have shortened the list, so the bound is tested again, and the
        // reference to the element is taken only after that.
        if (i >= environment->size())
            break;
        const TEnvironmentElement &element = (*environment)[i];
        if (element.TableID <= 0 || !element.DataSet
            || element.DataSet->Name().startsWith(QLatin1String("mdStorage")))
            continue;
        const QString name = GetTableNameByID(element.TableID);
        qsizetype entry = -1;
        for (qsizetype j = 0; j < tables.size() && entry < 0; ++j)
            if (tables[j].compare(name, Qt::CaseInsensitive) == 0)
                entry = j;
        if (entry < 0)
            continue;
        sent[entry] = true;
        write(element);
    }
    // Serves the names that the first pass left unmarked. Here the "mdStorage" data sets count
    // too, but the table's name must match in case as well.
    for (qsizetype j = 0; j < tables.size(); ++j) {
        if (sent[j])
            continue;
        for (size_t i = 0; i < environment->size(); ++i) {
            const TEnvironmentElement &element = (*environment)[i];
            if (element.TableID > 0 && element.DataSet && GetTableNameByID(element.TableID) == tables[j])
                write(element);
        }
    }
}

void TChangesTracer::ApplyReplyRows(TPacker &reply, TdxMemData &rows)
{
    TTracedRecordForm *minder = FRecordForm;
    if (!minder) {
        // Tables are numbered without gaps from 0, so the first missing number ends the loop; at
        // most 21 are read. The number must equal the Index of a traced data set, otherwise the
        // table is passed over.
        for (int n = 0; n <= 20; ++n) {
            if (!reply.HasParameter(QStringLiteral("Table") + QString::number(n)
                                    + QStringLiteral(".TableID")))
                break;
            TTracingDataSet *traced = nullptr;
            for (const auto &each : FDataSets)
                if (each->Index == n) {
                    traced = each.get();
                    break;
                }
            if (!traced || !traced->DataSet)
                continue;
            PacketToMemoryData(reply, rows, n);
            if (!rows.FindField(ChangeTypeField))
                continue;
            TdxMemData &target = *traced->DataSet;
            // GiveNewIDs is off while the reply's rows go in. It is put back on both ways out,
            // because an exception would otherwise leave the data set switched off for good.
            const bool giveNewIds = traced->GiveNewIDs;
            traced->GiveNewIDs = false;
            try {
                TQuietDataSet quiet(target);
                ApplyRows(rows, target, traced->KeyField, traced, false);
            } catch (...) {
                traced->GiveNewIDs = giveNewIds;
                throw;
            }
            traced->GiveNewIDs = giveNewIds;
            target.First();
        }
        return;
    }

    int level = 1;
    for (TTracedRecordForm *parent = minder->ParentRecordForm(); parent; parent = parent->ParentRecordForm(), ++level)
        if (parent->SowerReaper() && parent->Family().Form) {
            // Sowing raises change events in the parent's form. With its tracer's Tag set,
            // CheckTriggers there returns at once instead of starting a run for values that a
            // trigger has just set.
            TTagGuard guard(parent->Tracer());
            parent->SowerReaper()->Sow(parent->Family().Form, &reply,
                                             QStringLiteral("ParentForm") + QString::number(level) + u'.',
                                             true, parent->TableID());
        }
    for (TTracedRecordForm *child : minder->ChildRecordForms()) {
        if (!child || DynamicLinkPanel(*child).isEmpty() || !child->SowerReaper() || !child->Family().Form
            || child->DynamicLinksBuilt())
            continue;
        if (child->Tracer())
            child->Tracer()->SetTag(RunInProgress);
        try {
            child->SowerReaper()->Sow(child->Family().Form, &reply, DynamicLinkPrefix(*child), true,
                                            child->TableID());
        } catch (...) {
            if (child->Tracer())
                child->Tracer()->SetTag(0);
            throw;
        }
        if (child->Tracer())
            child->Tracer()->SetTag(0);
    }

    const std::shared_ptr<TEnvironment> environment = minder->Family().SharedEnvironment();
    for (int n = 0;; ++n) {
        const QString prefix = QStringLiteral("Environment.Table") + QString::number(n) + u'.';
        if (!reply.HasParameter(prefix + QStringLiteral("TableID")))
            break;
        const double tableId = reply.GetDouble(prefix + QStringLiteral("TableID"));
        const QString keyField = GetPrimaryKeyField(tableId);
        const int tableNo = reply.GetInteger(prefix + QStringLiteral("Index"));
        // Several data sets may show the same table. The last "DynamicMD" one wins; if there is
        // none, the first of that table is taken.
        const TEnvironmentElement *target = nullptr;
        const TEnvironmentElement *first = nullptr;
        for (const TEnvironmentElement &element : *environment) {
            if (element.TableID != tableId || !element.DataSet)
                continue;
            if (!first)
                first = &element;
            if (element.DataSet->Name().startsWith(DynamicMDPrefix))
                target = &element;
        }
        if (!target)
            target = first;
        if (!target)
            continue;
        PacketToMemoryData(reply, rows, tableNo);
        if (!rows.FindField(ChangeTypeField))
            continue;
        // The marks belong to the tracer that traces the data set.
        TTracingDataSet *traced = FindDataSet(target->DataSet);
        // The data set may be traced by another form's tracer. If none is found, the rows are
        // still applied, only without any marks.
        if (!traced)
            if (TChangesTracer *owners = FRecordForm ? FRecordForm->TracerOf(target->Owner) : nullptr)
                traced = owners->FindDataSet(target->DataSet);
        TdxMemData &data = *target->DataSet;
        TQuietDataSet quietRows(rows);
        TQuietDataSet quietTarget(data);
        ApplyRows(rows, data, keyField, traced, true);
    }
}

void TChangesTracer::ApplyRows(TdxMemData &rows, TdxMemData &target, const QString &keyField,
                               TTracingDataSet *traced, bool environment)
{
    const TField &change = rows.FieldByName(ChangeTypeField);
    const TField *rowKey = rows.FindField(keyField);
    if (!target.Active())
        return;
    // The columns both have, found once.
    std::vector<std::pair<TField *, const TField *>> columns;
    for (int i = 0; i < target.FieldCount(); ++i) {
        TField &to = target.Fields(i);
        // The record id columns number the rows inside one memory table, so a value from the
        // reply's table would mean nothing in the target.
        if (&to == target.RecIdField() || to.FieldName().compare(u"RECID", Qt::CaseInsensitive) == 0)
            continue;
        const TField *from = rows.FindField(to.FieldName());
        if (!from || from == rows.RecIdField())
            continue;
        // For environment data sets a text column takes a value of any type, while other columns
        // need the same type on both sides: a float goes into a string column, but a string is not
        // put into a float column. Traced data sets without an environment take both.
        const bool text =
            to.DataType() == ftString || to.DataType() == ftWideString || to.DataType() == ftFixedChar;
        if (environment && !text && to.DataType() != from->DataType())
            continue;
        columns.emplace_back(&to, from);
    }
    TField *targetKey = target.FindField(keyField);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString kind = change.AsString().toUpper();
        // A missing or empty key counts as 0, and the row is then looked up under 0.
        const double key = rowKey && !rowKey->IsNull() ? rowKey->AsFloat() : 0;
        const bool found = targetKey && target.Locate(keyField, key);
        if (!found && kind != u"I" && kind != u"R") {
            if (traced && !environment && HasUiPort())
                UiPort().ShowMessage(QStringLiteral("Запись не нашел и это не инсерт!!!"));
            continue;
        }
        if (kind == u"D") {
            target.Delete();
            if (traced)
                RemoveMarkedKey(*traced, key);
            continue;
        }
        // With R and key 42, an existing row 42 is edited, and a missing one is appended and then
        // marked under 42.
        if (kind == u"I" || (kind == u"R" && !found))
            target.Append();
        else
            target.Edit();
        for (const auto &[to, from] : columns)
            to->SetValue(from->Value());
        target.Post();
        // The key is read again after Post, since the row may have ended up with another key than
        // the one looked up. The mark must bear the key the row really has.
        const double posted = targetKey && !targetKey->IsNull() ? targetKey->AsFloat() : key;
        if (!traced)
            continue;
        // R alone leaves the key marked; each other kind takes an existing mark away.
        if (kind == u"R")
            AddMarkedKey(*traced, posted);
        else
            RemoveMarkedKey(*traced, posted);
    }
}

} // namespace vorn
