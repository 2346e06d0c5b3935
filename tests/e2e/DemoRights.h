// The demo office's role rights as the server hands them to a user at
// logon: the role actions of her roles, in the order the world keeps them.
#pragma once

#include "FixtureTable.h"
#include "MemData.h"

#include <QString>

#include <memory>
#include <set>

namespace vorn::test {

inline std::unique_ptr<TdxMemData> DemoWorldTable(const char *path)
{
    return ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/") + QLatin1String(path));
}

inline std::unique_ptr<TdxMemData> RoleActionsOf(const char *logon)
{
    const auto users = DemoWorldTable("tables/USERS.tsv");
    double user = -1;
    for (int row = 0; row < users->RecordCount(); ++row)
        if (users->RowValue(row, users->FieldByName(u"DISTINGUISHED_NAME")).toString()
            == QLatin1String(logon))
            user = users->RowValue(row, users->FieldByName(u"USER_ID")).toDouble();
    const auto userRoles = DemoWorldTable("tables/USERS_ROLES.tsv");
    std::set<double> roles;
    for (int row = 0; row < userRoles->RecordCount(); ++row)
        if (userRoles->RowValue(row, userRoles->FieldByName(u"User_ID")).toDouble() == user)
            roles.insert(userRoles->RowValue(row, userRoles->FieldByName(u"Role_ID")).toDouble());
    auto actions = DemoWorldTable("tables/ROLES_ACTIONS.tsv");
    actions->First();
    while (!actions->Eof()) {
        if (roles.count(actions->FieldByName(u"Role_ID").AsFloat()))
            actions->Next();
        else
            actions->Delete();
    }
    return actions;
}

} // namespace vorn::test
