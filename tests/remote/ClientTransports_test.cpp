// The six transports against the test application server: every call by
// name, the conversions of the record, and the translation of failures.
#include "ClientTransports.h"
#include "CodePage.h"
#include "LateReplies.h"
#include "LocalPorts.h"
#include "Packer.h"
#include "TestAppServer.h"

#include <gtest/gtest.h>

#include <functional>

#include <QJsonArray>

#include <csignal>
#include <sys/wait.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The members are public because AllSlots and the lambdas of the failure cases use the fixture
// from outside the class.
class TransportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        FParams.SetParam("ConnectTimeout", "600000");
        FParams.SetParam("ServerName", "test server");
        FParams.SetParam("ConnectHost", "127.0.0.1");
        FParams.SetParam("ConnectPort", QString::number(FServer.Port()));
        FManager = CreateIceClientRemoteManager(1, &FParams);
        // An assertion, because SetFault and other tests use the communicator without checking it.
        ASSERT_TRUE(FManager->GetCommunicator());
    }
    void TearDown() override { FManager->Shutdown(); }

    // Returns the transport ready for calls. attach reads FParams at this moment, so a test that
    // wants another port or time-out sets it first; activate then contacts the server, so a fault
    // meant for the tested call is set afterwards.
    template <class T> std::unique_ptr<T> Connected(std::unique_ptr<T> transport)
    {
        transport->attach(FManager.get());
        transport->activate();
        return transport;
    }

    // The wildcards apply the fault to whichever module and operation is called next, and -1 keeps
    // it until it is replaced or cleared. It is set through the server's control object, over the
    // fixture's own communicator.
    void SetFault(const std::string &action, const std::string &exception = "", long long code = 0,
                  const std::string &message = "", long long dbCode = 0, int delayMs = 0)
    {
        FServer.Control(FManager->GetCommunicator())
            ->setFault("*", "*", action, "", exception, code, message, dbCode, delayMs, -1);
    }

    TTestAppServer FServer;
    TRemoteParamList FParams;
    std::unique_ptr<TIceClientRemoteManager> FManager;
};

