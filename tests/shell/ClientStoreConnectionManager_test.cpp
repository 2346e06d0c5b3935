// The logon exchange of each logon kind against the test server, parameter
// by parameter, the session record and header, logoff, the failures of a
// logon and their exit codes, the reaction to security errors, password
// changes, alerts and the server part of the title.
#include "LogonTestKit.h"

#include "ApplicationTitle.h"
#include "ClientStoreDirectories.h"
#include "CodePage.h"
#include "DateTime.h"
#include "DirectoriesFixtures.h"
#include "FixtureTable.h"
#include "Journal.h"
#include "LocalPorts.h"
#include "Log.h"
#include "Packer.h"
#include "ProgramUpdate.h"
#include "QtUiPort.h"
#include "SecurityErrors.h"
#include "Slapd.h"
#include "SystemQueries.h"
#include "TextUtils.h"
#include "Waiting.h"
#include "frmLoading.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vorn::test {
namespace {

class ConnectionManagerTest : public LogonTest {
protected:
    QByteArray ExpectedConnect(const QString &name, int language, int delimiter) const
    {
        return PacketOf([&](TPacker &p) {
            p.AddString("ConnectName", name);
            p.AddInteger("ConnectType", 0);
            p.AddInteger("Language", language);
            p.AddString("Address", GetHostAddresses());
            p.AddString("MacAddress", GetMACAdress());
            p.AddInteger("SystemDelimiter", delimiter);
        });
    }

    QByteArray ExpectedContinue(const QString &password, const QString &newPassword, const QByteArray &serial,
                                const QByteArray &serialHex) const
    {
        return PacketOf([&](TPacker &p) {
            p.AddString("Parameter", password);
            p.AddString("Parameter2", newPassword);
            p.AddInteger("Step", 1);
            p.AddBlob("CertSerial", serial);
            p.AddString("CertSerialHex", AnsiToUnicode(serialHex));
            p.AddString("Client_Version", "1.0.0.0");
            p.AddDateTime("Client_Version_Date", FileDateTime(FProgram.Path));
        });
    }
};

struct TKindCase {
    const char *Name;
    int Kind;
    bool RawReply;
    QByteArray Serial; // as sent: the certificate's bytes, least significant first
    QByteArray SerialHex;
};

class LogonKindTest : public ConnectionManagerTest, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(LogonKindTest, SendsTheExchangeOfItsKindAndEndsTheSession)
{
    const TKindCase &kind = GetParam();
    if (kind.Kind == 0)
        PrepareEncryptedUser(kind.RawReply);
    if (kind.Kind == 2)
        AddCertificate("Operator2");
    auto store = MakeStore();
    Answer(kind.Name, "pass-" + QString::number(kind.Kind), {}, 1, 2);

    ASSERT_TRUE(store->Logon(false));
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::LoggedOn);
    EXPECT_EQ(LogonExitCode(store->LastLogonResult()), 0);
    EXPECT_EQ(Operations(), QStringList({"Connect", "ConnectContinue", "GetVersionInformation",
                                         "GetConnectionInformation"}));

    const QJsonObject connect = Requests("Connect").first();
    EXPECT_EQ(connect["header"].toString(), "");
    EXPECT_FALSE(connect["crypted"].toBool());
    EXPECT_EQ(connect["params"].toArray(), ParamsOf(ExpectedConnect(kind.Name, 1, 2)));

    const TConnectionInformation &info = *store->ConnectionInfo();
    const QJsonObject proceed = Requests("ConnectContinue").first();
    EXPECT_EQ(proceed["header"].toString(), info.PIN);
    EXPECT_FALSE(proceed["crypted"].toBool());
    EXPECT_EQ(proceed["params"].toArray(), ParamsOf(ExpectedContinue("pass-" + QString::number(kind.Kind), {},
                                                                     kind.Serial, kind.SerialHex)));

    const QJsonObject information = Requests("GetConnectionInformation").first();
    EXPECT_EQ(information["params"].toArray(), ParamsOf(PacketOf([&](TPacker &p) {
                  p.AddString("Client_Version", "1.0.0.0");
                  p.AddDateTime("Client_Version_Date", FileDateTime(FProgram.Path));
              })));

    const TLogonUser user = FFixture->User(kind.Name);
    EXPECT_EQ(info.ConnectType, kind.Kind);
    EXPECT_EQ(info.ConnectName, kind.Name);
    EXPECT_EQ(info.UserID, user.UserID);
    EXPECT_EQ(info.BranchID, user.BranchID);
    EXPECT_EQ(info.SiteID, user.SiteID);
    EXPECT_EQ(info.SystemDelimiterID, user.SystemDelimiterID);
    EXPECT_EQ(info.SiteAdministrator, user.SiteAdministrator == 1);
    EXPECT_EQ(info.SystemAdministrator, user.SystemAdministrator == 1);
    EXPECT_EQ(info.Certificate, user.Certificate.isEmpty() ? kind.Name : user.Certificate);
    EXPECT_FALSE(info.AllowedSerials.contains('?'));
    EXPECT_EQ(IsEncryptionOn(info), kind.Kind == 0);
    EXPECT_EQ(store->GetLogonName(), kind.Name);

