/*
 * Finds in-memory tables by component name on their owner, so code sharing the owner shares the
 * tables.
 */
#include "OwnerTables.h"

#include "MemData.h"

namespace vorn {

TdxMemData &OwnedTable(TComponent &owner, const QString &name)
{
    if (auto *table = owner.FindComponent<TdxMemData>(name))
        return *table;
    auto *table = new TdxMemData(&owner); // the owner frees it
    table->SetName(name);
    return *table;
}

TdxMemData &RequiredTable(TComponent &owner, const QString &name)
{
    if (auto *table = owner.FindComponent<TdxMemData>(name))
        return *table;
    // DatabaseError throws, so no return follows.
    DatabaseError(QStringLiteral("Таблица %1 не загружена").arg(name));
}

double TableIdOfName(const TdxMemData &tables, const QString &tableName)
{
    // A closed list gives 0, the same answer as an unknown name.
    if (!tables.Active())
        return 0;
    return tables.Lookup(QStringLiteral("TABLE_NAME"), tableName, QStringLiteral("TABLE_ID")).toDouble();
}

} // namespace vorn
