// The server-management store against the test server's fixtures: status,
// sessions with the thread dump, ending a session, its slots' timing entries
// and its reactions to failures.
#include "ClientStoreASManage.h"
#include "ClientStoreReports.h"
#include "Log.h"
#include "PacketUtils.h"
#include "StoreTestKit.h"

#include <QRegularExpression>

using namespace vorn;
using namespace vorn::test;

namespace {

// Runs the server-management store against a test server and checks what it sends, what it returns
// and what it logs. The fixture makes one store per test. A test calls an operation and then reads
// the last request, the boxes shown, the reconnect count and the port's Begun counter. Replies
// come from the server's fixtures unless a test puts in a handler or a fault. Some tests create
// further stores to follow the slots attach, activate, deactivate and detach.
class ASManageStoreTest : public TStoreTest {
protected:
    ASManageStoreTest() { FStore = MakeStore<TClientStoreASManage>(); }
    // The class keeps a static instance, which would otherwise outlast the test and be seen by the
    // next one.
    ~ASManageStoreTest() override { TClientStoreASManage::SetInstance(nullptr); }

    std::shared_ptr<TClientStoreASManage> FStore;
};

TEST_F(ASManageStoreTest, TheStatusChangesOnlyOnce)
{
    EXPECT_TRUE(FStore->SetServerStatus(0)); // running -> paused
    const QJsonObject request = LastRequest();
    EXPECT_EQ(request["operation"].toString(), "SetServerStatus");
    EXPECT_TRUE(request["crypted"].toBool());
    EXPECT_FALSE(request["compressed"].toBool());
    ExpectParams(ParamsOf(request), {{"SERVERSTATUS", "Integer", "0"}});
    // False means here that nothing changed, not that the call failed: the request went out and
    // was answered.
    EXPECT_FALSE(FStore->SetServerStatus(0)); // already paused
    EXPECT_TRUE(FStore->SetServerStatus(1));
    // Three calls, three beginnings, so the one that changed nothing is counted too.
    EXPECT_EQ(FPort.Begun, 3);
    EXPECT_TRUE(HasStartLine("TClientStoreASManage::SetServerStatus: "));
    EXPECT_TRUE(HasStopLine("TClientStoreASManage::SetServerStatus: "));
}

// The result is true for the value "1" alone. A missing field, "0" and "2" all count as not
// changed.
TEST_F(ASManageStoreTest, StatusChangedMustBeOne)
{
    for (const char *value : {"", "0", "2", "1"}) {
        SCOPED_TRACE(value);
        FServer.SetHandler("ASManageIce", "SetServerStatus", [&](const TCallContext &, const TRequest &) {
            QByteArray packet;
            TPacker out(&packet);
            // The empty case leaves the field out altogether instead of sending it empty.
            if (*value)
                out.AddString("StatusChanged", value);
            TWireMessage reply;
            reply.Body.assign(packet.begin(), packet.end());
            reply.IsCrypted = true;
            return reply;
        });
        EXPECT_EQ(FStore->SetServerStatus(1), std::string(value) == "1");
    }
}

// Reading the sessions is sent unencrypted, while ending one is sent encrypted. Neither touches
// the Begun counter, which SetServerStatus raises.
TEST_F(ASManageStoreTest, SessionsAndThreadDumpTravelInClearWithoutAWaitCursor)
{
    TdxMemData sessions;
    ASSERT_TRUE(FStore->GetConnectedUsers(sessions));
    const QJsonObject request = LastRequest();
    EXPECT_EQ(request["operation"].toString(), "GetConnectedUsers");
    EXPECT_FALSE(request["crypted"].toBool());
    EXPECT_EQ(request["packet"].toString(), "");
    EXPECT_EQ(request["session"].toString(), "PIN-1");
    EXPECT_EQ(sessions.RecordCount(), 2);
    EXPECT_TRUE(FStore->ThreadDump.startsWith("Thread 1 (main)"));

    FStore->DisconnectUser("CN=Operator1,O=QRN,C=KZ", "10.0.0.11");
    const QJsonObject disconnect = LastRequest();
    EXPECT_TRUE(disconnect["crypted"].toBool());
    ExpectParams(ParamsOf(disconnect), {{"DISTINGUISHED_NAME", "String", "CN=Operator1,O=QRN,C=KZ"},
                                        {"ADDRESS", "String", "10.0.0.11"}});
    // The same dataset is filled a second time. One record, not three, shows that the old rows are
    // replaced.
    ASSERT_TRUE(FStore->GetConnectedUsers(sessions));
    EXPECT_EQ(sessions.RecordCount(), 1);
    EXPECT_EQ(FPort.Begun, 0);
}

// A failed call leaves the earlier dump in place, whereas a reply that was read but carries no
// dump clears it. The dump thus belongs to the last reply read, not to the last call made.
TEST_F(ASManageStoreTest, TheThreadDumpFollowsTheLastReplyRead)
{
    TdxMemData sessions;
    ASSERT_TRUE(FStore->GetConnectedUsers(sessions));
    const QString dump = FStore->ThreadDump;
    Fault("ASManageIce", "GetConnectedUsers", "raise", "UnknownException", 1, "занято");
    EXPECT_FALSE(FStore->GetConnectedUsers(sessions));
    EXPECT_EQ(FStore->ThreadDump, dump);

    FServer.SetHandler("ASManageIce", "GetConnectedUsers", [](const TCallContext &, const TRequest &) {
        TdxMemData empty;
        // The reply describes one field but has no records, so it is a readable, empty list and
        // not a failure.
        empty.CreateField("ADDRESS", ftString, 40);
        empty.Open();
        QByteArray packet;
        TPacker out(&packet);
        MemoryDataToPacket(empty, nullptr, &out, QString(), false, 0);
        TWireMessage reply;
        reply.Body.assign(packet.begin(), packet.end());
        return reply;
    });
    ASSERT_TRUE(FStore->GetConnectedUsers(sessions));
    EXPECT_EQ(FStore->ThreadDump, "");
    EXPECT_EQ(sessions.RecordCount(), 0);
}

// Reconnects is the expected number of reconnects. ReactionFirst says whether the reconnect is
// logged before the Stop line, and it is looked at just where a reconnect is expected.
struct TFailureCase {
    const char *Action;
    const char *Exception;
    const char *Caption; // null: no box
    int Reconnects;
    bool ReactionFirst;
};

TEST_F(ASManageStoreTest, FailuresReactAndCloseTheirTimingEntry)
{
    const TFailureCase cases[] = {
        {"raise", "UnknownException", "Ошибка", 0, true},
        {"raise", "DatabaseException", "Ошибка базы данных", 0, true},
        {"raise", "SecurityException", "Безопасность", 1, true},
        {"raise", "BaseException", nullptr, 0, false},
        {"close", "", nullptr, 1, false}, // the Ice error is logged before the reaction
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Exception);
        // The port and the reconnect counter are shared by the cases, so both are cleared to keep
        // one case's reaction out of the next.
        FPort.ClearCalls();
        FReconnects = 0;
        const int before = static_cast<int>(FServer.Journal().size());
        Fault("ASManageIce", "DisconnectUser", c.Action, c.Exception, 103, "отказ");
        TLogCapture log;
        FStore->DisconnectUser("CN=Nobody", "10.0.0.1");
        // Exactly one request reaches the server, so the call isn't repeated after a reconnect.
        EXPECT_EQ(FServer.Journal().size(), before + 1);
        if (c.Caption) {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Caption, QString::fromUtf8(c.Caption));
        } else {
            EXPECT_TRUE(Boxes().isEmpty());
        }
        EXPECT_EQ(FReconnects, c.Reconnects);
        const QStringList lines = log.Lines();
        const int stop = static_cast<int>(
            lines.indexOf(QRegularExpression("^Dbg\\|\\|Stop  \\tTClientStoreASManage::DisconnectUser: .+")));
        ASSERT_GE(stop, 0);
        // A second Stop line would mean that the timing entry was closed twice on the way out of
        // the failure.
        EXPECT_EQ(lines.filter("Stop  \tTClientStoreASManage::DisconnectUser").size(), 1);
        if (c.Reconnects) {
            const int reconnect = static_cast<int>(lines.indexOf("Err||TestReconnect\treconnecting"));
            // For SecurityException the reconnect comes before the Stop line. When the connection
            // is closed, the entry ends first and the reconnect follows.
            EXPECT_EQ(reconnect < stop, c.ReactionFirst);
        }
    }
    EXPECT_EQ(FPort.Begun, 0);
}

