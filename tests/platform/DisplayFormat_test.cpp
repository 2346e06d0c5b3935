/*
 * Checks the text that a number or date is given for a format and a locale. A table of formats
 * runs in the C locale, where the separators are fixed; two further tests cover the Russian
 * separators and the process-wide default locale that calls without a locale rely on. That default
 * is shared state, so the test that changes it saves it first and puts it back at the end.
 */
#include "DisplayFormat.h"

#include "CaseNames.h"
#include "Field.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace vorn;
using vorn::test::CaseName;

namespace {

struct TFormatCase {
    const char *Format;
    double Value;
    const char *Text;
};

class FormatFloatCases : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(FormatFloatCases, InTheCLocale)
{
    const TFormatCase &c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Format), c.Value, QLocale::c()).toStdString(), c.Text);
}

// Sections are split by semicolons for positive, negative and zero: -1.25 takes the second and
// gives (1.3), while 0.01 rounds to 0.0 and so takes the third. The index in each test name keeps
// names unique.
INSTANTIATE_TEST_SUITE_P(
    DisplayFormat, FormatFloatCases,
    ::testing::Values(TFormatCase{",0.00##", 1234567.5, "1,234,567.50"},
                      TFormatCase{",0.00##", 0.123456, "0.1235"}, TFormatCase{",0.00##", -42, "-42.00"},
                      TFormatCase{"0", 1234.5, "1235"},   // half away from zero
                      TFormatCase{"0", -0.4, "0"},        // no sign on a zero result
                      TFormatCase{"0.00", 2.675, "2.67"}, // the double is below 2.675
                      TFormatCase{"0.00", 0.125, "0.13"}, TFormatCase{"#,##0.00", 999.999, "1,000.00"},
                      TFormatCase{"#.##", 0.5, ".5"}, TFormatCase{"000", 7, "007"},
                      TFormatCase{"кол-во :0", 12, "кол-во :12"}, TFormatCase{"0.00 'руб.'", 3, "3.00 руб."},
                      TFormatCase{"0.0;(0.0);ноль", -1.25, "(1.3)"},
                      TFormatCase{"0.0;(0.0);ноль", 0.01, "ноль"}, TFormatCase{"", 0.1, "0.1"}),
    [](const auto &info) { return std::to_string(info.index) + "_" + CaseName(info.param.Text); });

TEST(DisplayFormat, UsesTheLocalesSeparators)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(FormatFloat(",0.00##", 1234.5, russian),
              QString("1") + russian.groupSeparator() + "234" + russian.decimalPoint() + "50");
    EXPECT_EQ(FormatFloat("", 2.5, russian), "2" + russian.decimalPoint() + "5");
}

// On a machine set to English, money and dates (in grids and printed
// reports alike) still read as the program's language writes them.
TEST(DisplayFormat, TheProgramsLocaleHoldsWhateverTheMachines)
{
    const QLocale machine;
    // English must be set before the call below, or a Russian machine would pass without it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    InstallProgramLocale();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(FormatFloat("#,##0.00", 47500), QString("47") + russian.groupSeparator() + "500,00");
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 15), QLocale::ShortFormat), "15.12.2026");
    // The shared stem lets either case of the month's name pass.
    EXPECT_TRUE(FormatDateTime("d mmmm yyyy", QDateTimeToDateTime(QDateTime(QDate(2026, 12, 15), {})))
                    .startsWith(QString::fromUtf8("15 декабр")));
    QLocale::setDefault(machine);
}

} // namespace
