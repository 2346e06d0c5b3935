// The crypto operator against the stand-in provider library: loading,
// session-key import, encryption and decryption, and their failures.
#include "CertificateOperator.h"
#include "CryptoOperator.h"
#include "CryptoSession.h"
#include "CryptoTestKit.h"
#include "TextUtils.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Drives TCryptoOperator through library loading, session-key import, encryption and decryption,
// with TCryptoSession holding the server's end of the same key. A test puts a container and its
// certificate in place with AddUser, wraps the server's key with Blob and imports it into a logon
// record, which fills the record's provider context and key for the later body calls. Whether the
// library is loaded is static state, shared between operators. Failures are checked by the
// returned flag and by the log text. Stamp matches the dotted date and the time in those lines,
// two digits to each part.
const QString Stamp = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d");

class CryptoOperatorTest : public ::testing::Test {
protected:
    CryptoOperatorTest()
    {
        Session.ConnectType = 0;
        Session.ConnectName = "user1";
        Session.Certificate = "user1";
        // A distinctive text, so that searching the log for it cannot match by chance. Log lines
        // about this session carry PIN# and eight hex digits in its place.
        Session.PIN = "secret-session-7";
    }

    // The user's container and a certificate for its key in the store.
    std::string AddUser(const char *container, const QString &commonName, const QString &file)
    {
        TCertificateSpec spec;
        spec.CommonName = commonName;
        // The container comes first, since the certificate must carry the public key of that very
        // container. A session key wrapped for the certificate can then be unwrapped with the
        // container's private key.
        spec.KeyInfo = CreateContainer(container);
        const std::string certificate = MakeCertificate(spec);
        Settings.AddToStore(file, certificate);
        return certificate;
    }

    QByteArray Blob(const std::string &certificate) const
    {
        // The server wraps its own session key for the certificate's public key. The copy is made
        // by pointer and length because the blob is binary and may hold zero bytes.
        const std::vector<std::uint8_t> blob = Server.KeyBlobFor(certificate);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), static_cast<qsizetype>(blob.size()));
    }

    // Lines whose whole text matches the pattern.
    QStringList Logged(const QString &pattern) const
    {
        // The anchors make the pattern cover the whole line, so a literal bar has to be escaped by
        // the caller. Unescaped, "Err||x" would split into three alternatives, one of them empty,
        // and match whatever line is tried.
        const QRegularExpression expression('^' + pattern + '$');
        QStringList found;
        for (const QString &line : Log.Lines())
            if (expression.match(line).hasMatch())
                found << line;
        return found;
    }

    // Members are destroyed in reverse order, so the settings are in place before the log capture
    // and the server's session exist and outlast both.
    TCryptoSettings Settings;
    TLogCapture Log;
    TCryptoSession Server;
    TConnectionInformation Session;
};

TEST_F(CryptoOperatorTest, PlainSessionsPassBodiesUnchanged)
{
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    TConnectionInformation plain; // a new record: password logon, no context
    // The length 7 counts the zero byte in the middle: 3 + 1 + 3. Without it the array would end
    // at "abc", and a body cut at a zero would go unnoticed.
    const QByteArray body("abc\0def", 7);
    // The second record names a certificate but has imported no key, so it too must get its bodies
    // back as they were.
    for (TConnectionInformation *session : {&plain, &Session}) {
        QByteArray encrypted, decrypted;
        EXPECT_TRUE(crypto.Encrypt(body, encrypted, false, *session));
        EXPECT_TRUE(crypto.Decrypt(body, decrypted, false, *session));
        EXPECT_EQ(encrypted, body);
        EXPECT_EQ(decrypted, body);
    }
    // A password logon has no key to import. The refusal comes before the library is loaded, as
    // the next check shows.
    EXPECT_FALSE(crypto.ImportSessionKey(plain, certificates, "blob"));
    EXPECT_FALSE(TCryptoOperator::IsCSPLoaded());
}

