// Helpers every window uses on its controls: laying out numbered controls,
// the read-only switch, finding an enclosing control by class, pointing the
// person at a control, pictures and image lists.
#pragma once

#include "Control.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPixmap>

class QImage;

namespace vorn {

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
// Such a bitmap as a button glyph. A bitmap with transparency keeps it; one
// without (an old picture on a fuchsia ground) has that colour shown through.
QPixmap GlyphFromBitmap(const QImage &bitmap);

} // namespace vorn
