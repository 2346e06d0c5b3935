// Printing from data forms: the conditions that choose a table's print
// layouts, and the keys and archive mode of a template run for a form's
// records, caught through a recording report hook.
#include "FormPrinting.h"

#include "DataFormEngine.h"
#include "DateTime.h"
#include "Form.h"
#include "Grid.h"
#include "Minder.h"
#include "TemplateTest.h"
#include "TimeZones.h"
#include "WallClock.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QTableView>

#include <optional>

using namespace vorn;
using namespace vorn::test;

namespace {

// ---- conversions ----

struct TConversionCase {
    // Ends up in the generated test's name, so it must be unique in the suite and made of letters,
    // digits and underscores.
    const char *Name;
    QString Text;
    // Codes 1 and 2 keep the text as it is, blanks included; 3 and 4 give a day count, 5 and 6 a
    // number, 7 a yes or no. Code 9 in the table stands for none of these and gives 0.
    int DataType;
    // The integer 0 marks text that could not be converted; it is kept apart from the number 0.0
    // and from false by its type.
    QVariant Expected;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const TConversionCase &c, std::ostream *out)
{
    *out << c.Name;
}

// Runs each case under a Russian locale, so that "1,5" and "1.5" are both read where the comma is
// the local decimal sign.
class ConditionValue : public ::testing::TestWithParam<TConversionCase> {
protected:
    // The person's locale writes a decimal comma.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // The default locale belongs to the whole process; left Russian, it would change how later
    // tests read and write numbers.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(ConditionValue, ConvertsByTheFieldsType)
{
    const TConversionCase &c = GetParam();
    const QVariant value = ConvertConditionValue(c.Text, c.DataType);
    // The type is compared on its own because QVariant finds numbers of different types equal: an
    // integer 0 would pass for false or for 0.0.
    EXPECT_EQ(value.typeId(), c.Expected.typeId()) << value.typeName();
    EXPECT_EQ(value, c.Expected);
}

// Day counts start at 30 December 1899, so 45356 is 5 March 2024, the same day as the DayMonthYear
// case. A yes or no is written only as a digit here: the word "True" counts as text that does not
// convert.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ConditionValue,
    ::testing::Values(TConversionCase{"Text", "Иванов", 1, QStringLiteral("Иванов")},
                      TConversionCase{"LongText", " 1.5 ", 2, QStringLiteral(" 1.5 ")},
                      TConversionCase{"DayMonthYear", "05.03.2024", 3, EncodeDateTime(2024, 3, 5)},
                      TConversionCase{"DayCount", "45356", 4, 45356.0},
                      TConversionCase{"NoSuchDay", "31.02.2024", 3, 0},
                      TConversionCase{"DateNotANumber", "вчера", 4, 0},
                      TConversionCase{"PointNumber", "1.5", 6, 1.5},
                      TConversionCase{"CommaNumber", "1,5", 5, 1.5},
                      TConversionCase{"NotANumber", "полтора", 6, 0},
                      TConversionCase{"YesNoOne", "1", 7, true},
                      TConversionCase{"YesNoZero", "0", 7, false},
                      TConversionCase{"YesNoWord", "True", 7, 0},
                      TConversionCase{"OtherType", "текст", 9, 0}),
    [](const auto &info) { return std::string(info.param.Name); });

// A print layout's condition on a day whose midnight the machine's clock
// skipped holds that day.
TEST(ConditionValueOfADay, ADayWhoseMidnightTheLocalClockSkippedIsThatDay)
{
    for (const TSkippedMidnight &day : SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        TLocalTimeZone zone(day.Zone);
        // Checked first: if this zone had a midnight on that day, the conversion below would prove
        // nothing.
        ExpectMidnightSkipped(day);
        // The expected count is taken between two calendar dates, which have no time zone, so the
        // skipped hour cannot shift it to the day before.
        EXPECT_EQ(ConvertConditionValue(day.Typed(), 3),
                  QVariant(double(QDate(1899, 12, 30).daysTo(day.Day))));
    }
}

// A layout offered for what is in force on the day of the print names that
// day SYSDATE: the program's own day, whatever day the server's clock is on.
TEST(ConditionValueOfADay, SysdateIsTheProgramsDay)
{
    TLocalTimeZone zone("Asia/Almaty");
    // Half past midnight in Almaty is still 31 December 2026 in UTC, so a day taken from the wrong
    // clock would show.
    SetProgramClock([] { return QDateTime(QDate(2027, 1, 1), QTime(0, 30)); });
    // Type 3 takes the day alone, without the half hour.
    EXPECT_EQ(ConvertConditionValue(QStringLiteral("SYSDATE"), 3), QVariant(EncodeDateTime(2027, 1, 1)));
    // Type 4 keeps the time of day as well. Blanks around the word and its letter case do not
    // matter.
    EXPECT_EQ(ConvertConditionValue(QStringLiteral(" sysdate "), 4),
              QVariant(EncodeDateTime(2027, 1, 1, 0, 30)));
    // For a text field the word has no special meaning and stays text.
    EXPECT_EQ(ConvertConditionValue(QStringLiteral("SYSDATE"), 1), QVariant(QStringLiteral("SYSDATE")));
    // The clock is set for the whole program; left in place it would hold later tests at this
    // moment in 2027.
    SetProgramClock({});
}

// ---- comparisons ----

struct TComparisonCase {
    const char *Name;
    // Left is the record's value and Right the condition's. An invalid QVariant on the left is an
    // empty field.
    QVariant Left, Right;
    // Whether operators 1 to 6 hold.
    std::array<bool, 6> Holds;
};

void PrintTo(const TComparisonCase &c, std::ostream *out)
{
    *out << c.Name;
}

// Texts compare by character code, so "B" (66) is less than "a" (97). Text against a number is
// read as a number: "10" is greater than 9, while a word fails all six operators. An empty left
// value passes only operators 3, 4 and 6, whatever type stands on the right.
class Comparison : public ::testing::TestWithParam<TComparisonCase> {};

TEST_P(Comparison, HoldsByTheOperatorTable)
{
    const TComparisonCase &c = GetParam();
    // Operators count from 1 and the array from 0, hence the shift by one.
    for (int op = 1; op <= 6; ++op)
        EXPECT_EQ(ConditionHolds(op, c.Left, c.Right), c.Holds[size_t(op - 1)]) << "operator " << op;
    // 0 and 7 lie just outside the operator codes; an unknown operator does not hold, so it cannot
    // let a condition through.
    EXPECT_FALSE(ConditionHolds(0, c.Left, c.Right));
    EXPECT_FALSE(ConditionHolds(7, c.Left, c.Right));
}

//                                            >      <      >=     <=     =      <>
INSTANTIATE_TEST_SUITE_P(
    Operators, Comparison,
    ::testing::Values(
        TComparisonCase{"TextGreater", QStringLiteral("b"), QStringLiteral("a"), {true, false, true, false, false, true}},
        TComparisonCase{"TextByCodes", QStringLiteral("B"), QStringLiteral("a"), {false, true, false, true, false, true}},
        TComparisonCase{"TextEqual", QStringLiteral("Ёж"), QStringLiteral("Ёж"), {false, false, true, true, true, false}},
        TComparisonCase{"NumberLess", 1.5, 2.0, {false, true, false, true, false, true}},
        TComparisonCase{"NumberEqual", 2.0, 2.0, {false, false, true, true, true, false}},
        TComparisonCase{"DateGreater", EncodeDateTime(2024, 3, 6), EncodeDateTime(2024, 3, 5),
                        {true, false, true, false, false, true}},
        TComparisonCase{"YesAgainstYes", 1.0, true, {false, false, true, true, true, false}},
        TComparisonCase{"NoAgainstYes", 0.0, true, {false, true, false, true, false, true}},
        TComparisonCase{"TextNumberAgainstNumber", QStringLiteral("10"), 9.0, {true, false, true, false, false, true}},
        TComparisonCase{"TextAgainstNumber", QStringLiteral("десять"), 9.0, {false, false, false, false, false, false}},
        TComparisonCase{"NullText", QVariant(), QStringLiteral("a"), {false, false, true, true, false, true}},
        TComparisonCase{"NullNumber", QVariant(), 0, {false, false, true, true, false, true}},
        TComparisonCase{"NullDate", QVariant(), EncodeDateTime(2024, 3, 5), {false, false, true, true, false, true}},
        TComparisonCase{"NullYesNo", QVariant(), false, {false, false, true, true, false, true}}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- conditions over the description ----

class TableReportCondition : public TTemplateTest {
protected:
    // Builds a condition table that starts empty and two records to test against. The records have
    // no region column on purpose: RegionId then serves as a field they lack.
    void SetUp() override
    {
        TTemplateTest::SetUp();
        FConditions.CreateField("Table_Report_ID", ftFloat);
        FConditions.CreateField("Table_Field_ID", ftFloat);
        FConditions.CreateField("Comparison_Operator_ID", ftInteger);
        FConditions.CreateField("Value", ftWideString, 100);
        FConditions.Open();
        FRecords.CreateField("client_id", ftFloat);
        FRecords.CreateField("NAME", ftWideString, 100);
        FRecords.CreateField("BIRTH_DATE", ftDate);
        FRecords.CreateField("IS_CLOSED", ftBoolean);
        FRecords.Open();
        FRecords.AppendRecord({7.0, QStringLiteral("Петров"), EncodeDateTime(1980, 3, 5), true});
        // Row 1 has every field empty, for the rules on empty values; row 0 is the filled one.
        FRecords.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant()});
    }

    // Adds one condition for layout 1 and evaluates it against the given record row. Conditions
    // from earlier calls stay in the table but take no part, because only the row just added is
    // checked.
    bool Check(double fieldId, int op, const QString &value, int record)
    {
        FConditions.AppendRecord({1.0, fieldId, op, value});
        return CheckTableReportCondition(FConditions, FConditions.RecordCount() - 1, FRecords, record);
    }

    TdxMemData FConditions, FRecords;
};

// Fields of CLIENTS and CLAIMS in the fixture description.
constexpr double ClientId = 101, Name = 102, BirthDate = 103, RegionId = 104, IsClosed = 12012;

TEST_F(TableReportCondition, ComparesTheRecordsValueWithTheConvertedText)
{
    EXPECT_TRUE(Check(ClientId, 5, "7", 0));
    // A comma and a point give the same number: 7 > 6.5 holds here, and 7 < 6.5 fails on the next
    // line.
    EXPECT_TRUE(Check(ClientId, 1, "6,5", 0));
    EXPECT_FALSE(Check(ClientId, 2, "6.5", 0));
    EXPECT_TRUE(Check(Name, 5, "Петров", 0));
    // Letter case counts when texts are compared.
    EXPECT_FALSE(Check(Name, 5, "петров", 0));
    EXPECT_TRUE(Check(BirthDate, 5, "05.03.1980", 0));
    EXPECT_TRUE(Check(BirthDate, 2, "06.03.1980", 0));
    EXPECT_TRUE(Check(IsClosed, 5, "1", 0));
    // The record is closed, so it equals "1" and differs from "0".
    EXPECT_TRUE(Check(IsClosed, 6, "0", 0));
}

// An empty field is neither greater, less nor equal. Operators 3, 4 and 6 can be read as "not
// less", "not greater" and "not equal", and so they hold for it.
TEST_F(TableReportCondition, AnEmptyValuePassesOnlyTheNegations)
{
    for (double field : {ClientId, Name, BirthDate, IsClosed})
        for (int op = 1; op <= 6; ++op)
            EXPECT_EQ(Check(field, op, "1", 1), op == 3 || op == 4 || op == 6) << field << " " << op;
}

// A missing column is not treated like an empty value: here all six operators fail, "not equal"
// included.
TEST_F(TableReportCondition, AFieldTheRecordsLackFails)
{
    for (int op = 1; op <= 6; ++op)
        EXPECT_FALSE(Check(RegionId, op, "1", 0)) << op;
    // A field id that leads to no column of the records fails too, even with operator 6.
    EXPECT_FALSE(Check(99999, 6, "1", 0));
}

// Three records; a layout is offered only when its conditions hold for all.
TEST_F(TableReportCondition, OnlyTheLayoutsThatHoldForEveryRecordStay)
{
    // Drops the empty record, which would fail conditions such as "equal" by itself. With the two
    // added below, the records have the keys 7, 8 and 9.
    FRecords.SetCurrentRow(1);
    FRecords.Delete();
    FRecords.AppendRecord({8.0, QStringLiteral("Сидоров"), EncodeDateTime(1990, 1, 1), false});
    FRecords.AppendRecord({9.0, QStringLiteral("Иванов"), EncodeDateTime(2000, 1, 1), true});
    TdxMemData layouts;
    layouts.CreateField("Table_Report_ID", ftFloat);
    layouts.CreateField("Table_Report", ftWideString, 100);
    layouts.Open();
    // Layout 1 gets no condition at all, to show that such a layout is offered for any records.
    for (double id : {1, 2, 3, 4, 5})
        layouts.AppendRecord({id, QStringLiteral("Макет %1").arg(id)});
    const auto condition = [&](double layout, double field, int op, const QString &value) {
        FConditions.AppendRecord({layout, field, op, value});
    };
    condition(2, ClientId, 4, "8");         // holds for 7 and 8, not for 9
    condition(3, RegionId, 6, "1");         // a field the records lack
    condition(4, ClientId, 3, "7");         // holds for all...
    condition(4, BirthDate, 1, "01.01.1970"); // ...and so does this
    condition(5, ClientId, 3, "7");
    condition(5, IsClosed, 5, "1");         // 8 is not closed
    // Removes rows from the layouts in place; the conditions and the records are only its input.
    FilterTableReports(layouts, FConditions, FRecords);
    QList<double> left;
    for (int row = 0; row < layouts.RecordCount(); ++row)
        left << layouts.RowFloat(row, layouts.FieldByName(u"Table_Report_ID"));
    // Layout 5 goes although its first condition holds, because a single failing one is enough.
    // The layouts that stay keep their order.
    EXPECT_EQ(left, (QList<double>{1, 4}));
}

// ---- template runs ----

struct TRun {
    // A copy of the keys the hook was given; a null list and an empty one look the same here.
    QStringList Keys;
    // Starts at -1, a mode none of the tests expects, so a value that was never filled in shows.
    // The setting SAVE gives 1, ASK gives 2, and another word 0.
    int ArchiveMode = -1;
    QString Values, CallerValues;
    double TableId = 0, TemplateId = 0;
};

// Puts a recording hook in place of report generation, so a test sees what RunTemplateReport would
// start. Without a window the run takes the table and key set in FMinder; with one it takes them
// from the window's hook data and grid.
class TemplateRun : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        // The former hook is kept, to be put back in TearDown.
        FPrevious = SetGenerateReportHook([this](const QStringList *keys, int archiveMode, const QString &values,
                                                 const QString &callerValues, double tableId, double templateId) {
            // The keys come by pointer and may be null; they are copied because the caller's list
            // need not outlive the call.
            FRuns.push_back({keys ? *keys : QStringList(), archiveMode, values, callerValues, tableId, templateId});
        });
        // This module is where the cached settings table made by CacheSetting is looked for.
        FMinder.ForTests().Module().DataModule = &FModule;
        FMinder.ForTests().Record().TableID = 10;
        FMinder.ForTests().Record().RecordKey = 1234;
    }
    void TearDown() override
    {
        // Must happen before the fixture goes: the recording hook holds a pointer to it.
        SetGenerateReportHook(FPrevious);
        TTemplateTest::TearDown();
    }

    // Caches the settings table with the archive setting in it. An invalid value leaves that row
    // out, while an empty string still makes a row; the two lead to different modes.
    void CacheSetting(const QVariant &value)
    {
        auto *settings = new TdxMemData(&FModule);
        settings->SetName("mddirSYSTEM_SETTINGS");
        settings->CreateField("SYSTEM_SETTING", ftWideString, 100);
        settings->CreateField("SYSTEM_SETTING_VALUE", ftWideString, 100);
        settings->Open();
        // Another setting that says SAVE stands first, so a lookup that took the wrong row would
        // give mode 1.
        settings->AppendRecord({QStringLiteral("OTHER"), QStringLiteral("SAVE")});
        if (value.isValid())
            settings->AppendRecord({QStringLiteral("save_report_to_archive"), value});
    }

    // A list window of CLIENTS, its grid showing the rows (keys) given.
    TForm &ListWindow(const QList<double> &keys, double baseTable = 0)
    {
        // The run finds the window's table through this component, by its fixed name.
        auto *hook = new THookData(&FWindow);
        hook->SetName(HookDataName);
        // In a link search the window shows table 20 and its own table goes into BaseTableID; the
        // run must then name table 10 all the same.
        hook->TableID = baseTable ? 20 : 10;
        hook->BaseTableID = baseTable;
        auto *grid = new TcxGrid(&FWindow);
        grid->SetName("grdCLIENTS");
        grid->SetParent(&FWindow);
        FView = grid->CreateView<TcxGridDBTableView>();
        grid->Levels()->Add()->SetGridView(FView);
        // The key column comes second, so a key taken from the first column would be the client's
        // name.
        FView->CreateColumn()->SetFieldName(QStringLiteral("NAME"));
        FView->CreateColumn()->SetFieldName(QStringLiteral("client_id"));
        FRows.CreateField("client_id", ftFloat);
        FRows.CreateField("NAME", ftWideString, 100);
        FRows.Open();
        for (double key : keys)
            FRows.AppendRecord({key, QStringLiteral("Клиент")});
        FSource.SetDataSet(&FRows);
        FView->DataController().SetDataSource(&FSource);
        FView->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return FWindow;
    }

    // Selects the rows at the positions; the first becomes the current one
    // (the grid follows the data set's current row).
    void Select(const QList<int> &positions)
    {
        if (!positions.isEmpty())
            FRows.SetCurrentRow(positions.first());
        // Cleared after the current row has moved, so that just the given positions are selected.
        QItemSelectionModel *selection = FView->Table()->selectionModel();
        selection->clearSelection();
        for (int position : positions)
            selection->select(FView->Table()->model()->index(position, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Shows that the grid itself sees the selection before a test relies on it.
        ASSERT_EQ(FView->SelectedRows().size(), size_t(positions.size()));
    }

    TGenerateReportHook FPrevious;
    std::vector<TRun> FRuns;
    // Declared before FMinder, which keeps its address, and so destroyed after it.
    TComponent FModule;
    TMinder FMinder;
    // The rows outlive the window whose grid shows them.
    TdxMemData FRows;
    // Destroyed after the window that reads through it and before the rows it points to.
    TDataSource FSource;
    TForm FWindow;
    TcxGridDBTableView *FView = nullptr;
};

TEST_F(TemplateRun, ARecordFormRunsItsOwnRecord)
{
    CacheSetting(QStringLiteral("SAVE"));
    RunTemplateReport(FMinder, nullptr, 12);
    ASSERT_EQ(FRuns.size(), 1u);
    EXPECT_EQ(FRuns[0].Keys, QStringList{"1234"});
    EXPECT_EQ(FRuns[0].ArchiveMode, 1);
    EXPECT_EQ(FRuns[0].Values, QString());
    EXPECT_EQ(FRuns[0].CallerValues, QString());
    EXPECT_EQ(FRuns[0].TableId, 10);
    EXPECT_EQ(FRuns[0].TemplateId, 12);
    // The cached setting was enough; the server was not asked.
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

struct TKeysCase {
    const char *Name;
    QList<double> Rows;
    QList<int> Selected; // positions in the grid
    int Current;         // the data set's current row, -1 to leave it
    // Other than 0, it makes the window a link search over this table.
    double BaseTable;
    QStringList Keys;
};

void PrintTo(const TKeysCase &c, std::ostream *out)
{
    *out << c.Name;
}

class TemplateRunKeys : public TemplateRun, public ::testing::WithParamInterface<TKeysCase> {};

TEST_P(TemplateRunKeys, TakesTheSelectedRowsInTheirOrder)
{
    const TKeysCase &c = GetParam();
    CacheSetting(QStringLiteral("ASK"));
    TForm &window = ListWindow(c.Rows, c.BaseTable);
    if (c.Current >= 0)
        FRows.SetCurrentRow(c.Current);
    // With no positions given, the current row set just above stays, and the run falls back on it.
    Select(c.Selected);
    RunTemplateReport(FMinder, &window, 12);
    ASSERT_EQ(FRuns.size(), 1u);
    EXPECT_EQ(FRuns[0].Keys, c.Keys);
    EXPECT_EQ(FRuns[0].TableId, 10);
    EXPECT_EQ(FRuns[0].ArchiveMode, 2);
}

// Rows 3, 0 and 2 are picked in that order, yet the keys come in grid order: 5, 7, 8. With nothing
// selected the focused row is used, here key 6. An empty grid still starts one run, with no keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, TemplateRunKeys,
    ::testing::Values(TKeysCase{"ThreeSelected", {5, 6, 7, 8}, {3, 0, 2}, -1, 0, {"5", "7", "8"}},
                      TKeysCase{"TheFocusedRow", {5, 6, 7}, {}, 1, 0, {"6"}},
                      TKeysCase{"AnEmptyGrid", {}, {}, -1, 0, {}},
                      // The window's own table under a link search of REGIONS.
                      TKeysCase{"ALinkSearch", {5, 6}, {1}, -1, 10, {"6"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(TemplateRun, AWindowWithoutHookDataBeepsAndRunsNothing)
{
    TForm window;
    RunTemplateReport(FMinder, &window, 12);
    EXPECT_TRUE(FRuns.empty());
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);
}

// Unlike a window without hook data, this one is passed over in silence.
TEST_F(TemplateRun, AWindowWithoutAGridRunsNothing)
{
    auto *hook = new THookData(&FWindow);
    hook->SetName(HookDataName);
    hook->TableID = 10;
    RunTemplateReport(FMinder, &FWindow, 12);
    EXPECT_TRUE(FRuns.empty());
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Beep).isEmpty());
}

struct TArchiveCase {
    const char *Name;
    QVariant Setting; // invalid: no such row
    int Mode;
};

void PrintTo(const TArchiveCase &c, std::ostream *out)
{
    *out << c.Name;
}

class TemplateRunArchive : public TemplateRun, public ::testing::WithParamInterface<TArchiveCase> {};

TEST_P(TemplateRunArchive, TakesTheModeFromTheSetting)
{
    CacheSetting(GetParam().Setting);
    RunTemplateReport(FMinder, nullptr, 12);
    ASSERT_EQ(FRuns.size(), 1u);
    EXPECT_EQ(FRuns[0].ArchiveMode, GetParam().Mode);
}

// Letter case is ignored but blanks are not: " SAVE" gives 0. A missing row counts as ASK, while a
// row with an empty value counts as another word.
INSTANTIATE_TEST_SUITE_P(Modes, TemplateRunArchive,
                         ::testing::Values(TArchiveCase{"Save", QStringLiteral("SAVE"), 1},
                                           TArchiveCase{"LowerCase", QStringLiteral("save"), 1},
                                           TArchiveCase{"LeadingBlank", QStringLiteral(" SAVE"), 0},
                                           TArchiveCase{"Ask", QStringLiteral("ASK"), 2},
                                           TArchiveCase{"Missing", QVariant(), 2},
                                           TArchiveCase{"AnotherWord", QStringLiteral("НЕТ"), 0},
                                           TArchiveCase{"Empty", QString(""), 0}),
                         [](const auto &info) { return std::string(info.param.Name); });

// No settings table is cached here, so the run has to fetch it, with a single request.
TEST_F(TemplateRun, WithoutTheCachedBookTheSettingsAreAskedFor)
{
    RunTemplateReport(FMinder, nullptr, 12);
    ASSERT_EQ(FRuns.size(), 1u);
    // The server's SYSTEM_SETTINGS say SAVE.
    EXPECT_EQ(FRuns[0].ArchiveMode, 1);
    EXPECT_EQ(Requests("GetTableData").size(), 1);
}

} // namespace
