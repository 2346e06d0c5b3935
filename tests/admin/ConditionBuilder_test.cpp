// The role editor's filter control: the text it writes for each operator
// and type, the SQL made of that text, its saved state and a state of the
// Windows control, and what the person does with its editors.
#include "ConditionBuilder.h"

#include "MemData.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// The fields of an action's table as the role editor adds them.
class FilterFields : public ::testing::Test {
protected:
    // The order matters: the field box lists the fields as they are created here, and a new
    // condition starts on the first one, NAME.
    void SetUp() override
    {
        Fields.CreateField(QStringLiteral("%ALIAS%.NAME"), ftString, 100)
            .SetDisplayLabel(QStringLiteral("Имя (NAME)"));
        Fields.CreateField(QStringLiteral("%ALIAS%.NOTE"), ftMemo);
        Fields.CreateField(QStringLiteral("%ALIAS%.BORN"), ftDate);
        Fields.CreateField(QStringLiteral("%ALIAS%.COUNT"), ftInteger);
        Fields.CreateField(QStringLiteral("%ALIAS%.ACTIVE"), ftBoolean);
        Fields.CreateField(QStringLiteral("%ALIAS%.RATE"), ftFloat);
    }
    static TFilterNode Condition(const char *field, TFilterOperator op, const QString &value = {})
    {
        TFilterNode node;
        node.Condition = {QString::fromLatin1(field), op, value};
        return node;
    }
    static TFilterNode Group(TFilterJoin join, std::vector<TFilterNode> items)
    {
        TFilterNode node;
        node.IsGroup = true;
        node.Group.Join = join;
        node.Group.Items = std::move(items);
        return node;
    }
    // Puts the node alone in a root group, so no join word is written and the result is the node's
    // own text, or empty when the node writes nothing.
    QString Text(TFilterNode node) const
    {
        TFilterGroup root;
        root.Items.push_back(std::move(node));
        return FilterText(root, Fields);
    }

    // The builders in the tests get a pointer to this set, so it has to outlive them; as a fixture
    // member it does.
    TdxMemData Fields;
};

using Op = TFilterOperator;

// What each condition writes: values by the field's type, and nothing for
// what is no value of that type, no operator of it or no field of the set.
TEST_F(FilterFields, EachConditionWritesItsFieldOperatorAndValue)
{
    // A null Text means that the condition must write nothing. Field names match in any case but
    // are written as the set spells them, quotes in a value are doubled, and numbers are
    // normalised: " 5 " gives 5 and "1,5" gives 1.5. A value that only starts well, such as "5 OR
    // 1=1", is refused whole, as are 1e999, too large for a double, and 31.02.2026, no real date.
    const struct {
        const char *Field;
        Op Operator;
        const char16_t *Value;
        const char16_t *Text;
    } cases[] = {
        {"%ALIAS%.NAME", Op::Equal, u"Иванов", u"(%ALIAS%.NAME = 'Иванов')"},
        {"%alias%.name", Op::NotEqual, u"x", u"(%ALIAS%.NAME <> 'x')"},
        {"%ALIAS%.NAME", Op::Equal, u"O'Brien", u"(%ALIAS%.NAME = 'O''Brien')"},
        {"%ALIAS%.NAME", Op::Equal, u"x') OR (1 = 1", u"(%ALIAS%.NAME = 'x'') OR (1 = 1')"},
        {"%ALIAS%.NAME", Op::Like, u"Ив%", u"(%ALIAS%.NAME LIKE 'Ив%')"},
        {"%ALIAS%.NAME", Op::NotLike, u"%ов", u"(%ALIAS%.NAME NOT LIKE '%ов')"},
        {"%ALIAS%.NAME", Op::Less, u"М", u"(%ALIAS%.NAME < 'М')"},
        {"%ALIAS%.NAME", Op::IsNull, u"ignored", u"(%ALIAS%.NAME = NULL)"},
        {"%ALIAS%.NAME", Op::IsNotNull, u"", u"(%ALIAS%.NAME <> NULL)"},
        {"%ALIAS%.NOTE", Op::Like, u"%срочно%", u"(%ALIAS%.NOTE LIKE '%срочно%')"},
        {"%ALIAS%.COUNT", Op::Greater, u" 5 ", u"(%ALIAS%.COUNT > 5)"},
        {"%ALIAS%.COUNT", Op::LessOrEqual, u"-12", u"(%ALIAS%.COUNT <= -12)"},
        {"%ALIAS%.COUNT", Op::Equal, u"5 OR 1=1", nullptr},
        {"%ALIAS%.COUNT", Op::Equal, u"", nullptr},
        {"%ALIAS%.COUNT", Op::Like, u"5", nullptr},
        {"%ALIAS%.RATE", Op::GreaterOrEqual, u"1,5", u"(%ALIAS%.RATE >= 1.5)"},
        {"%ALIAS%.RATE", Op::Equal, u"2.25", u"(%ALIAS%.RATE = 2.25)"},
        {"%ALIAS%.RATE", Op::Equal, u"1e999", nullptr},
        {"%ALIAS%.BORN", Op::GreaterOrEqual, u"15.12.2026",
         u"(%ALIAS%.BORN >= TO_DATE('15122026', 'DDMMYYYY'))"},
        {"%ALIAS%.BORN", Op::Equal, u"31.02.2026", nullptr},
        {"%ALIAS%.BORN", Op::Equal, u"15.12.2026') OR ('1", nullptr},
        {"%ALIAS%.BORN", Op::IsNull, u"", u"(%ALIAS%.BORN = NULL)"},
        {"%ALIAS%.ACTIVE", Op::Equal, u"1", u"(%ALIAS%.ACTIVE = True)"},
        {"%ALIAS%.ACTIVE", Op::NotEqual, u"0", u"(%ALIAS%.ACTIVE <> False)"},
        {"%ALIAS%.ACTIVE", Op::Equal, u"yes", nullptr},
        {"%ALIAS%.ACTIVE", Op::Greater, u"1", nullptr},
        {"%ALIAS%.PASSWORD", Op::Equal, u"x", nullptr},
        {"RecId", Op::Equal, u"1", nullptr},
        {"", Op::IsNull, u"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + OperatorText(c.Operator).toStdString() + " "
                     + QString::fromUtf16(c.Value).toStdString());
        // A null QString equals an empty one, so the rows without a Text compare against empty
        // output.
        EXPECT_EQ(Text(Condition(c.Field, c.Operator, QString::fromUtf16(c.Value))),
                  c.Text ? QString::fromUtf16(c.Text) : QString());
    }
}

