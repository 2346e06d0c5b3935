/*
 * Checks the functions that answer what a role may do with a table, one question per row of a case
 * table. Each row's short text is unfolded into in-memory data sets of role actions, field rights
 * and conditions, the function for its question is called, and the answer is compared as text. The
 * cursors of the data sets must then stand where they stood before. A table description shared by
 * the suite gives the condition fields their types; it is set before the first case and removed
 * after the last. Separate tests cover a missing column and the range of the action set.
 */
#include "RoleRights.h"

#include "DBDescription.h"
#include "DatabaseError.h"
#include "FixtureTable.h"
#include "MemData.h"
#include "Packer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

using namespace vorn;
using vorn::test::LoadFixtureTable;

namespace {

// Chooses the function a case calls. Rights and TableRights take the same arguments and differ
// only in whether rows without a table may answer.
enum TQuestion { Allowed, Rights, TableRights, AllowedSet, Accepted };

// One question asked of a set of role actions. Role actions are written
// "id:table:type" with "-" for an empty column; field rights "action:field"
// (null: none passed); conditions "action:field:kind:value"; the record
// "NAME=value" (null: no record). The answer reads "true", "false", with
// " [ids]" for the field list ("[untouched]" when left alone), or "{indexes}".
struct TRightsCase {
    // Also becomes part of the test's name, after its characters have been made fit for one.
    const char *Name;
    // The type column counts from 1 and Action below from 0, so "1:5:3" allows action 2 on table
    // 5.
    const char *Actions;
    // Null and an empty text differ: null passes no data set at all, while an empty text passes
    // one without rows.
    const char *Fields;
    const char *Conditions;
    TQuestion Question;
    // Not used by AllowedSet, which asks about all actions at once, nor by Accepted, which is
    // about editing.
    int Action;
    double Table;
    // Used by Accepted only. Null passes no record, while an empty text passes a record without
    // values, in which each field is missing.
    const char *Record;
    const char *Expected;
};

// The table of conditions' fields: 150 NAME text, 151 BRANCH_ID number,
// 152 ACTIVE yes/no, 153 START_DATE date, 154 PHOTO file, 155 CODE text (9),
// 156 AMOUNT whole number; 999 is not described.
const TRightsCase Cases[] = {
    // Table id 0 answers without reading the tables.
    {"allowed, table 0", "1:5:3", nullptr, "", Allowed, 0, 0, nullptr, "true"},
    {"rights, table 0", "", "", "", Rights, 0, 0, nullptr, "true [untouched]"},
    {"table rights, table 0", "", nullptr, "", TableRights, 4, 0, nullptr, "true"},
    {"allowed set, table 0 counts only rows for every table", "1:5:3 2:-:1", nullptr, "", AllowedSet, 0, 0,
     nullptr, "{0}"},

    // IsActionAllowed: exact table and type, no wildcards.
    {"allowed, exact row", "1:5:3", nullptr, "", Allowed, 2, 5, nullptr, "true"},
    {"allowed, other type", "1:5:3", nullptr, "", Allowed, 0, 5, nullptr, "false"},
    {"allowed, empty table is no wildcard", "1:-:7", nullptr, "", Allowed, 6, 5, nullptr, "false"},
    {"allowed, empty type is no wildcard", "1:5:-", nullptr, "", Allowed, 6, 5, nullptr, "false"},

    // GetActionRights: the table's own rows shut out the generic ones.
    {"own rows shut out generic ones", "1:5:3 2:-:1", "2:150", "", Rights, 0, 5, nullptr,
     "false [untouched]"},
    {"generic row for another table", "1:5:3 2:-:1", "2:150", "", Rights, 0, 6, nullptr, "true [150]"},
    {"type row beats empty-type row", "1:5:- 2:5:3", "1:150 1:151 2:152", "", Rights, 2, 5, nullptr,
     "true [152]"},
    {"empty-type row for other types", "1:5:- 2:5:3", "1:150 1:151 2:152", "", Rights, 0, 5, nullptr,
     "true [150,151]"},
    {"own empty-type row beats later generic type row", "1:5:- 2:-:3", "1:150 2:151", "", Rights, 2, 5,
     nullptr, "true [150]"},
    {"last row taken wins", "1:5:3 2:5:3", "1:150 2:151", "", Rights, 2, 5, nullptr, "true [151]"},
    {"action without field rows clears the list", "1:5:3", "2:150", "", Rights, 2, 5, nullptr, "true []"},
    {"no role actions at all", "", "", "", Rights, 2, 5, nullptr, "false [untouched]"},

    // A table's one right of its own (its export) beside the row that allows
    // every action on every table: that row no longer reaches the table, so
    // the table is only exported, and the other tables keep everything.
    {"export row beside every right: no open", "1:-:- 920:5:7", nullptr, "", Rights, 2, 5, nullptr, "false"},
    {"export row beside every right: no view", "1:-:- 920:5:7", nullptr, "", Rights, 0, 5, nullptr, "false"},
    {"export row beside every right: no create", "1:-:- 920:5:7", nullptr, "", Rights, 1, 5, nullptr,
     "false"},
    {"export row beside every right: export alone", "1:-:- 920:5:7", nullptr, "", AllowedSet, 0, 5, nullptr,
     "{6}"},
    {"export row beside every right: exported", "1:-:- 920:5:7", nullptr, "", Allowed, 6, 5, nullptr, "true"},
    {"export row beside every right: other table", "1:-:- 920:5:7", nullptr, "", AllowedSet, 0, 6, nullptr,
     "{0,1,2,3,4,5,6}"},
    {"export row beside every right: edit elsewhere", "1:-:- 920:5:7", nullptr, "", Rights, 2, 6, nullptr,
     "true"},
    // The table's own row for every action gives them back, the export too.
    {"own every-action row: opened", "1:-:- 920:5:7 930:5:-", "930:150", "", Rights, 2, 5, nullptr,
     "true [150]"},
    {"own every-action row: created", "1:-:- 920:5:7 930:5:-", nullptr, "", Rights, 1, 5, nullptr, "true"},
    {"own every-action row: all", "1:-:- 920:5:7 930:5:-", nullptr, "", AllowedSet, 0, 5, nullptr,
     "{0,1,2,3,4,5,6}"},
    {"own every-action row: export row chosen", "1:-:- 920:5:7 930:5:-", "920:151 930:150", "", Rights, 6, 5,
     nullptr, "true [151]"},
    {"own every-action row: exported", "1:-:- 920:5:7 930:5:-", nullptr, "", Allowed, 6, 5, nullptr, "true"},
    {"own every-action row: edit accepted", "1:-:- 920:5:7 930:5:-", nullptr, "", Accepted, 0, 5, "NAME=A",
     "true"},

    // GetTableActionRights needs rows of the table itself.
    {"table rights, generic rows only", "1:-:3", nullptr, "", TableRights, 2, 5, nullptr, "false"},
    {"table rights, own row", "1:5:3", "1:150", "", TableRights, 2, 5, nullptr, "true [150]"},
    {"table rights, own row of another type", "1:5:1", nullptr, "", TableRights, 2, 5, nullptr, "false"},

    // GetAllowedActions.
    {"allowed set, own rows", "1:5:1 2:5:3 3:-:7 4:6:2", nullptr, "", AllowedSet, 0, 5, nullptr, "{0,2}"},
    {"allowed set, generic rows", "1:5:1 3:-:7 4:-:2", nullptr, "", AllowedSet, 0, 6, nullptr, "{1,6}"},
    {"allowed set, empty type gives all", "1:5:1 2:5:-", nullptr, "", AllowedSet, 0, 5, nullptr,
     "{0,1,2,3,4,5,6}"},
    {"allowed set, types out of range ignored", "1:5:0 2:5:8 3:5:4", nullptr, "", AllowedSet, 0, 5, nullptr,
     "{3}"},

    // IsActionAcceptedForRecord: choice of the edit action.
    {"accepted, no edit action", "1:5:1", nullptr, "", Accepted, 0, 5, "NAME=A", "false"},
    {"accepted, no record", "1:5:3", nullptr, "1:150:5:", Accepted, 0, 5, nullptr, "true"},
    {"accepted, own row first is kept", "1:5:- 2:-:3", nullptr, "2:150:4:", Accepted, 0, 5, "NAME=A", "true"},
    {"accepted, generic row first is taken", "2:-:3 1:5:-", nullptr, "2:150:4:", Accepted, 0, 5, "NAME=A",
     "false"},
    {"accepted, reverse order: rights still choose own row", "2:-:3 1:5:-", "1:150 2:151", "", Rights, 2, 5,
     nullptr, "true [150]"},
    {"accepted, action without conditions", "1:5:3", nullptr, "9:150:4:", Accepted, 0, 5, "NAME=A", "true"},

    // Empty and not empty.
    {"empty holds for missing", "1:5:3", nullptr, "1:150:4:", Accepted, 0, 5, "", "true"},
    {"empty holds for empty value", "1:5:3", nullptr, "1:150:4:", Accepted, 0, 5, "NAME=", "true"},
    {"empty fails for a value", "1:5:3", nullptr, "1:150:4:", Accepted, 0, 5, "NAME=x", "false"},
    {"not empty fails for missing", "1:5:3", nullptr, "1:150:5:", Accepted, 0, 5, "", "false"},
    {"not empty holds for a value", "1:5:3", nullptr, "1:150:5:", Accepted, 0, 5, "NAME=x", "true"},

    // Text: ordinal, case-sensitive.
    {"text greater, C", "1:5:3", nullptr, "1:150:2:B", Accepted, 0, 5, "NAME=C", "true"},
    {"text greater, B", "1:5:3", nullptr, "1:150:2:B", Accepted, 0, 5, "NAME=B", "false"},
    {"text greater, A", "1:5:3", nullptr, "1:150:2:B", Accepted, 0, 5, "NAME=A", "false"},
    {"text greater, empty", "1:5:3", nullptr, "1:150:2:B", Accepted, 0, 5, "NAME=", "false"},
    {"text greater, lower case is above", "1:5:3", nullptr, "1:150:2:B", Accepted, 0, 5, "NAME=b", "true"},
    {"text less", "1:5:3", nullptr, "1:150:3:B", Accepted, 0, 5, "NAME=A", "true"},
    {"text equal is case-sensitive", "1:5:3", nullptr, "1:150:1:Abc", Accepted, 0, 5, "NAME=abc", "false"},
    {"text type 9 is compared too", "1:5:3", nullptr, "1:155:1:X1", Accepted, 0, 5, "CODE=X2", "false"},

    // Numbers with the session's ids put in.
    {"branch id equal", "1:5:3", nullptr, "1:151:1:%BRANCH_ID%", Accepted, 0, 5, "BRANCH_ID=7", "true"},
    {"branch id other", "1:5:3", nullptr, "1:151:1:%BRANCH_ID%", Accepted, 0, 5, "BRANCH_ID=8", "false"},
    {"user id equal", "1:5:3", nullptr, "1:156:1:%USER_ID%", Accepted, 0, 5, "AMOUNT=150", "true"},
    {"placeholder is case-sensitive", "1:5:3", nullptr, "1:151:1:%branch_id%", Accepted, 0, 5, "BRANCH_ID=7",
     "false"},
    {"placeholder inside a number", "1:5:3", nullptr, "1:156:1:1%USER_ID%", Accepted, 0, 5, "AMOUNT=1150",
     "true"},
    {"number greater", "1:5:3", nullptr, "1:156:2:100", Accepted, 0, 5, "AMOUNT=100.5", "true"},
    {"number with comma", "1:5:3", nullptr, "1:151:3:2,5", Accepted, 0, 5, "BRANCH_ID=2.25", "true"},
    {"number not a number", "1:5:3", nullptr, "1:151:1:abc", Accepted, 0, 5, "BRANCH_ID=0", "false"},
    {"number missing", "1:5:3", nullptr, "1:151:1:7", Accepted, 0, 5, "", "false"},

    // Yes/no.
    {"yes any case is 1", "1:5:3", nullptr, "1:152:1:yEs", Accepted, 0, 5, "ACTIVE=1", "true"},
    {"Да is 1", "1:5:3", nullptr, "1:152:1:Да", Accepted, 0, 5, "ACTIVE=1", "true"},
    {"no any case is 0", "1:5:3", nullptr, "1:152:1:NO", Accepted, 0, 5, "ACTIVE=0", "true"},
    {"Нет is 0", "1:5:3", nullptr, "1:152:1:нет", Accepted, 0, 5, "ACTIVE=1", "false"},

    // Dates: the condition read as dd.mm.yyyy, an unreadable one as 0.
    {"date greater", "1:5:3", nullptr, "1:153:2:01.01.2020", Accepted, 0, 5, "START_DATE=43900", "true"},
    {"date less", "1:5:3", nullptr, "1:153:3:01.01.2020", Accepted, 0, 5, "START_DATE=43800", "true"},
    {"date unreadable compares as 0", "1:5:3", nullptr, "1:153:2:someday", Accepted, 0, 5, "START_DATE=1",
     "true"},

    // Several conditions: the first failing one decides.
    {"all conditions hold", "1:5:3", nullptr, "1:150:5: 1:151:1:%BRANCH_ID%", Accepted, 0, 5,
     "NAME=a BRANCH_ID=7", "true"},
    {"second condition fails", "1:5:3", nullptr, "1:150:5: 1:151:1:%BRANCH_ID%", Accepted, 0, 5,
     "NAME=a BRANCH_ID=9", "false"},
    {"conditions of other actions ignored", "1:5:3", nullptr, "2:151:1:1", Accepted, 0, 5, "BRANCH_ID=9",
     "true"},

    // What cannot be judged.
    {"file field is not compared", "1:5:3", nullptr, "1:154:1:x", Accepted, 0, 5, "", "true"},
    {"emptiness of a file field is", "1:5:3", nullptr, "1:154:4:", Accepted, 0, 5, "PHOTO=x", "false"},
    {"undescribed field refuses", "1:5:3", nullptr, "1:999:4:", Accepted, 0, 5, "", "false"},
    {"unknown condition kind refuses", "1:5:3", nullptr, "1:150:6:x", Accepted, 0, 5, "NAME=x", "false"},
};

// A dash stands for an empty column because an empty cell would be hard to see in the short form:
// "1:-:7" becomes the cells 1, nothing and 7.
QString Cell(const QString &text)
{
    return text == QLatin1String("-") ? QString() : text;
}

// Rows of a table in fixture form from "a:b:c" groups.
QString Rows(const char *spec, int columns)
{
    // An empty spec leaves this text empty, so the data set gets its header and no rows.
    QString text;
    for (const QString &group : QString::fromUtf8(spec).split(u' ', Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the split by spaces. "1:150:4:" therefore gives
        // four cells, the last of them empty, which is what a condition without a value needs.
        QStringList cells = group.split(u':');
        while (cells.size() > columns) // the last column may hold ":"
            cells[columns - 1] += u':' + cells.takeLast();
        for (QString &cell : cells)
            cell = Cell(cell);
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

// The table id is always 5, the one table that the suite describes and that most cases ask about.
TFldInfo Field(double id, const char *name, int dataType)
{
    TFldInfo field;
    field.Table_Field_ID = id;
    field.Table_ID = 5;
    field.Field_Name = QString::fromLatin1(name);
    field.Data_Type_ID = dataType;
    return field;
}

// The description is set once for the suite and not for each case, since the cases only read it.
class RoleRights : public ::testing::TestWithParam<TRightsCase> {
protected:
    static void SetUpTestSuite()
    {
        TTableInfo table;
        table.Table_ID = 5;
        table.Table_Name = QStringLiteral("CLIENTS");
        table.Fields = {Field(150, "NAME", 1),       Field(151, "BRANCH_ID", 6), Field(152, "ACTIVE", 7),
                        Field(153, "START_DATE", 3), Field(154, "PHOTO", 8),     Field(155, "CODE", 9),
                        Field(156, "AMOUNT", 5)};
        // The table is moved in through push_back because a braced list of initial values would
        // copy it.
        std::vector<TTableInfo> tables;
        tables.push_back(std::move(table));
        SetDBDescription(std::make_shared<TDBDescription>(std::move(tables), std::vector<TTableReference>{}));
    }
    // The description is shared by the whole process, so it is taken away again and tests that run
    // later do not see this table.
    static void TearDownTestSuite() { SetDBDescription(nullptr); }
};

// Every data set starts on its second row (or its only one), so that a
// moved cursor shows.
void Position(TdxMemData &dataSet)
{
    // A scan that leaves the cursor on the first row or past the last one is then noticed wherever
    // there are two rows or more. With a single row only a cursor left elsewhere can show.
    dataSet.First();
    if (dataSet.RecordCount() > 1)
        dataSet.Next();
}

// Builds the three data sets and the record, asks the one question, writes the answer in the form
// of Expected and then checks the cursors.
TEST_P(RoleRights, Answers)
{
    const TRightsCase &c = GetParam();
    TdxMemData actions, fieldRights, conditions;
    LoadFixtureTable(actions,
                     "Role_Action_ID:float\tTable_ID:float\tAction_Type_ID:integer\n" + Rows(c.Actions, 3));
    // The data set is filled even when the case passes none, so that its cursor can be compared at
    // the end in the same way for all cases.
    LoadFixtureTable(fieldRights,
                     "Role_Action_ID:float\tTable_Field_ID:float\n" + Rows(c.Fields ? c.Fields : "", 2));
    LoadFixtureTable(
        conditions,
        "Role_Action_ID:float\tTable_Field_ID:float\tAction_Condition_Type_Id:integer\tVALUE:string(100)\n"
            + Rows(c.Conditions, 4));
    for (TdxMemData *dataSet : {&actions, &fieldRights, &conditions})
        Position(*dataSet);
    // The rows are noted after the cursors have been placed, so these are the positions each
    // function has to restore.
    const int actionsRow = actions.RecNo(), fieldsRow = fieldRights.RecNo(),
              conditionsRow = conditions.RecNo();

    // Declared before the packer that is given its address, so it is also destroyed after it.
    QByteArray recordText;
    std::unique_ptr<TPacker> record;
    if (c.Record) {
        record = std::make_unique<TPacker>(&recordText);
        for (const QString &pair : QString::fromUtf8(c.Record).split(u' ', Qt::SkipEmptyParts)) {
            // Only the first equals sign separates name and value. "NAME=" gives the field an
            // empty value, which is not the same input as a record without NAME, though both count
            // as empty.
            const qsizetype eq = pair.indexOf(u'=');
            record->AddString(pair.left(eq), pair.mid(eq + 1));
        }
    }

    // The marker tells a list that was left alone from one that was emptied: the first is written
    // "[untouched]", the second "[]".
    QStringList list{QStringLiteral("untouched")};
    TdxMemData *rights = c.Fields ? &fieldRights : nullptr;
    QString answer;
    switch (c.Question) {
    case Allowed:
        answer = IsActionAllowed(c.Action, actions, c.Table) ? "true" : "false";
        break;
    case Rights:
    case TableRights: {
        const bool result = c.Question == Rights
                                ? GetActionRights(c.Action, actions, rights, c.Table, &list)
                                : GetTableActionRights(c.Action, actions, rights, c.Table, &list);
        answer = result ? "true" : "false";
        // When no field rights are passed the answer has no list part. The marker is checked
        // instead, since the function must not touch the list then.
        if (rights)
            answer += " [" + list.join(u',') + "]";
        else
            EXPECT_EQ(list, QStringList{"untouched"});
        break;
    }
    case AllowedSet: {
        TActionTypeSet set;
        // Had the set not been emptied, this 4 would turn up in answers such as "{0}".
        set.Include(4); // emptied first
        GetAllowedActions(set, actions, c.Table);
        QStringList members;
        // Goes one past the highest index, 6, so that a type of 8 taken by mistake would be looked
        // for as index 7.
        for (int i = 0; i < 8; ++i)
            if (set.Contains(i))
                members << QString::number(i);
        answer = "{" + members.join(u',') + "}";
        break;
    }
    case Accepted:
        // The last two arguments are the session's user id 150 and branch id 7, which the
        // placeholders in the conditions stand for. "1%USER_ID%" thus becomes 1150.
        answer =
            IsActionAcceptedForRecord(record.get(), actions, conditions, c.Table, 150, 7) ? "true" : "false";
        break;
    }
    EXPECT_EQ(answer.toStdString(), c.Expected);
    // The callers' data sets may be in use elsewhere, so a question must not move their cursors,
    // whichever way it was answered.
    EXPECT_EQ(actions.RecNo(), actionsRow);
    EXPECT_EQ(fieldRights.RecNo(), fieldsRow);
    EXPECT_EQ(conditions.RecNo(), conditionsRow);
}

// The index in front keeps the names unique even if two of them become equal once their signs are
// replaced. The first case is called "0_allowed__table_0".
INSTANTIATE_TEST_SUITE_P(Cases, RoleRights, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TRightsCase> &info) {
                             std::string name;
                             // Works on bytes, so a Cyrillic letter, which takes two in UTF-8, is
                             // replaced byte by byte. The cast is needed because isalnum is
                             // undefined for negative values, which such bytes have where char is
                             // signed.
                             for (const char *p = info.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return std::to_string(info.index) + "_" + name;
                         });

// The column of action types is left out. Each function has to raise an error then and not answer
// as if the action were merely not allowed.
TEST(RoleRightsTables, AMissingColumnRaisesTheDataSetError)
{
    TdxMemData actions;
    LoadFixtureTable(actions, "Role_Action_ID:float\tTable_ID:float\n1\t5\n2\t6\n");
    // The cursor stands on the second row, away from where a scan begins, so the last check shows
    // that it is put back even when the function ends by an exception.
    actions.Last();
    TActionTypeSet set;
    EXPECT_THROW(IsActionAllowed(0, actions, 5), EDatabaseError);
    // Both the field rights and the list may be null, so the error comes from the missing column
    // alone.
    EXPECT_THROW(GetActionRights(0, actions, nullptr, 5, nullptr), EDatabaseError);
    EXPECT_THROW(GetAllowedActions(set, actions, 5), EDatabaseError);
    EXPECT_EQ(actions.RecNo(), 2);
}

// The set holds the indexes 0 to 6. Those outside are passed over without an error, when they are
// put in as well as when they are taken out.
TEST(RoleRightsTables, ActionSetIgnoresIndexesOutsideItsRange)
{
    TActionTypeSet set;
    set.Include(-1);
    set.Include(7);
    EXPECT_TRUE(set.IsEmpty());
    set.Include(6);
    set.Exclude(9);
    // Index 6 is the bit 1 shifted left by 6, which is 0x40. All seven bits together give 0x7F.
    EXPECT_EQ(set.Bits(), 0x40);
    EXPECT_EQ(TActionTypeSet::All().Bits(), 0x7F);
}

} // namespace
