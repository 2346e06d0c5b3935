// The certificate operator: its settings, serial numbers, the choice of a
// certificate in the user's store, and the directory search against a
// slapd started by the test.
#include "CertificateOperator.h"
#include "CryptoTestKit.h"
#include "LocalPorts.h"
#include "Log.h"
#include "Slapd.h"
#include "TextUtils.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ldap.h>

namespace vorn::test {
namespace {

// Checks the certificate operator from its settings up to a live directory search. A test fills
// the settings first and then builds a TCertificateOperator, whose FindCertificate takes a
// subject, a key algorithm, a wanted serial and the session. The early tests cover host lists,
// directory names and serials as plain values. The later ones put generated certificates into a
// store or into a slapd entry and look at which one comes back, what is logged and which reasons
// are collected. Serials appear in two forms, hex text with the high byte first and raw bytes with
// the low byte first, so the tests convert between them.
TEST(CertificateOperatorSettingsTest, ReadsItsSettingsWithDefaults)
{
    struct TCase {
        const char *Host, *Port, *ExpectedHost;
        int ExpectedPort;
    };
    // A host without a port takes VANTEL_PORT, or 62222 when that is blank, while a host with its
    // own port keeps it. So " dir1 , dir2:389" with " 636 " gives "dir1:636,dir2:389": blanks are
    // trimmed and the second host is left alone. "host1389" merely ends in the digits of the port
    // and has no colon, so it still gets ":389". A port that is no number stays in the host text
    // and reads as 0.
    const TCase cases[] = {
        {"dir1", "", "dir1:62222", 62222},
        {"dir1:62222", "", "dir1:62222", 62222},
        {"dir1", "port", "dir1:port", 0}, // not asked on another port: told as it stands
        {" dir1 , dir2:389", " 636 ", "dir1:636,dir2:389", 636},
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
        // An empty store name has to fall back to "MY", as the last expectation of the loop
        // checks.
        settings.Set("CERT_STORE_NAME", "");
        const TCertificateOperator certificates;
        EXPECT_EQ(certificates.DirectoryHost(), c.ExpectedHost);
        EXPECT_EQ(certificates.DirectoryPort(), c.ExpectedPort);
        EXPECT_EQ(certificates.KeyExchangeAlgId(), "1.3.6.1.4.1.6801.1.8.8");
        EXPECT_EQ(certificates.CertStoreName(), "MY");
    }

    TSystemSettings *previous = SystemSettings();
    // The pointer is null just while the operator is built and is put back before the
    // expectations, so a failing check can't leave later tests without settings. With no settings
    // at all the defaults don't apply either: the port is 0 and not 62222.
    SetSystemSettings(nullptr);
    const TCertificateOperator unset;
    SetSystemSettings(previous);
    EXPECT_TRUE(unset.KeyExchangeAlgId().isEmpty());
    EXPECT_EQ(unset.DirectoryPort(), 0);
}

// A bare name is appended to the prefix. A name that already holds a common name, here in lower
// case as "cn=", comes back unchanged, so its own order and separators survive.
TEST(CertificateOperatorSettingsTest, DirectoryNameTakesThePrefixUnlessACommonNameIsGiven)
{
    TCryptoSettings settings;
    EXPECT_EQ(TCertificateOperator::DirectoryName("Operator1"), "C=KZ;O=QRN;CN=Operator1");
    EXPECT_EQ(TCertificateOperator::DirectoryName("cn=Operator1,o=QRN"), "cn=Operator1,o=QRN");
    // DirectoryName is static and reads the prefix when called, so the change shows without
    // building an operator.
    settings.Set("DNPrefix", "O=Other;CN=");
    EXPECT_EQ(TCertificateOperator::DirectoryName("Operator1"), "O=Other;CN=Operator1");
}

// The allowed list is split at commas, semicolons and blanks, and the serial is compared with
// whole items regardless of case. "0A1B2C3D" is therefore found in "11,0a1b2c3d;22", but a serial
// that is just a part of an item is refused. Leading zeros don't count, and an empty serial
// doesn't match a filled list.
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

// The serial is taken from the hex form, turned round to start with the low byte: "0A1B003D"
// becomes 3D 00 1B 0A. CertSerial ends before the first zero byte, here after 3D, so it serves
// just when the hex form is empty.
TEST(CertificateSerialTest, SessionSerialIsWholeAlsoPastAZeroByte)
{
    struct TCase {
        QByteArray Hex, Truncated, Whole;
    };
    // Values with a zero byte need the explicit length 4, because a QByteArray made from a bare
    // character pointer ends at the first zero. For "0A1B2C00" the zero comes first, so the
    // truncated form is empty.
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

// A DER integer is signed, so serial 80 is stored with a zero byte in front to stay positive. Read
// from the low end this is 80 00, and shown as hex it is "0080", not "80".
TEST(CertificateSerialTest, SerialBytesRunFromTheLeastSignificant)
{
    TCertificateSpec spec;
    for (const auto &[hex, bytes, shown] :
         {std::tuple{"0A1B2C3D", QByteArray("\x3D\x2C\x1B\x0A"), "0A1B2C3D"},
          std::tuple{"80", QByteArray("\x80\x00", 2), "0080"}}) {
        spec.SerialHex = hex;
        const std::string pem = MakeCertificate(spec);
        const QByteArray der = CertificateDer(pem);
        // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets this copy
        // and not the buffer's own address.
        const unsigned char *at = reinterpret_cast<const unsigned char *>(der.constData());
        const TCertificateContext certificate(d2i_X509(nullptr, &at, der.size()));
        EXPECT_EQ(CertificateSerial(certificate.get()), bytes);
        EXPECT_EQ(BytesToHexReversed(CertificateSerial(certificate.get())), shown);
    }
}

// Base fixture for the searches. A test prepares Settings and Session and then calls Find, which
// asks for the configured key algorithm and passes no serial, so any serial the session allows
// will do.
class CertificateStoreTest : public ::testing::Test {
protected:
    // The list at passedOver receives the reasons why nothing was taken. Null means that the
    // caller doesn't want them.
    TCertificateContext Find(const QString &subject, QStringList *passedOver = nullptr)
    {
        // Built anew for each call, so settings changed between two searches take effect.
        const TCertificateOperator certificates;
        return certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), {}, Session,
                                            passedOver);
    }

