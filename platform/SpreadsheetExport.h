// The export of a data set's rows to a spreadsheet file (.xlsx): the columns
// and rows a grid shows, numbers as numbers in their format, dates as dates.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

struct lxw_workbook;

namespace vorn {

class TField;
class TdxMemData;

struct TSpreadsheetColumn {
    QString Caption;
    const TField *Field = nullptr; // not owned
    // The cell format of a number column ("#,##0.00##", see
    // SpreadsheetNumberFormat); empty: the general one for numbers, the day
    // (and time) for dates.
    QString NumberFormat;
    // The column shows texts of its own (a lookup): they are exported as
    // they are shown, through this, instead of the field's value.
    std::function<QString(int row)> DisplayText;
    // The column's width in the grid, in pixels; 0 leaves the sheet's own.
    int Width = 0;
};

// A line of a grouped list between its rows, in bold: a group's heading
// (its text in the first cell) or sums under their columns (a number in the
// column's format, a text as it stands; null leaves the cell empty). It
// stands before the row of that index among the rows written (their count:
// after the last); lines before one row keep their order.
struct TSpreadsheetLine {
    int Before = 0;
    std::vector<QVariant> Cells;
};

// The spreadsheet's number format of a display format in the program's
// (FormatFloat's) form, as the list shows the number: ",0.00##" (thousands
// grouped) is "#,##0.00##"; "0" stays; one with no fixed decimals
// ("0.########") is the general format, which shows whole numbers without a
// point.
QString SpreadsheetNumberFormat(const QString &displayFormat);

// A workbook written beside its target (".part") and renamed over it once
// complete, so that a failed write leaves the file that was there. Raises
// std::runtime_error with the writer's reason; an uncommitted workbook is
// closed and its file removed.
class TXlsxWorkbookFile {
public:
    explicit TXlsxWorkbookFile(const QString &fileName);
    ~TXlsxWorkbookFile();
    TXlsxWorkbookFile(const TXlsxWorkbookFile &) = delete;
    TXlsxWorkbookFile &operator=(const TXlsxWorkbookFile &) = delete;

    lxw_workbook *Workbook() const { return FWorkbook; }
    // Raises for a writer's error code (lxw_error).
    void Check(int error) const;
    // Closes the workbook and renames it over the target.
    void Commit();

private:
    QString FFileName, FPart;
    lxw_workbook *FWorkbook = nullptr;
};

// Writes a header line of the captions and one line per row (data set
// rows, in the given order) into the workbook file, each column as wide as
// in the grid and never too narrow for its dates; an existing file is
// replaced only once the new one is written. Raises std::runtime_error with
// the writer's reason when the file cannot be written.
// The rows of a tree come with their depths (0 for a top node, in the order
// of the rows): each node is grouped under its parent in the sheet's outline
// and its first cell indented by its depth, so that the file tells which
// node belongs where.
// The lines of a grouped list (its groups' headings and sums, its
// footer's sums) stand among the rows where the list shows them.
void ExportToXlsx(const QString &fileName, const TdxMemData &dataSet,
                  const std::vector<TSpreadsheetColumn> &columns, const std::vector<int> &rows,
                  const std::vector<int> &depths = {}, const std::vector<TSpreadsheetLine> &lines = {});

} // namespace vorn
