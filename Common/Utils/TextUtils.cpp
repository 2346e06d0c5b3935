/*
 * Compares, searches, replaces and parses texts, as QString and as Windows-1251 bytes, with small
 * helpers for temporary files, hexadecimal digits and encodings. FindText looks for a fitting
 * first character and lets MatchAt check the rest, while ReplaceAll asks MatchAt and IsWholeWord
 * at the positions it reaches. ReplaceAllAnsi folds case beforehand through the code page instead.
 * The keyboard layout and the crypto flag are kept per thread; the other functions keep no state
 * between calls.
 */
#include "TextUtils.h"

#include "CodePage.h"
#include "DataFolder.h"
#include "Log.h"
#include "StringUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace vorn {
namespace {

// Decides where a word ends. Codes above 126, Cyrillic letters among them, are no delimiters, and
// neither are digits, Latin letters or '_', so "ab" is no whole word inside "ab_c".
bool IsDelimiter(char16_t c, bool backquote)
{
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v')
        return true;
    // '_' (95) and '`' (96) lie inside the range 91 to 96 tested below, so both must be decided
    // before it.
    if (c == '_')
        return false;
    if (c == '`')
        return backquote;
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// An occurrence of length n at position passes the whole-word test when each
// side is the edge of the text or a delimiter.
bool IsWholeWord(QStringView text, qsizetype position, qsizetype n)
{
    return (position == 0 || IsDelimiter(text[position - 1].unicode(), false))
           && (position + n >= text.size() || IsDelimiter(text[position + n].unicode(), false));
}

bool IsWholeWord(const QByteArray &text, qsizetype position, qsizetype n)
{
    auto code = [&](qsizetype i) { return char16_t(static_cast<unsigned char>(text[i])); };
    return (position == 0 || IsDelimiter(code(position - 1), true))
           && (position + n >= text.size() || IsDelimiter(code(position + n), true));
}

char UpperAnsi(char c)
{
    // The capital is found in Unicode and brought back to one byte. A '?' for a character that was
    // not '?' is taken to mean that the code page has no such capital, and the byte stays as it
    // was.
    const QChar u = AnsiToUnicode(&c, 1).at(0).toUpper();
    const char back = UnicodeToAnsiChar(u);
    return back == '?' && c != '?' ? c : back;
}

// Changes bytes one for one and keeps the length, so an index into the result fits the original
// text too; ReplaceAllAnsi depends on that.
QByteArray UpperAnsi(const QByteArray &text)
{
    QByteArray upper = text;
    for (char &c : upper)
        c = UpperAnsi(c);
    return upper;
}

// One flag for each thread, not a counter: after nested calls, the first SetInCryptoCall(false)
// already clears it.
thread_local bool InCryptoCall = false;
thread_local QString KeyboardLayout = QStringLiteral("00000409");

} // namespace

QChar FoldCase(QChar c, bool fold)
{
    if (!fold)
        return c;
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 0x0410 && u <= 0x042F))
        return QChar(char16_t(u + 32));
    return c;
}

char FoldCaseAnsi(char c, bool fold)
{
    const auto b = static_cast<unsigned char>(c);
    if (fold && ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF)))
        return static_cast<char>(b + 32);
    return c;
}

QString UpperCaseAscii(QString text)
{
    const auto isLower = [](QChar c) { return c.unicode() >= 'a' && c.unicode() <= 'z'; };
    const QChar *c = text.constData();
    qsizetype first = 0;
    while (first < text.size() && !isLower(c[first]))
        ++first;
    if (first == text.size())
        return text;
    QChar *upper = text.data(); // copies a shared text once
    for (qsizetype i = first; i < text.size(); ++i)
        if (isLower(upper[i]))
            upper[i] = QChar(char16_t(upper[i].unicode() - 32));
    return text;
}

bool MatchAt(QStringView text, QStringView sub, qsizetype position, bool wholeText, bool fold)
{
    if (wholeText && (position != 0 || text.size() != sub.size()))
        return false;
    // Must stand before the pointer is formed, since callers may pass a position near the end. An
    // empty sub passes this test at each position from 0 to text.size().
    if (position < 0 || position + sub.size() > text.size())
        return false;
    const QChar *t = text.data() + position, *s = sub.data();
    if (!fold)
        return std::equal(s, s + sub.size(), t);
    for (qsizetype i = 0; i < sub.size(); ++i)
        if (t[i] != s[i] && FoldCase(t[i]) != FoldCase(s[i]))
            return false;
    return true;
}

bool MatchAtAnsi(const QByteArray &text, const QByteArray &sub, qsizetype position, bool fold)
{
    if (position < 0 || position + sub.size() > text.size())
        return false;
    for (qsizetype i = 0; i < sub.size(); ++i)
        if (FoldCaseAnsi(text[position + i], fold) != FoldCaseAnsi(sub[i], fold))
            return false;
    return true;
}

