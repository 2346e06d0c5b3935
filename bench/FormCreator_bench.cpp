// Building a record editor of 200 fields from the description and sowing a
// record into it, against making the same bare Qt widgets (a tool bar, a
// scroll area with a tab widget, one row of a wrapped caption and an editor
// per field) and setting the same values into them. Both show their window
// once it is built and let go of it within the case. The two are also run by
// turns, which a shared machine's changing load moves less.
#include "BenchMain.h"
#include "ByTurns.h"
#include "SideBySide.h"
#include "WidgetBench.h"

#include "DBDescription.h"
#include "DateTime.h"
#include "Form.h"
#include "FormCreator.h"
#include "GridStyles.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr double TableID = 500;
constexpr int FieldCount = 200;
// The kinds of a realistic editor, in turn: text, number, date, whole
// number, yes/no, long text, date and time.
const int Kinds[] = {1, 6, 3, 5, 7, 1, 6, 2, 4, 1};

int KindOf(int field)
{
    return Kinds[field % int(std::size(Kinds))];
}

QString FieldName(int field)
{
    return QStringLiteral("FIELD_%1").arg(field, 3, 10, QLatin1Char('0'));
}

QString Caption(int field)
{
    // Every fifth caption wraps.
    return field % 5 == 0 ? QStringLiteral("Длинное наименование поля номер %1 в две строки").arg(field)
                          : QStringLiteral("Поле %1").arg(field);
}

void Describe()
{
    TTableInfo table;
    table.Table_ID = TableID;
    table.Table_Name = QStringLiteral("WIDE_RECORDS");
    table.Table_Caption = QStringLiteral("Широкая запись");
    table.Primary_Key_Field = QStringLiteral("RECORD_ID");
    TFldInfo key;
    key.Table_Field_ID = TableID * 1000;
    key.Table_ID = TableID;
    key.Field_Name = table.Primary_Key_Field;
    key.Field_Caption = QStringLiteral("Запись");
    key.Data_Type_ID = 6;
    key.Primary_Key_Bool = true;
    table.Fields.push_back(key);
    for (int i = 0; i < FieldCount; ++i) {
        TFldInfo field;
        field.Table_Field_ID = TableID * 1000 + i + 1;
        field.Table_ID = TableID;
        field.Field_Name = FieldName(i);
        field.Field_Caption = Caption(i);
        field.Data_Type_ID = KindOf(i);
        field.Field_Size = 100;
        field.Field_Precision = i % 3;
        field.Visible_Bool = true;
        field.User_Can_Edit_Bool = i % 7 != 0;
        table.Fields.push_back(field);
    }
    std::vector<TTableInfo> tables;
    tables.push_back(std::move(table));
    SetDBDescription(std::make_shared<TDBDescription>(std::move(tables), std::vector<TTableReference>{}));
}

// The record: one value per field.
QByteArray RecordPacket()
{
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    packet.AddDouble(QStringLiteral("RECORD_ID"), 1);
    for (int i = 0; i < FieldCount; ++i) {
        const QString name = FieldName(i);
        switch (KindOf(i)) {
        case 1:
        case 2:
            packet.AddString(name, QStringLiteral("Значение %1").arg(i));
            break;
        case 3:
        case 4:
            packet.AddDateTime(name, EncodeDateTime(2024, 3, 1 + i % 28, i % 24, i % 60));
            break;
        case 5:
        case 7:
            packet.AddInteger(name, i % 2);
            break;
        default:
            packet.AddDouble(name, i * 1000.25);
            break;
        }
    }
    packet.UpdatePacket();
    return text;
}

struct TBench {
    TBench() : Settings(Folder.filePath(QStringLiteral("vorn.ini"))), Packet(RecordPacket()) {}
    QTemporaryDir Folder;
    TMemIniFile Settings;
    TFormColors Colors{
        {14936554, 14936554, 3819856, 3819856, 13818590, 3819856, 13818590, 14870763, 13818590}};
    QByteArray Packet;
};

// What a window leaves to the event loop when it goes (posted events,
// objects deleted later) is done within its own case, not in the next one.
void SettleEvents()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the editor, sows the record into it, shows it and lets it go.
void BuildAndSow(TBench &bench, benchmark::State &state)
{
    TFormCreatorOptions options;
    options.FormColors = &bench.Colors;
    options.Settings = &bench.Settings;
    TFormCreator creator(options);
    QStringList hidden;
    TEditorFormOptions editor;
    editor.HiddenFields = &hidden;
    editor.PlaceForm = [](TForm &form) { form.resize(900, 700); };
    std::unique_ptr<TControl> form(creator.CreateEditorForm(TableID, editor));
    QByteArray text = bench.Packet;
    TPacker packet(&text);
    TSowerReaper sower(nullptr, nullptr);
    if (!form || !sower.Sow(form.get(), &packet, {}, false, TableID))
        state.SkipWithError("the editor was not built and sown");
    QApplication::processEvents();
    form.reset();
    SettleEvents();
}

