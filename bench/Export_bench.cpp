// Exporting a 100 000-row, 10-column table to an .xlsx file, against bare
// libxlsxwriter writing the same cells from values taken out beforehand: the
// export's cost over the writer's own is reading the data set and its types.
#include "BenchMain.h"
#include "BenchTable.h"
#include "SpreadsheetExport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace vorn;

namespace {

using bench::CreateTableFields;
using bench::TableRows;
using bench::TableStream;

// Times the .xlsx export of the benchmark table beside libxlsxwriter called directly. Table()
// fills one data set on first use, and both benchmarks take their rows from it and their columns
// from ExportColumns. The export reads the data set while it is timed; the bare run first copies
// all values into a flat list and times only the writing. Each is registered for a single
// iteration, which becomes part of the name that main uses to pair them.
constexpr int Columns = 10;

// The added row is the heading: (100 000 + 1) * 10 makes 1 000 010 cells per pass.
void Report(benchmark::State &state)
{
    // Cells as "bytes", so that the side-by-side table shows cells per second.
    state.SetBytesProcessed(state.iterations() * int64_t(TableRows + 1) * Columns);
}

// Filled by the first caller and shared from then on. The check relies on the load leaving the
// table active, so later calls return it at once.
TdxMemData &Table()
{
    static TdxMemData table;
    if (!table.Active()) {
        CreateTableFields(table);
        table.LoadFromStream(TableStream());
    }
    return table;
}

// Describes every field but the first, field 0. The columns point at the table's own fields, so
// the table has to outlive them. Their number has to match Columns, because the bare writer uses
// that constant to index both columns and cells.
std::vector<TSpreadsheetColumn> ExportColumns(const TdxMemData &table)
{
    std::vector<TSpreadsheetColumn> columns;
    for (int i = 1; i < table.FieldCount(); ++i)
        columns.push_back({table.Fields(i).FieldName(),
                           &table.Fields(i),
                           table.Fields(i).DataType() == ftCurrency ? QStringLiteral("0.00##") : QString(),
                           {}});
    return columns;
}

void BM_ExportToXlsx(benchmark::State &state)
{
    TdxMemData &table = Table();
    const std::vector<TSpreadsheetColumn> columns = ExportColumns(table);
    // Lists all rows in the data set's order, made before the loop so that it isn't timed.
    std::vector<int> rows(size_t(table.RecordCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    QTemporaryDir folder;
    for (auto _ : state) {
        // An exception must not leave the benchmark function; it is turned into the run's error
        // text, and the run ends without a rate.
        try {
            ExportToXlsx(folder.filePath("export.xlsx"), table, columns, rows);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    Report(state);
}
// A fixed iteration count adds "/iterations:1" to the benchmark's name, and main has to use the
// name in that form.
BENCHMARK(BM_ExportToXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same cells as plain values: a number (with its format), a yes/no, a
// text, or nothing.
using TCell = std::variant<std::monostate, double, bool, std::string>;

void BM_BareXlsxWriter(benchmark::State &state)
{
    TdxMemData &table = Table();
    const std::vector<TSpreadsheetColumn> columns = ExportColumns(table);
    std::vector<TCell> cells;
    cells.reserve(size_t(TableRows) * Columns);
    for (int row = 0; row < table.RecordCount(); ++row)
        for (const TSpreadsheetColumn &column : columns) {
            const TField &field = *column.Field;
            // Null is tested first, so a null of any type becomes an empty cell. Dates are kept as
            // numbers, and the column's format turns them back into dates.
            if (table.RowIsNull(row, field))
                cells.emplace_back();
            else if (field.DataType() == ftBoolean)
                cells.emplace_back(table.RowBoolean(row, field));
            else if (field.IsNumeric() || field.IsDateTime())
                cells.emplace_back(table.RowFloat(row, field));
            else
                cells.emplace_back(table.RowText(row, field).toStdString());
        }
    QTemporaryDir folder;
    const std::string file = folder.filePath("bare.xlsx").toStdString();
    // Not const, because the option takes a plain char pointer; declared outside the loop, so that
    // the pointer stays valid for as long as a workbook uses it.
    std::string tmp = folder.path().toStdString();
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode libxlsxwriter keeps only the current row in memory and can't go back to an
        // earlier one. That is why the heading is written first and the loops below go row by row.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        lxw_workbook *workbook = workbook_new_opt(file.c_str(), &options);
        if (!workbook) {
            state.SkipWithError("workbook_new_opt");
            return;
        }
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format *bold = workbook_add_format(workbook);
        format_set_bold(bold);
        // An entry left null means that the column's numbers are written without a format.
        lxw_format *formats[Columns] = {};
        for (int c = 0; c < Columns; ++c) {
            const TField &field = *columns[size_t(c)].Field;
            const char *code = field.DataType() == ftCurrency   ? "0.00##"
                               : field.DataType() == ftDate     ? "dd.mm.yyyy"
                               : field.DataType() == ftDateTime ? "dd.mm.yyyy hh:mm:ss"
                                                                : nullptr;
            if (code) {
                formats[c] = workbook_add_format(workbook);
                format_set_num_format(formats[c], code);
            }
            worksheet_write_string(sheet, 0, lxw_col_t(c), columns[size_t(c)].Caption.toUtf8().constData(),
                                   bold);
        }
        // Runs along with both loops, so it equals row * 10 + c: row 2, column 3 is cell 23. On
        // the sheet each row is one further down, below the heading.
        size_t i = 0;
        for (int row = 0; row < TableRows; ++row)
            for (int c = 0; c < Columns; ++c, ++i) {
                // An empty cell matches none of the three types, so nothing is written for it.
                const TCell &cell = cells[i];
                if (const double *number = std::get_if<double>(&cell))
                    worksheet_write_number(sheet, lxw_row_t(row + 1), lxw_col_t(c), *number, formats[c]);
                else if (const bool *yes = std::get_if<bool>(&cell))
                    worksheet_write_boolean(sheet, lxw_row_t(row + 1), lxw_col_t(c), *yes, nullptr);
                else if (const std::string *text = std::get_if<std::string>(&cell))
                    worksheet_write_string(sheet, lxw_row_t(row + 1), lxw_col_t(c), text->c_str(), nullptr);
            }
        // Closing is what puts the finished file together, so it belongs in the timed part; it
        // also frees the workbook with its sheet and formats.
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            state.SkipWithError("workbook_close");
            return;
        }
    }
    Report(state);
}
BENCHMARK(BM_BareXlsxWriter)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The export's temporary files go to the private folder of a scratch
    // data folder.
    QTemporaryDir home;
    // A folder already set by the caller is kept. Otherwise the scratch one is used, and it is
    // removed when home goes at the end of main, after the benchmarks have run.
    if (qEnvironmentVariableIsEmpty("VORN_HOME"))
        qputenv("VORN_HOME", home.path().toLocal8Bit());
    bench::TSideBySideReporter reporter;
    // The names carry the suffix that Iterations(1) adds; without it they would not match the
    // runs.
    reporter.AddRatio("export 100 000 x 10", "BM_ExportToXlsx/iterations:1", "BM_BareXlsxWriter/iterations:1",
                      1.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}