TEST_F(CryptoOperatorTest, UnknownAlgorithmLoadsNothing)
{
    Settings.Set("KEY_EXCHAGE_ALGID", "1.2.840.113549.1.1.1");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    EXPECT_FALSE(crypto.ImportSessionKey(Session, certificates, "blob"));
    EXPECT_FALSE(TCryptoOperator::IsCSPLoaded());
    // The field between the bars is empty here, whereas failures inside a session show the PIN#
    // mark there.
    EXPECT_EQ(Logged("Err\\|\\|sl\t CPTumar.dll не загрузилась").size(), 1);
    // Import loads the library before it looks for the certificate, so a failed load must leave no
    // trace of a search.
    EXPECT_TRUE(Log.Matching({"TCertificateOperator::FindCertificate"}).isEmpty()) << "nothing is searched";
}

TEST_F(CryptoOperatorTest, ProviderWithoutAnEntryPointIsRefusedAndNamed)
{
    // This library lacks one entry point. The whole library is refused at loading, so a missing
    // function shows up here and not at the first call to it.
    Settings.SetImagePath(VORN_CSP_WITHOUT_VERIFY_PATH);
    TCryptoOperator crypto;
    EXPECT_FALSE(crypto.LoadCSP("1.3.6.1.4.1.6801.1.8.8"));
    EXPECT_FALSE(TCryptoOperator::IsCSPLoaded());
    // This message has no space between the time and the next word, unlike the other stamped ones,
    // and the pattern follows it exactly.
    EXPECT_EQ(
        Logged("Err\\|\\|sl\t" + Stamp + "в CPTumar.dll не загрузилась функция CPVerifySignature").size(), 1);
    EXPECT_EQ(Log.Matching({"Dbg|", "Загружается CPTumar.dll 4 " VORN_CSP_WITHOUT_VERIFY_PATH}).size(), 1);

    // The same algorithm as before, so the refusal comes from the missing path alone.
    Settings.SetImagePath(QString());
    EXPECT_FALSE(crypto.LoadCSP("1.3.6.1.4.1.6801.1.8.8")) << "no image path, no library";
}

TEST_F(CryptoOperatorTest, LibraryIsFoundByPathOrBySearch)
{
    for (const QByteArray algorithm : {"1.3.6.1.4.1.6801.1.8.8", "1.3.6.1.4.1.6801.1.4.4"}) {
        SCOPED_TRACE(algorithm.constData());
        // Made anew in each pass: the previous operator unloads the library when it goes. With one
        // operator for both, the second algorithm would find the library already loaded and test
        // nothing.
        TCryptoOperator crypto;
        EXPECT_TRUE(crypto.LoadCSP(algorithm));
        EXPECT_TRUE(TCryptoOperator::IsCSPLoaded());
        EXPECT_TRUE(crypto.LoadCSP("1.2.3")) << "a loaded library stays";
    }
    EXPECT_FALSE(TCryptoOperator::IsCSPLoaded()) << "unloaded with the operator";
    // Both passes together write this line once, so just one of the two algorithms loads the
    // library in this way.
    EXPECT_EQ(Log.Matching({"Dbg|", "sl\t Загружается CPTumar.dll 3"}).size(), 1);
}

