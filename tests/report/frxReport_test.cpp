// The FastReport stand-in end to end: layouts read, prepared over data sets,
// printed through the UI port and painted to PDF, read back with poppler.
#include "Log.h"
#include "MemData.h"
#include "ModalWindows.h"
#include "PrintJobPdf.h"
#include "Printers.h"
#include "QtUiPort.h"
#include "ReportPainter.h"
#include "ScriptedUiPort.h"
#include "TestOutput.h"
#include "TimeZones.h"
#include "frxReport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <algorithm>

using namespace vorn;

namespace {

// The log lines written since construction.
class TLogCapture {
public:
    TLogCapture()
    {
        // The log is started before its size is taken, so whatever earlier tests wrote lies below
        // FOffset and is skipped. A file that does not exist yet has size 0 and is then read from
        // its start.
        InitLog(llError | llDebug | lfUtf8);
        FPath = GetLogFileName();
        FOffset = QFileInfo(FPath).size();
    }
    // The lines that contain every fragment.
    QStringList Matching(const QStringList &fragments) const
    {
        // The file is opened anew on each call, so lines added between two calls are seen by the
        // second. A file that cannot be opened or sought gives an empty list, which a test meets
        // as a count of zero.
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(FOffset))
            return {};
        QStringList found;
        // An empty list of fragments would match each line, since all_of is true over nothing.
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (std::all_of(fragments.begin(), fragments.end(), [&](const QString &f) { return line.contains(f); }))
                found << line;
        return found;
    }

private:
    QString FPath;
    // Counted in bytes, as seek needs: the tail is cut off before it is decoded from UTF-8, so
    // Cyrillic text does not shift the position.
    qint64 FOffset = 0;
};

QString Fixture(const QString &name)
{
    // The macro has to be a string literal, because the compiler joins it with the slash.
    return QStringLiteral(VORN_REPORT_FIXTURES "/") + name;
}

// The text of each page of a PDF file, as a reader extracts it.
QStringList PdfPages(const QString &file)
{
    // An unreadable file loads as null and gives no pages, so callers check the page count before
    // they index into the list.
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document)
        return {};
    QStringList pages;
    for (int i = 0; i < document->numPages(); ++i)
        pages << document->page(i)->text(QRectF());
    return pages;
}

QSizeF PdfPageSizeMm(const QString &file, int page)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    // No file (or no such page) reads as no paper: the test says so.
    if (!document || page >= document->numPages())
        return {};
    // Poppler measures in points, 72 to the inch of 25.4 mm: a width of 595.28 points becomes 210
    // mm. Callers allow half a millimetre for rounding.
    return document->page(page)->pageSizeF() * 25.4 / 72;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scope is an optional so that it can begin here, in SetUp. It is declared after FPort
        // and therefore ends before the port it refers to is destroyed.
        FPortScope.emplace(FPort);
        FMaster.CreateField("ID", ftInteger);
        FMaster.CreateField("NAME", ftString, 100);
        FMaster.CreateField("AMOUNT", ftFloat);
        FMaster.Open();
        // Numbers are padded to three digits so that no client's name is the beginning of
        // another's: "Клиент 1" would also be found in "Клиент 10", while "Клиент 001" is found
        // once. Client 7 has the amount 73.5.
        for (int i = 1; i <= 250; ++i)
            FMaster.AppendRecord({i, QStringLiteral("Клиент %1").arg(i, 3, 10, QChar(u'0')), i * 10.5});
        FDetail.CreateField("CLIENT_ID", ftInteger);
        FDetail.CreateField("POLICY", ftString, 50);
        FDetail.Open();
        // Every tenth client has two policies.
        for (int i = 10; i <= 250; i += 10)
            for (int n = 1; n <= 2; ++n)
                FDetail.AppendRecord({i, QStringLiteral("P-%1-%2").arg(i).arg(n)});
        // Layouts refer to the sets by these names, as the inline layout further down does with
        // dsMaster, so a rename here has to be made in the layouts too.
        FMasterSet.SetName("dsMaster");
        FMasterSet.SetDataSet(&FMaster);
        FDetailSet.SetName("dsDetail");
        FDetailSet.SetDataSet(&FDetail);
        // The detail rows shown under a client are those whose CLIENT_ID equals its ID: client 20
        // gets P-20-1 and P-20-2, client 21 none.
        FDetailSet.SetMasterLink(&FMasterSet, "ID", "CLIENT_ID");
    }

    QString Pdf(const QString &name) { return FFolder.filePath(name); }

    TScriptedUiPort FPort;
    std::optional<TUiPortScope> FPortScope;
    QTemporaryDir FFolder;
    // The owner handed to both data sets and to the reports that print them. It is declared before
    // the sets, so it exists when they are built and outlives them.
    TComponent FEnvironment;
    // Declared before the data sets that point at them, so the sets are destroyed first and do not
    // outlive their data.
    TdxMemData FMaster, FDetail;
    TfrxDBDataset FMasterSet{&FEnvironment}, FDetailSet{&FEnvironment};
};

