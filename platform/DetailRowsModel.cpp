/*
 * Shows a flat source list with one extra row after each expanded master, and translates row
 * numbers both ways. FExpanded follows the expanded masters by persistent index, FExpandedKeys
 * remembers them by key, and Rebuild derives from FExpanded the sorted row list FAfter, on which
 * all the row arithmetic rests. Source signals come in pairs: the first announces the change in
 * outer rows while FAfter still describes the old state, the second brings FAfter up to date and
 * closes the change. Recomputing FAfter outside such a pair would shift rows under the attached
 * views without notice.
 */
#include "DetailRowsModel.h"

#include <algorithm>

namespace vorn {

namespace {

// The internal id of a detail row's items; a source row's items carry 0.
constexpr quintptr DetailTag = 1;

} // namespace

TDetailRowsModel::TDetailRowsModel(QObject *parent) : QAbstractProxyModel(parent) {}

void TDetailRowsModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // The old source's signals are cut before the switch, since they would otherwise go on
    // changing the rows shown for the new one.
    for (const QMetaObject::Connection &connection : FConnections)
        disconnect(connection);
    FConnections.clear();
    QAbstractProxyModel::setSourceModel(source);
    FExpanded.clear();
    // The keys name records of the former source, so they go as well; only a reset of the same
    // source keeps them.
    FExpandedKeys.clear();
    FAfter.clear();
    ConnectSource();
    endResetModel();
}

void TDetailRowsModel::ConnectSource()
{
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    // Each connection is kept so that setSourceModel can undo it.
    auto on = [&](auto signal, auto slot) { FConnections.push_back(connect(source, signal, this, slot)); };
    on(&QAbstractItemModel::modelAboutToBeReset, [this] { beginResetModel(); });
    // A reset invalidates the persistent indexes, so the expanded masters are looked up again by
    // key before the views read the new rows.
    on(&QAbstractItemModel::modelReset, [this] {
        RebuildFromKeys();
        endResetModel();
    });
    // With FAfter = {1}, a source row inserted at 2 appears at outer row 3, because outer row 2 is
    // the detail row of master 1.
    on(&QAbstractItemModel::rowsAboutToBeInserted, [this](const QModelIndex &, int first, int last) {
        const int row = OuterRow(first);
        beginInsertRows({}, row, row + last - first);
    });
    on(&QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
        Rebuild();
        endInsertRows();
        // A master that left (a refilter) and came back is shown as it was.
        if (FExpandedKeys.isEmpty())
            return;
        // Reopening a master is an insertion of its own, so it waits until the one above is
        // closed. The key is taken out first and SetExpanded puts it back; a row that fails the
        // master test loses it.
        for (int row = first; row <= last; ++row) {
            const QModelIndex master = sourceModel()->index(row, 0);
            if (!IsExpanded(master) && FExpandedKeys.contains(KeyOf(master))) {
                FExpandedKeys.remove(KeyOf(master));
                SetExpanded(master, true);
            }
        }
    });
    // The detail row of the last removed master goes too. With FAfter = {1, 3}, removing source
    // rows 1 to 3 removes outer rows 1 to 5.
    on(&QAbstractItemModel::rowsAboutToBeRemoved, [this](const QModelIndex &, int first, int last) {
        const bool detail = std::binary_search(FAfter.begin(), FAfter.end(), last);
        beginRemoveRows({}, OuterRow(first), OuterRow(last) + (detail ? 1 : 0));
    });
    on(&QAbstractItemModel::rowsRemoved, [this] {
        Rebuild();
        endRemoveRows();
    });
    on(&QAbstractItemModel::rowsAboutToBeMoved,
       [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
           const bool detail = std::binary_search(FAfter.begin(), FAfter.end(), last);
           // beginMoveRows returns false for a move it can't express. A reset then stands in for
           // the move, and FMoveRefused tells the rowsMoved handler which closing call matches.
           FMoveRefused = !beginMoveRows({}, OuterRow(first), OuterRow(last) + (detail ? 1 : 0), {},
                                         OuterRow(destination));
           if (FMoveRefused)
               beginResetModel();
       });
    on(&QAbstractItemModel::rowsMoved, [this] {
        Rebuild();
        if (FMoveRefused)
            endResetModel();
        else
            endMoveRows();
    });
    on(&QAbstractItemModel::layoutAboutToBeChanged, [this] {
        // Listeners are told first, as they may create persistent indexes in answer, and these
        // must be in the list read next.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        FLayoutProxies = persistentIndexList();
        FLayoutSources.clear();
        for (const QModelIndex &proxy : std::as_const(FLayoutProxies)) {
            const bool detail = IsDetail(proxy);
            // A detail row has no source cell, so it is remembered by its master and a flag. The
            // source index is stored as a persistent one and follows its row through the sort.
            FLayoutSources.emplace_back(detail ? MasterOf(proxy) : mapToSource(proxy), detail);
        }
    });
    on(&QAbstractItemModel::layoutChanged, [this] {
        // FAfter must have the new order before DetailOf and mapFromSource compute rows from it.
        Rebuild();
        QModelIndexList moved;
        for (size_t i = 0; i < FLayoutSources.size(); ++i) {
            const auto &[source, detail] = FLayoutSources[i];
            // The column comes from the old index because a detail row is remembered by column 0
            // of its master.
            const int column = FLayoutProxies[int(i)].column();
            QModelIndex now = detail ? DetailOf(source) : mapFromSource(source);
            moved << (now.isValid() ? now.siblingAtColumn(column) : QModelIndex());
        }
        changePersistentIndexList(FLayoutProxies, moved);
        FLayoutProxies.clear();
        FLayoutSources.clear();
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    });
    on(&QAbstractItemModel::dataChanged,
       [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
           emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
       });
    // Columns are the same on both sides and pass unchanged, while row numbers differ as soon as a
    // master is expanded.
    on(&QAbstractItemModel::headerDataChanged, [this](Qt::Orientation orientation, int first, int last) {
        if (orientation == Qt::Horizontal)
            emit headerDataChanged(orientation, first, last);
    });
    on(&QAbstractItemModel::columnsAboutToBeInserted,
       [this](const QModelIndex &, int first, int last) { beginInsertColumns({}, first, last); });
    on(&QAbstractItemModel::columnsInserted, [this] { endInsertColumns(); });
    on(&QAbstractItemModel::columnsAboutToBeRemoved,
       [this](const QModelIndex &, int first, int last) { beginRemoveColumns({}, first, last); });
    on(&QAbstractItemModel::columnsRemoved, [this] { endRemoveColumns(); });
}

