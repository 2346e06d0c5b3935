// The templates list against the test server: the rights gate by Execute and
// by a menu's plain opening, the filter, a reload under a filter, runs and
// their archive mode, deletes that the server refuses or takes, and the
// ".bin" export that imports back into an equal template.
#include "frmTemplatesList.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DataFolder.h"
#include "FormsBar.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "StdControls.h"
#include "TemplateDesignerHook.h"
#include "TemplateTest.h"
#include "TestOutput.h"
#include "UiPort.h"
#include "WindowGeometry.h"
#include "dmMain.h"
#include "frmGetReportParameters.h"
#include "frmReportDesigner.h"
#include "frmReportSettings.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace vorn::test {
namespace {

// The table ID that GrantDesign writes into the rights row and that TemplateSearches looks for in
// GetTableData requests. It is a double because both places hold IDs as floating-point numbers.
constexpr double TemplatesTableId = 110;

// The archive mode a run takes from the setting's row (null: no row).
struct TArchiveCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char *Name;
    // A null value and an empty string are different cases: null leaves the row out, while an
    // empty string adds a row with an empty value.
    QVariant Value;
    // 1 for "save", 2 for "ask", and 0 for another word, an empty value or a missing row.
    int Mode;
};

class ArchiveModes : public ::testing::TestWithParam<TArchiveCase> {};

// No test server stands behind this test, so the mode has to come from the dataset built here
// under the module. The setting's name is stored in lower case and its value in mixed case, which
// covers both comparisons.
TEST_P(ArchiveModes, FollowTheSettingWithoutRegardToCase)
{
    const TArchiveCase c = GetParam();
    TdmMain module;
    auto *settings = new TdxMemData(&module);
    settings->SetName(QStringLiteral("mddirSYSTEM_SETTINGS"));
    settings->CreateField(QStringLiteral("SYSTEM_SETTING"), ftWideString, 100);
    settings->CreateField(QStringLiteral("SYSTEM_SETTING_VALUE"), ftWideString, 200);
    settings->Open();
    // A decoy: it holds "SAVE" under another setting's name. A lookup that took the first row, or
    // matched on the value alone, would return 1 in the "NoRow" case instead of 0.
    settings->AppendRecord({QStringLiteral("DEFAULT_CURRENCY"), QStringLiteral("SAVE")});
    if (!c.Value.isNull())
        settings->AppendRecord({QStringLiteral("save_report_to_archive"), c.Value});
    EXPECT_EQ(TfrmTemplatesList::ReportArchiveMode(), c.Mode);
}

