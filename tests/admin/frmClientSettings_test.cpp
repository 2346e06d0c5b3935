// The client settings form: what it shows of the stored values, that
// opening and closing it writes nothing, and what a save stores.
#include "frmClientSettings.h"

#include "CxEditors.h"
#include "LangResourceContainer.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "TestOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace vorn;

namespace {

using TValues = std::map<QString, QString>;

// Each test runs on its own settings file in a temporary folder. The form reaches that file
// through the global SystemSettings() pointer, which SetUp points at Store, and its dialogs and
// messages end up in Port.
class ClientSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        LoadBuiltInLangResources(0);
        // The old pointer must be read before the next line replaces it; otherwise TearDown would
        // put back Store, which dies with the fixture.
        Previous = SystemSettings();
        SetSystemSettings(&Store);
    }
    // Runs before the members are destroyed, so the global pointer stops naming Store while Store
    // still exists.
    void TearDown() override { SetSystemSettings(Previous); }

    // The values as another store reads them from the file.
    QString Read(const QString &name) const
    {
        TSystemSettings fresh(Path(), QString::fromLatin1(ClientKeyPath));
        return fresh.ReadValue(name, false);
    }
    // Changes just the names given. Other values keep what an earlier call stored, so tests that
    // loop over cases clear them first.
    void Put(const TValues &values)
    {
        for (const auto &[name, value] : values)
            Store.SetValue(name, value);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so a caller
    // comparing two results must first check that one is not empty.
    QByteArray FileBytes() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Path() const { return Dir.filePath("settings.ini"); }
    // A closed form is deleted through a DeferredDelete event. No event loop runs in these tests
    // to deliver it, so it is sent here by hand, for every receiver.
    static void FreeClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir Dir;
    // Must stay below Dir: members are built in order of declaration, and this initializer asks
    // Dir for the path.
    TSystemSettings Store{Dir.filePath("settings.ini"), QString::fromLatin1(ClientKeyPath)};
    TSystemSettings *Previous = nullptr;
    TScriptedUiPort Port;
    // Must stay below Port, so that it is destroyed first, while the port it refers to is still
    // there.
    TUiPortScope PortScope{Port};
};

