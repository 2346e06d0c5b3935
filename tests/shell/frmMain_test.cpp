/*
 * Drives the main window over a data module filled from fixtures and checks what each click,
 * command line or request from another instance leads to. The data form engine and the message and
 * file dialogs are replaced by recorders, and Observed turns what they recorded into one string
 * that tests compare with the expected one. The fixture installs the process-wide settings and
 * procedures before a window exists, and TearDown takes the window down before it removes them.
 * Rows added to the menu table go in before Start, because the window builds its menu while it
 * opens. After a rebuild the bar items are new objects and have to be looked up again by name.
 */
#include "frmMain.h"

#include "ApplicationTitle.h"
#include "BarManager.h"
#include "DataFolder.h"
#include "FixtureMainMenu.h"
#include "FixtureTable.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Printers.h"
#include "RecordingMinder.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"
#include "StandInForms.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "TextUtils.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include "TestOutput.h"

#include <gtest/gtest.h>

#include <future>

using namespace vorn;
using vorn::test::FixturesDir;
using vorn::test::LoadFixtureTable;
using vorn::test::TRecordingEngine;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadBuiltInLangResources(0);
        vorn::test::RegisterStandInForms();
        // The settings file lies in the fixture's temporary folder, so each test begins without
        // stored values and leaves none behind.
        Settings = std::make_unique<TSystemSettings>(Home.path() + "/settings.ini", QString(ClientKeyPath));
        SetSystemSettings(Settings.get());
        // Counts the requests to end the program, so that the test process goes on and can check
        // them.
        SetTerminateApplicationProc([this] { ++Terminated; });
        vorn::test::LoadFixtureDescriptionAndMenu(Dm);
    }
    // The window goes first, while the settings and procedures it may use are still in place. The
    // rest is global to the process and is put back so that it does not reach the next test; the
    // settings pointer is cleared before the object it points to is freed.
    void TearDown() override
    {
        Main.reset();
        SetTerminateApplicationProc({});
        ResetSecurityErrorState();
        SetSystemSettings(nullptr);
        TfrmMain::SetPreparedReportViewer({});
    }

    // Builds and shows the window with the program name as the first argument, as in a real
    // command line. Whatever a test wants to be in the first menu, or to be open on the first
    // show, must be prepared before this call.
    TfrmMain &Start(const QStringList &arguments = {})
    {
        Main = std::make_unique<TfrmMain>(QStringList{"vorn"} + arguments, &Dm);
        // Reads Alerts at each call, so a test may set the text after Start and before the
        // notifier polls.
        Main->AlertSource = [this] { return Alerts; };
        // A fixed size for the strip and the pictures, not the screen's.
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1000, 560);
        Main->Show();
        return *Main;
    }

    // Items are named "mimc" plus the id of their menu row, so row 51 gives mimc51. The result is
    // null when the row got no item.
    TdxBarItem *Item(const char *name) const { return Main->bm->ItemByName(QString::fromLatin1(name)); }

    // What a click led to, in order: the minders' calls, the boxes and
    // dialogs, the forms on the bar, the end of the program.
    QString Observed() const
    {
        // The groups are joined in a fixed sequence: engine calls, dialogs, open forms, viewer,
        // end of program. Order in time holds only inside a group of calls.
        QStringList parts;
        for (const auto &call : Engine.Calls) {
            // A record opened with a parameter reads "OpenTable 12/34 Additional:1=p=1": table,
            // record key, then the parameter's name and its value.
            QString part = call.Operation + ' ' + QString::number(call.TableID);
            if (call.Operation == "OpenTable")
                part += '/' + QString::number(call.RecordKey);
            else
                part += " buttons=" + QString::number(call.Buttons.Bits());
            if (!call.Context.isEmpty())
                part += " context=" + call.Context;
            for (const auto &parameter : call.ManualParameters)
                part += ' ' + parameter.first + '=' + parameter.second.toString();
            parts << part;
        }
        for (const TUiCall &call : Port.Calls()) {
            if (call.Kind == TUiCallKind::MessageBox)
                parts << "box:" + call.Text;
            else if (call.Kind == TUiCallKind::FileDialog)
                parts << "file:" + call.Dialog.Filter;
        }
        for (int i = 0; i < WindowsPanelManager->GetCount(); ++i)
            parts << "form:" + WindowsPanelManager->GetEntry(i)->Form->Caption();
        if (!Viewed.isEmpty())
            parts << "viewer:" + Viewed;
        if (Terminated)
            parts << "terminated";
        return parts.join(" | ");
    }

    // Every table and record opens in the work panel with the data module's
    // look, as a selector, keeping its saved record.
    void ExpectOpenedInTheWorkPanel() const
    {
        // With no recorded calls the loop checks nothing, so tables of cases may call this also
        // for those that open nothing.
        for (const auto &call : Engine.Calls) {
            EXPECT_EQ(call.TableName, "");
            EXPECT_TRUE(call.SelectorOption);
            EXPECT_EQ(call.Container, Main->pnlFrms);
            EXPECT_EQ(call.DataModule, &Dm);
            EXPECT_EQ(call.StyleSheet, Dm.MainGridStyleScheet);
            EXPECT_EQ(call.FormColors, Dm.FormColors());
            if (call.Operation == "OpenTable") {
                EXPECT_FALSE(call.Embedded);
                EXPECT_TRUE(call.KeepSavedRecord);
            }
        }
    }

    QTemporaryDir Home;
    std::unique_ptr<TSystemSettings> Settings;
    TScriptedUiPort Port;
    // Declared after Port, which it refers to, so it is built later and destroyed earlier.
    TUiPortScope PortScope{Port};
    TRecordingEngine Engine;
    TdmMain Dm;
    int Terminated = 0;
    QByteArray Alerts;
    QString Viewed;
    std::unique_ptr<TfrmMain> Main;
};

