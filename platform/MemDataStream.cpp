// The table stream: the byte layout in which a data set travels inside
// packets ("Table" N ".Data"), in the reference-book cache files and in
// report templates. The application server reads and writes it too, so it
// is kept to the byte:
//
//   "Ver", version (float64, 1.91 written), field count F (int32),
//   F descriptors: size (int32), type code (int16), name length + 1 (int16),
//                  the name in Windows-1251, a zero byte,
//   then rows up to the end of the stream (their number is not stored), each
//   value by its field's kind:
//     ordinal: has-value byte, then always exactly its data size in bytes
//     string:  has-value byte; when 1, a character count (int32) and the
//              characters (1 byte, or 2 for WideString)
//     blob:    length (int32) and the bytes; 0 for empty or null.
//
// All numbers are little-endian. Older versions differ in how string values
// and sizes are written (see TdxMemDataStreamReader).
#include "CodePage.h"
#include "MemData.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {
namespace {

constexpr double WrittenVersion = 1.91;
constexpr int MaxNameLength = 255; // name characters + 1

[[noreturn]] void DataIncorrect(const QString &detail)
{
    DatabaseError(QStringLiteral("Данные таблицы повреждены: %1").arg(detail));
}

// A table that was cut short: the rows before the cut are kept, but the
// caller must learn that the data is not whole (a cache file is fetched
// again, a reply is reported), so this is an error, not an end of rows.
struct TCutShort {
    qsizetype Position;
};

} // namespace

class TdxMemDataStreamReader {
public:
    TdxMemDataStreamReader(TdxMemData &dataSet, QByteArrayView bytes)
        : FDataSet(dataSet), FData(bytes.data()), FSize(bytes.size())
    {
    }

    // False when there is nothing to read at all (the stream of a closed
    // data set is empty).
    bool ReadHeader();
    void CreateFields();
    void ReadRows();

private:
    enum TReader { Ordinal, Blob, String, StringOld };
    struct TColumn {
        QByteArray Name;
        int Size;
        int Code;
        const TFieldTypeInfo *Info; // null for a type this data set cannot hold
        TReader Reader;
        int DataSize;  // of an ordinal
        int CharBytes; // of a string
        int FieldSize; // Size of a field created for it
        TField *Target = nullptr;
        TField *Shadow = nullptr; // reads a value to be converted to the target's type
        // Where a value goes: the slot and offset in the record (or in the
        // shadow record), -1 when it is skipped.
        int Slot = -1;
        int Offset = 0;
        int Var = -1;     // index of a string or blob among the record's
        int MaxChars = 0; // the target's Size, 0 for no limit
    };
    struct TVarValue {
        const char *Data = nullptr;
        quint32 Length = 0;
    };

    bool Has(qsizetype n) const { return n >= 0 && FSize - FPos >= n; }
    void Need(qsizetype n) const
    {
        if (!Has(n))
            throw TCutShort{FPos};
    }
    template <typename T> T Read()
    {
        Need(sizeof(T));
        const T value = qFromLittleEndian<T>(FData + FPos);
        FPos += sizeof(T);
        return value;
    }
    void ReadValue(const TColumn &column);
    void PutVar(const TColumn &column, const char *data, qint64 chars, int charBytes, bool present);

    TdxMemData &FDataSet;
    const char *FData;
    qsizetype FSize;
    qsizetype FPos = 0;
    double FVersion = 0;
    std::vector<TColumn> FColumns;
    // The row being read: its fixed part and its strings and blobs, which
    // still point into the stream.
    std::vector<char> FFixed;
    std::vector<TVarValue> FVars;
    std::unique_ptr<TdxMemData> FShadowSet;
    TRecordBuilder FShadow;
};

namespace {

inline void SetBit(char *fixed, int slot, bool on)
{
    auto &bits = reinterpret_cast<unsigned char &>(fixed[slot >> 3]);
    bits = on ? bits | (1u << (slot & 7)) : bits & ~(1u << (slot & 7));
}

} // namespace

