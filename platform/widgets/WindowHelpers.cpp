/*
 * Arranges, docks, marks and builds controls for windows. Numbered controls are put into columns
 * once per call, while docking and anchoring last: an object owned by the parent widget keeps the
 * entries and places them again when the parent resizes or a docked control is resized, shown or
 * hidden. AlignClient works apart from it, with a filter of its own for the widget it stretches. A
 * control must already be in its parent when it is docked or anchored. The other helpers show a
 * frame around a control while the caller waits, load pictures, build icons for several pixel
 * ratios, and make tool bars and grids.
 */
#include "WindowHelpers.h"

#include "ControlClasses.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "StdControls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QMetaProperty>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace vorn {

// Places the controls named by the pattern, "%" standing for 1, 2, 3 and so on, in columns filled
// from top to bottom, and fits the container's height to them. The controls are looked up by name
// in the container's owner, so they need not be children of the container for the search to find
// them. A columnWidth of 0 or less makes the columns as wide as the widest control.
void ArrangeNumberedControls(TControl *container, const QString &pattern, int columnWidth)
{
    if (!container)
        return;
    const qsizetype percent = pattern.indexOf('%');
    const QString prefix = percent < 0 ? pattern : pattern.left(percent);
    // At most seven characters after the mark count: "Box%Panel" looks for Box1Panel, Box2Panel
    // and so on. Without a mark the number goes at the end.
    const QString suffix = percent < 0 ? QString() : pattern.mid(percent + 1, 7);

    auto *form = dynamic_cast<TControl *>(container->Owner());
    // Without a visible owner nothing is changed, not even the container's own visibility.
    if (!form || !form->Visible())
        return;
    QWidget *widget = container->Widget();

    QList<TControl *> visible;
    int widest = 0;
    int tallest = 0;
    // The first number without a component ends the search: with 1, 2 and 4 present, 4 is never
    // reached. A component that is hidden or is no control is passed over and leaves no gap in the
    // columns.
    for (int i = 1;; ++i) {
        TComponent *found = form->FindComponent(prefix + QString::number(i) + suffix);
        if (!found)
            break;
        auto *control = dynamic_cast<TControl *>(found);
        if (!control || !control->Visible())
            continue;
        visible.append(control);
        widest = std::max(widest, control->Width());
        tallest = std::max(tallest, control->Height());
    }
    if (visible.isEmpty()) {
        // Nothing to show: the container stays out of sight.
        container->SetVisible(false);
        return;
    }

    // In a scroll box the columns take the room beside its vertical scroll
    // bar, shown or not, so that they stand where they stood as the bar
    // comes and goes (a window shown again, its rows fitted since).
    int width = container->Width();
    const QWidget *inner = widget->parentWidget();
    const QWidget *viewport = inner ? inner->parentWidget() : nullptr;
    if (const auto *area = qobject_cast<const QScrollArea *>(viewport ? viewport->parentWidget() : nullptr);
        area && area->widget() == inner && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        && !area->verticalScrollBar()->isVisibleTo(area))
        width -= area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
    int columns = 1;
    int cellWidth = 0;
    // The room left over is shared among the columns, up to one and a half times the width asked
    // for. A width of 500 with columns of 120 gives 4 columns and 20 left, so cells of 125; a
    // width of 230 gives one column, held at 180 instead of 230.
    if (columnWidth > 0) {
        columns = width / columnWidth;
        if (columns >= 1)
            cellWidth =
                std::min(columnWidth + (width % columnWidth) / columns, columnWidth + columnWidth / 2);
        else
            cellWidth = columnWidth;
    } else {
        // Controls all 0 wide would divide by zero: they share one column.
        columns = widest > 0 ? width / widest : 1;
        cellWidth = widest;
    }
    // A container narrower than one column gives 0 here, and the row count below divides by it.
    columns = std::max(columns, 1);
    const int count = int(visible.size());
    // Rounded up: 7 controls in 3 columns need 3 rows.
    const int rows = count / columns + (count % columns ? 1 : 0);

    std::vector<QRect> places;
    places.reserve(size_t(count));
    bool moves = false;
    for (int k = 1; k <= count; ++k) {
        const TControl *control = visible[k - 1];
        // Column and row count from 1. With 3 rows the fourth control gets column (4 + 3 - 1) / 3
        // = 2 and row 3 % 3 + 1 = 1, the top of the second column.
        const int column = (k + rows - 1) / rows;
        const int row = (k - 1) % rows + 1;
        // With a given column width a control is stretched to its cell; otherwise it keeps its own
        // width and the cell only sets the distance between columns.
        const int cell = columnWidth > 0 ? cellWidth : control->Width();
        // Each row is as high as the tallest control, and lower ones are centred in it: a height
        // of 20 in a row of 30 starts 5 down.
        const QRect place((column - 1) * cellWidth, (row - 1) * tallest + (tallest - control->Height()) / 2,
                          cell, control->Height());
        // The places are worked out in full before the first control moves, because painting must
        // be paused ahead of the moves and only if there are some.
        moves = moves || place != control->Widget()->geometry();
        places.push_back(place);
    }
    // The controls move with painting paused, not hidden: hiding the
    // container and showing it again would show each of its controls anew.
    // Pausing reaches every control inside, so it is done only when one of
    // them moves (a window shown again or resized to the same columns keeps
    // them all in place).
    const bool updates = widget->updatesEnabled();
    if (moves)
        widget->setUpdatesEnabled(false);
    for (int k = 0; k < count; ++k)
        visible[k]->SetBounds(places[size_t(k)].left(), places[size_t(k)].top(), places[size_t(k)].width(),
                              places[size_t(k)].height());
    container->SetHeight(rows * tallest + 5);
    container->SetVisible(true);
    // Puts back the state found before, so that a container whose painting was already paused by a
    // caller stays paused.
    if (moves)
        widget->setUpdatesEnabled(updates);
}

