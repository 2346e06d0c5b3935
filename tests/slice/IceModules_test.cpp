// The six service modules against the test application server: type ids,
// every operation by name, encoding 1.0, exceptions and large bodies, all
// through the program's own communicator.
#include "IceModules.h"
#include "RemoteManager.h"
#include "TestAppServer.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

using namespace vorn;
using namespace vorn::test;

namespace {

// Left undefined on purpose: a module tag gets a body from the macro below, and using any other
// tag stops the build instead of testing an empty list.
template <class Tag> struct TOperations;

// The name and the call come from the same token, so a listed name cannot belong to another
// method. Proxy and MessagePtr resolve to the aliases of the specialisation in which the entry is
// expanded.
#define VORN_OPERATION_ENTRY(Op)                                                                             \
    {#Op, [](const Proxy &proxy, const MessagePtr &request) { return proxy->Op(request); }},
// Ops is itself a macro: it applies the entry macro it is given to each operation of the module,
// and the results fill the braces of the returned vector in the order of that list.
#define VORN_DEFINE_OPERATIONS(Mod, Iface, Ident, Ops)                                                       \
    template <> struct TOperations<Mod##Tag> {                                                               \
        using Proxy = std::shared_ptr<::Mod::Iface##Prx>;                                                    \
        using MessagePtr = std::shared_ptr<::Mod::TRemoteMessageIce>;                                        \
        using Call = std::function<MessagePtr(const Proxy &, const MessagePtr &)>;                           \
        static std::vector<std::pair<std::string, Call>> All() { return {Ops(VORN_OPERATION_ENTRY)}; }       \
    };
// VORN_OPERATION_ENTRY is expanded here, not where VORN_DEFINE_OPERATIONS is defined, so both
// macros have to stay defined up to this line.
VORN_ICE_MODULES(VORN_DEFINE_OPERATIONS)
#undef VORN_DEFINE_OPERATIONS
#undef VORN_OPERATION_ENTRY

// Each module's Slice file and its operations as the application servers
// know them, in declaration order. The names travel as text, so this list is
// written out here rather than taken from the code it checks.
struct TServerInterface {
    // Relative to VORN_COMMON_DIR, without a leading slash.
    const char *SliceFile;
    std::vector<std::string> Operations;
};
// Keyed by M::Name and read with at(), so a module under test without an entry here throws instead
// of being compared with nothing. The operations are compared as whole vectors: a new one has to
// be put at its place in the declaration order, not just appended.
const std::map<std::string, TServerInterface> ServerInterfaces = {
    {"ConnectionManagerIce",
     {"ConnectionsManager/IceConnectionManager.ice",
      {"Connect", "ConnectContinue", "Disconnect", "GetConnectionInformation", "SetUserPassword",
       "GetSystemDelimiter", "GetNewVersion", "GetAlerts", "GetVersionInformation"}}},
    {"ASManageIce",
     {"ASManage/IceASManage.ice",
      {"SetServerStatus", "ReloadDBDescription", "SendMessageToUsers", "ShutDown",
       "GetDBConnectionParameters", "RecreateInformationObjectTriggers", "GetConnectedUsers",
       "DisconnectUser"}}},
    {"QubrixIce",
     {"Qubrix/IceQubrix.ice",
      {"GetDirectories", "GetDirectory", "GetQueryResult", "TestSQL", "GetTemplatesList", "SetTemplate",
       "DelTemplate", "SetTemplateBody", "SaveReportToArchive", "GetTemplateBody", "ExecuteWork",
       "GetWorkStatus", "DeleteWork", "GetWorkResult", "GenerateReport", "GetReportParameters",
       "CheckUserRoleRight", "GetOwnerPassword"}}},
    {"DirectoriesIce",
     {"DynoForms/IceDirectories.ice",
      {"GetMessages", "GetDBDescription", "GetDirectories", "GetDirectory", "SetDirectoryItems",
       "DelDirectoryItem", "GetDBObjectsList", "GetDBObjectParameters"}}},
    {"ReportsIce", {"ReportUtils/IceReports.ice", {"GetReportDataSet"}}},
    {"DynoformsIce",
     {"DynoForms/IceDynoforms.ice",
      {"GetTableData", "GetQuickSearchResult", "SetTableRecords", "DelTableRecord", "CopyTableRecord",
       "UnionTableRecords", "ExecInputCheckingTriggers", "SetBlob", "GetBlob", "GetTablesLinksBead",
       "CheckTriggerRights", "HandleCustomAuditEvent"}}},
};

// Encoding 1.0 pieces, as an Ice 3.3 peer reads them.
using TBytes = std::vector<Ice::Byte>;

// Taking left by value lets a chain of + keep appending to one buffer, so the long expected
// messages below read in wire order.
TBytes operator+(TBytes left, const TBytes &right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Low byte first. The value goes through an unsigned type before the shift, so negative numbers
// give their two's complement bytes: -1 in four bytes is ff ff ff ff, and 0x0102030405060708 in
// eight starts with 08 and ends with 01. A size above 8 would shift by the full width of the type,
// which is undefined.
TBytes LittleEndian(std::int64_t value, int size)
{
    TBytes bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<Ice::Byte>(static_cast<std::uint64_t>(value) >> (8 * i)));
    return bytes;
}

TBytes Int(std::int32_t value)
{
    return LittleEndian(value, 4);
}
TBytes Long(std::int64_t value)
{
    return LittleEndian(value, 8);
}
// A string or sequence below 255 elements: a one-byte size, then its bytes.
TBytes Text(const std::string &text)
{
    // Braces make a vector of one element holding the length; parentheses would make that many
    // zero bytes. "hd" becomes 02 68 64.
    return TBytes{static_cast<Ice::Byte>(text.size())} + TBytes(text.begin(), text.end());
}

// The encoding is fixed on the stream, so the result does not depend on the communicator's
// default. The bytes are copied out because finished() returns pointers into the stream's own
// buffer, which is gone when the function returns.
TBytes Marshalled(const std::shared_ptr<Ice::Communicator> &communicator,
                  const std::function<void(Ice::OutputStream &)> &write)
{
    Ice::OutputStream out(communicator, Ice::Encoding_1_0);
    write(out);
    const auto [begin, end] = out.finished();
    return TBytes(begin, end);
}

// Each test gets its own server and its own communicator, so journals and faults do not carry
// over. The base class depends on Tag, which is why the tests reach its members through this->.
template <class Tag> class IceModuleTest : public ::testing::Test {
protected:
    using M = TIceModule<Tag>;
    using Proxy = typename TOperations<Tag>::Proxy;
    using MessagePtr = typename TOperations<Tag>::MessagePtr;

    void SetUp() override
    {
        FManager = CreateIceClientRemoteManager(1, &FParams);
        FCommunicator = FManager->GetCommunicator();
        // A fatal failure here skips the test body, but TearDown still runs and uses FManager, so
        // the manager has to be created before this check.
        ASSERT_TRUE(FCommunicator);
    }
    void TearDown() override { FManager->Shutdown(); }

    // checkedCast asks the remote object whether it supports the module's interface and returns
    // null if it says no, so callers check the result before using it.
    Proxy Connect(const std::string &identity)
    {
        return Ice::checkedCast<typename M::Proxy>(
            FCommunicator->stringToProxy(FServer.ProxyString(identity)));
    }

    // The arguments after the two flags are the uncompressed size, the header and the body; here
    // the body is declared neither encrypted nor compressed.
    MessagePtr Message(const std::string &header, std::vector<Ice::Byte> body)
    {
        return std::make_shared<typename M::Message>(false, false, 0, header, std::move(body));
    }

    // The fault is set for "*" instead of a named operation, so a test may call whichever one is
    // at hand, the first or the last of its list. Tests that set several in turn rely on the
    // newest one taking effect.
    void SetFault(const std::string &action, const std::string &exceptionModule, const std::string &exception,
                  long long code, const std::string &message, long long dbCode)
    {
        FServer.Control(FCommunicator)
            ->setFault(M::Name, "*", action, exceptionModule, exception, code, message, dbCode, 0, -1);
    }

    // Members are destroyed in reverse order: the communicator reference and the manager go before
    // FParams, whose address the manager was given, and the server goes last.
    TTestAppServer FServer;
    TRemoteParamList FParams;
    std::unique_ptr<TIceClientRemoteManager> FManager;
    std::shared_ptr<Ice::Communicator> FCommunicator;
};

using Modules = ::testing::Types<ConnectionManagerIceTag, DirectoriesIceTag, DynoformsIceTag, QubrixIceTag,
                                 ReportsIceTag, ASManageIceTag>;
// Each TYPED_TEST below runs once for every tag in this list; a module added to VORN_ICE_MODULES
// is not tested until its tag is added here as well.
TYPED_TEST_SUITE(IceModuleTest, Modules);

TYPED_TEST(IceModuleTest, EveryOperationReachesTheServerUnderItsOwnNameInEncoding10)
{
    using M = typename TestFixture::M;
    auto proxy = this->Connect(M::Identity);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->ice_getEncodingVersion(), Ice::Encoding_1_0);
    // ice_id asks the running object, while ice_staticId is compiled in. The two could agree on a
    // wrong name, so the checks that follow also pin the text, such as
    // "::ReportsIce::TRemoteMessageIce".
    EXPECT_EQ(proxy->ice_id(), M::Interface::ice_staticId());
    EXPECT_EQ(M::Interface::ice_staticId(), std::string("::") + M::Name + "::I" + M::Name);
    EXPECT_EQ(M::Message::ice_staticId(), std::string("::") + M::Name + "::TRemoteMessageIce");