bool TdxMemDataStreamReader::ReadHeader()
{
    if (FSize == 0)
        return false;
    try {
        Need(3);
        if (std::memcmp(FData, "Ver", 3) == 0) {
            FPos = 3;
            FVersion = Read<double>();
            if (!(FVersion >= 1.0)) // also a version that is not a number
                FVersion = 1.0;
        } else {
            // A table without a header starts with its field count. The
            // table's own start is taken, which for every stream the system
            // writes is position 0.
            FPos = 0;
            FVersion = 0;
        }
        const qint32 count = Read<qint32>();
        if (count < 0)
            DataIncorrect(QStringLiteral("отрицательное число полей %1").arg(count));
        // A descriptor takes at least 8 bytes; a larger count cannot be true
        // and must not make us reserve memory for it.
        if (count > (FSize - FPos) / 8)
            DataIncorrect(
                QStringLiteral("число полей %1 больше, чем вмещают %2 байт данных").arg(count).arg(FSize));
        FColumns.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            TColumn c;
            c.Size = Read<qint32>();
            c.Code = Read<qint16>();
            const qint16 length = Read<qint16>();
            if (length > MaxNameLength || length < 0)
                DataIncorrect(QStringLiteral("имя поля длиной %1 символов").arg(length - 1));
            Need(length);
            c.Name = QByteArray(FData + FPos, qstrnlen(FData + FPos, length));
            FPos += length;
            // A name whose zero is missing may be one character longer than
            // a stream can hold, and its table could not be written again.
            if (c.Name.size() >= MaxNameLength)
                DataIncorrect(QStringLiteral("имя поля длиной %1 символов").arg(c.Name.size()));

            c.Info = FieldTypeByStreamCode(c.Code);
            const QString name = AnsiToUnicode(c.Name);
            if (c.Size < 0)
                DataIncorrect(QStringLiteral("поле '%1' имеет размер %2").arg(name).arg(c.Size));
            if (!c.Info) {
                c.Reader = Ordinal; // skipped by its size
                c.DataSize = c.Size;
            } else if (c.Info->Kind == TValueKind::Ordinal) {
                if (c.Size != c.Info->DataSize)
                    DataIncorrect(QStringLiteral("поле '%1' типа %2 имеет размер %3")
                                      .arg(name, FieldTypeName(c.Info->Type))
                                      .arg(c.Size));
                c.Reader = Ordinal;
                c.DataSize = c.Size;
            } else if (c.Info->Kind == TValueKind::Blob) {
                c.Reader = Blob;
            } else {
                c.CharBytes = c.Info->CharBytes;
                c.FieldSize = c.Size;
                if (FVersion >= 1.905) {
                    c.Reader = String;
                } else if (FVersion >= 1.85) {
                    c.Reader = String;
                    if (c.Info->Type == ftString)
                        c.FieldSize = qMax(c.Size - 1, 0);
                } else {
                    c.Reader = StringOld;
                    if (c.Info->Type == ftString)
                        c.FieldSize = qMax(c.Size - 1, 0);
                }
            }
            FColumns.push_back(std::move(c));
        }
    } catch (const TCutShort &cut) {
        DatabaseError(
            QStringLiteral("Данные таблицы оборваны: заголовок кончается на байте %1").arg(cut.Position));
    }
    return true;
}

