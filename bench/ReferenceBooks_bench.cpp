// Loading 50 reference books of 100 000 rows in all, as the start-up does:
// fetched from the test application server over Ice (empty cache), and the
// cold start from the cache files (nothing changed on the server), beside the
// floor of the cache: reading the same files' table streams alone.
#include "AppServer.h"
#include "BenchMain.h"
#include "ByTurns.h"
#include "ClientStoreDirectories.h"
#include "CompressUtils.h"
#include "CryptoOperator.h"
#include "DirectoriesFixtures.h"
#include "FixtureTable.h"
#include "Fixtures.h"
#include "MemData.h"
#include "PacketUtils.h"
#include "RemoteManager.h"
#include "ScriptedUiPort.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

const int Books = bench::Sized(50, 5);
const int RowsPerBook = bench::Sized(2000, 20);

void WriteText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The fixture description with 50 books of five fields each, and their rows.
void WriteFixtures(const QString &folder)
{
    const QDir source(QString::fromStdString(DefaultFixturesFolder()) + "/description");
    for (const QString &file : source.entryList({"*.tsv"}, QDir::Files)) {
        QDir().mkpath(folder + "/description");
        QFile::copy(source.filePath(file), folder + "/description/" + file);
    }
    QString tables =
        "Table_ID:float\tTable_Name:string(30)\tPrimary_Key_Field:string(30)\tLink_Object_Class_ID:float\n";
    QString fields =
        "Table_Field_ID:float\tTable_ID:float\tField_Name:string(30)\tField_Caption:string(100)\t"
        "Visible_Bool:integer\tTable_ID_Field_ID:float\n";
    QString list = "Directory_ID:float\tTable_ID:float\tDirectory_Type_ID:float\tChanged_At:datetime\n";
    const char *const names[] = {"BOOK_ITEM_ID", "NAME", "CODE", "VALID_FROM", "RATE"};
    const char *const captions[] = {"Элемент", "Наименование", "Код", "Действует с", "Ставка"};
    for (int book = 1; book <= Books; ++book) {
        const int tableId = 1000 + book;
        tables += QString("%1\tBOOK_%2\tBOOK_ITEM_ID\t1\n").arg(tableId).arg(book);
        for (int f = 0; f < 5; ++f)
            fields += QString("%1\t%2\t%3\t%4\t1\t\n")
                          .arg(tableId * 10 + f)
                          .arg(tableId)
                          .arg(names[f], QString::fromUtf8(captions[f]));
        list += QString("%1\t%2\t1\t01.03.2024 10:00:00\n").arg(book).arg(tableId);
        QString rows = "BOOK_ITEM_ID:float\tNAME:string(100)\tCODE:string(20)\tVALID_FROM:date\tRATE:float\n";
        for (int row = 1; row <= RowsPerBook; ++row)
            rows += QString::fromUtf8("%1\tЭлемент справочника %2 номер %1\tK-%1\t%3.01.2024\t%4\n")
                        .arg(row)
                        .arg(book)
                        .arg(1 + row % 28, 2, 10, QChar('0'))
                        .arg(row * 0.25);
        WriteText(QString("%1/directories/mddirBOOK_%2.tsv").arg(folder).arg(book), rows);
    }
    WriteText(folder + "/description/mddirTABLES.tsv", tables);
    WriteText(folder + "/description/mddirTABLES_FIELDS.tsv", fields);
    WriteText(folder + "/description/mddirDIRECTORIES.tsv", list);
}

// The server with the generated books, and a client store on a data module
// that already holds the description.
struct TLoad {
    QTemporaryDir Home;
    QTemporaryDir Fixtures;
    QTemporaryDir Journal;
    std::unique_ptr<TAppServer> Server;
    TRemoteParamList Params;
    std::unique_ptr<TIceClientRemoteManager> Manager;
    TConnectionInformation Session;
    TCryptoOperator Crypto;
    TScriptedUiPort Port;
    std::unique_ptr<TUiPortScope> Scope;
    std::shared_ptr<TClientStoreDirectories> Store;
    TComponent Module;

    TLoad()
    {
        qputenv("VORN_HOME", Home.path().toLocal8Bit());
        WriteFixtures(Fixtures.path());
        Server = std::make_unique<TAppServer>(TAppServer::TOptions{0, {}});
        InstallDirectoriesFixtures(*Server, Fixtures.path().toStdString());
        // The list of books, which every start asks for, packed once: the
        // cache's figure holds the client's work and the round trip, not the
        // test server's packing.
        const auto list = ReadFixtureTable(Fixtures.path() + "/description/mddirDIRECTORIES.tsv");
        QByteArray packet;
        MemoryDataToPacket(*list, &packet, nullptr, {}, false, 0);
        TWireMessage listReply;
        const QByteArray compressed = CompressAnsiString(packet);
        listReply.Body.assign(compressed.begin(), compressed.end());
        listReply.IsCompressed = true;
        listReply.UncompressedSize = packet.size();
        listReply.AsItTravels = true;
        Server->SetHandler("DirectoriesIce", "GetDirectories",
                           [listReply](const TCallContext &, const TRequest &) { return listReply; });
        Params.SetParam("ConnectTimeout", "600000");
        Params.SetParam("ConnectHost", "127.0.0.1");
        Params.SetParam("ConnectPort", QString::number(Server->Port()));
        Manager = CreateIceClientRemoteManager(1, &Params);
        Scope = std::make_unique<TUiPortScope>(Port);
        Session.PIN = "PIN";
        Store = TClientStoreDirectories::Create(
            [](bool) { return false; }, [this](QByteArray &header) { header = Session.PIN.toLatin1(); },
            &Session, &Crypto);
        Store->attach(Manager.get());
        Store->activate();
        if (!Store->GetDBDescription(Module))
            throw std::runtime_error("the description did not load");
    }
    ~TLoad() { Manager->Shutdown(); }

