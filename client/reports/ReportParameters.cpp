/*
 * Plans a template's parameter form without creating widgets, and packs the chosen values for the
 * server. ReadTemplateParameters loads the parameter records, and StoreGivenParameterValues merges
 * a caller's XML into the saved values, which must happen before planning to have an effect.
 * PlanParameterRows then sizes the rows in one pass and picks editors and starting values in a
 * second, where each lookup sees the values of the rows before it, so parameter order matters.
 * ReversedPeriod and UnchosenRecord check finished values and return a message for the first one
 * that fails. Moments are doubles counting days, with the time of day as the fraction.
 */
#include "ReportParameters.h"

#include "Field.h"
#include "MemData.h"
#include "Packer.h"
#include "WallClock.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// Panels 25 high at a step of 26 leave one pixel between rows: the tops are 30, 56, 82.
constexpr int PanelHeight = 25;
constexpr int RowStep = 26;
constexpr int FirstRowTop = 30;

const QString DateForm = QStringLiteral("dd.MM.yyyy");
const QString TimeForm = QStringLiteral("HH:mm:ss");

// A query's date columns come as dates, its numbers as numbers.
double Number(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.typeId() == QMetaType::QDateTime)
        return DaysFromDateTime(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return QDateToDateTime(value.toDate());
    return value.toDouble();
}

// The day of a moment, and its time of day.
double DayOf(double moment)
{
    // floor rather than truncation keeps the time part from going negative: -1.25 splits into day
    // -2 and time 0.75, which still add up.
    return std::floor(moment);
}
double TimeOf(double moment)
{
    return moment - std::floor(moment);
}

std::optional<double> ReadNumberText(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A remembered date in its fixed form, with or without a time; 0 when it
// does not read as one.
double ReadDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The whole text has to match a form, so a date with a time fails the first one and is tried
    // against the next two.
    for (const QString &form : {DateForm, DateForm + u' ' + TimeForm, DateForm + QStringLiteral(" HH:mm")}) {
        const QDateTime moment = WallDateTimeFromString(trimmed, form);
        if (moment.isValid())
            return DaysFromDateTime(moment);
    }
    return 0;
}

// Gives the time as a fraction of a day: "18:00" is 64800000 / 86400000 = 0.75. Text that is no
// time gives 0, the same as midnight.
double ReadTimeText(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QString &form : {TimeForm, QStringLiteral("HH:mm")}) {
        const QTime time = QTime::fromString(trimmed, form);
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    return 0;
}

