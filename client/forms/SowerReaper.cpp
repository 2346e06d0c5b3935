/*
 * Moves the values of one record between a parameter packet and the editors of a record form,
 * field by field along the table's description. A field's data type and a three-letter name prefix
 * decide which editor is looked up, so "dat" plus a field name finds its date edit. Sowing may
 * first write defaults into the packet and then fills the form, while reaping reads the form back
 * into a packet, a row or both. Single controls are read and written by their class instead. The
 * key of a link edit is kept outside the editor, in the link list shared through GetLinkKey and
 * SetLinkKey.
 */
#include "SowerReaper.h"

#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DateTime.h"
#include "FormCreator.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <cmath>

namespace vorn {

namespace {

// A missing packet, a missing entry and an empty entry all count as no value. Code that passes
// this test may therefore use the packet without a null check of its own.
bool HasValue(TPacker *packet, const QString &name)
{
    return packet && packet->HasParameter(name) && !packet->IsParameterEmpty(name);
}

// A date-time value of a variant: a day number, or a date-time.
double DaysOf(const QVariant &value)
{
    // The date types are converted explicitly, because what remains is read as a plain number. An
    // invalid variant ends up as 0.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return DaysFromDateTime(value.toDateTime());
    if (value.metaType() == QMetaType::fromType<QDate>())
        return QDateToDateTime(value.toDate());
    return value.toDouble();
}

// The time of day of a day number, in whole seconds.
double TimeOfDay(double days)
{
    // Rounding down rather than toward zero keeps the fraction from going negative: -1.25 gives -2
    // and so 0.75.
    const double fraction = days - std::floor(days);
    // Rounding to milliseconds before cutting to seconds absorbs floating-point noise. A time
    // stored as 43199.9999999 seconds becomes 43200000 ms and then 43200 s, where a direct cut
    // would lose a second; 43199.9 s still becomes 43199.
    const long long seconds = std::llround(fraction * 86400000.0) / 1000;
    return double(seconds) / 86400.0;
}

QString DateTimeText(double days)
{
    // A day number of 0 or less gives an empty text instead of a date.
    return days > 0 ? DateTimeFromDays(days).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Runs a change of a value that a read-only editor would refuse. The editor
// keeps the colour it had: switched to editable and back it would take the
// editors' usual read-only grey over the one its form gave it, and a date
// or a lookup would then look unlike the texts beside it.
template <class Change> void Unlocked(TcxCustomEdit *edit, Change change)
{
    // The edit must not be null, as it is used at once. An editor that is already editable takes
    // the change directly, and its colour is not touched.
    const bool readOnly = edit->Properties()->ReadOnly();
    if (!readOnly) {
        change();
        return;
    }
    // The colour has to be read before the editor is switched to editable, since that switch may
    // repaint it.
    const QColor color = edit->Color();
    edit->Properties()->SetReadOnly(false);
    try {
        change();
    } catch (...) {
        // A change that throws must not leave the editor editable, so the lock and the colour are
        // put back before the error goes on.
        edit->SetReadOnlyColor(true, color);
        throw;
    }
    edit->SetReadOnlyColor(true, color);
}

// The editor of a field by its kind prefix.
template <class T> T *FindEditor(TComponent *form, const QString &fieldName, const char *kind)
{
    // Forms need not hold an editor for each field, so the callers test the result for null. In
    // SowField and ReapField the null also leads on to the next possible kind of editor.
    return form->FindComponent<T>(QLatin1String(kind) + fieldName);
}

// Changes the colour alone; whether the editor accepts input is set separately by the caller.
void PaintReadOnly(TcxCustomEdit *edit, bool readOnly)
{
    edit->SetColor(readOnly ? clReadOnlyEdit : clEditableEdit);
}

// The text without the blanks and control characters at its end.
QString TrimRight(const QString &text)
{
    // Cuts every code unit up to U+0020, so "ab \r\n" becomes "ab" and a text of blanks becomes
    // empty. A no-break space, U+00A0, lies above that range and stays.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.left(end);
}

// Unlike IsEmptyLookup, this treats 0 as a real value. ReapField uses the stricter test for
// lookups, CheckRequiredFields and GetControlValue this one.
bool IsNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// A lookup without a choice: no value, or 0.
bool IsEmptyLookup(const QVariant &value)
{
    return IsNullValue(value) || value.toDouble() == 0;
}

// The first button of a link edit is hidden: the link cannot be changed.
bool LinkLocked(const TcxButtonEdit *edit)
{
    // The count is tested first because button 0 need not exist; an edit without buttons counts as
    // not locked. SowField hides this button to lock a link, and ReapField reads the lock back
    // here.
    return edit->Properties()->ButtonCount() > 0 && !edit->Properties()->Buttons(0)->Visible();
}

// The whole days and the time of day of a date and a time edit; time 0
// without a time edit.
double DatePlusTime(const TcxDateEdit &date, const TcxTimeEdit *time)
{
    // The sum is one day number: day 45000 and a time of 0.5 give 45000.5, noon of that day.
    return date.Date() + (time ? time->Time() : 0);
}

} // namespace

// Both pointers may be null. Without links GetLinkKey answers 0 and SetLinkKey does nothing;
// without a data module GetLinkedRecordText cannot fall back to the preview text.
TSowerReaper::TSowerReaper(TComponent *dataModule, TButtonEditLinks *links)
    : FDataModule(dataModule), FLinks(links)
{
}

// Settles whether defaults apply, then the read-only mode, then each field, and last the status
// line. SowField logs errors of the editors itself, so true does not mean that each field was
// filled. False means no table, no form, or an error that reached this level, and fields sown
// before such an error keep their new values.
bool TSowerReaper::Sow(TComponent *form, TPacker *packet, const QString &prefix, bool applySettings,
                       double tableId, bool *formReadOnly, bool *readOnlyChanged)
{
    try {
        const TTableInfo *table = GetTableInfo(tableId);
        const QString keyField = table ? table->Primary_Key_Field : QString();
        const QString triggerResult = QStringLiteral("System_Trigger_Execution_Result_Bool");
        // Defaults are meant for a new record only. A key entry of 57 leaves this true, while a
        // missing, empty or below-1 key turns it false. A trigger result of 1 suppresses the
        // defaults even when there is no key.
        bool noDefaults = true;
        if (HasValue(packet, triggerResult) && packet->GetInteger(triggerResult) == 1)
            noDefaults = true;
        else if (!HasValue(packet, prefix + keyField) || packet->GetDouble(prefix + keyField) < 1)
            noDefaults = false;
        // On this way out the caller's two flags are left as they were.
        if (!table || !form)
            return false;

        bool readOnly = false;
        bool changed = false;
        // Has to come before the fields: each of them combines its own read-only entry with the
        // mode found here.
        SowReadOnly(form, packet, prefix, tableId, readOnly, changed);
        if (formReadOnly)
            *formReadOnly = readOnly;
        if (readOnlyChanged)
            *readOnlyChanged = changed;

        TSowFieldArgs sowing{.Form = form, .Packet = packet, .Prefix = prefix};
        sowing.Options.setFlag(TSowOption::FormReadOnly, readOnly);
        sowing.Options.setFlag(TSowOption::ReadOnlyChanged, changed);
        sowing.Options.setFlag(TSowOption::ApplySettings, applySettings);
        sowing.Options.setFlag(TSowOption::NoDefaults, noDefaults);
        // The fields share one packet, so a default written for one field is there for the fields
        // after it and for the caller afterwards.
        for (const TFldInfo &field : table->Fields)
            SowField(*table, field, sowing);

        // A record that takes defaults is new and has no author to name yet, so the line is
        // written only when they are off.
        if (noDefaults && packet)
            if (auto *statusBar = form->FindComponent<TdxStatusBar>(QStringLiteral("statusBar")))
                // A status line once written stays.
                if (statusBar->PanelCount() > 0 && statusBar->Panels(0)->Text().isEmpty()) {
                    QString line =
                        GetLangTextFmt(QStringLiteral("created_by"), 0,
                                       {packet->GetString(QStringLiteral("CREATED_BY_USER")),
                                        DateTimeText(packet->GetDateTime(QStringLiteral("INPUT_DATE")))});
                    // The part about the last change is added only when the packet names who made
                    // it; otherwise the line ends with the creator.
                    const QString changer = packet->GetString(QStringLiteral("CHANGED_BY_USER"));
                    if (!changer.isEmpty())
                        line += GetLangTextFmt(QStringLiteral("changed_by"), 0,
                                               {changer, DateTimeText(packet->GetDateTime(
                                                             QStringLiteral("RECORD_CHANGED_AT")))});
                    statusBar->Panels(0)->SetText(line);
                }
        return true;
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TSowerReaper::Sow"), QString::fromUtf8(error.what()), llError);
        return false;
    }
}

// Brings the minder's mode in line with the packet and reports whether it changed. Without a
// packet or a minder both results keep the values the caller gave them, which in Sow are false.
void TSowerReaper::SowReadOnly(TComponent *form, TPacker *packet, const QString &prefix, double tableId,
                               bool &formReadOnly, bool &readOnlyChanged)
{
    TMinderBase *minder = FindMinder(form);
    if (!packet || !minder)
        return;
    const QString entry = prefix + GetPrimaryKeyField(tableId) + QStringLiteral(".ReadOnly");
    const bool now = packet->GetInteger(entry) == 1;
    const bool before = minder->ReadOnlyMode == 1;
    // The comparison needs the mode from before this call, so the minder is updated only after it.
    readOnlyChanged = now != before;
    formReadOnly = now;
    if (readOnlyChanged)
        minder->ReadOnlyMode = now ? 1 : 0;
}

// Works in a fixed order: default into the packet, caption and colour, value, editor settings, and
// then the layout of a dynamic link's row. Since the default goes through the packet, it reaches
// the editor by the same path as a received value. Errors from the editor part are logged here and
// the other fields go on; an error while the default is prepared goes up to Sow and ends the
// sowing.
void TSowerReaper::SowField(const TTableInfo &table, const TFldInfo &field, const TSowFieldArgs &args)
{
    TComponent *form = args.Form;
    TPacker *packet = args.Packet;
    const QString &prefix = args.Prefix;
    const bool formReadOnly = args.Options.testFlag(TSowOption::FormReadOnly);
    const bool readOnlyChanged = args.Options.testFlag(TSowOption::ReadOnlyChanged);
    const bool applySettings = args.Options.testFlag(TSowOption::ApplySettings);
    const bool noDefaults = args.Options.testFlag(TSowOption::NoDefaults);
    const QString name = field.Field_Name;
    const QString entry = prefix + name;
    // The last three characters are cut from any name without a look at the suffix: "CLIENT_ID"
    // gives "CLIENT". The result is meaningful for links only and is used only for them.
    const QString shortName = name.left(name.size() - 3); // a link's name less "_ID"
    // An entry that is present but empty also receives the default, since HasValue does not tell
    // it from a missing one.
    if (packet && !noDefaults && !HasValue(packet, entry)) {
        const QString value = field.Default_Value;
        const bool delimiter = name == u"SYSTEM_DELIMITER_ID";
        // The word NULL in any letter case means no default. The delimiter field passes even
        // without one, because its value can come from the session.
        if ((!value.isEmpty() && value.toUpper() != u"NULL") || delimiter) {
            const bool sysDate = value.toUpper() == u"SYSDATE";
            // Numbers may be configured with a decimal comma: "0,2" is written to the packet as
            // "0.2". Text fields take the default unchanged.
            QString decimal = value;
            decimal.replace(u',', u'.');
            switch (field.Data_Type_ID) {
            case 1:
            case 2:
            case 9:
                packet->AddString(entry, value);
                break;
            case 3:
                // For a date field SYSDATE is rounded down to the start of today; the
                // date-and-time type below keeps the time of day as well.
                if (sysDate)
                    packet->AddDateTime(entry, std::floor(NowDays()));
                else
                    packet->AddString(entry, decimal);
                break;
            case 4:
                if (sysDate)
                    packet->AddDateTime(entry, NowDays());
                else
                    packet->AddString(entry, decimal);
                break;
            case 5:
            case 7:
                packet->AddString(entry, decimal);
                break;
            case 6: {
                const TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
                const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
                // The session's own delimiter goes before the configured default. Leaving the case
                // here also skips the request for a linked record's text.
                if (delimiter && session && session->SystemDelimiterID > 0) {
                    packet->AddDouble(entry, session->SystemDelimiterID);
                    break;
                }
                packet->AddString(entry, decimal);
                // A button edit shows text that must come with the packet, so the name of the
                // default record is fetched now and stored under the short name, where the link
                // branch below looks for it. The form is checked for such an edit first, which
                // spares the request when none would show the name.
                const TTableReference *reference = FindTableReference(field.Table_Field_ID, 1);
                if (reference && (reference->Reference_Type_ID == 2 || reference->Reference_Type_ID == 3)
                    && form->FindComponent(QStringLiteral("bdt") + name))
                    if (const TTableInfo *linked = GetTableInfo(reference->Foreign_Table_ID))
                        packet->AddString(prefix + shortName,
                                          GetLinkedRecordText(linked->Table_ID, linked->Primary_Key_Field,
                                                              packet->GetDouble(entry)));
                break;
            }
            default:
                break;
            }
        }
    }

    // One faulty field must not keep the rest of the form from being filled, so errors are caught
    // per field from here on.
    try {
        if (applySettings) {
            // The colour goes to the panel that holds the label, not to the label itself. Without
            // a label on a panel both entries are skipped.
            auto *label = form->FindComponent<TControl>(QStringLiteral("l") + name);
            if (HasValue(packet, entry + QStringLiteral(".Color")) && label && label->Parent())
                label->Parent()->SetColor(
                    ColorFromTColor(TColor(packet->GetInteger(entry + QStringLiteral(".Color")))));
            if (HasValue(packet, entry + QStringLiteral(".Caption")) && label && label->Parent())
                label->SetCaption(packet->GetString(entry + QStringLiteral(".Caption")));
        }

        const QString readOnlyEntry = entry + QStringLiteral(".ReadOnly");
        bool fieldReadOnly = packet && packet->GetInteger(readOnlyEntry) == 1;
        bool applyReadOnly = HasValue(packet, readOnlyEntry);
        // When the form's mode has changed, each field is set anew, with or without an entry of
        // its own. Going from read-only to editable thus opens the fields not flagged themselves,
        // while a flagged field stays locked. With the mode unchanged, only fields with an entry
        // are touched.
        if (readOnlyChanged) {
            fieldReadOnly = fieldReadOnly || formReadOnly;
            applyReadOnly = true;
        }
        const QString visibleEntry = entry + QStringLiteral(".Visible");
        // A default just written counts as the field's value.
        const bool has = packet && packet->HasParameter(entry);
        // Together with the flag above this tells three cases apart: a missing entry generally
        // leaves the editor alone, an empty one clears it, and a filled one is shown. It is also
        // true for a null packet, which keeps the reads below away from it.
        const bool empty = !HasValue(packet, entry);
        // Remembers the editor whose visibility the packet decided, so that the row around it can
        // be closed or opened at the end.
        TControl *shownOrHidden = nullptr;
        // The settings a packet carries for an editor.
        const auto settings = [&](TcxCustomEdit *edit, bool colour) {
            if (!applySettings || !edit)
                return;
            if (applyReadOnly)
                edit->Properties()->SetReadOnly(fieldReadOnly);
            if (HasValue(packet, visibleEntry)) {
                edit->SetVisible(packet->GetInteger(visibleEntry) == 1);
                shownOrHidden = edit;
            }
            // The colour follows the state the editor now has, not the packet, so it is also
            // brought into line when no read-only entry was applied.
            if (colour)
                PaintReadOnly(edit, edit->Properties()->ReadOnly());
        };

        // The type selects the editor: 1 and 9 a text, 2 a memo, 3 a date, 4 a date with a time, 5
        // a spin edit, 6 a currency edit, lookup or link, 7 a check box and 8 a file name.
        switch (field.Data_Type_ID) {
        case 1:
        case 9:
        case 2: {
            auto *edit = FindEditor<TcxCustomEdit>(form, name, field.Data_Type_ID == 2 ? "mem" : "edt");
            if (edit && has)
                edit->SetText(empty ? QString() : packet->GetString(entry));
            settings(edit, true);
            break;
        }
        case 3:
        case 4: {
            // One value feeds both editors of a type 4 field: 45000.75 puts day 45000 into the
            // date edit and 0.75, six in the evening, into the time edit. A type 3 field has no
            // time edit to fill.
            auto *time = field.Data_Type_ID == 4 ? FindEditor<TcxTimeEdit>(form, name, "dti") : nullptr;
            auto *date = FindEditor<TcxDateEdit>(form, name, "dat");
            const double value = empty ? 0 : packet->GetDateTime(entry);
            if (time && has)
                Unlocked(time, [&] { time->SetTime(empty ? 0 : TimeOfDay(value)); });
            if (date && has)
                Unlocked(date, [&] {
                    if (empty)
                        date->Clear();
                    else
                        date->SetDate(std::floor(value));
                });
            settings(time, true);
            settings(date, true);
            break;
        }
        case 5: {
            auto *spin = FindEditor<TcxSpinEdit>(form, name, "spn");
            if (spin && has)
                Unlocked(spin, [&] { spin->SetValue(empty ? 0 : packet->GetInteger(entry)); });
            settings(spin, true);
            break;
        }
        case 6:
            // A type 6 field may be a number or a link, and the type does not say which. The
            // editor found on the form decides, in the order currency, lookup, button edit.
            if (auto *currency = FindEditor<TcxCurrencyEdit>(form, name, "cur")) {
                if (has)
                    Unlocked(currency, [&] { currency->SetValue(empty ? 0 : packet->GetDouble(entry)); });
                settings(currency, true);
            } else if (auto *lookup = FindEditor<TcxLookupComboBox>(form, name, "dle")) {
                // Read before any change, since the choice already made decides whether a silent
                // packet may touch the lookup and whether the key needs setting at all.
                const QVariant current = lookup->EditValue();
                const bool holds = current.isValid() && !current.isNull();
                // A lookup keeps its choice when the packet says nothing of the field.
                if (has || !holds)
                    Unlocked(lookup, [&] {
                        if (empty) {
                            lookup->SetEditValue(QVariant());
                        } else {
                            const double key = packet->GetDouble(entry);
                            if (!holds || current.toDouble() != key)
                                lookup->SetEditValue(key);
                        }
                    });
                settings(lookup, true);
                const QString filterEntry = entry + QStringLiteral(".Filter");
                // The condition is applied whether or not settings were asked for. It replaces the
                // rows of the list after the value has been set.
                if (HasValue(packet, filterEntry)) {
                    TdxMemData *list = lookup->Properties()->ListDataSet();
                    bool withInputTable = lookup->Tag() == 4;
                    // A shared reference book is never refilled by one form's condition.
                    if (!list || list->Name().contains(QLatin1String("mddir"), Qt::CaseInsensitive)) {
                        // The private list and its source belong to the lookup's owner and live as
                        // long as it does. A later sowing finds this list in the lookup and
                        // refills it instead of making another.
                        list = new TdxMemData(lookup->Owner());
                        auto *source = new TDataSource(lookup->Owner());
                        source->SetDataSet(list);
                        lookup->Properties()->SetListSource(source);
                        // The flag was read for the list just replaced and does not hold for the
                        // new one.
                        withInputTable = false;
                    }
                    // The loader is a hook that may be unset; the list is then left as it is, and
                    // a newly made one stays empty.
                    if (LoadLookupByCondition)
                        LoadLookupByCondition(field.Table_ID, name, packet->GetString(filterEntry),
                                              withInputTable, *list);
                }
            } else if (auto *edit = FindEditor<TcxButtonEdit>(form, name, "bdt")) {
                const double current = GetLinkKey(edit);
                const double linkClass = GetLinkObjectClassID(name, 0, table.Table_ID);
                // With no entry in the packet and no key held, control passes on to the clearing
                // branch, so an unset link always starts with empty text and key 0.
                if (!has && current > 0) {
                    // A key chosen earlier stays.
                } else if (empty) {
                    edit->SetText(QString());
                    SetLinkKey(edit, linkClass, 0);
                    // Only a link whose button is visible is opened for input again; a hidden
                    // button marks it as locked, and clearing must not undo that.
                    if (edit->Properties()->ButtonCount() > 0 && edit->Properties()->Buttons(0)->Visible()) {
                        edit->Properties()->SetHideCursor(false);
                        edit->Properties()->SetReadOnly(false);
                    }
                } else {
                    const double key = packet->GetDouble(entry);
                    // SetLinkKey raises the editor's change event, so it is called only for a
                    // different key. The event comes before the new text is set below, and its
                    // handler can still meet the old text.
                    if (key != current)
                        SetLinkKey(edit, linkClass, key);
                    QString text;
                    // The first entry present wins, even an empty one. For CLIENT_ID the order is
                    // "CLIENT_ID_text", "CLIENT", "CLIENT_Name", and with none of them the key
                    // itself is shown as a number.
                    if (packet->HasParameter(entry + QStringLiteral("_text")))
                        text = packet->GetString(entry + QStringLiteral("_text"));
                    else if (packet->HasParameter(prefix + shortName))
                        text = packet->GetString(prefix + shortName);
                    else if (packet->HasParameter(prefix + shortName + QStringLiteral("_Name")))
                        text = packet->GetString(prefix + shortName + QStringLiteral("_Name"));
                    else
                        text = FormatFloatGeneral(key);
                    if (edit->Text() != text)
                        edit->SetText(text);
                    // A link is chosen with the button, never typed.
                    edit->Properties()->SetHideCursor(true);
                    edit->Properties()->SetReadOnly(true);
                }
                if (applySettings) {
                    // A filled link is read-only to typing anyway, so that property cannot express
                    // the lock. Hiding the choice button does it instead, and the colour follows
                    // the button.
                    if (applyReadOnly && edit->Properties()->ButtonCount() > 0) {
                        TcxEditButton *button = edit->Properties()->Buttons(0);
                        button->SetVisible(!fieldReadOnly);
                        PaintReadOnly(edit, !button->Visible());
                    }
                    if (HasValue(packet, visibleEntry)) {
                        edit->SetVisible(packet->GetInteger(visibleEntry) == 1);
                        shownOrHidden = edit;
                    }
                }
            }
            break;
        case 7: {
            auto *check = FindEditor<TcxCheckBox>(form, name, "chk");
            // An empty entry leaves the box as it was, and so does a number other than 0 or 1.
            if (check && has && !empty) {
                const int value = packet->GetInteger(entry);
                if (value == 1 || value == 0)
                    check->SetChecked(value == 1);
            }
            settings(check, false);
            break;
        }
        case 8: {
            auto *edit = FindEditor<TcxButtonEdit>(form, name, "bed");
            // The shown name comes from the record's File_Name entry, not from an entry under the
            // field's own name.
            if (edit && packet && packet->HasParameter(prefix + QStringLiteral("File_Name")))
                edit->SetText(packet->GetString(prefix + QStringLiteral("File_Name")));
            settings(edit, false);
            break;
        }
        default:
            break;
        }

        // In a dynamic link's section an editor sits on a row of its own, and hiding the editor
        // alone would leave a gap.
        if (prefix.startsWith(QLatin1String("DYNAMICLINK."), Qt::CaseInsensitive) && shownOrHidden) {
            TControl *row = shownOrHidden->Parent();
            // Acting only on a difference keeps a repeated sowing from shifting the panels twice.
            if (row && row->Visible() != shownOrHidden->Visible()) {
                // A row 26 high that is hidden gives -26, so a page panel of 400 shrinks to 374;
                // showing it again gives +26 and restores 400.
                const int change = shownOrHidden->Visible() ? row->Height() : -row->Height();
                const bool moved = ShiftDynamicPanels(shownOrHidden, change, table.Table_ID);
                row->SetVisible(shownOrHidden->Visible());
                if (auto *label = form->FindComponent<TControl>(QStringLiteral("l") + name))
                    label->SetVisible(shownOrHidden->Visible());
                // The page panel changes its height only if other panels were really shifted to
                // close or open the gap.
                if (moved)
                    if (auto *pages = form->FindComponent<TControl>(QStringLiteral("pnlPageControl")))
                        pages->SetHeight(pages->Height() + change);
            }
        }
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TSowerReaper::SowField"),
                 name + QStringLiteral(": ") + QString::fromUtf8(error.what()), llError);
        UiPort().Beep();
    }
}

// Requests the record with the given key and takes its text from the display column, or else
// builds it from the preview fields. The result is empty when the store, the table, the key field
// or the record is missing.
QString TSowerReaper::GetLinkedRecordText(double tableId, const QString &keyFieldName, double key)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store || tableId <= 0 || keyFieldName.isEmpty())
        return {};
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    // The search parameters carry the key field's name in front, as in "CLIENT_ID_Search_Value".
    request.AddInteger(keyFieldName + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(keyFieldName + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(keyFieldName + QStringLiteral("_Search_Value"), key);
    request.AddInteger(QStringLiteral("Only_Record_Preview_Fields"), 1);
    TdxMemData rows;
    store->GetTableData(request, rows);
    if (!rows.Active() || rows.RecordCount() == 0)
        return {};
    // A key "…_ID" names its table's display column without the suffix.
    const bool keyName = keyFieldName.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive);
    // For "CLIENT_ID" the column looked for is "CLIENT". The suffix test also guarantees the three
    // characters that chopped needs. A key named otherwise goes straight to the preview text.
    if (const TField *display = keyName ? rows.FindField(keyFieldName.chopped(3)) : nullptr)
        return rows.RowText(0, *display);
    auto *previewFields =
        FDataModule ? FDataModule->FindComponent<TdxMemData>(QStringLiteral("mdRECORD_PREVIEW_FIELDS"))
                    : nullptr;
    if (!previewFields)
        return {};
    // Puts the cursor on the found record before the row set is handed over for the preview.
    rows.First();
    return GetRecordPreviewText(rows, *previewFields, tableId);
}