// "NEVER" stands for a word that is neither "save" nor "ask"; like the empty value and the missing
// row it falls back to 0.
INSTANTIATE_TEST_SUITE_P(Table, ArchiveModes,
                         ::testing::Values(TArchiveCase{"save", QStringLiteral("save"), 1},
                                           TArchiveCase{"Save", QStringLiteral("Save"), 1},
                                           TArchiveCase{"ask", QStringLiteral("ask"), 2},
                                           TArchiveCase{"AnotherWord", QStringLiteral("NEVER"), 0},
                                           TArchiveCase{"Empty", QStringLiteral(""), 0},
                                           TArchiveCase{"NoRow", QVariant(), 0}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Each forbidden character turns into one underscore, so the length stays the same: "A/B:C" gives
// "A_B_C" before the extension is added. Cyrillic letters and spaces pass unchanged, and an empty
// name leaves just the extension.
TEST(TemplatesListNames, ExportNamesLoseWhatAFileNameCannotHold)
{
    const struct {
        const char *Name;
        const char *Extension;
        const char *File;
    } cases[] = {{"A/B:C", ".bin", "A_B_C.bin"},
                 {"a\\b*c?d\"e<f>g|h", ".xml", "a_b_c_d_e_f_g_h.xml"},
                 {"Отчет по убыткам", ".bin", "Отчет по убыткам.bin"},
                 {"", ".bin", ".bin"}};
    for (const auto &c : cases)
        EXPECT_EQ(TfrmTemplatesList::ExportFileName(QString::fromUtf8(c.Name), QLatin1String(c.Extension)),
                  QString::fromUtf8(c.File));
}

// Gives each test a main window with a work panel, a forms bar and an empty rights table, so a
// list opens without the design right until GrantDesign is called. Designer requests are collected
// in Designed instead of opening a designer, unless a test replaces the hook.
class TemplatesListTest : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        // The order of these fields matters: GrantDesign appends its values by position.
        Module.mdUserRolesActions->CreateField(QStringLiteral("Role_Action_ID"), ftFloat);
        Module.mdUserRolesActions->CreateField(QStringLiteral("Table_ID"), ftFloat);
        Module.mdUserRolesActions->CreateField(QStringLiteral("Action_Type_ID"), ftFloat);
        Module.mdUserRolesActions->Open();
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        Work->SetBounds(0, 60, 1000, 640);
        Bar = MakeFormsBar(Main);
        // The global is a plain pointer; Bar keeps the ownership, so TearDown has to clear the
        // global before it destroys the bar.
        WindowsPanelManager = Bar.get();
        // The lambda captures the fixture, so the hook must not outlive it; TearDown removes it
        // first.
        SetTemplateDesignerHook([this](const TTemplateDesignerRequest &request) { Designed << request; });
        Main.Show();
    }
    void TearDown() override
    {
        SetTemplateDesignerHook({});
        // The forms are gathered as QPointers before the first delete. If deleting one form takes
        // another with it, that pointer turns null and deleting it does nothing. The forms go
        // while the bar and its global still exist.
        const QList<QPointer<QWidget>> forms = [this] {
            QList<QPointer<QWidget>> all;
            for (QWidget *form : Work->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                all << form;
            return all;
        }();
        for (const QPointer<QWidget> &form : forms)
            delete form.data();
        WindowsPanelManager = nullptr;
        Bar.reset();
        TTemplateTest::TearDown();
    }

    // Appends Role_Action_ID 1, Table_ID 110 and Action_Type_ID 3. Tests call it before Open, so
    // that the list already finds the right when it sets up its tools.
    void GrantDesign() { Module.mdUserRolesActions->AppendRecord({1.0, TemplatesTableId, 3.0}); }

    // Made and opened by the class name, by Execute (execute type 1) or, as
    // some menu items do, only placed and shown.
    TfrmTemplatesList *Open(bool execute = true)
    {
        // The form is not owned by the caller: it becomes a child of Work, and TearDown deletes
        // whatever is still there.
        auto *form = new TfrmTemplatesList();
        form->SetParent(Work);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 1000, 640);
        // Without Execute the form gets nothing but Show, and it still has to apply the rights and
        // load its rows. The first test below runs both ways and expects one search in each.
        if (execute)
            form->Execute();
        form->Show();
        return form;
    }
    // Walks the dataset's rows, not the server's, so under a filter it returns just the rows that
    // pass; the filter test depends on this.
    static QStringList Names(TfrmTemplatesList &list)
    {
        QStringList names;
        TdxMemData &rows = *list.mdTemplates;
        for (int row = 0; row < rows.RecordCount(); ++row)
            names << rows.RowText(row, rows.FieldByName(u"Template_Name"));
        return names;
    }
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the row
    // that was focused before. ASSERT macros also need the function to return void.
    static void Focus(TfrmTemplatesList &list, double id)
    {
        ASSERT_TRUE(list.mdTemplates->Locate(QStringLiteral("QB_Template_ID"), id));
    }
    static double Focused(TfrmTemplatesList &list)
    {
        return list.mdTemplates->FieldByName(u"QB_Template_ID").AsFloat();
    }
    // GetTableData serves other tables too, so the requests are told apart by the table ID inside
    // each packet. Counting starts at the last ClearJournal.
    int TemplateSearches() const
    {
        int searches = 0;
        for (const QJsonObject &entry : Requests("GetTableData"))
            if (TSentPacket packet(entry); packet->GetDouble("Search_In_Table_Id") == TemplatesTableId)
                ++searches;
        return searches;
    }
    // Looks at direct children of Work, which is where a run places its parameter form; an empty
    // list means that no run is open.
    QList<TfrmGetReportParameters *> ParameterForms() const
    {
        return Work->findChildren<TfrmGetReportParameters *>(Qt::FindDirectChildrenOnly);
    }
    // Calls the grid's key handler directly with code 13, Enter, so the test needs neither
    // keyboard focus nor an event loop.
    static void PressEnter(TfrmTemplatesList &list)
    {
        std::uint16_t key = 13;
        list.grdTemplatesView->OnKeyDown(list.grdTemplatesView, key, {});
    }

    TdmMain Module;
    TForm Main;
    // Created in SetUp with Main as its owner; the lists, parameter forms and designers are placed
    // in it.
    TPanel *Work = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;
    // Requests in the order they were made; it is filled by the hook from SetUp.
    QList<TTemplateDesignerRequest> Designed;
};

