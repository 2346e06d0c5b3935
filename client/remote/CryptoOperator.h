// The program's only door to the outside cryptographic provider: loads the
// provider library, opens the user's key container, imports the session key
// the server sent, and encrypts and decrypts the bodies of an encrypted
// session. One instance for the run, shared by all client stores.
#pragma once

#include "ConnectionInformation.h"

#include <QByteArray>
#include <QString>

#include <mutex>

#include <openssl/types.h>

namespace vorn {

class TCertificateOperator;

// The logon name as the server tells its users apart: without the blanks
// around it and its case. The key container of the user is named after it,
// so that the name typed otherwise than stored still finds it.
QString LogonKey(const QString &logonName);

class TCryptoOperator {
public:
    // The library that the provider's older key-exchange algorithm loads
    // through the system's library search.
    static constexpr char SearchedLibrary[] = "libvorn-csp.so";

    // Takes the container name from "TUMAR_PROFILE"; without it the
    // container is "profile://" and the user's logon name (LogonKey).
    TCryptoOperator();
    // Releases the last context and unloads the provider library.
    ~TCryptoOperator();
    TCryptoOperator(const TCryptoOperator &) = delete;
    TCryptoOperator &operator=(const TCryptoOperator &) = delete;

    // Loads the provider library the algorithm id names and resolves every
    // entry point of the provider interface; false when any is missing.
    // Each failure gives its reason in words for the person, where asked.
    bool LoadCSP(const QByteArray &keyExchangeAlgId, QString *reason = nullptr);
    // Opens the key container into the session's provider context.
    bool AcquireContext(TConnectionInformation &session, QString *reason = nullptr);
    void ReleaseContext(TConnectionInformation &session);
    // Before the server is given the password and sends a session key:
    // whether the user's key container opens and holds the key-exchange key
    // of the certificate found. Leaves no context open.
    bool CheckKeyContainer(TConnectionInformation &session, const TCertificateOperator &certificates,
                           const X509 *certificate, QString *reason);
    // Makes the server's key blob the session key of the session. A failed
    // import leaves no context open, so that nothing is sent as encrypted
    // that is not.
    bool ImportSessionKey(TConnectionInformation &session, const TCertificateOperator &certificates,
                          const QByteArray &keyBlob, QString *reason = nullptr);

    // The body encrypted or decrypted with the session key; the input
    // unchanged when the session is not encrypted. On failure the output is
    // left as it was. With wait set the call takes the session's busy flag
    // first, waiting in steps of 10 ms.
    bool Encrypt(const QByteArray &input, QByteArray &output, bool wait, TConnectionInformation &session);
    bool Decrypt(const QByteArray &input, QByteArray &output, bool wait, TConnectionInformation &session);

    HCRYPTPROV ProviderContext() const { return FProviderContext; }
    const QByteArray &Profile() const { return FProfile; }
    // Whether a provider library is loaded in the process.
    static bool IsCSPLoaded();

private:
    bool Crypt(bool encrypt, const QByteArray &input, QByteArray &output, bool wait,
               TConnectionInformation &session);
    void ReleaseOwnContext();
    bool OpenUserKey(TConnectionInformation &session, HCRYPTKEY &userKey, QString *reason);
    // The file of a context's container as the provider names it; empty
    // when it does not say.
    static QString ContainerFile(HCRYPTPROV context);
    // The file the provider looks in for the container, also when there is
    // none; empty when it does not say.
    QString LookedForFile() const;
    // " (файл «…»)" for the words of a container's failure, or nothing.
    static QString FileWords(const QString &file);

    HCRYPTPROV FProviderContext = 0;
    QByteArray FProfile;
    std::mutex FLock;
};

} // namespace vorn
