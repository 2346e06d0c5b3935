// A data-aware tree list: the rows of a data set as a tree (a row hangs
// under the row whose key field holds its parent field's value), with
// columns bound to fields by name; the model's sections are the tree list's
// columns. The focused node follows the data set's current record and the
// other way round; siblings are ordered by the column that has a sort order;
// expanded nodes stay expanded when the data set changes as a whole.
#pragma once

#include "Control.h"
#include "DataSource.h"

#include <QSet>
#include <QTreeView>

#include <memory>
#include <vector>

namespace vorn {

class TDataSetModel;
class TcxDBTreeList;
class TTreeListColumns;

class TcxDBTreeListColumn : public TComponent {
public:
    TcxDBTreeList *TreeList() const { return FTreeList; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    // The data binding's field name.
    QString FieldName() const { return FField.Name(); }
    void SetFieldName(const QString &name);
    // The field of that name in the data set as it is now; null for none.
    TField *Field(const TdxMemData *dataSet) const { return FField.Get(dataSet); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    // The column's place among the tree list's columns, which is also its
    // section in the tree list's model and header.
    int Index() const;
    int Width() const { return FWidth; }
    void SetWidth(int width);
    // Siblings are ordered by the first column that has a sort order.
    TcxDataSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(TcxDataSortOrder order);

private:
    friend class TcxDBTreeList;
    explicit TcxDBTreeListColumn(TcxDBTreeList *treeList) : FTreeList(treeList) {}

    TcxDBTreeList *FTreeList;
    QString FCaption;
    TFieldRef FField;
    bool FVisible = true;
    int FWidth = 100;
    TcxDataSortOrder FSortOrder = soNone;
};

class TcxDBTreeList : public QTreeView, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TcxDBTreeList(TComponent *owner = nullptr);
    ~TcxDBTreeList() override;

    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *source);
    // The fields that make the tree.
    void SetKeyField(const QString &keyField, const QString &parentField);

    int ColumnCount() const { return int(FColumns.size()); }
    TcxDBTreeListColumn *Columns(int index) const { return FColumns.at(size_t(index)).get(); }
    TcxDBTreeListColumn *CreateColumn();

    // The data set's row of the focused node, -1 when none is focused.
    int FocusedRow() const;
    // The data set's rows of the selected nodes, in the order selected.
    std::vector<int> SelectedRows() const;
    // Expands the node of the data set's row, and its ancestors.
    void ExpandRow(int row);
    // The data set's rows in the order their nodes show when all are open,
    // each before its children, with the depth of each (0 for a top node).
    std::vector<std::pair<int, int>> RowsInTreeOrder() const;

    // Fits each visible column (or only the one given) to its caption and to
    // the text of its nodes, with the indentation in the tree's column.
    // Collapsed nodes count too, so that opening one cuts nothing: the first
    // BestFitRows nodes in the order they show when all are open tell the
    // width, as a screenful and some more tell a grid's.
    static constexpr int BestFitRows = 100;
    void ApplyBestFit(TcxDBTreeListColumn *only = nullptr);

    // Shows the columns as they are now set.
    void Changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int ContentWidth(int column) const;
    QModelIndex IndexOfRow(int row) const;
    QString NodeKey(const QModelIndex &index) const;
    void RestoreExpanded(const QModelIndex &parent);
    void SyncFocusedNode();
    void FocusedNodeChanged(const QModelIndex &current);

    QPointer<TDataSource> FDataSource;
    QMetaObject::Connection FSourceConnection;
    std::unique_ptr<TTreeListColumns> FColumnSource;
    TDataSetModel *FModel;
    QSet<QString> FExpandedKeys;
    bool FSyncing = false;
    QString FKeyField;
    QString FParentField;
    std::vector<std::unique_ptr<TcxDBTreeListColumn>> FColumns;
};

// The first column whose field name equals the name, ignoring case as the
// text functions do; null when none.
TcxDBTreeListColumn *FindTreeListColumnByFieldName(const TcxDBTreeList *treeList, const QString &fieldName);

} // namespace vorn
