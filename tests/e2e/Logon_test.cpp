// An encrypted logon against the test application server as a program of
// its own: the server reads its fixtures from a copy of the fixture folder
// to which the test adds the user's certificate, made for this run only.
#include "CertificateOperator.h"
#include "ClientStoreConnectionManager.h"
#include "CryptoOperator.h"
#include "CryptoTestKit.h"
#include "FixtureTable.h"
#include "RemoteManager.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"
#include "TestAppServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Runs a client logon and logoff over a local connection, then judges it from both ends: by the
// session data the client holds and by the journal the server kept. CopyFolder fills a temporary
// folder, and one newly made certificate goes both into the client's store and into that copy
// before the server starts on it. The PIN read from the session ties the two ends together, as the
// journal's logoff packet must equal it.
void CopyFolder(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(source);
        // QFile::copy creates no folders, so the target's parent has to exist first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

TEST(Logon, EncryptedSessionWithTheServerProgram)
{
    TCryptoSettings settings;
    TScriptedUiPort port;
    TUiPortScope scope(port);
    ResetSecurityErrorState();
    SetTerminateApplicationProc([] {});

    QTemporaryDir fixtures;
    CopyFolder(FixturesDir(), fixtures.path());
    TCertificateSpec spec;
    spec.CommonName = "Operator0";
    spec.KeyInfo = CreateContainer("profile://operator0");
    const std::string certificate = MakeCertificate(spec);
    settings.AddToStore("Operator0.pem", certificate);
    QFile serverCopy(fixtures.filePath("logon/operator0.pem"));
    ASSERT_TRUE(serverCopy.open(QIODevice::WriteOnly));
    serverCopy.write(certificate.data(), static_cast<qint64>(certificate.size()));
    // Closing flushes the buffered bytes, so the server started next finds the whole certificate.
    serverCopy.close();

    TTestAppServer server(fixtures.path());
    TRemoteParamList params;
    params.SetParam("ServerName", "E2E");
    params.SetParam("ConnectHost", "127.0.0.1");
    params.SetParam("ConnectPort", QString::number(server.Port()));
    params.SetParam("ConnectTimeout", "600000");
    auto manager = CreateIceClientRemoteManager(1, &params);
    // Declared outside the block below so that both operators outlive the store, which is given
    // their addresses.
    TCertificateOperator certificates;
    TCryptoOperator crypto;
    {
        auto store =
            TClientStoreConnectionManager::Create(&crypto, &certificates, [](bool) { return false; });
        store->attach(manager.get());
        store->activate();
        store->SetLogonData("operator0", "pass-0");
        ASSERT_TRUE(store->Logon(false));
        // Copied before Disconnect, so the later comparison does not depend on what the logoff
        // leaves in Info.
        const QString pin = store->Info.PIN;
        EXPECT_TRUE(IsEncryptionOn(store->Info));
        EXPECT_EQ(store->Info.UserID, 100);
        EXPECT_TRUE(store->Info.SystemAdministrator);
        store->Disconnect();

        QStringList operations;
        // Stays empty if no Disconnect was recorded, and then the "crypted" check fails.
        QJsonObject logoff;
        for (const QJsonObject &entry : server.Journal()) {
            operations << entry["operation"].toString();
            if (entry["operation"].toString() == "Disconnect")
                logoff = entry;
        }
        // Compares the whole list, so an extra, repeated or reordered request fails too.
        EXPECT_EQ(operations,
                  QStringList({"GetSystemDelimiter", "Connect", "ConnectContinue", "GetVersionInformation",
                               "GetConnectionInformation", "Disconnect"}));
        EXPECT_TRUE(logoff["crypted"].toBool());
        EXPECT_EQ(logoff["packet"].toString(), pin);
        // A body sent unencrypted would decode to the PIN's own bytes.
        EXPECT_NE(QByteArray::fromBase64(logoff["bodyBase64"].toString().toLatin1()), pin.toLatin1());
        EXPECT_TRUE(port.Calls(TUiCallKind::MessageBox).isEmpty());
    }
    TClientStoreConnectionManager::SetInstance(nullptr);
    SetTerminateApplicationProc({});
    manager->Shutdown();
}

} // namespace
} // namespace vorn::test
