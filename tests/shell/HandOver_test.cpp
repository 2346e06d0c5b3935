// Handing a second instance's request over to the running one: the command
// line, the socket, and who may talk to it.
#include "HandOver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;

namespace {

// One command line and the request it has to give; an absent option leaves 0 for TableID, -1 for
// RecordID and an empty text for the others.
struct TArgumentsCase {
    QStringList Arguments;
    double TableID;
    double RecordID;
    QString ServerName;
    QString Params;
};

TEST(HandOverCommandLine, OptionsAreReadAsTheProgramWrites)
{
    // Names are matched in any case, blanks around a value are cut while those inside stay, and
    // the last of a repeated option wins: /TABLEID:5 then /TABLEID:6 gives 6. Arguments without
    // the slash or with a longer name such as /IDX are passed over. Options are split by argument,
    // not by blank, so "/PARAMS:x /ID:9" is all Params and RecordID stays -1.
    const TArgumentsCase cases[] = {
        {{}, 0, -1, "", ""},
        {{"/TABLEID:12", "/ID:34", "/SERVERNAME:Main", "/PARAMS:a=1"}, 12, 34, "Main", "a=1"},
        {{"/tableid:7", "/Id:-1"}, 7, -1, "", ""},
        {{"/TABLEID: 12 \t", "/SERVERNAME:  Две   части  "}, 12, -1, "Две   части", ""},
        {{"/TABLEID:5", "/TABLEID:6", "/ID:1,5", "/ID:2.5"}, 6, 2.5, "", ""},
        {{"/TABLEID:12", "other", "/IDX:3", "TABLEID:99"}, 12, -1, "", ""},
        {{"/PARAMS:x /ID:9"}, 0, -1, "", "x /ID:9"},
    };
    for (const TArgumentsCase &c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const THandOverRequest request = ReadCommandLineRequest(c.Arguments);
        EXPECT_EQ(request.TableID, c.TableID);
        EXPECT_EQ(request.RecordID, c.RecordID);
        EXPECT_EQ(request.ServerName, c.ServerName);
        EXPECT_EQ(request.Params, c.Params);
    }
    EXPECT_THROW(ReadCommandLineRequest({"/TABLEID:twelve"}), EHandOverArgument);
    EXPECT_THROW(ReadCommandLineRequest({"/ID:"}), EHandOverArgument);
}

class HandOverTest : public ::testing::Test {
protected:
    // Sends from another thread while this one serves the receiver.
    bool Send(const QString &caption, const THandOverRequest &request)
    {
        // SendHandOver() waits for the receiver, which can answer only while this thread's event
        // loop runs; called here directly, it would wait in vain.
        auto sent = std::async(std::launch::async, [&] { return SendHandOver(caption, request, 3000); });
        while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return sent.get();
    }

