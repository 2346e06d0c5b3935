// The role editor's rules without widgets: the filter fields of each data
// type, the field lists and tool panels an action has, the page an action's
// condition opens on and what each page gives back, and the filter states
// that go back to the server only when changed.
#include "RoleRules.h"

#include "MemData.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Codes 1 and 6 share the string type and 3 and 4 share the date type, so a filter field's type
// does not lead back to one data type code. A code with no filter field gives an empty optional,
// not some default type.
TEST(RoleRules, EachDataTypeGivesItsFilterFieldOrNone)
{
    const struct {
        int DataType;
        std::optional<TFieldType> Type;
    } cases[] = {
        {1, ftString},  {6, ftString},  {2, ftMemo},       {3, ftDate},       {4, ftDate},
        {5, ftInteger}, {7, ftBoolean}, {0, std::nullopt}, {8, std::nullopt}, {12, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.DataType);
        EXPECT_EQ(FilterFieldType(c.DataType), c.Type);
    }
}

TEST(RoleRules, AFilterFieldIsNamedForTheAliasAndCaptionedWithItsName)
{
    TdxMemData fields;
    // The set is opened before the fields are added, so the calls below work on a live data set
    // and must leave it active.
    fields.Open();
    AddFilterField(fields, QStringLiteral("NAME"), 1, QStringLiteral("Наименование"));
    // Type 9 has no filter field, so this call must change nothing and raise nothing. The check
    // uses FindField because it can answer null, while FieldByName hands out a reference.
    AddFilterField(fields, QStringLiteral("PHOTO"), 9, QStringLiteral("Фото"));
    AddFilterField(fields, QStringLiteral("BORN"), 3, QStringLiteral("Дата рождения"));

    EXPECT_EQ(fields.FindField(u"%ALIAS%.PHOTO"), nullptr) << "a type the control cannot filter adds nothing";
    EXPECT_TRUE(fields.Active()) << "an open data set stays open";
    const TField &name = fields.FieldByName(u"%ALIAS%.NAME");
    EXPECT_EQ(name.DataType(), ftString);
    // AddFilterField is given no length, so a string field takes this fixed size.
    EXPECT_EQ(name.Size(), 255);
    EXPECT_EQ(name.DisplayLabel(), QStringLiteral("Наименование (NAME)"));
    EXPECT_EQ(fields.FieldByName(u"%ALIAS%.BORN").DataType(), ftDate);
}

// Fields are kept only when both conditions hold: a table is set and the action type is 1, 2 or 3.
// The row with table 0 and type 1 fails on the table alone, and those with 0, 4, 5 and -1 fail on
// the type alone.
TEST(RoleRules, OnlyViewingCreatingAndEditingATableKeepTheirFields)
{
    const struct {
        double TableId;
        double ActionType;
        bool Keeps;
    } cases[] = {
        {12, 1, true},  {12, 2, true},  {12, 3, true}, {12, 0, false},
        {12, 4, false}, {12, 5, false}, {0, 1, false}, {12, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.TableId << ", action " << c.ActionType);
        EXPECT_EQ(ActionKeepsFields(c.TableId, c.ActionType), c.Keeps);
    }
}

