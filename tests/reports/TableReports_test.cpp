// The print layouts of a table over Ice against the test server: the print
// button of a record form and of a list window offers the layouts whose
// conditions hold for the records, previews a layout's printer body with the
// values on screen, runs a layout's report template, and fills a workbook
// layout chosen from a file.
#include "FormPrinting.h"
#include "RecordFormTest.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataFolder.h"
#include "Grid.h"
#include "GridSelection.h"
#include "Menus.h"
#include "Minder.h"
#include "PrintJobPdf.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TreeList.h"
#include "XlsxSheet.h"
#include "frxReport.h"
#include "DesignLayoutFile.h"
#include "frmPlainTextEditor.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>

#include <poppler-qt6.h>

namespace vorn::test {
namespace {

// Table keys as the description has them. Some tests below write 10 and 50 directly for the same
// clients and agents tables.
constexpr double Clients = 10;
constexpr double Agents = 50;
constexpr double Claims = 120;

// The text a reader finds on the pages of a print job, painted to a PDF.
QString JobText(const TPrintJob &job, const QString &pdf)
{
    // A job that cannot be painted or read back gives an empty string, so a test looking for a
    // text fails on its expectation instead of crashing.
    if (!PaintJobToPdf(job, pdf))
        return {};
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    if (!document)
        return {};
    QStringList pages;
    // An empty rectangle asks for the text of the whole page.
    for (int i = 0; i < document->numPages(); ++i)
        pages << document->page(i)->text(QRectF());
    return pages.join(u'\n');
}

// One call of the report generator as the hook saw it. The keys are a copy, since the hook is
// handed no more than a pointer to them.
struct TRun {
    QStringList Keys;
    // Starts at -1, a value the tests do not expect, so an unset mode cannot pass for a real one.
    int ArchiveMode = -1;
    double TableId = 0, TemplateId = 0;
};

// Opens a record form, presses its print button and looks at what came out: popups, previews,
// messages, server requests and report runs. Generating a report is replaced by a hook that merely
// notes its arguments.
class TableReports : public TRecordFormTest {
protected:
    // Set in the constructor because the base class's SetUp runs later and has to find it in
    // place, as the derived fixtures do with User and FramesPanel.
    TableReports() { Setup.FormsBar = false; }
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // User may have been changed by a derived fixture's constructor, so the log-on takes the
        // value of the fixture in use.
        LogOnAs(User);
        InstallFormPrinting();
        // The hook keeps a pointer to this fixture, so TearDown must put the previous one back
        // before the fixture is gone.
        FPrevious = SetGenerateReportHook([this](const QStringList *keys, int archiveMode, const QString &,
                                                 const QString &, double tableId, double templateId) {
            // A null list of keys is kept as an empty one.
            FRuns.push_back({keys ? *keys : QStringList(), archiveMode, tableId, templateId});
        });
    }
    void TearDown() override
    {
        SetGenerateReportHook(FPrevious);
        SetFormPrinting({});
        TRecordFormTest::TearDown();
    }

    // Gives the form opened last, or null when none is open. Journal and calls are cleared after
    // the opening, so what a test finds there comes from its own actions.
    TForm *OpenRecord(double tableId, double key)
    {
        Open(tableId, key);
        TForm *form = Forms().value(Forms().size() - 1);
        FServer.ClearJournal();
        FPort.ClearCalls();
        return form;
    }
    // An assertion that fails here ends this helper and not the calling test, which goes on to its
    // own expectations. A null form fails the same way as a missing button.
    static void Press(TComponent *form)
    {
        auto *print = form ? form->FindComponent<TcxButton>(QStringLiteral("btnPrint")) : nullptr;
        ASSERT_NE(print, nullptr);
        print->Click();
    }
    // The text of the last preview's pages.
    QString PreviewText()
    {
        // Covers the latest job alone, even when several layouts were previewed. The PDF is
        // written under the same name on each call.
        const std::optional<TPrintJob> job = FPort.LastPrintJob();
        return job ? JobText(*job, FFolder.filePath(QStringLiteral("preview.pdf"))) : QString();
    }
    // One title per preview in the order shown, so a layout printed three times appears three
    // times.
    QStringList PreviewTitles() const
    {
        QStringList titles;
        for (const TUiCall &call : FPort.Calls(TUiCallKind::Preview))
            titles << call.Caption;
        return titles;
    }

