// TfrmGetReportParameters: reading the entered values, remembering them per
// template, and re-querying the lists that depend on them.
#include "frmGetReportParameters.h"

#include "ClientStoreQubrix.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "EventBarrier.h"
#include "Field.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Packer.h"
#include "ParameterLookups.h"
#include "dmQB.h"

#include <cmath>
#include <stdexcept>

namespace vorn {
namespace {

// A period of dates runs to the last second of its end day.
constexpr double OneSecond = 1.0 / 86400;

// Numbers are remembered with "." whatever the locale, as they are read back.
QString NumberText(double value)
{
    // Fifteen significant digits with trailing zeros dropped: 1250.50 is kept as "1250.5", and
    // 1e15 goes over to exponent form, "1e+15".
    return QString::number(value, 'g', 15);
}

// Being noreturn, it lets Find end on this call without a value to return. The message starts with
// the parameter's caption, the name the person sees on the form.
[[noreturn]] void ValueError(const TTemplateParameter &p, const QString &why)
{
    throw std::runtime_error(
        QStringLiteral("Значение параметра \"%1\" не прочитано: %2").arg(p.Caption, why).toStdString());
}

// The key of a list or a pick as a number; a key that is no number is
// refused here, before any request, with the parameter named.
double KeyNumber(const TTemplateParameter &p, const QVariant &key)
{
    // Nothing chosen gives key 0, the same number a button edit without a pick gives. A string of
    // blanks is not "nothing": it goes on and is refused below.
    if (!key.isValid() || key.isNull())
        return 0;
    bool ok = false;
    // Text is trimmed first, so " 42 " reads as 42, while "4,2" fails because the conversion takes
    // only "." as the decimal point.
    const double value =
        key.typeId() == QMetaType::QString ? key.toString().trimmed().toDouble(&ok) : key.toDouble(&ok);
    // The text "nan" or "inf" converts without an error, so ok alone would let it through as a
    // key.
    if (!ok || !std::isfinite(value))
        ValueError(p, QStringLiteral("ключ \"%1\" не является числом").arg(key.toString()));
    return value;
}

// A parameter's control by its kind prefix.
template <class T> T &Find(const TComponent &form, const TTemplateParameter &p, const QString &prefix)
{
    // A control's name is its kind prefix plus the parameter's name. RefreshDependentLookups cuts
    // the parameter's name out of it again, so the prefixes must go on ending in "Pimko_".
    if (auto *found = form.FindComponent<T>(prefix + p.Name))
        return *found;
    ValueError(p, QStringLiteral("нет поля ") + prefix + p.Name);
}

} // namespace

// Walks the template's parameters in their order and turns each control into a value, remembering
// it and adding it to ValuesSummary on the way. The first value that cannot be read ends the walk
// with an exception. RefreshDependentLookups calls this too, so a mere change in a list's source
// parameter also rewrites the remembered values and the summary.
ParameterValues TfrmGetReportParameters::ReadParameterValues()
{
    ParameterValues values;
    // Each reading describes only its own values: the summary goes with the
    // run into the archive, where an earlier, failed reading has no place.
    ValuesSummary.clear();
    const QString section = SectionName();
    TMemIniFile &ini = GetSettingsIniFile();
    // Values the caller gave stay in the form's copy; the shared file never
    // sees them.
    const auto remember = [&](const QString &key, const QString &text) {
        if (UsesGivenValues)
            FSaved.Set(key, text);
        else
            ini.WriteString(section, key, text);
    };
    const auto summary = [&](const TTemplateParameter &p, const QString &text) {
        ValuesSummary += p.Caption + QStringLiteral(": ") + text + QStringLiteral("; ");
    };
    const auto emptyDate = [](const TTemplateParameter &p) {
        return std::runtime_error(
            GetLangTextFmt(QStringLiteral("report_empty_date"), 0, {p.Caption}).toStdString());
    };

    const auto readAll = [&] {
        if (!ParametersTable)
            return;
        for (const TTemplateParameter &p : ReadTemplateParameters(*ParametersTable)) {
            ParameterValue value;
            value.ParameterName = p.Name;
            value.ParameterType = p.Type;
            value.ParameterID = p.ParameterID;
            if (!CallerTableName.isEmpty()) {
                // The run fills the caller's own table's key itself.
                if ((p.Type == 13 || p.Type == 8) && p.Directory == CallerTableName)
                    continue;
                // The parameter is passed on with no value instead of being left out. The run
                // relies on that: an unassigned Report_Export_Format means the template's own
                // format stays.
                if (p.DontAskFromBrowser == 1) {
                    values.push_back(std::move(value));
                    continue;
                }
            }
            const QString &n = p.Name;
            // A date edit's day; empty stops the reading.
            const auto day = [&](const QString &prefix) {
                auto &edit = Find<TcxDateEdit>(*this, p, prefix);
                if (edit.EditValue().isNull() || !edit.EditValue().isValid())
                    throw emptyDate(p);
                // The fraction is cut off so that a time of day held by the edit cannot be added
                // to the time read from the separate time edit.
                return std::floor(double(edit.Date()));
            };
            const auto time = [&](const QString &prefix) {
                return double(Find<TcxTimeEdit>(*this, p, prefix).Time());
            };
            switch (p.Type) {
            case 0: {
                const int number = Find<TcxSpinEdit>(*this, p, QStringLiteral("this_sedt_Pimko_")).Value();
                value.Value = number;
                remember(n, QString::number(number));
                summary(p, QString::number(number));
                break;
            }
            case 1: {
                const double number =
                    Find<TcxCurrencyEdit>(*this, p, QStringLiteral("this_cedt_Pimko_")).Value();
                value.Value = number;
                remember(n, NumberText(number));
                summary(p, NumberText(number));
                break;
            }
            case 2: {
                const double date = day(QStringLiteral("this_dedt_Pimko_"));
                value.Value = date;
                remember(n, SavedDateText(date));
                summary(p, SavedDateText(date));
                break;
            }
            case 3: {
                const double date = day(QStringLiteral("this_dedt_Pimko_"));
                const double moment = time(QStringLiteral("this_tedt_Pimko_"));
                // Whole days plus a fraction of a day make one number: day 45000 at 12:00 is
                // 45000.5. The two parts are remembered under separate keys, and the summary names
                // the day alone.
                value.Value = date + moment;
                remember(n + QStringLiteral("_date"), SavedDateText(date));
                remember(n + QStringLiteral("_time"), SavedTimeText(moment));
                summary(p, SavedDateText(date));
                break;
            }
            case 4: {
                const double start = day(QStringLiteral("this_dedt_beg_Pimko_"));
                // The start is put into the summary and remembered before the end is read. If the
                // end date is empty, the start is still there next time, and the half-written
                // summary is cleared by the next reading.
                ValuesSummary += p.Caption + QStringLiteral(": ") + SavedDateText(start);
                remember(n + QStringLiteral("_beg"), SavedDateText(start));
                value.Value = start;
                const double end = day(QStringLiteral("this_dedt_end_Pimko_"));
                ValuesSummary += QStringLiteral(" - ") + SavedDateText(end) + QStringLiteral("; ");
                remember(n + QStringLiteral("_end"), SavedDateText(end));
                // With end day 45000 this is about 45000.99999, that is 23:59:59 of that day, so a
                // period that starts and ends on one day still covers the whole of it.
                value.SecondValue = end + 1 - OneSecond;
                break;
            }
            case 5: {
                const double start = day(QStringLiteral("this_dedt_beg_Pimko_"));
                const double startTime = time(QStringLiteral("this_tedt_beg_Pimko_"));
                ValuesSummary += p.Caption + QStringLiteral(": ") + SavedDateText(start);
                remember(n + QStringLiteral("_date_beg"), SavedDateText(start));
                remember(n + QStringLiteral("_time_beg"), SavedTimeText(startTime));
                value.Value = start + startTime;
                const double end = day(QStringLiteral("this_dedt_end_Pimko_"));
                const double endTime = time(QStringLiteral("this_tedt_end_Pimko_"));
                ValuesSummary += QStringLiteral(" - ") + SavedDateText(end) + QStringLiteral("; ");
                remember(n + QStringLiteral("_date_end"), SavedDateText(end));
                remember(n + QStringLiteral("_time_end"), SavedTimeText(endTime));
                // Here the person typed the end time, so it is taken as it is, without the stretch
                // to the end of the day that a period of dates gets.
                value.SecondValue = end + endTime;
                break;
            }
            case 6: {
                const QString text = Find<TcxTextEdit>(*this, p, QStringLiteral("this_edt_Pimko_")).Text();
                value.Value = text;
                remember(n, text);
                summary(p, text);
                break;
            }
            case 7: {
                const int checked =
                    Find<TcxCheckBox>(*this, p, QStringLiteral("this_chedt_Pimko_")).Checked() ? 1 : 0;
                value.Value = checked;
                remember(n, QString::number(checked));
                summary(p, QString::number(checked));
                break;
            }
            case 8:
            case 12: {
                auto &lookup = Find<TcxLookupComboBox>(*this, p, QStringLiteral("this_ledt_Pimko_"));
                const QVariant chosen = lookup.EditValue();
                // The key is checked before anything is remembered, so a bad key does not replace
                // the good one from an earlier run.
                const double key = KeyNumber(p, chosen);
                // The drop-down pads the shown columns with blanks; the ini
                // file would drop the padding anyway.
                const QString text =
                    chosen.isValid() && !chosen.isNull() ? lookup.Text().trimmed() : QString();
                // The key is the value itself and the shown text goes beside it as the second
                // value. Both are remembered, the text under the name with "_text" added.
                value.Value = key;
                value.SecondValue = text;
                remember(n, NumberText(key));
                remember(n + QStringLiteral("_text"), text);
                summary(p, text);
                break;
            }
            case 13: {
                auto &edit = Find<TcxButtonEdit>(*this, p, QStringLiteral("this_bedt_Pimko_"));
                double key = 0;
                // The edit shows only text; the key of the picked record is kept in PickEdits
                // under the control's name. No entry there means nothing was picked, and the key
                // stays 0.
                for (const TButtonEditValue &pick : PickEdits)
                    if (pick.ControlName == edit.Name()) {
                        key = pick.RecordKey;
                        break;
                    }
                // Text without a key behind it is dropped, so the request and the remembered
                // values never name a record that was not picked.
                const QString text = key != 0 ? edit.Text() : QString();
                value.Value = key;
                value.SecondValue = text;
                remember(n, NumberText(key));
                remember(n + QStringLiteral("_text"), text);
                summary(p, key != 0 ? text : QStringLiteral("(пусто)"));
                break;
            }
            // A type with no case here is still added to the result below, with its name, ID and
            // type but no value.
            default:
                break;
            }
            values.push_back(std::move(value));
        }
    };

    // What was remembered reaches the disk also when a value stops the
    // reading.
    try {
        readAll();
    } catch (...) {
        if (!UsesGivenValues)
            ini.UpdateFile();
        // The same exception goes on to the caller, so the run or the refresh stops here and no
        // partial list of values is returned.
        throw;
    }
    if (!UsesGivenValues)
        ini.UpdateFile();
    return values;
}

// Called with the control that changed: each list whose query uses that parameter is queried again
// with the values now on the form. A list that cannot be refreshed is passed over and the others
// still get their turn, but an unreadable value ends the whole refresh with an exception.
void TfrmGetReportParameters::RefreshDependentLookups(TComponent *control)
{
    // While the form is being built a control may not exist yet, and ReadParameterValues throws
    // for a missing one.
    if (BuildingControls || !DependentLookups || !control)
        return;
    const QString controlName = control->Name();
    const qsizetype at = controlName.indexOf(QStringLiteral("Pimko_"));
    if (at < 0)
        return;
    // 6 is the length of "Pimko_". Both "this_dedt_beg_Pimko_Period" and
    // "this_dedt_end_Pimko_Period" give "Period", so either end of a period refreshes the same
    // lists.
    const QString changed = controlName.mid(at + 6);
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    TdxMemData &queries = *TemplateModule->TemplateSQLs();
    // The loop goes over its own copy, so a change to DependentLookups during a request does not
    // disturb it.
    for (const QString &line : QStringList(*DependentLookups)) {
        const qsizetype eq = line.indexOf(u'=');
        // A line reads as control name, "=", query ID: "this_ledt_Pimko_City=17" gives the control
        // and "17". A line without "=" has no ID and is skipped.
        const QString lookupName = line.left(eq);
        const QString sqlId = eq < 0 ? QString() : line.mid(eq + 1);
        if (sqlId.isEmpty())
            continue;
        QString sql;
        for (queries.First(); !queries.Eof(); queries.Next())
            if (queries.FieldByName(u"SQL_ID").AsFloat() == sqlId.toDouble()) {
                sql = TdmQB::SqlText(queries);
                break;
            }
        // The query depends on the parameter if its text holds ":" and the name, in either letter
        // case. A query ID that was not found left the text empty, so it drops out here too.
        if (!sql.contains(u':' + changed, Qt::CaseInsensitive))
            continue;
        // Every value again, checked: an empty date stops here and the list
        // stays as it was.
        const ParameterValues values = ReadParameterValues();
        auto *lookup = FindComponent<TcxLookupComboBox>(lookupName);
        TDataSource *source = lookup ? lookup->Properties()->ListSource() : nullptr;
        TLookupList *list = FLookups->List(lookupName.mid(lookupName.indexOf(QStringLiteral("Pimko_")) + 6));
        if (!store || !source || !list)
            continue;
        QByteArray text;
        TPacker packer(&text);
        PackParameterValues(packer, values);
        // A fresh table, so a failed query leaves the shown list whole. The
        // query goes by its text, the values beside it as packet values the
        // server binds.
        auto rows = std::make_unique<TdxMemData>();
        if (!store->GetQueryResult(sql, rows.get(), QString(), &packer))
            continue;
        // The source must be moved to the new table first: the next line frees the old one, which
        // the source would otherwise still point to. Rows is a plain pointer into Own and has to
        // be set again after each change of it.
        source->SetDataSet(rows.get());
        list->Own = std::move(rows);
        list->Rows = list->Own.get();
    }
}

} // namespace vorn
