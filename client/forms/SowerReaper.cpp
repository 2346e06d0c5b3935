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

#include <cmath>

namespace vorn {

namespace {

bool HasValue(TPacker *packet, const QString &name)
{
    return packet && packet->HasParameter(name) && !packet->IsParameterEmpty(name);
}

// A date-time value of a variant: a day number, or a date-time.
double DaysOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return DaysFromDateTime(value.toDateTime());
    if (value.metaType() == QMetaType::fromType<QDate>())
        return DaysFromDateTime(value.toDate().startOfDay());
    return value.toDouble();
}

// The time of day of a day number, in whole seconds.
double TimeOfDay(double days)
{
    const double fraction = days - std::floor(days);
    const long long seconds = std::llround(fraction * 86400000.0) / 1000;
    return double(seconds) / 86400.0;
}

QString DateTimeText(double days)
{
    return days > 0 ? DateTimeFromDays(days).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Runs a change of a value that a read-only editor would refuse.
template <class Change> void Unlocked(TcxCustomEdit *edit, Change change)
{
    const bool readOnly = edit->Properties()->ReadOnly();
    edit->Properties()->SetReadOnly(false);
    try {
        change();
    } catch (...) {
        edit->Properties()->SetReadOnly(readOnly);
        throw;
    }
    edit->Properties()->SetReadOnly(readOnly);
}

// The editor of a field by its kind prefix.
template <class T> T *FindEditor(TComponent *form, const QString &fieldName, const char *kind)
{
    return form->FindComponent<T>(QLatin1String(kind) + fieldName);
}

void PaintReadOnly(TcxCustomEdit *edit, bool readOnly)
{
    edit->SetColor(readOnly ? clReadOnlyEdit : clEditableEdit);
}

} // namespace

TSowerReaper::TSowerReaper(TComponent *dataModule, TButtonEditLinks *links)
    : FDataModule(dataModule), FLinks(links)
{
}

bool TSowerReaper::Sow(TComponent *form, TPacker *packet, const QString &prefix, bool applySettings,
                       double tableId, bool *formReadOnly, bool *readOnlyChanged)
{
    try {
        const TTableInfo *table = GetTableInfo(tableId);
        const QString keyField = table ? table->Primary_Key_Field : QString();
        const QString triggerResult = QStringLiteral("System_Trigger_Execution_Result_Bool");
        bool noDefaults = true;
        if (HasValue(packet, triggerResult) && packet->GetInteger(triggerResult) == 1)
            noDefaults = true;
        else if (!HasValue(packet, prefix + keyField) || packet->GetDouble(prefix + keyField) < 1)
            noDefaults = false;
        if (!table || !form)
            return false;

        bool readOnly = false;
        bool changed = false;
        SowReadOnly(form, packet, prefix, tableId, readOnly, changed);
        if (formReadOnly)
            *formReadOnly = readOnly;
        if (readOnlyChanged)
            *readOnlyChanged = changed;

        for (const TFldInfo &field : table->Fields)
            SowField(*table, field, readOnly, changed, prefix, applySettings, noDefaults, form, packet);

        if (noDefaults && packet)
            if (auto *statusBar = form->FindComponent<TdxStatusBar>(QStringLiteral("statusBar")))
                // A status line once written stays.
                if (statusBar->PanelCount() > 0 && statusBar->Panels(0)->Text().isEmpty()) {
                    QString line =
                        GetLangTextFmt(QStringLiteral("created_by"), 0,
                                       {packet->GetString(QStringLiteral("CREATED_BY_USER")),
                                        DateTimeText(packet->GetDateTime(QStringLiteral("INPUT_DATE")))});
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

void TSowerReaper::SowReadOnly(TComponent *form, TPacker *packet, const QString &prefix, double tableId,
                               bool &formReadOnly, bool &readOnlyChanged)
{
    TMinderBase *minder = FindMinder(form);
    if (!packet || !minder)
        return;
    const QString entry = prefix + GetPrimaryKeyField(tableId) + QStringLiteral(".ReadOnly");
    const bool now = packet->GetInteger(entry) == 1;
    const bool before = minder->ReadOnlyMode == 1;
    readOnlyChanged = now != before;
    formReadOnly = now;
    if (readOnlyChanged)
        minder->ReadOnlyMode = now ? 1 : 0;
}

void TSowerReaper::SowField(const TTableInfo &table, const TFldInfo &field, bool formReadOnly,
                            bool readOnlyChanged, const QString &prefix, bool applySettings, bool noDefaults,
                            TComponent *form, TPacker *packet)
{
    const QString name = field.Field_Name;
    const QString entry = prefix + name;
    const QString shortName = name.left(name.size() - 3); // a link's name less "_ID"
    if (packet && !noDefaults && !HasValue(packet, entry)) {
        const QString value = field.Default_Value;
        const bool delimiter = name == u"SYSTEM_DELIMITER_ID";
        if ((!value.isEmpty() && value.toUpper() != u"NULL") || delimiter) {
            const bool sysDate = value.toUpper() == u"SYSDATE";
            QString decimal = value;
            decimal.replace(u',', u'.');
            switch (field.Data_Type_ID) {
            case 1:
            case 2:
            case 9:
                packet->AddString(entry, value);
                break;
            case 3:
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
                if (delimiter && session && session->SystemDelimiterID > 0) {
                    packet->AddDouble(entry, session->SystemDelimiterID);
                    break;
                }
                packet->AddString(entry, decimal);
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

    try {
        if (applySettings) {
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
        if (readOnlyChanged) {
            fieldReadOnly = fieldReadOnly || formReadOnly;
            applyReadOnly = true;
        }
        const QString visibleEntry = entry + QStringLiteral(".Visible");
        // A default just written counts as the field's value.
        const bool has = packet && packet->HasParameter(entry);
        const bool empty = !HasValue(packet, entry);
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
            if (colour)
                PaintReadOnly(edit, edit->Properties()->ReadOnly());
        };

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
            if (auto *currency = FindEditor<TcxCurrencyEdit>(form, name, "cur")) {
                if (has)
                    Unlocked(currency, [&] { currency->SetValue(empty ? 0 : packet->GetDouble(entry)); });
                settings(currency, true);
            } else if (auto *lookup = FindEditor<TcxLookupComboBox>(form, name, "dle")) {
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
                if (HasValue(packet, filterEntry)) {
                    TdxMemData *list = lookup->Properties()->ListDataSet();
                    bool withInputTable = lookup->Tag() == 4;
                    // A shared reference book is never refilled by one form's condition.
                    if (!list || list->Name().contains(QLatin1String("mddir"), Qt::CaseInsensitive)) {
                        list = new TdxMemData(lookup->Owner());
                        auto *source = new TDataSource(lookup->Owner());
                        source->SetDataSet(list);
                        lookup->Properties()->SetListSource(source);
                        withInputTable = false;
                    }
                    if (LoadLookupByCondition)
                        LoadLookupByCondition(field.Table_ID, name, packet->GetString(filterEntry),
                                              withInputTable, *list);
                }
            } else if (auto *edit = FindEditor<TcxButtonEdit>(form, name, "bdt")) {
                const double current = GetLinkKey(edit);
                const double linkClass = GetLinkObjectClassID(name, 0, table.Table_ID);
                if (!has && current > 0) {
                    // A key chosen earlier stays.
                } else if (empty) {
                    edit->SetText(QString());
                    SetLinkKey(edit, linkClass, 0);
                    if (edit->Properties()->ButtonCount() > 0 && edit->Properties()->Buttons(0)->Visible()) {
                        edit->Properties()->SetHideCursor(false);
                        edit->Properties()->SetReadOnly(false);
                    }
                } else {
                    const double key = packet->GetDouble(entry);
                    if (key != current)
                        SetLinkKey(edit, linkClass, key);
                    QString text;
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
            if (edit && packet && packet->HasParameter(prefix + QStringLiteral("File_Name")))
                edit->SetText(packet->GetString(prefix + QStringLiteral("File_Name")));
            settings(edit, false);
            break;
        }
        default:
            break;
        }

        if (prefix.startsWith(QLatin1String("DYNAMICLINK."), Qt::CaseInsensitive) && shownOrHidden) {
            TControl *row = shownOrHidden->Parent();
            if (row && row->Visible() != shownOrHidden->Visible()) {
                const int change = shownOrHidden->Visible() ? row->Height() : -row->Height();
                const bool moved = ShiftDynamicPanels(shownOrHidden, change, table.Table_ID);
                row->SetVisible(shownOrHidden->Visible());
                if (auto *label = form->FindComponent<TControl>(QStringLiteral("l") + name))
                    label->SetVisible(shownOrHidden->Visible());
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

QString TSowerReaper::GetLinkedRecordText(double tableId, const QString &keyFieldName, double key)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return {};
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    request.AddInteger(keyFieldName + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(keyFieldName + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(keyFieldName + QStringLiteral("_Search_Value"), key);
    request.AddInteger(QStringLiteral("Only_Record_Preview_Fields"), 1);
    TdxMemData rows;
    store->GetTableData(request, rows);
    if (!rows.Active() || rows.RecordCount() == 0)
        return {};
    if (const TField *display = rows.FindField(keyFieldName.left(keyFieldName.size() - 3)))
        return rows.RowText(0, *display);
    auto *previewFields =
        FDataModule ? FDataModule->FindComponent<TdxMemData>(QStringLiteral("mdRECORD_PREVIEW_FIELDS"))
                    : nullptr;
    if (!previewFields)
        return {};
    rows.First();
    return GetRecordPreviewText(rows, *previewFields, tableId);
}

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
        if (linkClass <= 0)
            return;
        found->LinkClass = linkClass;
    } else {
        auto link = std::make_unique<TCreatedButtonEditLink>();
        link->Edit = edit;
        link->Key = key;
        link->LinkClass = linkClass;
        link->Buttons = {sbkCreate, sbkOpen, sbkDelete};
        FLinks->push_back(std::move(link));
    }
    if (TNotifyEvent handler = edit->Properties()->OnEditValueChanged)
        handler(edit);
}

void TSowerReaper::SetControlValue(TComponent *control, const QVariant &value)
{
    if (!control || control->Name().isEmpty())
        return;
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
        SetLinkKey(edit, 0, value.toDouble());
    } else if (auto *date = dynamic_cast<TcxDateEdit *>(control)) {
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

} // namespace vorn
