// The barrier at the places where Qt's event loop calls the program's own
// handlers (control events, event filters, grid keys, model edits): what a
// handler raises is logged and shown to the person, and never reaches Qt,
// whose event loop is not written to let exceptions through.
#pragma once

#include "DatabaseError.h"

#include <QString>

#include <exception>

namespace vorn {

class TComponent;

// How a failure at a dispatch point reaches the person.
enum class TBarrierReport {
    // One error box through the UI port, and the log line.
    Box,
    // Only the log line: a box would bring the same failure back at once
    // (a paint handler repaints the control the box uncovered).
    LogOnly,
};

// Writes the log line naming the dispatch point and what failed (an empty
// message: a failure that carries no text), and shows the error box unless
// another box of the barrier is still up: failures in the event loop that
// box runs are logged only, so a failing timer cannot stack boxes. Never
// raises.
void ReportHandlerFailure(const QString &dispatchPoint, const QString &message,
                          TBarrierReport report = TBarrierReport::Box) noexcept;

// "name.event" for a component's handler (the class name for a component
// without a name), as the log line names the dispatch point.
QString DispatchPoint(const TComponent &component, const char *event);

// Runs a handler at a dispatch point; true when it ended normally, false
// when it raised (the failure is then reported as above; an EAbort is the
// handler's own silent refusal and is reported nowhere). The name is made
// before the handler runs, which may free the object it names.
template <class F>
bool RunBarrier(const QString &dispatchPoint, F &&handler,
                TBarrierReport report = TBarrierReport::Box) noexcept
{
    try {
        handler();
        return true;
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        ReportHandlerFailure(dispatchPoint, QString::fromUtf8(error.what()), report);
    } catch (...) {
        ReportHandlerFailure(dispatchPoint, QString(), report);
    }
    return false;
}

} // namespace vorn