    TCryptoSettings Settings;
    TConnectionInformation Session;
};

// The lines the log writes at its default level, as TLogCapture gives them.
QStringList DefaultLevel(const QStringList &lines)
{
    // A captured line starts with its level and a bar. The anchor keeps a message that merely
    // contains "inf|" from being counted.
    return lines.filter(QRegularExpression("^inf\\|"));
}

// A slapd of the test's own with an entry per certificate, each below
// o=QRN,c=KZ as cn=<name>.
class DirectoryTest : public CertificateStoreTest {
protected:
    // Slapd.Start returns an empty string on success and the reason otherwise. Both the skip and a
    // failed assertion here keep the test body from running, so a test of this fixture can count
    // on a running server.
    void SetUp() override
    {
        if (TSlapd::Program().isEmpty())
            GTEST_SKIP() << "slapd is not installed (Debian package slapd)";
        const QString failure = Slapd.Start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // Returns the server's complaint, or an empty string once the entry is stored. The
    // certificates, in DER form, become values of one attribute of one entry. The class person
    // requires cn and sn, and pkiUser is what permits userCertificate.
    QString AddEntry(const QByteArray &name, const QByteArrayList &certificates)
    {
        return Slapd.Add("cn=" + name + ",o=QRN,c=KZ", {{"objectClass", {"person", "pkiUser"}},
                                                        {"cn", {name}},
                                                        {"sn", {"Operator"}},
                                                        {"userCertificate;binary", certificates}});
    }

    TSlapd Slapd;
};

// Each case stores a single certificate and asks for it once, so the result depends on that
// certificate alone. The serial and the subject are the defaults of TCertificateSpec, 0A1B2C3D and
// CN=Operator1,O=QRN,C=KZ.
TEST_F(CertificateStoreTest, ChoosesOnlyAValidCertificateOfTheKeyAlgorithm)
{
    // ValidFrom and ValidTo are days counted from now: -1 and 30 enclose the present, -30 and -1
    // lie behind it, 1 and 30 ahead of it.
    struct TCase {
        const char *Name;
        int ValidFrom, ValidTo;
        const char *Algorithm, *AllowedSerials, *ServerCertificate, *Subject;
        bool Found;
    };
    const char *rsa = "1.2.840.113549.1.1.1";
    const char *tumar = "1.3.6.1.4.1.6801.1.8.8";
    // A bare subject is matched against the common name, and an empty one accepts any certificate.
    // A whole name is compared part by part, so case, blanks, separators, order and a long type
    // name make no difference, but a missing part does: "CN=Operator1,O=QRN" finds nothing because
    // C=KZ is left out.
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
        // The server names the certificate by its whole subject.
        {"whole name", -1, 30, tumar, "", "", "CN=Operator1,O=QRN,C=KZ", true},
        {"whole name, other case and blanks", -1, 30, tumar, "", "", "cn=operator1, o=QRN; c=kz", true},
        {"whole name in the certificate's order", -1, 30, tumar, "", "", "C=KZ,O=QRN,CN=Operator1", true},
        {"whole name with a long type", -1, 30, tumar, "", "", "CN=Operator1,O=QRN,countryName=KZ", true},
        {"part of the name", -1, 30, tumar, "", "", "CN=Operator1,O=QRN", false},
        {"another whole name", -1, 30, tumar, "", "", "CN=Operator2,O=QRN,C=KZ", false},
        {"whole name out of its dates", -30, -1, tumar, "", "", "CN=Operator1,O=QRN,C=KZ", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TCryptoSettings settings;
        // When the subject asked for is the server's own certificate, the session's serial list
        // isn't applied. That is why 0A1B2C3D is found although the list holds just FF.
        settings.Set("SERVER_CERTIFICATE_NAME", c.ServerCertificate);
        TCertificateSpec spec;
        spec.ValidFromDays = c.ValidFrom;
        spec.ValidToDays = c.ValidTo;
        spec.AlgorithmId = c.Algorithm;
        settings.AddToStore("user.pem", MakeCertificate(spec));
        // Session belongs to the fixture and lasts through the loop, so it is set even when the
        // list is empty. Otherwise the serials of the case before would still apply.
        Session.AllowedSerials = c.AllowedSerials;
        const TCertificateContext found = Find(c.Subject);
        EXPECT_EQ(found != nullptr, c.Found);
        if (found) {
            EXPECT_EQ(BytesToHexReversed(CertificateSerial(found.get())), "0A1B2C3D");
        }
    }
}

// Two certificates would do, 02 in the first file and 03 in the second. The search has to step
// over the expired 01 within the same file and then stop at 02.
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
    // The second file holds DER and the first PEM, so both forms lie in the store side by side.
    const QByteArray der = CertificateDer(MakeCertificate(later));
    Settings.AddToStore("b.cer", der.toStdString());
    // A file that holds no certificate must not upset the search.
    Settings.AddToStore("c.txt", "not a certificate");

