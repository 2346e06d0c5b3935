/*
 * Turns Qt's wheel, mouse-move and header-click events into calls of handlers that forms share.
 * Wheel events pass through one application-wide filter, which looks for a registered control from
 * the widget under the pointer upwards; the keeper's wheel handlers then pick a scroll box and
 * move its bar by one step. Mouse moves pass through a small filter per control, and the panel
 * handler keeps the last pointer height in the panel's Tag from one move to the next. Header
 * clicks go straight to the functions that change the search column. A keeper must exist before
 * its handlers are attached, and must outlive every control that holds them.
 */
#include "EventsKeeper.h"

#include "ControlClasses.h"
#include "CxEditors.h"
#include "Form.h"
#include "Grid.h"
#include "IniFile.h"
#include "Log.h"
#include "StdControls.h"
#include "TreeList.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <vector>

namespace vorn {
namespace {

// Only a pointer is kept: SetEventsKeeper neither takes ownership nor deletes the keeper it
// replaces.
std::atomic<TEventsKeeper *> TheEventsKeeper{nullptr};

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift = ShiftStateFromQt(modifiers);
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

bool IsUnderPointer(const TControl *control, const QPoint &mousePos)
{
    // The bounds are half open: in a control 100 wide, x = 99 is inside and x = 100 is not.
    const QPoint local = control->Widget()->mapFromGlobal(mousePos);
    return local.x() >= 0 && local.x() < control->Width() && local.y() >= 0 && local.y() < control->Height();
}

// The tab sheet the control lies on, if any.
TcxTabSheet *SheetOf(TControl *control)
{
    // The walk starts at the parent, so a sheet passed in does not count as its own sheet, and it
    // stops at the form, so a sheet that holds the whole form is not found.
    for (TControl *parent = control->Parent(); parent && !dynamic_cast<TForm *>(parent);
         parent = parent->Parent())
        if (auto *sheet = dynamic_cast<TcxTabSheet *>(parent))
            return sheet;
    return nullptr;
}

// The direct child controls of a container, in the order they were put there.
std::vector<TControl *> ChildControls(TControl *container)
{
    std::vector<TControl *> children;
    for (QObject *object : container->ClientWidget()->children()) {
        auto *widget = qobject_cast<QWidget *>(object);
        TControl *control = widget ? ControlOfWidget(widget) : nullptr;
        // Only a control's own outer widget counts, so a control is not listed through one of its
        // inner widgets.
        if (control && control->Widget() == widget)
            children.push_back(control);
    }
    return children;
}

void SaveHeight(const QString &section, const QString &key, int height)
{
    try {
        TMemIniFile &ini = GetSettingsIniFile();
        ini.WriteInteger(section, key, height);
        // Written to disk at once, and so once for each resizing mouse move.
        ini.UpdateFile();
    } catch (const std::exception &e) {
        // The drag goes on; only the height is not remembered.
        WriteLog(QStringLiteral("TEventsKeeper::PanelResizeMouseMove"), QString::fromUtf8(e.what()),
                 llWarning);
    }
}

// Routes wheel events to the handlers of the registered control that
// encloses the widget under the pointer, innermost first.
class TWheelRouter : public QObject {
public:
    struct THandlers {
        TControl *Control;
        TMouseWheelUpDownEvent Up;
        TMouseWheelUpDownEvent Down;
    };

    static TWheelRouter &Instance()
    {
        // Made at the first Attach and kept for the rest of the run; the application object must
        // exist by then, as the filter is installed on it.
        static TWheelRouter *router = [] {
            auto *r = new TWheelRouter;
            qApp->installEventFilter(r);
            return r;
        }();
        return *router;
    }

