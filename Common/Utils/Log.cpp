/*
 * Writes log entries to a daily file, to a syslog collector over TCP, or to both, as the bits of
 * one level mask decide. WriteLog drops entries whose level is off, borrows a collector connection
 * from a shared pool for the sending, then appends a line to the file. One mutex guards the shared
 * settings, the pool and the file, while connections in use, the re-entry flag and the timer stack
 * belong to each thread. InitLog supplies the mask and the collector's address, and has to run
 * before entries with a nonzero level get through.
 */
#include "Log.h"

#include "CodePage.h"
#include "DataFolder.h"
#include "SystemQueries.h"

#include <QDir>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn {
namespace {

// A blocking TCP connection to the collector; reconnects on its next use
// after an error.
class TSyslogConnection {
public:
    ~TSyslogConnection() { Close(); }

    // Host and port matter only while no socket is open. After a failure the socket is closed and
    // the bytes are not sent again; the next call connects anew.
    bool Send(const QString &host, int port, const QByteArray &bytes)
    {
        if (FSocket < 0 && !Connect(host, port))
            return false;
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // connection closed by the other side into an error return; without it SIGPIPE would
            // by default end the process.
            const ssize_t n = ::send(FSocket, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                Close();
                return false;
            }
            sent += n;
        }
        return true;
    }

    void Close()
    {
        if (FSocket >= 0)
            ::close(FSocket);
        FSocket = -1;
    }

private:
    bool Connect(const QString &host, int port)
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
            return false;
        // Tries the resolved addresses in order until one connects. Close sets FSocket back to -1
        // after a refused attempt, which keeps the loop going.
        for (addrinfo *a = found; a && FSocket < 0; a = a->ai_next) {
            FSocket = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (FSocket >= 0 && ::connect(FSocket, a->ai_addr, a->ai_addrlen) != 0)
                Close();
        }
        freeaddrinfo(found);
        return FSocket >= 0;
    }

    int FSocket = -1;
};

struct TLogger {
    std::mutex Lock;
    // Atomic because the level checks read it without taking Lock.
    std::atomic<int> Mask{0};
    QString ApplicationName;
    QString CollectorHost;
    int CollectorPort = 0;
    QString Folder;
    // Idle connections. One that is in use has been moved out to its thread's ThreadSocket.
    std::deque<std::unique_ptr<TSyslogConnection>> Pool;
    std::function<QDateTime()> Now;
    std::function<std::uint32_t()> Tick;
    // Constant after construction, so it is read without Lock.
    const QString LocalName = GetLocalName();
};

TLogger &Logger()
{
    static TLogger logger;
    return logger;
}

thread_local std::unique_ptr<TSyslogConnection> ThreadSocket;
// Set while this thread is inside LogToSyslog, so that an entry logged from there is not sent in
// turn.
thread_local bool InSyslog = false;
thread_local std::vector<std::uint32_t> ThreadTimers;

// Takes Lock, which is not recursive: callers must not hold it, and a clock set by SetLogClock
// must not log, as it runs under the lock.
QDateTime Now()
{
    TLogger &log = Logger();
    std::lock_guard guard(log.Lock);
    return log.Now ? log.Now() : QDateTime::currentDateTime();
}

std::uint32_t Tick()
{
    {
        TLogger &log = Logger();
        std::lock_guard guard(log.Lock);
        if (log.Tick)
            return log.Tick();
    }
    return GetTickCount();
}

// The separator is part of the text, so WriteFileLine adds none after it.
const char *LevelText(int level)
{
    switch (level) {
    case llWarning:
        return "Wrn|";
    case llError:
        return "Err|";
    case llDebug:
        return "Dbg|";
    case llPacket:
        return "Pck|";
    case llThread:
        return "Thr|";
    case llDatabase:
        return "DB |";
    default:
        return "inf|";
    }
}

// Syslog severities, where a lower number is more serious: 3 is an error, 4 a warning, 5 a notice,
// 6 information and 7 debugging.
int Severity(int level)
{
    switch (level) {
    case llWarning:
        return 4;
    case llError:
        return 3;
    case llDebug:
        return 7;
    case llPacket:
        return 5;
    case llThread:
        return 5;
    case llDatabase:
        return 7;
    default:
        return 6;
    }
}