    TLogCapture log;
    const TCertificateContext found = Find("Operator1");
    ASSERT_TRUE(found);
    EXPECT_EQ(BytesToHexReversed(CertificateSerial(found.get())), "02");
    // The line names the subject and the serial, and one match shows that the choice is logged
    // once.
    EXPECT_EQ(log.Matching({"TCertificateOperator::FindCertificate founded in local store for Operator1|02"})
                  .size(),
              1);
}

// The servers before the one that answers are passed over, a port that is
// no number among them, each said in the log at its default level.
TEST_F(DirectoryTest, DirectoryIsSearchedAfterHostsThatFail)
{
    // In the order stored: another algorithm, a serial that is the first
    // half of the wanted one, the wanted one.
    TCertificateSpec otherAlgorithm;
    otherAlgorithm.AlgorithmId = "1.2.840.113549.1.1.1";
    otherAlgorithm.SerialHex = "0A1B2C3E";
    TCertificateSpec shortSerial;
    // Low byte first this is 3D 2C, which is how the wanted serial 3D 2C 1B 0A begins. A
    // comparison over the shorter length would accept it, and it is stored ahead of the wanted one
    // so that such a mistake shows.
    shortSerial.SerialHex = "2C3D";
    TCertificateSpec wanted;
    wanted.SerialHex = "0A1B2C3D";
    const QString added = AddEntry("Operator1", {CertificateDer(MakeCertificate(otherAlgorithm)),
                                                 CertificateDer(MakeCertificate(shortSerial)),
                                                 CertificateDer(MakeCertificate(wanted))});
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();

    const TClosedPort closed;
    // The order matters: a port that is no number, a port that refuses, then the real server. The
    // search reaches slapd only if neither of the first two ends it.
    Settings.Set("VANTEL_HOST",
                 QString("127.0.0.1:abc,127.0.0.1:%1,127.0.0.1:%2").arg(closed.Port()).arg(Slapd.Port));
    const TCertificateOperator certificates;
    const QString subject = "CN=Operator1,O=QRN,C=KZ";
    TLogCapture log;

    const TCertificateContext any =
        certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), {}, Session);
    ASSERT_TRUE(any);
    EXPECT_EQ(BytesToHexReversed(CertificateSerial(any.get())), "2C3D")
        << "without a serial the first of the algorithm";
    // The subject goes into the URL as the base of the search with scope base, so a single entry
    // is read and no subtree.
    EXPECT_EQ(
        log.Matching(
               {"wszUrl ",
                QString("ldap://127.0.0.1:%1/CN=Operator1,O=QRN,C=KZ?userCertificate?base").arg(Slapd.Port)})
            .size(),
        1);
    // Counted after a single search, so each failing host is told once. The lines come in the
    // order of the host list, which the two checks by index rely on.
    const QStringList skipped = DefaultLevel(log.Matching({QString::fromUtf8("не ответил и пропущен")}));
    ASSERT_EQ(skipped.size(), 2) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(
        skipped[0].contains(QString::fromUtf8("127.0.0.1:abc — порт «abc» не является номером порта")))
        << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].contains(QString::fromUtf8("127.0.0.1:%1 — сервер недоступен").arg(closed.Port())))
        << skipped[1].toStdString();

    // The session holds the serial low byte first, so this is 0A1B2C3D.
    Session.CertSerial = "\x3D\x2C\x1B\x0A";
    const TCertificateContext exact =
        certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), Session.CertSerial, Session);
    ASSERT_TRUE(exact);
    EXPECT_EQ(BytesToHexReversed(CertificateSerial(exact.get())), "0A1B2C3D");
    // Two certificates stand before the wanted one, yet a single line is expected. It belongs to
    // 2C3D, while the one of the other algorithm isn't reported for its serial.
    EXPECT_EQ(log.Matching({"certificate with wrong serial - 61"}).size(), 1);

    // A name without an entry and a serial that no certificate of the entry has both give null,
    // not the nearest match.
    EXPECT_FALSE(certificates.FindCertificate("Nobody", certificates.KeyExchangeAlgId(), {}, Session));
    EXPECT_FALSE(certificates.FindCertificate(subject, certificates.KeyExchangeAlgId(), "\x01", Session));

    // Serials with zero bytes: the session record's CertSerial stops at the
    // first one, so each certificate here agrees with the one after it up to
    // there (0A1B2C00 not even in one byte).
    QByteArrayList certificatesWithZeros;
    // The order sets the trap. 0A1C003D is 3D 00 1C 0A and 0A1B003D is 3D 00 1B 0A, so a
    // comparison that stops at the zero would take the first for the second. The bytes of 0A1B2C00
    // start with the zero, so a cut serial would be empty and accept the very first certificate.
    for (const char *hex : {"0A1C003D", "0A1B003D", "0B1B2C00", "0A1B2C00"}) {
        TCertificateSpec spec;
        spec.CommonName = "Operator2";
        spec.SerialHex = hex;
        certificatesWithZeros << CertificateDer(MakeCertificate(spec));
    }
    const QString addedWithZeros = AddEntry("Operator2", certificatesWithZeros);
    ASSERT_TRUE(addedWithZeros.isEmpty()) << addedWithZeros.toStdString();
    for (const QByteArray hex : {"0A1B003D", "0A1B2C00"}) {
        SCOPED_TRACE(hex.constData());
        // Just the hex form is filled, so the wanted serial can't come from CertSerial.
        TConnectionInformation session;
        session.CertSerialHex = hex;
        const TCertificateContext found =
            certificates.FindCertificate("CN=Operator2,O=QRN,C=KZ", certificates.KeyExchangeAlgId(),
                                         SessionCertificateSerial(session), session);
        ASSERT_TRUE(found);
        EXPECT_EQ(BytesToHexReversed(CertificateSerial(found.get())), hex);
    }
}

