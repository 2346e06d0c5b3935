// Where a window opens: within the screen's work area (the screen less the
// desktop's panels).
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace vorn {

// The bounds of a window of the wanted size: as large as wanted where that
// fits, else as large as the area allows with room for the frame a window
// manager puts around it, centred on the area.
QRect WithinWorkArea(QSize wanted, const QRect &workArea);
// Sizes and places the window so, on the screen of its parent (or the
// primary screen).
void PlaceWithinWorkArea(QWidget &window, QSize wanted);
// The bounds of a drop-down of that size at the anchor (a button, in
// screen coordinates): under it where it fits, else over it, else on the
// side with more room; moved left as far as the area's right edge needs,
// and never beyond the area, so that all of it shows.
QRect DropDownWithinWorkArea(QSize size, const QRect &anchor, const QRect &workArea);

} // namespace vorn
