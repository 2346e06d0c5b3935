// The group-by box above a grid's header. Private to the grid.
#pragma once

#include "EventBarrier.h"
#include "Grid.h"
#include "GridParts_p.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QWidget>

#include <utility>
#include <vector>

namespace vorn {

// The group-by box: the grouped columns' captions in nesting order in a
// strip above the header. A header dropped on it groups by its column; a
// caption dragged out of it ungroups, dropped on another caption takes its
// place. With nothing grouped it shows only while a header is dragged, as
// the place to drop it.
class TGroupByBox final : public QWidget {
public:
    explicit TGroupByBox(TcxGridDBTableView *view, QWidget *parent) : QWidget(parent), FView(view)
    {
        setObjectName(QStringLiteral("GroupByBox"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Mid);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        hide();
    }

    QSize sizeHint() const override { return {100, fontMetrics().height() + 14}; }

    void Update(bool dragging = false)
    {
        FColumns = GroupedColumns(*FView);
        setVisible(FView->OptionsView.GroupByBox && (dragging || !FColumns.empty()));
        update();
    }
    // The captions' places, in nesting order.
    QRect ItemRect(int index) const
    {
        int left = 6;
        for (int i = 0; i < index; ++i)
            left += ItemWidth(i) + 12;
        return {left, 4, ItemWidth(index), height() - 8};
    }
    int ItemAt(const QPoint &at) const
    {
        for (int i = 0; i < int(FColumns.size()); ++i)
            if (ItemRect(i).contains(at))
                return i;
        return -1;
    }
    // A header dropped at a point of the strip.
    void DropColumn(TcxGridDBColumn *column, const QPoint &at)
    {
        const int item = ItemAt(at);
        RunBarrier(QStringLiteral("TcxGridDBTableView group"),
                   [&] { Regroup(*FView, column, item >= 0 ? item : int(FColumns.size())); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (FColumns.empty()) {
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Перетащите сюда заголовок столбца, чтобы сгруппировать по нему"));
            return;
        }
        for (int i = 0; i < int(FColumns.size()); ++i) {
            const QRect item = ItemRect(i);
            // Drawn as a header section, joined to the next level by a line.
            QStyleOptionHeader option;
            option.initFrom(this);
            option.rect = item;
            option.text = FColumns[size_t(i)]->Caption();
            option.textAlignment = Qt::AlignCenter;
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
            if (i + 1 < int(FColumns.size())) {
                painter.setPen(palette().color(QPalette::Dark));
                const int y = item.center().y();
                painter.drawLine(item.right() + 1, y, item.right() + 11, y);
            }
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        FPressed = event->button() == Qt::LeftButton ? ItemAt(event->position().toPoint()) : -1;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int pressed = std::exchange(FPressed, -1);
        if (pressed < 0 || pressed >= int(FColumns.size()) || event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        TcxGridDBColumn *column = FColumns[size_t(pressed)];
        if (!rect().contains(at)) {
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, -1); });
            return;
        }
        const int target = ItemAt(at);
        if (target >= 0 && target != pressed)
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, target); });
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const int item = ItemAt(event->pos());
        if (item < 0)
            return;
        TcxGridDBColumn *column = FColumns[size_t(item)];
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("GroupMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Убрать из группировки"), this, [this, column] {
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, -1); });
        });
        menu->popup(event->globalPos());
    }

private:
    int ItemWidth(int index) const
    {
        return fontMetrics().horizontalAdvance(FColumns[size_t(index)]->Caption()) + 20;
    }

    TcxGridDBTableView *FView;
    std::vector<TcxGridDBColumn *> FColumns; // as last shown
    int FPressed = -1;
};

} // namespace vorn
