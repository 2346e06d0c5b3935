// The logon window under QTest, offscreen: the delimiter chosen by the name,
// the new-password confirmation, the settings it writes, and the relogon
// that a refused password change of the logged-on user asks for.
#include "LogonTestKit.h"

#include "ApplicationTitle.h"

#include "DataSource.h"
#include "LookupComboBox.h"
#include "ModalWindows.h"
#include "SecurityErrors.h"
#include "StdControls.h"
#include "dmMain.h"
#include "frmLogon.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace vorn::test {
namespace {

// Holds the table of languages the dialog offers. Each test makes its own store and form, as
// locals, so these are gone before FLanguages is destroyed with the fixture.
class LogonDialogTest : public LogonTest {
protected:
    LogonDialogTest()
    {
        // The ids are floats, so the tests compare edit values with QVariant(1.0) and
        // QVariant(2.0) rather than with integers. The fields are created before Open, and rows
        // are added only once the table is open.
        FLanguages.CreateField("LANG_SUPPORTED_ID", ftFloat);
        FLanguages.CreateField("Caption", ftWideString, 40);
        FLanguages.Open();
        FLanguages.AppendRecord({1.0, QString::fromUtf8("Русский")});
        FLanguages.AppendRecord({2.0, QString::fromUtf8("Қазақ")});
    }

    // Returns a store that asks for logon data with the real dialog and offers the fixture's
    // languages. The store is given the address of FLanguages, so it must not be used after the
    // fixture is gone.
    std::shared_ptr<TClientStoreConnectionManager> MakeDialogStore()
    {
        auto store = MakeStore();
        store->AskLogonDataProc = &AskLogonDataWithDialog;
        store->LanguageTable = &FLanguages;
        return store;
    }

    // Sends the text as key events to the edit, as a person would, where SetText sets it from
    // code. The old text is cleared first, so a second call for the same field replaces what it
    // held.
    static void Type(TEdit *edit, const QString &text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    TdxMemData FLanguages;
};

// Chosen does two jobs: a valid value is the id expected to be preselected and also means that the
// field is locked. An invalid one means nothing is chosen and the field stays open.
struct TDelimiterCase {
    const char *Name;
    QVariant Chosen;
};

class DelimiterChoiceTest : public LogonDialogTest, public ::testing::WithParamInterface<TDelimiterCase> {};

// Calls the name field's exit handler directly, so the lookup does not depend on focus moving in
// an offscreen window. For operator3 the one delimiter, 1.0, is chosen, and the field becomes
// read-only, leaves the tab order and takes the window's colour. For operator2 and nobody the
// field stays white, editable and empty.
TEST_P(DelimiterChoiceTest, OnlyASingleDelimiterIsPreselectedAndLocked)
{
    auto store = MakeStore();
    TfrmLogon form;
    // The lambda refers to the local store. Since the store is declared before the form, it is
    // destroyed after it and outlives each call the form can make.
    form.GetDelimitersProc = [&](const QString &name, TdxMemData &table) {
        return store->GetSystemDelimiter(name, table);
    };
    form.Show();
    form.edtDistinguishedName->SetText(GetParam().Name);
    form.edtDistinguishedNameExit();

    const bool locked = GetParam().Chosen.isValid();
    EXPECT_EQ(form.dleSYSTEM_DELIMITER_ID->EditValue(), GetParam().Chosen);
    EXPECT_EQ(form.dleSYSTEM_DELIMITER_ID->Properties()->ReadOnly(), locked);
    EXPECT_EQ(TfrmLogon::TabStop(form.dleSYSTEM_DELIMITER_ID), !locked);
    EXPECT_EQ(form.dleSYSTEM_DELIMITER_ID->Color(), locked ? TfrmLogon::WindowColor : QColor(Qt::white));
    if (locked) {
        EXPECT_EQ(form.dleSYSTEM_DELIMITER_ID->Text(), QString::fromUtf8("Головной офис"));
    }
    // The request must carry the name just entered, which shows that the lookup used the field's
    // text.
    EXPECT_EQ(Requests("GetSystemDelimiter").first()["body"].toString(), GetParam().Name);
}

// The case name becomes part of the test name, where GoogleTest takes only letters, digits and
// underscores, so a new case needs a Name made of these.
INSTANTIATE_TEST_SUITE_P(Names, DelimiterChoiceTest,
                         ::testing::Values(TDelimiterCase{"operator3", 1.0}, TDelimiterCase{"operator2", {}},
                                           TDelimiterCase{"nobody", {}}),
                         [](const auto &info) { return std::string(info.param.Name); });

// A name with several delimiters leaves the choice to the person: the
// drop-down opens by the keyboard and by the mouse and lists them all.
TEST_F(LogonDialogTest, TheDelimiterDropDownOpensWhenThereIsAChoice)
{
    auto store = MakeStore();
    TfrmLogon form;
    form.GetDelimitersProc = [&](const QString &name, TdxMemData &table) {
        return store->GetSystemDelimiter(name, table);
    };
    form.Show();
    form.edtDistinguishedName->SetText("operator2");
    form.edtDistinguishedNameExit();
    TcxLookupComboBox *combo = form.dleSYSTEM_DELIMITER_ID;
    ASSERT_FALSE(combo->Properties()->ReadOnly());

    // Each way is paired with a label for the failure message. Keys go to the inner line edit,
    // which has the typing focus in an editable combo box. The arrow's place depends on the style,
    // so its rectangle is asked from the style, with the option marked editable to match the
    // combo.
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"Alt+Down", [&] { QTest::keyClick(combo->lineEdit(), Qt::Key_Down, Qt::AltModifier); }},
        {"F4", [&] { QTest::keyClick(combo->lineEdit(), Qt::Key_F4); }},
        {"click", [&] { QTest::mouseClick(combo->lineEdit(), Qt::LeftButton); }},
        {"arrow",
         [&] {
             QStyleOptionComboBox option;
             option.initFrom(combo);
             option.editable = true;
             const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                QStyle::SC_ComboBoxArrow, combo);
             QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
         }},
    };
    // Each round ends by hiding the list, so the next way starts from a closed one; otherwise
    // DroppedDown would be true before anything was done.
    for (const auto &[way, open] : ways) {
        SCOPED_TRACE(way);
        combo->setFocus();
        open();
        ASSERT_TRUE(combo->DroppedDown());
        EXPECT_EQ(combo->count(), 2);
        combo->hidePopup();
    }
}

