// The sessions window and the server-status window against the test
// server's management service: the columns, the counts, the thread dump on
// the clipboard, ending a session and the status button.
#include "frmServerManage.h"
#include "frmUserSessions.h"

#include "ClientStoreASManage.h"
#include "FixtureStoreTest.h"
#include "Grid.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StdControls.h"
#include "TestOutput.h"

#include <QApplication>
#include <QPointer>

namespace vorn::test {
namespace {

const QString Operator1 = QStringLiteral("CN=Operator1,O=QRN,C=KZ");
const QString Operator2 = QStringLiteral("CN=Operator2,O=QRN,C=KZ");

class ServerManagement : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        FStore = MakeStore<TClientStoreASManage>();
    }
    void TearDown() override
    {
        FStore.reset();
        TClientStoreASManage::SetInstance(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // The sessions as the list shows them: "name@address".
    static QStringList Sessions(TfrmUserSessions &form)
    {
        QStringList rows;
        TdxMemData &list = *form.mdUserSessions;
        for (list.First(); !list.Eof(); list.Next())
            rows << list.FieldByName(u"Distinguished_Name").AsString() + u'@'
                        + list.FieldByName(u"Address").AsString();
        return rows;
    }
    QStringList Operations() const { return JournalOperations(FServer.Journal()); }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }
    // The server answers the next lists with no sessions and no thread dump.
    void AnswerNoSessions()
    {
        FServer.SetHandler("ASManageIce", "GetConnectedUsers", [](const TCallContext &, const TRequest &) {
            TdxMemData empty;
            empty.CreateField("DISTINGUISHED_NAME", ftWideString, 200);
            empty.CreateField("ADDRESS", ftString, 40);
            empty.Open();
            QByteArray packet;
            TPacker out(&packet);
            MemoryDataToPacket(empty, nullptr, &out, QString(), false, 0);
            TWireMessage reply;
            reply.Body.assign(packet.begin(), packet.end());
            return reply;
        });
    }
    static void FreeClosed() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::shared_ptr<TClientStoreASManage> FStore;
};

// Every field gets a column once, the logon name second behind the hidden
// record id; the footer counts the sessions and the groups count branches.
TEST_F(ServerManagement, TheColumnsAreMadeOnceFromTheFirstList)
{
    TfrmUserSessions form;
    form.Show();
    EXPECT_EQ(Operations(), QStringList{"GetConnectedUsers"});
    TcxGridDBTableView &view = *form.grdMainView;
    const int fields = form.mdUserSessions->FieldCount();
    ASSERT_EQ(view.ColumnCount(), fields);
    EXPECT_EQ(fields, 6) << "RecId and the five fields of the server";
    EXPECT_FALSE(view.Columns(0)->Visible());
    EXPECT_EQ(view.Columns(1)->FieldName().toUpper(), "DISTINGUISHED_NAME");
    EXPECT_EQ(view.Columns(5)->FieldName().toUpper(), "BRANCH");
    EXPECT_TRUE(view.FooterVisible());
    EXPECT_EQ(view.FooterText(view.Columns(1)), "кол-во :2");
    ASSERT_EQ(view.DataController().DefaultGroupSummaryItems().Count(), 1);
    EXPECT_EQ(view.DataController().DefaultGroupSummaryItems().Items(0).FieldName, "Branch");
    EXPECT_EQ(view.DataController().DefaultGroupSummaryItems().Items(0).Kind, skCount);
    // The captions are the labels the server gives its fields.
    EXPECT_EQ(view.Columns(1)->Caption(), "Имя в сертификате");

    form.hide();
    form.Show();
    EXPECT_EQ(view.ColumnCount(), fields) << "a second show keeps the columns";
    EXPECT_EQ(Operations(), QStringList({"GetConnectedUsers", "GetConnectedUsers"}));
    EXPECT_EQ(Sessions(form), QStringList({Operator1 + "@10.0.0.11", Operator2 + "@10.0.0.12"}));
}

// Refresh reads the list again and replaces the clipboard with the dump the
// server sent, also with an empty one.
TEST_F(ServerManagement, RefreshPutsTheThreadDumpOnTheClipboard)
{
    TfrmUserSessions form;
    form.Show();
    EXPECT_TRUE(FPort.Calls(TUiCallKind::SetClipboard).isEmpty()) << "showing leaves the clipboard";
    form.btnRefresh->Click();
    QList<TUiCall> clips = FPort.Calls(TUiCallKind::SetClipboard);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_TRUE(clips[0].Value.startsWith("Thread 1 (main)"));
    EXPECT_EQ(form.mdUserSessions->RecordCount(), 2);

    AnswerNoSessions();
    form.btnRefresh->Click();
    clips = FPort.Calls(TUiCallKind::SetClipboard);
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[1].Value, "");
    EXPECT_EQ(FPort.ClipboardText(), "");
    EXPECT_EQ(form.mdUserSessions->RecordCount(), 0);
    EXPECT_EQ(Operations().count("GetConnectedUsers"), 3);
}

// A first read that failed makes no columns; the next show does.
TEST_F(ServerManagement, AFailedFirstReadLeavesTheColumnsToTheNextShow)
{
    TfrmUserSessions form;
    Fault("ASManageIce", "GetConnectedUsers", "UnknownException", 1);
    form.Show();
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(form.grdMainView->ColumnCount(), 0);
    form.hide();
    form.Show();
    EXPECT_EQ(form.grdMainView->ColumnCount(), form.mdUserSessions->FieldCount());
    EXPECT_EQ(form.grdMainView->FooterText(form.grdMainView->Columns(1)), "кол-во :2");
}

