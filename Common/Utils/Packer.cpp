#include "Packer.h"

#include "CodePage.h"
#include "CompressUtils.h"
#include "Log.h"
#include "RadixSort.h"
#include "StringUtils.h"
#include "TextUtils.h"
#include "XmlNodeText.h"

#include <QHashFunctions>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <utility>

namespace vorn {
namespace {

std::atomic<std::uint32_t (*)()> TickSource{nullptr};

std::uint32_t Tick()
{
    if (const auto tick = TickSource.load())
        return tick();
    // Read by every lookup while parameters are being added: the coarse clock
    // costs a fraction of the precise one, and its steps of a few
    // milliseconds are finer than the system tick the 30 ms rule counts in.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::uint32_t(now.tv_sec * 1000ULL + now.tv_nsec / 1000000);
}

constexpr qsizetype CompressAbove = 512;
const QString ProcessingError = QString::fromUtf8("Ошибка обработки пакета - ");

// Characters that a well-formed XML text cannot carry, or that its parser
// turns into others (CR becomes LF).
bool IsXmlHostile(char16_t c)
{
    return c < 0x20 && c != '\t' && c != '\n';
}

bool HasXmlHostile(QStringView text)
{
    for (QChar c : text)
        if (IsXmlHostile(c.unicode()) || c.isSurrogate())
            return true;
    return false;
}

bool HasXmlHostile(const QByteArray &bytes)
{
    for (char c : bytes)
        if (IsXmlHostile(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// A CDATA section written from this escaped text reads back whole: it holds no
// section end and does not end in "]" (which would join the closing "]]>").
bool IsSafeCData(const QByteArray &escaped)
{
    return !escaped.contains("]]>") && !escaped.endsWith(']');
}

bool IsCodePageText(QStringView text)
{
    for (QChar c : text)
        if (UnicodeToAnsiChar(c) == '?' && c != QLatin1Char('?'))
            return false;
    return true;
}

// Type and name go into single-quoted attributes: nothing in them may end
// the attribute or start markup, and the parser would turn white space into
// spaces.
const char *AttributeReference(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    case '\t':
        return "&#9;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

// Element text keeps quotes, tabs and line feeds; a CR would become LF.
const char *TextReference(char c)
{
    return c == '&' || c == '<' || c == '>' || c == '\r' ? AttributeReference(c) : nullptr;
}

// Every character either table replaces is below '@', so one test of a mask
// passes over letters and digits.
constexpr std::uint64_t MayNeedReference = 1ULL << '&' | 1ULL << '<' | 1ULL << '>' | 1ULL << '\''
                                           | 1ULL << '"' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\r';
constexpr qsizetype LongestReference = 6; // "&apos;"

char AnsiChar(QChar c)
{
    return c.unicode() < 0x80 ? char(c.unicode()) : UnicodeToAnsiChar(c);
}

template <std::size_t N> char *Put(char *cursor, const char (&literal)[N])
{
    std::memcpy(cursor, literal, N - 1);
    return cursor + N - 1;
}

char *Put(char *cursor, QByteArrayView bytes)
{
    return std::copy_n(bytes.data(), bytes.size(), cursor);
}

// The byte, or its reference when the table has one.
template <const char *(*Reference)(char)> char *PutEscaped(char *cursor, char a)
{
    const char *reference =
        std::uint8_t(a) < 64 && (MayNeedReference >> std::uint8_t(a) & 1) ? Reference(a) : nullptr;
    if (reference)
        return Put(cursor, QByteArrayView(reference));
    *cursor = a;
    return cursor + 1;
}

// A flag attribute that is not written as 0 or 1, read as a whole number.
bool ReadFlagNumber(const char *name, const char *value)
{
    bool ok = false;
    const int number = QByteArray(value).trimmed().toInt(&ok);
    if (!ok)
        throw EPackerError(std::string("Attribute ") + name + " is not a whole number: " + value);
    return number == 1;
}

// A flag attribute, read as a whole number; set when it is 1. In line: most
// parameters have none, and those that have one write it as 0 or 1.
inline bool ReadFlag(const char *name, const char *value)
{
    if (!value)
        return false;
    if (value[0] && !value[1] && (value[0] == '0' || value[0] == '1'))
        return value[0] == '1';
    return ReadFlagNumber(name, value);
}

// The text is the literal, its closing zero included, compared in line a
// byte at a time, no byte read past the text's first difference: attribute
// names and type names are a few bytes.
template <std::size_t N, std::size_t... I>
Q_ALWAYS_INLINE bool IsTextAt(const char *text, const char (&literal)[N], std::index_sequence<I...>)
{
    return ((text[I] == literal[I]) && ...);
}

template <std::size_t N> Q_ALWAYS_INLINE bool IsText(const char *text, const char (&literal)[N])
{
    return IsTextAt(text, literal, std::make_index_sequence<N>());
}

bool IsBlank(const char *text)
{
    for (; *text; ++text)
        if (!std::strchr(" \t\n\v\f\r", *text))
            return false;
    return true;
}

// The type code of a "Type" text: its letter case does not count.
int TypeFromAnsi(const char *text)
{
    // The spellings packets are written in, compared as they are first.
    switch (text[0]) {
    case 'S':
        if (IsText(text, "String"))
            return ptString;
        break;
    case 'I':
        if (IsText(text, "Integer"))
            return ptInteger;
        break;
    case 'D':
        if (IsText(text, "Double"))
            return ptDouble;
        if (IsText(text, "DateTime"))
            return ptDateTime;
        break;
    default:
        break;
    }
    const auto is = [text](const char *upper) {
        const char *c = text;
        for (; *upper; ++c, ++upper)
            if ((*c >= 'a' && *c <= 'z' ? char(*c - 32) : *c) != *upper)
                return false;
        return *c == 0;
    };
    switch (text[0] & ~0x20) { // the first letter picks the one name to compare
    case 'S':
        return is("STRING") ? ptString : ptUnknown;
    case 'I':
        return is("INTEGER") ? ptInteger : ptUnknown;
    case 'D':
        return is("DOUBLE") ? ptDouble : is("DATETIME") ? ptDateTime : ptUnknown;
    default:
        return ptUnknown;
    }
}

// The element's text: straight from the parser's buffer when it is a single
// text node (the usual case), else gathered into storage. Each step into the
// parser's tree is a call into its library, and a small parameter's steps
// cost as much as the rest of its reading: a missing node is not tested
// apart, its type answers null.
QByteArrayView ContentOf(const pugi::xml_node &node, QByteArray &storage)
{
    const pugi::xml_node first = node.first_child();
    const pugi::xml_node_type type = first.type();
    if (type == pugi::node_null)
        return {};
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) && !first.next_sibling())
        return QByteArrayView(first.value());
    storage = GetXmlNodeBytes(node);
    return storage;
}

// Base64 of UTF-16LE decoded straight into the text's own storage.
QString Utf16FromBase64(QByteArrayView base64)
{
    QString text((Base64DecodedBound(base64.size()) + 1) / 2, Qt::Uninitialized);
    const qsizetype bytes =
        DecodeBase64To(base64.data(), base64.size(), reinterpret_cast<char *>(text.data()));
    text.resize(bytes / 2);
    return text;
}

std::string_view TypeText(int type)
{
    switch (type) {
    case ptString:
    case ptBlob:
        return "String";
    case ptInteger:
        return "Integer";
    case ptDouble:
        return "Double";
    case ptDateTime:
        return "DateTime";
    default:
        return "Unknown";
    }
}

// Values of at most this many characters are kept in the packer's text store;
// longer ones keep strings of their own, which callers share without a copy.
constexpr qsizetype ShortValue = 256;
// A tail of at most this many entries is searched without its index.
constexpr qsizetype ShortTail = 8;

const QByteArray NoBytes;

// Word-at-a-time tests over 16-bit lanes (four characters) and bytes.
constexpr std::uint64_t Lanes16(std::uint64_t v)
{
    return v * 0x0001000100010001ULL;
}
constexpr std::uint64_t Lanes8(std::uint64_t v)
{
    return v * 0x0101010101010101ULL;
}
constexpr bool HasZeroLane16(std::uint64_t x)
{
    return ((x - Lanes16(1)) & ~x & Lanes16(0x8000)) != 0;
}

// Four characters that go into the text as they are in every table: ASCII
// from "(" up, but "<" and ">" (every character either table replaces is one
// of those or below "(").
constexpr bool IsPlainFour(std::uint64_t w)
{
    return !(w & Lanes16(0xFF80)) && ((w + Lanes16(0x80 - '(')) & Lanes16(0x80)) == Lanes16(0x80)
           && !HasZeroLane16(w ^ Lanes16('<')) && !HasZeroLane16(w ^ Lanes16('>'));
}

// The low bytes of four 16-bit lanes.
constexpr std::uint32_t NarrowFour(std::uint64_t w)
{
    return std::uint32_t((w & 0xFF) | (w >> 8 & 0xFF00) | (w >> 16 & 0xFF0000) | (w >> 24 & 0xFF000000));
}

// a-z of four characters to A-Z: a lane below 0x8000 is a lower-case letter
// when adding to it reaches bit 15 from "a" on but not from "{" on.
constexpr std::uint64_t UpperFour(std::uint64_t w)
{
    const std::uint64_t low = w & Lanes16(0x7FFF);
    const std::uint64_t lower =
        (low + Lanes16(0x8000 - 'a')) & ~(low + Lanes16(0x8000 - 'z' - 1)) & ~w & Lanes16(0x8000);
    return w ^ lower >> 10;
}

constexpr bool IsPlainChar(char16_t c)
{
    return c >= '(' && c < 0x80 && c != '<' && c != '>';
}

// The text with a-z upper-cased, copied to out, eight characters at a time;
// true when every character is plain.
bool CopyUpper(const char16_t *text, qsizetype size, char16_t *out)
{
    bool plain = true;
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight characters at a time. Compared as signed lanes, characters from
    // U+8000 up are below every bound: neither letters nor plain.
    const __m128i belowA = _mm_set1_epi16('a' - 1), aboveZ = _mm_set1_epi16('z' + 1);
    const __m128i belowPlain = _mm_set1_epi16('(' - 1), ascii = _mm_set1_epi16(0x80);
    const __m128i less = _mm_set1_epi16('<'), greater = _mm_set1_epi16('>'), caseBit = _mm_set1_epi16(0x20);
    // Upper-cases w; the two bits of each plain character. Called ahead of
    // what came before in each test of plain, so that it always runs.
    const auto upper = [&](__m128i &w) {
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi16(w, belowA), _mm_cmplt_epi16(w, aboveZ));
        w = _mm_sub_epi16(w, _mm_and_si128(lower, caseBit));
        const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(w, belowPlain), _mm_cmplt_epi16(w, ascii));
        const __m128i angle = _mm_or_si128(_mm_cmpeq_epi16(w, less), _mm_cmpeq_epi16(w, greater));
        return _mm_movemask_epi8(_mm_andnot_si128(angle, inRange));
    };
    for (; i + 8 <= size; i += 8) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        plain = upper(w) == 0xFFFF && plain;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), w);
    }
    if (i < size && size >= 8) {
        // The last characters with those before them, eight in all: the
        // ones done already come out the same again.
        i = size - 8;
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        plain = upper(w) == 0xFFFF && plain;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), w);
        i = size;
    } else if (i + 4 <= size) {
        __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(text + i));
        plain = (upper(w) & 0xFF) == 0xFF && plain;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), w);
        i += 4;
    }
