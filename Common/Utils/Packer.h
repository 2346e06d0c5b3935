// The parameter packet: named, typed parameters written to and read from the
// XML text that is the body of every request and reply.
#pragma once

#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QIODevice;
namespace pugi {
class xml_node;
}

namespace vorn {

enum TPackerType : int {
    ptString = 0,
    ptInteger = 1,
    ptDouble = 2,
    ptDateTime = 3,
    ptBlob = 4,
    ptUnknown = 5, // also the type of a parameter that is not there
};

enum TPackerFlag : std::uint8_t {
    pfCData = 1, // the value travels in a CDATA section
    pfRaw = 2,   // the value travels as escaped UTF-8 text
};

// A packet that could not be read; the text starts with "Ошибка обработки пакета - ".
class EPackerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One parameter as a caller builds it and as the packer hands it out: a copy,
// never a view of what the packer keeps.
class TPackerParameter {
public:
    int Type = ptString;
    QString Name;    // upper case (a-z folded) in what the packer hands out
    QString Value;   // every type but Blob; a Blob of a non-Unicode packer keeps its bytes here too
    QByteArray Data; // Blob bytes, and CDATA values read from a text
    std::uint8_t Flags = 0;

    // The bytes of a Blob: Data when not empty, else Value in Windows-1251.
    QByteArray Bytes() const;
};

class TPacker {
public:
    // Bound to the caller's buffer, which it parses at once. A parse error does
    // not escape: it is kept and raised by every lookup until a new packet is bound.
    explicit TPacker(QByteArray *packet);
    ~TPacker();
    TPacker(const TPacker &) = delete;
    TPacker &operator=(const TPacker &) = delete;

    bool AutoUpdate = true; // rewrite the text after every change
    bool Compress = false;  // zlib-compress Blob and 8-bit String values of more than 512 bytes
    bool Unicode = true;    // Strings as Base64 of UTF-16LE; follows every text read

    // Binds to packet and replaces every parameter by those read from it.
    // Raises EPackerError when the text cannot be read (parameters read
    // before the fault stay).
    void SetPacket(QByteArray *packet);
    // Writes the text of all parameters into the bound buffer.
    void UpdatePacket();
    // Rewrites the text when something changed; the bound buffer.
    QByteArray *GetPacket();

    void AddParameter(TPackerParameter parameter);
    void AddString(const QString &name, const QString &value, int flags = 0);
    void AddInteger(const QString &name, int value);
    void AddDouble(const QString &name, double value);
    void AddDateTime(const QString &name, TDateTime value);
    void AddBlob(const QString &name, const QByteArray &bytes);
    // The stream's bytes from its position to its end; flags 0 or pfCData.
    void AddBlobStream(const QString &name, QIODevice &stream, int flags = 0);
    void AddEmpty(const QString &name, int type);

    QString GetString(const QString &name);
    int GetInteger(const QString &name);
    double GetDouble(const QString &name);
    TDateTime GetDateTime(const QString &name);
    QByteArray GetBlob(const QString &name);
    void GetBlobStream(const QString &name, QIODevice &stream);
    bool HasParameter(const QString &name);
    bool IsParameterEmpty(const QString &name);
    int GetParameterType(const QString &name);

    void DeleteParameter(const QString &name);
    int Count() const { return int(FEntries.size()); }
    // A copy of the parameter; none outside 0..Count-1 or for an absent name.
    // A lookup by name may sort the parameters (30 ms after the last
    // addition), moving what an index names: a walk that looks names up or
    // adds on the way takes Parameters() first.
    std::optional<TPackerParameter> ParameterAt(int index) const;
    std::vector<TPackerParameter> Parameters() const;
    std::optional<TPackerParameter> FindParameter(const QString &name);
    int IndexOf(const QString &name);
    void Clear();

    bool Modified() const { return FModified; }
    const QString &DeferredError() const { return FDeferredError; }

    static QString TypeToName(int type);
    static int TypeFromName(const QString &upperName);

private:
    class TTextOut;

    // A parameter as the packer keeps it. The name, and a value of a few
    // characters, live in stores shared by all parameters (names and short
    // texts in UTF-16, numbers and other 8-bit values as their bytes), so a
    // packet of thousands of small parameters costs no allocation for each;
    // longer values and bytes keep strings of their own (in FLong).
    struct TEntry {
        // Places in FText or FBytes (as ValueIn says), which hold less than
        // 2^32 units: an entry of 32 bytes makes a packet of thousands of
        // parameters a fifth smaller than places of 64 bits.
        std::uint32_t NameAt = 0;
        std::uint32_t ValueAt = 0;
        std::int32_t NameSize = 0;
        std::int32_t ValueSize = 0;
        std::uint32_t Hash = 0; // of the name, 0 until the tail index needs it
        std::int32_t Long = -1; // the index of the value's own strings in FLong, or -1
        int Type = ptString;
        std::uint8_t Flags = 0;
        std::uint8_t ValueIn = ValueOwn;
        std::uint8_t Marks = 0; // PlainName, PlainValue, InTail
    };
    static_assert(sizeof(TEntry) == 32);
    enum : std::uint8_t { ValueOwn, ValueInText, ValueInBytes };
    // PlainName, PlainValue: text that goes out as it is; InTail: the entry is
    // in the tail index.
    enum : std::uint8_t { PlainName = 1, PlainValue = 2, InTail = 4 };
    struct TLong {
        QString Value;
        QByteArray Data;
    };

