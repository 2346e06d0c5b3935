// The functions layouts call, against the test server: what each returns and
// the one request each call sends.
#include "ReportFunctions.h"

#include "DateTime.h"
#include "StringUtils.h"
#include "TemplateTest.h"
#include "frxReport.h"

#include <QLocale>

using namespace vorn;
using namespace vorn::test;

namespace {

// One call and what it should leave behind: the text returned and the number of table requests in
// the journal. Each row runs as its own test.
struct TFunctionCase {
    const char *Name;
    const char *Function;
    QVariantList Params;
    QString Expected;
    int Requests; // GetTableData requests the call sends
};

void PrintTo(const TFunctionCase &c, std::ostream *out)
{
    *out << c.Name;
}

class ReportFunctionsTest : public TTemplateTest, public ::testing::WithParamInterface<TFunctionCase> {};

TEST_P(ReportFunctionsTest, ReturnsItsText)
{
    const TFunctionCase &c = GetParam();
    EXPECT_EQ(ReportUserFunction(c.Function, c.Params).toString(), c.Expected);
    EXPECT_EQ(Requests("GetTableData").size(), c.Requests);
}

// Eleven characters, which the cases below count from one: start 3 and length 4 give "тров", and
// start 12 is one past the end and gives the empty text.
const QString Petrov = QStringLiteral("Петров Пётр");
const QString Address = QStringLiteral("г. Астана, пр. Мира, 15");

// Start and length are not read alike by all functions. For the GETFIELD calls and
// GETFUNCTIONRESULT, 0 and 0 ask for the whole text, though GETFIELDBYLINK with start 1 and length
// 0 gives nothing. CONVERTAMOUNTTOTEXT returns nothing for 0 and 0 and takes start 0 as 1, so 0
// and 8 give the eight letters of "Двадцать", and 3 and 6 give "адцать". A length past the end is
// cut to the text. Names match in upper case only; an unmatched name gives the empty text and
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Functions, ReportFunctionsTest,
    ::testing::Values(
        TFunctionCase{"LinkWhole", "GETFIELDBYLINK", {"CLIENTS", "NAME", 2.0, 0, 0}, Petrov, 1},
        TFunctionCase{"LinkFromThird", "GETFIELDBYLINK", {"CLIENTS", "NAME", 2.0, 3, 4}, "тров", 1},
        TFunctionCase{"LinkFromFirstLong", "GETFIELDBYLINK", {"CLIENTS", "NAME", 2.0, 1, 1000}, Petrov, 1},
        TFunctionCase{"LinkPastTheEnd", "GETFIELDBYLINK", {"CLIENTS", "NAME", 2.0, 12, 4}, "", 1},
        TFunctionCase{"LinkLengthZero", "GETFIELDBYLINK", {"CLIENTS", "NAME", 2.0, 1, 0}, "", 1},
        TFunctionCase{"LinkNoRecord", "GETFIELDBYLINK", {"CLIENTS", "NAME", 99.0, 0, 0}, "", 1},
        TFunctionCase{"ClientAddress", "GETCLIENTADDRESS", {2.0, 1, 1000}, Address, 1},
        TFunctionCase{"ConditionWhole", "GETFIELDBYCONDITION",
                      {"CLIENTS", "NAME", "tab99.NAME like 'Петров%'", 0, 0}, Petrov, 1},
        TFunctionCase{"ConditionNoRows", "GETFIELDBYCONDITION",
                      {"CLIENTS", "NAME", "tab99.NAME like 'Нет такого%'", 0, 0}, "", 1},
        TFunctionCase{"FunctionResultWhole", "GETFUNCTIONRESULT", {"GetClientCount(1)", 0, 0}, "42 клиента", 1},
        TFunctionCase{"FunctionResultPart", "GETFUNCTIONRESULT", {"GetClientCount(1)", 4, 6}, "клиент", 1},
        TFunctionCase{"AmountStartZeroLengthZero", "CONVERTAMOUNTTOTEXT", {21.5, 0, 0}, "", 0},
        TFunctionCase{"AmountWhole", "CONVERTAMOUNTTOTEXT", {21.5, 1, 1000}, ValueToString("21.5"), 0},
        TFunctionCase{"AmountStartZeroCountsAsOne", "CONVERTAMOUNTTOTEXT", {21.5, 0, 8}, "Двадцать", 0},
        TFunctionCase{"AmountPart", "CONVERTAMOUNTTOTEXT", {21.5, 3, 6}, "адцать", 0},
        TFunctionCase{"UnknownName", "GETSOMETHINGELSE", {1, 2, 3}, "", 0},
        TFunctionCase{"NameComparedInUpperCaseOnly", "GetFieldByLink", {"CLIENTS", "NAME", 2.0, 0, 0}, "", 0}),
    [](const auto &info) { return std::string(info.param.Name); });

class ReportFunctionRequestsTest : public TTemplateTest {};

