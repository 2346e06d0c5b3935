// The report renderer against bare Qt and libxlsxwriter, side by side:
// - a 10 000-row master layout prepared and painted to PDF, against the same
//   texts drawn at the same places with QPainter on QPdfWriter: what the
//   layout, the expressions and the placed objects cost over the drawing;
// - a 10 000-row spreadsheet layout filled into an ".xlsx", against
//   libxlsxwriter writing the same cells: the layout reading and the tags.
#include "BenchMain.h"
#include "FlexCelReport.h"
#include "MemData.h"
#include "ReportPainter.h"
#include "WidgetBench.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace vorn;

namespace {

constexpr double BandHeight = 15;
constexpr double PaperHeightMm = 297;
const double ColumnLeft[] = {0, 120, 420, 560};

int Rows()
{
    return bench::Sized(10000, 300);
}

TdxMemData &Data()
{
    static TdxMemData data;
    if (!data.Active()) {
        data.SetName("mdRows");
        data.CreateField("ID", ftInteger);
        data.CreateField("NAME", ftWideString, 100);
        data.CreateField("CITY", ftWideString, 100);
        data.CreateField("AMOUNT", ftFloat);
        data.Open();
        for (int i = 0; i < Rows(); ++i)
            data.AppendRecord({i + 1, QStringLiteral("Клиент номер %1").arg(i + 1),
                               QStringLiteral("Город %1").arg(i % 97), i * 3.25});
    }
    return data;
}

QByteArray Layout()
{
    QByteArray xml = R"(<TfrxReport ReportOptions.Name="Bench"><TfrxReportPage PaperWidth="210" PaperHeight="297">
        <TfrxMasterData Name="M" Height="15" DataSetName="dsRows">)";
    const char *fields[] = {"ID", "NAME", "CITY", "AMOUNT"};
    const double widths[] = {110, 290, 130, 150};
    for (int c = 0; c < 4; ++c)
        xml += QStringLiteral(R"(<TfrxMemoView Name="C%1" Left="%2" Width="%3" Height="15" Font.Height="-11" Text="[dsRows.&quot;%4&quot;]"/>)")
                   .arg(c)
                   .arg(ColumnLeft[c])
                   .arg(widths[c])
                   .arg(fields[c])
                   .toUtf8();
    xml += "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    return xml;
}

void CountRows(benchmark::State &state)
{
    // Rows as "bytes", so that the side-by-side table shows rows per second.
    state.SetBytesProcessed(state.iterations() * int64_t(Rows()));
}

void BM_ReportToPdf(benchmark::State &state)
{
    TdxMemData &data = Data();
    auto layout = std::make_shared<const TfrxLayout>(ReadReportLayout(Layout()));
    TfrxReportData sources;
    sources.DataSet = [&](const QString &) { return &data; };
    QTemporaryDir folder;
    for (auto _ : state) {
        const TfrxPreparedReport report = PrepareReport(layout, sources);
        SaveReportToPdf(report, folder.filePath("report.pdf"));
    }
    CountRows(state);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);

void BM_BarePainterToPdf(benchmark::State &state)
{
    TdxMemData &data = Data();
    QTemporaryDir folder;
    const double unitsPerMm = 96 / 25.4;
    const double top = 10 * unitsPerMm, left = 10 * unitsPerMm;
    const double bottom = (PaperHeightMm - 10) * unitsPerMm;
    const double widths[] = {110, 290, 130, 150};
    const TField *fields[] = {&data.FieldByName(u"ID"), &data.FieldByName(u"NAME"), &data.FieldByName(u"CITY"),
                              &data.FieldByName(u"AMOUNT")};
    for (auto _ : state) {
        QPdfWriter writer(folder.filePath("bare.pdf"));
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.scale(writer.width() / (210 * unitsPerMm), writer.height() / (PaperHeightMm * unitsPerMm));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(11);
        painter.setFont(font);
        double y = top;
        for (int row = 0; row < data.RecordCount(); ++row) {
            if (y + BandHeight > bottom) {
                writer.newPage();
                y = top;
            }
            for (int c = 0; c < 4; ++c)
                painter.drawText(QRectF(left + ColumnLeft[c], y, widths[c], BandHeight).adjusted(2, 1, -2, -1),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                 data.RowDisplayText(row, *fields[c]));
            y += BandHeight;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_BarePainterToPdf)->Unit(benchmark::kMillisecond);

// The spreadsheet layout: a heading and one tagged row, the ".xlsx" that
// the tests' Bench.xls converts to, so that no converter runs here.
QString WorkbookLayout()
{
    return QStringLiteral(VORN_REPORT_FIXTURES "/Bench.xlsx");
}

void BM_FlexCelFill(benchmark::State &state)
{
    TComponent module;
    TdxMemData &data = Data();
    TdxMemData rows(&module);
    rows.SetName("ROWS");
    rows.CreateFieldsFromDataSet(data);
    rows.Open();
    rows.LoadFromDataSet(data);
    TFlexCelReport report;
    report.DataModule = &module;
    report.Template = WorkbookLayout();
    QTemporaryDir folder;
    for (auto _ : state) {
        try {
            report.Run(folder.filePath("filled.xlsx"));
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_FlexCelFill)->Unit(benchmark::kMillisecond);

void BM_BareXlsxWriter(benchmark::State &state)
{
    TdxMemData &data = Data();
    QTemporaryDir folder;
    const std::string file = folder.filePath("bare.xlsx").toStdString();
    std::string tmp = folder.path().toStdString();
    const TField &id = data.FieldByName(u"ID"), &name = data.FieldByName(u"NAME"),
                 &city = data.FieldByName(u"CITY"), &amount = data.FieldByName(u"AMOUNT");
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        lxw_workbook *workbook = workbook_new_opt(file.c_str(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        const char *heading[] = {"Номер", "Имя", "Город", "Сумма"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), heading[c], nullptr);
        for (int row = 0; row < data.RecordCount(); ++row) {
            const lxw_row_t line = lxw_row_t(row + 1);
            worksheet_write_number(sheet, line, 0, data.RowFloat(row, id), nullptr);
            worksheet_write_string(sheet, line, 1, data.RowText(row, name).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, line, 2, data.RowText(row, city).toUtf8().constData(), nullptr);
            worksheet_write_number(sheet, line, 3, data.RowFloat(row, amount), nullptr);
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            state.SkipWithError("workbook_close");
            return;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_BareXlsxWriter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::TWidgetBench application(argc, argv);
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("VORN_HOME"))
        qputenv("VORN_HOME", home.path().toLocal8Bit());
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("layout to PDF 10 000 rows", "BM_ReportToPdf", "BM_BarePainterToPdf", 2);
    reporter.AddRatio("xlsx fill 10 000 rows", "BM_FlexCelFill", "BM_BareXlsxWriter", 1.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}
