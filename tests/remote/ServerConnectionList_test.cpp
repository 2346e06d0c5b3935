// The server list: groups by priority, servers by type, refresh from the
// locators, and what happens to the file when a locator answers badly.
#include "ScriptedUiPort.h"
#include "ServerConnectionList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vorn;

namespace {

// Builds one server element. The host is derived from the name, so alpha gets h-alpha. A null port
// leaves the attribute out, while an empty string writes an empty attribute; the tests use both as
// different kinds of bad input.
QByteArray Server(const char *type, const char *name, const char *port = "4061")
{
    QByteArray line =
        QByteArray("<server type=\"") + type + "\" name=\"" + name + "\" host=\"h-" + name + "\"";
    if (port)
        line += QByteArray(" port=\"") + port + "\"";
    return line + "/>";
}

// The priority is passed as text, not as a number, so that a test can also write an empty one.
QByteArray Group(const char *name, const char *priority, const QByteArray &servers)
{
    return QByteArray("<servergroup name=\"") + name + "\" priority=\"" + priority + "\">" + servers
           + "</servergroup>";
}

// Wraps ready-made groups and locators into a whole document. With both empty it still gives a
// well-formed list, which the validity test expects to be accepted.
QByteArray List(const QByteArray &groups, const QByteArray &locators = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<remote version=\"7\"><locators>" + locators
           + "</locators><servergroups>" + groups + "</servergroups></remote>";
}

// Nothing is escaped in these helpers, so the arguments must not contain characters that are
// special in XML.
QByteArray Locator(const char *url, const char *priority)
{
    return QByteArray("<locator url=\"") + url + "\" priority=\"" + priority + "\"/>";
}

// What the locators answer: a body, or an error for an address not listed.
struct TFakeLocators {
    std::map<QString, QByteArray> Answers;
    QStringList Asked;
    // The returned function keeps a pointer to this object, so the object must outlive the list
    // that calls it.
    TServerListFetch Fetch()
    {
        return [this](const QString &url) {
            // Recorded before the lookup, so an address that fails is listed too and the order of
            // all attempts can be compared.
            Asked << url;
            const auto it = Answers.find(url);
            if (it == Answers.end())
                throw std::runtime_error("connection refused");
            return it->second;
        };
    }
};

// The names handed out until the list is exhausted.
QStringList Drain(TServerConnectionList &list)
{
    QStringList names;
    // The bound turns a list that starts over into a failure instead of an endless loop. The
    // largest case here hands out four servers.
    for (int i = 0; i < 50; ++i) {
        const TServerConnection *connection = list.GetNextConnection();
        if (!connection)
            return names;
        names << connection->Name;
    }
    ADD_FAILURE() << "the list never ran out";
    return names;
}

// One row of the table in Cases. Rows are filled by position, so a new or moved field means
// changing every row.
struct TListCase {
    const char *Title;
    std::optional<QByteArray> File; // nullopt: no file
    QString ServerType;
    QStringList DefaultLocators;
    std::map<QString, QByteArray> Answers;
    // Servers in the order of their groups; within a group any order.
    std::vector<std::set<QString>> Expected;
    // The addresses in the exact order they were asked, including those that failed.
    QStringList Asked;
    int Boxes;
    // The file afterwards; nullopt: as it was.
    std::optional<QByteArray> FileAfter;
};

// Gives each test its own empty folder and scripted user interface. FPort is declared before
// FScope because the scope is built on it and has to be destroyed first.
class ServerListTest : public ::testing::Test {
protected:
    QString Path() const { return FFolder.filePath("servers.xml"); }
    // A failed ASSERT returns from this method only, not from the test that called it. The file is
    // closed when the method ends, so the list reads the complete text.
    void Write(const QByteArray &text) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read() const
    {
        QFile file(Path());
        // A missing file reads as a marker text, so "no file" can be compared like any other
        // content, before and after a case.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir FFolder;
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
};

// Each row sets up a file and the locators' answers, builds a list, drains it, and then compares
// the servers, the addresses asked, the message boxes and the file left behind.
TEST_F(ServerListTest, Cases)
{
    // The group of priority 2 is written first, so getting a and b before c and d shows that the
    // priority decides, not the place in the file.
    const QByteArray twoGroups = List(Group("far", "2", Server("RIVID4", "c") + Server("RIVID4", "d"))
                                      + Group("near", "1", Server("RIVID4", "a") + Server("RIVID4", "b")));
    const QByteArray fresh = List(Group("new", "1", Server("RIVID4", "n1")));
    // In the negative row, priorities 3, -1 and -5 give q, p, r. In the row with the missing port
    // the correct server is not handed out either: one bad entry discards the servers of the whole
    // file. There the default locators are asked before the file's own locator of priority 3. An
    // empty last field means the file must stay unchanged.
    const TListCase cases[] = {
        {"the group of the lower priority comes first, each server once",
         twoGroups,
         "RIVID4",
         {},
         {},
         {{"a", "b"}, {"c", "d"}},
         {},
         0,
         {}},
        {"groups of equal priority in the order of the file",
         List(Group("first", "5", Server("RIVID4", "x")) + Group("second", "5", Server("RIVID4", "y"))),
         "RIVID4",
         {},
         {},
         {{"x"}, {"y"}},
         {},
         0,
         {}},
        {"with negative priorities the last negative group is taken first",
         List(Group("g0", "3", Server("RIVID4", "r")) + Group("g1", "-1", Server("RIVID4", "p"))
              + Group("g2", "-5", Server("RIVID4", "q"))),
         "RIVID4",
         {},
         {},
         {{"q"}, {"p"}, {"r"}},
         {},
         0,
         {}},
        {"servers of another type are left out, a group of them is skipped",
         List(Group("old", "1", Server("RIVID3", "o1") + Server("RIVID3", "o2"))
              + Group("mixed", "2", Server("RIVID3", "o3") + Server("RIVID4", "m"))),
         "RIVID4",
         {},
         {},
         {{"m"}},
         {},
         0,
         {}},
        {"an empty server type gives no server", twoGroups, "", {}, {}, {}, {}, 0, {}},
        {"a group of one is handed out once, then the next group",
         List(Group("one", "1", Server("RIVID4", "solo")) + Group("two", "3", Server("RIVID4", "next"))),
         "RIVID4",
         {},
         {},
         {{"solo"}, {"next"}},
         {},
         0,
         {}},
        {"a server without a port spoils the file: the locators read so far and the defaults are tried",
         List(Group("g", "1", Server("RIVID4", "good") + Server("RIVID4", "bad", nullptr)),
              Locator("http://loc-from-file/servers.xml", "3")),
         "RIVID4",
         {"http://default-1/servers.xml", "http://default-2/servers.xml"},
         {},
         {},
         {"http://default-1/servers.xml", "http://default-2/servers.xml", "http://loc-from-file/servers.xml"},
         1,
         {}},
        {"a missing file: the default locators in the order given, the first good answer is the new file",
         std::nullopt,
         "RIVID4",
         {"http://default-1/servers.xml", "http://default-2/servers.xml"},
         {{"http://default-2/servers.xml", fresh}},
         {{"n1"}},
         {"http://default-1/servers.xml", "http://default-2/servers.xml"},
         1,
         fresh},
        {"a missing file and no locators: nothing to try",
         std::nullopt,
         "RIVID4",
         {},
         {},
         {},
         {},
         1,
         QByteArray("<missing>")},
        {"a locator answering garbage leaves the old file; the next locator is asked",
         List(Group("g", "1", Server("RIVID4", "old")),
              Locator("http://junk/servers.xml", "1") + Locator("http://down/servers.xml", "2")),
         "RIVID4",
         {},
         {{"http://junk/servers.xml", "<html><body>502 Bad Gateway"}},
         {{"old"}},
         {"http://junk/servers.xml", "http://down/servers.xml"},
         0,
         {}},
        {"a locator answering XML that is no server list leaves the old file",
         List(Group("g", "1", Server("RIVID4", "old")), Locator("http://wrong/servers.xml", "1")),
         "RIVID4",
         {},
         {{"http://wrong/servers.xml", "<?xml version=\"1.0\"?><html/>"}},
         {{"old"}},
         {"http://wrong/servers.xml"},
         0,
         {}},
        {"a locator answering a list with a bad number leaves the old file",
         List(Group("g", "1", Server("RIVID4", "old")), Locator("http://badport/servers.xml", "1")),
         "RIVID4",
         {},
         {{"http://badport/servers.xml", List(Group("g", "1", Server("RIVID3", "n", "forty")))}},
         {{"old"}},
         {"http://badport/servers.xml"},
         0,
         {}},
        {"the locator of the lowest priority is asked first and its list replaces the file",
         List(Group("g", "1", Server("RIVID4", "old")),
              Locator("http://second/servers.xml", "2") + Locator("http://first/servers.xml", "1")),
         "RIVID4",
         {},
         {{"http://first/servers.xml", fresh}, {"http://second/servers.xml", twoGroups}},
         {{"n1"}},
         {"http://first/servers.xml"},
         0,
         fresh},
    };
    for (const TListCase &c : cases) {
        SCOPED_TRACE(c.Title);
        // Rows share one path. Without this, a list saved by an earlier row would be found by a
        // row that needs the file to be missing.
        QFile::remove(Path());
        if (c.File)
            Write(*c.File);
        // Taken after the row's file is written, as the expected content for rows in which nothing
        // may replace it.
        const QByteArray before = Read();
        FPort.ClearCalls();
        TFakeLocators locators{c.Answers, {}};

        // The constructor reads the file and asks the locators, so any replacement of the file has
        // already happened before the first server is drawn.
        TServerConnectionList list(Path(), c.ServerType, c.DefaultLocators, locators.Fetch());
        const QStringList names = Drain(list);

        QStringList expected;
        int at = 0;
        for (const std::set<QString> &group : c.Expected) {
            // Walks the names group by group. For {a, b}, {c, d} and the names b, a, d, c,
            // positions 0 and 1 are compared with the first set and 2 and 3 with the second. The
            // assertion keeps mid() from giving a short slice, and its failure ends the whole
            // test, not just this row.
            ASSERT_LE(at + int(group.size()), names.size()) << names.join(',').toStdString();
            const QStringList part = names.mid(at, int(group.size()));
            // Sets ignore the order inside a group, yet a server handed out twice still fails,
            // because the set then has fewer members than expected.
            EXPECT_EQ(std::set<QString>(part.begin(), part.end()), group) << names.join(',').toStdString();
            at += int(group.size());
        }
        // Catches servers handed out beyond the last expected group.
        EXPECT_EQ(at, names.size()) << names.join(',').toStdString();
        // Drain has already met one null; an exhausted list must keep answering null and not begin
        // again.
        EXPECT_EQ(list.GetNextConnection(), nullptr);
        EXPECT_EQ(locators.Asked, c.Asked);
        EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), c.Boxes);
        EXPECT_EQ(Read(), c.FileAfter.value_or(before));
    }
}

