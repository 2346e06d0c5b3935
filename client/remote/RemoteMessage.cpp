#include "RemoteMessage.h"

#include "CompressUtils.h"
#include "Log.h"
#include "RemoteExceptions.h"

namespace vorn {

void CompressRemoteMessage(TRemoteMessage &message)
{
    if (message.IsCompressed)
        return;
    const TLogTimerScope timer("CompressRemoteMessage");
    const auto size = static_cast<std::int32_t>(message.Body.size());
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
    message.Body = DecompressAnsiString(message.Body);
    if (message.CompressCRC != 0 && Adler32OfString(message.Body) != message.CompressCRC)
        throw Errors::UnknownException(206, QString::fromUtf8("CRC Ошибка сжатия"));
    message.IsCompressed = false;
    message.UncompressedSize = 0;
}

} // namespace vorn
