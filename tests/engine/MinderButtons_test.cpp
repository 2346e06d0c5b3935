// The buttons of list windows and record forms over Ice against the test
// server: merging two records (exactly two, for administrators, where the
// table allows it), a user trigger on the selected rows of a list (table
// 1000, held to a golden file), and the print items, which say so while
// printing is not there.
#include "EngineGolden.h"
#include "Minder.h"
#include "RecordFormTest.h"

#include "ControlClasses.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "Grid.h"
#include "GridSelection.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "Menus.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StdControls.h"
#include "TableReportForm.h"
#include "TestOutput.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

namespace vorn::test {
namespace {

// Presses the buttons of the clients' list window, or hands buttons to the minder's ButtonClick,
// and checks what came of it in the server's journal, the recorded message boxes and the files
// written. ListButtons opens the list, empties both records and gives each test a way to select
// rows. SelectionSent and RequestText turn a journal entry back into readable text, the one for a
// direct comparison, the other for a golden file. Answers to boxes and file dialogs must be in
// place before the click, because the handler asks for them while the click is still running.
constexpr double Clients = 10;

// The selection a request carried as table 1000: "ID:focused" per row.
QString SelectionSent(const QJsonObject &entry)
{
    // The packer is given the address of these bytes, so they need a named variable that lives
    // until the rows are read.
    QByteArray text = entry["packet"].toString().toUtf8();
    TPacker packet(&text);
    TdxMemData rows;
    PacketToMemoryData(packet, rows, 1000);
    QStringList texts;
    // Rows come in the order the request holds them, not in the order they were selected:
    // Select({2, 1}) gives "1:other 2:focused".
    for (rows.First(); !rows.Eof(); rows.Next())
        texts << rows.FieldByName(u"ID").AsString() + u':'
                     + (rows.FieldByName(u"Focused_Bool").AsBoolean() ? "focused" : "other");
    return texts.join(u' ');
}

// The request's parameters other than its tables, sorted, and its table
// 1000: what a golden file holds.
QString RequestText(const QJsonObject &entry)
{
    QStringList lines;
    for (const QJsonValue &parameter : entry["params"].toArray()) {
        const QString name = parameter["name"].toString();
        // The parameters of table 1000 are left out here because the table is appended in decoded
        // form as the last line.
        if (!name.startsWith(QLatin1String("TABLE1000.")))
            lines << name + u' ' + parameter["type"].toString() + u' ' + parameter["value"].toString();
    }
    // Sorting makes the text independent of the order of the parameters. It has to come before the
    // table's line is added, or that line would be sorted in among them.
    lines.sort();
    lines << QStringLiteral("table 1000: ") + SelectionSent(entry);
    return lines.join(u'\n') + u'\n';
}

class ListButtons : public TRecordFormTest {
protected:
    ListButtons()
    {
        // Set in the constructor so that the values stand before googletest calls SetUp, and with
        // it the base class's SetUp.
        Setup.FramesPanel = true;
        Setup.FormsBar = false;
    }
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // Raised before the window is opened, since the tests expect btnUnion in the list of an
        // administrator.
        FSession.SystemAdministrator = true;
        LogOnAs(7);
        Window = ShowList();
        // A failure here leaves SetUp before the null window is used, and googletest then skips
        // the test's body.
        ASSERT_NE(Window, nullptr);
        View = Window->FindComponent<TcxGrid>(QStringLiteral("grdMain"))->ActiveView();
        Rows = View->DataController().DataSet();
        // Emptied last, so that the requests and boxes of the logon and of opening the list do not
        // count in a test.
        FServer.ClearJournal();
        FPort.ClearCalls();
    }

    TForm *ShowList()
    {
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory(ShellList(QStringLiteral("CLIENTS")));
        // The window is looked up by name among the children of Work. It outlives the local
        // handle, and Minder() later finds the minder again through the window.
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child); form && form->Name() == u"frmCLIENTS")
                return form;
        return nullptr;
    }
    // Selects the rows of the keys; the first is the current one.
    void Select(const QList<double> &keys) { SelectRowsByKey(*View, *Rows, QStringLiteral("client_id"), keys); }
    TMinder *Minder() const { return dynamic_cast<TMinder *>(FindMinder(Window)); }

    TForm *Window = nullptr;
    TcxGridDBTableView *View = nullptr;
    TdxMemData *Rows = nullptr;
};

