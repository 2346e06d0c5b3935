// The ends of a record form: the save button (a save at once, or the
// variants the table allows offered in a popup, and what each chooses to
// follow the save) and the question before a changed form closes.
#include "Minder.h"

#include "CxControls.h"
#include "DBDescription.h"
#include "Form.h"
#include "FormsBar.h"
#include "LangResourceContainer.h"
#include "Menus.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

constexpr double ItemsTable = 500;

std::shared_ptr<TDBDescription> ItemsDescription(bool newAfterSave, bool noCloseAfterSave)
{
    TTableInfo table;
    table.Table_ID = ItemsTable;
    table.Table_Name = QStringLiteral("ITEMS");
    table.Primary_Key_Field = QStringLiteral("ITEM_ID");
    table.New_After_Save_Bool = newAfterSave;
    table.NOCLOSE_AFTER_SAVE_BOOL = noCloseAfterSave;
    return std::make_shared<TDBDescription>(std::vector<TTableInfo>{table}, std::vector<TTableReference>{});
}

struct TSaveButtonCase {
    const char *Name;
    bool NewAfterSaveFlag;
    bool NoCloseFlag;
    bool Shortcut;
    QStringList Offered; // empty: saves without a popup
    const char *Pick;
    bool Saved;
    bool NewAfterSave;
    bool CloseAfterSave;
};

std::ostream &operator<<(std::ostream &out, const TSaveButtonCase &c)
{
    return out << c.Name;
}

class SaveButtonForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = new TForm;
        Save = new TcxButton(Form);
        Save->SetName(QStringLiteral("btnSave"));
        Save->SetParent(Form);
        Minder = new TMinder(Form);
        Form->InsertComponent(Minder);
        Minder->ForTests().Record().TableID = ItemsTable;
        // Values no variant chooses, to see which ones a click set.
        Minder->ForTests().Operation().NewAfterSave = true;
        Minder->ForTests().Operation().CloseAfterSave = false;
    }
    void TearDown() override
    {
        delete Form.data();
        SetDBDescription(nullptr);
    }

    QPointer<TForm> Form;
    TcxButton *Save = nullptr; // owned by the form
    TMinder *Minder = nullptr; // owned by the form
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

class SaveButton : public SaveButtonForm, public ::testing::WithParamInterface<TSaveButtonCase> {};

TEST_P(SaveButton, OffersTheTablesVariantsAndSetsWhatFollowsTheSave)
{
    const TSaveButtonCase &c = GetParam();
    SetDBDescription(ItemsDescription(c.NewAfterSaveFlag, c.NoCloseFlag));
    Minder->ForTests().Operation().ShortcutSave = c.Shortcut;
    if (c.Pick)
        Port.AnswerPopupMenu(QLatin1String(c.Pick));
    Minder->ButtonClick(Save);

    const QList<TUiCall> popups = Port.Calls(TUiCallKind::PopupMenu);
    if (c.Offered.isEmpty()) {
        EXPECT_TRUE(popups.isEmpty());
        EXPECT_EQ(Form->FindComponent("TmpSavePopup"), nullptr);
    } else {
        ASSERT_EQ(popups.size(), 1);
        EXPECT_EQ(popups[0].Names, c.Offered);
    }
    EXPECT_FALSE(Minder->ForTests().Operation().ShortcutSave);
    if (c.Saved) {
        EXPECT_EQ(Minder->ForTests().Operation().NewAfterSave, c.NewAfterSave);
        EXPECT_EQ(Minder->ForTests().Operation().CloseAfterSave, c.CloseAfterSave);
    } else {
        EXPECT_TRUE(Minder->ForTests().Operation().NewAfterSave);
        EXPECT_FALSE(Minder->ForTests().Operation().CloseAfterSave);
    }
    EXPECT_TRUE(Save->Enabled()) << "a failed save can be repeated";
}

const QStringList All{"miSaveAndClose", "miSave", "miSaveAndClear"};

