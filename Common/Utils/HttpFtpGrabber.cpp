/*
 * Downloads a file over HTTP, HTTPS or FTP with libcurl on a detached thread and hands the result
 * to the grabber's handlers, as bytes in memory or as a saved file. THttpFtpGrabber::Execute
 * starts a THttpFtpThread, which gathers the data and delivers it through CallGrabber on the
 * download thread or PostToGrabber on the grabber's thread. FBindLock guards the link between the
 * two, so a handler is called only while that link stands. Stopping a download means cutting the
 * link first and then setting the termination flag that the curl callbacks poll.
 */
#include "HttpFtpGrabber.h"

#include "Log.h"

#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include <curl/curl.h>

namespace vorn {

namespace {

const QString LogSource = "THttpFtpGrabber";

// Characters that may not stand in a URL as they are; everything else of
// the owner's path is passed on untouched, so paths that are already
// escaped stay as they were.
QByteArray EscapedPath(const QString &path)
{
    QByteArray escaped;
    for (const char c : path.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        // Works on UTF-8 bytes, so one non-Latin letter gives several escapes. A space turns "/a
        // b" into "/a%20b", and a tab needs the padding to become "%09". The percent sign itself
        // passes through, which keeps existing escapes from being escaped twice.
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>')
            escaped += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

TGrabberAddress ParseGrabberAddress(const QString &url)
{
    TGrabberAddress address;
    QString rest = url;
    // The scheme counts only at the start: "ftp://" further on is part of
    // a path or a query.
    if (rest.startsWith("ftp://", Qt::CaseInsensitive)) {
        address.IsFtp = true;
        rest = rest.mid(6);
    } else if (rest.startsWith("https://", Qt::CaseInsensitive)) {
        address.IsHttps = true;
        rest = rest.mid(8);
    } else if (rest.startsWith("http://", Qt::CaseInsensitive)) {
        rest = rest.mid(7);
    }
    const qsizetype slash = rest.indexOf('/');
    address.Host = slash >= 0 ? rest.left(slash) : rest;
    address.Path = slash >= 0 ? rest.mid(slash) : QString();
    const qsizetype colon = address.Host.indexOf(':');
    if (colon >= 0) {
        bool ok = false;
        const int port = address.Host.mid(colon + 1).toInt(&ok);
        address.Port = ok && port > 0 && port <= 65535 ? port : 0;
        address.Host = address.Host.left(colon);
    }
    if (address.Port == 0)
        address.Port = address.IsFtp ? 21 : address.IsHttps ? 443 : 80;
    return address;
}

QString MaskedAddress(const QString &url)
{
    const qsizetype scheme = url.indexOf("://");
    const qsizetype start = scheme >= 0 ? scheme + 3 : 0;
    qsizetype end = url.indexOf('/', start);
    if (end < 0)
        end = url.size();
    // Searching backwards from the end of the host part ignores an "@" in the path, and taking the
    // last one masks a password that contains "@" in full.
    const qsizetype at = url.lastIndexOf('@', end - 1);
    if (at < start)
        return url;
    // A first colon after the "@" introduces a port, as in "user@host:21", so there is nothing to
    // mask.
    const qsizetype colon = url.indexOf(':', start);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon + 1) + "***" + url.mid(at);
}

// One download. It lives as long as its thread or its grabber needs it; the
// grabber's handlers are reached only while it is bound to the grabber.
class THttpFtpThread : public std::enable_shared_from_this<THttpFtpThread> {
public:
    // Copies the settings, so changes made to the grabber during a download affect only the next
    // one.
    THttpFtpThread(THttpFtpGrabber *grabber)
        : FGrabber(grabber), FUrl(grabber->Url), FReferer(grabber->Referer), FUserName(grabber->UserName),
          FFileName(grabber->FileName), FPassword(grabber->Password), FOutputMode(grabber->OutputMode),
          FDownloadMode(grabber->DownloadMode), FPassive(grabber->Passive), FAgent(grabber->Agent)
    {
    }

    void Start()
    {
        // The closure owns a reference, so the object outlives the detached thread even if the
        // grabber lets go of it. The object must therefore already belong to a shared_ptr when
        // this is called.
        std::thread([self = shared_from_this()] { self->Run(); }).detach();
    }

    // From now on the thread calls none of the grabber's handlers; waits for
    // a handler call in progress on another thread.
    void Unbind()
    {
        {
            std::lock_guard bind(FBindLock);
            FGrabber = nullptr;
        }
        {
            // Progress may be waiting for an answer that a posted call no longer gives once
            // FGrabber is null; this flag ends that wait.
            std::lock_guard guard(FStateLock);
            FUnbound = true;
        }
        FStateWake.notify_all();
    }

    // Only raises the flag and returns. The transfer stops when OnData or OnTransferInfo next sees
    // it, and a wait in Progress ends at once.
    void Terminate()
    {
        {
            std::lock_guard guard(FStateLock);
            FTerminated = true;
        }
        FStateWake.notify_all();
    }

    // Does not stop the transfer by itself: Execute looks at FContinue after the transfer and then
    // skips the delivery. Nothing sets it back to true.
    void ClearContinue() { FContinue = false; }

    bool HasEnded()
    {
        std::lock_guard guard(FStateLock);
        return FEnded;
    }

    void WaitEnded()
    {
        std::unique_lock lock(FStateLock);
        FStateWake.wait(lock, [&] { return FEnded; });
    }

private:
    bool Terminated()
    {
        std::lock_guard guard(FStateLock);
        return FTerminated;
    }

    // The handler runs on the calling thread with FBindLock held, which is what makes Unbind on
    // another thread wait for it.
    template <class TCall> void CallGrabber(TCall &&call)
    {
        std::lock_guard bind(FBindLock);
        if (FGrabber)
            call(*FGrabber);
    }

    // Runs `call` with the grabber on the grabber's own thread, without
    // waiting for it.
    template <class TCall> void PostToGrabber(TCall &&call)
    {
        std::lock_guard bind(FBindLock);
        if (!FGrabber)
            return;
        QMetaObject::invokeMethod(
            &FGrabber->FContext,
            [self = shared_from_this(), call = std::forward<TCall>(call)] {
                // The grabber may have been unbound between posting and running, so the link is
                // checked again under the lock.
                std::lock_guard bind(self->FBindLock);
                if (self->FGrabber)
                    call(*self->FGrabber);
            },
            Qt::QueuedConnection);
    }

    void Run()
    {
        Execute();
        // The raw pointer stays valid because the closure made by PostToGrabber holds a shared
        // reference. This must come before FEnded is set: once WaitEnded returns, the grabber may
        // be destroyed.
        PostToGrabber([self = this](THttpFtpGrabber &grabber) { grabber.ThreadFinished(self); });
        {
            std::lock_guard guard(FStateLock);
            FEnded = true;
        }
        FStateWake.notify_all();
    }

    void Error()
    {
        WriteLog(LogSource, "Download of " + MaskedAddress(FUrl) + " failed: " + FErrorText, llError);
        CallGrabber([&](THttpFtpGrabber &grabber) { grabber.Error(FErrorText); });
    }

    void Closed()
    {
        CallGrabber([](THttpFtpGrabber &grabber) { grabber.Closed(); });
    }

    void Execute()
    {
        // This way out calls Error alone; the later ones finish with Closed as well.
        if (FUrl.isEmpty()) {
            FErrorText = "URL is empty";
            Error();
            return;
        }
        const TGrabberAddress address = ParseGrabberAddress(FUrl);
        FIsFtp = address.IsFtp;
        FErrorText.clear();
        WriteLog(LogSource, "Download of " + MaskedAddress(FUrl) + " started", llDebug);

        CURL *curl = curl_easy_init();
        if (!curl) {
            FErrorText = "The download library could not be started";
            Error();
            Closed();
            return;
        }
        FCurl = curl;
        const char *scheme = address.IsFtp ? "ftp://" : address.IsHttps ? "https://" : "http://";
        const QByteArray target = scheme + address.Host.toUtf8() + ':' + QByteArray::number(address.Port)
                                  + EscapedPath(address.Path);
        const QByteArray agent = FAgent.toUtf8(), user = FUserName.toUtf8(), password = FPassword.toUtf8(),
                         referer = FReferer.toUtf8();
        // curl keeps a pointer to this buffer rather than a copy, so it has to live until the
        // handle is cleaned up.
        char errorText[CURL_ERROR_SIZE] = {};
        curl_slist *headers = nullptr;

        curl_easy_setopt(curl, CURLOPT_URL, target.constData());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        // Keeps curl from using signals for its time-outs, which does not work with several
        // threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
        if (!user.isEmpty())
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        if (!password.isEmpty())
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &THttpFtpThread::OnData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &THttpFtpThread::OnTransferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        // Progress calls are off by default; without this line OnTransferInfo would not run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        if (FIsFtp) {
            curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, FDownloadMode == hmAscii ? 1L : 0L);
            // Active mode: the server connects back to the address the
            // control connection uses.
            if (!FPassive)
                curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
            if (!referer.isEmpty())
                curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
            // Always from the server, never from a cache on the way.
            headers = curl_slist_append(headers, "Cache-Control: no-cache");
            headers = curl_slist_append(headers, "Pragma: no-cache");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
            // A redirect may move between HTTP and HTTPS but cannot lead to FTP.
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            // An error page is not the file asked for.
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        }

        // A failed read, an error status and a transfer shorter than the
        // announced size (curl's "partial file") all end here as errors.
        const CURLcode result = curl_easy_perform(curl);
        // Termination makes curl return an error too, so the flag is checked first and a stopped
        // download is not reported as failed.
        if (!Terminated()) {
            if (result != CURLE_OK) {
                FErrorText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
                Error();
            } else if (FContinue) {
                Ended();
            }
        }
        // The object can outlive the download while the grabber or a queued call still refers to
        // it, so the data is released here.
        FData = QByteArray();
        FCurl = nullptr;
        // The header list is not copied by curl and may be freed only once the handle has finished
        // with it.
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        Closed();
    }

