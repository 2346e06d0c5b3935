// Opening the editor of a template's data sets on a template of 200 queries
// and 500 parameters (its grids over the data module's tables, the SQL
// editor on the first query), against showing the same rows in bare
// QTableViews over item models beside a bare QScintilla editor. Both build inside
// a host already on screen, as the editor is embedded in the designer, and
// show what they built once; the two are also run by turns.
#include "BenchMain.h"
#include "ByTurns.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "Form.h"
#include "MemData.h"
#include "dmQB.h"
#include "frmSQL.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

using namespace vorn;
using namespace vorn::bench;

namespace {

int QueryCount()
{
    return Sized(200, 20);
}

int ParameterCount()
{
    return Sized(500, 50);
}

QString QueryText(int query)
{
    return QStringLiteral("select CONTRACT_ID, CONTRACT_NO, PREMIUM\n  from CONTRACTS\n where BRANCH_ID = :P%1")
        .arg(query);
}

// The template's rows, as a loaded template holds them.
std::unique_ptr<TdmQB> MakeTemplate()
{
    auto model = std::make_unique<TdmQB>();
    TdxMemData &sqls = *model->TemplateSQLs();
    TdxMemData &parameters = *model->TemplateParameters();
    sqls.Open();
    parameters.Open();
    model->TemplateRoles()->Open();
    for (int i = 0; i < QueryCount(); ++i) {
        sqls.Append();
        sqls.FieldByName(u"SQL_Type").SetAsString(i % 10 == 9 ? QStringLiteral("1") : QStringLiteral("0"));
        sqls.FieldByName(u"SQL").SetAsBytes(QueryText(i).toUtf8());
        sqls.FieldByName(u"Link_Field_Name").SetAsString(i % 2 ? QStringLiteral("CONTRACT_ID") : QString());
        sqls.Post();
    }
    for (int i = 0; i < ParameterCount(); ++i) {
        parameters.Append();
        parameters.FieldByName(u"Parameter_Type").SetAsInteger(i % 14);
        parameters.FieldByName(u"Default_Value").SetAsString(QString::number(i));
        parameters.Post();
    }
    model->TemplateRoles()->AppendRecord({1.0, 1.0, 1.0});
    sqls.First();
    parameters.First();
    return model;
}

struct THost {
    THost()
    {
        Host.resize(1100, 760);
        Host.show();
    }
    TForm Host;
};

void Settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShowEditor(THost &host, TdmQB &model, benchmark::State &state)
{
    auto editor = std::make_unique<TfrmSQL>(nullptr, &model);
    editor->SetParent(&host.Host);
    editor->SetBounds(0, 0, 1100, 760);
    editor->Show();
    QApplication::processEvents();
    if (editor->grdParametersView->Table()->model()->rowCount() != ParameterCount()
        || editor->grdSQLsView->Table()->model()->rowCount() != QueryCount())
        state.SkipWithError("the editor does not show every row");
    editor.reset();
    Settle();
}

// The same cells in item models, read from the tables once per opening as
// the editor reads them.
QStandardItemModel *Copy(TdxMemData &table, const QStringList &fields, QObject *parent)
{
    auto *model = new QStandardItemModel(table.RowCount(), int(fields.size()), parent);
    for (int column = 0; column < fields.size(); ++column) {
        const TField &field = table.FieldByName(fields[column]);
        for (int row = 0; row < table.RowCount(); ++row)
            model->setItem(row, column, new QStandardItem(table.RowText(row, field)));
    }
    return model;
}

void ShowBareViews(THost &host, TdmQB &model)
{
    auto window = std::make_unique<QWidget>(&host.Host);
    window->setGeometry(host.Host.rect());
    auto *layout = new QVBoxLayout(window.get());
    auto *top = new QHBoxLayout;
    auto *sqls = new QTableView(window.get());
    sqls->setModel(Copy(*model.TemplateSQLs(),
                        {"SQL_Name", "SQL_Type", "Master_ID", "Link_Field_Name", "Master_Link_Field_Name"},
                        sqls));
    auto *roles = new QTableView(window.get());
    roles->setModel(Copy(*model.TemplateRoles(), {"Role_Id"}, roles));
    top->addWidget(sqls, 3);
    top->addWidget(roles, 1);
    layout->addLayout(top);
    auto *parameters = new QTableView(window.get());
    parameters->setModel(
        Copy(*model.TemplateParameters(),
             {"Parameter_Caption", "Parameter_Name", "Parameter_Type", "Directory", "SQL_ID", "SQL_Key_Field",
              "SQL_Display_Fields", "Default_Value", "Dont_Ask_From_Browser_Bool", "Field_Format"},
             parameters));
    layout->addWidget(parameters);
    // The SQL editor's own control, without the platform's binding to the query.
    auto *text = new QsciScintilla(window.get());
    text->setText(QueryText(0));
    layout->addWidget(text);
    window->show();
    QApplication::processEvents();
    window.reset();
    Settle();
}

void BM_TemplateEditor(benchmark::State &state)
{
    THost host;
    const auto model = MakeTemplate();
    for (auto _ : state)
        ShowEditor(host, *model, state);
    state.SetBytesProcessed(state.iterations());
}

void BM_BareViews(benchmark::State &state)
{
    THost host;
    const auto model = MakeTemplate();
    for (auto _ : state)
        ShowBareViews(host, *model);
    state.SetBytesProcessed(state.iterations());
}

void BM_ByTurns(benchmark::State &state)
{
    THost editorHost;
    THost bareHost;
    const auto model = MakeTemplate();
    RunByTurns(
        state, "editor", [&] { ShowEditor(editorHost, *model, state); },
        [&] { ShowBareViews(bareHost, *model); });
}

} // namespace

BENCHMARK(BM_TemplateEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    reporter.AddRatio("data-set editor, 200+500 rows", "BM_TemplateEditor", "BM_BareViews", 2);
    reporter.AddCounter("the same, by turns", "BM_ByTurns/real_time", "ratio", 2);
    return bench::RunBenchmarks(argc, argv, reporter);
}
