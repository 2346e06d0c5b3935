/*
 * Checks how alert text fetched from a server becomes buttons in a sub-menu of the main menu bar.
 * The first tests cover the text alone: splitting a reply into blocks and reading a block's lines.
 * The fixture then builds a notifier whose fetch function returns the Reply field, so a test calls
 * Start, sets Reply, calls Poll and looks at the menu, the blink counter, open lists or the log.
 * Poll and Blink are called by hand, without waiting for timers. The settings and the windows
 * panel manager are reached through globals, which must be cleared before their objects go.
 */
#include "AlertNotifier.h"

#include "BarManager.h"
#include "CodePage.h"
#include "Form.h"
#include "Log.h"
#include "Printers.h"
#include "RecordingMinder.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "WindowsPanelManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorn;
using vorn::test::TRecordingEngine;

namespace {

// Builds one block as the server sends it. The two line feeds at the end are required:
// SplitAlertBlocks drops text that they do not close.
QString Block(const QString &preview, int table, int key)
{
    return QStringLiteral("PreviewText:%1\nTable_id:%2\nPk_id:%3\n\n").arg(preview).arg(table).arg(key);
}

struct TParseCase {
    // Free text; the name generator below turns it into a valid test name.
    const char *Name;
    const char *Block;
    const char *Preview;
    // Floating point, because a number may have a fraction: "1,5" and "2.25" are both read.
    double Table;
    double Key;
};

// A line is split at its first colon, so "12:30 встреча" stays whole. Names match in any case and
// the first of two equal names wins: "table_ID:3" before "Table_id:4" gives 3. A missing or blank
// number is 0.
const TParseCase ParseCases[] = {
    {"plain", "PreviewText:Договор 5\nTable_id:12\nPk_id:345", "Договор 5", 12, 345},
    {"CR LF and CR line breaks", "PreviewText:a\r\nTable_id:12\rPk_id:7", "a", 12, 7},
    {"names in any case, the first wins", "previewtext:a\nPREVIEWTEXT:b\ntable_ID:3\nTable_id:4", "a", 3, 0},
    {"a value keeps its colons", "PreviewText:12:30 встреча\nPk_id:1", "12:30 встреча", 0, 1},
    {"either decimal separator", "Table_id:1,5\nPk_id:2.25", "", 1.5, 2.25},
    {"empty numbers are 0", "PreviewText:x\nTable_id:\nPk_id: ", "x", 0, 0},
    {"lines without a colon are skipped", "\nnoise\nTable_id:9", "", 9, 0},
};

class AlertBlocks : public ::testing::TestWithParam<TParseCase> {};

TEST_P(AlertBlocks, ReadNameValueLines)
{
    const TAlertObject alert(QString::fromUtf8(GetParam().Block));
    EXPECT_EQ(alert.PreviewText, QString::fromUtf8(GetParam().Preview));
    EXPECT_EQ(alert.TableID, GetParam().Table);
    EXPECT_EQ(alert.RecordKey, GetParam().Key);
}

INSTANTIATE_TEST_SUITE_P(Table, AlertBlocks, ::testing::ValuesIn(ParseCases), [](const auto &info) {
    std::string name = info.param.Name;
    // Test names may hold just letters, digits and underscores, so "CR LF and CR line breaks"
    // becomes "CR_LF_and_CR_line_breaks".
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(AlertText, BlocksEndWithTwoLineFeeds)
{
    EXPECT_EQ(SplitAlertBlocks("a\n\nb"), std::vector<QString>{"a"});
    // The line feed left at the start of the second block does no damage, since the parser skips
    // lines without a colon.
    EXPECT_EQ(SplitAlertBlocks("a\n\nb\n\n"), (std::vector<QString>{"a", "\nb"}));
    EXPECT_TRUE(SplitAlertBlocks("").empty());
    EXPECT_THROW(TAlertObject("Table_id:двенадцать"), EAlertFormat);
    EXPECT_EQ(TAlertObject("Table_id:12\nPk_id:345").ButtonName(), "mimc12_345");
    // Fractions are cut toward zero, so -7.9 gives -7, and the missing table ID counts as 0.
    EXPECT_EQ(TAlertObject("Pk_id:-7.9").ButtonName(), "mimc0_-7");
}

class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings file lies in a temporary folder, so what the notifier stores there goes
        // away with the test.
        Settings = std::make_unique<TSystemSettings>(Home.path() + "/settings.ini", QString(ClientKeyPath));
        SetSystemSettings(Settings.get());
        Bm = new TdxBarManager(&Window);
        Bm->AddBar(QStringLiteral("Главное меню"));
        Work = new TPanel(&Window);
    }
    void TearDown() override
    {
        // The notifier goes first, while the settings, the window and the bar manager it was given
        // still exist.
        Notifier.reset();
        SetSystemSettings(nullptr);
    }

    // May be called again to apply changed settings. The new notifier is built before the
    // assignment destroys the old one. The lambda reads Reply at each poll, so a test can change
    // it between polls.
    void Start()
    {
        Notifier = std::make_unique<TAlertNotifier>(
            &Window, Bm, [this] { return UnicodeToAnsi(Reply); }, TAlertOpenTarget{Work, &Window, nullptr});
    }

    // The alerts' captions from the top of the sub-menu.
    QStringList Shown() const
    {
        QStringList captions;
        TdxBarItemLinks &links = Notifier->AlertsItem()->ItemLinks();
        for (int i = 0; i < links.Count(); ++i)
            captions << links[i]->Item()->Caption();
        return captions;
    }

    QTemporaryDir Home;
    std::unique_ptr<TSystemSettings> Settings;
    TScriptedUiPort Port;
    // Declared after Port, which it refers to, so it is destroyed before it.
    TUiPortScope PortScope{Port};
    TForm Window;
    TdxBarManager *Bm = nullptr;
    TPanel *Work = nullptr;
    QString Reply;
    std::unique_ptr<TAlertNotifier> Notifier;
};

TEST_F(Alerts, AnAlertBecomesAButtonOnTopThatBlinksTheSubMenu)
{
    Start();
    EXPECT_EQ(Bm->Bar(0)->ItemLinks()[0]->Item()->Name(), "mimcAlerts");
    EXPECT_EQ(Notifier->AlertsItem()->Caption(), " ");
    // A fresh notifier starts at the resting value, so it does not blink before an alert has come.
    EXPECT_EQ(Notifier->BlinkCount(), 11);
    Reply = Block("Договор 5", 12, 345) + Block("Клиент 7", 10, 7);
    Notifier->Poll();
    EXPECT_EQ(Shown(), (QStringList{"Клиент 7", "Договор 5"}));
    ASSERT_NE(Bm->ItemByName("mimc12_345"), nullptr);
    EXPECT_EQ(Bm->ItemByName("mimc12_345")->Caption(), "Договор 5");
    // A new alert sets the counter back to 0, which starts the blinking again.
    EXPECT_EQ(Notifier->BlinkCount(), 0);
    QList<int> images;
    for (int i = 0; i < 12; ++i) {
        Notifier->Blink();
        images << Notifier->AlertsItem()->ImageIndex();
    }
    // Ten steps switch between images 1 and 0; from the eleventh on the image stays 0.
    EXPECT_EQ(images, (QList<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0}));