// Name selects the set-up in the test body and also ends the test's name. Words is the expected
// reason, in which %1 stands for the port used.
struct TDirectoryFaultCase {
    const char *Name;
    const char *Port; // VANTEL_PORT
    const char *Words;
};

// Derived from the store fixture and not from DirectoryTest, so these cases also run where slapd
// isn't installed.
class DirectoryFaultTest : public CertificateStoreTest,
                           public ::testing::WithParamInterface<TDirectoryFaultCase> {};

// A directory that gives nothing says which one and why, for the person and
// in the log at its default level; a server that never answers is given up
// within the time-out.
TEST_P(DirectoryFaultTest, TheDirectoryAndTheReasonAreTold)
{
    const TDirectoryFaultCase &fault = GetParam();
    const TClosedPort closed;
    const TSilentPort silent;
    const QString name = fault.Name;
    const int port = name == "Silent" ? silent.Port() : closed.Port();
    // The host is left without a port in the PortNoNumber case so that "abc" from VANTEL_PORT is
    // attached to it. With a port of its own the setting would be ignored and the fault would not
    // arise.
    Settings.Set("VANTEL_HOST",
                 name == "PortNoNumber" ? QString("127.0.0.1") : QString("127.0.0.1:%1").arg(port));
    Settings.Set("VANTEL_PORT", fault.Port);
    TCertificateOperator certificates;
    // The Silent case expects the words "за 2 с", so this value and that text have to change
    // together.
    certificates.DirectoryTimeout = std::chrono::seconds(2);
    TLogCapture log;

    QStringList passedOver;
    EXPECT_FALSE(
        certificates.FindCertificate("Operator1", certificates.KeyExchangeAlgId(), {}, Session, &passedOver));
    const QString words = QString::fromUtf8(fault.Words).replace("%1", QString::number(port));
    // One host is configured, so one reason is expected.
    ASSERT_EQ(passedOver.size(), 1) << passedOver.join('\n').toStdString();
    EXPECT_EQ(passedOver.first(),
              QString::fromUtf8("каталог сертификатов (настройки «VANTEL_HOST», «VANTEL_PORT») недоступен: ")
                  + words);
    EXPECT_EQ(DefaultLevel(log.Matching({QString::fromUtf8("Каталог сертификатов"), words})).size(), 1)
        << log.Lines().join('\n').toStdString();

    // A pointer that is neither null nor usable, there to show that initLdap clears it on failure.
    // It must not be passed to an LDAP call.
    LDAP *session = reinterpret_cast<LDAP *>(1);
    QByteArray host = "unchanged";
    QStringList failures;
    // Called directly to check what a failure leaves behind: -1 is returned, the session is null
    // and the host keeps its old value. The failure list holds the bare reason, without the words
    // about the settings that FindCertificate puts in front.
    EXPECT_EQ(TCertificateOperator::initLdap(certificates.DirectoryHost(), 3, &session, &host, &failures,
                                             std::chrono::seconds(2)),
              -1);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(host, "unchanged");
    EXPECT_EQ(failures, QStringList{words});
}

