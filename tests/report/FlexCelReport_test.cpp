// The spreadsheet report: tagged layouts (".xls", converted once, and
// ".xlsx") filled from the data sets of a data module into an ".xlsx", read
// back cell by cell and part by part.
#include "CaseNames.h"
#include "DataSource.h"
#include "DateTime.h"
#include "FlexCelReport.h"
#include "MemData.h"
#include "TestOutput.h"
#include "XlsxPackage.h"
#include "XlsxSheet.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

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

// Writes the replacement where the pattern matches in a part of a layout.
void ReplaceInPart(TXlsxPackage &layout, const char *part, const char *pattern, const QString &replacement)
{
    const QString name = QString::fromLatin1(part);
    QString text = QString::fromUtf8(*layout.Part(name));
    text.replace(QRegularExpression(QString::fromLatin1(pattern)), replacement);
    layout.SetPart(name, text.toUtf8());
}

// The converted layouts are kept in a data folder of the test program's
// own, so that each ".xls" layout is converted once per run.
class TConversionHome {
public:
    TConversionHome()
    {
        FPrevious = qgetenv("VORN_HOME");
        qputenv("VORN_HOME", FHome.path().toLocal8Bit());
    }
    ~TConversionHome() { qputenv("VORN_HOME", FPrevious); }

private:
    QTemporaryDir FHome;
    QByteArray FPrevious;
};

class FlexCelReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Home = new TConversionHome; }
    static void TearDownTestSuite()
    {
        delete Home;
        Home = nullptr;
    }
    static inline TConversionHome *Home = nullptr;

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

// A filled workbook, part by part.
class TFilledBook {
public:
    explicit TFilledBook(const QString &file) : FFile(file)
    {
        Load(FSheet, "xl/worksheets/sheet1.xml");
        Load(FStyles, "xl/styles.xml");
        Load(FBook, "xl/workbook.xml");
    }

    pugi::xml_node Sheet() const { return FSheet.document_element(); }
    pugi::xml_node Book() const { return FBook.document_element(); }

    pugi::xml_node Cell(const char *reference) const
    {
        return Sheet()
            .select_node(QStringLiteral("sheetData/row/c[@r='%1']").arg(reference).toUtf8().constData())
            .node();
    }
    int RowCount() const
    {
        int rows = 0;
        for (pugi::xml_node row : Sheet().child("sheetData").children("row"))
            rows = std::max(rows, row.attribute("r").as_int());
        return rows;
    }
    QString Formula(const char *reference) const
    {
        return QString::fromUtf8(Cell(reference).child("f").text().get());
    }
    QString Text(const char *reference) const
    {
        const pugi::xml_node cell = Cell(reference);
        if (std::string_view(cell.attribute("t").value()) == "inlineStr")
            return QString::fromUtf8(cell.child("is").child("t").text().get());
        if (std::string_view(cell.attribute("t").value()) == "s") {
            pugi::xml_document strings;
            const QByteArray data = XlsxPart(FFile, QStringLiteral("xl/sharedStrings.xml"));
            strings.load_buffer(data.constData(), size_t(data.size()));
            int index = cell.child("v").text().as_int();
            for (pugi::xml_node item : strings.document_element().children("si"))
                if (index-- == 0)
                    return QString::fromUtf8(item.child("t").text().get());
        }
        return QString::fromUtf8(cell.child("v").text().get());
    }
    pugi::xml_node Style(const char *reference) const
    {
        int index = Cell(reference).attribute("s").as_int();
        for (pugi::xml_node xf : FStyles.document_element().child("cellXfs").children("xf"))
            if (index-- == 0)
                return xf;
        return {};
    }
    pugi::xml_node Nth(const char *list, int index) const
    {
        for (pugi::xml_node item : FStyles.document_element().child(list).children())
            if (index-- == 0)
                return item;
        return {};
    }
    bool Bold(const char *reference) const
    {
        const pugi::xml_node bold = Nth("fonts", Style(reference).attribute("fontId").as_int()).child("b");
        return bold && std::string_view(bold.attribute("val").as_string("true")) != "false";
    }
    QString LeftBorder(const char *reference) const
    {
        return QString::fromUtf8(Nth("borders", Style(reference).attribute("borderId").as_int())
                                     .child("left")
                                     .attribute("style")
                                     .value());
    }
    QString NumberFormat(const char *reference) const
    {
        const int id = Style(reference).attribute("numFmtId").as_int();
        for (pugi::xml_node format : FStyles.document_element().child("numFmts").children("numFmt"))
            if (format.attribute("numFmtId").as_int() == id)
                return QString::fromUtf8(format.attribute("formatCode").value());
        return QString::number(id);
    }
    QStringList Merges() const
    {
        QStringList merges;
        for (pugi::xml_node merge : Sheet().child("mergeCells").children("mergeCell"))
            merges << QString::fromUtf8(merge.attribute("ref").value());
        merges.sort();
        return merges;
    }
    QString Name(const char *name) const
    {
        return QString::fromUtf8(
            Book()
                .select_node(
                    QStringLiteral("definedNames/definedName[@name='%1']").arg(name).toUtf8().constData())
                .node()
                .text()
                .get());
    }

private:
    void Load(pugi::xml_document &document, const char *part)
    {
        const QByteArray data = XlsxPart(FFile, QString::fromLatin1(part));
        EXPECT_TRUE(document.load_buffer(data.constData(), size_t(data.size()))) << part;
    }

