// The one reaction of the program to a security error of a server and to a
// refused or lost connection: show the server's message, reconnect and log on
// again, abandon the request, or end the program.
#pragma once

#include <QString>

#include <functional>

namespace vorn {

// Connects to a server and logs on again; true when the session is usable.
// The flag marks a relogon that is not counted against the retry limit.
using TReconnectProc = std::function<bool(bool relogon)>;

// The client's own code for a refused or lost connection.
inline constexpr int LostConnectionCode = 104;

// 0: the session is usable or the code needs only its message (the caller
// may repeat); 1: the program is ending; 2: the request is abandoned (105).
int HandleSecurityError(int code, bool relogon, const QString &detail, const TReconnectProc &reconnect);

// Ends the program: asks the application's main loop to quit, from any
// thread, and marks the run as ending so the start-up stops. A run ended by
// a failure passes a non-zero exit code, which the entry point returns.
void TerminateApplication(int exitCode = 0);
bool IsApplicationTerminating();
int ApplicationExitCode();
// Replaces what ending the program does (the shell, tests); empty restores it.
void SetTerminateApplicationProc(std::function<void()> proc);

// While one lives, the program's own end waits: the box that says what the
// end leaves behind (where the person's work was kept) is read before the
// windows go, instead of being closed by an end asked for just before it.
// Nests; the end comes when the last hold goes.
class TEndHold {
public:
    TEndHold();
    ~TEndHold();
    TEndHold(const TEndHold &) = delete;
    TEndHold &operator=(const TEndHold &) = delete;
};
// The system asked the program to end: no hold keeps it.
void EndWithoutHolds();

// Tests only: the process-wide count of reconnects made for 102 and 117.
int SecurityRetryCount();
void ResetSecurityErrorState();

} // namespace vorn
