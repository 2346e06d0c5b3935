// Rows of a grid view selected by their keys, as a person selects them
// with Ctrl held.
#pragma once

#include "Grid.h"
#include "MemData.h"

#include <QItemSelectionModel>
#include <QList>
#include <QString>
#include <QTableView>

#include <algorithm>

#include <gtest/gtest.h>

namespace vorn::test {

// The first key's row becomes the current one.
inline void SelectRowsByKey(TcxGridDBTableView &view, TdxMemData &rows, const QString &keyField,
                            const QList<double> &keys)
{
    ASSERT_TRUE(rows.Locate(keyField, keys.value(0)));
    const std::vector<int> shown = view.ShownRows();
    QItemSelectionModel *selection = view.Table()->selectionModel();
    selection->clearSelection();
    for (double key : keys) {
        const int row = rows.FindRowByKey(rows.FieldByName(keyField), key);
        const auto at = std::find(shown.begin(), shown.end(), row);
        ASSERT_NE(at, shown.end());
        selection->select(view.Table()->model()->index(int(at - shown.begin()), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ASSERT_EQ(view.SelectedRows().size(), size_t(keys.size()));
}

} // namespace vorn::test