// The full dates and times a caller's value must be to take the date keys:
// "12.5" is a number, not the 12th of May.
std::optional<double> ReadGivenMoment(const QString &text)
{
    static const QRegularExpression date(
        QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression time(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    const QString trimmed = text.trimmed();
    if (const auto m = date.match(trimmed); m.hasMatch()) {
        const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        // Groups that took no part in the match are empty and convert to 0. "05.03.2024" therefore
        // means midnight, and "05.03.2024 18:30" means 18:30:00.
        const QTime clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // Text of the right shape can still be no date, such as "31.02.2024"; the caller then
        // keeps it as plain text.
        if (!day.isValid() || !clock.isValid())
            return std::nullopt;
        return DaysFromDateTime(QDateTime(day, clock, Qt::UTC));
    }
    if (const auto m = time.match(trimmed); m.hasMatch()) {
        const QTime clock(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!clock.isValid())
            return std::nullopt;
        // A time alone has day 0, so the result is below 1.
        return clock.msecsSinceStartOfDay() / 86400000.0;
    }
    return std::nullopt;
}

// Reads the remembered values of one row by its kinds.
struct TSavedReader {
    // Both members are references, so the reader must not outlive the saved values or the
    // parameter it was made from.
    const TSavedValues &Saved;
    const QString &Name;

    std::optional<QString> Text(const QString &suffix = {}) const { return Saved.Get(Name + suffix); }
    // A number that is missing, unreadable or -1 counts as nothing saved.
    std::optional<double> Key(const QString &suffix = {}) const
    {
        const auto text = Text(suffix);
        const auto value = text ? ReadNumberText(*text) : std::nullopt;
        return value && *value != -1.0 ? value : std::nullopt;
    }
    // A whole number, as the integer rows keep it: "12.5" is none.
    std::optional<int> Integer() const
    {
        const auto text = Text();
        bool ok = false;
        const int value = text ? text->trimmed().toInt(&ok) : 0;
        return ok && value != -1 ? std::optional<int>(value) : std::nullopt;
    }
    double Date(const QString &suffix = {}) const
    {
        // Zero stands for a missing or unreadable date; PlanParameterRows replaces it with today.
        const auto text = Text(suffix);
        return text ? ReadDateText(*text) : 0;
    }
    double Time(const QString &suffix = {}) const
    {
        const auto text = Text(suffix);
        return text ? ReadTimeText(*text) : 0;
    }
};

// Gives the width a row's editors are counted with when the body's minimum width is worked out.
// The controls' real widths are set later by TRowBuilder. Type 4 and 5 rows add w, the width of
// the label between their two ends, and types without a case, 13 among them, count as wide as
// their caption.
int EditorExtent(int type, int w, int captionWidth)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        return 77;
    case 3:
        return 123;
    case 4:
        return w + 169;
    case 5:
        return w + 261;
    case 6:
    case 8:
    case 12:
        return 120;
    case 7:
        return 23;
    default:
        return captionWidth;
    }
}

// Builds the controls of one row left to right.
class TRowBuilder {
public:
    // Five is what a period with times needs: two dates, two times and the label between. A sixth
    // control could make the vector reallocate and leave the references returned by Add dangling.
    TRowBuilder(TParameterRowPlan &row, const TParameterFormMetrics &metrics, int left, int w)
        : FRow(row), FMetrics(metrics), FLeft(left), FW(w)
    {
        // Callers hold on to the controls they add while adding the next.
        FRow.Controls.reserve(5);
    }

    // Appends a control to the right of the last one and returns a reference to it. The row's
    // panel must already have its final width, because a control without a width of its own is
    // stretched to it.
    TPlannedControl &Add(TParameterControlKind kind, const QString &prefix, int width = 0)
    {
        const int height =
            kind == TParameterControlKind::CheckBox ? FMetrics.CheckBoxHeight : FMetrics.EditHeight;
        int left = FLeft;
        // After a date at 120 that is 90 wide, a time editor goes to 120 + 90 - 3 = 207,
        // overlapping it slightly, and anything else to 220. left() + width() is used because
        // QRect::right() is one pixel less.
        if (!FRow.Controls.empty()) {
            const TPlannedControl &previous = FRow.Controls.back();
            if (kind == TParameterControlKind::TimeEdit && previous.Kind == TParameterControlKind::DateEdit)
                left = previous.Geometry.left() + previous.Geometry.width() - 3;
            else
                left = previous.Geometry.left() + previous.Geometry.width() + 10;
        }
        // In a panel 400 wide an editor at 160 gets 400 - 160 - 10 = 230.
        if (width <= 0)
            width = FRow.PanelGeometry.width() - left - 10;
        // Integer halves centre the control: an editor 21 high gets 12 - 10 = 2.
        const int top = PanelHeight / 2 - height / 2;
        FRow.Controls.push_back(
            {kind, prefix + FRow.Parameter.Name, QRect(left, top, width, height), {}, {}, false});
        return FRow.Controls.back();
    }
    // Needs a control already in the row, since back() on an empty vector is undefined.
    void AddLabel()
    {
        const int left = FRow.Controls.back().Geometry.left() + FRow.Controls.back().Geometry.width() + 10;
        const int top = PanelHeight / 2 - FMetrics.LabelHeight / 2 - 2;
        FRow.Controls.push_back({TParameterControlKind::Label,
                                 QString(),
                                 QRect(left, top, FW, FMetrics.LabelHeight),
                                 {},
                                 {},
                                 false});
    }

private:
    TParameterRowPlan &FRow;
    const TParameterFormMetrics &FMetrics;
    int FLeft;
    int FW;
};

