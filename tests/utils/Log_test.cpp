#include "CodePage.h"
#include "Log.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every test sets the clocks it needs and leaves the log silent and on the
// system's clocks.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Now = QDateTime(QDate(2031, 3, 5), QTime(7, 8, 9, 12));
        Ticks = 0;
        SetLogClock([this] { return Now; }, [this] { return Ticks; });
    }
    void TearDown() override
    {
        InitLog(0);
        SetLogClock({}, {});
    }

    QByteArray FileText(const QString &prefix = {})
    {
        QFile file(GetLogFileName(prefix));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Remove(const QString &prefix = {}) { QFile::remove(GetLogFileName(prefix)); }

    QDateTime Now;
    std::uint32_t Ticks = 0;
};

} // namespace

TEST_F(LogTest, LineFieldsAndLevelTexts)
{
    Remove("lines");
    InitLog(llWarning | llError | llDebug | llPacket | llThread | llDatabase);
    const struct {
        int Level;
        const char *Text;
    } levels[] = {{llInfo, "inf|"},   {llWarning, "Wrn|"}, {llError, "Err|"},    {llDebug, "Dbg|"},
                  {llPacket, "Pck|"}, {llThread, "Thr|"},  {llDatabase, "DB |"}, {3, "inf|"}};
    for (const auto &l : levels)
        WriteLog("TClass::Operation", U("Сообщение\r\nвторая строка"), l.Level, "tag", "lines");
    const QByteArray text = FileText("lines");
    EXPECT_TRUE(GetLogFileName("lines").endsWith("/log/lines20310305.log"));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 2 * 8 + 1);
    const QRegularExpression pattern(
        "^07:08:09:012\\|(....)( {0,4}\\d{1,})\\|(\\d+)\\|tag\\|TClass::Operation\t");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QString first = QString::fromUtf8(lines[2 * i]);
        const QRegularExpressionMatch match = pattern.match(first);
        ASSERT_TRUE(match.hasMatch()) << first.toStdString();
        EXPECT_EQ(match.captured(1), levels[i].Text);
        EXPECT_GE(match.captured(2).size(), 5); // the thread id right-aligned in five places
        EXPECT_GT(match.captured(3).toULongLong(), 0u);
        EXPECT_TRUE(first.endsWith(U("Сообщение\r"))); // line breaks inside stay as they are
        EXPECT_EQ(lines[2 * i + 1], U("вторая строка").toUtf8());
    }
}

TEST_F(LogTest, MaskDecidesWhatIsWritten)
{
    Remove();
    InitLog(0);
    WriteLog("S", "info line");
    WriteLog("S", "error line", llError);
    LogTimerStart("timed");
    LogTimerStop("timed");
    InitLog(int(llError) | lfNoFile);
    WriteLog("S", "no file at all");
    InitLog(0);
    WriteLog(U("Источник"), U("Дом"));
    const QByteArray text = FileText();
    EXPECT_TRUE(text.contains("|S\tinfo line\n"));
    EXPECT_FALSE(text.contains('\r')) << "lines end with LF";
    EXPECT_FALSE(text.contains("error line"));
    EXPECT_FALSE(text.contains("timed"));
    EXPECT_FALSE(text.contains("no file at all"));
    EXPECT_TRUE(text.contains(U("|Источник\tДом\n").toUtf8())) << "UTF-8";
    EXPECT_TRUE(IsLogLevelOn(llInfo));
    EXPECT_FALSE(IsLogLevelOn(llDebug));
}

TEST_F(LogTest, FirstEntryAfterMidnightStartsTheNextFile)
{
    InitLog(0);
    Now = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59, 999));
    const QString oldFile = GetLogFileName();
    Remove();
    WriteLog("S", "last of the year");
    Now = Now.addMSecs(1);
    const QString newFile = GetLogFileName();
    Remove();
    WriteLog("S", "first of the year");
    EXPECT_TRUE(oldFile.endsWith("20311231.log"));
    EXPECT_TRUE(newFile.endsWith("20320101.log"));
    QFile a(oldFile), b(newFile);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray textA = a.readAll(), textB = b.readAll();
    EXPECT_TRUE(textA.startsWith("23:59:59:999|") && textA.contains("last of the year"));
    EXPECT_TRUE(textB.startsWith("00:00:00:000|") && textB.contains("first of the year"));
    EXPECT_FALSE(textA.contains("first of the year"));
}

