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
#include <QSet>

#include <functional>
#include <memory>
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

// A summary's value as a person reads it: a number through the format
// given; a sum split by the rows' currency as each one's sum followed by
// its name ("841 294,56 Тенге; 125 380,00 Доллар США"). Empty for null.
QString SummaryValueText(const QVariant &value, const std::function<QString(double)> &number);

class TDataController;
struct TSummaryState;

// A group heading of a grouped view: the rows whose value of one grouping
// column is the same, under the group of the columns before it. Owned by
// its controller and kept while it has rows.
class TDataGroup {
public:
    TDataGroup(const TDataGroup &) = delete;
    TDataGroup &operator=(const TDataGroup &) = delete;
    ~TDataGroup();

    // 0 for the first grouping column.
    int Level() const { return FLevel; }
    // Null for a group of the first level.
    const TDataGroup *Parent() const { return FParent; }
    int ChildCount() const { return int(FChildren.size()); }
    const TDataGroup *Child(int index) const { return FChildren[size_t(index)].get(); }
    // The shown rows under the group, at every level below it.
    int RowCount() const { return FRows; }
    bool Expanded() const { return FExpanded; }
    // The value's display text as the group's first row showed it; empty
    // for the group of empty values.
    const QString &DisplayText() const { return FDisplayText; }
    bool IsNull() const { return FKey.Null; }

private:
    friend class TDataController;
    TDataGroup() = default;

    // The grouping column's key of the group's rows, as the sort keeps it.
    struct TKey {
        bool Null = true;
        double Number = 0;
        std::string Bytes;
        QString Text;
    };
    struct TSums;

    int FLevel = 0;
    TDataGroup *FParent = nullptr;                      // not owned
    std::vector<std::unique_ptr<TDataGroup>> FChildren; // in the view's order
    int FRows = 0;
    bool FExpanded = true;
    QString FDisplayText;
    TKey FKey;
    std::unique_ptr<TSums> FSums;
};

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
    // rows were laid out again, then kept from each row's change. A sum
    // split by another field (the rows' currency) adds no two of its texts'
    // amounts: its value is a QVariantMap of each text's sum, null when no
    // row has a value.
    int AddSummary(const QString &fieldName, TSummaryKind kind, const QString &splitFieldName = {});
    void ClearSummaries();
    QVariant SummaryValue(int summary) const;

    // Header filters: of a field, only the rows whose display text is one of
    // the texts, or whose value is empty when empty is set, are shown; the
    // filters of several fields all hold, on top of SetFilter's. They are the
    // view's own: the data set keeps every row and its own filter.
    struct TValueFilter {
        QString FieldName;
        QStringList Texts;
        bool Empty = false;
    };
    // No text and not empty takes the field's filter away.
    void SetValueFilter(const QString &fieldName, const QStringList &texts, bool empty);
    void ClearValueFilters();
    const std::vector<TValueFilter> &ValueFilters() const { return FValueFilters; }
    // The filters in words, as the bar under a grid says them:
    // "(Регион = Almaty или (Пустые)) и (Вид = 2)"; captions by field name,
    // the field's label for a field not named there.
    QString ValueFilterText(const std::function<QString(const QString &fieldName)> &caption = {}) const;

    // The distinct display texts of a field over the rows the other fields'
    // header filters and the view's filter let through, in the field's sort
    // order, for a header's filter list; an empty value is left out and told
    // through hasEmpty. A text is made once per distinct value, not per row.
    QStringList DistinctTexts(const QString &fieldName, bool *hasEmpty = nullptr) const;

    // Grouping: rows gathered under a heading for each value of the
    // grouping fields, the first the outermost; each level is ordered as
    // the sort gives for its field (ascending when the field is not sorted
    // on), the rows inside a group as the sort fields say. The flat order
    // of the positions stays valid: a group's rows stand together in it.
    void SetGroupFields(const QStringList &fieldNames);
    const QStringList &GroupFields() const { return FGroupFields; }
    // The grouping fields that the data set has.
    int GroupLevels() const { return FGroupLevels; }
    bool Grouped() const { return FGroupLevels > 0; }
    // The groups of the first level.
    int GroupCount() const { return int(FGroups.size()); }
    const TDataGroup *Group(int index) const { return FGroups[size_t(index)].get(); }
    // A group's place among its siblings.
    int GroupIndex(const TDataGroup *group) const;
    // The innermost group of a shown data set row; null for none.
    const TDataGroup *GroupOfRow(int dataRow) const;
    // The position of a group's first row.
    int GroupStart(const TDataGroup *group) const;
    // The grouping field of a group.
    QString GroupFieldName(const TDataGroup *group) const;
    // Expansion is kept by a group's values: it survives a sort, a refilter
    // and a regrouping by the same fields.
    void SetExpanded(const TDataGroup *group, bool expanded);
    void SetAllExpanded(bool expanded);

    // Summaries of each group, kept as the footer's are, from the row that
    // changed.
    int AddGroupSummary(const QString &fieldName, TSummaryKind kind, const QString &splitFieldName = {});
    void ClearGroupSummaries();
    int GroupSummaryCount() const;
    QString GroupSummaryFieldName(int summary) const;
    TSummaryKind GroupSummaryKind(int summary) const;
    QString GroupSummarySplitFieldName(int summary) const;
    QVariant GroupSummaryValue(const TDataGroup *group, int summary) const;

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
    // The groups, told as well as the positions above when grouped. A group
    // comes before its rows and goes after its last row. A row's index is
    // its place among its innermost group's rows; a move's destination is
    // counted as an item model counts it (before the row left).
    void AboutToInsertGroup(const vorn::TDataGroup *parent, int index);
    void GroupInserted(const vorn::TDataGroup *group);
    void AboutToRemoveGroup(const vorn::TDataGroup *group);
    void GroupRemoved(const vorn::TDataGroup *parent, int index);
    void AboutToInsertGroupRow(const vorn::TDataGroup *group, int index);
    void GroupRowInserted(const vorn::TDataGroup *group, int index);
    void AboutToRemoveGroupRow(const vorn::TDataGroup *group, int index);
    void GroupRowRemoved(const vorn::TDataGroup *group, int index);
    void AboutToMoveGroupRow(const vorn::TDataGroup *from, int fromIndex, const vorn::TDataGroup *to,
                             int toIndex);
    void GroupRowMoved(const vorn::TDataGroup *from, int fromIndex, const vorn::TDataGroup *to, int toIndex);
    // A group's count or summaries changed.
    void GroupChanged(const vorn::TDataGroup *group);
    void GroupExpansionChanged(const vorn::TDataGroup *group);

