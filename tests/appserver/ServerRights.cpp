#include "ServerRights.h"

#include "FixtureFolder.h"
#include "MemData.h"

#include <algorithm>
#include <set>

namespace vorn::test {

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

TGrant RolesGrant(TFixtureFolder &fixtures, const TAsker &asker, double tableId, int action)
{
    TGrant everything{true, {}};
    if (asker.UserID <= 0)
        return everything;
    TdxMemData *userRoles = fixtures.Table(QStringLiteral("tables/USERS_ROLES.tsv"));
    TdxMemData *actions = fixtures.Table(QStringLiteral("tables/ROLES_ACTIONS.tsv"));
    if (!userRoles || !actions)
        return everything;
    const TField *roleUser = userRoles->FindField(u"User_ID");
    const TField *userRole = userRoles->FindField(u"Role_ID");
    const TField *actionRole = actions->FindField(u"Role_ID");
    const TField *actionTable = actions->FindField(u"TABLE_ID");
    const TField *actionType = actions->FindField(u"Action_Type_ID");
    const TField *condition = actions->FindField(u"CONDITIONS_SQL");
    if (!roleUser || !userRole || !actionRole || !actionTable || !actionType)
        return everything;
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
    std::erase_if(hers, [&](int row) {
        return ownTable ? !isNumber(row, *actionTable, tableId) : !actions->RowIsNull(row, *actionTable);
    });
    std::erase_if(hers, [&](int row) {
        return !actions->RowIsNull(row, *actionType) && actions->RowFloat(row, *actionType) != action;
    });
    // A right for the kind asked comes before one for every kind.
    if (std::any_of(hers.begin(), hers.end(), [&](int row) { return isNumber(row, *actionType, action); }))
        std::erase_if(hers, [&](int row) { return actions->RowIsNull(row, *actionType); });
    TGrant grant;
    grant.Given = !hers.empty();
    const auto conditionOf = [&](int row) {
        return condition ? actions->RowText(row, *condition).trimmed() : QString();
    };
    // A right without a condition gives every row.
    if (std::any_of(hers.begin(), hers.end(), [&](int row) { return conditionOf(row).isEmpty(); }))
        return grant;
    const TConditionPlaceholders placeholders{asker.UserID, asker.BranchID};
    for (int row : hers)
        grant.Conditions.emplace_back(conditionOf(row), placeholders);
    return grant;
}

QString NoRightWords(TFixtureFolder &fixtures, double tableId, int action)
{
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
