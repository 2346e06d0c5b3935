/*
 * Turns the bytes of a report layout or a prepared report into a TfrxLayout: pages holding bands,
 * bands holding objects. The entry points at the end build a TReader, whose constructor first
 * passes the bytes through LayoutUtf8, and then walk the XML by recursive descent. The methods
 * share one stream reader and the attributes of the element read last, so an element's attributes
 * must be taken before its children are read. Hexadecimal properties become picture bytes or rich
 * text, and the latter goes through TRtfReader into runs of one font each. Malformed XML and
 * numbers out of range end the reading with EReportLayoutError.
 */
#include "ReportLayout.h"

#include "CodePage.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace vorn {
namespace {

// Layouts come from users and the server: sizes beyond these are not a
// report but an attempt to make us allocate or loop without end.
constexpr int MaxObjects = 200000;
constexpr double MaxLength = 1e6;   // screen units (some 260 m)
constexpr double MaxPaper = 10000;  // millimetres
// Bounds both the Font.Height of a layout and the size that RTF text asks for.
constexpr int MaxFontHeight = 2000; // pixels
// Checked for prepared reports, where a page is one element and nothing else limits how many there
// are.
constexpr int MaxPages = 100000;

// Groups nested deeper than this are counted but their state is not stored, which keeps the stack
// of TRtfReader small.
constexpr int MaxRtfDepth = 64;

// The noreturn mark matters to callers: NextStart has switch cases that end in this call without a
// break.
[[noreturn]] void Fail(const QString &text)
{
    throw EReportLayoutError(text.toStdString());
}

// Bytes written as hexadecimal digits (Delphi's binary properties); what
// is not a pair of digits ends them.
QByteArray FromHex(QStringView text)
{
    // "0954" gives the two bytes 09 and 54. A last digit without a partner is dropped, so "095"
    // gives the one byte 09, and a text that starts with another character gives an empty array.
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    const auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9'   ? u - '0'
               : u >= 'A' && u <= 'F' ? u - 'A' + 10
               : u >= 'a' && u <= 'f' ? u - 'a' + 10
                                      : -1;
    };
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

// The length of the UTF-8 sequence at the given byte, or 0 when the bytes
// there are not one (overlong forms and surrogates included).
int Utf8Sequence(const QByteArray &bytes, qsizetype at)
{
    // A position past the end reads as 0, which is no continuation byte, so a sequence cut off by
    // the end of the data fails the check in the loop instead of being read out of bounds.
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0; };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0, least = 0;
    // The ranges leave out leads that cannot begin a valid sequence: 80 to BF are continuation
    // bytes, C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07, least = 0x10000;
    else
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For D0 96 the lead leaves 0x10, and 0x10 shifted
        // by six with 0x16 added is 0x416, the letter Ж.
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs this length catches overlong forms: E0 80 80 decodes to 0,
    // below 0x800, and is refused.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The encoding the XML declaration names, in lower case; empty without one.
QByteArray DeclaredEncoding(const QByteArray &bytes)
{
    // The declaration counts only at the very first byte, where XML requires it.
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    // Eight is the length of the word "encoding"; the loop then steps over the equals sign and
    // spaces up to the opening quote.
    qsizetype open = at + 8;
    while (open < declaration.size() && (declaration[open] == ' ' || declaration[open] == '='))
        ++open;
    if (open >= declaration.size() || (declaration[open] != '"' && declaration[open] != '\''))
        return {};
    // The value ends at the same kind of quote that opened it, so both encoding="x" and
    // encoding='x' are understood. Lower case lets the caller compare names directly.
    const qsizetype close = declaration.indexOf(declaration[open], open + 1);
    return close < 0 ? QByteArray() : declaration.mid(open + 1, close - open - 1).toLower();
}

// The layout as UTF-8 the XML reader takes. The designer writes some
// attributes (the printer, the author, an ini file's path) in the machine's
// 8-bit code page although the file says UTF-8: every byte that is not
// part of a UTF-8 sequence reads as Windows-1251, the program's code page,
// and a file that declares that code page reads through it whole.
QByteArray LayoutUtf8(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return bytes; // UTF-16, which the reader knows by its mark
    const QByteArray declared = DeclaredEncoding(bytes);
    const bool ansi = declared == "windows-1251" || declared == "cp1251";
    if (!ansi && !declared.isEmpty() && declared != "utf-8" && declared != "utf8")
        return bytes; // another code page the file names: the reader's business
    QString text;
    if (ansi) {
        text = AnsiToUnicode(bytes);
    } else {
        // The first pass only measures how far the bytes are well-formed UTF-8. A file that is so
        // to its end is returned untouched, without being decoded and encoded again.
        qsizetype at = 0;
        while (at < bytes.size()) {
            const int length = Utf8Sequence(bytes, at);
            if (length == 0)
                break;
            at += length;
        }
        if (at == bytes.size())
            return bytes;
        text.reserve(bytes.size());
        // The well-formed beginning is decoded in one call; from the first odd byte on, the loop
        // below goes sequence by sequence.
        text = QString::fromUtf8(bytes.constData(), at);
        while (at < bytes.size()) {
            // In the bytes D0 96 C6 0A the first two are a sequence and give Ж. C6 followed by 0A
            // is not one, so C6 alone is read through the code page, where it is Ж too, and the
            // scan goes on at 0A.
            const int length = Utf8Sequence(bytes, at);
            if (length > 0) {
                text += QString::fromUtf8(bytes.constData() + at, length);
                at += length;
            } else {
                text += AnsiToUnicode(bytes.constData() + at, 1);
                ++at;
            }
        }
    }
    const qsizetype end = text.indexOf(QStringLiteral("?>"));
    // Without a declaration nothing needs rewriting, because XML that names no encoding is read as
    // UTF-8.
    if (!declared.isEmpty() && end > 0) {
        // The declaration must name what the reader now gets.
        QString declaration = text.left(end);
        // Either kind of quote is matched, with spaces around the equals sign allowed. Left as it
        // was, a declaration of windows-1251 would make the reader decode the new UTF-8 bytes a
        // second time through that page.
        declaration.replace(QRegularExpression(QStringLiteral("encoding\\s*=\\s*(\"[^\"]*\"|'[^']*')")),
                            QStringLiteral("encoding=\"UTF-8\""));
        text = declaration + text.mid(end);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.toUtf8();
}

// A picture property starts with the name of its graphic class as a Pascal
// short string ("\x09TPngImage"); the image file follows.
QByteArray PictureBytes(const QByteArray &data)
{
    // For "\x09TPngImage" the first byte is 9, the nine characters after it are the name, and the
    // image starts at index 10. Data without such a prefix comes back whole: a bare PNG begins
    // with 0x89 and a BMP with "B", which is 66, and neither is below 64.
    if (!data.isEmpty()) {
        const int length = uchar(data[0]);
        // The size check comes before the name is looked at: it guarantees that the bytes at 1 up
        // to length exist.
        if (length > 0 && length < 64 && data.size() > length && data[1] == 'T') {
            bool name = true;
            // A first byte that merely looks like a length is not enough; what follows must read
            // as an identifier, or image data beginning with a small number would lose its head.
            for (int i = 1; i <= length && name; ++i)
                name = QChar::isLetterOrNumber(uchar(data[i])) || data[i] == '_';
            if (name)
                return data.mid(length + 1);
        }
    }
    return data;
}

// Windows-1251, the code page of Russian RTF, for the bytes above 0x7F
// that matter in text; the rest read as Latin-1.
QChar Cp1251(uchar c)
{
    // The 64 letters from А to я stand in the same order in both sets, so one offset serves: 0xC6
    // is 6 past 0xC0 and gives 0x0416, Ж.
    if (c >= 0xC0)
        return QChar(char16_t(0x0410 + (c - 0xC0)));
    // Ё and ё lie outside that unbroken run of letters and need their own lines, as do the number
    // sign and the two dashes below.
    if (c == 0xA8)
        return QChar(char16_t(0x0401));
    if (c == 0xB8)
        return QChar(char16_t(0x0451));
    if (c == 0xB9)
        return QChar(char16_t(0x2116));
    if (c == 0x96 || c == 0x97)
        return QChar(char16_t(c == 0x96 ? 0x2013 : 0x2014));
    if (c == 0xAB || c == 0xBB)
        return QChar(char16_t(c));
    return QChar(char16_t(c));
}

// A small reader of RTF as word processors write it: paragraphs, their
// alignment, and fonts by face, size, weight, slant and underline. Tables
// read as their cells' text; pictures and objects are left out.
class TRtfReader {
public:
    // The base font is the object's own, in force until the RTF says otherwise and returned to by
    // the word "plain".
    TRtfReader(const QByteArray &rtf, const TfrxFont &base) : FRtf(rtf) { FState.Font = base; }

    // Lossy: the text held pictures, objects or tables.
    std::vector<TfrxTextRun> Read(bool &lossy)
    {
        // One pass over the bytes. Braces save and restore the whole state, so formatting set
        // inside a group ends with it; a backslash hands over to Control, and what remains is
        // text.
        while (FAt < FRtf.size()) {
            const char c = FRtf[FAt++];
            if (c == '{') {
                if (FStack.size() < size_t(MaxRtfDepth))
                    FStack.push_back(FState);
                else
                    ++FOverflow;
            } else if (c == '}') {
                // Closing braces are first matched with the groups that were counted but not
                // stored. Popping a state for them would end an outer group too early.
                if (FOverflow > 0) {
                    --FOverflow;
                } else if (!FStack.empty()) {
                    // Restoring the state also clears Skip and FontTable, which is how text
                    // resumes after a picture or the font table.
                    FState = FStack.back();
                    FStack.pop_back();
                }
            } else if (c == '\\') {
                // Line breaks in the source are layout of the file itself and carry no text;
                // paragraphs come from control words.
                Control();
            } else if (c != '\r' && c != '\n') {
                Char(QChar(char16_t(uchar(c))), true);
            }
        }
        // Text after the last paragraph mark is still held in FRun and would be lost without this.
        Flush();
        if (!FRuns.empty() && !FRuns.back().ParagraphEnd && FRuns.back().Text.isEmpty())
            FRuns.pop_back();
        lossy = FLossy;
        // The runs are moved out, so one reader serves one call.
        return std::move(FRuns);
    }

private:
    // What an opening brace saves and the matching closing one brings back. The font table's names
    // are kept outside it, since they must outlive the group that defines them.
    struct TState {
        TfrxFont Font;
        TfrxHAlign Align = TfrxHAlign::Left;
        bool Skip = false; // a destination that is not text
        // How many fallback characters follow a "u" word; one is what RTF prescribes until "uc"
        // changes it.
        int SkipAfterUnicode = 1;
        bool FontTable = false;
    };

    // The one way text enters a run. The raw flag marks a byte in the document's code page, to be
    // translated; characters from "u" words are Unicode already and must not be translated again.
    void Char(QChar c, bool raw)
    {
        if (FState.Skip)
            return;
        // Inside the font table characters spell a face name that a semicolon ends: after {\f0
        // Arial;} number 0 stands for Arial.
        if (FState.FontTable) {
            if (c == u';')
                FFontNames[FFontNumber] = FFontName.trimmed(), FFontName.clear();
            else
                FFontName += c;
            return;
        }
        if (raw && c.unicode() > 0x7F)
            c = Cp1251(uchar(c.unicode()));
        // A run holds text of one font and one alignment. "ab\b cd" gives the run "ab" and a bold
        // run "cd", while several changes with no text between them give no empty runs, since the
        // comparison waits for the next character.
        if (!FHave || !Same(FRun.Font, FState.Font) || FRun.Align != FState.Align) {
            Flush();
            FRun.Font = FState.Font;
            FRun.Align = FState.Align;
            FHave = true;
        }
        FRun.Text += c;
    }

    static bool Same(const TfrxFont &a, const TfrxFont &b)
    {
        return a.Name == b.Name && a.Height == b.Height && a.Bold == b.Bold && a.Italic == b.Italic
               && a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.Color == b.Color;
    }

    // Closes the open run without ending its paragraph, so the next run continues on from it.
    void Flush()
    {
        if (FHave && !FRun.Text.isEmpty())
            FRuns.push_back(FRun);
        FRun = {};
        FHave = false;
    }

    void Paragraph()
    {
        if (FState.Skip || FState.FontTable)
            return;
        // The open run becomes the last one of its paragraph. It takes the alignment in force at
        // the mark; runs of the same paragraph flushed earlier keep the one they were written
        // with.
        if (FHave) {
            FRun.ParagraphEnd = true;
            FRun.Align = FState.Align;
            FRuns.push_back(FRun);
            FRun = {};
            FHave = false;
        } else {
            // With no open run there is nothing to mark, so an empty run stands for the blank
            // line. It carries the current font and alignment, and two marks in a row after a text
            // leave the text and one such run.
            TfrxTextRun empty;
            empty.Font = FState.Font;
            empty.Align = FState.Align;
            empty.ParagraphEnd = true;
            FRuns.push_back(empty);
        }
    }

    // Called with FAt just past the backslash. On return FAt stands past the symbol or word, its
    // number and the single space that may end it.
    void Control()
    {
        if (FAt >= FRtf.size())
            return;
        const char c = FRtf[FAt];
        // A backslash before anything but an ASCII letter is a control symbol of one character,
        // without number or closing space.
        if (!QChar::isLetter(uchar(c)) || uchar(c) > 0x7F) {
            ++FAt;
            if (c == '\'') {
                if (FAt + 2 <= FRtf.size()) {
                    bool ok = false;
                    // The two hexadecimal digits are a byte of the code page, hence the raw flag:
                    // \'c6 becomes Ж.
                    const int code = FRtf.mid(FAt, 2).toInt(&ok, 16);
                    FAt += 2;
                    if (ok)
                        Char(QChar(char16_t(code)), true);
                }
            } else if (c == '*') {
                // Skipping lasts until the brace that closes this group restores the earlier
                // state.
                FState.Skip = true; // an optional destination we do not know
            } else if (c == '~') {
                Char(QChar(char16_t(0xA0)), false);
            } else if (c == '\\' || c == '{' || c == '}') {
                Char(QChar(char16_t(uchar(c))), false);
            } else if (c == '\n' || c == '\r') {
                // RTF defines a backslash before a line break as another way to write "par".
                Paragraph();
            }
            return;
        }
        const qsizetype start = FAt;
        // Takes at most 32 letters and checks the end of the data at each step, as a truncated
        // file may stop inside a word.
        while (FAt < FRtf.size() && FAt - start < 32 && QChar::isLetter(uchar(FRtf[FAt]))
               && uchar(FRtf[FAt]) < 0x80)
            ++FAt;
        const QByteArray word = FRtf.mid(start, FAt - start);
        bool hasNumber = false;
        long long number = 0;
        const qsizetype numberStart = FAt;
        // "b0" is the word "b" with the number 0, and "b" alone has no number; hasNumber keeps the
        // two apart. A minus without digits does not convert and counts as no number.
        if (FAt < FRtf.size() && (FRtf[FAt] == '-' || QChar::isDigit(uchar(FRtf[FAt])))) {
            ++FAt;
            while (FAt < FRtf.size() && FAt - numberStart < 12 && QChar::isDigit(uchar(FRtf[FAt])))
                ++FAt;
            number = FRtf.mid(numberStart, FAt - numberStart).toLongLong(&hasNumber);
            while (FAt < FRtf.size() && QChar::isDigit(uchar(FRtf[FAt])))
                ++FAt; // digits beyond any sane number
        }
        // One space ends a control word and belongs to it; a second one is text.
        if (FAt < FRtf.size() && FRtf[FAt] == ' ')
            ++FAt;
        // The clamp makes the narrowing to int harmless for absurd numbers. The "u" word uses the
        // unclamped number.
        const int value = int(std::clamp<long long>(number, -100000, 100000));
        // Switches are on when bare or nonzero: "b" and "b1" set bold, "b0" clears it.
        const bool on = !hasNumber || value != 0;
        // Changes go to the current group's state and touch no run until the next character
        // arrives. Sizes are converted on the way: "fs24" is 24 half points, and 24 / 2 * 96 / 72
        // gives 16 pixels.
        TfrxFont &font = FState.Font;
        if (word == "par" || word == "line") {
            Paragraph();
        } else if (word == "tab") {
            Char(u'\t', false);
        } else if (word == "cell") {
            // A space between cells keeps the last word of one from running into the first word of
            // the next.
            Char(u' ', false);
        } else if (word == "row") {
            FLossy = true;
            Paragraph();
        } else if (word == "b") {
            font.Bold = on;
        } else if (word == "i") {
            font.Italic = on;
        } else if (word == "ul") {
            font.Underline = on;
        } else if (word == "ulnone") {
            font.Underline = false;
        } else if (word == "strike") {
            font.StrikeOut = on;
        } else if (word == "fs" && hasNumber && value > 0) {
            // Half points; our fonts are pixels of 96 to the inch.
            font.Height = std::clamp(int(std::lround(value / 2.0 * 96 / 72)), 1, MaxFontHeight);
        } else if (word == "f" && hasNumber) {
            // The same word has two meanings: in the font table it opens the definition of a face,
            // in text it selects one. A number the table did not define leaves the current face
            // alone.
            if (FState.FontTable) {
                FFontNumber = value;
                FFontName.clear();
            } else if (FFontNames.count(value)) {
                font.Name = FFontNames[value];
            }
        } else if (word == "plain") {
            // Size, weight and the rest return to the base font, but the face chosen by the last
            // "f" stays.
            const QString name = font.Name;
            font = FBase();
            font.Name = name;
        } else if (word == "pard") {
            FState.Align = TfrxHAlign::Left;
        } else if (word == "qc" || word == "qr" || word == "qj" || word == "ql") {
            FState.Align = word == "qc"   ? TfrxHAlign::Center
                           : word == "qr" ? TfrxHAlign::Right
                           : word == "qj" ? TfrxHAlign::Block
                                          : TfrxHAlign::Left;
        } else if (word == "uc" && hasNumber) {
            // The limit keeps a wild count from swallowing the text that follows.
            FState.SkipAfterUnicode = std::clamp(value, 0, 8);
        } else if (word == "u" && hasNumber) {
            // RTF writes these codes as signed 16-bit numbers, so those above 32767 come out
            // negative: -3913 + 65536 is 61623, or 0xF0B7. Small ones stand as they are, and 1046
            // is Ж.
            Char(QChar(char16_t(number < 0 ? number + 65536 : number)), false);
            for (int i = 0; i < FState.SkipAfterUnicode && FAt < FRtf.size(); ++i) {
                if (FRtf[FAt] == '\\' && FAt + 1 < FRtf.size() && FRtf[FAt + 1] == '\'')
                    FAt = std::min(FRtf.size(), FAt + 4);
                else if (FRtf[FAt] == '{' || FRtf[FAt] == '}')
                    break;
                else
                    ++FAt;
            }
        } else if (word == "fonttbl") {
            FState.FontTable = true;
        } else if (word == "pict" || word == "object" || word == "shp") {
            // Both the flag and the skipping are needed: the group's bytes are not text, and the
            // caller must learn that something was left out.
            FLossy = true;
            FState.Skip = true;
        } else if (word == "trowd") {
            FLossy = true;
        } else if (word == "colortbl" || word == "stylesheet" || word == "info" || word == "header"
                   || word == "footer" || word == "listtable" || word == "listoverridetable"
                   || word == "xmlnstbl" || word == "rsidtbl" || word == "generator" || word == "themedata"
                   || word == "datastore" || word == "latentstyles" || word == "fldinst"
                   || word == "bkmkstart" || word == "bkmkend") {
            // These groups hold tables, metadata, field codes or page furniture, whose characters
            // would otherwise show up in the body text.
            FState.Skip = true;
        }
    }

    // The bottom of the stack was saved at the first opening brace. ReadObject cuts the data to
    // begin at that brace, so the entry still holds the font the constructor was given.
    TfrxFont FBase() const { return FStack.empty() ? FState.Font : FStack.front().Font; }

    // A reference, not a copy: the bytes must live until Read returns. ReadObject passes a
    // temporary, which lasts to the end of the expression that calls Read.
    const QByteArray &FRtf;
    qsizetype FAt = 0;
    TState FState;
    std::vector<TState> FStack;
    int FOverflow = 0;
    std::vector<TfrxTextRun> FRuns;
    TfrxTextRun FRun;
    // Tells whether FRun is open; an open run has at least one character.
    bool FHave = false;
    bool FLossy = false;
    std::map<int, QString> FFontNames;
    int FFontNumber = 0;
    QString FFontName;
};

// Reads one document of either kind. The layout is moved out at the end, so an instance is good
// for a single Read or ReadPrepared.
class TReader {
public:
    explicit TReader(const QByteArray &bytes) : FXml(LayoutUtf8(bytes)) {}

    TfrxLayout Read()
    {
        if (!NextStart())
            Fail(QStringLiteral("Макет отчета пуст"));
        if (FXml.name() != u"TfrxReport")
            Fail(QStringLiteral("Файл не является макетом FastReport"));
        // Taken before the children are read, since the first child replaces the stored
        // attributes.
        FLayout.Name = Text(QLatin1String("ReportOptions.Name"));
        FLayout.ScriptText = Text(QLatin1String("ScriptText.Text"));
        ReadChildren([this] {
            if (FXml.name() == u"TfrxReportPage")
                ReadPage();
            else if (FXml.name() == u"Variables")
                ReadVariables();
            else
                Skip();
        });
        // A layout without pages is passed on as it is, whereas ReadPrepared refuses such a file.
        return std::move(FLayout);
    }

    // The pages of a prepared report: "previewpages" holds one element per
    // page, whose objects stand on it either alone or in the bands that
    // placed them.
    TfrxLayout ReadPrepared()
    {
        // Set before anything is read, so that errors already in the first element name the right
        // kind of file.
        FKind = QStringLiteral("Подготовленный отчет");
        if (!NextStart())
            Fail(QStringLiteral("Подготовленный отчет пуст"));
        if (FXml.name() != u"preparedreport")
            Fail(QStringLiteral("Файл не является подготовленным отчетом"));
        ReadChildren([this] {
            if (FXml.name() == u"previewpages")
                ReadChildren([this] { ReadPreparedPage(); });
            else
                Skip();
        });
        if (FLayout.Pages.empty())
            Fail(QStringLiteral("Подготовленный отчет не содержит страниц"));
        return std::move(FLayout);
    }

private:
    // "item" elements: a name with a leading space is a category heading,
    // the others are variables whose value is an expression.
    void ReadVariables()
    {
        ReadChildren([this] {
            const QString name = Text(QLatin1String("Name"));
            // Variables beyond the limit are ignored rather than refused. The value is fetched
            // before Skip, which moves the reader on to other elements.
            if (FXml.name() == u"item" && !name.isEmpty() && !name.startsWith(u' ')
                && FLayout.Variables.size() < size_t(MaxObjects))
                FLayout.Variables.emplace_back(name.trimmed(), Text(QLatin1String("Value")));
            Skip();
        });
    }

    void ReadPreparedPage()
    {
        if (FLayout.Pages.size() >= std::size_t(MaxPages))
            Fail(QStringLiteral("Подготовленный отчет содержит слишком много страниц"));
        TfrxPage page;
        // A prepared page has its name in the element's tag, not in an attribute. Its margins are
        // set to zero whatever the file says.
        page.Name = FXml.name().toString();
        page.PaperWidth = Number(QLatin1String("PaperWidth"), 210, 1, MaxPaper);
        page.PaperHeight = Number(QLatin1String("PaperHeight"), 297, 1, MaxPaper);
        page.LeftMargin = page.RightMargin = page.TopMargin = page.BottomMargin = 0;
        // Collects objects that stand directly on the page. It joins the page as one more band,
        // after the real ones, and only if it received something.
        TfrxBand loose;
        ReadChildren([&] {
            const QStringView name = FXml.name();
            // This test must come first: "TfrxMemoView" also starts with "Tfrx" and would
            // otherwise be taken for a band. A band of unknown class is kept with its objects.
            if (name.endsWith(u"View")) {
                ReadObject(loose);
            } else if (name.startsWith(u"Tfrx")) {
                TfrxBand band;
                band.Kind = BandKind(name);
                band.ClassName = name.toString();
                band.Top = Length(QLatin1String("Top"));
                band.Height = Size(QLatin1String("Height"));
                ReadChildren([&] { ReadObject(band); });
                page.Bands.push_back(std::move(band));
            } else {
                Skip();
            }
        });
        if (!loose.Objects.empty())
            page.Bands.push_back(std::move(loose));
        FLayout.Pages.push_back(std::move(page));
    }

    // The next start element, refusing what the layout format never holds.
    bool NextStart()
    {
        // True means a child has started, false that the current element has ended. This works
        // because whoever handles a child reads it through its end tag, so the next end tag seen
        // here is the parent's. Text and comments between tags are passed over.
        while (!FXml.atEnd()) {
            switch (FXml.readNext()) {
            case QXmlStreamReader::StartElement:
                // Each look at the reader's attributes copies them all: read
                // them once per element.
                FAttributes = FXml.attributes();
                return true;
            // A DTD can declare entities that expand a small file into an enormous text, so it is
            // refused outright.
            case QXmlStreamReader::DTD:
                Fail(FKind + QStringLiteral(" содержит DTD"));
            case QXmlStreamReader::EntityReference:
                Fail(FKind + QStringLiteral(" ссылается на сущность"));
            case QXmlStreamReader::EndElement:
                return false;
            default:
                break;
            }
        }
        // The loop also stops when the reader meets an error, and Check tells that apart from a
        // normal end of the document.
        Check();
        return false;
    }

    void Check()
    {
        if (FXml.hasError())
            Fail(QStringLiteral("%1 не читается: %2 (строка %3)")
                     .arg(FKind, FXml.errorString())
                     .arg(FXml.lineNumber()));
    }

    // Calls the handler once for each direct child. The handler must consume its element to the
    // end tag, by another ReadChildren or by Skip; otherwise the levels shift and grandchildren
    // are taken for children.
    template <class F> void ReadChildren(F child)
    {
        while (NextStart())
            child();
        Check();
    }

    // Consumes the rest of the current element, nested ones included. It must run once per
    // element: a second call would go on into the siblings and swallow the parent's end tag.
    void Skip()
    {
        ReadChildren([this] { Skip(); });
    }

    // A missing attribute and an empty one both give an empty string; where the difference
    // matters, hasAttribute has to be asked.
    QString Text(QLatin1String name) const { return FAttributes.value(name).toString(); }

    double Number(QLatin1String name, double fallback, double low, double high) const
    {
        // An absent or empty attribute takes the fallback. A value out of range is refused, not
        // brought to the nearest limit.
        const QStringView text = FAttributes.value(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        double value = text.toDouble(&ok);
        // The designer writes the decimal separator of the machine it runs
        // on: "22,67718" on one set to Russian.
        if (!ok && text.count(u',') == 1 && !text.contains(u'.'))
            value = text.toString().replace(u',', u'.').toDouble(&ok);
        // The check for finite values is needed beside the range: "nan" converts successfully, and
        // every comparison with it is false, so it would pass both limits.
        if (!ok || !std::isfinite(value) || value < low || value > high)
            Fail(QStringLiteral("Недопустимое значение %1=\"%2\" в макете отчета").arg(name, text));
        return value;
    }

    // Positions may be negative, as may the width and height of an object, which ReadObject reads
    // with this and then straightens out.
    double Length(QLatin1String name) const { return Number(name, 0, -MaxLength, MaxLength); }
    double Size(QLatin1String name) const { return Number(name, 0, 0, MaxLength); }

    void NoteUnsupported()
    {
        // Each class is listed once, however many elements use it. The name is that of the current
        // element, so this must be called before its children are read.
        const QString name = FXml.name().toString();
        if (!FLayout.UnsupportedClasses.contains(name))
            FLayout.UnsupportedClasses.append(name);
    }

    void ReadPage()
    {
        TfrxPage page;
        page.Name = Text(QLatin1String("Name"));
        page.PaperWidth = Number(QLatin1String("PaperWidth"), 210, 1, MaxPaper);
        page.PaperHeight = Number(QLatin1String("PaperHeight"), 297, 1, MaxPaper);
        page.Landscape = FAttributes.value(QLatin1String("Orientation")) == u"poLandscape";
        page.EndlessHeight = Flag(QLatin1String("EndlessHeight"));
        page.EndlessWidth = Flag(QLatin1String("EndlessWidth"));
        page.LeftMargin = Number(QLatin1String("LeftMargin"), 10, 0, MaxPaper);
        page.RightMargin = Number(QLatin1String("RightMargin"), 10, 0, MaxPaper);
        page.TopMargin = Number(QLatin1String("TopMargin"), 10, 0, MaxPaper);
        page.BottomMargin = Number(QLatin1String("BottomMargin"), 10, 0, MaxPaper);
        // A page whose margins meet leaves nothing to print on; its bands
        // still get a place, so keep a strip.
        if (page.LeftMargin + page.RightMargin >= page.PaperWidth)
            page.LeftMargin = page.RightMargin = 0;
        // Margins of 150 and 147 on a height of 297 add up to exactly the height and so count as
        // meeting; both become 0.
        if (page.TopMargin + page.BottomMargin >= page.PaperHeight)
            page.TopMargin = page.BottomMargin = 0;
        ReadChildren([&] {
            // The name is a view into the reader and holds only until the next read, which is why
            // it is copied into ClassName before the children.
            const QStringView name = FXml.name();
            const TfrxBandKind kind = BandKind(name);
            // An element without the "Tfrx" prefix is no band and is dropped. One with the prefix
            // but of unknown class stays in the page as Unsupported, its objects are read, and its
            // class is noted.
            if (kind == TfrxBandKind::Unsupported && !name.startsWith(u"Tfrx")) {
                Skip();
                return;
            }
            TfrxBand band;
            band.Kind = kind;
            band.ClassName = name.toString();
            band.Name = Text(QLatin1String("Name"));
            band.Top = Length(QLatin1String("Top"));
            band.Height = Size(QLatin1String("Height"));
            band.DataSetName = Text(QLatin1String("DataSetName"));
            // The data set may stand under either of two names; the second is consulted when the
            // first is absent or empty.
            if (band.DataSetName.isEmpty())
                band.DataSetName = Text(QLatin1String("DataSet"));
            band.RowCount = int(Number(QLatin1String("RowCount"), 0, 0, 100000));
            band.Condition = Text(QLatin1String("Condition"));
            band.ChildName = Text(QLatin1String("Child"));
            band.Stretched = Flag(QLatin1String("Stretched"));
            band.KeepTogether = Flag(QLatin1String("KeepTogether"));
            band.StartNewPage = Flag(QLatin1String("StartNewPage"));
            band.ReprintOnNewPage = Flag(QLatin1String("ReprintOnNewPage"));
            // Properties that are on by default are tested for "False", so a missing attribute
            // means true. Those read with Flag are off unless "True" is written.
            band.Visible = !False(QLatin1String("Visible"));
            band.PrintIfDetailEmpty = Flag(QLatin1String("PrintIfDetailEmpty"));
            band.PrintOnFirstPage = !False(QLatin1String("PrintOnFirstPage"));
            band.PrintOnLastPage = !False(QLatin1String("PrintOnLastPage"));
            band.Columns = int(Number(QLatin1String("Columns"), 1, 0, 100));
            // Zero is accepted from the file and means a single column, which spares later code a
            // count of zero.
            if (band.Columns < 1)
                band.Columns = 1;
            band.ColumnWidth = Size(QLatin1String("ColumnWidth"));
            band.ColumnGap = Size(QLatin1String("ColumnGap"));
            if (kind == TfrxBandKind::Unsupported)
                NoteUnsupported();
            ReadChildren([&] { ReadObject(band); });
            page.Bands.push_back(std::move(band));
        });
        FLayout.Pages.push_back(std::move(page));
    }

    bool Flag(QLatin1String name) const
    {
        return FAttributes.value(name).compare(u"True", Qt::CaseInsensitive) == 0;
    }
    bool False(QLatin1String name) const
    {
        return FAttributes.value(name).compare(u"False", Qt::CaseInsensitive) == 0;
    }

    unsigned Color(QLatin1String name, unsigned fallback) const
    {
        if (!FAttributes.hasAttribute(name))
            return fallback;
        // Delphi colours may be negative, and converting a negative double straight to unsigned is
        // undefined, so the value goes through a 64-bit integer first: -16777208 becomes
        // 0xFF000008.
        return unsigned(qint64(Number(name, 0, -1e10, 1e10)) & 0xFFFFFFFF);
    }

    static TfrxBandKind BandKind(QStringView name)
    {
        // Names must match exactly, case included; any other name falls through to Unsupported.
        static const std::pair<const char16_t *, TfrxBandKind> kinds[] = {
            {u"TfrxReportTitle", TfrxBandKind::ReportTitle},
            {u"TfrxPageHeader", TfrxBandKind::PageHeader},
            {u"TfrxHeader", TfrxBandKind::Header},
            {u"TfrxMasterData", TfrxBandKind::MasterData},
            {u"TfrxDetailData", TfrxBandKind::DetailData},
            {u"TfrxFooter", TfrxBandKind::Footer},
            {u"TfrxPageFooter", TfrxBandKind::PageFooter},
            {u"TfrxReportSummary", TfrxBandKind::ReportSummary},
            {u"TfrxGroupHeader", TfrxBandKind::GroupHeader},
            {u"TfrxGroupFooter", TfrxBandKind::GroupFooter},
            {u"TfrxChild", TfrxBandKind::Child},
        };
        for (const auto &[text, kind] : kinds)
            if (name == QStringView(text))
                return kind;
        return TfrxBandKind::Unsupported;
    }

    void ReadObject(TfrxBand &band)
    {
        // The count runs over the whole document, not per band or page, and includes objects of
        // unsupported classes.
        if (++FObjectCount > MaxObjects)
            Fail(FKind + QStringLiteral(" содержит слишком много объектов"));
        const QStringView name = FXml.name();
        TfrxObject object;
        object.ClassName = name.toString();
        object.Name = Text(QLatin1String("Name"));
        object.Visible = !False(QLatin1String("Visible"));
        object.Left = Length(QLatin1String("Left"));
        object.Top = Length(QLatin1String("Top"));
        object.Width = Length(QLatin1String("Width"));
        object.Height = Length(QLatin1String("Height"));
        object.DataSetName = Text(QLatin1String("DataSetName"));
        if (object.DataSetName.isEmpty())
            object.DataSetName = Text(QLatin1String("DataSet"));
        object.DataField = Text(QLatin1String("DataField"));
        object.Expression = Text(QLatin1String("Expression"));
        object.FrameWidth = Number(QLatin1String("Frame.Width"), 1, 0, 1000);
        // Fill.BackColor wins over Color, and with neither the object has frClNone. The inner call
        // is evaluated first in either case, so a malformed Color is refused even where
        // Fill.BackColor is given.
        object.FillColor = Color(QLatin1String("Fill.BackColor"), Color(QLatin1String("Color"), frClNone));
        if (name == u"TfrxMemoView" || name == u"TfrxSysMemoView") {
            object.Kind = TfrxObjectKind::Memo;
            ReadMemo(object);
        } else if (name == u"TfrxLineView") {
            object.Kind = TfrxObjectKind::Line;
            object.Diagonal = FAttributes.value(QLatin1String("Diagonal")) == u"True";
            // Lines, shapes and check boxes have no text, and their drawing colour travels in
            // Font.Color. The mask keeps the low 24 bits.
            object.Font.Color =
                unsigned(qint64(Number(QLatin1String("Frame.Color"), 0, -1e10, 1e10)) & 0xFFFFFF);
        } else if (name == u"TfrxShapeView") {
            const QStringView shape = FAttributes.value(QLatin1String("Shape"));
            // Shape is the starting assumption; a missing, rectangular or unknown shape name
            // changes it to Rectangle, so such an object is not reported as unsupported.
            object.Kind = TfrxObjectKind::Shape;
            object.Font.Color =
                unsigned(qint64(Number(QLatin1String("Frame.Color"), 0, -1e10, 1e10)) & 0xFFFFFF);
            if (shape.isEmpty() || shape == u"skRectangle") // the default
                object.Kind = TfrxObjectKind::Rectangle;
            else if (shape == u"skRoundRectangle")
                object.Shape = TfrxShapeKind::RoundRectangle;
            else if (shape == u"skEllipse")
                object.Shape = TfrxShapeKind::Ellipse;
            else if (shape == u"skTriangle")
                object.Shape = TfrxShapeKind::Triangle;
            else if (shape == u"skDiamond")
                object.Shape = TfrxShapeKind::Diamond;
            else if (shape == u"skDiagonal1")
                object.Shape = TfrxShapeKind::Diagonal1;
            else if (shape == u"skDiagonal2")
                object.Shape = TfrxShapeKind::Diagonal2;
            else
                object.Kind = TfrxObjectKind::Rectangle;
        } else if (name == u"TfrxPictureView") {
            object.Kind = TfrxObjectKind::Picture;
            // The property is decoded from hexadecimal first; the class name in front of the image
            // can be recognised only in the bytes.
            object.Picture = PictureBytes(FromHex(FAttributes.value(QLatin1String("Picture.PropData"))));
            // Compared with "False" so that a missing attribute leaves the setting on; Center
            // below is off unless given.
            object.KeepAspectRatio = FAttributes.value(QLatin1String("KeepAspectRatio")) != u"False";
            object.StretchPicture = FAttributes.value(QLatin1String("Stretched")) != u"False";
            object.CenterPicture = Flag(QLatin1String("Center"));
        } else if (name == u"TfrxCheckBoxView") {
            object.Kind = TfrxObjectKind::CheckBox;
            object.Checked = FAttributes.value(QLatin1String("Checked")) != u"False";
            object.CheckCross = FAttributes.value(QLatin1String("CheckStyle")) == u"csCross";
            object.Font.Color =
                unsigned(qint64(Number(QLatin1String("CheckColor"), 0, -1e10, 1e10)) & 0xFFFFFF);
            object.Frame = unsigned(Number(QLatin1String("Frame.Typ"), 0, 0, 15));
        } else if (name == u"TfrxBarCodeView" || name == u"TfrxBarcode2DView") {
            object.Kind = TfrxObjectKind::BarCode;
            object.BarType = Text(QLatin1String("BarType"));
            object.Text = Text(QLatin1String("Text"));
            object.ShowText = FAttributes.value(QLatin1String("ShowText")) != u"False";
            ReadFont(object.Font);
        } else if (name == u"TfrxRichView") {
            object.Kind = TfrxObjectKind::RichText;
            // Must come before the runs are read, as this font is the one they start from.
            ReadFont(object.Font);
            // The content is looked for in three places in turn, the next one only when the
            // previous gave no bytes: two binary properties, then the plain attribute.
            QByteArray rtf = FromHex(FAttributes.value(QLatin1String("RichEdit.PropData")));
            if (rtf.isEmpty())
                rtf = FromHex(FAttributes.value(QLatin1String("PropData")));
            if (rtf.isEmpty())
                rtf = Text(QLatin1String("Text")).toUtf8();
            // Whatever precedes the RTF header is cut off. With a header the object gets Runs,
            // without one its bytes are taken as plain UTF-8 in Text.
            const qsizetype start = rtf.indexOf("{\\rtf");
            if (start >= 0)
                object.Runs = TRtfReader(rtf.mid(start), object.Font).Read(object.RichLossy);
            else
                object.Text = QString::fromUtf8(rtf);
            object.Stretch = Stretch();
        } else if (name == u"TfrxSubreport") {
            object.Kind = TfrxObjectKind::SubReport;
            object.PageName = Text(QLatin1String("Page"));
        } else {
            object.Kind = TfrxObjectKind::Unsupported;
            NoteUnsupported();
        }
        // A width or height below zero is the designer's way of drawing
        // leftwards or upwards; the box is the same.
        if (object.Width < 0) {
            // Left moves while Width is still negative: Left 100 with Width -30 becomes Left 70
            // with Width 30. In the other order the box would land to the right.
            object.Left += object.Width;
            object.Width = -object.Width;
        }
        // A line keeps the sign of its height, so code that uses a line's height must be ready for
        // a value below zero.
        if (object.Height < 0 && object.Kind != TfrxObjectKind::Line) {
            object.Top += object.Height;
            object.Height = -object.Height;
        }
        band.Objects.push_back(std::move(object));
        // Reads on to the object's end tag, ignoring nested elements. Attributes are gone after
        // this, so anything new to be read from them belongs above.
        Skip();
    }

    void ReadFont(TfrxFont &font)
    {
        // A missing name keeps what the font already had, while a missing height becomes 13 pixels
        // and a missing colour 0.
        font.Name = FAttributes.hasAttribute(QStringLiteral("Font.Name")) ? Text(QLatin1String("Font.Name"))
                                                                          : font.Name;
        // Heights come with either sign, and -13 and 13 both give 13. Zero is let through here;
        // ReportFont raises it to one pixel.
        font.Height = std::abs(int(Number(QLatin1String("Font.Height"), -13, -MaxFontHeight, MaxFontHeight)));
        font.Color = unsigned(qint64(Number(QLatin1String("Font.Color"), 0, -1e10, 1e10)) & 0xFFFFFF);
        // The styles are bits of one number: 5 is 1 + 4, bold and underlined. Above 15 the value
        // is refused.
        const int style = int(Number(QLatin1String("Font.Style"), 0, 0, 15));
        font.Bold = style & 1;
        font.Italic = style & 2;
        font.Underline = style & 4;
        font.StrikeOut = style & 8;
    }

    TfrxStretchMode Stretch() const
    {
        const QStringView mode = FAttributes.value(QLatin1String("StretchMode"));
        // A missing or unknown mode means the object does not stretch.
        return mode == u"smMaxHeight" ? TfrxStretchMode::MaxHeight
               : mode == u"smActualHeight" || mode == u"smActualHeightWithStretch"
                   ? TfrxStretchMode::ActualHeight
                   : TfrxStretchMode::None;
    }

    void ReadMemo(TfrxObject &memo)
    {
        // The older names are consulted only when the attribute is absent. A Text that is present
        // but empty is an empty memo and stays so.
        memo.Text = Text(QLatin1String("Text"));
        // Older designers keep the text under another name.
        if (!FAttributes.hasAttribute(QLatin1String("Text")))
            memo.Text = FAttributes.hasAttribute(QLatin1String("Memo.UTF8W"))
                            ? Text(QLatin1String("Memo.UTF8W"))
                            : Text(QLatin1String("Memo.UTF8"));
        ReadFont(memo.Font);
        memo.Stretch = Stretch();
        memo.Frame = unsigned(Number(QLatin1String("Frame.Typ"), 0, 0, 15));
        memo.FrameWidth = Number(QLatin1String("Frame.Width"), 1, 0, 1000);
        memo.GapX = Number(QLatin1String("GapX"), 2, 0, 1000);
        memo.GapY = Number(QLatin1String("GapY"), 1, 0, 1000);
        const QStringView hAlign = FAttributes.value(QLatin1String("HAlign"));
        // Alignments not recognised, a missing one included, fall back to left here and to top
        // below.
        memo.HAlign = hAlign == u"haRight"    ? TfrxHAlign::Right
                      : hAlign == u"haCenter" ? TfrxHAlign::Center
                      : hAlign == u"haBlock"  ? TfrxHAlign::Block
                                              : TfrxHAlign::Left;
        const QStringView vAlign = FAttributes.value(QLatin1String("VAlign"));
        memo.VAlign = vAlign == u"vaBottom"   ? TfrxVAlign::Bottom
                      : vAlign == u"vaCenter" ? TfrxVAlign::Center
                                              : TfrxVAlign::Top;
        // Wrapping is on unless the layout says "False" in exactly this spelling.
        memo.WordWrap = FAttributes.value(QLatin1String("WordWrap")) != u"False";
        const QStringView kind = FAttributes.value(QLatin1String("DisplayFormat.Kind"));
        // Without a kind the value is shown as text; the format string and separators below are
        // then usually empty, which Text gives for missing attributes.
        memo.DisplayFormat.Kind = kind == u"fkNumeric"    ? TfrxDisplayFormat::Numeric
                                  : kind == u"fkDateTime" ? TfrxDisplayFormat::DateTime
                                  : kind == u"fkBoolean"  ? TfrxDisplayFormat::Boolean
                                                          : TfrxDisplayFormat::Text;
        memo.DisplayFormat.FormatStr = Text(QLatin1String("DisplayFormat.FormatStr"));
        memo.DisplayFormat.DecimalSeparator = Text(QLatin1String("DisplayFormat.DecimalSeparator"));
        memo.DisplayFormat.ThousandSeparator = Text(QLatin1String("DisplayFormat.ThousandSeparator"));
    }

    QXmlStreamReader FXml;
    QXmlStreamAttributes FAttributes; // of the element read last
    // What the messages call the bytes read.
    QString FKind = QStringLiteral("Макет отчета");
    TfrxLayout FLayout;
    // Belongs to the reader rather than to a page, so that many small pages cannot get round the
    // limit together.
    int FObjectCount = 0;
};

} // namespace

bool TfrxLayout::HasScript() const
{
    // The designer writes "begin end." into every new layout: no script.
    QString text = ScriptText;
    // White space goes first, so "begin", a line break and "end." become "beginend." and match
    // whatever the spacing. A comment inside the script is left in and makes it count as one.
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return !text.isEmpty() && text.compare(QStringLiteral("beginend."), Qt::CaseInsensitive) != 0;
}

// Gives a complete layout or raises EReportLayoutError; a partly read one is never returned.
TfrxLayout ReadReportLayout(const QByteArray &bytes)
{
    return TReader(bytes).Read();
}

// Takes the same path as a layout but expects the root "preparedreport", and fails when no page
// was found.
TfrxLayout ReadPreparedPages(const QByteArray &bytes)
{
    return TReader(bytes).ReadPrepared();
}

// Opens the stripping of the class name to callers that hold picture data already decoded from
// hexadecimal.
QByteArray PictureFileBytes(const QByteArray &data)
{
    return PictureBytes(data);
}

} // namespace vorn
