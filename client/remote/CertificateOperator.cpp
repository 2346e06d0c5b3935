#include "CertificateOperator.h"

#include "CodePage.h"
#include "DataFolder.h"
#include "Log.h"
#include "SystemSettings.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <ldap.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace vorn {
namespace {

// Each store is asked at most this many times in one search.
constexpr int MaxLookups = 10000;
// CryptoAPI's "not found", the error that ends a walk through a store.
constexpr quint32 CryptNotFound = 0x80092004u;
// A certificate file is small; a bigger file is not read.
constexpr qint64 MaxCertificateFileSize = 1024 * 1024;
// A directory server that does not answer is given up after this long.
constexpr int DirectoryTimeoutSeconds = 10;

const QString FindSource = QStringLiteral("TCertificateOperator::FindCertificate ");

struct TBioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};

// Every certificate of a file: PEM (one or more) or DER.
void ReadCertificates(const QByteArray &data, std::vector<TCertificateContext> &store)
{
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
    if (!bio)
        return;
    if (data.contains("-----BEGIN")) {
        while (X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
            store.emplace_back(certificate);
        return;
    }
    const unsigned char *at = reinterpret_cast<const unsigned char *>(data.constData());
    if (X509 *certificate = d2i_X509(nullptr, &at, data.size()))
        store.emplace_back(certificate);
}

// The certificates of a store folder in the order of their file names;
// nothing when the folder cannot be made or read.
std::optional<std::vector<TCertificateContext>> OpenStore(const QString &folder)
{
    QDir dir(folder);
    if (!QDir().mkpath(folder) || !dir.isReadable())
        return std::nullopt;
    std::vector<TCertificateContext> store;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        QFile file(info.filePath());
        if (info.size() > MaxCertificateFileSize || !file.open(QIODevice::ReadOnly))
            continue;
        ReadCertificates(file.readAll(), store);
    }
    return store;
}

QString AlgorithmId(const X509 *certificate)
{
    ASN1_OBJECT *algorithm = nullptr;
    if (!X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(certificate))
        || !algorithm)
        return {};
    const int size = OBJ_obj2txt(nullptr, 0, algorithm, 1);
    if (size <= 0)
        return {};
    QByteArray text(size + 1, '\0');
    OBJ_obj2txt(text.data(), static_cast<int>(text.size()), algorithm, 1);
    text.truncate(size);
    return QString::fromLatin1(text);
}

// Within its validity period at this moment.
bool IsValidNow(const X509 *certificate)
{
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0
           && X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

// A certificate's date in local time, as the person compares it with her
// clock.
QString LocalTime(const ASN1_TIME *time)
{
    tm utc{};
    if (!time || !ASN1_TIME_to_tm(time, &utc))
        return QStringLiteral("?");
    const QDateTime at(QDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday),
                       QTime(utc.tm_hour, utc.tm_min, utc.tm_sec), Qt::UTC);
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// Why a certificate of the subject was passed over, in words.
QString PassedOverText(const X509 *certificate, const QByteArray &serialHex, const QString &why)
{
    return QString::fromUtf8("сертификат «%1» (серийный номер %2) %3")
        .arg(CertificateSubject(certificate), QString::fromLatin1(serialHex), why);
}

QString DatesText(const X509 *certificate)
{
    const bool early = X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0;
    return QString::fromUtf8("действует с %1 по %2: %3")
        .arg(LocalTime(X509_get0_notBefore(certificate)), LocalTime(X509_get0_notAfter(certificate)),
             early ? QString::fromUtf8("срок его действия еще не наступил")
                   : QString::fromUtf8("срок его действия истек"));
}

// CryptoAPI's search by subject text: the subject's attribute values joined
// by ", " contain the text, without regard to case.
bool SubjectContains(const X509 *certificate, const QString &text)
{
    if (text.isEmpty())
        return true;
    const X509_NAME *name = X509_get_subject_name(certificate);
    QStringList values;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        unsigned char *utf8 = nullptr;
        const int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
        if (size >= 0)
            values << QString::fromUtf8(reinterpret_cast<const char *>(utf8), size);
        OPENSSL_free(utf8);
    }
    return values.join(", ").contains(text, Qt::CaseInsensitive);
}