#else
    for (; i + 4 <= size; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, text + i, 8);
        w = UpperFour(w);
        plain = plain && IsPlainFour(w);
        std::memcpy(out + i, &w, 8);
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = text[i] >= 'a' && text[i] <= 'z' ? char16_t(text[i] - 32) : text[i];
        plain = plain && IsPlainChar(c);
        out[i] = c;
    }
    return plain;
}

// The high bit of every byte of x that is 0.
constexpr std::uint64_t ZeroBytes(std::uint64_t x)
{
    return ~(((x & Lanes8(0x7F)) + Lanes8(0x7F)) | x | Lanes8(0x7F));
}

// Four bytes to four 16-bit lanes.
constexpr std::uint64_t WidenFour(std::uint64_t x)
{
    return (x & 0xFF) | (x & 0xFF00) << 8 | (x & 0xFF0000) << 16 | (x & 0xFF000000) << 24;
}

// Eight bytes that go into the text as they are (see IsPlainFour).
constexpr bool IsPlainEight(std::uint64_t w)
{
    return !(w & Lanes8(0x80)) && ((w + Lanes8(0x80 - '(')) & Lanes8(0x80)) == Lanes8(0x80)
           && !ZeroBytes(w ^ Lanes8('<')) && !ZeroBytes(w ^ Lanes8('>'));
}

// Windows-1251 text into UTF-16, eight ASCII bytes at a time; with upper,
// a-z become A-Z. True when every character is plain.
bool AnsiInto(const char *in, qsizetype size, char16_t *out, bool upper = false)
{
    bool plain = true;
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen ASCII bytes at a time, then eight and four, widened to UTF-16.
    // Compared as signed bytes, those from 0x80 up are below every bound.
    const __m128i belowA = _mm_set1_epi8('a' - 1), aboveZ = _mm_set1_epi8('z' + 1);
    const __m128i belowPlain = _mm_set1_epi8('(' - 1), zero = _mm_setzero_si128();
    const __m128i less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>'), caseBit = _mm_set1_epi8(0x20);
    // Upper-cases w where asked; the bit of each plain byte. Called ahead of
    // what came before in each test of plain, so that it always runs.
    const auto prepare = [&](__m128i &w) {
        if (upper) {
            const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(w, belowA), _mm_cmplt_epi8(w, aboveZ));
            w = _mm_sub_epi8(w, _mm_and_si128(lower, caseBit));
        }
        const __m128i angle = _mm_or_si128(_mm_cmpeq_epi8(w, less), _mm_cmpeq_epi8(w, greater));
        return _mm_movemask_epi8(_mm_andnot_si128(angle, _mm_cmpgt_epi8(w, belowPlain)));
    };
    if (size >= 8 && size < 16) {
        // Most names and numbers: their first eight bytes and their last
        // eight, which overlap, in one register; the characters both hold
        // are written twice, the same each time.
        __m128i w = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + size - 8)));
        if (!_mm_movemask_epi8(w)) {
            plain = prepare(w) == 0xFFFF;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(w, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size - 8), _mm_unpackhi_epi8(w, zero));
            return plain;
        }
    }
    for (; i + 16 <= size; i += 16, out += 16) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(w))
            break;
        plain = prepare(w) == 0xFFFF && plain;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(w, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(w, zero));
    }
    if (i + 8 <= size) {
        __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + i));
        if (!_mm_movemask_epi8(w)) {
            plain = (prepare(w) & 0xFF) == 0xFF && plain;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(w, zero));
            i += 8;
            out += 8;
        }
    }
    if (i < size && size >= 8 && size - 8 <= i) {
        // The last bytes with those before them, eight in all, when they are
        // ASCII: the ones done already come out the same again.
        __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + size - 8));
        if (!_mm_movemask_epi8(w)) {
            plain = (prepare(w) & 0xFF) == 0xFF && plain;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out - (i - (size - 8))), _mm_unpacklo_epi8(w, zero));
            out += size - i;
            i = size;
        }
    }
    if (i + 4 <= size) {
        std::int32_t bytes;
        std::memcpy(&bytes, in + i, 4);
        __m128i w = _mm_cvtsi32_si128(bytes);
        if (!_mm_movemask_epi8(w)) {
            plain = (prepare(w) & 0xF) == 0xF && plain;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(w, zero));
            i += 4;
            out += 4;
        }
    }
#else
    // Eight bytes, and then four (the other four taken as "A"), at a time.
    const auto chunk = [&](std::uint64_t w, int bytes) {
        if (upper)
            w ^= ((w + Lanes8(0x80 - 'a')) & ~(w + Lanes8(0x80 - 'z' - 1)) & Lanes8(0x80)) >> 2;
        plain = plain && IsPlainEight(w);
        const std::uint64_t low = WidenFour(w & 0xFFFFFFFF);
        std::memcpy(out, &low, 8);
        if (bytes == 8) {
            const std::uint64_t high = WidenFour(w >> 32);
            std::memcpy(out + 4, &high, 8);
        }
    };
    for (; i + 8 <= size; i += 8, out += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        if (w & Lanes8(0x80))
            break;
        chunk(w, 8);
    }
    if (i + 4 <= size) {
        std::uint32_t w;
        std::memcpy(&w, in + i, 4);
        if (!(w & 0x80808080u)) {
            chunk(w | Lanes8('A') << 32, 4);
            i += 4;
            out += 4;
        }
    }