TEST_F(ReportTest, MasterDetailPrintsEveryValueInBandOrderOverThreePages)
{
    TfrxReport report(&FEnvironment);
    ASSERT_TRUE(report.LoadFromFile(Fixture("MasterDetail.fr3")));
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_TRUE(report.Print());
    const QList<TUiCall> prints = FPort.Calls(TUiCallKind::Print);
    ASSERT_EQ(prints.size(), 1);
    EXPECT_EQ(prints[0].Caption, "Clients");
    // The scripted port's result for a print is compared with the number of pages, the same three
    // the PDF is found to have below.
    EXPECT_EQ(prints[0].Result, 3);
    const std::optional<TPrintJob> job = FPort.LastPrintJob();
    ASSERT_TRUE(job);
    // The scripted port only keeps the job. Painting it here is what gives a file whose text can
    // be read back.
    ASSERT_TRUE(test::PaintJobToPdf(*job, Pdf("clients.pdf")));

    const QStringList pages = PdfPages(Pdf("clients.pdf"));
    ASSERT_EQ(pages.size(), 3);
    const QSizeF paper = PdfPageSizeMm(Pdf("clients.pdf"), 0);
    EXPECT_NEAR(paper.width(), 210, 0.5);
    EXPECT_NEAR(paper.height(), 400, 0.5);
    // What a reader finds, in this order: the title once, then for each
    // client its name, amount and policies, and the summary; each page has
    // its header and footer.
    QStringList expected{"Список клиентов"};
    // Client 10, for example, adds "Клиент 010" and "105.00", and then its policies "Полис P-10-1"
    // and "Полис P-10-2".
    for (int i = 1; i <= 250; ++i) {
        expected << QStringLiteral("Клиент %1").arg(i, 3, 10, QChar(u'0')) << QString::number(i * 10.5, 'f', 2);
        // The footer below the detail band closes each client's policies.
        if (i % 10 == 0)
            expected << QStringLiteral("Полис P-%1-1").arg(i) << QStringLiteral("Полис P-%1-2").arg(i)
                     << QStringLiteral("Итого полисов: %1").arg(i);
    }
    expected << "Отчет окончен";
    // The pages are joined so that one search runs across page breaks, wherever the bands happen
    // to be split.
    const QString all = pages.join(u'\n');
    qsizetype at = 0;
    for (const QString &text : expected) {
        const qsizetype found = all.indexOf(text, at);
        // This has to stop the test: a failed search returns -1, and a next start computed from it
        // would make the later messages misleading.
        ASSERT_GE(found, 0) << "missing or out of order: " << text.toStdString();
        // Moving past the match keeps the order strict: an equal text expected later has to be
        // found again further on, not at the same place.
        at = found + text.size();
    }
    for (int page = 0; page < 3; ++page) {
        EXPECT_TRUE(pages[page].contains("Имя клиента")) << page;
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Страница %1 из 3").arg(page + 1))) << page;
        EXPECT_EQ(pages[page].count("Список клиентов"), page == 0 ? 1 : 0) << page;
    }
}

