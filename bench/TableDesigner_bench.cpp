// Opening the table designer on a table of 300 fields of every kind (its
// form, a row of editors per field, shown once built) against the same bare
// Qt widgets at the same places in a QScrollArea: a panel per field with a
// label, the caption and name edits, two check boxes, a spin box and the
// default-value editor of the field's kind. And adding one field to such a
// designer (its post builds its row) against adding the same bare widgets
// to a QScrollArea of 300 such rows.
#include "BenchMain.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "MemData.h"
#include "StdControls.h"
#include "frmTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>

using namespace vorn;
using namespace vorn::bench;

namespace {

// Text, long text, date, whole number, number, yes/no, expression.
const int Kinds[] = {1, 2, 3, 5, 6, 7, 9};

// The one source of the row count: filling, geometry, the last-row checks and the rates all use
// it, so both sides of a comparison build equally many rows.
int FieldCount()
{
    return Sized(300, 30);
}

// Gives an empty table its columns, opens it and appends the fields. AppendRecord takes its values
// by position, so a column added or moved in this list needs the same change in the record below.
void FillFields(TdxMemData &fields)
{
    for (const auto &[name, type, size] :
         std::initializer_list<std::tuple<const char *, TFieldType, int>>{{"Table_Field_ID", ftFloat, 0},
                                                                          {"Table_ID", ftFloat, 0},
                                                                          {"Field_Name", ftWideString, 30},
                                                                          {"Field_Caption", ftWideString, 100},
                                                                          {"Field_Order_Number", ftFloat, 0},
                                                                          {"Data_Type_ID", ftFloat, 0},
                                                                          {"Field_NULLable_Type_ID", ftFloat, 0},
                                                                          {"Unique_Level_Percent", ftFloat, 0},
                                                                          {"Visible_Bool", ftInteger, 0},
                                                                          {"Virtual_Bool", ftInteger, 0},
                                                                          {"Default_Value", ftWideString, 100},
                                                                          {"Field_Format", ftWideString, 40}})
        fields.CreateField(QLatin1String(name), type, size);
    fields.Open();
    for (int i = 0; i < FieldCount(); ++i) {
        // The seven kinds repeat in order: field 0 is kind 1, field 6 is kind 9, field 7 is kind 1
        // again. With 300 fields each kind occurs 42 or 43 times.
        const int kind = Kinds[i % int(std::size(Kinds))];
        // Field 5, for example, gets ID 1005, name FIELD_5, order number 6, kind 7 and the default
        // "1"; field 6 is kind 9 and so the virtual one. The IDs matter later, since the
        // benchmarks find a built row by the name pnlField_ plus its ID.
        fields.AppendRecord({1000 + i, 1, QStringLiteral("FIELD_%1").arg(i), QStringLiteral("Поле %1").arg(i), i + 1,
                             kind, 2, 40, 1, kind == 9 ? 1 : 0, kind == 7 ? QStringLiteral("1") : QString(),
                             QString()});
    }
}

// Each iteration makes, fills, shows and destroys a whole designer, so filling the table and
// tearing down the form are part of the time.
void BM_Designer(benchmark::State &state)
{
    for (auto _ : state) {
        auto designer = std::make_unique<TfrmTable>();
        FillFields(*designer->mdFields);
        // From here the rows are built by the explicit walk below, so the post handler is taken
        // off. BM_AddField leaves it on, because there the post itself has to build the row.
        designer->mdFields->AfterPost = nullptr;
        // The panel stays hidden while its rows are added and is shown once, so the rows do not
        // each cause layout and painting. BM_BareWidgets hides its container in the same way.
        designer->pnlFields->SetVisible(false);
        // BuildFieldEditors takes no argument: moving the table's cursor is what selects the field
        // it builds for.
        for (designer->mdFields->First(); !designer->mdFields->Eof(); designer->mdFields->Next())
            designer->BuildFieldEditors();
        designer->pnlFields->SetVisible(true);
        designer->show();
        // Handles the pending layout and paint events inside the timed part; without it much of
        // the cost of showing would be left out.
        QApplication::processEvents();
        // With 300 fields this looks for pnlField_1299, the row built last.
        if (!designer->FindComponent(QStringLiteral("pnlField_%1").arg(1000 + FieldCount() - 1)))
            state.SkipWithError("the last row was not built");
    }
    // Fields are reported as bytes, so the rate column reads as fields per second.
    state.SetBytesProcessed(state.iterations() * FieldCount());
}

void BM_BareWidgets(benchmark::State &state)
{
    for (auto _ : state) {
        // Owns everything made below: the area is its child, setWidget hands the container to the
        // area, and each row and editor has a parent. Destroying the window ends the iteration
        // with nothing left over.
        auto window = std::make_unique<QWidget>();
        window->resize(1180, 640);
        auto *area = new QScrollArea(window.get());
        area->setGeometry(0, 65, 1180, 420);
        auto *fields = new QWidget;
        // A QScrollArea does not resize its widget unless told to, so the full height is set by
        // hand: 24 + 300 * 35 = 10524 for 300 rows.
        fields->resize(1147, 24 + FieldCount() * 35);
        area->setWidget(fields);
        fields->setVisible(false);
        for (int i = 0; i < FieldCount(); ++i) {
            const int kind = Kinds[i % int(std::size(Kinds))];
            auto *row = new QFrame(fields);
            row->setGeometry(0, 24 + i * 35, 1147, 35);
            (new QLabel(QString::number(i + 1), row))->move(5, 5);
            (new QLineEdit(QStringLiteral("Поле %1").arg(i), row))->setGeometry(20, 5, 150, 21);
            (new QLineEdit(QStringLiteral("FIELD_%1").arg(i), row))->setGeometry(180, 5, 200, 21);
            (new QCheckBox(row))->setGeometry(390, 5, 40, 21);
            (new QSpinBox(row))->setGeometry(460, 5, 50, 21);
            (new QCheckBox(row))->setGeometry(520, 5, 40, 21);
            if (kind == 1 || kind == 9)
                (new QLineEdit(row))->setGeometry(1024, 5, 50, 21);
            // Kinds 3 and 7 get a check box, 5 and 6 a number box, the rest a line edit. The casts
            // give the branches of the conditional one common type, without which it would not
            // compile.
            QWidget *editor = kind == 3 || kind == 7 ? static_cast<QWidget *>(new QCheckBox(row))
                              : kind == 5 || kind == 6 ? static_cast<QWidget *>(new QDoubleSpinBox(row))
                                                       : static_cast<QWidget *>(new QLineEdit(row));
            editor->setGeometry(570, 5, kind == 7 ? 30 : 150, 21);
        }
        fields->setVisible(true);
        window->show();
        QApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * FieldCount());
}

// One bare row of widgets, as BM_BareWidgets builds them.
void AddBareRow(QWidget *fields, int i)
{
    // The row's place and kind follow from i alone, so row 300 lands at 24 + 300 * 35 = 10524,
    // right below the first 300.
    const int kind = Kinds[i % int(std::size(Kinds))];
    auto *row = new QFrame(fields);
    row->setGeometry(0, 24 + i * 35, 1147, 35);
    (new QLabel(QString::number(i + 1), row))->move(5, 5);
    (new QLineEdit(QStringLiteral("Поле %1").arg(i), row))->setGeometry(20, 5, 150, 21);
    (new QLineEdit(QStringLiteral("FIELD_%1").arg(i), row))->setGeometry(180, 5, 200, 21);
    (new QCheckBox(row))->setGeometry(390, 5, 40, 21);
    (new QSpinBox(row))->setGeometry(460, 5, 50, 21);
    (new QCheckBox(row))->setGeometry(520, 5, 40, 21);
    QWidget *editor = kind == 3 || kind == 7 ? static_cast<QWidget *>(new QCheckBox(row))
                      : kind == 5 || kind == 6 ? static_cast<QWidget *>(new QDoubleSpinBox(row))
                                               : static_cast<QWidget *>(new QLineEdit(row));
    editor->setGeometry(570, 5, kind == 7 ? 30 : 150, 21);
    // Qt does not show a child added to a parent that is already visible, so a row added during
    // the timed loop needs this call. Showing the row shows the editors in it too.
    row->show();
}

// One designer serves all iterations and its setup is not timed. It gains a row each time, so
// later iterations work on somewhat more than the starting count.
void BM_AddField(benchmark::State &state)
{
    auto designer = std::make_unique<TfrmTable>();
    FillFields(*designer->mdFields);
    for (designer->mdFields->First(); !designer->mdFields->Eof(); designer->mdFields->Next())
        designer->BuildFieldEditors();
    designer->show();
    QApplication::processEvents();
    TdxMemData &fields = *designer->mdFields;
    // Continues after the filled records: with 300 of them the first new field gets ID 1300 and
    // name FIELD_300, so no ID or name repeats.
    int next = FieldCount();
    for (auto _ : state) {
        // A text field as its record editor hands it over: the post
        // numbers it and builds its row.
        fields.Append();
        fields.FieldByName(u"Table_Field_ID").SetAsFloat(1000 + next);
        fields.FieldByName(u"Table_ID").SetAsFloat(1);
        fields.FieldByName(u"Field_Name").SetAsString(QStringLiteral("FIELD_%1").arg(next));
        fields.FieldByName(u"Field_Caption").SetAsString(QStringLiteral("Поле %1").arg(next));
        fields.FieldByName(u"Data_Type_ID").SetAsFloat(1);
        fields.FieldByName(u"Field_NULLable_Type_ID").SetAsFloat(2);
        fields.FieldByName(u"Visible_Bool").SetValue(1);
        fields.FieldByName(u"Virtual_Bool").SetValue(0);
        fields.Post();
        QApplication::processEvents();
        // Must come before next is raised, as it looks for the row of the field just posted.
        if (!designer->FindComponent(QStringLiteral("pnlField_%1").arg(1000 + next)))
            state.SkipWithError("the new row was not built");
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
    // One row per iteration, given as bytes too so that the rate column reads as rows per second.
    state.SetBytesProcessed(state.iterations());
}

// Mirrors BM_AddField: the starting rows are built and shown before timing, and the same window
// then grows by one row per iteration.
void BM_AddBareRow(benchmark::State &state)
{
    auto window = std::make_unique<QWidget>();
    window->resize(1180, 640);
    auto *area = new QScrollArea(window.get());
    area->setGeometry(0, 65, 1180, 420);
    auto *fields = new QWidget;
    fields->resize(1147, 24 + FieldCount() * 35);
    area->setWidget(fields);
    for (int i = 0; i < FieldCount(); ++i)
        AddBareRow(fields, i);
    window->show();
    QApplication::processEvents();
    int next = FieldCount();
    for (auto _ : state) {
        // The container has to grow first, or the new row would lie below its bottom edge and be
        // clipped. For row 300 the height becomes 24 + 301 * 35 = 10559.
        fields->resize(1147, 24 + (next + 1) * 35);
        AddBareRow(fields, next++);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_AddField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddBareRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Designer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgets)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Comes before anything else and lives until main returns: the benchmarks create widgets,
    // which Qt allows only while an application object exists, and main makes no other.
    TWidgetBench widgets(argc, argv);
    TSideBySideReporter reporter;
    // The two names must match the registered functions exactly, since they are how the reporter
    // pairs the results.
    reporter.AddRatio("designer, 300 fields", "BM_Designer", "BM_BareWidgets", 3);
    reporter.AddRatio("adding a field to 300", "BM_AddField", "BM_AddBareRow", 3);
    return RunBenchmarks(argc, argv, reporter);
}
