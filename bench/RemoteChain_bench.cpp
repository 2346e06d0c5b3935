// The client's receive side of a 10 000-row table reply — decrypt, inflate,
// unpack into a data set — beside the same steps done by bare calls: the
// provider's decrypt, zlib's inflate, an XML parser's reading of the packet,
// the Base64 decode of the table's values and the table-stream load. The
// reply is a real one, fetched once from the test application server over Ice.
#include "AppServer.h"
#include "BenchMain.h"
#include "CertificateOperator.h"
#include "ClientTransports.h"
#include "CompressUtils.h"
#include "CryptoOperator.h"
#include "CryptoSession.h"
#include "CryptoTestKit.h"
#include "MemData.h"
#include "PacketUtils.h"
#include "RemoteMessage.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>

#include <pugixml.hpp>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

const int Rows = bench::Sized(10000, 100);

void FillTable(TdxMemData &table)
{
    table.CreateField("ID", ftFloat);
    table.CreateField("NAME", ftString, 60);
    table.CreateField("REGION_ID", ftInteger);
    table.CreateField("AMOUNT", ftFloat);
    table.CreateField("SIGNED", ftDateTime);
    table.CreateField("NOTE", ftString, 120);
    table.Open();
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < Rows; ++i)
        table.AppendRecord({double(i + 1), QString::fromUtf8("Клиент №%1").arg(i), i % 97, i * 12.5,
                            start.addSecs(i * 3600),
                            i % 3 ? QVariant() : QVariant(QString("note %1").arg(i))});
}

QByteArray Bytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The server, the client's transport and an encrypted session, made once.
struct TChain {
    TCryptoSettings Settings;
    std::unique_ptr<TAppServer> Server;
    TCryptoSession ServerSession;
    TRemoteParamList Params;
    std::unique_ptr<TIceClientRemoteManager> Manager;
    std::unique_ptr<TClientDynoforms> Transport;
    TConnectionInformation Session;
    std::unique_ptr<TCryptoOperator> Crypto;
    TRemoteMessage Reply;               // as the transport hands it over
    std::vector<std::uint8_t> WireBody; // its body as it travelled
    qint64 PacketSize = 0;

    TChain()
    {
        TCertificateSpec spec;
        spec.CommonName = "bench";
        spec.KeyInfo = CreateContainer("profile://bench");
        const std::string certificate = MakeCertificate(spec);
        Settings.AddToStore("bench.pem", certificate);

        Server = std::make_unique<TAppServer>(TAppServer::TOptions{});
        Server->SetSessionCrypto(ServerSession.ForSession("PIN"));
        auto table = std::make_shared<TdxMemData>();
        FillTable(*table);
        Server->SetHandler("DynoformsIce", "GetTableData", [table](const TCallContext &, const TRequest &) {
            QByteArray packet;
            MemoryDataToPacket(*table, &packet, nullptr);
            TWireMessage reply;
            reply.Body.assign(packet.begin(), packet.end());
            reply.IsCompressed = true;
            reply.IsCrypted = true;
            return reply;
        });
        Params.SetParam("ConnectTimeout", "60000");
        Params.SetParam("ConnectHost", "127.0.0.1");
        Params.SetParam("ConnectPort", QString::number(Server->Port()));
        Manager = CreateIceClientRemoteManager(1, &Params);
        Transport = CreateClientDynoforms(1);
        Transport->attach(Manager.get());
        Transport->activate();

        Session.ConnectType = 0;
        Session.ConnectName = "bench";
        Session.Certificate = "bench";
        Session.PIN = "PIN";
        Crypto = std::make_unique<TCryptoOperator>();
        const TCertificateOperator certificates;
        if (!Crypto->ImportSessionKey(Session, certificates, Bytes(ServerSession.KeyBlobFor(certificate))))
            throw std::runtime_error("session key import failed");

        Reply = Transport->GetTableData(Request());
        if (!Reply.IsCrypted || !Reply.IsCompressed)
            throw std::runtime_error("the reply is not encrypted and compressed");
        WireBody.assign(Reply.Body.begin(), Reply.Body.end());
        QByteArray packet;
        MemoryDataToPacket(*table, &packet, nullptr);
        PacketSize = packet.size();
    }
    ~TChain() { Manager->Shutdown(); }

