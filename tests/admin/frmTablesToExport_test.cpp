// The list of tables to export against the test server: the condition each
// export sends, the files it writes and the date it advances, the folder
// checks, a run over all tables that stops at a failed read, and a failed
// date update that leaves the list row as it was.
#include "frmTablesToExport.h"

#include "ControlClasses.h"
#include "CxEditors.h"
#include "ExportFile.h"
#include "Grid.h"
#include "Journal.h"
#include "RecordFormTest.h"
#include "SystemSettings.h"
#include "TestOutput.h"
#include "Typing.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace vorn::test {
namespace {

// The date that the tests send back to the server, written as the Oracle expression the form
// builds. It equals both the fixed clock of OpenList and the date that list row 1 holds before an
// export. Both is built from it at namespace level, so it must stay defined above Both.
const QString Start = QStringLiteral("TO_DATE('15.02.2010 09:30:05','dd.mm.yyyy hh24:mi:ss')");
// The same moment as it appears in file names, two digits a part: year 10, month 02, day 15, then
// 09, 30 and 05. Changing the clock in OpenList means changing this too.
const QString Stamp = QStringLiteral("100215093005");
// Compared whole with the messages shown, so a change of wording in the form has to be repeated
// here and in the archive text below.
const QString NoExchangeFolder =
    QStringLiteral("Путь в папку обмена файлами не найден, укажите правильный путь.");
const QString NoArchiveFolder = QStringLiteral("Путь в архив не найден, укажите правильный путь.");

// The condition of one export, from the stored condition, the start and the
// table's date fields.
struct TConditionCase {
    // Becomes the end of the test's name, so it has to be unique within the table and hold nothing
    // but letters, digits or underscores, as GoogleTest demands.
    const char *Name;
    const char *Where;
    // False passes a null QDateTime, the state of a table that has no export date yet. No date
    // comparison may then appear, even when date fields are named.
    bool Started;
    const char *Create;
    const char *Change;
    QString Expected;
};

class ExportConditions : public ::testing::TestWithParam<TConditionCase> {};

TEST_P(ExportConditions, NameTheDateFieldsAfterTheStoredCondition)
{
    const TConditionCase c = GetParam();
    const QDateTime start = c.Started ? QDateTime(QDate(2010, 2, 15), QTime(9, 30, 5)) : QDateTime();
    // The function is called on the class, with no form or server behind it, so these cases check
    // nothing but the text it builds.
    EXPECT_EQ(TfrmTablesToExport::ExportCondition(QString::fromUtf8(c.Where), start, QString::fromUtf8(c.Create),
                                                  QString::fromUtf8(c.Change)),
              c.Expected);
}

// Two date fields give a bracketed OR, and the brackets matter once a stored condition is joined
// by AND: without them the second date would let rows past the stored condition. One field stands
// bare, so "tab99.AMOUNT > 100" with CHANGED_AT gives "tab99.AMOUNT > 100 AND tab99.CHANGED_AT >
// TO_DATE(...)". The same name given for both fields is kept twice. With nothing to say the result
// is an empty string, which Reads later shows as "-" because the request then carries null.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportConditions,
    ::testing::Values(
        TConditionCase{"Both", "", true, "RECORD_CREATED_AT", "RECORD_CHANGED_AT",
                       "(tab99.RECORD_CREATED_AT > " + Start + " OR tab99.RECORD_CHANGED_AT > " + Start + ")"},
        TConditionCase{"CreationOnly", "", true, "CREATE_DATE", "", "tab99.CREATE_DATE > " + Start},
        TConditionCase{"ChangeOnly", "", true, "", "CHANGED_AT", "tab99.CHANGED_AT > " + Start},
        TConditionCase{"ChangeTwice", "", true, "RECORD_CHANGED_AT", "RECORD_CHANGED_AT",
                       "(tab99.RECORD_CHANGED_AT > " + Start + " OR tab99.RECORD_CHANGED_AT > " + Start + ")"},
        TConditionCase{"NoDateField", "", true, "", "", ""},
        TConditionCase{"NeverExported", "", false, "INPUT_DATE", "RECORD_CHANGED_AT", ""},
        TConditionCase{"StoredAlone", "tab99.AMOUNT > 100", false, "INPUT_DATE", "", "tab99.AMOUNT > 100"},
        TConditionCase{"StoredAndStart", "tab99.AMOUNT > 100", true, "", "CHANGED_AT",
                       "tab99.AMOUNT > 100 AND tab99.CHANGED_AT > " + Start},
        TConditionCase{"StoredWithoutDateField", "tab99.KIND = 'A'", true, "", "", "tab99.KIND = 'A'"}),
    [](const auto &info) { return std::string(info.param.Name); });