QString TDetailRowsModel::KeyOf(const QModelIndex &source) const
{
    // Column 0 holds the key, so an index in any column of a row gives the same one.
    return source.siblingAtColumn(0).data(FKeyRole).toString();
}

bool TDetailRowsModel::IsMaster(const QModelIndex &source) const
{
    return source.isValid() && source.model() == sourceModel() && (!FMasterTest || FMasterTest(source));
}

bool TDetailRowsModel::IsExpanded(const QModelIndex &source) const
{
    return source.isValid() && std::binary_search(FAfter.begin(), FAfter.end(), source.row());
}

void TDetailRowsModel::SetExpanded(const QModelIndex &source, bool expanded)
{
    if (!IsMaster(source) || IsExpanded(source) == expanded)
        return;
    // DetailsBefore leaves out the master's own detail row, so one formula serves both directions.
    // With source row 0 expanded, the detail row of source row 2 is outer row 4, whether it is
    // about to come or to go.
    const int row = OuterRow(source.row()) + 1;
    if (expanded) {
        beginInsertRows({}, row, row);
        FExpanded.emplace_back(source.siblingAtColumn(0));
        FExpandedKeys.insert(KeyOf(source));
        Rebuild();
        endInsertRows();
        // Sent after the insertion is closed, so that a listener finds the row in place.
        emit DetailShown(index(row, 0));
    } else {
        beginRemoveRows({}, row, row);
        std::erase_if(FExpanded,
                      [&](const QPersistentModelIndex &held) { return held.row() == source.row(); });
        FExpandedKeys.remove(KeyOf(source));
        Rebuild();
        endRemoveRows();
    }
}

void TDetailRowsModel::CollapseAll()
{
    // Keys may remain with nothing expanded, left by masters that have gone from the source; they
    // must be cleared too, or those masters would come back expanded.
    if (FExpanded.empty() && FExpandedKeys.isEmpty())
        return;
    beginResetModel();
    FExpanded.clear();
    FExpandedKeys.clear();
    FAfter.clear();
    endResetModel();
}

void TDetailRowsModel::Rebuild()
{
    // A master gone from the source leaves its key behind, so that it comes
    // back expanded.
    std::erase_if(FExpanded, [](const QPersistentModelIndex &held) { return !held.isValid(); });
    FAfter.clear();
    for (const QPersistentModelIndex &held : FExpanded)
        FAfter.push_back(held.row());
    // FExpanded is in the order of expanding, but the binary searches need ascending rows, and a
    // master held twice would count as two detail rows.
    std::sort(FAfter.begin(), FAfter.end());
    FAfter.erase(std::unique(FAfter.begin(), FAfter.end()), FAfter.end());
}

void TDetailRowsModel::RebuildFromKeys()
{
    FExpanded.clear();
    FAfter.clear();
    QAbstractItemModel *source = sourceModel();
    if (!source || FExpandedKeys.isEmpty())
        return;
    for (int row = 0; row < source->rowCount(); ++row) {
        const QModelIndex master = source->index(row, 0);
        // The master test is asked again, since the row may answer differently after the reset.
        // Keys that match no row stay for a later return.
        if (IsMaster(master) && FExpandedKeys.contains(KeyOf(master)))
            FExpanded.emplace_back(master);
    }
    Rebuild();
}