// Kills the server process and waits until it has died (its port is closed),
// leaving it to the server object to reap, so that its pid stays its own.
void KillAndWait(const TTestAppServer &server)
{
    const auto pid = static_cast<pid_t>(server.ProcessId());
    kill(pid, SIGKILL);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

// Module and Operation are spelled as the journal records them, so a call can be compared with the
// entry it leaves.
struct TSlotCall {
    std::string Module;
    std::string Operation;
    std::function<TRemoteMessage(TRemoteMessage)> Call;
};

// Every slot of the six transports, attached and activated; each call keeps
// its transport alive.
std::vector<TSlotCall> AllSlots(TransportTest &test)
{
    std::vector<TSlotCall> calls;
// Expands inside the block that VORN_COLLECT opens, where `t` and `module` are locals. The
// recorded name and the called member come from the same token, so they cannot drift apart.
// Capturing `t` by value copies the shared pointer, which lets the transport outlive the block.
#define VORN_SLOT_CALL(Op) calls.push_back({module, #Op, [t](TRemoteMessage r) { return t->Op(r); }});
// Slots is itself a macro that applies its argument to the operations of one service. The braces
// give each service its own `t` and `module`, and the calls end up grouped by module, which the
// test with one operation per module relies on.
#define VORN_COLLECT(Service, Module, Endpoint, Slots)                                                       \
    {                                                                                                        \
        std::shared_ptr<TClient##Service> t = test.Connected(CreateClient##Service(1));                      \
        const std::string module = #Module;                                                                  \
        Slots(VORN_SLOT_CALL)                                                                                \
    }
    VORN_TRANSPORTS(VORN_COLLECT)
#undef VORN_COLLECT
#undef VORN_SLOT_CALL
    return calls;
}

TEST_F(TransportTest, EverySlotCallsTheOperationOfItsName)
{
    const std::vector<TSlotCall> calls = AllSlots(*this);
    // One addend per transport, 55 slots together. A slot added to or lost from the list stops the
    // test here instead of passing unnoticed.
    ASSERT_EQ(calls.size(), 17u + 8 + 1 + 12 + 8 + 9);

    SetFault("echo");
    for (const auto &call : calls) {
        SCOPED_TRACE(call.Module + "::" + call.Operation);
        TRemoteMessage request;
        // The header is given in the code page, as a store would hold it, with Cyrillic letters so
        // that a missing conversion would show.
        request.Header = UnicodeToAnsi(QString::fromUtf8("сессия|z1"));
        // The explicit length of 6 covers the leading zero byte, the four letters and the 0xFF
        // byte; without it the array would end at the zero. Both odd bytes show that the body is
        // carried as raw bytes and not as text.
        request.Body = QByteArray("\0body\xff", 6);
        const TRemoteMessage reply = call.Call(request);
        const QJsonObject entry = FServer.Journal().last();
        EXPECT_EQ(entry["module"].toString().toStdString(), call.Module);
        EXPECT_EQ(entry["operation"].toString().toStdString(), call.Operation);
        // The header travels as UTF-8 and comes back in the code page.
        EXPECT_EQ(entry["header"].toString(), QString::fromUtf8("сессия|z1"));
        EXPECT_EQ(entry["encoding"].toString(), "1.0"); // as an Ice 3.3 server reads it
        EXPECT_EQ(reply.Header, request.Header);
        EXPECT_EQ(reply.Body, request.Body);
        EXPECT_EQ(reply.CryptCRC, 0u);
        EXPECT_EQ(reply.CompressCRC, 0u);
    }
}

TEST_F(TransportTest, RecordMembersTravelAsThePeerExpects)
{
    // The flags are set on an empty, uncompressed body on purpose: the transport has to carry them
    // as given and not act on them.
    auto transport = Connected(CreateClientDynoforms(1));
    SetFault("echo");
    TRemoteMessage request;
    request.IsCompressed = true;
    request.IsCrypted = true;
    request.UncompressedSize = -2; // 2^32 - 2 on the wire: the upper half stays 0
    const TRemoteMessage reply = transport->GetTableData(request);
    const QJsonObject entry = FServer.Journal().last();
    EXPECT_TRUE(entry["compressed"].toBool());
    EXPECT_TRUE(entry["crypted"].toBool());
    EXPECT_EQ(entry["uncompressedSize"].toInteger(), 4294967294LL);
    EXPECT_EQ(entry["bodySize"].toInt(), 0);
    EXPECT_TRUE(reply.IsCompressed && reply.IsCrypted);
    // The way back keeps the low 32 bits: 4294967294 is 0xFFFFFFFE, which reads as -2 in a signed
    // 32-bit field.
    EXPECT_EQ(reply.UncompressedSize, -2);
    EXPECT_TRUE(reply.Body.isEmpty());
}

TEST_F(TransportTest, TheJournalShowsTheDecodedPacketOfACompressedRequest)
{
    auto transport = Connected(CreateClientDynoforms(1));
    // Only the journal matters here, so the fault spares the test a real answer; the entry is
    // written although the call fails.
    SetFault("raise", "UnknownException", 1, "journal only");
    TRemoteMessage request;
    request.Header = "PIN-1";
    TPacker packer(&request.Body);
    packer.AddString("Search_In_Table_ID", QString::fromUtf8("Клиенты"));
    packer.AddInteger("SEARCH_MODE", 2);
    packer.GetPacket();
    // Compression works on the finished body in place, so it has to follow GetPacket.
    CompressRemoteMessage(request);
    EXPECT_THROW(transport->GetTableData(request), UnknownException);

    const QJsonObject entry = FServer.Journal().last();
    EXPECT_EQ(entry["session"].toString(), "PIN-1");
    EXPECT_FALSE(entry.contains("decodeError"));
    const QJsonArray params = entry["params"].toArray();
    ASSERT_EQ(params.size(), 2);
    // The name went in as "Search_In_Table_ID" and is journalled in upper case. The value below it
    // is text even for an integer.
    EXPECT_EQ(params[0]["name"].toString(), "SEARCH_IN_TABLE_ID");
    EXPECT_EQ(params[0]["value"].toString(), QString::fromUtf8("Клиенты"));
    EXPECT_EQ(params[1]["type"].toString(), "Integer");
    EXPECT_EQ(params[1]["value"].toString(), "2");

    // A body damaged on its way fails the server's check.
    request.Body[request.Body.size() - 1] = request.Body.back() ^ 1;
    // The fault is still in force, so this exception would come with an intact body too; the
    // decodeError entry on the next line is what proves the damage was noticed. The change flips a
    // single bit and leaves the size alone.
    EXPECT_THROW(transport->GetTableData(request), UnknownException);
    EXPECT_TRUE(FServer.Journal().last().contains("decodeError"));
}

TEST_F(TransportTest, ConnectionManagerKeepsTheServerName)
{
    auto transport = CreateClientConnectionManager(1);
    // attach alone is enough to take the name from the parameters, so the transport is not
    // activated.
    transport->attach(FManager.get());
    EXPECT_EQ(transport->ServerName, "test server");
}

// Code and ExpectedClass are checked in each case, IceName only when an InternalException arrives.
struct TFailureCase {
    const char *Name;
    std::function<void(TransportTest &)> Arrange;
    const char *ExpectedClass;
    std::int32_t Code;
    QByteArray IceName;
    QString Message; // empty: not checked
};

// Finds the class by trying the casts in turn, because the tests catch by the base type.
// "BaseException" is the answer only when none of the listed classes fits, so a new exception
// class needs its own line here. Callers compare the result as text, not by pointer.
const char *ClassOf(const BaseException &error)
{
    if (dynamic_cast<const SecurityException *>(&error))
        return "SecurityException";
    if (dynamic_cast<const DatabaseException *>(&error))
        return "DatabaseException";
    if (dynamic_cast<const UnknownException *>(&error))
        return "UnknownException";
    if (dynamic_cast<const InternalException *>(&error))
        return "InternalException";
    if (dynamic_cast<const OtherException *>(&error))
        return "OtherException";
    return "BaseException";
}

TEST_F(TransportTest, FailuresArriveAsClientExceptions)
{
    // The value is 4294967298. Its low 32 bits are 2, and those of big + 1 are 3, which are the
    // two codes expected below; a conversion that clamped to the range instead of truncating would
    // give other numbers.
    const long long big = (1LL << 32) + 2;
    const std::vector<TFailureCase> cases = {
        {"security",
         [](TransportTest &t) { t.SetFault("raise", "SecurityException", 103, "повторите вход"); },
         "SecurityException", 103, "", QString::fromUtf8("повторите вход")},
        {"database, 64-bit codes",
         [big](TransportTest &t) { t.SetFault("raise", "DatabaseException", big, "ORA", big + 1); },
         "DatabaseException", 2, "", "ORA"},
        {"unknown", [](TransportTest &t) { t.SetFault("raise", "UnknownException", 5, "x"); },
         "UnknownException", 5, "", "x"},
        {"module's own BaseException",
         [](TransportTest &t) { t.SetFault("raise", "BaseException", 9, "base"); }, "InternalException", 0,
         "DynoformsIce::BaseException", "base"},
        {"connection dropped mid-call", [](TransportTest &t) { t.SetFault("close"); }, "InternalException", 0,
         "Ice::ConnectionLostException", ""},
    };
    auto transport = Connected(CreateClientDynoforms(1));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange(*this);
        try {
            transport->GetTableData({});
            // Reached only when the call returns normally. It records the failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const BaseException &error) {
            EXPECT_STREQ(ClassOf(error), c.ExpectedClass);
            EXPECT_EQ(error.Code, c.Code);
            // what() has to carry the same text as Message, for handlers that know only the
            // standard interface.
            EXPECT_EQ(QString::fromStdString(error.what()), error.Message);
            if (!c.Message.isEmpty()) {
                EXPECT_EQ(error.Message, c.Message);
            }
            if (auto *internal = dynamic_cast<const InternalException *>(&error)) {
                EXPECT_EQ(internal->IceName, c.IceName);
            }
            if (auto *database = dynamic_cast<const DatabaseException *>(&error)) {
                EXPECT_EQ(database->DBErrorCode, 3);
            }
        }
        // SetFault leaves a fault in force without limit, so it is removed before the next case
        // arranges its own.
        FServer.Control(FManager->GetCommunicator())->clearFaults();
    }
}