// Sets or clears read-only on the controls the owner owns. A null parent takes them at whatever
// depth they sit; a given parent narrows it to its direct children, so controls in a nested panel
// need a call of their own.
void SetChildEditorsReadOnly(bool readOnly, TComponent *owner, TControl *parent)
{
    if (!owner)
        return;
    // A copy: a control's handler may add or free components.
    const std::vector<TComponent *> components = owner->Components();
    for (TComponent *component : components) {
        auto *control = dynamic_cast<TControl *>(component);
        if (!control || (parent && control->Parent() != parent))
            continue;
        QObject *object = control->Object();
        try {
            // An editor with a Properties object gets the flag there and then, if it has one, on
            // its own ReadOnly property as well. If the object is not of the custom edit kind, the
            // control is skipped entirely.
            if (HasProperty(object, "Properties")) {
                auto *properties = qobject_cast<TcxCustomEditProperties *>(
                    object->property("Properties").value<QObject *>());
                if (!properties)
                    continue;
                properties->SetReadOnly(readOnly);
            }
            // The property is looked up first because setProperty with an undeclared name would
            // quietly add a dynamic property to the object. The type check leaves alone a ReadOnly
            // that is not a bool.
            const int index = object->metaObject()->indexOfProperty("ReadOnly");
            if (index >= 0 && object->metaObject()->property(index).metaType() == QMetaType::fromType<bool>())
                object->setProperty("ReadOnly", readOnly);
        } catch (const std::exception &) {
            // One control that refuses does not stop the others.
        }
    }
}

namespace {

// Keeps a widget as large as its parent's client area.
class TAlignClientFilter : public QObject {
public:
    // Owned by the widget it sizes, so it goes away with it; Qt drops a destroyed filter from the
    // object it watched.
    explicit TAlignClientFilter(QWidget *child) : QObject(child), FChild(child) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compared with the parent as it is now: once the widget has been moved elsewhere, resizes
        // of the former parent no longer touch it, and AlignClient must be called again for the
        // new one.
        if (event->type() == QEvent::Resize && watched == FChild->parentWidget())
            FChild->setGeometry(FChild->parentWidget()->rect());
        return false;
    }

private:
    QWidget *FChild;
};

} // namespace

// Makes the control fill its parent now and after each resize of the parent. Calling it again
// replaces the earlier filter, so one widget never gathers several.
void AlignClient(TControl *control)
{
    QWidget *widget = control->Widget();
    // Not findChildren: the filter has no meta-object of its own.
    for (QObject *child : widget->children())
        if (auto *old = dynamic_cast<TAlignClientFilter *>(child)) {
            // Deleting the filter takes it out of the list of children being walked, so the loop
            // has to end right here.
            delete old;
            break;
        }
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    parent->installEventFilter(new TAlignClientFilter(widget));
    // The filter acts only on the next resize, so the first fit is done by hand.
    widget->setGeometry(parent->rect());
}