private:
    struct TSortColumn;
    struct TSummary;

    void OnDataEvent(TDataEvent event, int info);
    void Rebuild(bool keepExpansion = true);
    void SortRows(std::vector<int> &rows) const;
    void ResolveFields();
    void TakeKeys(int dataRow);
    static void ResetKeys(TSortColumn &column, int rows);
    static void CompactPool(TSortColumn &column);
    void InsertKeys(int dataRow);
    void EraseKeys(int dataRow);
    bool Shown(int dataRow) const;
    bool PassesValueFilters(int dataRow) const;
    int FindPosition(int dataRow) const;
    int InsertPosition(int dataRow) const;
    void RowInsertedInDataSet(int dataRow);
    void HideDeletedRow(int dataRow, bool readable);
    void RowDeletedFromDataSet(int dataRow);
    void RowChangedInDataSet(int dataRow);
    void PlaceChangedRow(int dataRow);
    bool Counted(int dataRow) const;
    std::optional<double> SummaryInput(const TSummary &summary, int dataRow) const;
    QString SplitKey(const TSummary &summary, int dataRow) const;
    void CountIn(int dataRow) const;
    void CountOut(int dataRow, bool readable);
    void RowSettled(int dataRow, bool wasCounted);
    void EditBegun();
    void FieldEdited(int dataRow);
    void RecountSummaries() const;
    void InvalidateSummaries();

    // grouping
    using TGroupList = std::vector<std::unique_ptr<TDataGroup>>;
    TGroupList &Children(TDataGroup *parent) { return parent ? parent->FChildren : FGroups; }
    void BuildGroups(const std::vector<int> &order);
    void ClearGroups();
    void SortGroups(TGroupList &groups);
    TDataGroup *NewGroup(TDataGroup *parent, int level, int dataRow) const;
    int CompareRowToGroup(int dataRow, const TDataGroup &group) const;
    int CompareGroups(const TDataGroup &a, const TDataGroup &b) const;
    int CompareKeyToGroup(int level, const TDataGroup::TKey &key, const TDataGroup &group) const;
    bool GroupBefore(const TDataGroup *a, const TDataGroup *b) const;
    TDataGroup *EnsureGroup(int dataRow);
    void JoinGroup(int dataRow, TDataGroup *group);
    void LeaveGroup(int dataRow);
    TDataGroup *DropEmptyGroups(TDataGroup *group);
    void MoveRow(int dataRow, int from, int to);
    void MoveGroupRow(int dataRow, int from, int to, TDataGroup *group);
    void PutIn(int dataRow);
    void TakeOut(int dataRow, int position);
    bool CountInGroups(int dataRow) const;
    void CountOutOfGroups(int dataRow) const;
    void RecountGroups() const;
    void InvalidateGroupSums() const;
    void TellGroupPath(const TDataGroup *group);
    using TKeyPath = std::vector<TDataGroup::TKey>;
    void KeepCollapsed(const TGroupList &groups, TKeyPath &path, std::vector<TKeyPath> &collapsed) const;
    void RestoreCollapsed(const std::vector<TKeyPath> &collapsed);

    QPointer<TdxMemData> FDataSet;
    QMetaObject::Connection FConnection;
    std::vector<TSortField> FSortFields;
    std::vector<TSortColumn> FSortColumns;
    std::vector<TSortColumn> FSpareColumns;
    // The field list the sort columns were laid out for.
    quint64 FFieldsGeneration = 0;
    TRowFilter FFilter;
    std::vector<TValueFilter> FValueFilters;
    std::vector<QSet<QString>> FValueSets; // the texts of each value filter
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

    // Grouping: the grouping columns are the first sort columns.
    QStringList FGroupFields;
    int FGroupLevels = 0;
    TGroupList FGroups;
    std::vector<TDataGroup *> FRowGroup; // by data set row: its innermost group
    // The group summaries' definitions, and by data set row what it was
    // counted with (NaN for no value), so that a row leaves its groups with
    // exactly what it brought even once the data set holds other values.
    std::vector<TSummary> FGroupSummaries;
    mutable std::vector<double> FGroupInputs; // row * summaries + summary
    // As the inputs, the text of its split field each row was counted
    // with; kept only while a group summary is split.
    mutable std::vector<QString> FGroupKeys;
    bool FGroupSplit = false;
    mutable std::vector<char> FGroupCounted; // by data set row
    mutable bool FGroupSumsStale = true;
};

} // namespace vorn
