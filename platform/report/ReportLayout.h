// The model of a FastReport layout (".fr3") as our renderer reads it: pages
// with their paper and margins, bands and the objects on them. Lengths are
// FastReport's screen units (96 per inch) except the paper's, which stay in
// millimetres as the layout gives them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn {

inline constexpr double frUnitsPerMm = 96.0 / 25.4;

// A layout that does not read (bad XML, a DTD, a value out of range).
class EReportLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TfrxObjectKind {
    Memo,
    Line,
    Rectangle,
    Shape,
    Picture,
    CheckBox,
    BarCode,
    RichText,
    SubReport,
    Unsupported
};

// The figures of a shape object; a plain rectangle is TfrxObjectKind::Rectangle.
enum class TfrxShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, Diagonal1, Diagonal2 };

// A memo's growth with its text: none, to the text's height, or to the
// band's height once the band has grown.
enum class TfrxStretchMode { None, ActualHeight, MaxHeight };

enum class TfrxHAlign { Left, Right, Center, Block };
enum class TfrxVAlign { Top, Bottom, Center };

struct TfrxFont {
    QString Name = QStringLiteral("Arial");
    int Height = 13;    // pixels of the em, as FastReport keeps them
    unsigned Color = 0; // 0x00BBGGRR, as Delphi writes colours
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

// Frame sides, as FastReport's bits.
enum TfrxFrameSide : unsigned { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 };

struct TfrxDisplayFormat {
    enum TKind { Text, Numeric, DateTime, Boolean } Kind = Text;
    QString FormatStr;
    // Separators the layout asks numbers to print with; empty: the locale's.
    QString DecimalSeparator, ThousandSeparator;
};

// "Color" values with the high bits set that mean "no colour".
inline constexpr unsigned frClNone = 0x1FFFFFFF;

// A run of rich text in one font; a paragraph ends after a run that says so.
struct TfrxTextRun {
    QString Text;
    TfrxFont Font;
    TfrxHAlign Align = TfrxHAlign::Left; // of the run's paragraph
    bool ParagraphEnd = false;
};

struct TfrxObject {
    TfrxObjectKind Kind = TfrxObjectKind::Memo;
    QString ClassName; // "TfrxMemoView", or the unsupported object's class
    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0; // within the band
    bool Visible = true;                             // a hidden object draws nothing
    // Memo
    QString Text;
    TfrxFont Font;
    unsigned Frame = 0; // TfrxFrameSide bits
    double FrameWidth = 1;
    // The space kept between a memo's edges and its text, across and down.
    double GapX = 2, GapY = 1;
    TfrxHAlign HAlign = TfrxHAlign::Left;
    TfrxVAlign VAlign = TfrxVAlign::Top;
    bool WordWrap = true;
    TfrxDisplayFormat DisplayFormat;
    unsigned FillColor = frClNone; // memos and shapes: the background
    TfrxStretchMode Stretch = TfrxStretchMode::None;
    // Pictures, check boxes, bar codes and memos may take their value from
    // a field of a data set, check boxes and bar codes from an expression.
    QString DataSetName, DataField, Expression;
    // Line: a diagonal runs from the top left to the bottom right corner.
    bool Diagonal = false;
    TfrxShapeKind Shape = TfrxShapeKind::Rectangle;
    // Picture: the image file's bytes as the layout embeds them.
    QByteArray Picture;
    bool KeepAspectRatio = true, StretchPicture = true, CenterPicture = false;
    // Check box.
    bool Checked = false;
    bool CheckCross = false; // a cross rather than a tick
    // Bar code: the layout's type name ("bcCode128") and whether the text
    // prints under the bars.
    QString BarType;
    bool ShowText = true;
    // Rich text, read from its RTF; empty when the object held plain text,
    // which is then in Text.
    std::vector<TfrxTextRun> Runs;
    bool RichLossy = false; // the RTF held what the reader leaves out
    // Sub-report: the page drawn inside the band.
    QString PageName;
};

enum class TfrxBandKind {
    ReportTitle,
    PageHeader,
    Header, // above the rows of a data band
    MasterData,
    DetailData,
    Footer, // below the rows of a data band
    PageFooter,
    ReportSummary,
    GroupHeader, // starts a group of the data band below it
    GroupFooter, // ends the group of the same level
    Child,       // printed after the band that names it
    Unsupported, // overlays, columns of a page: not printed
};

struct TfrxBand {
    TfrxBandKind Kind = TfrxBandKind::MasterData;
    QString ClassName;
    QString Name;
    double Top = 0; // the designer's place: orders the data bands
    double Height = 0;
    QString DataSetName;       // data bands: the "ds…" data set by name
    int RowCount = 0;          // a data band without a data set prints this many rows
    QString Condition;         // group header: a new group when its value changes
    QString ChildName;         // the child band printed after this one
    bool Stretched = false;    // grows with its stretching objects
    bool KeepTogether = false; // a group or a band with its children on one page
    bool StartNewPage = false;
    bool ReprintOnNewPage = false; // headers: again at the top of each page
    // A hidden band still runs over its rows (they count in totals and
    // groups) but draws nothing and takes no room.
    bool Visible = true;
    // Master data: printed also when its detail bands have no rows.
    bool PrintIfDetailEmpty = false;
    // Page headers and footers: on the first and on the last page.
    bool PrintOnFirstPage = true, PrintOnLastPage = true;
    // Master data: rows across this many columns.
    int Columns = 1;
    double ColumnWidth = 0, ColumnGap = 0;
    std::vector<TfrxObject> Objects;
};

struct TfrxPage {
    QString Name;
    double PaperWidth = 210, PaperHeight = 297; // millimetres, as oriented
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    bool Landscape = false;
    // A roll: one page as long (wide) as what it holds.
    bool EndlessHeight = false, EndlessWidth = false;
    std::vector<TfrxBand> Bands;

    // The printable width in screen units.
    double ContentWidth() const { return (PaperWidth - LeftMargin - RightMargin) * frUnitsPerMm; }
};

struct TfrxLayout {
    QString Name;
    QString ScriptText;
    // The layout's variables in their order: name and the expression of
    // its value (a text in quotes, a number, a field…).
    std::vector<std::pair<QString, QString>> Variables;
    std::vector<TfrxPage> Pages;
    // The classes of objects and bands drawn as labelled boxes or left out.
    QStringList UnsupportedClasses;

    // Whether the layout carries a script with something in it.
    bool HasScript() const;
};

// Reads a layout. Numbers may be written with a decimal comma, as the
// designer does on machines set so; bytes that are not UTF-8 read as
// Windows-1251. XML with a DTD or entity declarations is refused; so are
// sizes out of range and layouts of absurd size. Logs nothing: the report
// logs what it leaves out when it runs the layout.
TfrxLayout ReadReportLayout(const QByteArray &bytes);
// Reads the pages of a prepared report under the same checks: one page per
// element of "previewpages", its paper in millimetres, its objects with
// their final texts, each band's objects below the band's top and the
// loose ones in a band of their own at the page's top.
TfrxLayout ReadPreparedPages(const QByteArray &bytes);

// The image file in a picture as Delphi streams it: without the name of
// its graphic class in front, when it has one.
QByteArray PictureFileBytes(const QByteArray &data);

} // namespace vorn