// A policy signed, started and paid on days whose midnight the machine's
// clock skipped prints those days, from a date field, from a date-time
// field, through a display format and through DateToStr.
TEST_F(ReportTest, ADayWhoseMidnightTheLocalClockSkippedPrintsAsThatDay)
{
    const QString layout = FFolder.filePath("Policy.fr3");
    {
        // The inner block closes the file, so its contents are on disk before LoadFromFile reads
        // them. One layout serves all the days of the loop.
        QFile file(layout);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The quotes round field names and the angle brackets of the DateToStr argument are
        // written as character references, since they stand inside XML attributes. The memo Starts
        // has no label, so it is covered only by the count at the end of the loop.
        file.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7" ReportOptions.Name="Policy">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxMasterData Name="MasterData1" Height="80" Left="0" Top="20" Width="718" DataSet="dsPolicy" DataSetName="dsPolicy" RowCount="0">
      <TfrxMemoView Name="Signed" Left="0" Top="0" Width="700" Height="18" Font.Name="Arial" Font.Height="-13" Text="Дата заключения: [dsPolicy.&#34;SIGNED_AT&#34;]"/>
      <TfrxMemoView Name="Paid" Left="0" Top="20" Width="700" Height="18" Font.Name="Arial" Font.Height="-13" Text="Оплачен: [dsPolicy.&#34;PAID_AT&#34;]"/>
      <TfrxMemoView Name="Starts" Left="0" Top="40" Width="700" Height="18" Font.Name="Arial" Font.Height="-13" DisplayFormat.FormatStr="dd.mm.yyyy" DisplayFormat.Kind="fkDateTime" Text="[dsPolicy.&#34;SIGNED_AT&#34;]"/>
      <TfrxMemoView Name="Named" Left="0" Top="60" Width="700" Height="18" Font.Name="Arial" Font.Height="-13" Text="Начало: [DateToStr(&#60;dsPolicy.&#34;PAID_AT&#34;&#62;)]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)");
    }
    for (const test::TSkippedMidnight &day : test::SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        // The zone is changed before the rows are made and lasts through reading the PDF, so
        // storing, formatting and printing all happen under the clock that skips this midnight.
        test::TLocalTimeZone zone(day.Zone);
        test::ExpectMidnightSkipped(day);
        TdxMemData policy;
        policy.CreateField("SIGNED_AT", ftDate);
        policy.CreateField("PAID_AT", ftDateTime);
        policy.Open();
        // The date-time is built in UTC, where 00:00 exists on every day. Built in local time it
        // would name a moment the clock skipped, and Qt could not keep it as midnight.
        policy.AppendRecord({day.Day, QDateTime(day.Day, QTime(0, 0), Qt::UTC)});
        TfrxDBDataset policySet(&FEnvironment);
        policySet.SetName("dsPolicy");
        policySet.SetDataSet(&policy);
        TfrxReport report(&FEnvironment);
        ASSERT_TRUE(report.LoadFromFile(layout));
        ASSERT_TRUE(report.PrepareReport());
        const QString pdf = Pdf(QStringLiteral("policy-%1.pdf").arg(day.Day.toString(Qt::ISODate)));
        SaveReportToPdf(report.PreparedPages(), pdf);
        const QStringList pages = PdfPages(pdf);
        ASSERT_EQ(pages.size(), 1);
        for (const QString &line :
             {QStringLiteral("Дата заключения: "), QStringLiteral("Оплачен: "), QStringLiteral("Начало: ")})
            EXPECT_TRUE(pages[0].contains(line + day.Typed())) << pages[0].toStdString();
        // Four are the three labelled lines and the memo Starts, whose value comes through the
        // display format alone.
        EXPECT_EQ(pages[0].count(day.Typed()), 4) << pages[0].toStdString();
    }
}

