#include "FlexCelReport.h"

#include "DisplayFormat.h"
#include "MemData.h"
#include "SpreadsheetExport.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

#include <freexl.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vorn {
namespace {

// Layouts come from users: a sheet larger than Excel's own is not read.
constexpr unsigned MaxRows = 1048576;
constexpr unsigned MaxColumns = 16384;

[[noreturn]] void Fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

struct TLayoutCell {
    enum TKind { Empty, IsNumber, IsText } Kind = Empty;
    double Number = 0;
    QString Text;
};

struct TLayoutSheet {
    QString Name;
    std::vector<std::vector<TLayoutCell>> Rows;
};

struct TFreexlCloser {
    const void *Handle = nullptr;
    ~TFreexlCloser()
    {
        if (Handle)
            freexl_close(Handle);
    }
};

std::vector<TLayoutSheet> ReadLayout(const QString &fileName)
{
    TFreexlCloser xls;
    if (freexl_open(QFile::encodeName(fileName).constData(), &xls.Handle) != FREEXL_OK)
        Fail(QStringLiteral("Шаблон %1 не читается").arg(fileName));
    unsigned sheets = 0;
    if (freexl_get_info(xls.Handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        Fail(QStringLiteral("Шаблон %1 не читается").arg(fileName));
    std::vector<TLayoutSheet> result;
    for (unsigned s = 0; s < sheets && s < 256; ++s) {
        TLayoutSheet sheet;
        const char *name = nullptr;
        if (freexl_get_worksheet_name(xls.Handle, (unsigned short)s, &name) == FREEXL_OK && name)
            sheet.Name = QString::fromUtf8(name);
        unsigned rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(xls.Handle, (unsigned short)s) != FREEXL_OK
            || freexl_worksheet_dimensions(xls.Handle, &rows, &columns) != FREEXL_OK || rows > MaxRows
            || columns > MaxColumns)
            Fail(QStringLiteral("Лист %1 шаблона %2 не читается").arg(s + 1).arg(fileName));
        sheet.Rows.resize(rows);
        for (unsigned r = 0; r < rows; ++r) {
            std::vector<TLayoutCell> &cells = sheet.Rows[r];
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(xls.Handle, r, c, &value) != FREEXL_OK)
                    continue;
                TLayoutCell cell;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell = {TLayoutCell::IsNumber, double(value.value.int_value), {}};
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell = {TLayoutCell::IsNumber, value.value.double_value, {}};
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell = {TLayoutCell::IsText, 0, QString::fromUtf8(value.value.text_value)};
                    break;
                default:
                    continue;
                }
                if (cells.size() <= c)
                    cells.resize(size_t(c) + 1);
                cells[c] = std::move(cell);
            }
        }
        result.push_back(std::move(sheet));
    }
    return result;
}

const QRegularExpression &TagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<#([^.<>#]+)\\.([^<>#]+)>"));
    return pattern;
}

// A layout cell made ready once for all the rows it is written for: its
// tags found and their data sets and fields looked up, its plain text
// encoded, so that a repeated row only reads values and writes them.
struct TTagPart {
    QString Text;                  // the text before the tag, or the tail after the last
    TdxMemData *DataSet = nullptr; // null for the tail
    const TField *Field = nullptr;
};

struct TCellPlan {
    lxw_col_t Column = 0;
    bool IsNumber = false;
    double Number = 0;
    QByteArray Literal;          // a text without tags, as written
    bool WholeTag = false;       // one tag and nothing else: numbers stay numbers
    std::vector<TTagPart> Parts; // empty for a number or a literal
};

class TFiller {
public:
    TFiller(const TFlexCelReport &report, TXlsxWorkbookFile &file) : FReport(report), FFile(file) {}

    void Fill(const TLayoutSheet &layout, int index)
    {
        lxw_workbook *workbook = FFile.Workbook();
        // Excel's rules for sheet names; a layout's name that breaks them
        // gets the writer's default.
        QByteArray name = layout.Name.toUtf8();
        lxw_worksheet *sheet =
            workbook_add_worksheet(workbook, !name.isEmpty() && workbook_validate_sheet_name(workbook, name.constData())
                                                                     == LXW_NO_ERROR
                                                 ? name.constData()
                                                 : nullptr);
        if (!sheet)
            Fail(QStringLiteral("Лист %1 не создан").arg(index + 1));
        FSheet = sheet;
        FLine = 0;
        for (const std::vector<TLayoutCell> &row : layout.Rows) {
            TdxMemData *band = BandOf(row);
            const int count = band ? band->RecordCount() : 1;
            if (band && count == 0 && FReport.DeleteEmptyRows)
                continue;
            // Made only for a row that is written: a tag of a row left out
            // is never looked up.
            const std::vector<TCellPlan> plan = PlanOf(row);
            if (!band || count == 0) {
                WriteRow(plan, -1, band);
                continue;
            }
            for (int r = 0; r < count; ++r)
                WriteRow(plan, r, band);
        }
    }

private:
    TdxMemData *DataSet(const QString &name)
    {
        TdxMemData *dataSet = FReport.DataModule ? FReport.DataModule->FindComponent<TdxMemData>(name) : nullptr;
        if (!dataSet)
            Fail(QStringLiteral("Набор данных %1 шаблона не найден").arg(name));
        return dataSet;
    }

    // The data set the first tag of the row names.
    TdxMemData *BandOf(const std::vector<TLayoutCell> &row)
    {
        for (const TLayoutCell &cell : row) {
            if (cell.Kind != TLayoutCell::IsText)
                continue;
            const QRegularExpressionMatch match = TagPattern().match(cell.Text);
            if (match.hasMatch())
                return DataSet(match.captured(1));
        }
        return nullptr;
    }