#endif
    for (; i < size; ++i, ++out) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            *out = upper && b >= 'a' && b <= 'z' ? char16_t(b - 32) : char16_t(b);
            plain = plain && IsPlainChar(b);
        } else {
            AnsiToUnicodeTo(in + i, 1, out);
            plain = false;
        }
    }
    return plain;
}

// Bytes that go into the text as they are, eight at a time.
bool IsPlainBytes(QByteArrayView bytes)
{
    const char *in = bytes.data();
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        if (!IsPlainEight(w))
            return false;
    }
    for (; i < bytes.size(); ++i)
        if (!IsPlainChar(static_cast<unsigned char>(in[i])))
            return false;
    return true;
}

// Plain text in Windows-1251, four characters at a time.
char *PutPlain(char *cursor, QStringView text)
{
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        const std::uint32_t bytes = NarrowFour(w);
        std::memcpy(cursor + i, &bytes, 4);
    }
    for (; i < size; ++i)
        cursor[i] = char(in[i]);
    return cursor + size;
}

// A name upper-cased for a lookup, on the stack when it is short.
class TUpperName {
public:
    explicit TUpperName(const QString &name) : FText(name.size())
    {
        CopyUpper(reinterpret_cast<const char16_t *>(name.constData()), name.size(), FText.data());
    }
    QStringView View() const { return QStringView(FText.data(), FText.size()); }

private:
    QVarLengthArray<char16_t, 64> FText;
};

// How many code units a and b share from their start. In line: every
// comparison of a lookup's halving passes through it.
Q_ALWAYS_INLINE qsizetype SharedPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16(), *pb = b.utf16();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t x, y;
        std::memcpy(&x, pa + i, 8);
        std::memcpy(&y, pb + i, 8);
        if (x != y)
            return i + std::countr_zero(x ^ y) / 16;
    }
    while (i < n && pa[i] == pb[i])
        ++i;
    return i;
}

// The order of a and b, which share their first shared code units.
int CompareFrom(QStringView a, QStringView b, qsizetype shared)
{
    if (shared < a.size() && shared < b.size())
        return a[shared] < b[shared] ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Names compare by their UTF-16 code units: they are upper-cased before they
// are kept and before every lookup, so this is the order of the comparison
// that folds a-z, without folding each character. In line: the halving of
// every lookup compares through it.
Q_ALWAYS_INLINE int CompareNames(QStringView a, QStringView b)
{
    return CompareFrom(a, b, SharedPrefix(a, b));
}

// Most names of a packet share a prefix ("PARAMETER_", "TABLE1."): the four
// characters after it, packed into an integer, order most of them, so that a
// sort passes over integers, and only names of equal keys compare as texts.
// A name that ends early is padded with zeros.
std::uint64_t NameKey(QStringView name, qsizetype shared)
{
    std::uint64_t key = 0;
    if (name.size() - shared >= 4) {
        // The four characters at once, the first of them into the high lane.
        std::uint64_t w;
        std::memcpy(&w, name.utf16() + shared, sizeof w);
        w = __builtin_bswap64(w);
        return (w >> 8 & Lanes16(0xFF)) | (w & Lanes16(0xFF)) << 8;
    }
    for (qsizetype k = shared; k < shared + 4; ++k)
        key = key << 16 | (k < name.size() ? name[k].unicode() : 0u);
    return key;
}

// 32 bits of the name's hash with the process's seed, never 0 (which marks a
// hash not yet taken). Names are short: four code units at a time through a
// multiply and a fold, where Qt's string hash (SipHash on processors without
// its AES path) took a fifth of the time of adding small values.
std::uint32_t NameHash(QStringView name)
{
    static const std::uint64_t seed = std::uint64_t(QHashSeed::globalSeed()) * 0x9E3779B97F4A7C15ULL + 1;
    constexpr std::uint64_t Multiplier = 0xFF51AFD7ED558CCDULL;
    // Each step is a bijection of the state, so names of one length that
    // differ in one chunk never meet; the last step spreads the high bits.
    const auto mix = [](std::uint64_t h, std::uint64_t chunk) { return (h ^ chunk) * Multiplier; };
    std::uint64_t hash = seed ^ std::uint64_t(name.size());
    const char16_t *units = name.utf16();
    qsizetype left = name.size();
    for (; left >= 4; left -= 4, units += 4) {
        std::uint64_t chunk;
        std::memcpy(&chunk, units, sizeof chunk);
        hash = mix(hash, chunk);
    }
    if (left > 0) {
        // The last code units zero-extended: taken with those before them
        // in one load and shifted down when the name is long enough, which
        // spares a copy of a variable length.
        std::uint64_t chunk = 0;
        if (name.size() >= 4) {
            std::memcpy(&chunk, units + left - 4, sizeof chunk);
            chunk >>= 16 * (4 - left);
        } else {
            std::memcpy(&chunk, units, size_t(left) * sizeof(char16_t));
        }
        hash = mix(hash, chunk);
    }
    hash = (hash ^ hash >> 33) * 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 29;
    const auto folded = std::uint32_t(hash ^ hash >> 32);
    return folded ? folded : 1;
}

// The start tag up to the name, for each type, copied whole from a slot of
// fixed size and then cut to its length.
struct TStartTag {
    char Text[40] = {};
    qsizetype Size = 0;
    constexpr TStartTag(std::string_view text) : Size(qsizetype(text.size()))
    {
        std::copy(text.begin(), text.end(), Text);
    }
};
constexpr TStartTag StartTags[] = {
    {"<Parameter Type='String' Name='"}, {"<Parameter Type='Integer' Name='"},
    {"<Parameter Type='Double' Name='"}, {"<Parameter Type='DateTime' Name='"},
    {"<Parameter Type='String' Name='"}, {"<Parameter Type='Unknown' Name='"},
};

char *PutStartTag(char *cursor, int type)
{
    const TStartTag &tag = StartTags[type >= 0 && type < ptUnknown ? type : ptUnknown];
    std::memcpy(cursor, tag.Text, sizeof tag.Text);
    return cursor + tag.Size;
}

// Text in Windows-1251, each character that needs it replaced by its
// reference; room for LongestReference bytes a character.
template <const char *(*Reference)(char)> char *PutAnsi(char *cursor, QStringView text)
{
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        std::uint64_t w;
        if (size - i >= 4 && (std::memcpy(&w, in + i, 8), IsPlainFour(w))) {
            const std::uint32_t bytes = NarrowFour(w);
            std::memcpy(cursor, &bytes, 4);
            cursor += 4;
            i += 4;
            continue;
        }
        cursor = PutEscaped<Reference>(cursor, AnsiChar(QChar(in[i++])));
    }
    return cursor;
}

// Bytes, each that needs it replaced by its reference; room for
// LongestReference bytes a byte.
template <const char *(*Reference)(char)> char *PutBytes(char *cursor, QByteArrayView bytes)
{
    for (char a : bytes)
        cursor = PutEscaped<Reference>(cursor, a);
    return cursor;
}

// Room for the text of a parameter in its usual forms, so that the buffer is
// mostly made once.
qsizetype TextSizeEstimate(int type, qsizetype nameSize, qsizetype valueSize, qsizetype dataSize)
{
    constexpr qsizetype Markup = 64;
    switch (type) {
    case ptString:
        return Markup + nameSize + Base64LinesSize(2 * valueSize);
    case ptBlob:
        return Markup + nameSize + Base64LinesSize(std::max(dataSize, valueSize));
    default:
        return Markup + nameSize + valueSize;
    }
}

int IntegerOf(QStringView value)
{
    if (value == QLatin1String("True"))
        return 1;
    if (value == QLatin1String("False"))
        return 0;
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : 0;
}

// "," counts as the decimal separator as well as ".".
double NumberOf(QStringView value)
{
    bool ok = false;
    const double number =
        value.contains(u',') ? value.toString().replace(u',', u'.').toDouble(&ok) : value.toDouble(&ok);
    return ok ? number : 0;
}

} // namespace

QByteArray TPackerParameter::Bytes() const
{
    return Data.isEmpty() ? UnicodeToAnsi(Value) : Data;
}

// The text grows through a cursor into room made ahead: the pieces are a few
// bytes each, and a packet has thousands.
class TPacker::TTextOut {
public:
    explicit TTextOut(qsizetype reserve) : FText(reserve, Qt::Uninitialized), FCursor(FText.data()) {}