namespace {

// Lays out the docked and anchored controls of one parent widget; a child
// object of that parent, made when the first of them is set.
class TAlignLayout : public QObject {
public:
    // In a scroll box the viewport is watched too: it can change size while the inner area keeps
    // its own, and the docked controls follow the viewport.
    explicit TAlignLayout(QWidget *parent) : QObject(parent), FParent(parent)
    {
        parent->installEventFilter(this);
        if (QWidget *viewport = Viewport())
            viewport->installEventFilter(this);
    }

    // Finds the parent's layout among its children, so no separate table of layouts has to be
    // kept. With make false a parent without one gives null; a new one belongs to the parent and
    // is deleted with it.
    static TAlignLayout *Of(QWidget *parent, bool make)
    {
        // Not findChild: the layout has no meta-object of its own. Its exact
        // type, not a cast: a parent holds many children, each a long cast.
        for (QObject *child : parent->children())
            if (typeid(*child) == typeid(TAlignLayout))
                return static_cast<TAlignLayout *>(child);
        return make ? new TAlignLayout(parent) : nullptr;
    }

    // Docks the widget or, with alNone, releases it where it stands. The old entry is removed
    // first, so a widget has at most one, and docking it again puts it behind the others of its
    // side, further from the edge.
    void SetAlign(QWidget *widget, TAlign align)
    {
        std::erase_if(FDocked, [widget](const TDocked &docked) { return docked.Widget == widget; });
        if (align != alNone) {
            FDocked.push_back({widget, align});
            widget->installEventFilter(this);
        }
        Realign();
    }

    TAlign AlignOf(const QWidget *widget) const
    {
        for (const TDocked &docked : FDocked)
            if (docked.Widget == widget)
                return docked.Align;
        return alNone;
    }

    // Remembers how far the widget is from the right and bottom edges at this moment, so the
    // parent and the widget must have their intended sizes before the call. Anchors to the left
    // and top alone need no entry, since a widget keeps that place by itself.
    void SetAnchors(QWidget *widget, TAnchors anchors)
    {
        std::erase_if(FAnchored, [widget](const TAnchored &anchored) { return anchored.Widget == widget; });
        if (!(anchors & (akRight | akBottom)))
            return;
        const QSize area = Area();
        const QRect bounds = widget->geometry();
        FAnchored.push_back({widget, anchors, area.width() - bounds.x() - bounds.width(),
                             area.height() - bounds.y() - bounds.height()});
    }

    // Watches without consuming: every path returns false, so the widgets still handle their own
    // events. A docked control that is hidden gives up its room and one that is shown takes it
    // back, hence the show and hide events beside the resizes.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == FParent || watched == Viewport() || IsDocked(watched))
                Realign();
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct TDocked {
        // Becomes null when the widget is destroyed. The entry stays in the list and is passed
        // over when placing.
        QPointer<QWidget> Widget;
        TAlign Align;
    };
    struct TAnchored {
        QPointer<QWidget> Widget;
        TAnchors Anchors;
        // The distances from the widget's right and bottom edges to those of the area, taken when
        // the anchors were set. An area 400 wide with a widget at 300, 80 wide, gives a Right of
        // 20.
        int Right;
        int Bottom;
    };

    // The visible area when the parent is the inner area of a scroll box.
    QWidget *Viewport() const
    {
        QWidget *viewport = FParent->parentWidget();
        auto *area = qobject_cast<QScrollArea *>(viewport ? viewport->parentWidget() : nullptr);
        return area && area->widget() == FParent ? viewport : nullptr;
    }

    // The size that docking and anchoring are measured against: in a scroll box the part in view,
    // not the whole inner area.
    QSize Area() const
    {
        const QWidget *viewport = Viewport();
        return viewport ? viewport->size() : FParent->size();
    }

    bool IsDocked(const QObject *object) const
    {
        for (const TDocked &docked : FDocked)
            if (docked.Widget == object)
                return true;
        return false;
    }

    // A widget takes room only while it is still a child of this parent and not hidden itself. It
    // is asked whether it would show along with the parent, so the layout also works before the
    // window is first shown.
    bool Takes(const QWidget *widget) const
    {
        return widget && widget->parentWidget() == FParent && widget->isVisibleTo(FParent);
    }