// The caller holds Lock, since the folder is worked out on first use and stored. After a failure
// it stays empty, so the next entry tries again.
QString LogFileNameAt(const QDateTime &when, const QString &filePrefix)
{
    TLogger &log = Logger();
    if (log.Folder.isEmpty()) {
        try {
            log.Folder = DataFolder() + "/log/";
        } catch (const std::runtime_error &) {
            // No data folder can be named: the start-up says so, and the
            // log is not written anywhere else (never at the root).
            return {};
        }
    }
    // Repeated for each entry, so a folder removed while the program runs is created again.
    QDir().mkpath(log.Folder);
    return log.Folder + filePrefix + when.date().toString("yyyyMMdd") + ".log";
}

void WriteFileLine(const QString &source, const QString &message, int level, const QString &tag,
                   const QString &filePrefix)
{
    // Read once, before Lock is taken, as Now locks it too. The same moment gives the line's time
    // and the file's date, so an entry made just before midnight goes to the day it shows.
    const QDateTime when = Now();
    QByteArray line;
    line.reserve(64 + source.size() + message.size());
    line += when.time().toString("hh:mm:ss:zzz").toLatin1();
    line += '|';
    line += LevelText(level);
    // Pads to five places: thread 42 becomes three spaces and "42". Longer ids are kept whole.
    line += QByteArray::number(CurrentThreadId()).rightJustified(5, ' ');
    line += '|';
    line += QByteArray::number(static_cast<qulonglong>(GetCurrentMemorySize()));
    line += '|';
    // UTF-8 with LF, as the usual Linux tools read a text: a Windows code
    // page would lose every character outside it and show the rest garbled.
    line += tag.toUtf8();
    line += '|';
    line += source.toUtf8();
    line += '\t';
    line += message.toUtf8();
    line += '\n';

    TLogger &log = Logger();
    std::lock_guard guard(log.Lock);
    // One writer at a time opens, appends and closes: lines never interleave,
    // and nothing is held open between entries.
    const QString file = LogFileNameAt(when, filePrefix);
    if (file.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(file);
    // Mode 0600 lets only the owning user read or write a newly created file.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, line.size() - written);
        // A failed write drops the rest of the line; the caller is not told.
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}

} // namespace

void InitLog(int levelMask, const QString &applicationName, const QString &collectorAddress)
{
    TLogger &log = Logger();
    std::lock_guard guard(log.Lock);
    log.Mask = levelMask;
    log.ApplicationName = applicationName;
    const qsizetype colon = collectorAddress.indexOf(':');
    // Without a colon, or with nothing before it, host and port stay as they were. "loghost:514"
    // sets both; "loghost:abc" sets the host and keeps the former port, which is 0 at first and
    // stops any sending.
    if (colon > 0) {
        log.CollectorHost = collectorAddress.left(colon);
        bool ok = false;
        const int port = collectorAddress.mid(colon + 1).toInt(&ok);
        if (ok)
            log.CollectorPort = port;
    }
}

int LogLevelMask()
{
    return Logger().Mask;
}

bool IsLogLevelOn(int level)
{
    return level == 0 || (Logger().Mask & level) != 0;
}

void WriteLog(const QString &source, const QString &message, int level, const QString &tag,
              const QString &filePrefix)
{
    if (!IsLogLevelOn(level))
        return;
    TLogger &log = Logger();
    // One copy of the mask decides on both targets, even if InitLog changes it meanwhile.
    const int mask = log.Mask;
    if (mask & lfSyslog) {
        QString host, application;
        int port = 0;
        {
            std::lock_guard guard(log.Lock);
            host = log.CollectorHost;
            port = log.CollectorPort;
            application = log.ApplicationName;
            // With an empty pool LogToSyslog makes a connection itself, so the pool grows with the
            // number of threads that send at the same time.
            if (!log.Pool.empty()) {
                ThreadSocket = std::move(log.Pool.front());
                log.Pool.pop_front();
            }
        }
        // Runs without Lock, so a slow collector holds up this thread and not the others;
        // LogToSyslog also needs the lock free for Now.
        LogToSyslog(host, port, application, Severity(level), tag, source, message);
        if (ThreadSocket) {
            std::lock_guard guard(log.Lock);
            // Returned to the front, where the next entry takes it first, so the connection used
            // last is preferred.
            log.Pool.push_front(std::move(ThreadSocket));
        }
    }
    if (!(mask & lfNoFile))
        WriteFileLine(source, message, level, tag, filePrefix);
}

// Meant to be called inside a catch block. The exception is thrown again only to reach its text;
// when none is being handled, the message stays the general one.
void LogCaughtFailure(const QString &where)
{
    QString message = QString::fromUtf8("Неизвестная ошибка");
    try {
        if (const std::exception_ptr caught = std::current_exception())
            std::rethrow_exception(caught);
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        // No text to add: the line says an unknown failure.
    }
    WriteLog(where, message, llInfo);
}