// Gives each test two real folders and a settings file of its own, then drives the form and looks
// at three kinds of evidence: the requests in the server's journal, the calls recorded by the UI
// port and the files on disk. A test normally calls OpenList first, picks a row with Select and
// exports; Reads, Files and RowDate then tell what came of it.
class TablesToExport : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // SetUp runs before each test, but the class is to be registered once per process. The
        // initialiser of a function-local static runs a single time, which gives just that.
        static const bool registered = [] {
            RegisterComponentClass<TfrmTablesToExport>();
            return true;
        }();
        (void)registered;
        ASSERT_TRUE(Folders.isValid());
        QDir(Folders.path()).mkdir(QStringLiteral("exchange"));
        QDir(Folders.path()).mkdir(QStringLiteral("archive"));
        // Written before any form exists, because the list takes its folders from the settings as
        // it opens. A test wanting other folders must change them before OpenList.
        Settings.SetValue(QStringLiteral("TablesToExportFolder"), Exchange());
        Settings.SetValue(QStringLiteral("TablesToExportArchiveFolder"), Archive());
        // The settings pointer is global while Settings lives inside the fixture. The former
        // pointer is kept so that TearDown can put it back before the member is destroyed;
        // otherwise the global would point at a dead object.
        PreviousSettings = SystemSettings();
        SetSystemSettings(&Settings);
        LogOnAs(80);
    }
    void TearDown() override
    {
        // The base is taken down while the test's settings are still installed, so whatever it
        // closes still finds them. The global pointer is switched back afterwards.
        TRecordFormTest::TearDown();
        SetSystemSettings(PreviousSettings);
    }

    // Opened as the table-form configuration opens it (execute type 1), with
    // a clock fixed at 15 February 2010, 09:30:05; the journal starts after
    // the list's read.
    TfrmTablesToExport *OpenList()
    {
        // Held by a smart pointer until the cast has succeeded, so an object of another class is
        // destroyed here. The caller then gets null, which the tests assert against.
        std::unique_ptr<TComponent> made(
            CreateControlByClass(GetControlClassByName(QStringLiteral("TfrmTablesToExport")), nullptr));
        auto *form = dynamic_cast<TfrmTablesToExport *>(made.get());
        if (!form)
            return nullptr;
        // From here the form's life is no longer this function's business. When a list is already
        // open, the new form is deleted instead of shown, so the pointer returned may soon be
        // dead; a caller opening a second list should hold it in a QPointer.
        made.release();
        // Set before the form is executed. File names carry the clock's time, and a running clock
        // would make them impossible to predict.
        form->Now = [] { return QDateTime(QDate(2010, 2, 15), QTime(9, 30, 5)); };
        form->SetParent(Work);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        ExecuteTableForm(*form, 1, 0, QString());
        // Drops the requests made while opening, so that Reads counts from zero. A test that wants
        // to see what a second opening requests can't use OpenList for it, since this line would
        // wipe the evidence.
        FServer.ClearJournal();
        FPort.ClearCalls();
        return form;
    }

    static void Select(TfrmTablesToExport &form, double listId)
    {
        // Makes the row current, and ExportTables(false) exports the current row. ASSERT_TRUE
        // leaves just this helper when the row is missing: the failure is recorded, but the
        // calling test runs on.
        ASSERT_TRUE(form.mdTablesToExport->Locate(QStringLiteral("Table_To_Export_ID"), listId));
    }
    static QString RowDate(TfrmTablesToExport &form, double listId)
    {
        // Looks in the form's own rows, not on the server, so it shows a date the form has taken
        // over. A null date comes back as an empty string.
        const QVariant value =
            form.mdTablesToExport->Lookup(QStringLiteral("Table_To_Export_ID"), listId,
                                          QStringLiteral("Export_Changes_From_Date"));
        return value.isNull() ? QString() : value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }

    // The tables read, in order, and the condition of each read ("-" none).
    QStringList Reads() const
    {
        // Builds one entry per read, such as "163:tab99.AMOUNT > 100", or "160:-" when the
        // condition was null. The table number goes through QVariant because a JSON number gives
        // no text by QJsonValue::toString.
        QStringList reads;
        for (const QJsonObject &entry : Requests(QStringLiteral("GetTableData"))) {
            const QJsonValue condition = JournalParameter(entry, QStringLiteral("Additional_Condition"));
            reads << JournalParameter(entry, QStringLiteral("Search_In_Table_ID")).toVariant().toString() + u':'
                         + (condition.isNull() ? QStringLiteral("-") : condition.toString());
        }
        return reads;
    }
    // Sorted by name, so lists can be compared without regard to the order of writing. Folders are
    // left out.
    QStringList Files(const QString &folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    QString Exchange() const { return Folders.filePath(QStringLiteral("exchange")); }
    QString Archive() const { return Folders.filePath(QStringLiteral("archive")); }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }

    QTemporaryDir Folders;
    // Backed by a file, which lets a test open a second TSystemSettings on the same path and key
    // and see what was really stored, not what this object remembers.
    TSystemSettings Settings{FHome.filePath(QStringLiteral("settings.ini")), QString::fromLatin1(ClientKeyPath)};
    TSystemSettings *PreviousSettings = nullptr;
};

