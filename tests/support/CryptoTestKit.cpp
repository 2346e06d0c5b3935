/*
 * Builds the certificates, key containers and settings the crypto tests run on, and reads back the
 * log lines they cause. A certificate is assembled in memory with OpenSSL, signed with one CA key
 * kept for the whole process and returned as PEM, while a container is made by calling provider
 * functions looked up with dlsym. TCryptoSettings swaps the global settings pointer and writes the
 * provider's registry values when constructed, then puts the pointer back and blanks those values
 * when destroyed, so it has to outlive the code that reads them.
 */
#include "CryptoTestKit.h"

#include "CspCore.h"
#include "Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>

#include <algorithm>
#include <stdexcept>

#include <dlfcn.h>

namespace vorn::test {
namespace {

// One deleter serves four OpenSSL types: std::unique_ptr calls it with its own pointer type, and
// overloading picks the matching free function.
struct TFree {
    void operator()(X509 *x) const { X509_free(x); }
    void operator()(BIO *b) const { BIO_free(b); }
    void operator()(BIGNUM *b) const { BN_free(b); }
    void operator()(X509_PUBKEY *k) const { X509_PUBKEY_free(k); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// The key is made on the first call and kept by the static, so certificates of one run share an
// issuer key. The caller gets a borrowed pointer and must not free it.
EVP_PKEY *CaKey()
{
    static csp::TEvpKey key(EVP_EC_gen("P-256"));
    return key.get();
}

// Generating a key is slow, so it is done once; certificates whose spec gives no KeyInfo all carry
// this same public key.
const std::vector<std::uint8_t> &SharedKeyInfo()
{
    static const std::vector<std::uint8_t> info = [] {
        const csp::TEvpKey key = csp::GenerateExchangeKey(2048);
        return csp::ExchangeKeyInfo(key.get());
    }();
    return info;
}

// Throws instead of using a test assertion, so it works in helpers that return a value; the TOwned
// objects free what was built so far.
void Check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

} // namespace

TLogCapture::TLogCapture()
{
    // The log has to be set up before its file name is asked for. The size at this moment marks
    // where the capture starts; a file that does not exist yet counts as 0.
    InitLog(llError | llDebug | lfUtf8);
    FPath = GetLogFileName();
    FOffset = QFileInfo(FPath).size();
}

QStringList TLogCapture::Lines() const
{
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(FOffset))
        return {};
    QStringList lines;
    // The newline that ends the last line leaves an empty final piece, which the count of parts
    // below drops.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // "time|level|thread|memory|tag|source\tmessage"
        const QList<QByteArray> parts = line.split('|');
        if (parts.size() < 6)
            continue;
        // A message may hold '|' itself, so everything from the tag on is joined again:
        // "t|E|1|m|tag|src\ta|b" splits into seven parts and comes out as "E|tag|src\ta|b".
        QByteArrayList rest = parts.mid(4);
        lines << QString::fromUtf8(parts[1] + '|' + rest.join('|'));
    }
    return lines;
}

QStringList TLogCapture::Matching(const QStringList &fragments) const
{
    QStringList found;
    for (const QString &line : Lines()) {
        // With no fragments the condition holds for every line, so an empty list returns them all.
        if (std::all_of(fragments.begin(), fragments.end(),
                        [&](const QString &f) { return line.contains(f); }))
            found << line;
    }
    return found;
}

TCryptoSettings::TCryptoSettings()
    : FSettings(std::make_unique<TSystemSettings>(FFolder.filePath("settings.ini"), ClientKeyPath)),
      FPrevious(SystemSettings())
{
    // AddToStore opens files straight in this folder, and QFile does not create missing folders.
    QDir().mkpath(StoreFolder());
    SetSystemSettings(FSettings.get());
    Set("CERT_STORE_NAME", StoreFolder());
    TSystemSettings(TRegistryRoot::CurrentUser, CryptoProviderKeyPath)
        .SetValue("Containers", ContainerFolder());
    SetImagePath(VORN_CSP_PATH);
}

TCryptoSettings::~TCryptoSettings()
{
    // The pointer goes back before FSettings is destroyed with the other members; otherwise the
    // global would point at a freed object.
    SetSystemSettings(FPrevious);
    TSystemSettings(TRegistryRoot::CurrentUser, CryptoProviderKeyPath).SetValue("Containers", QString());
    SetImagePath(QString());
}

QString TCryptoSettings::ContainerFile(const char *name) const
{
    // The name is hashed to 64 hex digits, so characters that a file name cannot hold do no harm.
    return ContainerFolder() + '/'
           + QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex()) + ".key";
}

void TCryptoSettings::Set(const QString &name, const QString &value)
{
    FSettings->SetValue(name, value);
}

void TCryptoSettings::SetImagePath(const QString &path)
{
    TSystemSettings(TRegistryRoot::LocalMachine, CryptoProviderKeyPath).SetValue("Image Path", path);
}

