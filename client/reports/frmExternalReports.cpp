/*
 * Lists the reports held in outside libraries and lets a person open a report's record or call the
 * code behind it. The list is a data set of dmMain, shown through dsExternalReports, and the
 * handlers work on its current row, which they reach through Reports(). New and Edit share one
 * handler that opens the record in a form of its own, while Run and Settings share CallLibrary.
 * CallLibrary checks the row first, then loads the library, calls one function in it and releases
 * it before any outcome is shown.
 */
#include "frmExternalReports.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "ClientStoreReports.h"
#include "DataFormEngine.h"
#include "DataSource.h"
#include "ExternalReportLibrary.h"
#include "Grid.h"
#include "MemData.h"
#include "Minder.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <stdexcept>

namespace vorn {

namespace {

// Title of the message boxes that CallLibrary shows for a run; the next one is for the settings.
const QString RunCaption = QStringLiteral("Выдача отчета");
const QString SettingsCaption = QStringLiteral("Настройка отчетов");

} // namespace

// Builds the window from top to bottom: heading, tool bar, grid. The data source comes first
// because the grid is given it when it is made.
TfrmExternalReports::TfrmExternalReports(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmExternalReports"));
    SetCaption(QStringLiteral("Внешняя отчетность"));
    resize(800, 500);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    dsExternalReports = new TDataSource(this);
    dsExternalReports->SetName(QStringLiteral("dsExternalReports"));
    // Without dmMain the source has no data set. Reports() then returns null, which the handlers
    // must allow for.
    if (dmMain)
        dsExternalReports->SetDataSet(
            dmMain->FindComponent<TdxMemData>(QStringLiteral("mddirEXTERNAL_REPORTS")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblHeader = MakeHeading(this, this, QStringLiteral("lblHeader"), QStringLiteral("Внешняя отчетность"));
    layout->addWidget(lblHeader);

    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnNew = MakeTool(this, pnlTools, QStringLiteral("btnNew"), QStringLiteral("Добавить"));
    btnEdit = MakeTool(this, pnlTools, QStringLiteral("btnEdit"), QStringLiteral("Изменить"));
    btnReportSettings =
        MakeTool(this, pnlTools, QStringLiteral("btnReportSettings"), QStringLiteral("Настройка отчета"));
    btnReport = MakeTool(this, pnlTools, QStringLiteral("btnReport"), QStringLiteral("Отчет"));
    btnDelete = MakeTool(this, pnlTools, QStringLiteral("btnDelete"), QStringLiteral("Удалить"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    grdExternalReportsView = MakeGrid(this, this, grdExternalReports, QStringLiteral("grdExternalReports"),
                                      QStringLiteral("grdExternalReportsView"), dsExternalReports);
    SetPickListOptions(grdExternalReportsView);
    grdExternalReportsView->OptionsBehavior.IncSearch = true;
    grdExternalReportsView->OptionsView.ColumnAutoWidth = true;
    TcxGridDBColumn *name =
        AddColumn(grdExternalReportsView, QStringLiteral("Report_Name"), QStringLiteral("Отчет"));
    name->SetName(QStringLiteral("grdExternalReportsViewReport_Name"));
    AddFooterCount(grdExternalReportsView, QStringLiteral("Report_Name"), name);
    layout->addWidget(grdExternalReports, 1);

    // Both buttons lead to btnNewClick, which tells them apart by the sender's component name, so
    // renaming btnNew would turn adding into editing.
    btnNew->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    btnEdit->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    btnReportSettings->OnClick = [this](TComponent *sender) { btnReportSettingsClick(sender); };
    btnReport->OnClick = [this](TComponent *sender) { btnReportClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
}

TfrmExternalReports::~TfrmExternalReports() = default;

// Null when dmMain was absent at construction or had no such data set, so callers test it before
// reading a field.
TdxMemData *TfrmExternalReports::Reports() const
{
    return dsExternalReports->DataSet();
}

void TfrmExternalReports::Execute()
{
    // Looked for before this window is registered; the return keeps a second list off the bar of
    // open forms.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmExternalReports"), QString(), 0, false)) {
        Close();
        return;
    }
    // The cast gives null for a missing component as well as for one of another type; the list
    // then opens without a minder.
    if (auto *minder = dynamic_cast<TMinder *>(FindComponent(QStringLiteral("Minder")))) {
        minder->HookForm();
        if (TChangesTracer *tracer = minder->Tracer())
            tracer->StopTracing(false);
    }
    if (WindowsPanelManager)
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, {}, false, true);
}

// Leaves the close action as the caller set it.
void TfrmExternalReports::FormClose(TComponent *, TCloseAction &)
{
}

void TfrmExternalReports::btnCloseClick(TComponent *)
{
    Close();
}

// Opens the record form for a new or an existing report. Any sender but btnNew, a null one
// included, means editing, which needs a current row and beeps without one. Adding goes ahead on
// an empty list.
void TfrmExternalReports::btnNewClick(TComponent *sender)
{
    TdxMemData *reports = Reports();
    const bool edit = !sender || sender->Name() != QLatin1String("btnNew");
    if (edit && (!reports || reports->IsEmpty())) {
        UiPort().Beep();
        return;
    }
    // One empty list serves both field arguments below, which take its address, so it has to
    // outlive the OpenTable call.
    const QStringList none;
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.TableName = QStringLiteral("External_Reports");
    // Key 0 stands for a new record. The condition also keeps a null data set from being read,
    // since only editing has checked it.
    open.RecordKey = edit ? reports->FieldByName(u"External_Report_ID").AsFloat() : 0;
    open.Container = Parent();
    open.DataModule = dmMain;
    open.ParentDataSet = reports;
    open.StyleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
    open.HiddenFields = &none;
    open.ReadOnlyFields = &none;
    minder->OpenTable(open);
    // The handle is given away here and must not be used afterwards.
    HandOverToForm(std::move(minder));
}

void TfrmExternalReports::btnReportClick(TComponent *)
{
    CallLibrary(false);
}

void TfrmExternalReports::btnReportSettingsClick(TComponent *)
{
    CallLibrary(true);
}

// The checks run from the row to the file, and each one that fails shows its message and returns
// before a library is loaded. From a successful Load on, every path must reach Release.
void TfrmExternalReports::CallLibrary(bool settings)
{
    TdxMemData *reports = Reports();
    if (!reports || reports->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const QString caption = settings ? SettingsCaption : RunCaption;
    // Trimmed, so a name of blanks counts as none and gets the message below.
    const QString function =
        reports->FieldByName(settings ? u"Settings_Function_Name" : u"Function_Name").AsString().trimmed();
    if (function.isEmpty()) {
        UiPort().MessageBox(settings ? QStringLiteral("Данный отчет не имеет функций настройки.")
                                     : QStringLiteral("Данный отчет не имеет функции исполнения."),
                            caption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Trimmed so that blanks after the name cannot hide its ending: "Sales.DLL " becomes
    // "Sales.DLL", which the test below matches in either case.
    const QString fileName = reports->FieldByName(u"Library_File_Name").AsString().trimmed();
    // Libraries built for Windows cannot run here: say so instead of
    // looking for a file that cannot be there.
    if (fileName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        UiPort().MessageBox(QStringLiteral("библиотека Windows не поддерживается"), caption, MB_OK | MB_ICONERROR);
        return;
    }
    // The library gets a copy: what it writes through the address stays
    // out of the list.
    const double reportId = reports->FieldByName(u"External_Report_ID").AsFloat();
    // Consulted for a run only; the settings function is called whatever the type.
    const int callType = reports->FieldByName(u"External_Report_Call_Type_ID").AsInteger();

    TExternalReportLibrary library;
    if (!library.Load(fileName)) {
        // Named, so that the person can tell the administrator which file
        // to put in the plug-in folder.
        UiPort().MessageBox(QStringLiteral("Указанная библиотека «%1» не найдена.").arg(fileName), caption,
                            MB_OK | MB_ICONERROR);
        return;
    }
    // What went wrong is kept here and shown after the release, so no message box waits while the
    // library is still loaded.
    QString missing;
    QString failure;
    // A flag of its own, because an exception with an empty text must still be reported.
    bool failed = false;
    try {
        // Set before either function is called, and inside the try, so that a failure here also
        // leads to the release.
        library.SetDataModule(dmMain);
        if (settings) {
            // A false result means the library has no function of that name; errors inside the
            // function arrive as exceptions.
            if (!library.Settings(function, TClientStoreDynoforms::Instance(), reportId))
                missing = QStringLiteral("Функция настройки данного отчета в библиотеке не найдена!.");
        } else if (callType == 1) {
            if (!library.Run(function, TClientStoreDynoforms::Instance(), TClientStoreReports::Instance(), reportId))
                missing = QStringLiteral("Функция выполнения данного отчета в библиотеке не найдена!.");
        }
    } catch (const std::exception &error) {
        // Copied before the release: the exception's text may live in the
        // library's memory.
        failed = true;
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("неизвестная ошибка библиотеки");
    }
    // Reached after success and failure alike, since the handlers above catch everything and only
    // take notes.
    library.Release();
    // A new exception carries the copied text with the file name in front. The caught one is not
    // passed on, as it may depend on the library just released.
    if (failed)
        throw std::runtime_error(
            (QStringLiteral("Внешний отчет (") + fileName + QStringLiteral("): ") + failure).toStdString());
    if (!missing.isEmpty())
        UiPort().MessageBox(missing, caption, MB_OK | MB_ICONERROR);
}

} // namespace vorn
