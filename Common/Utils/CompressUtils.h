// The program's only entry to zlib: whole-buffer compression in the zlib
// format at level 9, bounded inflation, and the Adler-32 sum started at 0.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace vorn {

// A zlib failure; the text is zlib's own for its error code, or says what
// was wrong with the stream (cut short, past the size limit).
class EZlibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray CompressRawString(const QByteArray &bytes);
// Inflates a whole zlib stream. A stream that is cut short or corrupt raises,
// and so does one that would inflate past limit bytes (a negative limit:
// MaxInflatedSize()). The size the sender announced, when there is one,
// makes the first buffer (within what zlib can give for the stream and the
// limit), so that a large body is not copied again and again as the buffer
// grows; a wrong announcement only costs that growth.
QByteArray DecompressRawString(const QByteArray &stream, qint64 limit = -1, qint64 announcedSize = 0);

// The same on 8-bit texts (the bytes are not converted).
inline QByteArray CompressAnsiString(const QByteArray &text)
{
    return CompressRawString(text);
}
inline QByteArray DecompressAnsiString(const QByteArray &stream, qint64 limit = -1, qint64 announcedSize = 0)
{
    return DecompressRawString(stream, limit, announcedSize);
}

// Adler-32 with both sums started at 0 (not the standard 1), as the remote
// message checksums of the peers are computed.
std::uint32_t Adler32OfString(const QByteArray &text);

// The most bytes one inflation may give: the setting "MaxInflatedSizeMB"
// (MiB, 512 when empty or not a positive number) of the process-wide settings.
qint64 MaxInflatedSize();

} // namespace vorn
