// List windows over Ice against the test server: the window of a table and
// its buttons, the rows of a table for a window, opening and deleting
// records from a list, the export of a list to a spreadsheet, and the
// question before a changed form closes.
#include "Minder.h"
#include "RecordFormTest.h"

#include "ControlClasses.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "Grid.h"
#include "GridFooter_p.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "SpreadsheetExport.h"
#include "StdControls.h"
#include "TableForm.h"
#include "WindowGeometry.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "XlsxSheet.h"

#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include <tuple>

namespace vorn::test {
namespace {

constexpr double Clients = 10;
constexpr double Regions = 20;

class ListWindow : public TRecordFormTest {
protected:
    ListWindow() { Setup.FramesPanel = true; }
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        LogOnAs(User);
    }
    // 7 views and creates clients; 24 views, creates and edits regions.
    double User = 7;

    // A list opened as the shell opens one.
    TForm *ShowList(const QString &table)
    {
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory(ShellList(table));
        return FormNamed(QStringLiteral("frm") + table);
    }
    static TcxGridDBTableView *View(TForm *window, const QString &table)
    {
        auto *grid = window->FindComponent<TcxGrid>(QStringLiteral("grd") + table);
        if (!grid)
            grid = window->FindComponent<TcxGrid>(QStringLiteral("grdMain"));
        return grid ? grid->ActiveView() : nullptr;
    }
    static QStringList Column(TcxGridDBTableView *view, const char *field)
    {
        QStringList texts;
        TdxMemData *rows = view->DataController().DataSet();
        for (int row : view->ShownRows())
            texts << rows->RowText(row, rows->FieldByName(QString::fromLatin1(field)));
        return texts;
    }
    static void Select(TcxGridDBTableView *view, const QList<int> &positions)
    {
        QItemSelectionModel *selection = view->Table()->selectionModel();
        selection->clearSelection();
        for (int position : positions)
            selection->select(view->Table()->model()->index(position, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // A reference book of type 1 has no delete button (it is kept by the
    // administrators); its deletion is reached through the minder's handler.
    static void Delete(TForm *window)
    {
        auto *minder = window->FindComponent<TMinder>(QStringLiteral("Minder"));
        ASSERT_NE(minder, nullptr);
        minder->ForTests().Helpers().Handlers.OnDeleteRecords(window->FindComponent(QStringLiteral("grdMain")));
    }
};

// A table of link class 3 (AGENTS) opens its search window where the
// others open their list, embedded in the work area as a list is; a second
// opening activates the first.
TEST_F(ListWindow, ATableOfLinkClassThreeOpensItsSearchWindow)
{
    TForm *agents = ShowList(QStringLiteral("AGENTS"));
    ASSERT_NE(agents, nullptr);
    EXPECT_NE(agents->FindComponent(QStringLiteral("SearchPageControl")), nullptr);
    EXPECT_NE(agents->FindComponent(QStringLiteral("btnSearch")), nullptr);
    EXPECT_EQ(agents->Parent(), Work);
    EXPECT_NE(agents->FindComponent<TMinder>(QStringLiteral("Minder")), nullptr);
    EXPECT_EQ(ShowList(QStringLiteral("AGENTS")), agents);
    int windows = 0;
    for (QObject *child : Work->children())
        windows += qobject_cast<TForm *>(child) != nullptr;
    EXPECT_EQ(windows, 1);

    TForm *clients = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->FindComponent(QStringLiteral("SearchPageControl")), nullptr);
    EXPECT_NE(clients->FindComponent(QStringLiteral("grdMain")), nullptr);
}

TEST_F(ListWindow, TheListOfATableShowsItsRowsAndTheButtonsItsRightsAllow)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(JournalParameter(searches[0], "Search_In_Table_ID").toString(), "10");
    EXPECT_EQ(window->FindComponent<THookData>(HookDataName)->TableID, Clients);
    TcxGridDBTableView *view = View(window, "CLIENTS");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Column(view, "NAME").contains(QString::fromUtf8("Иванов Иван")));
    // CLIENTS may be created and edited, not deleted; merging is for
    // administrators.
    for (const char *shown : {"btnNew", "btnEdit", "btnExportToExcel"})
        EXPECT_NE(window->FindComponent(QLatin1String(shown)), nullptr) << shown;
    for (const char *hidden : {"btnDel", "btnUnion", "btnOk"})
        EXPECT_EQ(window->FindComponent(QLatin1String(hidden)), nullptr) << hidden;
    EXPECT_TRUE(window->FindComponent<TControl>(QStringLiteral("btnNew"))->Enabled());
    ASSERT_EQ(Bar->GetCount(), 1);
    EXPECT_EQ(Bar->ActiveEntry()->Form, window);