// Two kinds of store go through the same slots in the same order, but just the management store
// may leave Start and Stop lines. The remote object exists after activate and is gone after
// detach.
TEST_F(ASManageStoreTest, TheSlotsOfThisStoreAloneAreTimed)
{
    TLogCapture log;
    auto store = TClientStoreASManage::Create(ReconnectProc(), HeaderProc(), &FSession, &FCrypto);
    auto reports = TClientStoreReports::Create(ReconnectProc(), HeaderProc(), &FSession, &FCrypto);
    for (TClientRemoteObjectStore *s : {static_cast<TClientRemoteObjectStore *>(store.get()),
                                        static_cast<TClientRemoteObjectStore *>(reports.get())}) {
        s->attach(FManager.get());
        s->activate();
        EXPECT_NE(s->GetRemoteObject(), nullptr);
        s->deactivate();
        s->detach();
        EXPECT_EQ(s->GetRemoteObject(), nullptr);
    }
    for (const char *slot : {"attach", "activate", "deactivate", "detach"}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(log.Matching({"Start \tTClientStoreASManage::" + QString(slot)}).size(), 1);
        EXPECT_EQ(log.Matching({"Stop  \tTClientStoreASManage::" + QString(slot) + " "}).size(), 1);
    }
    EXPECT_TRUE(log.Matching({"TClientStoreReports"}).isEmpty());
    EXPECT_EQ(TClientStoreReports::Instance(), reports.get());
    // The fixture clears the instance of its own store class alone, so this one has to be cleared
    // here.
    TClientStoreReports::SetInstance(nullptr);
}

