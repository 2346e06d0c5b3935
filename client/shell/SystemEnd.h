// The end of the program that the system asks for (SIGTERM, SIGINT, SIGHUP,
// the desktop session ending): nobody is there to answer a question and no
// box may hold the end up, so what is typed into the open forms goes to
// their duplicates, the log names the files, and the next start tells the
// person where they are.
#pragma once

#include <QString>
#include <QStringList>

class QGuiApplication;
class QObject;

namespace vorn {

// Writes the duplicate of every open form with changes, names the files in
// the log with the reason, and adds them to the note for the next start;
// a duplicate that could not be written goes there with why. Answers the
// files written.
QStringList KeepWorkForNextStart(const QString &reason);

// Keeps the work as above, then ends the program with success.
void EndAtSystemRequest(const QString &reason);

// The system asked the program to end while nothing else was ending it:
// what the end cancels (the logon window) ends the program with success.
bool EndAskedBySystem();

// The program's own rule (tests run the end in their own process and leave
// it off): once the work is kept, the process ends within this many
// milliseconds whatever it still waits for, such as a server that does not
// answer a request or the session's end. 0 turns it off.
void SetSystemEndDeadline(int milliseconds);

// SIGTERM, SIGINT and SIGHUP end the program through EndAtSystemRequest. The
// handler only writes the signal's number into a socket that the main loop
// watches (the one thing a signal handler may safely do); the work is done
// there, on the main thread. The watch belongs to parent.
void EndOnSystemSignals(QObject *parent);

// The desktop session: its request to save keeps the work, and its end
// (the quit event it sends the application) ends the program as a signal
// does, instead of closing the windows through their questions. Answers
// the watch, which the application owns.
QObject *WatchSessionEnd(QGuiApplication &application);

// Where the note for the next start lives: one file's path a line, or a
// duplicate that could not be written.
QString KeptWorkNotePath();

// Shows, once, the files that a system's end kept at an earlier run and
// that are still there, and the work it could not write with why; answers
// the files shown.
QStringList ShowKeptWorkNote();

} // namespace vorn
