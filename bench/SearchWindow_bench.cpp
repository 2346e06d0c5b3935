// Building the search window of a table of 200 fields of every kind, with
// both pages of conditions, against making the same bare Qt widgets (per
// field and page a check box, a combo box and its editors in a scroll area,
// on two tab widget pages). Both build their window inside a host already on
// screen, as a list or search window is embedded, and show it once built; no
// modal run. The two are also run by turns, which a shared machine's changing
// load moves less. A third case opens the same window modally for the choice
// of a record, as a link edit does, over a table of 100 000 rows that is
// only ever searched (link class 3), until the window waits for input; it
// fails when a request would read the table whole.
#include "BenchMain.h"
#include "ByTurns.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "DBDescription.h"
#include "Form.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Packer.h"
#include "Selector.h"
#include "StdControls.h"
#include "dmMain.h"

#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>
#include <unordered_map>
#include <vector>

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr double TableID = 500;
constexpr double TargetID = 510;
constexpr int FieldCount = 200;
// The kinds in turn: text, number, date, whole number, yes/no, long text,
// date and time, a drop-down link, a link edit, a file. Kinds 8 and 9 stand
// for the two presentations of a link field (number fields).
const int Kinds[] = {1, 6, 3, 5, 7, 2, 4, 8, 9, 10};

int KindOf(int field)
{
    return Kinds[field % int(std::size(Kinds))];
}

QString FieldName(int field)
{
    return QStringLiteral("FIELD_%1").arg(field, 3, 10, QLatin1Char('0'));
}

QString Caption(int field)
{
    return field % 5 == 0 ? QStringLiteral("Длинное наименование поля номер %1 в две строки").arg(field)
                          : QStringLiteral("Поле %1").arg(field);
}

void Describe()
{
    const auto newTable = [](double id, const char *name, const char *key) {
        TTableInfo table;
        table.Table_ID = id;
        table.Table_Name = QLatin1String(name);
        table.Table_Caption = QLatin1String(name);
        table.Primary_Key_Field = QLatin1String(key);
        TFldInfo field;
        field.Table_Field_ID = id * 1000;
        field.Table_ID = id;
        field.Field_Name = table.Primary_Key_Field;
        field.Data_Type_ID = 6;
        field.Primary_Key_Bool = true;
        table.Fields.push_back(field);
        return table;
    };
    TTableInfo table = newTable(TableID, "WIDE_RECORDS", "RECORD_ID");
    table.EXT_SEARCH_ENABLED_BOOL = true;
    table.Link_Object_Class_ID = 3;
    TTableInfo target = newTable(TargetID, "TARGETS", "TARGET_ID");
    TFldInfo targetName;
    targetName.Table_Field_ID = TargetID * 1000 + 1;
    targetName.Table_ID = TargetID;
    targetName.Field_Name = QStringLiteral("TARGET_NAME");
    targetName.Data_Type_ID = 1;
    target.Fields.push_back(targetName);
    std::vector<TTableReference> references;
    for (int i = 0; i < FieldCount; ++i) {
        const int kind = KindOf(i);
        TFldInfo field;
        field.Table_Field_ID = TableID * 1000 + i + 1;
        field.Table_ID = TableID;
        field.Field_Name = FieldName(i);
        field.Field_Caption = Caption(i);
        field.Data_Type_ID = kind >= 8 && kind <= 9 ? 6 : kind == 10 ? 8 : kind;
        field.Unique_Level_Percent = 10;
        field.Simple_Search_Enabled_Bool = i % 2 == 0;
        field.Field_Format = i % 4 == 0 ? QStringLiteral("RU") : QString();
        if (kind == 8 || kind == 9) {
            field.Link_Object_Class_ID = kind == 8 ? 1 : 2;
            TTableReference reference;
            reference.Table_Reference_ID = 10000 + i;
            reference.Reference_Type_ID = 2;
            reference.Master_Table_ID = TableID;
            reference.Foreign_Table_ID = TargetID;
            reference.Master_Field_ID = field.Table_Field_ID;
            reference.Foreign_Field_ID = TargetID * 1000;
            references.push_back(reference);
        }
        table.Fields.push_back(field);
    }
    std::vector<TTableInfo> tables;
    tables.push_back(std::move(table));
    tables.push_back(std::move(target));
    SetDBDescription(std::make_shared<TDBDescription>(std::move(tables), std::move(references)));
}

