/*
 * Answers what the user's roles permit by scanning in-memory tables of role actions, field rights
 * and conditions. An empty Table_ID or Action_Type_ID stands for every table or every action,
 * except in IsActionAllowed. ChooseRoleAction reduces the rows to one role action, whose id
 * GetActionRights uses to collect fields and CheckActionConditions uses to find the conditions a
 * record must meet. GetAllowedActions and RowsMayBeHidden need several rows at once and so filter
 * for themselves. Cells are read through CellAt, which keeps an empty column apart from a stored
 * 0.
 */
#include "RoleRights.h"

#include "DBDescription.h"
#include "Field.h"
#include "MemData.h"
#include "Packer.h"
#include "StringUtils.h"
#include "TextUtils.h"

#include <optional>
#include <vector>

namespace vorn {
namespace {

// The rows are read by position through the data set's view, so no cursor
// moves: every data set stays on its row and its controls hear nothing.
struct TCell {
    bool Null = true;
    double Number = 0; // an empty column reads as 0 where its number is used
};

// Null, empty and blank text all give the null cell. Text that is not a number gives a cell that
// is not null and holds 0, so it never acts as a row for every table or action.
TCell CellAt(const TdxMemData &dataSet, int row, const TField &field)
{
    const QVariant value = dataSet.RowValue(row, field);
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.trimmed().isEmpty())
            return {};
        return {false, TextToFloat(text).value_or(0)};
    }
    return {false, value.toDouble()};
}

// Looks the columns up once, before a scan, instead of at each row. It holds references into the
// data set, which must therefore outlive it.
struct TRoleActionColumns {
    explicit TRoleActionColumns(const TdxMemData &roleActions)
        : Id(roleActions.FieldByName(u"Role_Action_ID")), Table(roleActions.FieldByName(u"Table_ID")),
          Action(roleActions.FieldByName(u"Action_Type_ID"))
    {
    }
    const TField &Id;
    const TField &Table;
    const TField &Action;
};

// The Null test matters for table id 0: an empty Table_ID also reads as 0 and would otherwise
// count as a row of that table.
bool HasOwnRows(const TdxMemData &roleActions, const TField &table, double tableId)
{
    for (int row = 0; row < roleActions.RecordCount(); ++row) {
        const TCell cell = CellAt(roleActions, row, table);
        if (!cell.Null && cell.Number == tableId)
            return true;
    }
    return false;
}

// The role action that applies to the table and action; ownTableMark is the
// table id when the caller already knows that the table has rows of its own.
std::optional<double> ChooseRoleAction(const TdxMemData &roleActions, int action, double tableId,
                                       double ownTableMark)
{
    const TRoleActionColumns columns(roleActions);
    const double actionType = action + 1;
    // A mark above 0 says that a row naming the table or the action has been taken, and shuts out
    // later rows that leave that column empty. For table 10 and atUpdate (type 3), take three rows
    // of table 10 with ids 1, 2, 3 and types empty, 3, empty: row 1 is taken, row 2 replaces it
    // and sets the mark to 3, row 3 is passed over, and the result is 2.
    double ownActionMark = 0;
    std::optional<double> chosen;
    for (int row = 0; row < roleActions.RecordCount(); ++row) {
        const TCell table = CellAt(roleActions, row, columns.Table);
        const TCell type = CellAt(roleActions, row, columns.Action);
        if (!table.Null && table.Number != tableId)
            continue;
        if (!type.Null && type.Number != actionType)
            continue;
        if (ownTableMark > 0 && table.Null)
            continue;
        if (ownActionMark > 0 && type.Null)
            continue;
        // An empty Role_Action_ID is stored as 0 and still counts as a choice, so callers test
        // whether there is a value, not its number.
        chosen = CellAt(roleActions, row, columns.Id).Number;
        ownTableMark = table.Number;
        ownActionMark = type.Number;
    }
    return chosen;
}

// The numbers are those stored in Action_Condition_Type_Id, which CheckActionConditions casts
// straight to a kind; renumbering would change what stored conditions mean.
enum TConditionKind { ckEqual = 1, ckGreater = 2, ckLess = 3, ckEmpty = 4, ckNotEmpty = 5 };

template <typename T> bool Compare(int kind, const T &recordValue, const T &conditionValue)
{
    switch (kind) {
    case ckEqual:
        return recordValue == conditionValue;
    case ckGreater:
        return recordValue > conditionValue;
    case ckLess:
        return recordValue < conditionValue;
    default:
        return false;
    }
}

bool TextCompare(int kind, const QString &recordText, const QString &conditionText)
{
    // Ordinal, by UTF-16 code units.
    return Compare(kind, QString::compare(recordText, conditionText, Qt::CaseSensitive), 0);
}