TEST_F(LogTest, TimingTraceIndentsNestedLevelsAndShowsElapsedTime)
{
    Remove("trace");
    InitLog(llDebug);
    // The trace goes to the main file; read what this test adds to it.
    Remove();
    LogTimerStop("nothing open"); // writes nothing
    Ticks = 4294967000u;          // the tick counter wraps during the trace
    LogTimerStart("A", "t");
    Ticks += 5;
    LogTimerStart("B", "t");
    Ticks += 1234;
    LogTimerStop("B", "t");
    Ticks += 25u * 3600 * 1000 - 1239 + 7; // A ran 25 hours and 7 ms
    LogTimerStop("ignored name", "t");
    {
        TLogTimerScope scope("C");
    }
    const QList<QByteArray> lines = FileText().split('\n');
    ASSERT_EQ(lines.size(), 7);
    auto tail = [&](int i) { return lines[i].mid(lines[i].indexOf("|t|") + 3); };
    EXPECT_EQ(tail(0), "Start \tA");
    EXPECT_EQ(tail(1), "Start \t  B");
    EXPECT_EQ(tail(2), "Stop  \t  B 00:00:01.234");
    EXPECT_EQ(tail(3), "Stop  \tignored name 01:00:00.007"); // closes A; hours modulo 24
    EXPECT_TRUE(lines[4].endsWith("|Start \tC"));
    EXPECT_TRUE(lines[5].endsWith("|Stop  \tC 00:00:00.000"));
    EXPECT_TRUE(lines[0].contains("|Dbg|"));
}

TEST_F(LogTest, EightThreadsLoseAndTearNoLine)
{
    Remove("threads");
    InitLog(0);
    constexpr int Threads = 8, Entries = 10000;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            const QString payload(100, QChar('a' + t));
            for (int n = 0; n < Entries; ++n)
                WriteLog("W", QString("%1-%2-").arg(t).arg(n) + payload, llInfo, {}, "threads");
        });
    for (std::thread &w : writers)
        w.join();
    const QByteArray text = FileText("threads");
    ASSERT_TRUE(text.endsWith("\n"));
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), Threads * Entries);
    QSet<QByteArray> seen;
    const QRegularExpression pattern(
        "^07:08:09:012\\|inf\\| *\\d+\\|\\d+\\|\\|W\t(\\d)-(\\d+)-([a-h]{100})$");
    for (const QByteArray &line : lines) {
        const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(line));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        ASSERT_EQ(m.captured(3), QString(100, QChar('a' + m.captured(1).toInt())));
        seen.insert(line.mid(line.indexOf('\t')));
    }
    EXPECT_EQ(seen.size(), Threads * Entries);
}

TEST(Syslog, PiecesOfABody)
{
    const QByteArray header(100, 'h');
    const QList<QByteArray> pieces = SyslogPieces(header, "S", QString(2500 - 2, 'm'));
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), 100 + 3 + 919);
    EXPECT_EQ(pieces[1].size(), 100 + 3 + 919);
    EXPECT_EQ(pieces[2].size(), 100 + 3 + 662);
    EXPECT_TRUE(pieces[1].startsWith(header + "(2)"));
    EXPECT_TRUE(pieces[2].endsWith("m\tS"));
    EXPECT_TRUE(SyslogPieces(header, "", "").isEmpty() == false); // the TAB alone is a body
    const QList<QByteArray> lines = SyslogPieces("H", "src", "a\r\nb");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "H(1)a  b\tsrc");
    // A header that leaves no room is cut, so every record stays within 1024 bytes.
    for (const QByteArray &piece : SyslogPieces(QByteArray(2000, 'h'), "s", QString(5000, 'x')))
        EXPECT_LE(piece.size(), 1024);
}

TEST_F(LogTest, SyslogRecordsReachACollectorWithTheDateYearFirst)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length);
    ::listen(server, 4);
    QByteArray received;
    std::thread collector([&] {
        const int client = ::accept(server, nullptr, nullptr);
        timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        ssize_t n = 0;
        while (received.count('\r') < 2 && (n = ::recv(client, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, n);
        ::close(client);
    });
    InitLog(lfSyslog | lfNoFile | llError, "vorn", "127.0.0.1:" + QString::number(ntohs(address.sin_port)));
    WriteLog("TSource::Op", "first", llError, "tag");
    WriteLog("TSource::Op", "second", llWarning); // not enabled
    WriteLog("TSource::Op", "third");
    collector.join();
    ::close(server);
    const QList<QByteArray> records = received.split('\r');
    ASSERT_GE(records.size(), 2);
    EXPECT_TRUE(records[0].startsWith("<11>1 2031-03-05 07:08:09.012 ")) << records[0].toStdString();
    EXPECT_TRUE(records[0].contains(" [ vorn ")) << records[0].toStdString();
    EXPECT_TRUE(records[0].endsWith(" tag ](1)first\tTSource::Op"));
    EXPECT_TRUE(records[1].startsWith("<14>1 2031-03-05"));
    EXPECT_TRUE(records[1].endsWith(" ](1)third\tTSource::Op"));
}
