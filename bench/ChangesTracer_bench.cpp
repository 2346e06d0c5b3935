// The change packet of a whole form (mode 0): 200 traced editors and a
// sub-table of 10 000 rows, against writing those rows alone into a packet
// (MemoryDataToPacket), the floor every packing of the rows pays. Both end
// with the packet's text.
#include "BenchMain.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "ChangesTracer.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Form.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"

#include <QApplication>

#include <memory>

using namespace vorn;
using namespace vorn::bench;

namespace {

// Times packing the changes of one prepared form against writing its rows alone. Describe installs
// the description of both tables, then main builds a single TBench whose constructor fills 200
// editors and 10 000 rows and starts the tracer on them. Both benchmarks read that same object
// through Bench(), so nothing of its set-up is timed. Each pass makes a new packet over an empty
// byte array and ends with UpdatePacket, and main relates the two runs by their names.
constexpr double TableID = 600;
constexpr double RowsTableID = 610;
constexpr int FieldCount = 200;
constexpr int RowCount = 10000;

QString FieldName(int field)
{
    // The number is padded to three digits, so field 7 gives FIELD_007.
    return QStringLiteral("FIELD_%1").arg(field, 3, 10, QLatin1Char('0'));
}

void Describe()
{
    // The vector gets its final size at once, so the reference to tables[0] stays valid while the
    // second entry is filled.
    std::vector<TTableInfo> tables(2);
    TTableInfo &table = tables[0];
    table.Table_ID = TableID;
    table.Table_Name = QStringLiteral("WIDE_RECORDS");
    table.Primary_Key_Field = QStringLiteral("RECORD_ID");
    for (int i = 0; i < FieldCount; ++i) {
        TFldInfo field;
        // Field ids run from 600001 to 600200, which keeps them apart from the table's own id.
        field.Table_Field_ID = TableID * 1000 + i + 1;
        field.Table_ID = TableID;
        field.Field_Name = FieldName(i);
        // Odd fields get type 6 and even ones type 1, the same split by parity that TBench uses to
        // choose between currency and text editors.
        field.Data_Type_ID = i % 2 ? 6 : 1;
        field.User_Can_Edit_Bool = true;
        table.Fields.push_back(field);
    }
    tables[1].Table_ID = RowsTableID;
    tables[1].Table_Name = QStringLiteral("WIDE_ROWS");
    tables[1].Primary_Key_Field = QStringLiteral("ROW_ID");
    SetDBDescription(std::make_shared<TDBDescription>(std::move(tables), std::vector<TTableReference>{}));
}

struct TBench {
    TBench()
    {
        // The editors of the form, half texts, half numbers, with values.
        for (int i = 0; i < FieldCount; ++i) {
            if (i % 2) {
                auto *edit = new TcxCurrencyEdit(&Form);
                // The editor's name is a prefix and the described field's name: field 1 gives
                // curFIELD_001, field 0 gives edtFIELD_000. A change in FieldName therefore moves
                // the editors and the description together.
                edit->SetName(QStringLiteral("cur") + FieldName(i));
                edit->SetValue(i * 1000.25);
            } else {
                auto *edit = new TcxTextEdit(&Form);
                edit->SetName(QStringLiteral("edt") + FieldName(i));
                edit->SetText(QStringLiteral("Значение поля %1").arg(i));
            }
        }
        Rows.SetName(QStringLiteral("DynamicMD61"));
        Rows.CreateField(QStringLiteral("ROW_ID"), ftFloat);
        Rows.CreateField(QStringLiteral("RECORD_ID"), ftFloat);
        Rows.CreateField(QStringLiteral("NAME"), ftString, 60);
        Rows.CreateField(QStringLiteral("AMOUNT"), ftFloat);
        Rows.CreateField(QStringLiteral("CREATED"), ftDateTime);
        Rows.CreateField(QStringLiteral("ACTIVE"), ftBoolean);
        Rows.Open();
        // ROW_ID runs from 1 to 10000 and RECORD_ID is 1 in each row. CREATED repeats after 365
        // rows, and ACTIVE is true for the first row of every three.
        for (int i = 0; i < RowCount; ++i)
            Rows.AppendRecord({double(i + 1), 1.0, QStringLiteral("Строка номер %1").arg(i), i * 12.5,
                               45000.0 + i % 365, i % 3 == 0});
        // The editors and the rows already have their values when they are handed over, and
        // StartTracing comes last, after both were added.
        Tracer.AddControls(&Form);
        Tracer.AddDataSet(&Rows, QStringLiteral("ROW_ID"), RowsTableID, -1, true);
        Tracer.StartTracing(nullptr, 1);
    }
    // The order of the members matters: Tracer is given the address of Binder and, in the
    // constructor, those of Form and Rows. Being declared last, it is made after them and
    // destroyed before them.
    TForm Form;
    TdxMemData Rows;
    TSowerReaper Binder{nullptr, nullptr};
    TChangesTracer Tracer{nullptr, TableID, nullptr, {}, &Binder, {}, nullptr};
};

// Made once the application exists and freed before it goes.
std::unique_ptr<TBench> BenchData;

TBench &Bench()
{
    // There is no check for null, so main has to make BenchData before it runs a benchmark and may
    // reset it only afterwards.
    return *BenchData;
}

void BM_ChangesPacket(benchmark::State &state)
{
    TBench &bench = Bench();
    for (auto _ : state) {
        QByteArray text;
        TPacker packet(&text);
        // With AutoUpdate off, the explicit UpdatePacket call closes the pass. The floor does the
        // same, so this step weighs equally on both sides.
        packet.AutoUpdate = false;
        if (!bench.Tracer.PutChangesToPacket(packet, &bench.Binder, false, cpmAll))
            state.SkipWithError("the changes were not packed");
        packet.UpdatePacket();
        benchmark::DoNotOptimize(text.size());
    }
    // Each pass counts as one "byte", so the rate shown is packets per second.
    state.SetBytesProcessed(state.iterations());
}

void BM_RowsAlone(benchmark::State &state)
{
    TBench &bench = Bench();
    for (auto _ : state) {
        QByteArray text;
        TPacker packet(&text);
        packet.AutoUpdate = false;
        MemoryDataToPacket(bench.Rows, nullptr, &packet, QString(), false, 0);
        packet.UpdatePacket();
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ChangesPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Declared first because the form and its editors are widgets and need the application that
    // this object sets up.
    bench::TWidgetBench widgets(argc, argv);
    Describe();
    BenchData = std::make_unique<TBench>();
    TSideBySideReporter reporter;
    // The names have to match those of the registered benchmarks, as the pair is looked up by
    // text.
    reporter.AddRatio("mode-0 packet of a form", "BM_ChangesPacket", "BM_RowsAlone", 1.5);
    const int status = bench::RunBenchmarks(argc, argv, reporter);
    // Left to static destruction, the form would be freed after main had already destroyed
    // widgets.
    BenchData.reset();
    return status;
}