    // Code units appended one piece after another; a piece is added without
    // clearing it first, for the writer of its content.
    template <typename T> class TStore {
    public:
        qsizetype Size() const { return FSize; }
        const T *Data() const { return FData.get(); }
        T *Data() { return FData.get(); }
        T *Append(qsizetype size)
        {
            if (size > MaxSize - FSize)
                throw EPackerError("The packet's names and short values are too long");
            if (FCapacity - FSize < size)
                Reserve(std::max(4 * FCapacity, FSize + size));
            T *at = FData.get() + FSize;
            FSize += size;
            return at;
        }
        void Truncate(qsizetype size) { FSize = size; }
        void Clear() { FSize = 0; }
        void Reserve(qsizetype capacity)
        {
            if (capacity <= FCapacity)
                return;
            capacity = std::max<qsizetype>(capacity, 256);
            std::unique_ptr<T[]> grown(new T[std::size_t(capacity)]);
            std::copy_n(FData.get(), FSize, grown.get());
            FData = std::move(grown);
            FCapacity = capacity;
        }

    private:
        static constexpr qsizetype MaxSize = 0xFFFFFFFF; // the places of TEntry
        std::unique_ptr<T[]> FData;
        qsizetype FSize = 0;
        qsizetype FCapacity = 0;
    };
    // A value as UTF-16 for the getters: 8-bit values are converted into it.
    using TScratch = QVarLengthArray<char16_t, 64>;

    QStringView NameOf(const TEntry &entry) const
    {
        return QStringView(FText.Data() + entry.NameAt, entry.NameSize);
    }
    // The value of an entry whose value is not kept as 8-bit text.
    QStringView TextOf(const TEntry &entry) const
    {
        if (entry.ValueIn == ValueInText)
            return QStringView(FText.Data() + entry.ValueAt, entry.ValueSize);
        return entry.Long >= 0 ? QStringView(FLong[entry.Long].Value) : QStringView();
    }
    QByteArrayView BytesIn(const TEntry &entry) const
    {
        return QByteArrayView(FBytes.Data() + entry.ValueAt, entry.ValueSize);
    }
    QStringView ValueOf(const TEntry &entry, TScratch &scratch) const;
    qsizetype ValueLength(const TEntry &entry) const;
    const QByteArray &DataOf(const TEntry &entry) const;
    QString ValueText(const TEntry &entry) const;
    QByteArray BytesOf(const TEntry &entry) const;
    TPackerParameter Copy(const TEntry &entry) const;
    TLong &LongOf(TEntry &entry);
    void Release(TEntry &entry);

    void Read();
    void ReadParameter(const pugi::xml_node &node, qint64 &inflateBudget);
    qsizetype Search(QStringView upperName, std::uint32_t *hash);
    const TEntry *Find(const QString &name);
    TEntry &AppendEntry();
    TEntry &EntryFor(const QString &name);
    void StoreText(TEntry &entry, QStringView text);
    void StoreBytes(TEntry &entry, const char *bytes, qsizetype size);
    void SetValue(TEntry &entry, const QString &value);
    void AddNumber(const QString &name, int type, const char *text, qsizetype size);
    void AddBytes(const QString &name, const QByteArray &bytes, int flags);
    void Compact();
    // Sorting: whether the names are in order already and the prefix they
    // all share, gathered one name at a time (while reading, when the name is
    // at hand); the sort then keys each name by the characters after it.
    struct TSortKey {
        std::uint64_t Key;
        qsizetype Index;
    };
    struct TSorter {
        qsizetype Shared = 0; // the prefix every name gathered shares
        bool Ordered = true;
    };
    void Gather(TSorter &sorter, qsizetype index) const;
    void Sort(TSorter &sorter);
    template <typename T, typename TKeyOf, typename TIndexOf>
    void SortEntries(std::vector<T> &items, TKeyOf keyOf, TIndexOf indexOf);
    void Sort();
    void ResetTail();

    bool TailFull(qsizetype entries) const;
    void GrowTail(qsizetype entries);
    bool PlaceInTail(qsizetype index);
    bool PlaceNew(qsizetype index);

    qsizetype TailSlot(QStringView upperName, std::uint32_t hash) const;
    void Fail(const QString &reason);
    void Changed();
    void WriteParameter(TTextOut &out, const TEntry &entry) const;

    std::vector<TEntry> FEntries; // in list order
    TStore<char16_t> FText;
    TStore<char> FBytes;
    qsizetype FGarbage = 0; // code units of the stores that no entry uses any more
    std::vector<TLong> FLong;
    std::vector<std::int32_t> FFreeLong;
    // The list order: sorted up to FSortedCount at the last sort, then the
    // entries appended since, which an index of their name hashes finds once
    // there are more than a few (open addressing over entry numbers).
    qsizetype FSortedCount = 0;
    bool FSorted = false;
    std::vector<std::uint8_t> FTailTags;     // 0: free, else seven bits of the hash
    std::vector<std::uint32_t> FTailEntries; // the entry of each used slot
    qsizetype FTailIndexed = 0;
    qsizetype FFreeSlot = -1; // where the last name a search did not find goes in the tail index

    std::uint32_t FLastUnsortTick = 0;
    bool FModified = false;
    bool FLoading = false;
    QString FDeferredError;
    QByteArray *FPacket = nullptr;
};

// "&" -> "&amp;", then ">" -> "&gt;", then "<" -> "&lt;".
QString EscapeXmlText(const QString &text);
// "]]" -> "]!]" and back.
QString EscapeCData(const QString &text);
QString UnescapeCData(const QString &text);

// True for the names of parameters that carry secrets (passwords, the
// session PIN, keys): their values never reach the log.
bool IsSecretParameterName(const QString &name);
// The packet text with the content of every secret parameter replaced by "***".
QByteArray MaskPacketSecrets(const QByteArray &packet);

// Test hook: the millisecond tick count of the 30 ms re-sort rule; null
// restores the system's.
void SetPackerTickSource(std::uint32_t (*tick)());

} // namespace vorn