    // 7 may work with clients, 15 with agents, 24 with claims.
    double User = 7;
    QTemporaryDir FFolder;
    TGenerateReportHook FPrevious;
    std::vector<TRun> FRuns;
};

TEST_F(TableReports, ARecordWithOneApplicableLayoutPreviewsItAtOnce)
{
    TForm *form = OpenRecord(Clients, 3);
    ASSERT_NE(form, nullptr);
    const QDir folder(PrivateTempFolder());
    // The folder may already hold layouts, so the new file is found by taking this list from the
    // one read after the press.
    const QStringList before = folder.entryList({QStringLiteral("*.fr3")}, QDir::Files);
    // Taken before the press, and the date is read again below, so a run that crosses midnight
    // passes with either day.
    const QString printedOn = QDate::currentDate().toString("yyyyMMdd");
    Press(form);
    // With a single layout to offer there is nothing to choose, so no popup may appear.
    EXPECT_TRUE(FPort.Calls(TUiCallKind::PopupMenu).isEmpty());
    ASSERT_EQ(PreviewTitles(), QStringList{"Карточка клиента"}) << Messages().join('\n').toStdString();
    const QString text = PreviewText();
    EXPECT_TRUE(text.contains("Карточка клиента")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ивановская Анна")) << text.toStdString();
    EXPECT_TRUE(Messages().isEmpty());
    // The layout's body went to a new file of the private folder, named by
    // the day (year, month, day) and the time.
    QStringList written = folder.entryList({QStringLiteral("*.fr3")}, QDir::Files);
    for (const QString &name : before)
        written.removeOne(name);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith(printedOn)
                || written[0].startsWith(QDate::currentDate().toString("yyyyMMdd")))
        << written[0].toStdString();
    QFile body(folder.filePath(written[0]));
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(body.readAll()).contains(QStringLiteral("Карточка клиента")));
    // Printed layouts can carry data about people, so neither the group nor other users may read
    // the folder.
    EXPECT_EQ(QFileInfo(folder.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The preview as the person sees it, zoomed twice.
    const std::optional<TPrintJob> job = FPort.LastPrintJob();
    ASSERT_TRUE(job);
    const QSizeF paper = job->PageSize(0);
    // Millimetres become pixels at 96 per inch and are then doubled: a page 210 mm wide gives 210
    // * 96 / 25.4 * 2, about 1587 pixels.
    QImage image((paper * 96 / 25.4 * 2).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    job->PaintPage(painter, 0, QRectF(QPointF(), image.size()));
    // The painter has to let go of the image before it is saved.
    painter.end();
    EXPECT_TRUE(image.save(QDir(TestOutputFolder()).filePath("TableReportPreview.png")));
}

// Printing reads the edits of the form and not the stored record. It must not save the record
// along the way either, which the empty list of SetTableRecords requests shows.
TEST_F(TableReports, TheValuesOnScreenArePrintedSavedOrNot)
{
    TForm *form = OpenRecord(Clients, 3);
    auto *name = form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"));
    ASSERT_NE(name, nullptr);
    name->SetText(QStringLiteral("Ивановская-Петрова Анна"));
    Press(form);
    EXPECT_TRUE(PreviewText().contains("Ивановская-Петрова Анна"));
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
}

TEST_F(TableReports, SeveralLayoutsAreOfferedInAPopup)
{
    TForm *form = OpenRecord(Clients, 1);
    // The answer is given before the press, because the popup takes it as soon as it opens. Items
    // are named "mi" plus the key of the layout, so "mi2" is layout 2.
    FPort.AnswerPopupMenu(QStringLiteral("mi2"));
    Press(form);
    const QList<TUiCall> menus = FPort.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].Names, (QStringList{"mi1", "mi2"}));
    EXPECT_EQ(menus[0].Answer, (QStringList{"Карточка клиента", "Клиент из Алматы"}));
    EXPECT_EQ(PreviewTitles(), QStringList{"Клиент из Алматы"});
    EXPECT_TRUE(PreviewText().contains("Иванов Иван"));

    // A second press replaces the popup; its items keep their names.
    FPort.AnswerPopupMenu(QStringLiteral("mi1"));
    Press(form);
    EXPECT_EQ(FPort.Calls(TUiCallKind::PopupMenu).size(), 2);
    // Calls are not cleared between the two presses, so both titles are in the list, oldest first.
    EXPECT_EQ(PreviewTitles(), (QStringList{"Клиент из Алматы", "Карточка клиента"}));
    // Counts the popups left on the form by name. If the old one were not removed, a second press
    // would leave two here.
    int popups = 0;
    for (TComponent *component : form->Components())
        popups += component->Name() == u"TmpShowReportListPopup";
    EXPECT_EQ(popups, 1);
}

TEST_F(TableReports, ALayoutLinkedToATemplateRunsTheTemplateForTheRecord)
{
    TForm *form = OpenRecord(Clients, 2);
    FPort.AnswerPopupMenu(QStringLiteral("mi3"));
    Press(form);
    // The run is caught by the hook of SetUp, so no report is generated. It gets the record's key
    // as text and the template linked to layout 3, and no preview is shown.
    ASSERT_EQ(FRuns.size(), 1u);
    EXPECT_EQ(FRuns[0].Keys, QStringList{"2"});
    EXPECT_EQ(FRuns[0].TableId, Clients);
    EXPECT_EQ(FRuns[0].TemplateId, 12);
    // The server's SYSTEM_SETTINGS say SAVE.
    EXPECT_EQ(FRuns[0].ArchiveMode, 1);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Preview).isEmpty());
}