    void ClearCache() const
    {
        QDir cache(Store->DirectoriesDir());
        for (const QString &file : cache.entryList(QDir::Files))
            cache.remove(file);
    }
    int LoadedRows() const
    {
        int rows = 0;
        for (int book = 1; book <= Books; ++book)
            if (auto *table = Module.FindComponent<TdxMemData>(QString("mddirBOOK_%1").arg(book)))
                rows += table->RecordCount();
        return rows;
    }
};

TLoad &Load()
{
    static TLoad load;
    return load;
}

// The load with its cache filled afresh, untimed.
TLoad &LoadWithFilledCache()
{
    TLoad &load = Load();
    load.ClearCache();
    load.Store->GetDirectories(load.Module, 0);
    return load;
}

// The bytes of the cache files, the measure of every case below.
qint64 CacheBytes(const TLoad &load)
{
    qint64 bytes = 0;
    const QDir cache(load.Store->DirectoriesDir());
    for (const QFileInfo &file : cache.entryInfoList({"_dir*.md"}, QDir::Files))
        bytes += file.size();
    return bytes;
}

void Finish(benchmark::State &state, const TLoad &load)
{
    if (load.LoadedRows() != Books * RowsPerBook)
        state.SkipWithError("not every row was loaded");
    state.SetBytesProcessed(state.iterations() * CacheBytes(load));
    state.counters["rows"] =
        benchmark::Counter(double(Books * RowsPerBook), benchmark::Counter::kIsIterationInvariantRate);
}

// Every book fetched over Ice: the first start, or a start after the
// server changed everything.
void FromServer(benchmark::State &state)
{
    TLoad &load = Load();
    for (auto _ : state) {
        state.PauseTiming();
        load.ClearCache();
        state.ResumeTiming();
        if (!load.Store->GetDirectories(load.Module, 0))
            state.SkipWithError("the reference books did not load");
    }
    Finish(state, load);
}
BENCHMARK(FromServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every book from its cache file: the server is asked only for the list.
void FromCache(benchmark::State &state)
{
    TLoad &load = LoadWithFilledCache();
    for (auto _ : state)
        if (!load.Store->GetDirectories(load.Module, 0))
            state.SkipWithError("the reference books did not load");
    Finish(state, load);
}
BENCHMARK(FromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor's work: the cache files read and their table streams loaded
// into data sets of their own, and nothing else. Returns the rows loaded.
struct TFloor {
    QDir Cache;
    QStringList Files;
    std::vector<std::unique_ptr<TdxMemData>> Tables;

    explicit TFloor(const TLoad &load) : Cache(load.Store->DirectoriesDir())
    {
        Files = Cache.entryList({"_dir*.md"}, QDir::Files);
        Files.removeAll("_dirDIRECTORIES.md");
        for (int i = 0; i < Files.size(); ++i)
            Tables.push_back(std::make_unique<TdxMemData>());
    }
    int Run(benchmark::State &state)
    {
        int rows = 0;
        for (int i = 0; i < Files.size(); ++i) {
            QFile file(Cache.filePath(Files[i]));
            if (!file.open(QIODevice::ReadOnly)) {
                state.SkipWithError("a cache file cannot be read");
                break;
            }
            const QByteArray bytes = file.readAll();
            TdxMemData &table = *Tables[size_t(i)];
            table.Close();
            table.DeleteFields();
            table.CreateFieldsFromStream(bytes);
            table.LoadFromStream(bytes);
            rows += table.RecordCount();
        }
        return rows;
    }
};

// The floor of the cache: the same files read and their table streams
// loaded into data sets, and nothing else.
void FromCache_Floor(benchmark::State &state)
{
    TLoad &load = LoadWithFilledCache();
    TFloor floor(load);
    int rows = 0;
    for (auto _ : state)
        rows = floor.Run(state);
    if (rows != Books * RowsPerBook)
        state.SkipWithError("not every row was read");
    state.SetBytesProcessed(state.iterations() * CacheBytes(load));
}
BENCHMARK(FromCache_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two, a start and its floor by turns (see ByTurns.h).
void Alternating(benchmark::State &state)
{
    TLoad &load = LoadWithFilledCache();
    TFloor floor(load);
    int rows = 0;
    bench::RunByTurns(
        state, "cache",
        [&] {
            if (!load.Store->GetDirectories(load.Module, 0))
                state.SkipWithError("the reference books did not load");
        },
        [&] { rows = floor.Run(state); });
    if (rows != Books * RowsPerBook || load.LoadedRows() != Books * RowsPerBook)
        state.SkipWithError("not every row was loaded");
}
BENCHMARK(Alternating)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("50 books from the cache", "FromCache/real_time", "FromCache_Floor/real_time", 1.2);
    reporter.AddCounter("50 books from the cache, by turns", "Alternating/real_time", "ratio", 1.2);
    // How much the cache saves: the server's time over the cache's.
    reporter.AddRatio("from the server / cache", "FromServer/real_time", "FromCache/real_time", 0);
    return bench::RunBenchmarks(argc, argv, reporter, 3);
}