    QByteArray header;
    const TSessionHeaderProc headerProc = store->SessionHeaderProc();
    headerProc(header);
    EXPECT_EQ(header, UnicodeToAnsi(info.PIN));

    const QString pin = info.PIN;
    EXPECT_EQ(FFixture->OpenSessions(), 1);
    store->Disconnect();
    const QJsonObject logoff = Requests("Disconnect").first();
    EXPECT_TRUE(logoff["crypted"].toBool());
    EXPECT_EQ(logoff["session"].toString(), pin);
    // The server reads the identifier out of the body, which travelled
    // encrypted only for kind 0.
    EXPECT_EQ(logoff["packet"].toString(), pin);
    EXPECT_EQ(QByteArray::fromBase64(logoff["bodyBase64"].toString().toLatin1()) != pin.toLatin1(),
              kind.Kind == 0);
    EXPECT_EQ(FFixture->OpenSessions(), 0);
    EXPECT_TRUE(Boxes().isEmpty());

    store.reset();
    TClientStoreConnectionManager::SetInstance(nullptr);
    headerProc(header);
    EXPECT_TRUE(header.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogonKindTest,
    ::testing::Values(TKindCase{"operator3", 3, false, {}, {}},
                      TKindCase{"operator2", 2, false, QByteArray::fromHex("3D2C1B0A"), "0A1B2C3D"},
                      TKindCase{"operator0", 0, false, QByteArray::fromHex("3D2C1B0A"), "0A1B2C3D"},
                      TKindCase{"operator0", 0, true, QByteArray::fromHex("3D2C1B0A"), "0A1B2C3D"}),
    [](const auto &info) { return std::string(info.param.Name) + (info.param.RawReply ? "Raw" : ""); });

TEST_F(ConnectionManagerTest, EncryptedSessionsEncryptThePasswordChange)
{
    PrepareEncryptedUser();
    auto store = MakeStore();
    Answer("operator0", "pass-0", "new-0", 1, 0);
    ASSERT_TRUE(store->Logon(false));

    const QJsonObject change = Requests("SetUserPassword").first();
    EXPECT_TRUE(change["crypted"].toBool());
    EXPECT_NE(QByteArray::fromBase64(change["bodyBase64"].toString().toLatin1()),
              change["packet"].toString().toUtf8());
    EXPECT_EQ(change["params"].toArray(), ParamsOf(PacketOf([](TPacker &p) {
                  p.AddDouble("User_ID", 0);
                  p.AddString("Distinguished_Name", "operator0");
                  p.AddString("Password", "new-0");
                  p.AddString("Old_Password", "pass-0");
              })));
    EXPECT_EQ(FFixture->User("operator0").Password, "new-0");
    EXPECT_EQ(Requests("ConnectContinue").first()["params"].toArray(),
              ParamsOf(ExpectedContinue("pass-0", "new-0", QByteArray::fromHex("3D2C1B0A"), "0A1B2C3D")));
}

TEST_F(ConnectionManagerTest, PasswordChangeOfAnotherUserSendsNoOldPassword)
{
    auto store = MakeStore();
    Answer("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));
    ASSERT_TRUE(store->SetUserPassword(102, "operator2", "other-new"));
    EXPECT_EQ(Requests("SetUserPassword").first()["params"].toArray(), ParamsOf(PacketOf([](TPacker &p) {
                  p.AddDouble("User_ID", 102);
                  p.AddString("Distinguished_Name", "operator2");
                  p.AddString("Password", "other-new");
              })));
    EXPECT_EQ(FFixture->User("operator2").Password, "other-new");
}

// The store forgets the logon's password, so a later change of one's own
// password sends the current one the caller asked for; the server checks it.
TEST_F(ConnectionManagerTest, OwnPasswordChangeSendsTheCurrentPasswordGiven)
{
    auto store = MakeStore();
    Answer("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));
    EXPECT_TRUE(store->IsSessionUser("operator3"));
    EXPECT_FALSE(store->IsSessionUser("operator2"));
    ASSERT_TRUE(store->SetUserPassword(103, "operator3", "new-3", QString("pass-3")));
    EXPECT_EQ(Requests("SetUserPassword").first()["params"].toArray(), ParamsOf(PacketOf([](TPacker &p) {
                  p.AddDouble("User_ID", 103);
                  p.AddString("Distinguished_Name", "operator3");
                  p.AddString("Password", "new-3");
                  p.AddString("Old_Password", "pass-3");
              })));
    EXPECT_EQ(FFixture->User("operator3").Password, "new-3");

    // Another user's change ignores a current password given.
    ASSERT_TRUE(store->SetUserPassword(102, "operator2", "other-new", QString("new-3")));
    EXPECT_EQ(JournalParameter(Requests("SetUserPassword").last(), "Old_Password"), QJsonValue());
}

TEST_F(ConnectionManagerTest, PasswordsNeverReachTheLogNorTheSettings)
{
    InitLog(llWarning | llError | llDebug | llPacket | llThread | llDatabase | lfUtf8);
    TLogonUser user = FFixture->User("operator3");
    user.Password = "Pa55-secret-7";
    FFixture->SetUser(user);
    auto store = MakeStore();
    Answer("operator3", "Pa55-secret-7", "N3w-secret-8");
    ASSERT_TRUE(store->Logon(false));
    ASSERT_TRUE(store->SetUserPassword(102, "operator2", "Th1rd-secret-9"));
    store->Disconnect();
    InitLog(0);

    QFile log(GetLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    ASSERT_TRUE(text.contains("TPacker::UpdatePacket")); // packets were logged
    QFile settings(SystemSettings()->FilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    // The last one is the download password of the version information.
    for (const QString secret : {"Pa55-secret-7", "N3w-secret-8", "Th1rd-secret-9", "update-pass"}) {
        QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
        for (const QByteArray &form : {secret.toUtf8(), utf16.toBase64(), secret.toUtf8().toBase64()}) {
            EXPECT_FALSE(text.contains(form)) << secret.toStdString();
            EXPECT_FALSE(stored.contains(form)) << secret.toStdString();
        }
    }
}

TEST_F(ConnectionManagerTest, CancelledDialogSendsNothingAndFails)
{
    auto store = MakeStore();
    Answer("operator3", "typed-then-cancelled", {}, 1, 0, false);
    EXPECT_FALSE(store->Logon(false));
    EXPECT_TRUE(Operations().isEmpty());
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::Cancelled);
    EXPECT_NE(LogonExitCode(store->LastLogonResult()), 0);
}

TEST_F(ConnectionManagerTest, MissingCertificateIsReportedAndEndsTheProgram)
{
    auto store = MakeStore(); // operator2 logs on by certificate, and the store holds none
    Answer("operator2", "pass-2");
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(Operations(), QStringList({"Connect"}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().Text, QString::fromUtf8("Не найден сертификат пользователя operator2"));
    EXPECT_EQ(Boxes().first().Flags, MB_ICONERROR);
    EXPECT_EQ(FTerminations, 1);
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::NoCertificate);
    EXPECT_NE(LogonExitCode(store->LastLogonResult()), 0);
    EXPECT_EQ(ApplicationExitCode(), LogonExitCode(TLogonResult::NoCertificate));
}

TEST_F(ConnectionManagerTest, FailedKeyImportIsReportedAndEndsWithAFailure)
{
    // A certificate for which the user holds no key container.
    TLogonUser user = FFixture->User("operator0");
    user.CertificatePem = AddCertificate("Operator0");
    FFixture->SetUser(user);
    auto store = MakeStore();
    Answer("operator0", "pass-0");
    EXPECT_FALSE(store->Logon(false));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(
        Boxes().first().Text.startsWith(QString::fromUtf8("Сервер затребовал защищенное соединение,\n")));
    EXPECT_EQ(FTerminations, 1);
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::KeyImportFailed);
    EXPECT_NE(LogonExitCode(store->LastLogonResult()), 0);
    EXPECT_EQ(ApplicationExitCode(), LogonExitCode(TLogonResult::KeyImportFailed));
    EXPECT_FALSE(store->LoggedOn);
}

// A certificate's dates as the program names them: in local time.
QStringList LocalDates(const std::string &pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    QStringList dates;
    for (const ASN1_TIME *time :
         {X509_get0_notBefore(certificate.get()), X509_get0_notAfter(certificate.get())}) {
        tm utc{};
        ASN1_TIME_to_tm(time, &utc);
        dates << QDateTime(QDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday),
                           QTime(utc.tm_hour, utc.tm_min, utc.tm_sec), Qt::UTC)
                     .toLocalTime()
                     .toString("dd.MM.yyyy hh:mm");
    }
    return dates;
}

struct TDatesCase {
    const char *Name;
    const char *CommonName;
    int ValidFromDays;
    int ValidToDays;
    const char *Words;
};

class CertificateDatesTest : public ConnectionManagerTest,
                             public ::testing::WithParamInterface<TDatesCase> {};

// The user's certificate is there but out of its dates: the box names it
// (the server allows its serial, whatever its subject) with its dates and
// says which side of them today is.
TEST_P(CertificateDatesTest, ACertificateOutOfItsDatesIsNamedWithThem)
{
    TCertificateSpec spec;
    spec.CommonName = QString::fromUtf8(GetParam().CommonName);
    spec.ValidFromDays = GetParam().ValidFromDays;
    spec.ValidToDays = GetParam().ValidToDays;
    const std::string certificate = MakeCertificate(spec);
    FSettings.AddToStore("Operator2.pem", certificate);
    auto store = MakeStore();
    Answer("operator2", "pass-2");

    EXPECT_FALSE(store->Logon(false));
    const QStringList dates = LocalDates(certificate);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().Text,
              QString::fromUtf8("Не найден сертификат пользователя operator2:\nсертификат «CN=%1,O=QRN,C=KZ» "
                                "(серийный номер 0A1B2C3D) действует с %2 по %3: %4.")
                  .arg(spec.CommonName, dates[0], dates[1], QString::fromUtf8(GetParam().Words)));
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::NoCertificate);
    EXPECT_EQ(ApplicationExitCode(), 3);
    EXPECT_EQ(Operations(), QStringList({"Connect"}));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, CertificateDatesTest,
    ::testing::Values(TDatesCase{"Expired", "Әсел Қасымова", -30, -1, "срок его действия истек"},
                      TDatesCase{"NotYetValid", "Operator2", 2, 30, "срок его действия еще не наступил"}),
    [](const auto &info) { return std::string(info.param.Name); });