INSTANTIATE_TEST_SUITE_P(
    Variants, SaveButton,
    ::testing::Values(
        TSaveButtonCase{
            "NeitherFlagSavesAtOnceAndCloses", false, false, false, {}, nullptr, true, false, true},
        TSaveButtonCase{"NoCloseAloneOffersTwo",
                        false,
                        true,
                        false,
                        {"miSaveAndClose", "miSave"},
                        "miSave",
                        true,
                        false,
                        false},
        TSaveButtonCase{"NewAfterSaveAloneOffersCloseAndClear",
                        true,
                        false,
                        false,
                        {"miSaveAndClose", "miSaveAndClear"},
                        "miSaveAndClose",
                        true,
                        false,
                        true},
        TSaveButtonCase{"BothOfferThreeAndClearStartsANewRecord", true, true, false, All, "miSaveAndClear",
                        true, true, false},
        TSaveButtonCase{"AClosedPopupSavesNothing", true, true, false, All, nullptr, false, false, false},
        TSaveButtonCase{"CtrlSNeverAsksAndTakesTheDescriptionsDefaults",
                        true,
                        true,
                        true,
                        {},
                        nullptr,
                        true,
                        true,
                        false},
        TSaveButtonCase{"CtrlSOnATableThatClosesCloses", false, false, true, {}, nullptr, true, false, true}),
    [](const auto &info) { return std::string(info.param.Name); });

// The popup is made once per form: its items stay those of the first click.
TEST_F(SaveButtonForm, ThePopupIsMadeOnceAndKept)
{
    SetDBDescription(ItemsDescription(true, true));
    Minder->ButtonClick(Save);
    SetDBDescription(ItemsDescription(false, true));
    Port.AnswerPopupMenu("miSaveAndClear");
    Minder->ButtonClick(Save);
    const QList<TUiCall> popups = Port.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[1].Names, All);
    EXPECT_TRUE(Minder->ForTests().Operation().NewAfterSave);
    int menus = 0;
    for (TComponent *component : Form->Components())
        menus += dynamic_cast<TPopupMenu *>(component) != nullptr;
    EXPECT_EQ(menus, 1);
}

// Closing a form with changes asks whether to save them: Cancel keeps the
// form, No closes it without saving, Yes saves through the save button and
// keeps the form until the save closes it. A read-only form never asks.
struct TCloseCase {
    const char *Name;
    bool Changed;
    bool ChildChanged;
    int ReadOnlyMode;
    int Answer; // 0: no question expected
    bool Closes;
    bool Saves;
};

std::ostream &operator<<(std::ostream &out, const TCloseCase &c)
{
    return out << c.Name;
}

class Closing : public SaveButtonForm, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(Closing, ChangesAreAskedAboutAsTheFormAllows)
{
    const TCloseCase &c = GetParam();
    SetDBDescription(ItemsDescription(false, false));
    Form->SetName("frmITEMS1");
    Minder->ReadOnlyMode = c.ReadOnlyMode;
    ASSERT_TRUE(Minder->HookForm());
    int saved = 0;
    Save->OnClick = [&saved](TComponent *) { ++saved; }; // the save itself is the button's
    auto *child = new TMinder(Minder, Minder->SharedEnvironment());
    Minder->SetChangedMark(c.Changed);
    child->SetChangedMark(c.ChildChanged);
    if (c.Answer)
        Port.AnswerMessageBox(c.Answer);
    Form->Show();
    const bool closed = Form->Close();

    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    if (c.Answer) {
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, GetLangText("data_changed_can_save", 0));
        EXPECT_EQ(boxes[0].Caption, GetLangText("attention", 0));
        EXPECT_EQ(boxes[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    } else {
        EXPECT_TRUE(boxes.isEmpty());
    }
    EXPECT_EQ(closed, c.Closes);
    EXPECT_EQ(saved, c.Saves ? 1 : 0);
    if (c.Answer == IDNO) {
        EXPECT_FALSE(Minder->ChangedMark()) << "No lets the changes go";
    }
    delete child;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Closing,
    ::testing::Values(TCloseCase{"NothingChangedClosesWithoutAQuestion", false, false, 0, 0, true, false},
                      TCloseCase{"CancelKeepsTheForm", true, false, 0, IDCANCEL, false, false},
                      TCloseCase{"NoClosesWithoutSaving", true, false, 0, IDNO, true, false},
                      TCloseCase{"YesSavesThroughTheButton", true, false, 0, IDYES, false, true},
                      TCloseCase{"AChildsChangeAsksToo", false, true, 0, IDNO, true, false},
                      TCloseCase{"ReadOnlyNeverAsks", true, false, 1, 0, true, false}),
    [](const auto &info) { return std::string(info.param.Name); });

// A record form in the main window's work area, registered with the bar of
// open forms as the engine registers it: its own close, the cross on its
// tab and "Да" to the question (whose save closes the form when done) each
// take it off the bar, and it goes.
struct TBarCloseCase {
    const char *Name;
    bool Changed;
    int Answer; // 0: no question expected
    bool ByCross;
};

std::ostream &operator<<(std::ostream &out, const TBarCloseCase &c)
{
    return out << c.Name;
}

class ClosingInTheBar : public SaveButtonForm, public ::testing::WithParamInterface<TBarCloseCase> {
protected:
    void SetUp() override
    {
        SaveButtonForm::SetUp();
        Bar = test::MakeFormsBar(Main);
        WindowsPanelManager = Bar.get();
        Work = new TPanel(&Main);
        Work->SetParent(&Main);
        Work->SetBounds(0, 40, 600, 400);
        Main.SetBounds(0, 0, 600, 440);
        Main.Show();
    }
    void TearDown() override
    {
        SaveButtonForm::TearDown();
        WindowsPanelManager = nullptr;
        Bar.reset();
    }