    TRemoteMessage Request()
    {
        TRemoteMessage request;
        request.Header = "PIN";
        request.Body =
            "<Parameters><Parameter Name='SEARCH_IN_TABLE_ID' Type='Integer'>1</Parameter></Parameters>";
        CryptRemoteMessage(request, *Crypto, Session);
        return request;
    }
};

TChain &Chain()
{
    static TChain chain;
    return chain;
}

// What the client does with a reply: its own steps, checks included.
void ReceiveSide(benchmark::State &state)
{
    TChain &chain = Chain();
    int rows = 0;
    for (auto _ : state) {
        TRemoteMessage reply = chain.Reply;
        DecryptRemoteMessage(reply, *chain.Crypto, chain.Session);
        DecompressRemoteMessage(reply);
        TdxMemData table;
        PacketToTable(&reply.Body, table);
        rows = table.RecordCount();
    }
    if (rows != Rows)
        state.SkipWithError("the reply did not unpack into every row");
    state.SetBytesProcessed(state.iterations() * chain.PacketSize);
}
BENCHMARK(ReceiveSide)->Unit(benchmark::kMillisecond);

// The value of a Parameter element: Base64 decoded by Qt.
QByteArray DecodedValue(const pugi::xml_node &parameter)
{
    const char *text = parameter.child_value();
    return QByteArray::fromBase64(QByteArray::fromRawData(text, qsizetype(std::strlen(text))));
}

// The same steps by bare calls: the provider's decrypt, zlib's inflate into
// a buffer of the size the reply gives, pugixml's parse of the packet, the
// table's structure (UTF-16 text) and stream taken out of it by Base64, and
// the stream loaded into a data set.
void ReceiveSide_Floor(benchmark::State &state)
{
    TChain &chain = Chain();
    int rows = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> plain = chain.ServerSession.Decrypt(chain.WireBody);
        QByteArray packet(chain.PacketSize, Qt::Uninitialized);
        uLongf size = uLongf(packet.size());
        if (uncompress(reinterpret_cast<Bytef *>(packet.data()), &size, plain.data(), uLong(plain.size()))
                != Z_OK
            || qint64(size) != chain.PacketSize) {
            state.SkipWithError("the reply did not inflate");
            break;
        }
        pugi::xml_document document;
        if (!document.load_buffer(packet.constData(), size_t(packet.size()), pugi::parse_default,
                                  pugi::encoding_utf8)) {
            state.SkipWithError("the reply's packet did not parse");
            break;
        }
        QByteArray stream;
        QString structure;
        // Names are matched as the client matches them: the wire writes
        // them in capitals.
        for (const pugi::xml_node parameter : document.child("Parameters").children("Parameter")) {
            const char *name = parameter.attribute("Name").value();
            if (qstricmp(name, "Table1.Data") == 0) {
                stream = DecodedValue(parameter);
            } else if (qstricmp(name, "Table1.Struct") == 0) {
                const QByteArray utf16 = DecodedValue(parameter);
                structure = QString::fromUtf16(reinterpret_cast<const char16_t *>(utf16.constData()),
                                               utf16.size() / 2);
            }
        }
        benchmark::DoNotOptimize(structure.constData());
        TdxMemData table;
        table.CreateFieldsFromStream(stream);
        table.LoadFromStream(stream);
        rows = table.RecordCount();
    }
    if (rows != Rows)
        state.SkipWithError("the table stream did not load every row");
    state.SetBytesProcessed(state.iterations() * chain.PacketSize);
}
BENCHMARK(ReceiveSide_Floor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("receive 10 000 rows", "ReceiveSide", "ReceiveSide_Floor", 1.3);
    return bench::RunBenchmarks(argc, argv, reporter);
}