    void Attach(TControl *control, TMouseWheelUpDownEvent up, TMouseWheelUpDownEvent down)
    {
        QWidget *widget = control->Widget();
        // One cleanup connection per widget is enough. It drops the entry when the widget dies, so
        // a new widget at the same address does not inherit old handlers.
        if (!FHandlers.contains(widget))
            connect(widget, &QObject::destroyed, this, [this, widget] { FHandlers.remove(widget); });
        // Attaching again to the same control replaces both of its handlers.
        FHandlers.insert(widget, {control, std::move(up), std::move(down)});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and so sees events of all kinds for all kinds of
        // objects; the cheap test comes first.
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y();
        // An event the handlers left alone comes back here while Qt passes
        // it up the parents; they have had their turn.
        if (delta == 0 || (wheel->timestamp() == FLastTimestamp && wheel->globalPosition() == FLastPosition))
            return false;
        const QPoint mousePos = wheel->globalPosition().toPoint();
        const TShiftState shift = ShiftOf(wheel->modifiers(), wheel->buttons());
        // A window's wheel stays in it: an open drop-down list scrolls
        // itself, not the form of the editor it belongs to.
        for (QWidget *widget = static_cast<QWidget *>(watched); widget;
             widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
            const auto it = FHandlers.constFind(widget);
            if (it == FHandlers.constEnd())
                continue;
            // Copied: a handler may attach or close forms.
            const THandlers handlers = *it;
            const TMouseWheelUpDownEvent &handler = delta > 0 ? handlers.Up : handlers.Down;
            // Starts as false for each registered control, so an outer one gets its turn only when
            // the inner ones left the event alone.
            bool handled = false;
            if (handler)
                handler(handlers.Control, shift, mousePos, handled);
            if (handled) {
                // Accepted and filtered out: the widget under the pointer does not scroll as well,
                // and Qt does not offer the event to the parents.
                wheel->accept();
                return true;
            }
        }
        // Remembered only when no handler took the event, since only then does Qt carry it further
        // and bring it back here.
        FLastTimestamp = wheel->timestamp();
        FLastPosition = wheel->globalPosition();
        return false;
    }

private:
    QHash<QWidget *, THandlers> FHandlers;
    quint64 FLastTimestamp = 0;
    // Far off any screen, so a first event with timestamp 0 is not taken for a repeat.
    QPointF FLastPosition{-1e9, -1e9};
};

class TMouseMoveFilter : public QObject {
public:
    // The control's widget is the QObject parent, so the filter is deleted with it and FControl
    // needs no check of its own.
    TMouseMoveFilter(TControl *control, TMouseMoveEvent handler)
        : QObject(control->Widget()), FControl(control), FHandler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove && FHandler) {
            auto *move = static_cast<QMouseEvent *>(event);
            const QPoint at = move->position().toPoint();
            FHandler(FControl, ShiftOf(move->modifiers(), move->buttons()), at.x(), at.y());
        }
        // The move is only watched; the control still gets it for its own work.
        return false;
    }

private:
    TControl *FControl;
    TMouseMoveEvent FHandler;
};

} // namespace

TEventsKeeper::TEventsKeeper()
{
    // The three lambdas capture this, and copies of them stay wherever they were attached, so a
    // keeper must not be moved or freed while such controls live.
    MouseWheelDownHandler = [this](TComponent *sender, TShiftState shift, const QPoint &mousePos,
                                   bool &handled) { MouseWheelDown(sender, shift, mousePos, handled); };
    MouseWheelUpHandler = [this](TComponent *sender, TShiftState shift, const QPoint &mousePos,
                                 bool &handled) { MouseWheelUp(sender, shift, mousePos, handled); };
    PanelResizeHandler = [this](TComponent *sender, TShiftState shift, int x, int y) {
        PanelResizeMouseMove(sender, shift, x, y);
    };
}

void TEventsKeeper::MouseWheelDown(TComponent *sender, TShiftState, const QPoint &mousePos, bool &handled)
{
    // A positive direction raises the scroll bar's value, which moves the view down.
    Scroll(sender, mousePos, 1, handled);
}

void TEventsKeeper::MouseWheelUp(TComponent *sender, TShiftState, const QPoint &mousePos, bool &handled)
{
    Scroll(sender, mousePos, -1, handled);
}

