// The table designer's field rows planned without widgets: a golden table
// of rows for every data type and link kind, a new table's first field,
// and the names the server may build a table from.
#include "TableFieldRows.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// The words returned here are the ones written in the golden plans. The switch has no default, so
// a compiler that checks enum switches can point out a kind added to the enum but not here; until
// it gets a word, such a control prints as "?" and its plan does not match.
const char *KindName(TFieldControlKind kind)
{
    switch (kind) {
    case TFieldControlKind::Panel: return "panel";
    case TFieldControlKind::Label: return "label";
    case TFieldControlKind::TextEdit: return "text";
    case TFieldControlKind::SpinEdit: return "spin";
    case TFieldControlKind::CheckBox: return "check";
    case TFieldControlKind::NumberEdit: return "number";
    case TFieldControlKind::LookupComboBox: return "lookup";
    case TFieldControlKind::ButtonEdit: return "button";
    }
    return "?";
}

// A plan as lines of "name kind left,top width flags = value".
QString Render(const TFieldRowPlan &plan)
{
    // One line per control, in the order the plan holds them, so a golden plan fixes the order of
    // the controls as well as their properties.
    QStringList lines;
    for (const TFieldControlPlan &c : plan.Controls) {
        // The two texts go in through a single arg call and the three numbers after them, filling
        // the lowest place left each time: name edtFieldCaption_2 of kind TextEdit at 20,5 and 150
        // wide becomes "edtFieldCaption_2 text 20,5 150".
        QString line = QStringLiteral("%1 %2 %3,%4 %5").arg(c.Name, KindName(c.Kind)).arg(c.Left).arg(c.Top).arg(c.Width);
        // A zero height is left out. In the golden plans the row's panel alone has one, printed as
        // "1147x35".
        if (c.Height)
            line += QStringLiteral("x%1").arg(c.Height);
        // Only departures from the ordinary are printed, and in a fixed order: hidden, ro, italic,
        // sorted. A golden line has to list them the same way, as "hidden ro" for the nullable box
        // of a virtual field or "ro italic" for its name.
        if (!c.Visible)
            line += QStringLiteral(" hidden");
        if (c.ReadOnly)
            line += QStringLiteral(" ro");
        if (c.Italic)
            line += QStringLiteral(" italic");
        if (c.Sorted)
            line += QStringLiteral(" sorted");
        // The state belongs to check boxes alone; other kinds print none. Greyed and Checked are
        // told apart first, and whatever is left prints as an empty box.
        if (c.Kind == TFieldControlKind::CheckBox)
            line += c.State == TCheckState::Greyed    ? QStringLiteral(" grey")
                    : c.State == TCheckState::Checked ? QStringLiteral(" [x]")
                                                      : QStringLiteral(" [ ]");
        // The quotes make a caption of a single space visible: the yes/no field's box ends in ' ',
        // where an empty caption prints nothing.
        if (!c.Caption.isEmpty())
            line += QStringLiteral(" '%1'").arg(c.Caption);
        // The test is for null, not for empty. An unset value leaves the line as it is, while an
        // empty one still adds " = ", so "edFormat_18 text 1024,5 50 = " ends in a space that must
        // stay in the golden text.
        if (!c.Value.isNull())
            line += QStringLiteral(" = ") + c.Value.toString();
        lines << line;
    }
    // What the plan says beyond its controls follows them: the list a lookup is filled from, the
    // key of the default record, then the problem. Each of these lines appears only when the plan
    // has it.
    if (!plan.ListTable.isEmpty())
        lines << QStringLiteral("list %1 by %2").arg(plan.ListTable, plan.ListKeyField);
    // This asks whether a key is set, not what it is, and the key is read only after that.
    if (plan.DefaultRecordKey)
        lines << QStringLiteral("default record %1").arg(*plan.DefaultRecordKey);
    if (!plan.Problem.isEmpty())
        lines << QStringLiteral("problem: ") + plan.Problem;
    // Joined without a line feed at the end, so the last line of a golden plan has none either.
    return lines.join(u'\n');
}

