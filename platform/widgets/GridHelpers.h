// Building grid columns from an in-memory table, and keeping a view's
// column layout in the settings ini file.
#pragma once

#include "Grid.h"

#include <functional>

namespace vorn {

// What the grids need from the database description, which lives above
// this layer: the description installs it at start-up. Any part left empty
// answers as for an undescribed table (no name, ids hidden, no format).
struct TColumnFormatProvider {
    // The name of the table with that id; empty when there is none.
    std::function<QString(double tableId)> TableName;
    // Whether fields named "..._ID" are shown to this user.
    std::function<bool()> ShowIds;
    // The display format recorded for the field in the table's description.
    std::function<QString(const QString &fieldName, double tableId)> FieldFormat;
};

// Installs the provider and returns the one installed before.
TColumnFormatProvider SetColumnFormatProvider(TColumnFormatProvider provider);

// Adds a column per field of the data set to the view (the columns it has
// stay): captions, money and quantity formats with footer and group sums, a
// count in the footer, the incremental-search column, and the widths fitted.
// tableId 0 or less: the data set belongs to no described table.
void AddFieldsToCXGridView(TcxGridDBTableView *view, TdxMemData *dataSet, bool visibleOnly, double tableId);
// The same for a component that is a view; nothing for any other.
void AddFieldsToCXGridView(TComponent *view, TdxMemData *dataSet, bool visibleOnly, double tableId);

// The layout of the grid's first view; a null grid does nothing.
void SaveGridLayout(TcxGrid *grid, const QString &section);
void LoadGridLayout(TcxGrid *grid, const QString &section);
// Grouping, sorting, width and position of each column under its field
// name in the section of the settings ini file, and the height of the
// form's "pnlBottom" in percent of the form's; written to the file at once.
void SaveGridViewLayout(TcxGridDBTableView *view, const QString &section);
// Puts back what was saved; values never saved, and positions outside the
// view, leave the columns as they are.
void LoadGridViewLayout(TcxGridDBTableView *view, const QString &section);
// The columns whose width the last loaded layout gave, by field name.
QStringList RestoredWidthColumns(const TcxGridDBTableView *view);

// The grid's first view with the key fields of its focused view, else its
// first view (null for a grid without views).
TcxGridDBTableView *FindGridViewLikeActive(TcxGrid *grid);

// The read-only list of a quick search's matches, filling the window below
// what is already aligned at its top: the grid "grdFindedValues" with its
// view "viwFindedValues", headerless, one column per visible field of the
// rows (described as table tableId). The caller gives it its handlers.
TcxGridDBTableView *AddFoundValuesGrid(TControl *window, TdxMemData *rows, double tableId);

} // namespace vorn
