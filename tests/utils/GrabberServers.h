// Servers on 127.0.0.1 for the download tests: a small HTTP server whose
// answers the tests control byte for byte, and Debian's vsftpd and openssl
// started on ports of their own with files written by the test.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Answers, by path:
//   /file      5000 bytes with Content-Length
//   /nolength  3000 bytes without it, ended by closing the connection
//   /missing   404
//   /cut       announces 10000 bytes, sends 2500 and closes
//   /held      announces 100000 bytes, sends 1000 and waits for ReleaseHeld()
//              or for the client to go away
//   /auth      the /file bytes for user "user" with password AuthPassword, 401 otherwise
class TTinyHttpServer {
public:
    static constexpr const char *AuthPassword = "pw-secret-1";

    TTinyHttpServer();
    ~TTinyHttpServer();

    QString Url(const QString &path) const;
    int Requests() const { return FRequests; }
    QByteArray LastRequest() const;
    void ReleaseHeld();
    // Waits until the client has closed a held connection.
    bool WaitHeldAbandoned();

    // The bytes the server sends for a body of `size` bytes.
    static QByteArray Body(int size);

private:
    void Accept();
    void Serve(int socket);
    bool Hold(int socket);

    int FListener = -1;
    int FPort = 0;
    std::atomic<int> FRequests{0};
    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    bool FReleased = false;
    bool FAbandoned = false;
    QByteArray FLastRequest;
    std::thread FAcceptor;
    std::vector<std::thread> FConnections;
};

// A process that serves on 127.0.0.1 until the object dies, on a port the
// system gave it (it is started on port 0), so that tests running beside it
// never race for a port.
class TServerProcess {
public:
    ~TServerProcess();
    // Empty when the server runs; otherwise why it does not.
    QString Start(const QString &program, const QStringList &arguments);
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};

// Whether a server program is installed; the tests of a server that is not
// are skipped, while one that is installed and fails to start fails them.
bool ServerInstalled(const QString &program);

// vsftpd serving `root` to anonymous users. Start's result is empty when it
// runs, otherwise the reason (the binary is missing, it did not start).
QString StartVsftpd(TServerProcess &server, const QString &root, const QString &configFolder);

// `openssl s_server` with a fresh self-signed certificate.
QString StartTlsServer(TServerProcess &server, const QString &folder);
