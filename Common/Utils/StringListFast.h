// Name indexes: a string list sorted up to its last sort with an unsorted tail
// of entries appended since, and a pointer-like list with the same shape.
#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn {

enum class TDuplicates { Ignore, Accept, Error };

// Texts with an attached object each. Owners append in bursts and sort at
// times: a lookup halves over the part that was sorted at the last sort and
// then looks the unsorted tail up. Without case sensitivity only the Latin
// letters a-z fold; every other character compares by its code.
template <typename TObject = void *> class TStringListFast {
public:
    struct TItem {
        QString Text;
        TObject Object{};
    };

    TStringListFast() = default;
    TStringListFast(const TStringListFast &) = delete;
    TStringListFast &operator=(const TStringListFast &) = delete;
    TStringListFast(TStringListFast &&) = default;
    TStringListFast &operator=(TStringListFast &&) = default;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    qsizetype SortedCount() const { return FSortedCount; }
    const QString &operator[](qsizetype index) const { return FItems[index].Text; }
    const QString &Strings(qsizetype index) const { return FItems[index].Text; }
    TObject &Objects(qsizetype index) { return FItems[index].Object; }
    const TObject &Objects(qsizetype index) const { return FItems[index].Object; }

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value)
    {
        if (value == FCaseSensitive)
            return;
        FCaseSensitive = value;
        if (FSorted)
            Sort();
        else
            FSortedCount = 0;
        ResetTail();
    }

    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }

    bool Sorted() const { return FSorted; }
    // Switching to sorted sorts every item; switching off keeps the order and
    // lets further additions form the tail.
    void SetSorted(bool value)
    {
        if (value && !FSorted)
            Sort();
        FSorted = value;
    }

    int CompareStrings(const QString &a, const QString &b) const
    {
        if (FCaseSensitive)
            return QString::compare(a, b, Qt::CaseSensitive);
        const qsizetype n = std::min(a.size(), b.size());
        const QChar *pa = a.constData(), *pb = b.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t ca = UpLatin(pa[i].unicode()), cb = UpLatin(pb[i].unicode());
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    // Appends to an unsorted list; a sorted list keeps its order. Returns the
    // index of the item, or of the one already there when duplicates are ignored.
    qsizetype Add(const QString &text, TObject object = {})
    {
        if (!FSorted) {
            FItems.push_back({text, std::move(object)});
            return Count() - 1;
        }
        if (FSortedCount != Count())
            Sort();
        qsizetype index = 0;
        if (Find(text, index)) {
            if (FDuplicates == TDuplicates::Ignore)
                return index;
            if (FDuplicates == TDuplicates::Error)
                throw std::runtime_error("String list does not allow duplicates");
        }
        FItems.insert(FItems.begin() + index, TItem{text, std::move(object)});
        ++FSortedCount;
        ResetTail();
        return index;
    }

    void Insert(qsizetype index, const QString &text, TObject object = {})
    {
        FItems.insert(FItems.begin() + index, TItem{text, std::move(object)});
        if (index < FSortedCount)
            FSortedCount = 0;
        ResetTail();
    }

    void Clear()
    {
        FItems.clear();
        FSortedCount = 0;
        ResetTail();
    }

    void Delete(qsizetype index)
    {
        FItems.erase(FItems.begin() + index);
        FSortedCount = 0;
        ResetTail();
    }

    // Takes the item's object out and removes the item.
    TObject Take(qsizetype index)
    {
        TObject object = std::move(FItems[index].Object);
        Delete(index);
        return object;
    }

    void Sort()
    {
        CustomSort([this](const TItem &a, const TItem &b) { return CompareStrings(a.Text, b.Text); });
    }

    void CustomSort(const std::function<int(const TItem &, const TItem &)> &compare)
    {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [&compare](const TItem &a, const TItem &b) { return compare(a, b) < 0; });
        FSortedCount = Count();
        ResetTail();
    }

    // Binary search over the sorted part; index is where the text is or would go.
    bool Find(const QString &text, qsizetype &index) const
    {
        qsizetype low = 0, high = FSortedCount - 1;
        bool found = false;
        while (low <= high) {
            const qsizetype middle = (low + high) / 2;
            const int c = CompareStrings(FItems[middle].Text, text);
            if (c < 0) {
                low = middle + 1;
            } else {
                high = middle - 1;
                if (c == 0) {
                    found = true;
                    if (FDuplicates != TDuplicates::Accept)
                        low = middle;
                }
            }
        }
        index = low;
        return found;
    }

    qsizetype IndexOf(const QString &text) const
    {
        qsizetype index = 0;
        if (Find(text, index))
            return index;
        const qsizetype tail = Count() - FSortedCount;
        if (tail <= ShortTail) {
            for (qsizetype i = FSortedCount; i < Count(); ++i)
                if (CompareStrings(FItems[i].Text, text) == 0)
                    return i;
            return -1;
        }
        // A long tail (a burst of additions) is looked up through a hash of
        // its keys, extended lazily, so lookups stay cheap between sorts.
        if (FTailStart != FSortedCount)
            ResetTail();
        for (; FTailIndexed < Count(); ++FTailIndexed) {
            const QString key = Key(FItems[FTailIndexed].Text);
            if (!FTailIndex.contains(key))
                FTailIndex.insert(key, FTailIndexed);
        }
        return FTailIndex.value(Key(text), -1);
    }