bool EndsWith(QStringView text, QStringView sub)
{
    return sub.size() <= text.size() && MatchAt(text, sub, text.size() - sub.size(), false, false);
}

bool EndsWithText(QStringView text, QStringView sub)
{
    return sub.size() <= text.size() && MatchAt(text, sub, text.size() - sub.size(), false, true);
}

qsizetype FindText(QStringView text, QStringView sub, qsizetype start, bool fold)
{
    if (start < 0)
        start = 0;
    if (start >= text.size())
        return sub.isEmpty() ? text.size() : -1;
    if (sub.isEmpty())
        return start;
    const QChar first = FoldCase(sub[0], fold);
    for (qsizetype i = start; i + sub.size() <= text.size(); ++i)
        if (FoldCase(text[i], fold) == first && MatchAt(text, sub, i, false, fold))
            return i;
    return -1;
}

QString ReplaceAll(const QString &source, const QString &from, const QString &to, bool ignoreCase,
                   bool wholeWord)
{
    // This search ignores wholeWord, so a text can pass it and still have nothing to replace; the
    // count at the end covers that case.
    if (from.isEmpty() || FindText(source, from, 0, ignoreCase) < 0)
        return source;
    const QStringView text(source);
    auto occursAt = [&](qsizetype i) {
        return MatchAt(text, from, i, false, ignoreCase) && (!wholeWord || IsWholeWord(text, i, from.size()));
    };
    QString result;
    result.reserve(source.size());
    qsizetype count = 0;
    // With from "ab", to "x" and wholeWord, "ab ab_c" becomes "x ab_c": the first match ends at a
    // blank, the second at '_'. Neighbours are read from the source, not from the result.
    for (qsizetype i = 0; i < text.size();) {
        if (occursAt(i)) {
            result += to;
            i += from.size();
            ++count;
        } else {
            result += text[i++];
        }
    }
    return count == 0 ? source : result;
}

QByteArray ReplaceAllAnsi(const QByteArray &source, const QByteArray &from, const QByteArray &to,
                          bool ignoreCase, bool wholeWord)
{
    if (from.isEmpty())
        return source;
    // The search runs on upper-cased copies, while unmatched bytes are taken from source, which
    // keeps their case. MatchAtAnsi is therefore called without folding.
    const QByteArray text = ignoreCase ? UpperAnsi(source) : source;
    const QByteArray key = ignoreCase ? UpperAnsi(from) : from;
    if (!text.contains(key))
        return source;
    QByteArray result;
    result.reserve(source.size());
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (MatchAtAnsi(text, key, i, false) && (!wholeWord || IsWholeWord(source, i, key.size()))) {
            result += to;
            i += key.size();
            ++count;
        } else {
            result += source[i++];
        }
    }
    return count == 0 ? source : result;
}

