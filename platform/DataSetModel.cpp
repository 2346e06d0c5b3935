#include "DataSetModel.h"

#include "Log.h"

namespace vorn {

TDataSetModel::TDataSetModel(TdxMemData *dataSet, QObject *parent) : QAbstractItemModel(parent)
{
    SetDataSet(dataSet);
}

void TDataSetModel::SetDataSet(TdxMemData *dataSet)
{
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TdxMemData::DataEvent, this, &TDataSetModel::OnDataEvent);
        connect(dataSet, &QObject::destroyed, this, [this] {
            beginResetModel();
            FRowCount = FColumnCount = 0;
            FNodes.clear();
            FRoots.clear();
            FNodeOfRow.clear();
            endResetModel();
        });
    }
    Reset();
}

void TDataSetModel::SetTree(const QString &keyField, const QString &parentField)
{
    FKeyField = parentField.isEmpty() ? QString() : keyField;
    FParentField = keyField.isEmpty() ? QString() : parentField;
    Reset();
}

void TDataSetModel::Reset()
{
    beginResetModel();
    FRowCount = FDataSet ? FDataSet->RowCount() : 0;
    FColumnCount = FDataSet ? FDataSet->FieldCount() : 0;
    FNodes.clear();
    FRoots.clear();
    FNodeOfRow.clear();
    if (IsTree())
        BuildTree();
    endResetModel();
}

QString TDataSetModel::KeyText(int row, const QString &fieldName) const
{
    const TField *field = FDataSet ? FDataSet->FindField(fieldName) : nullptr;
    return field ? FDataSet->RowText(row, *field) : QString();
}

void TDataSetModel::BuildTree()
{
    const int n = FRowCount;
    FNodes.resize(n);
    FNodeOfRow.resize(n);
    QHash<QString, int> byKey;
    for (int row = 0; row < n; ++row) {
        TNode &node = FNodes[row];
        node.Row = row;
        node.Key = KeyText(row, FKeyField);
        node.ParentKey = KeyText(row, FParentField);
        FNodeOfRow[row] = row;
        if (!node.Key.isEmpty() && !byKey.contains(node.Key))
            byKey.insert(node.Key, row);
    }
    for (TNode &node : FNodes) {
        const int parent = node.ParentKey.isEmpty() ? -1 : byKey.value(node.ParentKey, -1);
        node.Parent = parent == node.Row ? -1 : parent;
    }
    // A cycle of parents is broken where the walk meets it again.
    std::vector<char> state(n, 0);
    std::vector<int> path;
    for (int i = 0; i < n; ++i) {
        path.clear();
        int j = i;
        while (j >= 0 && state[j] == 0) {
            state[j] = 1;
            path.push_back(j);
            j = FNodes[j].Parent;
        }
        if (j >= 0 && state[j] == 1)
            FNodes[j].Parent = -1;
        for (const int p : path)
            state[p] = 2;
    }
    for (TNode &node : FNodes) {
        std::vector<int> &list = node.Parent < 0 ? FRoots : FNodes[node.Parent].Children;
        node.Position = static_cast<int>(list.size());
        list.push_back(node.Row);
    }
}

void TDataSetModel::OnDataEvent(TDataEvent event, int info)
{
    if (!FDataSet)
        return;
    switch (event) {
    case deRowInserted:
        if (IsTree() || info < 0 || info > FRowCount)
            return Reset();
        // The data set has changed already; until the count moves on, the
        // model shows the rows as they were.
        FPendingRow = info;
        FPendingDelta = 1;
        beginInsertRows({}, info, info);
        ++FRowCount;
        FPendingDelta = 0;
        endInsertRows();
        return;
    case deRowDeleted:
        if (IsTree() || info < 0 || info >= FRowCount)
            return Reset();
        FPendingRow = info;
        FPendingDelta = -1;
        beginRemoveRows({}, info, info);
        --FRowCount;
        FPendingDelta = 0;
        endRemoveRows();
        return;
    case deRecordChange:
        if (info < 0 || info >= FRowCount)
            return;
        if (IsTree()) {
            const TNode &node = FNodes[FNodeOfRow[info]];
            if (node.Key != KeyText(info, FKeyField) || node.ParentKey != KeyText(info, FParentField))
                return Reset();
        }
        emit dataChanged(IndexOfRow(info, 0), IndexOfRow(info, FColumnCount - 1));
        return;
    case deFieldChange: {
        const int row = FDataSet->CurrentRow();
        if (row >= 0 && row < FRowCount && info < FColumnCount)
            emit dataChanged(IndexOfRow(row, info), IndexOfRow(row, info));
        return;
    }
    case deLayoutChange:
        if (FDataSet->FieldCount() != FColumnCount)
            return Reset();
        if (FColumnCount > 0)
            emit headerDataChanged(Qt::Horizontal, 0, FColumnCount - 1);
        return;
    case deDataSetScroll:
        emit CurrentRowChanged(FDataSet->CurrentRow());
        return;
    case deUpdateState:
        return;
    case deDataSetChange:
        Reset();
        emit CurrentRowChanged(FDataSet->CurrentRow());
        return;
    }
}

