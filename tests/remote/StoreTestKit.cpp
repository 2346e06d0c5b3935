#include "StoreTestKit.h"

#include "CertificateOperator.h"
#include "FixtureTable.h"
#include "Log.h"
#include "QubrixFixtures.h"
#include "SecurityErrors.h"

#include <QRegularExpression>

#include <algorithm>

namespace vorn::test {

TStoreTest::TStoreTest()
{
    ResetSecurityErrorState();
    SetTerminateApplicationProc([] {});
    InstallQubrixFixtures(FServer, FixturesDir());
    InstallASManageFixtures(FServer, FixturesDir());
    FParams.SetParam("ConnectTimeout", "600000");
    FParams.SetParam("ConnectHost", "127.0.0.1");
    FParams.SetParam("ConnectPort", QString::number(FServer.Port()));
    FManager = CreateIceClientRemoteManager(1, &FParams);
    FMessages.CreateField("Message_ID", ftFloat);
    FMessages.CreateField("Message", ftWideString, 100);
    FMessages.Open();
    FMessages.AppendRecord({999999.0, QString::fromUtf8("Ошибка")});
    FMessages.AppendRecord({10000.0, QString::fromUtf8("Ошибка базы данных")});
    FMessages.AppendRecord({-1.0, QString::fromUtf8("Сбой")});
    FMessages.AppendRecord({-100.0, QString::fromUtf8("Непредвиденная ошибка")});
    FMessages.AppendRecord({100.0, QString::fromUtf8("Безопасность")});
    // Hands out a pointer to a member, so the destructor has to take it back before FUtils goes.
    SetMessageUtils(&FUtils);
}

TStoreTest::~TStoreTest()
{
    // Members die only after this body, so FUtils is still alive while the pointer is cleared, and
    // FServer still exists when the manager shuts down.
    SetMessageUtils(nullptr);
    SetTerminateApplicationProc({});
    ResetSecurityErrorState();
    FManager->Shutdown();
}

TReconnectProc TStoreTest::ReconnectProc()
{
    // Captures this, so a store must not call it once the fixture is gone. The count rises before
    // OnReconnect runs, so the hook already sees the new value.
    return [this](bool) {
        ++FReconnects;
        WriteLog("TestReconnect", "reconnecting", llError);
        if (OnReconnect)
            OnReconnect();
        return true;
    };
}

void TStoreTest::EncryptSession()
{
    FCryptoSettings = std::make_unique<TCryptoSettings>();
    TCertificateSpec spec;
    spec.CommonName = "user1";
    spec.KeyInfo = CreateContainer("profile://user1");
    const std::string certificate = MakeCertificate(spec);
    FCryptoSettings->AddToStore("user1.pem", certificate);
    FServerSession = std::make_unique<TCryptoSession>();
    // The same PIN-1 goes to the server session here, to FSession.PIN below and into the header
    // from HeaderProc; change them together.
    FServer.SetSessionCrypto(FServerSession->ForSession("PIN-1"));
    FSession.ConnectType = 0;
    FSession.ConnectName = "user1";
    FSession.Certificate = "user1";
    FSession.PIN = "PIN-1";
    const TCertificateOperator certificates;
    const auto blob = FServerSession->KeyBlobFor(certificate);
    // A failed ASSERT leaves only this function, so the calling test carries on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(FCrypto.ImportSessionKey(
        FSession, certificates,
        QByteArray(reinterpret_cast<const char *>(blob.data()), static_cast<qsizetype>(blob.size()))));
    ASSERT_TRUE(IsEncryptionOn(FSession));
}

void TStoreTest::Fault(const char *module, const char *operation, const std::string &action,
                       const std::string &exception, long long code, const std::string &message,
                       long long dbErrorCode)
{
    TFault fault;
    fault.Action = action;
    fault.Error = {"", exception, code, message, dbErrorCode};
    fault.Times = 1;
    FServer.SetFault(module, operation, fault);
}

QJsonObject TStoreTest::LastRequest() const
{
    const QList<QJsonObject> journal = FServer.Journal();
    // With an empty journal the result is an empty object, from which ParamsOf gives an empty
    // list.
    return journal.isEmpty() ? QJsonObject() : journal.last();
}

TParams TStoreTest::ParamsOf(const QJsonObject &entry)
{
    TParams params;
    for (const QJsonValue &value : entry["params"].toArray()) {
        const QString type = value["type"].toString();
        // Value keeps the text as UTF-8 while Bytes is decoded from base64: "YWJj" becomes abc. An
        // absent key leaves its field empty.
        params.push_back({value["name"].toString(), type, value["value"].toString().toUtf8(),
                          QByteArray::fromBase64(value["bytes"].toString().toLatin1())});
    }
    return params;
}

bool TStoreTest::HasStartLine(const QString &name) const
{
    return FLog.Lines().contains("Dbg||Start \t" + name);
}

bool TStoreTest::HasStopLine(const QString &name) const
{
    // The name is escaped so its punctuation matches literally, and the anchors demand the whole
    // line, such as a name followed by 00:00:01.234.
    const QRegularExpression stop("^Dbg\\|\\|Stop  \\t" + QRegularExpression::escape(name)
                                  + " \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$");
    for (const QString &line : FLog.Lines())
        if (stop.match(line).hasMatch())
            return true;
    return false;
}

int TStoreTest::LineOf(const QString &text) const
{
    const QStringList lines = FLog.Lines();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

TParam TStoreTest::Param(const QJsonObject &entry, const QString &name)
{
    for (const TParam &param : ParamsOf(entry))
        if (param.Name == name)
            return param;
    // A missing parameter comes back with an empty Name, which tells it from one whose value is
    // empty.
    return {};
}

// The packer keeps its parameters sorted by name, so the order in which an
// operation adds them does not show in the packet.
void ExpectParams(TParams actual, TParams expected)
{
    // Both lists are copies, so sorting leaves the caller's alone. std::sort is not stable:
    // parameters sharing a name could pair up in either order.
    const auto byName = [](const TParam &a, const TParam &b) { return a.Name < b.Name; };
    std::sort(actual.begin(), actual.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    // Stops here on a size mismatch, since the loop indexes actual by the size of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].Name.toStdString());
        EXPECT_EQ(actual[i].Name, expected[i].Name);
        if (expected[i].Type == "Blob") {
            EXPECT_EQ(actual[i].Type, "String");
            EXPECT_EQ(actual[i].Bytes, expected[i].Value);
        } else {
            EXPECT_EQ(actual[i].Type, expected[i].Type);
            EXPECT_EQ(actual[i].Value, expected[i].Value);
        }
    }
}

} // namespace vorn::test
