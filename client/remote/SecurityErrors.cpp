#include "SecurityErrors.h"

#include "Log.h"
#include "MessageUtils.h"
#include "UiPort.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <utility>

namespace vorn {
namespace {

// Counts reconnects for 102 and 117 over the whole run; three are allowed.
std::atomic<int> RetryCount{0};
std::atomic<bool> Terminating{false};
std::atomic<int> ExitCode{0};
// The holds of the end, and whether an end waits for the last to go; the
// main thread's alone, as the end is carried out there.
int EndHolds = 0;
bool EndWaits = false;
bool HoldsIgnored = false;
std::mutex ProcLock;
std::function<void()> TerminateProc;

constexpr int MaxRetries = 3;

void ExitLoop()
{
    if (EndHolds > 0 && !HoldsIgnored) {
        EndWaits = true;
        return;
    }
    QCoreApplication::exit(ExitCode);
}

void QueueExit()
{
    // Queued, so that a request from the loading thread reaches the main loop.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &ExitLoop, Qt::QueuedConnection);
}

bool Reconnect(bool relogon, const TReconnectProc &reconnect)
{
    if (reconnect && reconnect(relogon))
        return true;
    TerminateApplication();
    return false;
}

} // namespace

void TerminateApplication(int exitCode)
{
    // A failure's code is never turned back into success by a later request.
    if (exitCode != 0)
        ExitCode = exitCode;
    Terminating = true;
    std::function<void()> proc;
    {
        std::lock_guard guard(ProcLock);
        proc = TerminateProc;
    }
    if (proc) {
        proc();
        return;
    }
    QueueExit();
}

TEndHold::TEndHold()
{
    ++EndHolds;
}

TEndHold::~TEndHold()
{
    if (--EndHolds == 0 && std::exchange(EndWaits, false))
        QueueExit();
}

void EndWithoutHolds()
{
    HoldsIgnored = true;
    if (std::exchange(EndWaits, false))
        QueueExit();
}

int ApplicationExitCode()
{
    return ExitCode;
}

bool IsApplicationTerminating()
{
    return Terminating;
}

void SetTerminateApplicationProc(std::function<void()> proc)
{
    std::lock_guard guard(ProcLock);
    TerminateProc = std::move(proc);
}

int HandleSecurityError(int code, bool relogon, const QString &detail, const TReconnectProc &reconnect)
{
    // Once the program is ending (a refused logon, the system's request), a
    // request refused meanwhile, such as the next one of a save under way,
    // asks nobody anything and starts no second logon: that would end the
    // session, keep the work and say so all over again.
    if (IsApplicationTerminating())
        return 1;
    // The refusal that ends the program says so, in the same box: the
    // person would otherwise see the program vanish after a wrong password.
    const bool lastTry = (code == 102 || code == 117) && RetryCount >= MaxRetries;
    if (code != LostConnectionCode) {
        QString text = detail;
        if (lastTry) {
            const QString end = QString::fromUtf8("Повторный вход возможен не более %1 раз за работу "
                                                  "программы: программа будет закрыта.")
                                    .arg(MaxRetries);
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + end;
            WriteLog(QString::fromUtf8("Вход в систему"),
                     QString::fromUtf8("Отказ с кодом %1 после %2 повторных входов: программа закрывается")
                         .arg(code)
                         .arg(MaxRetries));
        }
        // Without the server's messages the box still takes its caption
        // from a word, not from the message number.
        const TMessageUtils withoutMessages(nullptr);
        const TMessageUtils *messages = MessageUtils() ? MessageUtils() : &withoutMessages;
        messages->ShowComposedBox(text, MB_ICONERROR, code, 0, 100);
    }
    switch (code) {
    case 102:
    case 117:
        if (lastTry) {
            TerminateApplication();
            return 1;
        }
        if (!relogon)
            ++RetryCount;
        return Reconnect(relogon, reconnect) ? 0 : 1;
    case 103:
    case LostConnectionCode:
        return Reconnect(relogon, reconnect) ? 0 : 1;
    case 105:
        return 2;
    case 106:
    case 116:
        TerminateApplication();
        return 1;
    default:
        return 0;
    }
}

int SecurityRetryCount()
{
    return RetryCount;
}

void ResetSecurityErrorState()
{
    RetryCount = 0;
    Terminating = false;
    ExitCode = 0;
    EndWaits = false;
    HoldsIgnored = false;
}

} // namespace vorn