int TDataSetModel::RowOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    if (IsTree())
        return FNodes[index.internalId()].Row;
    const int row = index.row();
    if (FPendingDelta > 0 && row >= FPendingRow)
        return row + 1;
    if (FPendingDelta < 0 && row >= FPendingRow)
        return row == FPendingRow ? -1 : row - 1;
    return row;
}

QModelIndex TDataSetModel::IndexOfRow(int row, int column) const
{
    if (row < 0 || row >= FRowCount || column < 0 || column >= FColumnCount)
        return {};
    if (!IsTree())
        return createIndex(row, column);
    const int node = FNodeOfRow[row];
    return createIndex(FNodes[node].Position, column, quintptr(node));
}

TField *TDataSetModel::FieldOf(const QModelIndex &index) const
{
    if (!FDataSet || !index.isValid() || index.column() >= FDataSet->FieldCount())
        return nullptr;
    return &FDataSet->Fields(index.column());
}

QModelIndex TDataSetModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= FColumnCount)
        return {};
    if (!IsTree()) {
        if (parent.isValid() || row >= FRowCount)
            return {};
        return createIndex(row, column);
    }
    if (parent.isValid() && parent.column() != 0)
        return {};
    const std::vector<int> &list = parent.isValid() ? FNodes[parent.internalId()].Children : FRoots;
    if (row >= static_cast<int>(list.size()))
        return {};
    return createIndex(row, column, quintptr(list[row]));
}

QModelIndex TDataSetModel::parent(const QModelIndex &child) const
{
    if (!IsTree() || !child.isValid())
        return {};
    const int parent = FNodes[child.internalId()].Parent;
    if (parent < 0)
        return {};
    return createIndex(FNodes[parent].Position, 0, quintptr(parent));
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (!IsTree())
        return parent.isValid() ? 0 : FRowCount;
    if (!parent.isValid())
        return static_cast<int>(FRoots.size());
    return parent.column() == 0 ? static_cast<int>(FNodes[parent.internalId()].Children.size()) : 0;
}

int TDataSetModel::columnCount(const QModelIndex &) const
{
    return FColumnCount;
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    const int row = RowOf(index);
    const TField *field = FieldOf(index);
    // Between a change and its notice (controls disabled) rows may be gone.
    if (row < 0 || !field || row >= FDataSet->RowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant value = FDataSet->RowValue(row, *field);
        if (value.typeId() == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        return FDataSet->RowText(row, *field);
    }
    case Qt::EditRole:
        return FDataSet->RowValue(row, *field);
    case Qt::TextAlignmentRole:
        if (field->IsNumeric())
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case RecIdRole:
        return FDataSet->RowRecId(row);
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!FDataSet || section < 0 || section >= FDataSet->FieldCount())
        return {};
    return FDataSet->Fields(section).DisplayLabel();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    const TField *field = FieldOf(index);
    if (!field)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!IsTree() || FNodes[index.internalId()].Children.empty())
        flags |= Qt::ItemNeverHasChildren;
    if (!field->ReadOnly() && field != FDataSet->RecIdField() && FDataSet->Active())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = RowOf(index);
    TField *field = FieldOf(index);
    if (role != Qt::EditRole || row < 0 || !field || !FDataSet->Active())
        return false;
    return SetDataSetValue(*FDataSet, row, *field, value, QStringLiteral("TDataSetModel::setData"));
}

namespace {

template <class Action> bool RunForView(const QString &viewName, Action action)
{
    try {
        action();
        return true;
    } catch (const EDatabaseError &error) {
        WriteLog(viewName, error.Message(), llError);
    } catch (const EAbort &) {
    }
    return false;
}

} // namespace

int CompareFieldValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    const QPartialOrdering compared = QVariant::compare(a, b);
    return compared == QPartialOrdering::Less ? -1 : compared == QPartialOrdering::Greater ? 1 : 0;
}

bool MoveDataSetTo(TdxMemData &dataSet, int row, const QString &viewName)
{
    return RunForView(viewName, [&] { dataSet.SetCurrentRow(row); });
}

bool SetDataSetValue(TdxMemData &dataSet, int row, TField &field, const QVariant &value,
                     const QString &viewName)
{
    return RunForView(viewName, [&] {
        dataSet.SetCurrentRow(row);
        if (dataSet.State() == dsBrowse)
            dataSet.Edit();
        field.SetValue(value);
    });
}

} // namespace vorn
