// The pipeline every store shares, against the test application server: the
// repeat after a reconnection, the boxes of each failure, balanced timing
// lines, the cursor, bounded repeats, and a store replaced mid-call.
#include "AppServer.h"
#include "ClientStore.h"
#include "CryptoOperator.h"
#include "CryptoTestKit.h"
#include "LateReplies.h"
#include "Log.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "TestAppServer.h"
#include "TextUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A store of the dynamic-forms transport with one repeating operation.
class TTestStore : public TClientStore<TTestStore, TClientDynoforms> {
public:
    TTestStore(TReconnectProc reconnect, TSessionHeaderProc header, TConnectionInformation *session,
               TCryptoOperator *crypto)
        : TClientStore(&CreateClientDynoforms, std::move(reconnect), std::move(header), session, crypto)
    {
    }
    // The counter is static because the test that reads it has to see a store's destruction after
    // the store itself is gone.
    ~TTestStore() override { ++Destroyed; }

    // Run receives the pieces of one call: how to fill the request, which transport member to
    // call, how to read the reply, and how to start over. The last lambda calls GetBlob on the
    // store it is handed instead of on `this`, so a repeat after a reconnection goes through the
    // replacement store if there is one.
    bool GetBlob(const QString &field, QByteArray &blob)
    {
        TStoreOperation operation;
        operation.TimingName = "TTestStore::GetBlob: ";
        operation.ChecksumVariant = true;
        return Run(
            operation,
            [&](QByteArray &body) {
                TPacker packer(&body);
                packer.AutoUpdate = false;
                packer.AddString("Blob_Field_Name", field);
                packer.GetPacket();
            },
            &TClientDynoforms::GetBlob,
            [&](TRemoteMessage &reply) {
                TPacker packer(&reply.Body);
                // The caller's blob is written only here, from a reply, so an operation that fails
                // before a reply arrives leaves the old bytes in place.
                blob = packer.GetBlob("BLOB");
            },
            [&](TTestStore &current) { return current.GetBlob(field, blob); });
    }

    static inline int Destroyed = 0;
};

class ClientStoreTest : public ::testing::Test {
protected:
    // The order matters: the port of the running server goes into FParams before the manager is
    // created from them, and the store comes last because it attaches to that manager and contacts
    // the server.
    void SetUp() override
    {
        ResetSecurityErrorState();
        SetTerminateApplicationProc([] {});
        // The limit is large so that a slow run does not time out by accident; the test about
        // time-outs lowers it and builds its own store.
        FParams.SetParam("ConnectTimeout", "600000");
        FParams.SetParam("ConnectHost", "127.0.0.1");
        FParams.SetParam("ConnectPort", QString::number(FServer.Port()));
        FManager = CreateIceClientRemoteManager(1, &FParams);
        // The answer repeats the requested field name, so a test can tell that the request body
        // arrived intact: "PHOTO" comes back as "bytes of PHOTO". FServed counts only calls that
        // reach this handler, which a raised fault does not.
        FServer.SetHandler("DynoformsIce", "GetBlob", [this](const TCallContext &, const TRequest &request) {
            ++FServed;
            QByteArray packet = request.Packet;
            TPacker in(&packet);
            QByteArray answer;
            TPacker out(&answer);
            out.AddBlob("BLOB", "bytes of " + in.GetString("Blob_Field_Name").toUtf8());
            TWireMessage reply;
            reply.Body.assign(answer.begin(), answer.end());
            reply.IsCrypted = true;
            return reply;
        });
        FMessages.CreateField("Message_ID", ftFloat);
        FMessages.CreateField("Message", ftString, 100);
        FMessages.Open();
        SetMessageUtils(&FUtils);
        FStore = MakeStore();
    }
    // The message utilities are a member of this fixture, so the global pointer to them is cleared
    // before the member dies. The shared instance is dropped as well, or a store would outlive the
    // session and crypto objects whose addresses it holds.
    void TearDown() override
    {
        SetMessageUtils(nullptr);
        SetTerminateApplicationProc({});
        TTestStore::SetInstance(nullptr);
        FManager->Shutdown();
    }

