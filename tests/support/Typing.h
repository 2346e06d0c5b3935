#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace vorn::test {

// Types a text into a widget key by key, as a keyboard with any layout does:
// QTest::keyClicks knows only the Latin keys, and a Cyrillic letter stops it.
// Each key carries its character; Latin letters and digits also their code.
inline void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.unicode() < 128 && c.isLetterOrNumber() ? int(c.toUpper().unicode())
                        : c == QLatin1Char(' ')                   ? int(Qt::Key_Space)
                                                                  : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace vorn::test