// A failed read is reported by the store and leaves the list as it was.
TEST_F(ServerManagement, AFailedReadKeepsTheList)
{
    TfrmUserSessions form;
    form.Show();
    Fault("ASManageIce", "GetConnectedUsers", "UnknownException", 1);
    form.btnRefresh->Click();
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Sessions(form).size(), 2);
}

// The current session is ended without a question and the list read again;
// an empty list only beeps.
TEST_F(ServerManagement, DisconnectEndsTheCurrentSessionAndReloads)
{
    TfrmUserSessions form;
    form.Show();
    form.mdUserSessions->Last();
    FServer.ClearJournal();
    form.btnDisconnnectUser->Click();
    EXPECT_EQ(Operations(), QStringList({"DisconnectUser", "GetConnectedUsers"}));
    const QJsonObject disconnect = Requests("DisconnectUser").value(0);
    EXPECT_EQ(JournalParameter(disconnect, "Distinguished_Name").toString(), Operator2);
    EXPECT_EQ(JournalParameter(disconnect, "Address").toString(), "10.0.0.12");
    EXPECT_EQ(Sessions(form), QStringList{Operator1 + "@10.0.0.11"});
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Beeps(), 0);

    form.btnDisconnnectUser->Click();
    EXPECT_TRUE(Sessions(form).isEmpty());
    FServer.ClearJournal();
    form.btnDisconnnectUser->Click();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Operations().isEmpty());
}

TEST_F(ServerManagement, ClosingTheSessionsFreesTheForm)
{
    QPointer<TfrmUserSessions> form = new TfrmUserSessions;
    form->Show();
    form->btnClose->Click();
    FreeClosed();
    EXPECT_TRUE(form.isNull());
}

// Two clicks pause the server and let it run again; the caption follows
// each change the server confirmed.
TEST_F(ServerManagement, TheStatusButtonPausesAndResumes)
{
    QPointer<TfrmServerManage> form = new TfrmServerManage;
    EXPECT_EQ(frmServerManage, form.data());
    EXPECT_EQ(form->btnPause->Caption(), "ПАУЗА");
    EXPECT_EQ(form->btnPause->height(), 33);
    form->btnPause->Click();
    EXPECT_EQ(form->btnPause->Caption(), "ЗАПУСК");
    form->btnPause->Click();
    EXPECT_EQ(form->btnPause->Caption(), "ПАУЗА");
    const QList<QJsonObject> requests = Requests("SetServerStatus");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(JournalParameter(requests[0], "ServerStatus").toString(), "0");
    EXPECT_EQ(JournalParameter(requests[1], "ServerStatus").toString(), "1");

    form->btnClose->Click();
    FreeClosed();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(frmServerManage, nullptr);
}

// A refused call, or a reply that the status did not change, leaves the
// caption as it was; a new form starts at "ПАУЗА" whatever the server's state.
TEST_F(ServerManagement, ARefusalKeepsTheCaption)
{
    {
        TfrmServerManage form;
        Fault("ASManageIce", "SetServerStatus", "UnknownException", 1);
        form.btnPause->Click();
        EXPECT_EQ(form.btnPause->Caption(), "ПАУЗА");
        EXPECT_EQ(Boxes().size(), 1);
        form.btnPause->Click();
        EXPECT_EQ(form.btnPause->Caption(), "ЗАПУСК") << "the server is paused now";
    }
    TfrmServerManage fresh;
    EXPECT_EQ(fresh.btnPause->Caption(), "ПАУЗА");
    fresh.btnPause->Click();
    EXPECT_EQ(fresh.btnPause->Caption(), "ПАУЗА") << "already paused: nothing changed";
    EXPECT_EQ(Requests("SetServerStatus").size(), 3);
}

// The form says in words whether the server runs and how many sessions it
// holds, not only by the button's caption.
TEST_F(ServerManagement, TheStateAndTheSessionsReadInWords)
{
    TfrmServerManage form;
    form.Show();
    QApplication::processEvents();
    EXPECT_EQ(form.lblState->Caption(), "Состояние: работает, принимает запросы");
    EXPECT_EQ(form.lblSessions->Caption(), "Подключено сеансов: 2");
    EXPECT_FALSE(form.lblServer->Caption().isEmpty());
    form.btnPause->Click();
    EXPECT_EQ(form.lblState->Caption(), "Состояние: приостановлен, запросы не принимает");
    EXPECT_EQ(form.btnPause->Hint(), "Возобновить работу сервера");
    // A list that cannot be read says so instead of a count.
    Fault("ASManageIce", "GetConnectedUsers", "UnknownException", 1);
    form.FormShow(nullptr);
    EXPECT_EQ(form.lblSessions->Caption(), "Сеансы сервера прочитать не удалось");
}

// Pictures of both windows, for a person to look at.
TEST_F(ServerManagement, PicturesOfBothWindows)
{
    TfrmUserSessions sessions;
    sessions.resize(760, 260);
    sessions.Show();
    QApplication::processEvents();
    EXPECT_TRUE(sessions.grab().save(TestOutputFolder() + "/UserSessions.png"));
    TfrmServerManage status;
    status.Show();
    QApplication::processEvents();
    EXPECT_TRUE(status.grab().save(TestOutputFolder() + "/ServerManage.png"));
}

} // namespace
} // namespace vorn::test