// The form's own check of required fields comes before any layout is offered or previewed, so an
// incomplete record is refused once, with one beep and one message.
TEST_F(TableReports, AnEmptyRequiredFieldStopsThePrint)
{
    TForm *form = OpenRecord(Clients, 3);
    auto *name = form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"));
    ASSERT_NE(name, nullptr);
    name->SetText(QString());
    Press(form);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Preview).isEmpty());
    EXPECT_TRUE(FPort.Calls(TUiCallKind::PopupMenu).isEmpty());
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);
    // The field's own refusal, and nothing of the print.
    EXPECT_EQ(Messages(), QStringList{"Не указано обязательное поле \"Наименование\""});
}

// The same fixture under a user who may open agents; the base constructor has already run, so this
// value wins.
class AgentReports : public TableReports {
protected:
    AgentReports() { User = 15; }
};

// The table does have a layout, but its conditions fail for this record. The message differs from
// the one for a table with no layouts, checked in ATableWithoutLayoutsSaysSo.
TEST_F(AgentReports, NoLayoutThatHoldsIsSaid)
{
    Press(OpenRecord(Agents, 1));
    EXPECT_EQ(Messages(), QStringList{"Нет отчетов для данной таблицы c удовлетворяющими условиями."});
    // The letter "c" of that text is the Latin one.
    EXPECT_TRUE(Messages().value(0).contains(QStringLiteral(" c ")));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Preview).isEmpty());
}

// A list kept as a tree (the agents' search window): the focused agent is
// the record to print, as it is the record of the window's other commands.
class AgentListReports : public AgentReports {
protected:
    AgentListReports() { Setup.FramesPanel = true; }
};

// Searches for one agent in the list window, puts the data set on agent 3 and prints from the
// window. The refusal alone would not show which way it was reached, so the request for the
// record's data is checked as well.
TEST_F(AgentListReports, TheFocusedRecordOfATreeListIsPrinted)
{
    TMinderHandle minder = NewMinder();
    minder->ShowDirectory(ShellList(QStringLiteral("AGENTS")));
    TForm *window = FormNamed(QStringLiteral("frmAGENTS"));
    ASSERT_NE(window, nullptr);
    auto *condition = window->FindComponent<TcxCheckBox>(QStringLiteral("Enabled_AGENT_NAME_Simple"));
    auto *name = window->FindComponent<TcxCustomEdit>(QStringLiteral("edtAGENT_NAME_Simple"));
    auto *search = window->FindComponent<TcxButton>(QStringLiteral("btnSearch"));
    ASSERT_TRUE(condition && name && search);
    condition->SetChecked(true);
    name->SetText(QStringLiteral("Морозов Андрей"));
    search->Click();
    // The tree is recognised by its type and by having a data source, not by its name.
    TcxDBTreeList *tree = nullptr;
    for (TComponent *component : window->Components())
        if (auto *found = dynamic_cast<TcxDBTreeList *>(component); found && found->DataSource())
            tree = found;
    ASSERT_NE(tree, nullptr);
    TdxMemData *rows = tree->DataSource()->DataSet();
    // Moves the data set to agent 3, which makes it the record the window prints.
    ASSERT_TRUE(rows && rows->Locate(QStringLiteral("AGENT_ID"), 3.0)) << Messages().join('\n').toStdString();
    // The search has already asked for table data; without this the last expectation would hold
    // even if printing asked nothing.
    FServer.ClearJournal();
    FPort.ClearCalls();
    Press(window);
    // The agents' one layout holds for no agent: it was tried on agent 3.
    EXPECT_EQ(Messages(), QStringList{"Нет отчетов для данной таблицы c удовлетворяющими условиями."});
    // The layout's conditions can be tried on the record only after its data was fetched, so this
    // request shows that the print got as far as the conditions.
    EXPECT_FALSE(Requests("GetTableData").isEmpty());
}

class ClaimReports : public TableReports {
protected:
    ClaimReports() { User = 24; }
};

// This table has no layouts at all, hence the shorter message, without the words about conditions.
TEST_F(ClaimReports, ATableWithoutLayoutsSaysSo)
{
    Press(OpenRecord(Claims, 1));
    EXPECT_EQ(Messages(), QStringList{"Нет отчетов для данной таблицы."});
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Preview).isEmpty());
}

