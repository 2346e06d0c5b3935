// The arithmetic of record editors built at run time: where rows, labels,
// editors and buttons go, how a caption wraps, how a page control fits its
// tabs, and the display format of a number field. No widgets here.
#pragma once

#include "EditValues.h"

#include <QString>

#include <vector>

namespace vorn {

// The standard height of rows, editors and buttons.
inline constexpr int RowHeight = 21;
// Labels sit at the left offset + 10, editors at the left offset + 135.
inline constexpr int LabelLeft = 10;
inline constexpr int EditorColumn = 135;
// The bar of a sub-table grid's buttons, one button wide, left of the grid.
inline constexpr int SubGridBarWidth = 21;
// The first row of a tab sheet.
inline constexpr int FirstRowTop = 10;
// A long-text row's height when the person has not chosen one.
inline constexpr int DefaultMemoHeight = 85;
// Editors that grow with their row keep within these widths.
inline constexpr int MinEditorWidth = 100;
inline constexpr int MaxEditorWidth = 600;
// User buttons of a field row start right of the widest editor.
inline constexpr int RowButtonsLeft = 601;
// Where a row's user buttons (that wide in all) go: right of the widest
// editor, or, in a row too narrow for that, at the right edge the editor
// would keep, so that they stay inside the row. The editor then ends before
// them.
int RowButtonsAt(int editorLeft, int buttonsWidth, int rowWidth, int scrollWidth);

// A caption wraps at 120 pixels: the label is (naturalWidth / 120 + 1) rows
// of 21 high, never less than one row.
int WrappedLabelHeight(int naturalWidth);
// An editor's width in a row of that width: the row less the caption
// column, at least 80.
int EditorWidth(int rowWidth);
// The top of an editor of standard height centred in a row.
int EditorTop(int rowHeight);
// A width that keeps the editor, and the vertical scroll bar beside the
// rows, inside the row: shrunk when left + width + scrollWidth passes the
// row's width.
int FitRightEdge(int left, int width, int rowWidth, int scrollWidth);
// The height of a page control whose tab sheets place their next rows at
// these tops: 10 more than the largest top + 35; 10 without tab sheets.
int FitHeight(const std::vector<int> &nextRowTops);
// The form's height: the bars and the body, at most the desktop's.
int CappedFormHeight(int barsHeight, int bodyHeight, int desktopHeight);
// The left of the n-th user button (from 0) of the tool bar.
inline int ToolBarUserButtonLeft(int n)
{
    return 5 + 26 * n;
}

// How a number field shows its value.
struct TNumberDisplay {
    QString DisplayFormat;
    // -1: the editor's own.
    int DecimalPlaces = -1;
};
// By the field's name (keys, "…_ID", are whole numbers; money-like names
// show up to 8 decimals; any other number the decimals it has, up to 8),
// then its precision, then its own format, each overriding the one before.
TNumberDisplay NumberDisplay(const QString &fieldName, int precision, const QString &fieldFormat);
// The digits a number field of that Field_Size (all its digits) and
// Field_Precision (those after the decimal separator) keeps; a size of 0
// sets no limit of the field, nor does a precision of 0 (or none) on the
// decimals.
TNumberLimits NumberLimits(int size, int precision);

// What a text field's Field_Format asks of its editor; the letters are
// compared with their case.
struct TTextFormat {
    bool UpperCase = false;
    bool Password = false;
};
TTextFormat TextFormat(const QString &fieldFormat);

} // namespace vorn
