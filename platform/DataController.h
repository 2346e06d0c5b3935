// The data controller between a data set and the views that show it (grids,
// tree lists, lookup lists, footers): the order in which a view shows the
// rows, its own filter and its summaries, all kept up to date from the data
// set's row events at the cost of the row that changed, never by going over
// every row again. Views never copy rows: they ask the controller which data
// set row stands at a position and read it from the data set.
#pragma once

#include "MemData.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vorn {

// Positions of the shown rows, each holding a data set row, in blocks, so
// that a row is put in or taken out at a position for the cost of one small
// block rather than the whole list.
class TRowOrder {
public:
    int Size() const { return FSize; }
    int At(int position) const;
    void Assign(const std::vector<int> &rows);
    std::vector<int> Rows() const;
    void Insert(int position, int row);
    void Erase(int position);
    // The first position whose row does not satisfy before(row): the order
    // must be partitioned by it.
    int LowerBound(const std::function<bool(int row)> &before) const;
    // Every row number from row on moves by delta (rows came or went in the
    // data set).
    void ShiftRows(int row, int delta);

private:
    static constexpr int BlockSize = 512;
    int Locate(int position, int *offset) const;
    void Split(size_t block);
    void Fill(const std::vector<int> &rows);
    void Materialize();

    // While the order is the data set's own (no sort, no filter: most
    // lists), no row is stored: position p holds row p, or row p + 1 from
    // FGap on (a row went out there, or the rows from there on moved up for
    // one to come in). A row going in or out at its own place keeps it so.
    bool FImplicit = false;
    int FGap = -1;
    std::vector<std::vector<int>> FBlocks;
    std::vector<int> FStarts; // position of each block's first row
    int FSize = 0;
    mutable size_t FLastBlock = 0;
};

enum TSummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };

class TDataController : public QObject {
    Q_OBJECT

public:
    explicit TDataController(QObject *parent = nullptr);
    ~TDataController() override;

    TdxMemData *DataSet() const { return FDataSet; }
    void SetDataSet(TdxMemData *dataSet);

    // The shown rows, in the view's order.
    int RowCount() const { return FOrder.Size(); }
    // The data set row shown at a position, -1 for none.
    int DataRow(int position) const;
    // The position of a data set row, -1 when it is not shown.
    int Position(int dataRow) const;
    // The position of the data set's current record.
    int FocusedPosition() const;
    // Whether a data set row passes the view's filter.
    bool IsShown(int dataRow) const
    {
        return dataRow >= 0 && dataRow < int(FShown.size()) && FShown[size_t(dataRow)];
    }
    // Whether a data set row comes before another in the view's order (rows
    // that compare equal keep the data set's order).
    bool Before(int dataRow, int otherRow) const;

    // Sorting by fields, the first the most significant. Keys are taken once
    // per row: numbers and dates as numbers, texts folded as the program's
    // case folding does; empty values first.
    struct TSortField {
        QString FieldName;
        bool Descending = false;
    };
    void SetSortFields(const std::vector<TSortField> &fields);
    const std::vector<TSortField> &SortFields() const { return FSortFields; }

    // A view's own filter on top of the data set's. Null shows every row.
    using TRowFilter = std::function<bool(const TdxMemData &dataSet, int dataRow)>;
    void SetFilter(TRowFilter filter);

    // Summaries over the shown rows (the record being inserted counts once it
    // is posted; the record being edited counts with its values as typed).
    // Null when no row has a value (sums, minimum, maximum, average); counts
    // are the number of rows. They are worked out when first read after the
    // rows were laid out again, then kept from each row's change.
    int AddSummary(const QString &fieldName, TSummaryKind kind);
    void ClearSummaries();
    QVariant SummaryValue(int summary) const;

signals:
    // What changed, in the order an item model reports it. Rows are
    // positions; each About signal comes before the change, its partner after.
    void AboutToReset();
    void Reset();
    void AboutToInsertRow(int position);
    void RowInserted(int position);
    void AboutToRemoveRow(int position);
    void RowRemoved(int position);
    void AboutToMoveRow(int from, int to);
    void RowMoved(int from, int to);
    void AboutToReorder();
    void Reordered();
    // A cell (field index) or, with -1, a whole row changed.
    void RowChanged(int position, int fieldIndex);
    void AllRowsChanged();
    void FieldsChanged();
    // Data set rows from dataRow on moved by delta (a row came or went);
    // told before the row itself is shown, after it is hidden.
    void DataRowsShifted(int dataRow, int delta);
    void FocusChanged(int position);
    void StateChanged();
    void SummariesChanged();

private:
    struct TSortColumn;
    struct TSummary;

    void OnDataEvent(TDataEvent event, int info);
    void Rebuild();
    void SortRows(std::vector<int> &rows) const;
    void ResolveFields();
    void TakeKeys(int dataRow);
    static void ResetKeys(TSortColumn &column, int rows);
    static void CompactPool(TSortColumn &column);
    void InsertKeys(int dataRow);
    void EraseKeys(int dataRow);
    bool Shown(int dataRow) const;
    int FindPosition(int dataRow) const;
    int InsertPosition(int dataRow) const;
    void RowInsertedInDataSet(int dataRow);
    void HideDeletedRow(int dataRow, bool readable);
    void RowDeletedFromDataSet(int dataRow);
    void RowChangedInDataSet(int dataRow);
    void PlaceChangedRow(int dataRow);
    bool Counted(int dataRow) const;
    std::optional<double> SummaryInput(const TSummary &summary, int dataRow) const;
    void CountIn(int dataRow) const;
    void CountOut(int dataRow, bool readable);
    void RowSettled(int dataRow, bool wasCounted);
    void EditBegun();
    void FieldEdited(int dataRow);
    void RecountSummaries() const;
    void InvalidateSummaries();

    QPointer<TdxMemData> FDataSet;
    QMetaObject::Connection FConnection;
    std::vector<TSortField> FSortFields;
    std::vector<TSortColumn> FSortColumns;
    std::vector<TSortColumn> FSpareColumns;
    // The field list the sort columns were laid out for.
    quint64 FFieldsGeneration = 0;
    TRowFilter FFilter;
    TRowOrder FOrder;
    // By data set row: whether it is shown; its sort keys live in the columns.
    std::vector<bool> FShown;
    // The summaries are a cache of the shown rows' values: worked out again
    // when read while stale.
    mutable std::vector<TSummary> FSummaries;
    mutable bool FSummariesStale = false;
    // The row being edited, whose values as counted are kept with each
    // summary (the data set holds only what it had before the edit), and the
    // row being inserted, counted once posted; -1 for none.
    mutable int FEditedRow = -1;
    int FInsertingRow = -1;
    // A row being inserted into a sorted view stands before its anchor (the
    // next shown row of the data set, -1 for last) until it is posted.
    int FPendingRow = -1;
    int FPendingAnchor = -1;
};

} // namespace vorn
