// Opening the role editor on a role of 300 actions over 100 tables (two
// fields and one accept condition an action, ten fields a table): its form,
// the three lists filled as a load fills them, shown, and the first action
// shown after the first tick, against the same data sets in three bare
// QTableViews over the platform's item model.
#include "BenchMain.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "DataSetModel.h"
#include "MemData.h"
#include "dmMain.h"
#include "frmRole.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTableView>

using namespace vorn;
using namespace vorn::bench;

namespace {

// Measures what opening the role editor costs against three plain table views, both fed by the
// same row generator. The editor's data module and table description are prepared once, before
// timing starts; each timed pass then builds a window, fills its three data sets, shows it and
// tears it down. Both cases report the action count as bytes, so the reporter's ratio of rates is
// really a ratio of times.
constexpr int FieldsPerTable = 10;

int ActionCount()
{
    return Sized(300, 30);
}

int TableCount()
{
    // Three actions fall on each table with either pair of sizes: 300 over 100, or 30 over 10.
    return Sized(100, 10);
}

// Gives a data set of the module a new set of columns, changed while it is closed, and leaves it
// open for the appends that follow.
void Reshape(TdxMemData &book, std::initializer_list<std::tuple<const char *, TFieldType, int>> fields)
{
    book.Close();
    book.DeleteFields();
    for (const auto &[name, type, size] : fields)
        book.CreateField(QLatin1String(name), type, size);
    book.Open();
}

// The description the editor reads the tables' fields from.
void FillDescription(TdmMain &module)
{
    Reshape(*module.mddirTABLES, {{"Table_ID", ftFloat, 0}, {"Table_Name", ftWideString, 30},
                                  {"Table_Caption", ftWideString, 100}});
    Reshape(*module.mddirTABLES_FIELDS,
            {{"Table_Field_ID", ftFloat, 0}, {"Table_ID", ftFloat, 0}, {"Field_Name", ftWideString, 30},
             {"Field_Caption", ftWideString, 100}, {"Data_Type_ID", ftFloat, 0}, {"Virtual_Bool", ftInteger, 0},
             {"Primary_Key_Bool", ftInteger, 0}});
    for (int table = 1; table <= TableCount(); ++table) {
        module.mddirTABLES->AppendRecord(
            {table, QStringLiteral("TABLE_%1").arg(table), QStringLiteral("Таблица %1").arg(table)});
        // Field ids are table * 100 + field, so table 3 has 300 to 309; ids of two tables would
        // collide beyond 100 fields a table. Data types run from 1 to 7 and start over at field 7;
        // field 0 is the primary key.
        for (int field = 0; field < FieldsPerTable; ++field)
            module.mddirTABLES_FIELDS->AppendRecord({table * 100 + field, table, QStringLiteral("FIELD_%1").arg(field),
                                                     QStringLiteral("Поле %1").arg(field), 1 + field % 7,
                                                     0, field == 0 ? 1 : 0});
    }
}

// The role's rows as the server sends them.
void FillRole(TdxMemData &actions, TdxMemData &fields, TdxMemData &conditions)
{
    // The three guards live until the function returns, so they cover every append below.
    const TQuietDataSet quietActions(actions);
    const TQuietDataSet quietFields(fields);
    const TQuietDataSet quietConditions(conditions);
    for (int i = 0; i < ActionCount(); ++i) {
        const int action = 1000 + i;
        const int table = 1 + i % TableCount();
        // Values go in by position, so the columns must stand in this order in the editor's data
        // sets and the bare ones alike. At full size i = 101 gives action 1101 on table 2 with
        // type 3, and a condition text because i is odd.
        actions.AppendRecord({action, 7, table, 1 + i % 3, i % 2 ? QStringLiteral("%ALIAS%.FIELD_1 = 'x'") : QString()});
        // Keys leave room for ten rows an action: 1000 gets 10000 and 10001, 1001 gets 10010 and
        // 10011. The field ids used here and in the condition must exist in the description.
        fields.AppendRecord({action * 10, action, table * 100 + 1});
        fields.AppendRecord({action * 10 + 1, action, table * 100 + 2});
        conditions.AppendRecord({action * 10, action, table * 100 + 3, 1, 1, QStringLiteral("%USER_ID%")});
    }
}

void BM_RoleEditor(benchmark::State &state)
{
    TdmMain module;
    FillDescription(module);
    for (auto _ : state) {
        auto editor = std::make_unique<TfrmRole>();
        editor->resize(1000, 640);
        FillRole(*editor->mdRolesActions, *editor->mdRolesActionsFields, *editor->mdAcceptActionConditions);
        editor->ExecuteWithKey(0);
        editor->show();
        // The tick is called by hand, so the pass does not wait for a timer interval.
        editor->TimerTimer();
        QApplication::processEvents();
        // An editor that stayed empty would look fast, so nine of the table's ten fields must be
        // listed.
        if (editor->TmpFields->RecordCount() != FieldsPerTable - 1)
            state.SkipWithError("the first action's fields were not shown");
    }
    state.SetBytesProcessed(state.iterations() * ActionCount());
}

void BM_BareTableViews(benchmark::State &state)
{
    for (auto _ : state) {
        TdxMemData actions;
        TdxMemData fields;
        TdxMemData conditions;
        for (const char *name : {"Role_Action_ID", "Role_ID", "Table_ID", "Action_Type_ID"})
            actions.CreateField(QLatin1String(name), ftFloat);
        actions.CreateField(QStringLiteral("Conditions_SQL"), ftWideString, 4000);
        for (const char *name : {"Role_Action_Field_ID", "Role_Action_ID", "Table_Field_ID"})
            fields.CreateField(QLatin1String(name), ftFloat);
        for (const char *name : {"Accept_Action_Condition_ID", "Role_Action_ID", "Table_Field_ID",
                                 "Action_Condition_Type_ID", "Value_Data_Type_ID"})
            conditions.CreateField(QLatin1String(name), ftFloat);
        conditions.CreateField(QStringLiteral("Value"), ftWideString, 200);
        for (TdxMemData *rows : {&actions, &fields, &conditions})
            rows->Open();
        auto window = std::make_unique<QWidget>();
        window->resize(1000, 640);
        auto *layout = new QHBoxLayout(window.get());
        std::vector<std::unique_ptr<TDataSetModel>> models;
        for (TdxMemData *rows : {&actions, &fields, &conditions}) {
            // A view does not take ownership of its model, so the vector keeps the models alive.
            models.push_back(std::make_unique<TDataSetModel>(rows));
            auto *view = new QTableView(window.get());
            view->setModel(models.back().get());
            layout->addWidget(view);
        }
        FillRole(actions, fields, conditions);
        window->show();
        QApplication::processEvents();
        // The views go before their models: left to scope exit, the models, declared later than
        // the window, would be destroyed first.
        window.reset();
    }
    state.SetBytesProcessed(state.iterations() * ActionCount());
}

} // namespace

BENCHMARK(BM_RoleEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableViews)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    // The names must equal the registered ones, or the reporter leaves the row out. A pass of 50
    // ms against 25 ms gives 2, which still meets the goal.
    reporter.AddRatio("role editor, 300 actions", "BM_RoleEditor", "BM_BareTableViews", 2);
    return RunBenchmarks(argc, argv, reporter);
}
