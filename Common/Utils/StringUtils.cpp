/*
 * Converts text and numbers between in-memory and wire forms: Base64, UTF-8 carried in 8-bit
 * texts, amounts in words, and locale-free floating-point text. The Base64 QString functions turn
 * their input into bytes and go through the byte functions, which size a buffer by the header's
 * bounds, let a raw pointer routine fill it and cut it to the length really produced. The amount
 * code splits a number into groups of three digits and joins words from constant tables. The
 * functions share no mutable state, so no order of calls matters.
 */
#include "StringUtils.h"

#include "CodePage.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16LE texts are taken from QString's own storage");

namespace vorn {
namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its six-bit value, or to -1 outside the alphabet. The entries are signed so
// that the decoder can test for a stranger by sign alone.
struct TDecodeTable {
    std::array<signed char, 256> Value{};
    constexpr TDecodeTable()
    {
        for (auto &v : Value)
            v = -1;
        for (int i = 0; i < 64; ++i)
            Value[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr TDecodeTable DecodeTable;

// Copies two bytes for each UTF-16 unit, with no byte order mark and no terminator.
QByteArray Utf16Bytes(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The halved size drops an odd last byte, so 5 bytes give 2 characters.
QString FromUtf16Bytes(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

} // namespace

// The column counter breaks a line the moment it fills, so the text has a line end after its last
// line only when that line is full. 57 bytes make 19 groups, 76 characters and a CR LF: 78 bytes,
// the same as Base64LinesSize(57).
char *EncodeBase64LinesTo(const char *data, qsizetype size, char *out)
{
    char *o = out;
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    int column = 0;
    auto put = [&](char c) {
        *o++ = c;
        if (++column == 76) {
            *o++ = '\r';
            *o++ = '\n';
            column = 0;
        }
    };
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(Alphabet[(v >> 6) & 63]);
        put(Alphabet[v & 63]);
    }
    // One or two bytes are left. Missing bytes count as zero bits and their characters become "=":
    // the single byte 0x41 gives 16 and 16, hence "QQ==".
    if (i < size) {
        const unsigned v = in[i] << 16 | (i + 1 < size ? in[i + 1] << 8 : 0);
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(i + 1 < size ? Alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return o;
}

// Grows out once to the exact final size and encodes behind the existing content. The data must
// not lie inside out, because resize may move that storage.
void AppendBase64Lines(QByteArray &out, const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    const qsizetype start = out.size();
    out.resize(start + Base64LinesSize(size));
    out.resize(EncodeBase64LinesTo(data, size, out.data() + start) - out.constData());
}

QByteArray EncodeBase64Bytes(const char *data, qsizetype size)
{
    QByteArray out;
    AppendBase64Lines(out, data, size);
    return out;
}

// Collects six bits per character and writes three bytes for every four. The caller must provide
// the whole Base64DecodedBound(size), which leaves room for a partial last group.
qsizetype DecodeBase64To(const char *data, qsizetype size, char *out)
{
    char *o = out;
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = in + size;
    const auto &value = DecodeTable.Value;
    unsigned bits = 0;
    int count = 0;
    while (in < end) {
        // Whole groups of four alphabet characters, the bulk of a value, go
        // in one step; a line break or padding falls to the loop below.
        if (count == 0) {
            // Runs only while no group is half collected; otherwise the characters would be split
            // at the wrong places.
            for (; end - in >= 4; in += 4, o += 3) {
                const int a = value[in[0]], b = value[in[1]], c = value[in[2]], d = value[in[3]];
                // A -1 has all bits set, so the OR is negative as soon as one of the four is
                // outside the alphabet. Nothing has been consumed then, and the slow path takes
                // the same characters again.
                if ((a | b | c | d) < 0)
                    break;
                const unsigned group = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
                o[0] = char(group >> 16);
                o[1] = char(group >> 8);
                o[2] = char(group);
            }
            if (in == end)
                break;
        }
        // Takes one character at a time until a group is complete again, then the outer loop
        // returns to the fast path. Skipped characters, "=" among them, leave the collected bits
        // untouched.
        const int v = value[*in++];
        if (v < 0)
            continue;
        bits = bits << 6 | unsigned(v);
        if (++count == 4) {
            *o++ = char(bits >> 16);
            *o++ = char(bits >> 8);
            *o++ = char(bits);
            bits = 0;
            count = 0;
        }
    }
    // Leftover characters give the bytes they complete; bits short of a byte
    // are padding.
    if (count == 2) {
        *o++ = char(bits >> 4);
    } else if (count == 3) {
        *o++ = char(bits >> 10);
        *o++ = char(bits >> 2);
    }
    // A single leftover character holds only six bits, so it adds no byte.
    return o - out;
}

QByteArray DecodeBase64Bytes(const char *data, qsizetype size)
{
    QByteArray out(Base64DecodedBound(size), Qt::Uninitialized);
    out.resize(DecodeBase64To(data, size, out.data()));
    return out;
}

// When a stream is given, both text and unicode are ignored.
QString EncodeBase64String(const QString &text, bool unicode, QIODevice *stream)
{
    QByteArray bytes;
    if (stream)
        bytes = stream->readAll();
    else
        bytes = unicode ? Utf16Bytes(text) : UnicodeToAnsi(text);
    return QString::fromLatin1(EncodeBase64Bytes(bytes));
}

QString DecodeBase64String(const QString &text, bool unicode, QIODevice *stream)
{
    // The whole value is decoded in memory before the first byte goes to the stream.
    const QByteArray bytes = DecodeBase64Bytes(UnicodeToAnsi(text));
    if (stream) {
        stream->write(bytes);
        return {};
    }
    return unicode ? FromUtf16Bytes(bytes) : AnsiToUnicode(bytes);
}

QString EncodeUtf8String(const QString &text)
{
    return AnsiToUnicode(text.toUtf8());
}

// Undoes EncodeUtf8String: the 8-bit conversion brings back the UTF-8 bytes, which are then
// decoded properly.
QString DecodeUtf8String(const QString &text)
{
    return QString::fromUtf8(UnicodeToAnsi(text));
}

bool IsValidUtf8(const char *data, qsizetype size)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it
    // and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object that converts only when it is assigned to a string. Without
    // this variable hasError() would have nothing to report.
    const QString decoded = decoder.decode(QByteArrayView(data, size));
    return !decoder.hasError();
}

QString DecodeAnsiOrUtf8String(const QByteArray &ansi)
{
    // Pure ASCII reads the same in both encodings, so the validity check is spent only on texts
    // with a high byte.
    bool high = false;
    for (char c : ansi)
        if (static_cast<unsigned char>(c) > 127) {
            high = true;
            break;
        }
    if (high && IsValidUtf8(ansi.constData(), ansi.size()))
        return QString::fromUtf8(ansi);
    return AnsiToUnicode(ansi);
}

namespace {

// Indexed by the number itself, 0 to 19. Words in these tables carry their own trailing space, so
// an empty entry leaves no double space when they are joined.
const char *const Units[] = {"",
                             "один ",
                             "два ",
                             "три ",
                             "четыре ",
                             "пять ",
                             "шесть ",
                             "семь ",
                             "восемь ",
                             "девять ",
                             "десять ",
                             "одиннадцать ",
                             "двенадцать ",
                             "тринадцать ",
                             "четырнадцать ",
                             "пятнадцать ",
                             "шестнадцать ",
                             "семнадцать ",
                             "восемнадцать ",
                             "девятнадцать "};
// Only 1 and 2 differ by gender; GroupText does not index this table with anything else.
const char *const FeminineUnits[] = {"", "одна ", "две "};
// Entries 0 and 1 are empty because numbers below 20 come whole from Units.
const char *const Tens[] = {"",
                            "",
                            "двадцать ",
                            "тридцать ",
                            "сорок ",
                            "пятьдесят ",
                            "шестьдесят ",
                            "семьдесят ",
                            "восемьдесят ",
                            "девяносто "};
const char *const Hundreds[] = {"",         "сто ",      "двести ",  "триста ",    "четыреста ",
                                "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};

struct TGroupWords {
    const char *Forms[3]; // for 1; for 2 to 4; for 0 and 5 and more
    bool Masculine;
};
// The index is the power of 1000. Five entries cover amounts below 10^15, the limit ValueToString
// enforces.
const TGroupWords Groups[] = {
    {{"тенге ", "тенге ", "тенге "}, true},
    {{"тысяча ", "тысячи ", "тысяч "}, false},
    {{"миллион ", "миллиона ", "миллионов "}, true},
    {{"миллиард ", "миллиарда ", "миллиардов "}, true},
    {{"триллион ", "триллиона ", "триллионов "}, true},
};

// Expects value from 0 to 999. For 121 in group 1 the rest is 21, so tens is 2 and units is 1:
// "сто двадцать одна тысяча ". For 11 the rest stays whole, units is 11 and the third form is
// chosen: "одиннадцать тысяч ".
QString GroupText(int value, int group)
{
    const int hundreds = value / 100, rest = value % 100;
    const int units = rest < 20 ? rest : rest % 10;
    const int tens = rest < 20 ? 0 : rest / 10;
    const int form = units == 1 ? 0 : (units >= 2 && units <= 4 ? 1 : 2);
    const TGroupWords &words = Groups[group];
    const char *unitWord =
        !words.Masculine && (units == 1 || units == 2) ? FeminineUnits[units] : Units[units];
    return QString::fromUtf8(Hundreds[hundreds]) + QString::fromUtf8(Tens[tens]) + QString::fromUtf8(unitWord)
           + QString::fromUtf8(words.Forms[form]);
}

} // namespace

QString ValueToString(const QString &amount)
{
    QString text = amount.trimmed();
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return {};
    // A separator selects the path through double and also makes the tiyn part appear, even when
    // it is 00.
    const bool hasFraction = text.contains(',') || text.contains('.');
    qint64 whole = 0;
    int tiyn = 0;
    bool ok = false;
    if (!hasFraction) {
        whole = text.toLongLong(&ok);
    } else {
        text.replace(',', '.');
        // Adding half a tiyn turns the truncation below into rounding, with the carry included:
        // "1,999" becomes 2.004, so 2 tenge and 00 tiyn.
        const double v = text.toDouble(&ok) + 0.005;
        if (ok && !std::isfinite(v))
            ok = false;
        if (ok && v < 1e15) {
            whole = qint64(std::trunc(v));
            tiyn = int(std::trunc((v - std::trunc(v)) * 100));
        } else if (ok) {
            return {};
        }
    }
    if (!ok || whole < 0)
        return {};
    // Keeps the group index below within the five entries of Groups.
    if (whole >= 1000000000000000LL)
        return {};

    QString result;
    if (whole == 0 && !hasFraction) {
        // Zero has words too, so a printed form never shows an empty amount;
        // an amount of tiyn alone is shown by its tiyn.
        result = QString::fromUtf8("ноль ") + QString::fromUtf8(Groups[0].Forms[2]);
    }
    // Takes groups from the lowest up and puts each in front of the text. Empty groups are left
    // out except the lowest, which names the currency: 1000000 gives "один миллион тенге ".
    for (int group = 0; whole > 0; ++group) {
        const int value = int(whole % 1000);
        whole /= 1000;
        if (value != 0 || group == 0)
            result.prepend(GroupText(value, group));
    }
    if (hasFraction)
        result += QString::asprintf("%.2d ", tiyn) + QString::fromUtf8("тиын");
    // An amount of tiyn alone starts with a digit, which toUpper leaves as it is.
    if (!result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

QString ZeroLPad(const QString &text, const QString &pad, int length)
{
    // An empty pad would never lengthen the text, and the loop below would not end.
    if (text.isEmpty() || pad.isEmpty())
        return text;
    QString result = text;
    // The pad goes in whole, so a longer one can overshoot: "5" padded with "ab" to 4 becomes
    // "abab5".
    while (result.size() < length)
        result.prepend(pad);
    return result;
}

int AnsiPosEx(const QByteArray &sub, const QByteArray &text, int offset)
{
    // Offsets below 1 are refused here because indexOf counts a negative start from the end of the
    // text.
    if (offset < 1 || sub.isEmpty())
        return 0;
    const qsizetype at = text.indexOf(sub, offset - 1);
    return at < 0 ? 0 : int(at + 1);
}

// Works like AnsiPosEx, but positions count UTF-16 units instead of bytes.
int StrPosEx(const QString &sub, const QString &text, int offset)
{
    if (offset < 1 || sub.isEmpty())
        return 0;
    const qsizetype at = text.indexOf(sub, offset - 1);
    return at < 0 ? 0 : int(at + 1);
}

// Lets to_chars round to 15 digits in scientific form, then takes digits and exponent apart and
// lays them out anew. The result has no terminating zero; only the returned length marks its end.
int FormatFloatGeneral(double value, char *buffer)
{
    const auto put = [buffer](std::string_view text) {
        std::memcpy(buffer, text.data(), text.size());
        return int(text.size());
    };
    if (std::isnan(value))
        return put("NAN");
    if (std::isinf(value))
        return put(value < 0 ? "-INF" : "INF");
    // Negative zero compares equal too, so it loses its sign here.
    if (value == 0)
        return put("0");
    char scientific[FloatTextSize];
    const char *const end =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific, 14)
            .ptr;
    // scientific: [-]d.ddddddddddddddde[+-]xx
    const char *p = scientific;
    char *out = buffer;
    if (*p == '-')
        *out++ = *p++;
    char digits[15];
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    ++p; // past the 'e'
    // from_chars accepts a minus but not a plus.
    if (*p == '+')
        ++p;
    int exponent = 0;
    std::from_chars(p, end, exponent);
    // Trailing zeros go, but one digit always stays.
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const auto copy = [&out](const char *from, int n) {
        std::memcpy(out, from, std::size_t(n));
        out += n;
    };
    // Exponent 14 still means 15 integer digits, and -5 is 0.00001; beyond these the fixed form
    // ends.
    if (exponent >= 15 || exponent < -5) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            copy(digits + 1, count - 1);
        }
        *out++ = 'E';
        out = std::to_chars(out, buffer + FloatTextSize, exponent).ptr;
    } else if (exponent >= 0) {
        // No fraction is left, so zeros fill up to the units place: 1200 has digits "12" and
        // exponent 3, and gets two zeros.
        if (count <= exponent + 1) {
            copy(digits, count);
            out = std::fill_n(out, exponent + 1 - count, '0');
        } else {
            // The point goes after exponent + 1 digits: 123456.75 has exponent 5, so six digits
            // stand before it.
            copy(digits, exponent + 1);
            *out++ = '.';
            copy(digits + exponent + 1, count - exponent - 1);
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        // 0.00012 has exponent -4, so three zeros precede "12".
        out = std::fill_n(out, -exponent - 1, '0');
        copy(digits, count);
    }
    return int(out - buffer);
}

QString FormatFloatGeneral(double value)
{
    char buffer[FloatTextSize];
    return QString::fromLatin1(buffer, FormatFloatGeneral(value, buffer));
}

// The elements start as invalid QVariants, so each index below count can be assigned directly.
QVariantList CreateVarArray(int count)
{
    QVariantList list;
    list.resize(count);
    return list;
}

} // namespace vorn
