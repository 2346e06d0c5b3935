// The parameter form's row plan by type and value source, the skip rules,
// the packing of values and the caller's given values.
#include "ReportParameters.h"

#include "CaseNames.h"
#include "DateTime.h"
#include "Packer.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace vorn {
using test::CaseName;
namespace {

// Computed when asked: the day count's origin is itself set up at start-up.
TDateTime Today()
{
    // The half past nine matters: rows without a value must start at 00:00 of this day, so the
    // cases show that the plan drops the time of Today.
    return EncodeDateTime(2026, 12, 14, 9, 30);
}

// Days are counted from 30.12.1899 with the time of day as the fraction, so 46000.75 reads
// 09.12.2025 18:00.
QString Moment(double days, const char *form)
{
    return DateTimeFromDays(days).toString(QString::fromLatin1(form));
}

// One row as a person would read it: each control with what it starts with
// (its shown text in quotes, "ro" when read-only), then the value the run
// and the lookups get ("-" unassigned).
QString Describe(const TParameterRowPlan &row)
{
    // Types 2 to 5 hold moments as day counts, so their values are printed as dates whatever
    // number the variant holds. Strings get quotes, which keeps an assigned empty text ('') apart
    // from an unassigned value (-) and the text '10' apart from the number 10.
    const auto value = [&](const QVariant &v) -> QString {
        if (!v.isValid())
            return QStringLiteral("-");
        if (row.Parameter.Type >= 2 && row.Parameter.Type <= 5)
            return Moment(v.toDouble(), "dd.MM.yyyy HH:mm");
        if (v.typeId() == QMetaType::QString)
            return u'\'' + v.toString() + u'\'';
        return v.toString();
    };
    QStringList parts;
    for (const TPlannedControl &control : row.Controls) {
        // Labels are passed over, so a row with nothing else leaves the left side empty and reads
        // " -> -", as the cases of types 9 to 11 expect, leading space included.
        if (control.Kind == TParameterControlKind::Label)
            continue;
        QString start;
        // Both editors start from a day count and each shows just its own half. Seconds are not
        // printed, so a saved 10:20:30 reads tedt=10:20 here.
        if (control.Kind == TParameterControlKind::DateEdit)
            start = Moment(control.Start.toDouble(), "dd.MM.yyyy");
        else if (control.Kind == TParameterControlKind::TimeEdit)
            start = Moment(control.Start.toDouble(), "HH:mm");
        else if (control.Start.isValid())
            start = control.Start.toString();
        if (!control.Text.isEmpty())
            start += QStringLiteral(" '") + control.Text + u'\'';
        if (control.ReadOnly)
            start += QStringLiteral(" ro");
        // The name is split at underscores and the part after the first one is kept, the place
        // that pnl has in this_pnl_Pimko_P. The expected texts therefore hold sedt, dedt or ledt
        // without the parameter's name.
        parts << control.Name.section(u'_', 1, 1) + u'=' + start;
    }
    QString text = parts.join(u' ') + QStringLiteral(" -> ") + value(row.Value.Value);
    if (row.Value.SecondValue.isValid())
        text += u' ' + value(row.Value.SecondValue);
    return text;
}

// Where the starting value comes from; each case uses one source. Query and Key have fields of
// their own in TParameterSources, while Saved and Caller both end in its Saved values, the latter
// by way of StoreGivenParameterValues.
enum class TSource { Query, Saved, Caller, Key, None };

struct TPlanCase {
    const char *Title;
    int Type;
    TSource Source;
    // Query: columns separated by "|"; Saved: "name=value" pairs separated
    // by "|"; Caller: the XML text; Key: the first record key.
    const char *Input;
    const char *Expected;
    // Where this text names the caller's table decides the Key cases: the default names BRANCHES
    // after its start and the record key 20 is taken, while "BRANCHES b join x" starts with it and
    // the row stays empty.
    const char *QueryText = "select BRANCH_ID, NAME from BRANCHES";
};

void PrintTo(const TPlanCase &c, std::ostream *os)
{
    *os << c.Title;
}

class RowPlanTest : public testing::TestWithParam<TPlanCase> {
protected:
    // The list every lookup offers: two named rows and one without a text.
    static std::optional<QString> FindListKey(const TTemplateParameter &, const ParameterValues &, double key)
    {
        static const std::map<double, QString> list{
            {10, QStringLiteral("Центральный")}, {20, QStringLiteral("Северный")}, {30, QString()}};
        const auto it = list.find(key);
        // An empty optional means not listed, and the row drops the key, as for 99. An optional
        // holding an empty text means listed without a name, and the row shows the key itself: 30
        // '30'.
        return it == list.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};

TEST_P(RowPlanTest, StartsTheRowFromItsSource)
{
    const TPlanCase &c = GetParam();
    TTemplateParameter parameter;
    parameter.ParameterID = 1;
    parameter.Caption = QStringLiteral("Параметр");
    parameter.Name = QStringLiteral("P");
    parameter.Type = c.Type;
    parameter.Directory = QStringLiteral("CURRENCIES");
    TParameterSources sources;
    sources.Today = Today();
    sources.FindListKey = &RowPlanTest::FindListKey;
    sources.QueryText = [&](const TTemplateParameter &) { return QString::fromUtf8(c.QueryText); };
    const QString input = QString::fromUtf8(c.Input);
    switch (c.Source) {
    case TSource::Query:
        parameter.DefaultValue = QStringLiteral("select default");
        sources.QueryDefault = [&](const QString &sql) -> std::optional<QVariantList> {
            EXPECT_EQ(sql, "select default");
            QVariantList columns;
            for (const QString &column : input.split(u'|'))
                columns << (column.toDouble() != 0 || column == u"0" ? QVariant(column.toDouble())
                                                                     : QVariant(column));
            return columns;
        };
        break;
    case TSource::Saved:
        // Only the first = splits a pair; the second section runs to the end, so "P=" saves an
        // empty text, which counts as a value. SkipEmptyParts keeps an empty input from saving a
        // nameless key.
        for (const QString &pair : input.split(u'|', Qt::SkipEmptyParts))
            sources.Saved.Set(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        break;
    case TSource::Caller:
        // The given values are written into Saved before planning, so the plan reads them by the
        // same path as values saved by an earlier run.
        StoreGivenParameterValues(input, sources.Saved);
        break;
    case TSource::Key:
        sources.RecordKeys = {input};
        sources.CallerTableName = QStringLiteral("BRANCHES");
        break;
    case TSource::None:
        break;
    }
    TParameterFormMetrics metrics;
    // Seven units for each character take the place of real font measurement, so the widths are
    // the same on every machine.
    metrics.TextWidth = [](const QString &text) { return static_cast<int>(text.size()) * 7; };
    const TParameterFormPlan plan = PlanParameterRows({parameter}, sources, metrics);
    ASSERT_EQ(plan.Rows.size(), 1u);
    EXPECT_EQ(Describe(plan.Rows[0]).toStdString(), c.Expected);
    EXPECT_EQ(plan.Rows[0].PanelName, "this_pnl_Pimko_P");
}

// A saved value its type cannot read counts as none: an integer saved as 12.5 starts empty, and an
// unreadable date starts as today. Dates, flags and plain texts without a value still give one
// (today, 0, ''), while numbers and keys stay unassigned. A type 12 or 13 key needs its _text
// entry saved beside it, yet type 12 shows the list's text, 'Центральный' for a saved 'Центр'. A
// type 12 query default fills the control but leaves the value unassigned.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowPlanTest,
    testing::Values(
        TPlanCase{"integer from a query", 0, TSource::Query, "5", "sedt=5 -> 5"},
        TPlanCase{"integer saved", 0, TSource::Saved, "p=7", "sedt=7 -> 7"},
        TPlanCase{"integer saved as -1 is nothing", 0, TSource::Saved, "P=-1", "sedt= -> -"},
        TPlanCase{"integer saved as a fraction is nothing", 0, TSource::Saved, "P=12.5", "sedt= -> -"},
        TPlanCase{"integer given", 0, TSource::Caller, "<v><P>42</P></v>", "sedt=42 -> 42"},
        TPlanCase{"integer without a value", 0, TSource::None, "", "sedt= -> -"},
        TPlanCase{"fraction from a query", 1, TSource::Query, "2.25", "cedt=2.25 -> 2.25"},
        TPlanCase{"fraction saved", 1, TSource::Saved, "P=3.5", "cedt=3.5 -> 3.5"},
        TPlanCase{"given 12.5 stays a number", 1, TSource::Caller, "<v><P>12.5</P></v>", "cedt=12.5 -> 12.5"},
        TPlanCase{"fraction saved as text is nothing", 1, TSource::Saved, "P=abc", "cedt= -> -"},
        TPlanCase{"fraction without a value", 1, TSource::None, "", "cedt= -> -"},
        TPlanCase{"date from a query", 2, TSource::Query, "46000", "dedt=09.12.2025 -> 09.12.2025 00:00"},
        TPlanCase{"date saved", 2, TSource::Saved, "P=01.02.2025", "dedt=01.02.2025 -> 01.02.2025 00:00"},
        TPlanCase{"date given", 2, TSource::Caller, "<v><P>03.04.2025</P></v>",
                  "dedt=03.04.2025 -> 03.04.2025 00:00"},
        TPlanCase{"date saved unreadably is today", 2, TSource::Saved, "P=2025-01-02",
                  "dedt=14.12.2026 -> 14.12.2026 00:00"},
        TPlanCase{"date without a value is today", 2, TSource::None, "",
                  "dedt=14.12.2026 -> 14.12.2026 00:00"},
        TPlanCase{"date and time from a query", 3, TSource::Query, "46000.75",
                  "dedt=09.12.2025 tedt=18:00 -> 09.12.2025 18:00"},
        TPlanCase{"date and time saved", 3, TSource::Saved, "P_date=01.02.2025|P_time=10:20:30",
                  "dedt=01.02.2025 tedt=10:20 -> 01.02.2025 10:20"},
        TPlanCase{"date and time given", 3, TSource::Caller, "<v><P>05.06.2025 07:08</P></v>",
                  "dedt=05.06.2025 tedt=07:08 -> 05.06.2025 07:08"},
        TPlanCase{"a given time alone keeps today", 3, TSource::Caller, "<v><P>07:08:09</P></v>",
                  "dedt=14.12.2026 tedt=07:08 -> 14.12.2026 07:08"},
        TPlanCase{"date and time without a value", 3, TSource::None, "",
                  "dedt=14.12.2026 tedt=00:00 -> 14.12.2026 00:00"},
        TPlanCase{"period from a query", 4, TSource::Query, "46000|46010",
                  "dedt=09.12.2025 dedt=19.12.2025 -> 09.12.2025 00:00 19.12.2025 00:00"},
        TPlanCase{"period saved", 4, TSource::Saved, "P_beg=01.01.2025|P_end=31.01.2025",
                  "dedt=01.01.2025 dedt=31.01.2025 -> 01.01.2025 00:00 31.01.2025 00:00"},
        TPlanCase{"period given", 4, TSource::Caller,
                  "<v><P_beg>01.03.2025</P_beg><P_end>02.03.2025</P_end></v>",
                  "dedt=01.03.2025 dedt=02.03.2025 -> 01.03.2025 00:00 02.03.2025 00:00"},
        TPlanCase{"period without a value", 4, TSource::None, "",
                  "dedt=14.12.2026 dedt=14.12.2026 -> 14.12.2026 00:00 14.12.2026 00:00"},
        TPlanCase{
            "timed period from a query", 5, TSource::Query, "46000|0.25|46001|0.5",
            "dedt=09.12.2025 tedt=06:00 dedt=10.12.2025 tedt=12:00 -> 09.12.2025 06:00 10.12.2025 12:00"},
        TPlanCase{
            "timed period saved comes back as saved", 5, TSource::Saved,
            "P_date_beg=01.01.2025|P_time_beg=08:15:00|P_date_end=02.01.2025|P_time_end=17:45:00",
            "dedt=01.01.2025 tedt=08:15 dedt=02.01.2025 tedt=17:45 -> 01.01.2025 08:15 02.01.2025 17:45"},
        TPlanCase{
            "timed period without a value", 5, TSource::None, "",
            "dedt=14.12.2026 tedt=00:00 dedt=14.12.2026 tedt=00:00 -> 14.12.2026 00:00 14.12.2026 00:00"},
        TPlanCase{"text from a query", 6, TSource::Query, "Алматы", "edt=Алматы -> 'Алматы'"},
        TPlanCase{"text saved empty is used", 6, TSource::Saved, "P=", "edt= -> ''"},
        TPlanCase{"text given", 6, TSource::Caller, "<v><P>Қазақстан</P></v>",
                  "edt=Қазақстан -> 'Қазақстан'"},
        TPlanCase{"text without a value", 6, TSource::None, "", "edt= -> ''"},
        TPlanCase{"flag from a query", 7, TSource::Query, "1", "chedt=true -> 1"},
        TPlanCase{"flag saved off", 7, TSource::Saved, "P=0", "chedt=false -> 0"},
        TPlanCase{"flag given", 7, TSource::Caller, "<v><P>1</P></v>", "chedt=true -> 1"},
        TPlanCase{"flag without a value", 7, TSource::None, "", "chedt=false -> 0"},
        TPlanCase{"book key from a query", 8, TSource::Query, "10",
                  "ledt=10 'Центральный' -> 10 'Центральный'"},
        TPlanCase{"book key from a query not listed", 8, TSource::Query, "99", "ledt= -> 0 ''"},
        TPlanCase{"book key saved", 8, TSource::Saved, "P=20", "ledt=20 'Северный' -> 20 'Северный'"},
        TPlanCase{"book key saved without a text shows the key", 8, TSource::Saved, "P=30",
                  "ledt=30 '30' -> 30 '30'"},
        TPlanCase{"book key saved no longer listed", 8, TSource::Saved, "P=99", "ledt= -> -"},
        TPlanCase{"book key given", 8, TSource::Caller, "<v><P>10</P></v>",
                  "ledt=10 'Центральный' -> 10 'Центральный'"},
        TPlanCase{"book without a value", 8, TSource::None, "", "ledt= -> -"},
        TPlanCase{"query key from a query default", 12, TSource::Query, "20|Север", "ledt=20 'Север' -> -"},
        TPlanCase{"query key saved with its text", 12, TSource::Saved, "P=10|P_text=Центр",
                  "ledt=10 'Центральный' -> 10 'Центральный'"},
        TPlanCase{"query key saved without its text", 12, TSource::Saved, "P=10", "ledt= -> -"},
        TPlanCase{"query key given", 12, TSource::Caller, "<v><P>20</P></v>",
                  "ledt=20 'Северный' -> 20 'Северный'"},
        TPlanCase{"query key from the record key", 12, TSource::Key, "20",
                  "ledt=20 'Северный' -> 20 'Северный'"},
        TPlanCase{"query starting with the table takes no record key", 12, TSource::Key, "20", "ledt= -> -",
                  "BRANCHES b join x"},
        TPlanCase{"query key without a value", 12, TSource::None, "", "ledt= -> -"},
        TPlanCase{"pick from a query", 13, TSource::Query, "7|Договор 7",
                  "bedt=7 'Договор 7' ro -> 7 'Договор 7'"},
        TPlanCase{"pick saved", 13, TSource::Saved, "P=5|P_text=Договор 5",
                  "bedt=5 'Договор 5' ro -> 5 'Договор 5'"},
        TPlanCase{"pick saved without a text", 13, TSource::Saved, "P=5", "bedt= -> -"},
        TPlanCase{"pick given", 13, TSource::Caller, "<v><P>8</P></v>", "bedt=8 '8' ro -> 8 '8'"},
        TPlanCase{"pick without a value", 13, TSource::None, "", "bedt= -> -"},
        TPlanCase{"type 9 shows its caption only", 9, TSource::Saved, "P=1", " -> -"},
        TPlanCase{"type 10 shows its caption only", 10, TSource::None, "", " -> -"},
        TPlanCase{"type 11 shows its caption only", 11, TSource::Query, "1", " -> -"}),
    [](const auto &info) { return CaseName(info.param.Title); });

// Types 8 and 13 are skipped when their directory is the caller's table, compared with case, since
// "clients" is kept for CLIENTS. Type 12 is kept even then. DontAskFromBrowser skips a row only
// when there is a caller's table: with an empty table name the same flag leaves the row in.
TEST(RowPlanSkipTest, StartedFromATableSkipsItsOwnBooksAndPicksAndTheNotAsked)
{
    const struct {
        int Type;
        const char *Directory;
        int DontAsk;
        const char *CallerTable;
        bool Skipped;
    } cases[] = {
        {8, "CLIENTS", 0, "CLIENTS", true},   {13, "CLIENTS", 0, "CLIENTS", true},
        {6, "", 1, "CLIENTS", true},          {8, "clients", 0, "CLIENTS", false},
        {12, "CLIENTS", 0, "CLIENTS", false}, {13, "CURRENCIES", 0, "CLIENTS", false},
        {8, "CLIENTS", 1, "", false},
    };
    for (const auto &c : cases) {
        TTemplateParameter p;
        p.Type = c.Type;
        p.Directory = QString::fromLatin1(c.Directory);
        p.DontAskFromBrowser = c.DontAsk;
        EXPECT_EQ(SkipsParameter(p, QString::fromLatin1(c.CallerTable)), c.Skipped)
            << "type " << c.Type << ' ' << c.Directory << " dont ask " << c.DontAsk << " from '"
            << c.CallerTable << '\'';
    }
}

TEST(RowPlanGeometryTest, LinesEditorsUpAfterTheWidestCaption)
{
    std::vector<TTemplateParameter> parameters(3);
    parameters[0].Name = QStringLiteral("A");
    parameters[0].Caption = QStringLiteral("Короткий");
    parameters[0].Type = 5;
    parameters[1].Name = QStringLiteral("B");
    parameters[1].Caption = QStringLiteral("Самый длинный заголовок");
    parameters[1].Type = 7;
    parameters[2].Name = QStringLiteral("C");
    parameters[2].Caption = QStringLiteral("Текст");
    parameters[2].Type = 6;
    TParameterFormMetrics metrics;
    metrics.TextWidth = [](const QString &text) { return static_cast<int>(text.size()) * 7; };
    const TParameterFormPlan plan = PlanParameterRows(parameters, {}, metrics);
    // The widest caption has 23 characters, so c is 161. w is 14, the width of the label between
    // the two ends of a period.
    const int c = 23 * 7, w = 2 * 7;
    EXPECT_EQ(plan.CaptionWidth, c);
    EXPECT_EQ(plan.EditorExtent, w + 261);
    // 161 + 14 + 261 + 30 makes 466. The text editor checked last fills what is left of it: 466
    // less 181 on the left and 10 on the right is 275, the same as EditorExtent.
    EXPECT_EQ(plan.BodyWidth, c + w + 261 + 30);
    // Rows are 26 apart, so the second panel, checked below, starts at 30 + 26 = 56, and three
    // rows make a height of 108.
    EXPECT_EQ(plan.BodyHeight, 30 + 3 * 26);
    ASSERT_EQ(plan.Rows.size(), 3u);
    const auto &period = plan.Rows[0].Controls;
    ASSERT_EQ(period.size(), 5u);
    // The controls of a timed period come in the order start date, start time, label, end date,
    // end time. With c at 161 their left edges are 181, 255, 315, 339 and 413.
    EXPECT_EQ(period[0].Geometry, QRect(c + 20, 2, 77, 21));
    EXPECT_EQ(period[1].Geometry, QRect(c + 20 + 74, 2, 50, 21));
    EXPECT_EQ(period[2].Geometry, QRect(c + 20 + 74 + 60, 4, w, 13));
    EXPECT_EQ(period[3].Geometry.left(), c + 20 + 74 + 60 + w + 10);
    EXPECT_EQ(period[4].Geometry.left(), period[3].Geometry.left() + 74); // right of the end date
    EXPECT_EQ(plan.Rows[1].Controls[0].Geometry, QRect(c + 17, 4, 23, 17));
    EXPECT_EQ(plan.Rows[1].PanelGeometry, QRect(0, 56, plan.BodyWidth, 25));
    EXPECT_EQ(plan.Rows[2].Controls[0].Geometry.width(), plan.BodyWidth - (c + 20) - 10);
}

// FieldFormat serves two purposes. For types 6, 8 and 13 its letters are flags: R asks for the
// Russian layout, RE for the English one, and a capital U, but not a small one, sets upper case.
// For types 0 and 1 it is the number format, and type 1 with an empty one gets a default with a
// section for positive and one for negative numbers. Type 2 takes nothing from it.
TEST(RowPlanFormatTest, FieldFormatLettersAreCaseSensitiveAndEnglishWins)
{
    const struct {
        int Type;
        const char *Format;
        TLayoutRequest Layout;
        bool UpperCase;
        const char *DisplayFormat;
    } cases[] = {
        {6, "RE", TLayoutRequest::English, false, ""},
        {8, "R", TLayoutRequest::Russian, false, ""},
        {6, "u", TLayoutRequest::None, false, ""},
        {13, "U", TLayoutRequest::None, true, ""},
        {1, "", TLayoutRequest::None, false, "0.################;-0.################"},
        {0, "#,##0", TLayoutRequest::None, false, "#,##0"},
        {2, "RE", TLayoutRequest::None, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " format " << c.Format);
        TTemplateParameter p;
        p.Name = QStringLiteral("F");
        p.Type = c.Type;
        p.FieldFormat = QString::fromLatin1(c.Format);
        TParameterFormMetrics metrics;
        metrics.TextWidth = [](const QString &text) { return static_cast<int>(text.size()); };
        // Taken by value: the plan is a temporary that is gone at the end of this statement, so a
        // reference to its row would dangle.
        const TParameterRowPlan row = PlanParameterRows({p}, {}, metrics).Rows.at(0);
        EXPECT_EQ(row.Layout, c.Layout);
        EXPECT_EQ(row.UpperCase, c.UpperCase);
        EXPECT_EQ(row.DisplayFormat, QString::fromLatin1(c.DisplayFormat));
    }
}

// Rows are planned in order, and each lookup is handed the values of the rows before it, so a
// query with :BRANCH_ID can be answered once the branch is known. With CONTRACT placed first, its
// lookup would have no branch to use.
TEST(RowPlanLookupTest, ADependentListIsAskedWithTheValuesBeforeIt)
{
    std::vector<TTemplateParameter> parameters(2);
    parameters[0].Name = QStringLiteral("BRANCH_ID");
    parameters[0].ParameterID = 1;
    parameters[0].Type = 8;
    parameters[1].Name = QStringLiteral("CONTRACT");
    parameters[1].ParameterID = 2;
    parameters[1].Type = 12;
    TParameterSources sources;
    sources.Saved.Set(QStringLiteral("BRANCH_ID"), QStringLiteral("20"));
    // The :BRANCH_ID in the second row's query names the first row's parameter, which makes that
    // lookup dependent. The first row has an empty query and stays independent.
    sources.QueryText = [](const TTemplateParameter &p) {
        return p.Type == 12 ? QStringLiteral("select x from y where b = :BRANCH_ID") : QString();
    };
    std::vector<std::size_t> seen;
    sources.FindListKey = [&](const TTemplateParameter &p, const ParameterValues &before,
                              double) -> std::optional<QString> {
        seen.push_back(before.size());
        if (p.Type == 12) {
            EXPECT_EQ(before.at(0).Value.toDouble(), 20.0);
        }
        return QStringLiteral("x");
    };
    sources.Saved.Set(QStringLiteral("CONTRACT"), QStringLiteral("1"));
    // Without the saved text a type 12 key is ignored and the row starts empty, as in the case
    // "query key saved without its text".
    sources.Saved.Set(QStringLiteral("CONTRACT_text"), QStringLiteral("x"));
    TParameterFormMetrics metrics;
    metrics.TextWidth = [](const QString &text) { return static_cast<int>(text.size()); };
    const TParameterFormPlan plan = PlanParameterRows(parameters, sources, metrics);
    // One lookup for each row, in row order: no values before the first, one before the second.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(plan.Rows[0].DependentLookup);
    EXPECT_TRUE(plan.Rows[1].DependentLookup);
}

// ---- packing ----

struct TPackCase {
    int Type;
    QVariant Value;
    // The end of a period for types 4 and 5, and the shown text for 8, 12 and 13. Only the
    // period's end is packed.
    QVariant SecondValue;
    const char *Expected; // the "Beg" and "End" entries as type=value
};

void PrintTo(const TPackCase &c, std::ostream *os)
{
    *os << "type " << c.Type << ' ' << c.Expected;
}

class PackParameterValuesTest : public testing::TestWithParam<TPackCase> {};

// Packs two parameters and reads back the second, which shows that the number in the entry names
// is the position in the list, counted from zero, and not the parameter's own ID, which is 3 here.
TEST_P(PackParameterValuesTest, WritesTheBegAndEndOfItsType)
{
    const TPackCase &c = GetParam();
    QByteArray text;
    TPacker packer(&text);
    // Type 10 takes a place in the numbering but writes no Beg, which the check of Parameter0Beg
    // confirms. Counting Beg entries would therefore give the wrong index.
    ParameterValue filler{9, QStringLiteral("FIRST"), 10, {}, {}};
    PackParameterValues(packer, {filler, {3.0, QStringLiteral("P"), c.Type, c.Value, c.SecondValue}});
    EXPECT_EQ(packer.GetString("Parameter1"), "P");
    EXPECT_EQ(packer.GetParameterType("Parameter1Type"), ptInteger);
    EXPECT_EQ(packer.GetInteger("Parameter1Type"), c.Type);
    EXPECT_EQ(packer.GetParameterType("Parameter1ParameterID"), ptDouble);
    EXPECT_EQ(packer.GetDouble("Parameter1ParameterID"), 3.0);
    EXPECT_FALSE(packer.HasParameter("Parameter0Beg"));
    QStringList entries;
    for (const char *suffix : {"Beg", "End"}) {
        const QString name = QStringLiteral("Parameter1") + QLatin1String(suffix);
        // An entry that was not written is left out, so types without values give the empty text
        // and a type with one value shows no End.
        if (const auto p = packer.FindParameter(name))
            entries << QLatin1String(suffix) + u':' + TPacker::TypeToName(p->Type).toUpper() + u'='
                           + p->Value;
    }
    EXPECT_EQ(entries.join(u' ').toStdString(), c.Expected);
}

const double May5 = 45782.5; // 5 May 2025, noon

// What an unassigned value becomes depends on the type: numbers, flags and keys are written as 0,
// dates and texts as an empty text, with both ends written for a period. A flag of 1 is packed as
// 1, but 2 is packed as 0. Types 9, 11 and 14 write neither entry even though a value is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackParameterValuesTest,
    testing::Values(TPackCase{0, 42, {}, "Beg:INTEGER=42"}, TPackCase{0, {}, {}, "Beg:INTEGER=0"},
                    TPackCase{1, 2.5, {}, "Beg:DOUBLE=2.5"}, TPackCase{1, {}, {}, "Beg:DOUBLE=0"},
                    TPackCase{2, May5, {}, "Beg:DATETIME=45782.5"}, TPackCase{2, {}, {}, "Beg:DATETIME="},
                    TPackCase{3, May5, {}, "Beg:DATETIME=45782.5"}, TPackCase{3, {}, {}, "Beg:DATETIME="},
                    TPackCase{4, May5, May5 + 1, "Beg:DATETIME=45782.5 End:DATETIME=45783.5"},
                    TPackCase{4, {}, {}, "Beg:DATETIME= End:DATETIME="},
                    TPackCase{5, May5, May5 + 2, "Beg:DATETIME=45782.5 End:DATETIME=45784.5"},
                    TPackCase{5, {}, {}, "Beg:DATETIME= End:DATETIME="},
                    TPackCase{6, QStringLiteral("Қала"), {}, "Beg:STRING=Қала"},
                    TPackCase{6, {}, {}, "Beg:STRING="}, TPackCase{7, 1, {}, "Beg:INTEGER=1"},
                    TPackCase{7, 2, {}, "Beg:INTEGER=0"}, TPackCase{7, {}, {}, "Beg:INTEGER=0"},
                    TPackCase{8, 20.0, QStringLiteral("Северный"), "Beg:DOUBLE=20"},
                    TPackCase{8, {}, {}, "Beg:DOUBLE=0"}, TPackCase{9, 1, {}, ""}, TPackCase{10, {}, {}, ""},
                    TPackCase{11, 1, {}, ""},
                    TPackCase{12, 501.0, QStringLiteral("KZ-0001"), "Beg:DOUBLE=501"},
                    TPackCase{12, {}, {}, "Beg:DOUBLE=0"},
                    TPackCase{13, 7.0, QStringLiteral("x"), "Beg:DOUBLE=7"},
                    TPackCase{13, {}, {}, "Beg:DOUBLE=0"}, TPackCase{14, 1, {}, ""}),
    [](const auto &info) {
        // Googletest needs names that are unique in the suite. These are built from type and
        // value, as in Type7_none, so two cases that differ only in SecondValue would clash.
        return "Type" + std::to_string(info.param.Type) + "_"
               + (info.param.Value.isValid() ? CaseName(info.param.Value.toString()) : std::string("none"));
    });

// ---- caller-given values ----

struct TGivenCase {
    const char *Xml;
    const char *Expected; // the keys written, "name=value" in key order
};

void PrintTo(const TGivenCase &c, std::ostream *os)
{
    *os << c.Xml;
}

class StoreGivenParameterValuesTest : public testing::TestWithParam<TGivenCase> {};

TEST_P(StoreGivenParameterValuesTest, PutsDatesUnderTheDateKeysAndTheRestAsTexts)
{
    const TGivenCase &c = GetParam();
    TSavedValues values;
    StoreGivenParameterValues(QString::fromUtf8(c.Xml), values);
    QStringList found;
    // Only these keys are looked up, in this order, which is also the order of the expected text.
    // A case with a new element name needs its keys added here or they go unseen. N_date is listed
    // to show that plain texts do not get one.
    for (const char *key : {"D", "D_date", "D_time", "D_text", "N", "N_date", "N_text", "T", "T_time"})
        if (const auto value = values.Get(QLatin1String(key)))
            found << QLatin1String(key) + u'=' + *value;
    EXPECT_EQ(found.join(u' ').toStdString(), c.Expected);
}

// A date or time is recognised from the whole text and rewritten in full form: 5.6.2025 becomes
// 05.06.2025 with the time 00:00:00, and a time alone gets day zero, 30.12.1899. 31.02.2025 is no
// calendar day and "10:30 утра" has a word after the time, so both stay texts. A plain text goes
// under the name and under _text, which lets a given key of type 12 or 13 meet the rule that a
// saved key needs its text. The text of nested elements is joined.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreGivenParameterValuesTest,
    testing::Values(TGivenCase{"<r><D>05.06.2025 07:08</D></r>",
                               "D=05.06.2025 D_date=05.06.2025 D_time=07:08:00"},
                    TGivenCase{"<r><D>5.6.2025</D></r>", "D=05.06.2025 D_date=05.06.2025 D_time=00:00:00"},
                    TGivenCase{"<r><T>23:59:58</T></r>", "T=30.12.1899 T_time=23:59:58"},
                    TGivenCase{"<r><N>12.5</N></r>", "N=12.5 N_text=12.5"},
                    TGivenCase{"<r><N>31.02.2025</N></r>", "N=31.02.2025 N_text=31.02.2025"},
                    TGivenCase{"<r><N>10:30 утра</N></r>", "N=10:30 утра N_text=10:30 утра"},
                    TGivenCase{"<r><N><b>Алма</b>ты</N></r>", "N=Алматы N_text=Алматы"},
                    TGivenCase{"<r/>", ""}),
    [](const auto &info) { return CaseName(info.param.Xml); });

