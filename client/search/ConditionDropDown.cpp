/*
 * Derives a drop-down's column layout from its semicolon-separated field list; blank names do not
 * count, so "NAME; ;" is one column, sorted without a header.
 */
#include "ConditionDropDown.h"

#include <QStringList>

namespace vorn {

TDropDownColumns DropDownColumns(const QString &listFieldNames)
{
    TDropDownColumns columns;
    qsizetype count = 0;
    for (const QString &name : listFieldNames.split(u';', Qt::SkipEmptyParts))
        count += name.trimmed().isEmpty() ? 0 : 1;
    if (count == 0)
        return columns;
    columns.Sorted = true;
    if (count > 1) {
        columns.Header = true;
        columns.FirstColumnWidth = 150;
    }
    return columns;
}

} // namespace vorn
