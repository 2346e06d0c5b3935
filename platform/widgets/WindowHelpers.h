// Helpers every window uses on its controls: making them in code (buttons,
// tool bars, grids and their columns), laying out numbered controls, the
// read-only switch, finding an enclosing control by class, pointing the
// person at a control, pictures and image lists.
#pragma once

#include "Control.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPixmap>

#include <functional>

class QPainter;

class QImage;

namespace vorn {

class TDataSource;
class TLabel;
class TPanel;
class TSpeedButton;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxGridDBColumn;
class TcxGridDBTableView;
class TcxLookupComboBoxProperties;
struct TcxGridDBTableSummaryItem;

// Lays out the owner's visible controls named pattern's prefix + 1, 2, 3 ...
// + suffix (pattern "lbl%Caption": lbl1Caption, lbl2Caption ...) column by
// column in container, each column columnWidth wide (0 or less: as wide as
// the widest control), and fits the container's height to them.
void ArrangeNumberedControls(TControl *container, const QString &pattern, int columnWidth);

// Sets read-only on every control owner owns (only those whose parent is
// parent, when given): through their editor properties, and through a
// ReadOnly switch of their own. Controls with other Properties are skipped.
void SetChildEditorsReadOnly(bool readOnly, TComponent *owner, TControl *parent);

// The control, or its nearest parent, of the registered class of that name
// or a class derived from it; starts at the control under the mouse
// pointer when control is null. Null for an unregistered name.
TControl *FindParentControlByClassName(TControl *control, const QString &className);

// A control of class T that owner owns, named and placed in parent: how a
// window built in code makes its controls.
template <class T> T *MakeControl(TComponent *owner, TControl *parent, const QString &name)
{
    auto *control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

// A button of class T (a button, a speed button, a cx button) that owner
// owns, in parent, with its caption and hint.
template <class T>
T *MakeButton(TComponent *owner, TControl *parent, const QString &name, const QString &caption,
              const QString &hint)
{
    auto *button = MakeControl<T>(owner, parent, name);
    button->SetCaption(caption);
    button->SetHint(hint);
    return button;
}

// A label that owner owns, in parent, with its caption.
TLabel *MakeLabel(TComponent *owner, TControl *parent, const QString &name, const QString &caption);
// Such a label as a list window's heading: bold, larger, with room around.
TLabel *MakeHeading(TComponent *owner, TControl *parent, const QString &name, const QString &caption);

// A tool bar: a panel whose controls stand in a row, left to right, inside
// the margins. MakeTool fills it; AddToolsStretch sends the tools made after
// it to the right end.
TPanel *MakeToolBar(TComponent *owner, TControl *parent, const QString &name,
                    const QMargins &margins = QMargins(4, 2, 4, 2));
void AddToolsStretch(TControl *bar);
// Puts the control at the end of the bar's row; nothing when the bar lays
// nothing out.
void AddToRow(TControl *bar, TControl *control);

// A button of class T made as MakeButton does, at the end of the bar's row.
template <class T = TSpeedButton>
T *MakeTool(TComponent *owner, TControl *bar, const QString &name, const QString &caption,
            const QString &hint)
{
    T *button = MakeButton<T>(owner, bar, name, caption, hint);
    AddToRow(bar, button);
    return button;
}
// One whose caption says what its hint says.
template <class T = TSpeedButton>
T *MakeTool(TComponent *owner, TControl *bar, const QString &name, const QString &hint)
{
    return MakeTool<T>(owner, bar, name, hint, hint);
}

// A grid that owner owns, in parent, showing one view named viewName over
// source, without the box for grouping by a column; the caller sets the
// view's other options. The banded one has one band of that caption.
TcxGridDBTableView *MakeGrid(TComponent *owner, TControl *parent, TcxGrid *&grid, const QString &gridName,
                             const QString &viewName, TDataSource *source);
TcxGridDBBandedTableView *MakeBandedGrid(TComponent *owner, TControl *parent, TcxGrid *&grid,
                                         const QString &gridName, const QString &viewName,
                                         TDataSource *source, const QString &band);
// A list that is only looked at and picked from: no cell is edited, no row
// is inserted or deleted by the grid, whole rows are selected, and the
// footer shows under the rows.
void SetPickListOptions(TcxGridDBTableView *view);

// A column of the view over the field, with its caption and width (0: the
// view's default width).
TcxGridDBColumn *AddColumn(TcxGridDBTableView *view, const QString &field, const QString &caption,
                           int width = 0);
// Makes the lookup list its values from list: the key field's value is
// stored, the list fields (names joined by ";") are shown.
void SetLookupList(TcxLookupComboBoxProperties *lookup, TDataSource *list, const QString &keyField,
                   const QString &listFields);
// A column made as AddColumn does that looks its values up in list.
TcxLookupComboBoxProperties *AddLookupColumn(TcxGridDBTableView *view, const QString &field,
                                             const QString &caption, int width, TDataSource *list,
                                             const QString &keyField, const QString &listFields);
// A count of the field's rows in the view's footer, under the column when
// one is given.
TcxGridDBTableSummaryItem &AddFooterCount(TcxGridDBTableView *view, const QString &field,
                                          TcxGridDBColumn *column = nullptr);

// Makes the control fill its parent's client area, now and whenever the
// parent changes size (the alignment "alClient"). Call it again after the
// control moves to another parent.
void AlignClient(TControl *control);

// Docking a control to a side of its parent, as the forms built at run time
// lay themselves out: controls docked to the top stack downwards in the order
// they were docked, those docked to the bottom upwards, then the left and
// the right sides; alClient takes what is left. A hidden control takes no
// room. Docking follows the parent's size and the docked controls' sizes.
// Inside a scroll box the width is that of its visible area, so that docked
// controls never hold the area wider than the box.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
void SetAlign(TControl *control, TAlign align);
TAlign GetAlign(const TControl *control);

// Anchors keep a control's distances to its parent's edges when the parent
// changes size: the distances to the right and bottom edges are taken when
// the anchors are set. Left and right together stretch the control; right
// alone moves it. Left and top alone (the default) keep it where it is.
enum TAnchorKind : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = int;
void SetAnchors(TControl *control, TAnchors anchors);

// Brings the control's tab pages to the front, focuses it and draws a ring
// of the colour around it for the given time. Input waits meanwhile.
void FlashControlFrame(TControl *control, const QColor &color, int borderWidth, bool activatePages,
                       int milliseconds);
// Three quick red frames growing around the control.
void PulseControlFrame(TControl *control);

// Loads a picture of any format Qt reads; raises std::runtime_error when the
// file cannot be read as a picture.
void LoadBitmapFromFile(const QString &fileName, QPixmap &bitmap);

// Images of one size, drawn by index (tool buttons, tree nodes).
class TImageList : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TImageList(TComponent *owner = nullptr, int width = 16, int height = 16);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    int Add(const QPixmap &image);
    QPixmap Image(int index) const;
    // False when there is no image of that index.
    bool Draw(QImage &target, int x, int y, int index) const;

private:
    int FWidth;
    int FHeight;
    QList<QPixmap> FImages;
};

// A 16 x 16 picture of image index on a transparent ground, with the image's
// own transparency (its soft edges stay soft); the image list's result of
// drawing it.
bool GetImageListBitmap(const TImageList &images, int index, QImage &bitmap);
// A picture drawn at the forms' size as an icon, with its smooth
// enlargements for scaled screens: alone, it would be drawn there at its
// size in device pixels, a fraction of the room its button has.
QIcon ScreenIcon(const QPixmap &picture);
// An icon that draw paints on a transparent square of the given size, once
// for each pixel ratio a screen may have, so that fine drawing (three dots)
// stays as fine on a scaled screen.
QIcon DrawnIcon(QSize size, const std::function<void(QPainter &)> &draw);

// Such a bitmap as a button glyph. A bitmap with transparency keeps it; one
// without (an old picture on a fuchsia ground) has that colour shown through.
QPixmap GlyphFromBitmap(const QImage &bitmap);

} // namespace vorn