    // Qt keeps the resize of a widget that was never shown for when it
    // shows; what is docked or anchored in it follows now.
    static void Place(QWidget *widget, const QRect &bounds)
    {
        const QSize before = widget->size();
        widget->setGeometry(bounds);
        // Compared after setGeometry, because size limits may have kept the widget from changing.
        // A visible widget gets its resize event from Qt, so sending one here as well would double
        // it.
        if (!widget->isVisible() && widget->size() != before) {
            QResizeEvent resized(widget->size(), before);
            QCoreApplication::sendEvent(widget, &resized);
        }
    }

    // Places the docked widgets side by side from the edges inward, each taking its strip off what
    // remains, then the anchored ones. In an area of 200 by 100, a top strip 20 high and a left
    // one 50 wide leave 150 by 80 at (50, 20) for the client.
    void Realign()
    {
        // Placing a docked widget resizes it, and that event comes back through eventFilter;
        // without this flag each placement would start another round inside this one.
        if (FBusy)
            return;
        FBusy = true;
        const QSize area = Area();
        QRect rest(QPoint(0, 0), area);
        // The order of sides decides the corners: top and bottom strips take the full width, and
        // left and right ones only the height between them. The client comes last, since it gets
        // what the others leave.
        for (const TAlign side : {alTop, alBottom, alLeft, alRight, alClient}) {
            for (const TDocked &docked : FDocked) {
                QWidget *widget = docked.Widget;
                if (docked.Align != side || !Takes(widget))
                    continue;
                const QSize size = widget->size();
                switch (side) {
                case alTop:
                    Place(widget, QRect(rest.left(), rest.top(), rest.width(), size.height()));
                    // Uses the height the widget really has after placing, which its size limits
                    // may have made different from the one asked for.
                    rest.setTop(rest.top() + widget->height());
                    break;
                case alBottom:
                    // QRect's bottom is the last row inside, hence the 1: with a height of 100 the
                    // bottom is 99, and a strip 20 high starts at 80 and leaves a bottom of 79.
                    // The right side works the same way.
                    Place(widget,
                          QRect(rest.left(), rest.bottom() + 1 - size.height(), rest.width(), size.height()));
                    rest.setBottom(rest.bottom() - widget->height());
                    break;
                case alLeft:
                    Place(widget, QRect(rest.left(), rest.top(), size.width(), rest.height()));
                    rest.setLeft(rest.left() + widget->width());
                    break;
                case alRight:
                    Place(widget,
                          QRect(rest.right() + 1 - size.width(), rest.top(), size.width(), rest.height()));
                    rest.setRight(rest.right() - widget->width());
                    break;
                default:
                    // The remaining area is not reduced here, so several client widgets lie on top
                    // of each other, each filling it.
                    Place(widget, rest);
                    break;
                }
            }
        }
        // Anchored widgets are measured against the whole area, not against what docking left.
        // Hidden ones are moved too, so they stand right when shown.
        for (const TAnchored &anchored : FAnchored) {
            QWidget *widget = anchored.Widget;
            if (!widget || widget->parentWidget() != FParent)
                continue;
            QRect bounds = widget->geometry();
            if (anchored.Anchors & akRight) {
                // Anchored to both sides the widget stretches, to the right alone it moves. With x
                // 300, width 80 and Right 20, an area grown to 500 gives a width of 180 in the
                // first case and an x of 400 in the second.
                if (anchored.Anchors & akLeft)
                    bounds.setWidth(area.width() - bounds.x() - anchored.Right);
                else
                    bounds.moveLeft(area.width() - bounds.width() - anchored.Right);
            }
            if (anchored.Anchors & akBottom) {
                if (anchored.Anchors & akTop)
                    bounds.setHeight(area.height() - bounds.y() - anchored.Bottom);
                else
                    bounds.moveTop(area.height() - bounds.height() - anchored.Bottom);
            }
            Place(widget, bounds);
        }
        FBusy = false;
    }

    QWidget *FParent;
    std::vector<TDocked> FDocked;
    std::vector<TAnchored> FAnchored;
    bool FBusy = false;
};

} // namespace

