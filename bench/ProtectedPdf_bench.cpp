// The preview format's protected PDF against bare Qt and qpdf, side by side:
// a 300-page prepared report as the server sends it, read, painted and
// encrypted, against the same texts drawn at the same places with QPainter
// on QPdfWriter and then encrypted with qpdf alike: what reading the reply
// and the renderer's placed objects cost over the drawing and the encryption.
#include "BenchMain.h"
#include "ProtectedPdf.h"
#include "WidgetBench.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

// Both sides take their layout from these constants, in units of 1/96 inch with the origin at the
// paper's corner. The last of the 50 rows starts at 38 + 49 * 20 = 1018 and ends at 1038, inside
// the 1122.5 units of a 297 mm page.
constexpr int RowsPerPage = 50;
constexpr double RowHeight = 20;
const double ColumnLeft[] = {38, 160, 420, 560};
const double ColumnWidth[] = {120, 258, 138, 150};

int Pages()
{
    return bench::Sized(300, 3);
}

QString CellText(int page, int row, int column)
{
    // Numbers run on across pages from 1: page 2, row 0 gives 101, hence "KZ-000101", "Город 4"
    // (101 % 97) and "328.25".
    const int n = page * RowsPerPage + row + 1;
    switch (column) {
    case 0:
        return QStringLiteral("KZ-%1").arg(n, 6, 10, QLatin1Char('0'));
    case 1:
        return QStringLiteral("Клиент номер %1").arg(n);
    case 2:
        return QStringLiteral("Город %1").arg(n % 97);
    default:
        return QString::number(n * 3.25, 'f', 2);
    }
}

QByteArray Prepared()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><preparedreport><previewpages>";
    for (int page = 0; page < Pages(); ++page) {
        xml += QStringLiteral("<page%1 PaperWidth=\"210\" PaperHeight=\"297\">").arg(page).toUtf8();
        // The cell's text is substituted last, so a percent sign in it could not be taken for a
        // placeholder. It goes in unescaped, which holds as long as CellText yields no XML markup
        // characters.
        for (int row = 0; row < RowsPerPage; ++row)
            for (int c = 0; c < 4; ++c)
                xml +=
                    QStringLiteral(
                        R"(<TfrxMemoView Left="%1" Top="%2" Width="%3" Height="%4" Font.Height="-11" Text="%5"/>)")
                        .arg(ColumnLeft[c])
                        .arg(38 + row * RowHeight)
                        .arg(ColumnWidth[c])
                        .arg(RowHeight)
                        .arg(CellText(page, row, c))
                        .toUtf8();
        xml += QStringLiteral("</page%1>").arg(page).toUtf8();
    }
    xml += "</previewpages></preparedreport>";
    return xml;
}

const TPdfProtection Protection{"operator3", "/tmp/Отчёт_2026121509050740", "владелец-1"};

void CountPages(benchmark::State &state)
{
    // Pages as "bytes", so that the side-by-side table shows pages per second.
    state.SetBytesProcessed(state.iterations() * int64_t(Pages()));
}

void BM_PreparedToProtectedPdf(benchmark::State &state)
{
    // Built before the loop, so that composing the XML is not timed.
    const QByteArray reply = Prepared();
    QTemporaryDir folder;
    for (auto _ : state) {
        try {
            SaveProtectedPdf(ReadPreparedReport(reply), folder.filePath("report.out.pdf"), Protection);
        } catch (const std::exception &error) {
            // Returning here also skips CountPages, so a failed run reports no page rate.
            state.SkipWithError(error.what());
            return;
        }
    }
    CountPages(state);
}
BENCHMARK(BM_PreparedToProtectedPdf)->Unit(benchmark::kMillisecond);

// The reading alone: its share of the protected PDF's time.
void BM_ReadPreparedReport(benchmark::State &state)
{
    const QByteArray reply = Prepared();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPreparedReport(reply));
    CountPages(state);
}
BENCHMARK(BM_ReadPreparedReport)->Unit(benchmark::kMillisecond);

void BM_BarePainterThenQpdf(benchmark::State &state)
{
    QTemporaryDir folder;
    // About 3.78 units per millimetre, which makes the 210 mm page 793.7 units wide.
    const double unitsPerMm = 96 / 25.4;
    for (auto _ : state) {
        QByteArray bytes;
        {
            // This scope must close before the bytes are used: the painter goes first, finishing
            // the PDF, then the writer and the buffer. Without it ProtectPdf would get an
            // incomplete document.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(600);
            // With no margins, width() and height() span the whole paper, which the scale below
            // relies on: 600 dots per inch over 96 units gives a factor of about 6.25.
            writer.setPageMargins(QMarginsF());
            writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
            QPainter painter(&writer);
            painter.scale(writer.width() / (210 * unitsPerMm), writer.height() / (297 * unitsPerMm));
            QFont font(QStringLiteral("Arial"));
            // Pixels here are scaled units, so 11 matches the Font.Height of -11 in the prepared
            // report.
            font.setPixelSize(11);
            painter.setFont(font);
            for (int page = 0; page < Pages(); ++page) {
                // The writer already starts on a first page; a call for page 0 would leave a blank
                // one.
                if (page > 0)
                    writer.newPage();
                // The inset turns the first cell, 120 by 20 at (38, 38), into 116 by 18 at (40,
                // 39).
                for (int row = 0; row < RowsPerPage; ++row)
                    for (int c = 0; c < 4; ++c)
                        painter.drawText(
                            QRectF(ColumnLeft[c], 38 + row * RowHeight, ColumnWidth[c], RowHeight)
                                .adjusted(2, 1, -2, -1),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, CellText(page, row, c));
            }
        }
        try {
            const QByteArray protectedBytes = ProtectPdf(bytes, Protection);
            QSaveFile file(folder.filePath("bare.out.pdf"));
            // QSaveFile puts the file in place only on commit, so a short write or a failed commit
            // counts as an error.
            if (!file.open(QIODevice::WriteOnly) || file.write(protectedBytes) != protectedBytes.size()
                || !file.commit()) {
                state.SkipWithError("write");
                return;
            }
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    CountPages(state);
}
BENCHMARK(BM_BarePainterThenQpdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::TWidgetBench application(argc, argv);
    bench::TSideBySideReporter reporter;
    // The names must match the registered functions exactly; the reading benchmark stays outside
    // the ratio.
    reporter.AddRatio("protected PDF 300 pages", "BM_PreparedToProtectedPdf", "BM_BarePainterThenQpdf", 1.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}