TEST_F(TablesToExport, OpensOnceWithTheStoredFoldersAndTheListsColumns)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->bdtExchangeFolderPath->Text(), Exchange());
    EXPECT_EQ(form->bdtArchiveFolderPath->Text(), Archive());
    EXPECT_EQ(form->mdTablesToExport->RecordCount(), 9);
    // The count is taken before the refresh and compared after it: reading the rows again must not
    // add the list's columns a second time.
    const int columns = form->grdExportDataDBTableView1->ColumnCount();
    EXPECT_GT(columns, 0);
    form->btnRefresh->Click();
    EXPECT_EQ(form->grdExportDataDBTableView1->ColumnCount(), columns);

    // The second form is dropped in favour of the open one. QPointer turns null when its object is
    // deleted, so the check below never touches a dead form.
    QPointer<TfrmTablesToExport> second = OpenList();
    // A deferred delete waits for the event loop, and none runs inside a test body. Without this
    // call the surplus form would still exist at the next line.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Forms().size(), 1);
}

// Opened again from the menu, the open list comes forward and reads its
// rows again: what changed meanwhile (a table's caption renamed in the
// designer) shows at once.
TEST_F(TablesToExport, OpenedAgainTheOpenListReadsItsRowsAgain)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // The table designer comes forward meanwhile.
    auto *other = new TForm(Work);
    other->SetParent(Work);
    Bar->AddNewForm(other, true, {}, true, 0, {}, false, true);
    // Made by hand instead of through OpenList, which would clear the journal and with it the read
    // this test counts.
    auto *second = dynamic_cast<TfrmTablesToExport *>(
        CreateControlByClass(GetControlClassByName(QStringLiteral("TfrmTablesToExport")), nullptr));
    ASSERT_TRUE(second);
    second->SetParent(Work);
    ExecuteTableForm(*second, 1, 0, QString());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Exactly one read is right: the open list reads its rows again, and the form about to be
    // deleted adds no read of its own.
    EXPECT_EQ(Reads().size(), 1) << Reads().join(u' ').toStdString();
    ASSERT_TRUE(Bar->ActiveEntry());
    EXPECT_EQ(Bar->ActiveEntry()->Form.data(), form);
    EXPECT_EQ(form->mdTablesToExport->RecordCount(), 9);
}

TEST_F(TablesToExport, BroughtForwardTheListTakesTheFocus)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // Puts the focus outside the grid, and the next line makes sure of it, so that finding it in
    // the grid later proves that coming forward moved it.
    form->bdtExchangeFolderPath->setFocus();
    ASSERT_FALSE(form->grdExportData->isAncestorOf(form->focusWidget()));
    // Another form comes forward, then the list again.
    auto *other = new TForm(Work);
    other->SetParent(Work);
    Bar->AddNewForm(other, true, {}, true, 0, {}, false, true);
    Bar->ActivateForm(form);
    // QWidget::focusWidget gives the child that last asked for the focus, even if the window isn't
    // the active one, so the test doesn't depend on the desktop giving the window real focus.
    QWidget *focused = form->focusWidget();
    EXPECT_TRUE(focused == form->grdExportData || form->grdExportData->isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() : "nothing");
}

