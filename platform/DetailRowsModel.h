// A flat list with room for detail: after each expanded master row of the
// source list comes one detail row, which a view spans over the whole width
// and fills with the master's detail rows. The expansion follows the master
// row through moves, sorts and refilters.
#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QSet>

#include <functional>
#include <vector>

namespace vorn {

class TDetailRowsModel : public QAbstractProxyModel {
    Q_OBJECT

public:
    explicit TDetailRowsModel(QObject *parent = nullptr);

    // The source is a flat list. The key role names a master row for as long
    // as it lives (its record id), so that an expansion outlives a reset of
    // the source (a refilter).
    void setSourceModel(QAbstractItemModel *source) override;
    void SetKeyRole(int role) { FKeyRole = role; }
    // Which source rows are masters; all of them by default.
    using TMasterTest = std::function<bool(const QModelIndex &source)>;
    void SetMasterTest(TMasterTest test) { FMasterTest = std::move(test); }

    bool IsMaster(const QModelIndex &source) const;
    bool IsExpanded(const QModelIndex &source) const;
    // Expanding inserts the detail row after the master's, collapsing removes it.
    void SetExpanded(const QModelIndex &source, bool expanded);
    void CollapseAll();
    bool IsDetail(const QModelIndex &index) const { return index.isValid() && index.internalId() == 1; }
    // The source row a detail row belongs to.
    QModelIndex MasterOf(const QModelIndex &detail) const;
    // The rows here that are detail rows, ascending.
    std::vector<int> DetailRows() const;
    // The detail row of an expanded master, else invalid.
    QModelIndex DetailOf(const QModelIndex &source) const;

    QModelIndex mapToSource(const QModelIndex &proxy) const override;
    QModelIndex mapFromSource(const QModelIndex &source) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith
                                                                | Qt::MatchWrap)) const override;

signals:
    // A detail row came (expanded, or its master came back after a reset).
    void DetailShown(const QModelIndex &detail);

private:
    // The row a source row takes here, and the row a new source row at that
    // place would take.
    int OuterRow(int sourceRow) const;
    int DetailsBefore(int sourceRow) const;
    // The source row of a row here: its own, or its master's for a detail row.
    int SourceRow(int row, bool &detail) const;
    void Rebuild();
    void RebuildFromKeys();
    QString KeyOf(const QModelIndex &source) const;
    void ConnectSource();

    int FKeyRole = Qt::UserRole + 1;
    TMasterTest FMasterTest;
    // The expanded masters: followed by Qt through moves and sorts, and
    // found again by key after a reset.
    std::vector<QPersistentModelIndex> FExpanded;
    QSet<QString> FExpandedKeys;
    // The source rows of the expanded masters, ascending; read between a
    // change's notice and its end as they were before.
    std::vector<int> FAfter;
    // A layout change: the items held here, by their source place.
    QModelIndexList FLayoutProxies;
    std::vector<std::pair<QPersistentModelIndex, bool>> FLayoutSources; // source, is the detail
    bool FMoveRefused = false;
    std::vector<QMetaObject::Connection> FConnections;
};

} // namespace vorn