// Each transport knows its own module's exceptions: raised by the server in
// the called module, each arrives as its client class, with the low 32 bits
// of its codes.
TEST_F(TransportTest, EveryModulesExceptionsArriveThroughItsTransport)
{
    // The codes are again 2^32 + 2 and 2^32 + 3, so the low halves are 2 and 3.
    const long long big = (1LL << 32) + 2;
    struct TCase {
        const char *Exception;
        const char *ExpectedClass;
        std::int32_t Code;
    };
    const TCase cases[] = {
        {"SecurityException", "SecurityException", 2},
        {"DatabaseException", "DatabaseException", 2},
        {"UnknownException", "UnknownException", 2},
        {"BaseException", "InternalException", 0},
    };
    std::vector<TSlotCall> first; // one operation of each module
    // Keeps the first call of each run of equal module names, which turns the 55 calls into 6.
    // This works because AllSlots lists a module's operations together. The moved call keeps its
    // transport alive through the pointer it captured.
    for (TSlotCall &call : AllSlots(*this))
        if (first.empty() || first.back().Module != call.Module)
            first.push_back(std::move(call));
    ASSERT_EQ(first.size(), 6u);
    for (const TCase &c : cases) {
        // The wildcards of SetFault cover the six modules at once, so the fault is set once per
        // exception, and the next pass sets another for the same targets.
        SetFault("raise", c.Exception, big, "отказ", big + 1);
        for (const TSlotCall &call : first) {
            SCOPED_TRACE(call.Module + " " + c.Exception);
            try {
                call.Call({});
                ADD_FAILURE() << "no failure";
            } catch (const BaseException &error) {
                EXPECT_STREQ(ClassOf(error), c.ExpectedClass);
                EXPECT_EQ(error.Code, c.Code);
                if (auto *internal = dynamic_cast<const InternalException *>(&error)) {
                    // The module's name is part of the Ice name, so this also shows that the
                    // exception was recognised as that module's own type and not as one of a
                    // neighbour.
                    EXPECT_EQ(internal->IceName, QByteArray::fromStdString(call.Module + "::BaseException"));
                } else {
                    EXPECT_EQ(error.Message, QString::fromUtf8("отказ"));
                }
                if (auto *database = dynamic_cast<const DatabaseException *>(&error)) {
                    EXPECT_EQ(database->DBErrorCode, 3);
                }
            }
        }
    }
}

