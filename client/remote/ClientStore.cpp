#include "ClientStore.h"

#include "Log.h"
#include "MessageUtils.h"
#include "RemoteMessage.h"
#include "UiPort.h"

#include <optional>

namespace vorn {
namespace {

thread_local int RepeatDepth = 0;

// Before the message table is loaded the program's own texts stand in.
int Box(const std::function<int(TMessageUtils &)> &show)
{
    if (TMessageUtils *messages = MessageUtils())
        return show(*messages);
    TMessageUtils own(nullptr);
    return HasUiPort() ? show(own) : 0;
}

void ShowOtherError()
{
    Box([](TMessageUtils &m) { return m.ShowMessageBox(MB_ICONERROR, -100, -1); });
}

// Closes the timing entry before or after the clause's reaction, as the
// operation asks, also when the reaction raises.
template <class TReaction>
bool Clause(const TStoreOperation &operation, const QString &closing, bool internal, TReaction &&react)
{
    const bool logFirst = operation.ClauseOrder == TStoreOperation::LogFirst
                          || (internal && operation.ClauseOrder == TStoreOperation::ReactionFirstButInternal);
    if (logFirst) {
        LogTimerStop(closing);
        return react();
    }
    struct TClose {
        const QString &Text;
        ~TClose() { LogTimerStop(Text); }
    } close{closing};
    return react();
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

TRemoteMessage TStorePipeline::Exchange(const TStoreOperation &operation,
                                        const std::function<void(QByteArray &body)> &build,
                                        const std::function<TRemoteMessage(const TRemoteMessage &)> &send)
{
    TRemoteMessage request;
    if (build)
        build(request.Body);
    if (operation.Header && FHeader)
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
    }
    return reply;
}

bool TStorePipeline::Run(const TStoreOperation &operation, const std::function<void(QByteArray &body)> &build,
                         const std::function<TRemoteMessage(const TRemoteMessage &)> &send,
                         const std::function<void(TRemoteMessage &reply)> &read,
                         const std::function<bool()> &repeat)
{
    return Guard(
        operation,
        [&] {
            std::optional<TWaitCursor> cursor;
            if (operation.WaitCursor)
                cursor.emplace();
            TRemoteMessage reply = Exchange(operation, build, send);
            if (operation.ReadsReply && read)
                read(reply);
        },
        repeat);
}

bool TStorePipeline::Guard(const TStoreOperation &operation, const std::function<void()> &body,
                           const std::function<bool()> &repeat)
{
    const QString &name = operation.TimingName;
    LogTimerStart(operation.StartName.isEmpty() ? name : operation.StartName);
    try {
        body();
    } catch (const SecurityException &error) {
        return Clause(operation, name + error.Message, false,
                      [&] { return AfterSecurityError(operation, error.Code, repeat); });
    } catch (const UnknownException &error) {
        return Clause(operation, name + error.Message, false, [&] {
            if (operation.ChecksumVariant) {
                if (error.Code == 206)
                    return Repeat(operation, repeat);
                if (operation.Silent202 && error.Code == 202)
                    return false;
                Box([&](TMessageUtils &m) { return m.ShowTextBox(error.Message, MB_ICONERROR, error.Code); });
            } else {
                Box([&](TMessageUtils &m) { return m.ShowTextBox(error.Message, MB_ICONERROR, 999999); });
            }
            return false;
        });
    } catch (const DatabaseException &error) {
        return Clause(operation, name + error.Message, false, [&] {
            if (!(operation.Silent20999 && error.Code == 20999))
                Box([&](TMessageUtils &m) {
                    return m.ShowComposedBox(error.Message, MB_ICONERROR, error.Code, error.DBErrorCode,
                                             10000);
                });
            if (operation.OnDatabase)
                operation.OnDatabase(error);
            return false;
        });
    } catch (const InternalException &error) {
        return Clause(operation, name + error.Message, true, [&] {
            if (error.IceName == "Ice::ConnectionRefusedException"
                || error.IceName == "Ice::ConnectionLostException")
                return AfterSecurityError(operation, LostConnectionCode, repeat);
            if (operation.OnInternal)
                operation.OnInternal(error);
            return false;
        });
    } catch (const OtherException &error) {
        return Clause(operation, name + error.Message, false, [] {
            ShowOtherError();
            return false;
        });
    } catch (...) {
        const QString closing =
            operation.UnknownErrorText.isEmpty() ? name + " unknown error" : operation.UnknownErrorText;
        return Clause(operation, closing, false, [] {
            ShowOtherError();
            return false;
        });
    }
    LogTimerStop(operation.StopName.isEmpty() ? name : operation.StopName);
    return true;
}

} // namespace vorn