TEST_F(TemplatesListTest, WithoutTheDesignRightOnlyRunFilterRefreshAndCloseShow)
{
    for (const bool execute : {true, false}) {
        SCOPED_TRACE(execute ? "Execute" : "placed by a menu item");
        // Each pass must count its own requests, or the second one would find two searches instead
        // of one.
        FServer.ClearJournal();
        TfrmTemplatesList *list = Open(execute);
        EXPECT_FALSE(list->pnlTools->isVisibleTo(list));
        // isVisibleTo asks whether the control would show if the list did, so the answer does not
        // depend on the windows around it. The cast is needed because the controls are held as
        // TControl pointers.
        for (TControl *shown : std::initializer_list<TControl *>{list->btnReport, list->edtFilterText,
                                                                 list->btnRefresh, list->btnClose})
            EXPECT_TRUE(dynamic_cast<QWidget *>(shown)->isVisibleTo(list)) << shown->Name().toStdString();
        EXPECT_EQ(TemplateSearches(), 1);
        EXPECT_EQ(list->mdTemplates->RecordCount(), 7);
        // Enter runs the template instead of designing it.
        Focus(*list, 9);
        PressEnter(*list);
        EXPECT_TRUE(Designed.isEmpty());
        ASSERT_EQ(ParameterForms().size(), 1);
        EXPECT_EQ(ParameterForms()[0]->ReportTemplateID, 9);
        // Both forms go before the next pass. A list left open would be brought forward instead of
        // the new one, and an old parameter form would spoil the count of one.
        delete ParameterForms()[0];
        delete list;
    }
}

// The same key that runs a template without the right opens the designer with it. Enter passes on
// the focused row's template 6 and its category 5, while btnAdd asks for a new template.
TEST_F(TemplatesListTest, WithTheRightEnterAndNewOpenTheDesigner)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    EXPECT_TRUE(list->pnlTools->isVisibleTo(list));
    Focus(*list, 6);
    PressEnter(*list);
    list->btnAdd->Click();
    ASSERT_EQ(Designed.size(), 2);
    EXPECT_FALSE(Designed[0].NewTemplate);
    EXPECT_EQ(Designed[0].TemplateId, 6);
    EXPECT_EQ(Designed[0].CategoryId, 5);
    EXPECT_TRUE(Designed[1].NewTemplate);
    // Both requests must name a temporary file directly in the private folder, the one that
    // DeleteTempFiles cleans.
    for (const TTemplateDesignerRequest &request : Designed)
        EXPECT_EQ(QFileInfo(request.TempFileName).absolutePath(), QDir(PrivateTempFolder()).absolutePath());
    EXPECT_TRUE(ParameterForms().isEmpty());
}

