// The stand-in provider through its C interface, loaded as the client loads
// it: containers, session-key import and body encryption.
#include "CryptoTestKit.h"
#include "CspCore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace vorn::test {
namespace {

class ProviderTest : public ::testing::Test {
protected:
    // A context on a fresh container and a session key imported into it;
    // SessionKey holds the key's bytes for the server's side.
    void OpenSession(const char *container = "profile://alice")
    {
        const std::vector<std::uint8_t> info = CreateContainer(container);
        // The parser moves this pointer past the bytes it has read, so it is given a copy and not
        // the vector's own start.
        const unsigned char *at = info.data();
        std::unique_ptr<X509_PUBKEY, decltype(&X509_PUBKEY_free)> parsed(
            d2i_X509_PUBKEY(nullptr, &at, static_cast<long>(info.size())), X509_PUBKEY_free);
        const csp::TEvpKey publicKey = csp::ExchangeKeyFromInfo(parsed.get());
        ASSERT_TRUE(publicKey);
        SessionKey = csp::NewSessionKey();
        const csp::TBytes blob = csp::WrapSessionKey(publicKey.get(), SessionKey);

        ASSERT_TRUE(AcquireContext(&Context, container, 0, nullptr));
        HCRYPTKEY userKey = 0;
        ASSERT_TRUE(GetUserKey(Context, AT_KEYEXCHANGE, &userKey));
        // The user key unwraps the blob, so the order is fixed: context, user key, then import.
        // The handle of the imported session key lands in Key.
        ASSERT_TRUE(
            ImportKey(Context, blob.data(), static_cast<std::uint32_t>(blob.size()), userKey, 0, &Key));
        EXPECT_NE(Key, 0u);
    }

    void TearDown() override
    {
        // Zero in tests that never opened a session, and then there is nothing to release.
        if (Context)
            ReleaseContext(Context, 0);
    }

    QByteArray Encrypt(QByteArray body)
    {
        // On the way in this is the length of the data, on the way out the length of the result.
        // The buffer size passed last can be the same, because encryption adds no bytes. The body
        // is taken by value, so working in place leaves the caller's copy alone.
        std::uint32_t size = static_cast<std::uint32_t>(body.size());
        EXPECT_TRUE(
            CPEncrypt(Context, Key, 0, 1, 0, reinterpret_cast<std::uint8_t *>(body.data()), &size, size));
        EXPECT_EQ(size, static_cast<std::uint32_t>(body.size()));
        return body;
    }

    QByteArray Decrypt(QByteArray body)
    {
        // Decryption takes no separate buffer size, as the result fits where the data was.
        std::uint32_t size = static_cast<std::uint32_t>(body.size());
        EXPECT_TRUE(CPDecrypt(Context, Key, 0, 1, 0, reinterpret_cast<std::uint8_t *>(body.data()), &size));
        EXPECT_EQ(size, static_cast<std::uint32_t>(body.size()));
        return body;
    }

    // The order of these members matters: the settings must be in place before the provider is
    // loaded, and the function pointers are fetched from Provider while they are initialised.
    // Moved above it, they would read a handle not yet constructed.
    TCryptoSettings Settings;
    TProviderHandle Provider;
    PFN_CPAcquireContext AcquireContext = Provider.Get<PFN_CPAcquireContext>("CPAcquireContext");
    PFN_CPReleaseContext ReleaseContext = Provider.Get<PFN_CPReleaseContext>("CPReleaseContext");
    PFN_CPGetUserKey GetUserKey = Provider.Get<PFN_CPGetUserKey>("CPGetUserKey");
    PFN_CPImportKey ImportKey = Provider.Get<PFN_CPImportKey>("CPImportKey");
    PFN_CPEncrypt CPEncrypt = Provider.Get<PFN_CPEncrypt>("CPEncrypt");
    PFN_CPDecrypt CPDecrypt = Provider.Get<PFN_CPDecrypt>("CPDecrypt");
    HCRYPTPROV Context = 0;
    HCRYPTKEY Key = 0;
    csp::TSessionKey SessionKey{};
};

// A body of the given size holding every byte value, zeros included.
QByteArray Body(qsizetype size, char salt = 0)
{
    QByteArray body(size, '\0');
    // Since 7 and 256 have no common factor, the values repeat only after 256 bytes. With salt 0,
    // byte 36 is 252 and byte 37 is 259 - 256 = 3.
    for (qsizetype i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + salt) % 256);
    return body;
}