// The plain field the cases start from: visible, not virtual, without a link. The order number
// decides the panel's top, 24 + 35 * (order - 1): order 1 gives 24, order 2 gives 59, order 3
// gives 94. What is not set here keeps the default of TFieldRowInput.
TFieldRowInput Field(double id, int order, const char *name, int type, const char *defaultValue = "")
{
    TFieldRowInput in;
    in.Table_Field_ID = id;
    in.Field_Order_Number = order;
    // Names and defaults are decoded as UTF-8, because a case may give Cyrillic text such as the
    // default "Новый".
    in.Field_Name = QString::fromUtf8(name);
    in.Field_Caption = QStringLiteral("Поле");
    in.Data_Type_ID = type;
    in.Visible_Bool = true;
    // The nullable box shows this number: 2 prints as "[ ]", 3 as "[x]", and 1 as a grey box that
    // is read-only.
    in.Field_NULLable_Type_ID = 2;
    in.Default_Value = QString::fromUtf8(defaultValue);
    return in;
}

// The targets of the two working link cases. Regions ends as a lookup filled from "mddirREGIONS",
// the table's name behind a prefix, by the key REGION_ID; Agents ends as a button with the
// default's key beside it.
const TLinkTarget Regions{20, "REGIONS", "REGION_ID", 1};
const TLinkTarget Agents{50, "AGENTS", "AGENT_ID", 3};

// What tells a reader the purpose of the case; Plan is the exact text Render must return for
// Input, spaces at line ends included.
struct TRowCase {
    const char *What;
    TFieldRowInput Input;
    const char *Plan;
};

// The input is taken by value, so the change works on a copy and a case can be written as one
// expression inside the list.
TFieldRowInput With(TFieldRowInput in, const std::function<void(TFieldRowInput &)> &change)
{
    change(in);
    return in;
}