TEST_F(TemplatesListTest, ASecondListBringsTheFirstForward)
{
    TfrmTemplatesList *first = Open();
    // Held by QPointer because this form is expected to delete itself. Open still calls Show after
    // Execute, so the deletion has to be a deferred one.
    QPointer<TfrmTemplatesList> second = Open();
    // No event loop runs inside the test, so the deferred deletes are delivered by hand; without
    // this line the second list would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Bar->GetCount(), 1);
    EXPECT_TRUE(Bar->FindAndActivateForm("TfrmTemplatesList", "", 0, false));
    EXPECT_EQ(first->Caption(), "Отчеты");
}

// The matches are parts of names in any case: "отч" finds "ОТЧЕТНОСТЬ ФИЛИАЛОВ", and "ДОГОВОР"
// finds "Портфель договоров" in the middle of the name. A text without a match leaves no rows.
TEST_F(TemplatesListTest, TheFilterFoldsCyrillicCaseAndAReloadKeepsTheFocus)
{
    TfrmTemplatesList *list = Open();
    const struct {
        const char *Text;
        QStringList Names;
    } cases[] = {
        {"отч", {"Отчет по убыткам", "ОТЧЕТНОСТЬ ФИЛИАЛОВ"}},
        {"ДОГОВОР", {"Договоры по филиалам", "Портфель договоров"}},
        {"нет такого", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // Setting the text is enough to filter; no button is pressed.
        list->edtFilterText->SetText(QString::fromUtf8(c.Text));
        QStringList names = Names(*list);
        // Both lists are sorted because the order of the rows is not what this test checks.
        names.sort();
        QStringList expected = c.Names;
        expected.sort();
        EXPECT_EQ(names, expected);
    }
    list->edtFilterText->SetText(QStringLiteral("отч"));
    // Template 12 is one of the two rows that pass "отч", so it can stay focused once the reload
    // has applied the filter again.
    Focus(*list, 12);
    FServer.ClearJournal();
    list->btnRefresh->Click();
    // Exactly one search: putting the filter and the focus back must not load the table again.
    EXPECT_EQ(TemplateSearches(), 1);
    EXPECT_TRUE(list->mdTemplates->Filtered());
    EXPECT_EQ(Names(*list).size(), 2);
    EXPECT_EQ(Focused(*list), 12);
    // Clearing the text brings back all 7 rows, and the footer has to count the same 7.
    list->edtFilterText->SetText(QString());
    EXPECT_EQ(list->mdTemplates->RecordCount(), 7);
    EXPECT_EQ(list->grdTemplatesView->FooterText(list->grdTemplatesViewTemplate_Name), "кол-во :7");
}

TEST_F(TemplatesListTest, ARunWhoseParameterFormIsOpenBringsItForward)
{
    TfrmTemplatesList *list = Open();
    Focus(*list, 9);
    list->btnReport->Click();
    ASSERT_EQ(ParameterForms().size(), 1);
    // Taken after the first run has opened its form. The second click may bring that form forward
    // but must not ask the server for any table again.
    const int loads = Requests("GetTableData").size();
    list->btnReport->Click();
    EXPECT_EQ(ParameterForms().size(), 1);
    EXPECT_EQ(Requests("GetTableData").size(), loads);
    EXPECT_EQ(list->btnReport->Tag(), 0);
}

// The fixture's module has no mddirSYSTEM_SETTINGS dataset, unlike the module in ArchiveModes, so
// the mode has to come from the server. One request is allowed for it, and the server's row gives
// mode 1.
TEST_F(TemplatesListTest, TheSettingIsFetchedWhenTheModuleHasNoBook)
{
    FServer.ClearJournal();
    EXPECT_EQ(TfrmTemplatesList::ReportArchiveMode(), 1);
    ASSERT_EQ(Requests("GetTableData").size(), 1);
    TSentPacket packet(Requests("GetTableData")[0]);
    EXPECT_EQ(GetTableNameByID(packet->GetDouble("Search_In_Table_ID")), "SYSTEM_SETTINGS");
}

TEST_F(TemplatesListTest, ATemplateLeavesTheListOnlyWhenTheServerDeletedIt)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    // The order of the cases matters: the first two need template 4 to be still there, so the case
    // that deletes it comes last.
    const struct {
        const char *Name;
        double Id;
        // The answers to the message boxes in the order they appear. A first No must end the
        // matter, so that case queues a single answer.
        QList<int> Answers;
        int Deletes; // DelTemplate requests
        bool Kept;
    } cases[] = {
        {"NoToTheFirst", 4, {IDNO}, 0, true},
        {"NoToTheSecond", 4, {IDYES, IDNO}, 0, true},
        {"Refused", 3, {IDYES, IDYES}, 1, true},
        {"Deleted", 4, {IDYES, IDYES}, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FServer.ClearJournal();
        FPort.ClearCalls();
        Focus(*list, c.Id);
        // Answers are queued before the click, because the boxes are asked and answered while
        // Click is still running.
        for (int answer : c.Answers)
            FPort.AnswerMessageBox(answer);
        list->cxButton2->Click();
        // Every queued answer must have been used, which shows that the second question really
        // came after a first Yes.
        EXPECT_FALSE(FPort.HasPendingAnswers());
        // A lower bound, since a box beyond the questions, such as one about a refusal, is not
        // ruled out here.
        ASSERT_GE(Boxes().size(), c.Answers.size());
        EXPECT_EQ(Boxes()[0].Text, "Вы действительно хотите удалить шаблон ?");
        EXPECT_EQ(Boxes()[0].Caption, "Удаление шаблона");
        EXPECT_EQ(Boxes()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (c.Answers.size() > 1) {
            EXPECT_EQ(Boxes()[1].Text,
                      "В случае удаления шаблона, его восстановление будет невозможно.\nВы уверены ?");
            EXPECT_EQ(Boxes()[1].Caption, "Подтверждение удаления шаблона");
        }
        EXPECT_EQ(Requests("DelTemplate").size(), c.Deletes);
        // Locate returns whether the row was found, so it serves as the test for presence. For the
        // refused template 3 the row must still be there although a DelTemplate request was sent.
        EXPECT_EQ(list->mdTemplates->Locate(QStringLiteral("QB_Template_ID"), c.Id), c.Kept);
        // The server's list agrees with the window's.
        list->btnRefresh->Click();
        EXPECT_EQ(list->mdTemplates->Locate(QStringLiteral("QB_Template_ID"), c.Id), c.Kept);
    }
}

// Follows template 3 out to a file and back. The first half reads the file itself, and the second
// half reads what the import sends, so a mistake made in the same way on both sides would still
// show.
TEST_F(TemplatesListTest, ABinExportImportsBackIntoAnEqualTemplate)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    QTemporaryDir files;
    const QString file = files.filePath("export.bin");
    Focus(*list, 3);
    // The file dialog's answer also has to be queued before the click that opens it.
    FPort.AnswerFileDialog({file});
    list->mnuExportBin->Click();
    const auto dialogs = FPort.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Dialog.FileName, "Договоры по филиалам.bin");
    EXPECT_EQ(dialogs[0].Dialog.DefaultSuffix, "bin");
    QByteArray text = ReadFile(file);
    // The file must be readable text that starts with a tag; TPacker then parses it by parameter
    // names.
    ASSERT_TRUE(text.startsWith("<")) << text.left(60).toStdString();
    {
        TPacker packet(&text);
        EXPECT_EQ(packet.GetBlob("Template_Blob"), "STORED-TEMPLATE-3");
        EXPECT_EQ(packet.GetString("TEMPLATE_NAME"), "Договоры по филиалам");
        EXPECT_FALSE(packet.HasParameter("REPORT_EXPORT"));
        // Null columns are left out.
        EXPECT_FALSE(packet.HasParameter("Template_revision"));
    }

    // From here on the journal holds just what the import sends.
    FServer.ClearJournal();
    FPort.AnswerFileDialog({file});
    list->mnuImportToNew->Click();
    const QList<QJsonObject> rows = Sent("SetTableRecords", "QB_TEMPLATES");
    ASSERT_EQ(rows.size(), 1);
    TSentPacket row(rows[0]);
    EXPECT_EQ(row->GetString("TEMPLATE_NAME"), "Договоры по филиалам");
    EXPECT_EQ(row->GetString("Template_Description"), "Договоры и риски по филиалам");
    // The template's body does not travel with its row: the row goes by SetTableRecords and the
    // body by a SetBlob of its own, into the field "TEMPLATE". In the file the same bytes are
    // named "Template_Blob".
    const QList<QJsonObject> blobs = Sent("SetBlob", "QB_TEMPLATES");
    ASSERT_EQ(blobs.size(), 1);
    TSentPacket blob(blobs[0]);
    EXPECT_EQ(blob->GetString("Blob_Field_Name"), "TEMPLATE");
    EXPECT_EQ(blob->GetBlob("BLOB"), "STORED-TEMPLATE-3");
}

