/*
 * Shows the rows of a data set to Qt views in one of four shapes: a plain list, a tree linked by
 * key and parent fields, nested groups, or groups laid out in one flat list. FController decides
 * order and grouping, and its paired signals drive everything: an announcing signal leads to a
 * begin call, the matching one to the end call. The tree's nodes and the flat list's layout are
 * caches of the controller's state, so they change only between those calls. Index functions read
 * the caches and the controller, and edits go back to the data set inside RunBarrier.
 */
#include "DataSetModel.h"

#include "DisplayFormat.h"
#include "EventBarrier.h"

#include "Log.h"
#include "UiPort.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace vorn {

// A row of the tree. FNodes owns the nodes, one slot per data set row, while Parent, Children,
// FRoots and FByKey hold plain pointers. A node has to leave all of these before its slot is
// reset. Model indexes carry the node's address, so a node stays at one address as long as it
// lives, even when its slot moves.
struct TDataSetModel::TNode {
    int Row = -1; // data set row
    TNode *Parent = nullptr;
    // Doubles as the row number of the node's index, so each change to a sibling list needs a
    // Renumber before the end call.
    int Position = 0; // among the parent's children (or the roots)
    std::vector<TNode *> Children;
    // Texts as last read from the data set; TreeRowChanged compares them with the current ones to
    // see whether the key has changed.
    QString Key, ParentKey;
};

namespace {

// The data set's own fields, in field order.
class TFieldColumns final : public TModelColumns {
public:
    int Count(const TdxMemData *dataSet) const override { return dataSet ? dataSet->FieldCount() : 0; }
    TField *Field(const TdxMemData &dataSet, int column) const override
    {
        return column >= 0 && column < dataSet.FieldCount() ? &dataSet.Fields(column) : nullptr;
    }
};

const TFieldColumns &FieldColumns()
{
    // One instance serves every model that has no columns of its own; it holds no state, so
    // sharing it is harmless.
    static const TFieldColumns columns;
    return columns;
}

} // namespace

QVariant TModelColumns::Header(const TdxMemData *dataSet, int column, int role) const
{
    if (role != Qt::DisplayRole || !dataSet)
        return {};
    const TField *field = Field(*dataSet, column);
    return field ? field->DisplayLabel() : QVariant();
}

// An invalid value means the columns have no answer of their own, and TDataSetModel::data then
// reads the field.
QVariant TModelColumns::Data(const TdxMemData &, int, int, int) const
{
    return {};
}

Qt::ItemFlags TModelColumns::Flags(const TdxMemData &, int, Qt::ItemFlags flags) const
{
    return flags;
}

TDataSetModel::TDataSetModel(TdxMemData *dataSet, QObject *parent) : QAbstractItemModel(parent)
{
    // Connected before the data set is attached, so that signals sent during the attaching already
    // find their handlers.
    Connect();
    SetDataSet(dataSet);
}

// Defined here, where TNode is a complete type, because destroying the nodes in FNodes needs it.
TDataSetModel::~TDataSetModel() = default;

// The handlers by position serve the plain list alone: a tree makes its own begin and end calls in
// the Tree methods, and groups follow the signals of ConnectGroups. A second begin call for the
// same change would upset the views, hence the tests for both in each handler.
void TDataSetModel::Connect()
{
    TDataController *c = &FController;
    connect(c, &TDataController::AboutToReset, this, [this] { beginResetModel(); });
    connect(c, &TDataController::Reset, this, [this] {
        FColumnCount = (FColumns ? FColumns : &FieldColumns())->Count(DataSet());
        // FGrouped is taken over only here, inside the reset, so the shape that views know does
        // not change under their indexes between resets.
        FGrouped = FController.Grouped();
        if (IsTree())
            BuildTree();
        BuildFlat();
        endResetModel();
    });
    connect(c, &TDataController::AboutToInsertRow, this, [this](int position) {
        if (!IsTree() && !FGrouped)
            beginInsertRows({}, position, position);
    });
    // The tree waits until the row is in, as TreeRowShown does both the begin and the end call and
    // asks the controller where the row sorts.
    connect(c, &TDataController::RowInserted, this, [this](int position) {
        if (IsTree())
            TreeRowShown(FController.DataRow(position));
        else if (!FGrouped)
            endInsertRows();
    });
    // The tree acts before the removal, while DataRow(position) still names the row that goes.
    connect(c, &TDataController::AboutToRemoveRow, this, [this](int position) {
        if (IsTree())
            TreeRowHidden(FController.DataRow(position));
        else if (!FGrouped)
            beginRemoveRows({}, position, position);
    });
    connect(c, &TDataController::RowRemoved, this, [this] {
        if (!IsTree() && !FGrouped)
            endRemoveRows();
    });
    connect(c, &TDataController::AboutToMoveRow, this, [this](int from, int to) {
        // Qt counts the destination before the row is taken out. Moving row 2 to 5 therefore
        // passes 6, while moving row 5 to 2 passes 2.
        if (!IsTree() && !FGrouped)
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    });
    connect(c, &TDataController::RowMoved, this, [this] {
        if (!IsTree() && !FGrouped)
            endMoveRows();
    });
    connect(c, &TDataController::AboutToReorder, this, [this] { Reorder(true); });
    connect(c, &TDataController::Reordered, this, [this] { Reorder(false); });
    // Only tree nodes store data set row numbers; the other shapes ask the controller each time
    // and need no shifting.
    connect(c, &TDataController::DataRowsShifted, this, [this](int row, int delta) {
        if (IsTree())
            TreeShift(row, delta);
    });
    // A negative fieldIndex stands for the whole row. In a tree that may mean new keys and another
    // parent, so TreeRowChanged takes over; otherwise the cells concerned are repainted in place.
    connect(c, &TDataController::RowChanged, this, [this](int position, int fieldIndex) {
        const int row = FController.DataRow(position);
        if (IsTree() && fieldIndex < 0)
            return TreeRowChanged(row);
        const QModelIndex first = IndexOfRow(row, 0);
        if (!first.isValid() || FColumnCount == 0)
            return;
        if (fieldIndex < 0 || !DataSet()) {
            emit dataChanged(first, first.siblingAtColumn(FColumnCount - 1));
            return;
        }
        // Only the cells of the field that changed.
        const TModelColumns &columns = FColumns ? *FColumns : FieldColumns();
        // The loop does not stop at the first match, since several columns may show the same
        // field; each gets its own notice.
        for (int column = 0; column < FColumnCount; ++column)
            if (const TField *field = columns.Field(*DataSet(), column);
                field && field->Index() == fieldIndex)
                emit dataChanged(first.siblingAtColumn(column), first.siblingAtColumn(column));
    });
    connect(c, &TDataController::AllRowsChanged, this, [this] {
        if (IsTree()) {
            // Keys may have moved rows between parents.
            beginResetModel();
            BuildTree();
            endResetModel();
            return;
        }
        if (rowCount() > 0 && FColumnCount > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, FColumnCount - 1));
    });
    connect(c, &TDataController::FieldsChanged, this, [this] { ColumnsChanged(); });
    connect(c, &TDataController::FocusChanged, this,
            [this](int position) { emit CurrentRowChanged(FController.DataRow(position)); });
    ConnectGroups();
}

