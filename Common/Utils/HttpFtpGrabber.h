// Downloads one file by HTTP, HTTPS or FTP on a thread of its own and hands
// it to the owner in memory or as a file.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

enum TJvDownloadMode { hmBinary, hmAscii }; // the FTP transfer type
enum TJvOutputMode { omFile, omStream };    // how the finished download is delivered

class THttpFtpGrabber;
class THttpFtpThread;

using TJvDoneFileEvent = std::function<void(THttpFtpGrabber *Sender, const QString &FileName, qint64 FileSize,
                                            const QString &Url)>;
// The data is gone when the handler returns: a handler copies what it keeps.
using TJvDoneStreamEvent = std::function<void(THttpFtpGrabber *Sender, const QByteArray &Stream,
                                              qint64 StreamSize, const QString &Url)>;
// Clearing Continue lets the transfer finish but keeps its result back.
using TJvHTTPProgressEvent = std::function<void(THttpFtpGrabber *Sender, int UserData, qint64 Position,
                                                qint64 TotalSize, const QString &Url, bool &Continue)>;
using TJvErrorEvent = std::function<void(THttpFtpGrabber *Sender, const QString &ErrorMsg)>;
using TJvNotifyEvent = std::function<void(THttpFtpGrabber *Sender)>;

// A download address taken apart: "ftp://", "http://" or "https://" at the
// start (any case; none means HTTP), host, optional ":port", path from the
// first "/" on.
struct TGrabberAddress {
    bool IsFtp = false;
    bool IsHttps = false;
    QString Host;
    int Port = 0; // the scheme's own port when none or an invalid one is given
    QString Path;
};
TGrabberAddress ParseGrabberAddress(const QString &url);

// The address with the password of any user part replaced, for logs.
QString MaskedAddress(const QString &url);

// The owner's side of a download. Set the fields and handlers, then call
// Execute. OnProgress runs on the thread that owns the grabber (it needs a
// running event loop there); OnError, OnDoneFile, OnDoneStream and OnClosed
// run on the download thread.
class THttpFtpGrabber {
public:
    THttpFtpGrabber();
    // Stops a running download and waits for its thread.
    ~THttpFtpGrabber();
    THttpFtpGrabber(const THttpFtpGrabber &) = delete;
    THttpFtpGrabber &operator=(const THttpFtpGrabber &) = delete;

    // Starts a download unless one is running.
    void Execute();
    // Leaves the running download to end by itself without calling any handler.
    void Terminate();
    // As Terminate, and the result is refused even if it is already complete.
    void Abort();
    bool GetWorking() const;

    QString Url;
    QString Referer;
    QString UserName; // empty: none
    QString Password; // empty: none
    QString FileName; // target of omFile
    TJvOutputMode OutputMode = omStream;
    TJvDownloadMode DownloadMode = hmBinary;
    bool Passive = false; // passive FTP
    QString Agent;

    TJvErrorEvent OnError;
    TJvDoneFileEvent OnDoneFile;
    TJvDoneStreamEvent OnDoneStream;
    TJvHTTPProgressEvent OnProgress;
    TJvNotifyEvent OnClosed;

private:
    friend class THttpFtpThread;

    // The thread's handlers.
    void DoneFile(const QString &fileName, qint64 fileSize, const QString &url);
    void DoneStream(const QByteArray &stream, qint64 streamSize, const QString &url);
    void Error(const QString &errorMsg);
    void Progress(int userData, qint64 position, qint64 totalSize, const QString &url, bool &cont);
    void Closed();
    void ThreadFinished(THttpFtpThread *thread);

    // Forgets the running download; returns it.
    std::shared_ptr<THttpFtpThread> TakeThread();

    mutable std::mutex FLock;
    std::shared_ptr<THttpFtpThread> FThread; // the download in progress
    // Threads that still call this grabber's handlers: the running one, and
    // those that delivered their result and are closing.
    std::vector<std::shared_ptr<THttpFtpThread>> FBound;
    // Lives on the owner's thread: calls made to the owner's thread go
    // through it, and die with it.
    QObject FContext;
};

} // namespace vorn