TEST_F(ASManageStoreTest, ASlotThatFailsStillClosesItsEntry)
{
    FParams.SetParam("ConnectPort", "1"); // nobody listens
    auto store = TClientStoreASManage::Create(ReconnectProc(), HeaderProc(), &FSession, &FCrypto);
    TLogCapture log;
    store->attach(FManager.get());
    // The unreachable port shows up in activate, as attach goes through without connecting. The
    // exception passes to the caller, yet the Stop line must still be written.
    EXPECT_ANY_THROW(store->activate());
    EXPECT_EQ(log.Matching({"Stop  \tTClientStoreASManage::activate "}).size(), 1);
    EXPECT_EQ(FReconnects, 0); // the slots leave failures to their caller
}

} // namespace

namespace {

// With the session encrypted, the operations must give the same results as without it: the status
// changes, two sessions are listed, and one remains after the other is ended. A reply that
// couldn't be read would show as a false result or a wrong count.
TEST_F(ASManageStoreTest, WithSessionEncryptionEveryOperationReadsItsReply)
{
    EncryptSession();
    EXPECT_TRUE(FStore->SetServerStatus(0));
    TdxMemData sessions;
    EXPECT_TRUE(FStore->GetConnectedUsers(sessions));
    EXPECT_EQ(sessions.RecordCount(), 2);
    FStore->DisconnectUser("CN=Operator2,O=QRN,C=KZ", "10.0.0.12");
    EXPECT_TRUE(FStore->GetConnectedUsers(sessions));
    EXPECT_EQ(sessions.RecordCount(), 1);
    EXPECT_TRUE(Boxes().isEmpty());
}

} // namespace
