/*
 * Decides from the fixture's role tables what a session's user may do with a table and with which
 * of its rows. AskerOf takes the user and branch from a request, HerRights picks the ROLES_ACTIONS
 * rows that apply, RolesGrant turns them into conditions, and TGrant::Passes judges a row by
 * these. The conditions of one right must hold together, while among several rights one is enough.
 * OwnRightsCondition goes another way: it limits the role tables themselves to the asker's own
 * rows. Nothing is kept here between calls, so each answer is worked out from the tables as they
 * are then.
 */
#include "ServerRights.h"

#include "FixtureFolder.h"
#include "MemData.h"

#include <algorithm>
#include <optional>
#include <set>

namespace vorn::test {

// No conditions means every row passes. Given is not looked at: a grant that was not given has no
// conditions either, so Given has to be judged before this. An unknown field name makes Holds
// raise an error, not return false.
bool TGrant::Passes(const TdxMemData &rows, int row) const
{
    return Conditions.empty()
           || std::any_of(Conditions.begin(), Conditions.end(), [&](const TRowCondition &each) {
                  return each.Holds([&](const QString &name) -> std::optional<QVariant> {
                      const TField *field = rows.FindField(name);
                      if (!field)
                          return std::nullopt;
                      return rows.RowValue(row, *field);
                  });
              });
}

// The same judgement over a packet of values. The name is looked up in upper case, so the map's
// keys must be in upper case; a field the packet lacks raises an error and is not taken for a
// null.
bool TGrant::Passes(const QVariantMap &values) const
{
    return Conditions.empty()
           || std::any_of(Conditions.begin(), Conditions.end(), [&](const TRowCondition &each) {
                  return each.Holds([&](const QString &name) -> std::optional<QVariant> {
                      const auto found = values.find(name.toUpper());
                      if (found == values.end())
                          return std::nullopt;
                      return *found;
                  });
              });
}

namespace {

// A condition row of a right: its field by the description, compared as
// the field's data type reads.
TRowCondition FieldCondition(TFixtureFolder &fixtures, const TdxMemData &conditions, int row,
                             const TConditionPlaceholders &placeholders)
{
    // A missing column or a null reads as 0. For the kind of comparison that leads to a refusal,
    // since OfField knows only 1 to 5.
    const auto number = [&](const char16_t *column) {
        const TField *field = conditions.FindField(column);
        return field && !conditions.RowIsNull(row, *field) ? conditions.RowFloat(row, *field) : 0.0;
    };
    const TField *value = conditions.FindField(u"VALUE");
    const double fieldId = number(u"Table_Field_ID");
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    const QVariant name =
        fields.Lookup(QStringLiteral("Table_Field_ID"), fieldId, QStringLiteral("Field_Name"));
    // Refused and not skipped: the conditions of a right are joined by AND, so leaving one out
    // would let more rows through.
    if (name.toString().isEmpty())
        throw TServerError{"", "DatabaseException", 20001,
                           QStringLiteral("Условие права на поле %1 не разобрано сервером: такого поля нет в "
                                          "описании, записи по нему не выдаются и не изменяются.")
                               .arg(fieldId)
                               .toStdString(),
                           20001};
    return TRowCondition::OfField(
        name.toString(),
        fields.Lookup(QStringLiteral("Table_Field_ID"), fieldId, QStringLiteral("Data_Type_ID")).toInt(),
        int(number(u"Action_Condition_Type_Id")), value ? conditions.RowText(row, *value) : QString(),
        placeholders);
}

// The rows of ROLES_ACTIONS that give the kind of action on the table to
// her, as RolesGrant chooses them; nullopt when nothing is judged (a world
// without the roles' rows, a session of no user).
std::optional<std::vector<int>> HerRights(TFixtureFolder &fixtures, const TAsker &asker, double tableId,
                                          int action)
{
    // Two results must not be confused: nullopt means that rights are not judged at all and
    // callers allow the action, while an empty list means that she has no right to it.
    if (asker.UserID <= 0)
        return std::nullopt;
    TdxMemData *userRoles = fixtures.Table(QStringLiteral("tables/USERS_ROLES.tsv"));
    TdxMemData *actions = fixtures.Table(QStringLiteral("tables/ROLES_ACTIONS.tsv"));
    if (!userRoles || !actions)
        return std::nullopt;
    const TField *roleUser = userRoles->FindField(u"User_ID");
    const TField *userRole = userRoles->FindField(u"Role_ID");
    const TField *actionRole = actions->FindField(u"Role_ID");
    const TField *actionTable = actions->FindField(u"TABLE_ID");
    const TField *actionType = actions->FindField(u"Action_Type_ID");
    if (!roleUser || !userRole || !actionRole || !actionTable || !actionType)
        return std::nullopt;
    // Roles are pooled before the rights are chosen, so a right of one role can displace a right
    // of another in the steps below.
    std::set<double> roles;
    for (int held = 0; held < userRoles->RowCount(); ++held)
        if (!userRoles->RowIsNull(held, *roleUser) && userRoles->RowFloat(held, *roleUser) == asker.UserID
            && !userRoles->RowIsNull(held, *userRole))
            roles.insert(userRoles->RowFloat(held, *userRole));
    std::vector<int> hers;
    for (int row = 0; row < actions->RowCount(); ++row)
        if (!actions->RowIsNull(row, *actionRole) && roles.count(actions->RowFloat(row, *actionRole)))
            hers.push_back(row);
    const auto isNumber = [&](int row, const TField &field, double value) {
        return !actions->RowIsNull(row, field) && actions->RowFloat(row, field) == value;
    };
    // A table with rights of its own is judged by them alone.
    const bool ownTable =
        std::any_of(hers.begin(), hers.end(), [&](int row) { return isNumber(row, *actionTable, tableId); });
    // This comes before the filter by kind, and the order matters. Say she has a right to action 1
    // on table 7 and a general right with no table. Asked for action 2 on table 7, the general
    // right goes here and the other in the next step, so nothing is left and the action is
    // refused.
    std::erase_if(hers, [&](int row) {
        return ownTable ? !isNumber(row, *actionTable, tableId) : !actions->RowIsNull(row, *actionTable);
    });
    std::erase_if(hers, [&](int row) {
        return !actions->RowIsNull(row, *actionType) && actions->RowFloat(row, *actionType) != action;
    });
    // A right for the kind asked comes before one for every kind.
    if (std::any_of(hers.begin(), hers.end(), [&](int row) { return isNumber(row, *actionType, action); }))
        std::erase_if(hers, [&](int row) { return actions->RowIsNull(row, *actionType); });
    return hers;
}

} // namespace

std::optional<TRowCondition> OwnRightsCondition(TFixtureFolder &fixtures, const TAsker &asker, double tableId)
{
    // Upper case because the names below are compared exactly.
    const QString table = fixtures.TableName(tableId).toUpper();
    const auto listOf = [](const std::set<double> &keys) {
        QStringList texts;
        for (double key : keys)
            texts << QString::number(key, 'g', 17);
        return texts.join(QLatin1String(", "));
    };
    // Collects the key column of the rows whose owner column is among the owners. A missing table
    // or column gives an empty set, which within turns into a condition that no row meets.
    const auto keysOf = [&](const char *file, const char16_t *whose, const std::set<double> &owners,
                            const char16_t *key) {
        std::set<double> keys;
        TdxMemData *rows = fixtures.Table(QLatin1String(file));
        const TField *owner = rows ? rows->FindField(whose) : nullptr;
        const TField *wanted = rows ? rows->FindField(key) : nullptr;
        for (int row = 0; owner && wanted && row < rows->RowCount(); ++row)
            if (!rows->RowIsNull(row, *owner) && owners.count(rows->RowFloat(row, *owner))
                && !rows->RowIsNull(row, *wanted))
                keys.insert(rows->RowFloat(row, *wanted));
        return keys;
    };
    // IN () could not be parsed, so an empty set becomes 1 = 0, false for every row. The keys 2
    // and 3 give Role_ID IN (2, 3).
    const auto within = [&](const char *field, const std::set<double> &keys) {
        return TRowCondition(keys.empty()
                                 ? QStringLiteral("1 = 0")
                                 : QStringLiteral("%1 IN (%2)").arg(QLatin1String(field), listOf(keys)),
                             {});
    };
    if (asker.UserID <= 0)
        return std::nullopt;
    if (table == QLatin1String("USERS_ROLES"))
        return within("User_ID", {asker.UserID});
    // The keys are followed step by step: from the user to her roles, and for the last two tables
    // from the roles to their ROLE_ACTION_ID values. A nullopt at the end means that the table is
    // not one of those limited here.
    const std::set<double> roles = keysOf("tables/USERS_ROLES.tsv", u"User_ID", {asker.UserID}, u"Role_ID");
    if (table == QLatin1String("ROLES") || table == QLatin1String("ROLES_ACTIONS")
        || table == QLatin1String("ROLES_MENU_ACCESS"))
        return within("Role_ID", roles);
    if (table == QLatin1String("ROLES_ACTIONS_FIELDS") || table == QLatin1String("ACCEPT_ACTION_CONDITIONS"))
        return within("ROLE_ACTION_ID",
                      keysOf("tables/ROLES_ACTIONS.tsv", u"Role_ID", roles, u"ROLE_ACTION_ID"));
    return std::nullopt;
}

TAsker AskerOf(TFixtureFolder &fixtures, const TRequest &request)
{
    // Without the session callbacks both ids are 0, and a user of 0 is not judged by HerRights or
    // HasARole.
    return {fixtures.SessionUserID ? fixtures.SessionUserID(request.Session) : 0,
            fixtures.SessionBranchID ? fixtures.SessionBranchID(request.Session) : 0};
}

bool HasARole(TFixtureFolder &fixtures, const TAsker &asker)
{
    // False is returned only when USERS_ROLES can be read and holds no row of hers; a session of
    // no user and a folder without that table or its column count as having a role.
    if (asker.UserID <= 0)
        return true;
    TdxMemData *userRoles = fixtures.Table(QStringLiteral("tables/USERS_ROLES.tsv"));
    const TField *user = userRoles ? userRoles->FindField(u"User_ID") : nullptr;
    if (!user)
        return true;
    for (int row = 0; row < userRoles->RowCount(); ++row)
        if (!userRoles->RowIsNull(row, *user) && userRoles->RowFloat(row, *user) == asker.UserID)
            return true;
    return false;
}

// Answers only whether some right exists and reads no conditions, so it is true even when every
// right found is limited to certain rows. It chooses by HerRights as RolesGrant does, so it agrees
// with Given.
bool RoleGives(TFixtureFolder &fixtures, const TAsker &asker, double tableId, int action)
{
    const std::optional<std::vector<int>> hers = HerRights(fixtures, asker, tableId, action);
    return !hers || !hers->empty();
}

TGrant RolesGrant(TFixtureFolder &fixtures, const TAsker &asker, double tableId, int action)
{
    const std::optional<std::vector<int>> chosen = HerRights(fixtures, asker, tableId, action);
    if (!chosen)
        return {true, {}};
    const std::vector<int> &hers = *chosen;
    // Not null here: HerRights gives a list only after it has found this table.
    TdxMemData *actions = fixtures.Table(QStringLiteral("tables/ROLES_ACTIONS.tsv"));
    const TField *condition = actions->FindField(u"CONDITIONS_SQL");
    TGrant grant;
    grant.Given = !hers.empty();
    const TField *actionId = actions->FindField(u"ROLE_ACTION_ID");
    TdxMemData *fieldConditions = fixtures.Table(QStringLiteral("tables/ACCEPT_ACTION_CONDITIONS.tsv"));
    const TField *conditionAction = fieldConditions ? fieldConditions->FindField(u"ROLE_ACTION_ID") : nullptr;
    // The condition rows of each right (ACCEPT_ACTION_CONDITIONS), as they
    // stand at the request.
    const auto fieldRowsOf = [&](int row) {
        // Without the condition table or the key columns the list is empty, and the right is
        // judged by its CONDITIONS_SQL alone.
        std::vector<int> rows;
        if (!actionId || !conditionAction || actions->RowIsNull(row, *actionId))
            return rows;
        const double id = actions->RowFloat(row, *actionId);
        for (int each = 0; each < fieldConditions->RowCount(); ++each)
            if (!fieldConditions->RowIsNull(each, *conditionAction)
                && fieldConditions->RowFloat(each, *conditionAction) == id)
                rows.push_back(each);
        return rows;
    };
    const auto conditionOf = [&](int row) {
        return condition ? actions->RowText(row, *condition).trimmed() : QString();
    };
    // A right without a condition gives every row.
    if (std::any_of(hers.begin(), hers.end(),
                    [&](int row) { return conditionOf(row).isEmpty() && fieldRowsOf(row).empty(); }))
        return grant;
    const TConditionPlaceholders placeholders{asker.UserID, asker.BranchID};
    // Each right gives one entry, its own SQL and its condition rows joined by AND. A right with
    // BRANCH_ID = 3 and one condition row gives an And of two parts; a second right adds a second
    // entry, and a row meeting either passes. The list given to AllOf is not empty, since rights
    // without conditions have returned above.
    for (int row : hers) {
        std::vector<TRowCondition> all;
        if (!conditionOf(row).isEmpty())
            all.emplace_back(conditionOf(row), placeholders);
        for (int each : fieldRowsOf(row))
            all.push_back(FieldCondition(fixtures, *fieldConditions, each, placeholders));
        grant.Conditions.push_back(TRowCondition::AllOf(all));
    }
    return grant;
}

QString NoRightWords(TFixtureFolder &fixtures, double tableId, int action)
{
    // Any action other than the three named is worded as a deletion.
    const QString what = action == ViewAction     ? QStringLiteral("просмотр")
                         : action == CreateAction ? QStringLiteral("создание")
                         : action == EditAction   ? QStringLiteral("изменение")
                                                  : QStringLiteral("удаление");
    QString caption = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"))
                          .Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Table_Caption"))
                          .toString();
    if (caption.isEmpty())
        caption = fixtures.TableName(tableId);
    return QStringLiteral("Нет прав на %1 записей таблицы «%2»").arg(what, caption);
}

} // namespace vorn::test
