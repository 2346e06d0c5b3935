// Writing the table export's file of 100 000 rows (10 fields, about one value
// in ten null), into the exchange folder with its archive copy, against bare
// QXmlStreamWriter writing the same rows' texts into one plain file: the
// writer's cost over Qt's own is the value formatting, the atomic save and
// the copy.
#include "BenchMain.h"
#include "BenchTable.h"
#include "ExportFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace vorn;

namespace {

using bench::CreateTableFields;
using bench::TableRows;
using bench::TableStream;

TdxMemData &Table()
{
    static TdxMemData table;
    if (!table.Active()) {
        CreateTableFields(table);
        table.LoadFromStream(TableStream());
    }
    return table;
}

void Report(benchmark::State &state)
{
    // Rows as "bytes", so that the side-by-side table shows rows per second.
    state.SetBytesProcessed(state.iterations() * int64_t(TableRows));
}

void BM_WriteExportFile(benchmark::State &state)
{
    TdxMemData &table = Table();
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("exchange"));
    QDir(folder.path()).mkdir(QStringLiteral("archive"));
    TExportFileTarget target;
    target.ExchangeFolder = folder.filePath(QStringLiteral("exchange"));
    target.ArchiveFolder = folder.filePath(QStringLiteral("archive"));
    target.FileName = QStringLiteral("245_100215093005.xml");
    target.TableName = QStringLiteral("BENCH");
    target.TableID = 245;
    target.ChangeField = QStringLiteral("CREATED");
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(WriteExportFile(target, table));
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        // The writer never writes over an earlier export's files.
        state.PauseTiming();
        for (const QString &folder : {target.ExchangeFolder, target.ArchiveFolder})
            QFile::remove(QDir(folder).filePath(target.FileName));
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_WriteExportFile)->Unit(benchmark::kMillisecond);

void BM_BareXmlStreamWriter(benchmark::State &state)
{
    TdxMemData &table = Table();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bare.xml"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("open");
            return;
        }
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(1);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("Table"));
        xml.writeStartElement(QStringLiteral("Rows"));
        for (int row = 0; row < table.RecordCount(); ++row) {
            xml.writeEmptyElement(QStringLiteral("Row"));
            for (int i = 1; i < table.FieldCount(); ++i) {
                const TField &field = table.Fields(i);
                if (!table.RowIsNull(row, field))
                    xml.writeAttribute(field.FieldName(), table.RowText(row, field));
            }
        }
        xml.writeEndDocument();
        file.close();
    }
    Report(state);
}
BENCHMARK(BM_BareXmlStreamWriter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("export file 100 000 rows", "BM_WriteExportFile", "BM_BareXmlStreamWriter", 1.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}
