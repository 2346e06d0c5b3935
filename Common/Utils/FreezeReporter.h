// Diagnostics for the field: every raised exception reported with its stack, a
// watchdog that reports the main thread's stack when its event loop stops
// answering, and dumps of the stacks of all threads. The unit only makes
// texts; the receivers set here decide where they go.
#pragma once

#include <QString>

#include <functional>

namespace vorn {

// A receiver of report texts. Reports are made on whichever thread raised
// the exception, on the watchdog and on the dump thread, so a receiver must
// be safe to call from any thread.
using TReportProc = std::function<void(const QString &text)>;

// ErrorLogProc receives exception and freeze reports; ThreadLogProc the
// periodic thread dumps. Empty receivers make reports be dropped.
void SetErrorLogProc(TReportProc proc);
void SetThreadLogProc(TReportProc proc);

// The receiver the program installs: the text as an error entry of the
// program log with the source "Error".
void WriteErrorReport(const QString &text);

// Whether every raised exception is reported, handled or not (the default),
// or only those that end the program.
void SetTraceAllExceptions(bool on);

// How long the main thread may take to answer before a freeze is reported
// (also the time-out of each check), and the pause after each check.
inline constexpr int DefaultFreezeTime = 60000;
inline constexpr int DefaultFreezeCheckPause = 10000;
void SetFreezeTime(int milliseconds);
int FreezeTime();
void SetFreezeCheckPause(int milliseconds);

// Starts the watchdog over the calling thread's event loop (the main
// thread's, where the windows live). A second call replaces the watchdog.
void startFreezeDetecting();
// Ends the watchdog and waits for it; called on the thread that started it.
void stopFreezeDetecting();

// Dumps every other thread's stack to ThreadLogProc after each pause; a
// second call while the dumper runs does nothing.
void startThreadDumping(int pauseMilliseconds);
void stopThreadDumping();

// The stacks of every thread of the process but the calling one.
QString getCurrentThreadDump();

} // namespace vorn
