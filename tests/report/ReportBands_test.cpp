// What a print layout holds beyond plain bands: groups with their totals,
// stretching texts that move bands to the next page, pictures, check boxes,
// bar codes, shapes, rich text, sub-reports and columns; laid out over data
// sets, painted to PDF and read back with poppler.
#include "DisplayFormat.h"
#include "Log.h"
#include "MemData.h"
#include "ReportPainter.h"
#include "TestOutput.h"
#include "frxReport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <algorithm>
#include <map>

using namespace vorn;

namespace {

QString Fixture(const QString &name)
{
    return QStringLiteral(VORN_REPORT_FIXTURES "/") + name;
}

QByteArray FixtureBytes(const QString &name)
{
    QFile file(Fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A word of a PDF page with its box in millimetres from the paper's corner.
struct TWord {
    QString Text;
    QRectF Box;
};

struct TPdfPage {
    QString Text;
    std::vector<TWord> Words;
    // The first word that starts the given text (poppler splits at spaces),
    // with a box over the whole text; an empty box when none.
    QRectF Find(const QString &text, qsizetype from = 0) const
    {
        const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
        for (size_t i = size_t(from); i + parts.size() <= Words.size(); ++i) {
            bool all = true;
            for (qsizetype p = 0; p < parts.size() && all; ++p)
                all = Words[i + size_t(p)].Text == parts[p];
            if (all) {
                QRectF box = Words[i].Box;
                for (qsizetype p = 1; p < parts.size(); ++p)
                    box |= Words[i + size_t(p)].Box;
                return box;
            }
        }
        return {};
    }
};

std::vector<TPdfPage> ReadPdf(const QString &file)
{
    std::vector<TPdfPage> pages;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document)
        return pages;
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        TPdfPage read;
        read.Text = page->text(QRectF());
        for (const std::unique_ptr<Poppler::TextBox> &box : page->textList()) {
            const QRectF points = box->boundingBox();
            read.Words.push_back({box->text(), QRectF(points.topLeft() * 25.4 / 72, points.size() * 25.4 / 72)});
        }
        pages.push_back(std::move(read));
    }
    return pages;
}

// Pictures of the PDF's pages for the test output, and the images to
// look into.
std::vector<QImage> PdfImages(const QString &file, const QString &prefix, double dpi)
{
    std::vector<QImage> images;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document)
        return images;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    for (int i = 0; i < document->numPages(); ++i) {
        QImage image = document->page(i)->renderToImage(dpi, dpi);
        if (!prefix.isEmpty())
            image.save(QDir(test::TestOutputFolder()).filePath(QStringLiteral("%1_page%2.png").arg(prefix).arg(i + 1)));
        images.push_back(std::move(image));
    }
    return images;
}

// Millimetres of a length in the layout's screen units.
double Mm(double units)
{
    return units / frUnitsPerMm;
}

struct TRisk {
    QString Kind;
    int Count;
};

// Three kinds of risk, whose groups the layout keeps each on one page: the
// first fits on page one, the second on page two, the third with the totals,
// the terms and the payments on page three.
const TRisk Kinds[] = {{QStringLiteral("Имущество"), 20},
                       {QStringLiteral("Гражданская ответственность"), 35},
                       {QStringLiteral("Несчастный случай"), 18}};

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FContract.CreateField("NUMBER", ftString, 30);
        FContract.CreateField("CLIENT", ftString, 100);
        FContract.CreateField("PROLONG", ftBoolean);
        FContract.CreateField("FRANCHISE", ftBoolean);
        FContract.CreateField("STARTS", ftString, 10);
        FContract.CreateField("ENDS", ftString, 10);
        FContract.CreateField("TERMS", ftMemo);
        FContract.CreateField("STAMP", ftBlob);
        FContract.Open();
        QStringList terms;
        for (int i = 1; i <= 14; ++i)
            terms << QStringLiteral("Пункт %1: страховщик возмещает ущерб по каждому риску договора в пределах "
                                    "страховой суммы за вычетом франшизы, если событие наступило в срок договора.")
                         .arg(i);
        terms << QStringLiteral("Конец условий.");
        FContract.AppendRecord({"77-001/2026", QStringLiteral("ООО «Северный ветер»"), true, false, "01.01.2026",
                                "31.12.2026", terms.join(u' '), FixtureBytes("Stamp.png")});

        FRisks.CreateField("KIND", ftString, 50);
        FRisks.CreateField("NAME", ftString, 100);
        FRisks.CreateField("SUM", ftFloat);
        FRisks.CreateField("PREMIUM", ftFloat);
        FRisks.Open();
        int n = 0;
        for (const TRisk &kind : Kinds)
            for (int i = 1; i <= kind.Count; ++i, ++n) {
                const double sum = 10000 + n * 250;
                const double premium = sum * 0.015 + i * 0.25;
                FRisks.AppendRecord({kind.Kind, QStringLiteral("%1, объект %2").arg(kind.Kind).arg(i), sum, premium});
                FKindSum[kind.Kind] += sum;
                FKindPremium[kind.Kind] += premium;
                FSum += sum;
                FPremium += premium;
            }

        FPayments.CreateField("PAY_DATE", ftDateTime);
        FPayments.CreateField("AMOUNT", ftFloat);
        FPayments.Open();
        for (int month = 1; month <= 4; ++month)
            FPayments.AppendRecord({QDateTime(QDate(2026, month * 3 - 2, 15), QTime()), FPremium / 4});

        FContractSet.SetName("dsContract");
        FContractSet.SetDataSet(&FContract);
        FRisksSet.SetName("dsRisks");
        FRisksSet.SetDataSet(&FRisks);
        FPaymentsSet.SetName("dsPayments");
        FPaymentsSet.SetDataSet(&FPayments);
    }

    static QString Money(double value) { return FormatFloat(QStringLiteral("0.00"), value); }

    QTemporaryDir FFolder;
    TComponent FEnvironment;
    TdxMemData FContract, FRisks, FPayments;
    TfrxDBDataset FContractSet{&FEnvironment}, FRisksSet{&FEnvironment}, FPaymentsSet{&FEnvironment};
    std::map<QString, double> FKindSum, FKindPremium;
    double FSum = 0, FPremium = 0;
};