TEST_F(ListButtons, MergingTwoRowsKeepsTheFocusedOne)
{
    auto *merge = Window->FindComponent<TcxButton>(QStringLiteral("btnUnion"));
    ASSERT_NE(merge, nullptr) << "an administrator may merge clients";
    // Key 2 comes first and so is the focused row. The request must mark it so, and after the
    // merge row 2 is still in the list while row 1 is gone.
    Select({2, 1});
    FPort.AnswerMessageBox(IDYES);
    merge->Click();
    const QList<QJsonObject> merges = Requests("UnionTableRecords");
    ASSERT_EQ(merges.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_EQ(JournalParameter(merges[0], "Table_ID").toString(), "10");
    EXPECT_EQ(SelectionSent(merges[0]), "1:other 2:focused");
    EXPECT_TRUE(Rows->Locate("client_id", 2));
    EXPECT_FALSE(Rows->Locate("client_id", 1)) << "the merged record left the list";
}

TEST_F(ListButtons, MergingNeedsExactlyTwoRowsTheAnswerYesAndTheRight)
{
    auto *merge = Window->FindComponent<TcxButton>(QStringLiteral("btnUnion"));
    ASSERT_NE(merge, nullptr);
    const QString onlyTwo = GetLangText(QStringLiteral("union_only_2_records"), 0);
    // One round: the rows selected, the answer to the question, and the boxes expected in their
    // order. The question comes before the count is checked, so three rows or one row answered
    // with yes give two boxes, and two rows answered with no give the question alone.
    struct TCase {
        QList<double> Keys;
        int Answer;
        QStringList Boxes;
    };
    const QString sure = GetLangText(QStringLiteral("are_you_sure"), 0);
    for (const TCase &c : {TCase{{1, 2, 3}, IDYES, {sure, onlyTwo}}, TCase{{1}, IDYES, {sure, onlyTwo}},
                           TCase{{1, 2}, IDNO, {sure}}}) {
        // Without this the boxes of the round before would be counted in Messages() too.
        FPort.ClearCalls();
        Select(c.Keys);
        FPort.AnswerMessageBox(c.Answer);
        merge->Click();
        EXPECT_EQ(Messages(), c.Boxes);
    }
    // Without the administrator's flag the handler refuses too, whoever
    // calls it.
    FSession.SystemAdministrator = false;
    FPort.ClearCalls();
    Select({1, 2});
    FPort.AnswerMessageBox(IDYES);
    // The button was made while the flag was still up, so the handler is called directly to show
    // that it checks the right itself.
    Minder()->ButtonClick(merge);
    // The question and then the refusal.
    EXPECT_EQ(Messages().size(), 2);
    // The journal is not emptied within this test, so this covers the three rounds above as well
    // as the last call.
    EXPECT_TRUE(Requests("UnionTableRecords").isEmpty());
    EXPECT_EQ(Rows->RecordCount(), View->DataController().DataSet()->RecordCount());
}

// A user button of a list asks for its trigger's parameters and sends them
// with the selected rows; the files of the reply go into the folder the
// person chooses. A trigger the description does not know runs nothing.
TEST_F(ListButtons, AUserButtonSendsItsParametersAndTheSelectedRowsAsTable1000)
{
    auto *unknown = new TcxButton(Window);
    // The handler goes by the number at the end of the name. 77 and 9200 differ in nothing else
    // here, yet only 9200 leads to a request.
    unknown->SetName(QStringLiteral("btnUserButton77"));
    unknown->SetParent(Window);
    // The selection stays for the second button too, so rows 3 and 1 are what the golden file
    // shows as table 1000.
    Select({3, 1});
    Minder()->ButtonClick(unknown);
    EXPECT_TRUE(Requests("ExecInputCheckingTriggers").isEmpty());

    auto *button = new TcxButton(Window);
    button->SetName(QStringLiteral("btnUserButton9200"));
    button->SetParent(Window);
    QTemporaryDir folder;
    FPort.AnswerFileDialog({folder.path()});
    // ButtonClick does not return while the dialog is open, so the second function fills in the
    // fields and presses btnSave from within that call.
    WithModal<TModalForm>(
        "dialog of the button's trigger", [&] { Minder()->ButtonClick(button); },
        [](TModalForm &dialog) {
            dialog.FindComponent<TcxSpinEdit>(QStringLiteral("spnLIMIT"))->SetValue(5);
            dialog.FindComponent<TControl>(QStringLiteral("edtNOTE"))->SetText(QStringLiteral("все"));
            dialog.FindComponent<TControl>(QStringLiteral("edtArchive_Pwd"))
                ->SetText(QStringLiteral("тайна"));
            dialog.FindComponent<TControl>(QStringLiteral("btnSave"))->Click();
        });
    const QList<QJsonObject> runs = Requests("ExecInputCheckingTriggers");
    ASSERT_EQ(runs.size(), 1);
    // A fatal failure inside ExpectGolden leaves only that function, so the checks of the report
    // file below still run.
    ExpectGolden(QStringLiteral("list_user_button"), RequestText(runs[0]));

    QFile report(QDir(folder.path()).filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(report.readAll()), QStringLiteral("Отчёт по клиентам"));
    // The whole listing is compared, so a second file or a folder beside the report would fail the
    // test.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"report.txt"});
}

TEST_F(ListButtons, PrintItemsSayPrintingIsNotAvailable)
{
    auto *item = new TMenuItem(Window);
    item->SetName(QStringLiteral("miPrintDesigner"));
    Minder()->ButtonClick(item);
    ASSERT_EQ(Messages().size(), 1);
    int designed = 0;
    // The third hook is the one miPrintDesigner runs. With it set, the same click counts up
    // instead of showing a box.
    SetFormPrinting({{}, {}, [&designed](TMinder &) { ++designed; }});
    Minder()->ButtonClick(item);
    // The hook refers to the local counter, so it must be taken out before the test ends.
    SetFormPrinting({});
    EXPECT_EQ(designed, 1);
    // Still the one box of the first click, since the record was not emptied in between.
    EXPECT_EQ(Messages().size(), 1);
}

// A report form of the table, chosen in the print menu by its caption, is
// made by its registered class and runs on the form's whole content.
class TClientCard : public TTableReportForm {
public:
    using TTableReportForm::TTableReportForm;
    // Keeps the packet instead of printing. The field is static because the engine makes the
    // object through the registered function and the test never holds it.
    void Run(const QByteArray &packet) override { Received = packet; }
    static inline QByteArray Received;
};

TEST_F(ListButtons, APrintItemRunsTheTablesReportFormOnTheFormsContent)
{
    RegisterComponentClass(QStringLiteral("TClientCard"), &TTableReportForm::staticMetaObject,
                           [](TComponent *owner) -> TComponent * { return new TClientCard(owner); });
    auto *reports = new TdxMemData(&Module);
    reports->SetName(QStringLiteral("mdTablesReportForms"));
    for (const char *name : {"Table_Name", "Report_Name", "Report_Class_Name"})
        reports->CreateField(QLatin1String(name), ftWideString, 100);
    reports->CreateField(QStringLiteral("Report_Form_Type_ID"), ftFloat);
    reports->Open();
    // The two rows differ in letter case in both table name and caption, and the item's caption is
    // in capitals. Both are still found: the first runs TClientCard, the second names a class
    // nobody registered.
    reports->AppendRecord({"clients", QString::fromUtf8("Карточка"), "TClientCard", 1});
    reports->AppendRecord({"CLIENTS", QString::fromUtf8("карточка"), "TNoSuchReport", 1});
    TMinderHandle handle = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.RecordKey = 1;
    open.Container = Work;
    open.DataModule = &Module;
    open.KeepSavedRecord = true;
    handle->OpenTable(open);
    TForm *form = nullptr;
    // The record's key is part of the window's name: key 1 of the clients gives frmCLIENTS1.
    for (QObject *child : Work->children())
        if (auto *each = qobject_cast<TForm *>(child); each && each->Name() == u"frmCLIENTS1")
            form = each;
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    auto *item = new TMenuItem(form);
    item->SetName(QStringLiteral("miReport1"));
    item->SetCaption(QString::fromUtf8("КАРТОЧКА"));
    // The field is static and would keep a packet from an earlier run in the same process.
    TClientCard::Received.clear();
    dynamic_cast<TMinder *>(FindMinder(form))->ButtonClick(item);
    QByteArray received = TClientCard::Received;
    TPacker packet(&received);
    EXPECT_EQ(packet.GetString("NAME"), QString::fromUtf8("Иванов Иван"));
    // Exactly one box, for the second row; the missing class does not keep the first report from
    // running.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Не обнаружен класс отчета \"TNoSuchReport\"")});
}

} // namespace
} // namespace vorn::test
