// What the logon, dialog and update tests share: the test server with the
// connection-manager fixtures, the client's settings, certificate store and
// key containers, a scripted UI port, and stores whose dialog, download and
// script start are replaced by the test.
#pragma once

#include "AppServer.h"
#include "CertificateOperator.h"
#include "ClientStoreConnectionManager.h"
#include "ConnectionManagerFixtures.h"
#include "CryptoOperator.h"
#include "CryptoTestKit.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "Packer.h"
#include "RemoteManager.h"
#include "ScriptedUiPort.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace vorn::test {

// Every parameter of a packet as the server's journal lists it.
QJsonArray ParamsOf(QByteArray packet);
QByteArray PacketOf(const std::function<void(TPacker &)> &fill);

class LogonTest : public ::testing::Test {
protected:
    LogonTest();
    ~LogonTest() override;

    struct TAnswer {
        bool Confirmed = true;
        QString Name;
        QString Password;
        QString NewPassword;
        double Language = 1;
        double Delimiter = 0;
    };
    // The next logon dialog answers so.
    void Answer(const QString &name, const QString &password, const QString &newPassword = {},
                double language = 1, double delimiter = 0, bool confirmed = true)
    {
        FAnswers.push_back({confirmed, name, password, newPassword, language, delimiter});
    }

    // A store attached to the test server and activated, as the keeper makes it.
    std::shared_ptr<TClientStoreConnectionManager> MakeStore();

    // The journal's requests of the connection-manager service, of one
    // operation when it is given.
    QList<QJsonObject> Requests(const QString &operation = {}) const;
    QStringList Operations() const;

    // A certificate of CN=commonName in the user's store; with a container
    // name, for a key of a new key container of that name.
    std::string AddCertificate(const QString &commonName, const char *container = nullptr);

    // The key-exchange certificate of operator0, a user of logon kind 0,
    // with its container, also given to the server.
    void PrepareEncryptedUser(bool rawReply = false);

    // Raises a service exception on the next call(s) of an operation.
    void Fault(const std::string &operation, const std::string &exception, int code,
               const std::string &message = "refused", int times = 1);

    QList<TUiCall> Boxes() const { return FPort.Calls(TUiCallKind::MessageBox); }

    TCryptoSettings FSettings;
    QTemporaryDir FFolder;
    TAppServer FServer{{0, FFolder.filePath("journal").toStdString()}};
    std::shared_ptr<TConnectionManagerFixture> FFixture;
    TRemoteParamList FParams;
    std::unique_ptr<TIceClientRemoteManager> FManager;
    TCertificateOperator FCertificates;
    TCryptoOperator FCrypto;
    TdxMemData FMessages;
    TMessageUtils FUtils{&FMessages};
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
    TProgramFile FProgram;
    QString FTitle; // the application title before the test

    std::deque<TAnswer> FAnswers;
    QList<bool> FDialogRelogon; // the relogon flag of every dialog shown
    QStringList FStartedScripts;
    int FTerminations = 0;
    int FReconnects = 0;
    std::function<bool(bool)> FOnReconnect;
};

} // namespace vorn::test