TEST_F(ContractTest, PrintsGroupsTotalsTermsAndPaymentsOverThreePages)
{
    TfrxReport report(&FEnvironment);
    ASSERT_TRUE(report.LoadFromFile(Fixture("Contract.fr3")));
    ASSERT_TRUE(report.PrepareReport());
    const QString pdf = FFolder.filePath("contract.pdf");
    SaveReportToPdf(report.PreparedPages(), pdf, "Договор");
    const std::vector<TPdfPage> pages = ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 3u);
    PdfImages(pdf, "Contract", 110);

    const double left = 10; // the page's margin, mm
    for (int page = 0; page < 3; ++page) {
        const TPdfPage &p = pages[size_t(page)];
        // The page header at the top, the footer with "n из 3" at the bottom.
        const QRectF header = p.Find("Страховая сумма");
        ASSERT_FALSE(header.isEmpty()) << page;
        const QRectF number = p.Find(QStringLiteral("%1 из 3").arg(page + 1));
        ASSERT_FALSE(number.isEmpty()) << page;
        EXPECT_GT(number.top(), 277) << page;
        EXPECT_NEAR(number.right(), 200, 1.5) << page; // right-aligned at the margin
        EXPECT_EQ(p.Text.count("Договор № 77-001/2026"), 2) << page; // header and footer
        EXPECT_EQ(p.Text.count("Договор страхования № 77-001/2026"), page == 0 ? 1 : 0) << page;
        EXPECT_EQ(p.Text.contains("Условия страхования"), page == 2) << page;
    }
    EXPECT_LT(pages[0].Find("Договор страхования").top(), pages[0].Find("Страховая сумма").top());

    // Each group on the page its header stands on, with its sums under its
    // columns, right-aligned.
    const int groupPage[] = {0, 1, 2};
    for (size_t k = 0; k < std::size(Kinds); ++k) {
        const TPdfPage &p = pages[size_t(groupPage[k])];
        const QString kind = Kinds[k].Kind;
        const QRectF head = p.Find(QStringLiteral("Вид риска: ") + kind);
        ASSERT_FALSE(head.isEmpty()) << kind.toStdString();
        const QRectF last = p.Find(QStringLiteral("%1, объект %2").arg(kind).arg(Kinds[k].Count));
        ASSERT_FALSE(last.isEmpty()) << kind.toStdString();
        const QRectF total = p.Find(QStringLiteral("Итого по виду «%1»").arg(kind));
        ASSERT_FALSE(total.isEmpty()) << kind.toStdString();
        EXPECT_LT(head.top(), last.top());
        EXPECT_LT(last.top(), total.top());
        const QRectF sum = p.Find(Money(FKindSum[kind]));
        const QRectF premium = p.Find(Money(FKindPremium[kind]));
        ASSERT_FALSE(sum.isEmpty()) << Money(FKindSum[kind]).toStdString();
        ASSERT_FALSE(premium.isEmpty()) << Money(FKindPremium[kind]).toStdString();
        EXPECT_NEAR(sum.center().y(), total.center().y(), 1);
        EXPECT_NEAR(sum.right(), left + Mm(550 - 2), 1.5);
        EXPECT_NEAR(premium.right(), left + Mm(718.11 - 2), 1.5);
        // The rows' names indented by the layout's ten units.
        EXPECT_NEAR(last.left(), left + Mm(10 + 2), 1);
    }

    // The grand totals under the last group, then the terms, stretched
    // over many lines, and the payments below them.
    const TPdfPage &last = pages[2];
    const QRectF grand = last.Find("Всего по договору");
    ASSERT_FALSE(grand.isEmpty());
    EXPECT_NEAR(last.Find(Money(FSum)).center().y(), grand.center().y(), 1);
    EXPECT_NEAR(last.Find(Money(FPremium)).center().y(), grand.center().y(), 1);
    EXPECT_FALSE(last.Find("рисков: 73").isEmpty());
    const QRectF termsStart = last.Find("Пункт 1:");
    const QRectF termsEnd = last.Find("Конец условий.");
    ASSERT_FALSE(termsStart.isEmpty());
    ASSERT_FALSE(termsEnd.isEmpty());
    EXPECT_GT(termsEnd.top() - termsStart.top(), 25); // many lines, none cut
    EXPECT_TRUE(last.Text.contains("Пункт 14:"));
    const QRectF payments = last.Find("График платежей");
    EXPECT_GT(payments.top(), termsEnd.bottom());
    // The sub-report: its header, rows and total inside the summary.
    const QRectF paymentsHead = last.Find("Дата платежа");
    ASSERT_FALSE(paymentsHead.isEmpty());
    EXPECT_GT(paymentsHead.top(), payments.bottom() - 0.5);
    EXPECT_NEAR(paymentsHead.left(), left + Mm(2), 1);
    for (const char *date : {"15.01.2026", "15.04.2026", "15.07.2026", "15.10.2026"})
        EXPECT_FALSE(last.Find(date).isEmpty()) << date;
    const QRectF paymentsTotal = last.Find("Итого платежей");
    ASSERT_FALSE(paymentsTotal.isEmpty());
    EXPECT_GT(paymentsTotal.top(), last.Find("15.10.2026").top());
    EXPECT_EQ(last.Text.count(Money(FPremium)), 2); // the grand total and the payments' total
    // The rich text below the payments, and the signatures below it.
    const QRectF notice = last.Find("Особые условия");
    ASSERT_FALSE(notice.isEmpty());
    EXPECT_GT(notice.top(), paymentsTotal.bottom());
    EXPECT_FALSE(last.Find("Страхователь ознакомлен с правилами страхования.").isEmpty());
    EXPECT_GT(last.Find("Страховщик").top(), notice.bottom());
}