TEST_F(ServerListTest, FileReadFieldByField)
{
    Write(List(Group("main", "1", Server("RIVID4", "alpha", "10001")), Locator("http://l/s.xml", "4")));
    QStringList asked;
    // The return type must be written out: the body only throws, so it would be deduced as void
    // and would not fit a callback that returns the answer.
    TServerConnectionList list(Path(), "RIVID4", {}, [&](const QString &url) -> QByteArray {
        asked << url;
        throw std::runtime_error("offline");
    });
    // The only locator fails, so the version and the server below can only come from the file.
    EXPECT_EQ(list.Version, "7");
    EXPECT_EQ(asked, QStringList{"http://l/s.xml"});
    const TServerConnection *server = list.GetNextConnection();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Name, "alpha");
    EXPECT_EQ(server->Host, "h-alpha");
    EXPECT_EQ(server->Port, 10001);
    EXPECT_EQ(server->ServerType, "RIVID4");
    // A server handed out stays valid while the list lives.
    EXPECT_EQ(list.GetNextConnection(), nullptr);
    EXPECT_EQ(server->Name, "alpha");
}

TEST_F(ServerListTest, FilesInTheEightBitCodePageAreRead)
{
    // A list the program wrote in its 8-bit code page, group name in Cyrillic.
    QByteArray text = List(Group("\xCE\xF1\xED\xEE\xE2\xED\xE0\xFF", "1", Server("RIVID4", "s")));
    // Changes the encoding named in the XML declaration, the only place where utf-8 occurs. The
    // name's bytes are not valid UTF-8, so the reader has to honour the declaration.
    text.replace("utf-8", "windows-1251");
    Write(text);
    TServerConnectionList list(Path(), "RIVID4", {},
                               [](const QString &) -> QByteArray { throw std::runtime_error("offline"); });
    ASSERT_EQ(list.Groups().Count(), 1);
    // The name is compared byte for byte in the 8-bit code page, so it must not come back as
    // UTF-8.
    EXPECT_EQ(list.Groups().At(0)->Name, QByteArray("\xCE\xF1\xED\xEE\xE2\xED\xE0\xFF"));
    EXPECT_TRUE(FPort.Calls().isEmpty());
}