// The first OK, with new-1 against new-2, must show one error box, clear both fields and leave
// ModalResult at 0, so the modal loop goes on. The second, with new-3 twice, ends it with IDOK.
TEST_F(LogonDialogTest, MismatchedConfirmationKeepsTheWindowOpen)
{
    TfrmLogon form;
    // The handler has to be set up before ShowModal, which returns only after the handler's second
    // click on OK.
    const TAwaitedWindow act = NextModal<TfrmLogon>("logon window", [this](TfrmLogon &shown) {
        QTest::mouseClick(shown.btnAdditional, Qt::LeftButton);
        EXPECT_TRUE(shown.pnlAdditional->Visible());
        Type(shown.edtNewPassword, "new-1");
        Type(shown.edtNewPasswordConfirm, "new-2");
        QTest::mouseClick(shown.btnOk, Qt::LeftButton);
        EXPECT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.ModalResult(), 0);
        EXPECT_TRUE(shown.edtNewPassword->Text().isEmpty());
        EXPECT_TRUE(shown.edtNewPasswordConfirm->Text().isEmpty());
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes().first().Text, QString::fromUtf8("Неправильное подтверждение нового пароля"));
        EXPECT_EQ(Boxes().first().Flags, MB_ICONERROR);

        Type(shown.edtNewPassword, "new-3");
        Type(shown.edtNewPasswordConfirm, "new-3");
        QTest::mouseClick(shown.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(form.ShowModal(), IDOK);
    EXPECT_EQ(form.edtNewPassword->Text(), "new-3");
}

// The same button opens and closes the panel, and closing it clears the field. Text kept in a
// hidden field would be out of the person's sight.
TEST_F(LogonDialogTest, ClosingTheNewPasswordPanelDiscardsWhatWasTyped)
{
    TfrmLogon form;
    form.Show();
    form.btnAdditional->Click();
    form.edtNewPassword->SetText("typed");
    form.btnAdditional->Click();
    EXPECT_FALSE(form.pnlAdditional->Visible());
    EXPECT_TRUE(form.edtNewPassword->Text().isEmpty());
}

// Logon opens the dialog, and its Cancel must end in the Cancelled result with no Connect request
// sent. The name typed is still stored for the next logon.
TEST_F(LogonDialogTest, CancelStillWritesNameAndLanguageButNeverThePassword)
{
    auto store = MakeDialogStore();
    // The part of the application title in brackets is expected again in the caption of the logon
    // window.
    SetApplicationTitle(QString::fromUtf8("Vorn (Сервер - \"B\")"));
    const TAwaitedWindow act = NextModal<TfrmLogon>("logon window", [](TfrmLogon &shown) {
        EXPECT_EQ(shown.Caption(), QString::fromUtf8("Вход в систему (Сервер - \"B\")"));
        // The name comes from the (empty) setting and may be typed.
        EXPECT_TRUE(shown.edtDistinguishedName->Enabled());
        // Offscreen, the window may not become the active one, and then no field has focus. The
        // focus is therefore required only of an active window.
        EXPECT_TRUE(shown.edtDistinguishedName->Focused() || !shown.isActiveWindow());
        Type(shown.edtDistinguishedName, "operator3");
        Type(shown.edtPassword, "never-stored-1");
        // With the choice cleared, the Language setting must still read "1" afterwards, not an
        // empty value.
        shown.dleLANGUAGE_ID->SetEditValue(QVariant()); // no language chosen
        QTest::mouseClick(shown.btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::Cancelled);
    EXPECT_FALSE(Operations().contains("Connect"));
    EXPECT_EQ(SystemSettings()->ReadValue("DistinguishedName", false), "operator3");
    EXPECT_EQ(SystemSettings()->ReadValue("Language", false), "1");
    // Searches the bytes of the whole file, so the typed password would be found under whichever
    // key it had been written.
    QFile settings(SystemSettings()->FilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("never-stored-1"));
}

// The stored name and language fill the dialog, and the single delimiter of operator3 is chosen
// without leaving the name field. Only the password is typed, and Return confirms as OK does.
TEST_F(LogonDialogTest, ConfirmedDialogLogsOnWithItsValues)
{
    auto store = MakeDialogStore();
    SystemSettings()->SetValue("DistinguishedName", "operator3");
    SystemSettings()->SetValue("Language", "2");
    const TAwaitedWindow act = NextModal<TfrmLogon>("logon window", [](TfrmLogon &shown) {
        EXPECT_EQ(shown.edtDistinguishedName->Text(), "operator3");
        EXPECT_EQ(shown.dleSYSTEM_DELIMITER_ID->EditValue(), QVariant(1.0));
        EXPECT_EQ(shown.dleLANGUAGE_ID->EditValue(), QVariant(2.0));
        EXPECT_EQ(shown.Panel1->height(), 85); // the language row is hidden
        Type(shown.edtPassword, "pass-3");
        QTest::keyClick(shown.edtPassword, Qt::Key_Return);
    });
    ASSERT_TRUE(store->Logon(false));
    EXPECT_EQ(store->Info.Language, 2);
    EXPECT_EQ(store->LogonDelimiterID, 1);
    // The sixth parameter of Connect matches the delimiter id, 1. The language is 2 here, so a
    // mix-up of the two would show.
    EXPECT_EQ(Requests("Connect").first()["params"].toArray()[5].toObject()["value"].toString(), "1");
}

// The store gets no LanguageTable and is not told of the module, which only has to be alive when
// the dialog opens. The password given is empty, so the dialog still appears.
TEST_F(LogonDialogTest, WithoutTablesOfItsOwnTheDialogShowsThoseOfTheDataModule)
{
    TdmMain module;
    // Takes the field layout from FLanguages; the row is then added separately, after Open.
    module.mdLANGUAGES->CreateFieldsFromDataSet(FLanguages);
    module.mdLANGUAGES->Open();
    module.mdLANGUAGES->AppendRecord({1.0, QString::fromUtf8("Русский")});
    auto store = MakeStore();
    store->AskLogonDataProc = &AskLogonDataWithDialog;
    store->SetLogonData("operator3", QString());
    const TAwaitedWindow act = NextModal<TfrmLogon>("logon window", [&](TfrmLogon &shown) {
        EXPECT_EQ(shown.dsSystemDelimiter->DataSet(), module.mddirSYSTEM_DELIMITER);
        EXPECT_EQ(shown.dsLanguages->DataSet(), module.mdLANGUAGES);
        EXPECT_EQ(shown.dleSYSTEM_DELIMITER_ID->EditValue(), QVariant(1.0));
        Type(shown.edtPassword, "pass-3");
        QTest::keyClick(shown.edtPassword, Qt::Key_Return);
    });
    ASSERT_TRUE(store->Logon(false));
    // The delimiter lookup filled the module's own table, with the one row operator3 has.
    EXPECT_EQ(module.mddirSYSTEM_DELIMITER->RecordCount(), 1);
    EXPECT_EQ(store->Info.Language, 1);
}

// Code is the error code the server refuses the password change with; Dialog tells whether that
// refusal must bring up the logon window.
struct TRelogonCase {
    int Code;
    bool Dialog;
};

class RelogonDialogTest : public LogonDialogTest, public ::testing::WithParamInterface<TRelogonCase> {};

TEST_P(RelogonDialogTest, RefusedOwnPasswordChangeAsksOnlyForThePassword)
{
    auto store = MakeDialogStore();
    // Name and password are both known, so this logon needs no dialog. It sends the first of the
    // Connect requests counted at the end.
    store->SetLogonData("operator3", "pass-3");
    ASSERT_TRUE(store->Logon(false));

    Fault("SetUserPassword", "SecurityException", GetParam().Code, "password refused");
    bool shown = false;
    // The window may or may not come, depending on the code, so the handler records in shown
    // whether it ran.
    const TAwaitedWindow act = MaybeModal<TfrmLogon>("logon window", [&](TfrmLogon &form) {
        shown = true;
        EXPECT_EQ(form.edtDistinguishedName->Text(), "operator3");
        EXPECT_TRUE(form.edtDistinguishedName->ReadOnly());
        EXPECT_FALSE(form.edtDistinguishedName->Enabled());
        EXPECT_TRUE(form.dleSYSTEM_DELIMITER_ID->Properties()->ReadOnly());
        EXPECT_FALSE(TfrmLogon::TabStop(form.dleSYSTEM_DELIMITER_ID));
        EXPECT_EQ(form.dleSYSTEM_DELIMITER_ID->EditValue(), QVariant(1.0));
        EXPECT_TRUE(form.dleLANGUAGE_ID->Properties()->ReadOnly());
        // The change was refused, so the old password is the one that still logs on.
        Type(form.edtPassword, "pass-3");
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
    });
    // The result is false even after a successful relogon: the refused change stays refused and
    // its error is shown last.
    EXPECT_FALSE(store->SetUserPassword(0, "operator3", "new-3"));
    EXPECT_EQ(shown, GetParam().Dialog);
    // A relogon of the same user is not counted against the three reconnects.
    EXPECT_EQ(SecurityRetryCount(), 0);
    EXPECT_TRUE(store->IsSessionOpen());
    EXPECT_EQ(Boxes().last().Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Boxes().last().Text, "password refused");
    // One Connect from the first logon, and a second only where the dialog led to a relogon: 2 for
    // codes 102 and 117, 1 for 103.
    EXPECT_EQ(Requests("Connect").size(), GetParam().Dialog ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, RelogonDialogTest,
                         ::testing::Values(TRelogonCase{102, true}, TRelogonCase{117, true},
                                           TRelogonCase{103, false}),
                         [](const auto &info) { return "Code" + std::to_string(info.param.Code); });

// The value runs to the end of the argument, commas and equals signs included, with outer spaces
// trimmed. Without the option the result is empty.
TEST(CommandLineUserName, TakesTheLastOptionInAnyCase)
{
    EXPECT_EQ(CommandLineUserName({"vorn", "/TABLEID:1"}), "");
    EXPECT_EQ(CommandLineUserName({"vorn", "/username: operator3 "}), "operator3");
    EXPECT_EQ(CommandLineUserName({"vorn", "/USERNAME:a", "/UserName:CN=b,O=QRN"}), "CN=b,O=QRN");
}

} // namespace
} // namespace vorn::test