// The same widgets without the platform: made, placed, filled, then shown.
void ShowBareWidgets(TBench &bench)
{
    auto window = std::make_unique<QWidget>();
    window->resize(900, 700);
    auto *toolBar = new QFrame(window.get());
    toolBar->setGeometry(0, 0, 900, 27);
    for (int i = 0; i < 3; ++i)
        (new QToolButton(toolBar))->setGeometry(5 + 28 * i, 1, 25, 24);
    auto *scroll = new QScrollArea(window.get());
    scroll->setGeometry(0, 27, 900, 673);
    auto *pages = new QTabWidget;
    auto *page = new QWidget;
    pages->addTab(page, QStringLiteral("Общие"));
    int top = 10;
    QByteArray text = bench.Packet;
    TPacker packet(&text);
    for (int i = 0; i < FieldCount; ++i) {
        auto *row = new QFrame(page);
        auto *label = new QLabel(Caption(i), row);
        label->setWordWrap(true);
        const int labelHeight = i % 5 == 0 ? 42 : 21;
        label->setGeometry(10, 2, 120, labelHeight);
        const int kind = KindOf(i);
        const int rowHeight = kind == 2 ? 85 : labelHeight + 2;
        row->setGeometry(0, top, 860, rowHeight);
        top += rowHeight;
        const QString name = FieldName(i);
        QWidget *editor = nullptr;
        switch (kind) {
        case 1: {
            auto *edit = new QLineEdit(row);
            edit->setText(packet.GetString(name));
            editor = edit;
            break;
        }
        case 2: {
            auto *memo = new QPlainTextEdit(row);
            memo->setPlainText(packet.GetString(name));
            editor = memo;
            break;
        }
        case 3:
        case 4: {
            const QDateTime value = DateTimeFromDays(packet.GetDateTime(name));
            if (kind == 4)
                (new QTimeEdit(value.time(), row))->setGeometry(235, 1, 70, 21);
            editor = new QDateEdit(value.date(), row);
            break;
        }
        case 5: {
            auto *spin = new QSpinBox(row);
            spin->setMaximum(64000);
            spin->setValue(packet.GetInteger(name));
            editor = spin;
            break;
        }
        case 7: {
            auto *check = new QCheckBox(row);
            check->setChecked(packet.GetInteger(name) == 1);
            editor = check;
            break;
        }
        default: {
            auto *number = new QDoubleSpinBox(row);
            number->setMaximum(1e12);
            number->setValue(packet.GetDouble(name));
            editor = number;
            break;
        }
        }
        editor->setToolTip(name);
        editor->setGeometry(135, kind == 2 ? 1 : rowHeight / 2 - 10, kind == 1 || kind == 2 ? 600 : 95,
                            kind == 2 ? rowHeight - 5 : 21);
    }
    pages->resize(860, top + 45);
    scroll->setWidget(pages);
    // Shown once built: children added to a window already on screen
    // would stay hidden, unpolished and unpainted.
    window->show();
    QApplication::processEvents();
    window.reset();
    SettleEvents();
}

void BM_BuildAndSow(benchmark::State &state)
{
    TBench bench;
    for (auto _ : state)
        BuildAndSow(bench, state);
    state.SetBytesProcessed(state.iterations());
}

void BM_BareWidgets(benchmark::State &state)
{
    TBench bench;
    for (auto _ : state)
        ShowBareWidgets(bench);
    state.SetBytesProcessed(state.iterations());
}

// The two by turns (see ByTurns.h).
void BM_ByTurns(benchmark::State &state)
{
    TBench bench;
    RunByTurns(
        state, "editor", [&] { BuildAndSow(bench, state); }, [&] { ShowBareWidgets(bench); });
}

} // namespace

BENCHMARK(BM_BuildAndSow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    bench::TWidgetBench widgets(argc, argv);
    LoadBuiltInLangResources(0);
    Describe();
    TSideBySideReporter reporter;
    reporter.AddRatio("build and sow 200 fields", "BM_BuildAndSow", "BM_BareWidgets", 2.5);
    reporter.AddCounter("the same, by turns", "BM_ByTurns/real_time", "ratio", 2.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}
