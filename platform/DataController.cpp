#include "DataController.h"

#include "CodePage.h"
#include "TextUtils.h"

#include <array>
#include <cstring>

#include <algorithm>
#include <cmath>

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
};

struct TDataController::TSummary {
    TFieldRef Field;
    TSummaryKind Kind = skNone;
    long double Sum = 0;
    int Values = 0;                // rows with a value
    int Rows = 0;                  // rows counted
    std::multiset<double> Ordered; // for the minimum and maximum
    std::optional<double> Edited;  // what the row being edited adds

    void Add(std::optional<double> value)
    {
        ++Rows;
        if (!value)
            return;
        ++Values;
        Sum += *value;
        if (Kind == skMin || Kind == skMax)
            Ordered.insert(*value);
    }
    // False when the value was never counted: the summary is wrong.
    bool Remove(std::optional<double> value)
    {
        --Rows;
        if (!value)
            return true;
        --Values;
        Sum -= *value;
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
    }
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
    return !FFilter || FFilter(*FDataSet, dataRow);
}

void TDataController::ResolveFields()
{
    // Columns that go keep their buffers for the next sort: a large sort
    // then reuses memory instead of taking fresh pages.
    for (TSortColumn &column : FSortColumns)
        FSpareColumns.push_back(std::move(column));
    FSortColumns.clear();
    for (const TSortField &sort : FSortFields) {
        const TField *field = FDataSet ? FDataSet->FindField(sort.FieldName) : nullptr;
        if (!field)
            continue;
        TSortColumn column;
        if (!FSpareColumns.empty()) {
            column = std::move(FSpareColumns.back());
            FSpareColumns.pop_back();
        }
        column.Field = TFieldRef(sort.FieldName);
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

void TDataController::CountIn(int row) const
{
    if (FSummariesStale)
        return;
    const bool edited = FDataSet->State() == dsEdit && FDataSet->CurrentRow() == row;
    if (edited)
        FEditedRow = row;
    for (TSummary &summary : FSummaries) {
        const std::optional<double> value = SummaryInput(summary, row);
        summary.Add(value);
        if (edited)
            summary.Edited = value;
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
        if (!summary.Remove(edited ? summary.Edited : SummaryInput(summary, row)))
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
    for (TSummary &summary : FSummaries)
        summary.Edited = SummaryInput(summary, row);
}

void TDataController::FieldEdited(int row)
{
    if (FSummaries.empty() || FSummariesStale || !Counted(row))
        return;
    if (row != FEditedRow)
        return InvalidateSummaries(); // an edit begun unseen
    for (TSummary &summary : FSummaries) {
        if (!summary.Remove(summary.Edited))
            return InvalidateSummaries();
        summary.Edited = SummaryInput(summary, row);
        summary.Add(summary.Edited);
    }
    emit SummariesChanged();
}

void TDataController::RecountSummaries() const
{
    FSummariesStale = false;
    FEditedRow = -1;
    for (TSummary &summary : FSummaries)
        summary.Clear();
    for (int position = 0; position < FOrder.Size(); ++position)
        if (const int row = FOrder.At(position); row != FInsertingRow)
            CountIn(row);
}

void TDataController::InvalidateSummaries()
{
    FSummariesStale = true;
    FEditedRow = -1;
    emit SummariesChanged();
}

void TDataController::Rebuild()
{
    emit AboutToReset();
    FPendingRow = FPendingAnchor = -1;
    const int rows = FDataSet && FDataSet->Active() ? FDataSet->RowCount() : 0;
    FShown.assign(size_t(rows), false);
    for (TSortColumn &column : FSortColumns) {
        ResetKeys(column, rows);
    }
    std::vector<int> order;
    order.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        if (!Shown(row))
            continue;
        FShown[size_t(row)] = true;
        TakeKeys(row);
        order.push_back(row);
    }
    SortRows(order);
    FOrder.Assign(order);
    FInsertingRow = FDataSet && FDataSet->State() == dsInsert ? FDataSet->CurrentRow() : -1;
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
        ordered([texts](int a, int b) { return texts[a].compare(texts[b]); });
    } else {
        // Numbers sort as packed keys, no lookup through the row per
        // comparison; empty values keep their order at the start (the end
        // when descending).
        const double *numbers = column.Numbers.data();
        std::vector<std::pair<double, int>> keys;
        keys.reserve(rows.size());
        std::vector<int> empty;
        for (const int row : rows) {
            if (nulls[row])
                empty.push_back(row);
            else
                keys.emplace_back(numbers[row], row);
        }
        if (descending)
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto &a, const auto &b) { return a.first > b.first; });
        else
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        auto out = rows.begin();
        if (!descending)
            out = std::copy(empty.begin(), empty.end(), out);
        for (const auto &key : keys)
            *out++ = key.second;
        if (descending)
            std::copy(empty.begin(), empty.end(), out);
    }
}