    // Room for size more bytes at the cursor; the cursor moves with MoveTo.
    char *Room(qsizetype size)
    {
        const qsizetype used = FCursor - FText.constData();
        if (FText.size() - used < size) {
            FText.resize(std::max(2 * FText.size(), used + size));
            FCursor = FText.data() + used;
        }
        return FCursor;
    }
    void MoveTo(char *cursor) { FCursor = cursor; }
    QByteArray Take()
    {
        FText.truncate(FCursor - FText.constData());
        return std::move(FText);
    }

private:
    QByteArray FText;
    char *FCursor;
};

TPacker::TPacker(QByteArray *packet)
{
    FLoading = true;
    try {
        SetPacket(packet);
    } catch (const std::exception &e) {
        FDeferredError = QString::fromUtf8(e.what());
    }
    FLoading = false;
}

TPacker::~TPacker() = default;

QString TPacker::TypeToName(int type)
{
    const std::string_view text = TypeText(type);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

int TPacker::TypeFromName(const QString &upperName)
{
    if (upperName == QLatin1String("STRING"))
        return ptString;
    if (upperName == QLatin1String("INTEGER"))
        return ptInteger;
    if (upperName == QLatin1String("DOUBLE"))
        return ptDouble;
    if (upperName == QLatin1String("DATETIME"))
        return ptDateTime;
    return ptUnknown;
}

// ---------------------------------------------------------------- the list

Q_ALWAYS_INLINE const QByteArray &TPacker::DataOf(const TEntry &entry) const
{
    return entry.Long >= 0 ? FLong[entry.Long].Data : NoBytes;
}

QStringView TPacker::ValueOf(const TEntry &entry, TScratch &scratch) const
{
    if (entry.ValueIn != ValueInBytes)
        return TextOf(entry);
    scratch.resize(entry.ValueSize);
    AnsiInto(BytesIn(entry).data(), entry.ValueSize, scratch.data());
    return QStringView(scratch.data(), scratch.size());
}

Q_ALWAYS_INLINE qsizetype TPacker::ValueLength(const TEntry &entry) const
{
    return entry.ValueIn == ValueInBytes ? entry.ValueSize : TextOf(entry).size();
}

QString TPacker::ValueText(const TEntry &entry) const
{
    switch (entry.ValueIn) {
    case ValueInText:
        return TextOf(entry).toString();
    case ValueInBytes:
        return AnsiToUnicode(BytesIn(entry).data(), entry.ValueSize);
    default:
        return entry.Long >= 0 ? FLong[entry.Long].Value : QString();
    }
}

QByteArray TPacker::BytesOf(const TEntry &entry) const
{
    const QByteArray &data = DataOf(entry);
    if (!data.isEmpty())
        return data;
    return entry.ValueIn == ValueInBytes ? BytesIn(entry).toByteArray() : UnicodeToAnsi(TextOf(entry));
}

TPackerParameter TPacker::Copy(const TEntry &entry) const
{
    TPackerParameter parameter;
    parameter.Type = entry.Type;
    parameter.Name = NameOf(entry).toString();
    parameter.Value = ValueText(entry);
    parameter.Data = DataOf(entry);
    parameter.Flags = entry.Flags;
    return parameter;
}

TPacker::TLong &TPacker::LongOf(TEntry &entry)
{
    if (entry.Long < 0) {
        if (FFreeLong.empty()) {
            entry.Long = std::int32_t(FLong.size());
            FLong.emplace_back();
        } else {
            entry.Long = FFreeLong.back();
            FFreeLong.pop_back();
        }
    }
    return FLong[entry.Long];
}

// Drops the entry's value, leaving its name.
void TPacker::Release(TEntry &entry)
{
    if (entry.ValueIn != ValueOwn)
        FGarbage += entry.ValueSize;
    entry.ValueIn = ValueOwn;
    entry.ValueSize = 0;
    entry.Marks &= ~PlainValue;
    if (entry.Long >= 0) {
        FLong[entry.Long] = TLong();
        FFreeLong.push_back(entry.Long);
        entry.Long = -1;
    }
}

// Takes the name of the entry at index, the next in list order, into what
// sorting needs to know.
Q_ALWAYS_INLINE void TPacker::Gather(TSorter &sorter, qsizetype index) const
{
    const QStringView name = NameOf(FEntries[index]);
    if (index == 0) {
        sorter.Shared = name.size();
        return;
    }
    // One pass over the name and the one before tells both their order and
    // their shared prefix; the prefix all names share is the least of those.
    const QStringView previous = NameOf(FEntries[index - 1]);
    const qsizetype shared = SharedPrefix(previous, name);
    sorter.Ordered = sorter.Ordered && CompareFrom(previous, name, shared) <= 0;
    sorter.Shared = std::min(sorter.Shared, shared);
}

// Sorts items by key, then takes the entries into a new list in that order:
// each entry is read apart from the others, so the reads overlap. A run of
// entries of one key is ordered by their names as soon as it has been taken.
template <typename T, typename TKeyOf, typename TIndexOf>
void TPacker::SortEntries(std::vector<T> &items, TKeyOf keyOf, TIndexOf indexOf)
{
    RadixSort(items, keyOf);
    const std::size_t count = items.size();
    std::vector<TEntry> sorted(count);
    const auto byName = [&](std::size_t run, std::size_t end) {
        if (end - run > 1)
            std::stable_sort(
                sorted.begin() + qsizetype(run), sorted.begin() + qsizetype(end),
                [&](const TEntry &a, const TEntry &b) { return CompareNames(NameOf(a), NameOf(b)) < 0; });
    };
    std::size_t run = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (keyOf(items[i]) != keyOf(items[run])) {
            byName(run, i);
            run = i;
        }
        sorted[i] = FEntries[std::size_t(indexOf(items[i]))];
    }
    byName(run, count);
    FEntries.swap(sorted);
}

// Sorts every entry by name, keeping equal names in their order.
void TPacker::Sort(TSorter &sorter)
{
    const std::size_t count = FEntries.size();
    if (!sorter.Ordered) {
        // Four characters below 256 make a key of 32 bits, which goes with the
        // entry's number into one word: the sort moves half as much.
        std::vector<std::uint64_t> packed(count <= 0xFFFFFFFFu ? count : 0);
        bool narrow = !packed.empty();
        for (std::size_t i = 0; narrow && i < count; ++i) {
            const std::uint64_t key = NameKey(NameOf(FEntries[i]), sorter.Shared);
            narrow = !(key & Lanes16(0xFF00));
            packed[i] = std::uint64_t(NarrowFour(key)) << 32 | i;
        }
        if (narrow) {
            SortEntries(
                packed, [](std::uint64_t item) { return item >> 32; },
                [](std::uint64_t item) { return item & 0xFFFFFFFF; });
        } else {
            packed = {};
            std::vector<TSortKey> keys(count);
            for (std::size_t i = 0; i < count; ++i)
                keys[i] = {NameKey(NameOf(FEntries[i]), sorter.Shared), qsizetype(i)};
            SortEntries(
                keys, [](const TSortKey &item) { return item.Key; },
                [](const TSortKey &item) { return item.Index; });
        }
    }
    FSortedCount = qsizetype(count);
    ResetTail();
}

void TPacker::Sort()
{
    TSorter sorter;
    for (qsizetype i = 0; i < qsizetype(FEntries.size()); ++i)
        Gather(sorter, i);
    Sort(sorter);
}

void TPacker::ResetTail()
{
    FTailTags.clear();
    FTailEntries.clear();
    FTailIndexed = FSortedCount;
}

namespace {

// Seven bits of a hash, with the high bit set so that no tag is 0 (free).
std::uint8_t TailTag(std::uint32_t hash)
{
    return std::uint8_t(hash >> 25 | 0x80);
}

// Slots past the last home slot, where probes that start near the end go on:
// the index does not wrap around, and grows if a probe would run out.
constexpr std::size_t TailSlack = 64;

} // namespace

// Whether the tail index lacks room for this many entries: probing a group
// of slots at once keeps searches short up to a load of three quarters.
bool TPacker::TailFull(qsizetype entries) const
{
    return FTailTags.empty() || 4 * entries > 3 * qsizetype(FTailTags.size() - TailSlack);
}