    // attach takes the connection parameters as they stand now, so a test that changes FParams
    // must do so before calling this. The new store is also the one Instance() returns afterwards;
    // storing the result in FStore is left to the caller.
    std::shared_ptr<TTestStore> MakeStore()
    {
        auto store = TTestStore::Create([this](bool relogon) { return Reconnect(relogon); },
                                        [](QByteArray &header) { header = "PIN-1"; }, &FSession, &FCrypto);
        store->attach(FManager.get());
        store->activate();
        return store;
    }

    bool Reconnect(bool)
    {
        ++FReconnects;
        // The assignment releases the fixture's reference to the old store while that store's own
        // call is still on the stack.
        if (FReplaceOnReconnect)
            FStore = MakeStore();
        return true;
    }

    // With the default of one time only the next call fails and a repeat succeeds; -1 keeps the
    // fault in force for the repeats too.
    void Fault(const std::string &action, const std::string &exception = "", long long code = 0,
               const std::string &message = "", int times = 1)
    {
        TFault fault;
        fault.Action = action;
        fault.Error = {"", exception, code, message, 0};
        fault.Times = times;
        FServer.SetFault("DynoformsIce", "GetBlob", fault);
    }

    QList<TUiCall> Boxes() const { return FPort.Calls(TUiCallKind::MessageBox); }

    // Declared before FServer, whose initialiser asks it for the journal's path. Members are
    // destroyed in reverse order, so FStore also goes before the manager, session and crypto
    // operator it was given.
    QTemporaryDir FFolder;
    TAppServer FServer{{0, FFolder.filePath("journal").toStdString()}};
    TRemoteParamList FParams;
    std::unique_ptr<TIceClientRemoteManager> FManager;
    TConnectionInformation FSession;
    TCryptoOperator FCrypto;
    TdxMemData FMessages;
    TMessageUtils FUtils{&FMessages};
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
    TLogCapture FLog;
    std::shared_ptr<TTestStore> FStore;
    int FServed = 0;
    int FReconnects = 0;
    bool FReplaceOnReconnect = false;
};

TEST_F(ClientStoreTest, ASecurityErrorAnsweredByAReconnectionReturnsTheSecondCallsResult)
{
    Fault("raise", "SecurityException", 103, "session expired");
    QByteArray blob;
    EXPECT_TRUE(FStore->GetBlob("PHOTO", blob));
    EXPECT_EQ(blob, "bytes of PHOTO");
    EXPECT_EQ(FReconnects, 1);
    // The first attempt ended in the fault, so the handler saw just the repeat, while the log
    // below shows two starts.
    EXPECT_EQ(FServed, 1);
    EXPECT_EQ(FLog.Matching({"Stop  ", "TTestStore::GetBlob: session expired"}).size(), 1);
    EXPECT_EQ(FLog.Matching({"Start ", "TTestStore::GetBlob: "}).size(), 2);
    EXPECT_EQ(FPort.WaitCursorDepth(), 0);
}

TEST_F(ClientStoreTest, AnAbandonedRequestIsNotRepeated)
{
    Fault("raise", "SecurityException", 105, "abandoned");
    QByteArray blob;
    EXPECT_FALSE(FStore->GetBlob("PHOTO", blob));
    EXPECT_EQ(FReconnects, 0);
    EXPECT_EQ(FServer.Journal().size(), 1);
}

TEST_F(ClientStoreTest, RepeatsAfterMessageOnlyCodesAreBounded)
{
    // The fault never wears off, so the pipeline's own limit is the only thing that ends the call.
    Fault("raise", "SecurityException", 101, "again", -1);
    QByteArray blob;
    EXPECT_FALSE(FStore->GetBlob("PHOTO", blob));
    // The first attempt is not a repeat, hence the added one: a limit of 3 would give 4 journal
    // entries and 4 boxes.
    EXPECT_EQ(FServer.Journal().size(), 1 + TStorePipeline::MaxRepeats);
    EXPECT_EQ(Boxes().size(), 1 + TStorePipeline::MaxRepeats);
}

