// The rows of a list window that its commands work on: user triggers,
// merges and printing all take them from here, so that each sees the same
// rows in the same order.
#pragma once

#include <vector>

namespace vorn {

class TComponent;
class TdxMemData;

struct TWindowSelection {
    TComponent *Grid = nullptr; // null: the window has no grid
    bool IsTree = false;
    TdxMemData *DataSet = nullptr;
    // The data set's rows: a grid's selected rows in the order shown, a tree
    // list's focused row. Empty when nothing is selected; the caller decides
    // whether the current row stands in.
    std::vector<int> Selected;
};

// The grid of the window's table ("grd" + the table's name, else "grdMain"),
// a grid (its first view) or a tree list.
TWindowSelection WindowSelectionOf(TComponent &window, double tableId);

} // namespace vorn