private:
    static constexpr qsizetype ShortTail = 8;

    static char16_t UpLatin(char16_t c) { return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c; }

    QString Key(const QString &text) const
    {
        if (FCaseSensitive)
            return text;
        QString key = text;
        for (QChar &c : key)
            c = QChar(UpLatin(c.unicode()));
        return key;
    }

    void ResetTail() const
    {
        FTailIndex.clear();
        FTailStart = FSortedCount;
        FTailIndexed = FSortedCount;
    }

    std::vector<TItem> FItems;
    qsizetype FSortedCount = 0;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::Ignore;
    mutable QHash<QString, qsizetype> FTailIndex;
    mutable qsizetype FTailStart = 0;
    mutable qsizetype FTailIndexed = 0;
};

// A list of items (pointers, ids) with a compare function set by its user:
// a lower-bound search over the sorted part, then a scan of the tail.
template <typename T> class TListFast {
public:
    using TCompare = std::function<int(const T &item, const T &key)>;

    explicit TListFast(TCompare compare = {}) : Compare(std::move(compare)) {}

    TCompare Compare;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    qsizetype SortedCount() const { return FSortedCount; }
    T &operator[](qsizetype index) { return FItems[index]; }
    const T &operator[](qsizetype index) const { return FItems[index]; }

    void Add(T item) { FItems.push_back(std::move(item)); }
    void Insert(qsizetype index, T item)
    {
        FItems.insert(FItems.begin() + index, std::move(item));
        if (index < FSortedCount)
            FSortedCount = 0;
    }
    // Every removal lowers the sorted count by one.
    void Delete(qsizetype index)
    {
        FItems.erase(FItems.begin() + index);
        Notify();
    }
    void Clear()
    {
        FItems.clear();
        FSortedCount = 0;
    }

    bool Find(const T &key, qsizetype &index) const
    {
        qsizetype low = 0, high = FSortedCount - 1;
        bool found = false;
        while (low <= high) {
            const qsizetype middle = (low + high) / 2;
            const int c = Compare(FItems[middle], key);
            if (c < 0) {
                low = middle + 1;
            } else {
                high = middle - 1;
                if (c == 0)
                    found = true;
            }
        }
        index = low;
        return found;
    }

    qsizetype IndexOfValue(const T &key) const
    {
        qsizetype index = 0;
        if (Find(key, index))
            return index;
        for (qsizetype i = FSortedCount; i < Count(); ++i)
            if (Compare(FItems[i], key) == 0)
                return i;
        return -1;
    }

    void Sort()
    {
        if (FSortedCount == Count())
            return;
        std::stable_sort(FItems.begin(), FItems.end(),
                         [this](const T &a, const T &b) { return Compare(a, b) < 0; });
        FSortedCount = Count();
    }

private:
    void Notify()
    {
        if (FSortedCount > 0)
            --FSortedCount;
    }

    std::vector<T> FItems;
    qsizetype FSortedCount = 0;
};

} // namespace vorn
