// One trigger run of a form: 200 traced editors and five environment tables
// of 10 000 rows that the trigger's body names, against writing those five
// tables alone into a packet (MemoryDataToPacket), the floor every run that
// sends them pays. The server's side is a callback that answers at once.
#include "BenchMain.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "ChangesTracer.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Form.h"
#include "Minder.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "SowerReaper.h"

#include <memory>

using namespace vorn;
using namespace vorn::bench;

namespace {

// The environment tables take the numbers right after this one, so with 700 here they are 701 to
// 705.
constexpr double TableID = 700;
constexpr int FieldCount = 200;
constexpr int EnvironmentTables = 5;

QString FieldName(int field)
{
    // Padded with zeros to three digits, so field 7 is FIELD_007 and names of all 200 fields have
    // one length.
    return QStringLiteral("FIELD_%1").arg(field, 3, 10, QLatin1Char('0'));
}

double EnvironmentTableID(int table)
{
    return TableID + 1 + table;
}

// Installs the database description that the run works with. It describes the wide table with its
// 200 fields and five environment tables that carry a name and a key but no fields. main calls it
// before it builds TBench.
void Describe()
{
    std::vector<TTableInfo> tables(1 + EnvironmentTables);
    // The vector has its full size from the start, so this reference holds until the tables are
    // moved away at the end.
    TTableInfo &table = tables[0];
    table.Table_ID = TableID;
    table.Table_Name = QStringLiteral("WIDE_RECORDS");
    table.Primary_Key_Field = QStringLiteral("RECORD_ID");
    for (int i = 0; i < FieldCount; ++i) {
        TFldInfo field;
        // Field numbers follow from the table's: 700 * 1000 + 0 + 1 makes the first one 700001,
        // the last 700200.
        field.Table_Field_ID = TableID * 1000 + i + 1;
        field.Table_ID = TableID;
        field.Field_Name = FieldName(i);
        // The same odd and even split decides in TBench between a currency and a text editor.
        field.Data_Type_ID = i % 2 ? 6 : 1;
        field.User_Can_Edit_Bool = true;
        field.Visible_Bool = true;
        table.Fields.push_back(field);
    }
    for (int t = 0; t < EnvironmentTables; ++t) {
        tables[1 + t].Table_ID = EnvironmentTableID(t);
        tables[1 + t].Table_Name = QStringLiteral("ROWS_%1").arg(t);
        tables[1 + t].Primary_Key_Field = QStringLiteral("ROW_ID");
    }
    SetDBDescription(std::make_shared<TDBDescription>(std::move(tables), std::vector<TTableReference>{}));
}

// Everything one trigger run needs, set up once and shared by both benchmarks. Raw pointers to the
// form, the row tables and the binder are handed on here, so the whole object has to stay alive
// while the tracer is in use.
struct TBench {
    TBench()
    {
        for (int i = 0; i < FieldCount; ++i) {
            if (i % 2) {
                auto *edit = new TcxCurrencyEdit(&Form);
                // An editor's name is a prefix and its field's name: curFIELD_001 for an odd
                // field, edtFIELD_000 for an even one.
                edit->SetName(QStringLiteral("cur") + FieldName(i));
                edit->SetValue(i * 1000.25);
            } else {
                auto *edit = new TcxTextEdit(&Form);
                edit->SetName(QStringLiteral("edt") + FieldName(i));
                edit->SetText(QStringLiteral("Значение поля %1").arg(i));
            }
        }
        // The save's trigger, its body naming the five tables, known already.
        auto *triggers = new TdxMemData(&Module);
        triggers->SetName(QStringLiteral("mddirSYSTEM_TRIGGERS"));
        for (const char *field : {"System_Trigger_ID", "Table_ID", "System_Trigger_Type_ID"})
            triggers->CreateField(QLatin1String(field), ftFloat);
        triggers->Open();
        // The last 9 is the trigger type that BM_TriggerRun passes to CheckTriggers, and 9190 ties
        // this row to its body below.
        triggers->AppendRecord({9190.0, TableID, 9.0});
        auto *bodies = new TdxMemData(&Module);
        bodies->SetName(QStringLiteral("mdSYSTEM_TRIGGERS_BODIES"));
        bodies->CreateField(QStringLiteral("System_Trigger_ID"), ftFloat);
        bodies->CreateField(QStringLiteral("System_Trigger_Body"), ftBlob);
        bodies->CreateField(QStringLiteral("Temp_Tables"), ftString, 2000);
        bodies->Open();
        QStringList names;
        for (int t = 0; t < EnvironmentTables; ++t)
            names << QStringLiteral("ROWS_%1").arg(t);
        // The names are joined one to a line and are the same ROWS_0 to ROWS_4 that Describe gives
        // the tables.
        bodies->AppendRecord({9190.0, QByteArray("select 1 from dual"), names.join(u'\n')});

        const int rowCount = Sized(10000, 100);
        for (int t = 0; t < EnvironmentTables; ++t) {
            // Each table lives on the heap, so growth of the vector leaves the addresses given to
            // the minder as they were.
            auto &rows = Rows.emplace_back(std::make_unique<TdxMemData>());
            rows->SetName(QStringLiteral("mdRows%1").arg(t));
            rows->CreateField(QStringLiteral("ROW_ID"), ftFloat);
            rows->CreateField(QStringLiteral("RECORD_ID"), ftFloat);
            rows->CreateField(QStringLiteral("NAME"), ftString, 60);
            rows->CreateField(QStringLiteral("AMOUNT"), ftFloat);
            rows->CreateField(QStringLiteral("CREATED"), ftDateTime);
            rows->Open();
            for (int i = 0; i < rowCount; ++i)
                rows->AppendRecord({double(i + 1), 1.0, QStringLiteral("Строка номер %1").arg(i), i * 12.5,
                                    45000.0 + i % 365});
            // The table number links this dataset to its described name: mdRows0 stands for 701,
            // which is ROWS_0.
            Minder.AddToEnvironment(
                {.TableID = EnvironmentTableID(t), .Alias = rows->Name(), .DataSet = rows.get()});
        }
        Minder.Form = &Form;
        Minder.ForTests().Record().TableID = TableID;
        Tracer = new TChangesTracer(
            &Minder, TableID, &Module,
            [](const QByteArray &request, QByteArray &reply) {
                // The request's size is used, so its making counts as needed work.
                benchmark::DoNotOptimize(request.size());
                reply = "<?xml version=\"1.0\"?><Parameters/>";
                return true;
            },
            &Binder, {}, nullptr);
        Tracer->SetRecordForm(&Minder);
        // The editors got their values above, before tracing starts, so filling them is no part of
        // the traced changes.
        Tracer->AddControls(&Form);
        Tracer->StartTracing(nullptr, 1);
    }
    TComponent Module;
    TForm Form;
    TMinder Minder;
    std::vector<std::unique_ptr<TdxMemData>> Rows;
    TSowerReaper Binder{nullptr, nullptr};
    TChangesTracer *Tracer = nullptr; // owned by the minder
};

// Built in main once the application exists, since it holds widgets, and shared so that neither
// benchmark pays for the setup.
std::unique_ptr<TBench> BenchData;

void BM_TriggerRun(benchmark::State &state)
{
    TBench &bench = *BenchData;
    for (auto _ : state)
        if (!bench.Tracer->CheckTriggers(nullptr, 9))
            state.SkipWithError("the trigger run failed");
    // One "byte" for each iteration, here and in BM_TablesAlone, so the two rates compare whole
    // runs.
    state.SetBytesProcessed(state.iterations());
}

void BM_TablesAlone(benchmark::State &state)
{
    TBench &bench = *BenchData;
    for (auto _ : state) {
        QByteArray text;
        TPacker packet(&text);
        // The five tables are gathered first, and one UpdatePacket call after the loop finishes
        // the packet, with compression already chosen.
        packet.AutoUpdate = false;
        for (int t = 0; t < EnvironmentTables; ++t)
            MemoryDataToPacket(*bench.Rows[t], nullptr, &packet, QString(), false, t + 100);
        packet.Compress = true;
        packet.UpdatePacket();
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_TriggerRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablesAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    Describe();
    BenchData = std::make_unique<TBench>();
    TSideBySideReporter reporter;
    reporter.AddRatio("trigger input of a form with five tables", "BM_TriggerRun", "BM_TablesAlone", 1.3);
    const int status = bench::RunBenchmarks(argc, argv, reporter);
    // A global would be destroyed after main returns, when the application in widgets is gone; the
    // form has to go before it.
    BenchData.reset();
    return status;
}
