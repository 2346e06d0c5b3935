// The footer row of a grid's view. Private to the grid.
#pragma once

#include "Grid.h"
#include "GridParts_p.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QSizePolicy>
#include <QTableView>
#include <QWidget>

namespace vorn {

// The footer row under the table: each column's summary under its cell.
class TGridFooter : public QWidget {
public:
    TGridFooter(TcxGridDBTableView *view, QTableView *table, QWidget *parent)
        : QWidget(parent), FView(view), FTable(table)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        const QHeaderView *header = FTable->horizontalHeader();
        // The footer lines up with the cells, past the table's frame.
        const int offset = FTable->viewport()->mapTo(FTable, QPoint(0, 0)).x();
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QRect cell(offset + header->sectionViewportPosition(i), 1, header->sectionSize(i),
                             height() - 1);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(cell.topRight(), cell.bottomRight());
            const TcxGridDBColumn *column = FView->Columns(i);
            const QString text = FView->FooterText(column);
            if (text.isEmpty())
                continue;
            const TField *field = column->Field(FView->DataController().DataSet());
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(
                cell.adjusted(4, 0, -4, 0),
                Qt::AlignVCenter | (IsRightAligned(*column, field) ? Qt::AlignRight : Qt::AlignLeft), text);
        }
    }

private:
    TcxGridDBTableView *FView;
    QTableView *FTable;
};

} // namespace vorn