// A server that goes away after activation: the next call finds no one at
// the port, whether Ice notices the dead connection before sending or while
// waiting; either way it arrives under a name the stores treat as a lost
// connection.
TEST_F(TransportTest, AServerGoneAfterActivationArrivesAsALostConnection)
{
    // A second server is started for this test, so the fixture's own stays alive. Its port is put
    // into FParams before the transport attaches.
    TTestAppServer gone;
    FParams.SetParam("ConnectPort", QString::number(gone.Port()));
    auto transport = Connected(CreateClientReports(1));
    // The kill comes after activation, so it is the report call and not activate that meets the
    // missing server.
    KillAndWait(gone);
    // Held at once, so that no server started by a test running beside this
    // one answers there instead.
    const TClosedPort port(gone.Port());
    try {
        transport->GetReportDataSet({});
        ADD_FAILURE();
    } catch (const InternalException &error) {
        EXPECT_TRUE(error.IceName == "Ice::ConnectionRefusedException"
                    || error.IceName == "Ice::ConnectionLostException")
            << error.IceName.toStdString();
        EXPECT_EQ(error.Code, 0);
    }
}

TEST_F(TransportTest, ASlowServerTimesOut)
{
    // The short limit has to be in place before attach. The delay, in contrast, is set after
    // Connected, so activation runs against a server that answers at once.
    FParams.SetParam("ConnectTimeout", ShortCallTimeout);
    auto transport = Connected(CreateClientDynoforms(1));
    SetFault("echo", "", 0, "", 0, HeldReplyMs);
    try {
        transport->GetBlob({});
        ADD_FAILURE();
    } catch (const InternalException &error) {
        EXPECT_EQ(error.IceName, "Ice::TimeoutException");
        EXPECT_EQ(error.Code, 0);
    }
}

