// One key stroke in the filter of the templates list over 20 000 templates
// (the rows filtered anew and the grid told), against a plain loop that
// looks for the same text in every name without regard to case. The key
// strokes go by turns between a text and its longer form, as typing and
// deleting one letter do. The two are also run by turns, which a shared
// machine's changing load moves less.
#include "BenchMain.h"
#include "ByTurns.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "CxEditors.h"
#include "MemData.h"
#include "frmTemplatesList.h"

#include <QApplication>
#include <QStringList>

#include <memory>

using namespace vorn;
using namespace vorn::bench;

namespace {

const QString Texts[] = {QStringLiteral("отч"), QStringLiteral("отче")};

int TemplateCount()
{
    return Sized(20000, 200);
}

QString Name(int row)
{
    static const char *const words[] = {"Отчет по договорам", "Сводка выплат", "ОТЧЕТНОСТЬ филиала",
                                        "Портфель рисков", "Журнал отчета"};
    return QString::fromUtf8(words[row % 5]) + QStringLiteral(" №%1").arg(row);
}

QStringList Names()
{
    QStringList names;
    for (int row = 0; row < TemplateCount(); ++row)
        names << Name(row);
    return names;
}

struct TList {
    TList()
    {
        Host.resize(1000, 700);
        Form = std::make_unique<TfrmTemplatesList>();
        Form->SetParent(&Host);
        Form->SetBounds(0, 0, 1000, 700);
        TdxMemData &rows = *Form->mdTemplates;
        rows.Close();
        rows.CreateField(QStringLiteral("Template_Name"), ftWideString, 255);
        rows.CreateField(QStringLiteral("Template_Category_ID"), ftFloat);
        rows.CreateField(QStringLiteral("Template_Category"), ftWideString, 100);
        rows.Open();
        rows.DisableControls();
        for (int row = 0; row < TemplateCount(); ++row)
            rows.AppendRecord({double(row + 1), Name(row), double(row % 7), QStringLiteral("Категория %1").arg(row % 7)});
        rows.EnableControls();
        Host.show();
        Form->Show();
        QApplication::processEvents();
    }
    // One stroke; the rows it leaves.
    int Stroke(const QString &text)
    {
        Form->edtFilterText->SetText(text);
        return Form->mdTemplates->RecordCount();
    }
    TForm Host;
    std::unique_ptr<TfrmTemplatesList> Form;
    int Turn = 0;
};

int Loop(const QStringList &names, const QString &text)
{
    int found = 0;
    for (const QString &name : names)
        if (name.contains(text, Qt::CaseInsensitive))
            ++found;
    return found;
}

void BM_FilterStroke(benchmark::State &state)
{
    TList list;
    const QStringList names = Names();
    for (const QString &text : Texts)
        if (list.Stroke(text) != Loop(names, text))
            state.SkipWithError("the list and the loop found different rows");
    for (auto _ : state)
        benchmark::DoNotOptimize(list.Stroke(Texts[list.Turn++ % 2]));
    state.SetBytesProcessed(state.iterations() * TemplateCount());
}

void BM_PlainLoop(benchmark::State &state)
{
    const QStringList names = Names();
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Loop(names, Texts[turn++ % 2]));
    state.SetBytesProcessed(state.iterations() * TemplateCount());
}

void BM_ByTurns(benchmark::State &state)
{
    TList list;
    const QStringList names = Names();
    int turn = 0;
    RunByTurns(
        state, "stroke", [&] { benchmark::DoNotOptimize(list.Stroke(Texts[turn % 2])); },
        [&] { benchmark::DoNotOptimize(Loop(names, Texts[turn++ % 2])); });
}

} // namespace

BENCHMARK(BM_FilterStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    reporter.AddRatio("filter stroke, 20 000 rows", "BM_FilterStroke", "BM_PlainLoop", 2);
    reporter.AddCounter("the same, by turns", "BM_ByTurns/real_time", "ratio", 2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