TEST_F(ReportTest, PreviewOfAPageIsReadable)
{
    TfrxReport report(&FEnvironment);
    ASSERT_TRUE(report.LoadFromFile(Fixture("MasterDetail.fr3")));
    report.ShowReport();
    ASSERT_EQ(FPort.Calls(TUiCallKind::Preview).size(), 1);
    const std::optional<TPrintJob> job = FPort.LastPrintJob();
    ASSERT_TRUE(job);
    // The first page at twice the screen's size, as the preview shows it zoomed.
    const QSizeF paper = job->PageSize(0);
    // Millimetres to pixels at 96 to the inch, doubled: 210 mm gives 793.7, then 1587.4, rounded
    // to 1587.
    QImage image((paper * 96 / 25.4 * 2).toSize(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the page is painted over whatever is there.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    job->PaintPage(painter, 0, QRectF(QPointF(), image.size()));
    painter.end();
    // Only the saving is checked. Whether the page is readable is for a person to judge from the
    // image in the output folder.
    EXPECT_TRUE(image.save(QDir(vorn::test::TestOutputFolder()).filePath("ReportPreview_page1.png")));
}

TEST_F(ReportTest, UnsupportedObjectsShowAsBoxesAndTheScriptDoesNotRun)
{
    TLogCapture log;
    TfrxReport report(&FEnvironment);
    ASSERT_TRUE(report.LoadFromFile(Fixture("Unsupported.fr3")));
    // The function has to be declared before PrepareReport, which is when the layout's expressions
    // are worked out and the handler below is called.
    report.AddFunction("function Echo(a: String; b: Integer)", "Test", "");
    QList<QVariantList> calls;
    report.OnUserFunction = [&](const QString &name, const QVariantList &params) {
        calls << (QVariantList{name} + params);
        // value() gives an empty variant for a missing parameter instead of failing. For "a'b" and
        // 7.0 the result is "a'b7", the text looked for on the page.
        return QVariant(params.value(0).toString() + params.value(1).toString());
    };
    ASSERT_TRUE(report.PrepareReport());
    SaveReportToPdf(report.PreparedPages(), Pdf("picture.pdf"));
    const QStringList pages = PdfPages(Pdf("picture.pdf"));
    ASSERT_EQ(pages.size(), 1);
    const QSizeF paper = PdfPageSizeMm(Pdf("picture.pdf"), 0);
    EXPECT_NEAR(paper.width(), 297, 0.5);
    // The memo keeps the layout's text: its script handler never ran.
    EXPECT_TRUE(pages[0].contains("Из макета"));
    EXPECT_FALSE(pages[0].contains("из скрипта"));
    EXPECT_EQ(pages[0].count("TfrxGaugeView"), 2);
    EXPECT_EQ(pages[0].count("TfrxChartView"), 1);
    EXPECT_TRUE(pages[0].contains("a'b7"));
    ASSERT_EQ(calls.size(), 1);
    // The handler receives the name in capitals, though it was declared as Echo, and the number as
    // a double. Handlers that compare names depend on this.
    EXPECT_EQ(calls[0], (QVariantList{"ECHO", "a'b", 7.0}));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());

    // Two gauges are drawn as boxes but logged in one line: the log names a class once, not once
    // per object.
    EXPECT_EQ(log.Matching({"TfrxGaugeView", "Unsupported.fr3"}).size(), 1);
    EXPECT_EQ(log.Matching({"TfrxChartView"}).size(), 1);
    EXPECT_EQ(log.Matching({"Скрипт макета", "Unsupported.fr3"}).size(), 1);
    // A call to an unknown function is logged and does not stop the report, since PrepareReport
    // returned true above.
    EXPECT_EQ(log.Matching({"UNKNOWNFUNC(1)"}).size(), 1);
}

TEST_F(ReportTest, TheTemplatesEmptyLayoutGivesAnEmptyA4Page)
{
    TfrxReport report;
    ASSERT_TRUE(report.LoadFromFile(QStringLiteral(VORN_LAYOUTS_DIR "/FRTEMPLATE.fr3")));
    EXPECT_FALSE(report.Layout().HasScript());
    report.PrepareReport();
    // A layout without contents still gives one page, so there is something to preview or print.
    ASSERT_EQ(report.PreparedPages().Pages.size(), 1u);
    EXPECT_TRUE(report.PreparedPages().Pages[0].Objects.empty());
    SaveReportToPdf(report.PreparedPages(), Pdf("empty.pdf"));
    const QStringList pages = PdfPages(Pdf("empty.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].trimmed().isEmpty());
    const QSizeF paper = PdfPageSizeMm(Pdf("empty.pdf"), 0);
    EXPECT_NEAR(paper.width(), 210, 0.5);
    EXPECT_NEAR(paper.height(), 297, 0.5);
}

TEST_F(ReportTest, AMissingFileLoadsNothing)
{
    TfrxReport report;
    EXPECT_FALSE(report.LoadFromFile(Pdf("none.fr3")));
}

TEST_F(ReportTest, ABandTallerThanThePageIsCutNotRepeated)
{
    TfrxReport report(&FEnvironment);
    report.LoadFromBytes(R"(<TfrxReport><TfrxReportPage PaperWidth="100" PaperHeight="50">
        <TfrxMasterData Name="M" Height="400" DataSetName="dsMaster">
          <TfrxMemoView Name="N" Width="100" Height="20" Text="[dsMaster.&quot;NAME&quot;]"/>
        </TfrxMasterData></TfrxReportPage></TfrxReport>)");
    report.PrepareReport();
    // The page is 50 mm high, about 189 units at 96 to the inch, and the band is 400. Each of the
    // 250 records takes one page and its overflow is dropped; carrying the rest over would give
    // more pages than records.
    EXPECT_EQ(report.PreparedPages().Pages.size(), 250u);
}

TEST_F(ReportTest, DesignWithoutADesignerTellsThePerson)
{
    TfrxReport report;
    report.DesignReport();
    ASSERT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox)[0].Text.contains("отсутствует"));

    QString designed;
    // The designer is set for the whole program and the lambda refers to a local, so the previous
    // one is put back before the test ends. An ASSERT between the two calls could leave early and
    // skip that.
    const TfrxDesigner previous = SetReportDesigner([&](TfrxReport &r) { designed = r.FileName(); });
    report.SetFileName("layout.fr3");
    report.DesignReport();
    SetReportDesigner(previous);
    EXPECT_EQ(designed, "layout.fr3");
    // Still the one box from the first call: with a designer set, DesignReport goes to it and
    // shows no message.
    EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), 1);
}