TEST_F(TablesToExport, FoldersAreEmptyUntilChosenAndAChoiceStoresBoth)
{
    Settings.SetValue(QStringLiteral("TablesToExportFolder"), QString());
    Settings.SetValue(QStringLiteral("TablesToExportArchiveFolder"), QString());
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->bdtExchangeFolderPath->Text().isEmpty());
    EXPECT_TRUE(form->bdtArchiveFolderPath->Text().isEmpty());

    // An empty answer stands for a dialog closed without a choice; the editor must keep what it
    // had, here nothing.
    FPort.AnswerFileDialog({});
    form->bdtArchiveFolderPath->ClickButton(0);
    EXPECT_TRUE(form->bdtArchiveFolderPath->Text().isEmpty());

    FPort.AnswerFileDialog({Archive()});
    form->bdtArchiveFolderPath->ClickButton(0);
    EXPECT_EQ(form->bdtArchiveFolderPath->Text(), Archive());
    // A second object reads the file anew. It finds the chosen archive folder and an empty
    // exchange folder, so the choice was stored at once, without the list being closed.
    TSystemSettings fresh(Settings.FilePath(), QString::fromLatin1(ClientKeyPath));
    EXPECT_EQ(fresh.ReadValue(QStringLiteral("TablesToExportArchiveFolder"), false), Archive());
    EXPECT_EQ(fresh.ReadValue(QStringLiteral("TablesToExportFolder"), false), QString());
}

// A folder typed into its editor is kept as a chosen one is: taken by
// Enter, or still typed when "Закрыть" is clicked, it is in the settings and
// the list opened again shows it.
TEST_F(TablesToExport, TypedFoldersAreKept)
{
    Settings.SetValue(QStringLiteral("TablesToExportFolder"), QString());
    Settings.SetValue(QStringLiteral("TablesToExportArchiveFolder"), QString());
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // Neither folder is created, so keeping a typed path must not depend on its existence. The
    // last letter is absent from the Windows Cyrillic code page, so the path survives only if it
    // is stored as Unicode.
    const QString exchange = Folders.filePath(QStringLiteral("обмен Қ"));
    const QString archive = Folders.filePath(QStringLiteral("архив"));
    form->bdtExchangeFolderPath->SetFocus();
    TypeText(form->bdtExchangeFolderPath, exchange);
    QTest::keyClick(form->bdtExchangeFolderPath, Qt::Key_Return);
    // The exchange path was taken by Enter; the archive path is left merely typed, so the click on
    // the close button has to take it.
    form->bdtArchiveFolderPath->SetFocus();
    TypeText(form->bdtArchiveFolderPath, archive);
    form->btnClose->Click();
    // Delivers waiting deletes, so that a list deleted by its closing is gone before OpenList
    // makes the next one and the texts compared below come from the settings.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TSystemSettings stored(Settings.FilePath(), QString::fromLatin1(ClientKeyPath));
    EXPECT_EQ(stored.ReadValue(QStringLiteral("TablesToExportFolder"), false), exchange);
    EXPECT_EQ(stored.ReadValue(QStringLiteral("TablesToExportArchiveFolder"), false), archive);
    form = OpenList();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->bdtExchangeFolderPath->Text(), exchange);
    EXPECT_EQ(form->bdtArchiveFolderPath->Text(), archive);
}

