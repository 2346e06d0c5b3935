// The role editor's rules without widgets: the filter control's field for a
// description data type, when an action keeps its field list and shows its
// tool panels, which condition page an action opens on and what a page gives
// as the action's condition, and the filter states kept until the save.
#pragma once

#include "Field.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vorn {

class TdxMemData;

// The filter control's field type for a description data type; none for a
// type the control cannot filter.
std::optional<TFieldType> FilterFieldType(int dataTypeId);
// One field of the filter control's data set, as "%ALIAS%." + the field's
// name, captioned "Caption (NAME)"; a type the control cannot filter adds
// nothing.
void AddFilterField(TdxMemData &dataSet, const QString &fieldName, int dataTypeId, const QString &caption);

// Field lists belong only to viewing, creating and editing a table (action
// types 1 to 3): any other action loses its fields when posted.
bool ActionKeepsFields(double tableId, double actionType);

// Which tool panels' buttons work for the current action. The panels stand
// beside their lists from the start, so that a person neither hunts for the
// buttons under the pointer nor sees the lists move as they come and go:
// the fields' and conditions' tools need an action on a table, and the
// fields' an action that has fields. A table id of 0 is no current action.
struct TRoleToolsEnabled {
    bool Fields = false;
    bool Conditions = false;
    bool operator==(const TRoleToolsEnabled &) const = default;
};
TRoleToolsEnabled RoleToolsEnabled(double tableId, double actionType);

// The pages of an action's row condition.
enum class TConditionPage { Standard, Filter, Sql };
// The page an action opens on: standard without a condition; the filter
// control when its state gives a filter text, else the SQL text.
TConditionPage ConditionPageFor(const QString &conditionsSql, const QString &filterText);

// What the page the person left gives as the action's condition, and which
// of the other entries are wiped.
struct TConditionCapture {
    QString Sql;
    bool ClearFilter = false;
    bool ClearSqlText = false;
    bool operator==(const TConditionCapture &) const = default;
};
// foreignFilterState: the filter control holds another program's state,
// which it cannot show; the SQL page stands for it and it is kept as it came.
TConditionCapture CaptureCondition(TConditionPage page, const QString &filterText, const QString &sqlText,
                                   bool foreignFilterState);

// The filter control's saved state of one action.
struct TConditionSQL {
    double RoleActionID = 0; // negative for an action not saved yet
    QByteArray Bytes;
};

// The filter states of the actions shown, kept from the first time an
// action is shown or left until the role is saved: the save sends each
// action's kept state, and an action without one goes without a state.
class TConditionStates {
public:
    // The kept state of the action, or null when none is kept.
    const QByteArray *Find(double roleActionId) const;
    void Store(double roleActionId, const QByteArray &state);
    void Clear();
    const std::vector<TConditionSQL> &Entries() const { return FEntries; }

private:
    std::vector<TConditionSQL> FEntries;
};

// Why a role may not be saved with an action added by "Добавить" whose
// table or kind of action nobody has chosen yet: left empty they stand for
// every table and every action, the widest right of all, given by a click
// alone. Empty when both are chosen.
QString UnchosenActionRefusal(bool tableChosen, bool actionChosen);

// The key of a new action after the save: the first of the rows found like
// it that is none of the actions saved before; 0 when there is none.
double NewActionID(const std::vector<double> &candidates, const std::set<double> &savedIds);

} // namespace vorn