// ---- the groups ----
//
// A row's item carries its group with the lowest bit set, a group's item the
// group itself: both live as long as the items do, and a row's parent is
// found without a search.

namespace {

// Needs groups aligned to at least four bytes, so that the two lowest bits of their address are
// free. A group at 0x1000 gives 0x1000 for its heading, 0x1001 for its rows and 0x1002 for its
// footer.
quintptr RowTag(const TDataGroup *group)
{
    return quintptr(group) | 1u;
}

// A flat list's group footer carries its group with the second bit set.
quintptr FooterTag(const TDataGroup *group)
{
    return quintptr(group) | 2u;
}

// Clears both tag bits, so it works for headings, rows and footers alike. Only valid on an index
// of a grouped model: in a tree the same id is a node's address.
const TDataGroup *TaggedGroup(const QModelIndex &index)
{
    return reinterpret_cast<const TDataGroup *>(index.internalId() & ~quintptr(3));
}

bool IsRowItem(const QModelIndex &index)
{
    return (index.internalId() & 3u) == 1u;
}

bool IsFooterItem(const QModelIndex &index)
{
    return (index.internalId() & 3u) == 2u;
}

// A count is a whole number; other sums read as the field's values do.
QString FormatSummary(const TField &field, TSummaryKind kind, double value)
{
    // The first rule that fits wins: a count ignores the field's display format, then the format
    // applies, then integer fields drop the fraction, and the rest get two decimals.
    if (kind == skCount)
        return QString::number(qint64(value));
    if (!field.DisplayFormat().isEmpty())
        return FormatFloat(field.DisplayFormat(), value);
    return field.DataType() == ftInteger || field.DataType() == ftSmallint || field.DataType() == ftLargeint
               ? QString::number(qint64(value))
               : FormatFloat(QStringLiteral("0.00"), value);
}

} // namespace

// Flat rows are worked out in the announcing handlers, while FFlat still describes the list the
// views see. FlatBegin records what was announced and FlatEnd closes it, so a handler that
// announces nothing leaves FlatEnd with nothing to do. Nested groups pass the indexes straight to
// Qt.
void TDataSetModel::ConnectGroups()
{
    TDataController *c = &FController;
    // The grouped items follow the group notices only; a flat list or a tree
    // hears none.
    connect(c, &TDataController::AboutToInsertGroup, this, [this](const TDataGroup *parent, int index) {
        if (FlatGroups()) {
            // A new group holds nothing yet: its heading (and footer) alone come.
            if (!parent || FlatShowsInside(parent)) {
                const int row = FlatInsertRow(parent, index);
                // With ffAlways, a group coming at row 7 announces rows 7 to 8: its heading and
                // its footer.
                FlatBegin(true, row, row + (FFlatFooters != ffNone ? 1 : 0));
            }
        } else if (FGrouped) {
            // A null parent gives an invalid index, which is Qt's way to name the top level.
            beginInsertRows(IndexOfGroup(parent), index, index);
        }
    });
    connect(c, &TDataController::GroupInserted, this, [this] {
        if (FlatGroups())
            FlatEnd();
        else if (FGrouped)
            endInsertRows();
    });
    connect(c, &TDataController::AboutToRemoveGroup, this, [this](const TDataGroup *group) {
        if (FlatGroups()) {
            // The whole block goes at once. A heading at row 4 with three rows and a footer has a
            // FlatSize of 5, so rows 4 to 8 are removed. A group inside a closed parent has no
            // row, and nothing is announced.
            if (const int row = FlatRowOfGroup(group); row >= 0)
                FlatBegin(false, row, row + FlatSize(group) - 1);
        } else if (FGrouped) {
            const int index = FController.GroupIndex(group);
            beginRemoveRows(IndexOfGroup(group->Parent()), index, index);
        }
    });
    connect(c, &TDataController::GroupRemoved, this, [this] {
        if (FlatGroups())
            FlatEnd();
        else if (FGrouped)
            endRemoveRows();
    });
    connect(c, &TDataController::AboutToInsertGroupRow, this, [this](const TDataGroup *group, int index) {
        if (FlatGroups()) {
            if (FlatShowsInside(group)) {
                // The group's rows start right below its heading: with the heading at row 10,
                // index 2 lands on row 13.
                const int row = FlatRowOfGroup(group) + 1 + index;
                FlatBegin(true, row, row);
            }
        } else if (FGrouped) {
            beginInsertRows(IndexOfGroup(group), index, index);
        }
    });
    connect(c, &TDataController::GroupRowInserted, this, [this] {
        if (FlatGroups())
            FlatEnd();
        else if (FGrouped)
            endInsertRows();
    });
    connect(c, &TDataController::AboutToRemoveGroupRow, this, [this](const TDataGroup *group, int index) {
        if (FlatGroups()) {
            if (FlatShowsInside(group)) {
                const int row = FlatRowOfGroup(group) + 1 + index;
                FlatBegin(false, row, row);
            }
        } else if (FGrouped) {
            beginRemoveRows(IndexOfGroup(group), index, index);
        }
    });
    connect(c, &TDataController::GroupRowRemoved, this, [this] {
        if (FlatGroups())
            FlatEnd();
        else if (FGrouped)
            endRemoveRows();
    });
    connect(c, &TDataController::AboutToMoveGroupRow, this,
            [this](const TDataGroup *from, int fromIndex, const TDataGroup *to, int toIndex) {
                if (!FlatGroups()) {
                    if (FGrouped)
                        beginMoveRows(IndexOfGroup(from), fromIndex, fromIndex, IndexOfGroup(to), toIndex);
                    return;
                }
                // A row between a shown and a collapsed group comes or goes.
                const bool fromShown = FlatShowsInside(from);
                const bool toShown = FlatShowsInside(to);
                // Both places are read from the list as it stands before the move, which is also
                // how Qt counts them. A side that is not shown gets -1 and is not used.
                const int source = fromShown ? FlatRowOfGroup(from) + 1 + fromIndex : -1;
                const int destination = toShown ? FlatRowOfGroup(to) + 1 + toIndex : -1;
                if (fromShown && toShown) {
                    // A row dropped on itself or right behind itself stays where it is, as with
                    // source 5 and destination 5 or 6. Qt refuses such a move, and endMoveRows
                    // must not follow a refused begin, so FFlatPending stays fpNone.
                    if (source != destination && source + 1 != destination) {
                        beginMoveRows({}, source, source, {}, destination);
                        FFlatPending = fpMove;
                    }
                } else if (fromShown) {
                    FlatBegin(false, source, source);
                } else if (toShown) {
                    FlatBegin(true, destination, destination);
                }
            });
    connect(c, &TDataController::GroupRowMoved, this, [this] {
        if (FlatGroups())
            FlatEnd();
        else if (FGrouped)
            endMoveRows();
    });
    connect(c, &TDataController::GroupChanged, this, [this](const TDataGroup *group) {
        const QModelIndex first = IndexOfGroup(group, 0);
        if (!first.isValid())
            return;
        emit dataChanged(first, first.siblingAtColumn(FColumnCount - 1));
        // The footer shows the group's sums as well, so it is repainted with the heading. The map
        // has an entry only for footers now in the list.
        if (const auto footer = FFlatFooterRows.constFind(group); FlatGroups() && footer != FFlatFooterRows.constEnd())
            emit dataChanged(index(*footer, 0), index(*footer, FColumnCount - 1));
    });
    connect(c, &TDataController::GroupExpansionChanged, this,
            [this](const TDataGroup *group) { FlatExpansionChanged(group); });
}