// The last argument builds the end of each test's name from Name, which must therefore be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, DirectoryFaultTest,
    ::testing::Values(
        TDirectoryFaultCase{"Refused", "", "127.0.0.1:%1 — сервер недоступен (соединение не установлено)"},
        TDirectoryFaultCase{"PortNoNumber", "abc", "127.0.0.1:abc — порт «abc» не является номером порта"},
        TDirectoryFaultCase{"Silent", "", "127.0.0.1:%1 — не ответил за 2 с"}),
    [](const auto &info) { return std::string(info.param.Name); });

// The validity is given in days from now. AllowedSerials is the session's list, and an empty one
// sets no limit.
struct TJudgedCase {
    const char *Name;
    int ValidFrom, ValidTo;
    const char *Algorithm;
    const char *AllowedSerials;
    const char *Words; // why it is passed over; empty: it is taken
};

// Takes the running slapd from DirectoryTest, so these cases are skipped where it isn't installed.
class DirectoryJudgementTest : public DirectoryTest, public ::testing::WithParamInterface<TJudgedCase> {};

// A certificate found in the directory is judged as one found in the user's
// store: its dates, its key algorithm, the serials the server allows.
TEST_P(DirectoryJudgementTest, ACertificateServesOnlyWhereOneOfTheStoreWould)
{
    const TJudgedCase &judged = GetParam();
    TCertificateSpec spec;
    spec.CommonName = "Operator7";
    spec.ValidFromDays = judged.ValidFrom;
    spec.ValidToDays = judged.ValidTo;
    spec.AlgorithmId = judged.Algorithm;
    // The certificate goes into the directory and not into the store, so whatever is found or
    // refused comes from slapd.
    const QString added = AddEntry("Operator7", {CertificateDer(MakeCertificate(spec))});
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    Settings.Set("VANTEL_HOST", QString("127.0.0.1:%1").arg(Slapd.Port));
    Session.AllowedSerials = judged.AllowedSerials;
    TLogCapture log;

    QStringList passedOver;
    const TCertificateContext found = Find("CN=Operator7,O=QRN,C=KZ", &passedOver);
    const QString words = QString::fromUtf8(judged.Words);
    // Found and refused exclude each other: the certificate is null exactly when a reason is
    // expected.
    EXPECT_EQ(found == nullptr, !words.isEmpty());
    if (words.isEmpty()) {
        EXPECT_TRUE(passedOver.isEmpty());
        EXPECT_EQ(
            DefaultLevel(log.Matching({QString::fromUtf8("взят в каталоге сертификатов 127.0.0.1")})).size(),
            1);
        // What follows checks a refusal, which a certificate that was taken doesn't have.
        return;
    }
    ASSERT_EQ(passedOver.size(), 1);
    // The reason names the server, the subject and the serial before it says what is wrong, so the
    // certificate can be told from others in the directory.
    const QString prefix = QString::fromUtf8("в каталоге сертификатов 127.0.0.1:%1: сертификат "
                                             "«CN=Operator7,O=QRN,C=KZ» (серийный номер 0A1B2C3D) ")
                               .arg(Slapd.Port);
    EXPECT_TRUE(passedOver.first().startsWith(prefix)) << passedOver.first().toStdString();
    EXPECT_TRUE(passedOver.first().contains(words)) << passedOver.first().toStdString();
    // The same text that the caller receives must also be in the log once.
    EXPECT_EQ(DefaultLevel(log.Matching({prefix})).size(), 1);
}

