// One table reply through the whole chain — pack, compress, encrypt, Ice,
// decrypt, decompress, unpack — against a bare Ice echo of the same bytes,
// in the same run, with the ratio of the two.
#include "AppServer.h"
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

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int Rows = 10000;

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
    std::vector<std::uint8_t> WireReply; // the chain's reply as it travels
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
        Server->SetHandler("DynoformsIce", "GetBlob", [this](const TCallContext &, const TRequest &) {
            TWireMessage reply;
            reply.Body = WireReply;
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

        const TRemoteMessage sample = Transport->GetTableData(Request());
        WireReply.assign(sample.Body.begin(), sample.Body.end());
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

double ChainSeconds = 0, EchoSeconds = 0;

void WholeChain(benchmark::State &state)
{
    TChain &chain = Chain();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TRemoteMessage reply = chain.Transport->GetTableData(chain.Request());
        DecryptRemoteMessage(reply, *chain.Crypto, chain.Session);
        DecompressRemoteMessage(reply);
        TdxMemData table;
        PacketToTable(&reply.Body, table);
        benchmark::DoNotOptimize(table.RecordCount());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ChainSeconds = seconds / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * chain.PacketSize);
    state.counters["wire_bytes"] = double(chain.WireReply.size());
}
BENCHMARK(WholeChain)->Unit(benchmark::kMillisecond);

void BareEcho(benchmark::State &state)
{
    TChain &chain = Chain();
    double seconds = 0;
    TRemoteMessage request;
    request.Header = "PIN";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TRemoteMessage reply = chain.Transport->GetBlob(request);
        benchmark::DoNotOptimize(reply.Body.size());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    EchoSeconds = seconds / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chain.WireReply.size()));
}
BENCHMARK(BareEcho)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ChainSeconds > 0 && EchoSeconds > 0)
        std::printf(
            "\n%d-row reply: whole chain %.2f ms, bare Ice echo of the same bytes %.2f ms, ratio %.1fx\n",
            Rows, ChainSeconds * 1e3, EchoSeconds * 1e3, ChainSeconds / EchoSeconds);
    return 0;
}
