/*
 * Brings a report to the screen, either as a template's parameter form or as a preview of a
 * prepared file. GenerateReport asks the store for the right first, then loads the form, places
 * it, fills its rows and hands it to the window bar, and turns a std::exception on the way into a
 * message box. ReportEntryHook wraps that same call in the engine's callback signature.
 * ShowPreparedReportFile shares none of this path and throws, so its caller has to tell the user.
 */
#include "GenerateReport.h"

#include "ClientStoreQubrix.h"
#include "DBDescription.h"
#include "StdControls.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "frmGetReportParameters.h"
#include "frmMain.h"
#include "frxReport.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace vorn {

void GenerateReport(const QStringList *keys, int archiveMode, double templateId, double tableId,
                    const QString &values, TControl *workPanel)
{
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    bool hasRight = false;
    // A failed check has been logged by the store.
    if (!store || !store->CheckUserRoleRight(templateId, hasRight))
        return;
    if (!hasRight) {
        UiPort().MessageBox(QStringLiteral("Нет прав на доступ к отчету."), QStringLiteral("Внимание"),
                            MB_OK | MB_ICONWARNING);
        return;
    }
    const QString tableName = tableId != 0 ? GetTableNameByID(tableId) : QString();
    // The form is freed unless it reached the bar of open forms.
    std::unique_ptr<TfrmGetReportParameters> form;
    // The form is declared outside this block, so after an exception it is destroyed only on
    // return, once the message box call is over.
    try {
        const QString fileName = CreateTempFileName(QStringLiteral(".adtg"));
        form = std::make_unique<TfrmGetReportParameters>(nullptr, archiveMode, templateId);
        form->LoadTemplate(fileName);
        // Without a main window either, the form stays unparented and the placing below is
        // skipped.
        if (!workPanel && frmMain)
            workPanel = frmMain->pnlFrms;
        form->SetBorderStyle(bsNone);
        // The whole work panel, also after the main window is resized or
        // maximised.
        if (workPanel) {
            form->SetParent(workPanel);
            AlignClient(form.get());
        }
        form->SetCaption(QStringLiteral("Запрос параметров отчета"));
        form->WorkFileName = fileName;
        form->BuildParameterControls(keys, tableName, values);
        form->SetName(QStringLiteral("frmGetReportParametersDynamic"));
        if (WindowsPanelManager) {
            // The callback keeps a raw pointer because the unique_ptr gives the form up below; it
            // may be called only while the form lives.
            TfrmGetReportParameters *shown = form.get();
            WindowsPanelManager->AddNewForm(
                shown, true,
                [shown](QString &key, double &recordId, QString &) { shown->GetFormKey(key, recordId); },
                true, templateId, {}, false, true);
        }
        form.release()->Show();
    } catch (const std::exception &error) {
        UiPort().MessageBox(QStringLiteral("Ошибка QubrixLib::GenerateReport\n")
                                + QString::fromUtf8(error.what()),
                            QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
    }
}

TGenerateReportHook ReportEntryHook(TControl *workPanel)
{
    // The hook passes the table's ID before the template's, GenerateReport takes them the other
    // way round. Both are doubles, so a mix-up would still compile.
    return [workPanel](const QStringList *keys, int archiveMode, const QString &, const QString &callerValues,
                       double tableId, double templateId) {
        GenerateReport(keys, archiveMode, templateId, tableId, callerValues, workPanel);
    };
}

void ShowPreparedReportFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Файл %1 не открыт: %2").arg(fileName, file.errorString()).toStdString());
    TfrxReport report;
    report.SetFileName(fileName);
    // Only a layout error is reworded with the file's name; other exceptions pass through
    // unchanged.
    try {
        report.SetPreparedPages(ReadPreparedReport(file.readAll()));
    } catch (const EReportLayoutError &error) {
        throw std::runtime_error(QStringLiteral("Файл %1 не является подготовленным отчетом: %2")
                                     .arg(QFileInfo(fileName).fileName(), QString::fromUtf8(error.what()))
                                     .toStdString());
    }
    report.ShowPreparedReport();
}

} // namespace vorn