// A user whose certificate the server names by its whole subject and
// whose own store is empty: the directory is asked.
class DirectoryLogonTest : public ConnectionManagerTest {
protected:
    void NameTheCertificate()
    {
        TLogonUser user = FFixture->User("operator2");
        user.Certificate = "CN=Operator2,O=QRN,C=KZ";
        user.AllowedSerials.clear();
        FFixture->SetUser(user);
    }

    // Takes the settings written since the fixture made its operator.
    void UseDirectory(const QString &hosts, const QString &port = {})
    {
        FSettings.Set("VANTEL_HOST", hosts);
        FSettings.Set("VANTEL_PORT", port);
        FCertificates = TCertificateOperator();
        FCertificates.DirectoryTimeout = std::chrono::seconds(2);
    }
};

struct TDirectoryDatesCase {
    const char *Name;
    int ValidFromDays;
    int ValidToDays;
    const char *Words; // why it is refused; empty: the logon goes on with it
};

class DirectoryDatesTest : public DirectoryLogonTest,
                           public ::testing::WithParamInterface<TDirectoryDatesCase> {};

// A certificate from the directory is refused as one from the user's store
// is: named with its subject and dates, exit code 3, nothing sent after the
// logon's first step.
TEST_P(DirectoryDatesTest, ACertificateOfTheDirectoryIsJudgedByItsDates)
{
    if (TSlapd::Program().isEmpty())
        GTEST_SKIP() << "slapd is not installed (Debian package slapd)";
    TSlapd slapd;
    const QString failure = slapd.Start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TCertificateSpec spec;
    spec.CommonName = "Operator2";
    spec.ValidFromDays = GetParam().ValidFromDays;
    spec.ValidToDays = GetParam().ValidToDays;
    const std::string certificate = MakeCertificate(spec);
    ASSERT_EQ(
        slapd.Add("cn=Operator2,o=QRN,c=KZ", {{"objectClass", {"person", "pkiUser"}},
                                              {"cn", {"Operator2"}},
                                              {"sn", {"Operator"}},
                                              {"userCertificate;binary", {CertificateDer(certificate)}}}),
        QString());
    NameTheCertificate();
    UseDirectory(QString("127.0.0.1:%1").arg(slapd.Port));
    auto store = MakeStore();
    Answer("operator2", "pass-2");

    const bool refused = *GetParam().Words != '\0';
    EXPECT_EQ(store->Logon(false), !refused);
    if (!refused) {
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_EQ(Requests("ConnectContinue").size(), 1);
        EXPECT_EQ(store->Info.CertSerialHex, "0A1B2C3D");
        return;
    }
    const QStringList dates = LocalDates(certificate);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(
        Boxes().first().Text,
        QString::fromUtf8("Не найден сертификат пользователя operator2:\nв каталоге сертификатов "
                          "127.0.0.1:%1: сертификат «CN=Operator2,O=QRN,C=KZ» (серийный номер 0A1B2C3D) "
                          "действует с %2 по %3: %4.")
            .arg(slapd.Port)
            .arg(dates[0], dates[1], QString::fromUtf8(GetParam().Words)));
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::NoCertificate);
    EXPECT_EQ(ApplicationExitCode(), 3);
    EXPECT_EQ(Operations(), QStringList({"Connect"}));
}