void TEventsKeeper::Scroll(TComponent *sender, const QPoint &mousePos, int direction, bool &handled)
{
    if (!sender)
        return;
    // The scroll box under the pointer, however deep it lies in the form.
    TControl *target = nullptr;
    if (TControl *atPointer = ControlOfWidget(QApplication::widgetAt(mousePos)))
        target = FindParentControlByClassName(atPointer, QStringLiteral("TScrollBox"));
    if (!target) {
        // The form's own scroll boxes by their names; one on a page that is
        // not shown gives way to a later one under the pointer.
        for (const char *name : {"sbChildGrids", "sbBody", "sb", "sb_Simple"}) {
            auto *control = dynamic_cast<TControl *>(sender->FindComponent(QString::fromLatin1(name)));
            if (!control || !IsUnderPointer(control, mousePos))
                continue;
            target = dynamic_cast<TScrollBox *>(control);
            if (!target)
                continue;
            // A box on the active page, or on no page at all, ends the search. One on a hidden
            // page stays the target until a later name under the pointer replaces it.
            TcxTabSheet *sheet = SheetOf(target);
            if (!sheet || !sheet->PageControl() || sheet->PageControl()->ActivePage() == sheet)
                break;
        }
    }
    auto *box = dynamic_cast<TScrollBox *>(target);
    if (!box)
        return;
    QScrollBar *bar = box->verticalScrollBar();
    // One single step per wheel event, however large its delta; setValue keeps the result within
    // the bar's range.
    bar->setValue(bar->value() + direction * bar->singleStep());
    // Set even when the bar was already at its end, so the wheel does not then start to move
    // something else.
    handled = true;
}

void TEventsKeeper::PanelResizeMouseMove(TComponent *sender, TShiftState shift, int, int y)
{
    auto *panel = dynamic_cast<TControl *>(sender);
    if (!panel)
        return;
    const int height = panel->Height();
    // The grip is a strip along the lower edge: in a panel 200 high, y from 190 to 198 shows the
    // sizing cursor.
    if (y >= height - 10 && y < height - 1)
        panel->Widget()->setCursor(Qt::SizeVerCursor);
    else
        panel->Widget()->unsetCursor();
    if (!(shift & ssLeft))
        return;
    // Tag holds the y of the previous move, with 0 meaning none yet. The first move of a drag
    // therefore only records where it began.
    if (panel->Tag() == 0) {
        panel->SetTag(y);
        return;
    }
    int d = y - int(panel->Tag());
    if (d == height) {
        panel->SetTag(y);
        return;
    }
    // With Tag 195, y 220 and height 200, d is 25 and is cut to 10, giving height 210. Tag still
    // becomes 220 below, so the other 15 pixels are not made up by later moves.
    d = std::clamp(d, -MaxResizeStep, MaxResizeStep);
    // Stops the step that would cross the limit: 105 with d = -8 would give 97, so the height
    // stays 105. A panel already lower than 100 is not held and follows the drag both ways.
    if (height + d < MinPanelHeight && height >= MinPanelHeight) {
        panel->SetTag(y);
        return;
    }
    const int newHeight = height + d;
    panel->SetHeight(newHeight);

    for (TControl *child : ChildControls(panel)) {
        if (child->Name().startsWith(QLatin1String("DynamicGRD"))) {
            SaveHeight(QStringLiteral("Grids"), child->Name(), newHeight);
            // The group-by box follows the new height in both directions: it appears on reaching
            // 300 and goes again at 299.
            if (auto *grid = dynamic_cast<TcxGrid *>(child); grid && grid->ViewCount() > 0)
                grid->Views(0)->OptionsView.GroupByBox = newHeight >= GroupByBoxHeight;
            // Only the first grid or memo child counts; its name is the key the height is saved
            // under.
            break;
        }
        if (child->Name().startsWith(QLatin1String("mem"))) {
            SaveHeight(QStringLiteral("Memos"), child->Name(), newHeight);
            break;
        }
    }

    // What lies below the panel on the same parent moves with its edge.
    // Labels move too: they caption the editors beside them.
    if (TComponent *owner = panel->Owner()) {
        // Only controls with the same owner and the same parent move, and only those that start
        // lower; one level with the panel's top stays.
        for (TComponent *component : owner->Components()) {
            auto *control = dynamic_cast<TControl *>(component);
            if (control && control != panel && control->Parent() == panel->Parent()
                && control->Top() > panel->Top())
                control->SetTop(control->Top() + d);
        }
    }
    // The containers grow with it up to the form; a scroll box keeps its
    // size and lets its scrolled area grow instead.
    for (TControl *parent = panel->Parent(); parent && !dynamic_cast<TForm *>(parent);
         parent = parent->Parent()) {
        if (dynamic_cast<TScrollBox *>(parent))
            break;
        // Grows by the same cut step d that the panel took, so the space around the panel stays as
        // it was.
        parent->SetHeight(parent->Height() + d);
    }
    if (TComponent *owner = panel->Owner())
        if (auto *body = owner->FindComponent<TScrollBox>(QStringLiteral("sbBody"))) {
            // Done once all tops and heights are final, because the scrolled area depends on them.
            body->UpdateScrollRange();
            body->update();
        }
    // The panel's top has not moved, so this y can be compared directly with that of the next
    // move.
    panel->SetTag(y);
}