// A visible "print_" trigger of the table is offered in the popup after
// its layouts, and choosing it runs the trigger on the server.
TEST_F(ClaimReports, AVisiblePrintTriggerIsOfferedAfterTheLayoutsAndRuns)
{
    // Gives the claims table a layout with key 5, in tab-separated columns, before the record is
    // opened and printed. That row is where the item "mi5" comes from.
    const QString layouts = FFixtures.filePath(QStringLiteral("tables/TABLES_REPORTS.tsv"));
    QFile file(layouts);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("5\t120\tАкт осмотра\t0\n");
    file.close();
    TForm *form = OpenRecord(Claims, 1);
    FPort.AnswerPopupMenu(QStringLiteral("btnUserButton9020"));
    Press(form);
    const QList<TUiCall> menus = FPort.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(menus.size(), 1) << Messages().join('\n').toStdString();
    // At least two and not exactly two: the loop below also allows the trigger 9021 in the menu.
    ASSERT_GE(menus[0].Names.size(), 2);
    EXPECT_EQ(menus[0].Names.value(0), QStringLiteral("mi5"));
    EXPECT_EQ(menus[0].Names.value(1), QStringLiteral("btnUserButton9020"));
    EXPECT_EQ(menus[0].Answer.value(1), QStringLiteral("Печать заявления"));
    // Triggers that do not print stay out.
    for (const QString &name : menus[0].Names)
        EXPECT_TRUE(name == u"mi5" || name == u"btnUserButton9020" || name == u"btnUserButton9021")
            << name.toStdString();
    // Exactly one request, and it names the chosen trigger; offering a trigger must not run it.
    const QList<QJsonObject> runs = Requests("ExecInputCheckingTriggers");
    ASSERT_EQ(runs.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_TRUE(QJsonDocument(runs[0]).toJson().contains("9020"));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Preview).isEmpty());
}

// ---- the report data sets ----

// What the designer was handed: each "md" data set of the report's module
// as lines of text, by name.
using TModuleRows = std::map<QString, QStringList>;

// Collects the memory data sets owned directly by the module. The first line of each holds the
// column names, so a set with one record has two lines and an empty one has a single line.
TModuleRows RowsOf(const TComponent &module)
{
    TModuleRows rows;
    for (TComponent *component : module.Components())
        if (auto *dataSet = dynamic_cast<TdxMemData *>(component))
            rows[dataSet->Name()] = dataSet->ExportToTextLines();
    return rows;
}