    // The same list again is the open one, activated.
    FServer.ClearJournal();
    EXPECT_EQ(ShowList(QStringLiteral("CLIENTS")), window);
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    EXPECT_EQ(Bar->GetCount(), 1);
}

// The list opened the first time shows the count under its rows at once,
// inside the window, with nothing else happening first.
TEST_F(ListWindow, TheFirstOpeningShowsTheCountUnderTheRows)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TcxGridDBTableView *view = View(window, "CLIENTS");
    ASSERT_NE(view, nullptr);
    const auto footer = [view]() -> QWidget * {
        for (QWidget *child : view->Site()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<TGridFooter *>(child))
                return child;
        return nullptr;
    };
    ASSERT_NE(footer(), nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(view->FooterVisible());
        EXPECT_TRUE(footer()->isVisible());
        const QRect place(footer()->mapTo(window, QPoint(0, 0)), footer()->size());
        EXPECT_GT(place.height(), 0);
        EXPECT_TRUE(window->rect().contains(place)) << place.y() << " " << place.height() << " in " << window->height();
        QCoreApplication::processEvents();
    }
}

TEST_F(ListWindow, TheEditButtonOpensTheCurrentRecordAndAnEmptyListBeeps)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TcxGridDBTableView *view = View(window, "CLIENTS");
    TdxMemData *rows = view->DataController().DataSet();
    ASSERT_TRUE(rows->Locate("client_id", 2));
    window->FindComponent<TcxButton>("btnEdit")->Click();
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    EXPECT_EQ(form->FindComponent<TControl>("edtNAME")->Text(), QString::fromUtf8("Петров Пётр"));

    rows->EmptyTable();
    FPort.ClearCalls();
    window->FindComponent<TcxButton>("btnEdit")->Click();
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);
}

// The keys of the list: Enter opens the current record, Ctrl+C copies
// nothing out of the program.
TEST_F(ListWindow, EnterInTheListOpensTheRecordAndCtrlCLeavesEmpty)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TcxGridDBTableView *view = View(window, "CLIENTS");
    ASSERT_TRUE(view->OnKeyDown);
    ASSERT_TRUE(view->DataController().DataSet()->Locate("client_id", 2));
    std::uint16_t key = 'C';
    view->OnKeyDown(view, key, ssCtrl);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(FPort.Calls(TUiCallKind::SetClipboard).size(), 1);
    EXPECT_EQ(FPort.Calls(TUiCallKind::SetClipboard)[0].Value, QStringLiteral("Empty"));
    key = VK_RETURN;
    view->OnKeyDown(view, key, 0);
    EXPECT_NE(FormNamed(QStringLiteral("frmCLIENTS2")), nullptr) << Messages().join('\n').toStdString();
}

// Three rows of a reference book and one row of key 0: the key 0 is never
// sent, the row whose deletion the server refuses stays, the others go.
TEST_F(ListWindow, DeletingReferenceBookRowsSendsOneRequestPerKeyAndKeepsWhatFailed)
{
    TForm *window = ShowList(QStringLiteral("REGIONS"));
    ASSERT_NE(window, nullptr);
    TcxGridDBTableView *view = View(window, "REGIONS");
    ASSERT_NE(view, nullptr);
    TdxMemData *rows = view->DataController().DataSet();
    rows->AppendRecord({0, QString::fromUtf8("Нет региона")});
    ASSERT_EQ(Column(view, "REGION_ID"), (QStringList{"1", "2", "3", "0"}));
    Select(view, {0, 1, 2, 3});
    Fault("DirectoriesIce", "DelDirectoryItem", "BaseException", 1);
    FServer.ClearJournal();
    FPort.AnswerMessageBox(IDYES);
    Delete(window);

    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, GetLangTextFmt("want_delete_records", 0, {"4"}));
    EXPECT_EQ(Boxes()[0].Flags, MB_YESNO | MB_ICONQUESTION);
    const QList<QJsonObject> deletions = Requests("DelDirectoryItem");
    ASSERT_EQ(deletions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(JournalParameter(deletions[i], "REGION_ID").toString(), QString::number(i + 1));
        EXPECT_EQ(JournalParameter(deletions[i], "Directory_ID").toString(), "5");
    }
    EXPECT_EQ(Column(view, "REGION_ID"), (QStringList{"1", "0"}));
}

