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
#include <vector>

namespace vorn {
namespace {

// Each store is asked at most this many times in one search.
constexpr int MaxLookups = 10000;
// CryptoAPI's "not found", the error that ends a walk through a store.
constexpr quint32 CryptNotFound = 0x80092004u;
// A certificate file is small; a bigger file is not read.
constexpr qint64 MaxCertificateFileSize = 1024 * 1024;
// The directory's port when "VANTEL_PORT" is not set.
constexpr char DefaultDirectoryPort[] = "62222";

const QString FindSource = QStringLiteral("TCertificateOperator::FindCertificate ");
// The source of the lines that tell an administrator what the directory
// answered, at the level every log writes.
const QString DirectorySource = QString::fromUtf8("Каталог сертификатов");

using TClock = std::chrono::steady_clock;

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

// Why a certificate cannot serve the logon, in words; empty when it can.
// The same judgement wherever the certificate was found.
QString Unsuitable(const X509 *certificate, const QByteArray &serialHex, const QByteArray &keyExchangeAlgId,
                   const QByteArray &allowedSerials)
{
    if (!IsValidNow(certificate))
        return DatesText(certificate);
    if (!allowedSerials.isEmpty() && !IsSerialAllowed(serialHex, allowedSerials))
        return QString::fromUtf8("не входит в число разрешенных сервером");
    const QString algorithm = AlgorithmId(certificate);
    if (algorithm != QString::fromLatin1(keyExchangeAlgId))
        return QString::fromUtf8("выпущен для алгоритма ключа %1, а вход требует %2")
            .arg(algorithm, QString::fromLatin1(keyExchangeAlgId));
    return {};
}

// An attribute of a name as compared: its type by its object (so that "CN",
// "commonName" and "2.5.4.3" are one), its value without regard to case.
struct TNamePart {
    QString Type;
    QString Value;
    bool operator==(const TNamePart &other) const
    {
        return Type == other.Type && Value.compare(other.Value, Qt::CaseInsensitive) == 0;
    }
};

QString TypeKey(const ASN1_OBJECT *object)
{
    char text[80] = {};
    OBJ_obj2txt(text, sizeof text, object, 1);
    return QString::fromLatin1(text);
}

// The parts of a distinguished name written as text, as LDAP reads it
// ("CN=Operator,O=QRN,C=KZ", or with ";"), most specific first; empty when
// the text is no such name.
QList<TNamePart> NameParts(const QString &text)
{
    QList<TNamePart> parts;
    LDAPDN dn = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (ldap_str2dn(utf8.constData(), &dn, LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS || !dn)
        return parts;
    for (int i = 0; dn[i]; ++i)
        for (int j = 0; dn[i][j]; ++j) {
            const LDAPAVA *ava = dn[i][j];
            const QByteArray type(ava->la_attr.bv_val, static_cast<qsizetype>(ava->la_attr.bv_len));
            // Types are named without regard to case; OpenSSL knows the
            // short names in capitals.
            ASN1_OBJECT *object = OBJ_txt2obj(type.constData(), 0);
            if (!object)
                object = OBJ_txt2obj(type.toUpper().constData(), 0);
            parts << TNamePart{
                object ? TypeKey(object) : QString::fromLatin1(type).toUpper(),
                QString::fromUtf8(ava->la_value.bv_val, static_cast<qsizetype>(ava->la_value.bv_len))
                    .trimmed()};
            ASN1_OBJECT_free(object);
        }
    ldap_dnfree(dn);
    return parts;
}

// The subject is exactly the name, read in either direction: as LDAP and
// RFC 2253 write it (most specific first) or as the certificate keeps it.
bool SubjectIs(const X509 *certificate, const QList<TNamePart> &name)
{
    const X509_NAME *subject = X509_get_subject_name(certificate);
    const int count = X509_NAME_entry_count(subject);
    if (name.isEmpty() || count != name.size())
        return false;
    QList<TNamePart> parts;
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(subject, i);
        unsigned char *utf8 = nullptr;
        const int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        parts << TNamePart{TypeKey(X509_NAME_ENTRY_get_object(entry)),
                           size >= 0 ? QString::fromUtf8(reinterpret_cast<const char *>(utf8), size).trimmed()
                                     : QString()};
        OPENSSL_free(utf8);
    }
    if (parts == name)
        return true;
    std::reverse(parts.begin(), parts.end());
    return parts == name;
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

// The time left until the deadline, at least a millisecond: an LDAP
// time-out of zero waits for ever.
timeval Remaining(TClock::time_point deadline)
{
    using namespace std::chrono;
    const auto left = std::max(duration_cast<microseconds>(deadline - TClock::now()), microseconds(1000));
    return timeval{static_cast<time_t>(left.count() / 1000000),
                   static_cast<suseconds_t>(left.count() % 1000000)};
}

QString Seconds(std::chrono::milliseconds timeout)
{
    return QString::number(std::max<qint64>(1, (timeout.count() + 500) / 1000));
}

// What an LDAP result code means for the person who set the directory up.
QString LdapWords(int code, bool outOfTime, std::chrono::milliseconds timeout)
{
    if (outOfTime && (code == LDAP_TIMEOUT || code == LDAP_SERVER_DOWN || code == LDAP_TIMELIMIT_EXCEEDED))
        return QString::fromUtf8("не ответил за %1 с").arg(Seconds(timeout));
    switch (code) {
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
        return QString::fromUtf8("сервер недоступен (соединение не установлено)");
    case LDAP_TIMEOUT:
        return QString::fromUtf8("не ответил за %1 с").arg(Seconds(timeout));
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_UNWILLING_TO_PERFORM:
    case LDAP_INSUFFICIENT_ACCESS:
        return QString::fromUtf8("не принимает анонимный вход (%1)")
            .arg(QString::fromUtf8(ldap_err2string(code)));
    default:
        return QString::fromUtf8("ошибка LDAP %1 (%2)")
            .arg(code)
            .arg(QString::fromUtf8(ldap_err2string(code)));
    }
}

// The certificates of the entry a directory URL names.
std::optional<std::vector<TCertificateContext>> OpenDirectoryStore(LDAP *session, const QByteArray &url,
                                                                   TClock::time_point deadline, int &error)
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
    timeval timeout = Remaining(deadline);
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
    // A port that is not a number is kept as written: the servers it would
    // serve are then named with it as not asked, rather than silently asked
    // on another port.
    QByteArray port = UnicodeToAnsi(settings->ReadValue("VANTEL_PORT", false)).trimmed();
    if (port.isEmpty())
        port = DefaultDirectoryPort;
    FDirectoryPort = port.toInt();
    FDirectoryHost = WithPorts(UnicodeToAnsi(settings->ReadValue("VANTEL_HOST", false)), port);
    FKeyExchangeAlgId = UnicodeToAnsi(settings->ReadValue("KEY_EXCHAGE_ALGID", false));
    if (FKeyExchangeAlgId.isEmpty())
        FKeyExchangeAlgId = "1.3.6.1.4.1.6801.1.8.8";
    FCertStoreName = settings->ReadValue("CERT_STORE_NAME", false);
    if (FCertStoreName.isEmpty())
        FCertStoreName = "MY";
}

QByteArray TCertificateOperator::WithPorts(const QByteArray &hosts, const QByteArray &port)
{
    // Every entry gets its own port: a port that only occurs in another
    // entry (or by chance in a host name) leaves no entry without one.
    QByteArrayList entries;
    for (const QByteArray &listed : hosts.split(',')) {
        const QByteArray entry = listed.trimmed();
        if (entry.isEmpty())
            continue;
        entries << (entry.contains(':') ? entry : entry + ':' + port);
    }
    return entries.join(',');
}

QString TCertificateOperator::DirectoryWaitText() const
{
    return QString::fromUtf8("Сертификат пользователя ищется в каталоге сертификатов %1…\nСервер каталога, "
                             "который не отвечает, программа ждет не дольше %2 с.")
        .arg(QString::fromLatin1(FDirectoryHost), Seconds(DirectoryTimeout));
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

bool TCertificateOperator::ChecksSerials(const QString &subject, const TConnectionInformation &session) const
{
    return AnsiToUnicode(FServerCertificateName) != subject && !session.AllowedSerials.isEmpty();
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
        found = FindInDirectory(subject, keyExchangeAlgId, serial, session, tag, passedOver);
    WriteLog(FindSource + "end", subject, llDebug, tag);
    return found;
}

TCertificateContext TCertificateOperator::FindInStore(const QString &subject,
                                                      const QByteArray &keyExchangeAlgId,
                                                      const TConnectionInformation &session,
                                                      const QString &tag, QStringList *passedOver) const
{
    WriteLog(FindSource + "open store ", FCertStoreName, llDebug, tag);
    auto store = OpenStore(CertStoreFolder(FCertStoreName));
    if (!store)
        return nullptr;
    const QByteArray allowed = ChecksSerials(subject, session) ? session.AllowedSerials : QByteArray();
    // A name the server gives whole matches the certificate of exactly that
    // subject, which the search by text would never find.
    const QList<TNamePart> wholeName =
        subject.contains("CN=", Qt::CaseInsensitive) ? NameParts(subject) : QList<TNamePart>();
    const auto matches = [&](const TCertificateContext &c) {
        return SubjectContains(c.get(), subject) || SubjectIs(c.get(), wholeName);
    };
    auto next = store->begin();
    for (int lookup = 0; lookup < MaxLookups; ++lookup) {
        next = std::find_if(next, store->end(), matches);
        WriteLog(FindSource + "in store ", subject, llDebug, tag);
        if (next == store->end()) {
            WriteLog(FindSource + "error find in store " + QString::number(CryptNotFound), subject, llDebug,
                     tag);
            break;
        }
        TCertificateContext &certificate = *next++;
        const QByteArray hex = BytesToHexReversed(CertificateSerial(certificate.get()));
        WriteLog(FindSource + "looking " + QString::fromLatin1(hex) + ' ' + AlgorithmId(certificate.get()),
                 subject, llDebug, tag);
        if (const QString why = Unsuitable(certificate.get(), hex, keyExchangeAlgId, allowed);
            !why.isEmpty()) {
            if (passedOver)
                *passedOver << PassedOverText(certificate.get(), hex, why);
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
                                                          const QString &tag, QStringList *passedOver) const
{
    // No directory is set: there is nothing to ask, and nothing to tell.
    if (FDirectoryHost.isEmpty())
        return nullptr;
    // What the directory answered, for the person and, at the level every
    // log writes, for whoever sets the directory up.
    const auto tell = [&](const QString &text) {
        WriteLog(DirectorySource, text, llInfo, tag);
        if (passedOver)
            *passedOver << text;
    };
    const QString name = DirectoryName(subject);
    const auto deadline = TClock::now() + DirectoryTimeout;
    WriteLog(FindSource + "open ldap ", QString::fromLatin1(FDirectoryHost), llDebug, tag);
    LDAP *opened = nullptr;
    QByteArray host;
    QStringList failures;
    const int result = initLdap(FDirectoryHost, LDAP_VERSION3, &opened, &host, &failures, DirectoryTimeout);
    WriteLog(FindSource + "open ldap done ", QString::fromLatin1(FDirectoryHost), llDebug, tag);
    TLdapOwned<LDAP> directory(opened);
    if (result != 0 || !directory) {
        tell(QString::fromUtf8("каталог сертификатов (настройки «VANTEL_HOST», «VANTEL_PORT») недоступен: %1")
                 .arg(failures.join("; ")));
        return nullptr;
    }
    // A server passed over before the one that answered is still a fault
    // to mend.
    for (const QString &failure : failures)
        WriteLog(DirectorySource, QString::fromUtf8("сервер каталога не ответил и пропущен: %1").arg(failure),
                 llInfo, tag);
    const QString where = QString::fromUtf8("в каталоге сертификатов %1").arg(QString::fromLatin1(host));

    // The name is escaped, so that whatever the subject holds stays inside
    // the URL's name part.
    const QByteArray url =
        "ldap://" + host + '/' + QUrl::toPercentEncoding(name.toUtf8(), "=,;+") + "?userCertificate?base";
    WriteLog(FindSource + "wszUrl ", QString::fromUtf8(url), llDebug, tag);
    int error = 0;
    auto store = OpenDirectoryStore(directory.get(), url, deadline, error);
    if (!store) {
        WriteLog(FindSource + "not found " + QString::number(error), subject, llDebug, tag);
        if (error == LDAP_NO_SUCH_OBJECT)
            tell(QString::fromUtf8("%1 нет записи «%2»").arg(where, name));
        else
            tell(QString::fromUtf8("%1 запись «%2» не прочитана: сервер %3")
                     .arg(where, name, LdapWords(error, TClock::now() >= deadline, DirectoryTimeout)));
        return nullptr;
    }
    const QByteArray allowed = ChecksSerials(subject, session) ? session.AllowedSerials : QByteArray();
    // The store does not change while it is open: one walk through it sees
    // every certificate it can offer.
    int lookups = 0;
    QStringList passed; // told only when none is taken
    for (TCertificateContext &certificate : *store) {
        if (++lookups > MaxLookups)
            break;
        const QByteArray bytes = CertificateSerial(certificate.get());
        const QByteArray hex = BytesToHexReversed(bytes);
        const QString algorithm = AlgorithmId(certificate.get());
        WriteLog(FindSource + "looking " + QString::fromLatin1(hex) + ' ' + algorithm, subject, llDebug, tag);
        // The whole serial: a serial that only begins like the expected one,
        // or agrees with it up to a zero byte, is another certificate.
        if (!serial.isEmpty() && serial != bytes) {
            if (algorithm == QString::fromLatin1(keyExchangeAlgId))
                WriteLog(FindSource + "certificate with wrong serial - " + FirstByte(bytes) + " ser1 "
                             + Printable(serial) + " ser2 " + Printable(bytes) + " hex1"
                             + QString::fromLatin1(session.CertSerialHex) + " hex2 "
                             + QString::fromLatin1(hex),
                         subject, llDebug, tag);
            continue;
        }
        // A certificate from the directory serves only where one from the
        // user's own store would.
        if (const QString why = Unsuitable(certificate.get(), hex, keyExchangeAlgId, allowed);
            !why.isEmpty()) {
            passed << where + ": " + PassedOverText(certificate.get(), hex, why);
            continue;
        }
        WriteLog(FindSource + "founded in vantel store for " + subject + '|' + FirstByte(bytes), subject,
                 llDebug, tag);
        WriteLog(DirectorySource,
                 QString::fromUtf8("сертификат «%1» (серийный номер %2) взят %3 из записи «%4»")
                     .arg(CertificateSubject(certificate.get()), QString::fromLatin1(hex), where, name),
                 llInfo, tag);
        return std::move(certificate);
    }
    WriteLog(FindSource + "not found " + QString::number(CryptNotFound), subject, llDebug, tag);
    for (const QString &line : passed)
        tell(line);
    if (passed.isEmpty() && serial.isEmpty())
        tell(QString::fromUtf8("%1 у записи «%2» нет сертификатов").arg(where, name));
    return nullptr;
}

int TCertificateOperator::initLdap(const QByteArray &hosts, int version, ldap **session, QByteArray *host,
                                   QStringList *failures, std::chrono::milliseconds timeout)
{
    const QString source = QStringLiteral("TCertificateOperator::initLdap ");
    const auto deadline = TClock::now() + timeout;
    const auto fail = [failures](const QByteArray &entry, const QString &why) {
        if (failures)
            *failures << QString::fromUtf8("%1 — %2").arg(QString::fromLatin1(entry), why);
    };
    *session = nullptr;
    for (const QByteArray &entry : hosts.split(',')) {
        *session = nullptr;
        if (entry.isEmpty())
            continue;
        if (TClock::now() >= deadline) {
            fail(entry, QString::fromUtf8("не опрошен: время ожидания каталога (%1 с) истекло")
                            .arg(Seconds(timeout)));
            continue;
        }
        const qsizetype colon = entry.lastIndexOf(':');
        const QByteArray name = colon < 0 ? entry : entry.left(colon);
        const QByteArray value = colon < 0 ? QByteArray() : entry.mid(colon + 1);
        bool isNumber = false;
        const int port = value.toInt(&isNumber);
        if (!isNumber || port <= 0 || port > 65535) {
            fail(entry,
                 QString::fromUtf8("порт «%1» не является номером порта").arg(QString::fromLatin1(value)));
            continue;
        }

        WriteLog(source + "init", QString::fromLatin1(name), llDebug);
        LDAP *opened = nullptr;
        const QByteArray url = "ldap://" + name + ':' + QByteArray::number(port);
        if (const int code = ldap_initialize(&opened, url.constData()); code != LDAP_SUCCESS || !opened) {
            fail(entry,
                 QString::fromUtf8("адрес не разобран (%1)").arg(QString::fromUtf8(ldap_err2string(code))));
            continue;
        }
        TLdapOwned<LDAP> directory(opened);
        int protocol = version;
        const int set = ldap_set_option(opened, LDAP_OPT_PROTOCOL_VERSION, &protocol);
        WriteLog(source + "setoption", "LDAP_OPT_PROTOCOL_VERSION " + QString::number(set), llDebug);
        // OpenLDAP resolves the host as given, never through DNS service
        // records, which is all LDAP_OPT_AREC_EXCLUSIVE asks; it has no such
        // option. A host that never answers must not hold the logon: the
        // connection and the bind get what is left of the time-out.
        timeval left = Remaining(deadline);
        ldap_set_option(opened, LDAP_OPT_NETWORK_TIMEOUT, &left);
        ldap_set_option(opened, LDAP_OPT_TIMEOUT, &left);

        WriteLog(source + "bind", QString(), llDebug);
        berval noPassword{0, const_cast<char *>("")};
        const int bound =
            ldap_sasl_bind_s(opened, "", LDAP_SASL_SIMPLE, &noPassword, nullptr, nullptr, nullptr);
        if (bound == LDAP_SUCCESS) {
            *session = directory.release();
            *host = name + ':' + QByteArray::number(port);
            return 0;
        }
        fail(entry, LdapWords(bound, TClock::now() >= deadline, timeout));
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
