/*
 * Measures a window as it stands on the screen and writes it out as tab-separated lines: where a
 * piece lies, what its parents leave of it, whether scrolling can show it whole, and how wide its
 * text is against its room. GeometryLines gathers the screen, the window, the bar of open forms,
 * the widget tree and the open popups, in that order. AddBar has to run before Walk, since it
 * fills the list of panels that Walk leaves out. DropDown and CloseUp open and close an editor's
 * list or calendar; GeometryLines and PictureWithPopups take in the popups open when they are
 * called.
 */
#include "ScriptedGeometry.h"

#include "Control.h"
#include "CxEditors.h"
#include "Form.h"
#include "Grid.h"
#include "GridFooter_p.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace vorn::scripted {
namespace {

// Falls back from the control's own name to the Qt object name and then to the class name, so that
// an unnamed widget can still be told by its kind.
QString NameOf(const QWidget &widget)
{
    if (auto *control = dynamic_cast<const TControl *>(&widget); control && !control->Name().isEmpty())
        return control->Name();
    if (!widget.objectName().isEmpty())
        return widget.objectName();
    return QString::fromLatin1(widget.metaObject()->className());
}

// For a window this is the area inside its frame, since a widget's origin and size leave the title
// bar and borders out.
QRect Global(const QWidget &widget)
{
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

QString Rect(const QRect &rect)
{
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// What the widget's parents leave of a rectangle of it, on the screen.
QRect Seen(const QWidget &widget, QRect rect)
{
    // The climb starts with the widget itself and ends with its window, which still cuts. Once
    // nothing is left the result is the null rectangle, written "0 0 0 0", and it stays null
    // through the remaining parents.
    for (const QWidget *up = &widget; up; up = up->isWindow() ? nullptr : up->parentWidget())
        rect &= Global(*up);
    return rect;
}

// Whether the scroll bars between the widget and its window can bring the
// rectangle (on the screen) whole into sight: no parent may cut it, save
// the view of a scroll area whose range reaches past it.
bool Scrolled(const QWidget &widget, QRect rect)
{
    // Stays false when no scroll area was passed on the way up, so a widget that merely shows
    // whole without one is not reported as scrollable.
    bool scrolls = false;
    for (const QWidget *up = &widget; up && !up->isWindow(); up = up->parentWidget()) {
        const QWidget *view = up->parentWidget();
        const auto *area = view ? qobject_cast<const QAbstractScrollArea *>(view->parentWidget()) : nullptr;
        // An ordinary parent, or a viewport that does not belong to the area above it, cannot move
        // what it holds, so it must contain the rectangle as it stands.
        if (!area || area->viewport() != view) {
            if (!Global(*up).contains(rect))
                return false;
            continue;
        }
        // The scroll area's content: the rectangle must lie within it, and
        // the bars must move far enough to show its far edges.
        const QRect content = Global(*up);
        if (!content.contains(rect))
            return false;
        const QRect seen = Global(*view);
        const auto reaches = [](const QScrollBar *bar, int farEdge, int room) {
            // The distance the bar must travel from zero. In a view 200 high, a rectangle ending
            // 350 below the content's top needs 150, so a visible bar with a maximum of 150 or
            // more reaches it; one ending at 180 needs no bar at all.
            const int needed = farEdge - room;
            return needed <= 0 || (bar->isVisible() && bar->maximum() >= needed);
        };
        // QRect's bottom and right are the last pixel inside, hence the 1 added to get the far
        // edge.
        if (!reaches(area->verticalScrollBar(), rect.bottom() + 1 - content.top(), seen.height())
            || !reaches(area->horizontalScrollBar(), rect.right() + 1 - content.left(), seen.width()))
            return false;
        scrolls = true;
        // Scrolled to, it shows somewhere in the view, which must therefore
        // show whole in turn.
        rect = seen;
        // The view was dealt with here, so the loop's own step goes on from it to the scroll area,
        // which is then tested against the view's rectangle.
        up = view;
    }
    return scrolls;
}

// One record of the result. Place is the whole rectangle on the screen and Shown the part its
// parents leave; Need and Room are widths in pixels, both left at 0 where the text is not
// measured.
struct TLine {
    TLine(QString kind, QString name, QRect place, QRect shown, bool scroll = false)
        : Kind(std::move(kind)), Name(std::move(name)), Place(place), Shown(shown), Scroll(scroll)
    {
    }
    QString Kind;
    QString Name;
    QRect Place;
    QRect Shown;
    bool Scroll = false;
    int Need = 0;
    int Room = 0;
    QString Text;
    QString Format() const
    {
        // A tab or line break inside the text would split the record, so each becomes a space in a
        // copy; Text itself keeps its line breaks.
        QString text = Text;
        text.replace(u'\t', u' ').replace(u'\n', u' ');
        return QStringList{Kind,
                           Name,
                           Rect(Place),
                           Rect(Shown),
                           Scroll ? QStringLiteral("1") : QStringLiteral("0"),
                           QString::number(Need),
                           QString::number(Room),
                           text}
            .join(u'\t');
    }
};

// The common start of most lines; callers then set the text and widths, and replace the name or
// place where the widget's own would not do.
TLine LineOf(const QString &kind, const QWidget &widget)
{
    const QRect place = Global(widget);
    return {kind, NameOf(widget), place, Seen(widget, place), Scrolled(widget, place)};
}

// The room a line editor leaves its text: its contents less the frame's
// margins, the text margins and the buttons at its ends.
int LineEditRoom(const QLineEdit &edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    // An edit without a frame gets a line width of 0, so the style takes nothing off for a border.
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    room = room.marginsRemoved(edit.textMargins());
    for (QToolButton *button : edit.findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        // Asks whether the button would show if the edit did, so the answer does not depend on the
        // edit's own parents being visible.
        if (!button->isVisibleTo(&edit))
            continue;
        // The button's half of the edit decides which end it shortens. In an edit 200 wide, a
        // button at x 178 moves the room's right edge to 177 at most, while one covering 2 to 21
        // moves the left edge to 22 at least.
        if (button->x() > edit.width() / 2)
            room.setRight(std::min(room.right(), button->x() - 1));
        else
            room.setLeft(std::max(room.left(), button->geometry().right() + 1));
    }
    return room.width() - 4; // the line edit's own margin on each side
}

// An editable drop-down draws its text in an inner line edit, which is measured as such. Otherwise
// the style tells the field beside the arrow, less the same 4 pixels.
int ComboRoom(const QComboBox &combo)
{
    if (const QLineEdit *edit = combo.lineEdit())
        return LineEditRoom(*edit);
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.rect = combo.rect();
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    return combo.style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
               .width()
           - 4;
}

// The width of the text's widest line.
int Advance(const QWidget &widget, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, widget.fontMetrics().horizontalAdvance(line));
    return widest;
}

// The parts of a widget that the widget itself draws: the line of a drop-down
// or a spin box, the buttons of a line editor.
bool InsideEditor(const QWidget &widget)
{
    // The climb stops at the first window, so the contents of a popup are not taken for parts of
    // the editor that owns the popup.
    for (const QWidget *up = widget.parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<const QComboBox *>(up) || qobject_cast<const QAbstractSpinBox *>(up)
            || qobject_cast<const QLineEdit *>(up) || qobject_cast<const QAbstractItemView *>(up))
            return true;
    return false;
}

// Adds the lines for one widget and leaves its children to Walk. The scroll bar, form and
// condition lines come on top of the single kind chosen by the chain of casts below, so one widget
// can give several lines.
void AddWidget(QWidget &widget, QList<TLine> &lines)
{
    if (InsideEditor(widget))
        return;
    // A scroll area's bars as they stand, with how far each scrolls.
    if (auto *area = qobject_cast<QScrollArea *>(&widget))
        for (const auto &[bar, side] :
             {std::pair{area->verticalScrollBar(), "v"}, std::pair{area->horizontalScrollBar(), "h"}})
            if (bar->isVisible()) {
                TLine line = LineOf(QStringLiteral("scrollbar"), *bar);
                // A bar is named after its scroll area with ":v" or ":h" added, and its text is
                // the maximum, that is, how far it can scroll.
                line.Name = NameOf(widget) + u':' + QLatin1String(side);
                line.Text = QString::number(bar->maximum());
                lines << line;
            }
    if (qobject_cast<TForm *>(&widget)) {
        TLine line = LineOf(QStringLiteral("form"), widget);
        // The text carries the parent's name and rectangle, so the form's place can be compared
        // with what holds it.
        if (const QWidget *parent = widget.parentWidget())
            line.Text = NameOf(*parent) + QStringLiteral(" ") + Rect(Global(*parent));
        lines << line;
    }
    if (auto *control = dynamic_cast<TControl *>(&widget);
        control && control->Widget() == &widget && control->Name().startsWith(QLatin1String("pnlCondition")))
        lines << LineOf(QStringLiteral("condition"), widget);
    if (auto *combo = qobject_cast<QComboBox *>(&widget)) {
        TLine line = LineOf(QStringLiteral("editor"), widget);
        line.Text = combo->currentText();
        line.Need = Advance(widget, line.Text);
        line.Room = ComboRoom(*combo);
        lines << line;
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(&widget)) {
        TLine line = LineOf(QStringLiteral("editor"), widget);
        line.Text = spin->text();
        line.Need = Advance(widget, line.Text);
        // The text of a spin box is drawn by its inner line edit; the full width stands in only
        // when there is none.
        const QLineEdit *edit = spin->findChild<QLineEdit *>();
        line.Room = edit ? LineEditRoom(*edit) : spin->width();
        lines << line;
    } else if (auto *edit = qobject_cast<QLineEdit *>(&widget)) {
        TLine line = LineOf(QStringLiteral("editor"), widget);
        line.Text = edit->displayText();
        line.Need = Advance(widget, line.Text);
        line.Room = LineEditRoom(*edit);
        lines << line;
    } else if (auto *label = qobject_cast<QLabel *>(&widget)) {
        if (label->text().trimmed().isEmpty()) {
            // A picture the person may click (the bar's scroll arrows).
            if (!label->pixmap().isNull())
                lines << LineOf(QStringLiteral("image"), widget);
            return;
        }
        TLine line = LineOf(QStringLiteral("label"), widget);
        line.Text = label->text();
        // A label that wraps its lines needs only their height.
        if (!label->wordWrap() && !Qt::mightBeRichText(line.Text)) {
            // The ampersand that marks a shortcut letter is not drawn, so "&Save" is measured as
            // "Save". A negative indent, QLabel's default, counts as 0.
            line.Need = Advance(widget, QString(line.Text).remove(u'&'));
            line.Room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            // What the person reads is the text, where the label puts it:
            // a label wider than its window cuts nothing while its text shows.
            const QRect text = QStyle::alignedRect(
                label->layoutDirection(),
                QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                QSize(std::min(line.Need, line.Room), label->contentsRect().height()), label->contentsRect());
            // For a fitting text the place shrinks to the text: 80 pixels of left-aligned text in
            // a label 300 wide lie whole within a parent that shows only the first 100. A text
            // that does not fit keeps the whole label as its place.
            if (line.Need <= line.Room && text.isValid()) {
                line.Place = QRect(label->mapToGlobal(text.topLeft()), text.size());
                line.Shown = Seen(widget, line.Place);
                line.Scroll = Scrolled(widget, line.Place);
            }
        }
        lines << line;
    } else if (auto *button = qobject_cast<QAbstractButton *>(&widget)) {
        if (button->text().trimmed().isEmpty())
            return;
        TLine line = LineOf(QStringLiteral("button"), widget);
        line.Text = button->text();
        // A tool button lays its picture and text out its own way.
        if (qobject_cast<QToolButton *>(button)) {
            lines << line;
            return;
        }
        // Need grows by all that shares the button with the text, because Room below is the
        // button's full width. A check box with 100 pixels of text, an indicator of 16 and a
        // spacing of 6 needs 122.
        line.Need = Advance(widget, QString(line.Text).remove(u'&'));
        if (!button->icon().isNull())
            line.Need += button->iconSize().width() + 4;
        const QStyle *style = button->style();
        if (qobject_cast<QCheckBox *>(button))
            line.Need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
                         + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        else if (qobject_cast<QRadioButton *>(button))
            line.Need += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
                         + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
        else
            line.Need += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        line.Room = button->width();
        lines << line;
    } else if (auto *grid = dynamic_cast<TcxGrid *>(&widget)) {
        // Its text: how many whole rows it has room for.
        TLine line = LineOf(QStringLiteral("grid"), widget);
        // Whole division drops the part row: a view 205 high with rows of 20 gives 10. The lower
        // bound of 1 keeps a row height of 0 from dividing by zero. Without a view or table the
        // text stays empty.
        if (TcxGridDBTableView *view = grid->ActiveView(); view && view->Table())
            line.Text = QString::number(view->Table()->viewport()->height()
                                        / std::max(1, view->Table()->verticalHeader()->defaultSectionSize()));
        lines << line;
    } else if (qobject_cast<QTabWidget *>(&widget)) {
        // Only the outer place is noted here; the tab bar and the pages are child widgets that
        // Walk reaches by itself.
        lines << LineOf(QStringLiteral("pages"), widget);
    } else if (dynamic_cast<TGridFooter *>(&widget)) {
        lines << LineOf(QStringLiteral("footer"), widget);
    } else if (auto *tabs = qobject_cast<QTabBar *>(&widget)) {
        lines << LineOf(QStringLiteral("tabbar"), widget);
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            // Tabs are drawn by the bar and are not widgets, so each rectangle is moved to the
            // screen by hand and checked against the bar and its parents.
            const QRect place(tabs->mapToGlobal(tabs->tabRect(i).topLeft()), tabs->tabRect(i).size());
            TLine tab{QStringLiteral("tab"), NameOf(widget), place, Seen(widget, place),
                      Scrolled(widget, place)};
            tab.Text = tabs->tabText(i);
            tab.Need = Advance(widget, QString(tab.Text).remove(u'&'))
                       + tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs) / 2;
            tab.Room = place.width();
            lines << tab;
        }
    }
}