// Builds the window without Start, which would reset the window state and so hide whether it opens
// maximised.
TEST_F(MainWindow, OpensMaximisedUnderTheMainWindowCaption)
{
    Main = std::make_unique<TfrmMain>(QStringList{"vorn"}, &Dm);
    Main->Show();
    EXPECT_TRUE(Main->isMaximized());
    EXPECT_EQ(Main->Caption(), MainWindowCaption());
}

// An empty File scripts no choice, and the file dialog then ends as cancelled. Observed is the
// whole expected text, so an extra call or box fails the case too.
struct TClickCase {
    const char *Name;
    const char *Item;
    int Answer; // the message box's answer, 0 for none
    const char *File;
    const char *Observed;
};

// "OpenTable 10/0" is table 10 with record key 0, the key a new record is opened with. The same
// item, mimc23, stands twice: without a file only the dialog is seen, with one the viewer follows.
const TClickCase ClickCases[] = {
    {"exit answered no", "mimc2", IDNO, "", "box:Вы уверены, что хотите выйти из программы ?"},
    {"exit answered yes", "mimc2", IDYES, "", "box:Вы уверены, что хотите выйти из программы ? | terminated"},
    {"a sub-menu does nothing", "mimc10", 0, "", ""},
    {"list of a table", "mimc11", 0, "", "ShowDirectory 20 buttons=31"},
    {"list with the item's context", "mimc21", 0, "",
     "ShowDirectory 30 buttons=31 context=Личное страхование"},
    {"new record of a table", "mimc13", 0, "", "OpenTable 10/0"},
    {"designed form by class name", "mimc31", 0, "", "form:Дизайнер меню"},
    {"prepared report cancelled", "mimc23", 0, "", "file:Отчеты (*.fp3)"},
    {"prepared report shown", "mimc23", 0, "/tmp/отчёт.fp3", "file:Отчеты (*.fp3) | viewer:/tmp/отчёт.fp3"},
};

class MenuClicks : public MainWindow, public ::testing::WithParamInterface<TClickCase> {};

