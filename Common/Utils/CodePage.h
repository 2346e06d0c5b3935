// 8-bit text of the program: Windows-1251, converted through our own table
// (Qt 6 has no lossless codec for it).
#pragma once

#include <QByteArray>
#include <QString>

namespace vorn {

// Windows-1251 bytes to Unicode; the unassigned byte 0x98 maps to U+0098, as
// Windows does, so every byte survives a round trip.
QString AnsiToUnicode(const QByteArray &ansi);
QString AnsiToUnicode(const char *data, qsizetype size);
// The same characters written at out, which has room for size of them.
void AnsiToUnicodeTo(const char *data, qsizetype size, char16_t *out);

// Unicode to Windows-1251; a character the code page lacks becomes "?".
QByteArray UnicodeToAnsi(const QString &text);
QByteArray UnicodeToAnsi(QStringView text);

// The Windows-1251 byte of one character, or '?' when it has none.
char UnicodeToAnsiChar(QChar c);

} // namespace vorn
