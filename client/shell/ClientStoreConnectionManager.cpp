/*
 * Opens and closes the client's session with the server and brings in newer versions of the
 * program. Logon ends an earlier session, sends Connect, finds a certificate when the reply calls
 * for one, sends ConnectContinue and reads the user's details through GetConnectionInformation,
 * which runs the version check first if it is still due. Most requests pass through Call, which
 * turns exceptions into boxes and an answer of done, repeat or failed. Info is the shared state:
 * its PIN is the header of session requests, and an empty PIN means no session to end. New
 * versions come from the server, a network folder or a download.
 */
#include "ClientStoreConnectionManager.h"

#include "ApplicationTitle.h"
#include "CertificateOperator.h"
#include "ClientStoreDirectories.h"
#include "CodePage.h"
#include "CryptoOperator.h"
#include "HttpFtpGrabber.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "ModalForm.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "RemoteMessage.h"
#include "SystemQueries.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "UpdateForm.h"
#include "Waiting.h"
#include "frmLoading.h"
#include "frmLogon.h"

#include "DataFolder.h"
#include "Log.h"
#include "SystemSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>

namespace vorn {
namespace {

// Repeats after a reconnection are bounded, as in the other stores.
constexpr int MaxRepeats = 3;
// Counted per thread, so that repeats nested on one thread do not use up the bound of another.
thread_local int RepeatDepth = 0;

// Shared by all stores of the process, so a store created by a reconnection does not offer the
// same version again.
std::atomic<bool> VersionCheckDone{false};
// A new version put in place waits for the program's end; a reconnection
// fetches it no second time (a second script would start the program twice).
std::atomic<bool> NewVersionPlaced{false};

const QString Attention = QString::fromUtf8("Внимание");

// The server's messages, or before they are there none: a box's caption is
// then a word, never the number of the message it would have looked up.
const TMessageUtils &Messages()
{
    // Static, so that the returned reference stays valid after the call. MessageUtils() is asked
    // anew each time, so the real messages are used as soon as they exist.
    static const TMessageUtils withoutMessages(nullptr);
    const TMessageUtils *messages = MessageUtils();
    return messages ? *messages : withoutMessages;
}

// Shows text that is already complete; only the caption may be looked up by its number.
int TextBox(const QString &text, double caption)
{
    return Messages().ShowTextBox(text, MB_ICONERROR, caption);
}

// Joins a detail text with two numbers. Callers pass the error's code as main and a database code,
// or 0 when there is none, as second.
int ComposedBox(const QString &detail, double main, double second, double caption)
{
    return Messages().ShowComposedBox(detail, MB_ICONERROR, main, second, caption);
}

// The box for a failure whose type is unknown, so there is no text to show; callers log the caught
// failure before it.
int GenericBox()
{
    return Messages().ShowMessageBox(MB_ICONERROR, -100, -1);
}

// Builds a request body: fill adds the parameters and GetPacket completes them. The packer works
// on body through its address, so body is declared first and read only after GetPacket.
QByteArray PacketOf(const std::function<void(TPacker &)> &fill)
{
    QByteArray body;
    TPacker packer(&body);
    packer.AutoUpdate = false;
    fill(packer);
    packer.GetPacket();
    return body;
}

// A truncation toward zero that stays within the range of the packet's integers.
int Truncated(double value)
{
    // NaN and the infinities become 0 here, because clamp would let a NaN through and converting
    // it to int is undefined. Otherwise -3.7 gives -3 and 3000000000.0 gives 2147483647.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Makes file dates comparable in steps of 0.00001 day, which is 0.864 seconds. Dates a full second
// apart (about 0.0000116 day) still differ after rounding, while smaller differences may vanish.
double RoundTo5(double days)
{
    return std::round(days * 1e5) / 1e5;
}

// The server names the file only; a folder part in its name is dropped.
QString BaseFileName(const QString &name)
{
    // lastIndexOf gives -1 for a separator that is absent, so a bare name is taken from position
    // 0. "a\b/new.exe" gives "new.exe"; "new/" and "a/.." give an empty string, which the caller
    // must treat as no name.
    const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    const QString base = name.mid(slash + 1).trimmed();
    return base == QLatin1String(".") || base == QLatin1String("..") ? QString() : base;
}

// ok must not be null. It tells only whether the file opened: an empty file gives true and an
// empty array, so callers test the contents separately.
QByteArray ReadFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// The splash window frmLoading as the logon moves it.
TLogonSplash LoadingFormSplash()
{
    // The three functions look up frmLoading on each call and keep no pointer, so a splash window
    // that is not there is passed over.
    TLogonSplash splash;
    splash.Hide = [] {
        if (TfrmLoading *form = frmLoading)
            form->HideForm();
    };
    splash.Restart = [] {
        if (TfrmLoading *form = frmLoading) {
            form->StepCount = 0;
            form->ShowForm();
            form->Renew();
        }
    };
    splash.Step = [] {
        if (TfrmLoading *form = frmLoading) {
            ++form->StepCount;
            form->Renew();
        }
    };
    return splash;
}

} // namespace

// Maps the result of a logon to the program's exit code. An update that was started counts as
// success like a logon, and None shares code 2 with Refused.
int LogonExitCode(TLogonResult result)
{
    switch (result) {
    case TLogonResult::LoggedOn:
    case TLogonResult::UpdateStarted:
        return 0;
    case TLogonResult::Cancelled:
        return 1;
    case TLogonResult::NoCertificate:
        return 3;
    case TLogonResult::KeyImportFailed:
        return 4;
    case TLogonResult::None:
    case TLogonResult::Refused:
        break;
    }
    return 2;
}

// What a caller of Call changes in its treatment of errors. With an empty {} a security error goes
// to HandleSecurityError, a run-time error fails silently and no failure ends the program.
struct TClientStoreConnectionManager::TClauses {
    // The reaction to a security error; its answer 0 repeats the operation.
    // Null: HandleSecurityError with Logon on this store.
    std::function<int(const SecurityException &)> Security;
    // Null: a run-time error fails the operation without a message.
    std::function<int(const InternalException &)> Internal;
    // The logon ends the program after the boxes of other errors, with
    // this exit code.
    bool Terminate = false;
    // Read only when Terminate is set.
    int ExitCode = 0;
};

// The base class is initialised before the members, so it takes its copy of reconnect before
// FReconnect moves the parameter away. The header function reads the PIN at each call, so requests
// after a logon carry the new session's PIN. The dialog, download and script functions are fields
// and are called through them, so they can be exchanged.
TClientStoreConnectionManager::TClientStoreConnectionManager(TCryptoOperator *crypto,
                                                             TCertificateOperator *certificates,
                                                             TReconnectProc reconnect)
    : TClientStore(
        &CreateClientConnectionManager, reconnect,
        [this](QByteArray &header) { header = GetSessionHeader(); }, &Info, crypto),
      Splash(LoadingFormSplash()), AskLogonDataProc(&AskLogonDataWithDialog),
      DownloadProc(&DownloadWithUpdateForm), StartScriptProc(&StartUpdateScript),
      Program(CurrentProgramFile()), FCrypto(crypto), FCertificates(certificates),
      FReconnect(std::move(reconnect))
{
    // The message texts name the server, which belongs in the title of
    // whichever connection is current when they arrive.
    TClientStoreDirectories::SetServerTitleProc([](const QString &serverName) {
        if (TClientStoreConnectionManager *store = GetInstance())
            store->SetServerTitle(serverName);
    });
}

// Disconnect sends its request directly and not through Call: Call uses shared_from_this, which
// throws once the last owner has let go of the object. It also catches what the request throws, so
// nothing from it leaves the destructor.
TClientStoreConnectionManager::~TClientStoreConnectionManager()
{
    Disconnect();
}

// The server's name is taken from the transport the base class has just been given; without a
// transport the earlier name stays. SetServerTitle and the message about a refused update read it.
void TClientStoreConnectionManager::attach(TClientRemoteManager *manager)
{
    TClientStore::attach(manager);
    if (GetTransport())
        ServerName = GetTransport()->ServerName;
}

// The title gets the server's name first, without the server's own name, which comes later with
// the message texts. An exception from here on ends the program, while an update that is merely
// refused returns normally and lets it go on.
void TClientStoreConnectionManager::activate()
{
    TClientStore::activate();
    try {
        TWaitCursor cursor;
        SetServerTitle(QString());
        InstallNewVersion();
    } catch (const std::exception &error) {
        UiPort().MessageBox(QString::fromUtf8(error.what()), Attention, MB_ICONERROR);
        TerminateApplication();
    } catch (...) {
        LogCaughtFailure(QStringLiteral("TClientStoreConnectionManager::activate"));
        GenericBox();
        TerminateApplication();
    }
}

// The function holds a strong reference, so the store lives as long as someone may still log on
// through it. The store must therefore already be owned by a shared pointer.
TReconnectProc TClientStoreConnectionManager::LogonProc()
{
    return [self = shared_from_this()](bool relogon) { return self->Logon(relogon); };
}

TRemoteMessage
TClientStoreConnectionManager::Send(TRemoteMessage (TClientConnectionManager::*slot)(TRemoteMessage),
                                    const TRemoteMessage &request)
{
    // A missing transport is thrown as a run-time error, so Call treats it like a failed
    // connection: silently, or by the caller's Internal clause. The wait cursor lasts for the
    // request alone.
    TClientConnectionManager *transport = GetTransport();
    if (!transport)
        throw InternalException("IceUtil::NullHandleException", "NullHandleException");
    TWaitCursor cursor;
    return (transport->*slot)(request);
}

// Runs one request and sorts its exceptions. It never repeats the request itself: it answers
// Repeat and leaves that to the caller, since after a reconnection another store may be the
// current one.
TClientStoreConnectionManager::TEnd TClientStoreConnectionManager::Call(const std::function<void()> &request,
                                                                        const TClauses &clauses)
{
    // A store replaced by a reconnection inside a clause stays alive until
    // its operation has returned.
    const auto keepAlive = shared_from_this();
    try {
        request();
        return TEnd::Done;
    } catch (const SecurityException &error) {
        // The caller's clause replaces the default handling altogether. This branch returns at
        // once, as does the one for run-time errors, so Terminate has no effect on either and a
        // clause has to end the program itself.
        const int answer = clauses.Security ? clauses.Security(error)
                                            : HandleSecurityError(error.Code, false, QString(), LogonProc());
        return answer == 0 ? TEnd::Repeat : TEnd::Failed;
    } catch (const UnknownException &error) {
        TextBox(error.Message, 999999);
    } catch (const DatabaseException &error) {
        ComposedBox(error.Message, error.Code, error.DBErrorCode, 10000);
    } catch (const InternalException &error) {
        // The one failure that shows no box: a caller may report it.
        FSilentError = error.Message.isEmpty() ? QString::fromUtf8(error.IceName) : error.Message;
        // Without a clause the condition is false and the operation fails; FSilentError then holds
        // the only account of the cause.
        return clauses.Internal && clauses.Internal(error) == 0 ? TEnd::Repeat : TEnd::Failed;
    } catch (...) {
        LogCaughtFailure(QStringLiteral("TClientStoreConnectionManager::Call"));
        GenericBox();
    }
    // Reached only after an error that has shown its box: an unknown one, a database one or one of
    // another type.
    if (clauses.Terminate)
        TerminateApplication(clauses.ExitCode);
    return TEnd::Failed;
}

// Runs again one level deeper. Three nested repeats run at depths 1, 2 and 3; a fourth finds the
// depth at 3 and gives false without running, so a server that keeps answering with the same error
// cannot cause endless recursion.
bool TClientStoreConnectionManager::Repeat(const std::function<bool()> &again)
{
    if (RepeatDepth >= MaxRepeats)
        return false;
    ++RepeatDepth;
    // Lowers the depth in a destructor, so that an exception from again() does not leave the count
    // raised for the thread.
    struct TDepth {
        ~TDepth() { --RepeatDepth; }
    } depth;
    return again();
}

// A store without a splash leaves Step empty, and the logon goes on without showing progress.
void TClientStoreConnectionManager::StepSplash()
{
    if (Splash.Step)
        Splash.Step();
}

// The version comes from Program as read earlier, the date from the file at each call.
// CheckNewVersion and GetConnectionInformation send the same body.
QByteArray TClientStoreConnectionManager::VersionPacket() const
{
    return PacketOf([this](TPacker &packer) {
        packer.AddString("Client_Version", Program.Version);
        packer.AddDateTime("Client_Version_Date", FileDateTime(Program.Path));
    });
}

// The exchange runs in the function given to Call and leaves it early by a plain return, so Call
// answers Done even for a logon that failed. What happened is told by outcome, failure and
// reachedEnd, which the code after Call turns into the log entry, the box and FLogonResult.
bool TClientStoreConnectionManager::Logon(bool relogon)
{
    const auto keepAlive = shared_from_this();
    // If a session is open, this also clears FLogonPassword, and the dialog asks for it again.
    // With an empty PIN it returns at once and a password given by SetLogonData survives.
    Disconnect();
    double language = 0;
    if (Splash.Hide)
        Splash.Hide();
    QString name = FLogonName;
    QString newPassword;
    // Refused from the start, so a path that returns without naming a result counts as a refusal.
    TLogonResult outcome = TLogonResult::Refused;
    bool reachedEnd = false;
    bool securityError = false;
    QString failure; // a failure of this logon that no box has reported yet

    TClauses clauses;
    clauses.Terminate = true;
    clauses.ExitCode = LogonExitCode(TLogonResult::Refused);
    clauses.Security = [&](const SecurityException &error) {
        securityError = true;
        // Who was refused and why, for whoever looks into a failed start (at
        // the level every mask writes); never the password.
        WriteLog(QString::fromUtf8("Вход в систему"),
                 QString::fromUtf8("Отказ во входе пользователю \"%1\" (код %2): %3")
                     .arg(name, QString::number(error.Code), error.Message));
        // Cleared before the error is handled: a relogon started there runs Logon on this store
        // and must ask for the password, not send the refused one again.
        FLogonPassword.clear();
        FLogonResult = TLogonResult::Refused;
        // A successful relogon runs a whole Logon of its own, which sets the
        // result and LoggedOn.
        HandleSecurityError(error.Code, relogon, error.Message, LogonProc());
        // The program ends because this logon failed: its exit code says how
        // the last logon of the chain ended (the dialog shown again and
        // cancelled is a cancelled logon).
        if (!LoggedOn && IsApplicationTerminating())
            TerminateApplication(LogonExitCode(FLogonResult));
        // Never 0: a further attempt is a whole Logon of its own, not a repeat of this exchange.
        return 1;
    };
    clauses.Internal = [&](const InternalException &error) {
        // Kept for the box after Call, because Call shows none for a run-time error.
        failure = error.Message;
        return 1;
    };
    // The key the server asked for cannot serve: said with its cause, and
    // the program ends with the key's exit code.
    const auto keyFailed = [&](const QString &reason) {
        // The reason is still empty when FCrypto or FCertificates is null, because the condition
        // then stops before the check that would fill it. The fixed text takes its place.
        outcome = TLogonResult::KeyImportFailed;
        const QString cause = reason.isEmpty() ? QString::fromUtf8("криптопровайдер не подключен") : reason;
        WriteLog(QString::fromUtf8("Вход в систему"),
                 QString::fromUtf8("Защищенное соединение не установлено: ") + cause);
        UiPort().MessageBox(QString::fromUtf8("Сервер затребовал защищенное соединение,\nоднако ") + cause
                                + '.',
                            Attention, MB_ICONERROR);
        TerminateApplication(LogonExitCode(outcome));
    };

    const TEnd end = Call(
        [&] {
            // With name and password already given the dialog is skipped, so the delimiter is
            // looked up by the name. It is taken only from a single record, as several would leave
            // the choice open; otherwise LogonDelimiterID stays as it was.
            if (!FLogonPassword.isEmpty() && !name.isEmpty() && !(LogonDelimiterID > 0)) {
                TdxMemData delimiters;
                if (GetSystemDelimiter(name, delimiters) && delimiters.RecordCount() == 1) {
                    delimiters.First();
                    LogonDelimiterID = delimiters.FieldByName(u"System_Delimiter_ID").AsFloat();
                }
            }
            // The dialog appears only when there is no password. Refusing it is a normal end: Call
            // answers Done, and neither the log nor a box mentions it.
            if (FLogonPassword.isEmpty()
                && !AskLogonData(name, FLogonPassword, language, newPassword, relogon)) {
                outcome = TLogonResult::Cancelled;
                return;
            }
            if (Splash.Restart)
                Splash.Restart();

            LoggedOn = false;
            Info.ConnectName = name;
            Info.Language = language;
            Info.Address = GetHostAddresses();
            Info.MacAddress = GetMACAdress();
            // Emptied before Connect goes out, so that a failed Connect leaves no PIN of the
            // earlier session for Disconnect or a request header to use.
            Info.PIN.clear();

            TRemoteMessage connect;
            connect.Body = PacketOf([&](TPacker &packer) {
                packer.AddString("ConnectName", Info.ConnectName);
                // Sent as a constant; the kind of logon that follows is taken from the ConnectType
                // of the reply.
                packer.AddInteger("ConnectType", 0);
                packer.AddInteger("Language", Truncated(Info.Language));
                packer.AddString("Address", Info.Address);
                packer.AddString("MacAddress", Info.MacAddress);
                packer.AddInteger("SystemDelimiter", Truncated(LogonDelimiterID));
            });
            TRemoteMessage reply = Send(&TClientConnectionManager::Connect, connect);
            int kind = 0;
            {
                // The block ends the packer, which works on reply.Body, before reply is assigned
                // the answer to the next request.
                TPacker packer(&reply.Body);
                Info.PIN = packer.GetString("PIN");
                Info.Certificate = packer.GetString("Certificate");
                // Question marks are dropped, so a list holding nothing else counts as empty and
                // FindUserCertificate searches by subject.
                Info.AllowedSerials = UnicodeToAnsi(packer.GetString("AllowedSerials")).replace("?", "");
                kind = packer.GetInteger("ConnectType");
            }
            // Without a certificate name from the server the logon name serves as the subject.
            if (Info.Certificate.isEmpty())
                Info.Certificate = Info.ConnectName;

            StepSplash();
            Info.ConnectType = kind;
            if (kind != 3)
                StepSplash();
            // Kinds 0 and 2 need a certificate of the user; kind 0 also needs its private key and
            // later a session key. Kind 3 goes on with the password alone, and its CertSerial is
            // sent as it stands in Info.
            if (kind == 0 || kind == 2) {
                QStringList passedOver;
                TCertificateContext certificate = FindUserCertificate(passedOver);
                if (!certificate) {
                    outcome = TLogonResult::NoCertificate;
                    // A certificate of the user that was there but could not
                    // serve (out of its dates) is named with the reason.
                    QString text = QString::fromUtf8("Не найден сертификат пользователя ") + Info.ConnectName;
                    if (!passedOver.isEmpty())
                        text += ":\n" + passedOver.join('\n') + '.';
                    WriteLog(QString::fromUtf8("Вход в систему"), text);
                    TextBox(text, -1);
                    TerminateApplication(LogonExitCode(outcome));
                    return;
                }
                const QByteArray serial = CertificateSerial(certificate.get());
                // CertSerial ends before the first zero byte, while the hexadecimal form is made
                // from the whole serial. Of the bytes 1A 2B 00 3C the first gets 1A 2B and the
                // second covers all four.
                const qsizetype zero = serial.indexOf('\0');
                Info.CertSerial = zero < 0 ? serial : serial.left(zero);
                Info.CertSerialHex = BytesToHexReversed(serial);
                // The password goes to the server only when the key its
                // session key is sent for is there and is this certificate's:
                // the server holds the session open for a key from then on.
                QString reason;
                if (kind == 0
                    && !(FCrypto && FCertificates
                         && FCrypto->CheckKeyContainer(Info, *FCertificates, certificate.get(), &reason))) {
                    keyFailed(reason);
                    return;
                }
            } else if (kind != 3) {
                // A logon kind this client does not know: no session.
                failure =
                    QString::fromUtf8("Сервер назначил неизвестный способ входа в систему: %1").arg(kind);
                // The name is kept for the next logon although no session follows; outcome is
                // still Refused.
                reachedEnd = true;
                return;
            }

            StepSplash();
            TRemoteMessage proceed;
            // From here the header carries the PIN that the reply to Connect has just brought.
            proceed.Header = GetSessionHeader();
            proceed.Body = PacketOf([&](TPacker &packer) {
                // The protocol carries the password in the packet; the
                // packet log masks these parameters.
                packer.AddString("Parameter", FLogonPassword);
                packer.AddString("Parameter2", newPassword);
                packer.AddInteger("Step", 1);
                packer.AddBlob("CertSerial", Info.CertSerial);
                packer.AddString("CertSerialHex", AnsiToUnicode(Info.CertSerialHex));
                packer.AddString("Client_Version", Program.Version);
                packer.AddDateTime("Client_Version_Date", FileDateTime(Program.Path));
            });
            reply = Send(&TClientConnectionManager::ConnectContinue, proceed);
            QByteArray keyBlob;
            // The reply has two forms. A packet beginning with "<Parameters" holds the key in
            // Result and perhaps a message for the person; anything else is the key blob itself.
            if (MatchAtAnsi(reply.Body, "<Parameters", 0, true)) {
                TPacker packer(&reply.Body);
                keyBlob = packer.GetBlob("Result");
                const QString message = AnsiToUnicode(packer.GetBlob("message"));
                // The message is not shown when the person has entered a new password in this
                // logon.
                if (!message.isEmpty() && newPassword.isEmpty())
                    UiPort().MessageBox(message, Attention, MB_OK);
            } else {
                keyBlob = reply.Body;
            }

            StepSplash();
            // The session key is taken before anything else, so that the
            // session also ends as the server asks (encrypted) when the
            // logon goes no further, as after an update.
            if (kind == 0) {
                QString reason;
                if (!(FCrypto && FCertificates
                      && FCrypto->ImportSessionKey(Info, *FCertificates, keyBlob, &reason))) {
                    keyFailed(reason);
                    return;
                }
            }
            // Without a PIN there is no session to ask about, and the logon counts as complete
            // without the user's details.
            if (!Info.PIN.isEmpty()) {
                // Cleared first, so that the text read after a failure belongs to this call and
                // not to an earlier one.
                FSilentError.clear();
                if (!GetConnectionInformation()) {
                    // GetConnectionInformation gives false both for a started update and for a
                    // failure; the flag set by CheckNewVersion tells them apart.
                    if (UpdateStarted)
                        outcome = TLogonResult::UpdateStarted;
                    else
                        failure = FSilentError;
                    return;
                }
            }
            LoggedOn = true;
            if (!newPassword.isEmpty()) {
                // The change is a request within the session, so it comes after the logon.
                // SetUserPassword may send FLogonPassword as the old password, which is why the
                // new one replaces it only after success. A refused change makes the whole logon a
                // refused one.
                LoggedOn = SetUserPassword(0, Info.ConnectName, newPassword);
                if (LoggedOn)
                    FLogonPassword = newPassword;
            }
            outcome = LoggedOn ? TLogonResult::LoggedOn : TLogonResult::Refused;
            reachedEnd = true;
        },
        clauses);

    // The password is never kept beyond the logon.
    FLogonPassword.clear();
    // The Security clause has already dealt with this, perhaps by a nested Logon that succeeded.
    // Going on would overwrite its LoggedOn and FLogonResult with the refusal of this outer call.
    if (end == TEnd::Failed && securityError)
        return LoggedOn;
    if (end != TEnd::Done)
        outcome = TLogonResult::Refused;
    if (outcome != TLogonResult::LoggedOn && outcome != TLogonResult::Cancelled)
        WriteLog(QString::fromUtf8("Вход в систему"),
                 QString::fromUtf8("Вход пользователя \"%1\" не выполнен").arg(name)
                     + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
    // Every failed logon is reported; those that no box has told of yet here.
    if (!failure.isEmpty())
        TextBox(QString::fromUtf8("Вход в систему не выполнен: ") + failure, -1);
    // A logon that was cancelled or broke off keeps the earlier name, so the next one starts from
    // that.
    if (reachedEnd)
        FLogonName = name;
    FLogonResult = outcome;
    LoggedOn = outcome == TLogonResult::LoggedOn;
    return LoggedOn;
}

// Gives null when there is no certificate operator or nothing was found. Certificates that were
// there but could not serve are added to passedOver for the message in Logon.
TCertificateContext TClientStoreConnectionManager::FindUserCertificate(QStringList &passedOver)
{
    if (!FCertificates)
        return nullptr;
    // When the server has sent allowed serials no subject is passed; the list reaches the search
    // through Info.
    const QString subject = Info.AllowedSerials.isEmpty() ? Info.Certificate : QString();
    // The user's own store answers at once; the directory after it may keep
    // the logon waiting on its servers, and the person sees on which.
    std::future<TCertificateContext> search = std::async(std::launch::async, [&] {
        return FCertificates->FindCertificate(subject, FCertificates->KeyExchangeAlgId(), QByteArray(), Info,
                                              &passedOver);
    });
    // Asks with a wait of zero, so the waiting window can call it repeatedly without being held
    // up.
    const auto done = [&search] {
        return search.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // A search that ends within QuietWait shows nothing. A longer one puts the waiting window on
    // the main thread, while the search continues on its own.
    if (search.wait_for(QuietWait) != std::future_status::ready)
        RunOnMainThread([&] { WaitFor(FCertificates->DirectoryWaitText(), done); });
    // An exception of the search comes out here, in the thread of the logon, and reaches the
    // handlers of Call.
    return search.get();
}

// The answer is always true: a request that fails is only logged, since callers go on to a new
// logon or to destruction either way.
bool TClientStoreConnectionManager::Disconnect()
{
    // Nothing to end, and FLogonPassword is left alone: Logon relies on this for a password set
    // beforehand.
    if (Info.PIN.isEmpty())
        return true;
    try {
        if (GetTransport()) {
            TRemoteMessage request;
            request.Header = GetSessionHeader();
            // The body repeats the PIN already in the header; only the body may be encrypted
            // below.
            request.Body = UnicodeToAnsi(Info.PIN);
            // A body goes flagged as encrypted only when it is: a certificate
            // logon with encryption whose session key is not (or no longer)
            // there ends its session readable, which the server takes,
            // rather than with a body it cannot decrypt and refuses.
            if (FCrypto && (Info.ConnectType != 0 || IsEncryptionOn(Info)))
                CryptRemoteMessage(request, *FCrypto, Info);
            Send(&TClientConnectionManager::Disconnect, request);
        }
    } catch (...) {
        // Ending a session that is already gone is no failure, but it is noted.
        LogCaughtFailure(QStringLiteral("TClientStoreConnectionManager::Disconnect"));
    }
    FLogonPassword.clear();
    return true;
}

// False means either that an update was started, in which case the details are not asked for, or
// that the request failed.
bool TClientStoreConnectionManager::GetConnectionInformation()
{
    if (!VersionChecked()) {
        bool started = false;
        // Errors of the check stop here, because a logon must not fail merely since no version
        // information could be had.
        try {
            started = CheckNewVersion();
        } catch (...) {
            // The session goes on with the version it has.
            LogCaughtFailure(QStringLiteral("TClientStoreConnectionManager::CheckNewVersion"));
        }
        if (started)
            return false;
    }
    const TEnd end = Call(
        [this] {
            TRemoteMessage request;
            request.Header = GetSessionHeader();
            request.Body = VersionPacket();
            TRemoteMessage reply = Send(&TClientConnectionManager::GetConnectionInformation, request);
            TPacker packer(&reply.Body);
            // Only the value 1 grants the flag; every other number leaves it false.
            Info.SiteAdministrator = packer.GetInteger("SiteAdministrator") == 1;
            Info.SystemAdministrator = packer.GetInteger("SystemAdministrator") == 1;
            Info.SiteID = packer.GetDouble("SiteID");
            Info.BranchID = packer.GetDouble("BranchID");
            Info.UserID = packer.GetDouble("UserID");
            Info.SystemDelimiterID = packer.GetDouble("SystemDelimiterID");
        },
        {});
    // A Repeat answer counts as a failure too, as this request is not sent a second time here.
    return end == TEnd::Done;
}

// Fills table with the delimiters of that name. The request goes without a session header because
// Logon makes it before Connect, and its body is the bare name, not a packet.
bool TClientStoreConnectionManager::GetSystemDelimiter(const QString &name, TdxMemData &table)
{
    const TEnd end = Call(
        [&] {
            TRemoteMessage request;
            request.Body = UnicodeToAnsi(name);
            TRemoteMessage reply = Send(&TClientConnectionManager::GetSystemDelimiter, request);
            PacketToTable(&reply.Body, table, 0);
        },
        {});
    // The repeat runs on this same store and fills the same table; its answer is also false once
    // the bound on repeats is reached.
    if (end == TEnd::Repeat)
        return Repeat([&] { return GetSystemDelimiter(name, table); });
    return end == TEnd::Done;
}

// True only when the server has taken the new password. The clause always answers 1, so the change
// is never sent twice.
bool TClientStoreConnectionManager::SetUserPassword(double userId, const QString &name,
                                                    const QString &newPassword,
                                                    const std::optional<QString> &oldPassword)
{
    TClauses clauses;
    clauses.Security = [&](const SecurityException &error) {
        // For these two codes on the session's own name the error concerns the session itself and
        // may lead to a new logon. For another user, or another code, the person just sees the
        // error.
        if (name == Info.ConnectName && (error.Code == 102 || error.Code == 117))
            HandleSecurityError(error.Code, name == FLogonName, error.Message, LogonProc());
        else
            ComposedBox(error.Message, error.Code, 0, 100);
        return 1;
    };
    return Call(
               [&] {
                   TRemoteMessage request;
                   request.Header = GetSessionHeader();
                   request.Body = PacketOf([&](TPacker &packer) {
                       packer.AddDouble("User_ID", userId);
                       packer.AddString("Distinguished_Name", name);
                       packer.AddString("Password", newPassword);
                       // The old password is required only for the session's own user.
                       // FLogonPassword stands in for it during a logon; it is cleared when the
                       // logon ends, so a later caller has to pass oldPassword.
                       if (IsSessionUser(name))
                           packer.AddString("Old_Password", oldPassword.value_or(FLogonPassword));
                   });
                   // Comes after the header and body are complete, because it works on the
                   // finished message.
                   if (FCrypto)
                       CryptRemoteMessage(request, *FCrypto, Info);
                   Send(&TClientConnectionManager::SetUserPassword, request);
               },
               clauses)
           == TEnd::Done;
}

// Gives the server's reply as it came. An empty array may mean no alerts, a failure or no current
// store, and the caller cannot tell which.
QByteArray TClientStoreConnectionManager::GetAlerts()
{
    QByteArray alerts;
    TClauses clauses;
    // A lost or refused connection is handled like a security error with LostConnectionCode, which
    // can reconnect through FReconnect; the answer 0 then leads to the repeat below. Refusal is
    // also sought in the message text, for errors that carry it under another name. Other run-time
    // errors fail without a box.
    clauses.Internal = [this](const InternalException &error) {
        if (error.IceName == "Ice::ConnectionRefusedException"
            || error.IceName == "Ice::ConnectionLostException"
            || error.Message.contains(QLatin1String("Ice::ConnectionRefusedException")))
            return HandleSecurityError(LostConnectionCode, false, QString(), FReconnect);
        return 1;
    };
    const TEnd end = Call(
        [&] {
            TRemoteMessage request;
            request.Header = GetSessionHeader();
            alerts = Send(&TClientConnectionManager::GetAlerts, request).Body;
        },
        clauses);
    if (end == TEnd::Repeat) {
        // The reconnection has replaced this store: ask the current one.
        QByteArray again;
        // The nested GetAlerts may need a repeat itself; the shared depth bounds the chain. The
        // alerts leave through again, so the bool is not used.
        Repeat([&] {
            const auto current = CurrentInstance();
            if (current)
                again = current->GetAlerts();
            return current != nullptr;
        });
        return again;
    }
    return end == TEnd::Done ? alerts : QByteArray();
}

// Empty before the first Connect and while one is under way.
QByteArray TClientStoreConnectionManager::GetSessionHeader() const
{
    return UnicodeToAnsi(Info.PIN);
}

// Holds the store weakly, unlike LogonProc: whoever keeps this function does not keep a replaced
// store alive, and once the store is gone the header is empty.
TSessionHeaderProc TClientStoreConnectionManager::SessionHeaderProc()
{
    return [store = weak_from_this()](QByteArray &header) {
        const auto alive = store.lock();
        header = alive ? alive->GetSessionHeader() : QByteArray();
    };
}

void TClientStoreConnectionManager::SetServerTitle(const QString &serverOwnName)
{
    static const QString Marker = QString::fromUtf8("(Сервер - \"");
    Info.ServerTitle = AnsiToUnicode(ServerName);
    QString title = ApplicationTitle();
    // The old server part is cut off before the new one is added, so repeated calls replace it
    // instead of piling up. With the server "alpha" and the own name "Main", "Vorn " becomes "Vorn
    // (Сервер - "alpha - Main")"; a call with an empty name then gives "Vorn (Сервер - "alpha")".
    const qsizetype at = title.indexOf(Marker);
    if (at >= 0)
        title.truncate(at);
    QString server = Info.ServerTitle;
    if (!serverOwnName.isEmpty())
        server += " - " + serverOwnName;
    SetApplicationTitle(title + Marker + server + "\")");
}

// Prepares a logon without the dialog: Logon asks only when the password is empty. The password
// serves for one logon.
void TClientStoreConnectionManager::SetLogonData(const QString &name, const QString &password)
{
    FLogonName = name;
    FLogonPassword = password;
}

bool TClientStoreConnectionManager::AskLogonData(QString &name, QString &password, double &language,
                                                 QString &newPassword, bool relogon)
{
    // Stored before the dialog opens, since the dialog function receives this store and can read
    // it. With no dialog function the answer is false, which Logon takes as cancelled.
    Relogon = relogon;
    return AskLogonDataProc && AskLogonDataProc(*this, name, password, language, newPassword, relogon);
}

bool TClientStoreConnectionManager::VersionChecked()
{
    return VersionCheckDone;
}

void TClientStoreConnectionManager::SetVersionChecked(bool checked)
{
    VersionCheckDone = checked;
    NewVersionPlaced = false;
}

// Fetches a new program file by the road the settings name and starts the script that will put it
// in place. "1" asks the server, "0" looks in the network folder if one is set, and any other
// value does nothing.
void TClientStoreConnectionManager::InstallNewVersion()
{
    TSystemSettings *settings = SystemSettings();
    if (!settings)
        return;
    const QString automatic = settings->ReadValue("AutomaticGetNewVersion", false);
    // A path of blanks names no folder: there is nothing to look for.
    const QString networkPath = settings->ReadValue("NetworkUpdatePath", false).trimmed();
    // The first run only records "1" as the setting; the search begins with the next call.
    if (automatic.isEmpty()) {
        settings->SetValue("AutomaticGetNewVersion", "1");
        return;
    }
    if (NewVersionPlaced)
        return;
    // The script replaces the program file, so it is written only after a
    // verified new file was fetched in this very call.
    bool fetched = false;
    QString source;
    if (automatic == QLatin1String("1")) {
        fetched = GetNewVersion(Program.Path);
        source = QString::fromUtf8("с сервера");
    } else if (automatic == QLatin1String("0") && !networkPath.isEmpty()) {
        fetched = UpdateFromNetworkPath(Program.Path);
        source = QString::fromUtf8("из папки «%1»").arg(networkPath);
    }
    if (!fetched)
        return;
    // The program is replaced once it ends: the person hears it now, not
    // when another version starts.
    QString reason;
    // The fetch has left the new file at this path, derived from Program.Path in the same way
    // there and here.
    if (!InstallFetchedVersion(NewProgramFilePath(Program.Path), &reason)) {
        UiPort().MessageBox(QString::fromUtf8("Новая версия программы, полученная %1, не установлена: %2.")
                                .arg(source, reason),
                            Attention, MB_ICONERROR);
        return;
    }
    // Set only once the script is running, so a script that could not be started may be tried
    // again later.
    NewVersionPlaced = true;
    UiPort().MessageBox(QString::fromUtf8("Получена новая версия программы %1. Она будет установлена, когда "
                                          "программа будет закрыта, и программа запустится снова.")
                            .arg(source),
                        Attention, MB_ICONINFORMATION);
}

// True means the script was started, not that the program has been replaced. reason may be null;
// the cause is logged in either case.
bool TClientStoreConnectionManager::InstallFetchedVersion(const QString &newProgramPath, QString *reason)
{
    QString script;
    if (!WriteUpdateScript(Program, newProgramPath, &script)) {
        const QString text = QString::fromUtf8("сценарий обновления не записывается в папку «%1»")
                                 .arg(QFileInfo(Program.Path).absolutePath());
        WriteLog("Update", text);
        if (reason)
            *reason = text;
        return false;
    }
    WriteLog("Update", "Starting " + script);
    // A store without a start function fails here like a script that will not start.
    if (StartScriptProc && StartScriptProc(script))
        return true;
    const QString text = QString::fromUtf8("сценарий обновления «%1» не запускается").arg(script);
    WriteLog("Update", text);
    if (reason)
        *reason = text;
    return false;
}

// True only when a file with a verified signature has been written to the path for the new
// program. A server with nothing new gives false without a message.
bool TClientStoreConnectionManager::GetNewVersion(const QString &programPath)
{
    if (programPath.isEmpty())
        return false;
    const QString key = UpdatePublicKeyPath();
    if (key.isEmpty()) {
        // Nothing fetched can be checked, so nothing is fetched.
        WriteLog("Update", "No new version is fetched: no public key for updates is set", llWarning);
        return false;
    }
    QByteArray contents, signature;
    TDateTime date = 0;
    bool none = false;
    const TEnd end = Call(
        [&] {
            TRemoteMessage request;
            request.Body = PacketOf([&](TPacker &packer) {
                packer.AddDateTime("File_Date", FileDateTime(programPath));
                packer.AddString("File_Name", QFileInfo(programPath).fileName());
                // The running program's version is already known; for another file it is read from
                // that file.
                packer.AddString("File_Version",
                                 programPath == Program.Path ? Program.Version : GetFileVersion(programPath));
            });
            TRemoteMessage reply = Send(&TClientConnectionManager::GetNewVersion, request);
            // An empty reply means there is no newer version. The flag keeps it apart from a reply
            // whose file is empty, which is refused with a message.
            if (reply.Body.isEmpty()) {
                none = true;
                return;
            }
            TPacker packer(&reply.Body);
            contents = packer.GetBlob("File_Buffer");
            date = packer.GetDateTime("File_Date");
            signature = packer.GetBlob("File_Signature");
        },
        {});
    if (end == TEnd::Repeat)
        return Repeat([&] { return GetNewVersion(programPath); });
    if (end != TEnd::Done || none)
        return false;
    // A file the server sent that is not installed is told with what it
    // was and why, as the other roads tell theirs.
    const QString fileName = QFileInfo(programPath).fileName();
    // Always gives false, so that each check below can log, tell the person and leave in one
    // statement.
    const auto refuse = [&](const QString &reason) {
        WriteLog("Update refused", fileName + ": " + reason);
        UiPort().MessageBox(QString::fromUtf8("Новая версия программы «%1», присланная сервером «%2», не "
                                              "установлена: %3.")
                                .arg(fileName, AnsiToUnicode(ServerName), reason),
                            Attention, MB_ICONERROR);
        return false;
    };
    QString reason;
    if (contents.isEmpty())
        return refuse(QString::fromUtf8("файл пуст"));
    // The bytes checked here are the very ones written below; nothing reaches the program's folder
    // before the check has passed.
    if (!VerifyUpdateSignature(contents, signature, key, &reason))
        return refuse(reason);
    const QString newPath = NewProgramFilePath(programPath);
    QFile::remove(newPath);
    // The date passed on is one second later than the server's, a second being 1/86400 of a day:
    // 12:00:00 becomes 12:00:01.
    if (WriteNewProgramFile(newPath, contents, programPath, date + 1.0 / 86400, &reason))
        return true;
    return refuse(reason);
}

// Looks in the configured folder for a file with the program's own name. A file that is missing,
// or newer but unusable, is told in a box; one that is not newer only goes to the log.
bool TClientStoreConnectionManager::UpdateFromNetworkPath(const QString &programPath)
{
    TSystemSettings *settings = SystemSettings();
    const QString folder = settings ? settings->ReadValue("NetworkUpdatePath", false).trimmed() : QString();
    if (programPath.isEmpty())
        return false;
    const QString fileName = QFileInfo(programPath).fileName();
    const QString networkFile = QDir(folder).filePath(fileName);
    if (!QFileInfo::exists(networkFile)) {
        // Which folder was looked in, and for which file: the person who set
        // the path finds what to mend.
        const QString where =
            QFileInfo(folder).isDir()
                ? QString::fromUtf8("В папке «%1» (настройка «NetworkUpdatePath») нет файла «%2».")
                      .arg(folder, fileName)
                : QString::fromUtf8("Папка «%1» (настройка «NetworkUpdatePath») не найдена или недоступна: в "
                                    "ней ищется файл «%2».")
                      .arg(folder, fileName);
        WriteLog("Update", networkFile + ": no new version there");
        UiPort().MessageBox(
            QString::fromUtf8("Файл с новой версией по указанному пути не обнаружен!\n") + where,
            QString::fromUtf8("Неверно указан путь автоматического обновления"), MB_ICONERROR);
        return false;
    }
    // Read once: it decides whether the file is newer and is also the date given to the new
    // program file.
    const TDateTime networkDate = FileDateTime(networkFile);
    // Strictly newer is required. The installed copy is given the network file's date, so the same
    // file does not count as new again at the next start.
    if (!(RoundTo5(networkDate) > RoundTo5(FileDateTime(programPath)))) {
        WriteLog("Update", networkFile + ": not newer than the program");
        return false;
    }
    // A newer file was found: whatever becomes of it, the person is told
    // what and why, and so is the log at every level.
    const auto refuse = [&](const QString &reason) {
        WriteLog("Update refused", networkFile + ": " + reason);
        UiPort().MessageBox(
            QString::fromUtf8("Новая версия программы «%1» не установлена: %2.").arg(networkFile, reason),
            Attention, MB_ICONERROR);
        return false;
    };
    TWaitCursor cursor;
    WriteLog("Update", networkFile + ": a newer version");
    QFile file(networkFile);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QString::fromUtf8("файл не читается: %1").arg(file.errorString()));
    // Read whole into memory, so that the signature check and the writing below see the same bytes
    // even if the file in the folder changes meanwhile.
    const QByteArray contents = file.readAll();
    if (contents.isEmpty())
        return refuse(QString::fromUtf8("файл пуст"));
    bool readSignature = false;
    const QByteArray signature = ReadFile(networkFile + ".sig", &readSignature);
    const QString key = UpdatePublicKeyPath();
    QString reason;
    // A missing signature file gets its own message with the expected name, which tells more than
    // a failed check would.
    if (!key.isEmpty() && !readSignature)
        return refuse(QString::fromUtf8("рядом с ним нет файла подписи «%1.sig»").arg(networkFile));
    if (!VerifyUpdateSignature(contents, signature, key, &reason))
        return refuse(reason);
    if (!WriteNewProgramFile(NewProgramFilePath(programPath), contents, programPath, networkDate, &reason))
        return refuse(QString::fromUtf8("программу нельзя заменить в ее папке «%1»: %2")
                          .arg(QFileInfo(programPath).absolutePath(), reason));
    return true;
}

// Asks the server for its version, offers it and, if the person agrees, downloads and installs it.
// True only when the script for the new version was started; the caller must then not carry on
// with the session.
bool TClientStoreConnectionManager::CheckNewVersion()
{
    // Set before the request: a security error below can start a new Logon, which comes back
    // through GetConnectionInformation and would otherwise enter this check again. A check that
    // fails is therefore not repeated by later logons.
    SetVersionChecked(true);
    QString version, url, login, password, fileName;
    TClauses clauses;
    clauses.Security = [this](const SecurityException &error) {
        HandleSecurityError(error.Code, false, QString(), LogonProc());
        return 1;
    };
    const TEnd end = Call(
        [&] {
            TRemoteMessage request;
            request.Header = GetSessionHeader();
            request.Body = VersionPacket();
            TRemoteMessage reply = Send(&TClientConnectionManager::GetVersionInformation, request);
            TPacker packer(&reply.Body);
            version = packer.GetString("Version");
            fileName = packer.GetString("FileName");
            url = packer.GetString("Url");
            login = packer.GetString("login");
            password = packer.GetString("pass");
        },
        clauses);
    // An equal or older version on the server ends the check without a question.
    if (end != TEnd::Done || CompareVersions(Program.Version, version) >= 0)
        return false;
    if (UiPort().MessageBox(QString::fromUtf8("Доступно обновление версии ") + version
                                + QString::fromUtf8(" \nХотите установить обновление?"),
                            Attention, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return false;
    // Kept in fields because InstallDownloadedVersion needs the address and the logon data again
    // to fetch the signature.
    UpdateUrl = url;
    UpdateLogin = login;
    UpdatePassword = password;
    const QString baseName = BaseFileName(fileName);
    if (baseName.isEmpty()) {
        WriteLog("Update refused", "the server names no file for the new version");
        return false;
    }
    UpdateFile = QDir(PrivateTempFolder()).filePath(baseName);
    // Stands as the result when there is no download function; an exception sets it again.
    DownloadResult = IDCANCEL;
    try {
        if (DownloadProc)
            DownloadResult = DownloadProc(UpdateUrl, UpdateLogin, UpdateFile, UpdatePassword, nullptr);
    } catch (...) {
        LogCaughtFailure(QStringLiteral("TClientStoreConnectionManager::CheckNewVersion: download"));
        DownloadResult = IDCANCEL;
    }
    const bool installed = DownloadResult == IDOK && InstallDownloadedVersion();
    // Cleared only after the installation, whose signature download still uses it, and on success
    // and failure alike.
    UpdatePassword.clear();
    if (installed) {
        // Logon reads this to report a started update and not a failed logon.
        UpdateStarted = true;
        // The program ends at once for the new version: the person is told
        // before its window goes, not left to guess.
        WriteLog("Update", "Version " + version + " installed; the program ends and starts again");
        UiPort().MessageBox(
            QString::fromUtf8("Обновление до версии %1 загружено и проверено. Программа будет "
                              "закрыта, и запустится новая версия.")
                .arg(version),
            Attention, MB_ICONINFORMATION);
    }
    return installed;
}

// Called only after DownloadProc has answered IDOK, so that function is known to be set. Fetches
// the signature, checks the file against it, writes the new program and starts the script; each
// failure has its own box.
bool TClientStoreConnectionManager::InstallDownloadedVersion()
{
    // Without a key the downloaded file stays where it is, and the person is told its path.
    const QString key = UpdatePublicKeyPath();
    if (key.isEmpty()) {
        UiPort().MessageBox(
            QString::fromUtf8("Обновление загружено в файл %1, но не установлено: не задан ключ проверки "
                              "подписи обновлений.")
                .arg(UpdateFile),
            Attention, MB_ICONINFORMATION);
        return false;
    }
    // The signature lies beside the file, at its address followed by ".sig".
    // Its failed download is told once, below, as the update's missing
    // signature, not as a lost connection.
    const QString signatureFile = UpdateFile + ".sig";
    const QString signatureUrl = UpdateUrl + ".sig";
    int signatureResult = IDCANCEL;
    QString downloadError;
    try {
        signatureResult =
            DownloadProc(signatureUrl, UpdateLogin, signatureFile, UpdatePassword, &downloadError);
    } catch (...) {
        // Without a signature the update is refused below.
        LogCaughtFailure(QStringLiteral("TClientStoreConnectionManager::InstallDownloadedVersion"));
    }
    bool readFile = false, readSignature = false;
    // From here the contents in memory are used, so what is written is what was checked. A
    // signature file is read only when its download succeeded, never one left from before.
    const QByteArray contents = ReadFile(UpdateFile, &readFile);
    const QByteArray signature =
        signatureResult == IDOK ? ReadFile(signatureFile, &readSignature) : QByteArray();
    QString reason;
    if (signatureResult != IDOK)
        reason = QString::fromUtf8("подпись не загружена с адреса «%1»").arg(MaskedAddress(signatureUrl))
                 + (downloadError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(downloadError));
    else if (!readFile || contents.isEmpty())
        reason = QString::fromUtf8("загруженный файл «%1» не читается или пуст").arg(UpdateFile);
    // A reason found earlier skips the check, so its text is not replaced; otherwise the check
    // fills in the reason itself.
    if (!reason.isEmpty() || !VerifyUpdateSignature(contents, signature, key, &reason)) {
        WriteLog("Update refused", UpdateFile + ": " + reason);
        // Both files go, so that a refused update does not stay on disk to be started by hand.
        QFile::remove(UpdateFile);
        QFile::remove(signatureFile);
        UiPort().MessageBox(
            QString::fromUtf8("Обновление «%1», загруженное с адреса «%2», не установлено, его "
                              "подпись не подтверждена: %3.")
                .arg(QFileInfo(UpdateFile).fileName(), MaskedAddress(UpdateUrl), reason),
            Attention, MB_ICONERROR);
        return false;
    }
    QFile::remove(signatureFile);
    const QString newPath = NewProgramFilePath(Program.Path);
    // The new program takes the downloaded file's date, so that file must still exist here; it is
    // removed only after the script has started.
    const bool written =
        WriteNewProgramFile(newPath, contents, Program.Path, FileDateTime(UpdateFile), &reason);
    if (!written)
        WriteLog("Update", "The new version cannot be written: " + reason);
    if (written && InstallFetchedVersion(newPath)) {
        QFile::remove(UpdateFile);
        return true;
    }
    // The person asked for the update and waits for it: say where it is.
    UiPort().MessageBox(
        QString::fromUtf8("Обновление загружено в файл %1, но не установлено: программу нельзя "
                          "заменить в её папке.")
            .arg(UpdateFile),
        Attention, MB_ICONERROR);
    return false;
}

// The IPv4 addresses of this computer's own host name, joined by commas, as Connect sends them.
// The lookup blocks the caller until it ends; if it fails there are no addresses and the result is
// an empty string.
QString GetHostAddresses()
{
    const QHostInfo host = QHostInfo::fromName(QHostInfo::localHostName());
    QStringList addresses;
    for (const QHostAddress &address : host.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses << address.toString();
    return addresses.join(',');
}

} // namespace vorn