// Each refused case departs from Valid in one respect, the dates, the algorithm or the serial
// list, so the expected words can have just one cause.
INSTANTIATE_TEST_SUITE_P(Certificates, DirectoryJudgementTest,
                         ::testing::Values(TJudgedCase{"Valid", -1, 30, "1.3.6.1.4.1.6801.1.8.8", "", ""},
                                           TJudgedCase{"Expired", -30, -1, "1.3.6.1.4.1.6801.1.8.8", "",
                                                       "срок его действия истек"},
                                           TJudgedCase{"NotYetValid", 2, 30, "1.3.6.1.4.1.6801.1.8.8", "",
                                                       "срок его действия еще не наступил"},
                                           TJudgedCase{"OtherAlgorithm", -1, 30, "1.2.840.113549.1.1.1", "",
                                                       "выпущен для алгоритма ключа 1.2.840.113549.1.1.1"},
                                           TJudgedCase{"AllowedSerial", -1, 30, "1.3.6.1.4.1.6801.1.8.8",
                                                       "FF,0A1B2C3D", ""},
                                           TJudgedCase{"SerialNotAllowed", -1, 30, "1.3.6.1.4.1.6801.1.8.8",
                                                       "FF", "не входит в число разрешенных"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The entry the README shows for the default "DNPrefix" is found under the
// bare name, and a name without an entry says which DN was asked for.
TEST(DirectoryNameTest, TheEntryTheReadmeShowsIsFound)
{
    // This test has no fixture, so it makes the check for slapd itself.
    if (TSlapd::Program().isEmpty())
        GTEST_SKIP() << "slapd is not installed (Debian package slapd)";
    TCryptoSettings settings;
    TSlapd slapd;
    // With the default prefix the name becomes C=KZ;O=QRN;CN=Operator, which puts the common name
    // at the top of the tree. The server is therefore started with cn=Operator as its root.
    const QString failure =
        slapd.Start("cn=Operator", {{"objectClass", {"organizationalRole"}}, {"cn", {"Operator"}}});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // LDAP accepts an entry only below an existing parent, so the organization is added before the
    // country beneath it.
    ASSERT_EQ(slapd.Add("o=QRN,cn=Operator", {{"objectClass", {"organization"}}, {"o", {"QRN"}}}), QString());
    TCertificateSpec spec;
    spec.CommonName = "Operator";
    ASSERT_EQ(slapd.Add("c=KZ,o=QRN,cn=Operator",
                        {{"objectClass", {"country", "pkiUser"}},
                         {"c", {"KZ"}},
                         {"userCertificate;binary", {CertificateDer(MakeCertificate(spec))}}}),
              QString());
    settings.Set("VANTEL_HOST", QString("127.0.0.1:%1").arg(slapd.Port));
    const TCertificateOperator certificates;
    const TConnectionInformation session;

    const TCertificateContext found =
        certificates.FindCertificate("Operator", certificates.KeyExchangeAlgId(), {}, session);
    ASSERT_TRUE(found);
    // The certificate's subject runs in the opposite order to the directory name it was found
    // under, so the two orders need not agree.
    EXPECT_EQ(CertificateSubject(found.get()), "CN=Operator,O=QRN,C=KZ");

    QStringList passedOver;
    EXPECT_FALSE(
        certificates.FindCertificate("Nobody", certificates.KeyExchangeAlgId(), {}, session, &passedOver));
    // The server did answer here, so the reason speaks of a missing entry and not of an
    // unavailable directory. It shows the name with the prefix added, which is the one the
    // directory was asked for.
    EXPECT_EQ(passedOver, QStringList{QString::fromUtf8("в каталоге сертификатов 127.0.0.1:%1 нет записи "
                                                        "«C=KZ;O=QRN;CN=Nobody»")
                                          .arg(slapd.Port)});
}

} // namespace
} // namespace vorn::test