qsizetype EqualBytes(const QByteArray &a, const QByteArray &b)
{
    qsizetype equal = 0;
    // Compares byte by byte at the same positions, as far as the shorter array goes.
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        equal += a[i] == b[i];
    return equal;
}

TEST_F(ProviderTest, BodiesKeepTheirLengthAndComeBackWhole)
{
    OpenSession();
    // Works on the raw bytes of the key that the provider received wrapped in a blob.
    const csp::TBodyCipher server(SessionKey);
    // The empty body and the lengths just around 16 and 32 are where a cipher with blocks or
    // halves would be likely to go wrong.
    for (const qsizetype size : {0, 1, 2, 15, 16, 31, 32, 33, 1000, 65536}) {
        SCOPED_TRACE(size);
        const QByteArray plain = Body(size);
        const QByteArray crypted = Encrypt(plain);
        ASSERT_EQ(crypted.size(), size);
        // Very short bodies may share bytes with their ciphertext by chance. At 32 bytes fewer
        // than 4 may agree, at 1000 fewer than 125, where chance alone gives about 4.
        if (size >= 32) {
            EXPECT_LT(EqualBytes(plain, crypted), size / 8);
        }
        EXPECT_EQ(Decrypt(crypted), plain);

        // The server's side, built from the same code, reads and writes
        // the same bytes.
        QByteArray serverCrypted = plain;
        ASSERT_TRUE(
            server.Encrypt(reinterpret_cast<std::uint8_t *>(serverCrypted.data()), serverCrypted.size()));
        // Equal bytes mean that the result depends on key and body alone. The length is kept, so
        // there is no room to send a random start value along.
        EXPECT_EQ(serverCrypted, crypted);
    }
}

TEST_F(ProviderTest, BodiesThatShareAPrefixEncryptToUnrelatedCiphertexts)
{
    OpenSession();
    for (const qsizetype size : {33, 4096, 65536}) {
        SCOPED_TRACE(size);
        const QByteArray first = Body(size);
        QByteArray lastByteDiffers = first;
        // Flips a single bit, the smallest difference two bodies of one length can have.
        lastByteDiffers[size - 1] = static_cast<char>(lastByteDiffers[size - 1] ^ 1);
        QByteArray firstByteDiffers = first;
        firstByteDiffers[0] = static_cast<char>(firstByteDiffers[0] ^ 1);

        const QByteArray a = Encrypt(first), b = Encrypt(lastByteDiffers), c = Encrypt(firstByteDiffers);
        // A cipher that works from front to back would give the same start here, because the two
        // bodies differ only in their last byte.
        EXPECT_NE(a.left(4), b.left(4)) << "the first bytes depend on the last";
        EXPECT_NE(a.right(4), c.right(4)) << "the last bytes depend on the first";
        // About one byte in 256 agrees by chance.
        EXPECT_LE(EqualBytes(a, b), size / 16 + 2);
        EXPECT_LE(EqualBytes(a, c), size / 16 + 2);
    }
}

