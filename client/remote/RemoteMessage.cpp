/*
 * Takes a message body to its wire form and back, in place. A request is compressed and then
 * encrypted; a reply is decrypted and then decompressed, and the two flags record which layers are
 * still on the body. A call that finds its layer already in the wanted state returns at once, and
 * a failure leaves as an exception.
 */
#include "RemoteMessage.h"

#include "CompressUtils.h"
#include "CryptoOperator.h"
#include "Log.h"
#include "RemoteExceptions.h"
#include "TextUtils.h"

namespace vorn {

void CompressRemoteMessage(TRemoteMessage &message)
{
    if (message.IsCompressed)
        return;
    const TLogTimerScope timer("CompressRemoteMessage");
    const auto size = static_cast<std::int32_t>(message.Body.size());
    // Size and checksum describe the plain body, so both are taken before the compressed one
    // replaces it.
    message.CompressCRC = Adler32OfString(message.Body);
    message.Body = CompressAnsiString(message.Body);
    message.IsCompressed = true;
    message.UncompressedSize = size;
    message.Header += "|z" + QByteArray::number(message.CompressCRC);
}

void DecompressRemoteMessage(TRemoteMessage &message)
{
    if (!message.IsCompressed)
        return;
    const TLogTimerScope timer("DecompressRemoteMessage");
    message.Body = DecompressAnsiString(message.Body, -1, message.UncompressedSize);
    // A checksum of zero counts as none given, and the comparison is skipped.
    if (message.CompressCRC != 0 && Adler32OfString(message.Body) != message.CompressCRC)
        throw Errors::UnknownException(206, QString::fromUtf8("CRC Ошибка сжатия"));
    message.IsCompressed = false;
    message.UncompressedSize = 0;
}

void CryptRemoteMessage(TRemoteMessage &message, TCryptoOperator &crypto, TConnectionInformation &session)
{
    if (message.IsCrypted)
        return;
    const TLogTimerScope timer("CryptRemoteMessage");
    if (IsInCryptoCall())
        throw Errors::UnknownException(202, QString::fromUtf8("Цикличный вызов шифрования запрещено."));
    // Covers the body as it stands here, compressed if that step has run; the message takes it
    // over only once encryption has succeeded.
    const std::uint32_t crc = Adler32OfString(message.Body);
    QByteArray output;
    // A provider failure must not send an empty body flagged as encrypted,
    // which the server would read as an empty request.
    if (!crypto.Encrypt(message.Body, output, false, session))
        throw Errors::UnknownException(0, QString::fromUtf8("Ошибка шифрования запроса"));
    message.CryptCRC = crc;
    message.Body = output;
    message.IsCrypted = true;
    message.Header += "|t" + QByteArray::number(crc);
}

void DecryptRemoteMessage(TRemoteMessage &message, TCryptoOperator &crypto, TConnectionInformation &session)
{
    if (!message.IsCrypted)
        return;
    const TLogTimerScope timer("DecryptRemoteMessage");
    QByteArray output;
    // A reply that cannot be decrypted is an error, never an empty reply.
    if (!crypto.Decrypt(message.Body, output, false, session))
        throw Errors::UnknownException(0, QString::fromUtf8("Ошибка расшифровки ответа"));
    message.Body = output;
    // With both layers applied this is the checksum of the still compressed body, so it is
    // compared here, before decompression.
    if (message.CryptCRC != 0 && Adler32OfString(message.Body) != message.CryptCRC)
        throw Errors::UnknownException(206, QString::fromUtf8("CRC Ошибка шифрования"));
    message.IsCrypted = false;
}

} // namespace vorn
