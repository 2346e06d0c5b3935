// The application's box for an error that reaches a click handler: Qt's
// event loop must not see exceptions, so handlers of the person's actions
// end here.
#pragma once

#include <QString>

#include <exception>

namespace vorn {

// Logs the message and shows it with the error icon under the application's
// title.
void ShowApplicationError(const QString &message);

// Runs a handler of the person's action; what it raises is shown.
template <class F> void RunReportingErrors(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowApplicationError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowApplicationError(QString());
    }
}

} // namespace vorn
