/*
 * Works out where windows and drop-downs go from sizes and rectangles alone, so the arithmetic
 * needs no widget. Only PlaceWithinWorkArea asks for a screen, whose available geometry it hands
 * to WithinWorkArea. Both calculations cut the size to the area first and position the result
 * afterwards.
 */
#include "WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vorn {

QRect WithinWorkArea(QSize wanted, const QRect &workArea)
{
    // A window manager adds a caption and borders around what the program
    // sizes; they must fit on the area too.
    const QSize frame(16, 40);
    const QSize size(std::max(1, std::min(wanted.width(), workArea.width() - frame.width())),
                     std::max(1, std::min(wanted.height(), workArea.height() - frame.height())));
    QRect bounds(QPoint(0, 0), size);
    // In an area 1040 high starting at 0, a window cut to 1000 centres with its top at 20; the
    // next step lowers it to 32, which leaves 8 below.
    bounds.moveCenter(workArea.center());
    // The caption sits above the window's top.
    bounds.moveTop(std::max(bounds.top(), workArea.top() + frame.height() - frame.width() / 2));
    return bounds;
}

QRect DropDownWithinWorkArea(QSize size, const QRect &anchor, const QRect &workArea)
{
    QRect bounds(QPoint(anchor.left(), anchor.bottom() + 1), size.boundedTo(workArea.size()));
    if (bounds.bottom() > workArea.bottom()) {
        const int below = workArea.bottom() - anchor.bottom();
        const int above = anchor.top() - workArea.top();
        if (above >= bounds.height() || above > below)
            bounds.moveBottom(anchor.top() - 1);
    }
    // The size was bounded above, so these shifts can bring every edge inside; they cover the
    // anchor when neither side had room.
    if (bounds.right() > workArea.right())
        bounds.moveRight(workArea.right());
    if (bounds.left() < workArea.left())
        bounds.moveLeft(workArea.left());
    if (bounds.bottom() > workArea.bottom())
        bounds.moveBottom(workArea.bottom());
    if (bounds.top() < workArea.top())
        bounds.moveTop(workArea.top());
    return bounds;
}

void PlaceWithinWorkArea(QWidget &window, QSize wanted)
{
    const QWidget *parent = window.parentWidget();
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(wanted);
        return;
    }
    window.setGeometry(WithinWorkArea(wanted, screen->availableGeometry()));
}

} // namespace vorn
