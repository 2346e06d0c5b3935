/*
 * Stores each container as one PEM file and turns the outcomes of file calls into provider error
 * codes. Every access by name goes through ContainerPath, which hashes the name and asks
 * ContainerFolder for the folder, so the folder setting is read anew each time. CreateContainer
 * only makes an empty file; until StoreContainerKey replaces it with one that holds a key, the
 * container exists but LoadContainerKey answers NTE_NO_KEY.
 */
#include "CspContainers.h"

#include "Csp.h"
#include "DataFolder.h"
#include "SystemSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::csp {
namespace {

// Containers hold private keys: nothing bigger than a key file is read.
constexpr qint64 MaxContainerSize = 64 * 1024;

struct TBioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};

// Writes the whole buffer; false on any short write.
bool WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        // A signal may interrupt the call before any byte is written; the same bytes are then
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

QString ContainerFolder()
{
    TSystemSettings settings(TRegistryRoot::CurrentUser, CryptoProviderKeyPath);
    QString folder = settings.ReadValue("Containers", false);
    if (folder.isEmpty())
        folder = DataFolder() + "/csp";
    // Only the parents are made here, so that the folder itself is made below with its own mode.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray path = QFile::encodeName(folder);
    // The umask can take bits away from the mode given to mkdir, so chmod sets it exactly. A
    // folder that was there already keeps its permissions.
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);
    return folder;
}

QString ContainerPath(const QByteArray &name)
{
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex();
    return ContainerFolder() + '/' + QString::fromLatin1(digest) + ".key";
}

bool ContainerExists(const QByteArray &name)
{
    return QFile::exists(ContainerPath(name));
}

std::uint32_t CreateContainer(const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(ContainerPath(name));
    // O_EXCL makes the check and the creation one step: of two callers creating the same
    // container, one gets NTE_EXISTS.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? NTE_EXISTS : NTE_FAIL;
    ::close(fd);
    return 0;
}

std::uint32_t DeleteContainer(const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(ContainerPath(name));
    if (::unlink(path.constData()) == 0)
        return 0;
    return errno == ENOENT ? NTE_BAD_KEYSET : NTE_FAIL;
}

TEvpKey LoadContainerKey(const QByteArray &name, std::uint32_t *error)
{
    const auto fail = [error](std::uint32_t code) {
        if (error)
            *error = code;
        return nullptr;
    };
    QFile file(ContainerPath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxContainerSize)
        return fail(NTE_NO_KEY);
    // The file as opened, not its name, is checked. Containers are written
    // 0600 here; one that another user may read or replace was put there by
    // hand, and its key may be known to others.
    struct stat info {};
    // Any group or other bit refuses the file: 0640 leaves 0040 under the mask, while 0600 leaves
    // 0.
    if (::fstat(file.handle(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail(NTE_PERM);
    const QByteArray pem = file.readAll();
    if (pem.isEmpty())
        return fail(NTE_NO_KEY);
    // The BIO reads the bytes of pem in place, so pem has to outlive it.
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    TEvpKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return fail(NTE_NO_KEY);
    if (error)
        *error = 0;
    return key;
}

std::uint32_t StoreContainerKey(const QByteArray &name, EVP_PKEY *key)
{
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        return NTE_FAIL;
    // Points into the memory of bio, which must therefore live until the bytes are written.
    char *pem = nullptr;
    const long pemSize = BIO_get_mem_data(bio.get(), &pem);

    // Written beside the container and renamed over it, so that a container
    // is never left half written.
    const QByteArray path = QFile::encodeName(ContainerPath(name));
    // A temporary file left by an interrupted run is removed first, since O_EXCL would otherwise
    // fail on it.
    const QByteArray temporary = path + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return NTE_FAIL;
    // The data is flushed before the rename, so that the container's name does not come to stand
    // for contents that have not reached the disk.
    const bool written = WriteAll(fd, pem, pemSize) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return NTE_FAIL;
    }
    return 0;
}

} // namespace vorn::csp