TEST_P(MenuClicks, EachItemTypeReachesItsCall)
{
    const TClickCase &c = GetParam();
    TfrmMain::SetPreparedReportViewer([this](const QString &file) { Viewed = file; });
    Start();
    // Answers are queued before the click, because the box or dialog opens and is answered inside
    // it.
    if (c.Answer)
        Port.AnswerMessageBox(c.Answer);
    if (*c.File)
        Port.AnswerFileDialog({QString::fromUtf8(c.File)});
    TdxBarItem *item = Item(c.Item);
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_EQ(Observed(), QString::fromUtf8(c.Observed));
    ExpectOpenedInTheWorkPanel();
    // An item left disabled by its own handler could not be used a second time.
    EXPECT_TRUE(item->Enabled());
}

// GoogleTest allows only letters, digits and underscores in a test name, so "exit answered no"
// becomes "exit_answered_no". Two names that differ only in other characters would clash. The cast
// is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, MenuClicks, ::testing::ValuesIn(ClickCases), [](const auto &info) {
    std::string name = info.param.Name;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The first click opens the designer as entry 0, and a plain form is then added as entry 1. The
// second click must leave the count at 2 and make the designer the active entry, filling the work
// panel.
TEST_F(MainWindow, ADesignedFormThatIsOpenIsSelectedNotOpenedTwice)
{
    Start();
    Item("mimc31")->Click();
    WindowsPanelManager->AddNewForm(new TForm, true, {}, true, 0, {}, false, true);
    Item("mimc31")->Click();
    ASSERT_EQ(WindowsPanelManager->GetCount(), 2);
    EXPECT_EQ(WindowsPanelManager->ActiveEntry()->Form->Caption(), "Дизайнер меню");
    TForm *form = WindowsPanelManager->GetEntry(0)->Form;
    EXPECT_EQ(form->Parent(), Main->pnlFrms);
    EXPECT_EQ(form->Widget()->geometry(), Main->pnlFrms->rect());
}

// The form places itself when executed, so a window that also placed it would give two entries
// instead of one.
TEST_F(MainWindow, ADesignedFormThatOpensItselfIsExecutedAndPlacedOnce)
{
    Dm.mddirMAIN_MENU_ITEMS->AppendRecord(
        {51, 30, 2, 6, 3, "TfrmSelfOpeningStandIn", QVariant(), false, QVariant()});
    Start();
    // The counter belongs to the class and not to one form, so it is set to zero before the click
    // that is measured.
    vorn::test::TfrmSelfOpeningStandIn::Executed = 0;
    Item("mimc51")->Click();
    EXPECT_EQ(vorn::test::TfrmSelfOpeningStandIn::Executed, 1);
    ASSERT_EQ(WindowsPanelManager->GetCount(), 1);
    EXPECT_EQ(WindowsPanelManager->ActiveEntry()->Form->Caption(), "Открывается сама");
    EXPECT_EQ(WindowsPanelManager->GetEntry(0)->Form->Parent(), Main->pnlFrms);
}

// The box names the class that was asked for, and the absence of a "form:" part in the text shows
// that nothing was put on the panel.
TEST_F(MainWindow, AnUnregisteredFormClassIsReportedAndNothingOpens)
{
    Dm.mddirMAIN_MENU_ITEMS->AppendRecord({50, 30, 2, 5, 3, "TfrmNowhere", QVariant(), false, QVariant()});
    Start();
    Item("mimc50")->Click();
    EXPECT_EQ(Observed(), "box:Не обнаружен класс формы \"TfrmNowhere\".\nВызов формы невозможен.");
}

TEST_F(MainWindow, AFailedOpenIsShownAndLeavesTheItemEnabled)
{
    Start();
    const TMinderFactory engine = SetMinderFactory({}); // no data form engine
    Item("mimc11")->Click();
    // Put back straight after the click and before the first ASSERT, which would leave the test at
    // once and keep the empty factory for later tests.
    SetMinderFactory(engine);
    ASSERT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
    // Masks the flags, so the check holds whichever buttons the box also asks for.
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox)[0].Flags & MB_ICONERROR, MB_ICONERROR);
    EXPECT_TRUE(Item("mimc11")->Enabled());
}