// The click itself must return normally, as an exception escaping from it would fail the test. The
// design right is not granted, so the export is reached without it.
TEST_F(TemplatesListTest, AFailedBlobDownloadWritesNoFile)
{
    TfrmTemplatesList *list = Open();
    QTemporaryDir files;
    const QString file = files.filePath("export.bin");
    Focus(*list, 3);
    // Makes the server answer GetBlob with this exception, so the export fails after the template
    // has been chosen.
    Fault("DynoformsIce", "GetBlob", "DatabaseException", 20001);
    FPort.AnswerFileDialog({file});
    list->mnuExportBin->Click();
    EXPECT_FALSE(QFile::exists(file));
    // The whole folder is checked, so a temporary or half-written file under another name would be
    // noticed too.
    EXPECT_TRUE(QDir(files.path()).entryList(QDir::Files).isEmpty());
}

// An export the file system refuses is told in Russian, naming the file.
TEST_F(TemplatesListTest, AnExportThatCannotBeWrittenSaysSoInRussian)
{
    TfrmTemplatesList *list = Open();
    QTemporaryDir files;
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString file = files.filePath("missing/export.bin");
    Focus(*list, 3);
    FPort.AnswerFileDialog({file});
    // The message arrives as an exception out of Click. If nothing is thrown, this stays empty and
    // the check on its beginning fails.
    QString told;
    try {
        list->mnuExportBin->Click();
    } catch (const std::exception &error) {
        told = QString::fromUtf8(error.what());
    }
    // Just the beginning is compared, which leaves room for a reason after the file name.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Не удается записать файл \"") + file + u'"')) << told.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// The XML export names the file after the template and writes the model's
// document of it.
TEST_F(TemplatesListTest, AnXmlExportWritesTheTemplatesDocument)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    QTemporaryDir files;
    const QString file = files.filePath("export.xml");
    Focus(*list, 3);
    FPort.AnswerFileDialog({file});
    list->mnuExportXml->Click();
    const auto dialogs = FPort.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Dialog.FileName, "Договоры по филиалам.xml");
    EXPECT_TRUE(dialogs[0].Dialog.Filter.contains("*.xml"));
    const QByteArray text = ReadFile(file);
    QXmlStreamReader reader(text);
    // Reads the whole document, since an error shows only when the reader reaches it. A parse
    // error also makes atEnd true, so the loop ends on a broken file as well.
    while (!reader.atEnd())
        reader.readNext();
    ASSERT_FALSE(reader.hasError()) << text.left(80).toStdString();
    EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("Договоры по филиалам")));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    // An empty list exports nothing and asks for no file.
    FPort.ClearCalls();
    list->mdTemplates->EmptyTable();
    list->mnuExportXml->Click();
    EXPECT_TRUE(FPort.Calls(TUiCallKind::FileDialog).isEmpty());
}