TEST_F(ListWindow, NoIsAnAnswerAndWithoutTheRightNothingIsAsked)
{
    TForm *regions = ShowList(QStringLiteral("REGIONS"));
    ASSERT_NE(regions, nullptr);
    FPort.AnswerMessageBox(IDNO);
    Delete(regions);
    EXPECT_EQ(Boxes().size(), 1);

    // CLIENTS has no delete button; the handler reached without it refuses.
    TForm *clients = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(clients, nullptr);
    FPort.ClearCalls();
    static_cast<TMinder *>(FindMinder(clients))->ForTests().DeleteGridRecords(clients->FindComponent("btnEdit"));
    EXPECT_EQ(Messages(), QStringList{QString::fromUtf8("Нет прав на выполнение данного действия")});
    EXPECT_TRUE(Requests("DelDirectoryItem").isEmpty());
    EXPECT_TRUE(Requests("DelTableRecord").isEmpty());
}

// A record open in a form goes with its form: deleting it closes the form
// first, asking about the changes typed there as the form's cross does.
// "Отмена" keeps the form and deletes nothing (its later save would change
// a record that is gone); "Нет" lets the changes go with the record; "Да"
// saves them first; a form without changes closes without a question.
struct TOpenFormDeleteCase {
    const char *Name;
    bool Changed;
    int ChangesAnswer; // 0: no question about changes expected
    bool Deleted;
    bool Saved = false;
};

std::ostream &operator<<(std::ostream &out, const TOpenFormDeleteCase &c)
{
    return out << c.Name;
}

class DeletingAnOpenRecord : public ListWindow, public ::testing::WithParamInterface<TOpenFormDeleteCase> {
protected:
    DeletingAnOpenRecord() { User = 24; }
};