// Does nothing for a control without a parent widget. Releasing a control does not create a layout
// where there was none.
void SetAlign(TControl *control, TAlign align)
{
    QWidget *parent = control->Widget()->parentWidget();
    if (TAlignLayout *layout = parent ? TAlignLayout::Of(parent, align != alNone) : nullptr)
        layout->SetAlign(control->Widget(), align);
}

TAlign GetAlign(const TControl *control)
{
    QWidget *parent = control->Widget()->parentWidget();
    const TAlignLayout *layout = parent ? TAlignLayout::Of(parent, false) : nullptr;
    return layout ? layout->AlignOf(control->Widget()) : alNone;
}

// Setting only left and top anchors clears an earlier entry if the parent has a layout, but does
// not make a layout for it.
void SetAnchors(TControl *control, TAnchors anchors)
{
    QWidget *parent = control->Widget()->parentWidget();
    if (TAlignLayout *layout = parent ? TAlignLayout::Of(parent, anchors & (akRight | akBottom)) : nullptr)
        layout->SetAnchors(control->Widget(), anchors);
}

// Returns the nearest control of the class or one derived from it, going outward and starting with
// the control itself. With a null control the search starts from the one FindControlAtPos gives.
// An unknown class name gives null.
TControl *FindParentControlByClassName(TControl *control, const QString &className)
{
    const TComponentClass *wanted = GetControlClassByName(className);
    if (!wanted)
        return nullptr;
    for (TControl *c = control ? control : FindControlAtPos(); c; c = c->Parent())
        if (InheritsFrom(c, wanted))
            return c;
    return nullptr;
}