// A template exported as XML is imported back as a new one from a list
// focused on another category: the import's dialog lists the XML file with
// the binary ones at once, and the template keeps the category the file
// holds.
TEST_F(TemplatesListTest, AnXmlExportImportsBackWithItsCategory)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    QTemporaryDir files;
    const QString file = files.filePath("export.xml");
    // Template 6 belongs to category 5, the number expected again after the import.
    Focus(*list, 6);
    FPort.AnswerFileDialog({file});
    list->mnuExportXml->Click();
    ASSERT_TRUE(QFile::exists(file));

    Focus(*list, 3);
    FPort.ClearCalls();
    FServer.ClearJournal();
    FPort.AnswerFileDialog({file});
    list->mnuImportToNew->Click();
    const QList<TUiCall> dialogs = FPort.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1);
    // Qt separates filters with ";;" and shows the first one at the start, so that one has to
    // cover both kinds of file.
    const QString shownFirst = dialogs[0].Dialog.Filter.section(QStringLiteral(";;"), 0, 0);
    EXPECT_TRUE(shownFirst.contains(QStringLiteral("*.xml")) && shownFirst.contains(QStringLiteral("*.bin")))
        << dialogs[0].Dialog.Filter.toStdString();
    // The texts of the binary and the XML filters stay as they were.
    EXPECT_TRUE(dialogs[0].Dialog.Filter.endsWith(QStringLiteral("Бинарные файлы (*.bin);;XML файлы (*.xml)")));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    const QList<QJsonObject> rows = Sent("SetTableRecords", "QB_TEMPLATES");
    // An assertion, because last() must not be called on an empty list.
    ASSERT_FALSE(rows.isEmpty());
    TSentPacket last(rows.last());
    EXPECT_EQ(last->GetDouble("TEMPLATE_CATEGORY_ID"), 5) << "the file's category, not the focused row's";
    EXPECT_EQ(last->GetString("TEMPLATE_NAME"), "Обратный порядок");
}