// A one-thread HTTP server answering every request with the same response.
class TOneAnswerHttpServer {
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns; its connection waits in the queue until accept takes it.
    explicit TOneAnswerHttpServer(QByteArray response) : FResponse(std::move(response))
    {
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is zero, which lets the system choose a free one. The
        // getsockname call then reads back which port it was, for use in Url().
        bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length);
        FPort = ntohs(address.sin_port);
        listen(FListener, 4);
        FThread = std::thread([this] {
            for (;;) {
                const int client = accept(FListener, nullptr, nullptr);
                // The way out of the loop: the destructor sets FStop and shuts the listener down,
                // which makes the waiting accept return.
                if (client < 0 || FStop)
                    break;
                char buffer[4096];
                QByteArray request;
                // A request may arrive in pieces, so reading goes on until the blank line that
                // ends the headers. If the client closes early, only this inner loop ends, and the
                // request is still counted and answered.
                while (!request.contains("\r\n\r\n")) {
                    const ssize_t n = read(client, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    request.append(buffer, n);
                }
                // Counted before the answer is written, so a client that has received its answer
                // is already included in Requests().
                ++FRequests;
                (void)!write(client, FResponse.constData(), size_t(FResponse.size()));
                close(client);
            }
        });
    }
    ~TOneAnswerHttpServer()
    {
        // The order matters: the flag is set before the thread is woken, and the thread is joined
        // last, since destroying a joinable std::thread terminates the program.
        FStop = true;
        shutdown(FListener, SHUT_RDWR);
        close(FListener);
        FThread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/servers.xml").arg(FPort); }
    int Requests() const { return FRequests; }

private:
    QByteArray FResponse;
    int FListener = -1;
    int FPort = 0;
    // The flag and the counter are atomic because the test's thread and the server's thread both
    // use them. The other fields the server thread reads are set before it starts.
    std::atomic<bool> FStop{false};
    std::atomic<int> FRequests{0};
    std::thread FThread;
};

// Content-Length is the body's size in bytes, and the Connection header announces what the server
// does: it closes after one answer.
QByteArray HttpResponse(const char *status, const QByteArray &body)
{
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/xml\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(ServerListTest, RefreshOverHttp)
{
    const QByteArray fresh = List(Group("g", "1", Server("RIVID4", "from-http")));
    TOneAnswerHttpServer good(HttpResponse("200 OK", fresh));
    // Carries the same good body as the other server, so the status alone can be the reason for
    // rejecting it. With priority 1 it is also asked first.
    TOneAnswerHttpServer error(HttpResponse("500 Internal Server Error", fresh));
    Write(List(Group("g", "1", Server("RIVID4", "old")), "<locator url=\"" + error.Url().toUtf8()
                                                             + "\" priority=\"1\"/><locator url=\""
                                                             + good.Url().toUtf8() + "\" priority=\"2\"/>"));

    // No fetch function is passed, so this list uses its own HTTP fetch, unlike the tests with
    // fake locators.
    TServerConnectionList list(Path(), "RIVID4");

    // An error page is no list, even when its body would parse.
    EXPECT_EQ(error.Requests(), 1);
    EXPECT_EQ(good.Requests(), 1);
    // The answer is stored byte for byte, and the servers are then drawn from it instead of from
    // the old file.
    EXPECT_EQ(Read(), fresh);
    EXPECT_EQ(Drain(list), QStringList{"from-http"});
}

TEST(ServerListValidity, WhatCountsAsAServerList)
{
    EXPECT_TRUE(IsValidServerList(List({})));
    // The type ANY appears nowhere else in these tests: validity does not depend on which server
    // type a program later asks for.
    EXPECT_TRUE(IsValidServerList(List(Group("g", "1", Server("ANY", "s")))));
    EXPECT_FALSE(IsValidServerList(""));
    EXPECT_FALSE(IsValidServerList("<remote version=\"1\"><servergroups>"));
    EXPECT_FALSE(IsValidServerList("<other/>"));
    // From here on the XML is well formed and has the right root, but one number is empty or not
    // numeric: the group's priority, the server's port, then the locator's priority. Each one
    // alone makes the list invalid.
    EXPECT_FALSE(IsValidServerList(List(Group("g", "", Server("ANY", "s")))));
    EXPECT_FALSE(IsValidServerList(List(Group("g", "1", Server("ANY", "s", "")))));
    EXPECT_FALSE(IsValidServerList(List({}, Locator("http://x", "high"))));
}

} // namespace