TEST_F(ClientStoreTest, ALostConnectionReconnectsWithoutABox)
{
    Fault("close");
    QByteArray blob;
    EXPECT_TRUE(FStore->GetBlob("PHOTO", blob));
    EXPECT_EQ(FReconnects, 1);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ClientStoreTest, ATimeOutIsNoLostConnection)
{
    // Set before the store is rebuilt, since the store made in SetUp keeps the time-out it was
    // attached with.
    FParams.SetParam("ConnectTimeout", ShortCallTimeout);
    FStore = MakeStore();
    TFault slow;
    slow.DelayMs = HeldReplyMs;
    slow.Times = 1;
    FServer.SetFault("DynoformsIce", "GetBlob", slow);
    QByteArray blob;
    EXPECT_FALSE(FStore->GetBlob("PHOTO", blob));
    EXPECT_EQ(FReconnects, 0);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(FPort.WaitCursorDepth(), 0);
}

struct TBoxCase {
    const char *Exception;
    long long Code;
    const char *Caption;
    const char *Text;
};

TEST_F(ClientStoreTest, FailuresShowTheirBoxes)
{
    // Neither code used below has a row of its own. Code 5 is expected to end in the general
    // caption, and 30001 in the text of row 10000.
    FMessages.AppendRecord({10000.0, QString::fromUtf8("Ошибка базы")});
    FMessages.AppendRecord({999999.0, QString::fromUtf8("Ошибка")});
    const TBoxCase cases[] = {
        // Checksum variant: the caption by its code, which the table lacks;
        // a person reads the kind of box, never the number.
        {"UnknownException", 5, "Ошибка", "broken"},
        {"DatabaseException", 30001, "Ошибка базы", "broken"}, // unknown main above 20000 dropped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Exception);
        // Boxes of the previous case would otherwise be counted in this one.
        FPort.ClearCalls();
        Fault("raise", c.Exception, c.Code, "broken");
        QByteArray blob;
        EXPECT_FALSE(FStore->GetBlob("PHOTO", blob));
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(Boxes()[0].Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(Boxes()[0].Flags, 16);
    }
}

TEST_F(ClientStoreTest, ANestedEncryptionEndsInTheCatchAll)
{
    SetInCryptoCall(true);
    QByteArray blob;
    // The result is kept and checked later, so that the flag is reset before an assertion can
    // leave the test early.
    const bool ok = FStore->GetBlob("PHOTO", blob);
    SetInCryptoCall(false);
    EXPECT_FALSE(ok);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, QStringLiteral("Неизвестная ошибка"));
    EXPECT_EQ(Boxes()[0].Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(FLog.Matching({"Stop  ", "TTestStore::GetBlob:  unknown error"}).size(), 1);
    // The next entry on this thread starts unindented: every start had its stop.
    LogTimerStart("after");
    LogTimerStop("after");
    EXPECT_EQ(FLog.Matching({"Start \tafter"}).size(), 1);
}

TEST_F(ClientStoreTest, AFailedEncryptionSendsNothing)
{
    // A session that asks for encryption, with no provider behind it.
    FSession.ConnectType = 0;
    FSession.ProviderContext = 1;
    FSession.SessionKey = 1;
    QByteArray blob = "kept";
    EXPECT_FALSE(FStore->GetBlob("PHOTO", blob));
    // The empty journal places the failure before the request was sent.
    EXPECT_TRUE(FServer.Journal().isEmpty());
    EXPECT_EQ(blob, "kept");
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, QStringLiteral("Неизвестная ошибка"));
    EXPECT_EQ(FLog.Matching({"Stop  ", "TTestStore::GetBlob:  unknown error"}).size(), 1);
    EXPECT_EQ(FPort.WaitCursorDepth(), 0);
}

TEST_F(ClientStoreTest, AStoreReplacedDuringItsCallLivesUntilTheCallReturns)
{
    FReplaceOnReconnect = true;
    // A weak pointer observes the store without keeping it alive. With the raw pointer used for
    // the call, the test adds no owner of its own, so once Reconnect replaces FStore only the
    // running call can hold the old store.
    std::weak_ptr<TTestStore> first = FStore;
    TTestStore *raw = FStore.get();
    TTestStore::Destroyed = 0;
    Fault("raise", "SecurityException", 103, "relog");
    QByteArray blob;
    EXPECT_TRUE(raw->GetBlob("PHOTO", blob)); // replaced and released while running
    EXPECT_EQ(blob, "bytes of PHOTO");
    EXPECT_TRUE(first.expired());
    // Exactly one: the old store is gone and its replacement still lives.
    EXPECT_EQ(TTestStore::Destroyed, 1);
    EXPECT_EQ(TTestStore::Instance(), FStore.get());
}

} // namespace
