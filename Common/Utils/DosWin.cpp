/*
 * Recodes Cyrillic text between the DOS and Windows-1251 code pages and offers small helpers for
 * single-byte text: letter classes, case changes, space removal and lookalike or keyboard-layout
 * replacement. Most text functions pass a per-byte rule to Map, which keeps the length; the case
 * functions build on UpRusCh and DownRusCh. There is no shared state, and arguments are left
 * unchanged.
 */
#include "DosWin.h"

#include "CodePage.h"

#include <algorithm>

namespace vorn {
namespace {

unsigned char B(char c)
{
    return static_cast<unsigned char>(c);
}

// Empty text counts as blank; a tab does not.
bool IsBlank(const QByteArray &text)
{
    for (char c : text)
        if (c != ' ')
            return false;
    return true;
}

// The coders' lambdas name unsigned as their result because their branches return both int and
// unsigned char, which deduction would reject.
template <typename F> QByteArray Map(const QByteArray &text, F f)
{
    QByteArray out = text;
    for (char &c : out)
        c = static_cast<char>(f(B(c)));
    return out;
}

} // namespace

QByteArray StrCoder(const QByteArray &dos)
{
    return Map(dos, [](unsigned char b) -> unsigned {
        // DOS splits the lowercase letters around its line-drawing characters, hence two offsets:
        // 0x80 becomes 0xC0, and 0xE0 becomes 0xF0.
        if (b >= 0x80 && b <= 0xAF)
            return b + 0x40;
        if (b >= 0xE0 && b <= 0xEF)
            return b + 0x10;
        if (b == 0xF0)
            return 0xA8;
        return b;
    });
}

QByteArray StrCoder2Dos(const QByteArray &win)
{
    return Map(win, [](unsigned char b) -> unsigned {
        if (b >= 0xC0 && b <= 0xEF)
            return b - 0x40;
        if (b >= 0xF0)
            return b - 0x10;
        return b;
    });
}

// Unlike StrCoder, turns text of spaces alone into an empty string and also maps 0xF1, 0xFC and
// 0xFE.
QByteArray DosWin(const QByteArray &dos)
{
    if (IsBlank(dos))
        return {};
    return Map(dos, [](unsigned char b) -> unsigned {
        if (b >= 0x80 && b <= 0xAF)
            return b + 0x40;
        if (b >= 0xE0 && b <= 0xEF)
            return b + 0x10;
        switch (b) {
        case 0xF0:
            return 0xA8;
        case 0xF1:
            return 0xB8;
        case 0xFC:
            return 0xB9;
        case 0xFE:
            return '|';
        default:
            return b;
        }
    });
}

QByteArray WinToDos(const QByteArray &win)
{
    if (IsBlank(win))
        return {};
    // Text that begins with '[' is returned as it came, with no byte recoded.
    if (win.startsWith('['))
        return win;
    return Map(win, [](unsigned char b) -> unsigned {
        if (b >= 0xC0 && b <= 0xEF)
            return b - 0x40;
        if (b >= 0xF0)
            return b - 0x10;
        switch (b) {
        case 0xA8:
            return 0xF0;
        case 0xB8:
            return 0xF1;
        case 0xB9:
            return 0xFC;
        default:
            break;
        }
        // 0xB8 and 0xB9 have returned from the switch already, so the range leaves them out; 0xBA
        // becomes 0xFA.
        if ((b >= 0xB0 && b <= 0xB7) || (b >= 0xBA && b <= 0xBF))
            return b + 0x40;
        return b;
    });
}

bool RusK(char c)
{
    // 0xA8 and 0xB8 lie outside the continuous block 0xC0-0xFF and need tests of their own.
    return B(c) == 0xA8 || B(c) == 0xB8 || B(c) >= 0xC0;
}
bool RusKZ(char c)
{
    return B(c) >= 0xC0 && B(c) <= 0xDF;
}
bool RusKm(char c)
{
    return B(c) >= 0xE0;
}
bool NumK(char c)
{
    return c >= '0' && c <= '9';
}
bool EngK(char c)
{
    return B(c) >= 0x41 && B(c) <= 0x7A;
}

bool NumKs(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!NumK(c))
            return false;
    return true;
}

char UpRusCh(char c)
{
    // Tested first because 0xB8 is not in the range of RusKm, and its capital is 0x10 below it,
    // not 0x20.
    if (B(c) == 0xB8)
        return char(0xA8);
    if (RusKm(c))
        return char(B(c) - 0x20);
    return c;
}

char DownRusCh(char c)
{
    return RusKZ(c) ? char(B(c) + 0x20) : c;
}