INSTANTIATE_TEST_SUITE_P(Dates, DirectoryDatesTest,
                         ::testing::Values(TDirectoryDatesCase{"Valid", -1, 30, ""},
                                           TDirectoryDatesCase{"Expired", -30, -1, "срок его действия истек"},
                                           TDirectoryDatesCase{"NotYetValid", 2, 30,
                                                               "срок его действия еще не наступил"}),
                         [](const auto &info) { return std::string(info.param.Name); });

struct TDirectoryFault {
    const char *Name;
    const char *Words; // %1: the port of the host asked
};

class DirectoryFaultLogonTest : public DirectoryLogonTest,
                                public ::testing::WithParamInterface<TDirectoryFault> {};

// A directory that cannot be asked is told as what it is, in the box and in
// the log at its default level; one that keeps the logon waiting shows that
// it does, and which directory it waits on.
TEST_P(DirectoryFaultLogonTest, TheDirectoryAndWhyItFailedAreTold)
{
    const TDirectoryFault &fault = GetParam();
    const QString name = fault.Name;
    const TClosedPort closed;
    const TSilentPort silent;
    const int port = name == "Silent" ? silent.Port() : closed.Port();
    NameTheCertificate();
    if (name == "PortNoNumber")
        UseDirectory("127.0.0.1", "abc");
    else
        UseDirectory(QString("127.0.0.1:%1").arg(port));
    InitLog(0);
    const QString logFile = GetLogFileName();
    const qint64 logStart = QFileInfo(logFile).size();
    QStringList waits;
    const TWaitWatcher previous = SetWaitWatcher([&waits](const QString &what) { waits << what; });
    auto store = MakeStore();
    Answer("operator2", "pass-2");

    EXPECT_FALSE(store->Logon(false));
    SetWaitWatcher(previous);
    const QString words = QString::fromUtf8(fault.Words).replace("%1", QString::number(port));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(
        Boxes().first().Text,
        QString::fromUtf8("Не найден сертификат пользователя operator2:\nкаталог сертификатов (настройки "
                          "«VANTEL_HOST», «VANTEL_PORT») недоступен: %1.")
            .arg(words));
    EXPECT_EQ(ApplicationExitCode(), 3);
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly) && log.seek(logStart));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QString::fromUtf8("Каталог сертификатов\t")) && logged.contains(words))
        << logged.toStdString();
    if (name == "Silent") {
        EXPECT_EQ(waits, QStringList{FCertificates.DirectoryWaitText()});
        EXPECT_TRUE(waits.value(0).contains(QString("127.0.0.1:%1").arg(port)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DirectoryFaultLogonTest,
    ::testing::Values(TDirectoryFault{"Refused",
                                      "127.0.0.1:%1 — сервер недоступен (соединение не установлено)"},
                      TDirectoryFault{"PortNoNumber", "127.0.0.1:abc — порт «abc» не является номером порта"},
                      TDirectoryFault{"Silent", "127.0.0.1:%1 — не ответил за 2 с"}),
    [](const auto &info) { return std::string(info.param.Name); });

enum class TKeyState { Missing, Damaged, OpenToOthers, Foreign, NoProvider, ServerKeyForAnother };

struct TKeyCase {
    const char *Name;
    TKeyState State;
    const char *Words;
    bool NamesFile; // the box names the container's file
    bool Continued; // the password was sent before the key failed
};

class KeyContainerTest : public ConnectionManagerTest, public ::testing::WithParamInterface<TKeyCase> {
protected:
    // Makes the user's key, container and certificates as the case says.
    void Prepare(TKeyState state)
    {
        TLogonUser user = FFixture->User("operator0");
        const QString file = FSettings.ContainerFile("profile://operator0");
        switch (state) {
        case TKeyState::Missing:
            user.CertificatePem = AddCertificate("Operator0");
            break;
        case TKeyState::Damaged:
        case TKeyState::OpenToOthers:
        case TKeyState::NoProvider:
            user.CertificatePem = AddCertificate("Operator0", "profile://operator0");
            break;
        case TKeyState::Foreign:
            // A container of its own key beside a certificate of another.
            CreateContainer("profile://operator0");
            user.CertificatePem = AddCertificate("Operator0");
            break;
        case TKeyState::ServerKeyForAnother: {
            // The user's key and certificate agree; the server sends the
            // session key for another certificate of hers.
            AddCertificate("Operator0", "profile://operator0");
            TCertificateSpec other;
            other.CommonName = "Operator0";
            user.CertificatePem = MakeCertificate(other);
            break;
        }
        }
        FFixture->SetUser(user);
        if (state == TKeyState::Damaged) {
            QFile container(file);
            ASSERT_TRUE(container.open(QIODevice::WriteOnly | QIODevice::Truncate));
            container.write("-----BEGIN PRIVATE KEY-----\ncut short\n");
        }
        if (state == TKeyState::OpenToOthers) {
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                        | QFile::ReadOther));
        }
        if (state == TKeyState::NoProvider)
            FSettings.SetImagePath(FFolder.filePath("gone/libvorn-csp.so"));
    }
};

