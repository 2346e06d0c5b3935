// Test-run preparation of template SQL texts and the caption measure.
#include "TemplateSql.h"

#include "CaseNames.h"
#include "Field.h"
#include "MemData.h"

#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vorn {
using test::CaseName;
namespace {

// Checks the functions that turn a template's SQL into text the server can test-run, write moments
// as SQL literals, replace SYSDATE and measure captions. The test-run cases are a table: each
// one's parameters become a small memory table, PrepareSqlForCheck gets it with the SQL, and the
// result is compared after its clock-dependent dates are reduced to a fixed word. The other
// functions are called directly with fixed input, so their results can be compared as they are.
struct TParameter {
    int Type;
    const char *Name;
};

// Builds a parameter table with just a type and a name column. The caller owns it and gets it
// open, with the last appended row current.
std::unique_ptr<TdxMemData> Parameters(const std::vector<TParameter> &rows)
{
    auto table = std::make_unique<TdxMemData>();
    table->CreateField(QStringLiteral("Parameter_Type"), ftInteger);
    table->CreateField(QStringLiteral("Parameter_Name"), ftWideString, 40);
    table->Open();
    for (const TParameter &row : rows)
        table->AppendRecord({row.Type, QString::fromUtf8(row.Name)});
    return table;
}

struct TCheckCase {
    const char *Title;
    std::vector<TParameter> Rows;
    const char *Sql;
    const char *Expected;
};

// GoogleTest finds this by argument type and prints the title for a failed case in place of the
// struct's raw bytes.
void PrintTo(const TCheckCase &c, std::ostream *os)
{
    *os << c.Title;
}

// Dates are taken at the moment of the call: the cases write them as DATE
// (in a query, whose parentheses get blanks around them).
QString WithoutClock(QString text)
{
    // The pattern requires the blanks that the preparation puts around parentheses and takes the
    // one after the closing parenthesis too. So "TO_DATE ( '…','…' ) " becomes DATE and the blank
    // that stood in the SQL remains.
    static const QRegularExpression literal(
        QStringLiteral(R"(TO_DATE \( '\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d','dd\.mm\.yyyy hh24:mi:ss' \) )"));
    return text.replace(literal, QStringLiteral("DATE"));
}

class PrepareSqlForCheckTest : public testing::TestWithParam<TCheckCase> {};

TEST_P(PrepareSqlForCheckTest, GivesTheTextTheServerCanTestRun)
{
    const TCheckCase &c = GetParam();
    const auto parameters = Parameters(c.Rows);
    EXPECT_EQ(WithoutClock(PrepareSqlForCheck(QString::fromUtf8(c.Sql), *parameters)).toStdString(),
              c.Expected);
    // The preparation walks the table to its end and leaves it there, so a caller that needs a
    // certain row must move back to it.
    EXPECT_TRUE(parameters->Eof());
}

// A query is wrapped in a select whose condition 1=2 returns no rows; a script gets "return;"
// after its first begin, so the statements behind it do not run. Names match whole and in any
// case: P1 turns :P1 into 0 but leaves :P10. A range parameter PER answers to :PER_BEG and
// :PER_END, and a plain :PER stays. Types outside the known kinds, such as -1 or 14, leave their
// names in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareSqlForCheckTest,
    testing::Values(
        TCheckCase{"a bare query is only wrapped",
                   {},
                   "select a from t",
                   "SELECT * FROM (select a from t) WHERE 1=2 "},
        TCheckCase{
            "upper-case WHERE gets a false condition, lower-case does not",
            {},
            "select a from t WHERE x = 1 or y in (select b from u where c = 2)",
            "SELECT * FROM (select a from t WHERE 1 = 2 AND x = 1 or y in  ( select b from u where c = 2 ) ) "
            "WHERE 1=2 "},
        TCheckCase{"line breaks get blanks around them",
                   {},
                   "select a\r\nfrom t",
                   "SELECT * FROM (select a \r  \n from t) WHERE 1=2 "},
        TCheckCase{"a script returns at its first statement",
                   {},
                   "declare x number; begin null; end;",
                   "declare x number; begin return; null; end;"},
        TCheckCase{"a text starting with begin is a query",
                   {},
                   "begin declare",
                   "SELECT * FROM (begin declare) WHERE 1=2 "},
        TCheckCase{"begin inside a name is no statement",
                   {},
                   "declare x number; V_BEGIN_DATE date; begin null; end;",
                   "declare x number; V_BEGIN_DATE date; begin return; null; end;"},
        TCheckCase{"declare and begin inside names make no script",
                   {},
                   "select BEGIN_DATE, DECLARED from t",
                   "SELECT * FROM (select BEGIN_DATE, DECLARED from t) WHERE 1=2 "},
        TCheckCase{
            "each type gets its literal, case ignored",
            {{0, "I"}, {1, "F"}, {2, "D"}, {3, "DT"}, {6, "Name"}, {7, "B"}, {8, "R"}, {12, "Q"}, {13, "P"}},
            "x :i :f :d :dt :name :b :r :q :p",
            "SELECT * FROM (x 0 0 DATE DATE ' ' 1 0 0 0) WHERE 1=2 "},
        TCheckCase{"ranges replace both ends whole",
                   {{4, "PER"}, {5, "TM"}},
                   "a between :PER_BEG and :per_end or :TM_BEG < :TM_END or :PER",
                   "SELECT * FROM (a between DATE and DATE or DATE < DATE or :PER) WHERE 1=2 "},
        TCheckCase{
            "P1 leaves P10 alone", {{0, "P1"}}, "n = :P1 + :P10", "SELECT * FROM (n = 0 + :P10) WHERE 1=2 "},
        TCheckCase{"types without a kind leave their names",
                   {{9, "A"}, {10, "B"}, {11, "C"}, {-1, "D"}, {14, "E"}},
                   ":A :B :C :D :E",
                   "SELECT * FROM (:A :B :C :D :E) WHERE 1=2 "},
        TCheckCase{"Kazakh letters stay, in names and texts",
                   {{6, "Аты"}, {0, "Өңір"}},
                   "select 'Қазақстан' from t where аты = :аты and өңір = :Өңір",
                   "SELECT * FROM (select 'Қазақстан' from t where аты = ' ' and өңір = 0) WHERE 1=2 "}),
    [](const auto &info) { return CaseName(info.param.Title); });