// The darkest colour in a rectangle of an image (millimetres), and how many
// of its pixels are near a colour.
int PixelsNear(const QImage &image, double dpi, const QRectF &mm, QColor color, int tolerance = 60)
{
    const double scale = dpi / 25.4;
    const QRect area = QRectF(mm.topLeft() * scale, mm.size() * scale).toRect() & image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < tolerance)
                ++count;
        }
    return count;
}

TEST_F(ContractTest, DrawsPicturesCheckBoxesBarCodeAndShapes)
{
    TfrxReport report(&FEnvironment);
    ASSERT_TRUE(report.LoadFromFile(Fixture("Contract.fr3")));
    ASSERT_TRUE(report.PrepareReport());
    const QString pdf = FFolder.filePath("title.pdf");
    SaveReportToPdf(report.PreparedPages(), pdf);
    const double dpi = 150;
    const std::vector<QImage> images = PdfImages(pdf, {}, dpi);
    ASSERT_EQ(images.size(), 3u);
    const QImage &page = images[0];
    // The layout's (title) band starts at the top margin, 10 mm.
    const auto box = [](double l, double t, double w, double h) {
        return QRectF(10 + Mm(l), 10 + Mm(t), Mm(w), Mm(h));
    };
    // The embedded logo: blue with a gold band, kept in proportion.
    EXPECT_GT(PixelsNear(page, dpi, box(0, 0, 120, 60), QColor(20, 50, 130)), 500);
    EXPECT_GT(PixelsNear(page, dpi, box(0, 0, 120, 60), QColor(230, 180, 30)), 200);
    // The stamp from the blob field: a red ring.
    EXPECT_GT(PixelsNear(page, dpi, box(0, 70, 60, 60), QColor(200, 30, 30)), 100);
    // The check box of a true field holds a mark; the one of a false field
    // only its frame.
    const QRectF prolong = box(130, 56, 16, 16).adjusted(Mm(4), Mm(4), -Mm(4), -Mm(4));
    const QRectF franchise = box(300, 56, 16, 16).adjusted(Mm(4), Mm(4), -Mm(4), -Mm(4));
    EXPECT_GT(PixelsNear(page, dpi, prolong, Qt::black, 200), 5);
    EXPECT_EQ(PixelsNear(page, dpi, franchise, Qt::black, 200), 0);
    // The bar code: black bars over white across its width, and its number
    // under it.
    const double scale = dpi / 25.4;
    const int y = int((10 + Mm(30)) * scale);
    int changes = 0;
    bool dark = false;
    for (int x = int((10 + Mm(560)) * scale); x < int((10 + Mm(718)) * scale); ++x) {
        const bool now = qGray(page.pixel(x, y)) < 128;
        changes += now != dark;
        dark = now;
    }
    EXPECT_GT(changes, 30);
    EXPECT_FALSE(ReadPdf(pdf)[0].Find("77-001/2026").isEmpty());
    // The shapes with their fills: an ellipse's corner stays white, its
    // middle is filled; a triangle's top corners stay white.
    const QColor ellipse(0x99, 0xCC, 0xFF); // 16764057 as Delphi's BGR
    EXPECT_GT(PixelsNear(page, dpi, box(140, 94, 20, 20), ellipse, 30), 50);
    EXPECT_EQ(PixelsNear(page, dpi, box(130.5, 84.5, 4, 4), ellipse, 30), 0);
    const QColor triangle(0xFF, 0xCC, 0x66); // 6737151
    EXPECT_GT(PixelsNear(page, dpi, box(245, 110, 10, 10), triangle, 30), 20);
    EXPECT_EQ(PixelsNear(page, dpi, box(230.5, 84.5, 5, 5), triangle, 30), 0);
}