TEST_F(ProviderTest, KeyBlobForAnotherContainerIsRefused)
{
    // Both containers exist and hold keys, so the refusal comes from the mismatch between blob and
    // user key.
    const std::vector<std::uint8_t> otherInfo = CreateContainer("profile://bob");
    OpenSession("profile://alice");
    const unsigned char *at = otherInfo.data();
    std::unique_ptr<X509_PUBKEY, decltype(&X509_PUBKEY_free)> parsed(
        d2i_X509_PUBKEY(nullptr, &at, static_cast<long>(otherInfo.size())), X509_PUBKEY_free);
    // The unwrapped-key holder made inside the call lives until the whole statement ends, so the
    // pointer taken from it stays valid while the blob is built.
    const csp::TBytes blob =
        csp::WrapSessionKey(csp::ExchangeKeyFromInfo(parsed.get()).get(), csp::NewSessionKey());

    // Starts at 77 so that the zero expected below proves that the failed call cleared it.
    HCRYPTKEY userKey = 0, sessionKey = 77;
    ASSERT_TRUE(GetUserKey(Context, AT_KEYEXCHANGE, &userKey));
    errno = 0;
    EXPECT_FALSE(
        ImportKey(Context, blob.data(), static_cast<std::uint32_t>(blob.size()), userKey, 0, &sessionKey));
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_BAD_DATA);
    EXPECT_EQ(sessionKey, 0u);

    // A damaged or truncated blob fares no better.
    for (const std::size_t size : {std::size_t(0), std::size_t(4), blob.size() - 1}) {
        // Reset in each pass, or the code left by the one before would satisfy the check.
        errno = 0;
        EXPECT_FALSE(
            ImportKey(Context, blob.data(), static_cast<std::uint32_t>(size), userKey, 0, &sessionKey));
        EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_BAD_DATA);
    }
}

TEST_F(ProviderTest, ContainerFilesAreNamedByHashAndPrivate)
{
    // Steps up the folder tree, which would leave the container folder if the name were used as a
    // path. Hashed, it becomes 64 hex digits without separators.
    const char *name = "../../escape/profile://alice";
    CreateContainer(name);
    const QString path = Settings.ContainerFolder() + '/'
                         + QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex() + ".key";
    EXPECT_TRUE(QFile::exists(path));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file-type bits. What remains must be read and write for the owner and
    // nothing for others; the folder also needs the owner's search bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(Settings.ContainerFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(Settings.ContainerFolder()).entryList(QDir::Files).size(), 1);
}

// A container file that its group or others may read or write was not
// written by the provider: its key may be known to others and is not used.
// The context names the file, for the person who must mend it.
TEST_F(ProviderTest, AContainerOpenToOthersIsNotUsedAndItsFileIsNamed)
{
    CreateContainer("profile://alice");
    const QString file = Settings.ContainerFile("profile://alice");
    HCRYPTPROV context = 0;
    // Acquired while the file is still private. The permissions are looked at when the key is
    // asked for, so this one context serves for the refusals and for the success at the end.
    ASSERT_TRUE(AcquireContext(&context, "profile://alice", 0, nullptr));
    const auto getParam = Provider.Get<PFN_CPGetProvParam>("CPGetProvParam");
    std::uint32_t size = 0;
    // The first call has no buffer and only asks for the size; the second fills an array of that
    // size.
    ASSERT_TRUE(getParam(context, PP_UNIQUE_CONTAINER, nullptr, &size, 0));
    QByteArray name(static_cast<qsizetype>(size), '\0');
    ASSERT_TRUE(
        getParam(context, PP_UNIQUE_CONTAINER, reinterpret_cast<std::uint8_t *>(name.data()), &size, 0));
    EXPECT_EQ(QFile::decodeName(name.constData()), file);

    // Each mode adds one bit to 0600: read for the group, read for others, write for the group,
    // write for others. One bit alone must be enough for a refusal.
    for (const mode_t mode : {0640, 0604, 0620, 0602}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(QFile::encodeName(file).constData(), mode), 0);
        HCRYPTKEY key = 0;
        errno = 0;
        EXPECT_FALSE(GetUserKey(context, AT_KEYEXCHANGE, &key));
        EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_PERM);
        EXPECT_EQ(key, 0u);
    }
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0600), 0);
    HCRYPTKEY key = 0;
    // The same context opens the key once the file is private again, so an earlier refusal is not
    // remembered.
    EXPECT_TRUE(GetUserKey(context, AT_KEYEXCHANGE, &key));
    EXPECT_TRUE(ReleaseContext(context, 0));
}