    QString FFile;
    pugi::xml_document FSheet, FStyles, FBook;
};

// The formatted layout: a merged bold title, bold bordered headings, a date
// and a money format, column widths, a row height, the two-row band
// "__CONTRACTS__" with a merge of its own, a SUM under it, a picture and the
// print setup; from the Excel 97-2003 file (converted) and from its ".xlsx".
struct TFormattedCase {
    const char *Layout;
    int Contracts;
    bool DeleteEmptyRows;
    friend void PrintTo(const TFormattedCase &c, std::ostream *out)
    {
        *out << c.Layout << ", " << c.Contracts << " contracts"
             << (c.DeleteEmptyRows ? ", empty bands left out" : "");
    }
};

// "Formatted_xlsx_10_contracts_empty_bands_left_out", as the case prints.
std::string FormattedCaseName(const TFormattedCase &c)
{
    return CaseName(std::string(c.Layout) + ' ' + std::to_string(c.Contracts) + " contracts"
                    + (c.DeleteEmptyRows ? " empty bands left out" : ""));
}

class FormattedLayoutTest : public FlexCelReportTest, public ::testing::WithParamInterface<TFormattedCase> {
protected:
    void SetUp() override
    {
        FlexCelReportTest::SetUp();
        FContracts->SetName("CONTRACTS");
        FContracts->CreateField("NUMBER", ftWideString, 20);
        FContracts->CreateField("SIGNED", ftDate);
        FContracts->CreateField("CLIENT", ftWideString, 100);
        FContracts->CreateField("AMOUNT", ftFloat);
        FContracts->CreateField("NOTE", ftWideString, 200);
        FContracts->Open();
        for (int i = 0; i < GetParam().Contracts; ++i)
            FContracts->AppendRecord({QStringLiteral("Д-%1").arg(i + 1), EncodeDateTime(2024, 1, i + 1),
                                      QStringLiteral("Клиент %1").arg(i + 1), 100.0 * (i + 1),
                                      QStringLiteral("Примечание к договору %1").arg(i + 1)});
        FForm->Edit();
        FForm->FieldByName(u"NAME").SetAsString(QStringLiteral("Иванов"));
        FForm->Post();
        FReport.Template = QStringLiteral(VORN_REPORT_FIXTURES "/") + QString::fromLatin1(GetParam().Layout);
        FReport.DeleteEmptyRows = GetParam().DeleteEmptyRows;
    }

