/*
 * Converts between Windows-1251 bytes and UTF-16 by table lookup, one byte for one code unit.
 * Values below 0x80 pass unchanged; the others go through HighHalf, and the reverse table is
 * filled from that same array, so the two directions agree. The overloads all end in
 * AnsiToUnicodeTo or UnicodeToAnsiChar.
 */
#include "CodePage.h"

#include <array>

namespace vorn {
namespace {

// Unicode of the Windows-1251 bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Zero in Bytes means "no such character"; it cannot clash with a real entry, as those run from
// 0x80 to 0xFF.
struct TReverseTable {
    // Unicode -> byte for the characters of the high half (all below U+2200).
    std::array<unsigned char, 0x2200> Bytes{};
    TReverseTable()
    {
        for (int i = 0; i < 128; ++i)
            if (HighHalf[i] < Bytes.size())
                Bytes[HighHalf[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const TReverseTable &Reverse()
{
    // Built on the first call, once even with several threads, and only read afterwards.
    static const TReverseTable table;
    return table;
}

} // namespace

void AnsiToUnicodeTo(const char *data, qsizetype size, char16_t *out)
{
    for (qsizetype i = 0; i < size; ++i) {
        // A plain char may be signed, and a negative value would pass the test below and miss the
        // table.
        const auto b = static_cast<unsigned char>(data[i]);
        out[i] = b < 0x80 ? char16_t(b) : HighHalf[b - 0x80];
    }
}

QString AnsiToUnicode(const char *data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    AnsiToUnicodeTo(data, size, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QString AnsiToUnicode(const QByteArray &ansi)
{
    return AnsiToUnicode(ansi.constData(), ansi.size());
}

char UnicodeToAnsiChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return static_cast<char>(u);
    // The size test must come first, as it guards the index. U+0410 gives 0xC0; each half of a
    // surrogate pair lies past the table and becomes its own '?'.
    if (u < Reverse().Bytes.size() && Reverse().Bytes[u])
        return static_cast<char>(Reverse().Bytes[u]);
    return '?';
}

QByteArray UnicodeToAnsi(const QString &text)
{
    // The explicit view selects the other overload; passing text itself would recurse.
    return UnicodeToAnsi(QStringView(text));
}

QByteArray UnicodeToAnsi(QStringView text)
{
    QByteArray ansi(text.size(), Qt::Uninitialized);
    char *out = ansi.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = UnicodeToAnsiChar(text[i]);
    return ansi;
}

} // namespace vorn
