// A hash index from the values of one field to the rows of a data set that
// hold them, kept by the data set as its rows change, so that lookups
// (lookup fields, lookup columns and drop-downs) find a record by key
// without walking the rows.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

namespace vorn {

class TdxMemData;
class TField;

class TKeyIndex {
public:
    TKeyIndex(const TdxMemData &dataSet, const TField &field) : FDataSet(dataSet), FField(field) {}

    const TField &Field() const { return FField; }
    // The first row the filter lets through that holds the key; -1 for none.
    int Find(const QVariant &key) const;
    // A row came at (+1), went from (-1) or changed at (0) row; a row of -1
    // means that everything may have changed.
    void RowsChanged(int delta, int row);

private:
    // Whole numbers are kept as numbers (a key of 7 finds 7.0); every other
    // value by its text.
    struct TKey {
        bool IsNumber = false;
        qint64 Number = 0;
        QString Text;
    };
    TKey KeyOf(const QVariant &value) const;
    TKey RowKey(int row) const;
    void Add(const TKey &key, int row) const;
    void Rebuild() const;

    const TdxMemData &FDataSet;
    const TField &FField;
    mutable bool FBuilt = false;
    mutable QHash<qint64, int> FNumbers;
    mutable QHash<QString, int> FTexts;
    mutable std::vector<TKey> FKeys; // by row
    mutable int FDuplicates = 0;     // rows whose key an earlier row holds
};

} // namespace vorn