// Every widget shown under the widget, but not those the bar of open forms
// lays out (its own lines say what a person reads on them), nor windows
// of their own.
void Walk(QWidget &parent, const QList<QWidget *> &barButtons, QList<TLine> &lines)
{
    // A widget passed over takes its whole subtree with it, while one for which AddWidget writes
    // nothing is still searched. Parents come before their children in the lines.
    for (QObject *child : parent.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow() || !widget->isVisible() || widget->size().isEmpty()
            || barButtons.contains(widget))
            continue;
        AddWidget(*widget, lines);
        Walk(*widget, barButtons, lines);
    }
}

// Besides the lines it hands back the visible panels of the bar, which Walk uses to keep their
// contents from being listed twice.
void AddBar(QList<TLine> &lines, QList<QWidget *> &barButtons)
{
    TWindowsPanelManager *bar = WindowsPanelManager;
    if (!bar)
        return;
    for (int i = 0; i < bar->GetCount(); ++i) {
        TWindowsPanelManagerButton *entry = bar->GetEntry(i);
        if (!entry || !entry->Panel || !entry->Panel->isVisible())
            continue;
        QWidget *panel = entry->Panel;
        barButtons << panel;
        TLine tab = LineOf(QStringLiteral("bartab"), *panel);
        // An entry without a form still gets its line, with an empty name and text. The icon,
        // caption and cross lines reuse this name, which ties them to their entry.
        tab.Name = entry->Form ? entry->Form->Name() : QString();
        tab.Text = entry->Form ? entry->Form->Caption() : QString();
        lines << tab;
        // The active entry is listed a second time under its own kind, with the same place and
        // text.
        if (entry == bar->ActiveEntry()) {
            tab.Kind = QStringLiteral("baractive");
            lines << tab;
        }
        if (QLineEdit *edit = entry->CaptionEdit) {
            TLine caption = LineOf(QStringLiteral("barcaption"), *edit);
            caption.Name = tab.Name;
            caption.Text = edit->text();
            caption.Need = Advance(*edit, caption.Text);
            caption.Room = LineEditRoom(*edit);
            // Where the caption's text starts: an icon must stand left of it.
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.rect = edit->rect();
            const QRect text = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            caption.Place = QRect(edit->mapToGlobal(text.topLeft()), text.size());
            caption.Shown = Seen(*edit, caption.Place);
            lines << caption;
        }
        if (QLabel *icon = entry->Icon; icon && icon->isVisible()) {
            TLine line = LineOf(QStringLiteral("baricon"), *icon);
            line.Name = tab.Name;
            lines << line;
        }
        // The close cross, the caption edit's trailing button.
        for (QToolButton *cross :
             entry->CaptionEdit ? entry->CaptionEdit->findChildren<QToolButton *>() : QList<QToolButton *>())
            if (cross->isVisible() && cross->defaultAction() == entry->CloseButton) {
                // The edit makes a tool button for each action placed in it; the cross is the one
                // whose default action is the entry's CloseButton.
                TLine line = LineOf(QStringLiteral("barcross"), *cross);
                line.Name = tab.Name;
                lines << line;
            }
    }
}