// Room in the tail index for this many entries, growing fourfold, so that a
// burst of additions rebuilds it seldom. The index is rebuilt from the
// entries it holds.
void TPacker::GrowTail(qsizetype entries)
{
    std::size_t size = std::max<std::size_t>(64, FTailTags.empty() ? 0 : FTailTags.size() - TailSlack);
    while (4 * entries > 3 * qsizetype(size))
        size *= 4;
    for (;;) {
        FTailTags.assign(size + TailSlack, 0);
        FTailEntries.resize(size + TailSlack);
        // The entries in the index have distinct names: each goes to the
        // first free slot from its home.
        bool placed = true;
        for (qsizetype i = FSortedCount; i < FTailIndexed && placed; ++i)
            if (FEntries[i].Marks & InTail)
                placed = PlaceNew(i);
        if (placed)
            return;
        size *= 2;
    }
}

// The slot of the name in the tail index, or the free slot where it goes, or
// -1 when the probe runs out of slots. Probing reads the tags, a byte a slot,
// eight at a time; an entry is read only for a tag that matches, and only
// slots before the first free one can hold the name.
qsizetype TPacker::TailSlot(QStringView upperName, std::uint32_t hash) const
{
    const std::size_t home = FTailTags.size() - TailSlack;
    const std::uint64_t tag = Lanes8(TailTag(hash));
    for (std::size_t at = hash & (home - 1); at + 8 <= FTailTags.size(); at += 8) {
        std::uint64_t tags;
        std::memcpy(&tags, FTailTags.data() + at, 8);
        const std::uint64_t free = ZeroBytes(tags);
        std::uint64_t match = ZeroBytes(tags ^ tag);
        if (free)
            match &= (free & (~free + 1)) - 1;
        for (; match; match &= match - 1) {
            const std::size_t slot = at + std::countr_zero(match) / 8;
            const TEntry &entry = FEntries[FTailEntries[slot]];
            if (entry.Hash == hash && NameOf(entry) == upperName)
                return qsizetype(slot);
        }
        if (free)
            return qsizetype(at + std::countr_zero(free) / 8);
    }
    return -1;
}

// Puts an entry whose name the index does not hold into the first free slot
// from its home; false when there is none before the end.
bool TPacker::PlaceNew(qsizetype index)
{
    const std::uint32_t hash = FEntries[index].Hash;
    for (std::size_t at = hash & (FTailTags.size() - TailSlack - 1); at + 8 <= FTailTags.size(); at += 8) {
        std::uint64_t tags;
        std::memcpy(&tags, FTailTags.data() + at, 8);
        if (const std::uint64_t free = ZeroBytes(tags)) {
            const std::size_t slot = at + std::countr_zero(free) / 8;
            FTailTags[slot] = TailTag(hash);
            FTailEntries[slot] = std::uint32_t(index);
            return true;
        }
    }
    return false;
}

// Takes the entry into the tail index (the first of equal names stays the one
// found); false when its probe ran out of slots.
bool TPacker::PlaceInTail(qsizetype index)
{
    TEntry &entry = FEntries[index];
    if (!entry.Hash)
        entry.Hash = NameHash(NameOf(entry));
    const qsizetype slot = TailSlot(NameOf(entry), entry.Hash);
    if (slot < 0)
        return false;
    entry.Marks &= ~InTail;
    if (!FTailTags[slot]) {
        FTailTags[slot] = TailTag(entry.Hash);
        FTailEntries[slot] = std::uint32_t(index);
        entry.Marks |= InTail;
    }
    return true;
}

qsizetype TPacker::Search(QStringView upperName, std::uint32_t *hash)
{
    if (!FDeferredError.isEmpty())
        throw EPackerError(FDeferredError.toStdString());
    FFreeSlot = -1;
    // After 30 ms without additions the list is sorted once, so a burst of
    // additions costs no sorting and later lookups halve.
    if (!FSorted && !FEntries.empty() && std::uint32_t(Tick() - FLastUnsortTick) > 30) {
        Sort();
        FSorted = true;
    }
    // Halving over the part sorted at the last sort: the first of equal names.
    qsizetype low = 0, high = FSortedCount - 1;
    bool found = false;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const int c = CompareNames(NameOf(FEntries[middle]), upperName);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            found = found || c == 0;
        }
    }
    if (found)
        return low;
    const qsizetype count = qsizetype(FEntries.size());
    if (count - FSortedCount <= ShortTail) {
        for (qsizetype i = FSortedCount; i < count; ++i)
            if (NameOf(FEntries[i]) == upperName)
                return i;
        return -1;
    }
    // Room for every entry and one more, so that a name added next goes where
    // the search ended.
    const qsizetype tail = count - FSortedCount + 1;
    if (TailFull(tail))
        GrowTail(tail);
    for (; FTailIndexed < count; ++FTailIndexed)
        while (!PlaceInTail(FTailIndexed))
            GrowTail(qsizetype(FTailTags.size()));
    const std::uint32_t h = NameHash(upperName);
    if (hash)
        *hash = h;
    qsizetype slot;
    while ((slot = TailSlot(upperName, h)) < 0)
        GrowTail(qsizetype(FTailTags.size()));
    if (FTailTags[slot])
        return qsizetype(FTailEntries[slot]);
    FFreeSlot = slot;
    return -1;
}

const TPacker::TEntry *TPacker::Find(const QString &name)
{
    const TUpperName upper(name);
    const qsizetype index = Search(upper.View(), nullptr);
    return index < 0 ? nullptr : &FEntries[index];
}

int TPacker::IndexOf(const QString &name)
{
    const TUpperName upper(name);
    return int(Search(upper.View(), nullptr));
}

std::optional<TPackerParameter> TPacker::FindParameter(const QString &name)
{
    if (const TEntry *entry = Find(name))
        return Copy(*entry);
    return std::nullopt;
}

std::optional<TPackerParameter> TPacker::ParameterAt(int index) const
{
    if (index < 0 || index >= Count())
        return std::nullopt;
    return Copy(FEntries[index]);
}

std::vector<TPackerParameter> TPacker::Parameters() const
{
    std::vector<TPackerParameter> parameters;
    parameters.reserve(FEntries.size());
    for (const TEntry &entry : FEntries)
        parameters.push_back(Copy(entry));
    return parameters;
}

void TPacker::Clear()
{
    FEntries.clear();
    FText.Clear();
    FBytes.Clear();
    FGarbage = 0;
    FLong.clear();
    FFreeLong.clear();
    FSortedCount = 0;
    FSorted = false;
    ResetTail();
}

// ---------------------------------------------------------------- adding

void TPacker::Changed()
{
    FModified = true;
    if (AutoUpdate)
        UpdatePacket();
}

// Text left behind by replaced values and removed parameters is dropped once
// it is most of the store.
void TPacker::Compact()
{
    TStore<char16_t> text;
    TStore<char> bytes;
    text.Reserve(FText.Size());
    bytes.Reserve(FBytes.Size());
    const auto move = [](auto &to, const auto &from, std::uint32_t &at, qsizetype size) {
        auto *piece = to.Append(size);
        std::copy_n(from.Data() + at, size, piece);
        at = std::uint32_t(piece - to.Data());
    };
    for (TEntry &entry : FEntries) {
        move(text, FText, entry.NameAt, entry.NameSize);
        if (entry.ValueIn == ValueInText)
            move(text, FText, entry.ValueAt, entry.ValueSize);
        else if (entry.ValueIn == ValueInBytes)
            move(bytes, FBytes, entry.ValueAt, entry.ValueSize);
    }
    std::swap(FText, text);
    std::swap(FBytes, bytes);
    FGarbage = 0;
}

// A new entry at the end of the list. A burst of additions, or a text of
// many parameters, grows the list fourfold, copying less.
TPacker::TEntry &TPacker::AppendEntry()
{
    if (FEntries.size() == FEntries.capacity())
        FEntries.reserve(std::max<std::size_t>(16, 4 * FEntries.size()));
    return FEntries.emplace_back();
}