TEST_F(ProviderTest, ContextsFollowTheContainerFlags)
{
    HCRYPTPROV context = 0;
    errno = 0;
    // With no flags an existing container is opened and a missing one is not created.
    EXPECT_FALSE(AcquireContext(&context, "profile://nobody", 0, nullptr));
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_BAD_KEYSET);
    EXPECT_EQ(context, 0u);

    ASSERT_TRUE(AcquireContext(&context, "profile://carol", CRYPT_NEWKEYSET, nullptr));
    EXPECT_NE(context, 0u);
    HCRYPTKEY key = 0;
    errno = 0;
    EXPECT_FALSE(GetUserKey(context, AT_KEYEXCHANGE, &key)) << "a new container holds no key yet";
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_NO_KEY);
    EXPECT_TRUE(ReleaseContext(context, 0));
    errno = 0;
    EXPECT_FALSE(ReleaseContext(context, 0)) << "a context is released once";
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_BAD_UID);

    errno = 0;
    // The container outlives its context: it was released above, yet creating it again is refused.
    EXPECT_FALSE(AcquireContext(&context, "profile://carol", CRYPT_NEWKEYSET, nullptr));
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_EXISTS);
    EXPECT_TRUE(AcquireContext(&context, "profile://carol", CRYPT_DELETEKEYSET, nullptr));
    // Fails because the line before has deleted the container.
    EXPECT_FALSE(AcquireContext(&context, "profile://carol", 0, nullptr));

    // A context without a container that is named for one says which file
    // the container is (or would be), and opens no key, not even of one
    // that is there.
    const auto getParam = Provider.Get<PFN_CPGetProvParam>("CPGetProvParam");
    for (const char *name : {"profile://nobody", "profile://dave"}) {
        SCOPED_TRACE(name);
        // Makes the second name's container and leaves the first without one, so that both cases
        // run through the same checks.
        if (QByteArray(name) == "profile://dave")
            CreateContainer(name);
        ASSERT_TRUE(AcquireContext(&context, name, CRYPT_VERIFYCONTEXT, nullptr));
        char file[4096] = {};
        // Tells the call how much room there is. The array is zeroed and far longer than the path,
        // so the name read from it is terminated.
        std::uint32_t size = sizeof file;
        ASSERT_TRUE(getParam(context, PP_UNIQUE_CONTAINER, reinterpret_cast<std::uint8_t *>(file), &size, 0));
        EXPECT_EQ(QFile::decodeName(file), Settings.ContainerFile(name));
        HCRYPTKEY key = 0;
        errno = 0;
        EXPECT_FALSE(GetUserKey(context, AT_KEYEXCHANGE, &key));
        // The code is the same for both names, although the second container does hold a key.
        EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_NO_KEY);
        EXPECT_TRUE(ReleaseContext(context, 0));
    }
}

TEST_F(ProviderTest, CallsOutsideTheStandInFailCleanly)
{
    OpenSession();
    QByteArray body = Body(40);
    std::uint32_t size = 40;
    auto *data = reinterpret_cast<std::uint8_t *>(body.data());
    errno = 0;
    // There are 40 bytes of data in a buffer declared as 39, so the call must stop on the length
    // before it touches them.
    EXPECT_FALSE(CPEncrypt(Context, Key, 0, 1, 0, data, &size, 39)) << "data longer than the buffer";
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_BAD_LEN);
    EXPECT_FALSE(CPEncrypt(Context, Key, 0, 0, 0, data, &size, 40)) << "only whole bodies";
    EXPECT_FALSE(CPEncrypt(Context, Key + 1000, 0, 1, 0, data, &size, 40)) << "an unknown key";
    // Compared with a body made afresh: none of the three refused calls may have encrypted in
    // place, even partly.
    EXPECT_EQ(body, Body(40));

    // Not zero, so that the check below shows the failed call clearing it.
    HCRYPTHASH hash = 5;
    errno = 0;
    EXPECT_FALSE(Provider.Get<PFN_CPCreateHash>("CPCreateHash")(Context, 0x8004, 0, 0, &hash));
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_NOT_SUPPORTED);
    EXPECT_EQ(hash, 0u);
    errno = 0;
    // The function has to exist even though it does nothing useful here, because the client
    // refuses a library that lacks it.
    EXPECT_FALSE(
        Provider.Get<PFN_CPVerifySignature>("CPVerifySignature")(Context, 0, nullptr, 0, 0, nullptr, 0));
    EXPECT_NE(errno, 0);
}

} // namespace
} // namespace vorn::test
