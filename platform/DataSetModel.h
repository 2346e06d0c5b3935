// The one Qt item model over a data set, flat or as a tree, through a data
// controller: QTableView and QTreeView show the rows where they are, in the
// controller's order, and hear exactly what changed (a cell, a row that came,
// went or moved, a layout change for a sort, a reset only for a new data set
// or rows replaced as a whole).
#pragma once

#include "DataController.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>
#include <vector>

namespace vorn {

// The columns a model shows; by default the data set's fields in field order
// (the views hide those of invisible fields). Grids and tree lists give
// their own.
class TModelColumns {
public:
    virtual ~TModelColumns() = default;
    virtual int Count(const TdxMemData *dataSet) const = 0;
    // The field a column shows; null for none.
    virtual TField *Field(const TdxMemData &dataSet, int column) const = 0;
    virtual QVariant Header(const TdxMemData *dataSet, int column, int role) const;
    // What a column shows in a role; an invalid value leaves the role to the
    // model (the field's display text, its value, numbers aligned right).
    virtual QVariant Data(const TdxMemData &dataSet, int dataRow, int column, int role) const;
    virtual Qt::ItemFlags Flags(const TdxMemData &dataSet, int column, Qt::ItemFlags flags) const;
};

class TDataSetModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum TRole { RecIdRole = Qt::UserRole + 1, DataRowRole };

    explicit TDataSetModel(TdxMemData *dataSet = nullptr, QObject *parent = nullptr);
    ~TDataSetModel() override;

    TDataController &Controller() { return FController; }
    const TDataController &Controller() const { return FController; }
    TdxMemData *DataSet() const { return FController.DataSet(); }
    void SetDataSet(TdxMemData *dataSet);
    // Not owned; null shows the data set's fields.
    void SetColumns(const TModelColumns *columns);
    // The columns' number or fields changed; a caption alone is a header
    // change.
    void ColumnsChanged();
    void HeaderChanged();

    // Tree: a row is a child of the row whose keyField has the text of its
    // parentField; rows without such a parent (or in a cycle) are roots.
    // Siblings follow the controller's order.
    void SetTree(const QString &keyField, const QString &parentField);
    void SetFlat() { SetTree({}, {}); }
    bool IsTree() const { return !FKeyField.isEmpty(); }

    // Grouped (the controller has grouping fields): the controller's groups
    // are the top items, each holding its inner groups or, innermost, its
    // rows. A group item shows "caption: value (count)" in its first column
    // and its group sums under their fields' columns.
    bool IsGrouped() const { return FGrouped; }
    // The group of a group item; null for a row or an invalid index.
    const TDataGroup *GroupOf(const QModelIndex &index) const;
    QModelIndex IndexOfGroup(const TDataGroup *group, int column = 0) const;
    // The text of a group item's first column, "caption: value (count)",
    // and the same without the count.
    QString GroupText(const TDataGroup *group) const;
    QString GroupCaption(const TDataGroup *group) const;
    // Groups as headings in one flat list, for a table view, which cannot
    // nest: each shown group's item followed by its inner groups or rows,
    // nothing of a collapsed group's; a heading's item shows GroupCaption.
    // Off: groups hold their items.
    void SetFlatGroups(bool flat);
    bool FlatGroups() const { return FGrouped && FFlatGroups; }
    // A flat list's group footers: an item after each group's last inner
    // item with its sums, never, while the group is open, or always.
    enum TFlatFooters { ffNone, ffWhenExpanded, ffAlways };
    void SetFlatFooters(TFlatFooters footers);
    // The group of a footer item; null for any other index.
    const TDataGroup *FooterGroupOf(const QModelIndex &index) const;
    // A group's summary under a column, as its heading and footer show it.
    QVariant GroupSummaryData(const TDataGroup *group, int column, int role) const;