    const auto operations = TOperations<TypeParam>::All();
    for (const auto &[name, call] : operations) {
        SCOPED_TRACE(name);
        // The server's fixtures may answer this body or refuse it; an
        // operation without a fixture names itself.
        try {
            // The reply does not matter here, as the journal is what gets checked. Only the
            // module's own exceptions are caught; a transport error or an unknown exception fails
            // the test.
            call(proxy, this->Message("h", {1, 2, 3}));
        } catch (const typename M::BaseException &error) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (error.Message.rfind("No fixture for ", 0) == 0) {
                EXPECT_EQ(error.Message, std::string("No fixture for ") + M::Name + "::" + name);
            }
        }
        // The call is synchronous, so the last entry belongs to the operation just made.
        const auto journal = this->FServer.Journal();
        ASSERT_FALSE(journal.isEmpty());
        EXPECT_EQ(journal.last()["module"].toString().toStdString(), M::Name);
        EXPECT_EQ(journal.last()["operation"].toString().toStdString(), name);
        EXPECT_EQ(journal.last()["encoding"].toString(), "1.0");
        EXPECT_EQ(journal.last()["header"].toString(), "h");
    }
    // One entry per call: the type checks made by checkedCast and ice_id must not show up in the
    // journal.
    EXPECT_EQ(this->FServer.Journal().size(), static_cast<qsizetype>(operations.size()));
}

