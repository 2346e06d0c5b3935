// Opening a contract whose risks are 50 000 rows, from the request to the
// shown form with its grids (the test application server in process, over
// Ice), against the floor: the same sub-table request into a bare data set.
// The form's cost over the floor is the record, the small sub-tables, the
// build, the hook and the rows reaching the grid.
#include "AppServer.h"
#include "BenchMain.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "CryptoOperator.h"
#include "FixtureFolder.h"
#include "FixtureTable.h"
#include "Fixtures.h"
#include "Form.h"
#include "Grid.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "Minder.h"
#include "Packer.h"
#include "RemoteManager.h"
#include "SecurityErrors.h"
#include "StdControls.h"
#include "WidgetBench.h"
#include "dmMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace vorn;
using namespace vorn::test;

namespace {

// Measures how long a contract with very many risks takes to open as a form, against fetching the
// same risks into a bare data set. Both cases share one environment, made on first use: an
// in-process server over generated fixtures, a connected client, loaded stores and a host panel.
// It is built before the timed loop of whichever case runs first and must be taken down while the
// application still exists. Both cases check the row count and report rows as bytes, so their
// rates compare directly.
const int RiskRows = bench::Sized(50000, 200);
constexpr double Contracts = 30;
constexpr double Risks = 40;

// The fixture folder with contract 1's risks grown to RiskRows.
void WriteFixtures(const QString &folder)
{
    // Copies the whole fixture tree under the same relative paths, then replaces the risks table.
    // QFile::copy does not create directories, hence the mkpath for each file.
    const QString from = QString::fromStdString(DefaultFixturesFolder());
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = folder + u'/' + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
    QString rows = "CONTRACT_RISK_ID:float\tCONTRACT_ID:float\tRISK_NAME:string(100)\tSUM_INSURED:float\n";
    // Every row belongs to contract 1, the record both cases ask for. Both %1 markers take the row
    // number and %2 the sum, so row 2 ends in 201.
    for (int row = 1; row <= RiskRows; ++row)
        rows += QString::fromUtf8("%1\t1\tРиск номер %1 по договору\t%2\n").arg(row).arg(row * 100.5);
    QFile file(folder + "/tables/CONTRACT_RISKS.tsv");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rows.toUtf8()) < 0)
        throw std::runtime_error("cannot write the risks");
}

// The server, the stores and the central data module loaded as the
// start-up loads it, for a user who may edit contracts and their risks.
struct TOpening {
    QTemporaryDir Home;
    QTemporaryDir Fixtures;
    std::unique_ptr<TAppServer> Server;
    TRemoteParamList Params;
    std::unique_ptr<TIceClientRemoteManager> Manager;
    // The stores keep working with the address of this member and of Crypto, so the object must
    // stay where it was made; TheOpening holds it by pointer.
    TConnectionInformation Session;
    TCryptoOperator Crypto;
    TComponent MessageTables;
    std::unique_ptr<TMessageUtils> Utils;
    std::shared_ptr<TClientStoreDirectories> Directories;
    std::shared_ptr<TClientStoreDynoforms> Dynoforms;
    TdmMain Module;
    TForm Main;
    // Owned by Main, not by this pointer.
    TPanel *Work = nullptr;

    template <class Store> std::shared_ptr<Store> MakeStore()
    {
        auto store =
            Store::Create([](bool) { return true; },
                          [this](QByteArray &header) { header = Session.PIN.toLatin1(); }, &Session, &Crypto);
        store->attach(Manager.get());
        store->activate();
        return store;
    }

    TOpening()
    {
        // Set before the server and the stores are made, so that they start with the temporary
        // home.
        qputenv("VORN_HOME", Home.path().toLocal8Bit());
        WriteFixtures(Fixtures.path());
        Server = std::make_unique<TAppServer>(TAppServer::TOptions{0, {}});
        const std::shared_ptr<TFixtureFolder> tables =
            InstallFixtures(*Server, Fixtures.path().toStdString());
        SetTerminateApplicationProc([] {});
        Params.SetParam("ConnectTimeout", "600000");
        Params.SetParam("ConnectHost", "127.0.0.1");
        // Asked from the running server, because the port is not fixed here.
        Params.SetParam("ConnectPort", QString::number(Server->Port()));
        Manager = CreateIceClientRemoteManager(1, &Params);
        // The session must be open before the stores are made and used, since its PIN goes into
        // their request headers.
        Session.PIN = QString::fromStdString(tables->OpenSession({}));
        Session.UserID = 15;
        Session.BranchID = 10;
        ReadFixtureTables(Fixtures.filePath("messages"), &MessageTables);
        // Utils works on a table owned by MessageTables, which is declared earlier and so outlives
        // it.
        Utils = std::make_unique<TMessageUtils>(MessageTables.FindComponent<TdxMemData>("mdMESSAGES"));
        SetMessageUtils(Utils.get());
        Directories = MakeStore<TClientStoreDirectories>();
        Dynoforms = MakeStore<TClientStoreDynoforms>();
        // The loads run in this order and stop at the first that fails; a half-loaded module would
        // make the timings meaningless.
        if (!Directories->GetMessages(*Module.mdMESSAGES, *Module.mdLANGUAGES)
            || !Directories->GetDBDescription(Module) || !Directories->GetDirectories(Module, 0)
            || !Dynoforms->GetUserRights(Module))
            throw std::runtime_error("the data module did not load");
        Main.SetBounds(0, 0, 1000, 760);
        Work = new TPanel(&Main);
        Work->SetParent(&Main);
        Work->SetBounds(0, 0, 1000, 760);
        Main.Show();
        InstallDataFormEngine();
        // The server reads its fixture rows once; neither case pays for it.
        TdxMemData warm;
        QByteArray text;
        TPacker request(&text);
        request.AddDouble("Search_In_Table_ID", Risks);
        Dynoforms->GetTableData(request, warm);
    }
    ~TOpening()
    {
        // Process-wide hooks are cleared here, before the members they refer to are destroyed. The
        // stores are released before the manager they are attached to is shut down.
        SetMinderFactory({});
        Directories.reset();
        Dynoforms.reset();
        TClientStoreDirectories::SetInstance(nullptr);
        TClientStoreDynoforms::SetInstance(nullptr);
        SetDBDescription(nullptr);
        SetMessageUtils(nullptr);
        Manager->Shutdown();
    }
};

