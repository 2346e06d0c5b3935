/*
 * Fills an xlsx layout with the rows of data sets and saves it as a new book. The parts are read
 * into layout rows and cells, the repeating bands are found, and the place of each band copy is
 * planned on all sheets before the first sheet is written, since a formula may point to rows of
 * another sheet. Formulas, merges, names and drawings are then moved through that one plan. The
 * current rows of the data sets are shared state: planning and writing both move them, and PutBack
 * returns them to where the caller left them. Errors are thrown as exceptions.
 */
#include "FlexCelReport.h"

#include "DisplayFormat.h"
#include "MemData.h"
#include "XlsxPackage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

// Excel's own limits: a reference past them is not a reference.
constexpr int MaxRows = 1048576;
// The last column is XFD: 24 * 676 + 6 * 26 + 4 = 16384, so three letters are enough for any valid
// column.
constexpr int MaxColumns = 16384;

// Ends the whole run: nothing in this file catches it. The text travels as UTF-8.
[[noreturn]] void Fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Group 1 is the data set and group 2 the field: "<#Orders.Sum>" gives Orders and Sum. The first
// dot splits them, so a field name may hold dots and a data set name may not. The pattern is built
// once and shared by the calls.
const QRegularExpression &TagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<#([^.<>#]+)\\.([^<>#]+)>"));
    return pattern;
}

// ---------------------------------------------------------------------------
// Text helpers

void AppendEscaped(std::string &out, std::string_view text, bool attribute = false)
{
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // Attribute values are written between double quotes here, so a bare quote would end
            // the value early; in element text it may stand as it is.
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        default:
            // Control characters other than tab and line ends are not
            // allowed in XML: a value that holds one loses it, the file
            // stays readable.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            out += c;
        }
    }
}