// The box of the first word of a PDF's page that reads so, in points.
QRectF WordBox(const QString &file, const QString &word)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document || document->numPages() == 0)
        return {};
    // The word has to match whole, as poppler splits the text. No match gives an empty box, which
    // callers check before dividing by its sides.
    for (const std::unique_ptr<Poppler::TextBox> &box : document->page(0)->textList())
        if (box->text() == word)
            return box->boundingBox();
    return {};
}

// "Альбомная" in the preview turns the page, and "Сохранить в PDF" saves
// what the preview shows: the landscape page, its letters of the shape
// they had upright. A layout is laid out again on the turned paper (its
// letters keep their size too); pages prepared elsewhere are put on it
// whole, scaled alike both ways.
TEST_F(ReportTest, APageTurnedInThePreviewIsSavedTurnedWithItsLettersShape)
{
    TfrxReport laidOut(&FEnvironment);
    ASSERT_TRUE(laidOut.LoadFromFile(Fixture("MasterDetail.fr3")));
    ASSERT_TRUE(laidOut.PrepareReport());
    TfrxReport prepared;
    // This report gets finished pages and no layout, so it cannot be laid out again when the paper
    // is turned.
    prepared.SetPreparedPages(laidOut.PreparedPages());
    // The real Qt port is used here directly, past the scripted one of the fixture, because the
    // dialogs themselves are under test.
    TQtUiPort qt;
    for (TfrxReport *report : {&laidOut, &prepared}) {
        const bool again = report == &laidOut;
        SCOPED_TRACE(again ? "laid out again" : "prepared elsewhere");
        const QString upright = Pdf(again ? "upright.pdf" : "prepared-upright.pdf");
        const QString turned = Pdf(again ? "turned.pdf" : "prepared-turned.pdf");
        // The handler is set up before PreviewPages is called, since that call does not return
        // until the dialog is closed. The returned object is kept for the whole preview.
        const test::TAwaitedWindow preview =
            test::NextModal<QPrintPreviewDialog>("preview", [&](QPrintPreviewDialog &dialog) {
                auto *save = dialog.findChild<QAction *>("actSavePdf");
                auto *pages = dialog.findChild<QPrintPreviewWidget *>();
                ASSERT_TRUE(save && pages);
                // Upright comes first: the second pass turns the same dialog to landscape, and
                // nothing turns it back.
                for (const auto &[file, landscape] : {std::pair{upright, false}, std::pair{turned, true}}) {
                    if (landscape)
                        pages->setLandscapeOrientation();
                    // Waiting for the file dialog is likewise arranged before the save action is
                    // triggered, because the action opens it modally.
                    const test::TAwaitedWindow files =
                        test::NextModal<QFileDialog>("file name", [&, file = file](QFileDialog &asked) {
                            // Typed, as a person does: a selection could be
                            // taken back by the folder the dialog is still
                            // reading (the one the last file went to).
                            auto *name = asked.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                            ASSERT_NE(name, nullptr);
                            name->setText(file);
                            // QFileDialog makes accept() protected while QDialog has it public.
                            // The call is virtual, so the file dialog's own version still runs.
                            static_cast<QDialog &>(asked).accept();
                        });
                    save->trigger();
                }
                // Closes the preview, which lets PreviewPages return and the checks below begin.
                dialog.reject();
            });
        qt.PreviewPages(report->PrintJob());

        const QSizeF portrait = PdfPageSizeMm(upright, 0), landscape = PdfPageSizeMm(turned, 0);
        EXPECT_NEAR(portrait.width(), 210, 0.5);
        EXPECT_NEAR(portrait.height(), 400, 0.5);
        EXPECT_NEAR(landscape.width(), 400, 0.5);
        EXPECT_NEAR(landscape.height(), 210, 0.5);
        const QRectF before = WordBox(upright, "Список"), after = WordBox(turned, "Список");
        ASSERT_FALSE(before.isEmpty());
        ASSERT_FALSE(after.isEmpty());
        // Compares width to height before and after: a word of 60x12 that becomes 30x6 gives 1,
        // while one squeezed to 60x6 gives 2. Size alone does not matter here, so the check holds
        // for both reports.
        const double shape = (after.width() / after.height()) / (before.width() / before.height());
        EXPECT_NEAR(shape, 1.0, 0.03) << "upright " << before.width() << "x" << before.height() << ", turned "
                                      << after.width() << "x" << after.height();
        // Pages prepared elsewhere are left out: fitting a height of 400 mm whole on 210 mm scales
        // their letters to 0.525 at most.
        if (again) {
            // Laid out anew: the letters are as big as upright, and every
            // client is on the turned pages.
            EXPECT_NEAR(after.height() / before.height(), 1.0, 0.03);
            const QString all = PdfPages(turned).join(u'\n');
            for (int i = 1; i <= 250; ++i)
                ASSERT_TRUE(all.contains(QStringLiteral("Клиент %1").arg(i, 3, 10, QChar(u'0')))) << i;
        }
    }
}