void TCryptoSettings::AddToStore(const QString &fileName, const std::string &certificate) const
{
    // WriteOnly truncates, so a second call with the same file name replaces the certificate.
    QFile file(StoreFolder() + '/' + fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    file.write(certificate.data(), static_cast<qint64>(certificate.size()));
}

std::string MakeCertificate(const TCertificateSpec &spec)
{
    TOwned<X509> certificate(X509_new());
    Check(certificate && X509_set_version(certificate.get(), X509_VERSION_3), "new");

    BIGNUM *number = nullptr;
    // BN_hex2bn allocates the number because the pointer is null, and returns how many digits it
    // read; 0 means the text does not begin with a hex digit.
    Check(BN_hex2bn(&number, spec.SerialHex.constData()) > 0, "serial");
    TOwned<BIGNUM> serial(number);
    Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())), "serial");

    X509_NAME *issuer = X509_get_issuer_name(certificate.get());
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("Test CA"), -1, -1, 0);
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    const QByteArray commonName = spec.CommonName.toUtf8();
    X509_NAME_add_entry_by_txt(subject, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("KZ"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("QRN"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName.constData()), -1, -1, 0);
    // The offsets count from now in seconds: -1 day gives -86400 and 30 days 2592000. A negative
    // ValidToDays makes a certificate that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(spec.ValidFromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(spec.ValidToDays) * 86400);

    // The key bits go in under the algorithm the test asks for.
    const std::vector<std::uint8_t> &info = spec.KeyInfo.empty() ? SharedKeyInfo() : spec.KeyInfo;
    // The d2i call moves the pointer it is given past the bytes it read, so it gets a separate
    // one.
    const unsigned char *at = info.data();
    TOwned<X509_PUBKEY> parsed(d2i_X509_PUBKEY(nullptr, &at, static_cast<long>(info.size())));
    const unsigned char *bits = nullptr;
    int bitsSize = 0;
    Check(parsed && X509_PUBKEY_get0_param(nullptr, &bits, &bitsSize, nullptr, parsed.get()), "key");
    // X509_PUBKEY_set0_param takes ownership of the bits it is given, while these still belong to
    // the parsed key. Without the copy they would be freed twice.
    auto *copy = static_cast<unsigned char *>(OPENSSL_memdup(bits, bitsSize));
    Check(X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(certificate.get()),
                                 OBJ_txt2obj(spec.AlgorithmId.constData(), 1), V_ASN1_NULL, nullptr, copy,
                                 bitsSize),
          "key");
    // The signature covers all the fields set above, so signing comes after the last change to
    // them.
    Check(X509_sign(certificate.get(), CaKey(), EVP_sha256()) > 0, "sign");

    TOwned<BIO> bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), certificate.get()), "pem");
    char *pem = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero, so the string is
    // copied by size before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &pem);
    return std::string(pem, static_cast<std::size_t>(size));
}

QByteArray CertificateDer(const std::string &pem)
{
    TOwned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    TOwned<X509> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself; QByteArray copies it, and it is
    // then released with OPENSSL_free.
    const int size = i2d_X509(certificate.get(), &der);
    QByteArray result(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return result;
}

// RTLD_NOW makes an unresolved function fail here rather than at its first call, and RTLD_LOCAL
// keeps the provider's symbols from being used by libraries loaded later.
TProviderHandle::TProviderHandle(const char *path) : FHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
{
    if (!FHandle)
        throw std::runtime_error(std::string("cannot load the provider: ") + dlerror());
}

TProviderHandle::~TProviderHandle()
{
    dlclose(FHandle);
}

void *TProviderHandle::Symbol(const char *name) const
{
    // Null when the library exports no such name. The pointer should not be used after this handle
    // is gone, as closing it may unload the library.
    return dlsym(FHandle, name);
}

std::vector<std::uint8_t> CreateContainer(const char *name)
{
    // Declared first so that the library stays loaded until the calls below are done.
    const TProviderHandle provider;
    HCRYPTPROV context = 0;
    HCRYPTKEY key = 0;
    if (!provider.Get<PFN_CPAcquireContext>("CPAcquireContext")(&context, name, CRYPT_NEWKEYSET, nullptr)
        || !provider.Get<PFN_CPGenKey>("CPGenKey")(context, AT_KEYEXCHANGE, 0, &key))
        throw std::runtime_error("cannot make the container");
    std::uint32_t size = 0;
    const auto exportKey = provider.Get<PFN_CPExportKey>("CPExportKey");
    // The first call passes no buffer and only learns the size; the second fills a buffer of that
    // size.
    exportKey(context, key, 0, PUBLICKEYBLOB, 0, nullptr, &size);
    std::vector<std::uint8_t> info(size);
    if (!exportKey(context, key, 0, PUBLICKEYBLOB, 0, info.data(), &size))
        throw std::runtime_error("cannot export the key");
    provider.Get<PFN_CPReleaseContext>("CPReleaseContext")(context, 0);
    return info;
}

} // namespace vorn::test
