/*
 * Turns data set rows into an .xlsx sheet with libxlsxwriter, streaming line after line into a
 * temporary file that replaces the target at the end. The export first settles a kind and a cell
 * format per column, then sets widths and captions, then walks the rows, slipping the extra bold
 * lines in between. The workbook runs in constant-memory mode, where a finished row is flushed, so
 * sheet lines must be written from top to bottom. Errors from the cell and column writes become
 * exceptions, and unwinding disposes of the unfinished file.
 */
#include "SpreadsheetExport.h"

#include "DataFolder.h"
#include "MemData.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

namespace vorn {

// The constructor throws when no workbook could be made; the destructor does not run then, so
// nothing may need releasing at that point.
TXlsxWorkbookFile::TXlsxWorkbookFile(const QString &fileName)
    : FFileName(fileName), FPart(fileName + QStringLiteral(".part"))
{
    const QByteArray partName = QFile::encodeName(FPart);
    QByteArray tempFolder = QFile::encodeName(PrivateTempFolder());
    lxw_workbook_options options{};
    // Row by row, as the rows come: the memory stays small for any count.
    options.constant_memory = LXW_TRUE;
    // The option takes a plain char pointer, which is why tempFolder is a non-const named array
    // that outlives the call below.
    options.tmpdir = tempFolder.data();
    FWorkbook = workbook_new_opt(partName.constData(), &options);
    if (!FWorkbook)
        throw std::runtime_error(QStringLiteral("Файл %1 не создан").arg(fileName).toStdString());
}

TXlsxWorkbookFile::~TXlsxWorkbookFile()
{
    // A workbook is still held here when Commit() was not reached, usually because an exception is
    // passing. Closing it writes out the part file, so the removal has to come after.
    if (FWorkbook)
        workbook_close(FWorkbook);
    // FPart is emptied once the rename has succeeded, so a failed close or rename in Commit()
    // still gets its part file removed here.
    if (!FPart.isEmpty())
        QFile::remove(FPart);
}

void TXlsxWorkbookFile::Check(int error) const
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(QStringLiteral("Файл %1 не записан: %2")
                                     .arg(FFileName, QString::fromUtf8(lxw_strerror(lxw_error(error))))
                                     .toStdString());
}

void TXlsxWorkbookFile::Commit()
{
    // workbook_close() frees the workbook even when it reports an error. Giving up the pointer
    // first keeps the destructor from closing it a second time if Check() throws.
    lxw_workbook *workbook = std::exchange(FWorkbook, nullptr);
    Check(workbook_close(workbook));
    // On POSIX systems std::rename() replaces an existing target in one step, whereas
    // QFile::rename() refuses when the target exists. Both names lie in the same folder, so no
    // copy between file systems is needed.
    if (std::rename(QFile::encodeName(FPart).constData(), QFile::encodeName(FFileName).constData()) != 0)
        throw std::runtime_error(QStringLiteral("Файл %1 не записан").arg(FFileName).toStdString());
    FPart.clear();
}

namespace {

// What "dd.mm.yyyy" and "dd.mm.yyyy hh:mm:ss" take in the sheet's default
// font, with the cell's margins.
constexpr int DateColumnPixels = 80;
constexpr int DateTimeColumnPixels = 135;

} // namespace

QString SpreadsheetNumberFormat(const QString &displayFormat)
{
    // Sections, quotes and exponents are left as they are.
    if (displayFormat.contains(u';') || displayFormat.contains(u'"') || displayFormat.contains(u'\'')
        || displayFormat.contains(u'E', Qt::CaseInsensitive))
        return displayFormat;
    // The text is split at the first point; a second one lands in the fraction, fails the digits
    // test there and sends the format back unchanged.
    const qsizetype point = displayFormat.indexOf(u'.');
    const QString whole = point < 0 ? displayFormat : displayFormat.left(point);
    const QString fraction = point < 0 ? QString() : displayFormat.mid(point + 1);
    const auto digits = [](const QString &part, bool groups) {
        return std::all_of(part.begin(), part.end(),
                           [groups](QChar c) { return c == u'0' || c == u'#' || (groups && c == u','); });
    };
    if (whole.isEmpty() || !digits(whole, true) || !digits(fraction, false))
        return displayFormat;
    // Grouping is kept as a yes or no: the commas' own places are dropped and one is put back
    // before the last three digits.
    const bool grouped = whole.contains(u',');
    // A spreadsheet writes a whole number under "0.##" with a point after it.
    if (!fraction.isEmpty() && !fraction.contains(u'0') && !grouped)
        return QString();
    // At least one zero is kept in the whole part, and further ones pad the number: "000" stays
    // three digits wide.
    const int zeros = std::max<int>(int(whole.count(u'0')), 1);
    // Padding to four places makes room for the comma. For ",0.00##" there is one zero, so "###0"
    // becomes "#,##0" and then "#,##0.00##"; with five zeros no "#" is added and the result is
    // "00,000".
    QString format = QString(std::max(4 - zeros, 0), u'#') + QString(zeros, u'0');
    if (grouped)
        format.insert(format.size() - 3, u',');
    else
        format = QString(zeros, u'0');
    return fraction.isEmpty() ? format : format + u'.' + fraction;
}