// The entry of the name, emptied of its value (its place in the list kept),
// or a new one at the end of the list.
TPacker::TEntry &TPacker::EntryFor(const QString &name)
{
    if (!FDeferredError.isEmpty())
        throw EPackerError(FDeferredError.toStdString());
    if (name.size() > std::numeric_limits<std::int32_t>::max())
        throw EPackerError("Parameter name too long");
    if (FGarbage > 4096 && FGarbage > (FText.Size() + FBytes.Size()) / 2)
        Compact();
    // The upper-case name goes to the end of the store, where it stays only
    // for a new entry.
    const qsizetype at = FText.Size();
    char16_t *upper = FText.Append(name.size());
    const bool plain = CopyUpper(reinterpret_cast<const char16_t *>(name.constData()), name.size(), upper);
    std::uint32_t hash = 0;
    const qsizetype index = Search(QStringView(upper, name.size()), &hash);
    if (index >= 0) {
        FText.Truncate(at);
        TEntry &entry = FEntries[index];
        Release(entry);
        return entry;
    }
    if (FSorted) {
        FSorted = false;
        FLastUnsortTick = Tick();
    }
    const qsizetype added = qsizetype(FEntries.size());
    TEntry &entry = AppendEntry();
    entry.NameAt = std::uint32_t(at);
    entry.NameSize = std::int32_t(name.size());
    entry.Hash = hash;
    entry.Marks = plain ? PlainName : 0;
    // The search left the tail index up to date and the slot for the name free.
    if (FFreeSlot >= 0 && FTailIndexed == added) {
        FTailTags[FFreeSlot] = TailTag(hash);
        FTailEntries[FFreeSlot] = std::uint32_t(added);
        entry.Marks |= InTail;
        ++FTailIndexed;
    }
    return entry;
}

void TPacker::StoreText(TEntry &entry, QStringView text)
{
    char16_t *to = FText.Append(text.size());
    std::copy_n(text.utf16(), text.size(), to);
    entry.ValueAt = std::uint32_t(to - FText.Data());
    entry.ValueSize = std::int32_t(text.size());
    entry.ValueIn = ValueInText;
}

void TPacker::StoreBytes(TEntry &entry, const char *bytes, qsizetype size)
{
    char *to = FBytes.Append(size);
    std::copy_n(bytes, size, to);
    entry.ValueAt = std::uint32_t(to - FBytes.Data());
    entry.ValueSize = std::int32_t(size);
    entry.ValueIn = ValueInBytes;
}

// A short value is copied into the store; a long one is shared.
void TPacker::SetValue(TEntry &entry, const QString &value)
{
    if (value.size() > ShortValue)
        LongOf(entry).Value = value;
    else
        StoreText(entry, value);
}

void TPacker::AddParameter(TPackerParameter parameter)
{
    TEntry &entry = EntryFor(parameter.Name);
    entry.Type = parameter.Type;
    entry.Flags = parameter.Flags;
    if (!parameter.Value.isNull() || !parameter.Data.isNull()) {
        TLong &value = LongOf(entry);
        value.Value = std::move(parameter.Value);
        value.Data = std::move(parameter.Data);
    }
    Changed();
}

void TPacker::AddString(const QString &name, const QString &value, int flags)
{
    TEntry &entry = EntryFor(name);
    entry.Type = ptString;
    entry.Flags = std::uint8_t(flags & (pfCData | pfRaw));
    SetValue(entry, value);
    Changed();
}

// Number texts are digits, "-", "." and "E": they go out as they are.
void TPacker::AddNumber(const QString &name, int type, const char *text, qsizetype size)
{
    TEntry &entry = EntryFor(name);
    entry.Type = type;
    entry.Flags = 0;
    StoreBytes(entry, text, size);
    entry.Marks |= PlainValue;
    Changed();
}

void TPacker::AddInteger(const QString &name, int value)
{
    char text[16];
    const char *end = std::to_chars(text, text + sizeof text, value).ptr;
    AddNumber(name, ptInteger, text, end - text);
}

void TPacker::AddDouble(const QString &name, double value)
{
    char text[FloatTextSize];
    AddNumber(name, ptDouble, text, FormatFloatGeneral(value, text));
}

void TPacker::AddDateTime(const QString &name, TDateTime value)
{
    char text[FloatTextSize];
    AddNumber(name, ptDateTime, text,
              value > 0 && std::isfinite(value) ? FormatFloatGeneral(value, text) : 0);
}

// A non-Unicode packer keeps Blob bytes as 8-bit text.
void TPacker::AddBytes(const QString &name, const QByteArray &bytes, int flags)
{
    TEntry &entry = EntryFor(name);
    entry.Type = ptBlob;
    entry.Flags = std::uint8_t(flags);
    if (Unicode)
        LongOf(entry).Data = bytes;
    else
        LongOf(entry).Value = AnsiToUnicode(bytes);
    Changed();
}

void TPacker::AddBlob(const QString &name, const QByteArray &bytes)
{
    AddBytes(name, bytes, 0);
}

void TPacker::AddBlobStream(const QString &name, QIODevice &stream, int flags)
{
    AddBytes(name, stream.readAll(), flags & (pfCData | pfRaw));
}

void TPacker::AddEmpty(const QString &name, int type)
{
    TEntry &entry = EntryFor(name);
    entry.Type = type;
    entry.Flags = 0;
    Changed();
}

// ---------------------------------------------------------------- reading values

QString TPacker::GetString(const QString &name)
{
    const TEntry *entry = Find(name);
    if (!entry)
        return {};
    const QByteArray &data = DataOf(*entry);
    return ValueLength(*entry) == 0 && !data.isEmpty() ? AnsiToUnicode(data) : ValueText(*entry);
}

int TPacker::GetInteger(const QString &name)
{
    const TEntry *entry = Find(name);
    TScratch scratch;
    return entry ? IntegerOf(ValueOf(*entry, scratch)) : 0;
}

double TPacker::GetDouble(const QString &name)
{
    const TEntry *entry = Find(name);
    if (!entry)
        return 0;
    TScratch scratch;
    const QStringView value = ValueOf(*entry, scratch);
    if (value == QLatin1String("True"))
        return 1;
    if (value == QLatin1String("False"))
        return 0;
    return NumberOf(value);
}

TDateTime TPacker::GetDateTime(const QString &name)
{
    const TEntry *entry = Find(name);
    TScratch scratch;
    return entry ? NumberOf(ValueOf(*entry, scratch)) : 0;
}

QByteArray TPacker::GetBlob(const QString &name)
{
    const TEntry *entry = Find(name);
    return entry ? BytesOf(*entry) : QByteArray();
}

void TPacker::GetBlobStream(const QString &name, QIODevice &stream)
{
    if (const TEntry *entry = Find(name))
        stream.write(BytesOf(*entry));
}

bool TPacker::HasParameter(const QString &name)
{
    return Find(name) != nullptr;
}

bool TPacker::IsParameterEmpty(const QString &name)
{
    const TEntry *entry = Find(name);
    if (!entry)
        return true;
    return ValueLength(*entry) == 0 && (entry->Type != ptBlob || DataOf(*entry).isEmpty());
}

int TPacker::GetParameterType(const QString &name)
{
    const TEntry *entry = Find(name);
    return entry ? entry->Type : ptUnknown;
}

void TPacker::DeleteParameter(const QString &name)
{
    const qsizetype index = IndexOf(name);
    if (index < 0)
        return;
    TEntry &entry = FEntries[index];
    Release(entry);
    FGarbage += entry.NameSize;
    FEntries.erase(FEntries.begin() + index);
    FSortedCount = 0;
    ResetTail();
    Changed();
}

// ---------------------------------------------------------------- writing