// The editor's address identifies its link. The answer 0 means either no link or a cleared one,
// and the second number is written only when a link was found.
double TSowerReaper::GetLinkKey(const TcxButtonEdit *edit, double *secondNumber) const
{
    if (FLinks)
        for (const auto &link : *FLinks)
            if (link->Edit == edit) {
                if (secondNumber)
                    *secondNumber = link->LinkClass;
                return link->Key;
            }
    return 0;
}

// Updates the link of the edit or adds one when there is none. The text of the edit is not changed
// here, so callers set it themselves.
void TSowerReaper::SetLinkKey(TcxButtonEdit *edit, double linkClass, double key)
{
    if (!edit || !FLinks)
        return;
    TCreatedButtonEditLink *found = nullptr;
    for (const auto &link : *FLinks)
        if (link->Edit == edit) {
            found = link.get();
            break;
        }
    if (found) {
        found->Key = key;
        // A class of 0 or less means that the caller does not know it: the stored class is kept
        // and the change event is not raised.
        if (linkClass <= 0)
            return;
        found->LinkClass = linkClass;
    } else {
        // The list owns the new link; the edit is only pointed to.
        auto link = std::make_unique<TCreatedButtonEditLink>();
        link->Edit = edit;
        link->Key = key;
        link->LinkClass = linkClass;
        link->Buttons = {sbkCreate, sbkOpen, sbkDelete};
        FLinks->push_back(std::move(link));
    }
    // Raised after the list is up to date, so a handler that asks GetLinkKey receives the new key.
    if (TNotifyEvent handler = edit->Properties()->OnEditValueChanged)
        handler(edit);
}