// Parts that write nothing must vanish together with their join word, at any depth, or the text
// would hold a dangling AND or empty brackets.
TEST_F(FilterFields, GroupsJoinTheirConditions)
{
    TFilterGroup root;
    root.Items.push_back(Condition("%ALIAS%.NAME", Op::Equal, "a"));
    root.Items.push_back(Group(TFilterJoin::Or, {Condition("%ALIAS%.COUNT", Op::Greater, "1"),
                                                 Condition("%ALIAS%.ACTIVE", Op::Equal, "0")}));
    // An empty group adds neither brackets nor a join word.
    root.Items.push_back(Group(TFilterJoin::Or, {}));
    // GONE is no field of the set, so one condition is left in this group, and it is written
    // without the group's own brackets: (%ALIAS%.NOTE <> NULL).
    root.Items.push_back(Group(TFilterJoin::And, {Condition("%ALIAS%.NOTE", Op::IsNotNull),
                                                  Condition("%ALIAS%.GONE", Op::Equal, "x")}));
    EXPECT_EQ(FilterText(root, Fields), "(%ALIAS%.NAME = 'a') AND ((%ALIAS%.COUNT > 1) OR (%ALIAS%.ACTIVE = "
                                        "False)) AND (%ALIAS%.NOTE <> NULL)");
    // With the first condition erased, the Or group leads the text. It keeps its brackets although
    // the root now joins by OR as well.
    root.Join = TFilterJoin::Or;
    root.Items.erase(root.Items.begin());
    EXPECT_EQ(FilterText(root, Fields),
              "((%ALIAS%.COUNT > 1) OR (%ALIAS%.ACTIVE = False)) OR (%ALIAS%.NOTE <> NULL)");
    EXPECT_EQ(FilterText(TFilterGroup{}, Fields), "");
}

