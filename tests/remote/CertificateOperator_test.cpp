// The certificate operator: its settings, serial numbers, the choice of a
// certificate in the user's store, and the directory search against a
// slapd started by the test.
#include "CertificateOperator.h"
#include "CryptoTestKit.h"
#include "LocalPorts.h"
#include "TextUtils.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <ldap.h>

#include <chrono>
#include <thread>

namespace vorn::test {
namespace {

TEST(CertificateOperatorSettingsTest, ReadsItsSettingsWithDefaults)
{
    struct TCase {
        const char *Host, *Port, *ExpectedHost;
        int ExpectedPort;
    };
    const TCase cases[] = {
        {"dir1", "", "dir1:62222", 62222},
        {"dir1:62222", "", "dir1:62222", 62222},
        {"dir1", "port", "dir1:62222", 62222},
        {"a:389,b:389", "389", "a:389,b:389", 389},
        {"a,b", "389", "a:389,b:389", 389},
        {"host1389", "389", "host1389:389", 389},
        {"", "", "", 62222},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Host);
        TCryptoSettings settings;
        settings.Set("VANTEL_HOST", c.Host);
        settings.Set("VANTEL_PORT", c.Port);
        settings.Set("CERT_STORE_NAME", "");
        const TCertificateOperator certificates;
        EXPECT_EQ(certificates.DirectoryHost(), c.ExpectedHost);
        EXPECT_EQ(certificates.DirectoryPort(), c.ExpectedPort);
        EXPECT_EQ(certificates.KeyExchangeAlgId(), "1.3.6.1.4.1.6801.1.8.8");
        EXPECT_EQ(certificates.CertStoreName(), "MY");
    }