TEST_F(MainWindow, OnlyRunTimeItemsOfAKnownTypeAreHandled)
{
    // This is the row of unknown type; it goes in before Start so that the menu build meets it.
    Dm.mddirMAIN_MENU_ITEMS->AppendRecord({60, 30, 2, 9, 8, "20", QVariant(), false, QVariant()});
    Start();
    // A button on the same bar manager whose name does not follow the pattern of the menu rows,
    // passed straight to the click handler.
    auto *other = new TdxBarButton(Main->bm);
    other->SetName("dxOther");
    Main->MenuItemClick(other);
    Main->MenuItemClick(nullptr);
    // Rows of type 0 and of an unknown type get no item; a click that names
    // them anyway does nothing.
    for (const char *name : {"mimc32", "mimc60"}) {
        EXPECT_EQ(Item(name), nullptr) << name;
        TComponent named;
        named.SetName(QString::fromLatin1(name));
        Main->MenuItemClick(&named);
    }
    // The item is still on the bar while its row is gone, so the handler must cope with finding no
    // row. The empty text below covers this and the calls above.
    Dm.mddirMAIN_MENU_ITEMS->EmptyTable(); // the table reloaded since the build
    Item("mimc11")->Click();
    EXPECT_EQ(Observed(), "");
}

// The folder is given a file and a subfolder; both must go while the folder itself stays.
TEST_F(MainWindow, ResettingTheCacheEmptiesItAndRebuildsTheMenu)
{
    const QString cache = DataSubFolder("Directories");
    QDir().mkpath(cache + "/old");
    QFile stale(cache + "/_dir20.md");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    Start();
    // A QPointer turns null when the object is freed, which lets the test see the moment the old
    // item goes.
    QPointer<TdxBarItem> before = Item("mimc3");
    before->Click();
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_TRUE(QDir(cache).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // The item clicked is replaced at once and freed once its click is over.
    ASSERT_NE(Item("mimc3"), nullptr);
    EXPECT_NE(Item("mimc3"), before.data());
    // Objects marked for later deletion go only when that event is handled. No event loop runs
    // here, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
}

// An empty Observed also means that the engine must have received no call at all.
struct TCommandLineCase {
    const char *Name;
    QStringList Arguments;
    const char *Observed;
};

// A record key of 0 still opens a record, while -1 or a missing one opens the list. The text after
// /PARAMS: is trimmed and handed over whole as the value of Additional:1, so "a=1;b=2" is not
// split at the semicolon.
const TCommandLineCase CommandLineCases[] = {
    {"a record", {"/TABLEID:12", "/ID:34"}, "OpenTable 12/34"},
    {"prefixes in any case, values trimmed", {"/tableid: 12 ", "/id:0"}, "OpenTable 12/0"},
    {"without a record id the list", {"/TABLEID:12"}, "ShowDirectory 12 buttons=31"},
    {"a negative record id the list", {"/TABLEID:12", "/ID:-1"}, "ShowDirectory 12 buttons=31"},
    {"parameters", {"/TABLEID:12", "/ID:34", "/PARAMS: a=1;b=2 "}, "OpenTable 12/34 Additional:1=a=1;b=2"},
    {"the later one wins", {"/TABLEID:5", "/TABLEID:12", "/ID:3"}, "OpenTable 12/3"},
    {"no table", {"/ID:34"}, ""},
};

class CommandLine : public MainWindow, public ::testing::WithParamInterface<TCommandLineCase> {};

TEST_P(CommandLine, OpensWhatItNames)
{
    Start(GetParam().Arguments);
    EXPECT_EQ(Observed(), QString::fromUtf8(GetParam().Observed));
    ExpectOpenedInTheWorkPanel();
    Main->Show(); // a second show opens nothing again
    // Counted after the second Show: one call in total for a case that names a table, none for the
    // one without.
    EXPECT_EQ(int(Engine.Calls.size()), *GetParam().Observed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(CommandLineCases), [](const auto &info) {
    std::string name = info.param.Name;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST_F(MainWindow, ASecondInstanceHandsItsRequestOverAndTheWindowComesForward)
{
    Start();
    // Minimised first, so that the later check for a maximised window proves the request brought
    // it back.
    Main->showMinimized();
    // A second instance sends from its own process; here from a thread,
    // while this one runs the window.
    auto send = [this](const QString &caption, const THandOverRequest &request) {
        // The sender waits for an answer that this thread's event loop has to give. Calling get at
        // once would block both sides, so the loop processes events and looks every 5 ms whether
        // the sender is done.
        auto sent = std::async(std::launch::async, [&] { return SendHandOver(caption, request, 3000); });
        while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        // One more round lets work that the request left for after its reply finish before the
        // test looks at the result.
        QCoreApplication::processEvents();
        return sent.get();
    };
    EXPECT_TRUE(send(Main->Caption(), {12, 34, "", "p=1"}));
    EXPECT_TRUE(Main->isMaximized());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(send(Main->Caption(), {12, -1, "", ""}));

    // A reconnection changes the caption, and the hand-over follows it.
    const QString before = Main->Caption();
    Main->SetCaption(MainWindowCaptionForServer("Резерв"));
    // The old caption no longer finds the window, and record 35 is accordingly missing from the
    // text below, while 36, sent under the new caption, is there.
    EXPECT_FALSE(send(before, {12, 35, "", ""}));
    EXPECT_TRUE(send(Main->Caption(), {12, 36, "", ""}));

    EXPECT_EQ(Observed(), "OpenTable 12/34 Additional:1=p=1 | ShowDirectory 12 buttons=31 | OpenTable 12/36");
    ExpectOpenedInTheWorkPanel();
}

// Three attempts: answered no; answered yes with a form that refuses; answered yes with a form
// that agrees. Only the last closes the window and ends the program, and the question is asked
// anew each time.
TEST_F(MainWindow, ClosingAsksAndClosesEveryFormFirst)
{
    Start();
    bool refuse = true;
    auto *form = new TForm;
    // The callback reads refuse when it is called, so changing the variable later changes the
    // form's answer.
    WindowsPanelManager->AddNewForm(
        form, true, {}, true, 0, [&] { return !refuse; }, false, true);

    Port.AnswerMessageBox(IDNO);
    EXPECT_FALSE(Main->Close());
    Port.AnswerMessageBox(IDYES); // the form refuses
    EXPECT_FALSE(Main->Close());
    EXPECT_EQ(Terminated, 0);
    refuse = false;
    Port.AnswerMessageBox(IDYES);
    EXPECT_TRUE(Main->Close());
    EXPECT_EQ(Terminated, 1);

    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0].Text, "Вы уверены, что хотите выйти из программы ?");
    EXPECT_EQ(boxes[0].Caption, "Внимание");
    EXPECT_EQ(boxes[0].Flags, 292);
    delete form;
}

TEST_F(MainWindow, AlertsStartOnlyWhenEnabled)
{
    Start();
    EXPECT_EQ(Main->AlertNotifier(), nullptr);
    EXPECT_EQ(Settings->ReadValue("ENABLE_ALERTING", false), "0");
    Settings->SetValue("ENABLE_ALERTING", "1");
    // The setting is looked at when the menu is built, so switching it on takes effect only with a
    // new build.
    Main->BuildMenu();
    TAlertNotifier *first = Main->AlertNotifier();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->MaxAlerts(), 10);
    Main->BuildMenu(); // every build makes a new one
    ASSERT_NE(Main->AlertNotifier(), nullptr);
    EXPECT_EQ(Main->bm->Bar(0)->ItemLinks()[Main->bm->Bar(0)->ItemLinks().Count() - 1]->Item()->Name(),
              "mimcAlerts");

    // One alert is a set of "key:value" lines closed by an empty line. Its table and record ids
    // make the item's name, mimc30_345, and its click opens record 345 of table 30.
    Alerts = "PreviewText:Договор 5\nTable_id:30\nPk_id:345\n\n";
    // The notifier is fetched again, since the second build replaced the one that first points to.
    // Polling by hand spares the wait for its timer.
    Main->AlertNotifier()->Poll();
    Item("mimc30_345")->Click();
    EXPECT_EQ(Observed(), "OpenTable 30/345");
    ASSERT_EQ(Engine.Calls.size(), 1u);
    EXPECT_EQ(Engine.Calls[0].Container, Main->pnlFrms);
    EXPECT_EQ(Engine.Calls[0].DataModule, &Dm);
    EXPECT_EQ(Engine.Calls[0].StyleSheet, Dm.MainGridStyleScheet);
}

// Sends the same double click twice, once during the call and once after it. Only the second
// reaches the panel, so the count is 1; the flag is global and must be off again at the end.
TEST_F(MainWindow, InputWaitsWhileInACryptoCall)
{
    Start();
    int clicks = 0;
    Main->pnlFrms->OnDblClick = [&](TComponent *) { ++clicks; };
    auto doubleClick = [&] {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Goes through the application object, so that application-wide event handling sees the
        // event as it would see real input.
        QApplication::sendEvent(Main->pnlFrms, &event);
    };
    SetInCryptoCall(true);
    doubleClick();
    SetInCryptoCall(false);
    doubleClick();
    EXPECT_EQ(clicks, 1);
}

TEST_F(MainWindow, PictureWithTheMenuOpen)
{
    // Set before Start, so the first menu build already makes the notifier polled below.
    Settings->SetValue("ENABLE_ALERTING", "1");
    Alerts = "PreviewText:Договор № 345 ждёт подписи\nTable_id:30\nPk_id:345\n\n";
    TfrmMain &main = Start();
    main.AlertNotifier()->Poll();
    for (const char *caption : {"Клиенты", "Договор № 345"}) {
        auto *form = new TForm;
        form->SetCaption(QString::fromUtf8(caption));
        form->SetParent(main.pnlFrms);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        auto *label = new TLabel(form);
        label->SetParent(form);
        label->SetBounds(20, 20, 400, 20);
        label->SetCaption(QString::fromUtf8(caption));
        WindowsPanelManager->AddNewForm(form, true, {}, true, 0, {}, false, true);
    }
    auto *directories = dynamic_cast<TdxBarSubItem *>(Item("mimc10"));
    ASSERT_NE(directories, nullptr);
    QMenuBar *bar = main.bmBar1->Widget();
    // Lets pending layout work finish, since the place of the menu is worked out from the bar's
    // geometry.
    QApplication::processEvents();
    // Kept in the window's coordinates: mapped to the screen it places the popup, and unmapped it
    // is where the menu is painted into the picture.
    const QPoint at = bar->mapTo(&main, bar->actionGeometry(directories->Action()).bottomLeft());
    directories->Menu()->popup(main.mapToGlobal(at));
    QApplication::processEvents();
    ASSERT_TRUE(directories->Menu()->isVisible());

    // A popup is a window of its own and is not part of the main window's grab, so its picture is
    // drawn over at the same point. The painter is ended before the pixmap is saved.
    QPixmap picture = main.grab();
    QPainter painter(&picture);
    painter.drawPixmap(at, directories->Menu()->grab());
    painter.end();
    directories->Menu()->hide();
    const QString file = test::TestOutputFolder() + "/main-window-menu.png";
    ASSERT_TRUE(picture.save(file));
    EXPECT_GT(QFile(file).size(), 1000);
    EXPECT_EQ(directories->Menu()->actions().size(), 4); // three items and a group separator
}

} // namespace
