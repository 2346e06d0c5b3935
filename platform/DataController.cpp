#include "DataController.h"

#include "CodePage.h"
#include "RadixSort.h"
#include "TextUtils.h"

#include <QHash>

#include <array>
#include <bit>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace vorn {

// ---- TRowOrder ----

int TRowOrder::Locate(int position, int *offset) const
{
    if (FLastBlock < FBlocks.size() && position >= FStarts[FLastBlock]
        && position < FStarts[FLastBlock] + int(FBlocks[FLastBlock].size())) {
        *offset = position - FStarts[FLastBlock];
        return int(FLastBlock);
    }
    const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), position);
    const size_t block = size_t(std::max<std::ptrdiff_t>(it - FStarts.begin() - 1, 0));
    FLastBlock = block;
    *offset = position - FStarts[block];
    return int(block);
}

int TRowOrder::At(int position) const
{
    if (position < 0 || position >= FSize)
        return -1;
    if (FImplicit)
        return FGap >= 0 && position >= FGap ? position + 1 : position;
    int offset = 0;
    const int block = Locate(position, &offset);
    return FBlocks[size_t(block)][size_t(offset)];
}

void TRowOrder::Assign(const std::vector<int> &rows)
{
    FImplicit = true;
    FGap = -1;
    for (size_t position = 0; position < rows.size() && FImplicit; ++position)
        FImplicit = rows[position] == int(position);
    if (!FImplicit)
        return Fill(rows);
    FSize = int(rows.size());
    std::vector<std::vector<int>>().swap(FBlocks);
    std::vector<int>().swap(FStarts);
}

void TRowOrder::Fill(const std::vector<int> &rows)
{
    // The blocks are filled again where they are, keeping their memory.
    const size_t blocks = (rows.size() + BlockSize - 1) / BlockSize;
    FBlocks.resize(blocks);
    FStarts.resize(blocks);
    FLastBlock = 0;
    FSize = int(rows.size());
    for (size_t block = 0; block < blocks; ++block) {
        const size_t at = block * BlockSize;
        FStarts[block] = int(at);
        FBlocks[block].assign(rows.begin() + std::ptrdiff_t(at),
                              rows.begin() + std::ptrdiff_t(std::min(rows.size(), at + BlockSize)));
    }
}

void TRowOrder::Materialize()
{
    if (!FImplicit)
        return;
    const std::vector<int> rows = Rows();
    FImplicit = false;
    FGap = -1;
    Fill(rows);
}

std::vector<int> TRowOrder::Rows() const
{
    std::vector<int> rows;
    rows.reserve(size_t(FSize));
    if (FImplicit) {
        for (int position = 0; position < FSize; ++position)
            rows.push_back(At(position));
        return rows;
    }
    for (const auto &block : FBlocks)
        rows.insert(rows.end(), block.begin(), block.end());
    return rows;
}

void TRowOrder::Insert(int position, int row)
{
    position = std::clamp(position, 0, FSize);
    if (FImplicit) {
        const int place = FGap >= 0 ? FGap : FSize;
        if (position == place && row == place) {
            FGap = -1;
            ++FSize;
            return;
        }
        Materialize();
    }
    if (FBlocks.empty()) {
        FBlocks.push_back({row});
        FStarts.push_back(0);
        FSize = 1;
        return;
    }
    size_t block;
    int offset;
    if (position == FSize) {
        block = FBlocks.size() - 1;
        offset = int(FBlocks[block].size());
    } else {
        block = size_t(Locate(position, &offset));
    }
    FBlocks[block].insert(FBlocks[block].begin() + offset, row);
    ++FSize;
    for (size_t b = block + 1; b < FStarts.size(); ++b)
        ++FStarts[b];
    if (FBlocks[block].size() > 2 * BlockSize)
        Split(block);
}

void TRowOrder::Split(size_t block)
{
    std::vector<int> &full = FBlocks[block];
    std::vector<int> tail(full.begin() + BlockSize, full.end());
    full.resize(BlockSize);
    FBlocks.insert(FBlocks.begin() + std::ptrdiff_t(block) + 1, std::move(tail));
    FStarts.insert(FStarts.begin() + std::ptrdiff_t(block) + 1, FStarts[block] + BlockSize);
}

void TRowOrder::Erase(int position)
{
    if (position < 0 || position >= FSize)
        return;
    if (FImplicit && FGap < 0) {
        FGap = position;
        --FSize;
        return;
    }
    Materialize();
    int offset = 0;
    const size_t block = size_t(Locate(position, &offset));
    FBlocks[block].erase(FBlocks[block].begin() + offset);
    --FSize;
    for (size_t b = block + 1; b < FStarts.size(); ++b)
        --FStarts[b];
    if (FBlocks[block].empty()) {
        FBlocks.erase(FBlocks.begin() + std::ptrdiff_t(block));
        FStarts.erase(FStarts.begin() + std::ptrdiff_t(block));
        FLastBlock = 0;
    }
}

