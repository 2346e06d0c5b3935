// What the scripted person sees of a window, as rectangles: the window and
// the popups open over it (a drop-down, the calendar), the widgets a person
// reads in them and the room each gives its text, so that the tests find
// what is cut, covered or off the screen.
#pragma once

#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace vorn::scripted {

// Drops the control's list or calendar down; empty when it is open, else
// why not. (A link edit's chooser is opened by pressing its button.)
QString DropDown(QWidget &control);
// Closes what DropDown opened, as Escape does.
void CloseUp(QWidget &control);

// One line per widget shown, tab-separated:
//   kind, name, "x y w h" on the screen, "x y w h" of it left in sight by
//   its parents, whether a scroll area lets the person reach the rest (1 or
//   0), the width its text needs, the width it has, the text.
// Kinds: "screen" (the screen's available area), "window", "popup",
// "editor", "label", "image" (a picture without text, such as the bar's
// scroll arrows), "button", "grid" (its text: the whole rows it has room
// for), "footer", "condition" (a search condition's row), "pages" (a page
// control), "tabbar" and "tab" (its tabs), "bartab",
// "barcaption", "baricon", "barcross" (a tab's close cross) and
// "baractive" (the bar of open forms), "row"
// (a popup list's line), "calendar" (the calendar's month, year and day
// names).
QStringList GeometryLines(QWidget &window);
// The window with the popups open over it drawn where they stand.
QImage PictureWithPopups(QWidget &window);

} // namespace vorn::scripted