    // The same alert again: one button, moved to the top, blinking again.
    Reply = Block("Договор 5", 12, 345);
    Notifier->Poll();
    EXPECT_EQ(Shown(), (QStringList{"Договор 5", "Клиент 7"}));
    EXPECT_EQ(Notifier->AlertCount(), 2);
    EXPECT_EQ(Notifier->BlinkCount(), 0);

    // An empty reply changes nothing.
    Notifier->Blink();
    // The counter stands at 1 after one blink. If the empty reply restarted the blinking, it would
    // be 0 again.
    Reply.clear();
    Notifier->Poll();
    EXPECT_EQ(Notifier->BlinkCount(), 1);
}

TEST_F(Alerts, TwelveAlertsKeepTheTenNewest)
{
    Start();
    Notifier->SetMaxAlerts(10);
    for (int i = 1; i <= 12; ++i)
        Reply += Block(QStringLiteral("Оповещение %1").arg(i), 30, i);
    Notifier->Poll();
    ASSERT_EQ(Notifier->AlertCount(), 10);
    // Alert(0) is the oldest one kept, while the sub-menu shows the newest on top. Of the keys 1
    // to 12, the limit of 10 drops 1 and 2, which leaves 3 as the oldest.
    EXPECT_EQ(Notifier->Alert(0)->RecordKey, 3);
    EXPECT_EQ(Shown().size(), 10);
    EXPECT_EQ(Shown().front(), "Оповещение 12");
    EXPECT_EQ(Shown().back(), "Оповещение 3");
    // The dropped alerts' buttons went with them, so a dropped alert that
    // comes back takes its name again.
    EXPECT_EQ(Bm->ItemByName("mimc30_1"), nullptr);
    Reply = Block("Оповещение 1 снова", 30, 1);
    Notifier->Poll();
    ASSERT_NE(Bm->ItemByName("mimc30_1"), nullptr);
    EXPECT_EQ(Shown().front(), "Оповещение 1 снова");
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 0);
}