// Layouts the reader refuses, with a part of the reason.
struct TBadLayout {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the others.
    const char *Name;
    const char *Xml;
    const char *Reason;
};

class BadLayoutTest : public ::testing::TestWithParam<TBadLayout> {};

TEST_P(BadLayoutTest, IsRefusedWithAReason)
{
    try {
        // Reading without an exception reaches FAIL. An exception of another type is not caught
        // here and fails the test as well, so a refusal has to be an EReportLayoutError.
        ReadReportLayout(GetParam().Xml);
        FAIL() << "read";
    } catch (const EReportLayoutError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(GetParam().Reason))) << error.what();
    }
}

// A document type is refused as such, even when its entity is harmless or unused. An undeclared
// entity without one is an ordinary reading error. Numbers are checked beyond their syntax: "nan"
// and 1e300 can both be held by a double and are still refused, with the attribute named in the
// reason.
INSTANTIATE_TEST_SUITE_P(
    Reader, BadLayoutTest,
    ::testing::Values(
        TBadLayout{"Empty", "", "не читается"},
        TBadLayout{"OtherRoot", "<html/>", "не является"},
        TBadLayout{"Dtd", "<!DOCTYPE r [<!ENTITY x \"y\">]><TfrxReport/>", "DTD"},
        TBadLayout{"ExternalEntity",
                   "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><TfrxReport Name=\"&x;\"/>", "DTD"},
        TBadLayout{"UndeclaredEntity", "<TfrxReport ReportOptions.Name=\"&x;\"/>", "не читается"},
        TBadLayout{"Truncated", "<TfrxReport><TfrxReportPage>", "не читается"},
        TBadLayout{"NegativePaper", "<TfrxReport><TfrxReportPage PaperWidth=\"-5\"/></TfrxReport>", "PaperWidth"},
        TBadLayout{"NotANumber", "<TfrxReport><TfrxReportPage PaperHeight=\"nan\"/></TfrxReport>", "PaperHeight"},
        TBadLayout{"HugeBand",
                   "<TfrxReport><TfrxReportPage><TfrxMasterData Height=\"1e300\"/></TfrxReportPage></TfrxReport>",
                   "Height"}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