int TDetailRowsModel::DetailsBefore(int sourceRow) const
{
    // Counts the masters strictly above the row: with FAfter = {1, 4}, row 4 gives 1 and row 5
    // gives 2.
    return int(std::lower_bound(FAfter.begin(), FAfter.end(), sourceRow) - FAfter.begin());
}

int TDetailRowsModel::OuterRow(int sourceRow) const
{
    return sourceRow + DetailsBefore(sourceRow);
}

QModelIndex TDetailRowsModel::MasterOf(const QModelIndex &detail) const
{
    if (!IsDetail(detail) || detail.model() != this)
        return {};
    bool isDetail = false;
    const int row = SourceRow(detail.row(), isDetail);
    return sourceModel()->index(row, 0);
}

std::vector<int> TDetailRowsModel::DetailRows() const
{
    std::vector<int> rows;
    // Each earlier detail row pushes the later ones down by one: FAfter = {1, 4} gives outer rows
    // 2 and 6.
    for (size_t i = 0; i < FAfter.size(); ++i)
        rows.push_back(FAfter[i] + int(i) + 1);
    return rows;
}

QModelIndex TDetailRowsModel::DetailOf(const QModelIndex &source) const
{
    if (!IsExpanded(source))
        return {};
    return index(OuterRow(source.row()) + 1, 0);
}

QModelIndex TDetailRowsModel::mapToSource(const QModelIndex &proxy) const
{
    // Detail rows map to an invalid index, so callers must test for them before using the result.
    if (!proxy.isValid() || proxy.model() != this || IsDetail(proxy) || !sourceModel())
        return {};
    bool detail = false;
    const int row = SourceRow(proxy.row(), detail);
    return sourceModel()->index(row, proxy.column());
}

QModelIndex TDetailRowsModel::mapFromSource(const QModelIndex &source) const
{
    if (!source.isValid() || source.model() != sourceModel())
        return {};
    // The id 0 marks an ordinary row; IsDetail reads only this id and not the position.
    return createIndex(OuterRow(source.row()), source.column(), quintptr(0));
}

QModelIndex TDetailRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    bool detail = false;
    SourceRow(row, detail);
    return createIndex(row, column, detail ? DetailTag : quintptr(0));
}

int TDetailRowsModel::SourceRow(int row, bool &detail) const
{
    // The detail rows stand at FAfter[i] + i + 1.
    size_t low = 0, high = FAfter.size();
    // Finds the first detail row at or below the given row; low is then the number of detail rows
    // above it. With FAfter = {1, 4} the detail rows are 2 and 6: row 5 gives low = 1 and source
    // row 4, row 6 is the detail of source row 4, and row 7 gives source row 5.
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (FAfter[middle] + int(middle) + 1 < row)
            low = middle + 1;
        else
            high = middle;
    }
    detail = low < FAfter.size() && FAfter[low] + int(low) + 1 == row;
    return detail ? FAfter[low] : row - int(low);
}

QModelIndex TDetailRowsModel::parent(const QModelIndex &) const
{
    return {};
}

int TDetailRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    // During a change the source count and FAfter may be out of step; they agree again once
    // Rebuild has run.
    return sourceModel()->rowCount() + int(FAfter.size());
}

int TDetailRowsModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount();
}

bool TDetailRowsModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QVariant TDetailRowsModel::data(const QModelIndex &index, int role) const
{
    if (IsDetail(index))
        return {};
    return QAbstractProxyModel::data(index, role);
}

Qt::ItemFlags TDetailRowsModel::flags(const QModelIndex &index) const
{
    // A detail row is no record: the cursor passes over it, and its table
    // takes the clicks.
    if (IsDetail(index))
        return Qt::ItemNeverHasChildren;
    return QAbstractProxyModel::flags(index);
}

QModelIndex TDetailRowsModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

QModelIndexList TDetailRowsModel::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                        Qt::MatchFlags flags) const
{
    // The source knows which of its rows a search may stop on.
    if (!sourceModel())
        return {};
    QModelIndex from = mapToSource(start);
    if (!from.isValid() && start.isValid()) // a detail row: go on after it
        from = sourceModel()->index(MasterOf(start).row() + 1, start.column());
    // An invalid start, or a detail row after the last master, begins at the top; an invalid index
    // has column -1, which is raised to 0.
    if (!from.isValid())
        from = sourceModel()->index(0, std::max(start.column(), 0));
    QModelIndexList found;
    for (const QModelIndex &hit : sourceModel()->match(from, role, value, hits, flags))
        found << mapFromSource(hit);
    return found;
}

} // namespace vorn