int TRowOrder::LowerBound(const std::function<bool(int row)> &before) const
{
    if (FImplicit) {
        int low = 0, count = FSize;
        while (count > 0) {
            const int half = count / 2;
            if (before(At(low + half))) {
                low += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return low;
    }
    // The first block whose last row is not before: the bound lies in it.
    const auto block = std::partition_point(
        FBlocks.begin(), FBlocks.end(), [&](const std::vector<int> &rows) { return before(rows.back()); });
    if (block == FBlocks.end())
        return FSize;
    const auto at = std::partition_point(block->begin(), block->end(), before);
    return FStarts[size_t(block - FBlocks.begin())] + int(at - block->begin());
}

void TRowOrder::ShiftRows(int row, int delta)
{
    if (FImplicit) {
        // Rows from row on go up by one: a gap opens there.
        if (FGap < 0 && delta == 1) {
            if (row < FSize)
                FGap = std::max(row, 0);
            return;
        }
        // The rows after a gap come down into it.
        if (FGap >= 0 && delta == -1 && (row == FGap || row == FGap + 1)) {
            FGap = -1;
            return;
        }
        Materialize();
    }
    for (auto &block : FBlocks)
        for (int &value : block)
            if (value >= row)
                value += delta;
}

// ---- sort keys and summaries ----

struct TDataController::TSortColumn {
    TFieldRef Field;
    bool Descending = false;
    bool Text = false;
    // Windows-1251 texts are compared as their stored bytes, through the
    // weights of their folded characters: no text is made for a key.
    bool Bytes = false;
    std::vector<double> Numbers; // by data set row
    std::vector<QString> Texts;
    std::vector<char> Nulls;
    std::string Pool;                               // the keys' bytes
    std::vector<std::pair<quint32, quint32>> Spans; // offset and length in Pool, by row
    size_t LiveBytes = 0;
    // The keys of the rows the last rebuild laid out, by their place in the
    // order it gave them: a refilter changes no record, so it takes the keys
    // and the order from here and only asks which rows pass.
    struct {
        std::vector<char> Nulls;
        std::vector<double> Numbers;
        std::vector<QString> Texts;
        std::vector<std::pair<quint32, quint32>> Spans;
        std::string Pool;
        size_t LiveBytes = 0;
    } Kept;
    // The first column's only: by a record's hidden number, its place in the
    // kept order (-1 for none); empty while nothing is kept.
    std::vector<int> KeptPlaces;
};

struct TSummaryState {
    TSummaryKind Kind = skNone;
    long double Sum = 0;
    int Values = 0;                // rows with a value
    int Rows = 0;                  // rows counted
    std::multiset<double> Ordered; // for the minimum and maximum
    std::optional<double> Edited;  // what the row being edited adds
    QString EditedKey;             // and the text of its split field
    // A sum split by another field's text: each text's sum and values.
    struct TPart {
        long double Sum = 0;
        int Values = 0;
    };
    bool Split = false;
    std::map<QString, TPart> Parts;

    void Add(std::optional<double> value, const QString &key = {})
    {
        ++Rows;
        if (!value)
            return;
        ++Values;
        Sum += *value;
        if (Split) {
            TPart &part = Parts[key];
            part.Sum += *value;
            ++part.Values;
        }
        if (Kind == skMin || Kind == skMax)
            Ordered.insert(*value);
    }
    // False when the value was never counted: the summary is wrong.
    bool Remove(std::optional<double> value, const QString &key = {})
    {
        --Rows;
        if (!value)
            return true;
        --Values;
        Sum -= *value;
        if (Split) {
            const auto part = Parts.find(key);
            if (part == Parts.end())
                return false;
            part->second.Sum -= *value;
            if (--part->second.Values == 0)
                Parts.erase(part);
        }
        if (Kind != skMin && Kind != skMax)
            return true;
        const auto at = Ordered.find(*value);
        if (at == Ordered.end())
            return false;
        Ordered.erase(at);
        return true;
    }
    void Clear()
    {
        Sum = 0;
        Values = Rows = 0;
        Ordered.clear();
        Edited.reset();
        EditedKey.clear();
        Parts.clear();
    }
    QVariant Value() const
    {
        switch (Kind) {
        case skCount:
            return Rows;
        case skSum:
            if (Split && Values) {
                QVariantMap sums;
                for (const auto &[key, part] : Parts)
                    sums.insert(key, double(part.Sum));
                return sums;
            }
            return Values ? QVariant(double(Sum)) : QVariant();
        case skAverage:
            return Values ? QVariant(double(Sum / Values)) : QVariant();
        case skMin:
            return Ordered.empty() ? QVariant() : QVariant(*Ordered.begin());
        case skMax:
            return Ordered.empty() ? QVariant() : QVariant(*Ordered.rbegin());
        default:
            return {};
        }
    }
};

struct TDataController::TSummary : TSummaryState {
    TFieldRef Field;
    TFieldRef SplitField; // of a split sum
};

namespace {

// The weight of a Windows-1251 byte: the UTF-16 code of its folded
// character, so that comparing weights orders as comparing folded texts.
const std::array<quint16, 256> &ByteWeights()
{
    static const std::array<quint16, 256> weights = [] {
        std::array<quint16, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            table[size_t(b)] = FoldCase(AnsiToUnicode(&byte, 1).at(0)).unicode();
        }
        return table;
    }();
    return weights;
}

int CompareWeighted(const char *a, quint32 lengthA, const char *b, quint32 lengthB)
{
    const std::array<quint16, 256> &weights = ByteWeights();
    const quint32 n = std::min(lengthA, lengthB);
    quint32 i = 0;
    while (i < n) {
        // Equal bytes weigh the same: skip them eight at a time.
        while (i + 8 <= n) {
            quint64 x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                break;
            i += 8;
        }
        for (; i < n && a[i] == b[i]; ++i) {
        }
        if (i == n)
            break;
        const quint16 x = weights[quint8(a[i])], y = weights[quint8(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
        ++i; // different letters of one weight ("a" and "A")
    }
    return lengthA == lengthB ? 0 : lengthA < lengthB ? -1 : 1;
}

QString FoldedText(QString text)
{
    for (QChar &c : text)
        c = FoldCase(c);
    return text;
}

// The bits of a key as an unsigned number whose order is the key's: the sign
// flipped for integers; for doubles, every bit flipped for negatives and the
// sign set for the rest. Both zeros are one key, as they compare equal.
quint64 OrderedBits(int key)
{
    return quint64(quint32(key) ^ 0x80000000u);
}

quint64 OrderedBits(double key)
{
    if (key == 0)
        key = 0; // -0.0
    const auto bits = std::bit_cast<quint64>(key);
    return bits >> 63 ? ~bits : bits | (quint64(1) << 63);
}

// Sorts rows by a number key each; empty values keep their order at the
// start (the end when descending), and so do equal keys among themselves.
template <typename Key>
void SortByKeys(std::vector<int> &rows, const char *nulls, bool descending, Key key)
{
    std::vector<std::pair<quint64, int>> keys;
    keys.reserve(rows.size());
    std::vector<int> empty;
    // Descending is ascending by the complement: equal keys stay in order.
    const quint64 flip = descending ? ~quint64(0) : 0;
    for (const int row : rows) {
        if (nulls[row])
            empty.push_back(row);
        else
            keys.emplace_back(OrderedBits(key(row)) ^ flip, row);
    }
    RadixSort(keys, [](const std::pair<quint64, int> &item) { return item.first; });
    auto out = rows.begin();
    if (!descending)
        out = std::copy(empty.begin(), empty.end(), out);
    for (const auto &packed : keys)
        *out++ = packed.second;
    if (descending)
        std::copy(empty.begin(), empty.end(), out);
}

// A text column of few distinct values (a grouped column, a state, a
// category) sorts its distinct texts once and the rows by their ranks, so
// texts are not compared once per pair of rows. False, leaving the rows as
// they are, when the values are mostly distinct.
bool SortByRanks(std::vector<int> &rows, const QString *texts, const char *nulls, bool descending)
{
    if (rows.empty())
        return true;
    const size_t limit = rows.size() / 8;
    QHash<QString, int> ranks;
    std::vector<const QString *> distinct;
    std::vector<int> rank(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        if (nulls[row])
            continue;
        const auto found = ranks.constFind(texts[row]);
        if (found != ranks.constEnd()) {
            rank[i] = *found;
            continue;
        }
        if (distinct.size() >= limit)
            return false;
        rank[i] = int(distinct.size());
        ranks.insert(texts[row], rank[i]);
        distinct.push_back(&texts[row]);
    }
    std::vector<int> order(distinct.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&distinct](int a, int b) { return distinct[a]->compare(*distinct[b]) < 0; });
    std::vector<int> place(distinct.size());
    for (size_t i = 0; i < order.size(); ++i)
        place[size_t(order[i])] = int(i);
    // Rows come as data-set row numbers; a rank is kept per row of the list.
    // Empty rows have no rank (a column of nothing but empty values has no
    // distinct texts at all): SortByKeys sets them apart unread.
    std::vector<int> rowRank(size_t(*std::max_element(rows.begin(), rows.end())) + 1);
    for (size_t i = 0; i < rows.size(); ++i)
        if (!nulls[rows[i]])
            rowRank[size_t(rows[i])] = place[size_t(rank[i])];
    SortByKeys(rows, nulls, descending, [&rowRank](int row) { return rowRank[size_t(row)]; });
    return true;
}

// The data set's info of a change that only refiltered its records.
constexpr int FilterOnlyChange = 1;

// Keeps the sort keys of the rows just laid out, in their order, for the
// next refilter. Nothing is kept for a column whose values may change
// without their record (calculated, looked up), nor when the rows' hidden
// numbers do not tell them apart.
template <class Columns>
void KeepOrder(Columns &columns, const TdxMemData &dataSet, const std::vector<int> &order)
{
    if (columns.empty())
        return;
    std::vector<int> &placeOf = columns.front().KeptPlaces;
    placeOf.clear();
    if (dataSet.State() != dsBrowse)
        return;
    for (const auto &column : columns) {
        const TField *field = column.Field.Get(&dataSet);
        if (!field || field->FieldKind() != fkData)
            return;
    }
    // The numbers are read in the data set's order, record after record.
    std::vector<quint32> ids(size_t(dataSet.RowCount()));
    quint32 highest = 0;
    for (size_t row = 0; row < ids.size(); ++row)
        highest = std::max(highest, ids[row] = dataSet.RowRecId(int(row)));
    if (highest > 4 * order.size() + 4096)
        return;
    std::vector<int> places(size_t(highest) + 1, -1);
    for (size_t place = 0; place < order.size(); ++place) {
        int &at = places[ids[size_t(order[place])]];
        if (at >= 0)
            return;
        at = int(place);
    }
    const size_t count = order.size();
    for (auto &column : columns) {
        auto &kept = column.Kept;
        kept.Nulls.resize(count);
        kept.Numbers.resize(column.Numbers.empty() ? 0 : count);
        kept.Texts.resize(column.Texts.empty() ? 0 : count);
        kept.Spans.resize(column.Spans.empty() ? 0 : count);
        for (size_t place = 0; place < count; ++place) {
            const size_t row = size_t(order[place]);
            kept.Nulls[place] = column.Nulls[row];
            if (!kept.Numbers.empty())
                kept.Numbers[place] = column.Numbers[row];
            if (!kept.Texts.empty())
                kept.Texts[place] = column.Texts[row];
            if (!kept.Spans.empty())
                kept.Spans[place] = column.Spans[row];
        }
        // Equal texts stand together in the order: one shared copy each, so
        // that grouping after a refilter finds them equal without comparing
        // their letters.
        for (size_t place = 1; place < kept.Texts.size(); ++place)
            if (!kept.Nulls[place] && !kept.Nulls[place - 1] && kept.Texts[place] == kept.Texts[place - 1])
                kept.Texts[place] = kept.Texts[place - 1];
        kept.Pool = column.Pool;
        kept.LiveBytes = column.LiveBytes;
    }
    placeOf = std::move(places);
}

// The rows of a refiltered data set that pass shown(row), in the kept
// order, their keys taken from the kept ones; false, changing nothing, when
// a row is not among the kept.
template <class Columns, class Shown>
bool OrderFromKept(Columns &columns, const TdxMemData &dataSet, int rows, Shown shown,
                   std::vector<int> &order)
{
    if (columns.empty() || columns.front().KeptPlaces.empty() || dataSet.State() != dsBrowse)
        return false;
    const std::vector<int> &placeOf = columns.front().KeptPlaces;
    std::vector<int> rowAt(columns.front().Kept.Nulls.size(), -1);
    std::vector<int> placeOfRow(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const quint32 id = dataSet.RowRecId(row);
        const int place = id < placeOf.size() ? placeOf[id] : -1;
        if (place < 0 || rowAt[size_t(place)] >= 0)
            return false;
        rowAt[size_t(place)] = row;
        placeOfRow[size_t(row)] = place;
    }
    for (auto &column : columns) {
        const auto &kept = column.Kept;
        column.Nulls.resize(size_t(rows));
        column.Numbers.resize(kept.Numbers.empty() ? 0 : size_t(rows));
        column.Texts.resize(kept.Texts.empty() ? 0 : size_t(rows));
        column.Spans.resize(kept.Spans.empty() ? 0 : size_t(rows));
        for (size_t row = 0; row < size_t(rows); ++row) {
            const size_t place = size_t(placeOfRow[row]);
            column.Nulls[row] = kept.Nulls[place];
            if (!kept.Numbers.empty())
                column.Numbers[row] = kept.Numbers[place];
            if (!kept.Texts.empty())
                column.Texts[row] = kept.Texts[place];
            if (!kept.Spans.empty())
                column.Spans[row] = kept.Spans[place];
        }
        column.Pool = kept.Pool;
        column.LiveBytes = kept.LiveBytes;
    }
    for (const int row : rowAt)
        if (row >= 0 && shown(row))
            order.push_back(row);
    return true;
}

bool IsNumberKey(const TField &field)
{
    return field.IsNumeric() || field.IsDateTime() || field.DataType() == ftBoolean;
}

} // namespace

TDataController::TDataController(QObject *parent) : QObject(parent) {}

TDataController::~TDataController() = default;

void TDataController::SetDataSet(TdxMemData *dataSet)
{
    if (dataSet == FDataSet && dataSet)
        return;
    disconnect(FConnection);
    FDataSet = dataSet;
    if (dataSet)
        FConnection = connect(dataSet, &TdxMemData::DataEvent, this, &TDataController::OnDataEvent);
    ResolveFields();
    Rebuild();
}

int TDataController::DataRow(int position) const
{
    const int row = FOrder.At(position);
    // While the data set's controls are off its rows may have gone.
    return FDataSet && row < FDataSet->RowCount() ? row : -1;
}

bool TDataController::Shown(int dataRow) const
{
    return (!FFilter || FFilter(*FDataSet, dataRow))
           && (FValueFilters.empty() || PassesValueFilters(dataRow));
}

bool TDataController::PassesValueFilters(int row) const
{
    for (size_t i = 0; i < FValueFilters.size(); ++i) {
        const TField *field = FDataSet->FindField(FValueFilters[i].FieldName);
        if (!field)
            continue;
        if (FDataSet->RowIsNull(row, *field) ? !FValueFilters[i].Empty
                                             : !FValueSets[i].contains(FDataSet->RowDisplayText(row, *field)))
            return false;
    }
    return true;
}

void TDataController::SetValueFilter(const QString &fieldName, const QStringList &texts, bool empty)
{
    size_t at = 0;
    while (at < FValueFilters.size()
           && FValueFilters[at].FieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
        ++at;
    if (texts.isEmpty() && !empty) {
        if (at == FValueFilters.size())
            return;
        FValueFilters.erase(FValueFilters.begin() + std::ptrdiff_t(at));
        FValueSets.erase(FValueSets.begin() + std::ptrdiff_t(at));
    } else {
        if (at == FValueFilters.size()) {
            FValueFilters.push_back({fieldName, {}, false});
            FValueSets.emplace_back();
        }
        FValueFilters[at].Texts = texts;
        FValueFilters[at].Empty = empty;
        FValueSets[at] = QSet<QString>(texts.begin(), texts.end());
    }
    Rebuild();
}

void TDataController::ClearValueFilters()
{
    if (FValueFilters.empty())
        return;
    FValueFilters.clear();
    FValueSets.clear();
    Rebuild();
}

QString TDataController::ValueFilterText(const std::function<QString(const QString &)> &caption) const
{
    QStringList parts;
    for (const TValueFilter &filter : FValueFilters) {
        QString name = caption ? caption(filter.FieldName) : QString();
        if (name.isEmpty()) {
            const TField *field = FDataSet ? FDataSet->FindField(filter.FieldName) : nullptr;
            name = field ? field->DisplayLabel() : filter.FieldName;
        }
        QStringList values = filter.Texts;
        if (filter.Empty)
            values << QStringLiteral("(Пустые)");
        parts << QStringLiteral("(%1 = %2)").arg(name, values.join(QStringLiteral(" или ")));
    }
    return parts.join(QStringLiteral(" и "));
}

void TDataController::ResolveFields()
{
    // Columns that go keep their buffers for the next sort: a large sort
    // then reuses memory instead of taking fresh pages.
    for (TSortColumn &column : FSortColumns) {
        column.KeptPlaces.clear();
        FSpareColumns.push_back(std::move(column));
    }
    FSortColumns.clear();
    // The grouping fields sort first, each as the sort says for it; a sort
    // field that groups adds nothing after them.
    std::vector<TSortField> keys;
    for (const QString &name : FGroupFields) {
        TSortField key{name, false};
        for (const TSortField &sort : FSortFields)
            if (sort.FieldName.compare(name, Qt::CaseInsensitive) == 0)
                key.Descending = sort.Descending;
        if (FDataSet && FDataSet->FindField(name))
            keys.push_back(key);
    }
    FGroupLevels = int(keys.size());
    for (const TSortField &sort : FSortFields)
        if (!FGroupFields.contains(sort.FieldName, Qt::CaseInsensitive))
            keys.push_back(sort);
    for (const TSortField &sort : keys) {
        const TField *field = FDataSet ? FDataSet->FindField(sort.FieldName) : nullptr;
        if (!field)
            continue;
        TSortColumn column;
        if (!FSpareColumns.empty()) {
            column = std::move(FSpareColumns.back());
            FSpareColumns.pop_back();
        }
        column.Field = TFieldRef(field->FieldName());
        column.Descending = sort.Descending;
        column.Text = !IsNumberKey(*field);
        column.Bytes =
            field->DataType() == ftString || field->DataType() == ftFixedChar || field->DataType() == ftMemo;
        FSortColumns.push_back(std::move(column));
    }
    FFieldsGeneration = FDataSet ? FDataSet->FieldsGeneration() : 0;
}

void TDataController::TakeKeys(int row)
{
    for (TSortColumn &column : FSortColumns) {
        // A field gone from a field list the controller was not yet told of
        // sorts as empty until it is.
        const TField *field = column.Field.Get(FDataSet);
        if (!column.Text) {
            const std::optional<double> number = field ? FDataSet->RowNumber(row, *field) : std::nullopt;
            column.Nulls[size_t(row)] = !number;
            column.Numbers[size_t(row)] = number.value_or(0);
            continue;
        }
        const bool null = !field || FDataSet->RowIsNull(row, *field);
        column.Nulls[size_t(row)] = null;
        if (null)
            continue;
        if (column.Bytes) {
            const QByteArrayView bytes = FDataSet->RowBytes(row, *field);
            auto &span = column.Spans[size_t(row)];
            column.LiveBytes += size_t(bytes.size()) - span.second;
            // Replaced keys stay in the pool until it is four times what lives.
            if (column.Pool.size() > 4 * column.LiveBytes + 4096)
                CompactPool(column);
            span = {quint32(column.Pool.size()), quint32(bytes.size())};
            column.Pool.append(bytes.data(), size_t(bytes.size()));
        } else if (column.Text) {
            column.Texts[size_t(row)] = FoldedText(FDataSet->RowText(row, *field));
        } else {
            column.Numbers[size_t(row)] = FDataSet->RowFloat(row, *field);
        }
    }
}

void TDataController::InsertKeys(int row)
{
    for (TSortColumn &column : FSortColumns) {
        column.Nulls.insert(column.Nulls.begin() + row, 1);
        if (column.Bytes)
            column.Spans.insert(column.Spans.begin() + row, {0, 0});
        else if (column.Text)
            column.Texts.insert(column.Texts.begin() + row, QString());
        else
            column.Numbers.insert(column.Numbers.begin() + row, 0.0);
    }
    FShown.insert(FShown.begin() + row, false);
    // Kept by row only while the view is grouped (see BuildGroups).
    if (FRowGroup.size() + 1 == FShown.size()) {
        FRowGroup.insert(FRowGroup.begin() + row, nullptr);
        FGroupCounted.insert(FGroupCounted.begin() + row, 0);
    }
    if (!FGroupSumsStale) {
        FGroupInputs.insert(FGroupInputs.begin() + std::ptrdiff_t(size_t(row) * FGroupSummaries.size()),
                            FGroupSummaries.size(), 0.0);
        if (FGroupSplit)
            FGroupKeys.insert(FGroupKeys.begin() + std::ptrdiff_t(size_t(row) * FGroupSummaries.size()),
                              FGroupSummaries.size(), QString());
    }
}

void TDataController::EraseKeys(int row)
{
    for (TSortColumn &column : FSortColumns) {
        column.Nulls.erase(column.Nulls.begin() + row);
        if (column.Bytes) {
            column.LiveBytes -= column.Spans[size_t(row)].second;
            column.Spans.erase(column.Spans.begin() + row);
        } else if (column.Text) {
            column.Texts.erase(column.Texts.begin() + row);
        } else {
            column.Numbers.erase(column.Numbers.begin() + row);
        }
    }
    FShown.erase(FShown.begin() + row);
    if (FRowGroup.size() == FShown.size() + 1) {
        FRowGroup.erase(FRowGroup.begin() + row);
        FGroupCounted.erase(FGroupCounted.begin() + row);
    }
    if (!FGroupSumsStale) {
        const auto at = FGroupInputs.begin() + std::ptrdiff_t(size_t(row) * FGroupSummaries.size());
        FGroupInputs.erase(at, at + std::ptrdiff_t(FGroupSummaries.size()));
        if (FGroupSplit) {
            const auto key = FGroupKeys.begin() + std::ptrdiff_t(size_t(row) * FGroupSummaries.size());
            FGroupKeys.erase(key, key + std::ptrdiff_t(FGroupSummaries.size()));
        }
    }
}

void TDataController::ResetKeys(TSortColumn &column, int rows)
{
    column.Nulls.assign(size_t(rows), 1);
    column.Numbers.assign(column.Text ? 0 : size_t(rows), 0.0);
    column.Texts.assign(column.Text && !column.Bytes ? size_t(rows) : 0, QString());
    column.Spans.assign(column.Bytes ? size_t(rows) : 0, {0, 0});
    column.Pool.clear();
    column.LiveBytes = 0;
}

void TDataController::CompactPool(TSortColumn &column)
{
    std::string pool;
    pool.reserve(column.LiveBytes);
    for (auto &span : column.Spans) {
        const quint32 at = quint32(pool.size());
        pool.append(column.Pool, span.first, span.second);
        span.first = at;
    }
    column.Pool.swap(pool);
}

bool TDataController::Before(int a, int b) const
{
    if (a == b)
        return false;
    // The row being inserted stands right before its anchor, or last.
    if (a == FPendingRow)
        return FPendingAnchor >= 0 && (b == FPendingAnchor || Before(FPendingAnchor, b));
    if (b == FPendingRow)
        return FPendingAnchor < 0 || Before(a, FPendingAnchor);
    for (const TSortColumn &column : FSortColumns) {
        const bool nullA = column.Nulls[size_t(a)], nullB = column.Nulls[size_t(b)];
        int order = 0;
        if (nullA != nullB) {
            order = nullA ? -1 : 1;
        } else if (!nullA) {
            if (column.Bytes) {
                const auto &x = column.Spans[size_t(a)], &y = column.Spans[size_t(b)];
                const char *pool = column.Pool.data();
                order = CompareWeighted(pool + x.first, x.second, pool + y.first, y.second);
            } else if (column.Text) {
                const int c = column.Texts[size_t(a)].compare(column.Texts[size_t(b)]);
                order = c < 0 ? -1 : c > 0 ? 1 : 0;
            } else {
                const double x = column.Numbers[size_t(a)], y = column.Numbers[size_t(b)];
                order = x < y ? -1 : x > y ? 1 : 0;
            }
        }
        if (order != 0)
            return column.Descending ? order > 0 : order < 0;
    }
    return a < b;
}

int TDataController::FindPosition(int row) const
{
    if (row < 0 || row >= int(FShown.size()) || !FShown[size_t(row)])
        return -1;
    const int position = FOrder.LowerBound([&](int other) { return Before(other, row); });
    return FOrder.At(position) == row ? position : -1;
}

int TDataController::Position(int dataRow) const
{
    return FindPosition(dataRow);
}

int TDataController::FocusedPosition() const
{
    return FDataSet && FDataSet->Active() ? FindPosition(FDataSet->CurrentRow()) : -1;
}

int TDataController::InsertPosition(int row) const
{
    return FOrder.LowerBound([&](int other) { return Before(other, row); });
}

// ---- summaries ----
//
// Every counted row adds what it holds now, except the row being edited,
// which adds what it held when last counted (kept in Edited): the data set
// keeps no former values of a row but those from before its edit. Changes
// the controller did not see one by one (told only once controls were
// enabled again) leave the summaries to be worked out again when next read.

bool TDataController::Counted(int row) const
{
    return IsShown(row) && row != FInsertingRow;
}

// What a row adds to a summary: no value for a count or an empty field.
std::optional<double> TDataController::SummaryInput(const TSummary &summary, int row) const
{
    const TField *field = summary.Kind == skCount ? nullptr : summary.Field.Get(FDataSet);
    if (!field || FDataSet->RowIsNull(row, *field))
        return std::nullopt;
    const double value = FDataSet->RowFloat(row, *field);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The text of a split summary's field in the row; empty for any other.
QString TDataController::SplitKey(const TSummary &summary, int row) const
{
    const TField *field = summary.Split ? summary.SplitField.Get(FDataSet) : nullptr;
    return field && !FDataSet->RowIsNull(row, *field) ? FDataSet->RowText(row, *field) : QString();
}

void TDataController::CountIn(int row) const
{
    if (FSummariesStale)
        return;
    const bool edited = FDataSet->State() == dsEdit && FDataSet->CurrentRow() == row;
    if (edited)
        FEditedRow = row;
    for (TSummary &summary : FSummaries) {
        const std::optional<double> value = SummaryInput(summary, row);
        const QString key = SplitKey(summary, row);
        summary.Add(value, key);
        if (edited) {
            summary.Edited = value;
            summary.EditedKey = key;
        }
    }
}

// readable: the row still holds what it was counted with (it was not taken
// out of the data set yet).
void TDataController::CountOut(int row, bool readable)
{
    if (FSummariesStale)
        return;
    const bool edited = row == FEditedRow;
    if (!edited && !readable)
        return InvalidateSummaries();
    if (edited)
        FEditedRow = -1;
    for (TSummary &summary : FSummaries)
        if (!summary.Remove(edited ? summary.Edited : SummaryInput(summary, row),
                            edited ? summary.EditedKey : SplitKey(summary, row)))
            return InvalidateSummaries();
}

// A row was posted, cancelled or told as changed: it counts as it is now.
void TDataController::RowSettled(int row, bool wasCounted)
{
    if (FSummaries.empty())
        return;
    if (FDataSet->TellingHeldChanges())
        return InvalidateSummaries();
    const bool counted = Counted(row);
    // A row that was not being edited holds what it was counted with.
    if (wasCounted && counted && row != FEditedRow)
        return;
    if (wasCounted)
        CountOut(row, true);
    if (counted)
        CountIn(row);
    emit SummariesChanged();
}

// The current row goes into edit: what it adds now is kept, as the data set
// will hold only its edited values until the edit ends.
void TDataController::EditBegun()
{
    if (FSummaries.empty() || FSummariesStale)
        return;
    if (FDataSet->TellingHeldChanges())
        return InvalidateSummaries();
    const int row = FDataSet->CurrentRow();
    if (FDataSet->State() != dsEdit || row == FEditedRow || !Counted(row))
        return;
    if (FEditedRow >= 0)
        return InvalidateSummaries(); // the former edit ended unseen
    FEditedRow = row;
    for (TSummary &summary : FSummaries) {
        summary.Edited = SummaryInput(summary, row);
        summary.EditedKey = SplitKey(summary, row);
    }
}

void TDataController::FieldEdited(int row)
{
    if (FSummaries.empty() || FSummariesStale || !Counted(row))
        return;
    if (row != FEditedRow)
        return InvalidateSummaries(); // an edit begun unseen
    for (TSummary &summary : FSummaries) {
        if (!summary.Remove(summary.Edited, summary.EditedKey))
            return InvalidateSummaries();
        summary.Edited = SummaryInput(summary, row);
        summary.EditedKey = SplitKey(summary, row);
        summary.Add(summary.Edited, summary.EditedKey);
    }
    emit SummariesChanged();
}

void TDataController::RecountSummaries() const
{
    FSummariesStale = false;
    FEditedRow = -1;
    const int edited = FDataSet->State() == dsEdit ? FDataSet->CurrentRow() : -1;
    const auto shown = [this](int row) {
        return row >= 0 && row < int(FShown.size()) && FShown[size_t(row)];
    };
    // Every row is read once for all the summaries, their fields found
    // beforehand: a list of 100 000 rows opens with its footer counted. A
    // count reads no row, nor does a sum the data set made as it read its
    // rows, while every row it stores is shown.
    const bool everyRow = FOrder.Size() == FDataSet->RowCount() && FInsertingRow < 0;
    std::vector<TSummary *> read;
    std::vector<const TField *> fields;
    for (TSummary &summary : FSummaries) {
        summary.Clear();
        const TField *field = summary.Kind == skCount ? nullptr : summary.Field.Get(FDataSet);
        if (field && everyRow && !summary.Split && (summary.Kind == skSum || summary.Kind == skAverage))
            if (const auto stored = FDataSet->StoredSum(*field)) {
                summary.Rows = FOrder.Size();
                summary.Values = stored->Values;
                summary.Sum = stored->Sum;
                continue;
            }
        if (field) {
            read.push_back(&summary);
            fields.push_back(field);
            continue;
        }
        summary.Rows = FOrder.Size() - (shown(FInsertingRow) ? 1 : 0);
        if (edited != FInsertingRow && shown(edited))
            FEditedRow = edited;
    }
    if (read.empty())
        return;
    std::vector<std::optional<double>> values;
    for (int position = 0; position < FOrder.Size(); ++position) {
        const int row = FOrder.At(position);
        if (row == FInsertingRow)
            continue;
        FDataSet->RowNumbers(row, fields, values);
        for (size_t i = 0; i < read.size(); ++i) {
            std::optional<double> &value = values[i];
            if (value && !std::isfinite(*value))
                value.reset();
            const QString key = value ? SplitKey(*read[i], row) : QString();
            read[i]->Add(value, key);
            if (row == edited) {
                FEditedRow = row;
                read[i]->Edited = value;
                read[i]->EditedKey = key;
            }
        }
    }
}

void TDataController::InvalidateSummaries()
{
    FSummariesStale = true;
    FEditedRow = -1;
    emit SummariesChanged();
}

void TDataController::Rebuild(bool keepExpansion)
{
    emit AboutToReset();
    FPendingRow = FPendingAnchor = -1;
    const int rows = FDataSet && FDataSet->Active() ? FDataSet->RowCount() : 0;
    FShown.assign(size_t(rows), false);
    std::vector<int> order;
    order.reserve(size_t(rows));
    if (rows > 0 && OrderFromKept(FSortColumns, *FDataSet, rows, [this](int row) { return Shown(row); }, order)) {
        for (const int row : order)
            FShown[size_t(row)] = true;
    } else {
        for (TSortColumn &column : FSortColumns)
            ResetKeys(column, rows);
        if (!FFilter && FValueFilters.empty() && FSortColumns.empty()) {
            // Most lists: every row, in the data set's order.
            FShown.assign(size_t(rows), true);
            order.resize(size_t(rows));
            std::iota(order.begin(), order.end(), 0);
        } else {
            for (int row = 0; row < rows; ++row) {
                if (!Shown(row))
                    continue;
                FShown[size_t(row)] = true;
                TakeKeys(row);
                order.push_back(row);
            }
        }
        SortRows(order);
        // Kept only where a refilter may come: a data set that filters its
        // records or follows a master, or a view with filters of its own.
        if (rows > 0 && (FDataSet->OnFilterRecord || FDataSet->MasterSource() || FFilter || !FValueFilters.empty()))
            KeepOrder(FSortColumns, *FDataSet, order);
    }
    FOrder.Assign(order);
    FInsertingRow = FDataSet && FDataSet->State() == dsInsert ? FDataSet->CurrentRow() : -1;
    std::vector<TKeyPath> collapsed;
    TKeyPath path;
    if (keepExpansion)
        KeepCollapsed(FGroups, path, collapsed);
    ClearGroups();
    BuildGroups(order);
    RestoreCollapsed(collapsed);
    emit Reset();
    InvalidateSummaries();
}

// Sorts rows given in data set order. One key, the common case of a header
// click, is compared inline; more go through Before.
void TDataController::SortRows(std::vector<int> &rows) const
{
    if (FSortColumns.empty())
        return;
    if (FSortColumns.size() > 1) {
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return Before(a, b); });
        return;
    }
    const TSortColumn &column = FSortColumns.front();
    const char *nulls = column.Nulls.data();
    const bool descending = column.Descending;
    auto ordered = [&](auto &&compare) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const bool nullA = nulls[a], nullB = nulls[b];
            if (nullA != nullB)
                return descending ? nullB : nullA;
            if (nullA)
                return false;
            const int order = compare(a, b);
            return descending ? order > 0 : order < 0;
        });
    };
    if (column.Bytes) {
        const auto *spans = column.Spans.data();
        const char *pool = column.Pool.data();
        ordered([spans, pool](int a, int b) {
            return CompareWeighted(pool + spans[a].first, spans[a].second, pool + spans[b].first,
                                   spans[b].second);
        });
    } else if (column.Text) {
        const QString *texts = column.Texts.data();
        if (!SortByRanks(rows, texts, nulls, descending))
            ordered([texts](int a, int b) { return texts[a].compare(texts[b]); });
    } else {
        // Numbers sort as packed keys, no lookup through the row per
        // comparison.
        const double *numbers = column.Numbers.data();
        SortByKeys(rows, nulls, descending, [numbers](int row) { return numbers[row]; });
    }
}