    QList<THandOverRequest> FReceived;
    // Declared after FReceived, so it is destroyed first and its callback cannot reach a list that
    // is gone.
    THandOverReceiver FReceiver{[this](const THandOverRequest &request) { FReceived << request; }};
};

TEST_F(HandOverTest, TheRunningInstanceReceivesTableAndRecord)
{
    const QString caption = "Vorn (Сервер - \"Main\")(Версия 1.0.0.0 от 01.02.2026 10:00:00)";
    ASSERT_TRUE(FReceiver.Listen(caption));
    EXPECT_EQ(QFileInfo(FReceiver.SocketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    THandOverRequest request;
    request.TableID = 12;
    request.RecordID = 34.9;
    // The line break inside Params must come through as data, though a request on the socket
    // itself ends with a line feed.
    request.Params = "CONTRACT_ID=5\r\nMODE=view";
    EXPECT_TRUE(Send(caption, request));

    ASSERT_EQ(FReceived.size(), 1);
    EXPECT_EQ(FReceived[0].TableID, 12);
    EXPECT_EQ(FReceived[0].RecordID, 34); // cut toward zero, as the window message did
    EXPECT_EQ(FReceived[0].Params, request.Params);
}

TEST_F(HandOverTest, NoInstanceOfThatCaptionMeansNoHandOver)
{
    // The caption alone decides who is reached: this one and the next differ just in the server
    // name.
    ASSERT_TRUE(FReceiver.Listen("Vorn (Сервер - \"A\")(Версия 1)"));
    THandOverRequest request;
    request.TableID = 1;
    EXPECT_FALSE(Send("Vorn (Сервер - \"B\")(Версия 1)", request));
    FReceiver.Close();
    EXPECT_FALSE(Send("Vorn (Сервер - \"A\")(Версия 1)", request));
    EXPECT_TRUE(FReceived.isEmpty());
}

TEST_F(HandOverTest, ListeningReplacesALeftOverSocketButNotALiveOne)
{
    const QString caption = "Vorn (Сервер - \"Left\")(Версия 1)";
    const QByteArray path = QFile::encodeName(HandOverSocketPath(caption));
    // What an instance that was killed leaves: a socket file nobody serves.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Closing does not remove the file that bind() made, so the path stays taken with nobody
    // listening.
    close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    ASSERT_TRUE(FReceiver.Listen(caption));
    THandOverRequest request;
    request.TableID = 3;
    EXPECT_TRUE(Send(caption, request));
    EXPECT_EQ(FReceived.size(), 1);

    THandOverReceiver second(
        [](const THandOverRequest &) { ADD_FAILURE() << "the second receiver heard it"; });
    // The first receiver still serves this path, so the second must give way and leave the socket
    // in place; the next request still reaches the first.
    EXPECT_FALSE(second.Listen(caption));
    EXPECT_TRUE(Send(caption, request));
    EXPECT_EQ(FReceived.size(), 2);
}

TEST_F(HandOverTest, MalformedRequestsAreDropped)
{
    const QString caption = "Vorn (Сервер - \"M\")(Версия 1)";
    ASSERT_TRUE(FReceiver.Listen(caption));
    auto sent = std::async(std::launch::async, [&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(FReceiver.SocketPath()).constData(),
                 sizeof address.sun_path);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return QByteArray("no connection");
        (void)!write(fd, "not json\n", 9);
        char answer[16] = {};
        // Returns 0 once the receiver closes the connection without an answer, which gives the
        // empty result expected below; a failed connect gives a text instead and cannot pass for a
        // dropped request.
        const ssize_t n = read(fd, answer, sizeof answer - 1);
        close(fd);
        return QByteArray(answer, n > 0 ? int(n) : 0);
    });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(sent.get(), QByteArray());
    EXPECT_TRUE(FReceived.isEmpty());
}

TEST_F(HandOverTest, RequestsOfAnotherUserAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QString caption = "Vorn (Сервер - \"U\")(Версия 1)";
    ASSERT_TRUE(FReceiver.Listen(caption));
    const QByteArray path = QFile::encodeName(FReceiver.SocketPath());
    // Open the doors on purpose (the socket's folder and the data folder
    // above it), so that only the peer check stands between.
    const QList<QByteArray> folders = {QFile::encodeName(QFileInfo(FReceiver.SocketPath()).path()),
                                       qgetenv("VORN_HOME")};
    QList<mode_t> modes;
    for (const QByteArray &folder : folders) {
        struct stat info {};
        stat(folder.constData(), &info);
        modes << (info.st_mode & 07777);
        // The old mode was kept above to be put back later; 0711 lets other users pass through a
        // folder without listing it.
        chmod(folder.constData(), 0711);
    }
    // Connecting to a Unix socket on Linux needs write permission on its file.
    chmod(path.constData(), 0666);

    auto answer = std::async(std::launch::async, [&] {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return QByteArray("pipe");
        // Only this thread lives on in the child, and locks held by others stay locked there, so
        // the child keeps to plain system calls and data made before the fork.
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            // The group goes first: after setuid() the process no longer has the right to change
            // it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                _exit(3);
            const char request[] = "{\"TableID\":12,\"ID\":34,\"Params\":\"\"}\n";
            // The receiver may have dropped the connection already.
            (void)!send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
            char reply[8] = {};
            const ssize_t n = read(fd, reply, sizeof reply);
            (void)!write(pipeFds[1], reply, n > 0 ? size_t(n) : 0);
            // _exit() ends the child without running the exit handlers or flushing the buffers it
            // copied from the test program.
            _exit(0);
        }
        // The read below sees the end of the pipe only when every write end is closed, so the
        // parent's own copy has to go first; a child that got no reply then shows as an empty one.
        close(pipeFds[1]);
        char reply[8] = {};
        const ssize_t n = read(pipeFds[0], reply, sizeof reply);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Tells a refusal from a child that never got to ask: 2 means it could not change user, 3
        // that it could not connect.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return QByteArray("child failed ") + QByteArray::number(WEXITSTATUS(status));
        return QByteArray(reply, n > 0 ? int(n) : 0);
    });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    for (int i = 0; i < folders.size(); ++i)
        chmod(folders[i].constData(), modes[i]);

    EXPECT_EQ(answer.get(), QByteArray());
    EXPECT_TRUE(FReceived.isEmpty());
}

} // namespace
