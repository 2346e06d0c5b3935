// Building the parameter form of a report template of 200 parameters (the
// row plan and its widgets), against making the same bare Qt widgets at the
// same places (per parameter a panel, its caption and its editors, in a
// scroll area). Both build inside a host already on screen, as the form is
// embedded in the work panel, and show what they built once. No server: the
// lookups' lists stay empty, as when the server gives none. The two are also
// run by turns, which a shared machine's changing load moves less.
#include "BenchMain.h"
#include "ByTurns.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "MemData.h"
#include "dmQB.h"
#include "frmGetReportParameters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>

#include <memory>

using namespace vorn;
using namespace vorn::bench;

namespace {

// The kinds in turn: every type with an editor, the lookups and the pick.
const int Types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13};

int ParameterCount()
{
    return Sized(200, 20);
}

int TypeOf(int parameter)
{
    return Types[parameter % int(std::size(Types))];
}

QString Caption(int parameter)
{
    return parameter % 5 == 0 ? QStringLiteral("Длинное наименование параметра номер %1").arg(parameter)
                              : QStringLiteral("Параметр %1").arg(parameter);
}

void SettleEvents()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct THost {
    THost()
    {
        Host.resize(1000, 700);
        Host.show();
    }
    TForm Host;
};

// The form as the report entry builds it, in the host.
std::unique_ptr<TfrmGetReportParameters> BuildParameterForm(TForm &host)
{
    auto form = std::make_unique<TfrmGetReportParameters>(nullptr, 0, 1, nullptr);
    TdmQB &model = *form->TemplateModule;
    model.TemplateRow()->Open();
    model.TemplateRow()->Append();
    model.TemplateRow()->FieldByName(u"TemplateID").SetAsFloat(1);
    model.TemplateRow()->FieldByName(u"TemplateName").SetAsString(QStringLiteral("Двести параметров"));
    model.TemplateRow()->Post();
    model.TemplateSQLs()->Open();
    TdxMemData &parameters = *model.TemplateParameters();
    parameters.Open();
    for (int i = 0; i < ParameterCount(); ++i) {
        parameters.Append();
        parameters.FieldByName(u"Parameter_ID").SetAsFloat(i + 1);
        parameters.FieldByName(u"Parameter_Caption").SetAsString(Caption(i));
        parameters.FieldByName(u"Parameter_Name").SetAsString(QStringLiteral("P%1").arg(i));
        parameters.FieldByName(u"Parameter_Type").SetAsInteger(TypeOf(i));
        parameters.FieldByName(u"Directory").SetAsString(QStringLiteral("CONTRACTS"));
        parameters.FieldByName(u"Field_Format").SetAsString(i % 4 == 0 ? QStringLiteral("U") : QString());
        parameters.Post();
    }
    form->SetParent(&host);
    form->SetBounds(0, 0, 1000, 700);
    form->BuildParameterControls(nullptr, QString(), QString());
    return form;
}

// Builds the form, shows it and lets it go.
void ShowParameterForm(THost &host, benchmark::State &state)
{
    auto form = BuildParameterForm(host.Host);
    if (int(form->Plan.Rows.size()) != ParameterCount()
        || !form->FindComponent(QStringLiteral("this_bedt_Pimko_P10")))
        state.SkipWithError("the form was not built with every row");
    form->Show();
    QApplication::processEvents();
    form.reset();
    SettleEvents();
}

// The same widgets without the platform, at the places the plan gives.
void ShowBareWidgets(QWidget &host, const TParameterFormPlan &plan)
{
    auto window = std::make_unique<QWidget>(&host);
    window->setGeometry(host.rect());
    auto *scroll = new QScrollArea(window.get());
    scroll->setGeometry(0, 27, 1000, 673);
    auto *body = new QWidget;
    body->resize(plan.BodyWidth, plan.BodyHeight + 100);
    for (const TParameterRowPlan &row : plan.Rows) {
        auto *panel = new QFrame(body);
        panel->setGeometry(row.PanelGeometry);
        auto *label = new QLabel(row.Parameter.Caption, panel);
        label->move(row.LabelGeometry.topLeft());
        label->adjustSize();
        for (const TPlannedControl &control : row.Controls) {
            QWidget *widget = nullptr;
            switch (control.Kind) {
            case TParameterControlKind::SpinEdit:
                widget = new QSpinBox(panel);
                break;
            case TParameterControlKind::CurrencyEdit:
                widget = new QDoubleSpinBox(panel);
                break;
            case TParameterControlKind::DateEdit:
                widget = new QDateEdit(panel);
                break;
            case TParameterControlKind::TimeEdit:
                widget = new QTimeEdit(panel);
                break;
            case TParameterControlKind::Label:
                widget = new QLabel(QStringLiteral("по"), panel);
                break;
            case TParameterControlKind::TextEdit:
            case TParameterControlKind::PickEdit:
                widget = new QLineEdit(panel);
                break;
            case TParameterControlKind::CheckBox:
                widget = new QCheckBox(panel);
                break;
            case TParameterControlKind::ReferenceLookup:
            case TParameterControlKind::QueryLookup:
                widget = new QComboBox(panel);
                break;
            }
            widget->setGeometry(control.Geometry);
        }
    }
    scroll->setWidget(body);
    window->show();
    QApplication::processEvents();
    window.reset();
    SettleEvents();
}

// The plan the bare widgets follow: the form's own, made once.
const TParameterFormPlan &Plan()
{
    static const TParameterFormPlan plan = [] {
        THost host;
        const TParameterFormPlan built = BuildParameterForm(host.Host)->Plan;
        SettleEvents();
        return built;
    }();
    return plan;
}

void BM_ParameterForm(benchmark::State &state)
{
    THost host;
    for (auto _ : state)
        ShowParameterForm(host, state);
    state.SetBytesProcessed(state.iterations());
}

void BM_BareWidgets(benchmark::State &state)
{
    THost host;
    const TParameterFormPlan &plan = Plan();
    for (auto _ : state)
        ShowBareWidgets(host.Host, plan);
    state.SetBytesProcessed(state.iterations());
}

void BM_ByTurns(benchmark::State &state)
{
    THost form;
    THost bare;
    const TParameterFormPlan &plan = Plan();
    RunByTurns(
        state, "form", [&] { ShowParameterForm(form, state); }, [&] { ShowBareWidgets(bare.Host, plan); });
}

} // namespace

BENCHMARK(BM_ParameterForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    reporter.AddRatio("parameter form of 200 rows", "BM_ParameterForm", "BM_BareWidgets", 2.5);
    reporter.AddCounter("the same, by turns", "BM_ByTurns/real_time", "ratio", 2.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}
