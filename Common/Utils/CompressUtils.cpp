/*
 * Wraps zlib for whole buffers: compression in one call, inflation in a loop that grows its output
 * up to a limit, and a checksum. Failures of compression and inflation are raised as EZlibError,
 * so a returned buffer is complete. The default limit is read from the process-wide settings at
 * each call that needs it.
 */
#include "CompressUtils.h"

#include "SystemSettings.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace vorn {

QByteArray CompressRawString(const QByteArray &bytes)
{
    // compressBound gives the worst case, so the output always fits; compress2 then replaces size
    // with the length really written.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int code = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                               reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), 9);
    if (code != Z_OK)
        throw EZlibError(zError(code));
    out.resize(qsizetype(size));
    return out;
}

QByteArray DecompressRawString(const QByteArray &stream, qint64 limit, qint64 announcedSize)
{
    if (stream.isEmpty())
        return {};
    if (limit < 0)
        limit = MaxInflatedSize();
    z_stream z{};
    int code = inflateInit(&z);
    if (code != Z_OK)
        throw EZlibError(zError(code));
    // Declared only after inflateInit succeeded, so that every later exit, throws included, frees
    // zlib's state.
    struct TEnd {
        z_stream *Z;
        ~TEnd() { inflateEnd(Z); }
    } end{&z};

    QByteArray out;
    // Deflate gives at most 1032 bytes for one byte of stream.
    const qint64 guess = announcedSize > 0 ? std::min<qint64>(announcedSize, qint64(stream.size()) * 1032)
                                           : qint64(stream.size()) * 4;
    // For 100 bytes of stream, an announced 1000000 is cut to 103200, while no announcement gives
    // 400, raised to 4096; the limit has the last word.
    qint64 capacity = std::min<qint64>(limit, std::max<qint64>(guess, 4096));
    out.resize(qsizetype(capacity));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    for (;;) {
        if (z.total_out == uLong(capacity)) {
            if (capacity >= limit)
                throw EZlibError("compressed data exceed the limit of " + std::to_string(limit) + " bytes");
            capacity = std::min<qint64>(limit, capacity * 2);
            out.resize(qsizetype(capacity));
        }
        // Recomputed on each pass, because resize may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef *>(out.data()) + z.total_out;
        // avail_out is narrower than the capacity, so a large buffer is filled in steps of at most
        // 1 GiB.
        z.avail_out = uInt(std::min<qint64>(capacity - qint64(z.total_out), 1 << 30));
        code = inflate(&z, Z_NO_FLUSH);
        if (code == Z_STREAM_END)
            break;
        if (code == Z_BUF_ERROR && z.avail_in == 0)
            // Never hand back a partial result as if it were whole.
            throw EZlibError("compressed data are cut short");
        if (code != Z_OK && code != Z_BUF_ERROR)
            throw EZlibError(zError(code));
        // Room left but no input means the stream ended early. With no room left, Z_OK just asks
        // for a larger buffer.
        if (code == Z_OK && z.avail_in == 0 && z.avail_out > 0)
            throw EZlibError("compressed data are cut short");
    }
    out.resize(qsizetype(z.total_out));
    // A buffer made far too large (an announcement beyond the truth) is not
    // kept with the result.
    if (out.capacity() - out.size() > out.size() / 4 + 4096)
        out.squeeze();
    return out;
}

std::uint32_t Adler32OfString(const QByteArray &text)
{
    // For "a" the sum is 0x00610061; the standard start of 1 would give 0x00620062.
    return std::uint32_t(adler32(0, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size())));
}

qint64 MaxInflatedSize()
{
    constexpr qint64 MiB = 1024 * 1024;
    qint64 megabytes = 512;
    if (TSystemSettings *settings = SystemSettings()) {
        bool ok = false;
        const qint64 value =
            settings->GetValue(QStringLiteral("MaxInflatedSizeMB")).trimmed().toLongLong(&ok);
        if (ok && value > 0)
            megabytes = value;
    }
    return megabytes * MiB;
}

} // namespace vorn
