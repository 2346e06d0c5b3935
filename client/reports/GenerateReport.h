// The one way a report template is started: the right check, then the
// template's parameter form in the main window's work panel.
#pragma once

#include "Minder.h"

#include <QString>
#include <QStringList>

namespace vorn {

class TControl;

// Checks the user's right to the template, loads it into a new parameter
// form, builds its rows (which may run the report at once) and registers the
// form with the bar of open forms. The keys (none, or one per record) are
// copied. The form goes into workPanel, else the main window's "pnlFrms".
// Failures are shown to the user; nothing is raised.
void GenerateReport(const QStringList *keys, int archiveMode, double templateId, double tableId,
                    const QString &values, TControl *workPanel = nullptr);

// The engine's report hook, which runs GenerateReport with the caller's
// values (the system-trigger command "PRINTFORM", the data forms' printing),
// into the work panel as GenerateReport takes it.
TGenerateReportHook ReportEntryHook(TControl *workPanel = nullptr);

// Previews a prepared report file (a main-menu item of type 7) page by page.
// Raises, with the reason, for a file that is no prepared report.
void ShowPreparedReportFile(const QString &fileName);

} // namespace vorn
