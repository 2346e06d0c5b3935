// Finds the X.509 certificate of the user who logs on: first in the user's
// certificate store (a folder of certificate files), then in the
// organisation's certificate directory over LDAP. Holds the key-exchange
// settings that the logon and the crypto operator share.
#pragma once

#include "ConnectionInformation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include <openssl/x509.h>

struct ldap;

namespace vorn {

struct TX509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
// A certificate found; whoever holds it owns it.
using TCertificateContext = std::unique_ptr<X509, TX509Free>;

class TCertificateOperator {
public:
    // Reads the settings from the program's settings store; without one,
    // every field stays empty or 0.
    TCertificateOperator();

    // A certificate of the subject (any subject when empty; a whole
    // distinguished name also matches the certificate of exactly that
    // subject), valid now, whose public-key algorithm is keyExchangeAlgId
    // and, where the server lists the serials it allows, of one of them:
    // from the user's store, else from the directory, judged alike there.
    // From the directory only with exactly the given serial (its whole
    // bytes, least significant first: SessionCertificateSerial) when one is
    // given. Null when there is none; then passedOver, where given, says in
    // words why each certificate of the subject was not taken (out of its
    // dates, another algorithm, a serial the server does not allow) and,
    // where the directory was asked, which one and why it gave none.
    TCertificateContext FindCertificate(const QString &subject, const QByteArray &keyExchangeAlgId,
                                        const QByteArray &serial, const TConnectionInformation &session,
                                        QStringList *passedOver = nullptr) const;

    // Binds anonymously to the first directory server of the list
    // ("host:port", separated by ",") that accepts, all of them within the
    // time-out; 0 with the session and "host:port" stored, -1 when none did.
    // An entry whose port is not a number is passed over as one that does
    // not answer; failures, where given, gets "host:port — why" for each
    // entry passed over.
    static int initLdap(const QByteArray &hosts, int version, ldap **session, QByteArray *host,
                        QStringList *failures = nullptr,
                        std::chrono::milliseconds timeout = DefaultDirectoryTimeout);

    static void FreeCertificate(TCertificateContext &certificate) { certificate.reset(); }

    const QByteArray &ServerCertificateName() const { return FServerCertificateName; }
    // Every server of the directory as "host:port", separated by ",".
    const QByteArray &DirectoryHost() const { return FDirectoryHost; }
    // 0 when "VANTEL_PORT" is not a number: the servers it serves are not asked.
    int DirectoryPort() const { return FDirectoryPort; }
    const QByteArray &KeyExchangeAlgId() const { return FKeyExchangeAlgId; }
    const QString &CertStoreName() const { return FCertStoreName; }

    // The folder of a certificate store: the name itself when it is an
    // absolute path, else the folder of that name under the data folder's
    // "certificates".
    static QString CertStoreFolder(const QString &storeName);

    // The distinguished name under which a subject is looked up in the
    // directory: the subject when it names a CN, else "DNPrefix" + subject.
    static QString DirectoryName(const QString &subject);

    // "host:port" for every entry of a host list that names no port.
    static QByteArray WithPorts(const QByteArray &hosts, const QByteArray &port);

    // What the person reads while the directory is searched.
    QString DirectoryWaitText() const;

    // A directory server that does not answer is not waited for longer:
    // the servers of the list and the search together take at most this.
    static constexpr std::chrono::milliseconds DefaultDirectoryTimeout{10000};
    std::chrono::milliseconds DirectoryTimeout = DefaultDirectoryTimeout;

private:
    TCertificateContext FindInStore(const QString &subject, const QByteArray &keyExchangeAlgId,
                                    const TConnectionInformation &session, const QString &tag,
                                    QStringList *passedOver) const;
    TCertificateContext FindInDirectory(const QString &subject, const QByteArray &keyExchangeAlgId,
                                        const QByteArray &serial, const TConnectionInformation &session,
                                        const QString &tag, QStringList *passedOver) const;
    // The server's serial list applies to this subject.
    bool ChecksSerials(const QString &subject, const TConnectionInformation &session) const;

    QByteArray FServerCertificateName;
    QByteArray FDirectoryHost;
    int FDirectoryPort = 0;
    QByteArray FKeyExchangeAlgId;
    QString FCertStoreName;
};

// The serial number of a certificate as CryptoAPI keeps it: the bytes of
// the DER integer, least significant first.
QByteArray CertificateSerial(const X509 *certificate);

// The subject of a certificate as a person reads it ("CN=…,O=…,C=…").
QString CertificateSubject(const X509 *certificate);

// The whole serial of the session's certificate, least significant byte
// first. CertSerial stops at the serial's first zero byte, so two serials
// that agree up to it would compare equal; the hex form is whole.
QByteArray SessionCertificateSerial(const TConnectionInformation &session);

// Whether a serial in hex is one of the serials of a list (any characters
// but hex digits separate them); numbers compare whole, leading zeros apart.
bool IsSerialAllowed(const QByteArray &serialHex, const QByteArray &allowedSerials);

} // namespace vorn
