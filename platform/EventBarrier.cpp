#include "EventBarrier.h"

#include "Component.h"
#include "Log.h"
#include "UiPort.h"

#include <atomic>
#include <cstdio>

namespace vorn {
namespace {

// Boxes of the barrier now on the screen.
std::atomic<int> OpenBoxes{0};

struct TOpenBox {
    TOpenBox() { ++OpenBoxes; }
    ~TOpenBox() { --OpenBoxes; }
};

// Level 0: written whatever the level mask says. When the log itself fails,
// stderr is what is left.
void LogLine(const QString &source, const QString &text) noexcept
{
    try {
        WriteLog(source, text, llInfo);
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(text));
    }
}

} // namespace

QString DispatchPoint(const TComponent &component, const char *event)
{
    return (component.Name().isEmpty() ? component.ClassName() : component.Name()) + u'.'
           + QLatin1String(event);
}

void ReportHandlerFailure(const QString &dispatchPoint, const QString &message,
                          TBarrierReport report) noexcept
{
    const QString text = message.isEmpty() ? QString::fromUtf8("Неизвестная ошибка") : message;
    LogLine(dispatchPoint, text);
    if (report != TBarrierReport::Box || OpenBoxes > 0 || !HasUiPort())
        return;
    try {
        TOpenBox open;
        UiPort().MessageBox(text, QString(), MB_OK | MB_ICONERROR);
    } catch (const std::exception &error) {
        LogLine(dispatchPoint, "the error box failed: " + QString::fromUtf8(error.what()));
    } catch (...) {
        LogLine(dispatchPoint, QStringLiteral("the error box failed"));
    }
}

} // namespace vorn