void TSowerReaper::SetControlValue(TComponent *control, const QVariant &value)
{
    if (!control || control->Name().isEmpty())
        return;
    // Drops the three-letter kind prefix, so "datBIRTH" gives "BIRTH", the name by which the
    // companion date or time edit is found.
    const QString field = control->Name().mid(3);
    TComponent *owner = control->Owner();
    if (auto *text = dynamic_cast<TcxTextEdit *>(control)) {
        text->SetText(value.toString());
    } else if (auto *memo = dynamic_cast<TcxMemo *>(control)) {
        memo->SetText(value.toString());
    } else if (auto *spin = dynamic_cast<TcxSpinEdit *>(control)) {
        spin->SetValue(value.toInt());
    } else if (auto *currency = dynamic_cast<TcxCurrencyEdit *>(control)) {
        currency->SetValue(value.toDouble());
    } else if (auto *check = dynamic_cast<TcxCheckBox *>(control)) {
        check->SetChecked(value.toInt() == 1);
    } else if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(control)) {
        lookup->SetEditValue(value);
    } else if (auto *edit = dynamic_cast<TcxButtonEdit *>(control)) {
        // Only the key is stored, with class 0 so that a known class survives. The visible text is
        // left for the caller to set.
        SetLinkKey(edit, 0, value.toDouble());
    } else if (auto *date = dynamic_cast<TcxDateEdit *>(control)) {
        // Setting either half of a date and time sets the other too: 45000.25 puts 45000 into the
        // date edit and 0.25, six in the morning, into the time edit, if the form has one.
        const double days = DaysOf(value);
        date->SetDate(std::floor(days));
        if (auto *time = owner ? owner->FindComponent<TcxTimeEdit>(QStringLiteral("dti") + field) : nullptr)
            time->SetTime(days - std::floor(days));
    } else if (auto *time = dynamic_cast<TcxTimeEdit *>(control)) {
        const double days = DaysOf(value);
        time->SetTime(days - std::floor(days));
        if (auto *companion =
                owner ? owner->FindComponent<TcxDateEdit>(QStringLiteral("dat") + field) : nullptr)
            companion->SetDate(std::floor(days));
    }
}