// Raw serial bytes made printable for a log line.
QString Printable(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes);
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = '.';
    return text;
}

QString FirstByte(const QByteArray &serial)
{
    return QString::number(serial.isEmpty() ? 0 : static_cast<unsigned char>(serial[0]));
}

struct TLdapFree {
    void operator()(LDAP *session) const { ldap_unbind_ext_s(session, nullptr, nullptr); }
    void operator()(LDAPURLDesc *url) const { ldap_free_urldesc(url); }
    void operator()(LDAPMessage *message) const { ldap_msgfree(message); }
};
template <class T> using TLdapOwned = std::unique_ptr<T, TLdapFree>;

// The certificates of the entry a directory URL names.
std::optional<std::vector<TCertificateContext>> OpenDirectoryStore(LDAP *session, const QByteArray &url,
                                                                   int &error)
{
    LDAPURLDesc *parsed = nullptr;
    error = ldap_url_parse(url.constData(), &parsed);
    TLdapOwned<LDAPURLDesc> description(parsed);
    if (error != LDAP_URL_SUCCESS || !description->lud_attrs || !description->lud_attrs[0])
        return std::nullopt;
    // Certificates travel with the binary transfer option.
    QByteArray attribute = description->lud_attrs[0];
    QByteArray binary = attribute + ";binary";
    char *attributes[] = {attribute.data(), binary.data(), nullptr};
    timeval timeout{DirectoryTimeoutSeconds, 0};
    LDAPMessage *result = nullptr;
    error = ldap_search_ext_s(session, description->lud_dn, description->lud_scope, "(objectClass=*)",
                              attributes, 0, nullptr, nullptr, &timeout, 0, &result);
    TLdapOwned<LDAPMessage> owned(result);
    if (error != LDAP_SUCCESS)
        return std::nullopt;
    std::vector<TCertificateContext> store;
    for (LDAPMessage *entry = ldap_first_entry(session, result); entry;
         entry = ldap_next_entry(session, entry)) {
        BerElement *position = nullptr;
        for (char *name = ldap_first_attribute(session, entry, &position); name;
             name = ldap_next_attribute(session, entry, position)) {
            if (QByteArray(name).toLower().startsWith(attribute.toLower())) {
                berval **values = ldap_get_values_len(session, entry, name);
                for (int i = 0; values && values[i]; ++i) {
                    const unsigned char *at = reinterpret_cast<const unsigned char *>(values[i]->bv_val);
                    if (X509 *certificate = d2i_X509(nullptr, &at, static_cast<long>(values[i]->bv_len)))
                        store.emplace_back(certificate);
                }
                ldap_value_free_len(values);
            }
            ldap_memfree(name);
        }
        ber_free(position, 0);
    }
    return store;
}

} // namespace

TCertificateOperator::TCertificateOperator()
{
    TSystemSettings *settings = SystemSettings();
    if (!settings)
        return;
    FServerCertificateName = UnicodeToAnsi(settings->ReadValue("SERVER_CERTIFICATE_NAME", false));
    bool isNumber = false;
    FDirectoryPort = settings->ReadValue("VANTEL_PORT", false).toInt(&isNumber);
    if (!isNumber)
        FDirectoryPort = 62222;
    FDirectoryHost = WithPorts(UnicodeToAnsi(settings->ReadValue("VANTEL_HOST", false)), FDirectoryPort);
    FKeyExchangeAlgId = UnicodeToAnsi(settings->ReadValue("KEY_EXCHAGE_ALGID", false));
    if (FKeyExchangeAlgId.isEmpty())
        FKeyExchangeAlgId = "1.3.6.1.4.1.6801.1.8.8";
    FCertStoreName = settings->ReadValue("CERT_STORE_NAME", false);
    if (FCertStoreName.isEmpty())
        FCertStoreName = "MY";
}

