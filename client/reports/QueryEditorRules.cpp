/*
 * Answers the query editor's yes-or-no and placement questions from the arguments alone, with no
 * state kept between calls. The link check needs two steps in order: CheckedColumns puts the
 * server's names in upper case, since HasLinkColumn converts only the link field.
 */
#include "QueryEditorRules.h"

namespace vorn {

TParameterColumns ParameterColumnsFor(int parameterType, bool onFocusMove)
{
    TParameterColumns columns;
    columns.Directory = parameterType == 8 || (onFocusMove && parameterType == 13);
    const bool query = parameterType == 12;
    columns.Query = query;
    columns.KeyField = query;
    columns.OpenDisplayFields = query;
    return columns;
}

bool NameClashes(const QStringList &otherNames, const QString &name)
{
    return otherNames.contains(name, Qt::CaseInsensitive);
}

bool IsCheckedQuery(const QString &sqlType)
{
    return sqlType.trimmed() != u"1";
}

QStringList CheckedColumns(const QStringList &serverNames)
{
    QStringList columns;
    columns.reserve(serverNames.size());
    for (const QString &name : serverNames)
        columns << name.toUpper();
    return columns;
}

bool HasLinkColumn(const QStringList &checkedColumns, const QString &linkField)
{
    return checkedColumns.contains(linkField.toUpper());
}

bool CanAddReportRole(int listed, int inBook)
{
    return inBook < 0 || listed < inBook;
}

bool CanDeleteReportRole(int listed)
{
    return listed > 1;
}

bool PointerOverGrid(const QPoint &pointer, const QRect &grid, int scrollBarExtent)
{
    // The comparisons are strict, so a pointer exactly on the left or top edge is outside.
    return pointer.x() > grid.x() && pointer.x() < grid.x() + grid.width() - scrollBarExtent
           && pointer.y() > grid.y() && pointer.y() < grid.y() + grid.height();
}

QPoint ToolPanelPlace(const QRect &grid, int panelHeight)
{
    // A grid at y 100, 200 high, puts a panel 40 high at 100 + 100 - 20 = 180.
    return {grid.x() + 1, grid.y() + grid.height() / 2 - panelHeight / 2};
}

} // namespace vorn
