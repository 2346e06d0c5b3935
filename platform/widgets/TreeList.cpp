#include "TreeList.h"

#include "DataSetModel.h"
#include "TextUtils.h"

#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace vorn {

// The tree list's columns as the model's columns.
class TTreeListColumns final : public TModelColumns {
public:
    explicit TTreeListColumns(const TcxDBTreeList *treeList) : FTreeList(treeList) {}
    int Count(const TdxMemData *) const override { return FTreeList->ColumnCount(); }
    TField *Field(const TdxMemData &dataSet, int column) const override
    {
        return column < FTreeList->ColumnCount() ? FTreeList->Columns(column)->Field(&dataSet) : nullptr;
    }
    QVariant Header(const TdxMemData *dataSet, int column, int role) const override
    {
        if (role == Qt::DisplayRole && column < FTreeList->ColumnCount()
            && !FTreeList->Columns(column)->Caption().isEmpty())
            return FTreeList->Columns(column)->Caption();
        return TModelColumns::Header(dataSet, column, role);
    }

private:
    const TcxDBTreeList *FTreeList;
};

void TcxDBTreeListColumn::SetCaption(const QString &caption)
{
    FCaption = caption;
    FTreeList->Changed();
}

void TcxDBTreeListColumn::SetFieldName(const QString &name)
{
    FField = TFieldRef(name);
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

int TcxDBTreeListColumn::Index() const
{
    for (int i = 0; i < FTreeList->ColumnCount(); ++i)
        if (FTreeList->Columns(i) == this)
            return i;
    return -1;
}

TcxDBTreeList::TcxDBTreeList(TComponent *owner)
    : TControl(this, owner), FColumnSource(std::make_unique<TTreeListColumns>(this)),
      FModel(new TDataSetModel(nullptr, this))
{
    FModel->SetColumns(FColumnSource.get());
    setModel(FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    WatchWidget(viewport());
    // A reset collapses every node: those the person had open open again.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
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
    return current.isValid() ? FModel->RowOf(current) : -1;
}

std::vector<int> TcxDBTreeList::SelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        if (const int row = FModel->RowOf(index); row >= 0)
            rows.push_back(row);
    return rows;
}

void TcxDBTreeList::ExpandRow(int row)
{
    // Expanding a node may load rows and lay the tree out again, which
    // leaves the indexes taken before it dangling: each node of the chain is
    // found again by its row.
    std::vector<int> chain;
    for (QModelIndex node = IndexOfRow(row); node.isValid(); node = node.parent())
        chain.push_back(FModel->RowOf(node));
    for (const int each : chain)
        if (const QModelIndex node = IndexOfRow(each); node.isValid())
            expand(node);
}

QModelIndex TcxDBTreeList::IndexOfRow(int row) const
{
    return FModel->IndexOfRow(row, 0);
}

QString TcxDBTreeList::NodeKey(const QModelIndex &index) const
{
    TdxMemData *dataSet = FModel->DataSet();
    const TField *key = dataSet && !FKeyField.isEmpty() ? dataSet->FindField(FKeyField) : nullptr;
    const int row = FModel->RowOf(index);
    return key && row >= 0 && row < dataSet->RowCount() ? dataSet->RowText(row, *key) : QString();
}

void TcxDBTreeList::RestoreExpanded(const QModelIndex &parent)
{
    if (FExpandedKeys.isEmpty())
        return;
    for (int i = 0; i < FModel->rowCount(parent); ++i) {
        const QModelIndex child = FModel->index(i, 0, parent);
        if (!FModel->hasChildren(child))
            continue;
        if (FExpandedKeys.contains(NodeKey(child)))
            expand(child);
        RestoreExpanded(child);
    }
}

namespace {

// The column given if the tree shows it, else the first one it shows.
int ShownColumn(const QTreeView &tree, int column)
{
    const QHeaderView *header = tree.header();
    if (column >= 0 && column < header->count() && !tree.isColumnHidden(column))
        return column;
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); !tree.isColumnHidden(logical))
            return logical;
    return std::max(column, 0);
}

} // namespace