QString GetLogFileName(const QString &filePrefix)
{
    const QDateTime when = Now();
    std::lock_guard guard(Logger().Lock);
    return LogFileNameAt(when, filePrefix);
}

QList<QByteArray> SyslogPieces(const QByteArray &header, const QString &source, const QString &message)
{
    // The record ends in a carriage return, so line breaks inside the text become spaces.
    QString text = message + '\t' + source;
    text.replace('\n', ' ').replace('\r', ' ');
    const QByteArray body = text.toUtf8();
    // A record stays within 1024 bytes: header, "(n)" with up to three digits,
    // and the piece. A header that leaves no room is cut; pieces past 999 are
    // dropped.
    QByteArray head = header.left(900);
    // 1019 is 1024 less the five bytes of "(999)". With a header of 100 bytes a piece takes 919,
    // so a body of 2000 bytes gives pieces of 919, 919 and 162. The cut at 900 leaves at least
    // 119.
    const qsizetype pieceSize = 1019 - head.size();
    QList<QByteArray> pieces;
    for (qsizetype at = 0, number = 1; at < body.size() && number <= 999; at += pieceSize, ++number)
        pieces.append(head + '(' + QByteArray::number(number) + ')' + body.mid(at, pieceSize));
    return pieces;
}

void LogToSyslog(const QString &host, int port, const QString &applicationName, int severity,
                 const QString &tag, const QString &source, const QString &message)
{
    if (InSyslog || host.isEmpty() || port == 0)
        return;
    InSyslog = true;
    if (!ThreadSocket)
        ThreadSocket = std::make_unique<TSyslogConnection>();
    // Facility 1 (user-level messages); the date in year-month-day order.
    const QByteArray header = '<' + QByteArray::number(severity + 8) + ">1 "
                              + UnicodeToAnsi(Now().toString("yyyy-MM-dd hh:mm:ss.zzz "))
                              + UnicodeToAnsi(Logger().LocalName) + " [ " + UnicodeToAnsi(applicationName)
                              + ' ' + QByteArray::number(getpid()) + ' '
                              + QByteArray::number(CurrentThreadId()) + ' ' + UnicodeToAnsi(tag) + " ]";
    // After a failed piece the remaining ones are dropped, so the collector is not given later
    // pieces without the lost one.
    for (const QByteArray &piece : SyslogPieces(header, source, message))
        if (!ThreadSocket->Send(host, port, piece + '\r'))
            break;
    InSyslog = false;
}

void LogTimerStart(const QString &name, const QString &tag)
{
    if (!IsLogLevelOn(llDebug))
        return;
    // Timers nest per thread. The outermost is written without indent, and each further level adds
    // two spaces.
    ThreadTimers.push_back(Tick());
    const QString indent(2 * (ThreadTimers.size() - 1), ' ');
    WriteLog("Start ", indent + name, llDebug, tag);
}

void LogTimerStop(const QString &name, const QString &tag)
{
    if (!IsLogLevelOn(llDebug))
        return;
    // Read before any formatting, so that work is not counted in the measured time.
    const std::uint32_t now = Tick();
    if (ThreadTimers.empty())
        return;
    const QString indent(2 * (ThreadTimers.size() - 1), ' ');
    // Unsigned subtraction stays right across one overflow of the counter: from 4294967290 to 10
    // gives 16 ms.
    const std::uint32_t elapsed = now - ThreadTimers.back(); // wraps harmlessly
    // Ends the timer started last on this thread, whatever name is passed, so stops must come in
    // the reverse order of starts.
    ThreadTimers.pop_back();
    const std::uint32_t ms = elapsed % 1000, s = elapsed / 1000;
    // 3725042 ms gives s = 3725 and ms = 42, shown as 01:02:05.042. Hours start again at 0 after
    // 24.
    const QString shown =
        QString::asprintf(" %02u:%02u:%02u.%03u", (s / 3600) % 24, (s / 60) % 60, s % 60, ms);
    WriteLog("Stop  ", indent + name + shown, llDebug, tag);
}

// An empty function brings back the system clock or tick counter for that part.
void SetLogClock(std::function<QDateTime()> now, std::function<std::uint32_t()> tick)
{
    TLogger &log = Logger();
    std::lock_guard guard(log.Lock);
    log.Now = std::move(now);
    log.Tick = std::move(tick);
}

} // namespace vorn
