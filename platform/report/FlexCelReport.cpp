#include "FlexCelReport.h"

#include "DisplayFormat.h"
#include "MemData.h"
#include "SpreadsheetExport.h"

#include <QFile>
#include <QRegularExpression>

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
            if (!band) {
                WriteRow(row, -1, nullptr);
                continue;
            }
            const int count = band->RecordCount();
            if (count == 0) {
                if (!FReport.DeleteEmptyRows)
                    WriteRow(row, -1, band);
                continue;
            }
            for (int r = 0; r < count; ++r)
                WriteRow(row, r, band);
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

    // A field's value at a row of its data set (the band's row for the
    // band, the current row for any other); nothing for an empty set.
    const TField &Field(TdxMemData &dataSet, const QString &name)
    {
        TField *field = dataSet.FindField(name);
        if (!field)
            Fail(QStringLiteral("Поле %1 набора данных %2 не найдено").arg(name, dataSet.Name()));
        return *field;
    }

    int RowOf(TdxMemData &dataSet, int bandRow, TdxMemData *band) const
    {
        if (&dataSet == band)
            return bandRow;
        return dataSet.RecordCount() > 0 ? std::max(0, dataSet.CurrentRow()) : -1;
    }

    QString Text(TdxMemData &dataSet, int row, const TField &field) const
    {
        if (row < 0 || dataSet.RowIsNull(row, field))
            return {};
        if (field.IsDateTime())
            return FormatDateTime(FReport.DateTimeFormat, dataSet.RowFloat(row, field));
        return dataSet.RowText(row, field);
    }

    void WriteRow(const std::vector<TLayoutCell> &row, int bandRow, TdxMemData *band)
    {
        for (size_t c = 0; c < row.size(); ++c) {
            const TLayoutCell &cell = row[c];
            const lxw_col_t column = lxw_col_t(c);
            if (cell.Kind == TLayoutCell::IsNumber) {
                FFile.Check(worksheet_write_number(FSheet, FLine, column, cell.Number, nullptr));
                continue;
            }
            if (cell.Kind != TLayoutCell::IsText)
                continue;
            const QRegularExpressionMatch whole = TagPattern().match(cell.Text);
            // A cell that is one tag takes the field's type: numbers stay
            // numbers for the person's sums.
            if (whole.hasMatch() && whole.capturedStart() == 0 && whole.capturedLength() == cell.Text.size()) {
                TdxMemData &dataSet = *DataSet(whole.captured(1));
                const TField &field = Field(dataSet, whole.captured(2));
                const int at = RowOf(dataSet, bandRow, band);
                if (at >= 0 && !dataSet.RowIsNull(at, field) && field.IsNumeric() && !field.IsDateTime()) {
                    FFile.Check(worksheet_write_number(FSheet, FLine, column, dataSet.RowFloat(at, field), nullptr));
                    continue;
                }
            }
            QString text;
            qsizetype from = 0;
            for (QRegularExpressionMatchIterator it = TagPattern().globalMatch(cell.Text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                text += QStringView(cell.Text).mid(from, match.capturedStart() - from);
                TdxMemData &dataSet = *DataSet(match.captured(1));
                text += Text(dataSet, RowOf(dataSet, bandRow, band), Field(dataSet, match.captured(2)));
                from = match.capturedEnd();
            }
            text += QStringView(cell.Text).mid(from);
            if (!text.isEmpty())
                FFile.Check(worksheet_write_string(FSheet, FLine, column, text.toUtf8().constData(), nullptr));
        }
        ++FLine;
    }

    const TFlexCelReport &FReport;
    TXlsxWorkbookFile &FFile;
    lxw_worksheet *FSheet = nullptr;
    lxw_row_t FLine = 0;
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
