// A trigger file of a large body and many parameters, written and read back,
// beside a bare packer that writes and reads the same parameters: the file's
// own work (line ends, numbering) must stay a small part of the packer's.

#include "BenchMain.h"
#include "Packer.h"
#include "SystemTriggerFile.h"

#include <memory>

using namespace vorn;

namespace {

// Fills the one state both benchmarks share. Nothing here is timed, so the slow way the body is
// grown below costs no measurement.
TSystemTriggerFileState MakeState()
{
    TSystemTriggerFileState state;
    state.TableName = "CLIENTS";
    state.SystemTriggerName = "Проверка клиента";
    state.SystemTrigger = "CHECK_CLIENT";
    state.TypeId = 12;
    state.ButtonLocation = 1;
    state.ButtonField = "CLIENT_NAME";
    const int bodyBytes = bench::Sized(1 << 20, 16 << 10);
    // The Cyrillic literal makes characters and bytes differ: the line is 83 characters but 86
    // bytes in UTF-8. That is why the loop below measures the encoded body and not Body.size().
    const QString line = QStringLiteral(
        "  if :NEW.CLIENT_NAME is null then raise_application_error(-20001, 'Имя'); end if;\n");
    // Grows by blocks of 64 lines, 5504 bytes each, so the body passes the target by less than one
    // block: for 16 KiB three blocks give 16512 bytes.
    while (state.Body.toUtf8().size() < bodyBytes)
        state.Body += line.repeated(64);
    for (int i = 1; i <= 2; ++i)
        state.InputCheckingFields.append({i, QString("FIELD_%1").arg(i), "CLIENTS"});
    const int parameters = bench::Sized(200, 20);
    // Data types cycle through 1 to 9 and every third parameter has an empty table name: number 3
    // gets type 4 and no table, number 4 gets type 5 and CLIENTS.
    for (int i = 1; i <= parameters; ++i)
        state.Parameters.append({QString("ПАРАМЕТР_%1").arg(i), QString("Параметр номер %1").arg(i),
                                 double(i % 9 + 1), i % 3 ? "CLIENTS" : "",
                                 QString("select id from clients where n = %1").arg(i)});
    return state;
}

// Set by main before the benchmarks run and dereferenced by both without a check, so it must be
// filled first.
std::unique_ptr<TSystemTriggerFileState> State;

void BM_FileWriteRead(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray file = SystemTriggerFileBytes(*State);
        const TSystemTriggerFileState back = SystemTriggerFileFromBytes(file);
        // Compares only the parameter count and the body length in characters, which costs next to
        // nothing beside the work being timed.
        if (back.Parameters.size() != State->Parameters.size() || back.Body.size() != State->Body.size())
            state.SkipWithError("the file did not read back");
        // Each round trip counts the file once, though it is both written and read.
        bytes += file.size();
    }
    state.SetBytesProcessed(bytes);
}

// The same parameters through a packer alone: the floor.
void BM_PackerWriteRead(benchmark::State &state)
{
    const TSystemTriggerFileState &s = *State;
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray text;
        {
            TPacker packer(&text);
            // With automatic updating off, the single UpdatePacket after the last Add completes
            // the packet. The text must not be read before that call.
            packer.AutoUpdate = false;
            packer.AddString("Table_Name", s.TableName, pfRaw);
            packer.AddString("SYSTEM_TRIGGER_NAME", s.SystemTriggerName, pfRaw);
            packer.AddString("SYSTEM_TRIGGER", s.SystemTrigger, pfRaw);
            packer.AddDouble("System_Trigger_Type_ID", s.TypeId);
            packer.AddDouble("BUTTON_LOCATION", s.ButtonLocation);
            packer.AddString("System_Trigger_Body", s.Body, pfCData);
            packer.AddString("BUTTON_FIELD", s.ButtonField, pfRaw);
            for (const TSystemTriggerFileField &field : s.InputCheckingFields) {
                packer.AddString("Input_Checking_Field" + QString::number(field.RecNo), field.FieldName,
                                 pfRaw);
                packer.AddString("Input_Checking_FieldTbl" + QString::number(field.RecNo), field.TableName,
                                 pfRaw);
            }
            // Numbers start at 1 and have no gaps, which the reading loop below relies on to find
            // the end.
            int n = 0;
            for (const TSystemTriggerFileParameter &p : s.Parameters) {
                const QString suffix = QString::number(++n);
                packer.AddString("param" + suffix, p.Name, pfRaw);
                packer.AddString("param_caption" + suffix, p.Caption);
                packer.AddDouble("param_data_type_id" + suffix, p.DataTypeId);
                packer.AddString("param_table_name" + suffix, p.TableName, pfRaw);
                packer.AddString("param_sql" + suffix, p.Sql, pfCData);
            }
            packer.UpdatePacket();
        }
        // The second packer gets its own copy through a non-const pointer, so text keeps the
        // written packet and its size for the byte count.
        QByteArray read = text;
        TPacker packer(&read);
        QString body = packer.GetString("System_Trigger_Body");
        int n = 0;
        // No count is stored in the packet: reading stops at the first missing number. A gap would
        // end it early and show up as a wrong n.
        for (int i = 1; packer.HasParameter("param" + QString::number(i)); ++i) {
            const QString suffix = QString::number(i);
            // The values read are not used further, so DoNotOptimize keeps the compiler from
            // dropping the work that produced them.
            benchmark::DoNotOptimize(packer.GetString("param" + suffix));
            benchmark::DoNotOptimize(packer.GetString("param_caption" + suffix));
            benchmark::DoNotOptimize(packer.GetDouble("param_data_type_id" + suffix));
            benchmark::DoNotOptimize(packer.GetString("param_table_name" + suffix));
            benchmark::DoNotOptimize(packer.GetString("param_sql" + suffix));
            ++n;
        }
        if (n != s.Parameters.size() || body.isEmpty())
            state.SkipWithError("the packet did not read back");
        bytes += text.size();
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_FileWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackerWriteRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Built before the reporter and the run, so neither benchmark pays for it.
    State = std::make_unique<TSystemTriggerFileState>(MakeState());
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("trigger file, 1 MB body, 200 parameters", "BM_FileWriteRead", "BM_PackerWriteRead",
                      1.5);
    const int status = bench::RunBenchmarks(argc, argv, reporter);
    // Frees the state while main is still running, not during static destruction.
    State.reset();
    return status;
}