void TPacker::WriteParameter(TTextOut &out, const TEntry &entry) const
{
    const bool blob = entry.Type == ptBlob;
    const bool text = entry.Type == ptString || blob;
    // The start tag, and the value of a number, through the cursor.
    constexpr qsizetype StartTagRoom = 128;
    char *o = out.Room(StartTagRoom + LongestReference * (entry.NameSize + (text ? 0 : ValueLength(entry))));
    o = PutStartTag(o, entry.Type);
    o = entry.Marks & PlainName ? PutPlain(o, NameOf(entry)) : PutAnsi<AttributeReference>(o, NameOf(entry));
    if (!text) {
        // Number texts need no escaping; anything else read into these types
        // is escaped, so it cannot break the text.
        o = Put(o, "'>");
        if (entry.ValueIn != ValueInBytes)
            o = PutAnsi<TextReference>(o, TextOf(entry));
        else if (entry.Marks & PlainValue)
            o = Put(o, BytesIn(entry));
        else
            o = PutBytes<TextReference>(o, BytesIn(entry));
        out.MoveTo(Put(o, "</Parameter>"));
        return;
    }
    TScratch scratch;
    const QStringView value = ValueOf(entry, scratch);
    constexpr qsizetype EndTagRoom = 32;
    if (entry.Type == ptString && !entry.Flags && Unicode) {
        // The usual String: Base64 of its UTF-16LE.
        o = Put(o, "'>");
        out.MoveTo(o);
        const qsizetype bytes = 2 * value.size();
        o = out.Room(Base64LinesSize(bytes) + EndTagRoom);
        o = EncodeBase64LinesTo(reinterpret_cast<const char *>(value.utf16()), bytes, o);
        out.MoveTo(Put(o, "</Parameter>"));
        return;
    }

    enum { Plain, Raw, CData } form = Plain;
    QByteArray content; // UTF-8 of the Raw form, escaped as it is written; the CData form escaped
    if (entry.Type == ptString && (entry.Flags & pfRaw)) {
        // Only values that read back unchanged travel in the raw form;
        // others take the plain form, which every reader accepts.
        if (!HasXmlHostile(value)) {
            form = Raw;
            content = value.toUtf8();
        }
    } else if (entry.Type == ptString && (entry.Flags & pfCData)) {
        // Read back, a CDATA String becomes 8-bit text: it must fit the code page.
        if (!HasXmlHostile(value) && IsCodePageText(value) && !value.contains(QLatin1String("]!]"))) {
            content = EscapeCData(value.toString()).toUtf8();
            if (IsSafeCData(content))
                form = CData;
        }
    } else if (blob && (entry.Flags & pfCData)) {
        const QByteArray bytes = BytesOf(entry);
        if (!HasXmlHostile(bytes) && !bytes.contains("]!]")) {
            content = QByteArray(bytes).replace("]]", "]!]");
            if (IsSafeCData(content))
                form = CData;
        }
    }
    QByteArray plain;
    bool compressed = false;
    if (form == Plain && !(entry.Type == ptString && Unicode)) {
        plain = blob ? BytesOf(entry) : UnicodeToAnsi(value);
        if (Compress && plain.size() > CompressAbove) {
            plain = CompressRawString(plain);
            compressed = true;
        }
    }
    if (compressed)
        o = Put(o, "' Compressed='1");
    if (blob)
        o = Put(o, "' Blob='1");
    if (form == Raw)
        o = Put(o, "' raw='1");
    else if (form == CData)
        o = Put(o, "' xml:space='preserve' CData='1");
    o = Put(o, "'>");
    out.MoveTo(o);
    if (form == Raw) {
        o = PutBytes<TextReference>(out.Room(LongestReference * content.size() + EndTagRoom), content);
    } else if (form == CData) {
        o = out.Room(content.size() + EndTagRoom);
        o = Put(o, "<![CDATA[");
        o = Put(o, content);
        o = Put(o, "]]>");
    } else if (entry.Type == ptString && Unicode) {
        const qsizetype bytes = 2 * value.size();
        o = out.Room(Base64LinesSize(bytes) + EndTagRoom);
        o = EncodeBase64LinesTo(reinterpret_cast<const char *>(value.utf16()), bytes, o);
    } else {
        o = out.Room(Base64LinesSize(plain.size()) + EndTagRoom);
        o = EncodeBase64LinesTo(plain.constData(), plain.size(), o);
    }
    out.MoveTo(Put(o, "</Parameter>"));
}

void TPacker::UpdatePacket()
{
    qsizetype size = 1024;
    for (const TEntry &entry : FEntries)
        size += TextSizeEstimate(entry.Type, entry.NameSize, ValueLength(entry), DataOf(entry).size());
    TTextOut out(std::max<qsizetype>(size, 102400));
    char *o = out.Room(64);
    out.MoveTo(Unicode ? Put(o, "<Parameters unicode='1'>") : Put(o, "<Parameters>"));
    for (const TEntry &entry : FEntries)
        WriteParameter(out, entry);
    out.MoveTo(Put(out.Room(16), "</Parameters>"));
    const QByteArray text = out.Take();
    if (FPacket)
        *FPacket = text;
    if (IsLogLevelOn(llPacket))
        WriteLog("TPacker::UpdatePacket", AnsiToUnicode(MaskPacketSecrets(text)), llPacket);
}

QByteArray *TPacker::GetPacket()
{
    if (FModified)
        UpdatePacket();
    FModified = false;
    return FPacket;
}

// ---------------------------------------------------------------- reading the text

void TPacker::SetPacket(QByteArray *packet)
{
    FModified = false;
    FPacket = packet;
    FDeferredError.clear(); // a new packet is a fresh start
    Clear();
    if (!FPacket || FPacket->isEmpty())
        return;
    if (IsLogLevelOn(llPacket))
        WriteLog("TPacker::SetPacket", AnsiToUnicode(MaskPacketSecrets(*FPacket)), llPacket);
    try {
        Read();
    } catch (const std::exception &e) {
        Fail(QString::fromUtf8(e.what()));
    } catch (...) {
        Fail({});
    }
}

void TPacker::Fail(const QString &reason)
{
    const QString text = reason.isEmpty() ? QString::fromUtf8("Неизвестная ошибка обработки пакета")
                                          : ProcessingError + reason;
    WriteLog(text, AnsiToUnicode(MaskPacketSecrets(*FPacket)), llError);
    throw EPackerError(text.toStdString());
}