TEST_P(DeletingAnOpenRecord, ClosesItsFormFirst)
{
    const TOpenFormDeleteCase &c = GetParam();
    TForm *window = ShowList(QStringLiteral("REGIONS"));
    ASSERT_NE(window, nullptr);
    TcxGridDBTableView *view = View(window, "REGIONS");
    TdxMemData *rows = view->DataController().DataSet();
    ASSERT_TRUE(rows->Locate("REGION_ID", 2));
    window->FindComponent<TcxButton>("btnEdit")->Click();
    QPointer<TForm> form = FormNamed(QStringLiteral("frmREGIONS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    if (c.Changed)
        form->FindComponent<TControl>("edtREGION_NAME")->SetText(QString::fromUtf8("Северный"));
    // The person goes back to the list to delete there.
    Bar->ActivateForm(window);
    Select(view, {1});
    FPort.ClearCalls();
    FServer.ClearJournal();
    FPort.AnswerMessageBox(IDYES);
    if (c.ChangesAnswer)
        FPort.AnswerMessageBox(c.ChangesAnswer);
    Delete(window);

    ASSERT_EQ(Boxes().size(), c.ChangesAnswer ? 2 : 1) << Messages().join('\n').toStdString();
    EXPECT_EQ(Boxes()[0].Text, GetLangTextFmt("want_delete_records", 0, {"1"}));
    if (c.ChangesAnswer) {
        EXPECT_EQ(Boxes()[1].Text, GetLangText("data_changed_can_save", 0));
    }
    EXPECT_EQ(Requests("DelDirectoryItem").size(), c.Deleted ? 1 : 0);
    EXPECT_EQ(Requests("SetDirectoryItems").size(), c.Saved ? 1 : 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.isNull(), c.Deleted) << "the form of the record";
    EXPECT_EQ(FormNamed(QStringLiteral("frmREGIONS2")) == nullptr, c.Deleted) << "a form of the record";
    EXPECT_EQ(rows->Locate("REGION_ID", 2), !c.Deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeletingAnOpenRecord,
    ::testing::Values(TOpenFormDeleteCase{"AnUnchangedFormClosesWithoutAQuestion", false, 0, true},
                      TOpenFormDeleteCase{"CancelKeepsTheFormAndTheRecord", true, IDCANCEL, false},
                      TOpenFormDeleteCase{"NoLetsTheChangesGoWithTheRecord", true, IDNO, true},
                      TOpenFormDeleteCase{"YesSavesTheChangesAndTheRecordStillGoes", true, IDYES, true, true}),
    [](const auto &info) { return std::string(info.param.Name); });

// A system record among the rows to delete refuses the whole deletion.
TEST_F(ListWindow, ASystemRecordIsNeverDeleted)
{
    TForm window;
    auto *hook = new THookData(&window);
    hook->SetName(HookDataName);
    hook->TableID = Regions;
    auto *grid = new TcxGrid(&window);
    grid->SetName("grdREGIONS");
    grid->SetParent(&window);
    TcxGridDBTableView *view = grid->CreateView<TcxGridDBTableView>();
    grid->Levels()->Add()->SetGridView(view);
    TdxMemData rows;
    rows.CreateField("REGION_ID", ftFloat);
    rows.CreateField("SYSTEM_BOOL", ftBoolean);
    rows.Open();
    rows.AppendRecord({1, false});
    rows.AppendRecord({2, true});
    TDataSource source;
    source.SetDataSet(&rows);
    view->DataController().SetDataSource(&source);
    view->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Select(view, {0, 1});
    auto *button = new TcxButton(&window);
    TMinder minder;
    minder.ForTests().DeleteGridRecords(button);
    EXPECT_EQ(Messages(), QStringList{GetLangText("cant_del_sys_rec", 0)});
    EXPECT_TRUE(Requests("DelDirectoryItem").isEmpty());
    EXPECT_EQ(rows.RecordCount(), 2);
}

TEST_F(ListWindow, TheRowsOfACachedReferenceBookAreCopiedIntoATarget)
{
    TMinder minder;
    minder.ForTests().Module().DataModule = &Module;
    TdxMemData target;
    EXPECT_EQ(minder.GetTableDataSet("REGIONS", 0, &target, false, false, nullptr), &target);
    EXPECT_EQ(target.RecordCount(), 3);
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    // Without a target the cached book itself; a table of the server when
    // none is cached.
    EXPECT_EQ(minder.GetTableDataSet("REGIONS", 0, nullptr, false, false, nullptr),
              Module.FindComponent<TdxMemData>("mddirREGIONS"));
    std::unique_ptr<TdxMemData> clients(minder.GetTableDataSet("CLIENTS", 0, nullptr, false, false, nullptr));
    ASSERT_NE(clients, nullptr);
    EXPECT_GE(clients->RecordCount(), 3);
    Fault("DynoformsIce", "GetTableData", "BaseException", 1);
    EXPECT_EQ(minder.GetTableDataSet("CLIENTS", 0, nullptr, false, false, nullptr), nullptr);
}

// A search that runs out of time reaches its caller, and the data set it
// was to refill keeps its scroll handler (the loader of child grids).
TEST_F(ListWindow, ATimedOutSearchLeavesTheTargetItsScrollHandler)
{
    MakeTheNextTableReadTimeOut();
    TMinder minder;
    minder.ForTests().Module().DataModule = &Module;
    TdxMemData target;
    int scrolled = 0;
    target.AfterScroll = [&](TdxMemData &) { ++scrolled; };
    QByteArray text;
    TPacker request(&text);
    request.AddDouble("Search_In_Table_ID", 10);
    request.AddInteger("EnableTimeOutError", 1);
    EXPECT_THROW(minder.GetTableDataSet(QString(), 1, &target, false, false, &request), ETimeoutException);
    ASSERT_TRUE(target.AfterScroll);
    EXPECT_EQ(scrolled, 0);
    // The next search answers and the handler follows the new rows.
    AnswerInTimeAgain();
    EXPECT_EQ(minder.GetTableDataSet(QString(), 1, &target, false, false, &request), &target);
    EXPECT_GE(target.RecordCount(), 3);
    EXPECT_GE(scrolled, 1);
}

// A user whose roles only let look at clients is not offered a new one:
// the button stays in its place, disabled, and its hint says why.
TEST_F(ListWindow, ANewRecordTheRolesDoNotAllowIsDisabledWithTheReason)
{
    LogOnAs(11);
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    auto *create = window->FindComponent<TControl>(QStringLiteral("btnNew"));
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->Enabled());
    EXPECT_EQ(create->Hint(), QStringLiteral("Нет прав на выполнение данного действия"));
    EXPECT_TRUE(Messages().isEmpty());
}

// The export writes what the list shows, in its order; amounts with two to
// four decimals; the export is audited and the file opened.
TEST_F(ListWindow, AnExportedListReadsBackAsTheGridShowsIt)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TcxGridDBTableView *view = View(window, "CLIENTS");
    // Whole numbers keep their format; amounts go out with two to four
    // decimals whatever their screen format, which stays as it was.
    auto *amount =
        qobject_cast<TcxCurrencyEditProperties *>(view->GetColumnByFieldName("client_id")->Properties());
    ASSERT_NE(amount, nullptr);
    amount->SetDisplayFormat(",0.00");
    const QString file = FHome.filePath("clients");
    FPort.AnswerFileDialog({file});
    FServer.ClearJournal();
    window->FindComponent<TcxButton>("btnExportToExcel")->Click();
    const QList<TUiCall> dialogs = FPort.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Dialog.Caption, "Выберите путь и название файла для экспорта");
    EXPECT_EQ(dialogs[0].Dialog.Filter, "Файлы MS Excel (*.xlsx)");
    // The list's caption is the name the dialog proposes.
    EXPECT_EQ(dialogs[0].Dialog.FileName, window->Caption() + ".xlsx");
    EXPECT_FALSE(window->Caption().isEmpty());

    const TXlsxSheet sheet = ReadXlsxSheet(file + ".xlsx");
    TdxMemData *rows = view->DataController().DataSet();
    const std::vector<int> shown = view->ShownRows();
    // The captions, the rows, and the footer's sums where the list shows them.
    const bool footer = view->OptionsView.Footer && view->DataController().FooterSummaryItems().Count() > 0;
    ASSERT_EQ(sheet.size(), qsizetype(shown.size() + 1 + (footer ? 1 : 0)));
    QStringList captions;
    for (const TXlsxCell &cell : sheet[0])
        captions << cell.Text;
    QStringList expected;
    std::vector<TcxGridDBColumn *> columns;
    for (int i = 0; i < view->ColumnCount(); ++i)
        if (view->Columns(i)->Visible())
            columns.push_back(view->Columns(i));
    for (TcxGridDBColumn *column : columns)
        expected << column->Caption();
    EXPECT_EQ(captions, expected);
    // Each column as wide as in the grid (dates never too narrow to show).
    const QMap<int, int> widths = ReadXlsxColumnPixels(file + ".xlsx");
    for (size_t c = 0; c < columns.size(); ++c) {
        const TField &field = rows->FieldByName(columns[c]->FieldName());
        const int width = columns[c]->Width();
        EXPECT_EQ(widths.value(int(c)), field.IsDateTime() ? std::max(width, 80) : width)
            << columns[c]->FieldName().toStdString();
    }
    for (size_t r = 0; r < shown.size(); ++r)
        for (size_t c = 0; c < columns.size(); ++c) {
            const TField &field = rows->FieldByName(columns[c]->FieldName());
            const TXlsxCell cell = sheet[qsizetype(r + 1)].value(qsizetype(c));
            if (rows->RowIsNull(shown[r], field)) {
                EXPECT_EQ(cell.Type, 0);
            } else if (field.IsNumeric() || field.IsDateTime()) {
                EXPECT_DOUBLE_EQ(cell.Text.toDouble(), rows->RowFloat(shown[r], field));
                auto *currency = qobject_cast<TcxCurrencyEditProperties *>(columns[c]->Properties());
                const QString format = currency ? SpreadsheetNumberFormat(currency->DisplayFormat())
                                       : field.IsDateTime() ? "dd.mm.yyyy"
                                                            : "";
                EXPECT_EQ(cell.Format, format) << columns[c]->FieldName().toStdString();
            } else {
                EXPECT_EQ(cell.Text, rows->RowText(shown[r], field));
            }
        }
    EXPECT_EQ(amount->DisplayFormat(), ",0.00");
    const QList<QJsonObject> audits = Requests("HandleCustomAuditEvent");
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(JournalParameter(audits[0], "type").toString(), "excel_export");
    EXPECT_EQ(JournalParameter(audits[0], "text").toString(), "10");
    const QList<TUiCall> opened = FPort.Calls(TUiCallKind::ShellOpen);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Text, file + ".xlsx");

    // A cancelled dialog exports nothing.
    FServer.ClearJournal();
    window->FindComponent<TcxButton>("btnExportToExcel")->Click();
    EXPECT_TRUE(Requests("HandleCustomAuditEvent").isEmpty());
}