void TcxDBTreeList::SyncFocusedNode()
{
    TdxMemData *dataSet = FModel->DataSet();
    if (FSyncing || !dataSet || !dataSet->Active())
        return;
    QModelIndex index = IndexOfRow(dataSet->CurrentRow());
    FSyncing = true;
    if (index.isValid()) {
        // The focused cell keeps its column, one shown: the keys' moves
        // choose the node at the centre of the current cell, which a hidden
        // column (a key column first, as tables have) does not have, and
        // kept the first node chosen while the current one went on.
        index = index.siblingAtColumn(
            ShownColumn(*this, currentIndex().isValid() ? currentIndex().column() : index.column()));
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
    const int row = FModel->RowOf(current);
    if (row < 0 || row == dataSet->CurrentRow())
        return;
    // A data set that refuses to leave its record gets the focus back.
    FSyncing = true;
    MoveDataSetTo(*dataSet, row, QStringLiteral("TcxDBTreeList"));
    FSyncing = false;
    SyncFocusedNode();
}

void TcxDBTreeList::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // A tree without nodes has no current node to mark: the keys that reach
    // it are shown by a focus frame, as an empty grid's are.
    if (!hasFocus() || FModel->rowCount() > 0)
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = viewport()->rect().adjusted(2, 2, -2, -2);
    focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

TcxDBTreeListColumn *TcxDBTreeList::CreateColumn()
{
    FColumns.push_back(std::unique_ptr<TcxDBTreeListColumn>(new TcxDBTreeListColumn(this)));
    Changed();
    return FColumns.back().get();
}

void TcxDBTreeList::ApplyBestFit(TcxDBTreeListColumn *only)
{
    for (int i = 0; i < ColumnCount(); ++i) {
        TcxDBTreeListColumn *column = Columns(i);
        if ((only && column != only) || !column->Visible())
            continue;
        const int caption = header()->isHidden() ? 0 : header()->sectionSizeHint(i);
        column->FWidth = std::max(caption, ContentWidth(i));
    }
    Changed();
}

std::vector<std::pair<int, int>> TcxDBTreeList::RowsInTreeOrder() const
{
    std::vector<std::pair<int, int>> rows;
    std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), -1}};
    while (!pending.empty()) {
        const auto [parent, level] = pending.back();
        pending.pop_back();
        if (parent.isValid())
            if (const int row = FModel->RowOf(parent); row >= 0)
                rows.emplace_back(row, level);
        for (int row = FModel->rowCount(parent) - 1; row >= 0; --row)
            pending.emplace_back(FModel->index(row, 0, parent), level + 1);
    }
    return rows;
}

int TcxDBTreeList::ContentWidth(int column) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The tree's lines and buttons go into the first column shown, unless
    // the tree was given a column of its own.
    const int treeColumn = treePosition() >= 0 ? treePosition() : header()->logicalIndex(0);
    const int step = indentation();
    int widest = 0;
    int measured = 0;
    // Depth first, each node before its children, as the nodes show when
    // all are open.
    std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), -1}};
    while (!pending.empty() && measured < BestFitRows) {
        const auto [parent, level] = pending.back();
        pending.pop_back();
        if (parent.isValid()) {
            const QModelIndex cell = parent.siblingAtColumn(column);
            int width = itemDelegateForIndex(cell)->sizeHint(option, cell).width();
            if (column == treeColumn)
                width += step * (level + (rootIsDecorated() ? 1 : 0));
            widest = std::max(widest, width);
            ++measured;
        }
        for (int row = FModel->rowCount(parent) - 1; row >= 0; --row)
            pending.emplace_back(FModel->index(row, 0, parent), level + 1);
    }
    return widest;
}

void TcxDBTreeList::Changed()
{
    FModel->ColumnsChanged();
    // Siblings follow the first column that has a sort order.
    std::vector<TDataController::TSortField> sort;
    for (const auto &column : FColumns)
        if (column->SortOrder() != soNone) {
            sort.push_back({column->FieldName(), column->SortOrder() == soDescending});
            break;
        }
    const auto &current = FModel->Controller().SortFields();
    if (sort.size() != current.size()
        || (!sort.empty()
            && (sort[0].FieldName != current[0].FieldName || sort[0].Descending != current[0].Descending)))
        FModel->Controller().SetSortFields(sort);
    QHeaderView *head = header();
    for (int i = 0; i < ColumnCount(); ++i) {
        setColumnHidden(i, !FColumns[size_t(i)]->Visible());
        head->resizeSection(i, FColumns[size_t(i)]->Width());
    }
    // The tree's lines and buttons go into a column shown: in a hidden one
    // (a key column first, as tables have) no node could be opened.
    if (const int treeColumn = treePosition() >= 0 ? treePosition() : head->logicalIndex(0);
        treeColumn >= 0 && isColumnHidden(treeColumn))
        for (int visual = 0; visual < head->count(); ++visual)
            if (const int logical = head->logicalIndex(visual); !isColumnHidden(logical)) {
                setTreePosition(logical);
                break;
            }
    if (const QModelIndex current = currentIndex(); current.isValid() && isColumnHidden(current.column()))
        selectionModel()->setCurrentIndex(current.siblingAtColumn(ShownColumn(*this, current.column())),
                                          QItemSelectionModel::NoUpdate);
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
