// Arranging an XML record-form layout of 500 elements (20 bordered panels
// of 8 rows, each a caption, an editor and a break) against setting the
// same widgets' geometry directly to where the arrangement puts them. Each
// run alternates between two widths, so that every widget really moves.
#include "BenchMain.h"
#include "WidgetBench.h"

#include "CxEditors.h"
#include "Form.h"
#include "FormCreatorXML.h"
#include "FormXMLElement.h"
#include "LangResourceContainer.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr int Panels = 20;
constexpr int Rows = 8;
constexpr int Widths[] = {800, 820};

QString LayoutText()
{
    QString text = QStringLiteral("<tabpanel name=\"pcBench\"><tab caption=\"Все поля\" name=\"tabAll\">");
    for (int panel = 0; panel < Panels; ++panel) {
        text += QStringLiteral("<panel caption=\"Группа %1\" name=\"grp%1\" border=\"1\" width=\"100%\">")
                    .arg(panel);
        for (int row = 0; row < Rows; ++row)
            text += QStringLiteral("<label caption=\"Поле %1\" width=\"30%\"/><control fieldname=\"F%1_%2\" "
                                   "width=\"60%\"/><br/>")
                        .arg(panel)
                        .arg(row);
        text += QStringLiteral("</panel>");
    }
    return text + QStringLiteral("</tab></tabpanel>");
}

// A shown window with a row panel holding the panel the layout is built in,
// as a form nested in another one's row.
struct TBenchForm {
    TBenchForm()
    {
        Form.resize(900, 700);
        Row = new TPanel(&Form);
        Row->SetName(QStringLiteral("DynamicPanel1"));
        Row->SetParent(&Form);
        Row->SetBounds(0, 0, Widths[0], 600);
        Host = new TPanel(&Form);
        Host->SetName(QStringLiteral("pnlDynamicLinkBENCH_ID"));
        Host->SetParent(Row);
        Host->SetBounds(0, 0, Widths[0], 600);
        Layout = new TFormCreatorXML(&Form, 1);
        Layout->OnFieldControl = [](TFormCreatorXML &layout, TControl *parent, const QString &, double,
                                    const QString &fieldName) -> TComponent * {
            auto *editor = new TcxTextEdit(layout.Owner());
            editor->SetName(QStringLiteral("edt") + fieldName);
            editor->SetParent(parent);
            editor->SetHeight(21);
            return editor;
        };
        Layout->BuildLayout(Host, LayoutText());
        Form.Show();
        QApplication::processEvents();
    }
    void SetWidth(int width) { Host->SetWidth(width); }

    TForm Form;
    TPanel *Row = nullptr;             // owned by the form
    TPanel *Host = nullptr;            // owned by the form
    TFormCreatorXML *Layout = nullptr; // owned by the form
};

void BM_Arrange(benchmark::State &state)
{
    TBenchForm bench;
    if (!bench.Layout->HasLayout()) {
        state.SkipWithError("the layout was not built");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        bench.SetWidth(Widths[turn ^= 1]);
        bench.Layout->Arrange();
    }
    state.SetBytesProcessed(state.iterations());
}

void BM_DirectGeometry(benchmark::State &state)
{
    TBenchForm bench;
    // Where the arrangement puts every control of the layout at each width.
    struct TPlace {
        QWidget *Widget;
        QRect Bounds[2];
    };
    std::vector<TPlace> places;
    for (TComponent *component : bench.Form.Components())
        if (auto *control = dynamic_cast<TControl *>(component);
            control && control != bench.Row && control != bench.Host)
            places.push_back({control->Widget(), {}});
    for (int turn : {0, 1}) {
        bench.SetWidth(Widths[turn]);
        bench.Layout->Arrange();
        for (TPlace &place : places)
            place.Bounds[turn] = place.Widget->geometry();
    }
    int turn = 1;
    for (auto _ : state) {
        turn ^= 1;
        bench.SetWidth(Widths[turn]);
        for (const TPlace &place : places)
            place.Widget->setGeometry(place.Bounds[turn]);
    }
    state.counters["controls"] = double(places.size());
    state.SetBytesProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_Arrange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectGeometry)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    LoadBuiltInLangResources(0);
    TSideBySideReporter reporter;
    reporter.AddRatio("arrange 500 elements", "BM_Arrange", "BM_DirectGeometry", 2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