// Every list and search window the fixtures give this user shows whole
// dates, numbers and choices, and keeps its controls inside their parents.
TEST_F(ListWindow, EveryListAndSearchWindowShowsItsValuesWholeAndStaysInsideItsParent)
{
    QStringList faults;
    int windows = 0;
    for (const TTableInfo &table : CurrentDBDescription()->Tables()) {
        QPointer<TForm> window = ShowList(table.Table_Name);
        if (!window)
            continue;
        ++windows;
        QCoreApplication::processEvents();
        CheckWindowGeometry(window, table.Table_Name, faults);
        delete window.data();
    }
    EXPECT_GE(windows, 3);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The file's place is told; when no program opens it, that is told too.
TEST_F(ListWindow, AnExportSaysWhereTheFileWentAndWhetherItOpened)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        const QString file = FHome.filePath(opens ? "opened" : "unopened");
        FPort.AnswerFileDialog({file});
        FPort.SetShellOpenResult(opens);
        FPort.ClearCalls();
        window->FindComponent<TcxButton>("btnExportToExcel")->Click();

        ASSERT_TRUE(QFile::exists(file + ".xlsx"));
        const QStringList boxes = Messages();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(file + ".xlsx")) << boxes[0].toStdString();
        EXPECT_EQ(boxes[0].contains(QString::fromUtf8("не найдена программа")), !opens)
            << boxes[0].toStdString();
    }
}