void ExportToXlsx(const QString &fileName, const TdxMemData &dataSet,
                  const std::vector<TSpreadsheetColumn> &columns, const std::vector<int> &rows,
                  const std::vector<int> &depths, const std::vector<TSpreadsheetLine> &lines)
{
    TXlsxWorkbookFile file(fileName);
    lxw_workbook *workbook = file.Workbook();
    // A null name lets the library pick its default sheet name.
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *header = workbook_add_format(workbook);
    format_set_bold(header);

    // One format per distinct code, shared by the columns that use it. The workbook owns the
    // formats, so these maps hold plain pointers that are good until Commit() closes it.
    std::map<QString, lxw_format *> formats;
    const auto format = [&](const QString &code) -> lxw_format * {
        if (code.isEmpty())
            return nullptr;
        // A reference into the map: a new code yields a null entry, and filling it through the
        // reference stores the format for the next lookup.
        lxw_format *&found = formats[code];
        if (!found) {
            found = workbook_add_format(workbook);
            format_set_num_format(found, code.toUtf8().constData());
        }
        return found;
    };
    // A node's first cell: its column's format, indented by its depth.
    std::map<std::pair<QString, int>, lxw_format *> indented;
    // A cell takes a single format, so number code and indent must be combined in one, hence the
    // key of both. The cap of 15 also keeps a big depth from wrapping in uint8_t, where 256 would
    // become 0.
    const auto indent = [&](const QString &code, int depth) -> lxw_format * {
        lxw_format *&found = indented[{code, depth}];
        if (!found) {
            found = workbook_add_format(workbook);
            if (!code.isEmpty())
                format_set_num_format(found, code.toUtf8().constData());
            format_set_indent(found, uint8_t(std::min(depth, 15)));
        }
        return found;
    };
    struct TCellKind {
        enum { Text, Number, Boolean } Kind;
        lxw_format *Format;
        QString Code;
    };
    // Parallel to columns, so that types are examined once and not per cell. Code is kept beside
    // Format because the indented and bold variants are built from it anew.
    std::vector<TCellKind> kinds;
    for (const TSpreadsheetColumn &column : columns) {
        const TField *field = column.Field;
        // Tested first, so a lookup over a numeric field goes out as the text shown, not as its
        // key.
        if (column.DisplayText || !field) {
            kinds.push_back({TCellKind::Text, nullptr, {}});
        } else if (field->DataType() == ftBoolean) {
            kinds.push_back({TCellKind::Boolean, nullptr, {}});
        } else if (field->IsDateTime()) {
            // A date is written as a number, and its format code is what makes the sheet show a
            // date. An empty code would leave a bare number, hence the defaults.
            QString code = column.NumberFormat;
            if (code.isEmpty())
                code = field->DataType() == ftDate   ? QStringLiteral("dd.mm.yyyy")
                       : field->DataType() == ftTime ? QStringLiteral("hh:mm:ss")
                                                     : QStringLiteral("dd.mm.yyyy hh:mm:ss");
            kinds.push_back({TCellKind::Number, format(code), code});
        } else if (field->IsNumeric()) {
            kinds.push_back({TCellKind::Number, format(column.NumberFormat), column.NumberFormat});
        } else {
            kinds.push_back({TCellKind::Text, nullptr, {}});
        }
    }

    for (size_t c = 0; c < columns.size(); ++c) {
        // A date in a column narrower than its text shows as "###".
        int width = columns[c].Width;
        // Columns with DisplayText hold strings, which do not turn into "###", so they keep the
        // grid's width. A date column of 60 pixels grows to 80, one of 100 stays; width 0 is left
        // alone.
        if (width > 0 && columns[c].Field && columns[c].Field->IsDateTime() && !columns[c].DisplayText)
            width = std::max(width, columns[c].Field->DataType() == ftDate ? DateColumnPixels
                                                                           : DateTimeColumnPixels);
        if (width > 0)
            file.Check(
                worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(width), nullptr));
        file.Check(
            worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].Caption.toUtf8().constData(), header));
    }
    // A parent's row stands above its children, where its outline button is.
    if (!depths.empty())
        worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_FALSE, LXW_FALSE);
    std::map<QString, lxw_format *> boldFormats;
    const auto bold = [&](const QString &code) -> lxw_format * {
        lxw_format *&found = boldFormats[code];
        if (!found) {
            found = workbook_add_format(workbook);
            format_set_bold(found);
            if (!code.isEmpty())
                format_set_num_format(found, code.toUtf8().constData());
        }
        return found;
    };
    lxw_row_t line = 1;
    auto extra = lines.begin();
    // The lines that stand before the row of that index.
    const auto writeLines = [&](size_t before) {
        for (; extra != lines.end() && size_t(extra->Before) <= before; ++extra, ++line)
            for (size_t c = 0; c < extra->Cells.size() && c < columns.size(); ++c) {
                const QVariant &cell = extra->Cells[c];
                if (cell.isNull() || !cell.isValid())
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                // Sums must arrive as double to be written as numbers; a QVariant holding an int
                // goes out as text, without the column's number code.
                if (cell.typeId() == QMetaType::Double)
                    file.Check(
                        worksheet_write_number(sheet, line, col, cell.toDouble(), bold(kinds[c].Code)));
                else
                    file.Check(worksheet_write_string(sheet, line, col, cell.toString().toUtf8().constData(),
                                                      bold({})));
            }
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        writeLines(i);
        // rows[i] is the data set's row, while depths and Before go by the position i in the list.
        const int row = rows[i];
        // A missing or negative depth counts as a top node, so a flat list can pass no depths.
        const int depth = i < depths.size() ? std::max(depths[i], 0) : 0;
        if (depth > 0) {
            // The sheet's outline has seven levels; deeper nodes share the last.
            lxw_row_col_options options{LXW_FALSE, uint8_t(std::min(depth, 7)), LXW_FALSE};
            file.Check(worksheet_set_row_opt(sheet, line, LXW_DEF_ROW_HEIGHT, nullptr, &options));
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            const TSpreadsheetColumn &column = columns[c];
            const lxw_col_t col = lxw_col_t(c);
            // Just the first cell of a nested node is indented; the others share their column's
            // format.
            lxw_format *cellFormat = c == 0 && depth > 0 ? indent(kinds[c].Code, depth) : kinds[c].Format;
            if (column.DisplayText) {
                const QString text = column.DisplayText(row);
                if (!text.isEmpty())
                    file.Check(worksheet_write_string(sheet, line, col, text.toUtf8().constData(),
                                                      c == 0 && depth > 0 ? cellFormat : nullptr));
                continue;
            }
            // A null stays an empty cell instead of 0 or FALSE. The test also guards the
            // dereferences of Field below.
            if (!column.Field || dataSet.RowIsNull(row, *column.Field))
                continue;
            switch (kinds[c].Kind) {
            case TCellKind::Number:
                file.Check(worksheet_write_number(sheet, line, col, dataSet.RowFloat(row, *column.Field),
                                                  cellFormat));
                break;
            case TCellKind::Boolean:
                file.Check(worksheet_write_boolean(sheet, line, col, dataSet.RowBoolean(row, *column.Field),
                                                   cellFormat));
                break;
            case TCellKind::Text:
                file.Check(worksheet_write_string(
                    sheet, line, col, dataSet.RowText(row, *column.Field).toUtf8().constData(), cellFormat));
                break;
            }
        }
        ++line;
    }
    // Lines placed after the last row, such as a footer's sums, go out here; with no rows this
    // call writes those with Before 0.
    writeLines(rows.size());
    // Must be the last step: an exception before it leaves the old target file untouched.
    file.Commit();
}

} // namespace vorn