TEST_F(CryptoOperatorTest, ImportedSessionKeyEncryptsForTheServer)
{
    const std::string certificate = AddUser("profile://user1", "user1", "user1.pem");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    ASSERT_TRUE(crypto.ImportSessionKey(Session, certificates, Blob(certificate)));
    EXPECT_EQ(crypto.Profile(), "profile://user1");
    EXPECT_NE(Session.ProviderContext, 0u);
    EXPECT_NE(Session.SessionKey, 0u);
    // The operator keeps the context as well as the record. That is how it can release it when
    // another record is imported later.
    EXPECT_EQ(crypto.ProviderContext(), Session.ProviderContext);

    // The length is 12 for the tag, 1 for the zero byte and 4 for "tail", 17 in all.
    const QByteArray request("<Parameters>\0tail", 17);
    QByteArray encrypted;
    ASSERT_TRUE(crypto.Encrypt(request, encrypted, false, Session));
    ASSERT_EQ(encrypted.size(), request.size());
    EXPECT_NE(encrypted, request);
    // Decrypted with the server's own copy of the key. A round trip through the operator alone
    // would also succeed with a wrongly imported key.
    const std::vector<std::uint8_t> plain = Server.Decrypt({encrypted.begin(), encrypted.end()});
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(plain.data()), plain.size()), request);

    const QByteArray reply("reply body");
    const std::vector<std::uint8_t> crypted = Server.Encrypt({reply.begin(), reply.end()});
    QByteArray decrypted;
    ASSERT_TRUE(crypto.Decrypt(QByteArray(reinterpret_cast<const char *>(crypted.data()), crypted.size()),
                               decrypted, true, Session));
    EXPECT_EQ(decrypted, reply);
    // Neither the record's busy flag nor the mark of a running provider call may outlive the
    // calls.
    EXPECT_FALSE(Session.Busy);
    EXPECT_FALSE(IsInCryptoCall());
    EXPECT_EQ(Log.Matching({"Start ", "TCryptoOperator::Decrypt cs->Acquire"}).size(), 1);
    EXPECT_EQ(Log.Matching({"Stop  ", "TCryptoOperator::Decrypt cs->Acquire 1"}).size(), 1);
}

TEST_F(CryptoOperatorTest, ProfileSettingNamesTheContainer)
{
    // The container and the user's certificate have different names here, so the import succeeds
    // only if the setting, not the user name, picks the container.
    Settings.Set("TUMAR_PROFILE", "profile://shared");
    const std::string certificate = AddUser("profile://shared", "user1", "user1.pem");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    EXPECT_EQ(crypto.Profile(), "profile://shared");
    EXPECT_TRUE(crypto.ImportSessionKey(Session, certificates, Blob(certificate)));
}

TEST_F(CryptoOperatorTest, BlobForAnotherContainerFailsInImport)
{
    // The user's own container and certificate are in order, so that import gets past the search
    // and the context and fails at the key itself.
    AddUser("profile://user1", "user1", "user1.pem");
    TCertificateSpec other;
    other.CommonName = "other";
    other.KeyInfo = CreateContainer("profile://other");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    EXPECT_FALSE(crypto.ImportSessionKey(Session, certificates, Blob(MakeCertificate(other))));
    EXPECT_EQ(Session.SessionKey, 0u);
    // The code is written in decimal, and the message names the provider call that failed and the
    // user.
    const QStringList lines =
        Logged("Err\\|PIN#[0-9a-f]{8}\\|sl\t" + Stamp + " ошибка " + QString::number(NTE_BAD_DATA)
               + " CPImportKey открытого ключа пользователя user1");
    EXPECT_EQ(lines.size(), 1) << Log.Lines().join('\n').toStdString();
    EXPECT_TRUE(Log.Matching({Session.PIN}).isEmpty()) << "the session identifier stays out of the log";
}

TEST_F(CryptoOperatorTest, MissingContainerFailsInAcquire)
{
    // No container is made, but the certificate is in the store, so the search succeeds and
    // acquiring the context is the step that fails.
    TCertificateSpec spec;
    spec.CommonName = "user1";
    Settings.AddToStore("user1.pem", MakeCertificate(spec));
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    // The text is no real blob. It need not be, as the failure comes before the blob is used.
    EXPECT_FALSE(crypto.ImportSessionKey(Session, certificates, "blob"));
    EXPECT_EQ(Session.ProviderContext, 0u);
    EXPECT_EQ(Logged("Err\\|PIN#[0-9a-f]{8}\\|sl\t" + Stamp + " ошибка " + QString::number(NTE_BAD_KEYSET)
                     + " CPAcquireContext контейнера profile://user1")
                  .size(),
              1);
}

