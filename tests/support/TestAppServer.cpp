/*
 * Launches the application server as a child process and hands out what a test needs to talk to
 * it. The constructor forks, executes the program and blocks until its first output line names the
 * port, so proxies made afterwards can use FPort at once. The server is given a journal file in
 * the temporary folder, which the test reads and empties from its own side.
 */
#include "TestAppServer.h"

#include "AppServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vorn::test {

std::shared_ptr<Ice::Communicator> MakeClientCommunicator()
{
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.Default.EncodingVersion", "1.0");
    // Ice counts this in kilobytes: 102400 is 100 MB.
    init.properties->setProperty("Ice.MessageSizeMax", "102400");
    init.properties->setProperty("Ice.Warn.Connections", "0");
    return Ice::initialize(init);
}

TTestAppServer::TTestAppServer(const QString &fixturesFolder)
    : FJournalPath(FFolder.filePath("journal.jsonl"))
{
    // The server outlives no test: it is started detached and killed by pid,
    // with its stdout read through a pipe until it reports its port.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const QByteArray program = VORN_APPSERVER_PATH;
    const QByteArray journal = FJournalPath.toLocal8Bit();
    const QByteArray fixtures = fixturesFolder.toLocal8Bit();
    std::vector<char *> arguments{const_cast<char *>(program.constData()), const_cast<char *>("--port"),
                                  const_cast<char *>("0"), const_cast<char *>("--journal"),
                                  const_cast<char *>(journal.constData())};
    if (!fixtures.isEmpty()) {
        arguments.push_back(const_cast<char *>("--fixtures"));
        arguments.push_back(const_cast<char *>(fixtures.constData()));
    }
    arguments.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(program.constData(), arguments.data());
        _exit(127);
    }
    // With the parent's write end still open, the read below would never see the end of the pipe,
    // and a server that died before reporting would hang the test.
    close(pipeFds[1]);
    FPid = pid;
    std::string line;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(pipeFds[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        // The destructor does not run for an object whose constructor throws, so the child is
        // killed and reaped here.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("test application server did not start: " + line);
    }
    FPort = std::stoi(line.substr(prefix.size()));
}

TTestAppServer::~TTestAppServer()
{
    // waitpid returns only once the server has ended, so the folder with its journal is removed
    // after the last write.
    kill(static_cast<pid_t>(FPid), SIGTERM);
    int status = 0;
    waitpid(static_cast<pid_t>(FPid), &status, 0);
}

std::string TTestAppServer::ProxyString(const std::string &identity) const
{
    return identity + ":tcp -h 127.0.0.1 -p " + std::to_string(FPort);
}

std::shared_ptr<VornTest::ControlPrx>
TTestAppServer::Control(const std::shared_ptr<Ice::Communicator> &communicator) const
{
    // A connection of its own: a test that has the server drop the client's
    // connection must not take the control calls down with it.
    return Ice::uncheckedCast<VornTest::ControlPrx>(
        communicator->stringToProxy(ProxyString("VornTestControl"))->ice_connectionId("vorn-test-control"));
}

QList<QJsonObject> TTestAppServer::Journal() const
{
    return ReadJournalFile(FJournalPath);
}

void TTestAppServer::ClearJournal() const
{
    QFile(FJournalPath).resize(0);
}

} // namespace vorn::test
