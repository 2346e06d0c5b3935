// A request compressed and encrypted by the message steps travels through a
// transport; the server undoes both steps, checks both markers and journals
// the packet, and its encrypted, compressed reply comes back readable.
#include "AppServer.h"
#include "CertificateOperator.h"
#include "ClientTransports.h"
#include "CryptoOperator.h"
#include "CryptoSession.h"
#include "CryptoTestKit.h"
#include "Packer.h"
#include "RemoteMessage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Each line of the journal is parsed as one JSON document, so entries come back in the order they
// were written. A line that is not a JSON object becomes an empty object instead of being dropped,
// and a file that cannot be opened gives an empty list, on which the caller's last() would not be
// valid.
QList<QJsonObject> ReadJournal(const QString &path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        while (!file.atEnd())
            entries.append(QJsonDocument::fromJson(file.readLine()).object());
    return entries;
}

TEST(RemoteMessageOverIce, CompressedAndEncryptedRequestIsJournalledAsSent)
{
    TCryptoSettings settings;
    TCertificateSpec spec;
    spec.CommonName = "user1";
    spec.KeyInfo = CreateContainer("profile://user1");
    const std::string certificate = MakeCertificate(spec);
    settings.AddToStore("user1.pem", certificate);

    // Declared before the server, so it is destroyed after it: the journal's folder is still there
    // while the server is being torn down.
    QTemporaryDir folder;
    TAppServer server({0, folder.filePath("journal").toStdString()});
    const TCryptoSession serverSession;
    server.SetSessionCrypto(serverSession.ForSession("PIN-7"));
    server.SetHandler("DynoformsIce", "SetTableRecords", [](const TCallContext &, const TRequest &request) {
        // The packet is read with a plain TPacker, so decryption and decompression have already
        // happened by the time the handler runs. The copy is needed because the request is const
        // and TPacker takes a pointer to a buffer it may change.
        QByteArray packet = request.Packet;
        TPacker in(&packet);
        QByteArray replyPacket;
        TPacker out(&replyPacket);
        out.AddString("ShowMessage", "saved " + in.GetString("Set_In_Table_Id"));
        TWireMessage reply;
        const QByteArray text = *out.GetPacket();
        reply.Body.assign(text.begin(), text.end());
        // The body is still plain text here. The two flags ask the server to compress and encrypt
        // it, which the client's undo steps below depend on.
        reply.IsCompressed = true;
        reply.IsCrypted = true;
        return reply;
    });

    TRemoteParamList params;
    params.SetParam("ConnectTimeout", "10000");
    params.SetParam("ConnectHost", "127.0.0.1");
    params.SetParam("ConnectPort", QString::number(server.Port()));
    auto manager = CreateIceClientRemoteManager(1, &params);
    auto transport = CreateClientDynoforms(1);
    transport->attach(manager.get());
    transport->activate();

    TConnectionInformation session;
    session.ConnectType = 0;
    session.ConnectName = "user1";
    session.Certificate = "user1";
    session.PIN = "PIN-7";
    TCryptoOperator crypto;
    const TCertificateOperator certificates;
    const auto blob = serverSession.KeyBlobFor(certificate);
    // The session key arrives wrapped for the user's certificate and must be imported before the
    // first encryption step can use it.
    ASSERT_TRUE(crypto.ImportSessionKey(
        session, certificates,
        QByteArray(reinterpret_cast<const char *>(blob.data()), static_cast<qsizetype>(blob.size()))));

    TRemoteMessage request;
    request.Header = "PIN-7";
    TPacker packer(&request.Body);
    // With AutoUpdate off, the GetPacket call below is made for its effect on request.Body, so the
    // copy in sentPacket has to be taken after it.
    packer.AutoUpdate = false;
    packer.AddString("Set_In_Table_Id", "12");
    // The length is given explicitly because the blob starts with a zero byte, which would end a C
    // string at once.
    packer.AddBlob("Photo", QByteArray("\0\1\2", 3));
    packer.GetPacket();
    const QByteArray sentPacket = request.Body;
    // Compression goes first, so the z marker precedes the t marker in the header. The reply is
    // undone in the reverse order.
    CompressRemoteMessage(request);
    CryptRemoteMessage(request, crypto, session);
    EXPECT_TRUE(request.Header.startsWith("PIN-7|z"));
    EXPECT_TRUE(request.Header.contains("|t"));

    TRemoteMessage reply = transport->SetTableRecords(request);
    DecryptRemoteMessage(reply, crypto, session);
    DecompressRemoteMessage(reply);
    TPacker answer(&reply.Body);
    EXPECT_EQ(answer.GetString("ShowMessage"), "saved 12");

    const QJsonObject entry = ReadJournal(folder.filePath("journal")).last();
    EXPECT_EQ(entry["header"].toString().toLatin1(), request.Header);
    EXPECT_EQ(entry["session"].toString(), "PIN-7");
    EXPECT_TRUE(entry["crypted"].toBool());
    EXPECT_TRUE(entry["compressed"].toBool());
    EXPECT_EQ(entry["uncompressedSize"].toInt(), sentPacket.size());
    EXPECT_EQ(entry["packet"].toString().toUtf8(), sentPacket);
    QMap<QString, QJsonObject> parameters;
    for (const QJsonValue &parameter : entry["params"].toArray())
        parameters[parameter["name"].toString()] = parameter.toObject();
    // Checked before the lookups, since operator[] would insert an empty entry for a missing name.
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters["SET_IN_TABLE_ID"]["value"].toString(), "12");
    EXPECT_EQ(QByteArray::fromBase64(parameters["PHOTO"]["bytes"].toString().toLatin1()),
              QByteArray("\0\1\2", 3));
    manager->Shutdown();
}

} // namespace
} // namespace vorn::test
