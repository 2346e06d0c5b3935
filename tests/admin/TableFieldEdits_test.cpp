// The table designer's field editing without widgets: the field of a row
// editor, the values the handlers store, the names of link fields and their
// companions, the key field's rename and the moves of rows.
#include "TableFieldEdits.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// The id is the run of digits after the last underscore, and a second underscore before it stands
// for the minus sign. So "ckNULLable__17" splits into "ckNULLable_" and -17, with one underscore
// left to the prefix. A name whose tail is not a number, such as "edtTABLE_NAME", belongs to no
// field.
TEST(TableFieldEdits, AnEditorNamesItsPrefixAndField)
{
    const struct {
        const char *Name;
        const char *Prefix; // null: no field
        double Id;
    } cases[] = {
        {"edtFieldCaption_510002", "edtFieldCaption_", 510002},
        {"ckNULLable__17", "ckNULLable_", -17},
        {"seUniqueLevelPercent_3", "seUniqueLevelPercent_", 3},
        {"lcDataTypeIDFieldID__5", "lcDataTypeIDFieldID_", -5},
        {"lcTableIDFieldID_510018", "lcTableIDFieldID_", 510018},
        {"pnlField_1", "pnlField_", 1},
        {"beDefaultValue__1000000001", "beDefaultValue_", -1000000001},
        {"edtTABLE_NAME", nullptr, 0},
        {"edtFieldCaption_x", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<TFieldEditorName> field = FieldOfEditor(QLatin1String(c.Name));
        // The presence of a field is settled first, so the lines after the continue can
        // dereference both the optional and c.Prefix.
        ASSERT_EQ(field.has_value(), c.Prefix != nullptr);
        if (!field)
            continue;
        EXPECT_EQ(field->Prefix, QLatin1String(c.Prefix));
        EXPECT_EQ(field->TableFieldID, c.Id);
    }
}

TEST(TableFieldEdits, HandlersStoreTheirValuesAsTheServerReadsThem)
{
    EXPECT_EQ(UniqueLevelValue(0), 0);
    EXPECT_EQ(UniqueLevelValue(0.05), 0);
    // The border itself counts as nothing: 0.1 is stored as 0, just like 0.05 and a null value.
    EXPECT_EQ(UniqueLevelValue(0.1), 0);
    EXPECT_EQ(UniqueLevelValue(QVariant()), 0);
    EXPECT_EQ(UniqueLevelValue(40), 40);

    // The text uses a point as decimal separator. A null or an empty string gives an empty
    // default, not "0".
    EXPECT_EQ(NumberDefaultText(12.5), "12.5");
    EXPECT_EQ(NumberDefaultText(QVariant()), "");
    EXPECT_EQ(NumberDefaultText(QString()), "");
    EXPECT_EQ(NumberDefaultText(-3), "-3");
    EXPECT_EQ(LookupDefaultText(0), "");
    // A lookup gives a key, so 0, a fraction below one and null all mean that nothing is chosen.
    // ChosenFieldKey below treats 0.1 the same way but answers with an empty optional.
    EXPECT_EQ(LookupDefaultText(0.5), "");
    EXPECT_EQ(LookupDefaultText(QVariant()), "");
    EXPECT_EQ(LookupDefaultText(20), "20");

    const struct {
        int Type;
        bool Checked;
        const char *Stored;
    } checks[] = {
        {7, true, "1"}, {7, false, "0"}, {3, true, "SYSDATE"}, {4, true, "SYSDATE"}, {3, false, "0"}};
    // The same check box stores different texts by type: a ticked type 7 stores "1", while ticked
    // types 3 and 4 store SYSDATE, which Oracle evaluates to the current moment.
    for (const auto &c : checks)
        EXPECT_EQ(CheckBoxDefaultText(c.Type, c.Checked), QLatin1String(c.Stored)) << c.Type << c.Checked;
    EXPECT_EQ(NullableTypeOf(true), 3);
    EXPECT_EQ(NullableTypeOf(false), 2);
    EXPECT_FALSE(ChosenFieldKey(0.1));
    EXPECT_FALSE(ChosenFieldKey(QVariant()));
    EXPECT_EQ(ChosenFieldKey(510016), 510016);
}

// A good name starts with a Latin letter and has at most 30 characters: the name ending in J has
// exactly 30 and passes, the one with K added has 31 and fails. The result is the text of the
// problem, so an empty answer means the name is good.
TEST(TableFieldEdits, OnlyIdentifiersAreFieldNames)
{
    const struct {
        const char *Name;
        bool Good;
    } cases[] = {
        {"REGION_ID", true},
        {"A", true},
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJ", true}, // 30
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJK", false},
        {"1ST", false},
        {"_ID", false},
        {"NAME; DROP TABLE USERS", false},
        {"ИМЯ", false},
        {"", false},
        {"A-B", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldNameProblem(QLatin1String(c.Name)).isEmpty(), c.Good) << c.Name;
    // A name in Cyrillic gets a message that speaks of Latin letters, not just a general refusal.
    EXPECT_TRUE(FieldNameProblem(QStringLiteral("ИМЯ")).contains(u"латинской"));
}

TEST(TableFieldEdits, LinkFieldsAndTheirCompanionsGetFreeNames)
{
    // A taken link name gets the first free number, and the caption gets the same one: with
    // AGENT_ID and AGENT_ID1 present the result is AGENT_ID2 and "Агент2". The companion is the
    // name without "_ID" if that is free, else the name with "_Text", else none. AGENT_ID2 does
    // not end in "_ID", so it goes straight to "_Text" although AGENT is free. Names are compared
    // by case, so "agent" does not block "AGENT".
    const struct {
        const char *What;
        QStringList Names;
        const char *Link;
        const char *Caption;
        const char *Companion; // null: none
    } cases[] = {
        {"first link", {"ID", "NAME"}, "AGENT_ID", "Агент", "AGENT"},
        {"the stem taken", {"ID", "AGENT"}, "AGENT_ID", "Агент", "AGENT_ID_Text"},
        {"second link", {"AGENT_ID", "AGENT"}, "AGENT_ID1", "Агент1", "AGENT_ID1_Text"},
        {"third link", {"AGENT_ID", "AGENT_ID1"}, "AGENT_ID2", "Агент2", "AGENT_ID2_Text"},
        {"stem and text taken", {"AGENT", "AGENT_ID_Text"}, "AGENT_ID", "Агент", nullptr},
        {"case counts", {"agent"}, "AGENT_ID", "Агент", "AGENT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const TNewLinkName name =
            NewLinkFieldName(QStringLiteral("AGENT_ID"), QStringLiteral("Агент"), c.Names);
        EXPECT_EQ(name.Name, QLatin1String(c.Link));
        EXPECT_EQ(name.Caption, QString::fromUtf8(c.Caption));
        // The companion is built from the link name just chosen, not from the one asked for, so a
        // numbered link gets a numbered companion.
        const std::optional<QString> companion = CompanionFieldName(name.Name, c.Names);
        ASSERT_EQ(companion.has_value(), c.Companion != nullptr);
        if (companion) {
            EXPECT_EQ(*companion, QLatin1String(c.Companion));
        }
    }
    EXPECT_EQ(CompanionFieldName(QStringLiteral("CODE"), {}), QStringLiteral("CODE_Text")) << "no \"_ID\"";
}

// The arguments are the old table name, the new one and the present key field. The key is renamed
// only if it is exactly the old name plus "_ID", so KEY_ID, which somebody chose, is left alone.
// An empty result also covers an unchanged table name.
TEST(TableFieldEdits, TheKeyFollowsTheTableOnlyWhenNamedAfterIt)
{
    EXPECT_EQ(RenamedKeyField("A", "B", "A_ID"), QStringLiteral("B_ID"));
    EXPECT_EQ(RenamedKeyField("NEW_TABLE_NAME", "NOTES", "NEW_TABLE_NAME_ID"), QStringLiteral("NOTES_ID"));
    EXPECT_FALSE(RenamedKeyField("A", "B", "KEY_ID"));
    EXPECT_FALSE(RenamedKeyField("A", "A", "A_ID"));
    EXPECT_FALSE(RenamedKeyField("", "NEW_TABLE_NAME", "NEW_TABLE_NAME_ID")) << "a new table's first name";
}

TEST(TableFieldEdits, MovesSwapNeighboursOrBeep)
{
    // Scroll: where the view goes; Pointer: how far the pointer follows the
    // row; Refused: where the view goes when the pointer may not move.
    const struct {
        // A row is 35 high, so a swap scrolls by 35 and the pointer stays: 100 becomes 65 or 135.
        // If the full step does not fit, the view stays and the pointer moves instead: from 20
        // upwards by -35, from 290 downwards by 35. If the pointer may not move, the view goes as
        // far as it can, to 0 or 300. A gap in the numbering beeps downwards but does nothing
        // upwards.
        const char *What;
        bool Down;
        int Number, Rows;
        bool Held;
        int Scroll, ScrollMax;
        TMoveOutcome Outcome;
        int Neighbour, ScrollTo, Pointer, Refused;
    } cases[] = {
        {"first up", false, 1, 3, false, 0, 0, TMoveOutcome::Beep, 0, 0, 0, 0},
        {"last down", true, 3, 3, false, 0, 0, TMoveOutcome::Beep, 0, 0, 0, 0},
        {"a gap below", true, 2, 3, false, 0, 0, TMoveOutcome::Beep, 0, 0, 0, 0},
        {"a gap above", false, 3, 3, false, 0, 0, TMoveOutcome::Nothing, 0, 0, 0, 0},
        {"middle up", false, 2, 3, true, 100, 300, TMoveOutcome::Swap, 1, 65, 0, 65},
        {"middle down", true, 2, 3, true, 100, 300, TMoveOutcome::Swap, 3, 135, 0, 135},
        {"up near the top", false, 2, 3, true, 20, 300, TMoveOutcome::Swap, 1, 20, -35, 0},
        {"up at 36", false, 2, 3, true, 36, 300, TMoveOutcome::Swap, 1, 1, 0, 1},
        {"down near the bottom", true, 2, 3, true, 290, 300, TMoveOutcome::Swap, 3, 290, 35, 300},
        {"down with nothing to scroll", true, 1, 3, true, 0, 0, TMoveOutcome::Swap, 2, 0, 35, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const TFieldMove move = PlanFieldMove(c.Down, c.Number, c.Rows, c.Held, c.Scroll, c.ScrollMax);
        EXPECT_EQ(move.Outcome, c.Outcome);
        // Without a swap the other members are not compared, so the zeros in those rows promise
        // nothing about them.
        if (c.Outcome != TMoveOutcome::Swap)
            continue;
        EXPECT_EQ(move.Neighbour, c.Neighbour);
        EXPECT_EQ(move.ScrollTo, c.ScrollTo);
        EXPECT_EQ(move.PointerStep, c.Pointer);
        EXPECT_EQ(move.ScrollWithoutPointer, c.Refused);
    }
    // The panel counts as hit only from 2 inside its edges: in a 100 by 35 panel, 98 and 33 are
    // still inside, while x = 1 and y = 34 are not.
    EXPECT_TRUE(InsideRowPanel({2, 2}, {100, 35}));
    EXPECT_TRUE(InsideRowPanel({98, 33}, {100, 35}));
    EXPECT_FALSE(InsideRowPanel({1, 10}, {100, 35}));
    EXPECT_FALSE(InsideRowPanel({50, 34}, {100, 35}));
}

TEST(TableFieldEdits, EveryLinkPresentationHasItsName)
{
    const std::vector<std::pair<int, QString>> classes = LinkObjectClasses();
    // A mode must equal its position in the list, from 0 to 6, so a new presentation goes at the
    // end and changes this count. The assert also protects the indexing further down.
    ASSERT_EQ(classes.size(), 7u);
    QStringList names;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        EXPECT_EQ(classes[i].first, int(i));
        EXPECT_FALSE(classes[i].second.isEmpty());
        // Two modes with one name could not be told apart by a person choosing from the list.
        EXPECT_FALSE(names.contains(classes[i].second)) << "two modes one name";
        names << classes[i].second;
    }
    // Three names are fixed word for word together with their modes, so swapping two texts fails
    // here even though the loop above would still pass.
    EXPECT_EQ(classes[1].second, "Выпадающий список");
    EXPECT_EQ(classes[2].second, "Окно списка");
    EXPECT_EQ(classes[3].second, "Окно поиска");
}

} // namespace
} // namespace vorn::test
