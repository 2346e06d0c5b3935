/*
 * Answers Find from two hashes, one for whole numbers and one for texts, which are filled on the
 * first search and dropped when a change cannot be followed cheaply. KeyOf brings stored values
 * and the value sought into one form, so both sides have to go through it. FKeys remembers the key
 * of each row, because the data set already holds the new value when RowsChanged hears of a
 * change. The hashes are mutable so that the const Find can build them.
 */
#include "KeyIndex.h"

#include "MemData.h"
#include "StringUtils.h"

#include <cmath>

namespace vorn {
namespace {

bool IsWhole(double value)
{
    // Below 9e15, which is just under 2^53, a double holds every whole number exactly, so the cast
    // to qint64 loses nothing. Larger values go by their text.
    return std::isfinite(value) && std::nearbyint(value) == value && std::fabs(value) < 9e15;
}

} // namespace

TKeyIndex::TKey TKeyIndex::KeyOf(const QVariant &value) const
{
    TKey key;
    const bool fraction = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
    if (IsNumberVariant(value) && !fraction) {
        key.IsNumber = true;
        key.Number = value.toLongLong();
        return key;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (IsWhole(value.toDouble())) {
            key.IsNumber = true;
            key.Number = static_cast<qint64>(value.toDouble());
            return key;
        }
        key.Text = FormatFloatGeneral(value.toDouble());
        return key;
    case QMetaType::QString:
        // A number typed as text finds the number ("7", "8,5").
        if (FField.IsNumeric())
            if (const auto number = TextToFloat(value.toString().trimmed()))
                return KeyOf(*number);
        key.Text = value.toString();
        return key;
    default:
        key.Text = VariantToText(value);
        return key;
    }
}

TKeyIndex::TKey TKeyIndex::RowKey(int row) const
{
    const TRecordData *record = FDataSet.FView[size_t(row)];
    // A null field gives the default key, whose Text is a null string; that is how Add knows to
    // leave it out.
    if (FField.IsNullIn(record))
        return {};
    return KeyOf(FField.ValueIn(record));
}

void TKeyIndex::Add(const TKey &key, int row) const
{
    if (!key.IsNumber && key.Text.isNull())
        return; // a null key is never found
    // Rows do not always arrive in rising order. When row 2 is changed to a key that row 5 holds,
    // the entry moves from 5 to 2 and FDuplicates becomes 1. From then on a changed key drops the
    // index, as removing the key could lose the other row.
    auto put = [&](auto &hash, const auto &value) {
        const auto it = hash.find(value);
        if (it == hash.end()) {
            hash.insert(value, row);
            return;
        }
        ++FDuplicates;
        if (row < it.value())
            it.value() = row; // the first row holding a key is the one found
    };
    if (key.IsNumber)
        put(FNumbers, key.Number);
    else
        put(FTexts, key.Text);
}

void TKeyIndex::Rebuild() const
{
    FNumbers.clear();
    FTexts.clear();
    FDuplicates = 0;
    const int rows = FDataSet.RecordCount();
    FKeys.resize(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        FKeys[size_t(row)] = RowKey(row);
        Add(FKeys[size_t(row)], row);
    }
    FBuilt = true;
}

int TKeyIndex::Find(const QVariant &key) const
{
    if (!key.isValid() || key.isNull() || !FDataSet.Active())
        return -1;
    if (!FBuilt)
        Rebuild();
    const TKey wanted = KeyOf(key);
    if (wanted.IsNumber)
        return FNumbers.value(wanted.Number, -1);
    return FTexts.value(wanted.Text, -1);
}

void TKeyIndex::RowsChanged(int delta, int row)
{
    if (!FBuilt)
        return;
    const int rows = FDataSet.RecordCount();
    if (row >= 0 && delta > 0 && row == int(FKeys.size()) && row == rows - 1) {
        // A row added at the end: the common case of appending.
        FKeys.push_back(RowKey(row));
        Add(FKeys.back(), row);
        return;
    }
    if (row >= 0 && delta == 0 && row < int(FKeys.size()) && int(FKeys.size()) == rows) {
        TKey key = RowKey(row);
        TKey &old = FKeys[size_t(row)];
        // An edit that left this field alone needs no work.
        if (old.IsNumber == key.IsNumber && old.Number == key.Number && old.Text == key.Text)
            return;
        if (FDuplicates == 0) {
            // Without duplicates the old key belonged to this row alone.
            if (old.IsNumber)
                FNumbers.remove(old.Number);
            else if (!old.Text.isNull())
                FTexts.remove(old.Text);
            old = std::move(key);
            Add(old, row);
            return;
        }
    }
    // Rows shifted, or a key another row may share went: built again when
    // next asked.
    FBuilt = false;
    FKeys.clear();
}

} // namespace vorn