// A calendar is described by its month and year buttons and its weekday row alone; other popups
// are walked like a window and then have the cells of their item views listed.
void AddPopup(QWidget &popup, QList<TLine> &lines)
{
    lines << LineOf(QStringLiteral("popup"), popup);
    if (auto *calendar = qobject_cast<QCalendarWidget *>(&popup)) {
        // These are the object names Qt itself gives the two buttons; if one is not found, its
        // line is left out.
        for (const char *name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"})
            if (auto *button = calendar->findChild<QToolButton *>(QLatin1String(name))) {
                TLine line = LineOf(QStringLiteral("calendar"), *button);
                line.Text = button->text();
                lines << line;
            }
        // The first row of the calendar's table names the days of the week.
        if (auto *view = calendar->findChild<QAbstractItemView *>(); view && view->model())
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const QModelIndex index = view->model()->index(0, column);
                const QRect cell = view->visualRect(index);
                const QRect place(view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
                TLine line{QStringLiteral("calendar"), QStringLiteral("day"), place,
                           Seen(*view->viewport(), place), false};
                line.Text = index.data().toString();
                lines << line;
            }
        return;
    }
    QList<QWidget *> none;
    Walk(popup, none, lines);
    for (QAbstractItemView *view : popup.findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *model = view->model();
        if (!view->isVisible() || !model)
            continue;
        // At most 100 rows are listed per view, which bounds the output for a long list.
        const int rows = std::min(model->rowCount(view->rootIndex()), 100);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QRect cell = view->visualRect(index);
                // Cells without an area, such as those of a hidden column, get no line. Cells
                // scrolled out of sight do, with an empty Shown; their Scroll is set outright,
                // since Scrolled follows widgets and not the cells of a view.
                if (cell.isEmpty())
                    continue;
                const QRect place(view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
                TLine line{QStringLiteral("row"), QStringLiteral("%1:%2").arg(row).arg(column), place,
                           Seen(*view->viewport(), place), true};
                line.Text = index.data().toString();
                // The text's width plus the focus margin and one pixel on both sides: with a
                // margin of 2, a text of 50 needs 56.
                line.Need =
                    view->fontMetrics().horizontalAdvance(line.Text)
                    + 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
                line.Room = cell.width();
                lines << line;
            }
    }
}

// Looks through the whole application, because a popup is a window of its own and Walk does not
// enter those. Dialogs and tool tips have other window types and are left out.
QList<QWidget *> Popups()
{
    QList<QWidget *> popups;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() == Qt::Popup)
            popups << window;
    return popups;
}

} // namespace