// ---- reaping ----

bool TSowerReaper::Reap(TComponent *form, TPacker *packet, const QString &prefix, bool withSettings,
                        TdxMemData *dataSet, double tableId)
{
    // An unknown table yields no fields but still counts as success. ReapField does not catch
    // errors, so the first one ends the whole reaping with false, and what was written until then
    // stays in the packet and the row.
    try {
        if (!form)
            return false;
        if (const TTableInfo *table = GetTableInfo(tableId))
            for (const TFldInfo &field : table->Fields)
                ReapField(field.Field_Name, field.Data_Type_ID, prefix, withSettings, form, dataSet, packet);
        ReapReadOnly(form, packet, prefix, tableId);
        return true;
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TSowerReaper::Reap"), QString::fromUtf8(error.what()), llError);
        return false;
    }
}

// Writes one editor's value to up to two targets: the packet, under the prefixed name, and the
// column of the data set that bears the plain field name. Either may be missing. Without an editor
// on the form no value is written, so the targets keep what they had.
void TSowerReaper::ReapField(const QString &fieldName, int dataTypeId, const QString &prefix,
                             bool withSettings, TComponent *form, TdxMemData *dataSet, TPacker *packet)
{
    if (!form)
        return;
    const QString entry = prefix + fieldName;
    const QString shortName = fieldName.left(fieldName.size() - 3); // a link's name less "_ID"
    // Settings have a place in the packet only; a row receives nothing but values.
    const bool settings = withSettings && packet;
    if (settings) {
        auto *label = form->FindComponent<TControl>(QStringLiteral("l") + fieldName);
        TControl *panel = label ? label->Parent() : nullptr;
        if (panel)
            packet->AddString(entry + QStringLiteral(".Caption"), label->Caption());
        packet->AddInteger(entry + QStringLiteral(".Color"),
                           panel ? int(TColorFromColor(panel->Color())) : 0);
    }
    // The column of the field and, for a link, those of its display text.
    TField *column = dataSet ? dataSet->FindField(fieldName) : nullptr;
    // The text columns are sought only if the data set has the link's own column, which also
    // ensures that the data set is not null here.
    const auto linkColumns = [&]() -> std::vector<TField *> {
        std::vector<TField *> columns;
        if (!column)
            return columns;
        for (const QString &name : {shortName, shortName + QStringLiteral("_Name")})
            if (TField *text = dataSet->FindField(name))
                columns.push_back(text);
        return columns;
    };
    const auto writeDate = [&](bool empty, double value) {
        if (packet) {
            if (empty)
                packet->AddString(entry, QString());
            else
                packet->AddDateTime(entry, value);
        }
        if (column) {
            if (empty) {
                column->Clear();
            } else {
                column->SetAsDateTime(value);
                // A value below 1 has a time but no day. It is stored all the same, and the beep
                // draws the person's attention to it.
                if (value < 1)
                    UiPort().Beep();
            }
        }
    };
    // The name of the linked record kept in a field of the record's own
    // ("CLIENT_NAME" beside "CLIENT_ID"), when no editor shows it: it goes
    // with the link, or the record is listed and reopened without a name.
    const auto nameField = [&]() -> QString {
        const auto *hook = form->FindComponent<THookData>(HookDataName);
        const TTableInfo *table = hook ? GetTableInfo(hook->TableID) : nullptr;
        if (!table)
            return {};
        const QString name = shortName + QStringLiteral("_Name");
        // The comparison ignores letter case, but the name returned is spelled as in the table,
        // since it becomes the packet entry. A field with an editor of its own is passed over
        // because it is reaped from that editor.
        for (const TFldInfo &field : table->Fields)
            if ((field.Data_Type_ID == 1 || field.Data_Type_ID == 2)
                && field.Field_Name.compare(name, Qt::CaseInsensitive) == 0
                && !FindEditor<TcxCustomEdit>(form, field.Field_Name, field.Data_Type_ID == 2 ? "mem" : "edt"))
                return field.Field_Name;
        return {};
    };
    const auto writeLink = [&](bool empty, double key, const QString &text) {
        if (packet) {
            // An unset link is written as empty entries rather than left out: SowField clears a
            // link for an empty entry but keeps a chosen key when the entry is missing.
            if (empty) {
                packet->AddString(entry, QString());
                packet->AddString(prefix + shortName, QString());
            } else {
                packet->AddDouble(entry, key);
                packet->AddString(prefix + shortName, text);
            }
            if (const QString name = nameField(); !name.isEmpty())
                packet->AddString(prefix + name, empty ? QString() : text);
        }
        if (column) {
            if (empty)
                column->Clear();
            else
                column->SetAsFloat(key);
            for (TField *display : linkColumns())
                if (empty)
                    display->Clear();
                else
                    display->SetAsString(text);
        }
    };
    const auto editorSettings = [&](const TControl *editor, bool readOnly) {
        if (!settings || !editor)
            return;
        packet->AddInteger(entry + QStringLiteral(".ReadOnly"), readOnly ? 1 : 0);
        packet->AddInteger(entry + QStringLiteral(".Visible"), editor->Visible() ? 1 : 0);
    };
    const auto readOnlyOf = [](const TcxCustomEdit *edit) { return edit->Properties()->ReadOnly(); };

    switch (dataTypeId) {
    case 1:
    case 9:
    case 2: {
        const bool memo = dataTypeId == 2;
        auto *edit = FindEditor<TcxCustomEdit>(form, fieldName, memo ? "mem" : "edt");
        if (!edit)
            break;
        // A memo keeps its trailing blanks in the packet, not in a row.
        const QString text = edit->Text();
        if (packet)
            packet->AddString(entry, memo ? text : TrimRight(text));
        if (column)
            column->SetAsString(TrimRight(text));
        editorSettings(edit, readOnlyOf(edit));
        break;
    }
    case 3:
    case 4: {
        // The time of a date-and-time field is read even without settings.
        auto *time = dataTypeId == 4 ? FindEditor<TcxTimeEdit>(form, fieldName, "dti") : nullptr;
        auto *date = FindEditor<TcxDateEdit>(form, fieldName, "dat");
        // The date decides: with an empty date text the whole value is empty, even when a time has
        // been entered.
        if (date)
            writeDate(date->Text().isEmpty(), DatePlusTime(*date, time));
        if (time)
            editorSettings(time, readOnlyOf(time));
        if (date)
            editorSettings(date, readOnlyOf(date));
        break;
    }
    case 5:
        if (auto *spin = FindEditor<TcxSpinEdit>(form, fieldName, "spn")) {
            if (packet)
                packet->AddInteger(entry, spin->Value());
            if (column)
                column->SetValue(spin->Value());
            editorSettings(spin, readOnlyOf(spin));
        }
        break;
    case 6:
        if (auto *currency = FindEditor<TcxCurrencyEdit>(form, fieldName, "cur")) {
            if (packet)
                packet->AddDouble(entry, currency->Value());
            if (column)
                column->SetAsFloat(currency->Value());
            editorSettings(currency, readOnlyOf(currency));
        } else if (auto *lookup = FindEditor<TcxLookupComboBox>(form, fieldName, "dle")) {
            const QVariant value = lookup->EditValue();
            // A lookup holding 0 counts as unset here, so empty entries are written instead of the
            // key 0.
            writeLink(IsEmptyLookup(value), value.toDouble(), lookup->Text());
            editorSettings(lookup, readOnlyOf(lookup));
        } else if (auto *edit = FindEditor<TcxButtonEdit>(form, fieldName, "bdt")) {
            const double key = GetLinkKey(edit);
            writeLink(key == 0, key, edit->Text());
            // The lock is taken from the hidden button, because a link edit is read-only whenever
            // it shows a link.
            editorSettings(edit, LinkLocked(edit));
        }
        break;
    case 7:
        if (auto *check = FindEditor<TcxCheckBox>(form, fieldName, "chk")) {
            if (packet)
                packet->AddInteger(entry, check->Checked() ? 1 : 0);
            if (column)
                column->SetAsBoolean(check->Checked());
            editorSettings(check, readOnlyOf(check));
        }
        break;
    // Other types are not reaped, among them type 8, whose file name SowField only displays.
    default:
        break;
    }
}