struct TBench {
    TBench()
    {
        Module.mdUserRolesActions->Close();
        for (const char *name : {"Role_Action_ID", "Table_ID", "Action_Type_ID"})
            Module.mdUserRolesActions->CreateField(QLatin1String(name), ftFloat);
        Module.mdUserRolesActions->Open();
        Module.mdUserRolesActions->AppendRecord({1, TableID, 6});
        Contexts.CreateField(QStringLiteral("Table_ID"), ftFloat);
        Contexts.Open();
        Contexts.AppendRecord({TableID});
        Targets.SetName(QStringLiteral("mddirTARGETS"));
        Targets.CreateField(QStringLiteral("TARGET_ID"), ftFloat);
        Targets.CreateField(QStringLiteral("TARGET_NAME"), ftString, 100);
        Targets.Open();
        for (int i = 1; i <= 20; ++i)
            Targets.AppendRecord({i, QStringLiteral("Цель %1").arg(i)});
        Host.resize(1000, 700);
        Host.show();
    }
    TdmMain Module;
    TdxMemData Contexts;
    TdxMemData Targets;
    TButtonEditLinks Links;
    TSelectorHandlers Handlers;
    TForm Host;
};

// The table's 100 000 records as the server holds them, by key; a request
// is answered with the records its key condition names.
struct TServerTable {
    TServerTable()
    {
        const int count = SmokeRun() ? 1000 : 100000;
        for (int key = 1; key <= count; ++key)
            Names.emplace(double(key), QStringLiteral("Запись %1").arg(key));
    }
    // The columns and the records of the request; null (and the case's
    // error) for a request without a condition, which would read them all.
    TdxMemData *Answer(TPacker *request, benchmark::State &state) const
    {
        const QString key = QStringLiteral("RECORD_ID_Search_Value");
        if (!request || !request->HasParameter(key)) {
            state.SkipWithError("a request would read the whole table");
            return nullptr;
        }
        auto *rows = new TdxMemData;
        rows->CreateField(QStringLiteral("RECORD_ID"), ftFloat);
        for (int i = 0; i < 20; ++i)
            rows->CreateField(FieldName(i), ftString, 100);
        rows->Open();
        if (auto found = Names.find(request->GetDouble(key)); found != Names.end())
            rows->AppendRecord({found->first, found->second});
        return rows;
    }
    std::unordered_map<double, QString> Names;
};

// What a window leaves to the event loop when it goes (posted events,
// objects deleted later) is done within its own case, not in the next one.
void SettleEvents()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the search window, shows it and lets it go.
void ShowSearchWindow(TBench &bench, benchmark::State &state)
{
    TSelector selector(
        TSelectorSources{.FieldsDataSet = bench.Module.mddirTABLES_FIELDS,
                         .OnGetTableDataSet = [&bench](const QString &name, int mode, TdxMemData *, bool,
                                                       bool, TPacker *) -> TdxMemData * {
                             if (mode == 0)
                                 return name == QLatin1String("TARGETS") ? &bench.Targets : nullptr;
                             // The first answer: the columns without a row.
                             auto *rows = new TdxMemData;
                             rows->CreateField(QStringLiteral("RECORD_ID"), ftFloat);
                             for (int i = 0; i < 20; ++i)
                                 rows->CreateField(FieldName(i), ftString, 100);
                             rows->Open();
                             return rows;
                         },
                         .ButtonEditLinks = &bench.Links,
                         .Colors = bench.Module.FormColors(),
                         .GridStyleSheet = bench.Module.MainGridStyleScheet,
                         .StyleController = bench.Module.sc,
                         .ContextIndexes = &bench.Contexts});
    double key = 0;
    QString text;
    selector.ShowSearch({.Run = {.TableID = TableID,
                                 .Parent = &bench.Host,
                                 .Handlers = &bench.Handlers,
                                 .Options = TSelectorOption::ShowHeader,
                                 .RecordId = &key,
                                 .DisplayText = &text}});
    if (!selector.Window() || !selector.Window()->FindComponent(QStringLiteral("StandartTabSheet")))
        state.SkipWithError("the search window was not built with both pages");
    QApplication::processEvents();
    delete selector.Window();
    bench.Links.clear();
    SettleEvents();
}

// Opens the search window for the choice of a record, modal over the host
// as a link edit opens it, and cancels it as soon as it waits for input.
void ChooseBySearch(TBench &bench, const TServerTable &server, benchmark::State &state)
{
    TSelector selector(
        TSelectorSources{.FieldsDataSet = bench.Module.mddirTABLES_FIELDS,
                         .OnGetTableDataSet = [&](const QString &name, int mode, TdxMemData *, bool, bool,
                                                  TPacker *request) -> TdxMemData * {
                             if (mode == 0 && name == QLatin1String("TARGETS"))
                                 return &bench.Targets;
                             return server.Answer(mode == 0 ? nullptr : request, state);
                         },
                         .ButtonEditLinks = &bench.Links,
                         .Colors = bench.Module.FormColors(),
                         .GridStyleSheet = bench.Module.MainGridStyleScheet,
                         .StyleController = bench.Module.sc,
                         .ContextIndexes = &bench.Contexts});
    // The window pumps events while it is built: the wait is for the
    // modal window itself.
    bool waited = false;
    QTimer wait;
    wait.setInterval(0);
    QObject::connect(&wait, &QTimer::timeout, [&] {
        TForm *window = selector.Window();
        if (!selector.ModalShowing() || !window || !window->isVisible())
            return;
        wait.stop();
        waited = true;
        // The clock stops once the window waits for input. Its closing
        // saves the conditions and the grid layout, which the embedded case
        // never does (that window is deleted, not closed): left out here.
        state.PauseTiming();
        window->Close();
    });
    wait.start();
    double key = 0;
    QString text;
    const QByteArray preset;
    selector.ShowSearch({.Run = {.TableID = TableID,
                                 .Owner = &bench.Host,
                                 .Handlers = &bench.Handlers,
                                 .Options = TSelectorOption::ShowHeader,
                                 .RecordId = &key,
                                 .DisplayText = &text,
                                 .LinkKeyValue = &key},
                         .PresetConditions = preset});
    if (!waited)
        state.SkipWithError("the search window did not wait for input");
    bench.Links.clear();
    SettleEvents();
    if (waited)
        state.ResumeTiming();
}