// Small layouts built in the test, prepared without painting.
class BandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRows.CreateField("G1", ftString, 10);
        FRows.CreateField("G2", ftString, 10);
        FRows.CreateField("V", ftFloat);
        FRows.CreateField("T", ftMemo);
        FRows.Open();
        // Groups A (x, y) and B (x): the inner group changes with the outer.
        const char *groups[][2] = {{"A", "x"}, {"A", "x"}, {"A", "y"}, {"B", "x"}, {"B", "x"}};
        for (int i = 0; i < 5; ++i)
            FRows.AppendRecord({groups[i][0], groups[i][1], i + 1.0, QStringLiteral("строка %1").arg(i + 1)});
        FData.DataSet = [this](const QString &name) {
            return name.compare(u"dsRows", Qt::CaseInsensitive) == 0 ? &FRows : nullptr;
        };
        FData.Log = [this](const QString &text) { FLog << text; };
    }

    TfrxPreparedReport Prepare(const QByteArray &xml, int row = -1)
    {
        if (row >= 0)
            FRows.SetCurrentRow(row);
        return PrepareReport(std::make_shared<const TfrxLayout>(ReadReportLayout(xml)), FData);
    }

    // The texts of the placed memos, page by page, top to bottom.
    static std::vector<QStringList> Texts(const TfrxPreparedReport &report)
    {
        std::vector<QStringList> pages;
        for (const TfrxPreparedPage &page : report.Pages) {
            QStringList texts;
            for (const TfrxPlacedObject &object : page.Objects)
                if (object.Kind == TfrxObjectKind::Memo)
                    texts << object.Text;
            pages.push_back(texts);
        }
        return pages;
    }

    TdxMemData FRows;
    TfrxReportData FData;
    QStringList FLog;
};

TEST_F(BandsTest, NestedGroupsCloseInnerFirstWithTotalsOfEachKind)
{
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="100" PaperHeight="400">
        <TfrxGroupHeader Name="H1" Top="10" Height="10" Condition="dsRows.&quot;G1&quot;"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;G1&quot;]"/></TfrxGroupHeader>
        <TfrxGroupHeader Name="H2" Top="20" Height="10" Condition="[dsRows.&quot;G2&quot;]"><TfrxMemoView Width="90" Height="10" Text="-[dsRows.&quot;G2&quot;]"/></TfrxGroupHeader>
        <TfrxMasterData Name="M" Top="30" Height="10" DataSetName="dsRows" Child="C"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;V&quot;] [SUM(&lt;dsRows.&quot;V&quot;&gt;,M,2)]"/></TfrxMasterData>
        <TfrxChild Name="C" Top="35" Height="5"><TfrxMemoView Width="90" Height="5" Text="c"/></TfrxChild>
        <TfrxGroupFooter Name="F2" Top="40" Height="10"><TfrxMemoView Width="90" Height="10" Text="s2=[SUM(&lt;dsRows.&quot;V&quot;&gt;,M)] n=[COUNT(M)]"/></TfrxGroupFooter>
        <TfrxGroupFooter Name="F1" Top="50" Height="10"><TfrxMemoView Width="90" Height="10" Text="s1=[SUM(&lt;dsRows.&quot;V&quot;&gt;,M)] avg=[AVG(&lt;dsRows.&quot;V&quot;&gt;,M)] min=[MIN(&lt;dsRows.&quot;V&quot;&gt;,M)] max=[MAX(&lt;dsRows.&quot;V&quot;&gt;,M)]"/></TfrxGroupFooter>
        <TfrxReportSummary Name="S" Top="70" Height="10"><TfrxMemoView Width="90" Height="10" Text="all=[SUM(&lt;dsRows.&quot;V&quot;&gt;,M)] [COUNT(M)]"/></TfrxReportSummary>
        </TfrxReportPage></TfrxReport>)");
    const std::vector<QStringList> pages = Texts(report);
    ASSERT_EQ(pages.size(), 1u);
    // Rows show their value and the running total (flag 2); each inner
    // footer its group's sum and count; each outer footer its sum, average,
    // least and greatest; the summary the whole.
    EXPECT_EQ(pages[0], (QStringList{"A", "-x", "1 1", "c", "2 3", "c", "s2=3 n=2", "-y", "3 6", "c", "s2=3 n=1",
                                     "s1=6 avg=2 min=1 max=3", "B", "-x", "4 10", "c", "5 15", "c", "s2=9 n=2",
                                     "s1=9 avg=4.5 min=4 max=5", "all=15 5"}));
    EXPECT_TRUE(FLog.isEmpty()) << FLog.join(u'\n').toStdString();
}