// Each key that cannot serve is said with its cause and the container's
// name; the password goes out only once the key is known to be there, and
// the session the server opened is ended either way.
TEST_P(KeyContainerTest, AKeyThatCannotServeIsNamedAndItsSessionEnds)
{
    const TKeyCase &key = GetParam();
    Prepare(key.State);
    auto store = MakeStore();
    Answer("operator0", "pass-0");

    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::KeyImportFailed);
    EXPECT_EQ(ApplicationExitCode(), 4);
    EXPECT_EQ(FTerminations, 1);
    ASSERT_EQ(Boxes().size(), 1);
    const TUiCall box = Boxes().first();
    EXPECT_EQ(box.Caption, QString::fromUtf8("Внимание"));
    EXPECT_EQ(box.Flags, MB_ICONERROR);
    EXPECT_TRUE(box.Text.startsWith(QString::fromUtf8("Сервер затребовал защищенное соединение,\nоднако ")))
        << box.Text.toStdString();
    EXPECT_FALSE(box.Text.contains(QString::fromUtf8("не установлен"))) << box.Text.toStdString();
    const QString file = FSettings.ContainerFile("profile://operator0");
    EXPECT_TRUE(box.Text.contains(QString::fromUtf8(key.Words).replace("%1", file)))
        << box.Text.toStdString();
    if (key.NamesFile) {
        EXPECT_TRUE(box.Text.contains(FSettings.ContainerFile("profile://operator0")))
            << box.Text.toStdString();
    }
    EXPECT_EQ(Requests("ConnectContinue").size(), key.Continued ? 1 : 0);

    // The keeper ends the session of a failed logon.
    store->Disconnect();
    EXPECT_EQ(Operations().last(), "Disconnect");
    EXPECT_EQ(FFixture->OpenSessions(), 0);
    EXPECT_TRUE(FFixture->LoggedOnSessions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyContainerTest,
    ::testing::Values(
        TKeyCase{"Missing", TKeyState::Missing,
                 "контейнер ключей «profile://operator0» (файл «%1») не найден", true, false},
        TKeyCase{"Damaged", TKeyState::Damaged, "нет ключа обмена, или контейнер поврежден", true, false},
        TKeyCase{"OpenToOthers", TKeyState::OpenToOthers, "открыт не только его владельцу", true, false},
        TKeyCase{"Foreign", TKeyState::Foreign,
                 "в контейнере ключей «profile://operator0» (файл «%1») ключ другого сертификата: к "
                 "сертификату «CN=Operator0,O=QRN,C=KZ» (серийный номер 0A1B2C3D) он не подходит",
                 true, false},
        TKeyCase{"NoProvider", TKeyState::NoProvider, "gone/libvorn-csp.so» не загружается", false, false},
        TKeyCase{"ServerKeyForAnother", TKeyState::ServerKeyForAnother,
                 "не расшифровывается ключом контейнера «profile://operator0»", false, true}),
    [](const auto &info) { return std::string(info.param.Name); });