// Exports of one second (the clock is fixed here) each keep their own files:
// a refused one leaves none and takes none of an earlier one's, and a later
// one writes beside them under names of its own.
TEST_F(TablesToExport, NoExportWritesOverOrRemovesAnEarlierOnesFiles)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // Maps each file name to its bytes, so comparing two maps reveals a file added, removed or
    // overwritten. A file that can't be opened is left out and shows up as a difference.
    const auto contents = [](const QString &folder) {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                files[name] = file.readAll();
        }
        return files;
    };
    Select(*form, 6);
    form->btnExportTable->Click();
    const QMap<QString, QByteArray> first = contents(Archive());
    // One click on a single table writes four files: the three of the description and the table's
    // own.
    ASSERT_EQ(first.size(), 4) << first.keys().join(' ').toStdString();
    ASSERT_EQ(contents(Exchange()), first);

    TFault fault;
    fault.Action = "raise";
    fault.Error = TServerError{"", "BaseException", 1, "ORA-00942: table or view does not exist", 0};
    // The fault strikes just the reads of table 163. The description's reads of tables 1, 5110 and
    // 84 succeed first, so the refused export has files of its own to take away when row 1 fails.
    fault.WhenParameter = "Search_In_Table_ID";
    fault.WhenValue = "163";
    FServer.SetFault("DynoformsIce", "GetTableData", fault);
    Select(*form, 1);
    form->btnExportTable->Click();
    EXPECT_EQ(contents(Archive()), first) << "the refused export left or took files";
    EXPECT_EQ(contents(Exchange()), first);

    FServer.ClearFaults();
    // Rows 6 and 7 both export table 163, and the clock stands still, so each of the four names is
    // already taken. The table's file gets "_2" before its extension, and the total grows from 4
    // to 8.
    Select(*form, 7);
    form->btnExportTable->Click();
    const QMap<QString, QByteArray> both = contents(Archive());
    EXPECT_EQ(both.size(), 8) << both.keys().join(' ').toStdString();
    for (auto file = first.begin(); file != first.end(); ++file)
        EXPECT_EQ(both.value(file.key()), file.value()) << file.key().toStdString();
    EXPECT_TRUE(both.contains(QStringLiteral("163_") + Stamp + QStringLiteral("_2.xml")));
    EXPECT_EQ(contents(Exchange()), both);
}

// One export of a list row: the condition sent, the rows written and the
// list row's date after it.
struct TExportCase {
    double ListId;
    double TableId;
    QString Condition; // "-": none
    int Rows;          // 0: no file
    // Empty means that the row's date stays as it was and no update is sent.
    QString Date;
};

class TableExports : public TablesToExport, public ::testing::WithParamInterface<TExportCase> {};

