#include "TreeList.h"

#include "DataSetModel.h"
#include "TextUtils.h"

#include <QHeaderView>
#include <QIdentityProxyModel>

namespace vorn {

// Shows the tree list's captions over the fields' own labels.
class TTreeListModel : public QIdentityProxyModel {
public:
    TTreeListModel(TcxDBTreeList *treeList, TDataSetModel *source)
        : QIdentityProxyModel(treeList), FTreeList(treeList)
    {
        setSourceModel(source);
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
        return QIdentityProxyModel::headerData(section, orientation, role);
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

TcxDBTreeList::TcxDBTreeList(TComponent *owner)
    : TControl(this, owner), FModel(new TDataSetModel(nullptr, this))
{
    setModel(new TTreeListModel(this, FModel));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    WatchWidget(viewport());
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { Changed(); });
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
