// Reading the report-parameter form's controls back into values: what each
// type yields, what is remembered for the next run and the summary that the
// archive keeps; the empty date and the key that is no number; the lists
// that depend on a changed value.
#include "frmGetReportParameters.h"

#include "CaseNames.h"
#include "CxEditors.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "TemplateTest.h"
#include "dmMain.h"

#include <QDir>

#include <functional>

namespace vorn::test {
namespace {

constexpr double EveryType = 9;
// The section carries the template's number, so its digit has to follow EveryType. Tests look here
// for what a reading remembered.
const QString Section = QStringLiteral("Report9");

double Day(int year, int month, int day)
{
    return DaysFromDateTime(QDate(year, month, day).startOfDay());
}
double Moment(int year, int month, int day, int hour, int minute, int second)
{
    return DaysFromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

// Opens the form on the fixture template against the test server and gives tests its controls, the
// settings in memory and the settings on disk. Open has to come before Control or
// ReadParameterValues, since it creates the form they use.
class ReadParameterValuesTest : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        AddCachedRegions(Module);
        LoadBuiltInLangResources(0);
        // The folder must exist before a reading saves its values, because the tests then read the
        // settings file back from disk.
        QDir().mkpath(QFileInfo(GetSettingsIniFile().FileName()).path());
    }
    void TearDown() override
    {
        FForm.reset();
        GetSettingsIniFile().EraseSection(Section);
        TTemplateTest::TearDown();
    }
    // Replaces an earlier form with a new one. The template is loaded first because the controls
    // are built from its parameters. By default there is neither a caller's table nor given
    // values.
    TfrmGetReportParameters &Open(const QString &callerTable = {}, const QString &given = {})
    {
        FForm = std::make_unique<TfrmGetReportParameters>(nullptr, 0, EveryType, &Module);
        FForm->LoadTemplate(CreateTempFileName(".adtg"));
        FForm->BuildParameterControls(nullptr, callerTable, given);
        return *FForm;
    }
    template <class T> T &Control(const QString &name) const
    {
        auto *control = FForm->FindComponent<T>(name);
        // Throwing with the name makes a misspelt or unbuilt control fail the test with a readable
        // message instead of a null dereference.
        if (!control)
            throw std::runtime_error("no control " + name.toStdString());
        return *control;
    }
    // The result points into the list passed in, so that list must outlive it. Null means the
    // parameter was left out, which differs from being present with an unassigned value.
    const ParameterValue *Find(const ParameterValues &values, const QString &name) const
    {
        for (const ParameterValue &value : values)
            if (value.ParameterName == name)
                return &value;
        return nullptr;
    }
    // The remembered value as it is in memory, and as it reached the disk.
    static QString Remembered(const QString &key)
    {
        return GetSettingsIniFile().ReadString(Section, key, "<none>");
    }
    static QString OnDisk(const QString &key)
    {
        // A new object reads the file again, so it sees what was flushed and not what is merely
        // held in memory.
        return TMemIniFile(GetSettingsIniFile().FileName()).ReadString(Section, key, "<none>");
    }

