// A currency list whose fields are freed and made anew, as a reply with its
// own field list does to the data set it fills: the tests of everything that
// holds a data set's fields (views, columns, lookups, summaries, links) go
// through the same three new field lists.
#pragma once

#include "MemData.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <ostream>
#include <vector>

// Readable failures for the summaries' values.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    if (value.isNull())
        *out << "null";
    else
        *out << value.typeName() << ' ' << value.toString().toStdString();
}

namespace vorn::test {

// A field list and its rows: "ID" is an integer, "RATE" and "PRICE" are
// floats, every other field a text.
struct TFieldList {
    const char *Name;
    QStringList Fields;
    QList<QVariantList> Rows;
};

inline void MakeFields(TdxMemData &dataSet, const QStringList &names)
{
    for (const QString &name : names) {
        if (name == "ID")
            dataSet.CreateField(name, ftInteger);
        else if (name == "RATE" || name == "PRICE")
            dataSet.CreateField(name, ftFloat);
        else
            dataSet.CreateField(name, ftString, 40);
    }
}

// The list the views are shown over first.
inline const TFieldList &FirstFieldList()
{
    static const TFieldList list{
        "first", {"ID", "CODE", "NAME", "RATE"}, {{1, "KZT", "Тенге", 1.0}, {2, "RUB", "Рубль", 6.0}}};
    return list;
}

// The lists it is refilled with: the same names, fewer fields, and fields
// renamed ("CODE" to "ISO", "RATE" to "PRICE").
inline const std::vector<TFieldList> &NewFieldLists()
{
    static const std::vector<TFieldList> lists{
        {"same names",
         {"ID", "CODE", "NAME", "RATE"},
         {{1, "EUR", "Евро", 500.0}, {2, "USD", "Доллар", 470.0}}},
        {"fewer", {"ID", "CODE"}, {{1, "EUR"}, {2, "USD"}}},
        {"renamed", {"ID", "ISO", "NAME", "PRICE"}, {{1, "EUR", "Евро", 500.0}, {2, "USD", "Доллар", 470.0}}},
    };
    return lists;
}

inline void Fill(TdxMemData &dataSet, const TFieldList &list)
{
    MakeFields(dataSet, list.Fields);
    dataSet.Open();
    for (const QVariantList &row : list.Rows)
        dataSet.AppendRecord(row);
    dataSet.First();
}

// Frees the data set's fields and fills it with the list, its controls off
// as a reply's refill keeps them; whileQuiet runs before they come back on,
// as a paint of a nested event loop would.
inline void Refill(TdxMemData &dataSet, const TFieldList &list, const std::function<void()> &whileQuiet = {})
{
    const TQuietDataSet quiet(dataSet);
    dataSet.Close();
    dataSet.DeleteFields();
    Fill(dataSet, list);
    if (whileQuiet)
        whileQuiet();
}

} // namespace vorn::test