// ---- flat groups ----

void TDataSetModel::SetFlatGroups(bool flat)
{
    if (flat == FFlatGroups)
        return;
    // A full reset, because the indexes change their meaning: rows with a parent become rows
    // without one, or the other way round.
    beginResetModel();
    FFlatGroups = flat;
    BuildFlat();
    endResetModel();
}

// Records headings and footers only; the rows between them are implied by the gaps. With ffAlways,
// an open group A of three rows and a closed group B give A at 0, A's footer at 4, B at 5, B's
// footer at 6, and FFlatRows is 7. Callers run it between a begin and an end call whenever the
// list is on show.
void TDataSetModel::BuildFlat()
{
    FFlat.clear();
    FFlatIndex.clear();
    FFlatFooterRows.clear();
    FFlatRows = 0;
    if (!FlatGroups())
        return;
    const std::function<void(const TDataGroup *)> walk = [&](const TDataGroup *group) {
        // Holds the place in FFlat, not the row; FlatRowOfGroup takes the second step.
        FFlatIndex.insert(group, int(FFlat.size()));
        FFlat.push_back({group, FFlatRows++, false});
        if (group->Expanded()) {
            // Only a group without child groups puts rows into the list itself; the others
            // contribute through their children.
            if (group->ChildCount() == 0)
                FFlatRows += group->RowCount();
            for (int i = 0; i < group->ChildCount(); ++i)
                walk(group->Child(i));
        }
        if (FlatHasFooter(group)) {
            FFlatFooterRows.insert(group, FFlatRows);
            FFlat.push_back({group, FFlatRows++, true});
        }
    };
    for (int i = 0; i < FController.GroupCount(); ++i)
        walk(FController.Group(i));
}

// Gives -1 for a group that has no heading in the list, such as one inside a closed parent.
int TDataSetModel::FlatRowOfGroup(const TDataGroup *group) const
{
    const auto found = FFlatIndex.constFind(group);
    return found == FFlatIndex.constEnd() ? -1 : FFlat[size_t(*found)].Row;
}

// Being open is not enough: the group must have a heading in the list, which BuildFlat gives it
// only if all groups above it are open too.
bool TDataSetModel::FlatShowsInside(const TDataGroup *group) const
{
    return group && group->Expanded() && FlatRowOfGroup(group) >= 0;
}

// Counts what the group shows when open, whether or not it is open now. FlatExpansionChanged
// relies on this, since after closing it still needs the number of rows that go.
int TDataSetModel::FlatInner(const TDataGroup *group) const
{
    if (group->ChildCount() == 0)
        return group->RowCount();
    int rows = 0;
    for (int i = 0; i < group->ChildCount(); ++i)
        rows += FlatSize(group->Child(i));
    return rows;
}

bool TDataSetModel::FlatHasFooter(const TDataGroup *group) const
{
    return FFlatFooters == ffAlways || (FFlatFooters == ffWhenExpanded && group->Expanded());
}

// Heading, inner items if open, and footer if there is one. It asks the groups for their present
// state rather than FFlat, so it matches the built list only as long as no group has changed
// since.
int TDataSetModel::FlatSize(const TDataGroup *group) const
{
    return 1 + (group->Expanded() ? FlatInner(group) : 0) + (FlatHasFooter(group) ? 1 : 0);
}

void TDataSetModel::SetFlatFooters(TFlatFooters footers)
{
    if (footers == FFlatFooters)
        return;
    // Outside the flat list the setting changes nothing on show, so it is stored without
    // disturbing the views.
    const bool shown = FlatGroups();
    if (shown)
        beginResetModel();
    FFlatFooters = footers;
    BuildFlat();
    if (shown)
        endResetModel();
}

int TDataSetModel::FlatInsertRow(const TDataGroup *parent, int index) const
{
    const int count = parent ? parent->ChildCount() : FController.GroupCount();
    // A group inserted before another takes over that one's row and pushes it down. At the end, a
    // parent at row 3 with a FlatSize of 8 including its footer gives 3 + 8 - 1 = 10, the row
    // where the footer stands now.
    if (index < count)
        return FlatRowOfGroup(parent ? parent->Child(index) : FController.Group(index));
    // Before the parent's footer.
    return parent ? FlatRowOfGroup(parent) + FlatSize(parent) - (FlatHasFooter(parent) ? 1 : 0) : FFlatRows;
}

// FlatEnd must follow each call, and no second FlatBegin may come between: FFlatPending remembers
// a single open change.
void TDataSetModel::FlatBegin(bool insert, int first, int last)
{
    if (insert)
        beginInsertRows({}, first, last);
    else
        beginRemoveRows({}, first, last);
    FFlatPending = insert ? fpInsert : fpRemove;
}

void TDataSetModel::FlatEnd()
{
    // Emptied first, so that the next change starts with nothing pending. The layout is then
    // rebuilt before the end call, because views read the new rows as soon as that call is made.
    const TFlatPending pending = std::exchange(FFlatPending, fpNone);
    // A change out of sight (in a closed group) leaves every shown item
    // where it was: the list stays as built.
    if (pending != fpNone)
        BuildFlat();
    if (pending == fpInsert)
        endInsertRows();
    else if (pending == fpRemove)
        endRemoveRows();
    else if (pending == fpMove)
        endMoveRows();
}