TEST_F(BandsTest, AStretchingTextGrowsItsBandAndMovesTheRestToTheNextPage)
{
    // Row 3's text is long: its band grows to hold it, the memo under it
    // moves down with it, and the row after it no longer fits.
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("слово%1").arg(i);
    FRows.SetCurrentRow(2);
    FRows.Edit();
    FRows.FieldByName(u"T").SetValue(words.join(u' '));
    FRows.Post();
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="60" PaperHeight="80" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
        <TfrxPageHeader Name="PH" Top="0" Height="10"><TfrxMemoView Width="90" Height="10" Text="head"/></TfrxPageHeader>
        <TfrxMasterData Name="M" Top="20" Height="40" DataSetName="dsRows" Stretched="True">
          <TfrxMemoView Name="T" Width="200" Height="20" StretchMode="smActualHeight" Text="[dsRows.&quot;T&quot;]"/>
          <TfrxMemoView Name="U" Top="20" Width="200" Height="20" Text="under [dsRows.&quot;V&quot;]"/>
          <TfrxMemoView Name="R" Left="200" Width="20" Height="20" StretchMode="smMaxHeight" Frame.Typ="15" Text=""/>
        </TfrxMasterData>
        <TfrxPageFooter Name="PF" Top="90" Height="10"><TfrxMemoView Width="90" Height="10" Text="[Page#] из [TotalPages#]"/></TfrxPageFooter>
        </TfrxReportPage></TfrxReport>)");
    ASSERT_GE(report.Pages.size(), 2u);
    const auto find = [&](const QString &text) -> std::pair<int, QRectF> {
        for (size_t p = 0; p < report.Pages.size(); ++p)
            for (const TfrxPlacedObject &object : report.Pages[p].Objects)
                if (object.Text == text)
                    return {int(p), object.Box};
        return {-1, {}};
    };
    const auto [longPage, longBox] = find(words.join(u' '));
    ASSERT_GE(longPage, 0);
    EXPECT_GT(longBox.height(), 40); // many lines at 200 units
    const auto [underPage, underBox] = find("under 3");
    EXPECT_EQ(underPage, longPage);
    EXPECT_NEAR(underBox.top(), longBox.bottom(), 0.01);
    // The frame stretched to the band's bottom.
    for (const TfrxPlacedObject &object : report.Pages[size_t(longPage)].Objects) {
        if (object.Style->Name == "R" && std::abs(object.Box.top() - longBox.top()) < 0.01) {
            EXPECT_NEAR(object.Box.bottom(), underBox.bottom(), 0.01);
        }
    }
    // The next row starts the next page, below its header, and every page
    // counts the pages.
    const auto [nextPage, nextBox] = find("under 4");
    EXPECT_EQ(nextPage, longPage + 1);
    EXPECT_NEAR(nextBox.top(), 10 + 20, 0.01);
    const QString total = QString::number(report.Pages.size());
    for (size_t p = 0; p < report.Pages.size(); ++p)
        EXPECT_EQ(find(QStringLiteral("%1 из %2").arg(p + 1).arg(total)).first, int(p));
}

