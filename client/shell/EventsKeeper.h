// Event handlers the built forms share: the mouse wheel scrolls the scroll
// box under the pointer, sub-table grid and long-text memo panels are made
// taller or shorter by dragging their lower edge (heights kept per user in
// the settings ini file), and a click on a grid or tree-list header makes
// that column the one typing searches in.
#pragma once

#include "Control.h"

#include <QPoint>

#include <functional>

namespace vorn {

class TcxDBTreeList;
class TcxDBTreeListColumn;
class TcxGridDBColumn;
class TcxGridDBTableView;

// Sender, shift state, the pointer in screen coordinates, handled (in/out).
using TMouseWheelUpDownEvent =
    std::function<void(TComponent *sender, TShiftState shift, const QPoint &mousePos, bool &handled)>;
// Sender, shift state, the pointer in the sender's coordinates.
using TMouseMoveEvent = std::function<void(TComponent *sender, TShiftState shift, int x, int y)>;

class TEventsKeeper {
public:
    TEventsKeeper();

    // Bound to this keeper; the form builders attach them.
    TMouseWheelUpDownEvent MouseWheelDownHandler;
    TMouseWheelUpDownEvent MouseWheelUpHandler;
    TMouseMoveEvent PanelResizeHandler;

    void MouseWheelDown(TComponent *sender, TShiftState shift, const QPoint &mousePos, bool &handled);
    void MouseWheelUp(TComponent *sender, TShiftState shift, const QPoint &mousePos, bool &handled);
    void PanelResizeMouseMove(TComponent *sender, TShiftState shift, int x, int y);

    // The panel height below which dragging does not shrink a panel, and
    // the largest step of one move.
    static constexpr int MinPanelHeight = 100;
    static constexpr int MaxResizeStep = 10;
    // From this height on, a grid panel shows its group-by box.
    static constexpr int GroupByBoxHeight = 300;

private:
    void Scroll(TComponent *sender, const QPoint &mousePos, int direction, bool &handled);
};

// The keeper made at start-up; null before and after.
TEventsKeeper *EventsKeeper();
void SetEventsKeeper(TEventsKeeper *keeper);

// The change handler of a page control on a scroll box: back to the top left.
void ResetScrollBoxPosition(TComponent *sender);
// Header clicks: the column becomes the one incremental search looks in.
void GridHeaderIncSearch(TcxGridDBColumn *column);
void TreeListHeaderIncSearch(TcxDBTreeList *treeList, TcxDBTreeListColumn *column);

// Routing Qt's events to these handlers. A wheel turned anywhere over the
// control (a form) reaches its handlers first; what they leave unhandled
// goes on to the widget under the pointer.
void AttachMouseWheelHandlers(TControl *control, TMouseWheelUpDownEvent up, TMouseWheelUpDownEvent down);
// Mouse moves over the control, also without a button pressed.
void AttachMouseMoveHandler(TControl *control, TMouseMoveEvent handler);
// Header clicks of a grid view and of a tree list.
void AttachGridHeaderIncSearch(TcxGridDBTableView *view);
void AttachTreeListHeaderIncSearch(TcxDBTreeList *treeList);

} // namespace vorn
