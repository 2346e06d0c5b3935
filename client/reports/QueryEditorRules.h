// The template query editor's rules without widgets: which parameter
// columns a parameter's type opens, when two names of queries or parameters
// clash, which queries the check runs and how a detail query's link is
// checked, when a role row may be added or deleted, and where the floating
// tool panels show.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace vorn {

// The parameter columns a type makes editable. Nothing closes the display
// fields once a query's type has opened them.
struct TParameterColumns {
    bool Directory = false;
    bool Query = false;
    bool KeyField = false;
    bool OpenDisplayFields = false;
    bool operator==(const TParameterColumns &) const = default;
};
// Type 8 chooses from a book ("Справочник"), type 12 from a query with its
// key and display fields; on a focus move type 13 opens the book as well.
TParameterColumns ParameterColumnsFor(int parameterType, bool onFocusMove);

// Names differing only in letter case would name the same control and the
// same bind variable, so they clash as well.
bool NameClashes(const QStringList &otherNames, const QString &name);

// Scripts (SQL_Type "1") are not test-run; every query is.
bool IsCheckedQuery(const QString &sqlType);
// The server's column names as the link check compares them.
QStringList CheckedColumns(const QStringList &serverNames);
// Whether a link field names one of the columns a test run returned.
bool HasLinkColumn(const QStringList &checkedColumns, const QString &linkField);

// A role row may be added while the book of roles (-1: not known) holds one
// the template does not list yet.
bool CanAddReportRole(int listed, int inBook);
// The template keeps at least one role.
bool CanDeleteReportRole(int listed);

// The pointer is over a grid's rows, its vertical scroll bar aside.
bool PointerOverGrid(const QPoint &pointer, const QRect &grid, int scrollBarExtent);
// A tool panel's top left over the middle of the grid's left edge.
QPoint ToolPanelPlace(const QRect &grid, int panelHeight);

} // namespace vorn