TEST_P(TableExports, SendTheConditionWriteTheRowsAndAdvanceTheDate)
{
    const TExportCase c = GetParam();
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    Select(*form, c.ListId);
    const QString before = RowDate(*form, c.ListId);

    // Calling the method with false exports the current row alone. The button would write the
    // description first, and Reads would then hold four entries instead of one.
    EXPECT_TRUE(form->ExportTables(false)) << Messages().join('\n').toStdString();

    EXPECT_EQ(Reads(), QStringList{QString::number(c.TableId) + u':' + c.Condition});
    const QString name = QString::number(c.TableId) + u'_' + Stamp + QStringLiteral(".xml");
    EXPECT_EQ(Files(Exchange()), c.Rows ? QStringList{name} : QStringList{});
    EXPECT_EQ(Files(Archive()), Files(Exchange()));
    if (c.Rows) {
        QFile file(QDir(Exchange()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The space after the name limits the count to opening Row tags that carry attributes.
        EXPECT_EQ(file.readAll().count("<Row "), c.Rows);
    }
    const bool advanced = !c.Date.isEmpty();
    // A row that doesn't advance is compared with its earlier date, not with an empty one: row 9
    // has a start of 01.01.2030 and must keep it.
    EXPECT_EQ(RowDate(*form, c.ListId), advanced ? c.Date : before);
    const QList<QJsonObject> updates = Requests(QStringLiteral("SetTableRecords"));
    ASSERT_EQ(updates.size(), advanced ? 1 : 0);
    if (advanced) {
        // Table 160 is the one the list itself is read from, as the reload at the end of a full
        // run shows; the update goes there, not to the exported table.
        EXPECT_EQ(JournalNumber(updates[0], QStringLiteral("Set_In_Table_ID")), 160);
        EXPECT_EQ(JournalNumber(updates[0], QStringLiteral("Table_To_Export_ID")),
                  c.ListId);
        EXPECT_FALSE(JournalParameter(updates[0], QStringLiteral("Export_Changes_From_Date")).isNull());
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

// Initialised at start-up from Start. Objects of one source file are initialised in the order they
// are defined, so it has to stay below Start.
const QString Both = "(tab99.RECORD_CREATED_AT > " + Start + " OR tab99.RECORD_CHANGED_AT > " + Start + ")";

// The new date is the latest one found in the exported rows, not the clock's time. Row 7 takes
// amounts over 100, which are 150.25 and 500; their dates end at 18.02.2010 14:30:00, and that is
// stored. Row 6 has no condition and also exports the record of 25.02.2010 16:00:00, so its date
// goes further.
INSTANTIATE_TEST_SUITE_P(
    Table, TableExports,
    ::testing::Values(TExportCase{1, 163, Both, 2, "25.02.2010 16:00:00"},
                      TExportCase{2, 161, "tab99.CHANGED_AT > " + Start, 2, "01.03.2010 17:45:30"},
                      TExportCase{3, 162, "tab99.CREATE_DATE > " + Start, 1, "20.02.2010 11:11:11"},
                      TExportCase{4, 164,
                                  "(tab99.RECORD_CHANGED_AT > " + Start + " OR tab99.RECORD_CHANGED_AT > " + Start
                                      + ")",
                                  1, "17.02.2010 10:20:30"},
                      // No date field: the rows go, the date stays.
                      TExportCase{5, 165, "-", 2, ""},
                      TExportCase{6, 163, "-", 3, "25.02.2010 16:00:00"},
                      TExportCase{7, 163, "tab99.AMOUNT > 100", 2, "18.02.2010 14:30:00"},
                      TExportCase{8, 163, "tab99.AMOUNT > 100 AND " + Both, 1, "18.02.2010 14:30:00"},
                      // Nothing after the start: no file, the date stays.
                      TExportCase{9, 161,
                                  "tab99.CHANGED_AT > TO_DATE('01.01.2030 00:00:00','dd.mm.yyyy hh24:mi:ss')", 0,
                                  ""}),
    [](const auto &info) { return "Row" + std::to_string(int(info.param.ListId)); });

TEST_F(TablesToExport, TheFileAndItsArchiveCopyHoldTheRowsRead)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // Row 6 sends no condition, so the file holds the whole of table 163, including a record with
    // a null date and one with characters that XML must escape.
    Select(*form, 6);
    ASSERT_TRUE(form->ExportTables(false));
    const QString name = QStringLiteral("163_") + Stamp + QStringLiteral(".xml");
    QFile file(QDir(Exchange()).filePath(name));
    QFile copy(QDir(Archive()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(copy.readAll(), bytes);

    QXmlStreamReader xml(bytes);
    QStringList fields, rows;
    QString table;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const auto value = [&attributes](const char *name) {
            return attributes.value(QLatin1String(name)).toString();
        };
        if (xml.name() == u"Table") {
            table = value("Name") + u'/' + value("ID");
        } else if (xml.name() == u"Field") {
            fields << value("Name") + u':' + value("Type");
        } else if (xml.name() == u"Row") {
            QStringList values;
            // Attributes are taken in the order they stand in the file, so the expected text below
            // also fixes the order of the fields, and a missing value shows as a missing part.
            for (const QXmlStreamAttribute &attribute : attributes)
                values << attribute.name().toString() + u'=' + attribute.value().toString();
            rows << values.join(u'|');
        }
    }
    // atEnd is true after a parse error as well, so the loop alone would accept a file cut off
    // halfway.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(table, QStringLiteral("EXCHANGE_STAMPS/163"));
    EXPECT_EQ(fields, (QStringList{"Stamp_ID:float", "Name:string", "Amount:float", "Record_Created_At:datetime",
                                   "Record_Changed_At:datetime"}));
    EXPECT_EQ(rows.join(u'\n').toStdString(), (QStringList{
                        "Stamp_ID=1|Name=Старая, изменённая|Amount=150.25|Record_Created_At=2010-01-01T09:00:00|"
                        "Record_Changed_At=2010-02-18T14:30:00",
                        // A null value is left out; what XML escapes comes back as it was.
                        "Stamp_ID=2|Name=Кавычки \"<&>\"|Amount=99.5|Record_Created_At=2010-02-25T16:00:00",
                        "Stamp_ID=3|Name=Нетронутая|Amount=500|Record_Created_At=2010-01-05T08:00:00|"
                        "Record_Changed_At=2010-01-06T08:00:00"})
                                                  .join(u'\n')
                                                  .toStdString());
}

TEST_F(TablesToExport, TheDescriptionGoesAsThreeFilesNamedByTheClock)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // With true the method exports the description instead of the current row: three reads without
    // a condition, a file for each, and no date to advance.
    EXPECT_TRUE(form->ExportTables(true));
    EXPECT_EQ(Reads(), (QStringList{"1:-", "5110:-", "84:-"}));
    const QStringList expected{"TABLES_" + Stamp + ".xml", "TABLES_FIELDS_" + Stamp + ".xml",
                               "TABLES_REFERENCES_" + Stamp + ".xml"};
    EXPECT_EQ(Files(Exchange()), expected);
    EXPECT_EQ(Files(Archive()), expected);
    EXPECT_TRUE(Requests(QStringLiteral("SetTableRecords")).isEmpty());
}

// A missing folder is said once for a click, though the click runs two
// exports or more, and nothing is read.
TEST_F(TablesToExport, AMissingFolderIsNamedOnceForAClickAndNothingIsRead)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    form->bdtExchangeFolderPath->SetText(Folders.filePath(QStringLiteral("gone")));
    form->btnExportTable->Click();
    EXPECT_EQ(Messages(), (QStringList{NoExchangeFolder}));

    // Forgets the first message, so the second click is judged by its own. The journal isn't
    // cleared, so the check for reads covers both clicks.
    FPort.ClearCalls();
    // The exchange folder is made valid again; otherwise its message would come and the archive
    // check would not be reached.
    form->bdtExchangeFolderPath->SetText(Exchange());
    form->bdtArchiveFolderPath->SetText(QString());
    form->btnExportTables->Click();
    // The run stops there, without reloading the list.
    EXPECT_EQ(Messages(), (QStringList{NoArchiveFolder}));
    EXPECT_TRUE(Requests(QStringLiteral("GetTableData")).isEmpty());
    EXPECT_TRUE(Files(Exchange()).isEmpty());
}

TEST_F(TablesToExport, TheAllTablesRunStopsAtAFailedReadWithoutReloading)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    TFault fault;
    fault.Action = "raise";
    fault.Error = TServerError{"", "BaseException", 1, "ORA-00942: table or view does not exist", 0};
    fault.WhenParameter = "Search_In_Table_ID";
    // Table 161 belongs to the second list row, so the run fails after one table has been exported
    // in full.
    fault.WhenValue = "161";
    FServer.SetFault("DynoformsIce", "GetTableData", fault);

    form->btnExportTables->Click();

    QStringList tables;
    for (const QString &read : Reads())
        tables << read.section(u':', 0, 0);
    // The description, the first row's table, the failing second; no third
    // row, no reload of the list.
    EXPECT_EQ(tables, (QStringList{"1", "5110", "84", "163", "161"}));
    // The update belongs to row 1; the table whose read failed must not advance its date.
    EXPECT_EQ(Requests(QStringLiteral("SetTableRecords")).size(), 1);
}

// A click whose table could not be read leaves none of the description's
// files it wrote in either folder, whatever stopped the read: a failing
// server, or a stored condition the server cannot run (said in words). A
// run that exported a table first keeps its description.
struct TFailedExportCase {
    const char *Name;
    bool AllTables;
    double ListId;
    const char *FailingTable; // null: none, the condition is unknown
    // True needs at least one table exported before the failure. In a run over all tables, a
    // failure at 163 hits the first row and the description goes; a failure at 161 hits the
    // second, and the three files stay.
    bool DescriptionKept;
};

class FailedExports : public TablesToExport, public ::testing::WithParamInterface<TFailedExportCase> {};

TEST_P(FailedExports, LeaveNoLoneDescriptionBehind)
{
    const TFailedExportCase c = GetParam();
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    Select(*form, c.ListId);
    if (c.FailingTable) {
        TFault fault;
        fault.Action = "raise";
        fault.Error = TServerError{"", "BaseException", 1, "ORA-00942: table or view does not exist", 0};
        fault.WhenParameter = "Search_In_Table_ID";
        fault.WhenValue = c.FailingTable;
        FServer.SetFault("DynoformsIce", "GetTableData", fault);
    } else {
        // Changes the current row's stored condition in the list, so the failure comes from the
        // condition itself with no fault set on the server.
        form->mdTablesToExport->Edit();
        form->mdTablesToExport->FieldByName(u"Where_Condition")
            .SetAsString(QStringLiteral("tab99.KIND = 'Б'"));
        form->mdTablesToExport->Post();
    }

    (c.AllTables ? form->btnExportTables : form->btnExportTable)->Click();

    // Table files begin with the table's number, so the pattern picks out the description's files
    // and leaves an exported table's file aside.
    const QStringList description = Files(Exchange()).filter(QRegularExpression(QStringLiteral("^TABLES")));
    EXPECT_EQ(description.size(), c.DescriptionKept ? 3 : 0) << Files(Exchange()).join(' ').toStdString();
    EXPECT_EQ(Files(Archive()), Files(Exchange()));
    if (!c.FailingTable) {
        EXPECT_TRUE(Messages().join('\n').contains(
            QStringLiteral("Сервер не может выбрать записи по условию отбора «tab99.KIND = 'Б'")))
            << Messages().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FailedExports,
                         ::testing::Values(TFailedExportCase{"OneTableReadFails", false, 1, "163", false},
                                           TFailedExportCase{"OneTablesConditionUnknown", false, 7, nullptr,
                                                             false},
                                           TFailedExportCase{"FirstOfAllFails", true, 1, "163", false},
                                           TFailedExportCase{"SecondOfAllFails", true, 1, "161", true}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(TablesToExport, TheAllTablesRunReloadsTheListAfterTheLastRow)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    form->btnExportTables->Click();
    const QStringList reads = Reads();
    // Three reads for the description, one for each of the nine rows and one for the list itself.
    // Row 5 has no date field and row 9 finds nothing new, yet both are read.
    ASSERT_EQ(reads.size(), 3 + 9 + 1) << reads.join('\n').toStdString();
    EXPECT_EQ(reads.last(), QStringLiteral("160:-"));
    // Rows 1-4 and 6-8 advance their dates; the server kept them.
    EXPECT_EQ(Requests(QStringLiteral("SetTableRecords")).size(), 7);
    // Read after the reload, so the date has come back from the server and isn't just what the
    // form set in its own rows.
    EXPECT_EQ(RowDate(*form, 2), QStringLiteral("01.03.2010 17:45:30"));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

TEST_F(TablesToExport, AFailedDateUpdateIsShownAndTheRowKeepsItsDate)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    TFault fault;
    fault.Action = "raise";
    fault.Error = TServerError{"", "BaseException", 1, "ORA-00054: resource busy", 0};
    // No parameter is named, so the fault isn't tied to one table or row as in the other tests.
    // The reads go through and only the saving of the date is hit.
    FServer.SetFault("DynoformsIce", "SetTableRecords", fault);
    Select(*form, 1);

    // The export still counts as done, since the rows were read and written. The row keeps its old
    // start, so its next export asks from the same moment again.
    EXPECT_TRUE(form->ExportTables(false));
    EXPECT_EQ(RowDate(*form, 1), QStringLiteral("15.02.2010 09:30:05"));
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(Messages().last().contains(QStringLiteral("не сохранена"))) << Messages().join('\n').toStdString();
}

TEST_F(TablesToExport, EditOnAnEmptyListBeepsAndNewOpensTheRecordForm)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    form->btnNew->Click();
    EXPECT_EQ(Forms().size(), 2) << Messages().join('\n').toStdString();
    // Checked before the list is emptied, so the single beep found later can only come from the
    // click on Edit.
    EXPECT_EQ(Beeps(), 0);

    // Leaves Edit without a current row. It must beep and open nothing, so the number of forms
    // stays at two: the list and the record form opened by New.
    form->mdTablesToExport->EmptyTable();
    form->btnEdit->Click();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Forms().size(), 2);
}

// The list with its folders, for a person to look at.
TEST_F(TablesToExport, PictureOfTheList)
{
    TfrmTablesToExport *form = OpenList();
    ASSERT_TRUE(form);
    // Lets waiting layout and paint events run, so that the picture shows the finished form.
    QApplication::processEvents();
    EXPECT_TRUE(form->grab().save(TestOutputFolder() + "/TablesToExport.png"));
}

TEST(ExportFileWriter, AnUnwritableFolderIsReportedAndNoFileIsLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TdxMemData rows;
    rows.CreateField(QStringLiteral("ID"), ftFloat);
    rows.Open();
    rows.AppendRecord({1.0});
    TExportFileTarget target;
    // The first case lacks the exchange folder, while the archive folder is good and must stay
    // empty.
    target.ExchangeFolder = dir.filePath(QStringLiteral("missing"));
    target.ArchiveFolder = dir.path();
    target.FileName = QStringLiteral("1_100215093005.xml");
    EXPECT_THROW(WriteExportFile(target, rows), std::runtime_error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Now the exchange folder is good and the archive is missing. A file already written to the
    // first must be removed when the second fails, so no half of the pair remains.
    target.ExchangeFolder = dir.path();
    target.ArchiveFolder = dir.filePath(QStringLiteral("missing"));
    EXPECT_THROW(WriteExportFile(target, rows), std::runtime_error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace vorn::test