// Made on first use, gone before the application.
std::unique_ptr<TOpening> TheOpening;

// Called ahead of the timed loops, so the set-up is not counted in either case.
TOpening &Opening()
{
    if (!TheOpening)
        TheOpening = std::make_unique<TOpening>();
    return *TheOpening;
}

// Both cases use the same row count, so it cancels out in the ratio: 3 s against 2 s gives 1.5. A
// case that fails returns before this call and is listed as an error instead.
void Report(benchmark::State &state)
{
    // Rows as "bytes", so that the side-by-side table shows rows per second.
    state.SetBytesProcessed(state.iterations() * int64_t(RiskRows));
}

void BM_OpenContract(benchmark::State &state)
{
    TOpening &opening = Opening();
    for (auto _ : state) {
        TMinderHandle minder = NewMinder();
        TOpenTableArgs open;
        open.SelectorOption = true;
        open.TableID = Contracts;
        open.RecordKey = 1;
        open.Container = opening.Work;
        open.DataModule = &opening.Module;
        open.StyleSheet = opening.Module.MainGridStyleScheet;
        open.FormColors = opening.Module.FormColors();
        open.KeepSavedRecord = true;
        minder->OpenTable(open);
        // The form takes over the minder, which must not be used here afterwards.
        HandOverToForm(std::move(minder));
        // Showing and painting are still part of the measured time; the checks and the teardown
        // after the pause are not.
        QApplication::processEvents();
        state.PauseTiming();
        TForm *form = opening.Work->FindComponent<TForm>("frmCONTRACTS1");
        // When the component lookup finds nothing, the panel's direct child objects are searched
        // by name.
        if (!form)
            for (QObject *child : opening.Work->children())
                if (auto *each = qobject_cast<TForm *>(child); each && each->Name() == "frmCONTRACTS1")
                    form = each;
        auto *view = form ? form->FindComponent<TcxGridDBTableView>("DynamicGRDV1002") : nullptr;
        // Counts the rows the grid view shows, so a data set that was filled but did not reach the
        // grid fails the case.
        if (!view || int(view->ShownRows().size()) != RiskRows) {
            state.SkipWithError("the risks grid does not show the rows");
            return;
        }
        // Removed with its pending events while the clock stands, so a later pass cannot find this
        // form under the same name.
        delete form;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    Report(state);
}
// Wall time is needed because the server answers on other threads, which the default CPU time of
// the main thread would miss.
BENCHMARK(BM_OpenContract)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_BareGetTableData(benchmark::State &state)
{
    TOpening &opening = Opening();
    for (auto _ : state) {
        QByteArray text;
        TPacker request(&text);
        request.AutoUpdate = false;
        // These parameters limit the risks to contract 1, the record the form case opens.
        request.AddInteger("CONTRACT_ID_Search_Type", 0);
        request.AddInteger("CONTRACT_ID_Search_Data_Type", 6);
        request.AddDouble("CONTRACT_ID_Search_Value", 1);
        request.AddDouble("FORM_MODE", 1);
        request.AddDouble("Search_In_Table_ID", Risks);
        TdxMemData rows;
        // A refused request and a wrong row count both end the case, so the floor cannot come from
        // a partial answer.
        if (!opening.Dynoforms->GetTableData(request, rows) || rows.RecordCount() != RiskRows) {
            state.SkipWithError("the risks did not come");
            return;
        }
    }
    Report(state);
}
BENCHMARK(BM_BareGetTableData)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    bench::TSideBySideReporter reporter;
    // Fixed iterations and real time add suffixes to the reported names, so these strings must
    // change along with the registrations.
    reporter.AddRatio("open, 50 000 sub-rows", "BM_OpenContract/iterations:1/real_time",
                      "BM_BareGetTableData/iterations:1/real_time", 1.5);
    const int result = bench::RunBenchmarks(argc, argv, reporter);
    // As a global it would otherwise outlive main's locals, and its widgets would be destroyed
    // after the application.
    TheOpening.reset();
    return result;
}
