// The table inside a grid's detail row. Private to the grid.
#pragma once

#include "DataSetModel.h"
#include "Grid.h"
#include "GridParts_p.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace vorn {

// The table inside a detail row: the detail view's columns and header over
// the detail rows of one master row, read-only, indented under the master
// and as tall as its rows. It follows the detail data set's changes.
class TDetailTable : public QWidget {
public:
    // Rows beyond this many scroll inside the detail row.
    static constexpr int MostRows = 10;

    TDetailTable(TcxGridDBTableView *master, TcxGridDBTableView *detail, int masterRow)
        : FColumns(detail), FModel(new TDataSetModel(nullptr, this)), FTable(new QTableView(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(GroupRowIndent + 4, 1, 2, 3);
        layout->addWidget(FTable);
        FModel->SetColumns(&FColumns);
        // The detail rows whose key holds the master row's key.
        QVariant key;
        const TdxMemData *masterData = master->DataController().DataSet();
        if (const TField *field =
                masterData ? masterData->FindField(detail->DataController().MasterKeyFieldNames()) : nullptr;
            field && masterRow >= 0)
            key = masterData->RowValue(masterRow, *field);
        FModel->Controller().SetFilter(
            [key, name = detail->DataController().DetailKeyFieldNames()](const TdxMemData &dataSet, int row) {
                const TField *field = dataSet.FindField(name);
                return field && KeysMatch(key, dataSet.RowValue(row, *field));
            });
        FModel->SetDataSet(detail->DataController().DataSet());
        FTable->setModel(FModel);
        FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        FTable->setSelectionMode(QAbstractItemView::SingleSelection);
        FTable->setFocusPolicy(Qt::ClickFocus);
        FTable->verticalHeader()->hide();
        FTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Compact rows of one line, as the master's, all of one known height.
        FTable->verticalHeader()->setMinimumSectionSize(0);
        FTable->verticalHeader()->setDefaultSectionSize(FTable->fontMetrics().height() + 5);
        FTable->horizontalHeader()->setHighlightSections(false);
        FTable->horizontalHeader()->setStretchLastSection(true);
        for (int i = 0; i < detail->ColumnCount(); ++i) {
            FTable->setColumnHidden(i, !detail->Columns(i)->Visible());
            FTable->setColumnWidth(i, detail->Columns(i)->Width());
        }
        // Up to MostRows rows the table is as tall as its rows: no scroll bar
        // then takes their room.
        const auto fitScrollBar = [this] {
            FTable->setVerticalScrollBarPolicy(FModel->rowCount() > MostRows ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
        };
        fitScrollBar();
        const auto changed = [this, fitScrollBar] {
            fitScrollBar();
            if (OnHeightChanged)
                OnHeightChanged();
        };
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(FModel, signal, this, changed);
        connect(FModel, &QAbstractItemModel::modelReset, this, changed);
    }

    // Told when the number of rows, and so the height, changed.
    std::function<void()> OnHeightChanged;

    QTableView *Table() const { return FTable; }
    // The master table sizes a row to its cells' hints, this one's too,
    // where its rows take their heights from their contents.
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), Height()}; }
    int Height() const
    {
        const QMargins margins = layout()->contentsMargins();
        const int rows = std::clamp(FModel->rowCount(), 1, MostRows);
        // Two pixels more for the header's bottom line, which its hint leaves out.
        return margins.top() + margins.bottom() + 2 * FTable->frameWidth() + 2
               + FTable->horizontalHeader()->sizeHint().height()
               + rows * FTable->verticalHeader()->defaultSectionSize();
    }

private:
    TGridColumns FColumns;
    TDataSetModel *FModel;
    QTableView *FTable;
};

} // namespace vorn