    TSystemSettings *previous = SystemSettings();
    SetSystemSettings(nullptr);
    const TCertificateOperator unset;
    SetSystemSettings(previous);
    EXPECT_TRUE(unset.KeyExchangeAlgId().isEmpty());
    EXPECT_EQ(unset.DirectoryPort(), 0);
}

TEST(CertificateOperatorSettingsTest, DirectoryNameTakesThePrefixUnlessACommonNameIsGiven)
{
    TCryptoSettings settings;
    EXPECT_EQ(TCertificateOperator::DirectoryName("Operator1"), "C=KZ;O=QRN;CN=Operator1");
    EXPECT_EQ(TCertificateOperator::DirectoryName("cn=Operator1,o=QRN"), "cn=Operator1,o=QRN");
    settings.Set("DNPrefix", "O=Other;CN=");
    EXPECT_EQ(TCertificateOperator::DirectoryName("Operator1"), "O=Other;CN=Operator1");
}

TEST(CertificateSerialTest, SerialsCompareWhole)
{
    struct TCase {
        const char *Serial, *Allowed;
        bool Allowed_;
    };
    const TCase cases[] = {
        {"0A1B2C3D", "0A1B2C3D", true}, {"0A1B2C3D", "11,0a1b2c3d;22", true},
        {"0A1B2C3D", "11 22", false},   {"1B2C", "0A1B2C3D", false}, // inside another serial
        {"0A1B", "0A1B2C3D", false},                                 // its beginning
        {"0A1B2C3D", "0A1B2C", false},                               // longer than the allowed one
        {"00A1B2", "A1B2", true},                                    // the same number
        {"", "0A1B2C3D", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(IsSerialAllowed(c.Serial, c.Allowed), c.Allowed_) << c.Serial << " in " << c.Allowed;
}

TEST(CertificateSerialTest, SessionSerialIsWholeAlsoPastAZeroByte)
{
    struct TCase {
        QByteArray Hex, Truncated, Whole;
    };
    const TCase cases[] = {
        {"0A1B2C3D", "\x3D\x2C\x1B\x0A", "\x3D\x2C\x1B\x0A"},
        {"0A1B003D", "\x3D", QByteArray("\x3D\x00\x1B\x0A", 4)},
        {"0A1B2C00", "", QByteArray("\x00\x2C\x1B\x0A", 4)},
        {"", "\x3D\x2C", "\x3D\x2C"}, // a record without the hex form
    };
    for (const TCase &c : cases) {
        TConnectionInformation session;
        session.CertSerialHex = c.Hex;
        session.CertSerial = c.Truncated;
        EXPECT_EQ(SessionCertificateSerial(session), c.Whole) << c.Hex.constData();
    }
}

TEST(CertificateSerialTest, SerialBytesRunFromTheLeastSignificant)
{
    TCertificateSpec spec;
    for (const auto &[hex, bytes, shown] :
         {std::tuple{"0A1B2C3D", QByteArray("\x3D\x2C\x1B\x0A"), "0A1B2C3D"},
          std::tuple{"80", QByteArray("\x80\x00", 2), "0080"}}) {
        spec.SerialHex = hex;
        const std::string pem = MakeCertificate(spec);
        const QByteArray der = CertificateDer(pem);
        const unsigned char *at = reinterpret_cast<const unsigned char *>(der.constData());
        const TCertificateContext certificate(d2i_X509(nullptr, &at, der.size()));
        EXPECT_EQ(CertificateSerial(certificate.get()), bytes);
        EXPECT_EQ(BytesToHexReversed(CertificateSerial(certificate.get())), shown);
    }
}

class CertificateStoreTest : public ::testing::Test {
protected:
    TCertificateContext Find(const QString &subject)
    {
        const TCertificateOperator certificates;
        return certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), {}, Session);
    }

    TCryptoSettings Settings;
    TConnectionInformation Session;
};

TEST_F(CertificateStoreTest, ChoosesOnlyAValidCertificateOfTheKeyAlgorithm)
{
    struct TCase {
        const char *Name;
        int ValidFrom, ValidTo;
        const char *Algorithm, *AllowedSerials, *ServerCertificate, *Subject;
        bool Found;
    };
    const char *rsa = "1.2.840.113549.1.1.1";
    const char *tumar = "1.3.6.1.4.1.6801.1.8.8";
    const TCase cases[] = {
        {"valid", -1, 30, tumar, "", "", "Operator1", true},
        {"any subject", -1, 30, tumar, "", "", "", true},
        {"other subject", -1, 30, tumar, "", "", "Operator2", false},
        {"expired", -30, -1, tumar, "", "", "Operator1", false},
        {"not yet valid", 1, 30, tumar, "", "", "Operator1", false},
        {"wrong key algorithm", -1, 30, rsa, "", "", "Operator1", false},
        {"allowed serial", -1, 30, tumar, "FF, 0A1B2C3D", "", "Operator1", true},
        {"disallowed serial", -1, 30, tumar, "FF,EE", "", "Operator1", false},
        {"serial inside an allowed one", -1, 30, tumar, "FF0A1B2C3DFF", "", "Operator1", false},
        {"server certificate skips the list", -1, 30, tumar, "FF", "Operator1", "Operator1", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TCryptoSettings settings;
        settings.Set("SERVER_CERTIFICATE_NAME", c.ServerCertificate);
        TCertificateSpec spec;
        spec.ValidFromDays = c.ValidFrom;
        spec.ValidToDays = c.ValidTo;
        spec.AlgorithmId = c.Algorithm;
        settings.AddToStore("user.pem", MakeCertificate(spec));
        Session.AllowedSerials = c.AllowedSerials;
        const TCertificateContext found = Find(c.Subject);
        EXPECT_EQ(found != nullptr, c.Found);
        if (found) {
            EXPECT_EQ(BytesToHexReversed(CertificateSerial(found.get())), "0A1B2C3D");
        }
    }
}

TEST_F(CertificateStoreTest, TakesTheFirstSuitableCertificateOfSeveralFiles)
{
    TCertificateSpec expired;
    expired.SerialHex = "01";
    expired.ValidToDays = -1;
    expired.ValidFromDays = -10;
    TCertificateSpec good;
    good.SerialHex = "02";
    TCertificateSpec later;
    later.SerialHex = "03";
    Settings.AddToStore("a.pem", MakeCertificate(expired) + MakeCertificate(good));
    const QByteArray der = CertificateDer(MakeCertificate(later));
    Settings.AddToStore("b.cer", der.toStdString());
    Settings.AddToStore("c.txt", "not a certificate");

    TLogCapture log;
    const TCertificateContext found = Find("Operator1");
    ASSERT_TRUE(found);
    EXPECT_EQ(BytesToHexReversed(CertificateSerial(found.get())), "02");
    EXPECT_EQ(log.Matching({"TCertificateOperator::FindCertificate founded in local store for Operator1|02"})
                  .size(),
              1);
}

// A slapd of the test's own on 127.0.0.1, with one organisation.
class TSlapd {
public:
    static QString Program()
    {
        return QStandardPaths::findExecutable("slapd", {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"});
    }

    // A port nothing listened on at the moment of asking: slapd takes no
    // port 0 (it reads it as LDAP's own port), so Start retries on another
    // when some other test took this one in the meantime.
    static int UnusedPort()
    {
        const TClosedPort unused;
        return unused.Port();
    }

    ~TSlapd()
    {
        if (FAdmin)
            ldap_unbind_ext_s(FAdmin, nullptr, nullptr);
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(10000))
                FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    // Starts it and adds the organisation's entry; empty, or why it failed.
    QString Start()
    {
        const QString folder = FFolder.path();
        QDir().mkpath(folder + "/db");
        QFile config(folder + "/slapd.conf");
        config.open(QIODevice::WriteOnly);
        config.write(QString("include /etc/ldap/schema/core.schema\n"
                             "pidfile %1/slapd.pid\n"
                             "argsfile %1/slapd.args\n"
                             "modulepath /usr/lib/ldap\n"
                             "moduleload back_mdb\n"
                             "database mdb\n"
                             "maxsize 10485760\n"
                             "suffix \"o=QRN,c=KZ\"\n"
                             "rootdn \"cn=admin,o=QRN,c=KZ\"\n"
                             "rootpw %2\n"
                             "directory %1/db\n"
                             "access to * by * read\n")
                         .arg(folder, FPassword)
                         .toUtf8());
        config.close();
        QString failure;
        for (int attempt = 0; attempt < 5; ++attempt) {
            Port = UnusedPort();
            failure = StartOn(config.fileName());
            if (failure.isEmpty())
                return Add("o=QRN,c=KZ", {{"objectClass", {"organization"}}, {"o", {"QRN"}}});
            // It says nothing at this debug level: an end is taken for a
            // port that was taken, and a broken setup fails every time.
            if (!failure.startsWith("slapd ended"))
                break;
        }
        return failure;
    }

    // Adds an entry; empty, or the error.
    QString Add(const QByteArray &dn, const std::vector<std::pair<QByteArray, QByteArrayList>> &attributes)
    {
        std::vector<berval> values;
        std::vector<std::vector<berval *>> pointers;
        std::vector<LDAPMod> mods(attributes.size());
        std::vector<LDAPMod *> modPointers;
        values.reserve(64);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            std::vector<berval *> list;
            for (const QByteArray &value : attributes[i].second) {
                values.push_back(
                    {static_cast<ber_len_t>(value.size()), const_cast<char *>(value.constData())});
                list.push_back(&values.back());
            }
            list.push_back(nullptr);
            pointers.push_back(std::move(list));
            mods[i].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
            mods[i].mod_type = const_cast<char *>(attributes[i].first.constData());
            mods[i].mod_bvalues = pointers.back().data();
            modPointers.push_back(&mods[i]);
        }
        modPointers.push_back(nullptr);
        const int result = ldap_add_ext_s(FAdmin, dn.constData(), modPointers.data(), nullptr, nullptr);
        return result == LDAP_SUCCESS ? QString() : QString::fromUtf8(ldap_err2string(result));
    }

    int Port = 0;

private:
    QString StartOn(const QString &config)
    {
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(Program(), {"-f", config, "-h", QString("ldap://127.0.0.1:%1/").arg(Port), "-d", "0"});
        if (!FProcess.waitForStarted())
            return "slapd did not start";
        // A bounded wait that only a failed start runs out; the port must be
        // this slapd's, not that of another test's server.
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (FProcess.state() == QProcess::NotRunning) {
                FProcess.waitForFinished();
                return QString("slapd ended with code %1: ").arg(FProcess.exitCode())
                       + QString::fromLocal8Bit(FProcess.readAll());
            }
            if (ListeningPort(FProcess.processId()) == Port && Bind())
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "slapd does not answer";
    }

    bool Bind()
    {
        if (FAdmin)
            ldap_unbind_ext_s(FAdmin, nullptr, nullptr);
        FAdmin = nullptr;
        const QByteArray url = "ldap://127.0.0.1:" + QByteArray::number(Port);
        if (ldap_initialize(&FAdmin, url.constData()) != LDAP_SUCCESS)
            return false;
        int version = LDAP_VERSION3;
        ldap_set_option(FAdmin, LDAP_OPT_PROTOCOL_VERSION, &version);
        QByteArray password = FPassword.toUtf8();
        berval credentials{static_cast<ber_len_t>(password.size()), password.data()};
        return ldap_sasl_bind_s(FAdmin, "cn=admin,o=QRN,c=KZ", LDAP_SASL_SIMPLE, &credentials, nullptr,
                                nullptr, nullptr)
               == LDAP_SUCCESS;
    }

    QTemporaryDir FFolder;
    QProcess FProcess;
    QString FPassword = QUuid::createUuid().toString(QUuid::WithoutBraces);
    LDAP *FAdmin = nullptr;
};

TEST_F(CertificateStoreTest, DirectoryIsSearchedAfterAClosedHost)
{
    if (TSlapd::Program().isEmpty())
        GTEST_SKIP() << "slapd is not installed (Debian package slapd)";
    TSlapd slapd;
    const QString failure = slapd.Start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    // In the order stored: another algorithm, a serial that is the first
    // half of the wanted one, the wanted one.
    TCertificateSpec otherAlgorithm;
    otherAlgorithm.AlgorithmId = "1.2.840.113549.1.1.1";
    otherAlgorithm.SerialHex = "0A1B2C3E";
    TCertificateSpec shortSerial;
    shortSerial.SerialHex = "2C3D";
    TCertificateSpec wanted;
    wanted.SerialHex = "0A1B2C3D";
    const QString added = slapd.Add(
        "cn=Operator1,o=QRN,c=KZ",
        {{"objectClass", {"person", "pkiUser"}},
         {"cn", {"Operator1"}},
         {"sn", {"Operator"}},
         {"userCertificate;binary",
          {CertificateDer(MakeCertificate(otherAlgorithm)), CertificateDer(MakeCertificate(shortSerial)),
           CertificateDer(MakeCertificate(wanted))}}});
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();

    const TClosedPort closed;
    Settings.Set("VANTEL_HOST", QString("127.0.0.1:%1,127.0.0.1:%2").arg(closed.Port()).arg(slapd.Port));
    const TCertificateOperator certificates;
    const QString subject = "CN=Operator1,O=QRN,C=KZ";
    TLogCapture log;

    const TCertificateContext any =
        certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), {}, Session);
    ASSERT_TRUE(any);
    EXPECT_EQ(BytesToHexReversed(CertificateSerial(any.get())), "2C3D")
        << "without a serial the first of the algorithm";
    EXPECT_EQ(
        log.Matching(
               {"wszUrl ",
                QString("ldap://127.0.0.1:%1/CN=Operator1,O=QRN,C=KZ?userCertificate?base").arg(slapd.Port)})
            .size(),
        1);

    Session.CertSerial = "\x3D\x2C\x1B\x0A";
    const TCertificateContext exact =
        certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), Session.CertSerial, Session);
    ASSERT_TRUE(exact);
    EXPECT_EQ(BytesToHexReversed(CertificateSerial(exact.get())), "0A1B2C3D");
    EXPECT_EQ(log.Matching({"certificate with wrong serial - 61"}).size(), 1);

    EXPECT_FALSE(certificates.FindCertificate("Nobody", certificates.KeyExchangeAlgId(), {}, Session));
    EXPECT_FALSE(certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), "\x01", Session));

    // Serials with zero bytes: the session record's CertSerial stops at the
    // first one, so each certificate here agrees with the one after it up to
    // there (0A1B2C00 not even in one byte).
    QByteArrayList certificatesWithZeros;
    for (const char *hex : {"0A1C003D", "0A1B003D", "0B1B2C00", "0A1B2C00"}) {
        TCertificateSpec spec;
        spec.CommonName = "Operator2";
        spec.SerialHex = hex;
        certificatesWithZeros << CertificateDer(MakeCertificate(spec));
    }
    const QString addedWithZeros =
        slapd.Add("cn=Operator2,o=QRN,c=KZ", {{"objectClass", {"person", "pkiUser"}},
                                              {"cn", {"Operator2"}},
                                              {"sn", {"Operator"}},
                                              {"userCertificate;binary", certificatesWithZeros}});
    ASSERT_TRUE(addedWithZeros.isEmpty()) << addedWithZeros.toStdString();
    for (const QByteArray hex : {"0A1B003D", "0A1B2C00"}) {
        SCOPED_TRACE(hex.constData());
        TConnectionInformation session;
        session.CertSerialHex = hex;
        const TCertificateContext found =
            certificates.FindCertificate("CN=Operator2,O=QRN,C=KZ", certificates.KeyExchangeAlgId(),
                                         SessionCertificateSerial(session), session);
        ASSERT_TRUE(found);
        EXPECT_EQ(BytesToHexReversed(CertificateSerial(found.get())), hex);
    }
}

TEST_F(CertificateStoreTest, DirectoryHostsThatFailGiveNothing)
{
    const TClosedPort closed;
    for (const QString &hosts : {QString("127.0.0.1:%1").arg(closed.Port()), QString("127.0.0.1:port")}) {
        SCOPED_TRACE(hosts.toStdString());
        Settings.Set("VANTEL_HOST", hosts);
        const TCertificateOperator certificates;
        EXPECT_FALSE(certificates.FindCertificate("Operator1", certificates.KeyExchangeAlgId(), {}, Session));
        LDAP *session = reinterpret_cast<LDAP *>(1);
        QByteArray host = "unchanged";
        if (hosts.endsWith("port")) {
            EXPECT_THROW(TCertificateOperator::initLdap(hosts.toLatin1(), 3, &session, &host),
                         std::invalid_argument);
        } else {
            EXPECT_EQ(TCertificateOperator::initLdap(hosts.toLatin1(), 3, &session, &host), -1);
        }
        EXPECT_EQ(session, nullptr);
    }
}

} // namespace
} // namespace vorn::test
