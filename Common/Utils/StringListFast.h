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

    // Room for count items, for owners that know how many they will append.
    void Reserve(qsizetype count) { FItems.reserve(std::size_t(count)); }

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

    // Sorts every item, keeping equal texts in their order. Most comparisons
    // are of integers: a key of the first four characters after the prefix
    // all texts share (names often do: "TABLE1.", "PARAMETER_"); only equal
    // keys compare the texts. Texts already in order are left as they are.
    void Sort()
    {
        const auto less = [this](const TItem &a, const TItem &b) {
            return CompareStrings(a.Text, b.Text) < 0;
        };
        if (!std::is_sorted(FItems.begin(), FItems.end(), less)) {
            const qsizetype shared = SharedPrefix();
            struct TKey {
                quint64 Key;
                qsizetype Index;
            };
            std::vector<TKey> keys(FItems.size());
            for (qsizetype i = 0; i < Count(); ++i)
                keys[i] = {PrefixKey(FItems[i].Text, shared), i};
            std::stable_sort(keys.begin(), keys.end(), [this](const TKey &a, const TKey &b) {
                return a.Key != b.Key ? a.Key < b.Key
                                      : CompareStrings(FItems[a.Index].Text, FItems[b.Index].Text) < 0;
            });
            // Every item to its place, following the cycles of the order.
            for (qsizetype i = 0; i < Count(); ++i) {
                if (keys[i].Index == i)
                    continue;
                TItem held = std::move(FItems[i]);
                qsizetype at = i;
                while (keys[at].Index != i) {
                    const qsizetype from = keys[at].Index;
                    FItems[at] = std::move(FItems[from]);
                    keys[at].Index = at;
                    at = from;
                }
                FItems[at] = std::move(held);
                keys[at].Index = at;
            }
        }
        FSortedCount = Count();
        ResetTail();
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
        // A long tail (a burst of additions) is looked up through a hash
        // index of it, extended lazily, so lookups stay cheap between sorts.
        if (FTailStart != FSortedCount)
            ResetTail();
        for (; FTailIndexed < Count(); ++FTailIndexed)
            IndexTailItem(FTailIndexed);
        const quint32 tag = Tag(text);
        const quint32 mask = quint32(FTailSlots.size() - 1);
        for (quint32 slot = tag & mask;; slot = (slot + 1) & mask) {
            const TTailSlot &s = FTailSlots[slot];
            if (s.Index < 0)
                return -1;
            if (s.Tag == tag && CompareStrings(FItems[s.Index].Text, text) == 0)
                return s.Index;
        }
    }

private:
    static constexpr qsizetype ShortTail = 8;

    static char16_t UpLatin(char16_t c) { return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c; }

    // The hash of a text as the list compares it, with the process's seed.
    size_t KeyHash(const QString &text) const
    {
        size_t hash = QHashSeed::globalSeed();
        if (FCaseSensitive)
            return qHash(QStringView(text), hash);
        char16_t folded[32];
        for (qsizetype at = 0; at < text.size(); at += std::size(folded)) {
            const qsizetype n = std::min<qsizetype>(std::size(folded), text.size() - at);
            for (qsizetype i = 0; i < n; ++i)
                folded[i] = UpLatin(text[at + i].unicode());
            hash = qHashBits(folded, std::size_t(n) * sizeof(char16_t), hash);
        }
        return hash;
    }

    // The length of the prefix that every text shares, as the list compares.
    qsizetype SharedPrefix() const
    {
        if (FItems.empty())
            return 0;
        const QString &first = FItems.front().Text;
        qsizetype shared = first.size();
        for (const TItem &item : FItems) {
            const qsizetype n = std::min(shared, item.Text.size());
            qsizetype i = 0;
            while (i < n && Fold(item.Text[i]) == Fold(first[i]))
                ++i;
            shared = i;
        }
        return shared;
    }

    // Four characters from start, packed so that keys order as the texts do;
    // a text that ends early is padded with zeros, so equal keys may still
    // differ further on.
    quint64 PrefixKey(const QString &text, qsizetype start) const
    {
        quint64 key = 0;
        for (qsizetype i = start; i < start + 4; ++i)
            key = key << 16 | (i < text.size() ? Fold(text[i]) : 0);
        return key;
    }

    char16_t Fold(QChar c) const { return FCaseSensitive ? c.unicode() : UpLatin(c.unicode()); }

    // The index of a long tail: open addressing over item numbers, each with
    // 32 bits of its text's hash beside it, which also place it, so that
    // probing and growing mostly handle integers. (A QHash took a quarter of
    // the time of a burst of additions in growing and probing.) At most half
    // the slots are used.
    struct TTailSlot {
        quint32 Tag = 0;
        qint32 Index = -1; // -1: free
    };

    quint32 Tag(const QString &text) const { return quint32(KeyHash(text) >> 32); }

    void IndexTailItem(qsizetype index) const
    {
        if (2 * (FTailUsed + 1) > qsizetype(FTailSlots.size()))
            GrowTail();
        const QString &text = FItems[index].Text;
        const quint32 tag = Tag(text);
        const quint32 mask = quint32(FTailSlots.size() - 1);
        quint32 slot = tag & mask;
        for (; FTailSlots[slot].Index >= 0; slot = (slot + 1) & mask)
            if (FTailSlots[slot].Tag == tag && CompareStrings(FItems[FTailSlots[slot].Index].Text, text) == 0)
                return; // the first of equal texts is the one found
        FTailSlots[slot] = {tag, qint32(index)};
        ++FTailUsed;
    }

    void GrowTail() const
    {
        std::vector<TTailSlot> grown(std::max<std::size_t>(64, 2 * FTailSlots.size()));
        const quint32 mask = quint32(grown.size() - 1);
        for (const TTailSlot &s : FTailSlots) {
            if (s.Index < 0)
                continue;
            quint32 slot = s.Tag & mask;
            while (grown[slot].Index >= 0)
                slot = (slot + 1) & mask;
            grown[slot] = s;
        }
        FTailSlots.swap(grown);
    }

    void ResetTail() const
    {
        FTailSlots.clear();
        FTailUsed = 0;
        FTailStart = FSortedCount;
        FTailIndexed = FSortedCount;
    }

    std::vector<TItem> FItems;
    qsizetype FSortedCount = 0;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::Ignore;
    mutable std::vector<TTailSlot> FTailSlots;
    mutable qsizetype FTailUsed = 0;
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
