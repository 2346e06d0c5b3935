// The fill of a formatted spreadsheet layout against libxlsxwriter writing
// the same cells and formats, side by side: 10 000 contracts in the layout's
// two-row band (a merged title, bold bordered headings, date and money
// formats, a merge in every block, a SUM under the band, a picture, print
// setup). The layout is the ".xlsx" the tests' ".xls" converts to, so the
// fill is measured without the converter; the conversion itself is measured
// apart, outside the smoke run.
#include "BenchMain.h"
#include "DateTime.h"
#include "FlexCelReport.h"
#include "MemData.h"
#include "WidgetBench.h"
#include "XlsxPackage.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace vorn;

namespace {

// Both fills and the rate in CountRows take their number from here, so they always speak of the
// same rows.
int Contracts()
{
    return bench::Sized(10000, 200);
}

// The data both fills read, made at the first call and kept for the rest of the run. The static
// pointer marks that the tables are there, so later calls just return the module.
TComponent &Module()
{
    static TComponent module;
    static TdxMemData *contracts = nullptr;
    if (!contracts) {
        auto *form = new TdxMemData(&module);
        form->SetName("FORM");
        form->CreateField("NAME", ftWideString, 100);
        form->CreateField("BIRTH_DATE", ftDate);
        form->Open();
        form->AppendRecord({QStringLiteral("Иванов Иван Иванович"), EncodeDateTime(1980, 5, 17)});
        contracts = new TdxMemData(&module);
        // BM_BareFormattedWriter looks the table up by this name.
        contracts->SetName("CONTRACTS");
        contracts->CreateField("NUMBER", ftWideString, 20);
        contracts->CreateField("SIGNED", ftDate);
        contracts->CreateField("CLIENT", ftWideString, 100);
        contracts->CreateField("AMOUNT", ftFloat);
        contracts->CreateField("NOTE", ftWideString, 200);
        contracts->Open();
        // The signing dates go round after 365 rows and stay within 2024: row 364 has 30 December,
        // row 365 has 1 January again. Amounts grow by 3.25 from zero.
        for (int i = 0; i < Contracts(); ++i)
            contracts->AppendRecord({QStringLiteral("Д-%1").arg(i + 1), EncodeDateTime(2024, 1, 1) + i % 365,
                                     QStringLiteral("Клиент номер %1").arg(i + 1), i * 3.25,
                                     QStringLiteral("Примечание к договору %1").arg(i + 1)});
    }
    return module;
}

void CountRows(benchmark::State &state)
{
    // Contracts as "bytes", so that the side-by-side table shows contracts
    // per second.
    state.SetBytesProcessed(state.iterations() * int64_t(Contracts()));
}

// The report is set up once and run anew in each iteration to the same file name. The temporary
// folder goes with its contents when the function ends.
void BM_FormattedFill(benchmark::State &state)
{
    TFlexCelReport report;
    report.DataModule = &Module();
    report.Template = QStringLiteral(VORN_REPORT_FIXTURES "/Formatted.xlsx");
    QTemporaryDir folder;
    for (auto _ : state) {
        try {
            report.Run(folder.filePath("filled.xlsx"));
        } catch (const std::exception &error) {
            // SkipWithError does not leave the loop by itself, so the return has to follow it.
            state.SkipWithError(error.what());
            return;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_FormattedFill)->Unit(benchmark::kMillisecond);

// The same book written cell by cell: the formats made once, the picture
// taken from the layout.
void BM_BareFormattedWriter(benchmark::State &state)
{
    TComponent &module = Module();
    // The table and its fields are looked up before the loop, so the timing holds no search by
    // name. The pointer can be followed at once, because Module() makes the table before it
    // returns.
    const TdxMemData &data = *module.FindComponent<TdxMemData>(QStringLiteral("CONTRACTS"));
    const TField &number = data.FieldByName(u"NUMBER"), &signed_ = data.FieldByName(u"SIGNED"),
                 &client = data.FieldByName(u"CLIENT"), &amount = data.FieldByName(u"AMOUNT"),
                 &note = data.FieldByName(u"NOTE");
    QTemporaryDir folder;
    // These strings are kept as variables because the library takes plain character pointers, and
    // they are needed again in each iteration.
    const std::string file = folder.filePath("bare.xlsx").toStdString();
    const std::string picture = folder.filePath("picture.png").toStdString();
    {
        // The block closes the picture's file before the loop starts, so the library finds it
        // complete on the disk.
        const TXlsxPackage layout(QStringLiteral(VORN_REPORT_FIXTURES "/Formatted.xlsx"));
        QFile out(QString::fromStdString(picture));
        out.open(QIODevice::WriteOnly);
        out.write(*layout.Part(QStringLiteral("xl/media/image1.png")));
    }
    std::string tmp = folder.path().toStdString();
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE; // merges in every block need the whole sheet
        // The options just point at the folder's name, which therefore lives outside the loop.
        options.tmpdir = tmp.data();
        lxw_workbook *workbook = workbook_new_opt(file.c_str(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Договоры");
        // A format belongs to its workbook and is freed with it, so each iteration has to make its
        // formats again. A null number format leaves the general one.
        auto format = [&](bool bold, bool italic, bool border, const char *numbers) {
            lxw_format *f = workbook_add_format(workbook);
            if (bold)
                format_set_bold(f);
            if (italic)
                format_set_italic(f);
            if (border)
                format_set_border(f, LXW_BORDER_THIN);
            if (numbers)
                format_set_num_format(f, numbers);
            return f;
        };
        lxw_format *title = format(true, false, false, nullptr);
        format_set_font_size(title, 14);
        // Horizontal and vertical alignment are separate settings, so the second call adds to the
        // first and does not replace it.
        format_set_align(title, LXW_ALIGN_CENTER);
        format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
        lxw_format *heading = format(true, false, true, nullptr);
        format_set_pattern(heading, LXW_PATTERN_SOLID);
        format_set_bg_color(heading, 0xC0C0C0);
        format_set_align(heading, LXW_ALIGN_CENTER);
        lxw_format *text = format(false, false, true, nullptr);
        lxw_format *date = format(false, false, true, "dd.mm.yyyy");
        lxw_format *money = format(false, false, true, "#,##0.00");
        lxw_format *italic = format(false, true, true, nullptr);
        lxw_format *total = format(true, false, true, "#,##0.00");
        lxw_format *day = format(false, false, false, "dd.mm.yyyy");
        const double widths[] = {12, 14, 30, 16};
        for (int c = 0; c < 4; ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        worksheet_set_row(sheet, 0, 30, nullptr);
        // Rows and columns count from zero here: this is A1:D1 in Excel's terms.
        worksheet_merge_range(sheet, 0, 0, 0, 3, "Договоры клиента Иванов Иван Иванович", title);
        worksheet_write_string(sheet, 1, 0, "Дата", nullptr);
        // Excel keeps a date as a number of days, so the value goes in as a number and the format
        // alone makes it read as a date.
        worksheet_write_number(sheet, 1, 1, EncodeDateTime(1980, 5, 17), day);
        const char *headings[] = {"Номер", "Дата", "Клиент", "Сумма"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(sheet, 3, lxw_col_t(c), headings[c], heading);
        // The band starts at Excel's row 5, right under the headings, and each contract takes two
        // rows.
        lxw_row_t line = 4;
        for (int row = 0; row < data.RecordCount(); ++row, line += 2) {
            // The UTF-8 bytes live until the end of the statement, which is enough, as the library
            // keeps its own copy of a string.
            worksheet_write_string(sheet, line, 0, data.RowText(row, number).toUtf8().constData(), text);
            worksheet_write_number(sheet, line, 1, data.RowFloat(row, signed_), date);
            worksheet_write_string(sheet, line, 2, data.RowText(row, client).toUtf8().constData(), text);
            worksheet_write_number(sheet, line, 3, data.RowFloat(row, amount), money);
            worksheet_write_string(sheet, line + 1, 0, "Примечание", italic);
            // The note spans B to D of the contract's second row, beside its label in A.
            worksheet_merge_range(sheet, line + 1, 1, line + 1, 3, data.RowText(row, note).toUtf8().constData(),
                                  italic);
        }
        worksheet_write_string(sheet, line, 0, "Итого", heading);
        // line counts from zero, so the total's index equals Excel's number of the row above it,
        // the last of the band. With 10 000 contracts line is 4 + 20 000 = 20004 and the sum runs
        // over D5:D20004. The notes' rows fall into the range too but add no numbers.
        const std::string sum = "=SUM(D5:D" + std::to_string(line) + ")";
        // The library does not calculate; the sum appears when a spreadsheet program opens the
        // file.
        worksheet_write_formula(sheet, line, 3, sum.c_str(), total);
        worksheet_write_string(sheet, line + 1, 0, "Конец", nullptr);
        // Cell F1, to the right of the print area set below.
        worksheet_insert_image(sheet, 0, 5, picture.c_str());
        worksheet_set_landscape(sheet);
        worksheet_set_margins(sheet, 0.5, 0.5, 0.75, 0.75);
        worksheet_set_header(sheet, "&CДоговоры");
        worksheet_set_footer(sheet, "&CСтраница &P из &N");
        worksheet_print_area(sheet, 0, 0, line + 1, 3);
        // The heading row is repeated on every printed page.
        worksheet_repeat_rows(sheet, 3, 3);
        // The file is put together and written here, and the workbook freed even on failure, so
        // this call belongs to the measured work.
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            state.SkipWithError("workbook_close");
            return;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_BareFormattedWriter)->Unit(benchmark::kMillisecond);

// The one-time conversion of the Excel 97-2003 layout, cache left out:
// LibreOffice started headless with a fresh profile each time.
void BM_LayoutConversion(benchmark::State &state)
{
    QFile layout(QStringLiteral(VORN_REPORT_FIXTURES "/Formatted.xls"));
    layout.open(QIODevice::ReadOnly);
    QByteArray bytes = layout.readAll();
    QTemporaryDir folder;
    int run = 0;
    for (auto _ : state) {
        // Bytes past the compound file's end make each run a new layout.
        bytes.append(QByteArray(512, '\0'));
        // The bytes keep growing: the first run's file is 512 bytes longer than the layout, the
        // third's 1536. Each also gets a name of its own.
        const QString copy = folder.filePath(QStringLiteral("layout%1.xls").arg(++run));
        QFile out(copy);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // Closed before the conversion, so that all bytes have left the buffer when the file is
        // read.
        out.close();
        try {
            benchmark::DoNotOptimize(XlsxLayoutFile(copy));
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::TWidgetBench application(argc, argv);
    QTemporaryDir home;
    // A home the caller has set is kept. Otherwise a temporary one is used, which is removed as
    // main ends, after the benchmarks.
    if (qEnvironmentVariableIsEmpty("VORN_HOME"))
        qputenv("VORN_HOME", home.path().toLocal8Bit());
    // Registered by hand and not by the macro, because a condition decides; it has to come before
    // RunBenchmarks. Three iterations are fixed, as each one starts a whole office program.
    if (!bench::SmokeRun())
        benchmark::RegisterBenchmark("BM_LayoutConversion", BM_LayoutConversion)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("formatted xlsx fill 10 000 contracts", "BM_FormattedFill", "BM_BareFormattedWriter", 2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