void TDataController::SetSortFields(const std::vector<TSortField> &fields)
{
    // Views read the groups' places as they are before the sort changes
    // their order.
    emit AboutToReorder();
    FSortFields = fields;
    FPendingRow = FPendingAnchor = -1;
    ResolveFields();
    const int rows = FDataSet && FDataSet->Active() ? int(FShown.size()) : 0;
    for (TSortColumn &column : FSortColumns) {
        ResetKeys(column, rows);
    }
    // The shown rows in data set order: equal keys keep it.
    std::vector<int> order;
    order.reserve(size_t(FOrder.Size()));
    for (int row = 0; row < int(FShown.size()); ++row)
        if (FShown[size_t(row)]) {
            TakeKeys(row);
            order.push_back(row);
        }
    SortRows(order);
    FOrder.Assign(order);
    SortGroups(FGroups);
    emit Reordered();
}

QString SummaryValueText(const QVariant &value, const std::function<QString(double)> &number)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() != QMetaType::QVariantMap)
        return number(value.toDouble());
    QStringList parts;
    const QVariantMap sums = value.toMap();
    for (auto it = sums.begin(); it != sums.end(); ++it)
        parts << (it.key().isEmpty() ? number(it.value().toDouble())
                                     : number(it.value().toDouble()) + u' ' + it.key());
    return parts.join(QStringLiteral("; "));
}

