// What a person reads in the columns of a list: captions and cells shown
// whole, not cut at a column's edge.
#pragma once

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

namespace vorn::test {

// The room a text has and the width it takes: it shows whole when the room
// is at least its width.
struct TTextRoom {
    int Room = 0;
    int Needed = 0;
};

// A header section's caption, in the room the style lays it out in.
inline TTextRoom CaptionRoom(const QHeaderView *header, int section)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = header->orientation();
    option.section = section;
    option.rect = QRect(0, 0, header->sectionSize(section), header->height());
    option.text = header->model()->headerData(section, header->orientation()).toString();
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                   ? QStyleOptionHeader::SortDown
                                   : QStyleOptionHeader::SortUp;
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    return {label.width(), header->fontMetrics().horizontalAdvance(option.text)};
}

// A cell's text, in the cell less the style's text margins.
inline TTextRoom CellRoom(const QAbstractItemView *view, const QModelIndex &index)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return {view->visualRect(index).width() - 2 * margin,
            view->fontMetrics().horizontalAdvance(index.data().toString())};
}

} // namespace vorn::test
