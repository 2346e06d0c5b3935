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

class TCryptoOperator;
struct TConnectionInformation;

// Compresses the body unless it is compressed already; appends "|z" and the
// checksum of the uncompressed body to the header.
void CompressRemoteMessage(TRemoteMessage &message);
// Undoes the compression; raises Errors::UnknownException 206 when the record
// carries its own checksum and the result does not match it.
void DecompressRemoteMessage(TRemoteMessage &message);
// Encrypts the body with the session key unless it is encrypted already;
// appends "|t" and the checksum of the body before encryption. A nested
// encryption on the same thread raises Errors::UnknownException 202.
void CryptRemoteMessage(TRemoteMessage &message, TCryptoOperator &crypto, TConnectionInformation &session);
void DecryptRemoteMessage(TRemoteMessage &message, TCryptoOperator &crypto, TConnectionInformation &session);

} // namespace vorn