TEST_F(CryptoOperatorTest, FailedEncryptionLeavesOutputAndFlagsClear)
{
    const std::string certificate = AddUser("profile://user1", "user1", "user1.pem");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    ASSERT_TRUE(crypto.ImportSessionKey(Session, certificates, Blob(certificate)));
    // Wrong but not zero: a record with neither context nor key passes bodies through unchanged,
    // and the calls would then succeed.
    Session.SessionKey += 1000; // no such key in the provider
    for (const bool encrypt : {true, false}) {
        // Starts with a known text, so that a failed call which cleared or partly filled the
        // output would be seen.
        QByteArray output("untouched");
        const bool ok = encrypt ? crypto.Encrypt("body", output, true, Session)
                                : crypto.Decrypt("body", output, false, Session);
        EXPECT_FALSE(ok);
        EXPECT_EQ(output, "untouched");
        EXPECT_FALSE(IsInCryptoCall());
        EXPECT_FALSE(Session.Busy);
    }
    const QString code = QString::number(NTE_BAD_KEY);
    EXPECT_EQ(Logged("Err\\|PIN#[0-9a-f]{8}\\|sl\t" + Stamp + " ошибка " + code
                     + " CPEncrypt для пользователя user1")
                  .size(),
              1);
    EXPECT_EQ(Logged("Err\\|PIN#[0-9a-f]{8}\\|sl\t" + Stamp + " ошибка " + code
                     + " CPDecrypt для пользователя user1")
                  .size(),
              1);
    // The closing line of the pair is written after a failed call too.
    EXPECT_EQ(Log.Matching({"Stop  ", "TCryptoOperator::Encrypt CPEncrypt 1"}).size(), 1);
}

TEST_F(CryptoOperatorTest, OnlyTheCallThatTookTheBusyFlagClearsIt)
{
    const std::string certificate = AddUser("profile://user1", "user1", "user1.pem");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    ASSERT_TRUE(crypto.ImportSessionKey(Session, certificates, Blob(certificate)));
    Session.Busy = true; // held by a caller that waited for it
    QByteArray output;
    // A flag that is already set does not make the call fail. The call must leave it as it found
    // it, since its holder still relies on it.
    EXPECT_TRUE(crypto.Encrypt("body", output, false, Session));
    EXPECT_TRUE(Session.Busy);
}

TEST_F(CryptoOperatorTest, ReconnectionReleasesTheOldContext)
{
    const std::string certificate = AddUser("profile://user1", "user1", "user1.pem");
    TCryptoOperator crypto;
    TCertificateOperator certificates;
    ASSERT_TRUE(crypto.ImportSessionKey(Session, certificates, Blob(certificate)));
    const HCRYPTPROV oldContext = Session.ProviderContext;

    TConnectionInformation renewed = Session; // the new store's record
    // The copy keeps the logon data but must not keep the handles, which belong to the first
    // record's import.
    renewed.ProviderContext = 0;
    renewed.SessionKey = 0;
    ASSERT_TRUE(crypto.ImportSessionKey(renewed, certificates, Blob(certificate)));
    EXPECT_NE(renewed.ProviderContext, oldContext);
    EXPECT_EQ(crypto.ProviderContext(), renewed.ProviderContext);

    // The provider no longer knows the old context.
    const TProviderHandle provider;
    // Calls that succeed need not reset errno, so an old value could pass for this call's error.
    errno = 0;
    EXPECT_FALSE(provider.Get<PFN_CPReleaseContext>("CPReleaseContext")(oldContext, 0));
    // The codes have their top bit set and are negative in errno, an int. The cast brings them
    // back to the unsigned value.
    EXPECT_EQ(static_cast<std::uint32_t>(errno), NTE_BAD_UID);
}

} // namespace
} // namespace vorn::test