// The control's words become SQL outside quoted text only; the match is
// case-sensitive and not by whole words.
TEST(FilterTextToSql, ReplacesTheControlsWordsOutsideQuotedText)
{
    // The lower-case row stays as it is, and TrueValue becomes 1Value because only the letters
    // True are matched. A doubled quote does not end quoted text: in 'it''s = True' the word
    // stays, while the True after the closing quote becomes 1. The last row shows that quoted text
    // may still change in its letters: Ё is kept, Ω turns into a question mark.
    const struct {
        const char16_t *Text;
        const char16_t *Sql;
    } cases[] = {
        {u"", u""},
        {u"(%ALIAS%.A = NULL)", u"(%ALIAS%.A IS NULL)"},
        {u"(%ALIAS%.A <> NULL)", u"(%ALIAS%.A IS NOT NULL)"},
        {u"(%ALIAS%.A = True) OR (%ALIAS%.B = False)", u"(%ALIAS%.A = 1) OR (%ALIAS%.B = 0)"},
        {u"(%ALIAS%.A = null) OR (%ALIAS%.B = true)", u"(%ALIAS%.A = null) OR (%ALIAS%.B = true)"},
        {u"%ALIAS%.A = TrueValue", u"%ALIAS%.A = 1Value"},
        {u"(%ALIAS%.A = NULL) AND (%ALIAS%.B = NULL)", u"(%ALIAS%.A IS NULL) AND (%ALIAS%.B IS NULL)"},
        {u"(%ALIAS%.A = '= NULL')", u"(%ALIAS%.A = '= NULL')"},
        {u"(%ALIAS%.A = 'it''s = True') AND (%ALIAS%.B = True)",
         u"(%ALIAS%.A = 'it''s = True') AND (%ALIAS%.B = 1)"},
        {u"(%ALIAS%.A = '''') AND (%ALIAS%.B <> NULL)", u"(%ALIAS%.A = '''') AND (%ALIAS%.B IS NOT NULL)"},
        {u"(%ALIAS%.A = 'Ёлка') AND (%ALIAS%.B = 'Ω')", u"(%ALIAS%.A = 'Ёлка') AND (%ALIAS%.B = '?')"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Text).toStdString());
        EXPECT_EQ(FilterTextToSql(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Sql));
    }
}

// What a typed value holds never turns into SQL of its own.
TEST_F(FilterFields, TheSqlOfATypedValueStaysAText)
{
    // Runs both steps in a row, since they must agree on where a text ends. For x' = True OR 'a
    // the first writes 'x'' = True OR ''a', and the second must take all of that as one quoted
    // text; otherwise True would become 1.
    for (const char16_t *value : {u"= NULL", u"x' = True OR 'a", u"'; DROP TABLE USERS; --", u"= False'"}) {
        const QString sql =
            FilterTextToSql(Text(Condition("%ALIAS%.NAME", Op::Equal, QString::fromUtf16(value))));
        QString quoted = QString::fromUtf16(value);
        quoted.replace(u'\'', QStringLiteral("''"));
        EXPECT_EQ(sql, "(%ALIAS%.NAME = '" + quoted + "')");
    }
}

// Saving, loading and saving again must give the same bytes, which also shows that the order of
// items and the nesting survive.
TEST_F(FilterFields, TheStateComesBackAsItWasSaved)
{
    TFilterGroup root;
    root.Join = TFilterJoin::Or;
    // The state holds the value as typed, with its single quote; the quote is doubled only when
    // the filter text is written.
    root.Items.push_back(Condition("%ALIAS%.NAME", Op::Like, "O'Br%"));
    root.Items.push_back(Group(TFilterJoin::And, {Condition("%ALIAS%.BORN", Op::Less, "01.01.2000"),
                                                  Condition("%ALIAS%.ACTIVE", Op::IsNotNull)}));
    TConditionBuilder saved;
    saved.SetDataSet(&Fields);
    saved.SetRoot(root);
    const QByteArray state = saved.SaveState();
    EXPECT_TRUE(state.startsWith("VORN-FILTER 1\n"));

    TConditionBuilder loaded;
    loaded.SetDataSet(&Fields);
    ASSERT_TRUE(loaded.LoadState(state));
    EXPECT_FALSE(loaded.HasForeignState());
    EXPECT_EQ(loaded.SaveState(), state);
    EXPECT_EQ(loaded.FilterText(), saved.FilterText());
    // Comparing the two builders alone would pass if both were wrong in the same way, so the text
    // is also spelled out.
    EXPECT_EQ(loaded.FilterText(),
              "(%ALIAS%.NAME LIKE 'O''Br%') OR ((%ALIAS%.BORN < TO_DATE('01012000', 'DDMMYYYY')) AND "
              "(%ALIAS%.ACTIVE <> NULL))");
}