    // Declared before FForm so that it is destroyed after it: the form is given this object's
    // address.
    TdmMain Module;
    std::unique_ptr<TfrmGetReportParameters> FForm;
};

// One row of the table: Enter changes the controls of a freshly opened form, and the other fields
// are what one reading must then produce. An invalid QVariant expects an unassigned value, while
// QVariant(QString()) expects a valid but empty text.
struct TReadCase {
    const char *Name;
    std::function<void(TfrmGetReportParameters &)> Enter;
    QVariant Value;
    QVariant SecondValue;
    std::vector<std::pair<const char *, QString>> Remembered;
    QString Summary; // the entry, or empty: none
};

class ReadParameterValuesCase : public ReadParameterValuesTest,
                                public testing::WithParamInterface<TReadCase> {};

// Does the work of the fixture's Control for the Enter functions, which receive the form and have
// no fixture to call.
template <class T> T &Get(TfrmGetReportParameters &form, const char *name)
{
    auto *control = form.FindComponent<T>(QLatin1String(name));
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return *control;
}

TEST_P(ReadParameterValuesCase, YieldsRemembersAndSummarises)
{
    const TReadCase &c = GetParam();
    Open();
    c.Enter(*FForm);
    const ParameterValues values = FForm->ReadParameterValues();
    const ParameterValue *value = Find(values, QLatin1String(c.Name));
    ASSERT_NE(value, nullptr);
    // Dates are fractions of a day, so doubles are compared with a tolerance of 1e-9, about 0.09
    // milliseconds; an end time one second off still fails. Other types must be equal, and an
    // unassigned expectation accepts nothing but an unassigned value.
    const auto same = [](const QVariant &actual, const QVariant &expected) {
        if (!expected.isValid())
            return !actual.isValid();
        if (expected.typeId() == QMetaType::Double)
            return actual.isValid() && std::abs(actual.toDouble() - expected.toDouble()) < 1e-9;
        return actual == expected;
    };
    EXPECT_TRUE(same(value->Value, c.Value)) << value->Value.toString().toStdString();
    EXPECT_TRUE(same(value->SecondValue, c.SecondValue)) << value->SecondValue.toString().toStdString();
    // Locate moves the table to the parameter's row, and the type is then read from that row. If
    // the name is not found, -1 makes the comparison fail.
    EXPECT_EQ(value->ParameterType, FForm->ParametersTable->Locate("Parameter_Name", c.Name, {})
                                        ? FForm->ParametersTable->FieldByName(u"Parameter_Type").AsInteger()
                                        : -1);
    for (const auto &[key, text] : c.Remembered) {
        EXPECT_EQ(Remembered(QLatin1String(key)), text) << key;
        EXPECT_EQ(OnDisk(QLatin1String(key)), text) << key;
    }
    if (c.Summary.isEmpty())
        EXPECT_FALSE(FForm->ValuesSummary.contains(QLatin1String(c.Name)))
            << FForm->ValuesSummary.toStdString();
    else
        EXPECT_TRUE(FForm->ValuesSummary.contains(c.Summary)) << FForm->ValuesSummary.toStdString();
}

// The index is added to each test's name because REGION and PICK appear twice and GoogleTest needs
// unique names.
INSTANTIATE_TEST_SUITE_P(
    ByType, ReadParameterValuesCase,
    testing::Values(
        TReadCase{
            "COUNT",
            [](TfrmGetReportParameters &f) { Get<TcxSpinEdit>(f, "this_sedt_Pimko_COUNT").SetValue(12); },
            12,
            {},
            {{"COUNT", "12"}},
            "Количество договоров: 12; "},
        TReadCase{"PREMIUM",
                  [](TfrmGetReportParameters &f) {
                      // The remembered text uses a point as the decimal separator, whatever the
                      // edit itself displays.
                      Get<TcxCurrencyEdit>(f, "this_cedt_Pimko_PREMIUM").SetValue(1500.25);
                  },
                  1500.25,
                  {},
                  {{"PREMIUM", "1500.25"}},
                  "Сумма взноса: 1500.25; "},
        TReadCase{"DAY",
                  [](TfrmGetReportParameters &f) {
                      Get<TcxDateEdit>(f, "this_dedt_Pimko_DAY").SetDate(Day(2026, 3, 5));
                  },
                  Day(2026, 3, 5),
                  {},
                  {{"DAY", "05.03.2026"}},
                  "Дата отчёта: 05.03.2026; "},
        TReadCase{"MOMENT",
                  [](TfrmGetReportParameters &f) {
                      // Two controls make one value: the date gives the whole days and the time
                      // the fraction. They are remembered under separate keys, and the summary
                      // shows just the date.
                      Get<TcxDateEdit>(f, "this_dedt_Pimko_MOMENT").SetDate(Day(2026, 3, 5));
                      // 30 December 1899 is day zero of this day count, so the number is the time
                      // alone: 10:30:15 is 37815 of 86400 seconds, about 0.4377.
                      Get<TcxTimeEdit>(f, "this_tedt_Pimko_MOMENT").SetTime(Moment(1899, 12, 30, 10, 30, 15));
                  },
                  Moment(2026, 3, 5, 10, 30, 15),
                  {},
                  {{"MOMENT_date", "05.03.2026"}, {"MOMENT_time", "10:30:15"}},
                  "Момент: 05.03.2026; "},
        // The end runs to the last second of its day; the end as typed is remembered.
        TReadCase{"PERIOD",
                  [](TfrmGetReportParameters &f) {
                      Get<TcxDateEdit>(f, "this_dedt_beg_Pimko_PERIOD").SetDate(Day(2026, 3, 1));
                      Get<TcxDateEdit>(f, "this_dedt_end_Pimko_PERIOD").SetDate(Day(2026, 3, 31));
                  },
                  Day(2026, 3, 1),
                  Moment(2026, 3, 31, 23, 59, 59),
                  {{"PERIOD_beg", "01.03.2026"}, {"PERIOD_end", "31.03.2026"}},
                  "Период: 01.03.2026 - 31.03.2026; "},
        TReadCase{
            "SPAN",
            [](TfrmGetReportParameters &f) {
                // Here the end has a time of its own, so it stays at 18:15:00 and is not moved to
                // the last second of the day as in PERIOD. The four controls are remembered under
                // four keys, and the summary leaves the times out.
                Get<TcxDateEdit>(f, "this_dedt_beg_Pimko_SPAN").SetDate(Day(2026, 3, 1));
                Get<TcxTimeEdit>(f, "this_tedt_beg_Pimko_SPAN").SetTime(Moment(1899, 12, 30, 8, 0, 0));
                Get<TcxDateEdit>(f, "this_dedt_end_Pimko_SPAN").SetDate(Day(2026, 3, 2));
                Get<TcxTimeEdit>(f, "this_tedt_end_Pimko_SPAN").SetTime(Moment(1899, 12, 30, 18, 15, 0));
            },
            Moment(2026, 3, 1, 8, 0, 0),
            Moment(2026, 3, 2, 18, 15, 0),
            {{"SPAN_date_beg", "01.03.2026"},
             {"SPAN_time_beg", "08:00:00"},
             {"SPAN_date_end", "02.03.2026"},
             {"SPAN_time_end", "18:15:00"}},
            "Период со временем: 01.03.2026 - 02.03.2026; "},
        TReadCase{"CITY",
                  [](TfrmGetReportParameters &f) {
                      Get<TcxTextEdit>(f, "this_edt_Pimko_CITY").SetEditValue("АСТАНА");
                  },
                  QString("АСТАНА"),
                  {},
                  {{"CITY", "АСТАНА"}},
                  "Город: АСТАНА; "},
        TReadCase{"URGENT",
                  [](TfrmGetReportParameters &f) {
                      // A ticked box yields the number 1 rather than a boolean, and is remembered
                      // and summarised as "1".
                      Get<TcxCheckBox>(f, "this_chedt_Pimko_URGENT").SetChecked(true);
                  },
                  1,
                  {},
                  {{"URGENT", "1"}},
                  "Только срочные: 1; "},
        TReadCase{"REGION",
                  [](TfrmGetReportParameters &f) {
                      // The edit value is the key; the text comes from the regions book the module
                      // holds. The key is remembered without decimals, as "2", with its text under
                      // a second key.
                      Get<TcxLookupComboBox>(f, "this_ledt_Pimko_REGION").SetEditValue(2.0);
                  },
                  2.0,
                  QString("Акмолинская"),
                  {{"REGION", "2"}, {"REGION_text", "Акмолинская"}},
                  "Регион: Акмолинская; "},
        TReadCase{"REGION",
                  [](TfrmGetReportParameters &f) {
                      // A cleared list yields key 0 and an empty text, not an unassigned value.
                      // Both are remembered, and the summary keeps the title with nothing after
                      // it.
                      Get<TcxLookupComboBox>(f, "this_ledt_Pimko_REGION").SetEditValue(QVariant());
                  },
                  0.0,
                  QString(),
                  {{"REGION", "0"}, {"REGION_text", ""}},
                  "Регион: ; "},
        TReadCase{"PICK",
                  [](TfrmGetReportParameters &f) {
                      // The edit holds just the shown text; the key is kept apart in PickEdits, so
                      // a picked record needs both set.
                      f.PickEdits[0].RecordKey = 77;
                      Get<TcxButtonEdit>(f, "this_bedt_Pimko_PICK").SetEditValue("Д-77");
                  },
                  77.0,
                  QString("Д-77"),
                  {{"PICK", "77"}, {"PICK_text", "Д-77"}},
                  "Договор из таблицы: Д-77; "},
        TReadCase{"PICK",
                  [](TfrmGetReportParameters &f) {
                      // Without a record key the typed text is dropped: it is neither returned nor
                      // remembered, and the summary says "(пусто)" in its place.
                      f.PickEdits[0].RecordKey = 0;
                      Get<TcxButtonEdit>(f, "this_bedt_Pimko_PICK").SetEditValue("набрано");
                  },
                  0.0,
                  QString(),
                  {{"PICK", "0"}, {"PICK_text", ""}},
                  "Договор из таблицы: (пусто); "},
        // A section without a kind yields an unassigned value and nothing else.
        TReadCase{
            "NOTE10", [](TfrmGetReportParameters &) {}, QVariant(), QVariant(), {{"NOTE10", "<none>"}}, {}}),
    [](const auto &info) { return CaseName(info.param.Name) + "_" + std::to_string(info.index); });

TEST_F(ReadParameterValuesTest, AnEmptyEndDateStopsAfterTheStartIsRemembered)
{
    Open();
    Control<TcxDateEdit>("this_dedt_beg_Pimko_PERIOD").SetDate(Day(2026, 3, 1));
    // The start is valid and the end is empty, so the error falls in the middle of a single
    // parameter.
    Control<TcxDateEdit>("this_dedt_end_Pimko_PERIOD").Clear();
    try {
        FForm->ReadParameterValues();
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Поле \"Период\" не может быть пустым");
    }
    // The start reached the disk although the reading failed, so values are saved as they are read
    // and not together at the end.
    EXPECT_EQ(OnDisk("PERIOD_beg"), "01.03.2026");
    EXPECT_EQ(OnDisk("PERIOD_end"), "<none>");
    // The summary is also built along the way: it breaks off after the start date, without the
    // dash, the end or the closing "; ".
    EXPECT_TRUE(FForm->ValuesSummary.endsWith("Период: 01.03.2026")) << FForm->ValuesSummary.toStdString();
    // Nothing after the period was read.
    EXPECT_EQ(OnDisk("CITY"), "<none>");
}