TEST_F(TransportTest, AttachAndActivateFailures)
{
    // Not activated: nothing is sent.
    auto transport = CreateClientDynoforms(1);
    transport->attach(FManager.get());
    try {
        transport->GetTableData({});
        ADD_FAILURE();
    } catch (const InternalException &error) {
        EXPECT_EQ(error.IceName, "IceUtil::NullHandleException");
    }
    // The failure arises on the client's side, before a request leaves it.
    EXPECT_TRUE(FServer.Journal().isEmpty());

    // A time-out that is not a number.
    FParams.SetParam("ConnectTimeout", "");
    try {
        // The same transport is attached again. The parameters are read anew on each attach, so
        // the changed time-out is what makes this one fail.
        transport->attach(FManager.get());
        ADD_FAILURE();
    } catch (const OtherException &error) {
        EXPECT_EQ(error.Message, "Other exception");
    }

    // An endpoint the run time refuses.
    FParams.SetParam("ConnectTimeout", "1000");
    FParams.SetParam("ConnectPort", "not-a-port");
    try {
        // The port is examined while attaching, so bad endpoint text shows up here and not at the
        // first remote call.
        transport->attach(FManager.get());
        ADD_FAILURE();
    } catch (const InternalException &error) {
        EXPECT_EQ(error.IceName, "Ice::EndpointParseException");
    }

    // A closed port: attach succeeds, activate is the first remote call.
    const TClosedPort closed;
    // TClosedPort holds the number for the rest of the test, so the refusal does not depend on
    // which ports happen to be free.
    FParams.SetParam("ConnectPort", QString::number(closed.Port()));
    auto unreachable = CreateClientDirectories(1);
    unreachable->attach(FManager.get());
    try {
        unreachable->activate();
        ADD_FAILURE();
    } catch (const InternalException &error) {
        EXPECT_EQ(error.IceName, "Ice::ConnectionRefusedException");
        EXPECT_EQ(error.Code, 0);
    }
}

TEST_F(TransportTest, AnObjectOfAnotherInterfaceLeavesTheTransportInert)
{
    // An adapter of our own offers a plain object under the service's identity.
    auto adapter =
        FManager->GetCommunicator()->createObjectAdapterWithEndpoints("Impostor", "tcp -h 127.0.0.1 -p 0");
    // This is the identity the transport asks for, so the object is found and only its type is
    // wrong.
    adapter->add(std::make_shared<Ice::Object>(), Ice::stringToIdentity("IceDynoforms"));
    adapter->activate();
    // The adapter was opened on port 0, which lets the system choose; the real number has to be
    // read back from the published endpoint.
    const auto info =
        std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(adapter->getEndpoints().front()->getInfo());
    FParams.SetParam("ConnectPort", QString::number(info->port));

    // Attaching and activating are outside the try block: the mismatch raises nothing at that
    // point. The first call then fails exactly as on a transport that was never activated.
    auto transport = Connected(CreateClientDynoforms(1));
    try {
        transport->GetTableData({});
        ADD_FAILURE();
    } catch (const InternalException &error) {
        EXPECT_EQ(error.IceName, "IceUtil::NullHandleException");
    }
}

TEST(RemoteParamList, NamesAreExactAndHeldOnce)
{
    TRemoteParamList params;
    // A name that was never set reads as an empty string and raises nothing.
    EXPECT_EQ(params.GetParam("ConnectHost"), "");
    params.SetParam("ConnectHost", "a");
    params.SetParam("ConnectPort", "1");
    params.SetParam("ConnectHost", "b");
    // Three calls leave two entries. ConnectHost holds its second value and stands at index 1,
    // although it was set first, so an index must not be kept across a later SetParam.
    EXPECT_EQ(params.Count(), 2);
    EXPECT_EQ(params.NameAt(1), "ConnectHost");
    EXPECT_EQ(params.GetParam("ConnectHost"), "b");
    EXPECT_EQ(params.GetParam("connecthost"), "");
    EXPECT_EQ(params.IndexOf("ConnectPort"), 0);
}