    TForm Main;
    TPanel *Work = nullptr; // owned by Main
    std::unique_ptr<TWindowsPanelManager> Bar;
};

TEST_P(ClosingInTheBar, TheFormLeavesTheBarAndGoes)
{
    const TBarCloseCase &c = GetParam();
    SetDBDescription(ItemsDescription(false, false));
    Form->SetName("frmITEMS1");
    Form->SetParent(Work);
    ASSERT_TRUE(Minder->HookForm());
    ASSERT_EQ(Bar->GetCount(), 1);
    int saved = 0;
    // As the save does once it is done: the form closes.
    Save->OnClick = [this, &saved](TComponent *) {
        ++saved;
        Minder->SetChangedMark(false);
        Form->Close();
    };
    Minder->SetChangedMark(c.Changed);
    if (c.Answer)
        Port.AnswerMessageBox(c.Answer);
    Form->Show();
    if (c.ByCross) {
        Bar->CloseButtonClick(Bar->GetEntry(0));
        for (int waited = 0; Bar->PendingClose() && waited < 5000; waited += 20)
            QTest::qWait(20);
    } else {
        Form->Close();
    }

    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), c.Answer ? 1 : 0);
    EXPECT_EQ(saved, c.Answer == IDYES ? 1 : 0);
    EXPECT_EQ(Bar->GetCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form.isNull()) << "the form stays";
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingInTheBar,
                         ::testing::Values(TBarCloseCase{"ItsCloseButtonUnchanged", false, 0, false},
                                           TBarCloseCase{"TheCrossOnItsTab", false, 0, true},
                                           TBarCloseCase{"YesSavesAndTheSaveCloses", true, IDYES, false},
                                           TBarCloseCase{"YesFromTheCross", true, IDYES, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The program's end asks each form of the bar in turn: "Yes" to a changed
// form's question saves it, and the end goes on whether the save closed the
// form or kept it; a save that failed, or "Cancel", keeps the program.
TEST_F(ClosingInTheBar, TheProgramsEndGoesOnAfterYesSavedTheForm)
{
    SetDBDescription(ItemsDescription(false, false));
    Form->SetName("frmITEMS1");
    Form->SetParent(Work);
    ASSERT_TRUE(Minder->HookForm());
    Form->Show();
    const struct {
        const char *Name;
        int Answer;
        bool Saves;
        bool Closes;
        bool Ends;
    } cases[] = {{"a save that keeps the form", IDYES, true, false, true},
                 {"a save that fails", IDYES, false, false, false},
                 {"cancel", IDCANCEL, false, false, false},
                 {"a save that closes the form", IDYES, true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(Form.isNull());
        Save->OnClick = [this, &c](TComponent *) {
            if (!c.Saves)
                return;
            Minder->SetChangedMark(false);
            if (c.Closes)
                Form->Close();
        };
        Minder->SetChangedMark(true);
        Port.AnswerMessageBox(c.Answer);
        EXPECT_EQ(Bar->CloseAllForms(), c.Ends);
        EXPECT_FALSE(Port.HasPendingAnswers());
    }
}

} // namespace