// A table's row of cells that stretch to the tallest: a cell whose value
// is wider than its column wraps and the whole row grows to hold it, its
// neighbours' frames as tall as it, the next row below it; a row of short
// values keeps the layout's height.
TEST_F(BandsTest, ACellOfALongValueMakesItsWholeRowTaller)
{
    FRows.SetCurrentRow(1);
    FRows.Edit();
    FRows.FieldByName(u"T").SetValue(QStringLiteral("Головной офис (Алматы), улица Абая"));
    FRows.Post();
    const TfrxPreparedReport report = Prepare(
        R"(<TfrxReport><TfrxReportPage PaperWidth="210" PaperHeight="297" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
        <TfrxMasterData Name="M" Top="0" Height="18" DataSetName="dsRows" Stretched="True">
          <TfrxMemoView Name="C0" Width="60" Height="18" StretchMode="smMaxHeight" Frame.Typ="15" Text="[dsRows.&quot;V&quot;]"/>
          <TfrxMemoView Name="C1" Left="60" Width="90" Height="18" StretchMode="smMaxHeight" Frame.Typ="15" Text="[dsRows.&quot;T&quot;]"/>
        </TfrxMasterData>
        </TfrxReportPage></TfrxReport>)");
    ASSERT_EQ(report.Pages.size(), 1u);
    std::map<QString, QRectF> boxes;
    for (const TfrxPlacedObject &object : report.Pages[0].Objects)
        boxes[object.Text] = object.Box;
    ASSERT_TRUE(boxes.count("Головной офис (Алматы), улица Абая") && boxes.count("2") && boxes.count("3"));
    const QRectF tall = boxes["Головной офис (Алматы), улица Абая"];
    EXPECT_GT(tall.height(), 30) << "the long value wraps onto more lines";
    EXPECT_NEAR(boxes["2"].height(), tall.height(), 0.01) << "its neighbour's frame is as tall";
    EXPECT_NEAR(boxes["3"].top(), tall.bottom(), 0.01) << "the next row stands below it";
    EXPECT_NEAR(boxes["1"].height(), 18, 0.01);
    EXPECT_NEAR(boxes["строка 1"].height(), 18, 0.01);
}

TEST_F(BandsTest, GroupsStartNewPagesAndHeadersRepeatWhereTheLayoutSays)
{
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
        <TfrxHeader Name="H" Top="5" Height="10" ReprintOnNewPage="True"><TfrxMemoView Width="90" Height="10" Text="cols"/></TfrxHeader>
        <TfrxGroupHeader Name="G" Top="10" Height="10" Condition="dsRows.&quot;G1&quot;" StartNewPage="True"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;G1&quot;]"/></TfrxGroupHeader>
        <TfrxMasterData Name="M" Top="30" Height="30" DataSetName="dsRows"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;V&quot;]"/></TfrxMasterData>
        <TfrxPageFooter Name="PF" Top="90" Height="10"><TfrxMemoView Width="90" Height="10" Text="p[SUM(&lt;dsRows.&quot;V&quot;&gt;,M)]"/></TfrxPageFooter>
        </TfrxReportPage></TfrxReport>)");
    // 40 mm is some 151 units: a header, a group header and three rows, or
    // the repeated header and four rows. Group B starts a page of its own.
    // Each page footer sums the rows of its page.
    EXPECT_EQ(Texts(report), (std::vector<QStringList>{{"cols", "A", "1", "2", "3", "p6"}, {"cols", "B", "4", "5", "p9"}}));
}

TEST_F(BandsTest, AGroupHeadingGoesToTheNextPageWithItsFirstRow)
{
    // 151 units a page: A's heading and three rows of 35 take 115; B's
    // heading would fit under them, its first row would not.
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
        <TfrxGroupHeader Name="G" Top="10" Height="10" Condition="dsRows.&quot;G1&quot;"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;G1&quot;]"/></TfrxGroupHeader>
        <TfrxMasterData Name="M" Top="30" Height="35" DataSetName="dsRows"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;V&quot;]"/></TfrxMasterData>
        </TfrxReportPage></TfrxReport>)");
    EXPECT_EQ(Texts(report), (std::vector<QStringList>{{"A", "1", "2", "3"}, {"B", "4", "5"}}));
}

TEST_F(BandsTest, ABandKeptWithItsChildrenMovesWithThemAndAChildCycleEnds)
{
    // Each row is 30 units with a child of 30 that names the row's band's
    // child again: a page of 151 units takes two rows and their children.
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
        <TfrxMasterData Name="M" Top="0" Height="30" DataSetName="dsRows" Child="C" KeepTogether="True"><TfrxMemoView Width="90" Height="10" Text="[dsRows.&quot;V&quot;]"/></TfrxMasterData>
        <TfrxChild Name="C" Top="40" Height="30" Child="C"><TfrxMemoView Width="90" Height="10" Text="c"/></TfrxChild>
        </TfrxReportPage></TfrxReport>)");
    EXPECT_EQ(Texts(report), (std::vector<QStringList>{{"1", "c", "2", "c"}, {"3", "c", "4", "c"}, {"5", "c"}}));
}

TEST_F(BandsTest, AMasterBandInColumnsRunsAcrossThenDown)
{
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="100" PaperHeight="100" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
        <TfrxMasterData Name="M" Top="0" Height="20" DataSetName="dsRows" Columns="2" ColumnWidth="150" ColumnGap="10"><TfrxMemoView Width="100" Height="20" Text="[dsRows.&quot;V&quot;]"/></TfrxMasterData>
        <TfrxReportSummary Name="S" Top="50" Height="10"><TfrxMemoView Width="90" Height="10" Text="end"/></TfrxReportSummary>
        </TfrxReportPage></TfrxReport>)");
    ASSERT_EQ(report.Pages.size(), 1u);
    std::vector<std::pair<QString, QPointF>> placed;
    for (const TfrxPlacedObject &object : report.Pages[0].Objects)
        placed.emplace_back(object.Text, object.Box.topLeft());
    EXPECT_EQ(placed, (std::vector<std::pair<QString, QPointF>>{{"1", {0, 0}},
                                                               {"2", {160, 0}},
                                                               {"3", {0, 20}},
                                                               {"4", {160, 20}},
                                                               {"5", {0, 40}},
                                                               {"end", {0, 60}}}));
}

