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

// A condition row of the role editor's standard page: the field compared,
// how (1 equal, 2 greater, 3 less, 4 empty, 5 not empty) and with what, the
// value read by the field's data type as the program reads it.
TEST(RowCondition, AConditionRowComparesAsItsFieldsTypeReads)
{
    struct TCase {
        const char *Field;
        int DataType;
        int Kind;
        const char *Value;
        bool Holds;
    };
    const TCase cases[] = {
        {"BRANCH_ID", 6, 1, "%BRANCH_ID%", true},
        {"BRANCH_ID", 6, 1, "1", false},
        {"USER_ID", 5, 1, "%USER_ID%", true},
        {"BRANCH_ID", 6, 2, "1", true},
        {"BRANCH_ID", 6, 3, "2", false},
        {"BRANCH_ID", 6, 1, "Астана", false}, // no number: no record equals it
        {"NUMBER", 1, 1, "У-000147", true},
        {"NUMBER", 1, 2, "У-000100", true},
        {"NUMBER", 1, 1, "у-000147", false}, // texts keep their case
        {"CLAIMED_AT", 3, 1, "01.03.2026", true},
        {"CLAIMED_AT", 3, 3, "01.02.2026", false},
        {"PAID_AT", 4, 4, "", true},
        {"PAID_AT", 4, 5, "", false},
        {"NUMBER", 1, 5, "", true},
        {"PAID_AT", 3, 1, "01.03.2026", false}, // a null equals nothing
        {"IS_COMPANY", 7, 1, "Да", true},
        {"IS_COMPANY", 7, 1, "no", false},
        {"NUMBER", 8, 1, "file", true}, // a file is not compared
    };
    const auto valueOf = [](const QString &field) -> std::optional<QVariant> {
        if (field == u"IS_COMPANY")
            return QVariant(true);
        return ValueOf(field);
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(c.Field))
                         .arg(c.Kind)
                         .arg(QString::fromUtf8(c.Value))
                         .toStdString());
        EXPECT_EQ(TRowCondition::OfField(QLatin1String(c.Field), c.DataType, c.Kind,
                                         QString::fromUtf8(c.Value), {7, 2})
                      .Holds(valueOf),
                  c.Holds);
    }
    // Every row of a right holds for the right to: the conditions together.
    const TRowCondition both = TRowCondition::AllOf(
        {TRowCondition(QStringLiteral("CLAIM_STATUS_ID = 4"), {7, 2}),
         TRowCondition::OfField(QStringLiteral("BRANCH_ID"), 6, 1, QStringLiteral("%BRANCH_ID%"), {7, 2})});
    EXPECT_TRUE(both.Holds(valueOf));
    EXPECT_FALSE(TRowCondition::AllOf({both, TRowCondition::OfField(QStringLiteral("USER_ID"), 6, 1,
                                                                    QStringLiteral("8"), {7, 2})})
                     .Holds(valueOf));
    // A kind of comparison it does not know lets nothing through: refused
    // in words.
    try {
        TRowCondition::OfField(QStringLiteral("BRANCH_ID"), 6, 9, QStringLiteral("2"), {});
        ADD_FAILURE() << "read";
    } catch (const TServerError &error) {
        EXPECT_NE(error.Message.find("не разобрано"), std::string::npos) << error.Message;
    }
}

} // namespace
} // namespace vorn::test
