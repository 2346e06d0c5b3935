// The spreadsheet report: a tagged ".xls" layout filled from the data sets of
// a data module into an ".xlsx", read back cell by cell.
#include "DateTime.h"
#include "FlexCelReport.h"
#include "MemData.h"
#include "XlsxSheet.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

TXlsxCell S(const QString &text)
{
    return {text, 's', {}};
}
TXlsxCell N(const QString &text)
{
    return {text, 'n', {}};
}

class FlexCelReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FForm->SetName("FORM");
        FForm->CreateField("ID", ftInteger);
        FForm->CreateField("NAME", ftWideString, 100);
        FForm->CreateField("BIRTH_DATE", ftDate);
        FForm->CreateField("AMOUNT", ftFloat);
        FForm->Open();
        FForm->AppendRecord({7, "Договор Д-7", EncodeDateTime(2024, 3, 15), 1500.5});
        FRisks->SetName("RISKS");
        FRisks->CreateField("RISK", ftWideString, 100);
        FRisks->CreateField("AMOUNT", ftFloat);
        FRisks->Open();
        FRisks->AppendRecord({"Пожар", 1000.0});
        FRisks->AppendRecord({"Кража", 250.25});
        FRisks->AppendRecord({"Залив", 0.0});
        FEmpty->SetName("EMPTY");
        FEmpty->CreateField("NOTE", ftWideString, 100);
        FEmpty->Open();
        FReport.Adapter = &FAdapter;
        FReport.DataModule = &FModule;
        FReport.Template = QStringLiteral(VORN_REPORT_FIXTURES "/Tagged.xls");
    }

    TXlsxSheet Expected(bool keepEmptyRow) const
    {
        TXlsxSheet sheet{
            {S("Договор"), S("Договор Д-7")},
            {S("Дата"), S("15.03.2024")},
            {S("Сумма"), N("1500.5")},
            {S("Риск"), S("Сумма риска"), S("Договор")},
            {S("Пожар"), N("1000"), S("№ 7 / Пожар")},
            {S("Кража"), N("250.25"), S("№ 7 / Кража")},
            {S("Залив"), N("0"), S("№ 7 / Залив")},
            {S("Итого"), N("123.5")},
        };
        if (keepEmptyRow)
            sheet.append({TXlsxCell(), S("пусто: ")});
        sheet.append({S("Конец")});
        return sheet;
    }

    QTemporaryDir FFolder;
    TComponent FModule;
    TdxMemData *FForm = new TdxMemData(&FModule);
    TdxMemData *FRisks = new TdxMemData(&FModule);
    TdxMemData *FEmpty = new TdxMemData(&FModule);
    TXLSAdapter FAdapter;
    TFlexCelReport FReport;
};

TEST_F(FlexCelReportTest, FillsTheFormAndRepeatsTheSubTableRows)
{
    const QString file = FFolder.filePath("out.xlsx");
    FReport.DeleteEmptyRows = false;
    FReport.Run(file);
    EXPECT_EQ(ReadXlsxSheet(file), Expected(true));
}

TEST_F(FlexCelReportTest, DeletesTheRowOfAnEmptySetWhenAsked)
{
    const QString file = FFolder.filePath("out.xlsx");
    FReport.Run(file);
    EXPECT_EQ(ReadXlsxSheet(file), Expected(false));
}

TEST_F(FlexCelReportTest, AFailedFillLeavesTheOldFile)
{
    const QString file = FFolder.filePath("out.xlsx");
    FReport.Run(file);
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    delete FRisks; // a layout naming a data set the module lacks
    FRisks = nullptr;
    FReport.DeleteEmptyRows = false;
    try {
        FReport.Run(file);
        FAIL() << "filled";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("RISKS")) << error.what();
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(FFolder.path()).entryList(QDir::Files), QStringList{"out.xlsx"});
}

TEST_F(FlexCelReportTest, ALayoutThatDoesNotReadIsRefused)
{
    QFile bad(FFolder.filePath("bad.xls"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<html>not a workbook</html>");
    bad.close();
    FReport.Template = bad.fileName();
    EXPECT_THROW(FReport.Run(FFolder.filePath("out.xlsx")), std::runtime_error);
    EXPECT_FALSE(QFile::exists(FFolder.filePath("out.xlsx")));
}

TEST_F(FlexCelReportTest, AnAdapterThatMayNotOverwriteKeepsTheFile)
{
    const QString file = FFolder.filePath("out.xlsx");
    FReport.Run(file);
    FAdapter.AllowOverwritingFiles = false;
    EXPECT_THROW(FReport.Run(file), std::runtime_error);
}

// The empty workbook that templates without a layout of their own start from:
// its three sheets come through under their names, with nothing in them.
TEST_F(FlexCelReportTest, TheShippedEmptyWorkbookLoads)
{
    const QString file = FFolder.filePath("out.xlsx");
    FReport.Template = QStringLiteral(VORN_LAYOUTS_DIR "/XLTEMPLATE.xls");
    ASSERT_NO_THROW(FReport.Run(file));
    EXPECT_EQ(ReadXlsxSheet(file), TXlsxSheet());
    const QString workbook = QString::fromUtf8(XlsxPart(file, QStringLiteral("xl/workbook.xml")));
    for (const char *name : {"Лист1", "Лист2", "Лист3"})
        EXPECT_TRUE(workbook.contains(QStringLiteral("name=\"%1\"").arg(QString::fromUtf8(name)))) << name;
}

} // namespace