void TDataController::SetSortFields(const std::vector<TSortField> &fields)
{
    FSortFields = fields;
    FPendingRow = FPendingAnchor = -1;
    ResolveFields();
    const int rows = FDataSet && FDataSet->Active() ? int(FShown.size()) : 0;
    for (TSortColumn &column : FSortColumns) {
        ResetKeys(column, rows);
    }
    emit AboutToReorder();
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
    emit Reordered();
}

void TDataController::SetFilter(TRowFilter filter)
{
    FFilter = std::move(filter);
    Rebuild();
}

int TDataController::AddSummary(const QString &fieldName, TSummaryKind kind)
{
    TSummary summary;
    summary.Field = TFieldRef(fieldName);
    summary.Kind = kind;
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
    const TSummary &summary = FSummaries[size_t(index)];
    switch (summary.Kind) {
    case skCount:
        return summary.Rows;
    case skSum:
        return summary.Values ? QVariant(double(summary.Sum)) : QVariant();
    case skAverage:
        return summary.Values ? QVariant(double(summary.Sum / summary.Values)) : QVariant();
    case skMin:
        return summary.Ordered.empty() ? QVariant() : QVariant(*summary.Ordered.begin());
    case skMax:
        return summary.Ordered.empty() ? QVariant() : QVariant(*summary.Ordered.rbegin());
    default:
        return {};
    }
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
    if (pending && !FSortColumns.empty()) {
        FPendingRow = row;
        FPendingAnchor = -1;
        for (int next = row + 1; next < int(FShown.size()) && FPendingAnchor < 0; ++next)
            if (FShown[size_t(next)])
                FPendingAnchor = next;
    }
    const int position = InsertPosition(row);
    emit AboutToInsertRow(position);
    FOrder.Insert(position, row);
    FShown[size_t(row)] = true;
    emit RowInserted(position);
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
    emit AboutToRemoveRow(position);
    FOrder.Erase(position);
    FShown[size_t(row)] = false;
    emit RowRemoved(position);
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
    PlaceChangedRow(row);
    RowSettled(row, wasCounted);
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
    if (wasShown && !shown) {
        emit AboutToRemoveRow(from);
        FOrder.Erase(from);
        FShown[size_t(row)] = false;
        emit RowRemoved(from);
        return;
    }
    if (!wasShown && shown) {
        const int position = InsertPosition(row);
        emit AboutToInsertRow(position);
        FOrder.Insert(position, row);
        FShown[size_t(row)] = true;
        emit RowInserted(position);
        return;
    }
    if (!shown)
        return;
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
    if (to != from) {
        emit AboutToMoveRow(from, to);
        FOrder.Erase(from);
        FOrder.Insert(to, row);
        emit RowMoved(from, to);
    }
    emit RowChanged(to, -1);
}

void TDataController::OnDataEvent(TDataEvent event, int info)
{
    if (!FDataSet)
        return;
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
        if (!FSortColumns.empty() || FFilter)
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
        if (newFields && (!FSortFields.empty() || !FSummaries.empty()))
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