    const TField &Field(TdxMemData &dataSet, const QString &name)
    {
        TField *field = dataSet.FindField(name);
        if (!field)
            Fail(QStringLiteral("Поле %1 набора данных %2 не найдено").arg(name, dataSet.Name()));
        return *field;
    }

    std::vector<TCellPlan> PlanOf(const std::vector<TLayoutCell> &row)
    {
        std::vector<TCellPlan> plan;
        for (size_t c = 0; c < row.size(); ++c) {
            const TLayoutCell &cell = row[c];
            TCellPlan cellPlan;
            cellPlan.Column = lxw_col_t(c);
            if (cell.Kind == TLayoutCell::IsNumber) {
                cellPlan.IsNumber = true;
                cellPlan.Number = cell.Number;
                plan.push_back(std::move(cellPlan));
                continue;
            }
            if (cell.Kind != TLayoutCell::IsText)
                continue;
            qsizetype from = 0;
            for (QRegularExpressionMatchIterator it = TagPattern().globalMatch(cell.Text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                TdxMemData &dataSet = *DataSet(match.captured(1));
                cellPlan.Parts.push_back(
                    {cell.Text.mid(from, match.capturedStart() - from), &dataSet, &Field(dataSet, match.captured(2))});
                from = match.capturedEnd();
            }
            if (cellPlan.Parts.empty()) {
                if (cell.Text.isEmpty())
                    continue;
                cellPlan.Literal = cell.Text.toUtf8();
            } else {
                cellPlan.WholeTag = cellPlan.Parts.size() == 1 && cellPlan.Parts.front().Text.isEmpty()
                                    && from == cell.Text.size();
                if (from < cell.Text.size())
                    cellPlan.Parts.push_back({cell.Text.mid(from), nullptr, nullptr});
            }
            plan.push_back(std::move(cellPlan));
        }
        return plan;
    }

    // A field's value at a row of its data set (the band's row for the
    // band, the current row for any other); nothing for an empty set.
    int RowOf(TdxMemData &dataSet, int bandRow, TdxMemData *band) const
    {
        if (&dataSet == band)
            return bandRow;
        return dataSet.RecordCount() > 0 ? std::max(0, dataSet.CurrentRow()) : -1;
    }

    void AppendText(QString &text, TdxMemData &dataSet, int row, const TField &field) const
    {
        if (row < 0 || dataSet.RowIsNull(row, field))
            return;
        if (field.IsDateTime())
            text += FormatDateTime(FReport.DateTimeFormat, dataSet.RowFloat(row, field));
        else
            text += dataSet.RowText(row, field);
    }

    void WriteText(lxw_col_t column, QStringView text)
    {
        if (text.isEmpty())
            return;
        // One buffer for every cell of the fill: a cell's text is written
        // without a new allocation once the longest has been seen.
        FUtf8.resize(size_t(text.size()) * 3 + 1);
        char *end = FEncoder.appendToBuffer(FUtf8.data(), text);
        *end = '\0';
        FFile.Check(worksheet_write_string(FSheet, FLine, column, FUtf8.data(), nullptr));
    }

    void WriteRow(const std::vector<TCellPlan> &plan, int bandRow, TdxMemData *band)
    {
        for (const TCellPlan &cell : plan) {
            if (cell.IsNumber) {
                FFile.Check(worksheet_write_number(FSheet, FLine, cell.Column, cell.Number, nullptr));
                continue;
            }
            if (cell.Parts.empty()) {
                FFile.Check(worksheet_write_string(FSheet, FLine, cell.Column, cell.Literal.constData(), nullptr));
                continue;
            }
            if (cell.WholeTag) {
                // A cell that is one tag takes the field's type: numbers stay
                // numbers for the person's sums.
                TdxMemData &dataSet = *cell.Parts.front().DataSet;
                const TField &field = *cell.Parts.front().Field;
                const int at = RowOf(dataSet, bandRow, band);
                if (at >= 0 && !dataSet.RowIsNull(at, field) && field.IsNumeric() && !field.IsDateTime()) {
                    FFile.Check(
                        worksheet_write_number(FSheet, FLine, cell.Column, dataSet.RowFloat(at, field), nullptr));
                    continue;
                }
            }
            FText.clear();
            for (const TTagPart &part : cell.Parts) {
                FText += part.Text;
                if (part.DataSet)
                    AppendText(FText, *part.DataSet, RowOf(*part.DataSet, bandRow, band), *part.Field);
            }
            WriteText(cell.Column, FText);
        }
        ++FLine;
    }

    const TFlexCelReport &FReport;
    TXlsxWorkbookFile &FFile;
    lxw_worksheet *FSheet = nullptr;
    lxw_row_t FLine = 0;
    QString FText;
    std::vector<char> FUtf8;
    // Stateless: a lone half of a surrogate pair ending one cell's text
    // does not carry into the next.
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace

void TFlexCelReport::Run(const QString &outputFile)
{
    if (Adapter && !Adapter->AllowOverwritingFiles && QFile::exists(outputFile))
        Fail(QStringLiteral("Файл %1 уже существует").arg(outputFile));
    const std::vector<TLayoutSheet> sheets = ReadLayout(Template);
    TXlsxWorkbookFile file(outputFile);
    TFiller filler(*this, file);
    for (size_t i = 0; i < sheets.size(); ++i)
        filler.Fill(sheets[i], int(i));
    if (sheets.empty())
        workbook_add_worksheet(file.Workbook(), nullptr);
    file.Commit();
}

} // namespace vorn
