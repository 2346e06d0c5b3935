// Loading 50 reference books of 100 000 rows in all, as the start-up does:
// once fetched from the test application server over Ice (empty cache), once
// read from the cache files (nothing changed on the server), in the same run,
// printed side by side.
#include "AppServer.h"
#include "ClientStoreDirectories.h"
#include "CryptoOperator.h"
#include "DirectoriesFixtures.h"
#include "Fixtures.h"
#include "MemData.h"
#include "RemoteManager.h"
#include "ScriptedUiPort.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int Books = 50;
constexpr int RowsPerBook = 2000;

double ServerSeconds = 0;
double CacheSeconds = 0;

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
    QString tables = "Table_ID:float\tTable_Name:string(30)\tLink_Object_Class_ID:float\n";
    QString fields =
        "Table_Field_ID:float\tTable_ID:float\tField_Name:string(30)\tField_Caption:string(100)\t"
        "Visible_Bool:integer\tTable_ID_Field_ID:float\n";
    QString list = "Directory_ID:float\tTable_ID:float\tDirectory_Type_ID:float\tChanged_At:datetime\n";
    const char *const names[] = {"BOOK_ITEM_ID", "NAME", "CODE", "VALID_FROM", "RATE"};
    const char *const captions[] = {"Элемент", "Наименование", "Код", "Действует с", "Ставка"};
    for (int book = 1; book <= Books; ++book) {
        const int tableId = 1000 + book;
        tables += QString("%1\tBOOK_%2\t1\n").arg(tableId).arg(book);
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

void Run(benchmark::State &state, bool fromCache, double &average)
{
    TLoad &load = Load();
    // Untimed: the server reads its fixture files once, and the cache fills.
    load.ClearCache();
    load.Store->GetDirectories(load.Module, 0);
    double seconds = 0;
    for (auto _ : state) {
        if (!fromCache) {
            state.PauseTiming();
            load.ClearCache();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        if (!load.Store->GetDirectories(load.Module, 0))
            state.SkipWithError("the reference books did not load");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (load.LoadedRows() != Books * RowsPerBook)
        state.SkipWithError("not every row was loaded");
    average = seconds / double(state.iterations());
    state.counters["rows"] =
        benchmark::Counter(double(Books * RowsPerBook), benchmark::Counter::kIsIterationInvariantRate);
}

void FromServer(benchmark::State &state)
{
    Run(state, false, ServerSeconds);
}
BENCHMARK(FromServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void FromCache(benchmark::State &state)
{
    Run(state, true, CacheSeconds);
}
BENCHMARK(FromCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ServerSeconds > 0 && CacheSeconds > 0)
        std::printf(
            "\n%d reference books, %d rows in all: from the server %.1f ms | from the cache %.1f ms | "
            "the cache is %.1fx faster\n",
            Books, Books * RowsPerBook, ServerSeconds * 1e3, CacheSeconds * 1e3,
            ServerSeconds / CacheSeconds);
    return 0;
}