// Neighbouring cases often differ in a single input to show where a rule ends: "SYSDATE" ticks the
// date's box and "sysdate" does not, "1" ticks the yes/no box and "True" does not. The place in
// this list becomes the test's name, so a case put in the middle renumbers those after it.
std::vector<TRowCase> Cases()
{
    return {
        {"the key field of a new table, master of a sub-table",
         With(Field(-17, 3, "DESIGN_SAMPLE_ID", 6), [](auto &in) {
             // Nullable type 1 is what makes the box grey and read-only. With ReferenceTypeID 1
             // the row ends after the visible box, although a plain number of the same type 6,
             // such as AMOUNT below, also gets a format and a default editor.
             in.Field_NULLable_Type_ID = 1;
             in.Unique_Level_Percent = "100";
             in.ReferenceTypeID = 1;
         }),
         "pnlField__17 panel 0,94 1147x35\n"
         "lON__17 label 5,5 0 '3'\n"
         "edtFieldCaption__17 text 20,5 150 = Поле\n"
         "edtFieldName__17 text 180,5 200 ro = DESIGN_SAMPLE_ID\n"
         "ckNULLable__17 check 390,5 40 ro grey\n"
         "seUniqueLevelPercent__17 spin 460,5 50 = 100\n"
         "ckVisible__17 check 520,5 40 [x]"},
        {"a mandatory text with its format, without the type lookups",
         With(Field(2, 2, "NAME", 1, "Новый"), [](auto &in) {
             in.Field_NULLable_Type_ID = 3;
             in.Field_Format = "UP";
             // For a text this flag alone adds no lookup. The next two cases set
             // HasDataTypeIDFields as well and get both lookups.
             in.HasTableIDFields = true;
         }),
         "pnlField_2 panel 0,59 1147x35\n"
         "lON_2 label 5,5 0 '2'\n"
         "edtFieldCaption_2 text 20,5 150 = Поле\n"
         "edtFieldName_2 text 180,5 200 ro = NAME\n"
         "ckNULLable_2 check 390,5 40 [x]\n"
         "seUniqueLevelPercent_2 spin 460,5 50\n"
         "ckVisible_2 check 520,5 40 [x]\n"
         "edFormat_2 text 1024,5 50 = UP\n"
         "edDefaultValue_2 text 570,5 150 = Новый"},
        {"a text whose table and data type other fields hold",
         With(Field(18, 1, "VALUE_TEXT", 1), [](auto &in) {
             in.HasTableIDFields = in.HasDataTypeIDFields = true;
             // The two ids become the values of the lookups, "= 16" and "= 17". The long text
             // after this case leaves both unset: its table lookup is then planned but hidden, and
             // neither lookup has a value.
             in.Table_ID_Field_ID = 16;
             in.Data_Type_ID_Field_ID = 17;
         }),
         "pnlField_18 panel 0,24 1147x35\n"
         "lON_18 label 5,5 0 '1'\n"
         "edtFieldCaption_18 text 20,5 150 = Поле\n"
         "edtFieldName_18 text 180,5 200 ro = VALUE_TEXT\n"
         "ckNULLable_18 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_18 spin 460,5 50\n"
         "ckVisible_18 check 520,5 40 [x]\n"
         "edFormat_18 text 1024,5 50 = \n"
         "edDefaultValue_18 text 570,5 150 = \n"
         "lcTableIDFieldID_18 lookup 725,5 120 sorted = 16\n"
         "lcDataTypeIDFieldID_18 lookup 880,5 140 sorted = 17"},
        {"a long text without a data type field: the table lookup hides",
         With(Field(3, 1, "NOTE", 2), [](auto &in) { in.HasTableIDFields = in.HasDataTypeIDFields = true; }),
         "pnlField_3 panel 0,24 1147x35\n"
         "lON_3 label 5,5 0 '1'\n"
         "edtFieldCaption_3 text 20,5 150 = Поле\n"
         "edtFieldName_3 text 180,5 200 ro = NOTE\n"
         "ckNULLable_3 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_3 spin 460,5 50\n"
         "ckVisible_3 check 520,5 40 [x]\n"
         "edDefaultValue_3 text 570,5 150 = \n"
         "lcTableIDFieldID_3 lookup 725,5 120 hidden sorted\n"
         "lcDataTypeIDFieldID_3 lookup 880,5 140 sorted"},
        {"a date that defaults to the system date",
         Field(4, 1, "START_DATE", 3, "SYSDATE"),
         "pnlField_4 panel 0,24 1147x35\n"
         "lON_4 label 5,5 0 '1'\n"
         "edtFieldCaption_4 text 20,5 150 = Поле\n"
         "edtFieldName_4 text 180,5 200 ro = START_DATE\n"
         "ckNULLable_4 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_4 spin 460,5 50\n"
         "ckVisible_4 check 520,5 40 [x]\n"
         "ckDefaultValue_4 check 570,5 0 [x] 'системная дата'"},
        {"a date and time whose default is the word in small letters",
         Field(5, 1, "CHANGED_AT", 4, "sysdate"),
         "pnlField_5 panel 0,24 1147x35\n"
         "lON_5 label 5,5 0 '1'\n"
         "edtFieldCaption_5 text 20,5 150 = Поле\n"
         "edtFieldName_5 text 180,5 200 ro = CHANGED_AT\n"
         "ckNULLable_5 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_5 spin 460,5 50\n"
         "ckVisible_5 check 520,5 40 [x]\n"
         "ckDefaultValue_5 check 570,5 0 [ ] 'системная дата'"},
        {"a whole number beside fields that hold table ids",
         With(Field(6, 1, "ITEMS_COUNT", 5, "3"), [](auto &in) {
             // A whole number gets the table lookup from this flag alone, 150 wide and unsorted,
             // where a text has it 120 wide and sorted beside the data type lookup.
             in.HasTableIDFields = true;
             // A percent that is no number leaves the spin box without a value, just as an unset
             // one does.
             in.Unique_Level_Percent = "abc";
         }),
         "pnlField_6 panel 0,24 1147x35\n"
         "lON_6 label 5,5 0 '1'\n"
         "edtFieldCaption_6 text 20,5 150 = Поле\n"
         "edtFieldName_6 text 180,5 200 ro = ITEMS_COUNT\n"
         "ckNULLable_6 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_6 spin 460,5 50\n"
         "ckVisible_6 check 520,5 40 [x]\n"
         "ceDefaultValue_6 number 570,5 150 = 3\n"
         "lcTableIDFieldID_6 lookup 725,5 150"},
        {"a number with a comma in its default",
         Field(7, 1, "AMOUNT", 6, "12,5"),
         "pnlField_7 panel 0,24 1147x35\n"
         "lON_7 label 5,5 0 '1'\n"
         "edtFieldCaption_7 text 20,5 150 = Поле\n"
         "edtFieldName_7 text 180,5 200 ro = AMOUNT\n"
         "ckNULLable_7 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_7 spin 460,5 50\n"
         "ckVisible_7 check 520,5 40 [x]\n"
         "edFormat_7 text 1024,5 50 = \n"
         "ceDefaultValue_7 number 570,5 150 = 12.5"},
        {"a yes/no field that defaults to yes",
         Field(8, 1, "ACTIVE_BOOL", 7, "1"),
         "pnlField_8 panel 0,24 1147x35\n"
         "lON_8 label 5,5 0 '1'\n"
         "edtFieldCaption_8 text 20,5 150 = Поле\n"
         "edtFieldName_8 text 180,5 200 ro = ACTIVE_BOOL\n"
         "ckNULLable_8 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_8 spin 460,5 50\n"
         "ckVisible_8 check 520,5 40 [x]\n"
         "ckDefaultValue_8 check 570,5 30 [x] ' '"},
        {"a yes/no field whose default is the word True",
         Field(8, 1, "ACTIVE_BOOL", 7, "True"),
         "pnlField_8 panel 0,24 1147x35\n"
         "lON_8 label 5,5 0 '1'\n"
         "edtFieldCaption_8 text 20,5 150 = Поле\n"
         "edtFieldName_8 text 180,5 200 ro = ACTIVE_BOOL\n"
         "ckNULLable_8 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_8 spin 460,5 50\n"
         "ckVisible_8 check 520,5 40 [x]\n"
         "ckDefaultValue_8 check 570,5 30 [ ] ' '"},
        {"a file", Field(9, 1, "SCAN", 8),
         "pnlField_9 panel 0,24 1147x35\n"
         "lON_9 label 5,5 0 '1'\n"
         "edtFieldCaption_9 text 20,5 150 = Поле\n"
         "edtFieldName_9 text 180,5 200 ro = SCAN\n"
         "ckNULLable_9 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_9 spin 460,5 50\n"
         "ckVisible_9 check 520,5 40 [x]"},
        {"a field without type", Field(11, 1, "NO_TYPE", 0),
         "pnlField_11 panel 0,24 1147x35\n"
         "lON_11 label 5,5 0 '1'\n"
         "edtFieldCaption_11 text 20,5 150 = Поле\n"
         "edtFieldName_11 text 180,5 200 ro = NO_TYPE\n"
         "ckNULLable_11 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_11 spin 460,5 50\n"
         "ckVisible_11 check 520,5 40 [x]"},
        {"an expression", With(Field(10, 1, "TOTAL", 9), [](auto &in) { in.Virtual_Bool = true; }),
         "pnlField_10 panel 0,24 1147x35\n"
         "lON_10 label 5,5 0 '1'\n"
         "edtFieldCaption_10 text 20,5 150 = Поле\n"
         "edtFieldName_10 text 180,5 200 ro italic = TOTAL\n"
         "ckNULLable_10 check 390,5 40 hidden ro [ ]\n"
         "seUniqueLevelPercent_10 spin 460,5 50 hidden\n"
         "ckVisible_10 check 520,5 40 [x]\n"
         "edFormat_10 text 1024,5 50 = \n"
         "beExpression_10 button 570,5 150 ro = Выражение"},
        {"a virtual text", With(Field(12, 1, "NAME_UPPER", 1), [](auto &in) { in.Virtual_Bool = true; }),
         "pnlField_12 panel 0,24 1147x35\n"
         "lON_12 label 5,5 0 '1'\n"
         "edtFieldCaption_12 text 20,5 150 = Поле\n"
         "edtFieldName_12 text 180,5 200 ro italic = NAME_UPPER\n"
         "ckNULLable_12 check 390,5 40 hidden ro [ ]\n"
         "seUniqueLevelPercent_12 spin 460,5 50 hidden\n"
         "ckVisible_12 check 520,5 40 [x]"},
        {"a link to a reference book",
         With(Field(13, 1, "REGION_ID", 6, "1"), [](auto &in) {
             // A link replaces the editor of its data type: no format and no number box are
             // planned for type 6, and HasTableIDFields adds no lookup. The default "1" goes
             // straight into the lookup as its value. The last case has the same ReferenceTypeID
             // but no Target, and ends in a problem with no default editor at all.
             in.ReferenceTypeID = 2;
             in.Target = Regions;
             in.HasTableIDFields = true;
         }),
         "pnlField_13 panel 0,24 1147x35\n"
         "lON_13 label 5,5 0 '1'\n"
         "edtFieldCaption_13 text 20,5 150 = Поле\n"
         "edtFieldName_13 text 180,5 200 ro = REGION_ID\n"
         "ckNULLable_13 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_13 spin 460,5 50\n"
         "ckVisible_13 check 520,5 40 [x]\n"
         "lcDefaultValue_13 lookup 570,5 150 = 1\n"
         "list mddirREGIONS by REGION_ID"},
        {"a link to a table chosen in a search window",
         With(Field(15, 1, "AGENT_ID", 6, "2,7"), [](auto &in) {
             // The button's text stays empty and the key is handed over apart from it. The default
             // "2,7" gives key 2: the comma is read as a decimal point and the fraction is cut
             // off, not rounded up to 3.
             in.ReferenceTypeID = 3;
             in.Target = Agents;
         }),
         "pnlField_15 panel 0,24 1147x35\n"
         "lON_15 label 5,5 0 '1'\n"
         "edtFieldCaption_15 text 20,5 150 = Поле\n"
         "edtFieldName_15 text 180,5 200 ro = AGENT_ID\n"
         "ckNULLable_15 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_15 spin 460,5 50\n"
         "ckVisible_15 check 520,5 40 [x]\n"
         "beDefaultValue_15 button 570,5 150 ro = \n"
         "default record 2"},
        {"a link to a table the description lacks",
         With(Field(19, 1, "LOST_ID", 6, "4"), [](auto &in) { in.ReferenceTypeID = 2; }),
         "pnlField_19 panel 0,24 1147x35\n"
         "lON_19 label 5,5 0 '1'\n"
         "edtFieldCaption_19 text 20,5 150 = Поле\n"
         "edtFieldName_19 text 180,5 200 ro = LOST_ID\n"
         "ckNULLable_19 check 390,5 40 [ ]\n"
         "seUniqueLevelPercent_19 spin 460,5 50\n"
         "ckVisible_19 check 520,5 40 [x]\n"
         "problem: Поле LOST_ID ссылается на таблицу, которой нет в описании"},
    };
}

