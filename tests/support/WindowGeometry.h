// The geometry a person meets in a built window: editors that show their
// value whole, controls that stay inside their parents.
#pragma once

#include "Control.h"
#include "CxEditors.h"
#include "Field.h"

#include <QComboBox>
#include <QScreen>
#include <QDate>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollArea>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTime>
#include <QToolButton>

#include <algorithm>

namespace vorn::test {

// The room a line editor leaves its text: its contents less the frame's
// margins and the buttons at its ends.
inline int TextRoom(QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    room = room.marginsRemoved(edit->textMargins());
    for (QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!button->isVisibleTo(edit))
            continue;
        if (button->x() > edit->width() / 2)
            room.setRight(std::min(room.right(), button->x() - 1));
        else
            room.setLeft(std::max(room.left(), button->geometry().right() + 1));
    }
    return room.width() - 4; // the line edit's own margin on each side
}

inline int ComboTextRoom(QComboBox *combo)
{
    if (QLineEdit *edit = combo->lineEdit())
        return edit->width() - 4;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = combo->rect();
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    return combo->style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
               .width()
           - 4;
}

// What an editor of a window may not do: show its value cut, or stand past
// its parent's right edge where no scroll area lets the person reach it.
// It writes a wide value into every date, time and spin editor.
inline void CheckWindowGeometry(QWidget *widget, const QString &form, QStringList &faults)
{
    const auto fault = [&](const QString &what) {
        auto *control = dynamic_cast<TControl *>(widget);
        faults << form + u' '
                      + (control ? control->Name() : QString::fromLatin1(widget->metaObject()->className()))
                      + u' ' + what;
    };
    QWidget *parent = widget->parentWidget();
    auto *control = dynamic_cast<TControl *>(widget);
    // A scroll area's content lets the person reach what stands past its
    // edge: the parent may be the viewport or the content inside it.
    const auto scrolled = [](QWidget *content) {
        for (int level = 0; content && level < 2; ++level, content = content->parentWidget())
            if (qobject_cast<QScrollArea *>(content->parentWidget()))
                return true;
        return false;
    };
    if (control && control->Widget() == widget && parent && !scrolled(parent)
        && widget->geometry().right() >= parent->width())
        fault(QStringLiteral("ends at %1 past its parent's %2")
                  .arg(widget->geometry().right() + 1)
                  .arg(parent->width()));
    const QFontMetrics metrics(widget->font());
    const auto needs = [&](int room, const QString &text) {
        if (metrics.horizontalAdvance(text) > room)
            fault(QStringLiteral("cuts \"%1\" (%2 of %3)")
                      .arg(text)
                      .arg(room)
                      .arg(metrics.horizontalAdvance(text)));
    };
    if (auto *date = dynamic_cast<TcxDateEdit *>(widget)) {
        date->SetDate(QDateToDateTime(QDate(2026, 12, 28)));
        needs(TextRoom(date), date->Text());
    } else if (auto *time = dynamic_cast<TcxTimeEdit *>(widget)) {
        time->SetTime(QTime(23, 59, 58).msecsSinceStartOfDay() / 86400000.0);
        needs(TextRoom(time), time->Text());
    } else if (auto *spin = dynamic_cast<TcxSpinEdit *>(widget)) {
        spin->SetValue(99999);
        needs(TextRoom(spin), spin->Text());
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            needs(ComboTextRoom(combo), combo->itemText(i));
    }
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(widget) && !child->isWindow())
            CheckWindowGeometry(child, form, faults);
}

// What a person cannot reach of a shown window without moving it: a
// window of its own past the screen's edges, a control past its window's edges, and a
// scroll area cut to a sliver of its rows (less than 100 pixels of them,
// where it could show them whole; a closed one shows none).
inline void CheckWindowOnScreen(QWidget *shown, const QString &form, QStringList &faults)
{
    // A form embedded in the work area is held to its own edges; a window
    // of its own to the screen as well.
    QWidget *window = shown;
    const QRect screen =
        window->screen() ? window->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect frame = window->frameGeometry();
    if (window->isWindow() && !screen.contains(frame))
        faults << form
                      + QStringLiteral(" stands at %1,%2 %3x%4 past the screen's %5x%6")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(screen.width())
                            .arg(screen.height());
    const auto name = [](QWidget *widget) {
        auto *control = dynamic_cast<TControl *>(widget);
        return control ? control->Name() : QString::fromLatin1(widget->metaObject()->className());
    };
    const auto inScrollArea = [window](QWidget *widget) {
        for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            if (qobject_cast<QScrollArea *>(up))
                return true;
        return false;
    };
    for (QWidget *widget : shown->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->isWindow() || !dynamic_cast<TControl *>(widget)
            || inScrollArea(widget))
            continue;
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!window->rect().contains(place))
            faults << form + u' ' + name(widget)
                          + QStringLiteral(" at %1,%2 %3x%4 is cut by its window's %5x%6")
                                .arg(place.x())
                                .arg(place.y())
                                .arg(place.width())
                                .arg(place.height())
                                .arg(window->width())
                                .arg(window->height());
        if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget()) {
            int rows = 0;
            for (QWidget *row : area->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (row->isVisibleTo(area->widget()))
                    rows = std::max(rows, row->geometry().bottom() + 1);
            const int seen = area->viewport()->height();
            // None at all is a drawer closed on purpose (the child grids').
            if (seen > 0 && seen < std::min(rows, 100))
                faults << form + u' ' + name(widget)
                              + QStringLiteral(" shows %1 of the %2 pixels of its rows").arg(seen).arg(rows);
        }
    }
}

} // namespace vorn::test
