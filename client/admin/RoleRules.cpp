/*
 * Holds the decisions of the role editor apart from its widgets: which fields a filter may use,
 * which tools are enabled, which condition page opens and what is saved from it. Most functions
 * here depend on their arguments alone. TConditionStates is the exception, as it keeps one saved
 * state for each role action between calls.
 */
#include "RoleRules.h"

#include "ConditionBuilder.h"
#include "MemData.h"

#include <algorithm>

namespace vorn {

std::optional<TFieldType> FilterFieldType(int dataTypeId)
{
    switch (dataTypeId) {
    case 1:
    case 6:
        return ftString;
    case 2:
        return ftMemo;
    case 3:
    case 4:
        return ftDate;
    case 5:
        return ftInteger;
    case 7:
        return ftBoolean;
    default:
        return std::nullopt;
    }
}

void AddFilterField(TdxMemData &dataSet, const QString &fieldName, int dataTypeId, const QString &caption)
{
    // A data type without a filter counterpart adds no field and leaves the data set untouched.
    const std::optional<TFieldType> type = FilterFieldType(dataTypeId);
    if (!type)
        return;
    const bool active = dataSet.Active();
    if (active)
        dataSet.Close();
    // The prefix is part of the field's name, so conditions on NAME carry "%ALIAS%.NAME" into the
    // filter text. Only text fields get a size.
    TField &field =
        dataSet.CreateField(QStringLiteral("%ALIAS%.") + fieldName, *type, *type == ftString ? 255 : 0);
    field.SetDisplayLabel(caption + QStringLiteral(" (") + fieldName + u')');
    if (active)
        dataSet.Open();
}

bool ActionKeepsFields(double tableId, double actionType)
{
    return tableId != 0 && actionType >= 1 && actionType < 4;
}

TRoleToolsEnabled RoleToolsEnabled(double tableId, double actionType)
{
    const bool hasTable = tableId > 0;
    // With a table chosen, action 3 sets both flags, action 4 only the second, and a negative
    // action neither.
    return {hasTable && actionType >= 0 && actionType < 4, hasTable && actionType >= 0};
}

TConditionPage ConditionPageFor(const QString &conditionsSql, const QString &filterText)
{
    // Tested first, so a filter text without SQL still opens the standard page.
    if (conditionsSql.isEmpty())
        return TConditionPage::Standard;
    return filterText.isEmpty() ? TConditionPage::Sql : TConditionPage::Filter;
}

TConditionCapture CaptureCondition(TConditionPage page, const QString &filterText, const QString &sqlText,
                                   bool foreignFilterState)
{
    switch (page) {
    case TConditionPage::Standard:
        return {QString(), true, true};
    case TConditionPage::Filter:
        return {FilterTextToSql(filterText), false, true};
    case TConditionPage::Sql:
        break;
    }
    // The SQL is kept as typed; the first flag is cleared while a foreign filter state is present.
    return {sqlText, !foreignFilterState, false};
}

const QByteArray *TConditionStates::Find(double roleActionId) const
{
    // The result points into FEntries, so use it before the next Store or Clear. Null means no
    // entry, which differs from an entry with empty bytes.
    const auto found = std::find_if(FEntries.begin(), FEntries.end(), [&](const TConditionSQL &entry) {
        return entry.RoleActionID == roleActionId;
    });
    return found == FEntries.end() ? nullptr : &found->Bytes;
}

void TConditionStates::Store(double roleActionId, const QByteArray &state)
{
    // Replacing in place keeps one entry per id, so Find cannot meet an outdated one.
    for (TConditionSQL &entry : FEntries)
        if (entry.RoleActionID == roleActionId) {
            entry.Bytes = state;
            return;
        }
    FEntries.push_back({roleActionId, state});
}

void TConditionStates::Clear()
{
    FEntries.clear();
}

double NewActionID(const std::vector<double> &candidates, const std::set<double> &savedIds)
{
    // The order of the candidates decides: from 5, 7, 9 with 5 already saved, the result is 7. If
    // all are saved, it is 0.
    for (const double candidate : candidates)
        if (!savedIds.contains(candidate))
            return candidate;
    return 0;
}

QString UnchosenActionRefusal(bool tableChosen, bool actionChosen)
{
    // An empty text means there is nothing to refuse.
    if (tableChosen && actionChosen)
        return {};
    const QString missing = !tableChosen && !actionChosen ? QStringLiteral("не выбраны таблица и действие")
                            : !tableChosen ? QStringLiteral("не выбрана таблица")
                                           : QStringLiteral("не выбрано действие");
    return QStringLiteral("Роль не сохранена: в новом праве %1. Без них право дало бы роли все действия со "
                          "всеми таблицами. Выберите их или удалите это право.")
        .arg(missing);
}

} // namespace vorn
