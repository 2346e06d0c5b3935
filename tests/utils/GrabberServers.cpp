#include "GrabberServers.h"

#include "LocalPorts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool SendAll(int socket, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray Header(const char *status, qsizetype length)
{
    QByteArray header = QByteArray("HTTP/1.0 ") + status + "\r\nContent-Type: application/octet-stream\r\n";
    if (length >= 0)
        header += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return header + "\r\n";
}

bool CanConnect(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool ok = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return ok;
}

QString FindProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
    return found;
}

} // namespace

TTinyHttpServer::TTinyHttpServer()
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(FListener, 16);
    ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &size);
    FPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { Accept(); });
}

TTinyHttpServer::~TTinyHttpServer()
{
    {
        std::lock_guard guard(FLock);
        FStop = true;
    }
    FWake.notify_all();
    ::shutdown(FListener, SHUT_RDWR);
    FAcceptor.join();
    ::close(FListener);
    for (std::thread &connection : FConnections)
        connection.join();
}

QString TTinyHttpServer::Url(const QString &path) const
{
    return QString("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

QByteArray TTinyHttpServer::LastRequest() const
{
    std::lock_guard guard(FLock);
    return FLastRequest;
}

void TTinyHttpServer::ReleaseHeld()
{
    {
        std::lock_guard guard(FLock);
        FReleased = true;
    }
    FWake.notify_all();
}

bool TTinyHttpServer::WaitHeldAbandoned()
{
    std::unique_lock lock(FLock);
    return FWake.wait_for(lock, std::chrono::seconds(30), [&] { return FAbandoned; });
}

QByteArray TTinyHttpServer::Body(int size)
{
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return body;
}

void TTinyHttpServer::Accept()
{
    for (;;) {
        const int socket = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            return;
        std::lock_guard guard(FLock);
        if (FStop) {
            ::close(socket);
            return;
        }
        FConnections.emplace_back([this, socket] {
            Serve(socket);
            ::close(socket);
        });
    }
}

void TTinyHttpServer::Serve(int socket)
{
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && request.size() < 65536) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
    }
    ++FRequests;
    {
        std::lock_guard guard(FLock);
        FLastRequest = request;
    }
    const QByteArray path = request.split(' ').value(1);
    if (path == "/file") {
        SendAll(socket, Header("200 OK", 5000) + Body(5000));
    } else if (path == "/nolength") {
        SendAll(socket, Header("200 OK", -1) + Body(3000));
    } else if (path == "/cut") {
        SendAll(socket, Header("200 OK", 10000) + Body(2500));
    } else if (path == "/held") {
        if (SendAll(socket, Header("200 OK", 100000) + Body(1000)) && Hold(socket))
            SendAll(socket, Body(100000).mid(1000));
    } else if (path == "/auth") {
        const QByteArray expected =
            "Authorization: Basic " + (QByteArray("user:") + AuthPassword).toBase64() + "\r\n";
        if (request.contains(expected))
            SendAll(socket, Header("200 OK", 5000) + Body(5000));
        else
            SendAll(socket, Header("401 Unauthorized", 0));
    } else {
        SendAll(socket, Header("404 Not Found", 9) + "not here\n");
    }
    ::shutdown(socket, SHUT_WR);
}

// True when released; false when the client went away or the server stops.
bool TTinyHttpServer::Hold(int socket)
{
    for (;;) {
        {
            std::lock_guard guard(FLock);
            if (FReleased)
                return true;
            if (FStop)
                return false;
        }
        pollfd watch{socket, POLLIN | POLLRDHUP, 0};
        if (::poll(&watch, 1, 20) > 0) {
            char byte;
            if (::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0) {
                {
                    std::lock_guard guard(FLock);
                    FAbandoned = true;
                }
                FWake.notify_all();
                return false;
            }
        }
    }
}

TServerProcess::~TServerProcess()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
}

QString TServerProcess::Start(const QString &program, const QStringList &arguments)
{
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(program, arguments);
    if (!FProcess.waitForStarted(10000))
        return program + " did not start: " + FProcess.errorString();
    // Until it listens: a bounded wait that only a failed start runs out.
    for (int i = 0; i < 3000; ++i) {
        FPort = vorn::test::ListeningPort(FProcess.processId());
        if (FPort != 0 && CanConnect(FPort))
            return {};
        if (FProcess.state() == QProcess::NotRunning)
            break;
        QThread::msleep(10);
    }
    return program + " does not listen: " + QString::fromLocal8Bit(FProcess.readAll());
}

bool ServerInstalled(const QString &program)
{
    return !FindProgram(program).isEmpty();
}

QString StartVsftpd(TServerProcess &server, const QString &root, const QString &configFolder)
{
    const QString program = FindProgram("vsftpd");
    if (program.isEmpty())
        return "vsftpd is not installed (Debian package vsftpd)";
    // In the foreground as the user who runs the tests, anonymous and
    // read-only, both passive and active transfers on 127.0.0.1.
    const QString config = QString("listen=YES\n"
                                   "listen_address=127.0.0.1\n"
                                   "listen_port=0\n"
                                   "background=NO\n"
                                   "run_as_launching_user=YES\n"
                                   "anonymous_enable=YES\n"
                                   "anon_root=%1\n"
                                   "local_enable=NO\n"
                                   "write_enable=NO\n"
                                   "pasv_enable=YES\n"
                                   "pasv_address=127.0.0.1\n"
                                   "port_enable=YES\n"
                                   "connect_from_port_20=NO\n"
                                   "seccomp_sandbox=NO\n"
                                   "xferlog_enable=NO\n"
                                   "syslog_enable=NO\n")
                               .arg(root);
    const QString configPath = QDir(configFolder).filePath("vsftpd.conf");
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return "cannot write " + configPath;
    file.close();
    return server.Start(program, {configPath});
}

QString StartTlsServer(TServerProcess &server, const QString &folder)
{
    const QString program = FindProgram("openssl");
    if (program.isEmpty())
        return "openssl is not installed (Debian package openssl)";
    const QString key = QDir(folder).filePath("key.pem"), certificate = QDir(folder).filePath("cert.pem");
    QProcess request;
    request.start(program,
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1"});
    if (!request.waitForFinished(30000) || request.exitCode() != 0)
        return "openssl could not make a certificate: "
               + QString::fromLocal8Bit(request.readAllStandardError());
    return server.Start(
        program, {"s_server", "-quiet", "-www", "-accept", "127.0.0.1:0", "-cert", certificate, "-key", key});
}