// Writes the shortest digits that read back as the same double, with a point whatever the locale:
// 0.1 stays "0.1". The longest such text has 24 characters, so the buffer is large enough.
void AppendNumber(std::string &out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendInt(std::string &out, long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Column letters count from 1 with no zero digit, hence the c - 1 in both steps. Column 27 starts
// as c = 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, and the letters are put out
// backwards as "AB". Columns below MaxColumns need three letters at most.
void AppendColumn(std::string &out, int column) // 0-based
{
    char letters[4];
    int n = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        out += letters[--n];
}

// The text of a string item (<si> or <is>): its plain text or the runs of
// its rich text, without the phonetic runs.
std::string ItemText(const pugi::xml_node &item)
{
    std::string text;
    // Phonetic runs are children with another name (rPh), so they match neither branch and drop
    // out.
    for (pugi::xml_node child : item.children()) {
        if (std::string_view(child.name()) == "t")
            text += child.text().get();
        else if (std::string_view(child.name()) == "r")
            text += child.child("t").text().get();
    }
    return text;
}

// Gives one node as text without added indentation or line ends, which would otherwise become part
// of a cell's content.
std::string Printed(const pugi::xml_node &node)
{
    struct TWriter : pugi::xml_writer {
        std::string Text;
        void write(const void *data, size_t size) override { Text.append(static_cast<const char *>(data), size); }
    } writer;
    node.print(writer, "", pugi::format_raw);
    return std::move(writer.Text);
}

// Gives a whole document as text, its XML declaration included; Parse keeps the declaration for
// this.
std::string Saved(const pugi::xml_document &document)
{
    struct TWriter : pugi::xml_writer {
        std::string Text;
        void write(const void *data, size_t size) override { Text.append(static_cast<const char *>(data), size); }
    } writer;
    document.save(writer, "", pugi::format_raw);
    return std::move(writer.Text);
}

// ---------------------------------------------------------------------------
// References in formulas

struct TCellRef {
    // A parsed reference has at least one of the two set. "B7" is column 1 and row 7; the first
    // side of "B:D" is column 1 with row -1; the first side of "2:5" is row 2 with column -1.
    int Column = -1; // 0-based; -1: a whole row
    bool ColumnAbsolute = false;
    int Row = -1; // 1-based; -1: a whole column
    bool RowAbsolute = false;
};

// Tells which bytes belong to one word of a formula. The dollar counts, so "$A$1" is one word, and
// so do bytes from 0x80 up, which keeps names in UTF-8 Cyrillic whole.
bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
           || c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// One side of a reference at "at": a cell, a column or a row; the end is
// returned through "end", or 0 when there is none.
bool ParseOne(std::string_view s, size_t at, TCellRef &ref, size_t &end)
{
    ref = {};
    size_t i = at;
    bool absolute = i < s.size() && s[i] == '$';
    if (absolute)
        ++i;
    // A fourth letter is read so that a word like "ABCD1" is refused below instead of being cut
    // after three letters. Clearing bit 0x20 makes a letter upper case: "ab" counts 1 * 26 + 2 =
    // 28, stored as column 27.
    int column = 0, letters = 0;
    while (i < s.size() && letters < 4 && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        column = column * 26 + ((s[i] & ~0x20) - 'A' + 1);
        ++letters;
        ++i;
    }
    if (letters > 3 || column > MaxColumns)
        return false;
    if (letters) {
        ref.Column = column - 1;
        ref.ColumnAbsolute = absolute;
        // The first dollar belonged to the column, so one found here belongs to the row. With no
        // letters, as in "$5", the first dollar is the row's own.
        absolute = i < s.size() && s[i] == '$';
        if (absolute)
            ++i;
    }
    long row = 0;
    int digits = 0;
    // Eight digits are enough to pass MaxRows and far too few to overflow the sum.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 8) {
        row = row * 10 + (s[i] - '0');
        ++digits;
        ++i;
    }
    // With no digits this is a whole column, unless a dollar was left hanging, as in "A$", or
    // there were no letters either.
    if (digits) {
        if (row < 1 || row > MaxRows)
            return false;
        ref.Row = int(row);
        ref.RowAbsolute = absolute;
    } else if (absolute || !letters)
        return false;
    // The end is set only here, so after a refusal the caller's value stands.
    end = i;
    return true;
}

// A reference at "at" (a cell, or a range of cells, rows or columns) that
// is a whole word of the formula.
bool ParseRef(std::string_view s, size_t at, TCellRef &first, TCellRef &last, bool &isRange, size_t &end)
{
    if (!ParseOne(s, at, first, end))
        return false;
    isRange = false;
    last = first;
    if (end < s.size() && s[end] == ':') {
        size_t secondEnd = 0;
        // Both sides must be of one kind: "A1:B2", "A:C" and "2:5" are ranges. In "A1:B" the sides
        // differ, so the first cell is taken alone and the end stays before the colon.
        if (ParseOne(s, end + 1, last, secondEnd) && (first.Column < 0) == (last.Column < 0)
            && (first.Row < 0) == (last.Row < 0)) {
            isRange = true;
            end = secondEnd;
        }
    }
    // A lone "A" is a name and a lone "5" a number; a column or a row counts only as part of a
    // range.
    if (!isRange && (first.Column < 0 || first.Row < 0))
        return false;
    // The reference must end where the word ends. "A1B" is a name, "LOG10(" a function although
    // LOG10 is also a valid cell, and in "Q1!A1" the Q1 is a sheet.
    return end >= s.size() || (!IsNameChar(s[end]) && s[end] != '(' && s[end] != '!');
}

// The reverse of ParseOne: a part that is -1 is left out, the dollars are kept, and letters come
// out in upper case.
void AppendRef(std::string &out, const TCellRef &ref)
{
    if (ref.Column >= 0) {
        if (ref.ColumnAbsolute)
            out += '$';
        AppendColumn(out, ref.Column);
    }
    if (ref.Row >= 0) {
        if (ref.RowAbsolute)
            out += '$';
        AppendInt(out, ref.Row);
    }
}

// A name without quotes is returned as it is. Otherwise the outer quotes go and a doubled one
// inside becomes one: 'It''s' gives It's. The check of i + 2 keeps the closing quote from being
// taken for the second of a pair.
std::string Unquoted(std::string_view sheet)
{
    if (sheet.size() < 2 || sheet.front() != '\'')
        return std::string(sheet);
    std::string name;
    for (size_t i = 1; i + 1 < sheet.size(); ++i) {
        name += sheet[i];
        if (sheet[i] == '\'' && i + 2 < sheet.size() && sheet[i + 1] == '\'')
            ++i;
    }
    return name;
}

// Walks the references of a formula; "map" gets the sheet (unquoted, empty
// for the formula's own) and both ends, and may move them; false from it
// writes "#REF!" in the reference's place. Strings, function names, names
// and numbers are kept as written.
template <class TMap> std::string MapFormula(std::string_view s, TMap &&map)
{
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    // Handles a reference at "at", writing it and moving i past it. On false nothing has been
    // written and i has not moved, so the caller can still copy the text as it stands. The sheet
    // goes out as it was written, quotes included, and so stays in front of "#REF!" too.
    auto reference = [&](std::string_view sheetAsWritten, size_t at) -> bool {
        TCellRef first, last;
        bool isRange = false;
        size_t end = 0;
        if (!ParseRef(s, at, first, last, isRange, end))
            return false;
        if (!sheetAsWritten.empty()) {
            out += sheetAsWritten;
            out += '!';
        }
        if (map(Unquoted(sheetAsWritten), first, last, isRange)) {
            AppendRef(out, first);
            if (isRange) {
                out += ':';
                AppendRef(out, last);
            }
        } else
            out += "#REF!";
        i = end;
        return true;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            size_t j = i + 1;
            // A doubled quote is part of the string, so the scan steps over both and stops at a
            // single one: "a""b" is copied in one piece. A string that is never closed runs to the
            // end of the formula.
            while (j < s.size() && !(s[j] == '"' && (j + 1 >= s.size() || s[j + 1] != '"')))
                j += s[j] == '"' ? 2 : 1;
            j = std::min(j + 1, s.size());
            out.append(s.substr(i, j - i));
            i = j;
        } else if (c == '\'') {
            size_t j = i + 1;
            while (j < s.size() && !(s[j] == '\'' && (j + 1 >= s.size() || s[j + 1] != '\'')))
                j += s[j] == '\'' ? 2 : 1;
            j = std::min(j + 1, s.size());
            // A quoted name counts as a sheet only with "!" and a reference after it; in other
            // cases the quoted text is copied and the walk goes on behind it.
            if (j < s.size() && s[j] == '!' && reference(s.substr(i, j - i), j + 1))
                continue;
            out.append(s.substr(i, j - i));
            i = j;
        } else if (c == '[') {
            // A structured reference or another workbook's: kept as it is.
            const size_t j = s.find(']', i);
            // Without a closing bracket the rest of the formula is copied.
            const size_t stop = j == std::string_view::npos ? s.size() : j + 1;
            out.append(s.substr(i, stop - i));
            i = stop;
        } else if (IsNameChar(c)) {
            size_t j = i;
            while (j < s.size() && IsNameChar(s[j]))
                ++j;
            if (j < s.size() && s[j] == '!' && reference(s.substr(i, j - i), j + 1))
                continue;
            // A word before "(" is a function name and is not tried. Other words are tried from
            // their start, and a range may reach past the word: for "A1:B3" the word is "A1". A
            // word that is no reference is copied whole, so the A1 in "Tax_A1" is left alone.
            if ((j >= s.size() || s[j] != '(') && reference({}, i))
                continue;
            out.append(s.substr(i, j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Where the rows of a layout go
//
// Bands nest: a band inside another repeats within each copy of the outer
// one, over the rows its data set shows for the outer one's row (a detail
// data set follows its master's current row). What was written is kept as
// a tree of copies, so that a reference can be placed as seen from the copy
// its formula stands in.

struct TBand {
    int First = 0, Last = 0; // layout rows, 1-based
    // Borrowed from the data module, and set for each band that FindBands keeps.
    TdxMemData *DataSet = nullptr;
    int Parent = -1;           // the band this one lies in, or -1
    std::vector<int> Children; // the bands directly inside, in order
    // An empty data set's band stays once, its tags emptied: when empty
    // rows are kept, or a formula outside the band refers to its rows.
    bool KeptEmpty = false;
    // Both ends count: rows 5 to 7 are 3 rows.
    int Height() const { return Last - First + 1; }
};

// One written copy of a band, or the sheet itself (Band -1).
struct TCopy {
    int Band = -1;
    int DataRow = -1; // the band's data set row it shows; -1 for an empty copy
    // The rows of the sheet being written, 1-based and inclusive, as PlanCopy sets them; they
    // include the copies of bands inside.
    long OutFirst = 1, OutLast = 0;
    const TCopy *Parent = nullptr;
    // The copies of one band directly inside this copy.
    struct TGroup {
        int Band = -1;
        long At = 0;   // where they start (where they would, with none)
        long Rows = 0; // how many rows they take together
        // Held by pointer so that a copy's address stays the same while the vector grows: the
        // Parent links, and the comparisons in TRowMap::Locate, go by address.
        std::vector<std::unique_ptr<TCopy>> Copies;
    };
    std::vector<TGroup> Groups; // in the order of the bands
};

// The plan of one sheet. FindBands fills Bands and LastRow, PlanCopy then builds the tree under
// Sheet, and the methods here only read it. Once planned the map must not be moved or copied,
// because the outermost copies point back to Sheet as their parent.
class TRowMap {
public:
    std::vector<TBand> Bands; // by first row, an outer band before those inside it
    int LastRow = 0;          // the layout's last row
    TCopy Sheet;

    int FirstOf(int band) const { return band < 0 ? 1 : Bands[size_t(band)].First; }
    int LastOf(int band) const { return band < 0 ? LastRow : Bands[size_t(band)].Last; }

    // The innermost band the row lies in, or -1.
    int BandOf(int row) const
    {
        // The search goes on after a match: an outer band stands before those inside it, so the
        // last match is the innermost. With bands 3-10 and 5-6, row 5 first finds 3-10 and then
        // 5-6.
        int found = -1;
        for (size_t b = 0; b < Bands.size() && Bands[b].First <= row; ++b)
            if (row <= Bands[b].Last)
                found = int(b);
        return found;
    }

    // The row written for a layout row of a copy that lies in none of the
    // bands inside it.
    long RowIn(const TCopy &copy, int row) const
    {
        // Starts from the plain distance to the copy's first row, then adds what each band above
        // the row has grown or shrunk by. With row 5 as a band of 3 copies, row 8 of the sheet
        // goes to 8 + (3 - 1) = 10; with that band left out it goes to 8 - 1 = 7. Bands that end
        // at the row or below it shift nothing.
        long out = copy.OutFirst + (row - FirstOf(copy.Band));
        for (const TCopy::TGroup &group : copy.Groups) {
            const TBand &band = Bands[size_t(group.Band)];
            if (band.Last >= row)
                break;
            out += group.Rows - band.Height();
        }
        return out;
    }

    // Where a layout row is written as seen from a copy (null: from
    // outside every band): the bands the copy lies in stand at its own
    // copies, the others at their first copy or, for the last row of a
    // range, their last, so that a range over a band covers every copy of
    // it there. False when the row's band has no copies there; out is then
    // where they would have started, or the row before for a range's last.
    bool Locate(const TCopy *from, int row, bool last, long &out) const
    {
        // The chain of bands around the row is collected from the innermost outwards and then
        // walked back from the outermost, going down one level of copies at a time.
        int path[64];
        int depth = 0;
        for (int band = BandOf(row); band >= 0 && depth < 64; band = Bands[size_t(band)].Parent)
            path[depth++] = band;
        const TCopy *at = &Sheet;
        while (depth > 0) {
            const int band = path[--depth];
            const TCopy *chosen = nullptr;
            // Prefers the copy that the formula itself stands in, so a detail row's formula sees
            // its own master's copy. Comparing the parent with the copy reached so far keeps the
            // path on one branch of the tree.
            for (const TCopy *copy = from; copy && !chosen; copy = copy->Parent)
                if (copy->Band == band && copy->Parent == at)
                    chosen = copy;
            if (!chosen) {
                const auto group = std::find_if(at->Groups.begin(), at->Groups.end(),
                                                [&](const TCopy::TGroup &g) { return g.Band == band; });
                // Here out is left untouched; MoveRef starts it at 0 and refuses such a row.
                if (group == at->Groups.end())
                    return false;
                if (group->Copies.empty()) {
                    // For a band left out at row 5 the first end gives 5 and the last end gives 4.
                    // A range over that band alone thus comes out reversed, which MoveRef refuses,
                    // while a range reaching further keeps the rows that remain.
                    out = last ? group->At - 1 : group->At;
                    return false;
                }
                chosen = last ? group->Copies.back().get() : group->Copies.front().get();
            }
            at = chosen;
        }
        out = RowIn(*at, row);
        return true;
    }

    // Calls visit for every copy of a band, in the order they are written.
    template <class TVisit> void ForEachCopy(const TCopy &copy, int band, TVisit &&visit) const
    {
        for (const TCopy::TGroup &group : copy.Groups)
            for (const std::unique_ptr<TCopy> &inner : group.Copies) {
                // Goes down only into copies of bands that enclose the wanted one; the others
                // cannot hold a copy of it.
                if (inner->Band == band)
                    visit(*inner);
                else if (Bands[size_t(band)].First >= Bands[size_t(inner->Band)].First
                         && Bands[size_t(band)].Last <= Bands[size_t(inner->Band)].Last)
                    ForEachCopy(*inner, band, visit);
            }
    }
};

// Moves the rows of a reference of a formula written in a copy (null:
// outside the bands).
bool MoveRef(const TRowMap &map, const TCopy *from, TCellRef &first, TCellRef &last, bool isRange)
{
    if (first.Row < 0)
        return true; // whole columns
    long a = 0, b = 0;
    if (!isRange) {
        if (!map.Locate(from, first.Row, false, a))
            return false;
        b = a;
    } else {
        // The results of both calls are ignored on purpose: an end inside a band without copies
        // still gives a usable edge, and the check below decides whether anything is left between
        // the two.
        map.Locate(from, first.Row, false, a);
        map.Locate(from, last.Row, true, b);
    }
    // Refuses an end that was not placed, a range with no rows left and rows past the sheet's
    // limit. On false both ends are unchanged, and MapFormula writes "#REF!" for them.
    if (a < 1 || b < a || b > MaxRows)
        return false;
    first.Row = int(a);
    last.Row = int(b);
    return true;
}

// ---------------------------------------------------------------------------
// The layout

struct TTagPart {
    QString Text;                  // the text before the tag, or the tail after the last
    // Data set and field are borrowed pointers found once by Plan, so a repeated cell does not
    // look up names again for each row; both must live until the sheets are written.
    TdxMemData *DataSet = nullptr; // null for the tail
    const TField *Field = nullptr;
};

struct TLayoutCell {
    // A cell is written as the first of these that holds: with tags, a formula, a kept body, or
    // empty with its attributes alone. WriteRow tests them in that order.
    int Column = 0;
    std::string Attributes; // those other than r (and t, for a cell filled or computed)
    std::string Body;       // as written, for a cell kept as it is
    bool HasBody = false;
    bool IsFormula = false;
    bool IsArray = false; // an array formula, kept over its own cell
    std::string Formula;
    bool HasTags = false;
    QString Text; // a cell with tags
    // Whether the cell's style shows dates; it decides if a date field is written as a number or
    // as text.
    bool DateStyle = false;
    // Made when the cell is first written.
    bool Planned = false;
    // The text is one tag and nothing else, so the cell can take the type of the field.
    bool WholeTag = false;
    std::vector<TTagPart> Parts;
};

struct TLayoutRow {
    // Rises strictly from row to row within a sheet; ReadSheet refuses other layouts, and the
    // search in WriteCopy depends on it.
    int Number = 0;
    std::string Attributes;
    std::vector<TLayoutCell> Cells;
};

struct TMerge {
    TCellRef First, Last;
};

struct TLayoutSheet {
    QString Name;
    // Empty for a sheet without rows to fill, whose Document then stays null. Such a sheet still
    // has its entry, so that positions in FSheets agree with the sheet numbers used by defined
    // names.
    QString Part;
    std::unique_ptr<pugi::xml_document> Document;
    std::vector<TLayoutRow> Rows;
    std::vector<TMerge> Merges;
    TRowMap Map;
};

// Gives the attributes as text to be written again with each copy of the cell. The address is left
// out because it changes with the row. With dropType the type and the metadata indexes go too,
// since they describe content that is not written back.
std::string CellAttributes(const pugi::xml_node &cell, bool dropType)
{
    std::string text;
    for (pugi::xml_attribute attribute : cell.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "r" || (dropType && (name == "t" || name == "cm" || name == "vm")))
            continue;
        text += ' ';
        text += name;
        text += "=\"";
        // The parser has already decoded the value, so it must be escaped again.
        AppendEscaped(text, attribute.value(), true);
        text += '"';
    }
    return text;
}

// Reads the capitals at the start: "C12" gives 2. A text that starts with none gives -1, and
// ReadSheet then skips the cell.
int ColumnOf(std::string_view reference)
{
    int column = 0;
    for (char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
    }
    return column - 1;
}

// Looks for a date or time letter that is really part of the format. Quoted text, bracketed parts
// and the character after a backslash, "_" or "*" are passed over, so the d of "[Red]0.00" does
// not count, while "dd.mm.yyyy" is found at its first letter.
bool IsDateCode(std::string_view code)
{
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\' || c == '_' || c == '*')
            ++i;
        else if (c == '[')
            bracket = true;
        else if (c == ']')
            bracket = false;
        else if (!bracket && std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos)
            return true;
    }
    return false;
}

// Serves one run: the lists it gathers are not cleared between calls, so Fill is to be called once
// per object.
class TWorkbookFiller {
public:
    TWorkbookFiller(const TFlexCelReport &report, TXlsxPackage &package) : FReport(report), FPackage(package) {}

    // The order matters. Cells are read with the strings and styles at hand; bands need the sheet
    // names and the rows; the plan needs the bands of all sheets, as a formula on one can keep an
    // empty band on another; writing needs the finished plan of all sheets.
    void Fill()
    {
        ReadWorkbook();
        ReadStrings();
        ReadStyles();
        for (TLayoutSheet &sheet : FSheets)
            ReadSheet(sheet);
        for (TLayoutSheet &sheet : FSheets)
            FindBands(sheet);
        CountCopies();
        for (TLayoutSheet &sheet : FSheets)
            WriteSheet(sheet);
        WriteWorkbook();
    }

private:
    // A part that the package does not have gives empty data, which Parse then reports as damaged.
    QByteArray Part(const QString &name) const
    {
        const QByteArray *data = FPackage.Part(name);
        return data ? *data : QByteArray();
    }

    void Parse(pugi::xml_document &document, const QString &name) const
    {
        const QByteArray data = Part(name);
        if (!document.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_declaration))
            Fail(QStringLiteral("Шаблон %1 не читается: часть %2 повреждена").arg(FReport.Template, name));
    }

    // Turns a relation's target into a part name. From "xl/worksheets/sheet1.xml" the target
    // "../drawings/drawing1.xml" drops the file name, then one folder, and gives
    // "xl/drawings/drawing1.xml". A leading slash counts from the root of the package.
    static QString Resolve(const QString &base, const QString &target)
    {
        if (target.startsWith(u'/'))
            return target.mid(1);
        QStringList parts = base.split(u'/');
        parts.removeLast();
        for (const QString &piece : target.split(u'/')) {
            if (piece == QStringLiteral(".."))
                parts.removeLast();
            else if (piece != QStringLiteral("."))
                parts << piece;
        }
        return parts.join(u'/');
    }

    // The parts a part's relations name, by type ending.
    QStringList Related(const QString &part, const char *typeEnding) const
    {
        // The relations of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels". A part without
        // that file simply has no relations.
        const qsizetype slash = part.lastIndexOf(u'/');
        const QString rels = part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
        QStringList result;
        if (!FPackage.Part(rels))
            return result;
        pugi::xml_document document;
        Parse(document, rels);
        // The type is a long URI whose beginning differs between the variants of the format, so
        // its ending is compared. The slash in "/drawing" keeps "vmlDrawing" from matching.
        for (pugi::xml_node relation : document.document_element().children("Relationship"))
            if (QString::fromUtf8(relation.attribute("Type").value()).endsWith(QLatin1String(typeEnding)))
                result << Resolve(part, QString::fromUtf8(relation.attribute("Target").value()));
        return result;
    }

    void ReadWorkbook()
    {
        Parse(FWorkbook, QStringLiteral("xl/workbook.xml"));
        pugi::xml_document rels;
        Parse(rels, QStringLiteral("xl/_rels/workbook.xml.rels"));
        std::map<std::string, QString> targets;
        for (pugi::xml_node relation : rels.document_element().children("Relationship"))
            targets[relation.attribute("Id").value()] =
                Resolve(QStringLiteral("xl/workbook.xml"), QString::fromUtf8(relation.attribute("Target").value()));
        for (pugi::xml_node sheet : FWorkbook.document_element().child("sheets").children("sheet")) {
            TLayoutSheet layout;
            layout.Name = QString::fromUtf8(sheet.attribute("name").value());
            const auto target = targets.find(sheet.attribute("r:id").value());
            // A chart sheet or a dialog sheet has no rows to fill.
            if (target == targets.end() || !target->second.startsWith(QStringLiteral("xl/worksheets/")))
                layout.Part.clear();
            else
                layout.Part = target->second;
            // Added for chart sheets as well, in the order of the workbook, because localSheetId
            // counts them too.
            FSheets.push_back(std::move(layout));
        }
    }

    void ReadStrings()
    {
        const QStringList parts = Related(QStringLiteral("xl/workbook.xml"), "/sharedStrings");
        // A book without shared strings is valid, and FStrings stays empty.
        if (parts.isEmpty() || !FPackage.Part(parts.front()))
            return;
        pugi::xml_document document;
        Parse(document, parts.front());
        // Items without text are added as well: a cell refers to a string by its position.
        for (pugi::xml_node item : document.document_element().children("si"))
            FStrings.push_back(ItemText(item));
    }

    void ReadStyles()
    {
        const QStringList parts = Related(QStringLiteral("xl/workbook.xml"), "/styles");
        if (parts.isEmpty() || !FPackage.Part(parts.front()))
            return;
        pugi::xml_document document;
        Parse(document, parts.front());
        std::map<int, bool> custom;
        // Read before the cell styles, which refer to these formats by id.
        for (pugi::xml_node format : document.document_element().child("numFmts").children("numFmt"))
            custom[format.attribute("numFmtId").as_int()] = IsDateCode(format.attribute("formatCode").value());
        for (pugi::xml_node xf : document.document_element().child("cellXfs").children("xf")) {
            const int id = xf.attribute("numFmtId").as_int();
            const auto found = custom.find(id);
            // One entry per cell style, in order, since the "s" of a cell is a position in this
            // list. A format defined in the book is judged by its code; an id without one is built
            // in and has no code to look at, so these ranges decide.
            FDateStyles.push_back(found != custom.end() ? found->second
                                                        : (id >= 14 && id <= 22) || (id >= 27 && id <= 36)
                                                              || (id >= 45 && id <= 47) || (id >= 50 && id <= 58));
        }
    }

    void ReadSheet(TLayoutSheet &sheet)
    {
        if (sheet.Part.isEmpty())
            return;
        sheet.Document = std::make_unique<pugi::xml_document>();
        Parse(*sheet.Document, sheet.Part);
        pugi::xml_node root = sheet.Document->document_element();
        // Shared formulas are written out for every cell: a copied row
        // must not lean on a master cell that has moved.
        struct TShared {
            std::string Formula;
            int Row = 0, Column = 0;
        };
        std::map<int, TShared> shared;
        // The lowest number the next row may have. A row without a number takes it; a smaller
        // number means rows out of order or repeated, and the layout is refused.
        int nextRow = 1;
        for (pugi::xml_node row : root.child("sheetData").children("row")) {
            TLayoutRow layoutRow;
            layoutRow.Number = row.attribute("r").as_int(nextRow);
            if (layoutRow.Number < nextRow || layoutRow.Number > MaxRows)
                Fail(QStringLiteral("Шаблон %1 не читается: строки листа %2 не по порядку")
                         .arg(FReport.Template, sheet.Name));
            nextRow = layoutRow.Number + 1;
            for (pugi::xml_attribute attribute : row.attributes()) {
                const std::string_view name = attribute.name();
                // The number is written anew for each copy, and spans is an optional hint that the
                // copy can do without.
                if (name == "r" || name == "spans")
                    continue;
                layoutRow.Attributes += ' ';
                layoutRow.Attributes += name;
                layoutRow.Attributes += "=\"";
                AppendEscaped(layoutRow.Attributes, attribute.value(), true);
                layoutRow.Attributes += '"';
            }
            int nextColumn = 0;
            for (pugi::xml_node cell : row.children("c")) {
                TLayoutCell layoutCell;
                const pugi::xml_attribute reference = cell.attribute("r");
                // A cell without an address stands right after the one before it.
                layoutCell.Column = reference ? ColumnOf(reference.value()) : nextColumn;
                if (layoutCell.Column < 0 || layoutCell.Column >= MaxColumns)
                    continue;
                nextColumn = layoutCell.Column + 1;
                const int style = cell.attribute("s").as_int();
                layoutCell.DateStyle = style >= 0 && size_t(style) < FDateStyles.size() && FDateStyles[size_t(style)];
                const std::string_view type = cell.attribute("t").value();
                const pugi::xml_node formula = cell.child("f");
                if (formula) {
                    layoutCell.IsFormula = true;
                    layoutCell.Formula = formula.text().get();
                    layoutCell.IsArray = std::string_view(formula.attribute("t").value()) == "array";
                    if (std::string_view(formula.attribute("t").value()) == "shared") {
                        const int index = formula.attribute("si").as_int();
                        // The cell that carries the text is the group's master; the others carry
                        // just the index and take the formula from it.
                        if (!layoutCell.Formula.empty())
                            shared[index] = {layoutCell.Formula, layoutRow.Number, layoutCell.Column};
                        else if (const auto master = shared.find(index); master != shared.end()) {
                            // The formula is shifted by the distance to the master, except where a
                            // dollar pins it. With "A2*$B$1" in C2, the cell C5 is 3 rows down and
                            // gets "A5*$B$1". A reference pushed past the last row or column turns
                            // into "#REF!".
                            const int rows = layoutRow.Number - master->second.Row;
                            const int columns = layoutCell.Column - master->second.Column;
                            layoutCell.Formula = MapFormula(master->second.Formula, [&](const std::string &,
                                                                                       TCellRef &first, TCellRef &last,
                                                                                       bool) {
                                for (TCellRef *ref : {&first, &last}) {
                                    if (ref->Row >= 0 && !ref->RowAbsolute)
                                        ref->Row += rows;
                                    if (ref->Column >= 0 && !ref->ColumnAbsolute)
                                        ref->Column += columns;
                                }
                                return first.Row <= MaxRows && last.Row <= MaxRows && first.Column < MaxColumns
                                       && last.Column < MaxColumns;
                            });
                        }
                    }
                    // The stored result and its type are not kept: the value belongs to the
                    // layout, and WriteWorkbook asks the reader to compute anew.
                    layoutCell.Attributes = CellAttributes(cell, true);
                } else {
                    std::string text;
                    bool isText = false;
                    if (type == "s") {
                        const int index = cell.child("v").text().as_int(-1);
                        // With an index outside the table the cell does not count as text, so it
                        // is kept as written.
                        if (index >= 0 && size_t(index) < FStrings.size()) {
                            text = FStrings[size_t(index)];
                            isText = true;
                        }
                    } else if (type == "inlineStr") {
                        text = ItemText(cell.child("is"));
                        isText = true;
                    }
                    layoutCell.Text = QString::fromStdString(text);
                    layoutCell.HasTags = isText && layoutCell.Text.contains(TagPattern());
                    // A cell with tags gets its type when written, as a number or an inline
                    // string. A cell kept as it is needs its old type, because its body may hold
                    // an index into the shared strings.
                    layoutCell.Attributes = CellAttributes(cell, layoutCell.HasTags);
                    if (!layoutCell.HasTags) {
                        for (pugi::xml_node child : cell.children())
                            layoutCell.Body += Printed(child);
                        layoutCell.HasBody = cell.first_child();
                    }
                }
                layoutRow.Cells.push_back(std::move(layoutCell));
            }
            sheet.Rows.push_back(std::move(layoutRow));
        }
        for (pugi::xml_node merge : root.child("mergeCells").children("mergeCell")) {
            TMerge layoutMerge;
            bool isRange = false;
            size_t end = 0;
            const std::string_view ref = merge.attribute("ref").value();
            // Ranges without row numbers are not taken, since there are no rows to move.
            if (ParseRef(ref, 0, layoutMerge.First, layoutMerge.Last, isRange, end) && isRange
                && layoutMerge.First.Row > 0)
                sheet.Merges.push_back(layoutMerge);
        }
    }

    // Does not return null: an unknown name, or a report without a data module, ends the run with
    // an error. Callers use the result unchecked.
    TdxMemData *DataSet(const QString &name) const
    {
        TdxMemData *dataSet = FReport.DataModule ? FReport.DataModule->FindComponent<TdxMemData>(name) : nullptr;
        if (!dataSet)
            Fail(QStringLiteral("Набор данных %1 шаблона не найден").arg(name));
        return dataSet;
    }

    // Compares without regard to case, as Excel treats sheet names. Gives -1 for a name that is
    // not in this book.
    int SheetIndex(const QString &name) const
    {
        for (size_t i = 0; i < FSheets.size(); ++i)
            if (FSheets[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    // Ranges named "__DS__" repeat once per row of the data set DS, a range
    // inside another within each copy of it; a row outside them whose first
    // tag names a data set repeats once per row of that data set.
    void FindBands(TLayoutSheet &sheet)
    {
        // The position is taken from the address, so the sheet must be an element of FSheets.
        const int index = int(&sheet - FSheets.data());
        std::vector<TBand> bands;
        static const QRegularExpression bandName(QStringLiteral("^__(.+)__$"));
        for (pugi::xml_node name :
             FWorkbook.document_element().child("definedNames").children("definedName")) {
            const QRegularExpressionMatch match =
                bandName.match(QString::fromUtf8(name.attribute("name").value()));
            if (!match.hasMatch())
                continue;
            const pugi::xml_attribute local = name.attribute("localSheetId");
            bool found = false;
            TBand band;
            // MapFormula serves here just to walk the references, and the text it returns is
            // dropped. The first range on this sheet that has rows becomes the band.
            MapFormula(
                name.text().get(), [&](const std::string &sheetName, TCellRef &first, TCellRef &last, bool) {
                    // A reference without a sheet name belongs to the sheet the name is local to;
                    // for a name of the whole book it fits no sheet.
                    const int target = sheetName.empty() ? (local ? local.as_int() : -1)
                                                         : SheetIndex(QString::fromStdString(sheetName));
                    if (target == index && first.Row > 0 && !found) {
                        found = true;
                        band.First = first.Row;
                        band.Last = last.Row;
                    }
                    return true;
                });
            if (!found)
                continue;
            // Looked up after the range was found, so a name that gives this sheet no band needs
            // no data set here.
            band.DataSet = DataSet(match.captured(1));
            bands.push_back(band);
        }
        // Orders by first row, and the wider band first when two start together, so that an outer
        // band stands before those inside it, as TRowMap expects.
        const auto outerFirst = [](const TBand &a, const TBand &b) {
            return a.First != b.First ? a.First < b.First : a.Last > b.Last;
        };
        std::sort(bands.begin(), bands.end(), outerFirst);
        // A range across another's edge, or over the same rows, is not
        // repeated again.
        std::vector<TBand> kept;
        // The kept bands around the current place, the innermost last. With 3-10, 5-6 and 8-12:
        // 5-6 lies within 3-10 and is kept; at 8 the band 5-6 is closed and 3-10 is on top; 8-12
        // runs past 10 and is dropped. The pointers lead into bands, which no longer changes.
        std::vector<const TBand *> open;
        for (const TBand &band : bands) {
            while (!open.empty() && open.back()->Last < band.First)
                open.pop_back();
            if (!open.empty()
                && (band.Last > open.back()->Last
                    || (band.First == open.back()->First && band.Last == open.back()->Last)))
                continue;
            kept.push_back(band);
            open.push_back(&band);
        }
        for (const TLayoutRow &row : sheet.Rows) {
            sheet.Map.LastRow = std::max(sheet.Map.LastRow, row.Number);
            const bool inNamed = std::any_of(kept.begin(), kept.end(), [&](const TBand &band) {
                return row.Number >= band.First && row.Number <= band.Last;
            });
            // Tags in a named range are filled by that range's copies, so such a row gets no band
            // of its own.
            if (inNamed)
                continue;
            for (const TLayoutCell &cell : row.Cells) {
                if (!cell.HasTags)
                    continue;
                // The first tag of the first cell with tags decides for the row. Tags of other
                // data sets in it show those sets' current rows. A match is certain, as HasTags
                // was set with the same pattern.
                const QRegularExpressionMatch match = TagPattern().match(cell.Text);
                TBand band;
                band.First = band.Last = row.Number;
                band.DataSet = DataSet(match.captured(1));
                kept.push_back(band);
                break;
            }
        }
        // The single rows were added at the end and have to be sorted in among the ranges. They
        // overlap none of them, so any two bands are now either nested or apart.
        std::sort(kept.begin(), kept.end(), outerFirst);
        std::vector<int> within;
        for (size_t b = 0; b < kept.size(); ++b) {
            TBand &band = kept[b];
            // A named range may reach below the last row that the layout writes out.
            sheet.Map.LastRow = std::max(sheet.Map.LastRow, band.Last);
            // Once the bands that ended above are taken off, the last one left is the innermost
            // around this one and becomes its parent. Children are added in rising order, which
            // PlanCopy needs for its running shift.
            while (!within.empty() && kept[size_t(within.back())].Last < band.First)
                within.pop_back();
            band.Parent = within.empty() ? -1 : within.back();
            if (band.Parent >= 0)
                kept[size_t(band.Parent)].Children.push_back(int(b));
            within.push_back(int(b));
        }
        sheet.Map.Bands = std::move(kept);
    }

    // A band of an empty data set is left out when the report says so,
    // unless a formula outside it refers to its rows: it then stays once,
    // empty, so that the formula stays valid and sums nothing.
    void CountCopies()
    {
        struct TUse {
            int Sheet, First, Last, FromSheet, FromRow;
        };
        std::vector<TUse> uses;
        for (size_t s = 0; s < FSheets.size(); ++s)
            for (const TLayoutRow &row : FSheets[s].Rows)
                for (const TLayoutCell &cell : row.Cells)
                    if (cell.IsFormula)
                        MapFormula(cell.Formula, [&](const std::string &sheetName, TCellRef &first, TCellRef &last,
                                                     bool) {
                            const int target = sheetName.empty() ? int(s) : SheetIndex(QString::fromStdString(sheetName));
                            // References to whole columns are not counted, so "A:A" does not keep
                            // an empty band.
                            if (target >= 0 && first.Row > 0)
                                uses.push_back({target, first.Row, last.Row, int(s), row.Number});
                            return true;
                        });
        for (size_t s = 0; s < FSheets.size(); ++s)
            for (TBand &band : FSheets[s].Map.Bands) {
                // Any overlap counts. For a band on rows 5-6, SUM(B5:B6) in row 7 keeps it, while
                // a formula in row 5 that refers to B6 vanishes together with the band and does
                // not.
                const bool used = std::any_of(uses.begin(), uses.end(), [&](const TUse &use) {
                    const bool fromInside = use.FromSheet == int(s) && use.FromRow >= band.First
                                            && use.FromRow <= band.Last;
                    return use.Sheet == int(s) && !fromInside && use.First <= band.Last && use.Last >= band.First;
                });
                // Matters just when the data set turns out to have no rows; PlanCopy then makes
                // one copy or none.
                band.KeptEmpty = !FReport.DeleteEmptyRows || used;
                // Only a band with bands inside moves its data set: their
                // data sets follow its rows. A band alone leaves the
                // caller's data set where it is.
                const bool moved = !band.Children.empty() || band.Parent >= 0;
                // A data set is listed once even if several bands use it, so that it has one
                // remembered place.
                if (moved && std::find(FMoved.begin(), FMoved.end(), band.DataSet) == FMoved.end())
                    FMoved.push_back(band.DataSet);
            }
        // The data sets are moved row by row below, details following their
        // masters; each is put back where the caller left it, masters
        // first, before rows outside the bands read their current rows.
        for (TdxMemData *dataSet : FMoved)
            FPlaces.push_back(dataSet->CurrentRow());
        // Each sheet is planned from the caller's rows, which PutBack restores after it.
        // WriteSheet starts from the same state, so the details show the same rows when written as
        // when counted here.
        for (TLayoutSheet &sheet : FSheets) {
            sheet.Map.Sheet.OutFirst = 1;
            PlanCopy(sheet.Map, sheet.Map.Sheet);
            PutBack();
        }
    }

    void PutBack()
    {
        // Goes in list order, masters before details, because moving a master can change what its
        // detail shows. A set that had no current row, or whose row is past its present count, is
        // left alone, and so is one already in place.
        for (size_t i = 0; i < FMoved.size(); ++i)
            if (FPlaces[i] >= 0 && FPlaces[i] < FMoved[i]->RecordCount()
                && FMoved[i]->CurrentRow() != FPlaces[i])
                FMoved[i]->SetCurrentRow(FPlaces[i]);
    }

    // Lays out the copies of the bands inside a copy, each over the rows its
    // data set shows once the outer copies' rows are current.
    void PlanCopy(const TRowMap &map, TCopy &copy)
    {
        // For the sheet itself, the bands to lay out are those without a parent; for a band's
        // copy, its children.
        const std::vector<int> *inside = nullptr;
        std::vector<int> outermost;
        if (copy.Band >= 0)
            inside = &map.Bands[size_t(copy.Band)].Children;
        else {
            for (size_t b = 0; b < map.Bands.size(); ++b)
                if (map.Bands[b].Parent < 0)
                    outermost.push_back(int(b));
            inside = &outermost;
        }
        // What the bands handled so far in this copy have added or removed. On a sheet where row 5
        // repeats 3 times, that band starts at 5 and leaves a shift of 2, so a band on row 8
        // starts at 1 + 7 + 2 = 10.
        long shift = 0;
        for (const int b : *inside) {
            const TBand &band = map.Bands[size_t(b)];
            TCopy::TGroup group;
            group.Band = b;
            group.At = copy.OutFirst + (band.First - map.FirstOf(copy.Band)) + shift;
            // Counted after the caller made the outer copy's row current, so for a detail it is
            // the number of rows of this master.
            const int rows = band.DataSet->RecordCount();
            const int copies = rows > 0 ? rows : band.KeptEmpty ? 1 : 0;
            long at = group.At;
            for (int k = 0; k < copies; ++k) {
                auto inner = std::make_unique<TCopy>();
                inner->Band = b;
                inner->DataRow = rows > 0 ? k : -1;
                inner->Parent = &copy;
                inner->OutFirst = at;
                // Moved before the bands inside are planned, since they count what shows for this
                // row. A band with nothing inside is not moved: its row is carried in DataRow.
                if (rows > 0 && !band.Children.empty())
                    band.DataSet->SetCurrentRow(k);
                PlanCopy(map, *inner);
                at = inner->OutLast + 1;
                // The next free row may be MaxRows + 1, which means that the last row of the sheet
                // is just filled.
                if (at > MaxRows + 1L)
                    Fail(QStringLiteral("Лист не помещается в книгу: строк больше %1").arg(MaxRows));
                group.Copies.push_back(std::move(inner));
            }
            // A band left out takes 0 rows, so the shift falls by its height and the rows below
            // move up.
            group.Rows = at - group.At;
            shift += group.Rows - band.Height();
            copy.Groups.push_back(std::move(group));
        }
        copy.OutLast = copy.OutFirst + (map.LastOf(copy.Band) - map.FirstOf(copy.Band)) + shift;
    }

    bool MoveFormulaRef(const TLayoutSheet &sheet, const TCopy *from, const std::string &sheetName,
                        TCellRef &first, TCellRef &last, bool isRange) const
    {
        // A reference to the formula's own sheet is placed as seen from the copy it stands in,
        // also when it names that sheet. On another sheet this copy means nothing, so a range
        // there covers the bands' copies from first to last.
        if (sheetName.empty())
            return MoveRef(sheet.Map, from, first, last, isRange);
        const int target = SheetIndex(QString::fromStdString(sheetName));
        if (target < 0)
            return true; // another workbook's, or a name this one does not know
        const TLayoutSheet &other = FSheets[size_t(target)];
        return MoveRef(other.Map, &other == &sheet ? from : nullptr, first, last, isRange);
    }

    // ---- writing

    void Plan(TLayoutCell &cell)
    {
        // Splits the text once, when the cell is first written. "Total: <#Orders.Sum> pcs" gives
        // the part "Total: " with the field Sum, and the tail " pcs" without a data set.
        cell.Planned = true;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = TagPattern().globalMatch(cell.Text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            TdxMemData &dataSet = *DataSet(match.captured(1));
            TField *field = dataSet.FindField(match.captured(2));
            // A misspelt field stops the run instead of printing an empty cell.
            if (!field)
                Fail(QStringLiteral("Поле %1 набора данных %2 не найдено").arg(match.captured(2), dataSet.Name()));
            cell.Parts.push_back({cell.Text.mid(from, match.capturedStart() - from), &dataSet, field});
            from = match.capturedEnd();
        }
        // Decided before the tail is added: one tag, nothing before it and nothing after it.
        cell.WholeTag = cell.Parts.size() == 1 && cell.Parts.front().Text.isEmpty() && from == cell.Text.size();
        if (from < cell.Text.size())
            cell.Parts.push_back({cell.Text.mid(from), nullptr, nullptr});
    }

    // Picks the row a tag reads. The band's own data set gives the row of the copy, as it may not
    // have been moved there, and -1 in an empty copy. Another data set gives its current row, or
    // row 0 when it has none. With no rows at all the answer is -1 and the tag prints nothing.
    static int RowOf(TdxMemData &dataSet, int bandRow, TdxMemData *band)
    {
        if (&dataSet == band)
            return bandRow;
        return dataSet.RecordCount() > 0 ? std::max(0, dataSet.CurrentRow()) : -1;
    }

    // Leaves the start tag open: the callers close it, or add a type first.
    void WriteCellStart(const TLayoutCell &cell, long row)
    {
        FOut += "<c r=\"";
        AppendColumn(FOut, cell.Column);
        AppendInt(FOut, row);
        FOut += '"';
        FOut += cell.Attributes;
    }

    void WriteTagged(TLayoutCell &cell, long row, int bandRow, TdxMemData *band)
    {
        if (!cell.Planned)
            Plan(cell);
        WriteCellStart(cell, row);
        if (cell.WholeTag) {
            // A cell that is one tag takes the field's type: numbers stay
            // numbers for the person's sums, and a date in a cell the
            // layout formats as a date is a date.
            TdxMemData &dataSet = *cell.Parts.front().DataSet;
            const TField &field = *cell.Parts.front().Field;
            const int at = RowOf(dataSet, bandRow, band);
            // A number needs a numeric field, and a date needs a cell styled as a date, or it
            // would show as a bare number. Dates in other cells, null values and empty copies go
            // on to the text below.
            if (at >= 0 && !dataSet.RowIsNull(at, field) && (field.IsDateTime() ? cell.DateStyle : field.IsNumeric())) {
                FOut += "><v>";
                AppendNumber(FOut, dataSet.RowFloat(at, field));
                FOut += "</v></c>";
                return;
            }
        }
        FText.clear();
        for (const TTagPart &part : cell.Parts) {
            FText += part.Text;
            if (!part.DataSet)
                continue;
            const int at = RowOf(*part.DataSet, bandRow, band);
            // A null drops out, but the text around the tag stays.
            if (at < 0 || part.DataSet->RowIsNull(at, *part.Field))
                continue;
            if (part.Field->IsDateTime())
                FText += FormatDateTime(FReport.DateTimeFormat, part.DataSet->RowFloat(at, *part.Field));
            else
                FText += part.DataSet->RowText(at, *part.Field);
        }
        // The cell is still written, so that its borders and fill remain.
        if (FText.isEmpty()) {
            FOut += "/>";
            return;
        }
        // One UTF-16 unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two.
        // The buffers are members so that their memory serves the following cells too.
        FUtf8.resize(size_t(FText.size()) * 3 + 1);
        char *end = FEncoder.appendToBuffer(FUtf8.data(), FText);
        // An inline string leaves the shared string table as it was. Without the space attribute,
        // blanks at either end of the text could be lost.
        FOut += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        AppendEscaped(FOut, std::string_view(FUtf8.data(), size_t(end - FUtf8.data())));
        FOut += "</t></is></c>";
    }

    void WriteRow(const TLayoutSheet &sheet, TLayoutRow &row, long outRow, const TCopy &copy)
    {
        // PlanCopy checks the ends of band copies; rows below a band can still be pushed over the
        // limit, and they are caught here.
        if (outRow > MaxRows)
            Fail(QStringLiteral("Лист %1 не помещается в книгу: строк больше %2")
                     .arg(sheet.Name)
                     .arg(MaxRows));
        FLastRow = std::max(FLastRow, outRow);
        TdxMemData *band = copy.Band >= 0 ? sheet.Map.Bands[size_t(copy.Band)].DataSet : nullptr;
        FOut += "<row r=\"";
        AppendInt(FOut, outRow);
        FOut += '"';
        FOut += row.Attributes;
        if (row.Cells.empty()) {
            FOut += "/>";
            return;
        }
        FOut += '>';
        // Taken by reference that can be changed, because WriteTagged keeps the split text in the
        // cell for the next copy.
        for (TLayoutCell &cell : row.Cells) {
            if (cell.HasTags) {
                WriteTagged(cell, outRow, copy.DataRow, band);
                continue;
            }
            WriteCellStart(cell, outRow);
            if (cell.IsFormula) {
                if (cell.IsArray) {
                    // Written for its own cell: an array over several cells
                    // is kept as the formula of its first.
                    FOut += "><f t=\"array\" ref=\"";
                    AppendColumn(FOut, cell.Column);
                    AppendInt(FOut, outRow);
                    FOut += "\">";
                } else
                    FOut += "><f>";
                // The formula is held decoded and is escaped after its references are moved, so
                // that the walk sees plain "<" and "&" signs. No value is written with it.
                AppendEscaped(FOut,
                              MapFormula(cell.Formula, [&](const std::string &sheetName, TCellRef &first,
                                                           TCellRef &last, bool isRange) {
                                  return MoveFormulaRef(sheet, &copy, sheetName, first, last, isRange);
                              }));
                FOut += "</f></c>";
            } else if (cell.HasBody) {
                FOut += '>';
                FOut += cell.Body;
                FOut += "</c>";
            } else
                FOut += "/>";
        }
        FOut += "</row>";
    }

    std::string RangeText(const TCellRef &first, const TCellRef &last)
    {
        std::string text;
        AppendRef(text, first);
        // A range that is one cell is written as one address, without the colon.
        if (first.Row != last.Row || first.Column != last.Column) {
            text += ':';
            AppendRef(text, last);
        }
        return text;
    }

    // A list of ranges (sqref, ref) of a sheet moved as a formula outside
    // the bands would be; ranges that no longer exist are left out.
    std::string MoveRanges(const TLayoutSheet &sheet, std::string_view ranges)
    {
        std::string result;
        size_t at = 0;
        while (at < ranges.size()) {
            size_t end = ranges.find(' ', at);
            if (end == std::string_view::npos)
                end = ranges.size();
            TCellRef first, last;
            bool isRange = false;
            size_t parsed = 0;
            const std::string_view one = ranges.substr(at, end - at);
            // The entry must be one reference and nothing more. It is moved as a range even when
            // it is a single cell, so "B5" on a band row with 3 copies becomes "B5:B7" and covers
            // them all.
            if (ParseRef(one, 0, first, last, isRange, parsed) && parsed == one.size()
                && MoveRef(sheet.Map, nullptr, first, last, true)) {
                if (!result.empty())
                    result += ' ';
                result += RangeText(first, last);
            }
            at = end + 1;
        }
        return result;
    }

    // Writes a copy's rows, the copies of the bands inside it in their
    // place, with its data set's row current so that details follow it.
    void WriteCopy(TLayoutSheet &sheet, const TCopy &copy)
    {
        const TRowMap &map = sheet.Map;
        // The same condition and the same row as in PlanCopy, so the details follow as they did
        // when their copies were counted.
        if (copy.DataRow >= 0 && !map.Bands[size_t(copy.Band)].Children.empty())
            map.Bands[size_t(copy.Band)].DataSet->SetCurrentRow(copy.DataRow);
        const int last = map.LastOf(copy.Band);
        // Layouts leave out empty rows, so this finds the first row present at or after the start
        // of the band.
        auto row = std::lower_bound(
            sheet.Rows.begin(), sheet.Rows.end(), map.FirstOf(copy.Band),
            [](const TLayoutRow &layoutRow, int number) { return layoutRow.Number < number; });
        auto group = copy.Groups.begin();
        while (row != sheet.Rows.end() && row->Number <= last) {
            // Reaching the first row of the next band writes its copies, and each of them walks
            // the band's layout rows again from the top. Then those rows are skipped here. A band
            // without copies writes nothing, which is how its rows disappear. If the layout has no
            // rows for the band, just the group is passed.
            if (group != copy.Groups.end() && row->Number >= map.Bands[size_t(group->Band)].First) {
                for (const std::unique_ptr<TCopy> &inner : group->Copies)
                    WriteCopy(sheet, *inner);
                // Rows outside the bands read the rows the caller left current.
                if (copy.Band < 0)
                    PutBack();
                const int end = map.Bands[size_t(group->Band)].Last;
                while (row != sheet.Rows.end() && row->Number <= end)
                    ++row;
                ++group;
                continue;
            }
            WriteRow(sheet, *row, map.RowIn(copy, row->Number), copy);
            ++row;
        }
    }

    void WriteSheet(TLayoutSheet &sheet)
    {
        // Sheets without rows were not parsed, and their parts stay as they are in the package.
        if (!sheet.Document)
            return;
        FOut.clear();
        FOut.reserve(1 << 20);
        const TRowMap &map = sheet.Map;
        FLastRow = 0;
        WriteCopy(sheet, map.Sheet);
        // The next sheet must start from the caller's rows, as it did when planned.
        PutBack();
        const long lastRow = FLastRow;
        const std::string rows = std::move(FOut);
        FOut = {};

        std::string merges;
        size_t mergeCount = 0;
        auto add = [&](TCellRef first, TCellRef last) {
            // A merge of a single cell is no merge and is left out.
            if (first.Row == last.Row && first.Column == last.Column)
                return;
            merges += "<mergeCell ref=\"";
            merges += RangeText(first, last);
            merges += "\"/>";
            ++mergeCount;
        };
        for (const TMerge &merge : sheet.Merges) {
            // A merge repeats with the innermost band it lies in whole.
            int band = map.BandOf(merge.First.Row);
            // Climbs until the band holds the whole merge. With bands 5-5 inside 3-10, a merge
            // over rows 5-6 leaves the first and repeats with the copies of 3-10; one that fits no
            // band is moved once, as part of the sheet.
            while (band >= 0 && map.Bands[size_t(band)].Last < merge.Last.Row)
                band = map.Bands[size_t(band)].Parent;
            TCellRef first = merge.First, last = merge.Last;
            if (band < 0) {
                if (MoveRef(map, nullptr, first, last, true))
                    add(first, last);
                continue;
            }
            map.ForEachCopy(map.Sheet, band, [&](const TCopy &copy) {
                TCellRef a = merge.First, b = merge.Last;
                // Placed as seen from this copy, so both ends fall on its rows and not on those of
                // the band's first copy.
                if (MoveRef(map, &copy, a, b, true))
                    add(a, b);
            });
        }

        pugi::xml_node root = sheet.Document->document_element();
        pugi::xml_node data = root.child("sheetData");
        while (data.first_child())
            data.remove_child(data.first_child());
        // The rows are ready text. A mark stands in for them while the document is saved and is
        // replaced afterwards, so they are neither built as nodes nor escaped a second time.
        data.append_child(pugi::node_pcdata).set_value("@rows@");
        if (pugi::xml_node mergeCells = root.child("mergeCells")) {
            while (mergeCells.first_child())
                mergeCells.remove_child(mergeCells.first_child());
            // The format does not allow an empty list of merges, so the element goes.
            if (mergeCount == 0)
                root.remove_child(mergeCells);
            else {
                mergeCells.append_child(pugi::node_pcdata).set_value("@merges@");
                if (pugi::xml_attribute count = mergeCells.attribute("count"))
                    count.set_value(std::to_string(mergeCount).c_str());
            }
        }
        if (pugi::xml_node dimension = root.child("dimension")) {
            TCellRef first, last;
            bool isRange = false;
            size_t end = 0;
            const std::string_view ref = dimension.attribute("ref").value();
            if (ParseRef(ref, 0, first, last, isRange, end)) {
                // The columns stay as they were, for filling adds none; the rows run from 1 to the
                // last one written. "A1:F9" becomes "A1:F40" when row 40 is the last.
                first.Row = 1;
                last.Row = int(std::max<long>(1, lastRow));
                dimension.attribute("ref").set_value(RangeText(first, last).c_str());
            }
        }
        for (const char *path : {"conditionalFormatting", "dataValidations/dataValidation", "hyperlinks/hyperlink"}) {
            for (pugi::xpath_node found : root.select_nodes(path)) {
                pugi::xml_node node = found.node();
                for (const char *attribute : {"sqref", "ref"})
                    if (pugi::xml_attribute ranges = node.attribute(attribute))
                        ranges.set_value(MoveRanges(sheet, ranges.value()).c_str());
            }
        }
        std::string text = Saved(*sheet.Document);
        Splice(text, "@rows@", rows);
        Splice(text, "@merges@", merges);
        FPackage.SetPart(sheet.Part, QByteArray(text.data(), qsizetype(text.size())));
        MoveDrawings(sheet);
    }

    static void Splice(std::string &text, std::string_view mark, const std::string &with)
    {
        // Replaces the first occurrence; without the mark, as on a sheet that has no merges, the
        // text stays unchanged.
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), with);
    }

    // Pictures and shapes keep their place beside the rows they stood by.
    void MoveDrawings(const TLayoutSheet &sheet)
    {
        for (const QString &part : Related(sheet.Part, "/drawing")) {
            if (!FPackage.Part(part))
                continue;
            pugi::xml_document document;
            Parse(document, part);
            for (pugi::xml_node anchor : document.document_element().children()) {
                pugi::xml_node from, to;
                for (pugi::xml_node child : anchor.children()) {
                    const std::string_view name = child.name();
                    // Compared without the namespace prefix, which the writer of the file is free
                    // to choose.
                    const std::string_view local = name.substr(name.find(':') == std::string_view::npos ? 0 : name.find(':') + 1);
                    if (local == "from")
                        from = child;
                    else if (local == "to")
                        to = child;
                }
                auto rowOf = [](pugi::xml_node corner) {
                    for (pugi::xml_node child : corner.children()) {
                        const std::string_view name = child.name();
                        if (name == "row" || (name.size() > 4 && name.substr(name.size() - 4) == ":row"))
                            return child;
                    }
                    return pugi::xml_node();
                };
                const pugi::xml_node fromRow = rowOf(from), toRow = rowOf(to);
                // An anchor that is not tied to a row has nothing to move.
                if (!fromRow)
                    continue;
                // Drawings count rows from 0 and the map from 1, hence the + 1 here and the - 1
                // when writing back.
                const int top = fromRow.text().as_int() + 1;
                long newTop = 0;
                // A drawing is not repeated: one inside a band stands by the band's first copy, or
                // where that copy would have started.
                sheet.Map.Locate(nullptr, top, false, newTop);
                if (toRow) {
                    const int bottom = toRow.text().as_int() + 1;
                    const int band = sheet.Map.BandOf(top);
                    long newBottom = 0;
                    // A drawing that ends within the band it starts in keeps its height in rows.
                    // Another stretches with the bands it spans: from row 3 to row 8 over a row 5
                    // with 3 copies, its bottom goes to 10. The bottom is kept from rising above
                    // the top when the bands between are left out.
                    if (band >= 0 && bottom <= sheet.Map.Bands[size_t(band)].Last)
                        newBottom = newTop + (bottom - top);
                    else {
                        sheet.Map.Locate(nullptr, bottom, true, newBottom);
                        newBottom = std::max(newTop, newBottom);
                    }
                    toRow.text().set(std::to_string(newBottom - 1).c_str());
                }
                fromRow.text().set(std::to_string(newTop - 1).c_str());
            }
            const std::string text = Saved(document);
            FPackage.SetPart(part, QByteArray(text.data(), qsizetype(text.size())));
        }
    }

    void WriteWorkbook()
    {
        pugi::xml_node root = FWorkbook.document_element();
        for (pugi::xml_node name : root.child("definedNames").children("definedName")) {
            const pugi::xml_attribute local = name.attribute("localSheetId");
            // For a name of the whole book this is -1, and a reference without a sheet in it is
            // then kept as written.
            const int own = local ? local.as_int() : -1;
            const std::string moved =
                MapFormula(name.text().get(),
                           [&](const std::string &sheetName, TCellRef &first, TCellRef &last, bool isRange) {
                               const int target =
                                   sheetName.empty() ? own : SheetIndex(QString::fromStdString(sheetName));
                               // The number comes from the file, so it is checked before it is
                               // used as an index.
                               if (target < 0 || size_t(target) >= FSheets.size())
                                   return true;
                               // Names are moved as seen from outside the bands: "__Orders__" over
                               // row 5 with 3 copies then covers rows 5 to 7.
                               return MoveRef(FSheets[size_t(target)].Map, nullptr, first, last, isRange);
                           });
            name.text().set(moved.c_str());
        }
        // Formulas moved and their values gone: the reader computes them
        // when it opens the book, and the old calculation chain is dropped.
        pugi::xml_node calc = root.child("calcPr");
        // The format fixes the order of these elements, so a new one goes right after the defined
        // names or, without them, after the sheets.
        if (!calc)
            calc = root.insert_child_after("calcPr", root.child("definedNames") ? root.child("definedNames")
                                                                                 : root.child("sheets"));
        (calc.attribute("fullCalcOnLoad") ? calc.attribute("fullCalcOnLoad") : calc.append_attribute("fullCalcOnLoad"))
            .set_value("1");
        std::string text = Saved(FWorkbook);
        FPackage.SetPart(QStringLiteral("xl/workbook.xml"), QByteArray(text.data(), qsizetype(text.size())));
        // The chain lists formula cells by their old addresses. The relation and the content type
        // have to go with the part, or the package would name one that it does not hold.
        for (const QString &chain : Related(QStringLiteral("xl/workbook.xml"), "/calcChain")) {
            FPackage.RemovePart(chain);
            DropReference(QStringLiteral("xl/_rels/workbook.xml.rels"), "Relationship", "Target", "calcChain.xml");
            DropReference(QStringLiteral("[Content_Types].xml"), "Override", "PartName", "calcChain.xml");
        }
    }

    void DropReference(const QString &partName, const char *element, const char *attribute, const char *ending)
    {
        if (!FPackage.Part(partName))
            return;
        pugi::xml_document document;
        Parse(document, partName);
        pugi::xml_node root = document.document_element();
        for (pugi::xml_node node = root.child(element); node;) {
            // Fetched before the removal, after which the node can no longer lead to its
            // neighbour.
            const pugi::xml_node next = node.next_sibling(element);
            if (QString::fromUtf8(node.attribute(attribute).value()).endsWith(QLatin1String(ending)))
                root.remove_child(node);
            node = next;
        }
        const std::string text = Saved(document);
        FPackage.SetPart(partName, QByteArray(text.data(), qsizetype(text.size())));
    }

    // Both are references: the report and the package must outlive the filler.
    const TFlexCelReport &FReport;
    TXlsxPackage &FPackage;
    pugi::xml_document FWorkbook;
    // Must not grow after ReadWorkbook: the planned copies point into its elements.
    std::vector<TLayoutSheet> FSheets;
    // By position in the shared string table, as cells refer to them.
    std::vector<std::string> FStrings;
    // By position in the list of cell styles.
    std::vector<bool> FDateStyles;
    std::vector<TdxMemData *> FMoved; // not owned: the bands' data sets, outer bands' first
    // Runs parallel to FMoved, entry for entry.
    std::vector<int> FPlaces;         // their current rows as the caller left them
    // The rows of the sheet being written, as XML text.
    std::string FOut;
    long FLastRow = 0; // the last row written of the sheet
    QString FText;
    std::vector<char> FUtf8;
    // Stateless: a lone half of a surrogate pair ending one cell's text
    // does not carry into the next.
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace

void TFlexCelReport::Run(const QString &outputFile)
{
    // Without an adapter an existing file is not checked for.
    if (Adapter && !Adapter->AllowOverwritingFiles && QFile::exists(outputFile))
        Fail(QStringLiteral("Файл %1 уже существует").arg(outputFile));
    // The layout is read into memory and changed there. An error while filling leaves before Save
    // is reached, so no half-filled book is written.
    TXlsxPackage package(XlsxLayoutFile(Template));
    TWorkbookFiller(*this, package).Fill();
    package.Save(outputFile);
}

} // namespace vorn
