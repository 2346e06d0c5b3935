// The reaction to security errors, code by code.
#include "MemData.h"
#include "MessageUtils.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

class SecurityErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSecurityErrorState();
        SetTerminateApplicationProc([this] { ++FTerminations; });
        FMessages.CreateField("Message_ID", ftFloat);
        FMessages.CreateField("Message", ftString, 100);
        FMessages.Open();
        FMessages.AppendRecord({100.0, QString::fromUtf8("Безопасность")});
        FMessages.AppendRecord({102.0, QString::fromUtf8("Сессия устарела")});
        SetMessageUtils(&FUtils);
    }
    void TearDown() override
    {
        SetMessageUtils(nullptr);
        SetTerminateApplicationProc({});
        ResetSecurityErrorState();
    }

    int Handle(int code, bool relogon = false, bool reconnects = true, const QString &detail = {})
    {
        return HandleSecurityError(code, relogon, detail, [&](bool flag) {
            FReconnects.push_back(flag);
            return reconnects;
        });
    }

    TdxMemData FMessages;
    TMessageUtils FUtils{&FMessages};
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
    std::vector<bool> FReconnects;
    int FTerminations = 0;
};

struct TCodeCase {
    int Code;
    bool Reconnects;
    int Result;
    int ReconnectCalls;
    int Terminations;
    int Boxes;
};

TEST_F(SecurityErrorTest, ReactionByCode)
{
    const TCodeCase cases[] = {
        {104, true, 0, 1, 0, 0}, {104, false, 1, 1, 1, 0}, {103, true, 0, 1, 0, 1}, {103, false, 1, 1, 1, 1},
        {105, true, 2, 0, 0, 1}, {106, true, 1, 0, 1, 1},  {116, true, 1, 0, 1, 1}, {101, true, 0, 0, 0, 1},
        {110, true, 0, 0, 0, 1}, {117, false, 1, 1, 1, 1}, {999, true, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        ResetSecurityErrorState();
        FReconnects.clear();
        FTerminations = 0;
        FPort.ClearCalls();
        EXPECT_EQ(Handle(c.Code, false, c.Reconnects), c.Result);
        EXPECT_EQ(static_cast<int>(FReconnects.size()), c.ReconnectCalls);
        EXPECT_EQ(FTerminations, c.Terminations);
        EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), c.Boxes);
    }
}

TEST_F(SecurityErrorTest, CodesOneHundredTwoAndSeventeenShareThreeCountedReconnects)
{
    EXPECT_EQ(Handle(102), 0);
    EXPECT_EQ(Handle(117, true), 0); // a relogon is not counted
    EXPECT_EQ(Handle(117), 0);
    EXPECT_EQ(Handle(102), 0);
    EXPECT_EQ(SecurityRetryCount(), 3);
    EXPECT_EQ(FReconnects, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(FTerminations, 0);

    EXPECT_EQ(Handle(117, true), 1); // the limit holds even for a relogon
    EXPECT_EQ(FReconnects.size(), 4u);
    EXPECT_EQ(FTerminations, 1);
    EXPECT_TRUE(IsApplicationTerminating());
}

// A request refused once the program is ending (the next request of a save
// whose new logon was refused) shows no box and starts no second logon.
TEST_F(SecurityErrorTest, OnceTheProgramEndsARefusalAsksNothingAndLogsNobodyOn)
{
    TerminateApplication();
    for (const int code : {103, 104, 102, 106, 999}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Handle(code), 1);
    }
    EXPECT_TRUE(FReconnects.empty());
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
    EXPECT_EQ(FTerminations, 1);
}

TEST_F(SecurityErrorTest, TheBoxShowsTheCodesMessageAndTheDetail)
{
    Handle(102, false, true, "server wording");
    Handle(101);
    const auto boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].Caption, QString::fromUtf8("Безопасность"));
    EXPECT_EQ(boxes[0].Text, QString::fromUtf8("Сессия устарела    \nserver wording"));
    EXPECT_EQ(boxes[0].Flags, 16);
    EXPECT_EQ(boxes[1].Text, QStringLiteral("Сообщение № 101"));
}

} // namespace

// Before the server's messages are there the box still has a word for its
// caption, never the number of the message it would have looked up.
TEST_F(SecurityErrorTest, WithoutTheMessagesTheBoxIsCaptionedByAWord)
{
    SetMessageUtils(nullptr);
    for (const QString &detail : {QString(), QStringLiteral("Сертификат отозван")}) {
        FPort.ClearCalls();
        Handle(101, false, true, detail);
        const auto boxes = FPort.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Caption, QStringLiteral("Ошибка"));
        if (!detail.isEmpty()) {
            EXPECT_EQ(boxes[0].Text, detail);
        }
    }
}

// The program's own end asked for while a hold lives (a refused logon's,
// just before the box that says where the person's work was kept) waits
// until the hold goes, and the box is read instead of closed by the end;
// the end the system asks for does not wait.
TEST(EndHold, AnEndAskedForWhileHeldComesWhenTheHoldGoesUnlessTheSystemAsked)
{
    for (const bool system : {false, true}) {
        SCOPED_TRACE(system ? "the system's end" : "the program's own end");
        ResetSecurityErrorState();
        int box = -1; // how the box's own loop ended: 7 when its reader closed it
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                const TEndHold hold;
                TerminateApplication();
                if (system)
                    EndWithoutHolds();
                // Its reader closes it a while after it shows: the end,
                // already asked for, comes first unless it waits.
                QEventLoop loop;
                QTimer read;
                read.setSingleShot(true);
                QObject::connect(&read, &QTimer::timeout, &loop, [&loop] { loop.exit(7); });
                read.start(2000);
                box = loop.exec();
            },
            Qt::QueuedConnection);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safety.start(30000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the end came";
        EXPECT_EQ(box, system ? 0 : 7);
    }
    ResetSecurityErrorState();
}
