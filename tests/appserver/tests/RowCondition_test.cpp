// A right's row condition, read as the database reads the forms the role
// editor writes, over one row; a condition it cannot read is refused in
// words rather than read as letting rows through.
#include "AppServer.h"
#include "RowCondition.h"

#include <QDate>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// A refused claim of the head office, with no payout date yet.
const QVariantMap Row{{"CLAIM_STATUS_ID", 4.0},
                      {"BRANCH_ID", 2.0},
                      {"NUMBER", QStringLiteral("У-000147")},
                      {"PAID_AT", QVariant()},
                      {"CLAIMED_AT", QDate(2026, 3, 1).startOfDay()},
                      {"USER_ID", 7.0}};

std::optional<QVariant> ValueOf(const QString &field)
{
    const auto found = Row.find(field.toUpper());
    return found == Row.end() ? std::nullopt : std::optional(*found);
}

struct THoldsCase {
    const char *Condition;
    bool Holds;
};

TEST(RowCondition, TheFormsTheRoleEditorWritesAreReadAsTheDatabaseReadsThem)
{
    const THoldsCase cases[] = {
        {"CLAIM_STATUS_ID <> 4", false},
        {"CLAIM_STATUS_ID != 3", true},
        {"BRANCH_ID = '2'", true}, // a quoted number beside a number column
        {"BRANCH_ID = %BRANCH_ID%", true},
        {"USER_ID = %USER_ID%", true},
        {"%ALIAS%.BRANCH_ID = 2 AND tab99.CLAIM_STATUS_ID >= 4", true},
        {"CLAIM_STATUS_ID IN (1, 2, 3)", false},
        {"CLAIM_STATUS_ID NOT IN (1, 2, 3)", true},
        {"NOT (CLAIM_STATUS_ID = 4) OR BRANCH_ID = 2", true},
        {"(CLAIM_STATUS_ID < 4 OR BRANCH_ID > 1) AND NUMBER LIKE 'У-%'", true},
        {"NUMBER LIKE 'У-0001_'", false},
        {"NUMBER NOT LIKE 'Р%'", true},
        {"CLAIM_STATUS_ID BETWEEN 1 AND 4", true},
        {"BRANCH_ID > -1", true},
        {"PAID_AT IS NULL", true},
        {"PAID_AT IS NOT NULL", false},
        // A comparison with a null is unknown: neither it nor its negation
        // lets the row through.
        {"PAID_AT = 1", false},
        {"NOT (PAID_AT = 1)", false},
        {"PAID_AT <> 1 OR BRANCH_ID = 2", true},
        {"NUMBER = 'у-000147'", false}, // texts keep their case
        {"NUMBER = 'У-000147'", true},
        {"claim_status_id = 4 and branch_id = 2", true},
    };
    for (const THoldsCase &c : cases) {
        SCOPED_TRACE(c.Condition);
        const TRowCondition condition(QString::fromUtf8(c.Condition), {7, 2});
        EXPECT_EQ(condition.Holds(ValueOf), c.Holds);
    }
    // A check lets a row with a null through: only false refuses it.
    EXPECT_TRUE(TRowCondition(QStringLiteral("PAID_AT >= 0"), {}).NotFalse(ValueOf));
    EXPECT_FALSE(TRowCondition(QStringLiteral("BRANCH_ID < 0"), {}).NotFalse(ValueOf));
}

TEST(RowCondition, AConditionItCannotReadIsRefusedInWords)
{
    for (const char *unreadable :
         {"BRANCH_ID = (SELECT BRANCH_ID FROM USERS)", "UPPER(NUMBER) = 'X'", "BRANCH_ID = %REGION_ID%",
          "BRANCH_ID = 2 AND", "CLAIM_STATUS_ID <> 4)", "NUMBER = 'open", "BRANCH_ID + 1 = 3", "", "   "}) {
        SCOPED_TRACE(unreadable);
        try {
            TRowCondition(QString::fromUtf8(unreadable), {}).Holds(ValueOf);
            ADD_FAILURE() << "read";
        } catch (const TServerError &error) {
            EXPECT_NE(error.Message.find("не разобрано"), std::string::npos) << error.Message;
        }
    }
    // A field the row does not have is not read as a null.
    EXPECT_THROW(TRowCondition(QStringLiteral("REGION_ID = 2"), {}).Holds(ValueOf), TServerError);
}

} // namespace
} // namespace vorn::test
