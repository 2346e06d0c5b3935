/*
 * Writes an error to the log first, then shows it in a box if a port exists.
 */
#include "ApplicationErrors.h"

#include "ApplicationTitle.h"
#include "Log.h"
#include "UiPort.h"

namespace vorn {

void ShowApplicationError(const QString &message)
{
    WriteLog(QStringLiteral("Error"), message, llError);
    if (HasUiPort())
        UiPort().MessageBox(message, ApplicationTitle().trimmed(), MB_OK | MB_ICONERROR);
}

} // namespace vorn
