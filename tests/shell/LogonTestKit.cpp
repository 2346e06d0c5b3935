/*
 * Builds the surroundings of a logon test and takes them down again: a test server on the local
 * host, a remote manager aimed at its port, and process-wide hooks for the title, the messages and
 * termination. A test queues dialog answers, takes a store from MakeStore, and then checks the
 * counters its hooks keep and the server's journal, which Requests and Operations filter. Two free
 * functions turn a packet into JSON and a fill function into a packet.
 */
#include "LogonTestKit.h"

#include "ApplicationTitle.h"

#include "FixtureTable.h"
#include "Packer.h"
#include "SecurityErrors.h"

#include <QDir>
#include <QFile>

namespace vorn::test {

QJsonArray ParamsOf(QByteArray packet)
{
    QJsonArray parameters;
    TPacker packer(&packet);
    for (int i = 0; i < packer.Count(); ++i) {
        const auto p = packer.ParameterAt(i);
        QJsonObject parameter;
        parameter["name"] = p->Name;
        parameter["type"] = TPacker::TypeToName(p->Type);
        // As the journal writes them: a secret's value masked.
        if (IsSecretParameterName(p->Name)) {
            parameter["value"] = QStringLiteral("***");
            parameters.append(parameter);
            continue;
        }
        parameter["value"] = p->Value;
        // Strings and blobs also carry their raw bytes in Base64, so a difference the text form
        // would not show can still be compared.
        if (p->Type == ptString || p->Type == ptBlob)
            parameter["bytes"] = QString::fromLatin1(p->Bytes().toBase64());
        parameters.append(parameter);
    }
    return parameters;
}

// The packer works on body through its address, so the packet is read from there. GetPacket has to
// run after fill, and its own result is not needed.
QByteArray PacketOf(const std::function<void(TPacker &)> &fill)
{
    QByteArray body;
    TPacker packer(&body);
    packer.AutoUpdate = false;
    fill(packer);
    packer.GetPacket();
    return body;
}

LogonTest::LogonTest()
{
    ResetSecurityErrorState();
    SetTerminateApplicationProc([this] { ++FTerminations; });
    TClientStoreConnectionManager::SetVersionChecked(false);
    // The title is read before it is replaced, so that the destructor can put it back for the
    // tests that follow in the same process.
    FTitle = ApplicationTitle();
    SetApplicationTitle("Vorn ");
    FFixture = InstallConnectionManagerFixtures(FServer, FixturesDir().toStdString());
    FParams.SetParam("ServerName", "B");
    FParams.SetParam("ConnectTimeout", "600000");
    FParams.SetParam("ConnectHost", "127.0.0.1");
    // The port is taken from the running server, so the parameters are filled in before the
    // manager is created from them.
    FParams.SetParam("ConnectPort", QString::number(FServer.Port()));
    FManager = CreateIceClientRemoteManager(1, &FParams);
    FMessages.CreateField("Message_ID", ftFloat);
    FMessages.CreateField("Message", ftString, 100);
    FMessages.Open();
    SetMessageUtils(&FUtils);

    // The program of the update: a file of its own, never the test program.
    QDir(FFolder.path()).mkpath("bin");
    FProgram.Path = FFolder.filePath("bin/vorn");
    QFile program(FProgram.Path);
    program.open(QIODevice::WriteOnly);
    program.write("old program");
    program.close();
    QFile::setPermissions(FProgram.Path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FProgram.Version = "1.0.0.0";
    FProgram.Arguments = {"/TABLEID:12"};
    FProgram.ProcessId = 4321;
}

// The body runs before the members are destroyed, so the global hooks that point to FUtils or
// capture this are cleared while those still exist.
LogonTest::~LogonTest()
{
    TClientStoreConnectionManager::SetInstance(nullptr);
    SetApplicationTitle(FTitle);
    SetMessageUtils(nullptr);
    SetTerminateApplicationProc({});
    FManager->Shutdown();
}

// The callbacks capture this, so the store must not call them after the test object is gone. They
// are set before attach and activate, so a dialog or script start during activation already meets
// the test's versions. Without FOnReconnect a reconnect is counted and answered with false.
std::shared_ptr<TClientStoreConnectionManager> LogonTest::MakeStore()
{
    auto store = TClientStoreConnectionManager::Create(&FCrypto, &FCertificates, [this](bool relogon) {
        ++FReconnects;
        return FOnReconnect ? FOnReconnect(relogon) : false;
    });
    store->Program = FProgram;
    store->AskLogonDataProc = [this](TClientStoreConnectionManager &self, QString &name, QString &password,
                                     double &language, QString &newPassword, bool relogon) {
        // Noted before the queue is looked at, so a dialog that finds no answer is counted too; it
        // then ends unconfirmed.
        FDialogRelogon << relogon;
        if (FAnswers.empty())
            return false;
        const TAnswer answer = FAnswers.front();
        FAnswers.pop_front();
        name = answer.Name;
        password = answer.Password;
        newPassword = answer.NewPassword;
        language = answer.Language;
        // The delimiter has no output parameter, so it is set on the store itself.
        self.LogonDelimiterID = answer.Delimiter;
        return answer.Confirmed;
    };
    store->DownloadProc = [](const QString &, const QString &, const QString &, const QString &, QString *) {
        return IDCANCEL;
    };
    store->StartScriptProc = [this](const QString &script) {
        FStartedScripts << script;
        return true;
    };
    store->attach(FManager.get());
    store->activate();
    return store;
}

// Keeps the journal's order. An empty operation matches every request of the module.
QList<QJsonObject> LogonTest::Requests(const QString &operation) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : FServer.Journal())
        if (entry["module"].toString() == "ConnectionManagerIce"
            && (operation.isEmpty() || entry["operation"].toString() == operation))
            found << entry;
    return found;
}

QStringList LogonTest::Operations() const
{
    QStringList operations;
    for (const QJsonObject &entry : Requests())
        operations << entry["operation"].toString();
    return operations;
}

// The container is created first because its key information goes into the certificate. Without a
// container KeyInfo keeps its default.
std::string LogonTest::AddCertificate(const QString &commonName, const char *container)
{
    TCertificateSpec spec;
    spec.CommonName = commonName;
    if (container)
        spec.KeyInfo = CreateContainer(container);
    const std::string certificate = MakeCertificate(spec);
    FSettings.AddToStore(commonName + ".pem", certificate);
    return certificate;
}

// Changes a copy of the fixture's user and hands it back, so the other fields stay as they were.
// The same certificate text goes to the client's store and to the server's user.
void LogonTest::PrepareEncryptedUser(bool rawReply)
{
    TLogonUser user = FFixture->User("operator0");
    user.CertificatePem = AddCertificate("Operator0", "profile://operator0");
    user.RawReply = rawReply;
    FFixture->SetUser(user);
}

void LogonTest::Fault(const std::string &operation, const std::string &exception, int code,
                      const std::string &message, int times)
{
    TFault fault;
    fault.Action = "raise";
    fault.Error = {"", exception, code, message, 0};
    fault.Times = times;
    FServer.SetFault("ConnectionManagerIce", operation, fault);
}

} // namespace vorn::test