void TDataSetModel::FlatExpansionChanged(const TDataGroup *group)
{
    // The list still reads as it was: the group's inner items come or go.
    const int row = FlatRowOfGroup(group);
    // A group without a heading in the list changes nothing on show; its new state is picked up
    // when BuildFlat next reaches it.
    if (!FlatGroups() || row < 0)
        return;
    // A footer shown while open comes and goes with the inner items.
    if (const int inner = FlatInner(group) + (FFlatFooters == ffWhenExpanded ? 1 : 0); inner > 0)
        FlatBegin(group->Expanded(), row + 1, row + inner);
    // The group's state has already changed, and FlatBegin took its direction from it. For a
    // heading at row 4 with six rows and ffWhenExpanded, inner is 7 and rows 5 to 11 come or go.
    FlatEnd();
    emit dataChanged(index(row, 0), index(row, std::max(FColumnCount - 1, 0)));
}

// In the flat list the search passes over headings and footers, so that a text search finds data
// rows only. The other shapes use Qt's own search.
QModelIndexList TDataSetModel::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                     Qt::MatchFlags flags) const
{
    if (!FlatGroups() || start.parent().isValid())
        return QAbstractItemModel::match(start, role, value, hits, flags);
    const Qt::MatchFlags kind = flags & Qt::MatchTypeMask;
    const Qt::CaseSensitivity sensitivity = flags & Qt::MatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString wanted = value.toString();
    QModelIndexList found;
    const int rows = rowCount();
    const int from = std::max(start.row(), 0);
    // With MatchWrap each row is tried once, starting at from: in ten rows from row 8 the order is
    // 8, 9, 0 and on to 7. An empty list gives no steps, so the modulo below never divides by
    // zero. A negative hits sets no limit.
    const int steps = flags & Qt::MatchWrap ? rows : rows - from;
    for (int step = 0; step < steps && (hits < 0 || found.size() < hits); ++step) {
        const QModelIndex candidate = index((from + step) % rows, start.column());
        if (RowOf(candidate) < 0)
            continue;
        const QString text = candidate.data(role).toString();
        const bool hit = kind == Qt::MatchContains     ? text.contains(wanted, sensitivity)
                         : kind == Qt::MatchEndsWith   ? text.endsWith(wanted, sensitivity)
                         : kind == Qt::MatchStartsWith ? text.startsWith(wanted, sensitivity)
                                                       : text.compare(wanted, sensitivity) == 0;
        if (hit)
            found << candidate;
    }
    return found;
}

const TDataGroup *TDataSetModel::GroupOf(const QModelIndex &index) const
{
    // FGrouped is tested before the tag bits are looked at, since only grouped indexes carry them.
    // A non-null result always means a heading.
    if (!FGrouped || !index.isValid() || index.model() != this || IsRowItem(index) || IsFooterItem(index))
        return nullptr;
    return TaggedGroup(index);
}

const TDataGroup *TDataSetModel::FooterGroupOf(const QModelIndex &index) const
{
    if (!FlatGroups() || !index.isValid() || index.model() != this || !IsFooterItem(index))
        return nullptr;
    return TaggedGroup(index);
}

// The heading's id is the plain group address, without tag bits. An invalid index comes back for a
// null group, a column out of range, or a group the flat list does not show.
QModelIndex TDataSetModel::IndexOfGroup(const TDataGroup *group, int column) const
{
    if (!FGrouped || !group || column < 0 || column >= FColumnCount)
        return {};
    if (FlatGroups()) {
        const int row = FlatRowOfGroup(group);
        return row < 0 ? QModelIndex() : createIndex(row, column, quintptr(group));
    }
    return createIndex(FController.GroupIndex(group), column, quintptr(group));
}

// Reads like "City: Rome (12)", the number being the group's row count.
QString TDataSetModel::GroupText(const TDataGroup *group) const
{
    if (!group)
        return {};
    return QStringLiteral("%1 (%2)").arg(GroupCaption(group)).arg(group->RowCount());
}