void TDataController::SetFilter(TRowFilter filter)
{
    FFilter = std::move(filter);
    Rebuild();
}

int TDataController::AddSummary(const QString &fieldName, TSummaryKind kind, const QString &splitFieldName)
{
    TSummary summary;
    summary.Field = TFieldRef(fieldName);
    summary.Kind = kind;
    // Only a sum is split: a count, a minimum or maximum mix no amounts.
    summary.Split = kind == skSum && !splitFieldName.isEmpty();
    summary.SplitField = TFieldRef(splitFieldName);
    FSummaries.push_back(std::move(summary));
    InvalidateSummaries();
    return int(FSummaries.size()) - 1;
}

void TDataController::ClearSummaries()
{
    FSummaries.clear();
    FEditedRow = -1;
    emit SummariesChanged();
}

QVariant TDataController::SummaryValue(int index) const
{
    if (index < 0 || index >= int(FSummaries.size()))
        return {};
    if (FSummariesStale)
        RecountSummaries();
    return FSummaries[size_t(index)].Value();
}

// ---- the distinct texts of a field ----

QStringList TDataController::DistinctTexts(const QString &fieldName, bool *hasEmpty) const
{
    if (hasEmpty)
        *hasEmpty = false;
    const TField *field = FDataSet ? FDataSet->FindField(fieldName) : nullptr;
    if (!field)
        return {};
    // One row stands for each distinct stored value, found by the value's
    // bytes or number: only those rows are made into texts.
    const bool bytes =
        field->DataType() == ftString || field->DataType() == ftFixedChar || field->DataType() == ftMemo;
    const bool number = IsNumberKey(*field);
    std::vector<int> firsts;
    std::unordered_set<std::string_view> seenBytes;
    std::unordered_set<double> seenNumbers;
    QSet<QString> seenTexts;
    // A filtered field lists the values its own filter hides, so that they
    // can be checked again; the other fields' filters still narrow it.
    size_t own = 0;
    while (own < FValueFilters.size()
           && FValueFilters[own].FieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
        ++own;
    const bool allRows = own < FValueFilters.size();
    // The other fields' filters, as PassesValueFilters holds them.
    const auto passesOthers = [&](int row) {
        for (size_t i = 0; i < FValueFilters.size(); ++i) {
            const TField *other = i == own ? nullptr : FDataSet->FindField(FValueFilters[i].FieldName);
            if (other
                && (FDataSet->RowIsNull(row, *other) ? !FValueFilters[i].Empty
                                                     : !FValueSets[i].contains(FDataSet->RowDisplayText(row, *other))))
                return false;
        }
        return true;
    };
    const int count = allRows ? (FDataSet->Active() ? FDataSet->RowCount() : 0) : FOrder.Size();
    for (int at = 0; at < count; ++at) {
        const int row = allRows ? at : FOrder.At(at);
        if (allRows && ((FFilter && !FFilter(*FDataSet, row)) || !passesOthers(row)))
            continue;
        if (FDataSet->RowIsNull(row, *field)) {
            if (hasEmpty)
                *hasEmpty = true;
            continue;
        }
        bool fresh;
        if (bytes) {
            const QByteArrayView value = FDataSet->RowBytes(row, *field);
            fresh = seenBytes.emplace(value.data(), size_t(value.size())).second;
        } else if (number) {
            fresh = seenNumbers.insert(FDataSet->RowFloat(row, *field)).second;
        } else {
            fresh = !seenTexts.contains(FDataSet->RowText(row, *field));
            if (fresh)
                seenTexts.insert(FDataSet->RowText(row, *field));
        }
        if (fresh)
            firsts.push_back(row);
    }
    // In the field's sort order: texts folded, numbers and dates as numbers.
    auto order = [&](int a, int b) {
        // Values that fold alike come in a fixed order, whichever rows
        // were read first.
        if (bytes) {
            const QByteArrayView x = FDataSet->RowBytes(a, *field), y = FDataSet->RowBytes(b, *field);
            const int order = CompareWeighted(x.data(), quint32(x.size()), y.data(), quint32(y.size()));
            return order != 0 ? order < 0
                              : std::string_view(x.data(), size_t(x.size()))
                                    < std::string_view(y.data(), size_t(y.size()));
        }
        if (number)
            return FDataSet->RowFloat(a, *field) < FDataSet->RowFloat(b, *field);
        const QString x = FDataSet->RowText(a, *field), y = FDataSet->RowText(b, *field);
        const QString foldedX = FoldedText(x), foldedY = FoldedText(y);
        return foldedX != foldedY ? foldedX < foldedY : x < y;
    };
    std::stable_sort(firsts.begin(), firsts.end(), order);
    // Two values may show alike (a display format): the text is listed once.
    QStringList texts;
    texts.reserve(qsizetype(firsts.size()));
    QSet<QString> shown;
    for (const int row : firsts) {
        QString text = FDataSet->RowDisplayText(row, *field);
        if (!shown.contains(text)) {
            shown.insert(text);
            texts << std::move(text);
        }
    }
    return texts;
}

// ---- grouping ----
//
// The grouping fields are the first sort keys, so that a group's rows stand
// together in the order; a group keeps the key its rows share, and a row the
// innermost group it joined, so that the rows before a group are found by a
// binary search over the order and a row leaves the group it was in even
// once its values say another.

namespace {

struct TKeyView {
    bool Null = true;
    double Number = 0;
    const char *Bytes = nullptr;
    quint32 Length = 0;
    const QString *Text = nullptr;
};

template <class Column> TKeyView RowKey(const Column &column, int row)
{
    TKeyView key;
    key.Null = column.Nulls[size_t(row)];
    if (key.Null)
        return key;
    if (column.Bytes) {
        const auto &span = column.Spans[size_t(row)];
        key.Bytes = column.Pool.data() + span.first;
        key.Length = span.second;
    } else if (column.Text) {
        key.Text = &column.Texts[size_t(row)];
    } else {
        key.Number = column.Numbers[size_t(row)];
    }
    return key;
}

template <class Key> TKeyView StoredKey(const Key &stored)
{
    return {stored.Null, stored.Number, stored.Bytes.data(), quint32(stored.Bytes.size()), &stored.Text};
}

// As the sort orders: empty first, then by value, all turned round when
// descending.
template <class Column> int CompareKeys(const Column &column, const TKeyView &a, const TKeyView &b)
{
    int order = 0;
    if (a.Null != b.Null)
        order = a.Null ? -1 : 1;
    else if (a.Null)
        return 0;
    else if (column.Bytes)
        order = CompareWeighted(a.Bytes, a.Length, b.Bytes, b.Length);
    else if (column.Text)
        order = std::clamp(a.Text->compare(*b.Text), -1, 1);
    else
        order = a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    return column.Descending ? -order : order;
}

} // namespace

struct TDataGroup::TSums {
    std::vector<TSummaryState> Items;
};

TDataGroup::~TDataGroup() = default;

void TDataController::SetGroupFields(const QStringList &fieldNames)
{
    if (fieldNames == FGroupFields)
        return;
    FGroupFields = fieldNames;
    ResolveFields();
    // Other fields make other groups: none keeps its expansion.
    Rebuild(false);
}

TDataGroup *TDataController::NewGroup(TDataGroup *parent, int level, int row) const
{
    auto *group = new TDataGroup;
    group->FLevel = level;
    group->FParent = parent;
    const TSortColumn &column = FSortColumns[size_t(level)];
    const TKeyView key = RowKey(column, row);
    group->FKey.Null = key.Null;
    group->FKey.Number = key.Number;
    if (key.Bytes)
        group->FKey.Bytes.assign(key.Bytes, key.Length);
    if (key.Text)
        group->FKey.Text = *key.Text;
    if (!key.Null)
        if (const TField *field = column.Field.Get(FDataSet))
            group->FDisplayText = FDataSet->RowDisplayText(row, *field);
    group->FSums = std::make_unique<TDataGroup::TSums>();
    group->FSums->Items.resize(FGroupSummaries.size());
    for (size_t summary = 0; summary < FGroupSummaries.size(); ++summary) {
        group->FSums->Items[summary].Kind = FGroupSummaries[summary].Kind;
        group->FSums->Items[summary].Split = FGroupSummaries[summary].Split;
    }
    return group;
}

void TDataController::BuildGroups(const std::vector<int> &order)
{
    const size_t rows = FShown.size();
    FGroupSumsStale = true;
    // A row's group and whether its group sums count it are kept by data
    // set row only while the view is grouped: a plain list of many rows
    // holds nothing for groups.
    if (!Grouped()) {
        std::vector<TDataGroup *>().swap(FRowGroup);
        std::vector<char>().swap(FGroupCounted);
        return;
    }
    FRowGroup.assign(rows, nullptr);
    FGroupCounted.assign(rows, 0);
    // The rows come sorted by their groups' keys: a group begins where a
    // row's key differs from the row's before it.
    const size_t levels = size_t(FGroupLevels);
    std::vector<TDataGroup *> path(levels, nullptr);
    int previous = -1;
    for (const int row : order) {
        size_t level = 0;
        if (previous >= 0)
            while (level < levels
                   && CompareKeys(FSortColumns[level], RowKey(FSortColumns[level], previous),
                                  RowKey(FSortColumns[level], row))
                          == 0)
                ++level;
        for (; level < levels; ++level) {
            TDataGroup *parent = level ? path[level - 1] : nullptr;
            TDataGroup *group = NewGroup(parent, int(level), row);
            Children(parent).emplace_back(group);
            path[level] = group;
        }
        FRowGroup[size_t(row)] = path.back();
        for (TDataGroup *group : path)
            ++group->FRows;
        previous = row;
    }
}

void TDataController::ClearGroups()
{
    FGroups.clear();
    std::fill(FRowGroup.begin(), FRowGroup.end(), nullptr);
    std::fill(FGroupCounted.begin(), FGroupCounted.end(), 0);
}

void TDataController::SortGroups(TGroupList &groups)
{
    std::sort(groups.begin(), groups.end(),
              [this](const auto &a, const auto &b) { return CompareGroups(*a, *b) < 0; });
    for (auto &group : groups)
        SortGroups(group->FChildren);
}

int TDataController::CompareRowToGroup(int row, const TDataGroup &group) const
{
    const TSortColumn &column = FSortColumns[size_t(group.FLevel)];
    return CompareKeys(column, RowKey(column, row), StoredKey(group.FKey));
}

int TDataController::CompareGroups(const TDataGroup &a, const TDataGroup &b) const
{
    return CompareKeyToGroup(a.FLevel, a.FKey, b);
}

int TDataController::CompareKeyToGroup(int level, const TDataGroup::TKey &key, const TDataGroup &group) const
{
    const TSortColumn &column = FSortColumns[size_t(level)];
    return CompareKeys(column, StoredKey(key), StoredKey(group.FKey));
}

// Whether the rows of one group all come before those of another (neither
// inside the other).
bool TDataController::GroupBefore(const TDataGroup *a, const TDataGroup *b) const
{
    while (a->FLevel > b->FLevel)
        a = a->FParent;
    while (b->FLevel > a->FLevel)
        b = b->FParent;
    while (a->FParent != b->FParent) {
        a = a->FParent;
        b = b->FParent;
    }
    return a != b && CompareGroups(*a, *b) < 0;
}

int TDataController::GroupIndex(const TDataGroup *group) const
{
    if (!group)
        return -1;
    const TGroupList &siblings = group->FParent ? group->FParent->FChildren : FGroups;
    const auto at =
        std::lower_bound(siblings.begin(), siblings.end(), group,
                         [this](const auto &other, auto *g) { return CompareGroups(*other, *g) < 0; });
    return at != siblings.end() && at->get() == group ? int(at - siblings.begin()) : -1;
}

const TDataGroup *TDataController::GroupOfRow(int dataRow) const
{
    return dataRow >= 0 && dataRow < int(FRowGroup.size()) ? FRowGroup[size_t(dataRow)] : nullptr;
}

int TDataController::GroupStart(const TDataGroup *group) const
{
    return FOrder.LowerBound([&](int row) { return GroupBefore(FRowGroup[size_t(row)], group); });
}

QString TDataController::GroupFieldName(const TDataGroup *group) const
{
    return group && group->FLevel < int(FSortColumns.size())
               ? FSortColumns[size_t(group->FLevel)].Field.Name()
               : QString();
}

// The innermost group of a row's values, made when it is not there yet.
TDataGroup *TDataController::EnsureGroup(int row)
{
    TDataGroup *parent = nullptr;
    for (int level = 0; level < FGroupLevels; ++level) {
        TGroupList &siblings = Children(parent);
        const auto at =
            std::lower_bound(siblings.begin(), siblings.end(), row,
                             [this](const auto &group, int r) { return CompareRowToGroup(r, *group) > 0; });
        if (at != siblings.end() && CompareRowToGroup(row, **at) == 0) {
            parent = at->get();
            continue;
        }
        const int index = int(at - siblings.begin());
        emit AboutToInsertGroup(parent, index);
        TDataGroup *group = NewGroup(parent, level, row);
        siblings.emplace(siblings.begin() + index, group);
        emit GroupInserted(group);
        parent = group;
    }
    return parent;
}

void TDataController::JoinGroup(int row, TDataGroup *group)
{
    FRowGroup[size_t(row)] = group;
    for (; group; group = group->FParent)
        ++group->FRows;
}

void TDataController::LeaveGroup(int row)
{
    for (TDataGroup *group = FRowGroup[size_t(row)]; group; group = group->FParent)
        --group->FRows;
    FRowGroup[size_t(row)] = nullptr;
}

// Groups left without rows go, from the innermost out; answers the first
// that stays.
TDataGroup *TDataController::DropEmptyGroups(TDataGroup *group)
{
    while (group && group->FRows == 0) {
        TDataGroup *parent = group->FParent;
        const int index = GroupIndex(group);
        emit AboutToRemoveGroup(group);
        TGroupList &siblings = Children(parent);
        siblings.erase(siblings.begin() + index);
        emit GroupRemoved(parent, index);
        group = parent;
    }
    return group;
}

void TDataController::MoveGroupRow(int row, int from, int to, TDataGroup *group)
{
    TDataGroup *const old = FRowGroup[size_t(row)];
    const int fromIndex = from - GroupStart(old);
    // The new group's rows begin after the rows before it but this one.
    const int start = GroupStart(group);
    const int toIndex = to - (from < start ? start - 1 : start);
    CountOutOfGroups(row);
    if (to != from)
        emit AboutToMoveRow(from, to);
    emit AboutToMoveGroupRow(old, fromIndex, group, toIndex);
    FOrder.Erase(from);
    FOrder.Insert(to, row);
    LeaveGroup(row);
    JoinGroup(row, group);
    if (to != from)
        emit RowMoved(from, to);
    emit GroupRowMoved(old, fromIndex, group, toIndex);
    CountInGroups(row);
    TellGroupPath(group);
    TellGroupPath(DropEmptyGroups(old));
}

void TDataController::TellGroupPath(const TDataGroup *group)
{
    for (; group; group = group->FParent)
        emit GroupChanged(group);
}

void TDataController::SetExpanded(const TDataGroup *group, bool expanded)
{
    if (!group || group->FExpanded == expanded)
        return;
    const_cast<TDataGroup *>(group)->FExpanded = expanded; // the controller's own
    emit GroupExpansionChanged(group);
}

void TDataController::SetAllExpanded(bool expanded)
{
    std::function<void(const TGroupList &)> each = [&](const TGroupList &groups) {
        for (const auto &group : groups) {
            SetExpanded(group.get(), expanded);
            each(group->FChildren);
        }
    };
    each(FGroups);
}

void TDataController::KeepCollapsed(const TGroupList &groups, TKeyPath &path,
                                    std::vector<TKeyPath> &collapsed) const
{
    for (const auto &group : groups) {
        path.push_back(group->FKey);
        if (!group->FExpanded)
            collapsed.push_back(path);
        KeepCollapsed(group->FChildren, path, collapsed);
        path.pop_back();
    }
}

void TDataController::RestoreCollapsed(const std::vector<TKeyPath> &collapsed)
{
    for (const TKeyPath &path : collapsed) {
        TDataGroup *group = nullptr;
        for (size_t level = 0; level < path.size() && int(level) < FGroupLevels; ++level) {
            TGroupList &siblings = Children(group);
            const auto at = std::lower_bound(siblings.begin(), siblings.end(), path[level],
                                             [&](const auto &g, const TDataGroup::TKey &key) {
                                                 return CompareKeyToGroup(int(level), key, *g) > 0;
                                             });
            if (at == siblings.end() || CompareKeyToGroup(int(level), path[level], **at) != 0) {
                group = nullptr;
                break;
            }
            group = at->get();
        }
        if (group && group->FLevel == int(path.size()) - 1)
            group->FExpanded = false;
    }
}

// ---- group summaries ----
//
// A row counted in its groups keeps what it brought (FGroupInputs), so that
// it takes out exactly that when it leaves, whatever the data set holds by
// then.

int TDataController::AddGroupSummary(const QString &fieldName, TSummaryKind kind,
                                     const QString &splitFieldName)
{
    TSummary summary;
    summary.Field = TFieldRef(fieldName);
    summary.Kind = kind;
    summary.Split = kind == skSum && !splitFieldName.isEmpty();
    summary.SplitField = TFieldRef(splitFieldName);
    FGroupSplit = FGroupSplit || summary.Split;
    FGroupSummaries.push_back(std::move(summary));
    InvalidateGroupSums();
    return int(FGroupSummaries.size()) - 1;
}

void TDataController::ClearGroupSummaries()
{
    FGroupSummaries.clear();
    FGroupSplit = false;
    InvalidateGroupSums();
}

int TDataController::GroupSummaryCount() const
{
    return int(FGroupSummaries.size());
}

QString TDataController::GroupSummaryFieldName(int summary) const
{
    return summary >= 0 && summary < GroupSummaryCount() ? FGroupSummaries[size_t(summary)].Field.Name()
                                                         : QString();
}

TSummaryKind TDataController::GroupSummaryKind(int summary) const
{
    return summary >= 0 && summary < GroupSummaryCount() ? FGroupSummaries[size_t(summary)].Kind : skNone;
}

QString TDataController::GroupSummarySplitFieldName(int summary) const
{
    return summary >= 0 && summary < GroupSummaryCount() && FGroupSummaries[size_t(summary)].Split
               ? FGroupSummaries[size_t(summary)].SplitField.Name()
               : QString();
}

void TDataController::InvalidateGroupSums() const
{
    FGroupSumsStale = true;
    FGroupInputs.clear();
    FGroupKeys.clear();
}

QVariant TDataController::GroupSummaryValue(const TDataGroup *group, int summary) const
{
    if (!group || summary < 0 || summary >= int(FGroupSummaries.size()))
        return {};
    if (FGroupSumsStale)
        RecountGroups();
    return group->FSums->Items[size_t(summary)].Value();
}

// False when the row was counted already, or is not to be.
bool TDataController::CountInGroups(int row) const
{
    if (FGroupSumsStale || FGroupSummaries.empty() || size_t(row) >= FRowGroup.size()
        || FGroupCounted[size_t(row)] || !FRowGroup[size_t(row)] || !Counted(row))
        return false;
    FGroupCounted[size_t(row)] = 1;
    const size_t first = size_t(row) * FGroupSummaries.size();
    double *inputs = FGroupInputs.data() + first;
    for (size_t summary = 0; summary < FGroupSummaries.size(); ++summary) {
        const std::optional<double> value = SummaryInput(FGroupSummaries[summary], row);
        inputs[summary] = value.value_or(std::numeric_limits<double>::quiet_NaN());
        QString key;
        if (FGroupSplit)
            key = FGroupKeys[first + summary] = SplitKey(FGroupSummaries[summary], row);
        for (TDataGroup *group = FRowGroup[size_t(row)]; group; group = group->FParent)
            group->FSums->Items[summary].Add(value, key);
    }
    return true;
}

void TDataController::CountOutOfGroups(int row) const
{
    if (FGroupSumsStale || size_t(row) >= FGroupCounted.size() || !FGroupCounted[size_t(row)])
        return;
    FGroupCounted[size_t(row)] = 0;
    const size_t first = size_t(row) * FGroupSummaries.size();
    const double *inputs = FGroupInputs.data() + first;
    for (size_t summary = 0; summary < FGroupSummaries.size(); ++summary) {
        const double input = inputs[summary];
        const std::optional<double> value = std::isnan(input) ? std::nullopt : std::optional<double>(input);
        const QString key = FGroupSplit ? FGroupKeys[first + summary] : QString();
        for (TDataGroup *group = FRowGroup[size_t(row)]; group; group = group->FParent)
            if (!group->FSums->Items[summary].Remove(value, key)) {
                InvalidateGroupSums();
                return;
            }
    }
}

void TDataController::RecountGroups() const
{
    FGroupSumsStale = false;
    const size_t summaries = FGroupSummaries.size();
    FGroupInputs.assign(FShown.size() * summaries, 0.0);
    if (FGroupSplit)
        FGroupKeys.assign(FShown.size() * summaries, QString());
    else
        FGroupKeys.clear();
    std::fill(FGroupCounted.begin(), FGroupCounted.end(), 0);
    std::function<void(const TGroupList &)> clear = [&](const TGroupList &groups) {
        for (const auto &group : groups) {
            group->FSums->Items.assign(summaries, TSummaryState());
            for (size_t summary = 0; summary < summaries; ++summary) {
                group->FSums->Items[summary].Kind = FGroupSummaries[summary].Kind;
                group->FSums->Items[summary].Split = FGroupSummaries[summary].Split;
            }
            clear(group->FChildren);
        }
    };
    clear(FGroups);
    for (int position = 0; position < FOrder.Size(); ++position)
        CountInGroups(FOrder.At(position));
}

// ---- following the data set ----

void TDataController::RowInsertedInDataSet(int row)
{
    if (row < 0 || row > int(FShown.size()))
        return Rebuild();
    if (row < int(FShown.size())) {
        FOrder.ShiftRows(row, +1);
        if (FPendingRow >= row)
            ++FPendingRow;
        if (FPendingAnchor >= row)
            ++FPendingAnchor;
        if (FInsertingRow >= row)
            ++FInsertingRow;
        if (FEditedRow >= row)
            ++FEditedRow;
    }
    const bool pending = FDataSet->State() == dsInsert && FDataSet->CurrentRow() == row;
    if (pending)
        FInsertingRow = row;
    InsertKeys(row);
    TakeKeys(row);
    emit DataRowsShifted(row, +1);
    if (!Shown(row))
        return;
    // A row being inserted stands where the data set puts it, next to the
    // row it was inserted before, until it is posted and takes its place in
    // the order; a posted row takes its place at once.
    if (pending && !FSortColumns.empty() && !Grouped()) {
        FPendingRow = row;
        FPendingAnchor = -1;
        for (int next = row + 1; next < int(FShown.size()) && FPendingAnchor < 0; ++next)
            if (FShown[size_t(next)])
                FPendingAnchor = next;
    }
    PutIn(row);
    if (!pending && !FSummaries.empty()) {
        CountIn(row);
        emit SummariesChanged();
    }
}

// readable: the row can still be read (it is about to go, not gone).
void TDataController::HideDeletedRow(int row, bool readable)
{
    if (row < 0 || row >= int(FShown.size()) || !FShown[size_t(row)])
        return;
    const int position = FindPosition(row);
    if (position < 0)
        return;
    if (Counted(row) && !FSummaries.empty()) {
        CountOut(row, readable);
        emit SummariesChanged();
    }
    // A row being inserted keeps its place when its anchor goes: the row
    // after the anchor takes the anchor's part.
    if (row == FPendingAnchor)
        FPendingAnchor = FOrder.At(position + 1);
    TakeOut(row, position);
}

void TDataController::RowDeletedFromDataSet(int row)
{
    if (row < 0 || row >= int(FShown.size()))
        return Rebuild();
    // A row the data set took out of its view on posting (a filter) was not
    // announced before it went.
    HideDeletedRow(row, false);
    if (row == FPendingRow)
        FPendingRow = FPendingAnchor = -1;
    if (row == FInsertingRow)
        FInsertingRow = -1;
    if (row == FEditedRow)
        FEditedRow = -1;
    EraseKeys(row);
    FOrder.ShiftRows(row + 1, -1);
    if (FPendingRow > row)
        --FPendingRow;
    if (FPendingAnchor > row)
        --FPendingAnchor;
    if (FInsertingRow > row)
        --FInsertingRow;
    if (FEditedRow > row)
        --FEditedRow;
    emit DataRowsShifted(row, -1);
}

void TDataController::RowChangedInDataSet(int row)
{
    if (row < 0 || row >= int(FShown.size()))
        return;
    const bool wasCounted = Counted(row);
    // Posted: the row being inserted counts from now on.
    if (row == FInsertingRow && !(FDataSet->State() == dsInsert && FDataSet->CurrentRow() == row))
        FInsertingRow = -1;
    // The row leaves its groups' sums with what it brought and comes back
    // with what it holds, in the group its values give it.
    CountOutOfGroups(row);
    PlaceChangedRow(row);
    RowSettled(row, wasCounted);
    if (CountInGroups(row))
        TellGroupPath(FRowGroup[size_t(row)]);
}

// The row takes the place its values give it, or leaves the view.
void TDataController::PlaceChangedRow(int row)
{
    const bool wasShown = FShown[size_t(row)];
    const int from = wasShown ? FindPosition(row) : -1;
    // Posted: the row takes its place in the order.
    if (row == FPendingRow && !(FDataSet->State() == dsInsert && FDataSet->CurrentRow() == row))
        FPendingRow = FPendingAnchor = -1;
    TakeKeys(row);
    const bool shown = Shown(row);
    if (wasShown && !shown)
        return TakeOut(row, from);
    if (!wasShown && shown)
        return PutIn(row);
    if (!shown)
        return;
    // A new value of a grouping field takes the row to another group, which
    // comes before the row does.
    TDataGroup *const group = Grouped() ? EnsureGroup(row) : nullptr;
    int to = from;
    if (!FSortColumns.empty() && FPendingRow != row) {
        // Every other row is in order: the row moves right when the next one
        // now comes before it, else left or not at all.
        const int next = FOrder.At(from + 1);
        const bool right = next >= 0 && Before(next, row);
        const int bound =
            FOrder.LowerBound([&](int other) { return other == row ? right : Before(other, row); });
        to = right ? bound - 1 : bound;
    }
    if (group && group != FRowGroup[size_t(row)])
        MoveGroupRow(row, from, to, group);
    else
        MoveRow(row, from, to);
    emit RowChanged(to, -1);
}

void TDataController::MoveRow(int row, int from, int to)
{
    if (to == from)
        return;
    TDataGroup *const group = Grouped() && size_t(row) < FRowGroup.size() ? FRowGroup[size_t(row)] : nullptr;
    const int start = group ? GroupStart(group) : 0;
    // Within one parent an item model counts a row moving down to the place
    // after the row it will follow.
    const int fromIndex = from - start, toIndex = to - start + (to > from ? 1 : 0);
    emit AboutToMoveRow(from, to);
    if (group)
        emit AboutToMoveGroupRow(group, fromIndex, group, toIndex);
    FOrder.Erase(from);
    FOrder.Insert(to, row);
    emit RowMoved(from, to);
    if (group)
        emit GroupRowMoved(group, fromIndex, group, toIndex);
}

// The row joins its place among the shown rows, and its group.
void TDataController::PutIn(int row)
{
    TDataGroup *const group = Grouped() ? EnsureGroup(row) : nullptr;
    const int position = InsertPosition(row);
    const int index = group ? position - GroupStart(group) : 0;
    emit AboutToInsertRow(position);
    if (group)
        emit AboutToInsertGroupRow(group, index);
    FOrder.Insert(position, row);
    FShown[size_t(row)] = true;
    if (group)
        JoinGroup(row, group);
    emit RowInserted(position);
    if (!group)
        return;
    emit GroupRowInserted(group, index);
    CountInGroups(row);
    TellGroupPath(group);
}

void TDataController::TakeOut(int row, int position)
{
    TDataGroup *const group = Grouped() && size_t(row) < FRowGroup.size() ? FRowGroup[size_t(row)] : nullptr;
    const int index = group ? position - GroupStart(group) : 0;
    if (group)
        CountOutOfGroups(row);
    emit AboutToRemoveRow(position);
    if (group)
        emit AboutToRemoveGroupRow(group, index);
    FOrder.Erase(position);
    FShown[size_t(row)] = false;
    if (group)
        LeaveGroup(row);
    emit RowRemoved(position);
    if (!group)
        return;
    emit GroupRowRemoved(group, index);
    TellGroupPath(DropEmptyGroups(group));
}

void TDataController::OnDataEvent(TDataEvent event, int info)
{
    if (!FDataSet)
        return;
    // Only a refilter, a move or a state change leaves every record as it
    // was; a new field list drops the kept keys where it is resolved.
    if (event != deDataSetScroll && event != deUpdateState && event != deLayoutChange
        && !(event == deDataSetChange && info == FilterOnlyChange) && !FSortColumns.empty())
        FSortColumns.front().KeptPlaces.clear();
    switch (event) {
    case deRowInserted:
        // The data set stands on a new row, or on the one after a row that
        // went, without a scroll of its own.
        RowInsertedInDataSet(info);
        emit FocusChanged(FocusedPosition());
        return;
    case deRowDeleting:
        // Views let the row go while it can still be read.
        return HideDeletedRow(info, true);
    case deRowDeleted:
        RowDeletedFromDataSet(info);
        emit FocusChanged(FocusedPosition());
        return;
    case deRecordChange:
        if (info >= 0)
            return RowChangedInDataSet(info);
        if (!FSortColumns.empty() || FFilter || !FValueFilters.empty() || Grouped())
            return Rebuild();
        for (int row = 0; row < int(FShown.size()); ++row)
            TakeKeys(row);
        emit AllRowsChanged();
        // Every row may hold another value now.
        if (!FSummaries.empty())
            InvalidateSummaries();
        return;
    case deFieldChange: {
        const int row = FDataSet->CurrentRow();
        const int position = FindPosition(row);
        if (position >= 0) {
            // The row keeps its place until the record is posted.
            emit RowChanged(position, info);
            FieldEdited(row);
            if (Grouped() && !FGroupSummaries.empty() && size_t(row) < FGroupCounted.size()
                && FGroupCounted[size_t(row)]) {
                CountOutOfGroups(row);
                CountInGroups(row);
                TellGroupPath(FRowGroup[size_t(row)]);
            }
        }
        return;
    }
    case deDataSetScroll:
        emit FocusChanged(FindPosition(FDataSet->CurrentRow()));
        return;
    case deUpdateState:
        EditBegun();
        emit StateChanged();
        return;
    case deLayoutChange: {
        // A caption or a width is a layout change too; only a new field list
        // can change the keys and summaries.
        const bool newFields = FDataSet->FieldsGeneration() != FFieldsGeneration;
        ResolveFields();
        emit FieldsChanged();
        if (newFields
            && (!FSortFields.empty() || !FSummaries.empty() || !FGroupFields.isEmpty()
                || !FGroupSummaries.empty()))
            Rebuild();
        return;
    }
    case deDataSetChange:
        Rebuild();
        emit FocusChanged(FocusedPosition());
        return;
    }
}

} // namespace vorn