// Returns an empty string on success and otherwise a message starting with the control's name.
// Success is judged by what is open after the call; a drop-down without items, for example, opens
// no list and so gives the message.
QString DropDown(QWidget &control)
{
    if (auto *date = dynamic_cast<TcxDateEdit *>(&control)) {
        date->DropDown();
        return date->Calendar() ? QString() : NameOf(control) + QStringLiteral(" opens no calendar");
    }
    if (auto *combo = qobject_cast<QComboBox *>(&control)) {
        combo->showPopup();
        return combo->view()->isVisible() ? QString()
                                          : NameOf(control) + QStringLiteral(" drops nothing down");
    }
    return NameOf(control) + QStringLiteral(" has no drop-down");
}

// A control that is neither a date edit nor a drop-down is left alone.
void CloseUp(QWidget &control)
{
    if (auto *date = dynamic_cast<TcxDateEdit *>(&control))
        date->CloseUp();
    else if (auto *combo = qobject_cast<QComboBox *>(&control))
        combo->hidePopup();
}

QStringList GeometryLines(QWidget &window)
{
    QList<TLine> lines;
    // A window without a screen is measured against the primary one; with no screen at all the
    // line holds an empty rectangle.
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    lines << TLine{QStringLiteral("screen"), QString(), area, area};
    // The window's line includes the title bar and borders, unlike the other lines, so it can be
    // compared with the screen's free area.
    lines << TLine{QStringLiteral("window"), NameOf(window), window.frameGeometry(), window.frameGeometry()};
    lines.last().Text = window.windowTitle();
    QList<QWidget *> barButtons;
    AddBar(lines, barButtons);
    Walk(window, barButtons, lines);
    for (QWidget *popup : Popups())
        AddPopup(*popup, lines);
    QStringList text;
    for (const TLine &line : lines)
        text << line.Format();
    return text;
}

QImage PictureWithPopups(QWidget &window)
{
    const QList<QWidget *> popups = Popups();
    // The picture grows to cover popups that reach past the window. With the window at x 100 and a
    // popup at x 80 the picture starts at 80, and the window is drawn 20 pixels in.
    QRect all = Global(window);
    for (QWidget *popup : popups)
        all |= Global(*popup);
    QImage picture(all.size(), QImage::Format_ARGB32_Premultiplied);
    // Parts covered by neither the window nor a popup stay white; what lies behind them on the
    // screen is not captured.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(Global(window).topLeft() - all.topLeft(), window.grab());
    for (QWidget *popup : popups)
        painter.drawPixmap(Global(*popup).topLeft() - all.topLeft(), popup->grab());
    return picture;
}

} // namespace vorn::scripted