    TdxMemData *FContracts = new TdxMemData(&FModule);
};

TEST_P(FormattedLayoutTest, KeepsTheLayoutAndCoversTheRowsWritten)
{
    const QString file = FFolder.filePath("filled.xlsx");
    FReport.Run(file);
    // Kept to be looked at (converted to PDF) as a person would see it.
    QFile::remove(QDir(TestOutputFolder())
                      .filePath(QStringLiteral("FormattedLayout_%1.xlsx").arg(GetParam().Contracts)));
    QFile::copy(file, QDir(TestOutputFolder())
                          .filePath(QStringLiteral("FormattedLayout_%1.xlsx").arg(GetParam().Contracts)));
    const TFilledBook book(file);
    const int contracts = GetParam().Contracts;
    // An empty band that the sum refers to stays once, empty.
    const int blocks = std::max(contracts, 1);
    const int total = 5 + 2 * blocks;
    const QByteArray totalCell = "D" + QByteArray::number(total);

    // The title: filled, bold, merged, its row as tall as the layout's.
    EXPECT_EQ(book.Text("A1"), QStringLiteral("Договоры клиента Иванов"));
    EXPECT_TRUE(book.Bold("A1"));
    const pugi::xml_node title = book.Sheet().child("sheetData").child("row");
    EXPECT_EQ(QString::fromUtf8(title.attribute("ht").value()), QStringLiteral("30"));
    // Headings bold with borders; the column widths of the layout.
    EXPECT_EQ(book.Text("C4"), QStringLiteral("Клиент"));
    EXPECT_TRUE(book.Bold("C4"));
    EXPECT_EQ(book.LeftBorder("C4"), QStringLiteral("thin"));
    QList<int> widths;
    for (pugi::xml_node column : book.Sheet().child("cols").children("col"))
        widths << qRound(column.attribute("width").as_double());
    EXPECT_EQ(widths.mid(0, 4), (QList<int>{12, 14, 30, 16}));

    // Each block: the contract's values in the band's formats, the note
    // merged over three columns as in the layout.
    QStringList merges{QStringLiteral("A1:D1")};
    for (int i = 0; i < contracts; ++i) {
        const QByteArray first = QByteArray::number(5 + 2 * i), second = QByteArray::number(6 + 2 * i);
        EXPECT_EQ(book.Text("A" + first), QStringLiteral("Д-%1").arg(i + 1));
        EXPECT_EQ(book.Text("B" + first).toDouble(), EncodeDateTime(2024, 1, i + 1)) << i;
        EXPECT_EQ(book.NumberFormat("B" + first), QStringLiteral("dd\\.mm\\.yyyy"));
        EXPECT_EQ(book.Text("D" + first).toDouble(), 100.0 * (i + 1));
        EXPECT_EQ(book.NumberFormat("D" + first), QStringLiteral("#,##0.00"));
        EXPECT_EQ(book.LeftBorder("D" + first), QStringLiteral("thin"));
        EXPECT_EQ(book.Text("A" + second), QStringLiteral("Примечание"));
        EXPECT_EQ(book.Text("B" + second), QStringLiteral("Примечание к договору %1").arg(i + 1));
        merges << QStringLiteral("B%1:D%1").arg(6 + 2 * i);
    }
    if (contracts == 0) {
        EXPECT_EQ(book.Text("A5"), QString());
        EXPECT_EQ(book.Text("A6"), QStringLiteral("Примечание"));
        merges << QStringLiteral("B6:D6");
    }
    merges.sort();
    EXPECT_EQ(book.Merges(), merges);

    // The sum under the band covers exactly its rows, in its own format.
    EXPECT_EQ(book.Formula(totalCell), QStringLiteral("SUM(D5:D%1)").arg(total - 1));
    EXPECT_TRUE(book.Bold(totalCell));
    EXPECT_EQ(book.NumberFormat(totalCell), QStringLiteral("#,##0.00"));
    EXPECT_EQ(book.Text(("A" + QByteArray::number(total + 1)).constData()), QStringLiteral("Конец"));
    EXPECT_EQ(book.RowCount(), total + 1);

    // Print setup: the page, the margins, header and footer as the layout
    // has them; the print area grows with the rows, the heading repeats.
    EXPECT_EQ(QString::fromUtf8(book.Sheet().child("pageSetup").attribute("orientation").value()),
              QStringLiteral("landscape"));
    EXPECT_DOUBLE_EQ(book.Sheet().child("pageMargins").attribute("left").as_double(), 0.5);
    EXPECT_EQ(QString::fromUtf8(book.Sheet().child("headerFooter").child("oddHeader").text().get()),
              QStringLiteral("&CДоговоры"));
    EXPECT_EQ(QString::fromUtf8(book.Sheet().child("headerFooter").child("oddFooter").text().get()),
              QStringLiteral("&CСтраница &P из &N"));
    EXPECT_EQ(book.Name("_xlnm.Print_Area"), QStringLiteral("Договоры!$A$1:$D$%1").arg(total + 1));
    EXPECT_EQ(book.Name("_xlnm.Print_Titles"), QStringLiteral("Договоры!$4:$4"));
    EXPECT_EQ(book.Name("__CONTRACTS__"), QStringLiteral("Договоры!$A$5:$D$%1").arg(total - 1));
    // The book computes its formulas when it is opened.
    EXPECT_EQ(QString::fromUtf8(book.Book().child("calcPr").attribute("fullCalcOnLoad").value()),
              QStringLiteral("1"));

    // The picture stays where the layout put it, with its image.
    const QByteArray drawing = XlsxPart(file, QStringLiteral("xl/drawings/drawing1.xml"));
    EXPECT_TRUE(drawing.contains("<xdr:col>5</xdr:col>")) << drawing.constData();
    EXPECT_TRUE(drawing.contains("<xdr:row>0</xdr:row>")) << drawing.constData();
    EXPECT_FALSE(XlsxPart(file, QStringLiteral("xl/media/image1.png")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, FormattedLayoutTest,
                         ::testing::Values(TFormattedCase{"Formatted.xls", 10, true},
                                           TFormattedCase{"Formatted.xls", 0, true},
                                           TFormattedCase{"Formatted.xlsx", 10, false},
                                           TFormattedCase{"Formatted.xlsx", 0, false}),
                         [](const auto &info) { return FormattedCaseName(info.param); });

// An ".xls" layout is converted once: the second fill reads the converted
// copy without the converter; a new layout without a converter is refused
// with a reason a person can act on.
TEST_F(FlexCelReportTest, AnXlsLayoutIsConvertedOnce)
{
    QFile layout(QStringLiteral(VORN_REPORT_FIXTURES "/Tagged.xls"));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    QByteArray bytes = layout.readAll();
    // Bytes past the end of the compound file: a layout of its own.
    bytes.append(QByteArray(512, '\0'));
    QFile copy(FFolder.filePath("own.xls"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    FReport.Template = copy.fileName();
    FReport.Run(FFolder.filePath("first.xlsx"));

    const QByteArray converter = qgetenv("VORN_SOFFICE");
    qputenv("VORN_SOFFICE", FFolder.filePath("no-such-program").toLocal8Bit());
    EXPECT_NO_THROW(FReport.Run(FFolder.filePath("second.xlsx")));
    bytes.append(QByteArray(512, '\0'));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    try {
        FReport.Run(FFolder.filePath("third.xlsx"));
        ADD_FAILURE() << "filled without a converter";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("не запускается")))
            << error.what();
    }
    if (converter.isNull())
        qunsetenv("VORN_SOFFICE");
    else
        qputenv("VORN_SOFFICE", converter);
    EXPECT_FALSE(QFile::exists(FFolder.filePath("third.xlsx")));
    EXPECT_EQ(ReadXlsxSheet(FFolder.filePath("second.xlsx")), ReadXlsxSheet(FFolder.filePath("first.xlsx")));
}

// Formulas follow the rows they refer to: one in the band refers to its
// own block (a shared formula too), one below the band to the rows that
// moved, a range over the band to every block; strings, whole columns and
// other sheets' names stay as written.
class FormulaLayoutTest : public FormattedLayoutTest {};

TEST_P(FormulaLayoutTest, FormulasFollowTheRowsTheyReferTo)
{
    TXlsxPackage layout(QStringLiteral(VORN_REPORT_FIXTURES "/Formatted.xlsx"));
    QString sheet = QString::fromUtf8(*layout.Part(QStringLiteral("xl/worksheets/sheet1.xml")));
    auto add = [&](const QString &before, const QString &cells) {
        ASSERT_TRUE(sheet.contains(before)) << before.toStdString();
        sheet.replace(before, cells + before);
    };
    add(QStringLiteral("</row><row r=\"6\""),
        QStringLiteral("<c r=\"E5\"><f t=\"shared\" ref=\"E5:E6\" si=\"0\">D5*2</f><v>0</v></c>"));
    add(QStringLiteral("</row><row r=\"7\""),
        QStringLiteral("<c r=\"E6\"><f t=\"shared\" si=\"0\"/><v>0</v></c>"));
    add(QStringLiteral("</row></sheetData>"),
        QStringLiteral(
            "<c r=\"B8\"><f>D7*2</f></c><c r=\"C8\"><f>'Договоры'!$D$5+Другой!D5</f></c>"
            "<c r=\"D8\"><f>\"D5:D6\"&amp;SUM(D5:D6)</f></c><c r=\"E8\"><f>SUM(D:D)+LOG10(D4)</f></c>"
            "<c r=\"F8\"><f>SUM($4:6)</f></c>"));
    layout.SetPart(QStringLiteral("xl/worksheets/sheet1.xml"), sheet.toUtf8());
    FReport.Template = FFolder.filePath("formulas.xlsx");
    layout.Save(FReport.Template);

    const QString file = FFolder.filePath("filled.xlsx");
    FReport.Run(file);
    const TFilledBook book(file);
    // Three contracts: blocks at rows 5 to 10, the total at 11, the end at 12.
    for (int row = 5; row <= 10; ++row)
        EXPECT_EQ(book.Formula(QByteArray("E" + QByteArray::number(row)).constData()),
                  QStringLiteral("D%1*2").arg(row));
    EXPECT_EQ(book.Formula("D11"), QStringLiteral("SUM(D5:D10)"));
    EXPECT_EQ(book.Formula("B12"), QStringLiteral("D11*2"));
    EXPECT_EQ(book.Formula("C12"), QStringLiteral("'Договоры'!$D$5+Другой!D5"));
    EXPECT_EQ(book.Formula("D12"), QStringLiteral("\"D5:D6\"&SUM(D5:D10)"));
    EXPECT_EQ(book.Formula("E12"), QStringLiteral("SUM(D:D)+LOG10(D4)"));
    EXPECT_EQ(book.Formula("F12"), QStringLiteral("SUM($4:10)"));
    EXPECT_TRUE(book.Cell("E5").child("v").empty()); // computed again on opening
}

INSTANTIATE_TEST_SUITE_P(ThreeContracts, FormulaLayoutTest,
                         ::testing::Values(TFormattedCase{"Formatted.xlsx", 3, true}),
                         [](const auto &info) { return FormattedCaseName(info.param); });

// Groups: a band inside another repeats within each copy of it over the
// rows its data set shows for the outer row (contracts following their
// region), so that each region has its heading, its rows and a subtotal
// over exactly them, and a total under all of them sums the rows once.
class GroupedLayoutTest : public FlexCelReportTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        FlexCelReportTest::SetUp();
        FRegions->SetName("REGIONS");
        FRegions->CreateField("REGION_ID", ftInteger);
        FRegions->CreateField("NAME", ftWideString, 50);
        FRegions->Open();
        FRegions->AppendRecord({1, "Север"});
        FRegions->AppendRecord({2, "Юг"});
        FRegions->AppendRecord({3, "Запад"});
        FContracts->SetName("CONTRACTS");
        FContracts->CreateField("NUMBER", ftWideString, 20);
        FContracts->CreateField("REGION_ID", ftInteger);
        FContracts->CreateField("AMOUNT", ftFloat);
        FContracts->Open();
        FContracts->AppendRecord({"Д-1", 1, 100.0});
        FContracts->AppendRecord({"Д-3", 3, 300.0});
        FContracts->AppendRecord({"Д-2", 1, 200.0});
        FContracts->AppendRecord({"Д-4", 3, 400.0});
        FContracts->AppendRecord({"Д-5", 3, 500.0});
        FSource->SetDataSet(FRegions);
        FContracts->SetMasterSource(FSource);
        FContracts->SetMasterFields("REGION_ID");
        FContracts->SetDetailFields("REGION_ID");

        // Rows 2 to 4 are a region: its heading, its contract (row 3, a
        // band of its own) and its subtotal; row 5 the total.
        TXlsxPackage layout(QStringLiteral(VORN_REPORT_FIXTURES "/Formatted.xlsx"));
        const auto text = [](const char *cell, const char *value) {
            return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
                .arg(QLatin1String(cell), QString::fromUtf8(value).toHtmlEscaped());
        };
        const QString rows = "<row r=\"1\">" + text("A1", "Договоры по регионам") + "</row>" + "<row r=\"2\">"
                             + text("A2", "<#REGIONS.NAME>") + "</row>" + "<row r=\"3\">"
                             + text("A3", "<#CONTRACTS.NUMBER>") + text("D3", "<#CONTRACTS.AMOUNT>")
                             + "</row>" + "<row r=\"4\">" + text("A4", "Итого «<#REGIONS.NAME>»")
                             + "<c r=\"D4\"><f>SUBTOTAL(9,D3:D3)</f></c></row>" + "<row r=\"5\">"
                             + text("A5", "Всего") + "<c r=\"D5\"><f>SUBTOTAL(9,D3:D3)</f></c></row>";
        ReplaceInPart(layout, "xl/worksheets/sheet1.xml", "<sheetData>.*</sheetData>",
                      "<sheetData>" + rows + "</sheetData>");
        ReplaceInPart(layout, "xl/worksheets/sheet1.xml", "<mergeCells .*</mergeCells>",
                      QStringLiteral("<mergeCells count=\"1\"><mergeCell ref=\"A2:D2\"/></mergeCells>"));
        ReplaceInPart(layout, "xl/workbook.xml", "<definedNames>.*</definedNames>",
                      QStringLiteral(
                          "<definedNames><definedName name=\"__CONTRACTS__\">Договоры!$A$3:$D$3</definedName>"
                          "<definedName name=\"__REGIONS__\">Договоры!$A$2:$D$4</definedName>"
                          "</definedNames>"));
        FReport.Template = FFolder.filePath("grouped.xlsx");
        layout.Save(FReport.Template);
        FReport.DeleteEmptyRows = GetParam();
    }

    TdxMemData *FRegions = new TdxMemData(&FModule);
    TdxMemData *FContracts = new TdxMemData(&FModule);
    TDataSource *FSource = new TDataSource(&FModule);
};