// Shows a coloured ring around the control and returns only after the given time. Timers and
// painting go on meanwhile in a nested event loop, so other code of the program may run before
// this returns; the control is not touched after that loop.
void FlashControlFrame(TControl *control, const QColor &color, int borderWidth, bool activatePages,
                       int milliseconds)
{
    if (!control)
        return;
    QWidget *widget = control->Widget();
    if (activatePages) {
        // Goes up to the outermost parent, so that a control on a page within a page has each of
        // them brought to the front. This comes before the position is taken below.
        for (TControl *up = control->Parent(); up; up = up->Parent())
            if (auto *page = dynamic_cast<TcxTabSheet *>(up))
                if (page->PageControl())
                    page->PageControl()->SetActivePage(page);
        control->SetFocus();
    }
    // A frameless window the size of the control plus the border, cut down
    // to the ring around the control. A tool-tip window, because it must
    // never take the activation (and the focus) from the form.
    QWidget frame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    frame.setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, color);
    frame.setPalette(palette);
    frame.setAutoFillBackground(true);
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    frame.setGeometry(origin.x() - borderWidth, origin.y() - borderWidth, widget->width() + 2 * borderWidth,
                      widget->height() + 2 * borderWidth);
    const QRegion outer(0, 0, frame.width(), frame.height());
    // The inner rectangle lies wholly within the outer one, so xor cuts it out. A control of 100
    // by 20 with a border of 3 gives a window of 106 by 26 with a hole at (3, 3).
    frame.setMask(outer.xored(QRegion(borderWidth, borderWidth, widget->width(), widget->height())));
    frame.show();
    QEventLoop wait;
    QTimer::singleShot(std::max(0, milliseconds), &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

// Draws a red rounded shape growing from 1 to 3 pixels around the control, about a tenth of a
// second in all. The calling thread sleeps between the steps, and the shape disappears on return.
void PulseControlFrame(TControl *control)
{
    if (!control || !control->Widget()->parentWidget())
        return;
    QWidget *widget = control->Widget();
    try {
        TShape shape;
        shape.SetShape(stRoundRect);
        shape.SetPenColor(Qt::red);
        shape.SetBrushColor(Qt::red);
        shape.setParent(widget->parentWidget());
        // Under the control, so that only the part around it shows.
        shape.stackUnder(widget);
        // Giving a widget a new parent hides it, so it has to be shown after setParent.
        shape.show();
        for (int j = 1; j <= 3; ++j) {
            shape.setGeometry(widget->x() - j, widget->y() - j, widget->width() + 2 * j,
                              widget->height() + 2 * j);
            // Lets the new size be painted before the sleep, during which nothing is drawn. User
            // input is held back so that a click cannot start other work in the middle.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(35);
        }
    } catch (const std::exception &) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Throws std::runtime_error with the file name and the reader's reason when the picture cannot be
// read; the caller's bitmap then keeps what it held.
void LoadBitmapFromFile(const QString &fileName, QPixmap &bitmap)
{
    QImageReader reader(fileName);
    // Some files carry a misleading suffix: let the content decide.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("Не удается загрузить рисунок " + fileName.toStdString() + ": "
                                 + reader.errorString().toStdString());
    bitmap = QPixmap::fromImage(image);
}

TImageList::TImageList(TComponent *owner, int width, int height)
    : TComponent(owner), FWidth(width), FHeight(height)
{
}

// Returns the index for Image and Draw. A picture of another size is stretched to the list's size
// without keeping its proportions, so one of 32 by 16 in a list of 16 by 16 is squeezed to half
// its width.
int TImageList::Add(const QPixmap &image)
{
    FImages.append(image.size() == QSize(FWidth, FHeight)
                       ? image
                       : image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return int(FImages.size()) - 1;
}

// An index out of range gives a null pixmap.
QPixmap TImageList::Image(int index) const
{
    return index >= 0 && index < FImages.size() ? FImages[index] : QPixmap();
}

bool TImageList::Draw(QImage &target, int x, int y, int index) const
{
    if (index < 0 || index >= FImages.size())
        return false;
    QPainter painter(&target);
    painter.drawPixmap(x, y, FImages[index]);
    return true;
}

// The bitmap is replaced even when the index is out of range: the caller then gets false and a
// fully transparent 16 by 16 picture. List images larger than that are cut off at the edge, not
// scaled.
bool GetImageListBitmap(const TImageList &images, int index, QImage &bitmap)
{
    // A colour key would leave the icons' half-transparent edge pixels
    // blended with it: a fringe around every icon.
    bitmap = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    bitmap.fill(Qt::transparent);
    return images.Draw(bitmap, 0, 0, index);
}

namespace {

// The pixel ratios of the screens icons are made for: Qt draws a ratio
// between two from the larger picture.
constexpr int IconRatios[] = {1, 2, 3};

} // namespace

// Adds enlarged copies for the ratios above the picture's own. A plain 16 by 16 picture gains
// copies of 32 and 48 pixels; one of 32 pixels with ratio 2 also counts as 16 and gains only the
// 48.
QIcon ScreenIcon(const QPixmap &picture)
{
    if (picture.isNull())
        return {};
    QIcon icon(picture);
    const QSize size = picture.deviceIndependentSize().toSize();
    for (const int ratio : IconRatios) {
        if (ratio <= picture.devicePixelRatio())
            continue;
        QPixmap larger = picture.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Without its ratio the copy would count as a larger icon instead of a sharper one of the
        // same size.
        larger.setDevicePixelRatio(ratio);
        icon.addPixmap(larger);
    }
    return icon;
}

// Calls draw once for each ratio on a fresh transparent picture, so draw must give the same result
// each time. It works in coordinates of the given size; the painter scales them to the pixels.
QIcon DrawnIcon(QSize size, const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const int ratio : IconRatios) {
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // The painter must be finished before the picture is handed to the icon, hence the
            // inner block.
            QPainter painter(&picture);
            draw(painter);
        }
        icon.addPixmap(picture);
    }
    return icon;
}

// A bitmap without an alpha channel has its pure magenta pixels made transparent; a shade even
// slightly off stays visible. One with an alpha channel is taken as it is.
QPixmap GlyphFromBitmap(const QImage &bitmap)
{
    QPixmap glyph = QPixmap::fromImage(bitmap);
    if (!glyph.isNull() && !bitmap.hasAlphaChannel())
        glyph.setMask(glyph.createMaskFromColor(QColor(255, 0, 255)));
    return glyph;
}

TLabel *MakeLabel(TComponent *owner, TControl *parent, const QString &name, const QString &caption)
{
    auto *label = MakeControl<TLabel>(owner, parent, name);
    label->SetCaption(caption);
    return label;
}

TLabel *MakeHeading(TComponent *owner, TControl *parent, const QString &name, const QString &caption)
{
    TLabel *heading = MakeLabel(owner, parent, name, caption);
    QFont font = heading->font();
    font.setBold(true);
    // Relative to the label's own font: 10 points become 13.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    heading->setContentsMargins(8, 6, 8, 6);
    return heading;
}