QString TDataSetModel::GroupCaption(const TDataGroup *group) const
{
    if (!group)
        return {};
    // The caption the grouped column has in the grid, else its field's.
    const TdxMemData *dataSet = DataSet();
    const QString fieldName = FController.GroupFieldName(group);
    QString caption;
    const TModelColumns &columns = FColumns ? *FColumns : FieldColumns();
    // The first column showing the grouped field with a non-empty header supplies the caption. If
    // no column does, the field's own label is used below.
    for (int column = 0; dataSet && column < FColumnCount && caption.isEmpty(); ++column)
        if (const TField *field = columns.Field(*dataSet, column);
            field && field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            caption = columns.Header(dataSet, column, Qt::DisplayRole).toString();
    if (caption.isEmpty())
        if (const TField *field = dataSet ? dataSet->FindField(fieldName) : nullptr)
            caption = field->DisplayLabel();
    return QStringLiteral("%1: %2").arg(caption, group->DisplayText());
}

QVariant TDataSetModel::GroupData(const TDataGroup *group, int column, int role) const
{
    // The first column is kept for the group's name; sums are looked up for the columns after it.
    if (column == 0) {
        if (role != Qt::DisplayRole)
            return {};
        // A flat list's heading stands right above the group's rows: its
        // text names the group only, so that a row coming or going leaves
        // the item before it as it was; the view draws the count beside it.
        if (FlatGroups())
            return GroupCaption(group);
        return GroupText(group);
    }
    return GroupSummaryData(group, column, role);
}

QVariant TDataSetModel::GroupSummaryData(const TDataGroup *group, int column, int role) const
{
    // A group sum stands under its field's column.
    const TdxMemData *dataSet = DataSet();
    const TField *field = dataSet ? (FColumns ? *FColumns : FieldColumns()).Field(*dataSet, column) : nullptr;
    if (!field || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return {};
    // The first summary on the column's field decides the cell; further ones on the same field are
    // not reached. Names are compared without regard to case.
    for (int summary = 0; summary < FController.GroupSummaryCount(); ++summary) {
        if (FController.GroupSummaryFieldName(summary).compare(field->FieldName(), Qt::CaseInsensitive) != 0)
            continue;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        const QVariant value = FController.GroupSummaryValue(group, summary);
        if (!value.isValid())
            return {};
        const TSummaryKind kind = FController.GroupSummaryKind(summary);
        return SummaryValueText(value, [&](double number) { return FormatSummary(*field, kind, number); });
    }
    return {};
}

void TDataSetModel::SetDataSet(TdxMemData *dataSet)
{
    FController.SetDataSet(dataSet);
}

// The columns are not owned: the caller keeps them alive while they are set. Null goes back to the
// data set's own fields.
void TDataSetModel::SetColumns(const TModelColumns *columns)
{
    FColumns = columns;
    ColumnsChanged();
}

// Columns come and go at the right end only, whichever one really changed: going from 5 to 8
// announces columns 5 to 7 as new. The header and data notices that follow make views read the
// remaining columns again. FColumnCount changes between begin and end, as columnCount returns it.
void TDataSetModel::ColumnsChanged()
{
    const int count = (FColumns ? FColumns : &FieldColumns())->Count(DataSet());
    if (count > FColumnCount) {
        beginInsertColumns({}, FColumnCount, count - 1);
        FColumnCount = count;
        endInsertColumns();
    } else if (count < FColumnCount) {
        beginRemoveColumns({}, count, FColumnCount - 1);
        FColumnCount = count;
        endRemoveColumns();
    }
    HeaderChanged();
    // Columns may show other fields now.
    if (FColumnCount > 0 && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, FColumnCount - 1));
}

void TDataSetModel::HeaderChanged()
{
    if (FColumnCount > 0)
        emit headerDataChanged(Qt::Horizontal, 0, FColumnCount - 1);
}

void TDataSetModel::SetTree(const QString &keyField, const QString &parentField)
{
    // Half a pair is no tree: if either name is empty, both are stored empty.
    const QString key = parentField.isEmpty() ? QString() : keyField;
    const QString parent = keyField.isEmpty() ? QString() : parentField;
    if (key == FKeyField && parent == FParentField)
        return;
    beginResetModel();
    FKeyField = key;
    FParentField = parent;
    // Also drops the nodes of the former tree when the new names turn the tree off and BuildTree
    // does not run.
    ResetTree();
    if (IsTree())
        BuildTree();
    endResetModel();
}

// ---- the tree ----

void TDataSetModel::ResetTree()
{
    // Clearing FNodes destroys the nodes, which leaves dangling pointers in the other two until
    // they are cleared as well. Indexes handed out before point to those nodes too, so this may
    // run only inside a model reset.
    FNodes.clear();
    FRoots.clear();
    FByKey.clear();
}

// Keys are compared as text, so the key and parent fields need not share a type as long as they
// read alike. A missing field or a row out of range gives an empty text, which counts as no key.
QString TDataSetModel::KeyText(int row, const QString &fieldName) const
{
    const TdxMemData *dataSet = DataSet();
    const TField *field = dataSet ? dataSet->FindField(fieldName) : nullptr;
    return field && row >= 0 && row < dataSet->RowCount() ? dataSet->RowText(row, *field) : QString();
}

// Null for a row out of range and for a data set row that the tree does not show.
TDataSetModel::TNode *TDataSetModel::Node(int row) const
{
    return row >= 0 && row < int(FNodes.size()) ? FNodes[size_t(row)].get() : nullptr;
}

std::vector<TDataSetModel::TNode *> &TDataSetModel::Siblings(TNode *parent)
{
    // A null parent stands for the top level throughout the tree code. The result is a reference,
    // so callers change the real list.
    return parent ? parent->Children : FRoots;
}

void TDataSetModel::Renumber(std::vector<TNode *> &list, size_t from)
{
    for (size_t i = from; i < list.size(); ++i)
        list[i]->Position = int(i);
}

// Finds where the row belongs among siblings that are already in the controller's order; a binary
// search needs that order. The row's own node must not be in the list, and MoveNode deals with
// that case itself.
int TDataSetModel::SiblingPosition(const std::vector<TNode *> &list, int row) const
{
    return int(std::partition_point(list.begin(), list.end(),
                                    [&](const TNode *node) { return FController.Before(node->Row, row); })
               - list.begin());
}

// A node counts as its own ancestor here. The walk ends because the tree is kept free of cycles.
bool TDataSetModel::IsAncestor(const TNode *ancestor, const TNode *node) const
{
    for (; node; node = node->Parent)
        if (node == ancestor)
            return true;
    return false;
}

QModelIndex TDataSetModel::NodeIndex(const TNode *node, int column) const
{
    return node ? createIndex(node->Position, column, const_cast<TNode *>(node)) : QModelIndex();
}

// Works in passes: create the nodes, link them to parents, break cycles, then fill the child
// lists. Linking needs a pass of its own, since a parent may come later in the order than its
// child.
void TDataSetModel::BuildTree()
{
    ResetTree();
    const TdxMemData *dataSet = DataSet();
    const int rows = dataSet && dataSet->Active() ? dataSet->RowCount() : 0;
    // One slot for each data set row, shown or not; rows the controller leaves out keep a null
    // slot.
    FNodes.resize(size_t(rows));
    std::vector<TNode *> order;
    order.reserve(size_t(FController.RowCount()));
    for (int position = 0; position < FController.RowCount(); ++position) {
        const int row = FController.DataRow(position);
        if (row < 0)
            continue;
        auto node = std::make_unique<TNode>();
        node->Row = row;
        node->Key = KeyText(row, FKeyField);
        node->ParentKey = KeyText(row, FParentField);
        // With duplicate keys the first node in the controller's order answers for the key and
        // gets all the children.
        if (!node->Key.isEmpty() && !FByKey.contains(node->Key))
            FByKey.insert(node->Key, node.get());
        order.push_back(node.get());
        FNodes[size_t(row)] = std::move(node);
    }
    for (TNode *node : order) {
        // A parent key that no node answers for gives null, so the node becomes a root and waits
        // for Adopt. A node naming itself as parent becomes a root as well.
        TNode *parent = node->ParentKey.isEmpty() ? nullptr : FByKey.value(node->ParentKey);
        node->Parent = parent == node ? nullptr : parent;
    }
    // A cycle of parents is broken where the walk meets it again.
    QHash<TNode *, int> state;
    std::vector<TNode *> path;
    for (TNode *start : order) {
        path.clear();
        TNode *node = start;
        // State 0 is unseen, 1 is on the present path, 2 is done. If A names B and B names A, the
        // walk from A marks both and meets A again with state 1; A then becomes a root with B
        // under it. Meeting a node of state 2 needs no cut, as its way up is already known to end.
        while (node && state.value(node) == 0) {
            state.insert(node, 1);
            path.push_back(node);
            node = node->Parent;
        }
        if (node && state.value(node) == 1)
            node->Parent = nullptr;
        for (TNode *done : path)
            state.insert(done, 2);
    }
    // Children in the controller's order, which the walk above kept.
    for (TNode *node : order) {
        // Appending in the controller's order leaves each list sorted, which SiblingPosition and
        // MoveNode depend on.
        std::vector<TNode *> &list = Siblings(node->Parent);
        node->Position = int(list.size());
        list.push_back(node);
    }
}

void TDataSetModel::TreeShift(int row, int delta)
{
    // One slot per call: only the sign of delta counts. After an insertion at row 3, the node of
    // old row 3 sits in slot 4 with Row 4, and slot 3 is empty for TreeRowShown to fill. No model
    // notice is needed, because indexes hold node addresses and sibling positions, not data set
    // rows.
    if (delta > 0) {
        if (row > int(FNodes.size()))
            return;
        FNodes.insert(FNodes.begin() + row, nullptr);
        for (size_t i = size_t(row) + 1; i < FNodes.size(); ++i)
            if (FNodes[i])
                ++FNodes[i]->Row;
    } else {
        if (row >= int(FNodes.size()))
            return;
        // The slot should be empty by now, with TreeRowHidden done: erasing a live node would
        // leave its address in the sibling lists and in FByKey.
        FNodes.erase(FNodes.begin() + row);
        for (size_t i = size_t(row); i < FNodes.size(); ++i)
            if (FNodes[i])
                --FNodes[i]->Row;
    }
}

// Places the node under the given parent where the controller's order wants it, with its whole
// subtree. The parent must not be the node or lie below it; callers check this first.
void TDataSetModel::MoveNode(TNode *node, TNode *parent)
{
    std::vector<TNode *> &from = Siblings(node->Parent);
    std::vector<TNode *> &to = Siblings(parent);
    const int source = node->Position;
    if (&from == &to) {
        // Within one parent: every other sibling is in order.
        const bool right =
            source + 1 < int(from.size()) && FController.Before(from[size_t(source) + 1]->Row, node->Row);
        // The node itself may be out of order, which would spoil the binary search, so its own
        // slot answers as its neighbours do. Take sort values 10, 50, 30, 40 with the 50 changed
        // just now: the next sibling sorts before it, right is true, bound is 4 and target 3, the
        // place after the node is taken out.
        const int bound = int(std::partition_point(from.begin(), from.end(),
                                                   [&](const TNode *other) {
                                                       return other == node
                                                                  ? right
                                                                  : FController.Before(other->Row, node->Row);
                                                   })
                              - from.begin());
        const int target = right ? bound - 1 : bound;
        if (target == source)
            return;
        const QModelIndex parentIndex = NodeIndex(parent);
        // Qt wants the destination counted with the node still in place, hence one more when it
        // moves right: target 3 is passed as 4.
        beginMoveRows(parentIndex, source, source, parentIndex, target > source ? target + 1 : target);
        from.erase(from.begin() + source);
        from.insert(from.begin() + target, node);
        Renumber(from, size_t(std::min(source, target)));
        endMoveRows();
        return;
    }
    const int target = SiblingPosition(to, node->Row);
    // Both parent indexes are built before the lists change, while their Position values still
    // match what views know.
    beginMoveRows(NodeIndex(node->Parent), source, source, NodeIndex(parent), target);
    from.erase(from.begin() + source);
    Renumber(from, size_t(source));
    to.insert(to.begin() + target, node);
    node->Parent = parent;
    Renumber(to, size_t(target));
    endMoveRows();
}

// Roots that wait for a parent with the node's key come under it.
void TDataSetModel::Adopt(TNode *node)
{
    // Only the node that answers for its key takes children; a duplicate gets none.
    if (node->Key.isEmpty() || FByKey.value(node->Key) != node)
        return;
    // Collected first, because each MoveNode takes a node out of FRoots and would break a loop
    // over it. A root that stands above the node is left out, as moving it below would close a
    // cycle.
    std::vector<TNode *> waiting;
    for (TNode *root : FRoots)
        if (root != node && root->ParentKey == node->Key && !IsAncestor(root, node))
            waiting.push_back(root);
    for (TNode *child : waiting)
        MoveNode(child, node);
}

// The node's children become roots, waiting for another parent.
void TDataSetModel::Orphan(TNode *node)
{
    // Each move takes the first child out of the list, so the loop ends. The children keep their
    // ParentKey, by which Adopt finds them again.
    while (!node->Children.empty())
        MoveNode(node->Children.front(), nullptr);
}

// The node no longer answers for its key: another node with the same key,
// if any, does from now on, and is returned to take the waiting children.
TDataSetModel::TNode *TDataSetModel::GiveUpKey(TNode *node)
{
    // Must run while the node still has its old Key. A node without a key, or a duplicate that
    // never answered for it, has nothing to hand over.
    if (FByKey.value(node->Key) != node)
        return nullptr;
    FByKey.remove(node->Key);
    // The search goes by data set row, so among several duplicates the one with the lowest row
    // takes over.
    for (const auto &other : FNodes)
        if (other && other.get() != node && other->Key == node->Key) {
            FByKey.insert(other->Key, other.get());
            return other.get();
        }
    return nullptr;
}

void TDataSetModel::TreeRowShown(int row)
{
    // The slot must exist already, made by TreeShift or BuildTree; a row that already has a node
    // is left alone.
    if (row < 0 || row >= int(FNodes.size()) || FNodes[size_t(row)])
        return;
    auto owned = std::make_unique<TNode>();
    TNode *node = owned.get();
    node->Row = row;
    node->Key = KeyText(row, FKeyField);
    node->ParentKey = KeyText(row, FParentField);
    // Looked up before the node's own key is registered, so a new node cannot find itself as its
    // parent.
    TNode *parent = node->ParentKey.isEmpty() ? nullptr : FByKey.value(node->ParentKey);
    std::vector<TNode *> &list = Siblings(parent);
    const int position = SiblingPosition(list, row);
    beginInsertRows(NodeIndex(parent), position, position);
    FNodes[size_t(row)] = std::move(owned);
    node->Parent = parent;
    list.insert(list.begin() + position, node);
    Renumber(list, size_t(position));
    if (!node->Key.isEmpty() && !FByKey.contains(node->Key))
        FByKey.insert(node->Key, node);
    endInsertRows();
    // Only after endInsertRows: the moves made by Adopt announce themselves, and they may not be
    // nested in an open insertion.
    Adopt(node);
}

void TDataSetModel::TreeRowHidden(int row)
{
    TNode *node = Node(row);
    if (!node)
        return;
    // The children leave first, so that the removal announced below covers this one row and not
    // its subtree.
    Orphan(node);
    std::vector<TNode *> &list = Siblings(node->Parent);
    // Read after Orphan, since children moved among the roots may have shifted this node if it is
    // a root itself.
    const int position = node->Position;
    beginRemoveRows(NodeIndex(node->Parent), position, position);
    list.erase(list.begin() + position);
    Renumber(list, size_t(position));
    endRemoveRows();
    // The key is handed on while the node still exists, for FByKey points to it. The heir adopts
    // the waiting children once the slot is empty.
    TNode *heir = GiveUpKey(node);
    FNodes[size_t(row)].reset();
    if (heir)
        Adopt(heir);
}

void TDataSetModel::TreeRowChanged(int row)
{
    TNode *node = Node(row);
    if (!node)
        return;
    const QString key = KeyText(row, FKeyField);
    const QString parentKey = KeyText(row, FParentField);
    // The order matters: children leave while the old key still holds, the old key passes to
    // another node, and only then is the new key registered. After that the heir takes the
    // children that waited for the old key, and this node takes the roots that waited for the new
    // one.
    if (key != node->Key) {
        Orphan(node);
        TNode *heir = GiveUpKey(node);
        node->Key = key;
        if (!key.isEmpty() && !FByKey.contains(key))
            FByKey.insert(key, node);
        if (heir)
            Adopt(heir);
        Adopt(node);
    }
    node->ParentKey = parentKey;
    TNode *parent = parentKey.isEmpty() ? nullptr : FByKey.value(parentKey);
    // A parent that is the node itself or lies below it would close a cycle, so the node becomes a
    // root instead.
    if (parent == node || (parent && IsAncestor(node, parent)))
        parent = nullptr;
    // Called even if the parent is the same, because the change may have altered the node's place
    // among its siblings.
    MoveNode(node, parent);
    if (FColumnCount > 0)
        emit dataChanged(NodeIndex(node, 0), NodeIndex(node, FColumnCount - 1));
}

void TDataSetModel::Reorder(bool before)
{
    // Called twice around a sort. The first call notes what each persistent index stands for, by
    // data set row, group or footer, as its position means nothing in the new order; the second
    // looks the same things up again. Data set rows must keep their numbers in between.
    if (before) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        FReordered = persistentIndexList();
        FReorderedRows.clear();
        FReorderedGroups.clear();
        FReorderedFooters.clear();
        for (const QModelIndex &index : std::as_const(FReordered)) {
            FReorderedRows.push_back(RowOf(index));
            FReorderedGroups.push_back(GroupOf(index));
            FReorderedFooters.push_back(FooterGroupOf(index));
        }
        return;
    }
    // Comes first, because IndexOfGroup and IndexOfRow below read the flat layout in its new
    // order.
    BuildFlat();
    if (IsTree()) {
        // A sort changes no parents, so sorting each sibling list by itself is enough.
        auto sort = [this](std::vector<TNode *> &list) {
            std::sort(list.begin(), list.end(),
                      [this](const TNode *a, const TNode *b) { return FController.Before(a->Row, b->Row); });
            Renumber(list);
        };
        sort(FRoots);
        for (const auto &node : FNodes)
            if (node)
                sort(node->Children);
    }
    QModelIndexList moved;
    // Groups stay through a sort, in another place among their siblings.
    for (size_t i = 0; i < FReorderedRows.size(); ++i) {
        const int column = FReordered[int(i)].column();
        if (const TDataGroup *footer = FReorderedFooters[i]) {
            const QModelIndex heading = IndexOfGroup(footer, column);
            // The footer is the last row of its group's block: a heading at row 4 with a FlatSize
            // of 5 puts it at row 8.
            moved << (heading.isValid() ? index(heading.row() + FlatSize(footer) - 1, column) : QModelIndex());
            continue;
        }
        // Each pass adds exactly one entry, an invalid index if need be, since
        // changePersistentIndexList pairs old and new by their place in the lists.
        moved << (FReorderedGroups[i] ? IndexOfGroup(FReorderedGroups[i], column)
                                      : IndexOfRow(FReorderedRows[i], column));
    }
    changePersistentIndexList(FReordered, moved);
    FReordered.clear();
    FReorderedRows.clear();
    FReorderedGroups.clear();
    FReorderedFooters.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- the model ----

int TDataSetModel::RowOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    if (IsTree())
        return static_cast<const TNode *>(index.internalPointer())->Row;
    if (FGrouped) {
        if (!IsRowItem(index))
            return -1;
        const TDataGroup *group = TaggedGroup(index);
        // In the flat list the heading's row and the heading itself are taken off. With the
        // heading at row 5 and the group starting at position 20, item row 8 is number 2 in the
        // group and position 22 in the controller.
        const int inGroup = FlatGroups() ? index.row() - FlatRowOfGroup(group) - 1 : index.row();
        return FController.DataRow(FController.GroupStart(group) + inGroup);
    }
    return FController.DataRow(index.row());
}