// Each letter is a flag found anywhere in the format, in upper case only: "UE" means capitals and
// the English layout. With both E and R present, E wins.
void ApplyTextFormat(TParameterRowPlan &row)
{
    const QString &format = row.Parameter.FieldFormat;
    row.UpperCase = format.contains(u'U');
    if (format.contains(u'E'))
        row.Layout = TLayoutRequest::English;
    else if (format.contains(u'R'))
        row.Layout = TLayoutRequest::Russian;
}

// A missing answer or a column past its end gives an invalid variant, which Number reads as 0 and
// toString as empty text. Callers can therefore ask for more columns than the query returned.
QVariant Column(const std::optional<QVariantList> &columns, int k)
{
    return columns && k < columns->size() ? columns->at(k) : QVariant();
}

} // namespace

// ---- values ----

void PackParameterValues(TPacker &packer, ParameterValues values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ParameterValue &value = values[i];
        // The value's position numbers its entries from 0: a period in second place is sent as
        // Parameter1, Parameter1Type, Parameter1ParameterID, Parameter1Beg and Parameter1End.
        const QString key = QStringLiteral("Parameter") + QString::number(i);
        packer.AddString(key, value.ParameterName);
        packer.AddInteger(key + QStringLiteral("Type"), value.ParameterType);
        packer.AddDouble(key + QStringLiteral("ParameterID"), value.ParameterID);
        const QString beg = key + QStringLiteral("Beg");
        // The parameter's type decides the entry's data type, not what the variant holds. A type
        // without a case is sent with its name, type and ID but no Beg entry.
        switch (value.ParameterType) {
        case 0:
            packer.AddInteger(beg, static_cast<int>(Number(value.Value)));
            break;
        case 1:
        case 8:
        case 12:
        case 13:
            packer.AddDouble(beg, Number(value.Value));
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            packer.AddDateTime(beg, Number(value.Value));
            break;
        case 6:
            packer.AddString(beg, value.Value.isValid() ? value.Value.toString() : QString());
            break;
        case 7:
            // Exactly 1 counts as checked; 2 is sent as 0.
            packer.AddInteger(beg, Number(value.Value) == 1 ? 1 : 0);
            break;
        default:
            break;
        }
        // Only periods send their second value. Lookups and pick rows keep the shown text there,
        // and it stays on this side.
        if (value.ParameterType == 4 || value.ParameterType == 5)
            packer.AddDateTime(key + QStringLiteral("End"), Number(value.SecondValue));
    }
}

