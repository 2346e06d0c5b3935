// Assembles table streams byte by byte, as the layout describes them, so
// that tests compare against bytes written independently of the writer.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace vorn::test {

class TStreamBuilder {
public:
    TStreamBuilder &Header(double version = 1.91)
    {
        Bytes += "Ver";
        return F64(version);
    }
    TStreamBuilder &I8(int value)
    {
        Bytes += static_cast<char>(value);
        return *this;
    }
    TStreamBuilder &I16(int value) { return Put<qint16>(static_cast<qint16>(value)); }
    TStreamBuilder &I32(qint32 value) { return Put<qint32>(value); }
    TStreamBuilder &I64(qint64 value) { return Put<qint64>(value); }
    TStreamBuilder &F64(double value) { return Put<double>(value); }
    TStreamBuilder &Raw(const QByteArray &bytes)
    {
        Bytes += bytes;
        return *this;
    }
    TStreamBuilder &Zeros(int count) { return Raw(QByteArray(count, '\0')); }
    // A field descriptor: size, type code, name length + 1, name, zero.
    TStreamBuilder &Field(int size, int code, const QByteArray &name)
    {
        I32(size).I16(code).I16(static_cast<int>(name.size()) + 1);
        Bytes += name;
        return I8(0);
    }
    // Values of the current layout (version 1.85 and later).
    TStreamBuilder &Ordinal(const QByteArray &bytes) { return I8(1).Raw(bytes); }
    TStreamBuilder &NullOrdinal(int dataSize) { return I8(0).Zeros(dataSize); }
    TStreamBuilder &Str(const QByteArray &chars)
    {
        return I8(1).I32(static_cast<qint32>(chars.size())).Raw(chars);
    }
    TStreamBuilder &WideStr(const QString &text)
    {
        I8(1).I32(static_cast<qint32>(text.size()));
        return Raw(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    }
    TStreamBuilder &NullStr() { return I8(0); }
    TStreamBuilder &Blob(const QByteArray &bytes)
    {
        return I32(static_cast<qint32>(bytes.size())).Raw(bytes);
    }

    template <typename T> static QByteArray LE(T value)
    {
        QByteArray bytes(sizeof(T), '\0');
        qToLittleEndian<T>(value, bytes.data());
        return bytes;
    }

    QByteArray Bytes;

private:
    template <typename T> TStreamBuilder &Put(T value)
    {
        Bytes += LE<T>(value);
        return *this;
    }
};

} // namespace vorn::test