// Writes the same entry that SowReadOnly reads, so a reaped packet carries the form's mode into
// the next sowing. Without a minder or a key field nothing is written.
void TSowerReaper::ReapReadOnly(TComponent *form, TPacker *packet, const QString &prefix, double tableId)
{
    const TMinderBase *minder = FindMinder(form);
    const QString keyField = GetPrimaryKeyField(tableId);
    if (!packet || !minder || keyField.isEmpty())
        return;
    packet->AddInteger(prefix + keyField + QStringLiteral(".ReadOnly"), minder->ReadOnlyMode == 1 ? 1 : 0);
}

// Writes the control's current value into the packet, under the field name without a prefix, and
// then, if asked, tests whether a required field is empty. False is returned only after the person
// has been told of it; a control to which the test does not apply gives true.
bool TSowerReaper::CheckRequiredFields(TComponent *control, TPacker *packet, bool check, double tableId)
{
    if (!control || control->Name().isEmpty() || !packet)
        return true;
    const QString field = control->Name().mid(3);
    const QString shortName = field.left(field.size() - 3);
    TComponent *owner = control->Owner();
    const auto link = [&](bool empty, double key, const QString &text) {
        if (empty) {
            packet->AddString(field, QString());
            packet->AddString(shortName, QString());
        } else {
            packet->AddDouble(field, key);
            packet->AddString(shortName, text);
        }
    };
    if (auto *text = dynamic_cast<TcxTextEdit *>(control)) {
        // The text goes in with its trailing blanks here, unlike in ReapField and GetControlValue.
        packet->AddString(field, text->Text());
    } else if (auto *memo = dynamic_cast<TcxMemo *>(control)) {
        packet->AddString(field, memo->Text());
    } else if (auto *spin = dynamic_cast<TcxSpinEdit *>(control)) {
        packet->AddInteger(field, spin->Value());
    } else if (auto *currency = dynamic_cast<TcxCurrencyEdit *>(control)) {
        packet->AddDouble(field, currency->Value());
    } else if (auto *box = dynamic_cast<TcxCheckBox *>(control)) {
        packet->AddInteger(field, box->Checked() ? 1 : 0);
    } else if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(control)) {
        const QVariant value = lookup->EditValue();
        // Only a null choice counts as empty here; a lookup holding 0 is written with the key 0.
        link(IsNullValue(value), value.toDouble(), lookup->Text());
    } else if (auto *edit = dynamic_cast<TcxButtonEdit *>(control)) {
        const double key = GetLinkKey(edit);
        link(key == 0, key, edit->Text());
    } else if (auto *date = dynamic_cast<TcxDateEdit *>(control)) {
        auto *time = owner ? owner->FindComponent<TcxTimeEdit>(QStringLiteral("dti") + field) : nullptr;
        // A filled date takes its time along, a time alone is written as a fraction below 1, and
        // only with neither editor to read from is the entry empty.
        if (!date->Text().isEmpty())
            packet->AddDateTime(field, DatePlusTime(*date, time));
        else if (time)
            packet->AddDateTime(field, time->Time());
        else
            packet->AddString(field, QString());
    } else if (auto *time = dynamic_cast<TcxTimeEdit *>(control)) {
        auto *day = owner ? owner->FindComponent<TcxDateEdit>(QStringLiteral("dat") + field) : nullptr;
        packet->AddDateTime(field, day && !day->Text().isEmpty() ? DatePlusTime(*day, time) : time->Time());
    }
    if (!check)
        return true;
    auto *editor = dynamic_cast<TControl *>(control);
    // A field the person cannot see is not demanded. Only the editor and its direct parent are
    // looked at, not the panels further out.
    if (!editor || !editor->Visible() || (editor->Parent() && !editor->Parent()->Visible()))
        return true;
    // The decision rests on the entry just written, so the writing above must come first. Without
    // a table there is no description that could call the field required.
    if (!packet->HasParameter(field) || !packet->IsParameterEmpty(field) || tableId <= 0)
        return true;
    const TFldInfo *info = GetFieldInfoByName(field, tableId);
    if (!info || !(info->Field_NULLable_Type_ID == 1 || info->Field_NULLable_Type_ID == 3)
        || !info->User_Can_Edit_Bool)
        return true;
    // The person is shown the empty field and kept in it. The flash alone
    // goes unseen when the field is on a page not shown or may not be edited
    // by this person: the box names it in every case.
    try {
        // An error while the message is shown is only logged; the field is still empty, so the
        // answer remains false.
        if (editor->Windowed())
            FlashControlFrame(editor, Qt::red, 3, true, 300);
        UiPort().Beep();
        UiPort().MessageBox(QStringLiteral("Не указано обязательное поле \"") + info->Field_Caption + u'"',
                            GetLangText(QStringLiteral("limitation")), MB_OK | MB_ICONWARNING);
        // The focus is set after the box has been closed, since the box takes it while open.
        if (editor->Windowed() && editor->Enabled())
            editor->SetFocus();
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TSowerReaper::CheckRequiredFields"), QString::fromUtf8(error.what()),
                 llError);
    }
    return false;
}

