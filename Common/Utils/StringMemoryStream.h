// A memory stream that reads and writes 8-bit texts.
#pragma once

#include <QBuffer>

namespace vorn {

class TStringMemoryStream : public QBuffer {
public:
    TStringMemoryStream() { open(QIODevice::ReadWrite); }

    // Writes the bytes at the position; returns how many were written.
    int WriteString(const QByteArray &text) { return int(write(text)); }

    // Reads up to count bytes into text, which keeps the length count;
    // returns how many were read.
    int ReadString(QByteArray &text, int count)
    {
        text = QByteArray(count, '\0');
        const qint64 n = read(text.data(), count);
        return n < 0 ? 0 : int(n);
    }
};

} // namespace vorn