bool ConditionHolds(TPacker &record, const TFldInfo &field, int kind, const QString &value, double userId,
                    double branchId)
{
    const QString &name = field.Field_Name;
    // Emptiness is settled before the field type is looked at, so these two kinds work for every
    // type. In the typed comparisons below an empty record value fails, even for ckLess.
    if (kind == ckEmpty)
        return record.IsParameterEmpty(name);
    if (kind == ckNotEmpty)
        return !record.IsParameterEmpty(name);
    if (kind != ckEqual && kind != ckGreater && kind != ckLess)
        return false; // a comparison nobody defined grants nothing

    switch (field.Data_Type_ID) {
    case 1:
    case 2:
    case 9: // also text: a condition on it is no less binding
        if (record.IsParameterEmpty(name))
            return false;
        return TextCompare(kind, record.GetString(name), value);
    case 3:
    case 4:
        if (record.IsParameterEmpty(name))
            return false;
        // Both sides are compared as day counts, so equal means the same moment and not merely the
        // same day.
        return Compare(kind, double(record.GetDateTime(name)), double(ParseDateTime(value)));
    case 5:
    case 6: {
        if (record.IsParameterEmpty(name))
            return false;
        // The ids are put in as text before the number is read: with userId 17, "%USER_ID%"
        // becomes "17". Text that still is no number refuses the record.
        QString text = ReplaceAll(value, QStringLiteral("%USER_ID%"), FormatFloatGeneral(userId));
        text = ReplaceAll(text, QStringLiteral("%BRANCH_ID%"), FormatFloatGeneral(branchId));
        const std::optional<double> number = TextToFloat(text);
        if (!number)
            return false;
        return Compare(kind, record.GetDouble(name), *number);
    }
    case 7: {
        if (record.IsParameterEmpty(name))
            return false;
        // Turns the words for yes and no into "1" and "0", the form in which the record's value is
        // then compared as text.
        QString text = ReplaceAll(value, QStringLiteral("Yes"), QStringLiteral("1"), true);
        text = ReplaceAll(text, QStringLiteral("No"), QStringLiteral("0"), true);
        text = ReplaceAll(text, QStringLiteral("Да"), QStringLiteral("1"), true);
        text = ReplaceAll(text, QStringLiteral("Нет"), QStringLiteral("0"), true);
        return TextCompare(kind, record.GetString(name), text);
    }
    default:
        // No comparison exists for files and untyped fields.
        return true;
    }
}

} // namespace

bool IsActionAllowed(int action, TdxMemData &roleActions, double tableId)
{
    if (tableId == 0)
        return true;
    const TRoleActionColumns columns(roleActions);
    for (int row = 0; row < roleActions.RecordCount(); ++row) {
        const TCell table = CellAt(roleActions, row, columns.Table);
        const TCell type = CellAt(roleActions, row, columns.Action);
        if (!table.Null && !type.Null && table.Number == tableId && type.Number == action + 1)
            return true;
    }
    return false;
}

bool GetActionRights(int action, TdxMemData &roleActions, TdxMemData *fieldRights, double tableId,
                     QStringList *fieldList)
{
    if (tableId == 0)
        return true;
    // Passing the table id as the mark shuts out the rows for every table from the start. If table
    // 10 has just a row for type 1, asking for atUpdate gives false even when a row for every
    // table allows type 3.
    const double ownTableMark =
        HasOwnRows(roleActions, roleActions.FieldByName(u"Table_ID"), tableId) ? tableId : 0;
    const std::optional<double> chosen = ChooseRoleAction(roleActions, action, tableId, ownTableMark);
    if (!chosen)
        return false;
    if (!fieldRights || !fieldList)
        return true;
    const TField &roleAction = fieldRights->FieldByName(u"Role_Action_ID");
    const TField &field = fieldRights->FieldByName(u"Table_Field_ID");
    // Cleared only after a role action was chosen and both columns were found, so a refusal or a
    // missing column leaves the caller's list as it was. No matching field rows give an empty
    // list.
    fieldList->clear();
    for (int row = 0; row < fieldRights->RecordCount(); ++row)
        if (CellAt(*fieldRights, row, roleAction).Number == *chosen)
            fieldList->append(FormatFloatGeneral(CellAt(*fieldRights, row, field).Number));
    return true;
}

bool GetTableActionRights(int action, TdxMemData &roleActions, TdxMemData *fieldRights, double tableId,
                          QStringList *fieldList)
{
    if (tableId == 0)
        return true;
    if (!HasOwnRows(roleActions, roleActions.FieldByName(u"Table_ID"), tableId))
        return false;
    return GetActionRights(action, roleActions, fieldRights, tableId, fieldList);
}

