#include "ClientStore.h"

#include "Log.h"
#include "MessageUtils.h"
#include "RemoteMessage.h"
#include "UiPort.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace vorn {
namespace {

thread_local int RepeatDepth = 0;
thread_local TStoreFailureWatch *InnermostWatch = nullptr;
std::atomic<int> SavesRunning{0};

// What a slow save says it waits for, naming the server.
QString SaveWaitText(const TConnectionInformation *session)
{
    const QString server = session ? session->ServerTitle : QString();
    return QString::fromUtf8("Запись сохраняется: программа ждёт ответа сервера%1…")
        .arg(server.isEmpty() ? QString() : QString::fromUtf8(" «%1»").arg(server));
}

// What the person reads of a call that failed on its way: the run time's
// own text names classes and source files.
QString ConnectionFailureWords(const InternalException &error)
{
    // A module's own failure carries the server's words.
    if (error.IceName.endsWith("::BaseException") && !error.Message.isEmpty())
        return error.Message;
    if (error.IceName.contains("Timeout"))
        return QString::fromUtf8("сервер не ответил вовремя");
    if (error.IceName.contains("Connection") || error.IceName.contains("Socket"))
        return QString::fromUtf8("связь с сервером прервана");
    return QString::fromUtf8("ошибка связи с сервером (%1)").arg(QString::fromLatin1(error.IceName));
}

bool OnMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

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

TSaveWaitScope::TSaveWaitScope()
{
    ++SavesRunning;
}

TSaveWaitScope::~TSaveWaitScope()
{
    --SavesRunning;
}

bool TSaveWaitScope::Active()
{
    return SavesRunning > 0;
}

TStoreFailureWatch::TStoreFailureWatch() : FOuter(InnermostWatch)
{
    InnermostWatch = this;
}

TStoreFailureWatch::~TStoreFailureWatch()
{
    InnermostWatch = FOuter;
}

void TStorePipeline::NoteFailure(const TStoreOperation &operation, const QString &message, bool told,
                                 const QString &words)
{
    QString source = operation.TimingName.trimmed();
    if (source.endsWith(u':'))
        source.chop(1);
    // What the server refused or why a call failed is the log's to keep at
    // any level, as the person's box is gone once she closes it.
    WriteLog(source, message);
    for (TStoreFailureWatch *watch = InnermostWatch; watch; watch = watch->FOuter) {
        watch->FFailed = true;
        watch->FTold = watch->FTold || told;
        if (!told)
            watch->FUntold << (words.isEmpty() ? message : words);
    }
}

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
    TRemoteMessage reply = Send(operation, send, request);
    if (operation.ReadsReply) {
        if (operation.Decrypt)
            DecryptRemoteMessage(reply, *FCrypto, *FSession);
        if (operation.Decompress)
            DecompressRemoteMessage(reply);
    }
    return reply;
}

TRemoteMessage TStorePipeline::Send(const TStoreOperation &operation,
                                    const std::function<TRemoteMessage(const TRemoteMessage &)> &send,
                                    const TRemoteMessage &request) const
{
    if (!TSaveWaitScope::Active() || operation.ShowsItsWait || !OnMainThread())
        return send(request);
    // A request of a save goes out from a helper thread, so that the main
    // thread can show what it waits for and hear the system's request to
    // end; the call's own time-out bounds the wait.
    std::future<TRemoteMessage> sent = std::async(std::launch::async, [&] { return send(request); });
    const auto quietEnd = std::chrono::steady_clock::now() + QuietWait;
    const auto ready = [&sent] {
        return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    while (!ready() && std::chrono::steady_clock::now() < quietEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!ready())
        WaitFor(SaveWaitText(FSession), ready);
    return sent.get();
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
    // A clause's answer; a failure is noted with whether a box told of it.
    const auto failed = [&operation](const QString &message, bool told) {
        NoteFailure(operation, message, told);
        return false;
    };
    try {
        body();
    } catch (const SecurityException &error) {
        return Clause(operation, name + error.Message, false, [&] {
            // The security reaction shows the server's words or asks about
            // the connection.
            return AfterSecurityError(operation, error.Code, repeat) || failed(error.Message, true);
        });
    } catch (const UnknownException &error) {
        return Clause(operation, name + error.Message, false, [&] {
            if (operation.ChecksumVariant) {
                if (error.Code == 206) {
                    // A repeat made notes its own failure.
                    const bool repeats = operation.Repeats && repeat && RepeatDepth < MaxRepeats;
                    return Repeat(operation, repeat) || failed(error.Message, repeats);
                }
                if (operation.Silent202 && error.Code == 202)
                    return failed(error.Message, false);
                Box([&](TMessageUtils &m) { return m.ShowTextBox(error.Message, MB_ICONERROR, error.Code); });
            } else {
                Box([&](TMessageUtils &m) { return m.ShowTextBox(error.Message, MB_ICONERROR, 999999); });
            }
            return failed(error.Message, true);
        });
    } catch (const DatabaseException &error) {
        return Clause(operation, name + error.Message, false, [&] {
            // 20999 is the server's refusal that its own message has told.
            if (!(operation.Silent20999 && error.Code == 20999))
                Box([&](TMessageUtils &m) {
                    return m.ShowComposedBox(error.Message, MB_ICONERROR, error.Code, error.DBErrorCode,
                                             10000);
                });
            if (operation.OnDatabase)
                operation.OnDatabase(error);
            return failed(error.Message, true);
        });
    } catch (const InternalException &error) {
        return Clause(operation, name + error.Message, true, [&] {
            if (error.IceName == "Ice::ConnectionRefusedException"
                || error.IceName == "Ice::ConnectionLostException")
                return AfterSecurityError(operation, LostConnectionCode, repeat)
                       || failed(error.Message, true);
            if (operation.OnInternal) {
                try {
                    operation.OnInternal(error);
                } catch (...) {
                    // Raised to a caller that asked to hear of it and tells.
                    NoteFailure(operation, error.Message, true);
                    throw;
                }
            }
            NoteFailure(operation, error.Message, false, ConnectionFailureWords(error));
            return false;
        });
    } catch (const OtherException &error) {
        return Clause(operation, name + error.Message, false, [&] {
            ShowOtherError();
            return failed(error.Message, true);
        });
    } catch (...) {
        const QString closing =
            operation.UnknownErrorText.isEmpty() ? name + " unknown error" : operation.UnknownErrorText;
        return Clause(operation, closing, false, [&] {
            ShowOtherError();
            return failed(closing, true);
        });
    }
    LogTimerStop(operation.StopName.isEmpty() ? name : operation.StopName);
    return true;
}

} // namespace vorn