// The two flags fall independently: type 4 turns off only the first, while a missing table or a
// negative type turns off both. Type 0 on a table keeps both on, although ActionKeepsFields(12, 0)
// is false, so one rule cannot be replaced by the other.
TEST(RoleRules, ToolPanelsWorkAsTheActionAllows)
{
    using E = TRoleToolsEnabled;
    const struct {
        const char *Name;
        double TableId;
        double ActionType;
        TRoleToolsEnabled Enabled;
    } cases[] = {
        {"a viewing action on a table", 12, 1, E{true, true}},
        {"an action on a table of type 0", 12, 0, E{true, true}},
        {"no current action", 0, 0, E{false, false}},
        {"an action without a table", 0, 1, E{false, false}},
        {"action type 4 has no fields", 12, 4, E{false, true}},
        {"a negative type", 12, -1, E{false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RoleToolsEnabled(c.TableId, c.ActionType), c.Enabled);
    }
}

// The first argument is looked at first: when it is empty the page is Standard, even if a filter
// text is present. With both texts the page is Filter, and with the first alone it is Sql.
TEST(RoleRules, AConditionOpensOnItsPageAndEachPageGivesItsCondition)
{
    EXPECT_EQ(ConditionPageFor(QString(), QStringLiteral("(%ALIAS%.A = 1)")), TConditionPage::Standard);
    EXPECT_EQ(ConditionPageFor(QStringLiteral("A = 1"), QStringLiteral("(%ALIAS%.A = 1)")),
              TConditionPage::Filter);
    EXPECT_EQ(ConditionPageFor(QStringLiteral("A = 1"), QString()), TConditionPage::Sql);

    // The filter is written with "= NULL" on purpose: in SQL that comparison is never true, so the
    // Filter page must give back "IS NULL" instead.
    const QString filter = QStringLiteral("(%ALIAS%.A = NULL)");
    const QString sql = QStringLiteral("A.B IN (1, 2)");
    const struct {
        const char *Name;
        TConditionPage Page;
        bool Foreign;
        TConditionCapture Capture;
    } cases[] = {
        {"standard wipes both", TConditionPage::Standard, false, {QString(), true, true}},
        {"filter gives its SQL",
         TConditionPage::Filter,
         false,
         {QStringLiteral("(%ALIAS%.A IS NULL)"), false, true}},
        {"SQL gives its text", TConditionPage::Sql, false, {sql, true, false}},
        {"SQL keeps another program's state", TConditionPage::Sql, true, {sql, false, false}},
    };
    // Every case gets the same filter and sql, so the page and the Foreign flag alone decide the
    // result. On the Sql page the text passes through unchanged, and Foreign switches only the
    // first flag, from true to false.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CaptureCondition(c.Page, filter, sql, c.Foreign), c.Capture);
    }
}

// One kept state per action, in the order of creation, until the save
// forgets them all.
TEST(RoleRules, AnActionKeepsOneFilterStateUntilTheSave)
{
    // Ids of either sign are accepted, so -2 is a key like the others.
    TConditionStates states;
    states.Store(1, "held");
    states.Store(-2, "new");
    states.Store(3, QByteArray());
    EXPECT_EQ(states.Find(4), nullptr);
    // Storing under an id already present overwrites the bytes where they are. The entries stay in
    // the order 1, -2, 3, which is why index 1 below still holds -2.
    states.Store(1, "again");
    // ASSERT stops the test here, since the next line dereferences the pointer.
    ASSERT_NE(states.Find(1), nullptr);
    EXPECT_EQ(*states.Find(1), QByteArray("again"));
    ASSERT_NE(states.Find(3), nullptr) << "an empty state is a state kept";
    ASSERT_EQ(states.Entries().size(), 3u) << "a second store replaces the action's state";
    EXPECT_EQ(states.Entries()[1].RoleActionID, -2);
    states.Clear();
    EXPECT_EQ(states.Find(1), nullptr);
    EXPECT_TRUE(states.Entries().empty());
}

TEST(RoleRules, TheNewActionIsTheFirstRowFoundThatWasNotSavedBefore)
{
    // Both 9 and 11 are missing from the saved list, and the earlier row wins. Where no row is new
    // the answer is 0, so 0 cannot serve as a real action id.
    EXPECT_EQ(NewActionID({7, 9, 11}, {7}), 9);
    EXPECT_EQ(NewActionID({7, 9}, {7, 9}), 0);
    EXPECT_EQ(NewActionID({}, {}), 0);
    EXPECT_EQ(NewActionID({5}, {}), 5);
}

} // namespace
} // namespace vorn::test
