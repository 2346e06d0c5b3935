// What the roles of a session's user give her on a table, as a server
// holding the roles' rows (USERS_ROLES, ROLES_ACTIONS) judges a request:
// whether a kind of action is given at all, and the row conditions of the
// rights that give it, which every row she reads, changes or deletes must
// meet.
#pragma once

#include "RowCondition.h"

#include <QString>
#include <QVariantMap>

#include <vector>

namespace vorn {
class TdxMemData;
}

namespace vorn::test {

class TFixtureFolder;

// The kinds of action (Action_Type_ID) the server judges.
inline constexpr int ViewAction = 1;
inline constexpr int CreateAction = 2;
inline constexpr int EditAction = 3;
inline constexpr int DeleteAction = 4;

// Who asks: the session's user; UserID 0 for a session the server never
// issued, which no right judges.
struct TAsker {
    double UserID = 0;
    double BranchID = 0;
};

struct TGrant {
    bool Given = false;
    // The conditions of the rights that give it: a row passes when it meets
    // one of them. Empty when a right gives it without a condition (or
    // nothing is judged), so that every row passes.
    std::vector<TRowCondition> Conditions;

    // A row of a table, or a record's values by upper-case field name. A
    // condition that names a field the row does not have raises
    // TServerError in words.
    bool Passes(const TdxMemData &rows, int row) const;
    bool Passes(const QVariantMap &values) const;
};

// The rights of the user's roles that apply to the table and the kind of
// action, chosen as the program chooses them: the table's own rows when it
// has any (else the rows for every table), and among them those for the
// kind asked when there are any (else those for every kind). A world
// without the roles' rows, and a session of no user, is given everything.
// Called with the fixtures' lock held.
TGrant RolesGrant(TFixtureFolder &fixtures, const TAsker &asker, double tableId, int action);

// The words of a refusal: "Нет прав на <what> записей таблицы «<caption>»".
QString NoRightWords(TFixtureFolder &fixtures, double tableId, int action);

} // namespace vorn::test