void GetAllowedActions(TActionTypeSet &result, TdxMemData &roleActions, double tableId)
{
    result.Clear();
    const TRoleActionColumns columns(roleActions);
    const bool ownRows = HasOwnRows(roleActions, columns.Table, tableId) && tableId > 0;
    for (int row = 0; row < roleActions.RecordCount(); ++row) {
        const TCell table = CellAt(roleActions, row, columns.Table);
        if (!table.Null && table.Number != tableId)
            continue;
        if (ownRows && table.Null)
            continue;
        const TCell type = CellAt(roleActions, row, columns.Action);
        if (type.Null) {
            // Nothing can be added to all seven, so the scan ends here. Unlike in
            // ChooseRoleAction, a row naming an action does not displace one for every action.
            result = TActionTypeSet::All();
            return;
        }
        // The range is tested before the casts, because converting a double that does not fit an
        // int is undefined. Type 3 becomes index 2; 2.5 and 8 are ignored.
        if (type.Number >= 1 && type.Number <= 7 && type.Number == int(type.Number))
            result.Include(int(type.Number) - 1);
    }
}

bool IsActionAcceptedForRecord(TPacker *record, TdxMemData &roleActions, TdxMemData &conditions,
                               double tableId, double userId, double branchId)
{
    return CheckActionConditions(record, roleActions, conditions, tableId, userId, branchId).Accepted;
}

TRecordAcceptance CheckActionConditions(TPacker *record, TdxMemData &roleActions, TdxMemData &conditions,
                                        double tableId, double userId, double branchId)
{
    // No preliminary look for the table's own rows: a row for every table is
    // passed over only once one of the table's own has been taken.
    const std::optional<double> chosen = ChooseRoleAction(roleActions, atUpdate, tableId, 0);
    if (!chosen)
        return {false, false, 0};
    // Answered before the condition columns are looked up, so without a record the conditions data
    // set is not read at all.
    if (!record)
        return {true, true, 0};
    const TField &roleAction = conditions.FieldByName(u"Role_Action_ID");
    const TField &fieldId = conditions.FieldByName(u"Table_Field_ID");
    const TField &kind = conditions.FieldByName(u"Action_Condition_Type_Id");
    const TField &value = conditions.FieldByName(u"VALUE");
    // All conditions of the chosen action must hold, and none at all means acceptance. The scan
    // stops at the first failure, so row order decides which field is reported.
    for (int row = 0; row < conditions.RecordCount(); ++row) {
        if (CellAt(conditions, row, roleAction).Number != *chosen)
            continue;
        // A field the description does not know cannot be judged: refuse.
        const double refusedField = CellAt(conditions, row, fieldId).Number;
        const TFldInfo *field = GetFieldInfo(refusedField);
        if (!field)
            return {false, true, refusedField};
        // An empty kind reads as 0, which is none of the five kinds, so ConditionHolds refuses the
        // record.
        const TCell kindCell = CellAt(conditions, row, kind);
        if (!ConditionHolds(*record, *field, int(kindCell.Number), conditions.RowText(row, value), userId,
                            branchId))
            return {false, true, refusedField};
    }
    return {true, true, 0};
}

bool RowsMayBeHidden(TdxMemData &roleActions, TdxMemData *conditions, double tableId)
{
    // The rights chosen as the server chooses those it reads rows by: the
    // table's own rows when it has any, and among them those for looking
    // when there are any, else those for every action.
    const TRoleActionColumns columns(roleActions);
    const bool ownRows = HasOwnRows(roleActions, columns.Table, tableId);
    // Candidates are collected first because only after the last row is it known whether some
    // right names looking itself, which decides whether the rights for every action count.
    std::vector<int> viewing;
    bool ownAction = false;
    for (int row = 0; row < roleActions.RecordCount(); ++row) {
        const TCell table = CellAt(roleActions, row, columns.Table);
        const TCell type = CellAt(roleActions, row, columns.Action);
        if ((!table.Null && table.Number != tableId) || (ownRows && table.Null)
            || (!type.Null && type.Number != atView + 1))
            continue;
        viewing.push_back(row);
        ownAction = ownAction || !type.Null;
    }
    // Both lookups may find nothing: without the column or the conditions data set, that source of
    // conditions counts as absent.
    const TField *sql = roleActions.FindField(u"Conditions_SQL");
    const TField *conditionAction = conditions ? conditions->FindField(u"Role_Action_ID") : nullptr;
    const auto conditioned = [&](int row) {
        if (sql && !roleActions.RowText(row, *sql).trimmed().isEmpty())
            return true;
        const double id = CellAt(roleActions, row, columns.Id).Number;
        for (int condition = 0; conditionAction && condition < conditions->RecordCount(); ++condition)
            if (CellAt(*conditions, condition, *conditionAction).Number == id)
                return true;
        return false;
    };
    bool anyViewing = false;
    for (int row : viewing) {
        // Say table 10 has an unconditioned row for every action and a row for type 1 with SQL
        // text. The first is passed over here, the second is conditioned, and the answer is true.
        if (ownAction && CellAt(roleActions, row, columns.Action).Null)
            continue;
        // One right without a condition shows every row.
        if (!conditioned(row))
            return false;
        anyViewing = true;
    }
    // False at this point means that no right to look was found.
    return anyViewing;
}

} // namespace vorn