TYPED_TEST(IceModuleTest, SliceDeclaresTheServersOperationsInOrderAndInOneShape)
{
    using M = typename TestFixture::M;
    const TServerInterface &expected = ServerInterfaces.at(M::Name);

    std::vector<std::string> listed;
    for (const auto &operation : TOperations<TypeParam>::All())
        listed.push_back(operation.first);
    EXPECT_EQ(listed, expected.Operations);

    QFile file(QString(VORN_COMMON_DIR "/") + expected.SliceFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << expected.SliceFile;
    const QString slice = QString::fromUtf8(file.readAll());
    // The body ends at the first closing brace, so the interface may hold no nested braces. A
    // forward declaration does not match, because an opening brace has to follow the name.
    const QString header = QString("interface I%1\\s*\\{([^}]*)\\}").arg(M::Name);
    const QRegularExpressionMatch body = QRegularExpression(header).match(slice);
    ASSERT_TRUE(body.hasMatch()) << expected.SliceFile;
    // Every statement of the interface is an operation of the one shape: no
    // mode keyword, no metadata, the parameter named Request.
    const QRegularExpression shape(
        "^TRemoteMessageIce (\\w+)\\(TRemoteMessageIce Request\\) throws BaseException$");
    std::vector<std::string> declared;
    for (const QString &statement : body.captured(1).split(';', Qt::SkipEmptyParts)) {
        // Joins a declaration spread over several lines into the single-spaced form the pattern
        // expects. The white space after the last semicolon becomes empty and is skipped.
        const QString text = statement.simplified();
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch operation = shape.match(text);
        EXPECT_TRUE(operation.hasMatch()) << text.toStdString();
        // A statement of another shape adds an empty name, so the loop goes on and the final
        // comparison shows its position.
        declared.push_back(operation.captured(1).toStdString());
    }
    EXPECT_EQ(declared, expected.Operations);
}

TYPED_TEST(IceModuleTest, MessageAndExceptionsTakeTheWireFormOfEncoding10)
{
    using M = typename TestFixture::M;
    const std::string module = std::string("::") + M::Name + "::";

    const auto message =
        std::make_shared<typename M::Message>(true, false, 0x0102030405060708LL, "hd", TBytes{0xaa, 0xbb});
    // 2 bytes of flags, 8 of size, 3 of header and 3 of body make 16. A slice's length counts its
    // own four bytes, so the instance below announces 20.
    const TBytes members = TBytes{1, 0} + Long(0x0102030405060708LL) + Text("hd") + Text("\xaa\xbb");
    // The reference, then the one pending instance: its own slice under its
    // type id, then the slice of Ice::Object with an empty facet map.
    const TBytes instance = Int(-1) + TBytes{1} + Int(1) + TBytes{0} + Text(module + "TRemoteMessageIce")
                            + Int(4 + static_cast<int>(members.size())) + members + TBytes{0}
                            + Text("::Ice::Object") + Int(5) + TBytes{0} + TBytes{0};
    // Writing the message puts out just its reference, the -1; the instance with identity 1
    // follows from writePendingValues. The zero before each type id says that the id is spelled
    // out rather than given as an index, and the last zero ends the list of instances.
    EXPECT_EQ(Marshalled(this->FCommunicator,
                         [&](Ice::OutputStream &out) {
                             out.write(message);
                             out.writePendingValues();
                         }),
              instance);

    // The most-derived slice first, each under its type id; no classes.
    const long long code = (1LL << 32) + 2, dbCode = -(1LL << 40);
    // The length is 4 for itself, 8 for the code and 4 for "ORA" with its size byte. Both codes
    // need more than 32 bits: cut short, they would arrive as 2 and 0.
    const TBytes base = Text(module + "BaseException") + Int(4 + 8 + 4) + Long(code) + Text("ORA");
    EXPECT_EQ(Marshalled(this->FCommunicator,
                         [&](Ice::OutputStream &out) {
                             out.writeException(typename M::DatabaseException(code, "ORA", dbCode));
                         }),
              TBytes{0} + Text(module + "DatabaseException") + Int(4 + 8) + Long(dbCode) + base);
    // SecurityException adds no members, so its slice is nothing but its own four-byte length.
    EXPECT_EQ(Marshalled(this->FCommunicator,
                         [&](Ice::OutputStream &out) {
                             out.writeException(typename M::SecurityException(code, "ORA"));
                         }),
              TBytes{0} + Text(module + "SecurityException") + Int(4) + base);
}

TYPED_TEST(IceModuleTest, CheckedCastOfAnotherModulesObjectIsEmpty)
{
    using M = typename TestFixture::M;
    // Picks an identity that differs from the module's own: Dynoforms is tried against
    // Directories, the others against Dynoforms.
    const std::string other = std::string(M::Identity) == "IceDynoforms" ? "IceDirectories" : "IceDynoforms";
    EXPECT_FALSE(this->Connect(other));
}

TYPED_TEST(IceModuleTest, ServiceExceptionsArriveAsThemselvesWithEveryMember)
{
    using M = typename TestFixture::M;
    auto proxy = this->Connect(M::Identity);
    ASSERT_TRUE(proxy);
    // Any operation would do, since the fault is not tied to one.
    const auto call = TOperations<TypeParam>::All().front().second;
    const long long bigCode = (1LL << 32) + 2;

    this->SetFault("raise", "", "DatabaseException", bigCode, "ORA-00001: нарушено", -(1LL << 40));
    try {
        call(proxy, this->Message("", {}));
        ADD_FAILURE();
    } catch (const typename M::DatabaseException &error) {
        EXPECT_EQ(error.Code, bigCode);
        EXPECT_EQ(error.Message, "ORA-00001: нарушено");
        EXPECT_EQ(error.DBErrorCode, -(1LL << 40));
        EXPECT_EQ(error.ice_id(), std::string("::") + M::Name + "::DatabaseException");
    }

    this->SetFault("raise", "", "SecurityException", 104, "lost", 0);
    try {
        call(proxy, this->Message("", {}));
        ADD_FAILURE();
    } catch (const typename M::SecurityException &error) {
        EXPECT_EQ(error.Code, 104);
        EXPECT_EQ(error.Message, "lost");
    }

    this->SetFault("raise", "", "UnknownException", 7, "unknown", 0);
    EXPECT_THROW(call(proxy, this->Message("", {})), typename M::UnknownException);

    this->SetFault("raise", "", "BaseException", 1, "base", 0);
    // The subclass handler has to come first, as the base handler would take a SecurityException
    // too. Any other subclass lands in the base handler and is caught by the ice_id check, because
    // the reference keeps the real type.
    try {
        call(proxy, this->Message("", {}));
        ADD_FAILURE();
    } catch (const typename M::SecurityException &) {
        ADD_FAILURE() << "a BaseException arrived as a subclass";
    } catch (const typename M::BaseException &error) {
        EXPECT_EQ(error.ice_id(), std::string("::") + M::Name + "::BaseException");
    }
}

TYPED_TEST(IceModuleTest, AnotherModulesExceptionArrivesAsUnknownUserException)
{
    using M = typename TestFixture::M;
    auto proxy = this->Connect(M::Identity);
    ASSERT_TRUE(proxy);
    const std::string foreign = std::string(M::Name) == "DynoformsIce" ? "DirectoriesIce" : "DynoformsIce";
    // The exception has the same short name as one of the module's own but another type id. The
    // operation declares only its own BaseException, so Ice turns the foreign one into
    // UnknownUserException on the client.
    this->SetFault("raise", foreign, "SecurityException", 101, "foreign", 0);
    try {
        TOperations<TypeParam>::All().front().second(proxy, this->Message("", {}));
        ADD_FAILURE();
    } catch (const typename M::BaseException &) {
        ADD_FAILURE() << "a foreign exception passed as the module's own";
    } catch (const Ice::UnknownUserException &error) {
        EXPECT_NE(error.unknown.find(foreign + "::SecurityException"), std::string::npos) << error.unknown;
    }
}

TYPED_TEST(IceModuleTest, EmptyAndLargeMessagesRoundTrip)
{
    using M = typename TestFixture::M;
    auto proxy = this->Connect(M::Identity);
    ASSERT_TRUE(proxy);
    this->SetFault("echo", "", "", 0, "", 0);
    const auto call = TOperations<TypeParam>::All().back().second;

    auto reply = call(proxy, this->Message("", {}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->Header.empty());
    EXPECT_TRUE(reply->Body.empty());

    // 5 MiB is above Ice's default message limit of 1 MiB, so this passes only if both ends are
    // configured for larger messages.
    std::vector<Ice::Byte> body(5 * 1024 * 1024);
    // i * 131 alone repeats every 256 bytes; the shifted term adds one for each 8 KiB block, so
    // byte 0 is 0 and byte 8192 is 1. Neighbouring blocks that were lost or swapped therefore show
    // up.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<Ice::Byte>(i * 131 + (i >> 13));
    // The flags are set although the body is plain: at this level they are ordinary data and must
    // come back unchanged, like the size, which does not match the body either.
    auto request = std::make_shared<typename M::Message>(true, true, std::numeric_limits<std::int32_t>::max(),
                                                         "session|z123|t456", body);
    reply = call(proxy, request);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->IsCrypted);
    EXPECT_TRUE(reply->IsCompressed);
    EXPECT_EQ(reply->UncompressedSize, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(reply->Header, "session|z123|t456");
    EXPECT_TRUE(reply->Body == body);
}

} // namespace
