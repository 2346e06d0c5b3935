// Text, date and command-line functions. Case folding here is fixed, not the
// locale's: the Latin capitals A-Z and the Cyrillic capitals А-Я fold; "Ё" does not.
#pragma once

#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;

namespace vorn {

QChar FoldCase(QChar c, bool fold = true);
// Windows-1251 byte: A-Z and 0xC0-0xDF (А-Я) fold.
char FoldCaseAnsi(char c, bool fold = true);
// Upper-cases the Latin letters a-z only (parameter names, keys). A text
// without them comes back as it is, without a copy.
QString UpperCaseAscii(QString text);

// 0-based index of sub in text at or after start; -1 when absent. An empty
// sub is found at start (or at the end when start is beyond it).
qsizetype FindText(QStringView text, QStringView sub, qsizetype start = 0, bool fold = false);
inline qsizetype PosText(const QString &text, const QString &sub, qsizetype start = 0, bool fold = false)
{
    return FindText(text, sub, start, fold);
}

// sub occurs in text at position; with wholeText only when position is 0 and
// both are equally long.
bool MatchAt(QStringView text, QStringView sub, qsizetype position, bool wholeText, bool fold);
inline bool MatchAtCase(QStringView text, QStringView sub, qsizetype position, bool wholeText)
{
    return MatchAt(text, sub, position, wholeText, false);
}
bool MatchAtAnsi(const QByteArray &text, const QByteArray &sub, qsizetype position, bool fold);
bool EndsWith(QStringView text, QStringView sub);
bool EndsWithText(QStringView text, QStringView sub);

// Replaces every occurrence, left to right, never scanning inserted text again.
QString ReplaceAll(const QString &source, const QString &from, const QString &to, bool ignoreCase = false,
                   bool wholeWord = false);
// On Windows-1251 texts; ignoreCase upper-cases with the code page's letter cases.
QByteArray ReplaceAllAnsi(const QByteArray &source, const QByteArray &from, const QByteArray &to,
                          bool ignoreCase = false, bool wholeWord = false);

// Pieces between the delimiters; the text after the last delimiter only when
// it is not empty.
QStringList SplitText(const QString &text, QChar delimiter);

// Dotted versions part by part: -1, 0 or 1. A missing part counts as 0, so the
// order holds both ways (1.2 < 1.2.1, 1.2 == 1.2.0).
int CompareVersions(const QString &a, const QString &b);

// "dd.mm.yy", "dd.mm.yyyy", with "hh:nn" or "hh:nn:ss"; any text holding
// "SYSDATE" is now. 0 when the text does not parse.
TDateTime ParseDateTime(const QString &text);

// The value of the command-line option "/NAME:value" (name compared without
// case), at most 99 characters; empty when absent.
QString GetCommandLineParam(const QString &name);
QString GetCommandLineParam(const QString &name, const QStringList &arguments);

// A new empty file in the private temporary folder, created exclusively:
// the first three characters of prefix + "_", a hexadecimal number, ".tmp".
// Raises std::runtime_error when no file can be created.
QString CreateTempFileName(const QString &prefix);

// Keyboard layouts by their 8-digit names. This desktop has no per-thread
// layout switch: the requested layout is recorded for the thread and logged.
QString GetRussianLayoutName();
QString GetEnglishLayoutName();
void SwitchToRussianLayout();
void SwitchToEnglishLayout();
QString GetKeyboardLayoutId();
void ActivateKeyboardLayout(const QString &layoutName);

// Set on a thread while a call into the cryptographic provider runs.
bool IsInCryptoCall();
void SetInCryptoCall(bool value);

// From the last byte to the first, two upper-case hexadecimal digits each.
QByteArray BytesToHexReversed(const char *bytes, qsizetype count);
inline QByteArray BytesToHexReversed(const QByteArray &bytes)
{
    return BytesToHexReversed(bytes.constData(), bytes.size());
}

// The UTF-8 byte strings of remote calls.
QByteArray UnicodeToUtf8String(const QString &text);
QString Utf8ToUnicodeString(const QByteArray &utf8);
QByteArray Utf8ToAnsiString(const QByteArray &utf8);

// Front ends of EncodeBase64String and DecodeBase64String.
QString EncodeBase64(const QString &text, bool unicode, QIODevice *stream = nullptr);
QString DecodeBase64(const QString &text, bool unicode, QIODevice *stream = nullptr);

} // namespace vorn
