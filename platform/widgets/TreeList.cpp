#include "TreeList.h"

#include "DataSetModel.h"
#include "TextUtils.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace vorn {

// Shows the tree list's captions over the fields' own labels, and orders
// siblings by the sort column's values (numbers as numbers).
class TcxDBTreeList::TTreeListModel : public QSortFilterProxyModel {
public:
    TTreeListModel(TcxDBTreeList *treeList, TDataSetModel *source)
        : QSortFilterProxyModel(treeList), FTreeList(treeList)
    {
        setSourceModel(source);
        setDynamicSortFilter(true);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        auto *source = static_cast<TDataSetModel *>(sourceModel());
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && source->DataSet())
            for (int i = 0; i < FTreeList->ColumnCount(); ++i) {
                const TField *field = source->DataSet()->FindField(FTreeList->Columns(i)->FieldName());
                if (field && field->Index() == section && !FTreeList->Columns(i)->Caption().isEmpty())
                    return FTreeList->Columns(i)->Caption();
            }
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        if (const int order = CompareFieldValues(left.data(Qt::EditRole), right.data(Qt::EditRole));
            order != 0)
            return order < 0;
        // Equal values keep the data set's order.
        auto *source = static_cast<TDataSetModel *>(sourceModel());
        return source->RowOf(left) < source->RowOf(right);
    }

private:
    TcxDBTreeList *FTreeList;
};

void TcxDBTreeListColumn::SetCaption(const QString &caption)
{
    FCaption = caption;
    FTreeList->Changed();
}

void TcxDBTreeListColumn::SetFieldName(const QString &name)
{
    FFieldName = name;
    FTreeList->Changed();
}

void TcxDBTreeListColumn::SetVisible(bool visible)
{
    FVisible = visible;
    FTreeList->Changed();
}

void TcxDBTreeListColumn::SetWidth(int width)
{
    FWidth = std::max(width, 0);
    FTreeList->Changed();
}

void TcxDBTreeListColumn::SetSortOrder(TcxDataSortOrder order)
{
    FSortOrder = order;
    FTreeList->Changed();
}

TcxDBTreeList::TcxDBTreeList(TComponent *owner)
    : TControl(this, owner), FModel(new TDataSetModel(nullptr, this)),
      FSorted(new TTreeListModel(this, FModel))
{
    setModel(FSorted);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    WatchWidget(viewport());
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { Changed(); });
    // A reset collapses every node: those the person had open open again.
    connect(FSorted, &QAbstractItemModel::modelReset, this, [this] {
        RestoreExpanded({});
        SyncFocusedNode();
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (const QString key = NodeKey(index); !key.isEmpty())
            FExpandedKeys.insert(key);
    });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { FExpandedKeys.remove(NodeKey(index)); });
    connect(FModel, &TDataSetModel::CurrentRowChanged, this, [this] { SyncFocusedNode(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { FocusedNodeChanged(current); });
}

TcxDBTreeList::~TcxDBTreeList() = default;

void TcxDBTreeList::SetDataSource(TDataSource *source)
{
    disconnect(FSourceConnection);
    FDataSource = source;
    if (source)
        FSourceConnection = connect(source, &TDataSource::DataSetChanged, this,
                                    [this] { FModel->SetDataSet(FDataSource->DataSet()); });
    FModel->SetDataSet(source ? source->DataSet() : nullptr);
    Changed();
}

void TcxDBTreeList::SetKeyField(const QString &keyField, const QString &parentField)
{
    FKeyField = keyField;
    FParentField = parentField;
    FModel->SetTree(keyField, parentField);
    Changed();
}

int TcxDBTreeList::FocusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? FModel->RowOf(FSorted->mapToSource(current)) : -1;
}

void TcxDBTreeList::ExpandRow(int row)
{
    const QModelIndex index = IndexOfRow(row);
    for (QModelIndex node = index; node.isValid(); node = node.parent())
        expand(node);
}

