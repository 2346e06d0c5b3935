// What the roles of a session's user give her on a table, as a server
// holding the roles' rows (USERS_ROLES, ROLES_ACTIONS, ACCEPT_ACTION_CONDITIONS)
// judges a request by them as they stand at the request: whether a kind of
// action is given at all, and the row conditions of the rights that give it,
// which every row she reads, changes or deletes must meet.
#pragma once

#include "RowCondition.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vorn {
class TdxMemData;
}

namespace vorn::test {

class TFixtureFolder;

struct TRequest;

// The kinds of action (Action_Type_ID) the server judges.
inline constexpr int ViewAction = 1;
inline constexpr int CreateAction = 2;
inline constexpr int EditAction = 3;
inline constexpr int DeleteAction = 4;

// Who asks: the session's user and the branch her card names now; UserID 0
// for a session of no user (one a test opened so), which no right judges.
struct TAsker {
    double UserID = 0;
    double BranchID = 0;
};

// Who asks in the request's session, her card read as it stands; asked
// before the fixtures' lock is taken, as the logon and the cards keep
// their own.
TAsker AskerOf(TFixtureFolder &fixtures, const TRequest &request);

struct TGrant {
    bool Given = false;
    // The conditions of the rights that give it, each right's text
    // (CONDITIONS_SQL) and condition rows together: a row passes when it
    // meets one of them. Empty when a right gives it without a condition (or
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

// Her own rows of the roles' tables (her roles, their rights, their menu
// access, their rights' fields and conditions), which the program reads at
// her logon whether or not her roles let her look at those tables; nullopt
// for any other table and a session of no user.
std::optional<TRowCondition> OwnRightsCondition(TFixtureFolder &fixtures, const TAsker &asker,
                                                double tableId);

// Whether her roles give the kind of action on the table at all (as
// RolesGrant chooses the rights), whatever their conditions: what the
// description tells her she may do.
bool RoleGives(TFixtureFolder &fixtures, const TAsker &asker, double tableId, int action);

// Whether she holds a role at all, as her roles' rows stand; true for a
// session of no user and a world without the roles' rows, which nothing
// judges. Called with the fixtures' lock held.
bool HasARole(TFixtureFolder &fixtures, const TAsker &asker);

// The words of a refusal: "Нет прав на <what> записей таблицы «<caption>»".
QString NoRightWords(TFixtureFolder &fixtures, double tableId, int action);

} // namespace vorn::test
