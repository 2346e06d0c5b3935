// Base64 with the line breaks of the wire, UTF-8 carried in 8-bit texts,
// amounts in Russian words and a few string helpers.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

class QIODevice;

namespace vorn {

// MIME Base64 with CR LF after every 76 output characters, also after the
// last line when it is exactly 76 characters long.
QByteArray EncodeBase64Bytes(const char *data, qsizetype size);
inline QByteArray EncodeBase64Bytes(const QByteArray &bytes)
{
    return EncodeBase64Bytes(bytes.constData(), bytes.size());
}
// Appends the same text to out (the packet writer assembles in one buffer).
void AppendBase64Lines(QByteArray &out, const char *data, qsizetype size);
// The length of that text, line ends included.
constexpr qsizetype Base64LinesSize(qsizetype size)
{
    const qsizetype chars = (size + 2) / 3 * 4;
    return chars + chars / 76 * 2;
}
// The same text written at out, which has room for Base64LinesSize(size)
// bytes; returns the end of what was written.
char *EncodeBase64LinesTo(const char *data, qsizetype size, char *out);

// Decodes Base64, passing over every character outside the alphabet (line
// ends included).
QByteArray DecodeBase64Bytes(const char *data, qsizetype size);
inline QByteArray DecodeBase64Bytes(const QByteArray &text)
{
    return DecodeBase64Bytes(text.constData(), text.size());
}
// The same bytes written into out, which holds Base64DecodedBound(size)
// bytes; returns how many were written. For readers that decode straight
// into storage of their own.
constexpr qsizetype Base64DecodedBound(qsizetype size)
{
    return size / 4 * 3 + 3;
}
qsizetype DecodeBase64To(const char *data, qsizetype size, char *out);

// The input is the stream from its position to its end when one is given,
// else the text as UTF-16LE (unicode) or Windows-1251.
QString EncodeBase64String(const QString &text, bool unicode, QIODevice *stream = nullptr);
// With a stream the bytes go into it at its position and the result is empty;
// otherwise they are read as UTF-16LE (unicode) or Windows-1251.
QString DecodeBase64String(const QString &text, bool unicode, QIODevice *stream = nullptr);

// UTF-8 carried in an 8-bit text: the result's characters are the UTF-8 bytes
// read in Windows-1251, so converting it to 8-bit gives the exact bytes.
QString EncodeUtf8String(const QString &text);
QString DecodeUtf8String(const QString &text);
// UTF-8 when the bytes hold a byte above 127 and form valid UTF-8, else
// Windows-1251.
QString DecodeAnsiOrUtf8String(const QByteArray &ansi);
// Report templates hold their SQL texts in the UTF-8 form (the bytes in an
// 8-bit text) and read both that form and the older Windows-1251 texts back.
inline QByteArray Utf8EncodeToAnsiString(const QString &text)
{
    return text.toUtf8();
}
inline QString DecodeUtf8IfValid(const QByteArray &bytes)
{
    return DecodeAnsiOrUtf8String(bytes);
}
bool IsValidUtf8(const char *data, qsizetype size);

// An amount of money in Russian words ("Двадцать один тенге 50 тиын", "Ноль
// тенге " for 0, "07 тиын" for 0,07); empty text for what is not a number, for
// negative amounts and for 10^15 and more.
QString ValueToString(const QString &amount);

// Prepends pad until the text is at least length long (empty text or pad: unchanged).
QString ZeroLPad(const QString &text, const QString &pad, int length);

// 1-based position of sub in text at or after the 1-based offset; 0 when absent.
int AnsiPosEx(const QByteArray &sub, const QByteArray &text, int offset = 1);
int StrPosEx(const QString &sub, const QString &text, int offset = 1);

QVariantList CreateVarArray(int count);

// A number as packets and files carry it, whatever the locale: at most 15
// significant digits, "." as decimal separator, no group separators, fixed
// notation from 0.00001 up to 15 integer digits, otherwise mantissa, "E" and
// the exponent (signed only when negative): 0.1, 123456.75, 1E20, 1.5E-6.
QString FormatFloatGeneral(double value);
// The same text written into buffer, which holds FloatTextSize characters;
// returns its length. For writers that assemble text in a buffer of their own.
constexpr int FloatTextSize = 32;
int FormatFloatGeneral(double value, char *buffer);

} // namespace vorn
