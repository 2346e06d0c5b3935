// A Qt item model over an in-memory data set, flat or as a tree, so that
// QTableView and QTreeView show the rows where they are, without a copy.
#pragma once

#include "MemData.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include <vector>

namespace vorn {

// Columns are the data set's fields in field order (hidden fields included:
// a view hides the columns of invisible fields). Rows follow the data set's
// rows, the record being inserted included. The model keeps only row and
// column counts of its own, updated from the data set's events, so that
// while the data set's controls are disabled the views see a consistent,
// if stale, model until the data set tells them that everything changed.
class TDataSetModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum TRole { RecIdRole = Qt::UserRole + 1 };

    explicit TDataSetModel(TdxMemData *dataSet = nullptr, QObject *parent = nullptr);

    TdxMemData *DataSet() const { return FDataSet; }
    void SetDataSet(TdxMemData *dataSet);
    // Tree: a row is a child of the row whose keyField has the text of its
    // parentField; rows without such a parent (or in a cycle) are roots.
    void SetTree(const QString &keyField, const QString &parentField);
    void SetFlat() { SetTree({}, {}); }
    bool IsTree() const { return !FKeyField.isEmpty(); }

    // The data set's row of an index, -1 for none; and back.
    int RowOf(const QModelIndex &index) const;
    QModelIndex IndexOfRow(int row, int column = 0) const;
    TField *FieldOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Moves the data set to the row, puts it into edit mode and sets the
    // field; posting is left to the data set's rules (moving on posts).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The data set's current row moved (a data set row, -1 for none).
    void CurrentRowChanged(int row);

private:
    struct TNode {
        int Row;
        int Parent = -1;  // node
        int Position = 0; // among the parent's children
        std::vector<int> Children;
        QString Key, ParentKey;
    };

    void OnDataEvent(TDataEvent event, int info);
    void Reset();
    void BuildTree();
    QString KeyText(int row, const QString &fieldName) const;

    QPointer<TdxMemData> FDataSet;
    QMetaObject::Connection FConnection;
    QString FKeyField, FParentField;
    int FRowCount = 0;
    int FColumnCount = 0;
    // A row the data set inserted (+1) or removed (-1) while the model still
    // announces the change.
    int FPendingRow = -1;
    int FPendingDelta = 0;
    std::vector<TNode> FNodes;
    std::vector<int> FRoots;
    std::vector<int> FNodeOfRow;
};

// How a view orders two values of a field: a null one first, the others as
// QVariant compares them (numbers as numbers). Less than 0, 0 or more than 0.
int CompareFieldValues(const QVariant &a, const QVariant &b);

// What a view does to the data set for the person. The data set may refuse
// (a failed post keeps it on its record); a view cannot take an exception,
// so the refusal is logged under the view's name and answers false.
bool MoveDataSetTo(TdxMemData &dataSet, int row, const QString &viewName);
// Moves to the row, puts it into edit mode and sets the field; posting is
// left to the data set's rules (moving on posts).
bool SetDataSetValue(TdxMemData &dataSet, int row, TField &field, const QVariant &value,
                     const QString &viewName);

} // namespace vorn