TEST_F(BandsTest, UnknownObjectsKeepTheirBoxAndRichTextWithoutRtfPrintsPlain)
{
    const TfrxPreparedReport report = Prepare(R"(<TfrxReport><TfrxReportPage PaperWidth="100" PaperHeight="100">
        <TfrxReportTitle Name="T" Height="60">
          <TfrxGaugeView Name="Gauge" Width="50" Height="20"/>
          <TfrxRichView Name="Plain" Top="20" Width="200" Height="20" Text="просто [dsRows.&quot;G1&quot;]"/>
          <TfrxBarCodeView Name="Bad" Top="40" Width="100" Height="20" BarType="bcCodeEAN13" Text="буквы"/>
        </TfrxReportTitle></TfrxReportPage></TfrxReport>)",
                                              0);
    ASSERT_EQ(report.Pages.size(), 1u);
    const std::vector<TfrxPlacedObject> &objects = report.Pages[0].Objects;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].Kind, TfrxObjectKind::Unsupported);
    EXPECT_EQ(objects[0].Text, "TfrxGaugeView");
    EXPECT_EQ(objects[1].Kind, TfrxObjectKind::RichText);
    EXPECT_EQ(objects[1].Text, "просто A");
    // A value its type does not take: no bars, the value as text, logged.
    EXPECT_EQ(objects[2].Kind, TfrxObjectKind::BarCode);
    EXPECT_FALSE(objects[2].BarCode);
    EXPECT_EQ(objects[2].Text, "буквы");
    EXPECT_EQ(FLog.filter("Plain").size(), 1);
    EXPECT_EQ(FLog.filter("Bad").size(), 1);
}