// Importing over the focused template asks first; only Yes goes on to the
// file and replaces that template's rows.
TEST_F(TemplatesListTest, ImportingOverAnExistingTemplateAsksFirst)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    QTemporaryDir files;
    const QString file = files.filePath("export.bin");
    // Template 3 is the source and template 4 the target, so a mix-up of the two would show in the
    // ID or the name.
    Focus(*list, 3);
    FPort.AnswerFileDialog({file});
    list->mnuExportBin->Click();
    ASSERT_TRUE(QFile::exists(file));
    const struct {
        const char *Name;
        int Answer;
        bool Imported;
    } cases[] = {{"No", IDNO, false}, {"Yes", IDYES, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Focus(*list, 4);
        FPort.ClearCalls();
        FServer.ClearJournal();
        FPort.AnswerMessageBox(c.Answer);
        // Queued for both answers. After No the dialog must not open at all, which the count of
        // file dialogs checks; an answer left over would name the same file in the next pass.
        FPort.AnswerFileDialog({file});
        list->mnuImportToExisting->Click();
        const QList<TUiCall> boxes = Boxes();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes[0].Text, "Вы собираетесь переписать данные поверх существующего шаблона. Продолжить?");
        EXPECT_EQ(boxes[0].Caption, "Внимание");
        EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(FPort.Calls(TUiCallKind::FileDialog).size(), c.Imported ? 1 : 0);
        const QList<QJsonObject> rows = Sent("SetTableRecords", "QB_TEMPLATES");
        ASSERT_EQ(rows.size(), c.Imported ? 1 : 0);
        if (c.Imported) {
            TSentPacket row(rows[0]);
            // The row keeps the target's ID 4 but takes the name from the file, that of template
            // 3.
            EXPECT_EQ(row->GetDouble("QB_Template_ID"), 4);
            EXPECT_EQ(row->GetString("TEMPLATE_NAME"), "Договоры по филиалам");
        }
    }
}

