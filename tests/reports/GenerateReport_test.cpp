// The report entry and the parameter form over Ice against the test server:
// the right check, the load, the form in the work panel and on the bar of
// open forms, caller-given values and the run they start.
#include "GenerateReport.h"

#include "CxEditors.h"
#include "DataFolder.h"
#include "FormsBar.h"
#include "IniFile.h"
#include "LookupComboBox.h"
#include "SystemTriggerCommands.h"
#include "TemplateTest.h"
#include "TestOutput.h"
#include "WindowGeometry.h"
#include "dmMain.h"
#include "frmGetReportParameters.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

namespace vorn::test {
namespace {

// Template 9 also gives its number to "Report9", the settings section that holds the person's last
// values for it.
constexpr double EveryType = 9;
// A template the person may not open; the right is checked before anything is loaded.
constexpr double NoRight = 8;

// Gives the report entry a main window with a work panel and a bar of open forms, and reads its
// effects from three places: the message boxes, the forms in the panel and the requests journalled
// by the server.
class GenerateReportTest : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        AddCachedRegions(Module);
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        // Fills the main window below the top 60 pixels: 60 + 640 = 700.
        Work->SetBounds(0, 60, 1000, 640);
        Bar = MakeFormsBar(Main);
        // The bar is reached through this global pointer, so it has to be set before a form is
        // opened.
        WindowsPanelManager = Bar.get();
        Main.Show();
    }
    void TearDown() override
    {
        // A test may have set a hook that holds the work panel, which is about to go.
        SetGenerateReportHook({});
        // Guarded pointers: should deleting one form take another with it, its pointer turns null
        // and the delete does nothing.
        QList<QPointer<TForm>> forms;
        for (TForm *form : Forms())
            forms << form;
        for (const QPointer<TForm> &form : forms)
            delete form.data();
        // The forms are deleted while the bar still exists; then the global pointer is cleared
        // before the bar, so that it never points to a destroyed one.
        WindowsPanelManager = nullptr;
        Bar.reset();
        TTemplateTest::TearDown();
    }

    // Looks only at the panel's direct children. A closed form still counts until its deferred
    // deletion has been carried out.
    QList<TfrmGetReportParameters *> Forms() const
    {
        return Work->findChildren<TfrmGetReportParameters *>(Qt::FindDirectChildrenOnly);
    }
    // Throws instead of using an ASSERT macro, which cannot be used in a function that returns a
    // value; GoogleTest reports the exception as a failure.
    TfrmGetReportParameters &OnlyForm() const
    {
        const auto forms = Forms();
        if (forms.size() != 1)
            throw std::runtime_error("not exactly one parameter form");
        return *forms.first();
    }
    // Calls the report entry with archive mode 0. Without values the form waits for the person;
    // with values the run starts at once.
    void Run(double templateId, const QString &values = {}, const QStringList *keys = nullptr,
             double tableId = 0)
    {
        GenerateReport(keys, 0, templateId, tableId, values, Work);
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TUiCall &call : Boxes())
            texts << call.Text;
        return texts;
    }
    static QStringList Files(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // The "Parameter" + i + "Beg" values a journalled request carried, as
    // "NAME=value" each.
    static QStringList CarriedValues(const QJsonObject &entry)
    {
        QStringList values;
        TSentPacket packet(entry);
        // Parameters are numbered from 0 without gaps, and the first missing number ends the loop.
        // One with no "Beg" value is passed over. For example, Parameter0 = COUNT with
        // Parameter0Beg = 5 gives "COUNT=5".
        for (int i = 0; packet->HasParameter(QStringLiteral("Parameter%1").arg(i)); ++i) {
            const QString key = QStringLiteral("Parameter%1").arg(i);
            if (packet->HasParameter(key + QStringLiteral("Beg")))
                values << packet->GetString(key) + u'=' + packet->GetString(key + QStringLiteral("Beg"));
        }
        return values;
    }
    // Picks the query requests for one SQL_ID: 91 is the list of branches, 92 that of contracts.
    QList<QJsonObject> QueriesOf(double sqlId) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : Requests("GetQueryResult"))
            if (TSentPacket packet(entry);
                packet->HasParameter("SQL_ID") && packet->GetDouble("SQL_ID") == sqlId)
                found << entry;
        return found;
    }

    // Declared before the main window, so the data the forms read outlives them.
    TdmMain Module;
    TForm Main;
    TPanel *Work = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;
};

