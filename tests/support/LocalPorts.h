// Ports of 127.0.0.1 for tests that run beside other tests: a port that is
// sure to refuse connections, one whose server never answers, and the port a
// server process chose itself.
// Asking the system for a free port and using it later races with every
// other test that does the same; these do not.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace vorn::test {

// A port on which connections are refused for as long as the object lives:
// its socket is bound, so no other server can take the port, but it never
// listens. Closing such a socket and hoping the port stays unused would not do.
class TClosedPort {
public:
    // port 0: one the system chooses; another: that port, such as the one of
    // a server that was just stopped (connections it left do not stand in
    // the way).
    explicit TClosedPort(int port = 0)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        if (FSocket >= 0 && port != 0)
            ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            if (FSocket >= 0)
                ::close(FSocket);
            throw std::runtime_error("cannot bind a socket on 127.0.0.1:" + std::to_string(port));
        }
        FPort = ntohs(address.sin_port);
    }
    ~TClosedPort() { ::close(FSocket); }
    TClosedPort(const TClosedPort &) = delete;
    TClosedPort &operator=(const TClosedPort &) = delete;

    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

// A port whose server never answers for as long as the object lives: it
// listens, so a connection is made, but nothing is ever read or written.
class TSilentPort {
public:
    TSilentPort()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(FSocket, 16) != 0
            || ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            if (FSocket >= 0)
                ::close(FSocket);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        FPort = ntohs(address.sin_port);
    }
    ~TSilentPort() { ::close(FSocket); }
    TSilentPort(const TSilentPort &) = delete;
    TSilentPort &operator=(const TSilentPort &) = delete;

    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

// The TCP ports of 127.0.0.1 on which the process listens, found through
// its open sockets; none while it listens on none. For servers started on
// port 0 that do not say which port they got. A child process may also hold
// listening sockets its parent left open to it, so more than one may be its.
inline QList<int> ListeningPorts(qint64 pid)
{
    // The inode of each open socket: a socket's link reads "socket:[INODE]",
    // which Qt returns made absolute.
    QSet<QByteArray> sockets;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fdFolder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = QFile::symLinkTarget(fdFolder + u'/' + fd).toLatin1();
        const qsizetype open = target.lastIndexOf('[');
        if (target.contains("socket:[") && open >= 0)
            sockets.insert(target.mid(open + 1, target.size() - open - 2));
    }
    QList<int> ports;
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (sockets.isEmpty() || !table.open(QIODevice::ReadOnly))
        return ports;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> columns = table.readLine().simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (columns.size() < 10 || columns[3] != "0A") // 0A: listening
            continue;
        const QList<QByteArray> local = columns[1].split(':');
        if (local.size() != 2 || local[0] != "0100007F" || !sockets.contains(columns[9]))
            continue;
        bool ok = false;
        const int port = local[1].toInt(&ok, 16);
        if (ok)
            ports << port;
    }
    return ports;
}

// The first of them; 0 while it listens on none.
inline int ListeningPort(qint64 pid)
{
    return ListeningPorts(pid).value(0);
}

} // namespace vorn::test