QModelIndex TcxDBTreeList::IndexOfRow(int row) const
{
    return FSorted->mapFromSource(FModel->IndexOfRow(row, 0));
}

QString TcxDBTreeList::NodeKey(const QModelIndex &index) const
{
    TdxMemData *dataSet = FModel->DataSet();
    const TField *key = dataSet && !FKeyField.isEmpty() ? dataSet->FindField(FKeyField) : nullptr;
    const int row = FModel->RowOf(FSorted->mapToSource(index));
    return key && row >= 0 && row < dataSet->RowCount() ? dataSet->RowText(row, *key) : QString();
}

void TcxDBTreeList::RestoreExpanded(const QModelIndex &parent)
{
    if (FExpandedKeys.isEmpty())
        return;
    for (int i = 0; i < FSorted->rowCount(parent); ++i) {
        const QModelIndex child = FSorted->index(i, 0, parent);
        if (!FSorted->hasChildren(child))
            continue;
        if (FExpandedKeys.contains(NodeKey(child)))
            expand(child);
        RestoreExpanded(child);
    }
}

void TcxDBTreeList::SyncFocusedNode()
{
    TdxMemData *dataSet = FModel->DataSet();
    if (FSyncing || !dataSet || !dataSet->Active())
        return;
    const QModelIndex index = IndexOfRow(dataSet->CurrentRow());
    FSyncing = true;
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index); // opens the ancestors
    } else {
        selectionModel()->clearCurrentIndex();
    }
    FSyncing = false;
}

void TcxDBTreeList::FocusedNodeChanged(const QModelIndex &current)
{
    TdxMemData *dataSet = FModel->DataSet();
    if (FSyncing || !dataSet || !current.isValid())
        return;
    const int row = FModel->RowOf(FSorted->mapToSource(current));
    if (row < 0 || row == dataSet->CurrentRow())
        return;
    // A data set that refuses to leave its record gets the focus back.
    FSyncing = true;
    MoveDataSetTo(*dataSet, row, QStringLiteral("TcxDBTreeList"));
    FSyncing = false;
    SyncFocusedNode();
}

TcxDBTreeListColumn *TcxDBTreeList::CreateColumn()
{
    FColumns.push_back(std::unique_ptr<TcxDBTreeListColumn>(new TcxDBTreeListColumn(this)));
    Changed();
    return FColumns.back().get();
}

void TcxDBTreeList::Changed()
{
    // The model has a column per field; the tree list shows those of its
    // columns, in its own order.
    TdxMemData *dataSet = FModel->DataSet();
    const TcxDBTreeListColumn *sortColumn = nullptr;
    for (const auto &column : FColumns)
        if (column->SortOrder() != soNone && dataSet && dataSet->FindField(column->FieldName())) {
            sortColumn = column.get();
            break;
        }
    if (sortColumn)
        FSorted->sort(dataSet->FindField(sortColumn->FieldName())->Index(),
                      sortColumn->SortOrder() == soDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        FSorted->sort(-1);
    QHeaderView *head = header();
    for (int section = 0; section < FModel->columnCount(); ++section)
        setColumnHidden(section, true);
    int visual = 0;
    for (const auto &column : FColumns) {
        const TField *field = dataSet ? dataSet->FindField(column->FieldName()) : nullptr;
        if (!field || !column->Visible())
            continue;
        setColumnHidden(field->Index(), false);
        head->moveSection(head->visualIndex(field->Index()), visual++);
        head->resizeSection(field->Index(), column->Width());
    }
    if (FModel->columnCount() > 0)
        head->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
}

TcxDBTreeListColumn *FindTreeListColumnByFieldName(const TcxDBTreeList *treeList, const QString &fieldName)
{
    if (!treeList)
        return nullptr;
    for (int i = 0; i < treeList->ColumnCount(); ++i)
        if (MatchAt(treeList->Columns(i)->FieldName(), fieldName, 0, true, true))
            return treeList->Columns(i);
    return nullptr;
}

} // namespace vorn