TEST_P(GroupedLayoutTest, EachGroupHasItsHeadingRowsAndSubtotal)
{
    FRegions->SetCurrentRow(2);
    const QString file = FFolder.filePath("filled.xlsx");
    FReport.Run(file);
    const TFilledBook book(file);
    // "Юг" has no contracts: its contract row stays once, empty, as the
    // subtotal refers to it.
    const struct {
        const char *Cell, *Text, *Formula;
    } cells[] = {
        {"A1", "Договоры по регионам", ""},
        {"A2", "Север", ""},
        {"A3", "Д-1", ""},
        {"A4", "Д-2", ""},
        {"A5", "Итого «Север»", ""},
        {"D5", "", "SUBTOTAL(9,D3:D4)"},
        {"A6", "Юг", ""},
        {"A7", "", ""},
        {"A8", "Итого «Юг»", ""},
        {"D8", "", "SUBTOTAL(9,D7:D7)"},
        {"A9", "Запад", ""},
        {"A10", "Д-3", ""},
        {"D11", "400", ""},
        {"A12", "Д-5", ""},
        {"A13", "Итого «Запад»", ""},
        {"D13", "", "SUBTOTAL(9,D10:D12)"},
        {"A14", "Всего", ""},
        {"D14", "", "SUBTOTAL(9,D3:D12)"},
    };
    for (const auto &cell : cells) {
        SCOPED_TRACE(cell.Cell);
        EXPECT_EQ(book.Text(cell.Cell), QString::fromUtf8(cell.Text));
        EXPECT_EQ(book.Formula(cell.Cell), QString::fromUtf8(cell.Formula));
    }
    EXPECT_EQ(book.RowCount(), 14);
    EXPECT_EQ(book.Merges(), (QStringList{"A2:D2", "A6:D6", "A9:D9"}));
    // The caller's rows are current again.
    EXPECT_EQ(FRegions->CurrentRow(), 2);
    EXPECT_EQ(FContracts->RecordCount(), 3);
}