TEST_F(ReportFunctionRequestsTest, LinkSearchesTheKeyOfTheTable)
{
    ReportUserFunction("GETFIELDBYLINK", {"CLIENTS", "NAME", 2.0, 0, 0});
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    // The ID argument goes out as the search value. The key's name, client_id here, is the prefix
    // of the search parameter names, so those names change with the table.
    EXPECT_EQ(JournalNumber(requests[0], "Search_In_Table_ID"), 10);
    EXPECT_EQ(JournalParameter(requests[0], "client_id_Search_Type").toVariant().toInt(), 0);
    EXPECT_EQ(JournalParameter(requests[0], "client_id_Search_Data_Type").toVariant().toInt(), 6);
    EXPECT_EQ(JournalNumber(requests[0], "client_id_Search_Value"), 2);
}

TEST_F(ReportFunctionRequestsTest, AnUndescribedTableSendsTableZeroAndAnEmptyKey)
{
    EXPECT_EQ(ReportUserFunction("GETFIELDBYLINK", {"NO_SUCH_TABLE", "NAME", 2.0, 0, 0}).toString(), "");
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(JournalNumber(requests[0], "Search_In_Table_ID"), 0);
    // With no key name the prefix is empty and the names begin at the underscore. The request
    // still goes out, so an unknown table shows up as an empty text and not as an error.
    EXPECT_FALSE(JournalParameter(requests[0], "_Search_Type").isNull());
    EXPECT_FALSE(JournalParameter(requests[0], "_Search_Value").isNull());
}

TEST_F(ReportFunctionRequestsTest, FunctionResultAsksForTheUsersRow)
{
    ReportUserFunction("GETFUNCTIONRESULT", {"GetClientCount(1)", 0, 0});
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(JournalNumber(requests[0], "Search_In_Table_ID"), 136);
    // The expression goes into the select list under the name Res, and the condition holds the
    // result to one user's row. Both texts are compared letter for letter, trailing space
    // included.
    EXPECT_EQ(JournalParameter(requests[0], "Additional_Select_Condition").toString(), "GetClientCount(1) as Res ");
    EXPECT_EQ(JournalParameter(requests[0], "Additional_Condition").toString(), "tab99.USER_ID=7");
}

TEST_F(ReportFunctionRequestsTest, AConditionTheServerRefusesGivesTheEmptyText)
{
    EXPECT_EQ(ReportUserFunction("GETFIELDBYCONDITION", {"CLIENTS", "NAME", "1=1; drop table CLIENTS", 0, 0})
                  .toString(),
              "");
    // One request in the journal shows that the refusal comes from the server and not from a check
    // before sending.
    EXPECT_EQ(Requests("GetTableData").size(), 1);
}

TEST_F(ReportFunctionRequestsTest, AMissingFieldOrABadArgumentEndsTheCall)
{
    // An unknown field raises, where an unknown table, tested above, only gives the empty text.
    EXPECT_THROW(ReportUserFunction("GETFIELDBYLINK", {"CLIENTS", "NO_FIELD", 2.0, 0, 0}), std::exception);
    EXPECT_THROW(ReportUserFunction("CONVERTAMOUNTTOTEXT", {"много", 1, 10}), std::runtime_error);
}

TEST_F(ReportFunctionRequestsTest, MonthToTextGivesTheLocalesNameForMarch)
{
    // A default-constructed QLocale copies the current default. setDefault works for the whole
    // process, so without the restore at the end later tests would run under the English locale.
    const QLocale previous;
    const TDateTime march = EncodeDateTime(2024, 3, 15);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(ReportUserFunction("MONTHTOTEXT", {march}).toString(),
              QLocale(QLocale::Russian).standaloneMonthName(3, QLocale::LongFormat));
    // Latin letters are lowered, Cyrillic ones keep their case.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ReportUserFunction("MONTHTOTEXT", {march}).toString(), "march");
    QLocale::setDefault(previous);
    EXPECT_EQ(Requests("GetTableData").size(), 0);
}

TEST(ReportFunctionsRegistration, DeclaresTheSixFunctionsUnderTheCore)
{
    TfrxReport report;
    RegisterReportFunctions(report);
    QStringList names;
    for (const TfrxFunction &function : report.Functions()) {
        names << function.Name();
        EXPECT_EQ(function.Category, "Ядро");
    }
    EXPECT_EQ(names, (QStringList{"GETCLIENTADDRESS", "CONVERTAMOUNTTOTEXT", "MONTHTOTEXT", "GETFIELDBYLINK",
                                  "GETFIELDBYCONDITION", "GETFUNCTIONRESULT"}));
    // The indexes follow the order of registration checked above, so moving a function in that
    // order makes these checks read a different one.
    EXPECT_EQ(report.Functions()[1].Description, "Конвретирует сумму в текст(сумма прописью)");
    EXPECT_EQ(report.Functions()[3].Declaration,
              "function GetFieldByLink(aTableName,aFieldName:String;aID:Extended;aStart,aLength: Integer)");
}

} // namespace