struct TTypedName {
    const char *Name;
    const char *Typed;
};

class TypedNameTest : public ConnectionManagerTest, public ::testing::WithParamInterface<TTypedName> {};

// The server takes the logon name without its case and the blanks around
// it, and so does the key container: the user's own opens.
TEST_P(TypedNameTest, TheUsersContainerOpensForTheNameAsTyped)
{
    PrepareEncryptedUser();
    auto store = MakeStore();
    Answer(QString::fromUtf8(GetParam().Typed), "pass-0");

    EXPECT_TRUE(store->Logon(false)) << (Boxes().isEmpty() ? "" : Boxes().first().Text.toStdString());
    EXPECT_TRUE(IsEncryptionOn(store->Info));
    EXPECT_EQ(FCrypto.Profile(), "profile://operator0");
    EXPECT_TRUE(Boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, TypedNameTest,
                         ::testing::Values(TTypedName{"AsStored", "operator0"},
                                           TTypedName{"Capitals", "OPERATOR0"},
                                           TTypedName{"BlankAfter", "operator0 "},
                                           TTypedName{"BlankBeforeAndACapital", " Operator0"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// After a wrong password the logon window is shown again; cancelled there,
// the logon ends as a cancelled one.
TEST_F(ConnectionManagerTest, AWrongPasswordThenCancelEndsAsACancelledLogon)
{
    auto store = MakeStore();
    Answer("operator3", "wrong");
    Answer("operator3", "typed-then-cancelled", {}, 1, 0, false);
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(FDialogRelogon.size(), 2);
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::Cancelled);
    EXPECT_EQ(ApplicationExitCode(), LogonExitCode(TLogonResult::Cancelled));
}

TEST_F(ConnectionManagerTest, UnknownLogonKindAndLostConnectionAreReported)
{
    TLogonUser user = FFixture->User("operator3");
    user.ConnectType = 1;
    FFixture->SetUser(user);
    auto store = MakeStore();
    Answer("operator3", "pass-3");
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(Operations(), QStringList({"Connect"}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::Refused);

    TFault drop;
    drop.Action = "close";
    drop.Times = 1;
    FServer.SetFault("ConnectionManagerIce", "Connect", drop);
    Answer("operator3", "pass-3");
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Boxes().last().Text.contains("ConnectionLost")) << Boxes().last().Text.toStdString();
    EXPECT_NE(LogonExitCode(store->LastLogonResult()), 0);
}

TEST_F(ConnectionManagerTest, ServerMessageIsShownOnlyWithoutANewPassword)
{
    TLogonUser user = FFixture->User("operator3");
    user.Message = QString::fromUtf8("Срок действия пароля истекает");
    FFixture->SetUser(user);
    auto store = MakeStore();
    Answer("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().Text, user.Message);
    EXPECT_EQ(Boxes().first().Caption, QString::fromUtf8("Внимание"));
    EXPECT_EQ(Boxes().first().Flags, MB_OK);

    Answer("operator3", "pass-3", "pass-3b");
    ASSERT_TRUE(store->Logon(false));
    EXPECT_EQ(Boxes().size(), 1);
}

struct TSecurityCase {
    int Code;
    bool Relogon;
    int Counted;
};

class LogonSecurityTest : public ConnectionManagerTest,
                          public ::testing::WithParamInterface<TSecurityCase> {};

TEST_P(LogonSecurityTest, RefusedContinuationLogsOnAgain)
{
    const TSecurityCase &security = GetParam();
    auto store = MakeStore();
    Fault("ConnectContinue", "SecurityException", security.Code, "server's words");
    Answer("operator3", "wrong");
    Answer("operator3", "pass-3");

    EXPECT_TRUE(store->Logon(security.Relogon));
    EXPECT_EQ(FDialogRelogon, QList<bool>({security.Relogon, security.Relogon}));
    EXPECT_EQ(SecurityRetryCount(), security.Counted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().Caption, QStringLiteral("Ошибка"));
    // The code has no text in the message table: the server's words alone.
    EXPECT_EQ(Boxes().first().Text, "server's words");
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::LoggedOn);
    EXPECT_TRUE(store->IsSessionOpen());
    EXPECT_EQ(FTerminations, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, LogonSecurityTest,
                         ::testing::Values(TSecurityCase{102, false, 1}, TSecurityCase{117, false, 1},
                                           TSecurityCase{102, true, 0}, TSecurityCase{103, false, 0}),
                         [](const auto &info) {
                             return "Code" + std::to_string(info.param.Code)
                                    + (info.param.Relogon ? "_Relogon" : "");
                         });

// A refused logon is in the log, in UTF-8, with the name and the server's
// reason, and without the password.
TEST_F(ConnectionManagerTest, ARefusedLogonIsLogged)
{
    auto store = MakeStore();
    Answer("operator3", "Wr0ng-secret-5");
    EXPECT_FALSE(store->Logon(false));

    QFile log(GetLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QString::fromUtf8("Отказ во входе пользователю \"operator3\"")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Wr0ng-secret-5"));
}

TEST_F(ConnectionManagerTest, FourthCountedRefusalEndsTheProgram)
{
    auto store = MakeStore();
    Fault("ConnectContinue", "SecurityException", 102, "wrong password", 4);
    for (int i = 0; i < 4; ++i)
        Answer("operator3", "wrong");
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(FDialogRelogon.size(), 4);
    EXPECT_EQ(SecurityRetryCount(), 3);
    // The refusal that ends the program says so; those before it do not.
    ASSERT_EQ(Boxes().size(), 4);
    const QString end = QString::fromUtf8("программа будет закрыта");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Boxes()[i].Text.contains(end)) << Boxes()[i].Text.toStdString();
    EXPECT_EQ(Boxes().last().Text,
              QString::fromUtf8("wrong password\nПовторный вход возможен не более 3 раз за работу программы: "
                                "программа будет закрыта."));
    // Each logon in the chain that failed asks the program to end, and
    // not with the exit code of a success.
    EXPECT_GE(FTerminations, 1);
    EXPECT_NE(ApplicationExitCode(), 0);
}

TEST_F(ConnectionManagerTest, PresetPasswordTakesTheOnlyDelimiterWithoutADialog)
{
    auto store = MakeStore();
    store->SetLogonData("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));
    EXPECT_TRUE(FDialogRelogon.isEmpty());
    EXPECT_EQ(Operations().first(), "GetSystemDelimiter");
    EXPECT_EQ(store->LogonDelimiterID, 1);
    EXPECT_EQ(Requests("Connect").first()["params"].toArray(), ParamsOf(ExpectedConnect("operator3", 0, 1)));
    EXPECT_EQ(Requests("GetSystemDelimiter").first()["body"].toString(), "operator3");

    TdxMemData table;
    ASSERT_TRUE(store->GetSystemDelimiter("operator2", table));
    EXPECT_EQ(table.RecordCount(), 2);
    ASSERT_TRUE(store->GetSystemDelimiter("", table));
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_TRUE(table.FindField(u"System_Delimiter"));
}

TEST_F(ConnectionManagerTest, OwnPasswordChangeRefusedWith102LogsOnAgainUncounted)
{
    auto store = MakeStore();
    Answer("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));
    Fault("SetUserPassword", "SecurityException", 102, "old password wrong");
    Answer("operator3", "pass-3");
    EXPECT_FALSE(store->SetUserPassword(0, "operator3", "new"));
    EXPECT_EQ(FDialogRelogon, QList<bool>({false, true}));
    EXPECT_EQ(SecurityRetryCount(), 0);
    EXPECT_TRUE(store->LoggedOn);

    // Another code, or another user's password: the message only.
    Fault("SetUserPassword", "SecurityException", 103, "not allowed");
    EXPECT_FALSE(store->SetUserPassword(0, "operator3", "new"));
    EXPECT_EQ(FDialogRelogon.size(), 2);
    EXPECT_EQ(Boxes().last().Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Boxes().last().Text, "not allowed");
}

TEST_F(ConnectionManagerTest, AlertsComeUnchangedAndALostConnectionReconnects)
{
    auto store = MakeStore();
    Answer("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));
    const QByteArray alerts =
        UnicodeToAnsi(QString::fromUtf8("PreviewText:Новый договор 12-34\nTable_id:12\nPk_id:34\n\n"));
    EXPECT_EQ(store->GetAlerts(), alerts);
    EXPECT_EQ(Requests("GetAlerts").first()["header"].toString(), store->Info.PIN);

    // The keeper's reconnection replaces the store; the alerts come from the new one.
    std::shared_ptr<TClientStoreConnectionManager> replacement;
    FOnReconnect = [&](bool) {
        replacement = MakeStore();
        replacement->SetLogonData("operator3", "pass-3");
        return replacement->Logon(false);
    };
    TFault drop;
    drop.Action = "close";
    drop.Times = 1;
    FServer.SetFault("ConnectionManagerIce", "GetAlerts", drop);
    EXPECT_EQ(store->GetAlerts(), alerts);
    EXPECT_EQ(FReconnects, 1);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(Requests("GetAlerts").last()["header"].toString(), replacement->Info.PIN);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ConnectionManagerTest, TitleKeepsOneServerPart)
{
    auto store = MakeStore();
    EXPECT_EQ(ApplicationTitle(), QString::fromUtf8("Vorn (Сервер - \"B\")"));
    store->SetServerTitle("M");
    EXPECT_EQ(ApplicationTitle(), QString::fromUtf8("Vorn (Сервер - \"B - M\")"));
    EXPECT_EQ(store->Info.ServerTitle, "B");
    // Boxes given no caption show the title; Qt's display name, which a
    // desktop appends to every window's caption, never names the server.
    QCoreApplication::processEvents();
    EXPECT_EQ(DefaultCaption(), QString::fromUtf8("Vorn (Сервер - \"B - M\")"));
    EXPECT_FALSE(QGuiApplication::applicationDisplayName().contains(QString::fromUtf8("Сервер")))
        << QGuiApplication::applicationDisplayName().toStdString();

    // The message texts bring the name the server gives itself.
    InstallDirectoriesFixtures(FServer, FixturesDir().toStdString());
    auto directories = TClientStoreDirectories::Create([](bool) { return false; }, store->SessionHeaderProc(),
                                                       store->ConnectionInfo(), &FCrypto);
    directories->attach(FManager.get());
    directories->activate();
    TdxMemData messages, languages;
    ASSERT_TRUE(directories->GetMessages(messages, languages));
    EXPECT_EQ(ApplicationTitle(), QString::fromUtf8("Vorn (Сервер - \"B - Тестовый сервер\")"));
    directories.reset();
    TClientStoreDirectories::SetInstance(nullptr);
}

TEST_F(ConnectionManagerTest, TheSplashHidesForTheDialogAndCountsTheSteps)
{
    TfrmLoading splash;
    splash.Show();
    splash.StepCount = 40;
    auto store = MakeStore();
    const TAskLogonDataProc answer = store->AskLogonDataProc;
    QList<bool> shownDuringDialog;
    store->AskLogonDataProc = [&](TClientStoreConnectionManager &self, QString &name, QString &password,
                                  double &language, QString &newPassword, bool relogon) {
        shownDuringDialog << splash.isVisible();
        return answer(self, name, password, language, newPassword, relogon);
    };
    // Connect, ConnectContinue and the session information; a certificate
    // logon counts its certificate as well.
    const struct {
        const char *Name;
        const char *Password;
        int Steps;
    } kinds[] = {{"operator3", "pass-3", 3}, {"operator2", "pass-2", 4}};
    AddCertificate("Operator2");
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.Name);
        Answer(kind.Name, kind.Password);
        ASSERT_TRUE(store->Logon(false));
        EXPECT_FALSE(shownDuringDialog.takeLast());
        EXPECT_TRUE(splash.isVisible());
        EXPECT_EQ(splash.StepCount, kind.Steps);
        EXPECT_EQ(splash.gBar->Progress(), kind.Steps);
    }
}

TEST_F(ConnectionManagerTest, ServerErrorsOfTheLogonAreBoxedAndEndTheProgram)
{
    auto store = MakeStore();
    Fault("Connect", "DatabaseException", 20001, "ORA-00001");
    Answer("operator3", "pass-3");
    EXPECT_FALSE(store->Logon(false));
    ASSERT_EQ(Boxes().size(), 1);
    // The messages are not loaded yet at logon: the caption names the kind
    // of box, not the number 10000.
    EXPECT_EQ(Boxes().first().Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(FTerminations, 1);
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::Refused);
    EXPECT_EQ(ApplicationExitCode(), LogonExitCode(TLogonResult::Refused));
}

} // namespace
} // namespace vorn::test