// Keeps the table's row order, which becomes the order of the panels, of the lookups' earlier
// values and of the packet's numbering.
std::vector<TTemplateParameter> ReadTemplateParameters(TdxMemData &parameters)
{
    std::vector<TTemplateParameter> rows;
    TKeptPlace place(parameters);
    for (parameters.First(); !parameters.Eof(); parameters.Next()) {
        const auto text = [&](const char16_t *name) { return parameters.FieldByName(name).AsString(); };
        const auto number = [&](const char16_t *name) { return parameters.FieldByName(name).AsFloat(); };
        TTemplateParameter row;
        row.ParameterID = number(u"Parameter_ID");
        row.Caption = text(u"Parameter_Caption");
        row.Name = text(u"Parameter_Name");
        row.Type = parameters.FieldByName(u"Parameter_Type").AsInteger();
        row.Directory = text(u"Directory");
        row.SqlID = number(u"SQL_ID");
        row.SqlKeyField = text(u"SQL_Key_Field");
        row.SqlDisplayFields = text(u"SQL_Display_Fields");
        row.DefaultValue = text(u"Default_Value");
        row.FieldFormat = text(u"Field_Format");
        row.DontAskFromBrowser = parameters.FieldByName(u"Dont_Ask_From_Browser_Bool").AsInteger();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<QString> TSavedValues::Get(const QString &name) const
{
    // Only the asked name is lowered here, so the map's keys must already be in lower case to be
    // found.
    const auto it = FValues.find(name.toLower());
    return it == FValues.end() ? std::nullopt : std::optional<QString>(it->second);
}

QString SavedDateText(TDateTime value)
{
    // Writes the form that ReadDateText tries first, independent of the locale, and drops the time
    // of day.
    return DateTimeFromDays(value).date().toString(DateForm);
}
QString SavedTimeText(TDateTime value)
{
    // Whole seconds are kept; a fraction of a second is lost.
    return DateTimeFromDays(value).time().toString(TimeForm);
}

void StoreGivenParameterValues(const QString &xml, TSavedValues &values)
{
    QXmlStreamReader reader(xml);
    // Elements are collected first and stored only after the whole document has been read, so a
    // malformed one leaves the saved values as they were.
    std::vector<std::pair<QString, QString>> elements;
    if (reader.readNextStartElement()) {
        // Each child of the root is one value under its own name, whatever the root is called;
        // text inside nested elements is joined into it.
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString();
            elements.emplace_back(name, reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        // The rest of the document must be well-formed too.
        while (!reader.atEnd())
            reader.readNext();
    }
    if (reader.hasError())
        throw EGivenValuesError(
            QStringLiteral("Значения параметров не прочитаны: %1 (строка %2, позиция %3).")
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber())
                .toStdString());
    for (const auto &[name, text] : elements) {
        if (const auto moment = ReadGivenMoment(text)) {
            // For an element Start, "05.03.2024 18:30" stores Start_time as "18:30:00" and both
            // Start_date and Start as "05.03.2024". That serves a date row, which reads the bare
            // name, and a date-and-time row, which reads the two suffixes.
            values.Set(name + QStringLiteral("_time"), SavedTimeText(*moment));
            values.Set(name + QStringLiteral("_date"), SavedDateText(DayOf(*moment)));
            values.Set(name, SavedDateText(DayOf(*moment)));
        } else {
            values.Set(name, text);
            // Query lookups and pick rows accept a saved key only with a text beside it, so the
            // value is stored as its own text too.
            values.Set(name + QStringLiteral("_text"), text);
        }
    }
}

// ---- the plan ----

ParameterValues TParameterFormPlan::Values() const
{
    ParameterValues values;
    for (const TParameterRowPlan &row : Rows)
        values.push_back(row.Value);
    return values;
}

// Without a calling table nothing is skipped, not even a parameter marked not to be asked. A
// skipped parameter gets no row, and so no entry in the plan's Values().
bool SkipsParameter(const TTemplateParameter &parameter, const QString &callerTableName)
{
    if (callerTableName.isEmpty())
        return false;
    return ((parameter.Type == 8 || parameter.Type == 13) && parameter.Directory == callerTableName)
           || parameter.DontAskFromBrowser == 1;
}

TParameterFormPlan PlanParameterRows(const std::vector<TTemplateParameter> &parameters,
                                     const TParameterSources &sources, const TParameterFormMetrics &metrics)
{
    TParameterFormPlan plan;
    plan.BodyWidth = metrics.BodyWidth;
    plan.BodyHeight = metrics.BodyHeight;
    const int w = metrics.TextWidth(QStringLiteral("по"));

    // First pass: the rows and the widest caption and editor.
    int top = FirstRowTop;
    for (const TTemplateParameter &parameter : parameters) {
        if (SkipsParameter(parameter, sources.CallerTableName))
            continue;
        TParameterRowPlan row;
        row.Parameter = parameter;
        const int captionWidth = metrics.TextWidth(parameter.Caption);
        plan.CaptionWidth = std::max(plan.CaptionWidth, captionWidth);
        row.PanelName = QStringLiteral("this_pnl_Pimko_") + parameter.Name;
        // This width is provisional, since later rows may still widen the body; the second pass
        // sets the final one.
        row.PanelGeometry = QRect(0, top, plan.BodyWidth, PanelHeight);
        row.LabelGeometry =
            QRect(10, PanelHeight / 2 - metrics.LabelHeight / 2 - 2, captionWidth, metrics.LabelHeight);
        plan.EditorExtent = std::max(plan.EditorExtent, EditorExtent(parameter.Type, w, captionWidth));
        top += RowStep;
        if (plan.BodyHeight < metrics.ButtonsHeight + top)
            plan.BodyHeight = top;
        // The widest caption and the widest editor may come from different rows, because all
        // editors start in one column: 140 + 120 + 30 makes the body at least 290 wide.
        if (plan.BodyWidth < plan.CaptionWidth + plan.EditorExtent + 30)
            plan.BodyWidth = plan.CaptionWidth + plan.EditorExtent + 30;
        plan.Rows.push_back(std::move(row));
    }

    // Second pass: editors, starting values and the values so far.
    ParameterValues before;
    const bool hasKeys = !sources.RecordKeys.isEmpty();
    for (TParameterRowPlan &row : plan.Rows) {
        const TTemplateParameter &p = row.Parameter;
        std::optional<QVariantList> query;
        // A default query that gives no answer leaves this empty, and the row falls back to its
        // saved values.
        if (!p.DefaultValue.trimmed().isEmpty() && sources.QueryDefault)
            query = sources.QueryDefault(p.DefaultValue);
        row.HasQueryDefault = query.has_value();
        // Must come before the builder adds controls, as stretched editors take their width from
        // the panel.
        row.PanelGeometry.setWidth(plan.BodyWidth);
        // Both values start out invalid, which means no value yet and differs from a zero put in
        // on purpose.
        row.Value = {p.ParameterID, p.Name, p.Type, {}, {}};
        const TSavedReader saved{sources.Saved, p.Name};
        const double today = DayOf(sources.Today);
        const auto dateOr = [&](double value) { return value == 0 ? today : value; };
        // With a widest caption of 140, editors start at 160 and check boxes at 157.
        TRowBuilder build(row, metrics, plan.CaptionWidth + (p.Type == 7 ? 17 : 20), w);
        const auto findInList = [&](double key) {
            return sources.FindListKey ? sources.FindListKey(p, before, key) : std::nullopt;
        };

        switch (p.Type) {
        case 0:
        case 1: {
            TPlannedControl &edit =
                p.Type == 0 ? build.Add(TParameterControlKind::SpinEdit, "this_sedt_Pimko_", 110)
                            : build.Add(TParameterControlKind::CurrencyEdit, "this_cedt_Pimko_", 77);
            if (p.Type == 1)
                row.DisplayFormat = QStringLiteral("0.################;-0.################");
            if (!p.FieldFormat.isEmpty())
                row.DisplayFormat = p.FieldFormat;
            std::optional<double> start;
            // The query's answer wins over the saved value even when its column is empty and reads
            // as 0. A saved "12.5" is taken by a type 1 row and ignored by a type 0 row, whose
            // reader accepts whole numbers only.
            if (query)
                start = Number(Column(query, 0));
            else if (p.Type == 0)
                start = saved.Integer();
            else
                start = saved.Key();
            // Without a start the editor stays empty and the value invalid, which
            // PackParameterValues sends as 0.
            if (start) {
                edit.Start = p.Type == 0 ? QVariant(static_cast<int>(*start)) : QVariant(*start);
                row.Value.Value = edit.Start;
            }
            break;
        }
        case 2: {
            TPlannedControl &edit =
                build.Add(TParameterControlKind::DateEdit, "this_dedt_Pimko_", metrics.DateWidth);
            // Only a saved date falls back to today when it is 0; the query's answer is taken as
            // it comes.
            edit.Start = query ? Number(Column(query, 0)) : dateOr(saved.Date());
            row.Value.Value = edit.Start;
            break;
        }
        case 3: {
            TPlannedControl &date =
                build.Add(TParameterControlKind::DateEdit, "this_dedt_Pimko_", metrics.DateWidth);
            TPlannedControl &time =
                build.Add(TParameterControlKind::TimeEdit, "this_tedt_Pimko_", metrics.TimeWidth);
            const double moment = Number(Column(query, 0));
            date.Start = query ? DayOf(moment) : dateOr(saved.Date(QStringLiteral("_date")));
            time.Start = query ? TimeOf(moment) : saved.Time(QStringLiteral("_time"));
            // Day and time add up to one moment: day 45000 and 18:00 make 45000.75.
            row.Value.Value = date.Start.toDouble() + time.Start.toDouble();
            break;
        }
        case 4: {
            TPlannedControl &beg =
                build.Add(TParameterControlKind::DateEdit, "this_dedt_beg_Pimko_", metrics.DateWidth);
            build.AddLabel();
            TPlannedControl &end =
                build.Add(TParameterControlKind::DateEdit, "this_dedt_end_Pimko_", metrics.DateWidth);
            beg.Start = query ? Number(Column(query, 0)) : dateOr(saved.Date(QStringLiteral("_beg")));
            end.Start = query ? Number(Column(query, 1)) : dateOr(saved.Date(QStringLiteral("_end")));
            row.Value.Value = beg.Start;
            row.Value.SecondValue = end.Start;
            break;
        }
        case 5: {
            TPlannedControl &begDate =
                build.Add(TParameterControlKind::DateEdit, "this_dedt_beg_Pimko_", metrics.DateWidth);
            TPlannedControl &begTime =
                build.Add(TParameterControlKind::TimeEdit, "this_tedt_beg_Pimko_", metrics.TimeWidth);
            build.AddLabel();
            TPlannedControl &endDate =
                build.Add(TParameterControlKind::DateEdit, "this_dedt_end_Pimko_", metrics.DateWidth);
            TPlannedControl &endTime =
                build.Add(TParameterControlKind::TimeEdit, "this_tedt_end_Pimko_", metrics.TimeWidth);
            // The answer has a column for each editor: start date, start time, end date, end time.
            // Only the matching part of each is used, so a time within the first column is
            // dropped.
            if (query) {
                begDate.Start = DayOf(Number(Column(query, 0)));
                begTime.Start = TimeOf(Number(Column(query, 1)));
                endDate.Start = DayOf(Number(Column(query, 2)));
                endTime.Start = TimeOf(Number(Column(query, 3)));
            } else {
                begDate.Start = dateOr(saved.Date(QStringLiteral("_date_beg")));
                begTime.Start = saved.Time(QStringLiteral("_time_beg"));
                endDate.Start = dateOr(saved.Date(QStringLiteral("_date_end")));
                endTime.Start = saved.Time(QStringLiteral("_time_end"));
            }
            row.Value.Value = begDate.Start.toDouble() + begTime.Start.toDouble();
            row.Value.SecondValue = endDate.Start.toDouble() + endTime.Start.toDouble();
            break;
        }
        case 6: {
            TPlannedControl &edit = build.Add(TParameterControlKind::TextEdit, "this_edt_Pimko_");
            ApplyTextFormat(row);
            // The start is set even when nothing was saved, so a text row's value is valid from
            // the beginning, if only as empty text.
            edit.Start = query ? Column(query, 0).toString() : saved.Text().value_or(QString());
            row.Value.Value = edit.Start;
            break;
        }
        case 7: {
            TPlannedControl &box = build.Add(TParameterControlKind::CheckBox, "this_chedt_Pimko_", 23);
            bool checked = false;
            if (query)
                checked = Number(Column(query, 0)) == 1;
            else if (const auto value = saved.Integer())
                checked = *value == 1;
            box.Start = checked;
            // The editor gets a bool, while the value is kept as 1 or 0, the form the packer
            // compares.
            row.Value.Value = checked ? 1 : 0;
            break;
        }
        case 8:
        case 12: {
            const bool reference = p.Type == 8;
            TPlannedControl &lookup = build.Add(reference ? TParameterControlKind::ReferenceLookup
                                                          : TParameterControlKind::QueryLookup,
                                                "this_ledt_Pimko_");
            ApplyTextFormat(row);
            const QString queryText = !reference && sources.QueryText ? sources.QueryText(p) : QString();
            // A colon in the SQL marks a query that names other parameters.
            // TParameterLookups::Fetch makes the same test to decide whether to send the earlier
            // values along.
            row.DependentLookup = !reference && queryText.contains(u':');
            // A key put in holds only when the list has it: a query default
            // then leaves the editor without a key, a remembered or record
            // key is not put in at all.
            const auto putKey = [&](double key) {
                const auto text = findInList(key);
                if (text) {
                    lookup.Start = key;
                    // A row without display text shows its key instead. Fifteen digits keep a long
                    // key readable: 1234567 stays "1234567", where the default six would give
                    // "1.23457e+06".
                    lookup.Text = text->isEmpty() ? QString::number(key, 'g', 15) : *text;
                }
                return text.has_value();
            };
            const auto assign = [&] {
                // No key is stored as a valid 0.0 with empty text rather than left invalid, and
                // UnchosenRecord relies on that difference.
                row.Value.Value = lookup.Start.isValid() ? lookup.Start.toDouble() : 0.0;
                row.Value.SecondValue = lookup.Start.isValid() ? lookup.Text : QString();
            };
            if (query) {
                // For a query lookup, text in the answer's second column replaces the list's own,
                // but only when the list had the key.
                putKey(Number(Column(query, 0)));
                if (reference)
                    assign();
                else if (lookup.Start.isValid() && !Column(query, 1).toString().isEmpty())
                    lookup.Text = Column(query, 1).toString();
            } else {
                const auto key = saved.Key();
                const bool textSaved = !saved.Text(QStringLiteral("_text")).value_or(QString()).isEmpty();
                // A book needs only the saved key, since its list supplies the text; a query
                // lookup also needs a saved text.
                if (key && (reference || textSaved) && putKey(*key))
                    assign();
                const QString &caller = sources.CallerTableName;
                // Runs after the saved key, so a record key found in the list replaces it. The
                // query must mention the calling table, in any letter case and past its first
                // character, and of several record keys only the first is used.
                if (!reference && hasKeys && !caller.isEmpty()
                    && queryText.indexOf(caller, 0, Qt::CaseInsensitive) > 0) {
                    // The record's key goes in whatever the list holds.
                    putKey(ReadNumberText(sources.RecordKeys.first()).value_or(0));
                    assign();
                }
            }
            break;
        }
        case 13: {
            TPlannedControl &pick = build.Add(TParameterControlKind::PickEdit, "this_bedt_Pimko_");
            ApplyTextFormat(row);
            if (hasKeys && p.Directory == sources.CallerTableName) {
                pick.Start = ReadNumberText(sources.RecordKeys.first()).value_or(0);
                pick.ReadOnly = true;
            }
            std::optional<double> key;
            QString text;
            if (query) {
                key = Number(Column(query, 0));
                text = Column(query, 1).toString();
            } else {
                key = saved.Key();
                text = saved.Text(QStringLiteral("_text")).value_or(QString());
                // No list is searched for a pick row, so a saved key without its text would have
                // nothing to show and is dropped.
                if (text.isEmpty())
                    key.reset();
            }
            if (key) {
                pick.Start = *key;
                pick.Text = text;
                pick.ReadOnly = true;
                row.Value.Value = *key;
                row.Value.SecondValue = text;
            }
            break;
        }
        default:
            break;
        }
        // Added only after the row is finished, so a lookup sees the values of earlier rows and
        // never its own.
        before.push_back(row.Value);
    }
    return plan;
}

std::optional<TReversedPeriod> ReversedPeriod(const ParameterValues &values,
                                              const std::vector<TTemplateParameter> &parameters)
{
    for (const ParameterValue &value : values) {
        // A period with either end missing is not judged.
        if ((value.ParameterType != 4 && value.ParameterType != 5) || !value.Value.isValid()
            || !value.SecondValue.isValid() || value.Value.isNull() || value.SecondValue.isNull())
            continue;
        const double start = value.Value.toDouble();
        const double end = value.SecondValue.toDouble();
        // Equal ends pass, so a period of a single day is accepted.
        if (start <= end)
            continue;
        // The parameter's name stands in when no parameter with this ID has a caption.
        QString caption = value.ParameterName;
        for (const TTemplateParameter &parameter : parameters)
            if (parameter.ParameterID == value.ParameterID && !parameter.Caption.isEmpty())
                caption = parameter.Caption;
        // A period of dates runs to the end of its last day: its own end date
        // is the day the person typed.
        const auto shown = [&](double day) {
            // A type 5 period shows its times as well: 45000.75 appears as that day's date
            // followed by 18:00:00.
            return value.ParameterType == 4
                       ? SavedDateText(std::floor(day))
                       : SavedDateText(std::floor(day)) + u' ' + SavedTimeText(day - std::floor(day));
        };
        return TReversedPeriod{value.ParameterName,
                               QStringLiteral("Период \"%1\" задан неверно: начало (%2) позже конца (%3).\n"
                                              "Исправьте период: отчет за него был бы пустым.")
                                   .arg(caption, shown(start), shown(end))};
    }
    return std::nullopt;
}

std::optional<TReversedPeriod> UnchosenRecord(const ParameterValues &values,
                                              const std::vector<TTemplateParameter> &parameters)
{
    // Only a template of one record asks: the record is all it asks for,
    // beside the file's format. Among other choices an empty record runs as
    // zero, as the template's own SQL reads it.
    const auto asked =
        std::count_if(parameters.begin(), parameters.end(), [](const TTemplateParameter &each) {
            return each.Name.compare(QLatin1String("Report_Export_Format"), Qt::CaseInsensitive) != 0;
        });
    // A record beside Report_Export_Format counts as one and is checked; a record beside a period
    // counts as two and is let through.
    if (asked != 1)
        return std::nullopt;
    for (const ParameterValue &value : values) {
        if (value.ParameterType != 8 && value.ParameterType != 13)
            continue;
        const auto parameter = std::find_if(parameters.begin(), parameters.end(), [&](const auto &each) {
            return each.ParameterID == value.ParameterID;
        });
        // Only a record marked not to be asked when the report is called from a table is required
        // here.
        if (parameter == parameters.end() || parameter->DontAskFromBrowser != 1)
            continue;
        // A value the run fills in itself (the caller's record) is not the
        // person's to choose.
        if (!value.Value.isValid())
            continue;
        // Null and zero both mean that nothing was chosen.
        if (!value.Value.isNull() && value.Value.toDouble() != 0)
            continue;
        const QString caption = parameter->Caption.isEmpty() ? value.ParameterName : parameter->Caption;
        // The result type is shared with ReversedPeriod: it carries the parameter's name and the
        // message to show, though no period is involved.
        return TReversedPeriod{value.ParameterName,
                               QStringLiteral("Выберите значение \"%1\": отчет составляется для него, "
                                              "без него он был бы пустым.")
                                   .arg(caption)};
    }
    return std::nullopt;
}

} // namespace vorn
