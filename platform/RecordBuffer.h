// One row of an in-memory data set in a single block: a header, one bit per
// field saying whether it holds a value, the fixed part (ordinal values in
// their table-stream encoding, and offset plus length of every string and
// blob) and then the bytes of the strings and blobs. Keeping the stream's
// own encodings makes loading and saving a table mostly copying.
#pragma once

#include "DatabaseError.h"

#include <QtEndian>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vorn {

struct TRecordData {
    quint32 RecId;
    quint32 SizeAndArena; // bytes after the header; the top bit marks a record of a TRecordArena

    static constexpr quint32 ArenaBit = 0x80000000u;
    quint32 Size() const { return SizeAndArena & ~ArenaBit; }

    char *Bytes() { return reinterpret_cast<char *>(this + 1); }
    const char *Bytes() const { return reinterpret_cast<const char *>(this + 1); }
    bool HasValue(int slot) const { return (Bytes()[slot >> 3] >> (slot & 7)) & 1; }
    void SetHasValue(int slot, bool hasValue)
    {
        auto &bits = reinterpret_cast<unsigned char &>(Bytes()[slot >> 3]);
        if (hasValue)
            bits |= 1u << (slot & 7);
        else
            bits &= ~(1u << (slot & 7));
    }
    // Offset and length of a string or blob value whose slot is at offset.
    const char *VarData(int offset, quint32 *length) const
    {
        *length = qFromLittleEndian<quint32>(Bytes() + offset + 4);
        return Bytes() + qFromLittleEndian<quint32>(Bytes() + offset);
    }
};

// The bytes a string or blob slot takes in the fixed part.
constexpr int VarSlotSize = 8;

// A record of an arena lives as long as the arena; others are freed here.
struct TRecordFree {
    void operator()(TRecordData *record) const
    {
        if (!(record->SizeAndArena & TRecordData::ArenaBit))
            ::operator delete(record);
    }
};
using TRecordPtr = std::unique_ptr<TRecordData, TRecordFree>;

// The largest record: its size must leave the arena bit free.
constexpr quint64 MaxRecordSize = 0x7FFFFFF0u;

inline TRecordPtr AllocateRecord(quint32 recId, size_t size)
{
    auto *record = static_cast<TRecordData *>(::operator new(sizeof(TRecordData) + size));
    record->RecId = recId;
    record->SizeAndArena = static_cast<quint32>(size);
    return TRecordPtr(record);
}

inline TRecordPtr CopyRecord(const TRecordData *record)
{
    TRecordPtr copy = AllocateRecord(record->RecId, record->Size());
    std::memcpy(copy->Bytes(), record->Bytes(), record->Size());
    return copy;
}

// Rows loaded in bulk are carved out of large chunks: one allocation per
// chunk instead of per row, and no per-row allocation overhead. A record
// replaced or deleted later stays in its chunk until the rows are cleared.
class TRecordArena {
public:
    TRecordPtr Allocate(quint32 recId, size_t size)
    {
        const size_t bytes = (sizeof(TRecordData) + size + 7) & ~size_t(7);
        if (bytes > ChunkSize / 4)
            return AllocateRecord(recId, size);
        if (bytes > FLeft) {
            FChunks.push_back(
                std::make_unique_for_overwrite<char[]>(ChunkSize)); // every byte is written by the caller
            FNext = FChunks.back().get();
            FLeft = ChunkSize;
        }
        auto *record = reinterpret_cast<TRecordData *>(FNext);
        FNext += bytes;
        FLeft -= bytes;
        record->RecId = recId;
        record->SizeAndArena = static_cast<quint32>(size) | TRecordData::ArenaBit;
        return TRecordPtr(record);
    }
    void Clear()
    {
        FChunks.clear();
        FNext = nullptr;
        FLeft = 0;
    }

private:
    static constexpr size_t ChunkSize = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> FChunks;
    char *FNext = nullptr;
    size_t FLeft = 0;
};

// Assembles one record: the fixed part first, strings and blobs appended.
class TRecordBuilder {
public:
    void Start(int fixedSize) { FBytes.assign(fixedSize, 0); }
    void StartFrom(const TRecordData *record, int fixedSize)
    {
        FBytes.assign(record->Bytes(), record->Bytes() + fixedSize);
    }
    char *Fixed(int offset) { return FBytes.data() + offset; }
    void SetHasValue(int slot, bool hasValue)
    {
        auto &bits = reinterpret_cast<unsigned char &>(FBytes[slot >> 3]);
        if (hasValue)
            bits |= 1u << (slot & 7);
        else
            bits &= ~(1u << (slot & 7));
    }
    // The value of the string or blob whose slot is at offset.
    void SetVar(int offset, const char *data, quint32 length)
    {
        const auto at = static_cast<quint32>(FBytes.size());
        FBytes.insert(FBytes.end(), data, data + length);
        qToLittleEndian<quint32>(at, FBytes.data() + offset);
        qToLittleEndian<quint32>(length, FBytes.data() + offset + 4);
    }
    TRecordPtr Finish(quint32 recId) const
    {
        if (FBytes.size() > MaxRecordSize)
            DatabaseError(QStringLiteral("Строка в %1 байт слишком велика").arg(FBytes.size()));
        TRecordPtr record = AllocateRecord(recId, FBytes.size());
        if (!FBytes.empty())
            std::memcpy(record->Bytes(), FBytes.data(), FBytes.size());
        return record;
    }
    // The same, carved out of the arena: for rows made in bulk.
    TRecordPtr Finish(quint32 recId, TRecordArena &arena) const
    {
        if (FBytes.size() > MaxRecordSize)
            DatabaseError(QStringLiteral("Строка в %1 байт слишком велика").arg(FBytes.size()));
        TRecordPtr record = arena.Allocate(recId, FBytes.size());
        if (!FBytes.empty())
            std::memcpy(record->Bytes(), FBytes.data(), FBytes.size());
        return record;
    }

private:
    std::vector<char> FBytes;
};

} // namespace vorn