TEventsKeeper *EventsKeeper()
{
    return TheEventsKeeper;
}

void SetEventsKeeper(TEventsKeeper *keeper)
{
    TheEventsKeeper = keeper;
}

void ResetScrollBoxPosition(TComponent *sender)
{
    // The box must be the sender's direct parent; one further out is left alone.
    auto *control = dynamic_cast<TControl *>(sender);
    auto *box = control ? dynamic_cast<TScrollBox *>(control->Parent()) : nullptr;
    if (!box)
        return;
    box->verticalScrollBar()->setValue(0);
    box->horizontalScrollBar()->setValue(0);
}

void GridHeaderIncSearch(TcxGridDBColumn *column)
{
    if (column && column->GridView())
        column->GridView()->OptionsBehavior.IncSearchItem = column;
}

void TreeListHeaderIncSearch(TcxDBTreeList *treeList, TcxDBTreeListColumn *column)
{
    if (!treeList || !column || !treeList->model() || column->TreeList() != treeList)
        return;
    // Typing in a tree list searches the column of its current cell.
    const int section = column->Index();
    // The current row is kept and only the column changes; without a current cell the first row is
    // taken. An empty tree gives no valid cell, and nothing changes.
    const QModelIndex current = treeList->currentIndex();
    const QModelIndex cell =
        current.isValid() ? current.sibling(current.row(), section) : treeList->model()->index(0, section);
    if (cell.isValid())
        treeList->setCurrentIndex(cell);
}

void AttachMouseWheelHandlers(TControl *control, TMouseWheelUpDownEvent up, TMouseWheelUpDownEvent down)
{
    if (control)
        TWheelRouter::Instance().Attach(control, std::move(up), std::move(down));
}

void AttachMouseMoveHandler(TControl *control, TMouseMoveEvent handler)
{
    if (!control)
        return;
    // Without tracking Qt reports moves only while a button is down, and the sizing cursor would
    // not appear on hovering.
    control->Widget()->setMouseTracking(true);
    control->Widget()->installEventFilter(new TMouseMoveFilter(control, std::move(handler)));
}

void AttachGridHeaderIncSearch(TcxGridDBTableView *view)
{
    QTableView *table = view ? view->Table() : nullptr;
    if (!table)
        return;
    // Qt reports the logical section, which does not change when the user drags columns around.
    // The column is looked up at the click, so a changed column list is respected.
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, view,
                     [view = QPointer<TcxGridDBTableView>(view)](int section) {
                         if (view && section >= 0 && section < view->ColumnCount())
                             GridHeaderIncSearch(view->Columns(section));
                     });
}

void AttachTreeListHeaderIncSearch(TcxDBTreeList *treeList)
{
    if (!treeList)
        return;
    // The tree list is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(treeList->header(), &QHeaderView::sectionClicked, treeList, [treeList](int section) {
        if (section >= 0 && section < treeList->ColumnCount())
            TreeListHeaderIncSearch(treeList, treeList->Columns(section));
    });
}

} // namespace vorn