// What the form shows of each stored value.
TEST_F(ClientSettings, TheEditorsShowTheStoredValues)
{
    const struct {
        const char *Name;
        TValues Stored;
        bool Alert, Ids;
        // In seconds, while the stored texts are milliseconds: 90500 shows as 90 and 10999 as 10.
        // Missing or unusable text shows as 10.
        int Timeout, Interval;
    } cases[] = {
        {"nothing stored", {}, true, false, 10, 10},
        {"alerts off, ids on", {{"ENABLE_ALERTING", "0"}, {"SHOW_IDS", "1"}}, false, true, 10, 10},
        {"any other text", {{"ENABLE_ALERTING", "no"}, {"SHOW_IDS", "yes"}}, true, false, 10, 10},
        {"whole seconds", {{"ConnectTimeout", "600000"}, {"ALERTING_INTERVAL", "30000"}}, true, false, 600, 30},
        {"a remainder is dropped", {{"ConnectTimeout", "90500"}, {"ALERTING_INTERVAL", "10999"}}, true, false, 90,
         10},
        {"no whole number", {{"ConnectTimeout", "1.5e4"}, {"ALERTING_INTERVAL", "-20000"}}, true, false, 10, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one Store. Without this, the "no" and "yes" of one case would still be
        // stored in the "whole seconds" case after it.
        for (const char *name : {"ENABLE_ALERTING", "SHOW_IDS", "ConnectTimeout", "ALERTING_INTERVAL"})
            Store.SetValue(QString::fromLatin1(name), QString());
        Put(c.Stored);
        // The editors are checked without showing the form, so the constructor itself has to load
        // the values, and they must be stored before this line.
        TfrmClientSettings form;
        EXPECT_EQ(form.chkAllowAlert->Checked(), c.Alert);
        EXPECT_EQ(form.chkAllowIDs->Checked(), c.Ids);
        EXPECT_EQ(form.edtConnectTimeout->Value(), c.Timeout);
        EXPECT_EQ(form.edtAlertInterval->Value(), c.Interval);
    }
}

// Opening the form and closing it leaves the file as it was, whatever it
// holds: times with a remainder, a network folder, missing values.
TEST_F(ClientSettings, OpeningAndClosingWritesNothing)
{
    // Values a save would alter: 90500 would come back as 90000, and the folder would turn the
    // automatic update from 1 to 0. A stray write on closing therefore changes the bytes.
    Put({{"ConnectTimeout", "90500"},
           {"NetworkUpdatePath", "/mnt/updates"},
           {"AutomaticGetNewVersion", "1"},
           {"SHOW_IDS", "yes"}});
    const QByteArray before = FileBytes();
    // Two failed reads would compare equal below and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    // Made with new because closing the form deletes it; the QPointer turns null when that
    // happens.
    QPointer<TfrmClientSettings> form = new TfrmClientSettings;
    EXPECT_EQ(frmClientSettings, form.data());
    form->btnClose->Click();
    FreeClosed();
    EXPECT_TRUE(form.isNull()) << "closing frees the form";
    EXPECT_EQ(frmClientSettings, nullptr);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(Port.Calls().isEmpty());
}

// A save writes every value in its stored form, says a restart is needed
// and closes the form. The ids box, hidden from a user who is no system
// administrator, keeps her stored choice.
TEST_F(ClientSettings, SaveStoresEveryValueAndAsksForARestart)
{
    const struct {
        const char *Name;
        TValues Stored;
        // Holds just the values the case checks, not all that the save writes. A time goes through
        // whole seconds: 90500 shows as 90 and is stored as 90000.
        TValues Saved;
    } cases[] = {
        {"nothing stored",
         {},
         {{"ENABLE_ALERTING", "1"},
          {"SHOW_IDS", "0"},
          {"ConnectTimeout", "10000"},
          {"ALERTING_INTERVAL", "10000"},
          {"NetworkUpdatePath", ""},
          {"AutomaticGetNewVersion", ""}}},
        {"times cut to whole seconds",
         {{"ConnectTimeout", "90500"}, {"ALERTING_INTERVAL", "600000"}},
         {{"ConnectTimeout", "90000"}, {"ALERTING_INTERVAL", "600000"}}},
        {"a hidden ids choice is kept",
         {{"SHOW_IDS", "1"}, {"ENABLE_ALERTING", "0"}},
         {{"SHOW_IDS", "1"}, {"ENABLE_ALERTING", "0"}}},
        {"a network folder stops the automatic update",
         {{"NetworkUpdatePath", " /mnt/updates "}, {"AutomaticGetNewVersion", "1"}},
         {{"NetworkUpdatePath", " /mnt/updates "}, {"AutomaticGetNewVersion", "0"}}},
        {"a blank folder leaves it",
         {{"NetworkUpdatePath", "   "}, {"AutomaticGetNewVersion", "1"}},
         {{"NetworkUpdatePath", "   "}, {"AutomaticGetNewVersion", "1"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char *name : {"ENABLE_ALERTING", "SHOW_IDS", "ConnectTimeout", "ALERTING_INTERVAL",
                                 "NetworkUpdatePath", "AutomaticGetNewVersion"})
            Store.SetValue(QString::fromLatin1(name), QString());
        Put(c.Stored);
        // Drops the message box of the previous case, so that the count of one below belongs to
        // this save.
        Port.ClearCalls();
        QPointer<TfrmClientSettings> form = new TfrmClientSettings;
        // The form is not shown, so isVisible() would be false for any child. isVisibleTo() tells
        // whether the box would appear along with the form.
        EXPECT_FALSE(form->chkAllowIDs->isVisibleTo(form)) << "no administrator";
        form->btnSave->Click();
        FreeClosed();
        EXPECT_TRUE(form.isNull());
        for (const auto &[name, value] : c.Saved)
            EXPECT_EQ(Read(name), value) << name.toStdString();
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        // Fatal on purpose: boxes[0] below needs an element.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, "Для того чтобы изменения вступили в силу \nнеобходимо перезапустить приложение");
        EXPECT_EQ(boxes[0].Caption, "Внимание");
        // Zero is MB_OK without an icon.
        EXPECT_EQ(boxes[0].Flags, 0);
    }
}

// Changed editors are saved as they show; the folder comes from the folder
// dialog, and a cancelled dialog keeps the text.
TEST_F(ClientSettings, ChangedValuesAreSaved)
{
    Put({{"NetworkUpdatePath", "/old"}});
    QPointer<TfrmClientSettings> form = new TfrmClientSettings;
    form->chkAllowAlert->SetChecked(false);
    form->edtConnectTimeout->SetValue(45);
    // An empty list stands for a cancelled dialog. The answer has to be queued before the click
    // that opens the dialog.
    Port.AnswerFileDialog({});
    form->edtUpdateFromNetworkPath->ClickButton(0);
    EXPECT_EQ(form->edtUpdateFromNetworkPath->Text(), "/old");
    Port.AnswerFileDialog({"/mnt/new"});
    form->edtUpdateFromNetworkPath->ClickButton(0);
    EXPECT_EQ(form->edtUpdateFromNetworkPath->Text(), "/mnt/new");
    const QList<TUiCall> dialogs = Port.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0].Dialog.Kind, TFileDialogKind::Folder);
    EXPECT_EQ(dialogs[0].Dialog.Caption, "Выберите сетевую папку");
    // The dialog is handed the folder the box held when the button was clicked.
    EXPECT_EQ(dialogs[0].Dialog.FileName, "/old");
    EXPECT_EQ(Read("NetworkUpdatePath"), "/old") << "nothing is written before Save";

    form->btnSave->Click();
    FreeClosed();
    EXPECT_EQ(Read("ENABLE_ALERTING"), "0");
    EXPECT_EQ(Read("ConnectTimeout"), "45000");
    EXPECT_EQ(Read("NetworkUpdatePath"), "/mnt/new");
    // Nothing was stored for this value, yet a folder that is not blank makes the save write 0;
    // with no folder it stays empty.
    EXPECT_EQ(Read("AutomaticGetNewVersion"), "0");
}

// A number typed and saved at once, without leaving its box, is the one
// stored: the save button takes no focus, yet takes what is being typed.
TEST_F(ClientSettings, ANumberTypedAndSavedAtOnceIsStored)
{
    const struct {
        const char *Editor;
        const char *Setting;
    } cases[] = {{"edtAlertInterval", "ALERTING_INTERVAL"}, {"edtConnectTimeout", "ConnectTimeout"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Editor);
        // Both start at 30000, so a save that missed the typed text would store 30000 instead of
        // 75000. It also undoes what the previous case saved.
        Put({{"ConnectTimeout", "30000"}, {"ALERTING_INTERVAL", "30000"}});
        QPointer<TfrmClientSettings> form = new TfrmClientSettings;
        form->show();
        form->activateWindow();
        // Keyboard focus needs an active window, and activation may arrive later than the call
        // that asks for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        auto *editor = form->FindComponent<TcxSpinEdit>(QString::fromLatin1(c.Editor));
        ASSERT_TRUE(editor);
        editor->SetFocus();
        // Selects the old number, so that the typed 75 replaces it instead of being added to its
        // digits.
        QTest::keyClick(editor->Widget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor->Widget(), "75");
        // A real mouse click rather than Click(), so that focus behaves as it does for a person
        // and the editor is still being typed in when the save starts.
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        FreeClosed();
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(Read(QString::fromLatin1(c.Setting)), "75000");
    }
}

// The form as it opens over stored values, for a person to look at.
TEST_F(ClientSettings, PictureOfTheForm)
{
    Put({{"ConnectTimeout", "600000"}, {"ALERTING_INTERVAL", "30000"}, {"SHOW_IDS", "1"}});
    TfrmClientSettings form;
    form.show();
    // Lets the pending show and layout events run before the picture is taken.
    QCoreApplication::processEvents();
    // Checks that the picture could be saved, not what it shows.
    EXPECT_TRUE(form.grab().save(vorn::test::TestOutputFolder() + "/ClientSettings.png"));
}

} // namespace
