// The order of a drop-down lookup's lines and its columns under a header.
#include "LookupComboBox.h"

#include "DataSetModel.h"
#include "MemData.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace vorn {
namespace {

// Empty values first, texts in the user's language order, anything else
// by value.
bool Before(const QVariant &a, const QVariant &b)
{
    // Two nulls give false both ways, so they tie and a stable sort leaves them in record order.
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
    // A pair that QVariant finds unordered is not less either way, so neither is placed before the
    // other.
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

} // namespace

void TcxLookupComboBoxProperties::SetSortedByFirstColumn(bool sorted)
{
    FSortedByFirstColumn = sorted;
    FOrderValid = false;
    LoadRecords();
}

void TcxLookupComboBoxProperties::SetListHeader(bool shown)
{
    FListHeader = shown;
    LoadRecords();
}

void TcxLookupComboBoxProperties::SetFixedFirstColumnWidth(int width)
{
    // A negative width becomes 0, which ApplyListColumns takes as no fixed width and leaves the
    // column resizable.
    FFixedFirstColumnWidth = std::max(width, 0);
    LoadRecords();
}

const TField *TcxLookupComboBoxProperties::ItemField(int item) const
{
    Resolve();
    return item >= 0 && item < int(FItemFields.size()) ? FItemFields[size_t(item)] : nullptr;
}

// Builds the permutation in which FOrder[line] is a record number. First-column values "b", null,
// "a" in records 0, 1, 2 give {1, 2, 0}: the null record comes first.
void TcxLookupComboBoxProperties::Order() const
{
    const TdxMemData *dataSet = ListDataSet();
    const quint64 changes = dataSet ? dataSet->ChangeCount() : 0;
    const quint64 generation = dataSet ? dataSet->FieldsGeneration() : 0;
    const int count = RecordCount();
    // Each sorted lookup of a line or record comes through here, so an order whose stamps and size
    // still match is reused instead of sorting again.
    if (FOrderValid && FOrderGeneration == generation && FOrderChangeCount == changes
        && int(FOrder.size()) == count)
        return;
    FOrder.resize(size_t(count));
    // Starting from record order gives the lines an order even when there is no first field to
    // sort by.
    std::iota(FOrder.begin(), FOrder.end(), 0);
    if (const TField *first = ItemField(0)) {
        // Values are read once per record, not at each comparison of the sort.
        std::vector<QVariant> values(static_cast<size_t>(count));
        for (int record = 0; record < count; ++record)
            values[size_t(record)] = dataSet->RowValue(record, *first);
        std::stable_sort(FOrder.begin(), FOrder.end(),
                         [&](int a, int b) { return Before(values[size_t(a)], values[size_t(b)]); });
    }
    // These stamps were taken before the rows were read, so a change counted during the reading
    // makes the next call rebuild.
    FOrderGeneration = generation;
    FOrderChangeCount = changes;
    FOrderValid = true;
}

int TcxLookupComboBoxProperties::RecordOfLine(int line) const
{
    if (line < 0 || line >= RecordCount())
        return -1;
    if (!FSortedByFirstColumn)
        return line;
    // The line was checked against RecordCount, and Order makes FOrder that long, so the index
    // below is in range.
    Order();
    return FOrder[size_t(line)];
}

int TcxLookupComboBoxProperties::LineOfRecord(int record) const
{
    if (record < 0 || record >= RecordCount())
        return -1;
    if (!FSortedByFirstColumn)
        return record;
    Order();
    const auto found = std::find(FOrder.begin(), FOrder.end(), record);
    return found == FOrder.end() ? -1 : int(found - FOrder.begin());
}

void TcxLookupComboBox::ApplyListColumns()
{
    const TcxLookupComboBoxProperties *properties = Properties();
    // Asking the box for its view would make the drop-down, which most
    // lookups of a window never open: only a tree of ours is looked for.
    auto *tree = findChild<QTreeView *>();
    // The tree is made once, when a header is first wanted. Turning the header off later keeps the
    // tree and only hides its header.
    if (properties->ListHeader() && !tree) {
        tree = new QTreeView;
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        setView(tree);
    }
    if (auto *model = dynamic_cast<TDataSetModel *>(this->model()))
        model->ColumnsChanged();
    if (!tree)
        return;
    tree->setHeaderHidden(!properties->ListHeader());
    QHeaderView *header = tree->header();
    // A stretched last section would take up spare room, and ListContentWidth would then add up
    // more than the columns need.
    header->setStretchLastSection(false);
    // Without sections there is no column 0 to set a resize mode on.
    if (header->count() == 0)
        return;
    const int width = properties->FixedFirstColumnWidth();
    header->setSectionResizeMode(0, width > 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
    if (width > 0)
        header->resizeSection(0, width);
}

int TcxLookupComboBox::ListContentWidth() const
{
    auto *tree = qobject_cast<QTreeView *>(view());
    if (!tree || tree->isHeaderHidden())
        return view()->sizeHintForColumn(0);
    QHeaderView *header = tree->header();
    int width = 0;
    for (int column = 0; column < header->count(); ++column) {
        // A fixed column keeps its width; the others take the wider of contents and title. A fixed
        // 50 beside contents of 80 under a title of 120 makes 170. The cast is needed because
        // QTreeView declares sizeHintForColumn protected.
        if (header->sectionResizeMode(column) != QHeaderView::Fixed)
            header->resizeSection(
                column, std::max(static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(column),
                                 header->sectionSizeHint(column)));
        width += header->sectionSize(column);
    }
    return width;
}

} // namespace vorn
