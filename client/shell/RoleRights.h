// The user's role rights, evaluated on the client from the tables that the
// logon load fills ("mdUserRolesActions", "mdUserRolesActionsFields",
// "mdUserAcceptActionConditions"). An action is given as an index 0 to 6,
// which is the role action's Action_Type_ID minus 1. The functions keep no
// state and leave every data set on the row where it was; a data set without
// one of the columns they read raises the data set's field-not-found error.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vorn {

class TPacker;
class TdxMemData;

// Action indexes as the forms use them.
enum TActionType : int {
    atView = 0,      // opening an existing record read-only
    atInsert = 1,    // creating a record
    atUpdate = 2,    // editing an existing record; the record conditions belong to it
    atDelete = 3,    // deleting records from a list
    atMerge = 4,     // merging records of a list
    atExtSearch = 5, // the extended-search page of a search window
    atExport = 6,    // exporting a list to a spreadsheet
};

// A set of action indexes 0 to 6 in one byte, bit n for index n.
class TActionTypeSet {
public:
    TActionTypeSet() = default;
    static TActionTypeSet All() { return TActionTypeSet(0x7F); }

    // Elements outside 0 to 6 are ignored.
    void Include(int action)
    {
        if (action >= 0 && action <= 6)
            FBits |= std::uint8_t(1u << action);
    }
    void Exclude(int action)
    {
        if (action >= 0 && action <= 6)
            FBits &= std::uint8_t(~(1u << action));
    }
    bool Contains(int action) const { return action >= 0 && action <= 6 && (FBits >> action) & 1u; }
    void Clear() { FBits = 0; }
    bool IsEmpty() const { return FBits == 0; }
    std::uint8_t Bits() const { return FBits; }
    bool operator==(const TActionTypeSet &other) const = default;

private:
    explicit TActionTypeSet(std::uint8_t bits) : FBits(bits) {}
    std::uint8_t FBits = 0;
};

// What the program says of an action the person's roles do not allow, in a
// box when it is tried and in the hint of its disabled command.
inline const QString NoRightsText = QStringLiteral("Нет прав на выполнение данного действия");

// A role action for exactly this table and action; empty columns are no
// wildcards here. Table id 0 is always allowed.
bool IsActionAllowed(int action, TdxMemData &roleActions, double tableId);

// Chooses the role action that applies: a table with role actions of its
// own ignores the rows for every table, and a row for the asked action beats
// one for every action; of equals the last row wins. When one applies and
// both fieldRights and fieldList are given, the list is replaced by the
// Table_Field_IDs of that action (as text). False leaves the list alone.
// Table id 0: true, nothing read.
bool GetActionRights(int action, TdxMemData &roleActions, TdxMemData *fieldRights, double tableId,
                     QStringList *fieldList);

// As GetActionRights, but false for a table without role actions of its own.
bool GetTableActionRights(int action, TdxMemData &roleActions, TdxMemData *fieldRights, double tableId,
                          QStringList *fieldList);

// The union of the actions that the applicable rows allow: the table's own
// rows when it has any, else the rows for every table. A row for every
// action allows all seven.
void GetAllowedActions(TActionTypeSet &result, TdxMemData &roleActions, double tableId);

// Whether the roles allow an action on a table, as opening a record judges
// it; without role actions at hand nothing is judged here (true).
inline bool RolesAllow(int action, TdxMemData *roleActions, double tableId)
{
    return !roleActions || GetActionRights(action, *roleActions, nullptr, tableId, nullptr);
}

// Whether the roles let the person look at a table's rows at all: those of
// a person who may only look, or who may change them. What opens a table
// from outside the menu (the command line, another instance) asks this
// first, as the menu shows only what the roles give.
inline bool RolesAllowLooking(TdxMemData *roleActions, double tableId)
{
    return !roleActions || GetActionRights(atView, *roleActions, nullptr, tableId, nullptr)
           || GetActionRights(atUpdate, *roleActions, nullptr, tableId, nullptr);
}

// Whether a row condition of the person's roles may keep a row of the table
// from her: every right that lets her look at its rows (chosen as for
// reading them: the table's own rights when it has any, those for looking
// before those for every action) carries a condition, its SQL text or
// condition rows of its own. A read of a key that finds no row then does
// not show that the row is gone. No right to look at all: false.
bool RowsMayBeHidden(TdxMemData &roleActions, TdxMemData *conditions, double tableId);

// Whether the record (its values as parameters named by the description's
// field names) meets every condition of the edit action chosen for the table.
// "%USER_ID%" and "%BRANCH_ID%" in conditions on number fields stand for the
// session's ids. No applicable edit action: false; no record: true once one
// applies. A condition that cannot be judged - its field is not described,
// or its kind is not one of the five - refuses the record.
bool IsActionAcceptedForRecord(TPacker *record, TdxMemData &roleActions, TdxMemData &conditions,
                               double tableId, double userId, double branchId);

// The same judgement, saying what it rests on: whether an edit action
// applies at all, and the field of the first condition the record fails.
struct TRecordAcceptance {
    bool Accepted = false;
    bool ActionChosen = false;
    double RefusedFieldID = 0; // 0 when no condition refused the record
};
TRecordAcceptance CheckActionConditions(TPacker *record, TdxMemData &roleActions, TdxMemData &conditions,
                                        double tableId, double userId, double branchId);

} // namespace vorn