TEST(RichTextTest, ReadsParagraphsFontsAndCyrillicAndSurvivesBrokenRtf)
{
    const TfrxLayout layout = ReadReportLayout(
        R"(<TfrxReport><TfrxReportPage><TfrxReportTitle Height="50"><TfrxRichView Name="R" Width="100" Height="50" Text="{\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\pard\qc\b\fs28 \'c7\'e0\'e3\'ee\'eb\'ee\'e2\'ee\'ea\b0\par\pard\f1\fs20 \i\u1090?\u1077?\u1082?\u1089?\u1090?\i0{\pict 89504e47}\par}"/></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    const TfrxObject &rich = layout.Pages[0].Bands[0].Objects[0];
    ASSERT_EQ(rich.Runs.size(), 2u);
    EXPECT_EQ(rich.Runs[0].Text, "Заголовок");
    EXPECT_TRUE(rich.Runs[0].Font.Bold);
    EXPECT_EQ(rich.Runs[0].Font.Height, 19); // 14 pt
    EXPECT_EQ(rich.Runs[0].Align, TfrxHAlign::Center);
    EXPECT_TRUE(rich.Runs[0].ParagraphEnd);
    EXPECT_EQ(rich.Runs[1].Text, "текст");
    EXPECT_TRUE(rich.Runs[1].Font.Italic);
    EXPECT_EQ(rich.Runs[1].Font.Name, "Courier New");
    EXPECT_EQ(rich.Runs[1].Align, TfrxHAlign::Left);
    EXPECT_TRUE(rich.RichLossy); // the picture is left out
    // Unbalanced, deeply nested and truncated RTF reads as what it holds.
    for (const QByteArray &rtf : {QByteArray("{\\rtf1 }}}}} a\\"), QByteArray("{\\rtf1 ") + QByteArray(5000, '{') + "x",
                                  QByteArray("{\\rtf1 \\u-99999999999999999999? \\'z \\fs-5 \\f99999999999 b")})
        EXPECT_NO_THROW(ReadReportLayout("<TfrxReport><TfrxReportPage><TfrxReportTitle><TfrxRichView RichEdit.PropData=\""
                                         + rtf.toHex() + "\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>"));
}

TEST(PreparedPagesTest, DrawTheSameObjectsAsTheRenderer)
{
    QByteArray png;
    {
        QFile file(Fixture("Stamp.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        png = file.readAll();
    }
    const QByteArray rtf = R"({\rtf1\ansi\ansicpg1251\pard\b \'c8\'f2\'ee\'e3\b0\par})";
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?><preparedreport><previewpages><page0 PaperWidth="100" PaperHeight="100">
        <TfrxMasterData Top="10" Height="90">
          <TfrxPictureView Left="0" Top="0" Width="64" Height="64" Picture.PropData=")" + png.toHex() + R"("/>
          <TfrxCheckBoxView Left="70" Top="0" Width="16" Height="16" Checked="True"/>
          <TfrxBarCodeView Left="100" Top="0" Width="150" Height="60" BarType="bcCode39" Text="A-123"/>
          <TfrxShapeView Left="260" Top="0" Width="40" Height="40" Shape="skDiamond"/>
          <TfrxRichView Left="0" Top="70" Width="200" Height="20" RichEdit.PropData=")" + rtf.toHex() + R"("/>
        </TfrxMasterData></page0></previewpages></preparedreport>)";
    const TfrxPreparedReport report = ReadPreparedReport(xml);
    ASSERT_EQ(report.Pages.size(), 1u);
    const std::vector<TfrxPlacedObject> &objects = report.Pages[0].Objects;
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0].Kind, TfrxObjectKind::Picture);
    ASSERT_TRUE(objects[0].Image);
    EXPECT_EQ(objects[0].Image->size(), QSize(64, 64));
    EXPECT_TRUE(objects[1].Checked);
    ASSERT_TRUE(objects[2].BarCode);
    EXPECT_GT(objects[2].BarCode->Bars.size(), 10u);
    EXPECT_EQ(objects[3].Style->Shape, TfrxShapeKind::Diamond);
    EXPECT_EQ(objects[4].Kind, TfrxObjectKind::RichText);
    QTemporaryDir folder;
    SaveReportToPdf(report, folder.filePath("prepared.pdf"));
    const std::vector<TPdfPage> pages = ReadPdf(folder.filePath("prepared.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].Text.contains("A-123"));
    EXPECT_TRUE(pages[0].Text.contains("Итог"));
    PdfImages(folder.filePath("prepared.pdf"), "PreparedObjects", 110);
}

// A report whose last rows fill the page: the summary that no longer fits
// does not stand alone under the next page's header, but takes the last
// row (and the group's footer after it) along; a footer of rows that fits
// stays where it is.
TEST(ReportPages, AClosingBandTakesTheLastRowAlongToTheNextPage)
{
    const QByteArray layout = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport>
<TfrxReportPage PaperWidth="210" PaperHeight="100" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
<TfrxPageHeader Name="PageHeader1" Top="0" Height="20"><TfrxMemoView Name="Head" Left="0" Top="0" Width="300" Height="18" Text="Строки отчета"/></TfrxPageHeader>
<TfrxMasterData Name="MasterData1" Top="40" Height="20" DataSet="dsRows" DataSetName="dsRows"><TfrxMemoView Name="Cell" Left="0" Top="0" Width="300" Height="18" Text="[dsRows.&quot;NAME&quot;]"/></TfrxMasterData>
<TfrxReportSummary Name="Summary1" Top="80" Height="20"><TfrxMemoView Name="Total" Left="0" Top="0" Width="300" Height="18" Text="Всего строк: [COUNT(MasterData1)]"/></TfrxReportSummary>
</TfrxReportPage></TfrxReport>)";
    // Under the 20 units of the header a page of 100 mm takes 14 rows of 20.
    QTemporaryDir folder;
    const auto printed = [&](int count) {
        TComponent environment;
        TdxMemData rows;
        rows.CreateField("NAME", ftWideString, 40);
        rows.Open();
        for (int i = 1; i <= count; ++i)
            rows.AppendRecord({QStringLiteral("Строка %1").arg(i)});
        TfrxDBDataset set(&environment);
        set.SetName("dsRows");
        set.SetDataSet(&rows);
        TfrxReport report(&environment);
        report.LoadFromBytes(layout);
        report.PrepareReport();
        const QString pdf = folder.filePath(QStringLiteral("rows-%1.pdf").arg(count));
        SaveReportToPdf(report.PreparedPages(), pdf);
        return ReadPdf(pdf);
    };
    // Thirteen rows leave room for the summary under them.
    const std::vector<TPdfPage> fits = printed(13);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_FALSE(fits[0].Find("Всего строк: 13").isEmpty()) << fits[0].Text.toStdString();

    const std::vector<TPdfPage> pages = printed(14);
    ASSERT_EQ(pages.size(), 2u);
    const TPdfPage &last = pages[1];
    const QRectF total = last.Find("Всего строк: 14"), row = last.Find("Строка 14");
    ASSERT_FALSE(total.isEmpty()) << last.Text.toStdString();
    // The last row heads the last page, under the page's header, above the
    // summary; the one before it stays on the first page.
    ASSERT_FALSE(row.isEmpty()) << last.Text.toStdString();
    EXPECT_LT(last.Find("Строки отчета").top(), row.top());
    EXPECT_LT(row.top(), total.top());
    EXPECT_TRUE(last.Find("Строка 13").isEmpty());
    EXPECT_FALSE(pages[0].Find("Строка 13").isEmpty());
    EXPECT_TRUE(pages[0].Find("Строка 14").isEmpty());
}

} // namespace