// The bar gets a horizontal layout, which AddToRow and AddToolsStretch later look up through the
// bar's client widget. Controls stand in the order they are added.
TPanel *MakeToolBar(TComponent *owner, TControl *parent, const QString &name, const QMargins &margins)
{
    auto *bar = MakeControl<TPanel>(owner, parent, name);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(margins);
    return bar;
}

// Controls added before the stretch stay at the left and those added after it go to the right. A
// bar without a box layout is left as it is.
void AddToolsStretch(TControl *bar)
{
    if (auto *row = qobject_cast<QBoxLayout *>(bar->ClientWidget()->layout()))
        row->addStretch();
}

void AddToRow(TControl *bar, TControl *control)
{
    if (QLayout *row = bar->ClientWidget()->layout())
        row->addWidget(control->Widget());
}

namespace {

// The common start of both grid makers. It hands the grid back through the reference and returns
// the view, which the caller still has to put on a level.
template <class V>
V *MakeGridView(TComponent *owner, TControl *parent, TcxGrid *&grid, const QString &gridName,
                const QString &viewName, TDataSource *source)
{
    grid = MakeControl<TcxGrid>(owner, parent, gridName);
    auto *view = grid->CreateView<V>();
    view->SetName(viewName);
    view->DataController().SetDataSource(source);
    view->OptionsView.GroupByBox = false;
    return view;
}

} // namespace

TcxGridDBTableView *MakeGrid(TComponent *owner, TControl *parent, TcxGrid *&grid, const QString &gridName,
                             const QString &viewName, TDataSource *source)
{
    auto *view = MakeGridView<TcxGridDBTableView>(owner, parent, grid, gridName, viewName, source);
    grid->Levels()->Add()->SetGridView(view);
    return view;
}

// Like MakeGrid, but the view gets its first band, with the given caption, before it goes on the
// level.
TcxGridDBBandedTableView *MakeBandedGrid(TComponent *owner, TControl *parent, TcxGrid *&grid,
                                         const QString &gridName, const QString &viewName,
                                         TDataSource *source, const QString &band)
{
    auto *view = MakeGridView<TcxGridDBBandedTableView>(owner, parent, grid, gridName, viewName, source);
    view->Bands.Add()->SetCaption(band);
    grid->Levels()->Add()->SetGridView(view);
    return view;
}

// Makes the view a list to choose from, with changes to the data switched off. The footer is
// switched on, which is where a count from AddFooterCount is placed.
void SetPickListOptions(TcxGridDBTableView *view)
{
    view->OptionsData.Editing = false;
    view->OptionsData.Inserting = false;
    view->OptionsData.Deleting = false;
    view->OptionsSelection.CellSelect = false;
    view->OptionsView.Footer = true;
}

// A width of 0 leaves the column at the width it was created with.
TcxGridDBColumn *AddColumn(TcxGridDBTableView *view, const QString &field, const QString &caption, int width)
{
    TcxGridDBColumn *column = view->CreateColumn();
    column->SetFieldName(field);
    column->SetCaption(caption);
    if (width)
        column->SetWidth(width);
    return column;
}

void SetLookupList(TcxLookupComboBoxProperties *lookup, TDataSource *list, const QString &keyField,
                   const QString &listFields)
{
    lookup->SetListSource(list);
    lookup->SetKeyFieldNames(keyField);
    lookup->SetListFieldNames(listFields);
}

// The field belongs to the view's own data, while keyField and listFields name fields of the list
// source. Returns the lookup's properties, not the column, for further settings.
TcxLookupComboBoxProperties *AddLookupColumn(TcxGridDBTableView *view, const QString &field,
                                             const QString &caption, int width, TDataSource *list,
                                             const QString &keyField, const QString &listFields)
{
    auto *lookup = AddColumn(view, field, caption, width)->SetPropertiesClass<TcxLookupComboBoxProperties>();
    SetLookupList(lookup, list, keyField, listFields);
    return lookup;
}

TcxGridDBTableSummaryItem &AddFooterCount(TcxGridDBTableView *view, const QString &field,
                                          TcxGridDBColumn *column)
{
    TcxGridDBTableSummaryItem &count = view->DataController().FooterSummaryItems().Add();
    count.FieldName = field;
    count.Column = column;
    count.Kind = skCount;
    count.Position = spFooter;
    // Worded as every list's own count is: a bare number under a column of
    // names reads as one of them.
    count.Format = QStringLiteral("кол-во :0");
    return count;
}

} // namespace vorn