// Without a region the group stays once, empty, for the total's sake: no
// contract shows in it, whatever the contracts show without a master row.
TEST_P(GroupedLayoutTest, NoGroupLeavesOneEmptyBlock)
{
    FRegions->EmptyTable();
    const QString file = FFolder.filePath("filled.xlsx");
    FReport.Run(file);
    const TFilledBook book(file);
    EXPECT_EQ(book.RowCount(), 5);
    for (const char *cell : {"A2", "A3", "D3"})
        EXPECT_EQ(book.Text(cell), QString()) << cell;
    EXPECT_EQ(book.Text("A4"), QStringLiteral("Итого «»"));
    EXPECT_EQ(book.Formula("D4"), QStringLiteral("SUBTOTAL(9,D3:D3)"));
    EXPECT_EQ(book.Formula("D5"), QStringLiteral("SUBTOTAL(9,D3:D3)"));
}

// Names as spreadsheet programs write them: the sheet's name quoted, a
// name local to its sheet, the outer band named first.
TEST_P(GroupedLayoutTest, NamesWrittenByOtherProgramsNestTheSame)
{
    TXlsxPackage layout(FReport.Template);
    ReplaceInPart(
        layout, "xl/workbook.xml", "<definedNames>.*</definedNames>",
        QStringLiteral("<definedNames>"
                       "<definedName name=\"__REGIONS__\" localSheetId=\"0\">$A$2:$D$4</definedName>"
                       "<definedName name=\"__CONTRACTS__\">'Договоры'!$A$3:$D$3</definedName>"
                       "</definedNames>"));
    layout.Save(FReport.Template);
    const QString file = FFolder.filePath("filled.xlsx");
    FReport.Run(file);
    const TFilledBook filled(file);
    EXPECT_EQ(filled.RowCount(), 14);
    EXPECT_EQ(filled.Text("A12"), QStringLiteral("Д-5"));
    EXPECT_EQ(filled.Formula("D13"), QStringLiteral("SUBTOTAL(9,D10:D12)"));
    EXPECT_EQ(filled.Formula("D14"), QStringLiteral("SUBTOTAL(9,D3:D12)"));
}

INSTANTIATE_TEST_SUITE_P(EmptyRows, GroupedLayoutTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Deleted" : "Kept"); });

} // namespace
