// The faces a layout's texts are set in, whatever other fonts the machine
// holds: the families layouts name are drawn in faces with their author's
// metrics, and a text breaks on the page where it was measured to break.
// The suite runs these once more under each of its font sets.
#include "Log.h"
#include "PreparedReport.h"
#include "ReportFonts.h"
#include "ReportPainter.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <algorithm>
#include <map>
#include <ostream>

using namespace vorn;

namespace {

// The log lines written since construction that name a text.
class TLogCapture {
public:
    TLogCapture()
    {
        InitLog(llError | llDebug | lfUtf8);
        FPath = GetLogFileName();
        FOffset = QFileInfo(FPath).size();
    }
    QStringList Naming(const QString &text) const
    {
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(FOffset))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n').filter(text);
    }

private:
    QString FPath;
    qint64 FOffset = 0;
};

// A page with one memo that grows with its text from 20 units.
// gaps: the memo's own attributes for them, none for the defaults.
QByteArray OneMemo(const QString &family, double width, const QString &text, bool bold = false,
                   const QString &gaps = {})
{
    return QStringLiteral(
               R"(<TfrxReport><TfrxReportPage PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
        <TfrxReportTitle Name="T" Top="0" Height="20" Stretched="True">
          <TfrxMemoView Name="M" Width="%1" Height="20" StretchMode="smActualHeight" Font.Name="%2" Font.Height="-13" Font.Style="%3" %5 Text="%4"/>
        </TfrxReportTitle></TfrxReportPage></TfrxReport>)")
        .arg(width)
        .arg(family.toHtmlEscaped())
        .arg(bold ? 1 : 0)
        .arg(text.toHtmlEscaped())
        .arg(gaps)
        .toUtf8();
}

struct TPrinted {
    TfrxPreparedReport Report;
    QString Pdf;
    // The memo's box as prepared.
    QRectF Box() const { return Report.Pages.at(0).Objects.at(0).Box; }
};

class ReportFontsTest : public ::testing::Test {
protected:
    TPrinted Print(const QByteArray &layout)
    {
        TPrinted printed;
        printed.Report = PrepareReport(std::make_shared<const TfrxLayout>(ReadReportLayout(layout)), {});
        printed.Pdf = FFolder.filePath(QStringLiteral("page%1.pdf").arg(++FCount));
        SaveReportToPdf(printed.Report, printed.Pdf);
        return printed;
    }

    QTemporaryDir FFolder;
    int FCount = 0;
};

// The fonts a PDF embeds, by their PostScript names without the subset tag.
QStringList PdfFonts(const QString &file)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    QStringList names;
    if (!document)
        return names;
    for (const Poppler::FontInfo &font : document->fonts())
        names << font.name().section(u'+', -1);
    return names;
}

// The lines a PDF's first page shows: the tops of its words, one per line.
int DrawnLines(const QString &file)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document || document->numPages() == 0)
        return 0;
    std::vector<double> tops;
    for (const std::unique_ptr<Poppler::TextBox> &word : document->page(0)->textList())
        tops.push_back(word->boundingBox().top());
    std::sort(tops.begin(), tops.end());
    // Words of one line may stand a hair apart by their letters' heights.
    return int(std::unique(tops.begin(), tops.end(), [](double a, double b) { return b - a < 2; })
               - tops.begin());
}

// The top left corner of the first word a PDF's first page shows, in points.
QPointF FirstWord(const QString &file)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document || document->numPages() == 0)
        return {};
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = document->page(0)->textList();
    return words.empty() ? QPointF() : words.front()->boundingBox().topLeft();
}

// Whether a PDF font name is one of the faces, "Liberation Sans" written
// "LiberationSans" or "LiberationSans-Bold".
bool OneOf(const QString &pdfFont, const QStringList &faces)
{
    return std::any_of(faces.begin(), faces.end(), [&](const QString &face) {
        return pdfFont.startsWith(QString(face).remove(u' '), Qt::CaseInsensitive);
    });
}

const char *const FontPackages = "fonts-liberation2, fonts-crosextra-carlito and fonts-crosextra-caladea "
                                 "(tools/vorn-dev installs them)";

struct TFamilyCase {
    const char *Name;
    const char *Family;
    bool Bold;
    const char *Text;
};

void PrintTo(const TFamilyCase &c, std::ostream *out)
{
    *out << c.Name;
}

class FamilyTest : public ReportFontsTest, public ::testing::WithParamInterface<TFamilyCase> {};

TEST_P(FamilyTest, IsDrawnInAFaceWithItsMetrics)
{
    const TFamilyCase &c = GetParam();
    const QString family = QString::fromLatin1(c.Family);
    const TPrinted printed = Print(OneMemo(family, 600, QString::fromUtf8(c.Text), c.Bold));
    const QStringList fonts = PdfFonts(printed.Pdf);
    ASSERT_FALSE(fonts.isEmpty()) << "no text drawn in " << printed.Pdf.toStdString();
    const QStringList faces = MetricCompatibleFaces(family);
    for (const QString &font : fonts)
        EXPECT_TRUE(OneOf(font, faces))
            << c.Family << " is drawn in " << font.toStdString() << ", not one of "
            << faces.join(", ").toStdString() << "; install " << FontPackages;
}