    // Delivers the complete download.
    void Ended()
    {
        WriteLog(LogSource,
                 "Download of " + MaskedAddress(FUrl) + " finished, " + QString::number(FData.size())
                     + " bytes",
                 llDebug);
        if (FOutputMode == omStream) {
            CallGrabber([&](THttpFtpGrabber &grabber) { grabber.DoneStream(FData, FData.size(), FUrl); });
            return;
        }
        // The whole file or nothing: a reader never sees half of it.
        QSaveFile file(FFileName);
        // QSaveFile writes to a temporary file that replaces the target only in commit. A failed
        // open, short write or failed commit leaves an existing target as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(FData) != FData.size() || !file.commit()) {
            FErrorText = "Cannot save " + FFileName + ": " + file.errorString();
            Error();
            return;
        }
        CallGrabber([&](THttpFtpGrabber &grabber) { grabber.DoneFile(FFileName, FData.size(), FUrl); });
    }

    // Returning fewer bytes than were offered makes curl end the transfer, so 0 stops it after
    // termination. Otherwise the block is added to the data held in memory, and the next one is
    // not taken until Progress returns.
    static size_t OnData(char *data, size_t size, size_t count, void *context)
    {
        auto *self = static_cast<THttpFtpThread *>(context);
        const size_t bytes = size * count;
        if (self->Terminated())
            return 0;
        if (!self->FSizeAsked) {
            // Known once the headers (HTTP) or the size reply (FTP) are in.
            curl_off_t length = -1;
            curl_easy_getinfo(self->FCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // curl gives -1 for an unknown length, stored here as 0. With a length of 1000, blocks
            // of 400, 400 and 200 report positions 400, 800 and 1000.
            self->FTotalSize = length > 0 ? length : 0;
            self->FSizeAsked = true;
        }
        self->FData.append(data, static_cast<qsizetype>(bytes));
        // Without a known size the position is not counted: progress then
        // says 0 of 0 after every block.
        if (self->FTotalSize > 0)
            self->FPosition += static_cast<qint64>(bytes);
        self->Progress();
        return bytes;
    }

    // curl calls this even while no data arrives, so a stalled connection can also be terminated;
    // a non-zero result aborts the transfer.
    static int OnTransferInfo(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<THttpFtpThread *>(context)->Terminated() ? 1 : 0;
    }

    // The progress handler runs on the grabber's thread while this one
    // waits; terminating the download ends the wait.
    void Progress()
    {
        std::uint64_t asked;
        {
            std::lock_guard guard(FStateLock);
            asked = ++FProgressAsked;
        }
        const qint64 position = FPosition, total = FTotalSize;
        PostToGrabber([self = shared_from_this(), asked, position, total](THttpFtpGrabber &grabber) {
            // After termination the handler is skipped, but the request is still marked as
            // answered below.
            if (!self->Terminated()) {
                bool cont = self->FContinue;
                grabber.Progress(0, position, total, self->FUrl, cont);
                if (!cont)
                    self->FContinue = false;
            }
            {
                std::lock_guard guard(self->FStateLock);
                self->FProgressAnswered = std::max(self->FProgressAnswered, asked);
            }
            self->FStateWake.notify_all();
        });
        std::unique_lock lock(FStateLock);
        // The grabber's thread has to run its event loop to answer; otherwise the download stands
        // still here until it is terminated or unbound.
        FStateWake.wait(lock, [&] { return FTerminated || FUnbound || FProgressAnswered >= asked; });
    }

    // Recursive because a handler called under this lock may call Terminate or Abort on the
    // grabber, which takes it again in Unbind on the same thread.
    std::recursive_mutex FBindLock;
    THttpFtpGrabber *FGrabber;

    // Guards the three flags and the two progress counters below; FStateWake is notified after
    // they change so that waiting threads look again.
    std::mutex FStateLock;
    std::condition_variable FStateWake;
    bool FTerminated = false;
    bool FUnbound = false;
    bool FEnded = false;
    std::uint64_t FProgressAsked = 0;
    std::uint64_t FProgressAnswered = 0;
    std::atomic<bool> FContinue{true};

    const QString FUrl, FReferer, FUserName, FFileName, FPassword;
    const TJvOutputMode FOutputMode;
    const TJvDownloadMode FDownloadMode;
    const bool FPassive;
    const QString FAgent;

    // Touched by the download thread only.
    CURL *FCurl = nullptr;
    bool FIsFtp = false;
    bool FSizeAsked = false;
    qint64 FPosition = 0;
    qint64 FTotalSize = 0;
    QString FErrorText;
    QByteArray FData;
};

THttpFtpGrabber::THttpFtpGrabber() : Agent("Vorn THttpFtpGrabber") {}

// FBound can hold a download that has delivered its result but is still closing, so it is emptied
// here rather than FThread alone. Unbinding happens outside FLock, which a running handler may
// need. All downloads are told to stop before the first wait, so they wind down side by side.
THttpFtpGrabber::~THttpFtpGrabber()
{
    std::vector<std::shared_ptr<THttpFtpThread>> bound;
    {
        std::lock_guard guard(FLock);
        bound.swap(FBound);
        FThread.reset();
    }
    for (const auto &thread : bound) {
        thread->Unbind();
        thread->Terminate();
    }
    for (const auto &thread : bound)
        thread->WaitEnded();
}

void THttpFtpGrabber::Execute()
{
    static std::once_flag curlReady;
    // curl's global set-up has to be done once in the process, before the first handle is created.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::lock_guard guard(FLock);
    // A call during a running download does nothing.
    if (FThread)
        return;
    std::erase_if(FBound, [](const auto &thread) { return thread->HasEnded(); });
    FThread = std::make_shared<THttpFtpThread>(this);
    FBound.push_back(FThread);
    FThread->Start();
}

// Leaves FThread null, so Execute can start a new download at once. The thread also leaves FBound,
// so the destructor does not wait for it. Returns null when nothing is running.
std::shared_ptr<THttpFtpThread> THttpFtpGrabber::TakeThread()
{
    std::lock_guard guard(FLock);
    std::shared_ptr<THttpFtpThread> thread = std::move(FThread);
    std::erase(FBound, thread);
    return thread;
}

void THttpFtpGrabber::Terminate()
{
    // The grabber's lock is let go before unbinding, which may wait for a
    // handler that itself takes that lock.
    if (const std::shared_ptr<THttpFtpThread> thread = TakeThread()) {
        // Unbinding first means the winding-down thread finds no grabber, so its closing handler
        // is not called. The call does not wait for the thread itself to end.
        thread->Unbind();
        thread->Terminate();
    }
}

void THttpFtpGrabber::Abort()
{
    if (const std::shared_ptr<THttpFtpThread> thread = TakeThread()) {
        // Cleared before Unbind, which may wait, so a transfer that completes meanwhile and has
        // not yet reached its FContinue check is not delivered.
        thread->ClearContinue();
        thread->Unbind();
        thread->Terminate();
    }
}

bool THttpFtpGrabber::GetWorking() const
{
    std::lock_guard guard(FLock);
    return FThread != nullptr;
}

void THttpFtpGrabber::DoneFile(const QString &fileName, qint64 fileSize, const QString &url)
{
    if (OnDoneFile)
        OnDoneFile(this, fileName, fileSize, url);
    // The lock is taken only after the handler returns, so the handler can call the grabber's own
    // methods. From here on GetWorking gives false, although the thread has yet to close.
    std::lock_guard guard(FLock);
    FThread.reset();
}

void THttpFtpGrabber::DoneStream(const QByteArray &stream, qint64 streamSize, const QString &url)
{
    if (OnDoneStream)
        OnDoneStream(this, stream, streamSize, url);
    std::lock_guard guard(FLock);
    FThread.reset();
}

// FThread stays set, so the grabber counts as working until ThreadFinished runs, and Execute
// called from this handler does nothing.
void THttpFtpGrabber::Error(const QString &errorMsg)
{
    if (OnError)
        OnError(this, errorMsg);
}

void THttpFtpGrabber::Progress(int userData, qint64 position, qint64 totalSize, const QString &url,
                               bool &cont)
{
    if (OnProgress)
        OnProgress(this, userData, position, totalSize, url, cont);
}

void THttpFtpGrabber::Closed()
{
    if (OnClosed)
        OnClosed(this);
}

void THttpFtpGrabber::ThreadFinished(THttpFtpThread *thread)
{
    std::lock_guard guard(FLock);
    // A new download may have started between the delivery and this queued call; the comparison
    // keeps it from being dropped in place of the finished one.
    if (FThread.get() == thread)
        FThread.reset();
    std::erase_if(FBound, [thread](const auto &bound) { return bound.get() == thread; });
}

} // namespace vorn