// The inverse of RowOf. A row the controller does not show gives an invalid index, as does a row
// in a closed group of the flat list.
QModelIndex TDataSetModel::IndexOfRow(int row, int column) const
{
    if (column < 0 || column >= FColumnCount)
        return {};
    if (IsTree())
        return NodeIndex(Node(row), column);
    if (FGrouped) {
        const TDataGroup *group = FController.GroupOfRow(row);
        const int position = FController.Position(row);
        if (!group || position < 0)
            return {};
        if (FlatGroups()) {
            if (!FlatShowsInside(group))
                return {};
            // Position 22 in a group that starts at 20, under a heading at row 5, gives 5 + 1 + 22
            // - 20 = row 8.
            return createIndex(FlatRowOfGroup(group) + 1 + position - FController.GroupStart(group), column,
                               RowTag(group));
        }
        return createIndex(position - FController.GroupStart(group), column, RowTag(group));
    }
    const int position = FController.Position(row);
    return position < 0 ? QModelIndex() : createIndex(position, column);
}

TField *TDataSetModel::FieldOf(const QModelIndex &index) const
{
    const TdxMemData *dataSet = DataSet();
    if (!dataSet || !index.isValid() || index.column() >= FColumnCount)
        return nullptr;
    return (FColumns ? FColumns : &FieldColumns())->Field(*dataSet, index.column());
}

