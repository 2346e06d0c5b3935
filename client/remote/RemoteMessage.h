// The program's own form of every request and reply, and the steps that
// compress and encrypt its body and undo that again.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace vorn {

struct TRemoteMessage {
    bool IsCompressed = false;
    bool IsCrypted = false;
    QByteArray Header; // session header in Windows-1251, then the checksum markers
    QByteArray Body;   // packet text, then compressed, then encrypted
    std::int32_t UncompressedSize = 0;
    // Checksums of the body before encryption and before compression; they
    // reach the server only as the header markers "|t" and "|z".
    std::uint32_t CryptCRC = 0;
    std::uint32_t CompressCRC = 0;
};

} // namespace vorn
