#include "ClientStore.h"

#include "Log.h"
#include "MessageUtils.h"
#include "RemoteMessage.h"
#include "UiPort.h"

namespace vorn {
namespace {

thread_local int RepeatDepth = 0;

int Box(const std::function<int(TMessageUtils &)> &show, const QString &fallback)
{
    if (TMessageUtils *messages = MessageUtils())
        return show(*messages);
    return HasUiPort() ? UiPort().MessageBox(fallback, QString(), MB_ICONERROR) : 0;
}

void ShowOtherError()
{
    Box([](TMessageUtils &m) { return m.ShowMessageBox(MB_ICONERROR, -100, -1); }, "-100");
}

} // namespace

bool TStorePipeline::Repeat(const TStoreOperation &operation, const std::function<bool()> &repeat)
{
    if (!operation.Repeats || !repeat || RepeatDepth >= MaxRepeats)
        return false;
    ++RepeatDepth;
    struct TDepth {
        ~TDepth() { --RepeatDepth; }
    } depth;
    return repeat();
}

bool TStorePipeline::AfterSecurityError(const TStoreOperation &operation, int code,
                                        const std::function<bool()> &repeat)
{
    return HandleSecurityError(code, false, QString(), FReconnect) == 0 && Repeat(operation, repeat);
}

bool TStorePipeline::Run(const TStoreOperation &operation, const std::function<void(QByteArray &body)> &build,
                         const std::function<TRemoteMessage(const TRemoteMessage &)> &send,
                         const std::function<void(TRemoteMessage &reply)> &read,
                         const std::function<bool()> &repeat)
{
    const QString &name = operation.TimingName;
    LogTimerStart(name);
    try {
        TWaitCursor cursor;
        TRemoteMessage request;
        build(request.Body);
        if (FHeader)
            FHeader(request.Header);
        if (operation.Compress)
            CompressRemoteMessage(request);
        if (operation.Encrypt)
            CryptRemoteMessage(request, *FCrypto, *FSession);
        TRemoteMessage reply = send(request);
        if (operation.ReadsReply) {
            if (operation.Decrypt)
                DecryptRemoteMessage(reply, *FCrypto, *FSession);
            if (operation.Decompress)
                DecompressRemoteMessage(reply);
            if (read)
                read(reply);
        }
    } catch (const SecurityException &error) {
        LogTimerStop(name + error.Message);
        return AfterSecurityError(operation, error.Code, repeat);
    } catch (const UnknownException &error) {
        LogTimerStop(name + error.Message);
        if (operation.ChecksumVariant) {
            if (error.Code == 206)
                return Repeat(operation, repeat);
            Box([&](TMessageUtils &m) { return m.ShowTextBox(error.Message, MB_ICONERROR, error.Code); },
                error.Message);
        } else {
            Box([&](TMessageUtils &m) { return m.ShowTextBox(error.Message, MB_ICONERROR, 999999); },
                error.Message);
        }
        return false;
    } catch (const DatabaseException &error) {
        LogTimerStop(name + error.Message);
        if (!(operation.Silent20999 && error.Code == 20999))
            Box(
                [&](TMessageUtils &m) {
                    return m.ShowComposedBox(error.Message, MB_ICONERROR, error.Code, error.DBErrorCode,
                                             10000);
                },
                error.Message);
        return false;
    } catch (const InternalException &error) {
        LogTimerStop(name + error.Message);
        if (error.IceName == "Ice::ConnectionRefusedException"
            || error.IceName == "Ice::ConnectionLostException")
            return AfterSecurityError(operation, LostConnectionCode, repeat);
        if (operation.OnInternal)
            operation.OnInternal(error);
        return false;
    } catch (const OtherException &error) {
        LogTimerStop(name + error.Message);
        ShowOtherError();
        return false;
    } catch (...) {
        LogTimerStop(name + " unknown error");
        ShowOtherError();
        return false;
    }
    LogTimerStop(name);
    return true;
}

} // namespace vorn