// Caladea has no Cyrillic letters: Cambria is asked for with Latin text.
const TFamilyCase Families[] = {
    {"Arial", "Arial", false, "Страховой полис № 12 — Policy"},
    {"ArialBold", "Arial", true, "Страховой полис № 12 — Policy"},
    {"TimesNewRoman", "Times New Roman", false, "Страховой полис № 12 — Policy"},
    {"CourierNew", "Courier New", false, "Страховой полис № 12 — Policy"},
    {"Calibri", "Calibri", false, "Страховой полис № 12 — Policy"},
    {"Cambria", "Cambria", false, "Insurance policy No. 12"},
};
INSTANTIATE_TEST_SUITE_P(Layouts, FamilyTest, ::testing::ValuesIn(Families),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ReportFontsTest, ATextThatFitsItsBoxInArialFitsItHere)
{
    // Arial's own advance widths, in its units of 2048 to the em.
    const std::map<QChar, int> arial = {{u'О', 1593}, {u'А', 1366}, {u':', 569}, {u' ', 569},
                                        {u'.', 569},  {u'с', 1024}, {u'0', 1139}};
    const QString text = QStringLiteral("ОАО: 15.12.2026 с 10:00");
    double width = 0;
    for (const QChar c : text)
        width += (c.isDigit() ? arial.at(u'0') : arial.at(c)) * 13.0 / 2048;
    // The memo keeps two units of gap on either side.
    const TPrinted fits = Print(OneMemo(QStringLiteral("Arial"), width + 4 + 1, text));
    EXPECT_EQ(fits.Box().height(), 20) << "the text wraps in a box where it fits in Arial";
    EXPECT_EQ(DrawnLines(fits.Pdf), 1);
    const TPrinted narrow = Print(OneMemo(QStringLiteral("Arial"), width + 4 - 1, text));
    EXPECT_GT(narrow.Box().height(), 20);
    EXPECT_EQ(DrawnLines(narrow.Pdf), 2);
}

// A memo's gaps keep its text off its edges by as much as its layout says,
// on the page and where the text is measured to break; a layout that names
// none keeps two units across and one down.
TEST_F(ReportFontsTest, AMemoKeepsItsTextOffItsEdgesByItsGaps)
{
    const QString text = QStringLiteral("Головной офис (Алматы)");
    TfrxFont font;
    font.Name = QStringLiteral("Arial");
    const double width = QFontMetricsF(ReportFont(font)).horizontalAdvance(text);
    const QString gaps = QStringLiteral(R"(GapX="12" GapY="6")");

    const TPrinted usual = Print(OneMemo(font.Name, width + 4 + 0.5, text));
    const TPrinted wide = Print(OneMemo(font.Name, width + 24 + 0.5, text, false, gaps));
    EXPECT_EQ(DrawnLines(usual.Pdf), 1);
    EXPECT_EQ(DrawnLines(wide.Pdf), 1);
    const double pointsPerUnit = 72.0 / 96;
    const QPointF moved = FirstWord(wide.Pdf) - FirstWord(usual.Pdf);
    EXPECT_NEAR(moved.x(), 10 * pointsPerUnit, 0.5) << "across";
    EXPECT_NEAR(moved.y(), 5 * pointsPerUnit, 0.5) << "down";

    const TPrinted narrow = Print(OneMemo(font.Name, width + 24 - 0.5, text, false, gaps));
    EXPECT_GT(narrow.Box().height(), 20) << "measured within the gaps";
    EXPECT_EQ(DrawnLines(narrow.Pdf), 2);
}

struct TBreakCase {
    const char *Name;
    const char *Family;
    bool Bold;
    double Slack; // units of room beside the text's own width
};

void PrintTo(const TBreakCase &c, std::ostream *out)
{
    *out << c.Name;
}

class BreakTest : public ReportFontsTest, public ::testing::WithParamInterface<TBreakCase> {};

TEST_P(BreakTest, ATextBreaksOnThePageWhereItWasMeasuredToBreak)
{
    const TBreakCase &c = GetParam();
    const QString text = QStringLiteral("Головной офис (Алматы), улица Абая, дом 12");
    TfrxFont font;
    font.Name = QString::fromLatin1(c.Family);
    font.Bold = c.Bold;
    const double width = QFontMetricsF(ReportFont(font)).horizontalAdvance(text);
    const TPrinted printed = Print(OneMemo(font.Name, width + 4 + c.Slack, text, c.Bold));
    const int lines = c.Slack > 0 ? 1 : 2;
    EXPECT_EQ(printed.Box().height() > 20, lines == 2)
        << "prepared " << printed.Box().height() << " units high";
    EXPECT_EQ(DrawnLines(printed.Pdf), lines);
}

const TBreakCase Breaks[] = {
    {"ArialFits", "Arial", false, 0.25},
    {"ArialWraps", "Arial", false, -0.25},
    {"ArialBoldFits", "Arial", true, 0.25},
    {"TimesFits", "Times New Roman", false, 0.25},
    {"TimesWraps", "Times New Roman", false, -0.25},
    {"CourierFits", "Courier New", false, 0.25},
    {"OtherFamilyFits", "Vorn Absent Serif", false, 0.25},
};
INSTANTIATE_TEST_SUITE_P(Widths, BreakTest, ::testing::ValuesIn(Breaks),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ReportFontsTest, AFamilyWithoutItsFacesIsLoggedOnceWithTheFaceThatStoodIn)
{
    const TLogCapture log;
    const QString family = QStringLiteral("Vorn Absent Sans");
    Print(OneMemo(family, 300, QStringLiteral("Полис")));
    Print(OneMemo(family, 300, QStringLiteral("Полис"), true));
    const TReportFace face = ResolveReportFace(family);
    EXPECT_FALSE(face.MetricCompatible);
    const QStringList lines = log.Naming(QStringLiteral("«%1»").arg(family));
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("«%1»").arg(face.Face))) << lines[0].toStdString();
    // The families layouts name have their faces here, and say nothing.
    Print(OneMemo(QStringLiteral("Arial"), 300, QStringLiteral("Полис")));
    EXPECT_TRUE(log.Naming(QStringLiteral("«Arial»")).isEmpty()) << FontPackages;
}

} // namespace
