// The geometry a person meets in a built window: editors that show their
// value whole, controls that stay inside their parents.
#pragma once

#include "Control.h"
#include "CxEditors.h"
#include "Field.h"

#include <QComboBox>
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

} // namespace vorn::test