// Counterpart of SetControlValue for reading. An invalid variant stands for no value: an unset
// lookup or link, a date without day or time edit, or a control of another class.
QVariant TSowerReaper::GetControlValue(TComponent *control) const
{
    if (!control || control->Name().isEmpty())
        return {};
    const QString field = control->Name().mid(3);
    TComponent *owner = control->Owner();
    // Texts lose their trailing blanks, while a memo below is returned exactly as typed.
    if (auto *text = dynamic_cast<TcxTextEdit *>(control))
        return TrimRight(text->Text());
    if (auto *memo = dynamic_cast<TcxMemo *>(control))
        return memo->Text();
    if (auto *spin = dynamic_cast<TcxSpinEdit *>(control))
        return spin->Value();
    if (auto *currency = dynamic_cast<TcxCurrencyEdit *>(control))
        return currency->Value();
    if (auto *box = dynamic_cast<TcxCheckBox *>(control))
        return box->Checked() ? 1 : 0;
    if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(control)) {
        const QVariant value = lookup->EditValue();
        return IsNullValue(value) ? QVariant() : QVariant(value.toDouble());
    }
    if (auto *edit = dynamic_cast<TcxButtonEdit *>(control)) {
        const double key = GetLinkKey(edit);
        // Key 0 means no link and becomes no value, whereas a lookup above returns a held 0 as a
        // number.
        return key != 0 ? QVariant(key) : QVariant();
    }
    if (auto *date = dynamic_cast<TcxDateEdit *>(control)) {
        auto *time = owner ? owner->FindComponent<TcxTimeEdit>(QStringLiteral("dti") + field) : nullptr;
        if (!date->Text().isEmpty())
            return DatePlusTime(*date, time);
        return time ? QVariant(time->Time()) : QVariant();
    }
    if (auto *time = dynamic_cast<TcxTimeEdit *>(control)) {
        auto *day = owner ? owner->FindComponent<TcxDateEdit>(QStringLiteral("dat") + field) : nullptr;
        // A time edit always yields a number: the full day number if its companion date is filled,
        // otherwise the time of day alone.
        return day && !day->Text().isEmpty() ? DatePlusTime(*day, time) : time->Time();
    }
    return {};
}