TEST_F(Alerts, ABadTableIdIsReportedOnceAndTheOtherBlocksStillCome)
{
    const QString logFile = GetLogFileName();
    // An old log could already hold the same message and spoil the count at the end.
    QFile::remove(logFile);
    Start();
    Reply = QStringLiteral("PreviewText:x\nTable_id:abc\nPk_id:1\n\n") + Block("Договор 5", 12, 345);
    Notifier->Poll();
    // The second poll brings the same bad block again; it must not be logged a second time, and
    // the good alert must not get a second button.
    Notifier->Poll();
    EXPECT_EQ(Shown(), QStringList{"Договор 5"});
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 0);
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count("Table_id \"abc\""), 1);
}

TEST_F(Alerts, ClickingAnAlertOpensItsRecord)
{
    TRecordingEngine engine;
    Start();
    Reply = Block("Договор 5", 12, 345);
    Notifier->Poll();
    Bm->ItemByName("mimc12_345")->Click();
    ASSERT_EQ(engine.Calls.size(), 1u);
    const auto &call = engine.Calls[0];
    EXPECT_EQ(call.Operation, "OpenTable");
    EXPECT_EQ(call.TableName, "");
    EXPECT_EQ(call.TableID, 12);
    EXPECT_EQ(call.RecordKey, 345);
    // The container and the data module are those passed to the notifier in Start as its open
    // target.
    EXPECT_EQ(call.Container, Work);
    EXPECT_EQ(call.DataModule, &Window);
    EXPECT_EQ(Notifier->AlertCount(), 1); // the alert stays
}

TEST_F(Alerts, OpenListsOfTheAlertsTableAreRefreshed)
{
    TPanel buttons(&Window), arrows(&Window);
    TScrollBox scroll(&Window);
    TImage image(&Window), forward(&Window), backward(&Window);
    TLabel label(&Window);
    TWindowsPanelManager bar(&buttons, &scroll, &arrows, &image, &label, &forward, &backward);
    WindowsPanelManager = &bar;
    int refreshed[2] = {0, 0};
    TForm lists[2];
    for (int i = 0; i < 2; ++i) {
        (new THookData(&lists[i]))->SetName(HookDataName);
        // The two lists show tables 12 and 13, so the alerts below concern the first one alone.
        lists[i].FindComponent<THookData>(HookDataName)->TableID = 12 + i;
        auto *button = new TButton(&lists[i]);
        button->SetName("btnRefresh");
        button->OnClick = [&refreshed, i](TComponent *) { ++refreshed[i]; };
        bar.AddNewForm(&lists[i], i == 0, {}, true, 0, {}, false, true);
    }
    Start();
    // Two alerts for table 12 refresh its list twice, once for each alert. Table 99 has no open
    // list and must cause no refresh.
    Reply = Block("a", 12, 1) + Block("b", 12, 2) + Block("c", 99, 1);
    Notifier->Poll();
    // The manager is a local object, so the global must not keep pointing to it after the test.
    WindowsPanelManager = nullptr;
    EXPECT_EQ(refreshed[0], 2);
    EXPECT_EQ(refreshed[1], 0);
}

TEST_F(Alerts, IntervalComesFromTheSettings)
{
    Start();
    EXPECT_EQ(Notifier->Interval(), 10000);
    // With no value set, the default of 10000 is found in the settings after the start.
    EXPECT_EQ(Settings->ReadValue("ALERTING_INTERVAL", false), "10000");
    EXPECT_EQ(Notifier->PollTimer()->Interval(), 10000);
    EXPECT_EQ(Notifier->BlinkTimer()->Interval(), 1000);
    // The running notifier is not asked to follow the change; a new one is started to read it.
    Settings->SetValue("ALERTING_INTERVAL", "30000");
    Start();
    EXPECT_EQ(Notifier->PollTimer()->Interval(), 30000);
    Settings->SetValue("ALERTING_INTERVAL", "полминуты");
    Start();
    EXPECT_EQ(Notifier->Interval(), 10000);
    // Text that is not a number gives the default interval but stays in the settings as it was
    // written.
    EXPECT_EQ(Settings->ReadValue("ALERTING_INTERVAL", false), "полминуты");
}

TEST_F(Alerts, NoServerLeftIsShownAndEndsTheProgram)
{
    int terminated = 0;
    // Counts the call instead of ending the test program. The lambda refers to a local variable,
    // so it has to be removed before the test returns.
    SetTerminateApplicationProc([&] { ++terminated; });
    Notifier = std::make_unique<TAlertNotifier>(
        &Window, Bm, []() -> QByteArray { throw std::runtime_error(NoServerReachedMessage.toStdString()); },
        TAlertOpenTarget{});
    Notifier->Poll();
    ASSERT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox)[0].Text, NoServerReachedMessage);
    EXPECT_EQ(terminated, 1);
    Notifier->Poll(); // the busy flag was cleared
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 2);
    SetTerminateApplicationProc({});
    ResetSecurityErrorState();
}

} // namespace