class FieldRowPlans : public ::testing::TestWithParam<TRowCase> {};

TEST_P(FieldRowPlans, MatchTheGoldenPlan)
{
    const TRowCase &c = GetParam();
    // The whole plan is compared as one text, so a difference is reported together with the lines
    // around it. Both sides are UTF-8.
    EXPECT_EQ(Render(PlanFieldRow(c.Input)).toStdString(), std::string(c.Plan));
}

// A test's name may hold only letters, digits and underscores, which the titles with their spaces
// do not keep to, so the index names it: Case0 is the key field, Case4 the date with "SYSDATE".
INSTANTIATE_TEST_SUITE_P(EveryKindOfField, FieldRowPlans, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// The suffix ends the names of a row's controls, so it has to turn back into the same id. -17
// becomes "_17" and returns as -17; 510002 keeps all its digits and gets no exponent.
TEST(FieldRowSuffix, IsTheIdWithItsMinusMadeAnUnderscore)
{
    EXPECT_EQ(FieldRowSuffix(-17), "_17");
    EXPECT_EQ(FieldRowSuffix(510002), "510002");
    EXPECT_EQ(FieldIdFromSuffix("_17"), -17);
}

TEST(NewTable, StartsWithItsKeyField)
{
    const TNewTableDefaults header;
    EXPECT_EQ(header.TableName, "NEW_TABLE_NAME");
    EXPECT_EQ(header.PrimaryKeyField, "NEW_TABLE_NAME_ID");
    EXPECT_EQ(header.TableCaption, "Новая таблица");
    EXPECT_EQ(header.LinkObjectClassID, 3);

    // The pairs are compared in order, and the names with their case. Data type 6 and nullable
    // type 1 are also the values of the first golden case, the key field of a new table.
    const std::vector<std::pair<QString, QVariant>> expected = {
        {"Table_Field_ID", -1.0},
        {"Table_ID", 0.0},
        {"VISIBLE_BOOL", true},
        {"VIRTUAL_BOOL", false},
        {"USER_CAN_EDIT_BOOL", false},
        {"UNIQUE_LEVEL_PERCENT", 100},
        {"DATA_TYPE_ID", 6},
        {"FIELD_SIZE", 11},
        {"FIELD_PRECISION", 0},
        {"FIELD_ORDER_NUMBER", 1},
        {"FIELD_NULLABLE_TYPE_ID", 1},
        {"FIELD_NAME", "NEW_TABLE_NAME_ID"},
        {"FIELD_CAPTION", "Запись новой таблицы"},
        {"DEFAULT_VALUE", QVariant()},
        {"DATA_TYPE_ID_FIELD_ID", QVariant()},
        {"TABLE_ID_FIELD_ID", QVariant()},
        {"PRIMARY_KEY_BOOL", true},
    };
    // The name is given in small letters on purpose: the field's name must come back in capitals
    // with _ID added. The first two arguments become Table_Field_ID and Table_ID.
    EXPECT_EQ(NewTableKeyField(-1, 0, "new_table_name"), expected);
}

// Accepted names begin with a Latin letter and go on with letters, digits or underscores. The
// limit is tested on both sides, 29 letters and 30. The name ending in a line feed is here because
// a pattern closed with $ alone can match just before a final line feed and let it through.
TEST(TableName, IsALatinIdentifierOfAtMost29)
{
    const struct {
        QString Name;
        bool Accepted;
    } cases[] = {
        {"NEW_TABLE_NAME", true},
        {"A", true},
        {"POLICY_2024", true},
        {QString(29, u'A'), true},
        {QString(30, u'A'), false},
        {"", false},
        {"_POLICY", false},
        {"2POLICY", false},
        {"POLICY NOTES", false},
        {"POLICY;DROP", false},
        {"ПОЛИСЫ", false},
        {"POLICY\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // An empty problem means the name is accepted. The wording of a refusal is not compared.
        EXPECT_EQ(TableNameProblem(c.Name).isEmpty(), c.Accepted);
    }
}

} // namespace
} // namespace vorn::test