// Empties the editors of the fields marked for it, without a packet and without touching the
// others. The first error ends the work, so later fields may keep their values.
void TSowerReaper::ClearOnNew(TComponent *form, double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    if (!form || !table)
        return;
    try {
        for (const TFldInfo &field : table->Fields) {
            if (!field.Clear_On_New_Bool)
                continue;
            const QString &name = field.Field_Name;
            switch (field.Data_Type_ID) {
            case 1:
            case 9:
            case 2:
                if (auto *edit =
                        FindEditor<TcxCustomEdit>(form, name, field.Data_Type_ID == 2 ? "mem" : "edt"))
                    edit->SetText(QString());
                break;
            case 3:
            case 4:
                // A field of type 3 has no time edit to expect, and the lookup by name then simply
                // finds nothing.
                if (auto *time = FindEditor<TcxTimeEdit>(form, name, "dti"))
                    Unlocked(time, [time] { time->SetTime(0); });
                if (auto *date = FindEditor<TcxDateEdit>(form, name, "dat"))
                    Unlocked(date, [date] { date->Clear(); });
                break;
            case 5:
                if (auto *spin = FindEditor<TcxSpinEdit>(form, name, "spn"))
                    Unlocked(spin, [spin] { spin->SetValue(0); });
                break;
            case 6:
                if (auto *currency = FindEditor<TcxCurrencyEdit>(form, name, "cur")) {
                    Unlocked(currency, [currency] { currency->SetValue(0); });
                } else if (auto *lookup = FindEditor<TcxLookupComboBox>(form, name, "dle")) {
                    Unlocked(lookup, [lookup] { lookup->SetEditValue(QVariant()); });
                } else if (auto *edit = FindEditor<TcxButtonEdit>(form, name, "bdt")) {
                    // The key goes first, so the change event raised by SetLinkKey can still meet
                    // the old text in the edit.
                    SetLinkKey(edit, GetLinkObjectClassID(name, 0, tableId), 0);
                    edit->SetText(QString());
                    // A locked link is emptied but not opened. The count is tested as well because
                    // LinkLocked is also false for an edit without buttons, and such an edit is
                    // left as it is.
                    if (!LinkLocked(edit) && edit->Properties()->ButtonCount() > 0) {
                        edit->Properties()->SetHideCursor(false);
                        edit->Properties()->SetReadOnly(false);
                    }
                }
                break;
            case 7:
                if (auto *check = FindEditor<TcxCheckBox>(form, name, "chk"))
                    check->SetChecked(false);
                break;
            case 8:
                if (auto *file = FindEditor<TcxButtonEdit>(form, name, "bed"))
                    file->SetText(QString());
                break;
            default:
                break;
            }
        }
    } catch (const std::exception &error) {
        // What was cleared stays cleared.
        WriteLog(QStringLiteral("TSowerReaper::ClearOnNew"), QString::fromUtf8(error.what()), llError);
    }
}

} // namespace vorn