QStringList SplitText(const QString &text, QChar delimiter)
{
    // "a;b;" gives "a" and "b", but "a;;" gives "a" and an empty piece, as only one empty end is
    // dropped. An empty text gives one empty piece.
    QStringList pieces = text.split(delimiter);
    if (pieces.size() > 1 && pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

int CompareVersions(const QString &a, const QString &b)
{
    const QStringList pa = SplitText(a, '.'), pb = SplitText(b, '.');
    const qsizetype n = std::max(pa.size(), pb.size());
    // Parts are compared as numbers, so 1.10 comes after 1.9. A pair with an empty or non-numeric
    // part decides nothing and the next pair is tried: "1.x.3" against "1.2.4" gives -1 by the
    // third parts.
    for (qsizetype i = 0; i < n; ++i) {
        const QString x = i < pa.size() ? pa[i].trimmed() : QStringLiteral("0");
        const QString y = i < pb.size() ? pb[i].trimmed() : QStringLiteral("0");
        if (x.isEmpty() || y.isEmpty() || x == y)
            continue;
        bool okX = false, okY = false;
        const int vx = x.toInt(&okX), vy = y.toInt(&okY);
        if (!okX || !okY || vx == vy)
            continue;
        return vx < vy ? -1 : 1;
    }
    return 0;
}

TDateTime ParseDateTime(const QString &text)
{
    // Tested before the length, because "SYSDATE" itself has only 7 characters and would otherwise
    // give 0.
    if (text.toUpper().contains(QLatin1String("SYSDATE")))
        return NowDays();
    if (text.size() < 8)
        return 0;
    const qsizetype blank = text.indexOf(' ');
    const QString datePart = blank < 0 ? text : text.left(blank);
    const QString timePart = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    const QStringList d = datePart.split('.');
    if (d.size() != 3)
        return 0;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int day = d[0].toInt(&ok1), month = d[1].toInt(&ok2);
    int year = d[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || d[2].size() > 4 || d[0].size() > 2 || d[1].size() > 2)
        return 0;
    if (d[2].size() <= 2) {
        // Two-digit years fall within 50 years either side of this year.
        const int centuryBase = QDate::currentDate().year() - 50;
        // Integer division drops the last two digits of the base. If this year is 2030, the base
        // is 1980 and the century 1900: "85" becomes 1985, while "12" becomes 1912, lies below the
        // base and moves to 2012.
        year += centuryBase / 100 * 100;
        if (year < centuryBase)
            year += 100;
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList t = timePart.split(':');
        if (t.size() < 2 || t.size() > 3)
            return 0;
        int parts[3] = {0, 0, 0};
        for (qsizetype i = 0; i < t.size(); ++i) {
            bool ok = false;
            parts[i] = t[i].toInt(&ok);
            if (!ok || t[i].size() > 2)
                return 0;
        }
        time = QTime(parts[0], parts[1], parts[2]);
        if (!time.isValid())
            return 0;
    }
    // UTC has no skipped hours, so a time the local clock jumps over still makes a valid
    // date-time.
    return DaysFromDateTime(QDateTime(date, time, Qt::UTC));
}

QString GetCommandLineParam(const QString &name, const QStringList &arguments)
{
    const QByteArray key = UpperAnsi(UnicodeToAnsi("/" + name + ":"));
    for (const QString &argument : arguments) {
        const QByteArray ansi = UnicodeToAnsi(argument);
        // The first argument that fits wins: for the name "MODE", "/mode:fast" gives "fast". Only
        // the head is upper-cased for the test; the value keeps its case.
        if (ansi.size() >= key.size() && UpperAnsi(ansi.left(key.size())) == key)
            return argument.mid(key.size()).left(99);
    }
    return {};
}

QString GetCommandLineParam(const QString &name)
{
    QStringList arguments;
    if (QCoreApplication::instance()) {
        arguments = QCoreApplication::arguments();
    } else {
        // Without an application object the kernel's own list is read, its arguments separated by
        // zero bytes. The empty piece after the last one matches no key, since a key holds at
        // least "/:".
        QFile cmdline(QStringLiteral("/proc/self/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly))
            for (const QByteArray &a : cmdline.readAll().split('\0'))
                arguments << QString::fromLocal8Bit(a);
    }
    return GetCommandLineParam(name, arguments);
}

QString CreateTempFileName(const QString &prefix)
{
    const QString folder = PrivateTempFolder();
    const QString head = (prefix + '_').left(3);
    // Exclusive creation: a name that exists is never handed out twice, and
    // the loop ends after a bounded number of tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + '/' + head
                             + QString::number(QRandomGenerator::system()->generate(), 16).toUpper() + ".tmp";
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes the test for an existing name and the creation one step, so two processes
        // cannot get the same file. The empty file stays on disk to hold the name; nothing here
        // removes it.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a missing folder or refused access would fail
        // each time.
        if (errno != EEXIST)
            break;
    }
    throw std::runtime_error("Cannot create a temporary file in " + folder.toStdString());
}

QString GetRussianLayoutName()
{
    return QStringLiteral("00000419");
}
QString GetEnglishLayoutName()
{
    return QStringLiteral("00000409");
}
void SwitchToRussianLayout()
{
    ActivateKeyboardLayout(GetRussianLayoutName());
}
void SwitchToEnglishLayout()
{
    ActivateKeyboardLayout(GetEnglishLayoutName());
}
QString GetKeyboardLayoutId()
{
    return KeyboardLayout;
}

void ActivateKeyboardLayout(const QString &layoutName)
{
    KeyboardLayout = layoutName;
    WriteLog("ActivateKeyboardLayout", "layout " + layoutName + " requested (not switched on this desktop)",
             llDebug);
}

bool IsInCryptoCall()
{
    return InCryptoCall;
}
void SetInCryptoCall(bool value)
{
    InCryptoCall = value;
}

QByteArray BytesToHexReversed(const char *bytes, qsizetype count)
{
    static const char Digits[] = "0123456789ABCDEF";
    QByteArray hex;
    hex.reserve(count * 2);
    for (qsizetype i = count - 1; i >= 0; --i) {
        // The cast keeps bytes from 128 up positive, as a negative value would index outside
        // Digits. Bytes 01 AB give "AB01".
        const auto b = static_cast<unsigned char>(bytes[i]);
        hex += Digits[b >> 4];
        hex += Digits[b & 15];
    }
    return hex;
}

QByteArray UnicodeToUtf8String(const QString &text)
{
    return text.toUtf8();
}
QString Utf8ToUnicodeString(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8);
}
QByteArray Utf8ToAnsiString(const QByteArray &utf8)
{
    return UnicodeToAnsi(QString::fromUtf8(utf8));
}

QString EncodeBase64(const QString &text, bool unicode, QIODevice *stream)
{
    return EncodeBase64String(text, unicode, stream);
}

QString DecodeBase64(const QString &text, bool unicode, QIODevice *stream)
{
    return DecodeBase64String(text, unicode, stream);
}

} // namespace vorn
