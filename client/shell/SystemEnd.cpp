#include "SystemEnd.h"

#include "DataFolder.h"
#include "DataFormEngine.h"
#include "Log.h"
#include "SecurityErrors.h"
#include "UiPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace vorn {
namespace {

const QString LogSource = QString::fromUtf8("Завершение");

// A line of the note that tells of work that could not be written, not of
// a file: a file's line is its absolute path.
const QString UnkeptMark = QStringLiteral("unkept\t");

QStringList ReadNote()
{
    QFile file(KeptWorkNotePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Written whole or not at all: a note cut short would name half a path.
bool WriteNote(const QStringList &lines)
{
    if (lines.isEmpty())
        return !QFile::exists(KeptWorkNotePath()) || QFile::remove(KeptWorkNotePath());
    // Flushed first: a commit after bytes the disk refused would put a cut
    // note in the place of the whole one.
    QSaveFile file(KeptWorkNotePath());
    return file.open(QIODevice::WriteOnly) && file.write((lines.join(u'\n') + u'\n').toUtf8()) >= 0
           && file.flush() && file.commit();
}

// Adds the lines the note does not hold yet.
void AddToNote(const QStringList &lines)
{
    QStringList note = ReadNote();
    for (const QString &line : lines)
        if (!note.contains(line))
            note << line;
    if (!WriteNote(note))
        WriteLog(LogSource, QString::fromUtf8("Не удалось записать ") + KeptWorkNotePath());
}

std::atomic<int> EndDeadlineMs{0};
std::atomic<bool> EndAsked{false};
std::atomic<bool> EndDeadlineArmed{false};

// The main thread may be held by a call whose server does not answer (a
// report, a save, the session's end); the system asked the program to end
// and its work is kept, so the process ends on its own once the time is up.
void ArmEndDeadline()
{
    const int milliseconds = EndDeadlineMs;
    if (milliseconds <= 0 || EndDeadlineArmed.exchange(true))
        return;
    std::thread([milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        WriteLog(LogSource,
                 QString::fromUtf8("Программа завершается, не дождавшись ответа сервера: прошло %1 с "
                                   "после требования системы")
                     .arg(milliseconds / 1000.0));
        ::_exit(ApplicationExitCode());
    }).detach();
}

// The signal's side of the socket pair and the loop's side.
int SignalSocket[2] = {-1, -1};

void OnSignal(int signal)
{
    // write() is async-signal-safe; errno is the interrupted code's.
    const int saved = errno;
    const char number = char(signal);
    (void)!write(SignalSocket[1], &number, 1);
    errno = saved;
}

QString SignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// The application's quit event comes from the desktop session's end (our
// own code ends the loop without one, and a last window closes only once
// the program is ending).
class TSessionEndWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()
            && !IsApplicationTerminating()) {
            EndAtSystemRequest(QString::fromUtf8("рабочий сеанс завершается"));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString KeptWorkNotePath()
{
    return DataFolder() + QStringLiteral("/unsaved-work.txt");
}

QStringList KeepWorkForNextStart(const QString &reason)
{
    QStringList files;
    try {
        files = KeepUnsavedWork();
    } catch (const std::exception &error) {
        WriteLog(LogSource, reason + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (...) {
        LogCaughtFailure(QStringLiteral("KeepWorkForNextStart"));
    }
    // A duplicate that could not be written is no work kept: the log says
    // which and why, never that it is there, at the level every mask writes
    // (nobody is there to be told now), and the next start tells the person.
    const QStringList unkept = UnkeptWork();
    if (!unkept.isEmpty())
        WriteLog(LogSource, reason + QString::fromUtf8(": несохраненные данные не удалось записать: ")
                                + unkept.join(QStringLiteral("; ")));
    if (files.isEmpty() && unkept.isEmpty()) {
        WriteLog(LogSource, reason + QString::fromUtf8(": несохраненных данных нет"));
        return files;
    }
    if (!files.isEmpty())
        WriteLog(LogSource, reason + QString::fromUtf8(": несохраненные данные записаны в файлы ")
                                + files.join(QStringLiteral(", ")));
    QStringList lines = files;
    for (const QString &line : unkept)
        lines << UnkeptMark + QString(line).replace(u'\n', u' ');
    AddToNote(lines);
    return files;
}

void SetSystemEndDeadline(int milliseconds)
{
    EndDeadlineMs = milliseconds;
}

bool EndAskedBySystem()
{
    return EndAsked && IsApplicationTerminating();
}

void EndAtSystemRequest(const QString &reason)
{
    // Asked before anything failed: whatever the end cancels (the logon
    // window) was not the person's cancelling.
    if (!IsApplicationTerminating())
        EndAsked = true;
    // A second request while the first is under way has nothing left to keep.
    if (!IsApplicationTerminating())
        KeepWorkForNextStart(QString::fromUtf8("Программа завершается по требованию системы (") + reason
                             + u')');
    // Nobody is there to read a box that would hold the end.
    EndWithoutHolds();
    TerminateApplication();
    ArmEndDeadline();
}

void EndOnSystemSignals(QObject *parent)
{
    // Non-blocking: a burst of signals that fills the socket loses bytes,
    // never blocks the handler.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalSocket) != 0) {
        WriteLog(LogSource, QStringLiteral("The system's signals cannot be watched"));
        return;
    }
    auto *notifier = new QSocketNotifier(SignalSocket[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char number = 0;
        int received = 0;
        while (read(SignalSocket[0], &number, 1) == 1)
            received = number;
        if (received != 0)
            EndAtSystemRequest(SignalName(received));
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

QObject *WatchSessionEnd(QGuiApplication &application)
{
    auto *watch = new TSessionEndWatch(&application);
    application.installEventFilter(watch);
#if QT_CONFIG(sessionmanager)
    // The session saves before it ends, and may end without asking again
    // (its display gone): the work is kept now, the program goes on.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, watch, [](QSessionManager &) {
        KeepWorkForNextStart(QString::fromUtf8("Рабочий сеанс сохраняется"));
    });
#endif
    return watch;
}

QStringList ShowKeptWorkNote()
{
    const QStringList noted = ReadNote();
    if (noted.isEmpty())
        return {};
    QStringList shown;
    QStringList unkept;
    for (const QString &line : noted) {
        if (line.startsWith(UnkeptMark))
            unkept << line.mid(UnkeptMark.size());
        else if (QFile::exists(line))
            shown << line;
    }
    QString text = QString::fromUtf8("Программа была завершена системой.");
    if (!shown.isEmpty())
        text += QString::fromUtf8(" Несохраненные данные открытых форм записаны в файлы:\n")
                + QDir::toNativeSeparators(shown.join(u'\n'));
    if (!unkept.isEmpty())
        text += (shown.isEmpty() ? QString::fromUtf8(" ") : QStringLiteral("\n"))
                + QString::fromUtf8("Несохраненные данные открытых форм записать не удалось:\n")
                + unkept.join(u'\n');
    if (!shown.isEmpty() || !unkept.isEmpty())
        UiPort().MessageBox(text, QString::fromUtf8("Внимание"),
                            MB_OK | (unkept.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    // An end that came while the box was up added its own lines: they stay
    // for the next start.
    QStringList left = ReadNote();
    for (const QString &line : noted)
        left.removeAll(line);
    WriteNote(left);
    return shown;
}

} // namespace vorn