// The host of the bare widgets, on screen as the search window's is.
struct TBareHost {
    TBareHost()
    {
        Host.resize(1000, 700);
        Host.show();
    }
    QWidget Host;
};

// The same widgets without the platform: made in the host, placed, shown.
void ShowBareWidgets(QWidget &host)
{
    auto window = std::make_unique<QWidget>(&host);
    window->setGeometry(host.rect());
    auto *pages = new QTabWidget(window.get());
    pages->setGeometry(0, 48, 1000, 500);
    for (int page = 0; page < 2; ++page) {
        auto *scroll = new QScrollArea;
        auto *area = new QWidget;
        int top = 0;
        for (int i = 0; i < FieldCount; ++i) {
            if (page == 0 && i % 2 != 0)
                continue;
            auto *row = new QWidget(area);
            row->setGeometry(0, top, 433, 23);
            top += 24;
            auto *check = new QCheckBox(Caption(i), row);
            check->setGeometry(10, 1, 120, 21);
            const int kind = KindOf(i);
            if (kind == 7) {
                (new QCheckBox(row))->setGeometry(135, 1, 20, 21);
                continue;
            }
            auto *list = new QComboBox(row);
            list->addItems({QStringLiteral("совпадение"), QStringLiteral("период"),
                            QStringLiteral("больше либо равно"), QStringLiteral("меньше либо равно")});
            list->setGeometry(135, 1, 85, 21);
            const auto bounds = [&](auto make) {
                (new QLabel(QStringLiteral("c "), row))->setGeometry(225, 6, 12, 13);
                for (int left : {225, 240, 345})
                    make()->setGeometry(left, 1, 85, 21);
                (new QLabel(QStringLiteral("по "), row))->setGeometry(330, 6, 15, 13);
            };
            switch (kind) {
            case 3:
            case 4:
                bounds([&] { return new QDateEdit(row); });
                break;
            case 5:
                bounds([&] { return new QSpinBox(row); });
                break;
            case 6:
                bounds([&] { return new QDoubleSpinBox(row); });
                break;
            case 8:
                (new QComboBox(row))->setGeometry(225, 1, 203, 21);
                break;
            default:
                (new QLineEdit(row))->setGeometry(225, 1, 203, 21);
                break;
            }
        }
        area->resize(1000, top);
        scroll->setWidget(area);
        pages->addTab(scroll,
                      page == 0 ? QStringLiteral("Стандартный поиск") : QStringLiteral("Расширенный поиск"));
    }
    // Shown once built: a child of a host already on screen stays hidden,
    // unpolished and unpainted until it is shown itself.
    window->show();
    QApplication::processEvents();
    window.reset();
    SettleEvents();
}

void BM_ShowSearch(benchmark::State &state)
{
    TBench bench;
    for (auto _ : state)
        ShowSearchWindow(bench, state);
    state.SetBytesProcessed(state.iterations());
}

void BM_ChooseBySearch(benchmark::State &state)
{
    TBench bench;
    const TServerTable server;
    for (auto _ : state)
        ChooseBySearch(bench, server, state);
    state.SetBytesProcessed(state.iterations());
}

void BM_BareWidgets(benchmark::State &state)
{
    TBareHost bare;
    for (auto _ : state)
        ShowBareWidgets(bare.Host);
    state.SetBytesProcessed(state.iterations());
}

// The two by turns (see ByTurns.h).
void BM_ByTurns(benchmark::State &state)
{
    TBench bench;
    TBareHost bare;
    RunByTurns(
        state, "window", [&] { ShowSearchWindow(bench, state); }, [&] { ShowBareWidgets(bare.Host); });
}

} // namespace

BENCHMARK(BM_ShowSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseBySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    LoadBuiltInLangResources(0);
    Describe();
    TSideBySideReporter reporter;
    reporter.AddRatio("search window of 200 fields", "BM_ShowSearch", "BM_BareWidgets", 2.0);
    reporter.AddCounter("the same, by turns", "BM_ByTurns/real_time", "ratio", 2.0);
    reporter.AddRatio("choice over 100 000 rows", "BM_ChooseBySearch", "BM_ShowSearch", 1.2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