TEST_F(ReadParameterValuesTest, EachReadingStartsTheSummaryAfresh)
{
    Open();
    FForm->ReadParameterValues();
    const QString first = FForm->ValuesSummary;
    // The controls have not changed, so the second summary must equal the first; if it were not
    // cleared, it would hold the entries twice.
    FForm->ReadParameterValues();
    EXPECT_EQ(FForm->ValuesSummary, first);
    EXPECT_TRUE(first.startsWith("Количество договоров: 5; Сумма взноса: ")) << first.toStdString();
}

TEST_F(ReadParameterValuesTest, AListKeyThatIsNoNumberIsNamedAndReadsNothing)
{
    Open();
    // The key is set directly as text, since a row chosen from the list would bring a numeric one.
    Control<TcxLookupComboBox>("this_ledt_Pimko_CONTRACT").SetEditValue(QStringLiteral("D-1"));
    try {
        FForm->ReadParameterValues();
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        // The message names the parameter by its title, the wording a person sees on the form, and
        // not by its name CONTRACT.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("\"Договор филиала\"")) << error.what();
    }
}

TEST_F(ReadParameterValuesTest, FromACallersTableItsKeyIsLeftOutAndUnaskedValuesStayUnassigned)
{
    // With CONTRACTS as the caller's table, PICK is missing from the values altogether, while
    // CLIENT is present with both its values unassigned.
    Open(QStringLiteral("CONTRACTS"));
    const ParameterValues values = FForm->ReadParameterValues();
    EXPECT_EQ(Find(values, "PICK"), nullptr);
    const ParameterValue *client = Find(values, "CLIENT");
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->Value.isValid());
    EXPECT_FALSE(client->SecondValue.isValid());
    EXPECT_FALSE(FForm->ValuesSummary.contains("Клиент")) << FForm->ValuesSummary.toStdString();
    // Neither parameter leaves a key behind, not even an empty one.
    EXPECT_EQ(Remembered("CLIENT"), "<none>");
    EXPECT_EQ(Remembered("PICK"), "<none>");
}