TEST(StoreGivenParameterValuesErrorTest, TextThatIsNotXmlRaisesWithItsReasonAndChangesNothing)
{
    // In order: an unclosed root, no markup at all, a mismatched end tag, and a second root after
    // a complete first one.
    for (const char *xml : {"<r><N>1</N>", "N=1", "<r><N>1</M></r>", "<r><N>1</N></r><r/>"}) {
        TSavedValues values;
        try {
            StoreGivenParameterValues(QString::fromUtf8(xml), values);
            ADD_FAILURE() << "accepted " << xml;
        } catch (const EGivenValuesError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what())
                            .startsWith(QStringLiteral("Значения параметров не прочитаны: ")))
                << error.what();
        }
        // This stands outside the try, so it runs after the throw. The last text has a complete N
        // before the error, and even that must not be stored, so the XML has to be read to its end
        // before a value is written.
        EXPECT_TRUE(values.IsEmpty()) << xml;
    }
}

} // namespace
} // namespace vorn

namespace vorn::test {
namespace {

// A period is told only when it ends before it starts; a period of dates
// runs to the last second of its end day, so one day is in order.
TEST(ReversedPeriodTest, NamesTheFirstPeriodThatEndsBeforeItStarts)
{
    const auto parameter = [](double id, const char *caption, const char *name) {
        TTemplateParameter p;
        p.ParameterID = id;
        p.Caption = QString::fromUtf8(caption);
        p.Name = QString::fromUtf8(name);
        return p;
    };
    const std::vector<TTemplateParameter> parameters = {parameter(1, "Период", "P"), parameter(2, "Смена", "S")};
    const auto value = [](double id, const char *name, int type, QVariant start, QVariant end) {
        return ParameterValue{id, name, type, start, end};
    };
    // A whole day count, so adding a fraction sets the time: day + 0.75 is 18:00 on the 15th.
    const double day = EncodeDateTime(2026, 12, 15);
    // The end of a date period is day + 1 - second, that is 23:59:59 of the same day.
    const double second = 1.0 / 86400;
    // Type 4 is reported with dates only and type 5 with times too. In the second case the end is
    // day - 14 + 1 - second, 23:59:59 on 01.12.2026, which is earlier than the start on the 15th.
    // In the third, P is in order and is passed over, so S is the one reported. Unassigned ends
    // are ignored, and so is type 2, which is no period, even with a second value earlier than the
    // first.
    const struct {
        const char *Name;
        ParameterValues Values;
        const char *Expected;
    } cases[] = {
        {"one day", {value(1, "P", 4, day, day + 1 - second)}, ""},
        {"dates the wrong way round",
         {value(1, "P", 4, day, day - 14 + 1 - second)},
         "P: Период \"Период\" задан неверно: начало (15.12.2026) позже конца (01.12.2026).\n"
         "Исправьте период: отчет за него был бы пустым."},
        {"times the wrong way round on one day",
         {value(1, "P", 4, day, day + 1 - second), value(2, "S", 5, day + 0.75, day + 0.25)},
         "S: Период \"Смена\" задан неверно: начало (15.12.2026 18:00:00) позже конца (15.12.2026 "
         "06:00:00).\nИсправьте период: отчет за него был бы пустым."},
        {"not asked", {value(1, "P", 4, QVariant(), QVariant())}, ""},
        {"no period", {value(1, "P", 2, day, day - 1)}, ""},
    };
    for (const auto &c : cases) {
        const auto reversed = ReversedPeriod(c.Values, parameters);
        EXPECT_EQ(reversed ? (reversed->Name + ": " + reversed->Text).toStdString() : std::string(),
                  c.Expected)
            << c.Name;
    }
}

// A template made for one record (its record parameter is the one a form
// gives, and all it asks for beside the format) run without that record
// chosen: the person is asked for it. A record the template may do without,
// one the run takes from the caller's form, and one among other choices
// (run as zero) are not asked for.
TEST(UnchosenRecordTest, NamesTheRecordATemplateIsMadeFor)
{
    const auto parameter = [](double id, const char *caption, const char *name, int type, int fromForm) {
        TTemplateParameter p;
        p.ParameterID = id;
        p.Caption = QString::fromUtf8(caption);
        p.Name = QString::fromUtf8(name);
        p.Type = type;
        p.DontAskFromBrowser = fromForm;
        return p;
    };
    // The format has the same flag as the client and a value of 0 in the cases, yet it is neither
    // asked for nor counted as another choice beside the client.
    const TTemplateParameter client = parameter(1, "Клиент", "CLIENT_ID", 8, 1),
                             branch = parameter(2, "Филиал", "BRANCH_ID", 8, 0),
                             pick = parameter(3, "Договор", "PICK", 13, 1),
                             format = parameter(4, "Формат", "Report_Export_Format", 12, 1);
    const auto value = [](double id, const char *name, int type, QVariant key) {
        return ParameterValue{id, name, type, key, QVariant()};
    };
    // Three kinds of missing key are told apart. A zero and a typed but null double both mean that
    // nothing was chosen, and the person is asked. An invalid variant means the run takes the
    // record from the caller's form, so nothing is reported. In "no client" the format's value
    // comes first, so a value is matched to its parameter and not taken by position. With a branch
    // beside the client, neither zero is reported.
    const struct {
        const char *Name;
        std::vector<TTemplateParameter> Parameters;
        ParameterValues Values;
        const char *Expected;
    } cases[] = {
        {"chosen",
         {client, format},
         {value(1, "CLIENT_ID", 8, 401.0), value(4, "Report_Export_Format", 12, 0.0)},
         ""},
        {"no client",
         {client, format},
         {value(4, "Report_Export_Format", 12, 0.0), value(1, "CLIENT_ID", 8, 0.0)},
         "CLIENT_ID: Выберите значение \"Клиент\": отчет составляется для него, без него он был бы пустым."},
        {"no picked record",
         {pick},
         {value(3, "PICK", 13, QVariant(QMetaType(QMetaType::Double)))},
         "PICK: Выберите значение \"Договор\": отчет составляется для него, без него он был бы пустым."},
        {"taken from the caller's form", {client, format}, {value(1, "CLIENT_ID", 8, QVariant())}, ""},
        {"a record the template may do without", {branch, format}, {value(2, "BRANCH_ID", 8, 0.0)}, ""},
        {"a record among other choices",
         {client, branch, format},
         {value(1, "CLIENT_ID", 8, 0.0), value(2, "BRANCH_ID", 8, 0.0)},
         ""},
    };
    for (const auto &c : cases) {
        const auto unchosen = UnchosenRecord(c.Values, c.Parameters);
        EXPECT_EQ(unchosen ? (unchosen->Name + ": " + unchosen->Text).toStdString() : std::string(),
                  c.Expected)
            << c.Name;
    }
}

} // namespace
} // namespace vorn::test
