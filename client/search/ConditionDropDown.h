// How the drop-down list of a lookup condition lists its records.
#pragma once

#include <QString>

namespace vorn {

struct TDropDownColumns {
    // The lines in the order of the first list field, ascending.
    bool Sorted = false;
    // Columns under a header, the first one of a fixed width.
    bool Header = false;
    int FirstColumnWidth = 0;
};

// For the list fields (separated by ";") the drop-down shows: nothing to
// order without them; a header only over more than one column, and then a
// first column of 150 pixels that keeps its width.
TDropDownColumns DropDownColumns(const QString &listFieldNames);

} // namespace vorn
