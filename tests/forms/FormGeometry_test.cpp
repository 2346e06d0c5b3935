#include "FormGeometry.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

TEST(FormGeometry, CaptionsWrapAt120Pixels)
{
    struct TCase {
        int Natural;
        int Height;
    };
    const TCase cases[] = {{0, 21},   {60, 21},  {119, 21}, {120, 42}, {239, 42},
                           {250, 63}, {359, 63}, {360, 84}, {-5, 21}};
    for (const TCase &c : cases)
        EXPECT_EQ(WrappedLabelHeight(c.Natural), c.Height) << c.Natural;
}

TEST(FormGeometry, EditorsFitTheirRow)
{
    EXPECT_EQ(EditorWidth(701), 561);
    EXPECT_EQ(EditorWidth(200), 80); // never narrower than 80
    EXPECT_EQ(EditorTop(23), 1);
    EXPECT_EQ(EditorTop(65), 22);
    EXPECT_EQ(EditorTop(21), 0);
    // Within the row: kept; past it (with the scroll bar beside): shrunk to
    // end 15 before the scroll bar.
    EXPECT_EQ(FitRightEdge(135, 561, 701, 0), 561);
    EXPECT_EQ(FitRightEdge(135, 561, 701, 14), 701 - 135 - 15 - 14);
    EXPECT_EQ(FitRightEdge(135, 600, 701, 0), 701 - 135 - 15);
}

TEST(FormGeometry, APageControlFitsItsFullestTab)
{
    EXPECT_EQ(FitHeight({}), 10);
    EXPECT_EQ(FitHeight({10}), 55); // a key-only table
    EXPECT_EQ(FitHeight({10, 164, 33}), 209);
    EXPECT_EQ(CappedFormHeight(27, 209, 600), 236);
    EXPECT_EQ(CappedFormHeight(27, 3200, 600), 600);
    EXPECT_EQ(ToolBarUserButtonLeft(0), 5);
    EXPECT_EQ(ToolBarUserButtonLeft(1), 31);
    EXPECT_EQ(ToolBarUserButtonLeft(2), 57);
}

// Each step overrides the one before: a money-like name, the precision, the
// field's own format.
TEST(FormGeometry, NumberFieldsTakeTheirDisplayFormat)
{
    struct TCase {
        const char *Name;
        int Precision;
        const char *Format;
        const char *DisplayFormat;
        int Decimals;
    };
    const TCase cases[] = {
        // A plain number shows the decimals it has, as its list column does:
        // a tariff of 0,001 is not rounded to 0,00, nor is 1 shown as 1,00.
        {"SUM_INSURED", 0, "", "0.########", 8},
        {"TARIFF", 0, "", "0.########", 8},
        {"PAYMENT_AMOUNT", 0, "", ",0.00######", 8},
        {"PAYMENT_AMOUNT", 2, "", ",0.00", 2},
        {"CLAIM_AMOUNT", 4, "", ",0.00####", 4},
        {"WEIGHT", 1, "", ",0.0", 1},
        {"WEIGHT", 3, "", ",0.00###", 3},
        {"DECLARED_DAMAGE_SUM", 0, "", ",0.00######", 8},
        {"premium", 0, "", "0.########", 8}, // the words are looked for as written
        {"PREMIUM", 2, "# ##0.00", "# ##0.00", 2},
        {"TAX_RATE", 0, "0.0000", "0.0000", 8},
        // Keys and links shown as numbers are whole numbers, not "2.00".
        {"ROLE_ID", 0, "", "0", 0},
        {"Action_Type_ID", 0, "", "0", 0},
        {"CURRENCY_ID", 0, "#", "#", 0},
    };
    for (const TCase &c : cases) {
        const TNumberDisplay display = NumberDisplay(c.Name, c.Precision, c.Format);
        EXPECT_EQ(display.DisplayFormat.toStdString(), c.DisplayFormat) << c.Name << " " << c.Precision;
        EXPECT_EQ(display.DecimalPlaces, c.Decimals) << c.Name << " " << c.Precision;
    }
}

TEST(FormGeometry, TextFormatLettersCountAsCapitals)
{
    struct TCase {
        const char *Format;
        bool Upper;
        bool Password;
    };
    const TCase cases[] = {{"UP", true, true},  {"U", true, false},  {"P", false, true},
                           {"u", false, false}, {"RU", true, false}, {"", false, false}};
    for (const TCase &c : cases) {
        const TTextFormat format = TextFormat(c.Format);
        EXPECT_EQ(format.UpperCase, c.Upper) << c.Format;
        EXPECT_EQ(format.Password, c.Password) << c.Format;
    }
}

} // namespace