QModelIndex TDataSetModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= FColumnCount)
        return {};
    if (FlatGroups()) {
        if (parent.isValid() || row >= FFlatRows)
            return {};
        // The last shown group at or before the row holds it.
        const auto after = std::upper_bound(FFlat.begin(), FFlat.end(), row,
                                            [](int r, const TFlatGroup &group) { return r < group.Row; });
        // FFlat is sorted by row and its first entry is at row 0, so there is an entry before
        // after for every valid row. With entries at 0, 4 and 5, row 2 falls to the group headed
        // at 0 and is tagged as its row, while row 4 hits its footer exactly.
        const TFlatGroup &group = *(after - 1);
        if (group.Row != row)
            return createIndex(row, column, RowTag(group.Group));
        return createIndex(row, column, group.Footer ? FooterTag(group.Group) : quintptr(group.Group));
    }
    if (FGrouped) {
        if (!parent.isValid())
            return row < FController.GroupCount() ? createIndex(row, column, quintptr(FController.Group(row)))
                                                  : QModelIndex();
        const TDataGroup *group = GroupOf(parent);
        if (!group || parent.column() != 0)
            return {};
        // A group holds either child groups or rows, never a mix; rowCount makes the same choice
        // and has to agree with this.
        if (group->ChildCount())
            return row < group->ChildCount() ? createIndex(row, column, quintptr(group->Child(row)))
                                             : QModelIndex();
        return row < group->RowCount() ? createIndex(row, column, RowTag(group)) : QModelIndex();
    }
    if (!IsTree()) {
        if (parent.isValid() || row >= FController.RowCount())
            return {};
        return createIndex(row, column);
    }
    // Only items of the first column have children, as Qt's views expect.
    if (parent.isValid() && parent.column() != 0)
        return {};
    const std::vector<TNode *> &list =
        parent.isValid() ? static_cast<const TNode *>(parent.internalPointer())->Children : FRoots;
    if (row >= int(list.size()))
        return {};
    return createIndex(row, column, list[size_t(row)]);
}