QByteArray TCertificateOperator::WithPorts(const QByteArray &hosts, int port)
{
    // Every entry gets its own port: a port that only occurs in another
    // entry (or by chance in a host name) leaves no entry without one.
    QByteArrayList entries;
    for (const QByteArray &entry : hosts.split(',')) {
        if (entry.isEmpty())
            continue;
        entries << (entry.contains(':') ? entry : entry + ':' + QByteArray::number(port));
    }
    return entries.join(',');
}

QString TCertificateOperator::CertStoreFolder(const QString &storeName)
{
    if (QDir::isAbsolutePath(storeName))
        return QDir::cleanPath(storeName);
    // A relative name stays a single folder below "certificates".
    QString name = storeName;
    name.replace('/', '_');
    if (name == "." || name == "..")
        name.replace('.', '_');
    return DataFolder() + "/certificates/" + name;
}

QString TCertificateOperator::DirectoryName(const QString &subject)
{
    if (subject.contains("CN=", Qt::CaseInsensitive))
        return subject;
    QString prefix = SystemSettings() ? SystemSettings()->GetValue("DNPrefix") : QString();
    if (prefix.isEmpty())
        prefix = "C=KZ;O=QRN;CN=";
    return prefix + subject;
}

TCertificateContext TCertificateOperator::FindCertificate(const QString &subject,
                                                          const QByteArray &keyExchangeAlgId,
                                                          const QByteArray &serial,
                                                          const TConnectionInformation &session,
                                                          QStringList *passedOver) const
{
    const QString tag = SessionLogTag(session);
    WriteLog(FindSource + "start", subject, llDebug, tag);
    TCertificateContext found = FindInStore(subject, keyExchangeAlgId, session, tag, passedOver);
    if (!found)
        found = FindInDirectory(subject, keyExchangeAlgId, serial, session, tag);
    WriteLog(FindSource + "end", subject, llDebug, tag);
    return found;
}

TCertificateContext TCertificateOperator::FindInStore(const QString &subject,
                                                      const QByteArray &keyExchangeAlgId,
                                                      const TConnectionInformation &session,
                                                      const QString &tag, QStringList *passedOver) const
{
    WriteLog(FindSource + "open store ", FCertStoreName, llDebug, tag);
    const auto passOver = [&](const X509 *certificate, const QByteArray &hex, const QString &why) {
        if (passedOver)
            *passedOver << PassedOverText(certificate, hex, why);
    };
    auto store = OpenStore(CertStoreFolder(FCertStoreName));
    if (!store)
        return nullptr;
    const bool checkSerials =
        AnsiToUnicode(FServerCertificateName) != subject && !session.AllowedSerials.isEmpty();
    auto next = store->begin();
    for (int lookup = 0; lookup < MaxLookups; ++lookup) {
        next = std::find_if(next, store->end(),
                            [&](const auto &c) { return SubjectContains(c.get(), subject); });
        WriteLog(FindSource + "in store ", subject, llDebug, tag);
        if (next == store->end()) {
            WriteLog(FindSource + "error find in store " + QString::number(CryptNotFound), subject, llDebug,
                     tag);
            break;
        }
        TCertificateContext &certificate = *next++;
        const QByteArray hex = BytesToHexReversed(CertificateSerial(certificate.get()));
        const QString algorithm = AlgorithmId(certificate.get());
        WriteLog(FindSource + "looking " + QString::fromLatin1(hex) + ' ' + algorithm, subject, llDebug, tag);
        if (!IsValidNow(certificate.get())) {
            passOver(certificate.get(), hex, DatesText(certificate.get()));
            continue;
        }
        if (checkSerials && !IsSerialAllowed(hex, session.AllowedSerials)) {
            passOver(certificate.get(), hex, QString::fromUtf8("не входит в число разрешенных сервером"));
            continue;
        }
        if (algorithm != QString::fromLatin1(keyExchangeAlgId)) {
            passOver(certificate.get(), hex,
                     QString::fromUtf8("выпущен для алгоритма ключа %1, а вход требует %2")
                         .arg(algorithm, QString::fromLatin1(keyExchangeAlgId)));
            continue;
        }
        WriteLog(FindSource + "founded in local store for " + subject + '|' + QString::fromLatin1(hex),
                 subject, llDebug, tag);
        return std::move(certificate);
    }
    return nullptr;
}

