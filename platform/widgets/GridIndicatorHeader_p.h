// The indicator column of a grid. Private to the grid.
#pragma once

#include "Grid.h"
#include "GridParts_p.h"

#include <QHeaderView>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QWidget>

namespace vorn {

// The indicator column: the focused row is marked with a triangle.
class TIndicatorHeader final : public QHeaderView {
public:
    explicit TIndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    // Takes over the whole painting of a section: the base class is not called, so whatever should
    // appear in it has to be drawn here.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        // CE_HeaderSection draws the background without the label, so no row numbers appear.
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const auto *table = qobject_cast<const QTableView *>(parentWidget());
        // Without a current cell the row is -1, which matches no section. The header must be a
        // direct child of the table, or no row is marked.
        if (!table || table->currentIndex().row() != logicalIndex)
            return;
        const QPoint center = rect.center();
        // Points right: around a center of (10, 10) the corners are (8, 6), (12, 10) and (8, 14).
        const QPolygon triangle({center + QPoint(-2, -4), center + QPoint(2, 0), center + QPoint(-2, 4)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(triangle);
        painter->restore();
    }
};

} // namespace vorn