QByteArray UpperStr(const QByteArray &text)
{
    return Map(text, [](unsigned char b) { return B(UpRusCh(char(b))); });
}

// Lowers the letters of 0xC0-0xDF. Empty text gives a single ESC byte, so the result is never
// empty.
QByteArray UpSt(const QByteArray &text)
{
    if (text.isEmpty())
        return QByteArray(1, '\x1B');
    return Map(text, [](unsigned char b) { return B(DownRusCh(char(b))); });
}

QByteArray UpSOne(const QByteArray &text)
{
    if (IsBlank(text))
        return {};
    QByteArray out = Map(text, [](unsigned char b) { return B(DownRusCh(char(b))); });
    // The blank test above guarantees a first byte. It is taken from the original text, so a
    // capital already there stays; after a leading space no letter is raised.
    out[0] = UpRusCh(text[0]);
    return out;
}

QByteArray InvertStr(const QByteArray &text)
{
    QByteArray out = text;
    std::reverse(out.begin(), out.end());
    return out;
}

// For "  a b", mode 0 gives "ab", mode 1 "a b" and mode 2 "  ab"; another mode returns the text
// unchanged.
QByteArray DelSp(const QByteArray &text, int mode)
{
    switch (mode) {
    case 0:
        return QByteArray(text).replace(" ", "");
    case 1: {
        qsizetype i = 0;
        while (i < text.size() && text[i] == ' ')
            ++i;
        return text.mid(i);
    }
    case 2: {
        qsizetype i = 0;
        while (i < text.size() && text[i] == ' ')
            ++i;
        return text.left(i) + text.mid(i).replace(" ", "");
    }
    default:
        return text;
    }
}

// Only the capitals listed and the small 'y' are replaced, so "KOT" becomes the bytes CA CE D2 and
// other bytes stay.
QByteArray GetRSChar(const QByteArray &text)
{
    // Latin -> the Cyrillic letter it looks like, in Windows-1251.
    return Map(text, [](unsigned char b) -> unsigned {
        switch (b) {
        case 'A':
            return 0xC0;
        case 'B':
            return 0xC2;
        case 'C':
            return 0xD1;
        case 'E':
            return 0xC5;
        case 'H':
            return 0xCD;
        case 'K':
            return 0xCA;
        case 'M':
            return 0xCC;
        case 'O':
            return 0xCE;
        case 'P':
            return 0xD0;
        case 'T':
            return 0xD2;
        case 'X':
            return 0xD5;
        case 'y':
            return 0xF3;
        default:
            return b;
        }
    });
}

// Gives the Windows-1251 character on the same key of the Russian layout: 'q' becomes 0xE9 and 'Q'
// 0xC9. Characters with no case here, digits among them, come back unchanged.
char GetEngRuskey(char c)
{
    // The two strings pair up by position, so they must keep the same order and length.
    static const char Latin[] = "qwertyuiopasdfghjklzxcvbnm";
    static const char *const Russian = "йцукенгшщзфывапролдячсмить";
    const unsigned char b = B(c);
    auto cyr = [](const char *utf8, int index) {
        // The literal is UTF-8 with two bytes per letter; only after decoding does the index count
        // letters.
        return UnicodeToAnsiChar(QString::fromUtf8(utf8).at(index));
    };
    for (int i = 0; i < 26; ++i) {
        if (b == B(Latin[i]))
            return cyr(Russian, i);
        if (b == B(Latin[i]) - 32)
            return UnicodeToAnsiChar(QString::fromUtf8(Russian).at(i).toUpper());
    }
    switch (c) {
    case '"':
        return cyr("Э", 0);
    case '&':
        return '?';
    case '\'':
        return cyr("э", 0);
    case ',':
        return cyr("б", 0);
    case '.':
        return cyr("ю", 0);
    case '/':
        return '.';
    case ':':
        return cyr("Ж", 0);
    case ';':
        return cyr("ж", 0);
    case '<':
        return cyr("Б", 0);
    case '>':
        return cyr("Ю", 0);
    case '?':
        return ',';
    case '@':
        return '"';
    case '[':
        return cyr("х", 0);
    case ']':
        return cyr("ъ", 0);
    case '^':
        return ':';
    case '{':
        return cyr("Х", 0);
    default:
        return c;
    }
}

// Stops at the first byte that RusK rejects and names it in message. Empty text passes, and
// message is empty on success.
bool GetRusText(const QByteArray &text, QString &message)
{
    message.clear();
    for (char c : text) {
        if (!RusK(c)) {
            message =
                QString::fromUtf8("Буква \"") + AnsiToUnicode(&c, 1) + QString::fromUtf8("\" - латинская");
            return false;
        }
    }
    return true;
}

} // namespace vorn
