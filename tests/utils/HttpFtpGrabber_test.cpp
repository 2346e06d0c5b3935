// Downloads from servers on 127.0.0.1 that each test starts: which events
// reach the owner, on which thread, and with what.
#include "HttpFtpGrabber.h"

#include "GrabberServers.h"
#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace vorn;

namespace {

// The servers are local: a proxy from the environment must not stand between.
const bool LocalWithoutProxy = qputenv("no_proxy", "127.0.0.1");

bool PumpUntil(const std::function<bool()> &condition, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// Records what a grabber tells its owner.
class TGrabberEvents {
public:
    struct TProgress {
        qint64 Position, TotalSize;
        bool OnMainThread;
    };

    explicit TGrabberEvents(THttpFtpGrabber &grabber)
    {
        grabber.OnError = [this](THttpFtpGrabber *, const QString &message) {
            std::lock_guard guard(FLock);
            Errors << message;
            OffMainThread &= !OnMain();
        };
        grabber.OnDoneStream = [this](THttpFtpGrabber *, const QByteArray &stream, qint64 size,
                                      const QString &url) {
            std::lock_guard guard(FLock);
            ++Done;
            Stream = stream;
            Size = size;
            Url = url;
            OffMainThread &= !OnMain();
        };
        grabber.OnDoneFile = [this](THttpFtpGrabber *, const QString &fileName, qint64 size,
                                    const QString &url) {
            std::lock_guard guard(FLock);
            ++Done;
            FileName = fileName;
            Size = size;
            Url = url;
        };
        grabber.OnProgress = [this](THttpFtpGrabber *, int, qint64 position, qint64 total, const QString &,
                                    bool &cont) {
            std::lock_guard guard(FLock);
            Progress.push_back({position, total, OnMain()});
            cont = Continue;
        };
        grabber.OnClosed = [this](THttpFtpGrabber *) {
            std::lock_guard guard(FLock);
            ++Closed;
            OffMainThread &= !OnMain();
        };
    }

    static bool OnMain() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

    template <class T> T Read(T TGrabberEvents::*member)
    {
        std::lock_guard guard(FLock);
        return this->*member;
    }

    QStringList Errors;
    int Done = 0;
    int Closed = 0;
    QByteArray Stream;
    qint64 Size = -1;
    QString Url, FileName;
    std::vector<TProgress> Progress;
    bool OffMainThread = true; // error, done and closed all came on the download thread
    bool Continue = true;      // what the progress handler answers

private:
    std::mutex FLock;
};

// Waits until the download has ended and its end has reached the owner.
void WaitFinished(THttpFtpGrabber &grabber, TGrabberEvents &events)
{
    ASSERT_TRUE(PumpUntil([&] { return events.Read(&TGrabberEvents::Closed) > 0 && !grabber.GetWorking(); }));
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(GrabberAddress, SchemeHostPortAndPath)
{
    struct {
        const char *url;
        bool ftp, https;
        const char *host;
        int port;
        const char *path;
    } const cases[] = {
        {"http://srv:8080/upd/new.zip", false, false, "srv", 8080, "/upd/new.zip"},
        {"FTP://files.example/pub/a.zip", true, false, "files.example", 21, "/pub/a.zip"},
        {"fTp://files.example:2121/", true, false, "files.example", 2121, "/"},
        {"HTTP://srv", false, false, "srv", 80, ""},
        {"srv/get?from=ftp://other/y", false, false, "srv", 80, "/get?from=ftp://other/y"},
        {"hTTpS://srv/x", false, true, "srv", 443, "/x"},
        {"srv:abc/x", false, false, "srv", 80, "/x"},
        {"srv:70000/x", false, false, "srv", 80, "/x"},
    };
    for (const auto &c : cases) {
        const TGrabberAddress address = ParseGrabberAddress(c.url);
        EXPECT_EQ(address.IsFtp, c.ftp) << c.url;
        EXPECT_EQ(address.IsHttps, c.https) << c.url;
        EXPECT_EQ(address.Host, c.host) << c.url;
        EXPECT_EQ(address.Port, c.port) << c.url;
        EXPECT_EQ(address.Path, c.path) << c.url;
    }
    EXPECT_EQ(MaskedAddress("ftp://user:secret@host/x"), "ftp://user:***@host/x");
    EXPECT_EQ(MaskedAddress("http://host/a:b@c"), "http://host/a:b@c");
    EXPECT_EQ(MaskedAddress("http://user@host/"), "http://user@host/");
}

class HttpGrabberTest : public ::testing::Test {
protected:
    HttpGrabberTest() : Events(Grabber) {}

    TTinyHttpServer Server;
    THttpFtpGrabber Grabber;
    TGrabberEvents Events;
};

TEST_F(HttpGrabberTest, DownloadsEndInDoneOrErrorNeverBoth)
{
    struct {
        const char *path;
        QByteArray body; // empty: the download must fail
        bool sizeKnown;
        const char *error;
    } const cases[] = {
        {"/file", TTinyHttpServer::Body(5000), true, ""},
        {"/nolength", TTinyHttpServer::Body(3000), false, ""},
        {"/missing", {}, false, "404"},
        {"/cut", {}, true, "transfer closed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        THttpFtpGrabber grabber;
        TGrabberEvents events(grabber);
        grabber.Url = Server.Url(c.path);
        grabber.Execute();
        EXPECT_TRUE(grabber.GetWorking());
        WaitFinished(grabber, events);

        EXPECT_EQ(events.Read(&TGrabberEvents::Closed), 1);
        EXPECT_TRUE(events.Read(&TGrabberEvents::OffMainThread));
        const auto progress = events.Read(&TGrabberEvents::Progress);
        for (const auto &p : progress)
            EXPECT_TRUE(p.OnMainThread);
        if (c.body.isEmpty()) {
            EXPECT_EQ(events.Read(&TGrabberEvents::Done), 0);
            ASSERT_EQ(events.Read(&TGrabberEvents::Errors).size(), 1);
            EXPECT_TRUE(events.Read(&TGrabberEvents::Errors).first().contains(c.error))
                << events.Read(&TGrabberEvents::Errors).first().toStdString();
            continue;
        }
        EXPECT_TRUE(events.Read(&TGrabberEvents::Errors).isEmpty());
        ASSERT_EQ(events.Read(&TGrabberEvents::Done), 1);
        EXPECT_EQ(events.Read(&TGrabberEvents::Stream), c.body);
        EXPECT_EQ(events.Read(&TGrabberEvents::Size), c.body.size());
        EXPECT_EQ(events.Read(&TGrabberEvents::Url), grabber.Url);
        ASSERT_FALSE(progress.empty());
        // With a known size the position counts up to it; without one both
        // stay 0.
        EXPECT_EQ(progress.back().Position, c.sizeKnown ? c.body.size() : 0);
        EXPECT_EQ(progress.back().TotalSize, c.sizeKnown ? c.body.size() : 0);
    }
    const QByteArray request = Server.LastRequest();
    EXPECT_TRUE(request.startsWith("GET /cut HTTP/1.0\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("Pragma: no-cache"));
}

TEST_F(HttpGrabberTest, RefusedResultIsNotDeliveredButClosed)
{
    Events.Continue = false;
    Grabber.Url = Server.Url("/file");
    Grabber.Execute();
    WaitFinished(Grabber, Events);
    EXPECT_FALSE(Events.Read(&TGrabberEvents::Progress).empty());
    EXPECT_EQ(Events.Read(&TGrabberEvents::Done), 0);
    EXPECT_TRUE(Events.Read(&TGrabberEvents::Errors).isEmpty());
    EXPECT_EQ(Events.Read(&TGrabberEvents::Closed), 1);
}

TEST_F(HttpGrabberTest, TerminatedDownloadCallsNothingMore)
{
    Grabber.Url = Server.Url("/held");
    Grabber.Execute();
    ASSERT_TRUE(PumpUntil([&] { return !Events.Read(&TGrabberEvents::Progress).empty(); }));
    Grabber.Terminate();
    EXPECT_FALSE(Grabber.GetWorking());
    // The thread notices, drops the connection and frees itself.
    ASSERT_TRUE(Server.WaitHeldAbandoned());
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Events.Read(&TGrabberEvents::Done), 0);
    EXPECT_EQ(Events.Read(&TGrabberEvents::Closed), 0);
    EXPECT_TRUE(Events.Read(&TGrabberEvents::Errors).isEmpty());
}

TEST_F(HttpGrabberTest, ErrorHandlerMayTerminateItsOwnDownload)
{
    const TJvErrorEvent record = Grabber.OnError;
    Grabber.OnError = [record](THttpFtpGrabber *sender, const QString &message) {
        record(sender, message);
        sender->Terminate();
    };
    Grabber.Url = Server.Url("/missing");
    Grabber.Execute();
    // The handler runs on the download's thread: the error is recorded a
    // moment before the handler's Terminate returns.
    EXPECT_TRUE(PumpUntil([&] { return !Events.Read(&TGrabberEvents::Errors).isEmpty() && !Grabber.GetWorking(); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Events.Read(&TGrabberEvents::Closed), 0);
}

TEST_F(HttpGrabberTest, DestroyingTheGrabberStopsItsDownload)
{
    {
        THttpFtpGrabber grabber;
        TGrabberEvents events(grabber);
        grabber.Url = Server.Url("/held");
        grabber.Execute();
        ASSERT_TRUE(PumpUntil([&] { return !events.Read(&TGrabberEvents::Progress).empty(); }));
    }
    EXPECT_TRUE(Server.WaitHeldAbandoned());
}

TEST_F(HttpGrabberTest, SecondExecuteWhileWorkingStartsNothing)
{
    Grabber.Url = Server.Url("/file");
    Grabber.Execute();
    Grabber.Execute();
    WaitFinished(Grabber, Events);
    EXPECT_EQ(Server.Requests(), 1);
    EXPECT_EQ(Events.Read(&TGrabberEvents::Done), 1);
}

TEST_F(HttpGrabberTest, FileOutputWithCredentialsKeepsThePasswordOutOfTheLog)
{
    InitLog(llError | llDebug);
    QTemporaryDir folder;
    Grabber.Url = Server.Url("/auth");
    Grabber.UserName = "user";
    Grabber.Password = TTinyHttpServer::AuthPassword;
    Grabber.OutputMode = omFile;
    Grabber.FileName = folder.filePath("new.zip");
    Grabber.Execute();
    WaitFinished(Grabber, Events);
    ASSERT_EQ(Events.Read(&TGrabberEvents::Done), 1)
        << Events.Read(&TGrabberEvents::Errors).join("; ").toStdString();
    EXPECT_EQ(Events.Read(&TGrabberEvents::FileName), Grabber.FileName);
    EXPECT_EQ(Events.Read(&TGrabberEvents::Size), 5000);
    EXPECT_EQ(ReadFile(Grabber.FileName), TTinyHttpServer::Body(5000));

    // A file that cannot be written is a failure, not a finished download.
    THttpFtpGrabber unsaved;
    TGrabberEvents notSaved(unsaved);
    unsaved.Url = Server.Url("/file");
    unsaved.OutputMode = omFile;
    unsaved.FileName = folder.filePath("absent/new.zip");
    unsaved.Execute();
    WaitFinished(unsaved, notSaved);
    EXPECT_EQ(notSaved.Read(&TGrabberEvents::Done), 0);
    ASSERT_EQ(notSaved.Read(&TGrabberEvents::Errors).size(), 1);
    EXPECT_TRUE(notSaved.Read(&TGrabberEvents::Errors).first().startsWith("Cannot save "));
    EXPECT_FALSE(QFile::exists(unsaved.FileName));

    // A failure is logged, still without the password.
    THttpFtpGrabber failing;
    TGrabberEvents failed(failing);
    failing.Url = Server.Url("/missing");
    failing.UserName = "user";
    failing.Password = TTinyHttpServer::AuthPassword;
    failing.Execute();
    WaitFinished(failing, failed);
    InitLog(0);
    const QByteArray log = ReadFile(GetLogFileName());
    EXPECT_TRUE(log.contains("/missing failed")) << log.toStdString();
    EXPECT_FALSE(log.contains(TTinyHttpServer::AuthPassword));
}

TEST_F(HttpGrabberTest, EmptyAddressIsAnErrorWithoutClosing)
{
    Grabber.Execute();
    ASSERT_TRUE(PumpUntil([&] { return !Grabber.GetWorking(); }));
    EXPECT_EQ(Events.Read(&TGrabberEvents::Errors), QStringList{"URL is empty"});
    EXPECT_EQ(Events.Read(&TGrabberEvents::Closed), 0);
}

TEST(HttpsGrabber, ServerCertificateIsVerified)
{
    QTemporaryDir folder;
    TServerProcess server;
    if (!ServerInstalled("openssl"))
        GTEST_SKIP() << "openssl is not installed (Debian package openssl)";
    const QString problem = StartTlsServer(server, folder.path());
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    THttpFtpGrabber grabber;
    TGrabberEvents events(grabber);
    grabber.Url = QString("https://127.0.0.1:%1/").arg(server.Port());
    grabber.Execute();
    WaitFinished(grabber, events);
    EXPECT_EQ(events.Read(&TGrabberEvents::Done), 0);
    ASSERT_EQ(events.Read(&TGrabberEvents::Errors).size(), 1);
    EXPECT_TRUE(events.Read(&TGrabberEvents::Errors).first().contains("certificate"))
        << events.Read(&TGrabberEvents::Errors).first().toStdString();
}

TEST(FtpGrabber, PassiveActiveAndMissingFiles)
{
    QTemporaryDir folder;
    const QString root = folder.filePath("pub");
    QDir().mkpath(root);
    const QByteArray body = TTinyHttpServer::Body(70000);
    QFile file(root + "/new.zip");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    TServerProcess server;
    if (!ServerInstalled("vsftpd"))
        GTEST_SKIP() << "vsftpd is not installed (Debian package vsftpd)";
    const QString problem = StartVsftpd(server, root, folder.path());
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    InitLog(llError | llDebug);
    struct {
        const char *path;
        bool passive;
        bool found;
    } const cases[] = {
        {"/new.zip", true, true},
        {"/new.zip", false, true},
        {"/absent.zip", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.passive ? " passive" : " active"));
        THttpFtpGrabber grabber;
        TGrabberEvents events(grabber);
        grabber.Url = QString("FTP://127.0.0.1:%1%2").arg(server.Port()).arg(c.path);
        grabber.Passive = c.passive;
        grabber.UserName = "anonymous";
        grabber.Password = "ftp-secret-2";
        grabber.Execute();
        WaitFinished(grabber, events);
        EXPECT_EQ(events.Read(&TGrabberEvents::Closed), 1);
        if (!c.found) {
            EXPECT_EQ(events.Read(&TGrabberEvents::Done), 0);
            EXPECT_EQ(events.Read(&TGrabberEvents::Errors).size(), 1);
            continue;
        }
        ASSERT_EQ(events.Read(&TGrabberEvents::Done), 1)
            << events.Read(&TGrabberEvents::Errors).join("; ").toStdString();
        EXPECT_EQ(events.Read(&TGrabberEvents::Stream), body);
        const auto progress = events.Read(&TGrabberEvents::Progress);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().Position, body.size());
        EXPECT_EQ(progress.back().TotalSize, body.size());
        for (const auto &p : progress)
            EXPECT_TRUE(p.OnMainThread);
        EXPECT_TRUE(events.Read(&TGrabberEvents::OffMainThread));
    }
    InitLog(0);
    EXPECT_FALSE(ReadFile(GetLogFileName()).contains("ftp-secret-2"));
}
