/*
 * Loads a cryptographic provider library, opens the user's key container in it and encrypts or
 * decrypts message bodies with the session key. LoadCSP fills one process-wide table of entry
 * points. CheckKeyContainer opens the container to compare its key with the certificate and closes
 * it again; ImportSessionKey opens it and leaves the context and the imported key in the session
 * record, where Crypt picks them up. Failures are logged, and many also give the caller a reason
 * to show. Provider error codes come through errno, so it is cleared before the calls whose code
 * is reported and read right after them.
 */
#include "CryptoOperator.h"

#include "CertificateOperator.h"
#include "CodePage.h"
#include "DataFolder.h"
#include "Log.h"
#include "SystemSettings.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include <dlfcn.h>

#include <openssl/x509.h>

namespace vorn {
namespace {

// The provider library and its entry points, one set for the process.
struct TProviderLibrary {
    // Held while the library is loaded, unloaded or asked about through IsCSPLoaded.
    std::mutex Lock;
    // Null while no library is loaded. A load that lacks an entry point is undone, so after
    // LoadCSP succeeds a set handle means that the pointers below are set too.
    void *Handle = nullptr;
    PFN_CPAcquireContext CPAcquireContext = nullptr;
    PFN_CPReleaseContext CPReleaseContext = nullptr;
    PFN_CPSetProvParam CPSetProvParam = nullptr;
    PFN_CPGetProvParam CPGetProvParam = nullptr;
    PFN_CPSetKeyParam CPSetKeyParam = nullptr;
    PFN_CPGetKeyParam CPGetKeyParam = nullptr;
    PFN_CPDestroyKey CPDestroyKey = nullptr;
    PFN_CPExportKey CPExportKey = nullptr;
    PFN_CPGenKey CPGenKey = nullptr;
    PFN_CPGetUserKey CPGetUserKey = nullptr;
    // Resolved from the same export name as CPGetUserKey, so both hold the same address.
    PFN_CPGetUserKey CPGetUserKeyAgain = nullptr;
    PFN_CPDeriveKey CPDeriveKey = nullptr;
    PFN_CPImportKey CPImportKey = nullptr;
    PFN_CPDecrypt CPDecrypt = nullptr;
    PFN_CPEncrypt CPEncrypt = nullptr;
    PFN_CPCreateHash CPCreateHash = nullptr;
    PFN_CPDestroyHash CPDestroyHash = nullptr;
    PFN_CPGetHashParam CPGetHashParam = nullptr;
    PFN_CPHashData CPHashData = nullptr;
    PFN_CPSignHash CPSignHash = nullptr;
    PFN_CPVerifySignature CPVerifySignature = nullptr;

    // Every entry point of the provider interface, in the order they are
    // resolved; a provider must export them all, called or not.
    template <class Visit> void EntryPoints(Visit &&visit)
    {
        // The visitor receives the slot by reference and with its own function type, so one
        // generic lambda can fill or clear the table. A new entry point needs a line here as well
        // as a field; otherwise it stays null after loading.
        visit("CPAcquireContext", CPAcquireContext);
        visit("CPReleaseContext", CPReleaseContext);
        visit("CPSetProvParam", CPSetProvParam);
        visit("CPGetProvParam", CPGetProvParam);
        visit("CPSetKeyParam", CPSetKeyParam);
        visit("CPGetKeyParam", CPGetKeyParam);
        visit("CPDestroyKey", CPDestroyKey);
        visit("CPExportKey", CPExportKey);
        visit("CPGenKey", CPGenKey);
        visit("CPGetUserKey", CPGetUserKey);
        visit("CPGetUserKey", CPGetUserKeyAgain);
        visit("CPDeriveKey", CPDeriveKey);
        visit("CPImportKey", CPImportKey);
        visit("CPDecrypt", CPDecrypt);
        visit("CPEncrypt", CPEncrypt);
        visit("CPCreateHash", CPCreateHash);
        visit("CPDestroyHash", CPDestroyHash);
        visit("CPGetHashParam", CPGetHashParam);
        visit("CPHashData", CPHashData);
        visit("CPSignHash", CPSignHash);
        visit("CPVerifySignature", CPVerifySignature);
    }

