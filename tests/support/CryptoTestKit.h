// What the crypto and certificate tests share: their settings, the log
// lines written while they ran, test certificates from a throwaway CA, and
// key containers made through the stand-in provider's own entry points.
#pragma once

#include "Csp.h"
#include "SystemSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

// The log lines written since construction (debug and error levels on,
// UTF-8), as "level|tag|source\tmessage".
class TLogCapture {
public:
    TLogCapture();
    QStringList Lines() const;
    // The lines that contain every fragment.
    QStringList Matching(const QStringList &fragments) const;

private:
    QString FPath;
    qint64 FOffset = 0;
};

// Fresh settings for one test: the program's settings store on a file of
// its own, the provider's container folder and the certificate store in a
// temporary folder, and the system-wide "Image Path" of the provider.
class TCryptoSettings {
public:
    TCryptoSettings();
    ~TCryptoSettings();

    void Set(const QString &name, const QString &value);
    void SetImagePath(const QString &path);
    QString StoreFolder() const { return FFolder.filePath("store"); }
    QString ContainerFolder() const { return FFolder.filePath("containers"); }
    // The stand-in provider's file of a container: named by the SHA-256 of
    // its name.
    QString ContainerFile(const char *name) const;
    // Writes a certificate file into the store folder.
    void AddToStore(const QString &fileName, const std::string &certificate) const;

private:
    QTemporaryDir FFolder;
    std::unique_ptr<TSystemSettings> FSettings;
    TSystemSettings *FPrevious = nullptr;
};

struct TCertificateSpec {
    QString CommonName = "Operator1";
    QByteArray SerialHex = "0A1B2C3D";
    int ValidFromDays = -1; // relative to now
    int ValidToDays = 30;
    QByteArray AlgorithmId = "1.3.6.1.4.1.6801.1.8.8";
    std::vector<std::uint8_t> KeyInfo; // DER SubjectPublicKeyInfo; empty: a shared test key
};

// A PEM certificate of subject "CN=<name>,O=QRN,C=KZ", signed by a CA made
// for the test run.
std::string MakeCertificate(const TCertificateSpec &spec);
// The DER form of a PEM certificate.
QByteArray CertificateDer(const std::string &pem);

// Makes a container with a fresh key-exchange key through the provider
// library's entry points and returns the key's exported public half.
std::vector<std::uint8_t> CreateContainer(const char *name);

// The provider library opened by the test itself.
class TProviderHandle {
public:
    explicit TProviderHandle(const char *path = VORN_CSP_PATH);
    ~TProviderHandle();
    template <class T> T Get(const char *name) const { return reinterpret_cast<T>(Symbol(name)); }

private:
    void *Symbol(const char *name) const;
    void *FHandle = nullptr;
};

} // namespace vorn::test