void TdxMemDataStreamReader::CreateFields()
{
    const QString prefix = FDataSet.Name();
    for (const TColumn &c : FColumns) {
        const QString name = AnsiToUnicode(c.Name);
        if (!c.Info || FDataSet.FindField(name))
            continue;
        TField &field = FDataSet.CreateField(name, c.Info->Type, c.Info->Kind == TValueKind::String ? 1 : 0);
        field.FSize = c.Info->Kind == TValueKind::String ? c.FieldSize : 0;
        // Component names keep only what a Pascal identifier may hold.
        QString component = prefix + name;
        for (QChar &ch : component) {
            const char16_t u = ch.unicode();
            if (!((u >= u'A' && u <= u'z') || (u >= u'0' && u <= u'9')))
                ch = u'_';
        }
        if (!component.isEmpty() && component[0].isDigit())
            component.prepend(u'_');
        auto taken = [this](const QString &candidate) {
            for (int i = 0; i < FDataSet.FieldCount(); ++i)
                if (FDataSet.Fields(i).Name().compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            return FDataSet.Owner() && FDataSet.Owner()->FindComponent(candidate);
        };
        QString unique = component;
        for (int n = 0; taken(unique); ++n)
            unique = component + QString::number(n);
        field.SetName(unique);
    }
}

void TdxMemDataStreamReader::PutVar(const TColumn &c, const char *data, qint64 chars, int charBytes,
                                    bool present)
{
    if (c.Slot < 0)
        return;
    // A value longer than the field is cut to its Size.
    if (c.MaxChars > 0 && chars > c.MaxChars)
        chars = c.MaxChars;
    const auto length = static_cast<quint32>(chars * charBytes);
    if (c.Shadow) {
        FShadow.SetHasValue(c.Slot, present);
        FShadow.SetVar(c.Offset, data, present ? length : 0);
        return;
    }
    SetBit(FFixed.data(), c.Slot, present);
    FVars[c.Var] = present ? TVarValue{data, length} : TVarValue{};
}

void TdxMemDataStreamReader::ReadValue(const TColumn &c)
{
    switch (c.Reader) {
    case Ordinal: {
        bool present = true;
        // Tables without a header have no has-value bytes.
        if (FVersion > 0) {
            Need(1);
            present = FData[FPos++] != 0;
        }
        Need(c.DataSize);
        // The bytes are kept also for a null value, so that a table saves
        // back as it came.
        if (c.Shadow) {
            std::memcpy(FShadow.Fixed(c.Offset), FData + FPos, c.DataSize);
            FShadow.SetHasValue(c.Slot, present);
        } else if (c.Slot >= 0) {
            std::memcpy(FFixed.data() + c.Offset, FData + FPos, c.DataSize);
            SetBit(FFixed.data(), c.Slot, present);
        }
        FPos += c.DataSize;
        return;
    }
    case Blob: {
        const qint32 length = Read<qint32>();
        if (length < 0)
            DataIncorrect(QStringLiteral("отрицательная длина %1 на байте %2").arg(length).arg(FPos - 4));
        Need(length);
        PutVar(c, FData + FPos, length, 1, length > 0);
        FPos += length;
        return;
    }
    case String: {
        Need(1);
        if (FData[FPos++] == 0) {
            PutVar(c, nullptr, 0, c.CharBytes, false);
            return;
        }
        const qint32 count = Read<qint32>();
        if (count < 0)
            DataIncorrect(QStringLiteral("отрицательная длина %1 на байте %2").arg(count).arg(FPos - 4));
        const qint64 bytes = static_cast<qint64>(count) * c.CharBytes;
        Need(bytes);
        PutVar(c, FData + FPos, count, c.CharBytes, true);
        FPos += bytes;
        return;
    }
    case StringOld: {
        // Before 1.85 a count L came first, the value being present when L
        // is more than 1; its characters end with a zero.
        const qint32 count = Read<qint32>();
        const bool present = count > 1;
        const bool wide = c.CharBytes == 2;
        if (wide && !present) {
            PutVar(c, nullptr, 0, 2, false);
            return;
        }
        if (wide) {
            Need(1);
            ++FPos;
        }
        const qint64 bytes = count > 0 ? static_cast<qint64>(count) * c.CharBytes : 0;
        Need(bytes);
        qint64 chars = count > 0 ? count : 0;
        for (qint64 i = 0; i < chars; ++i) {
            const bool zero =
                wide ? FData[FPos + 2 * i] == 0 && FData[FPos + 2 * i + 1] == 0 : FData[FPos + i] == 0;
            if (zero) {
                chars = i;
                break;
            }
        }
        PutVar(c, FData + FPos, chars, c.CharBytes, present);
        FPos += bytes;
        return;
    }
    }
}

void TdxMemDataStreamReader::ReadRows()
{
    // The list is usable only when it names at least one field.
    if (FColumns.empty())
        return;
    TdxMemData &ds = FDataSet;
    std::vector<TColumn *> converted;
    for (TColumn &c : FColumns) {
        if (!c.Info)
            continue;
        TField *field = ds.FindField(AnsiToUnicode(c.Name));
        if (!field || field == ds.FRecIdField || field->IsComputed())
            continue;
        c.Target = field;
        if (field->DataType() != c.Info->Type) {
            converted.push_back(&c);
            continue;
        }
        c.Slot = field->FSlot;
        c.Offset = field->FOffset;
        c.MaxChars = c.Info->Kind == TValueKind::String ? field->Size() : 0;
        if (c.Info->Kind != TValueKind::Ordinal)
            c.Var = static_cast<int>(std::find(ds.FVarOffsets.begin(), ds.FVarOffsets.end(), c.Offset)
                                     - ds.FVarOffsets.begin());
    }
    // A field whose type differs from the stream's gets the value read in the
    // stream's type and converted (the fields the system loads into come from
    // the same stream, so this is rare).
    if (!converted.empty()) {
        FShadowSet = std::make_unique<TdxMemData>();
        for (size_t i = 0; i < converted.size(); ++i) {
            TField &shadow = FShadowSet->CreateField(QString::number(i), converted[i]->Info->Type, 1);
            shadow.FSize = 0;
            converted[i]->Shadow = &shadow;
        }
        FShadowSet->Open();
        for (TColumn *c : converted) {
            c->Slot = c->Shadow->FSlot;
            c->Offset = c->Shadow->FOffset;
        }
    }

    // Float and money columns are summed while each row is at hand: a list
    // that shows their sums in its footer then reads no row again for them.
    struct TSummed {
        int Field, Slot, Offset;
        TdxMemData::TStoredSum Sum;
    };
    std::vector<TSummed> summed;
    for (const TColumn &c : FColumns)
        if (c.Target && !c.Shadow && (c.Target->DataType() == ftFloat || c.Target->DataType() == ftCurrency))
            summed.push_back({c.Target->Index(), c.Slot, c.Offset, {}});

    std::vector<TRecordPtr> rows;
    std::vector<QByteArray> convertedValues;
    const int fixedSize = ds.FFixedSize;
    const std::vector<int> &varOffsets = ds.FVarOffsets;
    FFixed.resize(fixedSize);
    FVars.resize(varOffsets.size());
    QString failure;
    try {
        while (FPos < FSize) {
            const qsizetype start = FPos;
            std::fill(FFixed.begin(), FFixed.end(), 0);
            std::fill(FVars.begin(), FVars.end(), TVarValue{});
            if (FShadowSet)
                FShadow.Start(FShadowSet->FFixedSize);
            for (const TColumn &c : FColumns)
                ReadValue(c);
            if (FPos == start)
                DataIncorrect(QStringLiteral("пустая строка"));
            if (FShadowSet) {
                convertedValues.clear();
                const TRecordPtr values = FShadow.Finish(0);
                for (TColumn *c : converted) {
                    TField &to = *c->Target;
                    const auto bytes = to.Encode(c->Shadow->ValueIn(values.get()));
                    SetBit(FFixed.data(), to.FSlot, bytes.has_value());
                    if (to.TypeInfo().Kind == TValueKind::Ordinal) {
                        if (bytes)
                            std::memcpy(FFixed.data() + to.FOffset, bytes->constData(),
                                        to.TypeInfo().DataSize);
                        continue;
                    }
                    const auto var =
                        std::find(varOffsets.begin(), varOffsets.end(), to.FOffset) - varOffsets.begin();
                    convertedValues.push_back(bytes.value_or(QByteArray()));
                    FVars[var] = {convertedValues.back().constData(),
                                  static_cast<quint32>(convertedValues.back().size())};
                }
            }
            quint64 size = fixedSize;
            for (const TVarValue &v : FVars)
                size += v.Length;
            if (size > MaxRecordSize)
                DataIncorrect(QStringLiteral("строка в %1 байт").arg(size));
            TRecordPtr record = ds.FArena.Allocate(++ds.FLastRecId, size);
            char *bytes = record->Bytes();
            if (fixedSize > 0)
                std::memcpy(bytes, FFixed.data(), fixedSize);
            quint32 at = fixedSize;
            for (size_t i = 0; i < FVars.size(); ++i) {
                qToLittleEndian<quint32>(at, bytes + varOffsets[i]);
                qToLittleEndian<quint32>(FVars[i].Length, bytes + varOffsets[i] + 4);
                if (FVars[i].Length > 0)
                    std::memcpy(bytes + at, FVars[i].Data, FVars[i].Length);
                at += FVars[i].Length;
            }
            ds.FinishRecord(record.get());
            for (TSummed &column : summed) {
                if (!record->HasValue(column.Slot))
                    continue;
                const double value = qFromLittleEndian<double>(record->Bytes() + column.Offset);
                if (!std::isfinite(value))
                    continue;
                column.Sum.Sum += value;
                ++column.Sum.Values;
            }
            rows.push_back(std::move(record));
        }
    } catch (const TCutShort &) {
        failure = QStringLiteral("Данные таблицы оборваны: строка %1 неполная (%2 байт)")
                      .arg(rows.size() + 1)
                      .arg(FSize);
    } catch (const EDatabaseError &error) {
        failure = QStringLiteral("%1 (строка %2)").arg(error.Message()).arg(rows.size() + 1);
    }
    ds.AdoptRows(std::move(rows));
    if (!summed.empty()) {
        ds.FStoredSums.resize(ds.FFields.size());
        for (const TSummed &column : summed)
            ds.FStoredSums[size_t(column.Field)] = column.Sum;
    }
    if (!failure.isEmpty())
        DatabaseError(failure);
}

// ---- TdxMemData's stream operations ----

// Writes the table stream into a buffer that grows as needed; a reserve
// made up front from the rows' sizes spares most of the growing.
class TdxMemDataStreamWriter {
public:
    explicit TdxMemDataStreamWriter(qsizetype reserve)
        : FOut(std::max<qsizetype>(reserve, 64), Qt::Uninitialized)
    {
    }

    void Header(const std::vector<const TField *> &fields)
    {
        Need(15);
        std::memcpy(FOut.data() + FPos, "Ver", 3);
        qToLittleEndian(WrittenVersion, FOut.data() + FPos + 3);
        qToLittleEndian<qint32>(static_cast<qint32>(fields.size()), FOut.data() + FPos + 11);
        FPos += 15;
        for (const TField *field : fields) {
            const QByteArray name = UnicodeToAnsi(field->FieldName());
            if (name.size() >= MaxNameLength)
                DatabaseError(QStringLiteral("Имя поля '%1' слишком длинное для данных таблицы")
                                  .arg(field->FieldName()));
            const TFieldTypeInfo &info = field->TypeInfo();
            const qint32 size = info.Kind == TValueKind::String    ? field->Size()
                                : info.Kind == TValueKind::Ordinal ? info.DataSize
                                                                   : 0;
            Need(8 + name.size() + 1);
            char *p = FOut.data() + FPos;
            qToLittleEndian<qint32>(size, p);
            qToLittleEndian<qint16>(info.StreamCode, p + 4);
            qToLittleEndian<qint16>(static_cast<qint16>(name.size() + 1), p + 6);
            std::memcpy(p + 8, name.constData(), name.size());
            p[8 + name.size()] = 0;
            FPos += 8 + name.size() + 1;
        }
    }

    // One value: for an ordinal, data holds its DataSize bytes; for a string
    // or blob, length bytes in the stored encoding.
    void Value(const TFieldTypeInfo &info, bool present, const char *data, quint32 length)
    {
        if (info.Kind == TValueKind::Ordinal) {
            Need(1 + info.DataSize);
            char *p = FOut.data() + FPos;
            *p = present ? 1 : 0;
            if (data)
                std::memcpy(p + 1, data, info.DataSize);
            else
                std::memset(p + 1, 0, info.DataSize);
            FPos += 1 + info.DataSize;
            return;
        }
        if (info.Kind == TValueKind::Blob) {
            Need(4 + (present ? length : 0));
            qToLittleEndian<qint32>(present ? static_cast<qint32>(length) : 0, FOut.data() + FPos);
            FPos += 4;
            if (present) {
                std::memcpy(FOut.data() + FPos, data, length);
                FPos += length;
            }
            return;
        }
        Need(1);
        FOut[FPos++] = present ? 1 : 0;
        if (!present)
            return;
        // A string value ends at its first zero character.
        qint32 chars = static_cast<qint32>(length / info.CharBytes);
        for (qint32 i = 0; i < chars; ++i)
            if (info.CharBytes == 1 ? data[i] == 0 : data[2 * i] == 0 && data[2 * i + 1] == 0) {
                chars = i;
                break;
            }
        const qsizetype bytes = static_cast<qsizetype>(chars) * info.CharBytes;
        Need(4 + bytes);
        qToLittleEndian<qint32>(chars, FOut.data() + FPos);
        std::memcpy(FOut.data() + FPos + 4, data, bytes);
        FPos += 4 + bytes;
    }

    QByteArray Finish()
    {
        FOut.truncate(FPos);
        return std::move(FOut);
    }

private:
    void Need(qsizetype n)
    {
        if (FPos + n > FOut.size())
            FOut.resize(std::max(FOut.size() * 2, FPos + n));
    }

    QByteArray FOut;
    qsizetype FPos = 0;
};

std::vector<const TField *> TdxMemData::StreamFields() const
{
    std::vector<const TField *> fields;
    for (const auto &field : FFields)
        if (field->FieldKind() == fkData)
            fields.push_back(field.get());
    return fields;
}

void TdxMemData::WriteRecord(TdxMemDataStreamWriter &writer, const std::vector<const TField *> &fields,
                             const TRecordData &record)
{
    for (const TField *field : fields) {
        const TFieldTypeInfo &info = field->TypeInfo();
        const bool present = record.HasValue(field->FSlot);
        if (info.Kind == TValueKind::Ordinal) {
            writer.Value(info, present, record.Bytes() + field->FOffset, 0);
            continue;
        }
        quint32 length = 0;
        const char *data = record.VarData(field->FOffset, &length);
        writer.Value(info, present, data, length);
    }
}

QByteArray TdxMemData::SaveToBytes() const
{
    if (!Active())
        return {};
    const std::vector<const TField *> fields = StreamFields();
    // The record's own bytes plus a has-value byte per field bound a row (a
    // record's slots are larger than the stream's counts and lengths).
    qsizetype reserve = 15 + 64 * qsizetype(fields.size());
    for (const auto &record : FRecords)
        reserve += record->Size() + qsizetype(fields.size());
    TdxMemDataStreamWriter writer(reserve);
    writer.Header(fields);
    for (const auto &record : FRecords)
        WriteRecord(writer, fields, *record);
    return writer.Finish();
}

QByteArray TdxMemData::SaveToBytesFrom(const TdxMemData &source, const QVariantMap &constants) const
{
    CheckActive();
    source.CheckActive();
    const std::vector<const TField *> fields = StreamFields();
    // Per field of this data set: the source's field it takes its value
    // from as it is stored, or the bytes it takes in every row (a constant,
    // or a value the source holds in another type, converted per row).
    struct TPlan {
        const TField *Field = nullptr;
        const TField *From = nullptr;
        bool Convert = false;
        std::optional<QByteArray> Constant;
    };
    std::vector<TPlan> plans;
    for (const TField *field : fields) {
        TPlan &plan = plans.emplace_back();
        plan.Field = field;
        if (const auto constant = constants.constFind(field->FieldName()); constant != constants.cend()) {
            plan.Constant = field->Encode(*constant);
            continue;
        }
        const TField *from = source.FindField(field->FieldName());
        if (!from || from == source.FRecIdField || from->IsComputed() || from->FSlot < 0)
            continue;
        plan.From = from;
        plan.Convert = from->FDataType != field->FDataType
                       || (field->FTypeInfo->Kind != TValueKind::Ordinal && from->FSize != field->FSize);
    }
    qsizetype reserve = 15 + 64 * qsizetype(fields.size());
    for (const TRecordData *record : source.FView)
        reserve += record->Size() + 16 * qsizetype(fields.size());
    for (const auto &record : FRecords)
        reserve += record->Size() + qsizetype(fields.size());
    TdxMemDataStreamWriter writer(reserve);
    writer.Header(fields);
    for (const TRecordData *record : source.FView)
        for (const TPlan &plan : plans) {
            const TFieldTypeInfo &info = plan.Field->TypeInfo();
            if (!plan.From) {
                const QByteArray *bytes = plan.Constant ? &*plan.Constant : nullptr;
                writer.Value(info, bytes != nullptr, bytes ? bytes->constData() : nullptr,
                             bytes ? quint32(bytes->size()) : 0);
                continue;
            }
            const bool present = record->HasValue(plan.From->FSlot);
            if (plan.Convert) {
                const auto bytes = present ? plan.Field->Encode(plan.From->ValueIn(record)) : std::nullopt;
                writer.Value(info, bytes.has_value(), bytes ? bytes->constData() : nullptr,
                             bytes ? quint32(bytes->size()) : 0);
            } else if (info.Kind == TValueKind::Ordinal) {
                writer.Value(info, present, record->Bytes() + plan.From->FOffset, 0);
            } else {
                quint32 length = 0;
                const char *data = record->VarData(plan.From->FOffset, &length);
                writer.Value(info, present, data, length);
            }
        }
    for (const auto &record : FRecords)
        WriteRecord(writer, fields, *record);
    return writer.Finish();
}

void TdxMemData::SaveToStream(QIODevice &stream) const
{
    const QByteArray bytes = SaveToBytes();
    if (!bytes.isEmpty() && stream.write(bytes) != bytes.size())
        DatabaseError(QStringLiteral("Не удается записать таблицу: %1").arg(stream.errorString()));
}

void TdxMemData::SaveToBinaryFile(const QString &fileName) const
{
    if (!Active())
        return;
    // Written aside and renamed, so that a failure leaves the old file whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        DatabaseError(QStringLiteral("Не удается создать файл \"%1\". %2").arg(fileName, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        DatabaseError(
            QStringLiteral("Не удается записать файл \"%1\". %2").arg(fileName, file.errorString()));
}