// A state this control cannot read (the Windows control's stream, a broken
// or later one of ours) leaves it empty and is given back unchanged until
// the person builds conditions here.
TEST_F(FilterFields, AForeignStateIsKeptAsItCame)
{
    const QByteArray foreign = QByteArray::fromHex("545046300e546378444246696c746572") + QByteArray(1, '\0');
    // The last three begin like a state of ours but fail at different points: the JSON does not
    // parse, the operator is unknown, the version is 2.
    const QByteArray cases[] = {
        foreign,
        QByteArrayLiteral("VORN-FILTER 1\n{not json"),
        QByteArrayLiteral("VORN-FILTER 1\n{\"join\":\"and\",\"items\":[{\"field\":\"A\",\"op\":\"drop\"}]}"),
        QByteArrayLiteral("VORN-FILTER 2\n{\"join\":\"and\",\"items\":[]}"),
    };
    for (const QByteArray &state : cases) {
        SCOPED_TRACE(state.toStdString());
        TConditionBuilder builder;
        builder.SetDataSet(&Fields);
        // Gives the builder a condition beforehand, so that the checks below prove that a failed
        // load empties it.
        builder.SetRoot({{}, {Condition("%ALIAS%.NAME", Op::Equal, "x")}});
        // False does not mean that nothing happened: the old conditions are gone, and the bytes
        // are held so that SaveState can return them.
        EXPECT_FALSE(builder.LoadState(state));
        EXPECT_TRUE(builder.HasForeignState());
        EXPECT_TRUE(builder.Root().Items.empty());
        EXPECT_EQ(builder.FilterText(), "");
        EXPECT_EQ(builder.SaveState(), state);
        // The first edit ends the keeping: from here SaveState writes our own format, and the
        // foreign bytes are no longer returned.
        builder.AddCondition();
        EXPECT_FALSE(builder.HasForeignState());
        EXPECT_TRUE(builder.SaveState().startsWith("VORN-FILTER 1\n"));
    }
}

// The person adds a condition, chooses its field and operator and types
// its value; a group below it; and removes a line.
TEST_F(FilterFields, ThePersonBuildsConditionsWithTheEditors)
{
    TConditionBuilder builder;
    builder.SetDataSet(&Fields);
    int changes = 0;
    builder.OnChange = [&](TComponent *) { ++changes; };
    ASSERT_EQ(builder.FieldBox()->count(), 6) << "every field but RecId";
    EXPECT_EQ(builder.FieldBox()->itemText(0), "Имя (NAME)");

    // The new line becomes the current one, so the editors used next act on it.
    builder.AddCondition();
    EXPECT_EQ(builder.Root().Items.size(), 1u);
    EXPECT_EQ(builder.Root().Items[0].Condition.FieldName, "%ALIAS%.NAME");
    // The field is chosen before the operator because its type decides which operators the box
    // offers; LIKE, for one, is missing for COUNT.
    builder.FieldBox()->setCurrentIndex(builder.FieldBox()->findData("%ALIAS%.COUNT"));
    builder.OperatorBox()->setCurrentIndex(builder.OperatorBox()->findData(int(Op::Greater)));
    QTest::keyClicks(builder.ValueEdit(), "7");
    EXPECT_EQ(builder.FilterText(), "(%ALIAS%.COUNT > 7)");
    EXPECT_EQ(builder.Tree()->currentItem()->text(2), "7");
    EXPECT_EQ(builder.OperatorBox()->findData(int(Op::Like)), -1) << "no LIKE for a number";

    // The group becomes current, so the join box sets its join (index 1 is OR, as the text below
    // shows) and the next condition goes inside it.
    builder.AddGroup();
    builder.JoinBox()->setCurrentIndex(1);
    builder.AddCondition();
    builder.FieldBox()->setCurrentIndex(builder.FieldBox()->findData("%ALIAS%.ACTIVE"));
    // Index 1 is False here. A boolean field takes its value from this box instead of the text
    // editor.
    builder.BooleanBox()->setCurrentIndex(1);
    // With a condition current, the new one goes beside it in the same group, not below it. It
    // starts on NAME, which is why no field is chosen, and IsNull needs no value.
    builder.AddCondition();
    builder.OperatorBox()->setCurrentIndex(builder.OperatorBox()->findData(int(Op::IsNull)));
    EXPECT_EQ(builder.FilterText(),
              "(%ALIAS%.COUNT > 7) AND ((%ALIAS%.ACTIVE = False) OR (%ALIAS%.NAME = NULL))");

    // Removes the line added last, which is still current. The group is left with one condition,
    // so its OR and its brackets disappear from the text.
    builder.DeleteCurrent();
    EXPECT_EQ(builder.FilterText(), "(%ALIAS%.COUNT > 7) AND (%ALIAS%.ACTIVE = False)");
    // Twelve edits were made up to here. The bound is loose on purpose of counting: how often a
    // single edit reports is left open.
    EXPECT_GT(changes, 6);
    builder.Clear();
    EXPECT_EQ(builder.FilterText(), "");
    // Clearing removes the conditions but not the line that stands for the root group.
    EXPECT_EQ(builder.Tree()->topLevelItemCount(), 1) << "the root line stays";
}

} // namespace