// Calls the designer from a form with an unsaved name and two shared data sets on its minder. The
// designer is replaced by a function that notes what it was given.
TEST_F(TableReports, TheDesignerGetsTheFormWithItsUnsavedEditsAndTheFamilysRows)
{
    TForm *form = OpenRecord(Clients, 1);
    form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"))->SetText(QStringLiteral("Иванов И."));
    TMinder *minder = FormMinder(form->Name());
    // Two shared data sets of one table: rows 1 and 2, then 2 again and 3.
    TdxMemData first, second;
    // Both sets get the same two fields, so their rows can be put together in one data set.
    for (TdxMemData *rows : {&first, &second}) {
        rows->CreateField(QStringLiteral("REGION_ID"), ftFloat);
        rows->CreateField(QStringLiteral("REGION_NAME"), ftWideString, 50);
        rows->Open();
    }
    first.AppendRecord({1.0, QStringLiteral("Алматы")});
    first.AppendRecord({2.0, QStringLiteral("Астана")});
    second.AppendRecord({2.0, QStringLiteral("Астана (другая)")});
    second.AppendRecord({3.0, QStringLiteral("Шымкент")});
    // The same table under two indexes and aliases. The report gets one data set for the table,
    // dsREGIONS, and not one for each alias.
    minder->AddToEnvironment(
        {.TableID = 20, .Index = 1, .Alias = QStringLiteral("first"), .DataSet = &first});
    minder->AddToEnvironment(
        {.TableID = 20, .Index = 2, .Alias = QStringLiteral("second"), .DataSet = &second});

    TModuleRows designed;
    QStringList reportSets;
    // The rows are copied to text during the call, so the test does not depend on the report or
    // its module outliving it.
    const TfrxDesigner previous = SetReportDesigner([&](TfrxReport &report) {
        designed = RowsOf(*report.Owner());
        for (const char *name : {"dsCurrentForm", "dsREGIONS"})
            if (report.FindDataSet(QLatin1String(name)))
                reportSets << QLatin1String(name);
    });
    auto *item = form->FindComponent<TMenuItem>(QStringLiteral("miPrintDesigner"));
    ASSERT_NE(item, nullptr);
    minder->ButtonClick(item);
    // Put back before the first expectation, because the function refers to local variables of
    // this test.
    SetReportDesigner(previous);

    EXPECT_EQ(reportSets, (QStringList{"dsCurrentForm", "dsREGIONS"}));
    const QStringList current = designed["mdCurrentForm"];
    // The column names and one record: the client on screen.
    ASSERT_EQ(current.size(), 2) << current.join('\n').toStdString();
    EXPECT_TRUE(current[1].startsWith(QStringLiteral("1\tИванов И.\t"))) << current[1].toStdString();
    // Key 2 is in both sets but appears once, with the name from the set added first; the other
    // name for it is dropped.
    EXPECT_EQ(designed["mdREGIONS"],
              (QStringList{"REGION_ID\tREGION_NAME", "1\tАлматы", "2\tАстана", "3\tШымкент"}));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

// What the layout editor was shown with, and what its preview drew.
struct TEditorSeen {
    QString File, Text;
    QStringList DataSets;
    QString Preview;
    // How many editors were already open when this one was; 0 means that it was alone.
    int OtherEditorsShown = 0;
};

// The printer designer of a record form opens the layout editor (modal) on
// a copy of the program's empty layout in the private folder, with the
// form's data sets, its unsaved edits included, in the tree and the preview.
TEST_F(TableReports, ThePrinterDesignerOpensTheEditorOnACopyOfTheDefaultLayoutWithTheFormsData)
{
    TForm *form = OpenRecord(Clients, 1);
    form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"))->SetText(QStringLiteral("Иванов И."));
    QList<TEditorSeen> seen;
    InstallLayoutDesigner();
    // Takes the place of showing the editor modally: the function plays the person at the
    // keyboard, and returning from it corresponds to closing the editor.
    const TLayoutEditorRunner previous = SetLayoutEditorRunner([&](TfrmPlainTextEditor &editor) {
        // The text is noted before the layout is changed below.
        TEditorSeen one{editor.FileName, editor.memTemplate->Text(), {}, {}, 0};
        TdxMemData &tree = *editor.mdDatasetsTree;
        // Entries whose parent is 0 are the data sets at the top of the tree; entries below them
        // are skipped.
        for (tree.First(); !tree.Eof(); tree.Next())
            if (tree.FieldByName(u"parent_id").AsInteger() == 0)
                one.DataSets << tree.FieldByName(u"item").AsString();
        // The layout as the person wrote it, shown before it is saved.
        QString layout = editor.memTemplate->Text();
        // The page goes in just before the closing tag and so ends up inside the report. The
        // quotes around the field name are written as &#34; because they stand in an attribute.
        layout.replace(QStringLiteral("</TfrxReport>"),
                       QStringLiteral("<TfrxReportPage Name=\"P\" PaperWidth=\"210\" PaperHeight=\"148\">"
                                      "<TfrxMasterData Name=\"M\" Top=\"10\" Height=\"20\" DataSet=\"dsCurrentForm\">"
                                      "<TfrxMemoView Name=\"V\" Width=\"400\" Height=\"18\" "
                                      "Text=\"Клиент [dsCurrentForm.&#34;NAME&#34;]\"/></TfrxMasterData>"
                                      "</TfrxReportPage></TfrxReport>"));
        editor.memTemplate->SetText(layout);
        // Makes sure that the preview read next comes from this click.
        FPort.ClearCalls();
        editor.btnPreview->Click();
        one.Preview = PreviewText();
        seen << one;
    });
    auto *item = form->FindComponent<TMenuItem>(QStringLiteral("miPrintDesigner"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption(), QStringLiteral("Дизайнер отчетов для принтера"));
    item->Click();
    SetLayoutEditorRunner(previous);
    // Takes back what InstallLayoutDesigner set up, so that later tests do not meet the layout
    // editor.
    SetReportDesigner({});

    ASSERT_EQ(seen.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_EQ(QFileInfo(seen[0].File).absolutePath(), QDir(PrivateTempFolder()).absolutePath());
    QFile defaults(QStringLiteral(":/reports/FRTEMPLATE"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    QFile copy(seen[0].File);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The file still equals the default layout although the text in the editor was changed, so the
    // preview worked from the editor's text and did not save it.
    EXPECT_EQ(copy.readAll(), defaults.readAll());
    EXPECT_EQ(seen[0].DataSets.value(0), QStringLiteral("dsCurrentForm")) << seen[0].DataSets.join(',').toStdString();
    EXPECT_TRUE(seen[0].Preview.contains(QStringLiteral("Клиент Иванов И."))) << seen[0].Preview.toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    QFile::remove(seen[0].File);
}

// Builds the data sets directly, without a designer, for record 1 of table 30. The sub-table of
// risks comes along because the parent form shows it.
TEST_F(TableReports, OneRecordOfATableBringsItsSubTablesShownInTheParentForm)
{
    TForm *form = OpenRecord(Clients, 1);
    TComponent module;
    CreateTableReportDataSets(*FormMinder(form->Name()), module, 1, 30);
    const TModuleRows rows = RowsOf(module);
    ASSERT_TRUE(rows.count("mdCurrentForm"));
    EXPECT_EQ(rows.at("mdCurrentForm").size(), 2);
    ASSERT_TRUE(rows.count("mdCONTRACT_RISKS"));
    // The column names and two risks.
    EXPECT_EQ(rows.at("mdCONTRACT_RISKS").size(), 3) << rows.at("mdCONTRACT_RISKS").join('\n').toStdString();
    EXPECT_TRUE(module.FindComponent<TfrxDBDataset>(QStringLiteral("dsCONTRACT_RISKS")));
    // Key 0: the structures alone, for the layout editor.
    TComponent empty;
    CreateTableReportDataSets(*FormMinder(form->Name()), empty, 0, 30);
    // The set exists with its columns but has no rows, so the single line is the one with the
    // names.
    EXPECT_EQ(RowsOf(empty).at("mdCONTRACT_RISKS").size(), 1);
}

// A minder above without a record form still counts as a level; a form in a
// dynamic-link panel gives its own one-row data set.
TEST_F(TableReports, ParentLevelsAndDynamicLinkPanelsGetTheirOwnRows)
{
    // Fills a minder by hand with what the data sets need: its table, its record key, its form and
    // the helper that works on the edits. No record window is opened for this.
    const auto bind = [this](TMinder &minder, TForm &form, double tableId, double key) {
        minder.ForTests().Record().TableID = tableId;
        minder.ForTests().Record().RecordKey = key;
        minder.Form = &form;
        minder.ForTests().Helpers().SowerReaper = std::make_unique<TSowerReaper>(&Module, &minder.ButtonEditLinks);
    };
    // The chain is child, parent, grandparent. The parent stays without a form and gives no data
    // set, but it is counted: the grandparent is level 2, hence "ParentForm2CONTRACTS" and not 1.
    TMinder grandParent;
    TForm grandParentForm;
    bind(grandParent, grandParentForm, 30, 1);
    TMinder parent(&grandParent);
    TMinder child(&parent);
    TForm childForm;
    bind(child, childForm, 10, 3);
    // The part of the panel's name after "pnl" goes into the name of the data set, followed by
    // "_To_" and the table of the linked record, here table 50. The minder is found as a component
    // inside the panel.
    auto *panel = new TPanel(&childForm);
    panel->SetName(QStringLiteral("pnlDynamicLinkOBJECT_ID"));
    auto *linked = new TMinder(&child);
    panel->InsertComponent(linked);
    TForm linkedForm;
    bind(*linked, linkedForm, 50, 2);

    TComponent module;
    CreateReportDataSets(child, module);
    const TModuleRows rows = RowsOf(module);
    // The map is sorted by name, so the comparison does not depend on the order in which the sets
    // were created.
    QStringList names;
    for (const auto &[name, lines] : rows)
        names << name;
    EXPECT_EQ(names,
              (QStringList{"mdCurrentForm", "mdDynamicLinkOBJECT_ID_To_AGENTS", "mdParentForm2CONTRACTS"}));
    // Each row carries its minder's record key in the table's key field.
    EXPECT_TRUE(rows.at("mdCurrentForm").value(1).startsWith(u'3'));
    EXPECT_TRUE(rows.at("mdParentForm2CONTRACTS").value(1).startsWith(u'1'));
    EXPECT_TRUE(rows.at("mdDynamicLinkOBJECT_ID_To_AGENTS").value(1).startsWith(u'2'));
    EXPECT_TRUE(module.FindComponent<TfrxDBDataset>(QStringLiteral("dsParentForm2CONTRACTS")));
}

// ---- a workbook layout chosen from a file ----

TEST_F(TableReports, AWorkbookLayoutFillsAWorkbookWithTheFormsValues)
{
    TForm *form = OpenRecord(Clients, 1);
    // Not saved to the server, so finding this name in the workbook shows that the values came
    // from the form.
    form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"))
        ->SetText(QStringLiteral("Иванов Иван Петрович"));
    // The person names the old format; the workbook written is the new one.
    FPort.AnswerFileDialog({FFolder.filePath(QStringLiteral("card.xls"))});
    // The old-format workbook serves as the layout and is read from the fixtures; the result goes
    // to the name given in the file dialog, with the new extension.
    FormMinder(form->Name())
        ->PrintFormReport(FFixtures.filePath(QStringLiteral("report/ClientCard.xls")), 2, nullptr);
    const QString written = FFolder.filePath(QStringLiteral("card.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(written)) << Messages().join('\n').toStdString();
    const TXlsxSheet sheet = ReadXlsxSheet(written);
    // Keeps the indexes 1 and 3 below within the sheet; a row that is too short gives an empty
    // cell through value() and fails the comparison.
    ASSERT_GE(sheet.size(), 4);
    EXPECT_EQ(sheet[1].value(1).Text, QStringLiteral("Иванов Иван Петрович"));
    // The record's key reads 0 in the workbook's row.
    EXPECT_EQ(sheet[3].value(1).Text, QStringLiteral("0"));
    const QList<TUiCall> opened = FPort.Calls(TUiCallKind::ShellOpen);
    ASSERT_EQ(opened.size(), 1);
    // What is opened is the file really written, card.xlsx, and not the name the person gave.
    EXPECT_EQ(opened[0].Text, written);
}

TEST_F(TableReports, TheChosenWorkbookOutlivesAnEngineFailure)
{
    TForm *form = OpenRecord(Clients, 1);
    const QString target = FFolder.filePath(QStringLiteral("card.xlsx"));
    const QString broken = FFolder.filePath(QStringLiteral("broken.xls"));
    // Both files get the same few bytes. In "broken.xls" they are no workbook, which makes the
    // engine fail; in the target they show later whether it was touched.
    for (const QString &path : {target, broken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    FPort.AnswerFileDialog({target});
    FormMinder(form->Name())->PrintFormReport(broken, 2, nullptr);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The target may be replaced only once a complete workbook exists, otherwise a failed print
    // would cost the person the earlier file.
    EXPECT_EQ(kept.readAll(), "kept");
    // The failure is reported in one box, and nothing is opened.
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpen).isEmpty());
}

TEST_F(TableReports, ATargetThatCannotBeReplacedIsNamedAndKept)
{
    TForm *form = OpenRecord(Clients, 1);
    // A folder under the chosen name stands for a file held by another program.
    const QString target = FFolder.filePath(QStringLiteral("card.xlsx"));
    ASSERT_TRUE(QDir().mkpath(target));
    FPort.AnswerFileDialog({target});
    FormMinder(form->Name())
        ->PrintFormReport(FFixtures.filePath(QStringLiteral("report/ClientCard.xls")), 2, nullptr);
    ASSERT_EQ(Messages().size(), 1);
    // The message has to carry the full path, so that the person knows which file to close before
    // trying again.
    EXPECT_TRUE(Messages()[0].contains(target)) << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("открыт в другом приложении")));
    // The folder is still there: a failed replacement must not have removed what stood under the
    // name.
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpen).isEmpty());
}

// ---- a list window ----

class ListReports : public TableReports {
protected:
    ListReports() { Setup.FramesPanel = true; }
    void SetUp() override
    {
        // The base SetUp comes first: it logs the user on and installs the printing that the
        // window's button needs.
        TableReports::SetUp();
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory(ShellList(QStringLiteral("CLIENTS")));
        Window = FormNamed(QStringLiteral("frmCLIENTS"));
        ASSERT_NE(Window, nullptr);
        View = Window->FindComponent<TcxGrid>(QStringLiteral("grdMain"))->ActiveView();
        Rows = View->DataController().DataSet();
        // Filling the list has already asked the server for data; clearing here leaves the
        // requests made by printing.
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    // Rows are chosen by key and not by position, so the tests do not depend on the order of the
    // list.
    void Select(const QList<double> &keys) { SelectRowsByKey(*View, *Rows, QStringLiteral("client_id"), keys); }

    TForm *Window = nullptr;
    TcxGridDBTableView *View = nullptr;
    TdxMemData *Rows = nullptr;
};

TEST_F(ListReports, ThreeSelectedRowsPrintTheLayoutThreeTimes)
{
    // Selected out of order on purpose: the requests below must come as 1, 2, 3, so the order of
    // the list decides and not the order of selection.
    Select({3, 1, 2});
    Press(Window);
    // Only the layout without conditions holds for all three.
    EXPECT_TRUE(FPort.Calls(TUiCallKind::PopupMenu).isEmpty());
    // One preview per record, not one preview with three records in it.
    EXPECT_EQ(PreviewTitles(), QStringList(3, QStringLiteral("Карточка клиента")))
        << Messages().join('\n').toStdString();
    // Each record's own values, fetched by its key, in the order the list shows them.
    QStringList searched;
    // Requests without the client key among their parameters are passed over, so other lookups do
    // not disturb the comparison. The case of the parameter's name is ignored.
    for (const QJsonObject &entry : Requests("GetTableData"))
        for (const QJsonValue &parameter : entry["params"].toArray())
            if (parameter["name"].toString().compare("client_id_Search_Value", Qt::CaseInsensitive) == 0)
                searched << parameter["value"].toString();
    EXPECT_EQ(searched, (QStringList{"1", "2", "3"}));
}

// Design mode of a list window: one editor per selected record, each over
// that record's data and closed before the next one opens.
TEST_F(ListReports, DesigningFromAListOpensOneModalEditorPerRecordInTurn)
{
    // The layout is written by the test, with one line of text holding the client's name, so that
    // each preview tells which record it was made for.
    const QString layout = FFolder.filePath(QStringLiteral("card.fr3"));
    {
        QFile file(layout);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><TfrxReportPage Name=\"P\" "
                   "PaperWidth=\"210\" PaperHeight=\"148\"><TfrxMasterData Name=\"M\" Top=\"10\" Height=\"20\" "
                   "DataSet=\"dsCurrentForm\"><TfrxMemoView Name=\"V\" Width=\"400\" Height=\"18\" "
                   "Text=\"Клиент [dsCurrentForm.&#34;NAME&#34;]\"/></TfrxMasterData></TfrxReportPage>"
                   "</TfrxReport>");
    }
    Select({3, 1, 2});
    QList<TEditorSeen> seen;
    // Raised on entry and lowered on exit. If a second editor opened while the first was still up,
    // it would note 1 instead of 0.
    int depth = 0;
    InstallLayoutDesigner();
    const TLayoutEditorRunner previous = SetLayoutEditorRunner([&](TfrmPlainTextEditor &editor) {
        ++depth;
        TEditorSeen one{editor.FileName, {}, {}, {}, depth - 1};
        // Each round starts with no earlier previews, so the text noted is that of this editor's
        // own record.
        FPort.ClearCalls();
        editor.btnPreview->Click();
        one.Preview = PreviewText();
        seen << one;
        --depth;
    });
    // The layout is asked for once and used for the three records; every editor must therefore
    // show the same file name.
    FPort.AnswerFileDialog({layout});
    auto *item = Window->FindComponent<TMenuItem>(QStringLiteral("miPrintFromFile"));
    ASSERT_NE(item, nullptr);
    item->Click();
    SetLayoutEditorRunner(previous);
    SetReportDesigner({});

    ASSERT_EQ(seen.size(), 3) << Messages().join('\n').toStdString();
    QStringList names;
    for (const TEditorSeen &one : seen) {
        EXPECT_EQ(one.File, layout);
        EXPECT_EQ(one.OtherEditorsShown, 0);
        const qsizetype at = one.Preview.indexOf(QStringLiteral("Клиент "));
        // "Клиент " is 7 characters long, so the name starts 7 after it and runs to the end of the
        // line. A preview without the word gives an empty name, which fails below.
        names << (at < 0 ? QString() : one.Preview.mid(at + 7).section(u'\n', 0, 0).trimmed());
    }
    // The records in the order the list shows them, one each.
    EXPECT_EQ(names.size(), 3);
    // Three different names mean three different records; an editor fed the same record twice
    // would leave fewer in the set.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3) << names.join('|').toStdString();
    for (const QString &name : names)
        EXPECT_FALSE(name.isEmpty());
}

TEST_F(ListReports, TwoSelectedRowsOfOneRegionMayRunTheTemplate)
{
    Select({2});
    FPort.AnswerPopupMenu(QStringLiteral("mi3"));
    Press(Window);
    ASSERT_EQ(FRuns.size(), 1u);
    EXPECT_EQ(FRuns[0].Keys, QStringList{"2"});
    EXPECT_EQ(FRuns[0].TableId, Clients);
}

// A world whose description knows no print layouts: the print button says
// so once, in Russian, and asks the server nothing (no table 0), from a
// record form and from a list window alike.
TEST_F(ListReports, AWorldWithoutPrintLayoutsSaysSoOnceAndAsksNothing)
{
    // Opened while the description is still complete, so that what follows concerns printing
    // alone.
    TForm *record = OpenRecord(Clients, 3);
    ASSERT_NE(record, nullptr);
    TdxMemData &tables = *Module.mddirTABLES;
    // Takes both layout tables out of the description; a table that is not there is simply passed
    // over.
    for (const char *name : {"TABLES_REPORTS", "TABLES_REPORTS_CONDITIONS"})
        if (tables.Locate(QStringLiteral("Table_Name"), QLatin1String(name)))
            tables.Delete();
    auto *triggers = Module.FindComponent<TdxMemData>(QStringLiteral("mddirSYSTEM_TRIGGERS"));
    ASSERT_NE(triggers, nullptr);
    // Loads the description again from the shortened tables, so that looking up a table by name no
    // longer finds the removed ones. The next assertion checks this: an unknown name gives 0.
    LoadDBDescription(tables, *Module.mddirTABLES_FIELDS, *Module.mddirTABLES_REFERENCES, *triggers,
                      *Module.mddirDIRECTORIES);
    ASSERT_EQ(GetTableIDByName(QStringLiteral("Tables_Reports")), 0);
    Select({1});
    // The same checks for both kinds of window, with journal and calls cleared before each so that
    // the first cannot hide a fault of the second.
    const struct {
        const char *Name;
        TComponent *Form;
    } cases[] = {{"record form", record}, {"list window", Window}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FServer.ClearJournal();
        FPort.ClearCalls();
        Press(c.Form);
        EXPECT_EQ(Messages(), QStringList{"Нет отчетов для данной таблицы."});
        for (const TUiCall &box : Boxes()) {
            // A box showing a bare number would tell the person nothing, so no caption may read as
            // one.
            bool number = false;
            box.Caption.toDouble(&number);
            EXPECT_FALSE(number) << box.Caption.toStdString();
        }
        // No request of any kind, which includes one sent for table 0, the result of the failed
        // lookup.
        EXPECT_TRUE(FServer.Journal().isEmpty()) << FServer.Journal().size();
        EXPECT_TRUE(FPort.Calls(TUiCallKind::Preview).isEmpty());
    }
}

TEST_F(ListReports, AnEmptyListHasNoRecordsToPrint)
{
    // Empties the rows in the window, not on the server, so the refusal has to come from the list
    // itself and without fetching any record.
    Rows->EmptyTable();
    Press(Window);
    EXPECT_EQ(Messages(), QStringList{"Не выбраны записи."});
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

} // namespace
} // namespace vorn::test