TCertificateContext TCertificateOperator::FindInDirectory(const QString &subject,
                                                          const QByteArray &keyExchangeAlgId,
                                                          const QByteArray &serial,
                                                          const TConnectionInformation &session,
                                                          const QString &tag) const
{
    const QString name = DirectoryName(subject);
    WriteLog(FindSource + "open ldap ", QString::fromLatin1(FDirectoryHost), llDebug, tag);
    LDAP *opened = nullptr;
    QByteArray host;
    int result = -1;
    try {
        result = initLdap(FDirectoryHost, LDAP_VERSION3, &opened, &host);
    } catch (const std::exception &error) {
        WriteLog(FindSource + "open ldap ", QString::fromUtf8(error.what()), llDebug, tag);
    }
    WriteLog(FindSource + "open ldap done ", QString::fromLatin1(FDirectoryHost), llDebug, tag);
    TLdapOwned<LDAP> directory(opened);
    if (result != 0 || !directory)
        return nullptr;

    // The name is escaped, so that whatever the subject holds stays inside
    // the URL's name part.
    const QByteArray url =
        "ldap://" + host + '/' + QUrl::toPercentEncoding(name.toUtf8(), "=,;+") + "?userCertificate?base";
    WriteLog(FindSource + "wszUrl ", QString::fromUtf8(url), llDebug, tag);
    int error = 0;
    auto store = OpenDirectoryStore(directory.get(), url, error);
    if (!store) {
        WriteLog(FindSource + "not found " + QString::number(error), subject, llDebug, tag);
        return nullptr;
    }
    // The store does not change while it is open: one walk through it sees
    // every certificate it can offer.
    int lookups = 0;
    for (TCertificateContext &certificate : *store) {
        if (++lookups > MaxLookups)
            break;
        const QByteArray bytes = CertificateSerial(certificate.get());
        const QByteArray hex = BytesToHexReversed(bytes);
        const QString algorithm = AlgorithmId(certificate.get());
        WriteLog(FindSource + "looking " + QString::fromLatin1(hex) + ' ' + algorithm, subject, llDebug, tag);
        if (algorithm != QString::fromLatin1(keyExchangeAlgId))
            continue;
        // The whole serial: a serial that only begins like the expected one,
        // or agrees with it up to a zero byte, is another certificate.
        if (!serial.isEmpty() && serial != bytes) {
            WriteLog(FindSource + "certificate with wrong serial - " + FirstByte(bytes) + " ser1 "
                         + Printable(serial) + " ser2 " + Printable(bytes) + " hex1"
                         + QString::fromLatin1(session.CertSerialHex) + " hex2 " + QString::fromLatin1(hex),
                     subject, llDebug, tag);
            continue;
        }
        WriteLog(FindSource + "founded in vantel store for " + subject + '|' + FirstByte(bytes), subject,
                 llDebug, tag);
        return std::move(certificate);
    }
    WriteLog(FindSource + "not found " + QString::number(CryptNotFound), subject, llDebug, tag);
    return nullptr;
}