TEST(RemoteManager, KindZeroMakesNoManager)
{
    TRemoteParamList params;
    EXPECT_EQ(CreateClientRemoteManager(0, &params), nullptr);
    EXPECT_EQ(CreateClientDynoforms(0), nullptr);
    EXPECT_EQ(CreateClientQubrix(0), nullptr);
    // Unlike the two services above, this one gives an object for kind 0 as well, of the CORBA
    // class; the cast on the last line shows that kind 1 selects the Ice class.
    auto inert = CreateClientDirectories(0);
    ASSERT_TRUE(inert);
    EXPECT_TRUE(dynamic_cast<TCorbaClientRemoteObject *>(inert.get()));
    EXPECT_TRUE(dynamic_cast<TIceClientRemoteObject *>(CreateClientDirectories(1).get()));
}

// The list of reference books is sent without waiting for its reply: it is
// there once Ready says so, and a failure or a time-out comes out of Wait as
// the blocking call would have raised it, with the call's own time-out. The
// server holds each answer until the test has seen it missing, or, for the
// time-out, far beyond the call's time-out.
TEST_F(TransportTest, TheBookListIsAwaitedAfterItWasSent)
{
    struct TCase {
        const char *Name;
        const char *Action;
        const char *Exception;
        bool TimesOut;
        const char *ExpectedClass; // null: the reply comes back
        QByteArray IceName;
    };
    const TCase cases[] = {
        {"held reply", "echo", "", false, nullptr, ""},
        {"held failure", "raise", "SecurityException", false, "SecurityException", ""},
        {"connection dropped", "close", "", false, "InternalException", "Ice::ConnectionLostException"},
        {"later than the time-out", "echo", "", true, "InternalException", "Ice::TimeoutException"},
    };
    const auto control = FServer.Control(FManager->GetCommunicator());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The time-out is chosen before the transport attaches, which is why each case builds a
        // new transport.
        FParams.SetParam("ConnectTimeout", c.TimesOut ? ShortCallTimeout : "600000");
        auto transport = Connected(CreateClientDirectories(1));
        // The code and the text matter only to the case that raises; the other cases ignore them.
        // The fault is set after activation, so the hold falls on the list request.
        SetFault(c.Action, c.Exception, 103, "повторите вход", 0, HeldReplyMs);
        TRemoteMessage request;
        request.Header = "PIN-1";
        request.Body = "list";
        const TPendingReply pending = transport->GetDirectoriesAsync(request);
        // The server cannot have answered before releaseHeld, so the check that the reply is
        // missing is no race. In the time-out case neither step is made: the limit may already
        // have passed, and releasing the answer would spoil the time-out.
        if (!c.TimesOut) {
            EXPECT_FALSE(pending.Ready());
            control->releaseHeld();
        }
        try {
            const TRemoteMessage reply = pending.Wait();
            // A normal return is right only for a case that names no class; for the others this
            // line reports the missing exception.
            EXPECT_EQ(c.ExpectedClass, nullptr);
            EXPECT_EQ(reply.Body, "list");
        } catch (const BaseException &error) {
            // Stops the test if a failure came where a reply was expected, since the comparison
            // below needs a class name.
            ASSERT_NE(c.ExpectedClass, nullptr) << error.Message.toStdString();
            EXPECT_STREQ(ClassOf(error), c.ExpectedClass);
            if (auto *internal = dynamic_cast<const InternalException *>(&error)) {
                EXPECT_EQ(internal->IceName, c.IceName);
            } else {
                EXPECT_EQ(error.Code, 103);
            }
        }
        // A failed or timed-out call counts as ready too, and waiting for it does not reset that
        // state.
        EXPECT_TRUE(pending.Ready());
        EXPECT_EQ(FServer.Journal().last()["operation"].toString(), "GetDirectories");
        // Cleared before the next case connects, so its activation does not run into this case's
        // held or failing answers.
        control->clearFaults();
    }
}

} // namespace