void TdxMemData::LoadFromStream(QByteArrayView bytes)
{
    DisableControls();
    try {
        Close();
        Open();
        TdxMemDataStreamReader reader(*this, bytes);
        if (reader.ReadHeader())
            reader.ReadRows();
    } catch (...) {
        Notify(deDataSetChange);
        EnableControls();
        throw;
    }
    Notify(deDataSetChange);
    EnableControls();
}

void TdxMemData::LoadFromStream(QIODevice &stream)
{
    LoadFromStream(QByteArrayView(stream.readAll()));
}

void TdxMemData::LoadFromBinaryFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        DatabaseError(QStringLiteral("Не удается открыть файл \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        DatabaseError(
            QStringLiteral("Не удается прочитать файл \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(QByteArrayView(bytes));
}

void TdxMemData::CreateFieldsFromStream(QByteArrayView bytes)
{
    Close();
    TdxMemDataStreamReader reader(*this, bytes);
    if (reader.ReadHeader())
        reader.CreateFields();
}

void TdxMemData::CreateFieldsFromStream(QIODevice &stream)
{
    const qint64 position = stream.pos();
    const QByteArray bytes = stream.readAll();
    if (!stream.isSequential())
        stream.seek(position);
    CreateFieldsFromStream(QByteArrayView(bytes));
}

} // namespace vorn
