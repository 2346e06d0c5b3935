// vorn: the desktop client. Installs the data form engine, starts the session
// through the start-up keeper, shows the main window, runs until the person
// quits or the system asks the program to end (SIGTERM, SIGINT, SIGHUP), and
// takes everything down in order.
#include "ApplicationErrors.h"
#include "ApplicationTitle.h"
#include "ControlClasses.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DesignLayoutFile.h"
#include "DesktopLook.h"
#include "DisplayFormat.h"
#include "FormPrinting.h"
#include "FreezeReporter.h"
#include "GenerateReport.h"
#include "Log.h"
#include "MemData.h"
#include "Minder.h"
#include "ObjectsKeeper.h"
#include "ProgramFonts.h"
#include "QtUiPort.h"
#include "ScriptedSession.h"
#include "SecurityErrors.h"
#include "SystemEnd.h"
#include "frmAuditSettings.h"
#include "frmClientSettings.h"
#include "frmMain.h"
#include "frmMenuDesigner.h"
#include "frmSystemTrigger.h"
#include "frmTable.h"
#include "frmTableReport.h"
#include "frmExternalReports.h"
#include "frmTablesToExport.h"
#include "frmTemplatesList.h"
#include "frmDirectories.h"
#include "frmSettlements.h"
#include "frmRole.h"
#include "frmUser.h"
#include "frmServerManage.h"
#include "frmUserSessions.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace vorn;

namespace {

// How long the end that the system asked for may take once the work is kept:
// the session's end and the windows' teardown take well under a second.
constexpr int SystemEndDeadlineMs = 5000;

// The reason a start-up ends. Once the program was told to end, whoever told
// it has told the person (or the system asked), and no box may hold the end up.
void ReportFailure(const QString &text)
{
    WriteLog(QString::fromUtf8("Ошибка загрузки"), text);
    // Also where the log cannot be written (its folder is what failed).
    if (!text.isEmpty())
        std::fprintf(stderr, "vorn: %s\n", text.toUtf8().constData());
    if (!IsApplicationTerminating())
        ShowApplicationError(text);
}

// The designed forms the main menu opens by class name.
void RegisterFormClasses()
{
    RegisterComponentClass<TfrmMenuDesigner>();
    RegisterComponentClass<TfrmAuditSettings>();
    RegisterComponentClass<TfrmClientSettings>();
    RegisterComponentClass<TfrmSystemTrigger>();
    RegisterComponentClass<TfrmTable>();
    RegisterComponentClass<TfrmTablesToExport>();
    RegisterComponentClass<TfrmDirectories>();
    RegisterComponentClass<TfrmSettlements>();
    RegisterComponentClass<TfrmRole>();
    RegisterComponentClass<TfrmUser>();
    RegisterComponentClass<TfrmUserSessions>();
    RegisterComponentClass<TfrmServerManage>();
    RegisterComponentClass<TfrmTemplatesList>();
    RegisterComponentClass<TfrmExternalReports>();
    RegisterComponentClass<TfrmTableReport>();
}

int Run(QApplication &application)
{
    const std::unique_ptr<TScriptedSession> scripted = TScriptedSession::FromEnvironment();
    auto keeper = std::make_unique<TObjectsKeeper>(
        TObjectsKeeper::TSetup{QApplication::arguments(), &RegisterFormClasses, {}});
    if (!keeper->OK || IsApplicationTerminating()) {
        const int code = keeper->ExitCode();
        // A request handed over to the running instance is this start's
        // whole work done, and the keeper has logged it as such.
        if (keeper->Redirected && code == 0)
            return code;
        WriteLog(QString::fromUtf8("Ошибка загрузки"), QString::fromUtf8("!OK->OK, Выход из программы"));
        if (!keeper->FailureText.isEmpty())
            ReportFailure(keeper->FailureText);
        return code;
    }
    int code = 0;
    {
        TfrmMain main(QApplication::arguments());
        main.showMaximized();
        // Over the main window: where an end by the system left the work
        // that the open forms held.
        QTimer::singleShot(0, &main, [] { ShowKeptWorkNote(); });
        code = application.exec();
    }
    // The main window's forms are closed; the session goes with the keeper.
    keeper.reset();
    return code != 0 ? code : ApplicationExitCode();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TQtUiPort port;
    SetUiPort(&port);
    SetErrorLogProc(&WriteErrorReport);
    startFreezeDetecting();
    SetApplicationTitle(QString::fromUtf8(ProductFullName) + ' ');
    EndOnSystemSignals(&application);
    // A signal ends the run within seconds, whatever server it waits for.
    SetSystemEndDeadline(SystemEndDeadlineMs);
    WatchSessionEnd(application);
    for (const QString &missing : InstallProgramFonts())
        WriteLog(QStringLiteral("Fonts"),
                 QStringLiteral("%1 is missing (Debian's fonts-wine); windows show in another face").arg(missing));
    InstallIconTheme();
    // Whatever the machine's locale: the calendar, the grids' numbers and
    // dates and the printed reports all speak the program's language.
    InstallProgramLocale();
    if (!InstallQtTranslations())
        WriteLog(
            QStringLiteral("Translations"),
            QStringLiteral("Qt's Russian texts are missing (Debian's qt6-translations-l10n); its dialogs "
                           "show in English"));
    // The menu, the alerts and the hand-over open records through it.
    InstallDataFormEngine();
    // The print button, the print menu's layout file and its designer.
    InstallFormPrinting();
    // Layouts are designed as text or in the desktop's spreadsheet program.
    InstallLayoutDesigner();
    // PRINTFORM and the data forms' printing start templates through it.
    SetGenerateReportHook(ReportEntryHook());
    // Prepared report files chosen from the menu are previewed here.
    TfrmMain::SetPreparedReportViewer(ShowPreparedReportFile);
    // A scripted session picks a link edit's record as the list window
    // does: the key into the form's link, the record's text into the edit.
    TScriptedSession::SetValueChooser(ChooseLinkedRecord);

    int code = 0;
    try {
        code = Run(application);
    } catch (const std::exception &error) {
        ReportFailure(QString::fromUtf8(error.what()));
        code = ApplicationExitCode() != 0 ? ApplicationExitCode() : LoadingFailedExitCode;
    } catch (...) {
        ReportFailure(QString());
        code = ApplicationExitCode() != 0 ? ApplicationExitCode() : LoadingFailedExitCode;
    }
    if (code != 0)
        std::fprintf(stderr, "vorn: ended with exit code %d\n", code);
    stopFreezeDetecting();
    SetMinderFactory({});
    SetUnsavedWorkKeeper({});
    SetUnsavedWorkProbe({});
    SetErrorLogProc({});
    SetUiPort(nullptr);
    return code;
}