    // The data set's row of an index, -1 for none; and back.
    int RowOf(const QModelIndex &index) const;
    QModelIndex IndexOfRow(int dataRow, int column = 0) const;
    TField *FieldOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A search over flat groups finds rows only: a heading is no row.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;
    // Moves the data set to the row, puts it into edit mode and sets the
    // field; posting is left to the data set's rules (moving on posts). A
    // refused value is shown to the person and answers false.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The data set's current row moved (a data set row, -1 for none).
    void CurrentRowChanged(int dataRow);

private:
    struct TNode;

    void Connect();
    void ResetTree();
    void BuildTree();
    TNode *Node(int dataRow) const;
    QModelIndex NodeIndex(const TNode *node, int column = 0) const;
    std::vector<TNode *> &Siblings(TNode *parent);
    QString KeyText(int dataRow, const QString &fieldName) const;
    void Renumber(std::vector<TNode *> &list, size_t from = 0);
    int SiblingPosition(const std::vector<TNode *> &list, int dataRow) const;
    bool IsAncestor(const TNode *ancestor, const TNode *node) const;
    void TreeRowShown(int dataRow);
    void TreeRowHidden(int dataRow);
    void TreeRowChanged(int dataRow);
    void TreeShift(int dataRow, int delta);
    void MoveNode(TNode *node, TNode *parent);
    void Adopt(TNode *node);
    void Orphan(TNode *node);
    TNode *GiveUpKey(TNode *node);
    void Reorder(bool before);
    void ConnectGroups();
    QVariant GroupData(const TDataGroup *group, int column, int role) const;
    // flat groups
    void BuildFlat();
    int FlatRowOfGroup(const TDataGroup *group) const;
    bool FlatShowsInside(const TDataGroup *group) const;
    int FlatSize(const TDataGroup *group) const;
    int FlatInner(const TDataGroup *group) const;
    int FlatInsertRow(const TDataGroup *parent, int index) const;
    bool FlatHasFooter(const TDataGroup *group) const;
    void FlatBegin(bool insert, int first, int last);
    void FlatEnd();
    void FlatExpansionChanged(const TDataGroup *group);

    TDataController FController;
    const TModelColumns *FColumns = nullptr; // not owned
    int FColumnCount = 0;
    QString FKeyField, FParentField;
    // Tree: a node per shown data set row.
    std::vector<std::unique_ptr<TNode>> FNodes; // by data set row
    std::vector<TNode *> FRoots;
    QHash<QString, TNode *> FByKey;
    QModelIndexList FReordered;
    std::vector<int> FReorderedRows;
    std::vector<const TDataGroup *> FReorderedGroups;
    std::vector<const TDataGroup *> FReorderedFooters;
    // Whether the items are the controller's groups, as of the last reset.
    bool FGrouped = false;
    // Flat groups: the shown groups in list order with their item's row,
    // rebuilt after every change, so that between a change's notice and
    // its end the items read as they were.
    bool FFlatGroups = false;
    TFlatFooters FFlatFooters = ffNone;
    struct TFlatGroup {
        const TDataGroup *Group;
        int Row;
        bool Footer; // the group's footer item, else its heading
    };
    std::vector<TFlatGroup> FFlat;
    QHash<const TDataGroup *, int> FFlatIndex; // group -> its heading's place in FFlat
    QHash<const TDataGroup *, int> FFlatFooterRows; // group -> its footer's row
    int FFlatRows = 0;
    enum TFlatPending { fpNone, fpInsert, fpRemove, fpMove };
    TFlatPending FFlatPending = fpNone;
};

// What a view does to the data set for the person. The data set may refuse
// (a failed post keeps it on its record); the refusal is shown through the
// UI port, logged under the view's name, and answers false.
bool MoveDataSetTo(TdxMemData &dataSet, int row, const QString &viewName);
// Moves to the row, puts it into edit mode and sets the field; posting is
// left to the data set's rules (moving on posts).
bool SetDataSetValue(TdxMemData &dataSet, int row, TField &field, const QVariant &value,
                     const QString &viewName);

} // namespace vorn
