// The in-memory tables a store fills on the component that owns them (the
// central data module), found by their component names.
#pragma once

#include <QString>

namespace vorn {

class TComponent;
class TdxMemData;

// The owner's table of that name, made when missing: owned by the owner and
// named, so that everyone else finds it by name.
TdxMemData &OwnedTable(TComponent &owner, const QString &name);
// The owner's table of that name; raises a clear error when it has none.
TdxMemData &RequiredTable(TComponent &owner, const QString &name);
// The "TABLE_ID" of the row of a tables list ("mddirTABLES") whose
// "TABLE_NAME" is the name; 0 when there is none.
double TableIdOfName(const TdxMemData &tables, const QString &tableName);

} // namespace vorn