TEST_F(GenerateReportTest, WithoutTheRightOnlyAWarningIsShown)
{
    // The folder is listed before and after, to show that a refused report leaves no file behind.
    const QStringList before = Files(PrivateTempFolder());
    Run(NoRight);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Нет прав на доступ к отчету.");
    EXPECT_EQ(Boxes()[0].Caption, "Внимание");
    EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(Forms().isEmpty());
    EXPECT_EQ(Bar->GetCount(), 0);
    EXPECT_EQ(Files(PrivateTempFolder()), before);
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

TEST_F(GenerateReportTest, AFailingLoadIsShownAndRegistersNothing)
{
    Fault("DynoformsIce", "GetTableData", "DatabaseException", 20001);
    Run(EveryType);
    ASSERT_FALSE(Boxes().isEmpty());
    // Other boxes may come before it; the last one is the report entry's own message, which names
    // the template.
    EXPECT_EQ(Boxes().last().Text, "Ошибка QubrixLib::GenerateReport\nШаблон отчета 9 не загружен.");
    EXPECT_EQ(Boxes().last().Caption, "Ошибка");
    EXPECT_EQ(Boxes().last().Flags, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(Forms().isEmpty());
    EXPECT_EQ(Bar->GetCount(), 0);
}

TEST_F(GenerateReportTest, TheBarFindsTheFormByItsKeyAndTemplate)
{
    Run(EveryType);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    TfrmGetReportParameters &form = OnlyForm();
    EXPECT_EQ(form.Name(), "frmGetReportParametersDynamic");
    EXPECT_EQ(form.Caption(), "Запрос параметров отчета");
    EXPECT_EQ(form.Parent(), Work);
    EXPECT_EQ(form.ReportTemplateID, EveryType);
    EXPECT_FALSE(form.UsesGivenValues);
    EXPECT_EQ(Bar->GetCount(), 1);
    EXPECT_TRUE(Bar->FindAndActivateForm("TfrmGetReportParameters", "", EveryType, false));
    // The form's class alone is not enough: with another template's number the same open form is
    // not found.
    EXPECT_FALSE(Bar->FindAndActivateForm("TfrmGetReportParameters", "", 7, false));
    // Nothing was asked yet, so nothing ran.
    EXPECT_TRUE(Requests("GenerateReport").isEmpty());
    // Every asked row has its panel; the sections without a kind show only
    // their caption.
    for (const char *name :
         {"this_sedt_Pimko_COUNT", "this_cedt_Pimko_PREMIUM", "this_dedt_Pimko_DAY", "this_tedt_Pimko_MOMENT",
          "this_dedt_end_Pimko_PERIOD", "this_tedt_end_Pimko_SPAN", "this_edt_Pimko_CITY",
          "this_chedt_Pimko_URGENT", "this_ledt_Pimko_REGION", "this_ledt_Pimko_BRANCH_ID",
          "this_bedt_Pimko_PICK", "this_pnl_Pimko_NOTE10"})
        EXPECT_NE(form.FindComponent(QLatin1String(name)), nullptr) << name;
    // The default comes from the parameter's own query, "select 5 from dual".
    EXPECT_EQ(form.FindComponent<TcxSpinEdit>("this_sedt_Pimko_COUNT")->Value(), 5);
    auto *city = form.FindComponent<TcxTextEdit>("this_edt_Pimko_CITY");
    EXPECT_EQ(city->Text(), "Алматы");
    // The default text keeps its small letters although the edit is set to upper case.
    EXPECT_EQ(city->Properties()->CharCase(), ecUpperCase);
    EXPECT_EQ(form.FindComponent<TLookupComboBoxEx>("this_ledt_Pimko_REGION")->Properties()->RecordCount(),
              2);
    ASSERT_EQ(form.PickEdits.size(), 1u);
    EXPECT_EQ(form.PickEdits[0].TableName, "CONTRACTS");
    ASSERT_NE(form.DependentLookups, nullptr);
    // Each entry ties a control to the query that fills it, here the contracts to query 92, which
    // takes the chosen branch as a parameter.
    EXPECT_EQ(*form.DependentLookups, QStringList{"this_ledt_Pimko_CONTRACT=92"});

    // Closed, it goes, and its entry with it.
    form.btnClose->Click();
    // Closing only schedules the deletion. No event loop runs in the test, so the deferred
    // deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Forms().isEmpty());
    EXPECT_EQ(Bar->GetCount(), 0);
}

// The form fills the work panel, and keeps filling it when the main window
// is resized or maximised.
TEST_F(GenerateReportTest, TheFormFillsTheWorkPanelAndFollowsItsSize)
{
    Run(EveryType);
    TfrmGetReportParameters &form = OnlyForm();
    QWidget *panel = form.parentWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form.geometry(), panel->rect());
    // One size larger and one smaller than the first, so that both growing and shrinking are
    // followed.
    for (const QRect bounds : {QRect(0, 60, 1400, 900), QRect(0, 60, 640, 400)}) {
        Work->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(form.geometry(), panel->rect()) << bounds.width();
        // Guards against the form and the panel agreeing on a wrong size. The 4 pixels leave room
        // for a frame: for a panel 640 wide the form has at least 636.
        EXPECT_GE(form.width(), bounds.width() - 4);
    }
}

// Del empties a book's or a query's choice, which then runs as 0; their
// drop-downs open at least 300 pixels wide.
TEST_F(GenerateReportTest, BookAndQueryChoicesClearWithDelAndRunAsZero)
{
    Run(EveryType);
    TfrmGetReportParameters &form = OnlyForm();
    const struct {
        const char *Name;
        double Key;
    } cases[] = {{"REGION", 1}, {"BRANCH_ID", 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto *lookup = form.FindComponent<TcxLookupComboBox>(QStringLiteral("this_ledt_Pimko_") + c.Name);
        ASSERT_NE(lookup, nullptr);
        // The drop-down has its real width only once it is open.
        lookup->showPopup();
        EXPECT_GE(lookup->view()->window()->width(), 300);
        lookup->hidePopup();
        // A choice is made first and checked to be there; otherwise the test would pass on a list
        // that was empty all along.
        lookup->SetEditValue(c.Key);
        ASSERT_FALSE(lookup->EditValue().isNull());
        ASSERT_FALSE(lookup->Text().trimmed().isEmpty());
        QTest::keyClick(lookup, Qt::Key_Delete);
        EXPECT_TRUE(lookup->EditValue().isNull());
        EXPECT_TRUE(lookup->Text().trimmed().isEmpty());
    }
    form.btnRunReport->Click();
    const auto runs = Requests("GenerateReport");
    ASSERT_EQ(runs.size(), 1) << BoxTexts().join(u'\n').toStdString();
    // An emptied choice is still sent, as 0, and not left out of the request.
    const QStringList carried = CarriedValues(runs[0]);
    EXPECT_TRUE(carried.contains("REGION=0")) << carried.join(u' ').toStdString();
    EXPECT_TRUE(carried.contains("BRANCH_ID=0")) << carried.join(u' ').toStdString();
    // The run stored its values in the shared settings; they are erased so that later tests do not
    // start from them.
    GetSettingsIniFile().EraseSection("Report9");
}

// A cached book lists its record preview fields, and that text is what is
// shown and remembered; a whole number shows in its Field_Format; a time
// shows hours and minutes.
TEST_F(GenerateReportTest, ABookShowsItsPreviewFieldsANumberItsFormatATimeItsMinutes)
{
    // The book added in SetUp has to go first, or there would be two components with this name.
    delete Module.FindComponent(QStringLiteral("mddirREGIONS"));
    auto *regions = new TdxMemData(&Module);
    regions->SetName(QStringLiteral("mddirREGIONS"));
    regions->CreateField(QStringLiteral("REGION_ID"), ftFloat);
    regions->CreateField(QStringLiteral("REGION"), ftWideString, 60);
    regions->CreateField(QStringLiteral("REGION_NAME"), ftWideString, 60);
    regions->Open();
    // The short and the full name differ, so the text shown tells which column it was taken from.
    regions->AppendRecord({1.0, QStringLiteral("Алм"), QStringLiteral("Алматинская область")});
    regions->AppendRecord({2.0, QStringLiteral("Акм"), QStringLiteral("Акмолинская область")});
    TdxMemData &preview = *Module.mdRECORD_PREVIEW_FIELDS;
    // The table may come without its columns; they are then created while it is closed.
    if (!preview.FindField(u"Table_ID")) {
        preview.Close();
        preview.CreateField(QStringLiteral("Table_ID"), ftFloat);
        preview.CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
        preview.CreateField(QStringLiteral("Prefix"), ftString, 10);
        preview.CreateField(QStringLiteral("SEE_BY_ORDER_NUMBER"), ftFloat);
    }
    if (!preview.Active())
        preview.Open();
    // Says that table 20, the regions, is shown by its field 202, which the checks below expect to
    // be REGION_NAME.
    preview.AppendRecord({20.0, 202.0, QString(), 1.0});
    // The count of contracts gets a format of three digits.
    const QString parameters = FFixtures.filePath(QStringLiteral("tables/QB_TEMPLATE_PARAMETERS.tsv"));
    QByteArray rows = ReadFile(parameters);
    const QByteArray count = "\tCOUNT\t\tselect 5 from dual";
    // A replace that finds nothing changes nothing and says nothing, so the text is asserted
    // first.
    ASSERT_TRUE(rows.contains(count));
    // Fills the empty column between the name and the query. It is done before Run, which loads
    // the parameters.
    rows.replace(count, "\tCOUNT\t000\tselect 5 from dual");
    WriteFile(parameters, rows);

    Run(EveryType);
    ASSERT_EQ(Forms().size(), 1) << BoxTexts().join(u'\n').toStdString();
    TfrmGetReportParameters &form = OnlyForm();
    auto *region = form.FindComponent<TcxLookupComboBox>(QStringLiteral("this_ledt_Pimko_REGION"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->Properties()->ListFieldNames(), QStringLiteral("REGION_NAME"));
    region->SetEditValue(2.0);
    EXPECT_EQ(region->Text().trimmed(), QStringLiteral("Акмолинская область"));
    EXPECT_EQ(form.FindComponent<TcxSpinEdit>("this_sedt_Pimko_COUNT")->Text(), QStringLiteral("005"));
    auto *moment = form.FindComponent<TcxTimeEdit>("this_tedt_Pimko_MOMENT");
    // Half a day is 12:00 and 1/48 of a day is 30 minutes, so 12:30 is shown.
    moment->SetTime(0.5 + 1.0 / 48);
    EXPECT_EQ(moment->Text(), QStringLiteral("12:30"));
    form.btnRunReport->Click();
    ASSERT_EQ(Requests("GenerateReport").size(), 1) << BoxTexts().join(u'\n').toStdString();
    // The format is for display only: the edit shows 005 and the request carries 5.
    EXPECT_TRUE(CarriedValues(Requests("GenerateReport")[0]).contains("COUNT=5"));
    TMemIniFile &ini = GetSettingsIniFile();
    // The key and the text shown are remembered under separate names.
    EXPECT_EQ(ini.ReadString("Report9", "REGION_text", ""), QStringLiteral("Акмолинская область"));
    EXPECT_EQ(ini.ReadString("Report9", "REGION", ""), "2");
    ini.EraseSection("Report9");
}

TEST_F(GenerateReportTest, CallerValuesRunOnceAndLeaveTheSettingsFileAsItWas)
{
    // The user's own values of the template, and another window's setting
    // still unsaved in memory.
    TMemIniFile &ini = GetSettingsIniFile();
    QDir().mkpath(QFileInfo(ini.FileName()).path());
    ini.WriteString("Report9", "PREMIUM", "42.5");
    ini.WriteString("Report9", "PERIOD_beg", "01.02.2026");
    ini.UpdateFile();
    // Taken after the person's values are written and before the unsaved one below. If the run
    // wrote the settings out, that value would reach the file and the bytes would differ.
    const QByteArray file = ReadFile(ini.FileName());
    ini.WriteString("GridLayouts", "frmCLIENTS", "unsaved");

    Run(EveryType,
        "<values><PREMIUM>1500.5</PREMIUM><PERIOD_beg>03.04.2026</PERIOD_beg><NOTE>12.5</NOTE></values>");
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    TfrmGetReportParameters &form = OnlyForm();
    EXPECT_TRUE(form.UsesGivenValues);
    // The caller's value wins over the person's stored 42.5.
    EXPECT_EQ(form.FindComponent<TcxCurrencyEdit>("this_cedt_Pimko_PREMIUM")->Value(), 1500.5);
    // The date is read as day, month, year: 03.04.2026 is 3 April.
    EXPECT_EQ(DateTimeFromDays(form.FindComponent<TcxDateEdit>("this_dedt_beg_Pimko_PERIOD")->Date()).date(),
              QDate(2026, 4, 3));

    // No button was pressed: the given values started the run, and just once.
    const auto runs = Requests("GenerateReport");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(CarriedValues(runs[0]).contains("PREMIUM=1500.5"))
        << CarriedValues(runs[0]).join(u' ').toStdString();
    EXPECT_EQ(TSentPacket(runs[0])->GetDouble("TemplateID"), EveryType);
    // The finished report is opened once, through the shell.
    EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpen).size(), 1);

    EXPECT_EQ(ReadFile(ini.FileName()), file);
    // The settings in memory are as untouched as the file: the old value stands, the given NOTE
    // was not added and the unsaved entry is still there.
    EXPECT_EQ(ini.ReadString("Report9", "PREMIUM", ""), "42.5");
    EXPECT_EQ(ini.ReadString("Report9", "NOTE", ""), "");
    EXPECT_EQ(ini.ReadString("GridLayouts", "frmCLIENTS", ""), "unsaved");
    ini.EraseSection("Report9");
    ini.EraseSection("GridLayouts");
}

TEST_F(GenerateReportTest, ADependentListIsAskedForWithTheEarlierValues)
{
    Run(EveryType, "<values><BRANCH_ID>20</BRANCH_ID></values>");
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    TfrmGetReportParameters &form = OnlyForm();
    EXPECT_EQ(form.FindComponent<TcxLookupComboBox>("this_ledt_Pimko_BRANCH_ID")->EditValue(),
              QVariant(20.0));
    const auto contracts = QueriesOf(92);
    // Exactly one request: the list is not fetched first without a branch and then again with it.
    ASSERT_EQ(contracts.size(), 1);
    EXPECT_TRUE(CarriedValues(contracts[0]).contains("BRANCH_ID=20"))
        << CarriedValues(contracts[0]).join(u' ').toStdString();
    // The list of the branches names no other parameter.
    ASSERT_EQ(QueriesOf(91).size(), 1);
    // A query that names no parameter is sent without values, even though BRANCH_ID was given.
    EXPECT_TRUE(CarriedValues(QueriesOf(91)[0]).isEmpty());
    // The contracts the server gave for that branch are listed.
    auto *contract = form.FindComponent<TcxLookupComboBox>("this_ledt_Pimko_CONTRACT");
    EXPECT_GT(contract->Properties()->RecordCount(), 0);
}

TEST_F(GenerateReportTest, GivenTextThatIsNoXmlIsToldAndOpensNoForm)
{
    // PREMIUM is never closed, so the text cannot be parsed.
    Run(EveryType, "<values><PREMIUM>1</values>");
    ASSERT_EQ(Boxes().size(), 1);
    // Only the beginning is compared, because the parser's own message follows it.
    EXPECT_TRUE(
        Boxes()[0].Text.startsWith("Ошибка QubrixLib::GenerateReport\nЗначения параметров не прочитаны: "))
        << Boxes()[0].Text.toStdString();
    EXPECT_TRUE(Forms().isEmpty());
    EXPECT_EQ(Bar->GetCount(), 0);
    EXPECT_TRUE(Requests("GenerateReport").isEmpty());
}

TEST_F(GenerateReportTest, PrintFormOfATriggerReplyOpensTheFormWithItsValues)
{
    // Leads the print command of a trigger reply to the report entry, with the test's panel as the
    // place for the form.
    SetGenerateReportHook(ReportEntryHook(Work));
    // The first argument is the template and the second its values. The root element is "v" here
    // and "values" in the other tests; its name does not matter.
    ParseSystemTriggerCommands(
        "PRINTFORM(9, <v><COUNT>7</COUNT><URGENT>1</URGENT><MOMENT>05.06.2026 10:30</MOMENT></v>)", nullptr,
        nullptr);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    TfrmGetReportParameters &form = OnlyForm();
    EXPECT_EQ(Bar->GetCount(), 1);
    // COUNT keeps its query default; the others take the given values.
    EXPECT_EQ(form.FindComponent<TcxSpinEdit>("this_sedt_Pimko_COUNT")->Value(), 5);
    EXPECT_TRUE(form.FindComponent<TcxCheckBox>("this_chedt_Pimko_URGENT")->Checked());
    // One given moment is split over two controls, the day in the date edit and 10:30 in the time
    // edit.
    EXPECT_EQ(DateTimeFromDays(form.FindComponent<TcxDateEdit>("this_dedt_Pimko_MOMENT")->Date()).date(),
              QDate(2026, 6, 5));
    EXPECT_EQ(DateTimeFromDays(form.FindComponent<TcxTimeEdit>("this_tedt_Pimko_MOMENT")->Time()).time(),
              QTime(10, 30));
    const auto runs = Requests("GenerateReport");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(CarriedValues(runs[0]).contains("URGENT=1"))
        << CarriedValues(runs[0]).join(u' ').toStdString();
}

TEST_F(GenerateReportTest, PictureOfTheFormWithEveryType)
{
    Run(EveryType);
    TfrmGetReportParameters &form = OnlyForm();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QString file = QDir(TestOutputFolder()).filePath("frmGetReportParameters.png");
    // The picture is saved before the geometry check, so it is there to look at when that check
    // fails.
    EXPECT_TRUE(form.grab().save(file)) << file.toStdString();
    // Every value shows whole and every control can be reached.
    QStringList faults;
    // Adds a line to the list for each fault it finds; an empty list means the window passed.
    CheckWindowGeometry(&form, form.Name(), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
} // namespace vorn::test