// One Parameter element, appended to the list. Compressed values inflate from
// one budget of the whole packet, so that many values together cannot exhaust
// memory any more than one can.
void TPacker::ReadParameter(const pugi::xml_node &node, qint64 &inflateBudget)
{
    // The first of each attribute counts, in one pass over them. The pass
    // ends at the empty name of the missing attribute after the last: no
    // attribute of a parsed element has an empty name.
    const char *type = nullptr, *name = nullptr, *blobFlag = nullptr, *cdataFlag = nullptr,
               *rawFlag = nullptr, *compressedFlag = nullptr;
    for (pugi::xml_attribute attribute = node.first_attribute();; attribute = attribute.next_attribute()) {
        const char *n = attribute.name();
        if (!*n)
            break;
        const char **slot = nullptr;
        switch (n[0]) {
        case 'T':
            slot = IsText(n, "Type") ? &type : nullptr;
            break;
        case 'N':
            slot = IsText(n, "Name") ? &name : nullptr;
            break;
        case 'B':
            slot = IsText(n, "Blob") ? &blobFlag : nullptr;
            break;
        case 'C':
            slot = IsText(n, "CData") ? &cdataFlag : IsText(n, "Compressed") ? &compressedFlag : nullptr;
            break;
        case 'r':
            slot = IsText(n, "raw") ? &rawFlag : nullptr;
            break;
        default:
            break;
        }
        if (slot && !*slot)
            *slot = attribute.value();
    }
    if (!type)
        throw EPackerError("Parameter without the attribute Type");
    if (!name)
        throw EPackerError("Parameter without the attribute Name");
    // Filled in place; a fault takes it out again.
    TEntry &entry = AppendEntry();
    struct TUndo {
        std::vector<TEntry> *Entries;
        ~TUndo()
        {
            if (Entries)
                Entries->pop_back();
        }
    } undo{&FEntries};
    entry.Type = TypeFromAnsi(type);
    const bool blob = ReadFlag("Blob", blobFlag);
    const bool cdata = ReadFlag("CData", cdataFlag);
    const bool raw = ReadFlag("raw", rawFlag);
    const bool compressed = ReadFlag("Compressed", compressedFlag);
    if (entry.Type == ptString && blob)
        entry.Type = ptBlob;

    const std::size_t nameSize = std::strlen(name);
    if (nameSize > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw EPackerError("Parameter name too long");
    char16_t *upper = FText.Append(qsizetype(nameSize));
    entry.NameAt = std::uint32_t(upper - FText.Data());
    entry.NameSize = std::int32_t(nameSize);
    entry.Marks = AnsiInto(name, entry.NameSize, upper, true) ? PlainName : 0;

    QByteArray storage;
    const bool text = entry.Type == ptString || entry.Type == ptBlob;
    if (!text) {
        const QByteArrayView content = ContentOf(node, storage);
        if (content.size() > ShortValue) {
            LongOf(entry).Value = AnsiToUnicode(content.data(), content.size());
        } else {
            StoreBytes(entry, content.data(), content.size());
            if (IsPlainBytes(content))
                entry.Marks |= PlainValue;
        }
    } else if (raw) {
        LongOf(entry).Value = QString::fromUtf8(ContentOf(node, storage));
        entry.Flags = pfRaw;
    } else if (cdata) {
        const pugi::xml_node first = node.first_child();
        const QByteArray section = first ? GetXmlNodeBytes(first) : GetXmlNodeBytes(node);
        entry.Flags = pfCData;
        if (entry.Type == ptString)
            LongOf(entry).Data = UnicodeToAnsi(UnescapeCData(QString::fromUtf8(section)));
        else
            LongOf(entry).Data = QByteArray(section).replace("]!]", "]]");
        entry.Type = ptBlob;
    } else if (entry.Type == ptString && Unicode) {
        const QByteArrayView content = ContentOf(node, storage);
        const qsizetype room = (Base64DecodedBound(content.size()) + 1) / 2;
        if (room > ShortValue) {
            LongOf(entry).Value = Utf16FromBase64(content);
        } else {
            // Decoded straight into the store.
            char16_t *to = FText.Append(room);
            entry.ValueAt = std::uint32_t(to - FText.Data());
            entry.ValueIn = ValueInText;
            const qsizetype bytes =
                DecodeBase64To(content.data(), content.size(), reinterpret_cast<char *>(to));
            entry.ValueSize = std::int32_t(bytes / 2);
            FText.Truncate(entry.ValueAt + entry.ValueSize);
        }
    } else {
        const QByteArrayView content = ContentOf(node, storage);
        QByteArray bytes = DecodeBase64Bytes(content.data(), content.size());
        if (compressed) {
            bytes = DecompressRawString(bytes, inflateBudget);
            inflateBudget -= bytes.size();
        }
        if (Unicode)
            LongOf(entry).Data = std::move(bytes);
        else
            LongOf(entry).Value = AnsiToUnicode(bytes);
    }
    undo.Entries = nullptr;
}

void TPacker::Read()
{
    pugi::xml_document document;
    // Each byte is one character of the 8-bit code page: the parser hands the
    // bytes on unchanged. White space alone inside an element is kept; between
    // elements it is dropped.
    const pugi::xml_parse_result result =
        document.load_buffer(FPacket->constData(), size_t(FPacket->size()),
                             pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result)
        throw EPackerError(std::string(result.description()) + " at offset " + std::to_string(result.offset));
    pugi::xml_node root;
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element) {
            if (root)
                throw EPackerError("More than one top-level element");
            root = node;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (!IsBlank(node.value()))
                throw EPackerError("Text outside the root element");
        }
    }
    if (!root)
        throw EPackerError("No root element");
    if (std::strcmp(root.name(), "Parameters") != 0)
        throw EPackerError("Wrong root node - " + AnsiToUnicode(QByteArray(root.name())).toStdString());
    {
        bool ok = false;
        Unicode = QByteArray(root.attribute("unicode").value()).trimmed().toInt(&ok) == 1 && ok;
    }

    // The list and the store of names and short values grow as parameters
    // come: a pass to count them first would walk the parser's tree twice.
    qint64 inflateBudget = MaxInflatedSize();
    // Whether the names are in order, and the prefix they share, are taken
    // from each name while it is at hand.
    TSorter sorter;
    for (pugi::xml_node node = root.first_child();; node = node.next_sibling()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_null)
            break;
        if (type != pugi::node_element) {
            if (type == pugi::node_pcdata && IsBlank(node.value()))
                continue;
            throw EPackerError("Text outside a parameter");
        }
        ReadParameter(node, inflateBudget);
        Gather(sorter, qsizetype(FEntries.size()) - 1);
    }
    Sort(sorter);
    FSorted = true;
}

// ---------------------------------------------------------------- escapes and secrets

QString EscapeXmlText(const QString &text)
{
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), ">", "&gt;"), "<", "&lt;");
}

QString EscapeCData(const QString &text)
{
    return ReplaceAll(text, "]]", "]!]");
}

QString UnescapeCData(const QString &text)
{
    return ReplaceAll(text, "]!]", "]]");
}

bool IsSecretParameterName(const QString &name)
{
    const QString upper = UpperCaseAscii(name.trimmed());
    static const QStringList Exact = {"PASS",        "PIN",        "PARAMETER", "PARAMETER2",
                                      "SESSION_KEY", "SESSIONKEY", "KEY_BLOB",  "KEYBLOB"};
    return Exact.contains(upper) || upper.contains(QLatin1String("PASSWORD"))
           || upper.contains(QLatin1String("PRIVATE")) || upper.endsWith(QLatin1String("PWD"));
}

namespace {

// The values of a trigger's parameter form travel beside the parameter's
// name: "ParameterN.Value" after "ParameterN.Name", and the bind value
// "ParameterNBeg" after "ParameterN". A parameter whose name ends with
// "_PWD" is a password, so its value is a secret too.
QSet<QString> PasswordParameterValues(const QByteArray &packet)
{
    QSet<QString> names;
    static const QRegularExpression named(
        QStringLiteral("\\sName=(['\"])(Parameter\\d+)(\\.Name)?\\1[^>]*>([^<]*(?:<!\\[CDATA\\[[^\\]]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto isPassword = [](const QString &name) {
        return name.trimmed().endsWith(QLatin1String("_PWD"), Qt::CaseInsensitive);
    };
    const QString text = QString::fromLatin1(packet);
    for (auto match = named.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        QString content = found.captured(4);
        content.remove(QStringLiteral("<![CDATA["));
        // The name travels as it is, or (the usual String) as Base64 of its
        // UTF-16LE.
        bool password = isPassword(content);
        if (!password) {
            const QByteArray bytes = QByteArray::fromBase64(content.toLatin1());
            password = bytes.size() % 2 == 0
                       && isPassword(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                                        bytes.size() / 2));
        }
        if (!password)
            continue;
        const QString base = UpperCaseAscii(found.captured(2));
        names.insert(found.captured(3).isEmpty() ? base + QStringLiteral("BEG")
                                                 : base + QStringLiteral(".VALUE"));
    }
    return names;
}

} // namespace

QByteArray MaskPacketSecrets(const QByteArray &packet)
{
    const QSet<QString> passwords = PasswordParameterValues(packet);
    QByteArray out;
    qsizetype copied = 0, at = 0;
    while ((at = packet.indexOf('<', at)) >= 0) {
        const qsizetype nameStart = at + 1;
        if (nameStart >= packet.size() || packet[nameStart] == '/' || packet[nameStart] == '!'
            || packet[nameStart] == '?') {
            ++at;
            continue;
        }
        // The start tag, quotes respected.
        qsizetype end = nameStart;
        char quote = 0;
        for (; end < packet.size(); ++end) {
            const char c = packet[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= packet.size())
            break;
        const QByteArray tag = packet.mid(at, end - at);
        qsizetype nameAttribute = -1;
        for (qsizetype i = tag.indexOf("Name="); i >= 0; i = tag.indexOf("Name=", i + 1))
            if (i > 0
                && (tag[i - 1] == ' ' || tag[i - 1] == '\t' || tag[i - 1] == '\n' || tag[i - 1] == '\r')) {
                nameAttribute = i;
                break;
            }
        at = end + 1;
        if (nameAttribute < 0 || tag.endsWith('/'))
            continue;
        const qsizetype valueStart = nameAttribute + 6;
        if (valueStart > tag.size())
            continue;
        const char q = tag[valueStart - 1];
        const qsizetype valueEnd = tag.indexOf(q, valueStart);
        if ((q != '\'' && q != '"') || valueEnd < 0)
            continue;
        const QString name = AnsiToUnicode(tag.mid(valueStart, valueEnd - valueStart));
        if (!IsSecretParameterName(name) && !passwords.contains(UpperCaseAscii(name.trimmed())))
            continue;
        qsizetype elementEnd = nameStart;
        while (elementEnd < packet.size() && !QByteArrayView(" \t\r\n/>").contains(packet[elementEnd]))
            ++elementEnd;
        const QByteArray closing = "</" + packet.mid(nameStart, elementEnd - nameStart);
        qsizetype contentEnd = packet.indexOf(closing, at);
        if (contentEnd < 0)
            contentEnd = packet.size();
        out += packet.mid(copied, at - copied);
        out += "***";
        copied = at = contentEnd;
    }
    out += packet.mid(copied);
    return out;
}

void SetPackerTickSource(std::uint32_t (*tick)())
{
    TickSource = tick;
}

} // namespace vorn