TEST(ParameterValueToSqlLiteralTest, WritesNoDateAsNullAndMomentsWithTwoDigits)
{
    EXPECT_EQ(ParameterValueToSqlLiteral(0), "NULL");
    // The value counts days, so 1e-9 is less than a thousandth of a second. Such a remainder
    // counts as no date, just like zero and negative values.
    EXPECT_EQ(ParameterValueToSqlLiteral(1e-9), "NULL");
    EXPECT_EQ(ParameterValueToSqlLiteral(-3), "NULL");
    EXPECT_EQ(ParameterValueToSqlLiteral(EncodeDateTime(2026, 12, 12, 7, 31, 19)),
              "TO_DATE('12.12.2026 07:31:19','dd.mm.yyyy hh24:mi:ss')");
    EXPECT_EQ(ParameterValueToSqlLiteral(EncodeDateTime(2025, 3, 4, 5, 6, 7)),
              "TO_DATE('04.03.2025 05:06:07','dd.mm.yyyy hh24:mi:ss')");
}

// A default-value query proposes from the program's day: its SYSDATE, and
// only the word itself, becomes the program's moment.
TEST(SysdateAsMomentTest, PutsTheMomentForTheWordAloneOutsideQuotesAndComments)
{
    // A fixed moment just after midnight on New Year's Day, so hour, day and month all need their
    // leading zeros.
    const TDateTime moment = EncodeDateTime(2027, 1, 1, 0, 30);
    const QString literal = QStringLiteral("TO_DATE('01.01.2027 00:30:00','dd.mm.yyyy hh24:mi:ss')");
    struct TCase {
        const char *Sql;
        const char *Expected; // "@" for the literal
    };
    // The word is replaced in any letter case, but not inside quotes or comments, after a colon or
    // a dot, or as part of a longer name. In the third case the line comment ends at the line
    // break, so the SysDate behind it is replaced again. A quote that is never closed protects
    // everything up to the end of the text.
    const TCase cases[] = {
        {"select TRUNC(ADD_MONTHS(SYSDATE, -1), 'MM') from DUAL",
         "select TRUNC(ADD_MONTHS(@, -1), 'MM') from DUAL"},
        {"select trunc(sysdate)-1 from dual", "select trunc(@)-1 from dual"},
        {"select 'SYSDATE' t, \"SYSDATE\" q from x -- SYSDATE\nwhere d<SysDate /* sysdate */",
         "select 'SYSDATE' t, \"SYSDATE\" q from x -- SYSDATE\nwhere d<@ /* sysdate */"},
        {"select :sysdate, t.sysdate, my_sysdate, sysdate2, sysdate$ from t",
         "select :sysdate, t.sysdate, my_sysdate, sysdate2, sysdate$ from t"},
        {"select 'не закрыта кавычка sysdate", "select 'не закрыта кавычка sysdate"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Sql);
        // The expected text carries "@" where the literal belongs, which works because no case
        // uses that character otherwise.
        EXPECT_EQ(SysdateAsMoment(QString::fromUtf8(c.Sql), moment),
                  QString::fromUtf8(c.Expected).replace(u'@', literal));
    }
}

TEST(TextWidthInPixelsTest, CountsCharactersWithoutAFontAndPixelsWithOne)
{
    // Without a font the width is the number of characters, blanks included: "WWW ii" gives 6.
    EXPECT_EQ(TextWidthInPixels(nullptr, QStringLiteral("WWW ii")), 6);
    const QFont font;
    EXPECT_EQ(TextWidthInPixels(&font, QStringLiteral("по")), QFontMetrics(font).horizontalAdvance("по"));
    // Both texts have three characters, so a plain count would make them equal; only a measure in
    // pixels tells them apart.
    EXPECT_GT(TextWidthInPixels(&font, QStringLiteral("WWW")),
              TextWidthInPixels(&font, QStringLiteral("iii")));
}

} // namespace
} // namespace vorn