QModelIndex TDataSetModel::parent(const QModelIndex &child) const
{
    if (FlatGroups())
        return {};
    // A row's parent is the group in its tag; a heading's parent is the group above, and null
    // there gives the invalid index of the top level.
    if (FGrouped && child.isValid())
        return IndexOfGroup(IsRowItem(child) ? TaggedGroup(child) : TaggedGroup(child)->Parent());
    if (!IsTree() || !child.isValid())
        return {};
    return NodeIndex(static_cast<const TNode *>(child.internalPointer())->Parent);
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (FlatGroups())
        return parent.isValid() ? 0 : FFlatRows;
    if (FGrouped) {
        if (!parent.isValid())
            return FController.GroupCount();
        const TDataGroup *group = GroupOf(parent);
        if (!group || parent.column() != 0)
            return 0;
        return group->ChildCount() ? group->ChildCount() : group->RowCount();
    }
    if (!IsTree())
        return parent.isValid() ? 0 : FController.RowCount();
    if (!parent.isValid())
        return int(FRoots.size());
    return parent.column() == 0 ? int(static_cast<const TNode *>(parent.internalPointer())->Children.size())
                                : 0;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    // Items of the plain and flat lists have no children and so no columns below them; in a tree
    // or nested groups each level has the same columns.
    return parent.isValid() && (FlatGroups() || (!IsTree() && !FGrouped)) ? 0 : FColumnCount;
}

bool TDataSetModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0 && columnCount(parent) > 0;
}

// Headings and footers are answered first, because RowOf gives -1 for them and the row code below
// would return nothing.
QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    const TdxMemData *dataSet = DataSet();
    if (const TDataGroup *group = GroupOf(index))
        return index.column() < FColumnCount ? GroupData(group, index.column(), role) : QVariant();
    // A footer's first column stays empty, as its heading's names the group
    // only: the items around a row that comes or goes read as they did.
    if (const TDataGroup *group = FooterGroupOf(index))
        return index.column() > 0 && index.column() < FColumnCount ? GroupSummaryData(group, index.column(), role)
                                                                     : QVariant();
    const int row = RowOf(index);
    // Between a change and its notice (controls disabled) rows may be gone.
    if (!dataSet || row < 0 || row >= dataSet->RowCount() || index.column() >= FColumnCount)
        return {};
    if (role == DataRowRole)
        return row;
    if (role == RecIdRole)
        return dataSet->RowRecId(row);
    // Views ask for many roles per cell; only these have an answer.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole
        && role != Qt::CheckStateRole)
        return {};
    try {
        // The set columns have the first word, and an invalid value falls through to the field. A
        // check state can come from them only, as the switch below has no case for it.
        if (FColumns)
            if (QVariant value = FColumns->Data(*dataSet, row, index.column(), role); value.isValid())
                return value;
        const TField *field = FieldOf(index);
        if (!field)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return dataSet->RowDisplayText(row, *field);
        case Qt::EditRole:
            return dataSet->RowValue(row, *field);
        case Qt::TextAlignmentRole:
            if (field->IsNumeric())
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    } catch (const std::exception &error) {
        // A view cannot take an error while it paints: the cell stays empty.
        WriteLog(QStringLiteral("TDataSetModel::data"), QString::fromUtf8(error.what()), llError);
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= FColumnCount)
        return {};
    return (FColumns ? FColumns : &FieldColumns())->Header(DataSet(), section, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    const TdxMemData *dataSet = DataSet();
    const TField *field = FieldOf(index);
    if (!dataSet || !index.isValid())
        return Qt::NoItemFlags;
    // A footer is no place to stand on: the keys pass over it.
    if (FooterGroupOf(index))
        return Qt::ItemNeverHasChildren;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (GroupOf(index))
        return FlatGroups() ? flags | Qt::ItemNeverHasChildren : flags;
    // Within nested groups only rows are leaves, headings being dealt with above; in a tree it
    // depends on whether the node has children at the moment.
    if (FGrouped ? IsRowItem(index)
                 : !IsTree() || static_cast<const TNode *>(index.internalPointer())->Children.empty())
        flags |= Qt::ItemNeverHasChildren;
    // Editing needs a field that can be written: not read-only, not the record id, not computed,
    // and in an active data set. The set columns see the result last and may change it.
    if (field && !field->ReadOnly() && field != dataSet->RecIdField() && !field->IsComputed()
        && dataSet->Active())
        flags |= Qt::ItemIsEditable;
    return FColumns ? FColumns->Flags(*dataSet, index.column(), flags) : flags;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = RowOf(index);
    TField *field = FieldOf(index);
    TdxMemData *dataSet = DataSet();
    // Headings and footers have no data row and are turned down here. No dataChanged is sent from
    // this method; that is left to the RowChanged handler in Connect.
    if (role != Qt::EditRole || row < 0 || !field || !dataSet || !dataSet->Active())
        return false;
    return SetDataSetValue(*dataSet, row, *field, value, QStringLiteral("TDataSetModel::setData"));
}

bool MoveDataSetTo(TdxMemData &dataSet, int row, const QString &viewName)
{
    return RunBarrier(viewName, [&] { dataSet.SetCurrentRow(row); });
}

bool SetDataSetValue(TdxMemData &dataSet, int row, TField &field, const QVariant &value,
                     const QString &viewName)
{
    return RunBarrier(viewName, [&] {
        // The row is made current first, because Edit and SetValue work on the current record.
        dataSet.SetCurrentRow(row);
        // Edit is called only from dsBrowse, so a record already being edited or inserted carries
        // on as it is. The value is not posted here; the record stays open for further changes.
        if (dataSet.State() == dsBrowse)
            dataSet.Edit();
        field.SetValue(value);
    });
}

} // namespace vorn