// A refresh keeps the person's row current by its key, in a list read
// through the table-data service and in a reference book alike.
TEST_F(ListWindow, ARefreshKeepsTheCurrentRecord)
{
    for (const auto &[table, key, value] :
         {std::tuple{"CLIENTS", "client_id", 2}, {"REGIONS", "REGION_ID", 2}}) {
        SCOPED_TRACE(table);
        TShowDirectoryArgs list = ShellList(QString::fromLatin1(table));
        list.Buttons.Include(sbkRefresh);
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory(list);
        TForm *window = FormNamed(QStringLiteral("frm") + QString::fromLatin1(table));
        ASSERT_NE(window, nullptr);
        TcxGridDBTableView *view = View(window, QString::fromLatin1(table));
        ASSERT_TRUE(view->DataController().DataSet()->Locate(QString::fromLatin1(key), value));
        ASSERT_NE(view->DataController().DataSet()->CurrentRow(), 0) << "not the first row already";
        auto *refresh = window->FindComponent<TcxButton>("btnRefresh");
        ASSERT_NE(refresh, nullptr);
        refresh->Click();

        TdxMemData *rows = view->DataController().DataSet();
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->FieldByName(QString::fromLatin1(key)).AsFloat(), value);
        const int shown = view->Table()->currentIndex().row();
        ASSERT_GE(shown, 0);
        EXPECT_EQ(
            rows->RowFloat(view->ShownRows()[size_t(shown)], rows->FieldByName(QString::fromLatin1(key))),
            value);
    }
}

// A designed list form of a table's own, noting how it was started.
class TfrmBankList : public TTableForm {
    Q_OBJECT
public:
    using TTableForm::TTableForm;
    void Execute() override { Started << QStringLiteral("Execute"); }
    void ExecuteWithKey(double key) override { Started << QStringLiteral("ExecuteWithKey %1").arg(key); }
    inline static QStringList Started;
};

// A table whose settings name a list form (BANKS) opens that form, started
// by Execute and holding the minder, in the work panel instead of the
// generated list; a table without one still gets the list.
TEST_F(ListWindow, AConfiguredListFormOpensInsteadOfTheList)
{
    RegisterComponentClass<TfrmBankList>();
    TfrmBankList::Started.clear();
    {
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory(ShellList(QStringLiteral("BANKS")));
    }
    EXPECT_EQ(TfrmBankList::Started, QStringList{"Execute"});
    ASSERT_EQ(Forms().size(), 1);
    auto *form = qobject_cast<TfrmBankList *>(Forms()[0]);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Parent(), Work);
    EXPECT_NE(form->FindComponent<TMinder>(QStringLiteral("Minder")), nullptr) << "the form owns the minder";
    EXPECT_EQ(form->FindComponent(QStringLiteral("grdMain")), nullptr) << "no list was built";

    EXPECT_NE(ShowList(QStringLiteral("REGIONS")), nullptr);
    EXPECT_EQ(TfrmBankList::Started, QStringList{"Execute"});
}

} // namespace
} // namespace vorn::test

#include "MinderLists_test.moc"