    // Callers hold Lock.
    void Unload()
    {
        if (Handle)
            dlclose(Handle);
        Handle = nullptr;
        // After dlclose the old addresses may point to unmapped code; null lets the checks
        // elsewhere notice that the library is gone.
        EntryPoints([](const char *, auto &slot) { slot = nullptr; });
    }
};

TProviderLibrary &Provider()
{
    // Created on first use, with initialization that C++ makes thread-safe, and shared by the
    // operators of the process.
    static TProviderLibrary library;
    return library;
}

const QString LogSource = QStringLiteral("sl");
// These two identifiers decide in LoadCSP where the library comes from: the first takes the
// configured path, the second the name in SearchedLibrary.
constexpr char ModernAlgId[] = "1.3.6.1.4.1.6801.1.8.8";
constexpr char OlderAlgId[] = "1.3.6.1.4.1.6801.1.4.4";

QString Stamp()
{
    return QDateTime::currentDateTime().toString("dd.MM.yy hh:mm:ss");
}

// The provider leaves its error code in errno, as a Windows provider leaves
// it for GetLastError.
QString LastError()
{
    // The cast keeps codes with the top bit set positive: 0x80090016 is printed as 2148073494, not
    // as -2146893802.
    return QString::number(static_cast<quint32>(errno));
}

QString Hex(std::uint32_t code)
{
    // Upper case is applied to the digits alone, so the prefix keeps its small x: 26 gives "0x1A".
    return QStringLiteral("0x") + QString::number(code, 16).toUpper();
}

// Returns false so that a caller can store the text and fail in one statement. Reason may be null
// when the caller wants no text.
bool Fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// The key bits of a SubjectPublicKeyInfo, without its algorithm: a provider
// may name the algorithm otherwise than the certificate does.
QByteArray KeyBits(const X509_PUBKEY *key)
{
    const unsigned char *bits = nullptr;
    int size = 0;
    // A null key, such as the result of a failed parse, gives an empty array, which the caller
    // takes as "not known".
    if (!key || !X509_PUBKEY_get0_param(nullptr, &bits, &size, nullptr, key))
        return {};
    // The bits still belong to the key, so they are copied before the caller frees it.
    return QByteArray(reinterpret_cast<const char *>(bits), size);
}

// Clears the thread's in-crypto-call mark on every path out of a call.
struct TCryptoCallScope {
    TCryptoCallScope() { SetInCryptoCall(true); }
    ~TCryptoCallScope() { SetInCryptoCall(false); }
};

} // namespace

QString LogonKey(const QString &logonName)
{
    // Makes different spellings of a logon name lead to one container: " Admin " gives "admin".
    return logonName.trimmed().toLower();
}

TCryptoOperator::TCryptoOperator()
{
    // The setting may be missing or empty; FProfile then stays empty and AcquireContext derives it
    // from the logon name.
    if (TSystemSettings *settings = SystemSettings())
        FProfile = UnicodeToAnsi(settings->ReadValue("TUMAR_PROFILE", false));
}

// The context is released before the library is unloaded, because the releasing function lives in
// that library. Unloading clears the table for the whole process, so another operator would have
// to call LoadCSP again.
TCryptoOperator::~TCryptoOperator()
{
    TProviderLibrary &provider = Provider();
    std::lock_guard guard(provider.Lock);
    if (!provider.Handle)
        return;
    if (FProviderContext)
        provider.CPReleaseContext(FProviderContext, 0);
    FProviderContext = 0;
    provider.Unload();
}

bool TCryptoOperator::IsCSPLoaded()
{
    TProviderLibrary &provider = Provider();
    std::lock_guard guard(provider.Lock);
    return provider.Handle != nullptr;
}

bool TCryptoOperator::LoadCSP(const QByteArray &keyExchangeAlgId, QString *reason)
{
    const QString path =
        TSystemSettings(TRegistryRoot::LocalMachine, CryptoProviderKeyPath).ReadValue("Image Path", false);
    TProviderLibrary &provider = Provider();
    std::lock_guard guard(provider.Lock);
    // The algorithm is not compared with that of the earlier load: whichever library came first
    // serves until it is unloaded.
    if (provider.Handle)
        return true;

    void *handle = nullptr;
    QString library;
    // RTLD_NOW binds the library's symbols during loading, so an unresolved one fails here instead
    // of in the middle of a call. RTLD_LOCAL keeps its symbols from being used to resolve those of
    // libraries loaded later.
    if (keyExchangeAlgId == ModernAlgId) {
        WriteLog(LogSource, " Загружается CPTumar.dll 4 " + path, llDebug);
        library = path;
        // An empty name would hand back the program itself.
        if (!path.isEmpty())
            handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    } else if (keyExchangeAlgId == OlderAlgId) {
        WriteLog(LogSource, " Загружается CPTumar.dll 3", llDebug);
        library = QString::fromLatin1(SearchedLibrary);
        handle = dlopen(SearchedLibrary, RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        // Must be read before another dl call, and just once, since reading clears it. It can be
        // null when neither branch got as far as dlopen.
        const char *error = dlerror();
        const QString why = error ? QString::fromLocal8Bit(error) : QString();
        WriteLog(LogSource, " CPTumar.dll не загрузилась", llError);
        if (!why.isEmpty())
            WriteLog(LogSource, why, llDebug);
        // An empty name has two causes. With the first algorithm the path setting is empty; the
        // next test takes what remains, an algorithm that matched neither branch. With a name
        // present, dlopen itself failed and its text is passed on.
        if (library.isEmpty() && keyExchangeAlgId == ModernAlgId)
            return Fail(reason,
                        QString::fromUtf8("не задана библиотека криптопровайдера: значение «Image Path» "
                                          "раздела [%1] в файле «%2»")
                            .arg(QString::fromLatin1(CryptoProviderKeyPath), SystemSettingsPath()));
        if (library.isEmpty())
            return Fail(reason,
                        QString::fromUtf8("алгоритм обмена ключами «%1» (настройка «KEY_EXCHAGE_ALGID») "
                                          "не поддерживается")
                            .arg(QString::fromLatin1(keyExchangeAlgId)));
        return Fail(
            reason,
            QString::fromUtf8("библиотека криптопровайдера «%1» не загружается: %2").arg(library, why));
    }

    QString missing;
    provider.EntryPoints([&](const char *name, auto &slot) {
        // The first missing name ends the search; later slots stay null, and the message names
        // that one function.
        if (!missing.isEmpty())
            return;
        // dlsym returns an untyped pointer; the cast takes the function type from the slot being
        // filled, so the table's declarations decide the signatures.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot) {
            WriteLog(LogSource, Stamp() + "в CPTumar.dll не загрузилась функция " + name, llError);
            missing = QString::fromLatin1(name);
        }
    });
    // Stored before the result is judged, because Unload closes the library through this field.
    provider.Handle = handle;
    if (missing.isEmpty())
        return true;
    provider.Unload();
    return Fail(reason,
                QString::fromUtf8("в библиотеке криптопровайдера «%1» нет функции %2").arg(library, missing));
}

void TCryptoOperator::ReleaseContext(TConnectionInformation &session)
{
    TProviderLibrary &provider = Provider();
    // Without a context or a loaded library nothing is done and the session's fields stay as they
    // are, so a second call is harmless.
    if (!session.ProviderContext || !provider.Handle || !provider.CPReleaseContext)
        return;
    // A C entry point raises nothing; what it answers changes nothing here.
    provider.CPReleaseContext(session.ProviderContext, 0);
    // A context released here is not released again at the end of the run.
    if (FProviderContext == session.ProviderContext)
        FProviderContext = 0;
    // The session key was imported into this context, so its handle is dropped along with it. With
    // the context at 0, IsEncryptionOn answers false for the session.
    session.ProviderContext = 0;
    session.SessionKey = 0;
}

// Releases the context this operator remembers when the session record no longer holds it. With
// the library gone the handle is merely forgotten.
void TCryptoOperator::ReleaseOwnContext()
{
    TProviderLibrary &provider = Provider();
    if (FProviderContext && provider.Handle && provider.CPReleaseContext)
        provider.CPReleaseContext(FProviderContext, 0);
    FProviderContext = 0;
}

bool TCryptoOperator::AcquireContext(TConnectionInformation &session, QString *reason)
{
    // Fails without a reason text, as does the missing library below; a reason is given when the
    // provider itself refuses.
    if (session.ConnectType != 0)
        return false;
    if (session.ProviderContext)
        ReleaseContext(session);
    if (FProfile.isEmpty())
        FProfile = "profile://" + UnicodeToAnsi(LogonKey(session.ConnectName));
    TProviderLibrary &provider = Provider();
    if (!provider.Handle)
        return false;
    const QString tag = SessionLogTag(session);
    const QString container = AnsiToUnicode(FProfile);
    std::uint32_t code = 0;
    try {
        errno = 0;
        if (!provider.CPAcquireContext(&session.ProviderContext, FProfile.constData(), 0, nullptr)) {
            // Saved at once, because logging and the later search for the file may change errno.
            code = static_cast<std::uint32_t>(errno);
            session.ProviderContext = 0;
            WriteLog(LogSource,
                     Stamp() + " ошибка " + QString::number(code) + " CPAcquireContext контейнера "
                         + container,
                     llError, tag);
        }
    } catch (...) {
        session.ProviderContext = 0;
        WriteLog(LogSource, Stamp() + " Неопознанная ошибка  CPAcquireContext контейнера " + container,
                 llError, tag);
    }
    // Success is judged by the handle, which both failure paths set to 0. After an exception code
    // is still 0, so the general message below is given.
    if (session.ProviderContext)
        return true;
    // The one failure for which the expected file is looked up, so that the user learns where the
    // container should have been.
    if (code == NTE_BAD_KEYSET)
        return Fail(reason, QString::fromUtf8("контейнер ключей «%1»%2 не найден")
                                .arg(container, FileWords(LookedForFile())));
    return Fail(
        reason,
        QString::fromUtf8("контейнер ключей «%1» не открывается (код ошибки %2)").arg(container, Hex(code)));
}

QString TCryptoOperator::ContainerFile(HCRYPTPROV context)
{
    TProviderLibrary &provider = Provider();
    if (!context || !provider.CPGetProvParam)
        return {};
    std::uint32_t size = 0;
    // The first call, without a buffer, asks for the size. Zero or more than 4096 bytes is taken
    // as no usable answer, before memory is set aside for it.
    if (!provider.CPGetProvParam(context, PP_UNIQUE_CONTAINER, nullptr, &size, 0) || size == 0 || size > 4096)
        return {};
    QByteArray name(static_cast<qsizetype>(size), '\0');
    if (!provider.CPGetProvParam(context, PP_UNIQUE_CONTAINER, reinterpret_cast<std::uint8_t *>(name.data()),
                                 &size, 0))
        return {};
    // The name ends at the first zero byte, and bytes after it are dropped: the five bytes "/a/b"
    // plus a zero give "/a/b".
    return QFile::decodeName(name.left(name.indexOf('\0')));
}

QString TCryptoOperator::LookedForFile() const
{
    // A context that opens no container, named for the one looked for: a
    // provider that keeps the name says where it would have been.
    TProviderLibrary &provider = Provider();
    // Kept local and released below, so the session and FProviderContext do not learn of this
    // context.
    HCRYPTPROV context = 0;
    if (!provider.CPAcquireContext
        || !provider.CPAcquireContext(&context, FProfile.constData(), CRYPT_VERIFYCONTEXT, nullptr))
        return {};
    const QString file = ContainerFile(context);
    provider.CPReleaseContext(context, 0);
    return file;
}

QString TCryptoOperator::FileWords(const QString &file)
{
    // The words bring their own leading space, so they can be put straight after the container's
    // name and vanish when no file is known.
    return file.isEmpty() ? QString() : QString::fromUtf8(" (файл «%1»)").arg(file);
}

// On success the session holds an open context and userKey belongs to it, so the caller must
// finish with userKey before calling ReleaseContext. When the key cannot be read, the context is
// released here.
bool TCryptoOperator::OpenUserKey(TConnectionInformation &session, HCRYPTKEY &userKey, QString *reason)
{
    // After a reconnection the session record is a new one: the context of
    // the old session is released before the new one is acquired.
    if (FProviderContext != session.ProviderContext)
        ReleaseOwnContext();
    // When the session still holds the remembered context, AcquireContext releases it before
    // opening a new one, so it is not released twice.
    if (!AcquireContext(session, reason))
        return false;
    // Remembered so that the destructor, or the next OpenUserKey with another session record, can
    // release it.
    FProviderContext = session.ProviderContext;

    TProviderLibrary &provider = Provider();
    errno = 0;
    if (provider.CPGetUserKey(session.ProviderContext, AT_KEYEXCHANGE, &userKey))
        return true;
    const auto code = static_cast<std::uint32_t>(errno);
    WriteLog(LogSource, Stamp() + " ошибка CPGetUserKey " + QString::number(code), llError,
             SessionLogTag(session));
    const QString container = AnsiToUnicode(FProfile);
    // Asked before the release, since the provider needs the open context to name the file.
    const QString where = FileWords(ContainerFile(session.ProviderContext));
    ReleaseContext(session);
    if (code == NTE_PERM)
        return Fail(reason,
                    QString::fromUtf8("контейнер ключей «%1»%2 открыт не только его владельцу: ключ, "
                                      "который могли прочитать другие пользователи, не используется. "
                                      "Оставьте доступ к файлу контейнера одному владельцу (chmod 600) "
                                      "или выпустите новый ключ")
                        .arg(container, where));
    if (code == NTE_NO_KEY)
        return Fail(reason, QString::fromUtf8("в контейнере ключей «%1»%2 нет ключа обмена, или контейнер "
                                              "поврежден")
                                .arg(container, where));
    return Fail(reason, QString::fromUtf8("ключ контейнера «%1»%2 не читается (код ошибки %3)")
                            .arg(container, where, Hex(code)));
}

bool TCryptoOperator::CheckKeyContainer(TConnectionInformation &session,
                                        const TCertificateOperator &certificates, const X509 *certificate,
                                        QString *reason)
{
    // Other kinds of logon use no container, so there is nothing to check and the answer is yes.
    if (session.ConnectType != 0)
        return true;
    if (!LoadCSP(certificates.KeyExchangeAlgId(), reason))
        return false;
    HCRYPTKEY userKey = 0;
    if (!OpenUserKey(session, userKey, reason))
        return false;
    // The public half of the container's key must be the certificate's;
    // a provider that does not export it leaves the question to the import.
    TProviderLibrary &provider = Provider();
    std::uint32_t size = 0;
    QByteArray exported;
    // Again a size query first, with an upper bound. If either export call fails, exported ends up
    // empty and the comparison is skipped.
    if (provider.CPExportKey(session.ProviderContext, userKey, 0, PUBLICKEYBLOB, 0, nullptr, &size)
        && size > 0 && size < 65536) {
        exported.resize(static_cast<qsizetype>(size));
        if (!provider.CPExportKey(session.ProviderContext, userKey, 0, PUBLICKEYBLOB, 0,
                                  reinterpret_cast<std::uint8_t *>(exported.data()), &size))
            exported.clear();
    }
    QByteArray containerBits;
    if (!exported.isEmpty()) {
        const auto *at = reinterpret_cast<const unsigned char *>(exported.constData());
        // The blob is parsed as a DER SubjectPublicKeyInfo. The parser moves the pointer it is
        // given, hence the separate variable. A blob in another form gives null, which KeyBits and
        // X509_PUBKEY_free both accept.
        X509_PUBKEY *parsed = d2i_X509_PUBKEY(nullptr, &at, static_cast<long>(exported.size()));
        containerBits = KeyBits(parsed);
        X509_PUBKEY_free(parsed);
    }
    const QString container = AnsiToUnicode(FProfile);
    const QString file = ContainerFile(session.ProviderContext);
    // The container is closed whatever the comparison says; ImportSessionKey opens it anew. The
    // file name had to be fetched before this.
    ReleaseContext(session);
    if (containerBits.isEmpty() || containerBits == KeyBits(X509_get_X509_PUBKEY(certificate)))
        return true;
    WriteLog(LogSource, Stamp() + " ключ контейнера " + container + " не подходит к сертификату", llError,
             SessionLogTag(session));
    return Fail(reason,
                QString::fromUtf8("в контейнере ключей «%1»%2 ключ другого сертификата: к сертификату «%3» "
                                  "(серийный номер %4) он не подходит")
                    .arg(container, FileWords(file), CertificateSubject(certificate),
                         QString::fromLatin1(BytesToHexReversed(CertificateSerial(certificate)))));
}

bool TCryptoOperator::ImportSessionKey(TConnectionInformation &session,
                                       const TCertificateOperator &certificates, const QByteArray &keyBlob,
                                       QString *reason)
{
    if (session.ConnectType != 0)
        return false;
    if (!LoadCSP(certificates.KeyExchangeAlgId(), reason))
        return false;
    // The subject narrows the search just when the server sent no list of allowed serials.
    const QString subject = session.AllowedSerials.isEmpty() ? session.Certificate : QString();
    QStringList passedOver;
    TCertificateContext certificate = certificates.FindCertificate(
        subject, certificates.KeyExchangeAlgId(), SessionCertificateSerial(session), session, &passedOver);
    // The certificate is needed here merely to exist; the key that unwraps the session key comes
    // from the container. The words collected in passedOver are appended to the reason.
    if (!certificate)
        return Fail(reason, QString::fromUtf8("сертификат пользователя %1 (серийный номер %2) не найден")
                                    .arg(session.ConnectName, QString::fromLatin1(session.CertSerialHex))
                                + (passedOver.isEmpty() ? QString() : ": " + passedOver.join("; ")));
    HCRYPTKEY userKey = 0;
    if (!OpenUserKey(session, userKey, reason))
        return false;

    TProviderLibrary &provider = Provider();
    const QString tag = SessionLogTag(session);
    // Preset for a blob too long for the provider's 32-bit length. The import is then skipped and
    // errno has nothing to say, so it is read below just for blobs that were passed on.
    std::uint32_t code = NTE_BAD_LEN;
    errno = 0;
    if (keyBlob.size() <= std::numeric_limits<std::uint32_t>::max()
        && provider.CPImportKey(session.ProviderContext,
                                reinterpret_cast<const std::uint8_t *>(keyBlob.constData()),
                                static_cast<std::uint32_t>(keyBlob.size()), userKey, 0, &session.SessionKey))
        return true;
    if (keyBlob.size() <= std::numeric_limits<std::uint32_t>::max())
        code = static_cast<std::uint32_t>(errno);
    // A failed import may have written to the handle, so it is cleared before the context is given
    // up.
    session.SessionKey = 0;
    WriteLog(LogSource,
             Stamp() + " ошибка " + QString::number(code) + " CPImportKey открытого ключа пользователя "
                 + session.ConnectName,
             llError, tag);
    const QString container = AnsiToUnicode(FProfile);
    ReleaseContext(session);
    return Fail(reason,
                QString::fromUtf8("сеансовый ключ, присланный сервером, не расшифровывается ключом "
                                  "контейнера «%1» (код ошибки %2): сервер зашифровал его для другого "
                                  "ключа, или он поврежден")
                    .arg(container, Hex(code)));
}

bool TCryptoOperator::Encrypt(const QByteArray &input, QByteArray &output, bool wait,
                              TConnectionInformation &session)
{
    return Crypt(true, input, output, wait, session);
}

bool TCryptoOperator::Decrypt(const QByteArray &input, QByteArray &output, bool wait,
                              TConnectionInformation &session)
{
    return Crypt(false, input, output, wait, session);
}

// Shared body of Encrypt and Decrypt. Output is written when the call succeeds and left alone when
// it fails. With wait set, the call first takes the session's Busy flag; without it, the flag is
// neither tested nor set.
bool TCryptoOperator::Crypt(bool encrypt, const QByteArray &input, QByteArray &output, bool wait,
                            TConnectionInformation &session)
{
    // A password logon, a certificate logon without encryption, or a session without a provider
    // context gets its input back unchanged, and this counts as success.
    if (!IsEncryptionOn(session)) {
        output = input;
        return true;
    }
    TProviderLibrary &provider = Provider();
    const QString name =
        encrypt ? QStringLiteral("TCryptoOperator::Encrypt") : QStringLiteral("TCryptoOperator::Decrypt");
    const QString call = encrypt ? QStringLiteral("CPEncrypt") : QStringLiteral("CPDecrypt");
    const QString tag = SessionLogTag(session);
    // The provider takes 32-bit lengths, so a longer body is refused before the narrowing casts
    // below.
    if (!provider.Handle || input.size() > std::numeric_limits<std::uint32_t>::max()) {
        const std::uint32_t code = provider.Handle ? NTE_BAD_LEN : NTE_FAIL;
        WriteLog(LogSource,
                 Stamp() + " ошибка " + QString::number(code) + ' ' + call + " для пользователя "
                     + session.ConnectName,
                 llError, tag);
        return false;
    }
    // The body is transformed in place in one final block; the provider may
    // not lengthen it. The room after the body starts zeroed.
    QByteArray buffer(input.size() + 1024, Qt::Uninitialized);
    std::memset(buffer.data() + input.size(), 0, 1024);
    LogTimerStart(name + " TCriticalSection* cs");
    bool tookBusy = false;
    // FLock covers just the test and the setting of Busy, not the provider call, so work for one
    // session does not hold up another. A call that finds the flag set lets go of the lock, sleeps
    // 10 ms and tries again, with no limit on the wait.
    while (wait && !tookBusy) {
        LogTimerStart(name + " cs->Acquire");
        {
            std::lock_guard guard(FLock);
            if (!session.Busy)
                session.Busy = tookBusy = true;
        }
        // The timer's suffix tells a successful attempt, 1, from one that found the session busy,
        // 2.
        LogTimerStop(name + (tookBusy ? " cs->Acquire 1" : " cs->Acquire 2"));
        if (!tookBusy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::memcpy(buffer.data(), input.constData(), input.size());
    const auto inputSize = static_cast<std::uint32_t>(input.size());
    // Goes in as the length of the body and comes back as the length of the result.
    std::uint32_t size = inputSize;
    auto *data = reinterpret_cast<std::uint8_t *>(buffer.data());

    LogTimerStart(name + ' ' + call);
    bool ok = false;
    QString code;
    {
        TCryptoCallScope inCall;
        errno = 0;
        // The arguments after the key mean no hash, final block, no flags. CPEncrypt is told that
        // the buffer is inputSize long, not 1024 bytes more, so a result that grows has no room.
        // CPDecrypt takes no such length.
        ok = encrypt ? provider.CPEncrypt(session.ProviderContext, session.SessionKey, 0, 1, 0, data, &size,
                                          inputSize)
                     : provider.CPDecrypt(session.ProviderContext, session.SessionKey, 0, 1, 0, data, &size);
        // Read before the scope ends and before the timers and the log run, since any of these may
        // change errno.
        code = LastError();
    }
    // A provider that claims more than it was given is not believed.
    if (ok && size > inputSize) {
        // Without this check a wrong size could make zeroed spare bytes part of the output. For a
        // 100-byte body the buffer has 1124 bytes; a reported 100 is accepted, 101 is an error.
        ok = false;
        code = QString::number(NTE_BAD_LEN);
    }
    if (ok) {
        // Cut in place: the body is not copied once more.
        buffer.truncate(size);
        output = std::move(buffer);
        LogTimerStop(name + ' ' + call);
    } else {
        WriteLog(LogSource,
                 Stamp() + " ошибка " + code + ' ' + call + " для пользователя " + session.ConnectName,
                 llError, tag);
        // The suffix sets failed calls apart from successful ones in the timings.
        LogTimerStop(name + ' ' + call + " 1");
    }
    LogTimerStop(name + " TCriticalSection* cs");
    // Only the call that took the busy flag gives it back.
    if (tookBusy) {
        std::lock_guard guard(FLock);
        session.Busy = false;
    }
    return ok;
}

} // namespace vorn
