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

#include <vector>

namespace vorn {

// The footer row under the table: each column's summary under its cell.
class TGridFooter : public QWidget {
public:
    // One shown column's footer cell: its place, its text and its side.
    struct TCell {
        QRect Box;
        QString Text;
        bool RightAligned = false;
    };
    // Where each cell's text is drawn, and on which side. A text wider than
    // its cell ("кол-во :3000" under a narrow number column) starts at the
    // cell's left and runs on over the empty cells to its right, so that its
    // first letters are never the ones cut; what still does not fit ends in
    // an ellipsis.
    struct TPlacedText {
        QRect Box;
        Qt::Alignment Alignment;
        QString Text;
    };
    static std::vector<TPlacedText> PlaceTexts(const std::vector<TCell> &cells, const QFontMetrics &metrics)
    {
        std::vector<TPlacedText> placed;
        for (size_t i = 0; i < cells.size(); ++i) {
            const TCell &cell = cells[i];
            if (cell.Text.isEmpty())
                continue;
            QRect box = cell.Box.adjusted(Margin, 0, -Margin, 0);
            Qt::Alignment side = cell.RightAligned ? Qt::AlignRight : Qt::AlignLeft;
            const int wanted = metrics.horizontalAdvance(cell.Text);
            if (wanted > box.width()) {
                side = Qt::AlignLeft;
                for (size_t next = i + 1;
                     next < cells.size() && cells[next].Text.isEmpty() && wanted > box.width(); ++next)
                    box.setRight(cells[next].Box.right() - Margin);
            }
            placed.push_back(
                {box, side | Qt::AlignVCenter, metrics.elidedText(cell.Text, Qt::ElideRight, box.width())});
        }
        return placed;
    }

    TGridFooter(TcxGridDBTableView *view, QTableView *table, QWidget *parent)
        : QWidget(parent), FView(view), FTable(table)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }

    // The footer's cells under the columns shown, with their texts.
    std::vector<TCell> Cells() const
    {
        const QHeaderView *header = FTable->horizontalHeader();
        // The footer lines up with the cells, past the table's frame.
        const int offset = FTable->viewport()->mapTo(FTable, QPoint(0, 0)).x();
        std::vector<TCell> cells;
        // The footer of a column out of sight (grouped by, hidden) is not
        // lost with it: it goes to the first cell that has none.
        QStringList strays;
        for (int shown = 0; shown < header->count(); ++shown) {
            const int i = header->logicalIndex(shown);
            const TcxGridDBColumn *column = FView->Columns(i);
            if (header->isSectionHidden(i)) {
                if (const QString text = FView->FooterText(column); !text.isEmpty())
                    strays << text;
                continue;
            }
            TCell cell;
            cell.Box =
                QRect(offset + header->sectionViewportPosition(i), 1, header->sectionSize(i), height() - 1);
            cell.Text = FView->FooterText(column);
            if (!cell.Text.isEmpty())
                cell.RightAligned = IsRightAligned(*column, column->Field(FView->DataController().DataSet()));
            cells.push_back(std::move(cell));
        }
        for (TCell &cell : cells) {
            if (strays.isEmpty())
                break;
            if (cell.Text.isEmpty())
                cell.Text = strays.takeFirst();
        }
        return cells;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        const std::vector<TCell> cells = Cells();
        for (const TCell &cell : cells)
            painter.drawLine(cell.Box.topRight(), cell.Box.bottomRight());
        painter.setPen(palette().color(QPalette::ButtonText));
        for (const TPlacedText &text : PlaceTexts(cells, fontMetrics())) {
            // A text running on over its neighbours hides their lines.
            painter.fillRect(text.Box, palette().color(QPalette::Button));
            painter.drawText(text.Box, int(text.Alignment), text.Text);
        }
    }

private:
    static constexpr int Margin = 4;
    TcxGridDBTableView *FView;
    QTableView *FTable;
};

} // namespace vorn