// A template made with "Новый" in the designer beside the list and saved:
// the designer closes by its tab's cross, and the list brought forward
// again shows the template at once, without "Обновить".
TEST_F(TemplatesListTest, ATemplateJustSavedShowsOnceTheListComesForward)
{
    GrantDesign();
    AddCategories(Module, {{2, QStringLiteral("Договоры")}});
    // Removes the recording hook from SetUp, so that btnAdd opens a real designer in the work
    // panel.
    SetTemplateDesignerHook({});
    TfrmTemplatesList *list = Open();
    const QString name = QStringLiteral("Платежи за декабрь");
    ASSERT_FALSE(Names(*list).contains(name));
    list->btnAdd->Click();
    const QList<TfrmReportDesigner *> designers = Work->findChildren<TfrmReportDesigner *>();
    ASSERT_EQ(designers.size(), 1);
    TfrmReportDesigner &designer = *designers[0];
    // Takes the place of the modal settings dialog: it fills in the name and category 2, the one
    // added above, and answers OK. The name is captured by reference and has to live until the
    // save.
    designer.RunSettingsDialog = [&name](TfrmReportSettings &dialog) {
        dialog.edtTemplateName->SetText(name);
        dialog.dleTemplateCategory->SetEditValue(2);
        return int(mrOk);
    };
    TdxMemData &sqls = *designer.dmQB->TemplateSQLs();
    sqls.Append();
    sqls.FieldByName(u"SQL_Name").SetAsString(QStringLiteral("Q1"));
    sqls.FieldByName(u"SQL").SetAsString(QStringLiteral("select 1 from dual"));
    sqls.Post();
    designer.btnSave->Click();
    // Saving must clear the modified state; otherwise the first message box is printed as the
    // likely reason.
    ASSERT_FALSE(designer.Modified()) << (Boxes().isEmpty() ? "" : Boxes()[0].Text.toStdString());

    ASSERT_EQ(Bar->GetCount(), 2);
    Bar->CloseButtonClick(Bar->ActiveEntry());
    // The designer's entry does not have to be gone when CloseButtonClick returns, so the test
    // runs the event loop until the list's entry is the last one left.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bar->GetCount() == 1; }));
    EXPECT_EQ(Bar->ActiveEntry()->Form, list);
    EXPECT_TRUE(Names(*list).contains(name)) << Names(*list).join(", ").toStdString();
}

// A designer that cannot be opened is told with its reason.
TEST_F(TemplatesListTest, ADesignerThatFailsToOpenIsTold)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    // Replaces the recording hook with one that throws. The exception must not leave Click, and
    // its text has to appear after "Ошибка: " in a single box.
    SetTemplateDesignerHook([](const TTemplateDesignerRequest &) {
        throw std::runtime_error("нет места для временного файла");
    });
    list->btnAdd->Click();
    const QList<TUiCall> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, "Ошибка: нет места для временного файла");
    EXPECT_EQ(boxes[0].Caption, "Ошибка");
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONERROR);
}

// Each of the three files tests one condition: the first has the fitting name in a wrong folder,
// the second has both right, and the third lies in the private folder under another name. Only the
// second may go.
TEST_F(TemplatesListTest, TempFilesGoOnlyFromThePrivateFolder)
{
    QTemporaryDir shared;
    const QString outside = shared.filePath("~mxtmp1.tmp");
    const QString inside = QDir(PrivateTempFolder()).filePath("~mxtmp2.tmp");
    const QString other = QDir(PrivateTempFolder()).filePath("keep.tmp");
    for (const QString &path : {outside, inside, other}) {
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    TfrmTemplatesList::DeleteTempFiles();
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(other));
    // The private folder outlives this test, so its last file is removed by hand; the file outside
    // goes with the QTemporaryDir.
    QFile::remove(other);
}

TEST_F(TemplatesListTest, PictureOfTheListWithTheDesignRight)
{
    GrantDesign();
    TfrmTemplatesList *list = Open();
    Focus(*list, 3);
    // Lets pending layout and paint events run, so that the picture and the geometry check see the
    // finished window.
    QApplication::processEvents();
    const QString file = QDir(TestOutputFolder()).filePath("frmTemplatesList.png");
    EXPECT_TRUE(list->grab().save(file)) << file.toStdString();
    // Collects each finding as a line of text, so a failure prints them all at once.
    QStringList faults;
    CheckWindowGeometry(list, list->Name(), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
} // namespace vorn::test