TEST_F(ReadParameterValuesTest, GivenValuesNeverReachTheSettingsFile)
{
    TMemIniFile &ini = GetSettingsIniFile();
    // Three different numbers show which one ended up in the settings: 3 was remembered earlier, 9
    // is given to the form and 11 is typed. It is flushed at once because OnDisk reads the file.
    ini.WriteString(Section, "COUNT", "3");
    ini.UpdateFile();
    Open({}, "<v><COUNT>9</COUNT></v>");
    Control<TcxSpinEdit>("this_sedt_Pimko_COUNT").SetValue(11);
    FForm->ReadParameterValues();
    EXPECT_EQ(Remembered("COUNT"), "3");
    EXPECT_EQ(OnDisk("COUNT"), "3");
}

// The contracts' list is asked for again by its query's text, with every
// value as a typed packet value: the server runs the text it is given.
TEST_F(ReadParameterValuesTest, AChangedBranchRequeriesTheContractsByTheirTextWithItsValue)
{
    Open();
    auto &branch = Control<TcxLookupComboBox>("this_ledt_Pimko_BRANCH_ID");
    // Branch 20 has two contracts that pass the query's condition and branch 10 has none, so the
    // second step also shows that old rows are replaced.
    const struct {
        double Branch;
        int Contracts;
    } cases[] = {{20, 2}, {10, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Branch);
        // Clearing first makes the count below cover this one change, without the queries sent
        // while the form was being built or by the previous step.
        FServer.ClearJournal();
        branch.SetEditValue(c.Branch);
        const auto queries = Requests("GetQueryResult");
        ASSERT_EQ(queries.size(), 1) << "only the contracts name the branch";
        const QJsonObject &query = queries[0];
        // The text as the template keeps it, its Cyrillic letters whole.
        EXPECT_EQ(
            JournalTyped(query, "SQL"),
            QStringLiteral("String select CONTRACT_ID id, CONTRACT_NO value from CONTRACTS where BRANCH_ID = "
                           ":BRANCH_ID and STATE <> 'Расторгнут'"));
        EXPECT_EQ(JournalTyped(query, "IsScript"), "Double 0");
        // JournalTyped puts the type before a value, so an empty result means none was sent: the
        // query is identified by its text alone, not by a template or query number.
        EXPECT_EQ(JournalTyped(query, "TemplateId"), "");
        EXPECT_EQ(JournalTyped(query, "SQL_ID"), "");
        // Parameters are numbered from zero by position, which is separate from their own id: the
        // branch is at position 13 with id 14 and type 12.
        EXPECT_EQ(JournalTyped(query, "Parameter13"), "String BRANCH_ID");
        EXPECT_EQ(JournalTyped(query, "Parameter13Type"), "Integer 12");
        EXPECT_EQ(JournalTyped(query, "Parameter13ParameterID"), "Double 14");
        EXPECT_EQ(JournalTyped(query, "Parameter13Beg"), QStringLiteral("Double %1").arg(c.Branch));
        // The date itself is not compared: the section call keeps just the type word before the
        // first space.
        EXPECT_EQ(JournalTyped(query, "Parameter2Beg").section(u' ', 0, 0), "DateTime");
        EXPECT_EQ(Control<TcxLookupComboBox>("this_ledt_Pimko_CONTRACT").Properties()->RecordCount(),
                  c.Contracts);
    }
    // Going back to branch 20 fills the list with two rows. Branch 10 would leave none, so an
    // unchanged count below proves that the list was not refreshed.
    branch.SetEditValue(20.0);

    // With a required date empty the list stays as it was, and says why.
    const int rows = Control<TcxLookupComboBox>("this_ledt_Pimko_CONTRACT").Properties()->RecordCount();
    // A requery sends the other parameters' values too, so an empty required date stops it before
    // a request is made, even though the contracts' query does not use that date.
    Control<TcxDateEdit>("this_dedt_Pimko_DAY").Clear();
    FServer.ClearJournal();
    branch.SetEditValue(10.0);
    EXPECT_TRUE(Requests("GetQueryResult").isEmpty());
    EXPECT_EQ(Control<TcxLookupComboBox>("this_ledt_Pimko_CONTRACT").Properties()->RecordCount(), rows);
    // The error is shown in a message box and does not escape from the change of the branch. The
    // assertion comes first because last() needs a list that is not empty.
    ASSERT_FALSE(Boxes().isEmpty());
    EXPECT_EQ(Boxes().last().Text, "Поле \"Дата отчёта\" не может быть пустым");
}

} // namespace
} // namespace vorn::test
