// A prepared report from the server read into pages, and the protected PDF
// made of them, read back with qpdf (encryption, permissions, the owner
// password) and with poppler (words, Author, Subject).
#include "ProtectedPdf.h"

#include <QFile>
#include <QTemporaryDir>

// qpdf reads this macro while its headers are being included, so it has to stand above them. The
// value 4 leaves out the old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

namespace vorn {
namespace {

// Gives no bytes when the fixture cannot be opened. ReadPreparedReport refuses empty input, so a
// missing fixture shows up as an exception, not as a report without pages.
QByteArray TwoPages()
{
    QFile file(QStringLiteral(VORN_REPORT_FIXTURES "/../qubrix/report_prepared.fp3.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReadPreparedReportTest, PlacesEachObjectOnItsPage)
{
    const TfrxPreparedReport report = ReadPreparedReport(TwoPages());
    ASSERT_EQ(report.Pages.size(), 2u);
    const TfrxPreparedPage &first = report.Pages[0];
    EXPECT_EQ(first.PaperWidth, 210);
    EXPECT_EQ(first.PaperHeight, 297);
    ASSERT_EQ(first.Objects.size(), 3u);
    EXPECT_EQ(first.Objects[0].Text, "Портфель договоров");
    EXPECT_TRUE(first.Objects[0].Style->Font.Bold);
    // Below the top of the band that placed it.
    EXPECT_EQ(first.Objects[1].Box, QRectF(38, 90, 200, 20));
    EXPECT_EQ(first.Objects[2].Text, "15000.50");
    const TfrxPreparedPage &second = report.Pages[1];
    ASSERT_EQ(second.Objects.size(), 3u);
    EXPECT_EQ(second.Objects[0].Box, QRectF(38, 38, 200, 20));
    EXPECT_EQ(second.Objects[2].Kind, TfrxObjectKind::Line);
}

// Error is a part of the expected message. Title becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct TBadCase {
    const char *Title;
    const char *Bytes;
    const char *Error;
};

class ReadPreparedReportRefuses : public testing::TestWithParam<TBadCase> {};

TEST_P(ReadPreparedReportRefuses, WithTheLayoutError)
{
    // A try block and not EXPECT_THROW, because the message is checked as well as the type.
    try {
        ReadPreparedReport(QByteArray(GetParam().Bytes));
        FAIL() << "read";
    } catch (const EReportLayoutError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(GetParam().Error)))
            << error.what();
    }
}

// "ALayout" is sound XML with the wrong root, and "NoPages" has the right root but nothing in it.
// "Dtd" is refused for its document type alone, and the paper's error names the attribute at
// fault.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadPreparedReportRefuses,
    testing::Values(
        TBadCase{"Empty", "", "Подготовленный отчет не читается"},
        TBadCase{"NoXml", "%PDF-1.4", "не читается"},
        TBadCase{"ALayout", "<TfrxReport/>", "не является подготовленным отчетом"},
        TBadCase{"NoPages", "<preparedreport><previewpages/></preparedreport>", "не содержит страниц"},
        TBadCase{"Dtd", "<!DOCTYPE x [<!ENTITY a \"b\">]><preparedreport/>", "DTD"},
        TBadCase{"PaperOutOfRange",
                 "<preparedreport><previewpages><page0 PaperWidth=\"-5\"/></previewpages></preparedreport>",
                 "PaperWidth"},
        TBadCase{"Cut", "<preparedreport><previewpages><page0>", "не читается"}),
    [](const testing::TestParamInfo<TBadCase> &info) { return std::string(info.param.Title); });

class ProtectedPdfTest : public testing::Test {
protected:
    // Members are initialised in the order they are declared, and File is built from Folder, so
    // Folder must stay first. Its destructor removes the folder with the PDF in it.
    QTemporaryDir Folder;
    QString File = Folder.filePath("report.out.pdf");
    // The subject and the owner password hold Cyrillic letters, so the tests also cover text
    // beyond ASCII.
    TPdfProtection Protection{"operator3", "/tmp/Портфель_2026121509050740", "владелец-1"};
};

TEST_F(ProtectedPdfTest, OpensWithoutPasswordAndAllowsPrintingAlone)
{
    SaveProtectedPdf(ReadPreparedReport(TwoPages()), File, Protection);

    QPDF encrypted;
    // qpdf throws here when a file needs a password, so getting past this line shows that none is
    // needed.
    encrypted.processFile(File.toLocal8Bit().constData());
    EXPECT_TRUE(encrypted.isEncrypted());
    // Opened this way the reader has only the user's rights, which the permissions below describe.
    EXPECT_FALSE(encrypted.ownerPasswordMatched());
    EXPECT_TRUE(encrypted.allowPrintHighRes());
    EXPECT_FALSE(encrypted.allowModifyAll());
    EXPECT_FALSE(encrypted.allowModifyOther());
    EXPECT_FALSE(encrypted.allowExtractAll());
    EXPECT_FALSE(encrypted.allowModifyAssembly());
    QPDF owner;
    // The password goes in as UTF-8 bytes; in another encoding its Cyrillic letters would not
    // match.
    owner.processFile(File.toLocal8Bit().constData(), Protection.OwnerPassword.toUtf8().constData());
    EXPECT_TRUE(owner.ownerPasswordMatched());

    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(File);
    // Poppler gives null for a file it cannot load, and the lines below use the pointer.
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isLocked());
    EXPECT_TRUE(document->isEncrypted());
    EXPECT_TRUE(document->okToPrint());
    EXPECT_FALSE(document->okToChange());
    EXPECT_FALSE(document->okToCopy());
    EXPECT_EQ(document->info("Author"), "operator3");
    EXPECT_EQ(document->info("Subject"), Protection.Subject);
    ASSERT_EQ(document->numPages(), 2);
    // An empty rectangle asks poppler for the text of the whole page.
    EXPECT_TRUE(document->page(0)->text(QRectF()).contains("Портфель договоров"));
    EXPECT_TRUE(document->page(1)->text(QRectF()).contains("KZ-0002"));
}

TEST_F(ProtectedPdfTest, WithoutAnOwnerPasswordNoFileIsWritten)
{
    Protection.OwnerPassword.clear();
    EXPECT_THROW(SaveProtectedPdf(ReadPreparedReport(TwoPages()), File, Protection), std::runtime_error);
    // The folder is new for each test, so a file here could only come from the call above. The
    // refusal must leave nothing behind, not even an unprotected PDF.
    EXPECT_FALSE(QFile::exists(File));
}

TEST_F(ProtectedPdfTest, BytesThatAreNoPdfAreRefused)
{
    EXPECT_THROW(ProtectPdf("no pdf at all", Protection), std::runtime_error);
}

} // namespace
} // namespace vorn
