// End to end over Ice on 127.0.0.1: the server wraps a session key for the
// user's certificate, the client imports it through the provider library,
// and bodies travel encrypted both ways.
#include "AppServer.h"
#include "CertificateOperator.h"
#include "CompressUtils.h"
#include "CryptoOperator.h"
#include "CryptoSession.h"
#include "CryptoTestKit.h"
#include "IceModules.h"
#include "TestAppServer.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Takes one session through the whole exchange: the client fetches a key blob, imports it, sends
// an encrypted request and decrypts the reply. TCryptoSession behind the test server's handlers is
// the server's half, TCryptoOperator with the session record the client's. The certificate must be
// in the store before the import, and the import must succeed before the first body. The two Bytes
// overloads carry binary data between Qt's arrays and the vectors used on the wire.
std::vector<std::uint8_t> Bytes(const QByteArray &bytes)
{
    return {bytes.begin(), bytes.end()};
}

QByteArray Bytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST(CryptoSessionTest, SessionKeyAndBodiesTravelOverIce)
{
    TCryptoSettings settings;
    TCertificateSpec spec;
    spec.CommonName = "user1";
    spec.KeyInfo = CreateContainer("profile://user1");
    const std::string certificate = MakeCertificate(spec);
    settings.AddToStore("user1.pem", certificate);

    TAppServer server(TAppServer::TOptions{});
    const TCryptoSession serverSession;
    // The key is tied to the session "pin". The record's PIN and the start of the request header
    // must be the same text.
    server.SetSessionCrypto(serverSession.ForSession("pin"));
    QByteArray received;
    server.SetHandler("ConnectionManagerIce", "ConnectContinue", [&](const TCallContext &, const TRequest &) {
        TWireMessage reply;
        reply.Body = serverSession.KeyBlobFor(certificate);
        return reply;
    });
    server.SetHandler("DynoformsIce", "GetTableData", [&](const TCallContext &, const TRequest &request) {
        // Already decrypted when the handler sees it: the test compares it with the plain request
        // below.
        received = request.Packet;
        TWireMessage reply;
        reply.Body = Bytes("reply to " + received);
        // The handler gives the body in plain and only marks it. The server encrypts it on the way
        // out, as the client's Decrypt shows.
        reply.IsCrypted = true;
        return reply;
    });

    const auto communicator = MakeClientCommunicator();
    const std::string endpoint = ":tcp -h 127.0.0.1 -p " + std::to_string(server.Port());
    const auto connections = Ice::checkedCast<ConnectionManagerIce::IConnectionManagerIcePrx>(
        communicator->stringToProxy("IceConnectionManager" + endpoint));
    const auto forms = Ice::checkedCast<DynoformsIce::IDynoformsIcePrx>(
        communicator->stringToProxy("IceDynoforms" + endpoint));
    ASSERT_TRUE(connections && forms);

    TConnectionInformation session;
    session.ConnectType = 0;
    session.ConnectName = "user1";
    session.Certificate = "user1";
    session.PIN = "pin";
    const auto keyReply = connections->ConnectContinue(
        std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(false, false, 0, "pin", Ice::ByteSeq{}));
    TCryptoOperator crypto;
    const TCertificateOperator certificates;
    ASSERT_TRUE(crypto.ImportSessionKey(session, certificates, Bytes(keyReply->Body)));

    static const char text[] = "<Parameters><Parameter Name=\"A\">\0\x01</Parameter></Parameters>";
    // Subtracting 1 drops the closing zero of the literal but keeps the zero byte inside it, where
    // a length found by strlen would stop.
    const QByteArray request(text, sizeof text - 1);
    QByteArray body;
    ASSERT_TRUE(crypto.Encrypt(request, body, false, session));
    EXPECT_NE(body, request);
    // The header carries the checksum of the body before encryption.
    const std::string header = "pin|t" + std::to_string(Adler32OfString(request));
    const auto reply = forms->GetTableData(
        std::make_shared<DynoformsIce::TRemoteMessageIce>(true, false, 0, header, Bytes(body)));
    // Filled inside the handler, and complete here because the call returns after the handler has
    // replied.
    EXPECT_EQ(received, request);
    ASSERT_TRUE(reply->IsCrypted);
    QByteArray answer;
    ASSERT_TRUE(crypto.Decrypt(Bytes(reply->Body), answer, false, session));
    EXPECT_EQ(answer, "reply to " + request);
    communicator->destroy();
}

} // namespace
} // namespace vorn::test