int TCertificateOperator::initLdap(const QByteArray &hosts, int version, ldap **session, QByteArray *host)
{
    const QString source = QStringLiteral("TCertificateOperator::initLdap ");
    for (const QByteArray &entry : hosts.split(',')) {
        *session = nullptr;
        if (entry.isEmpty())
            continue;
        const qsizetype colon = entry.lastIndexOf(':');
        const QByteArray name = colon < 0 ? entry : entry.left(colon);
        const QByteArray value = colon < 0 ? QByteArray() : entry.mid(colon + 1);
        bool isNumber = false;
        const int port = value.toInt(&isNumber);
        if (!isNumber)
            throw std::invalid_argument("'" + value.toStdString() + "' — неверное целое число");

        WriteLog(source + "init", QString::fromLatin1(name), llDebug);
        LDAP *opened = nullptr;
        const QByteArray url = "ldap://" + name + ':' + QByteArray::number(port);
        if (ldap_initialize(&opened, url.constData()) != LDAP_SUCCESS || !opened)
            continue;
        TLdapOwned<LDAP> directory(opened);
        int protocol = version;
        const int set = ldap_set_option(opened, LDAP_OPT_PROTOCOL_VERSION, &protocol);
        WriteLog(source + "setoption", "LDAP_OPT_PROTOCOL_VERSION " + QString::number(set), llDebug);
        // OpenLDAP resolves the host as given, never through DNS service
        // records, which is all LDAP_OPT_AREC_EXCLUSIVE asks; it has no such
        // option. A host that never answers must not hold the logon forever.
        timeval timeout{DirectoryTimeoutSeconds, 0};
        ldap_set_option(opened, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
        ldap_set_option(opened, LDAP_OPT_TIMEOUT, &timeout);

        WriteLog(source + "bind", QString(), llDebug);
        berval noPassword{0, const_cast<char *>("")};
        if (ldap_sasl_bind_s(opened, "", LDAP_SASL_SIMPLE, &noPassword, nullptr, nullptr, nullptr)
            == LDAP_SUCCESS) {
            *session = directory.release();
            *host = name + ':' + QByteArray::number(port);
            return 0;
        }
    }
    *session = nullptr;
    return -1;
}

QByteArray CertificateSerial(const X509 *certificate)
{
    const ASN1_INTEGER *serial = X509_get0_serialNumber(certificate);
    unsigned char *der = nullptr;
    const int size = serial ? i2d_ASN1_INTEGER(serial, &der) : 0;
    if (size <= 0)
        return {};
    // The content octets of the DER integer, reversed.
    const unsigned char *at = der;
    long length = 0;
    int tag = 0, xclass = 0;
    QByteArray bytes;
    if (!(ASN1_get_object(&at, &length, &tag, &xclass, size) & 0x80) && length > 0) {
        bytes = QByteArray(reinterpret_cast<const char *>(at), length);
        std::reverse(bytes.begin(), bytes.end());
    }
    OPENSSL_free(der);
    return bytes;
}

QString CertificateSubject(const X509 *certificate)
{
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio
        || X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0,
                              XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB)
               < 0)
        return {};
    char *text = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &text);
    return QString::fromUtf8(text, static_cast<qsizetype>(size));
}

QByteArray SessionCertificateSerial(const TConnectionInformation &session)
{
    if (session.CertSerialHex.isEmpty())
        return session.CertSerial;
    QByteArray bytes = QByteArray::fromHex(session.CertSerialHex);
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

bool IsSerialAllowed(const QByteArray &serialHex, const QByteArray &allowedSerials)
{
    const auto normal = [](const QByteArray &hex) {
        qsizetype start = 0;
        while (start < hex.size() - 1 && hex[start] == '0')
            ++start;
        return hex.mid(start).toUpper();
    };
    const QByteArray wanted = normal(serialHex);
    if (wanted.isEmpty())
        return false;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= allowedSerials.size(); ++i) {
        const bool hexDigit =
            i < allowedSerials.size() && isxdigit(static_cast<unsigned char>(allowedSerials[i]));
        if (hexDigit && start < 0)
            start = i;
        if (!hexDigit && start >= 0) {
            if (normal(allowedSerials.mid(start, i - start)) == wanted)
                return true;
            start = -1;
        }
    }
    return false;
}

} // namespace vorn
