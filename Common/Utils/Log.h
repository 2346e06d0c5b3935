// The program log: daily files in the data folder's "log" folder, an optional
// syslog collector over TCP, and a nested timing trace. Callable from any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace vorn {

enum TLogLevel : int {
    llInfo = 0,
    llWarning = 1,
    llError = 2,
    llDebug = 4,
    llPacket = 8,
    llThread = 16,
    llDatabase = 32,
};

// Switches of the level mask.
enum TLogFlag : int {
    lfNoFile = 0x40, // no entry reaches a file
    lfSyslog = 0x80, // enabled entries also go to the syslog collector
    lfUtf8 = 0x100,  // source and message of file lines in UTF-8
};

// Stores the mask and the application name; "host:port" names a collector.
void InitLog(int levelMask, const QString &applicationName = {}, const QString &collectorAddress = {});
int LogLevelMask();

// Level 0 is always on; any other level when it shares a bit with the mask.
bool IsLogLevelOn(int level);

void WriteLog(const QString &source, const QString &message, int level = llInfo, const QString &tag = {},
              const QString &filePrefix = {});

// Inside a catch clause: one line (level 0, written whatever the mask says)
// with where the failure was caught and the caught exception's message.
void LogCaughtFailure(const QString &where);

// Open and close one timing level of the calling thread (debug level only).
void LogTimerStart(const QString &name, const QString &tag = {});
void LogTimerStop(const QString &name, const QString &tag = {});

// Keeps a timing level open for a scope, so the trace stays balanced on
// every path out of it.
class TLogTimerScope {
public:
    explicit TLogTimerScope(QString name, QString tag = {}) : FName(std::move(name)), FTag(std::move(tag))
    {
        LogTimerStart(FName, FTag);
    }
    ~TLogTimerScope() { LogTimerStop(FName, FTag); }
    TLogTimerScope(const TLogTimerScope &) = delete;
    TLogTimerScope &operator=(const TLogTimerScope &) = delete;

private:
    QString FName;
    QString FTag;
};

// Full path of today's file for a prefix ("" for the main file).
QString GetLogFileName(const QString &filePrefix = {});

// Sends one entry to a collector over the calling thread's connection.
void LogToSyslog(const QString &host, int port, const QString &applicationName, int severity,
                 const QString &tag, const QString &source, const QString &message);

// The syslog record of one entry, cut into the pieces that are sent (each
// without its trailing CR).
QList<QByteArray> SyslogPieces(const QByteArray &header, const QString &source, const QString &message);

// Test hooks: the wall clock of log lines and the millisecond tick count of
// the timing trace. Empty functions restore the system's.
void SetLogClock(std::function<QDateTime()> now, std::function<std::uint32_t()> tick);

} // namespace vorn
