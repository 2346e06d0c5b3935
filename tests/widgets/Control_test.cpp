#include "Control.h"
#include "Form.h"
#include "Printers.h"
#include "StdControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

using namespace vorn;

namespace {

class Controls : public ::testing::Test {
protected:
    template <class T> T *Make(const QString &name, TControl *parent = nullptr)
    {
        auto *control = new T(FForm.get());
        control->SetName(name);
        control->SetParent(parent ? parent : FForm.get());
        return control;
    }

    std::unique_ptr<TForm> FForm = std::make_unique<TForm>();
};

TEST_F(Controls, AFormFindsItsControlsByNameAndFreesThem)
{
    auto *panel = Make<TPanel>("pnlBottom");
    auto *edit = Make<TEdit>("edtPOLICY_NO", panel);
    EXPECT_EQ(FForm->FindComponent<TEdit>("EDTpolicy_no"), edit);
    EXPECT_EQ(edit->Parent(), panel);
    EXPECT_EQ(panel->Parent(), FForm.get());
    EXPECT_EQ(edit->Owner(), FForm.get());
    EXPECT_EQ(edit->ClassName(), "TEdit");
    EXPECT_EQ(edit->objectName(), "edtPOLICY_NO");

    // Freeing the panel frees its child widget, which leaves the form's list.
    delete panel;
    EXPECT_EQ(FForm->ComponentCount(), 0);
    EXPECT_EQ(FForm->FindComponent("edtPOLICY_NO"), nullptr);
}

TEST_F(Controls, ASavedHandlerCanBeReplacedAndPutBack)
{
    auto *edit = Make<TEdit>("edtNAME");
    QStringList log;
    edit->OnChange = [&](TComponent *sender) { log << "form:" + static_cast<TEdit *>(sender)->Text(); };

    // What a change tracker does: keep the control's handler, chain its own.
    TNotifyEvent saved = edit->OnChange;
    edit->OnChange = [&](TComponent *sender) {
        log << "tracker";
        if (saved)
            saved(sender);
    };
    edit->SetText("a");
    edit->OnChange = saved;
    edit->SetText("ab");

    EXPECT_EQ(log, (QStringList{"tracker", "form:a", "form:ab"}));

    // The same by name, for code that works on any control.
    TNotifyEvent *byName = edit->NotifyEvent(u"onchange");
    ASSERT_EQ(byName, &edit->OnChange);
    EXPECT_EQ(edit->NotifyEvent(u"OnSomethingElse"), nullptr);
}

// Events by name are those the class fires: a change only where a value
// changes, focus and keys only for windowed controls.
TEST_F(Controls, EventsByNameAreThoseTheClassHas)
{
    struct TCase {
        TControl *Control;
        bool Windowed;
        bool Change;
    };
    const TCase cases[] = {
        {Make<TEdit>("edtName"), true, true},     {Make<TMemo>("memNote"), true, true},
        {Make<TComboBox>("cmbKind"), true, true}, {Make<TButton>("btnOk"), true, false},
        {Make<TCheckBox>("chkOn"), true, false},  {Make<TPanel>("pnlBody"), true, false},
        {Make<TLabel>("lName"), false, false},    {Make<TStaticText>("stName"), true, false},
        {Make<TImage>("imgLogo"), false, false},  {Make<TSpeedButton>("sbGo"), false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Control->Name().toStdString());
        EXPECT_EQ(c.Control->Windowed(), c.Windowed);
        EXPECT_EQ(c.Control->NotifyEvent(u"OnClick"), &c.Control->OnClick);
        EXPECT_EQ(c.Control->NotifyEvent(u"OnChange"), c.Change ? &c.Control->OnChange : nullptr);
        EXPECT_EQ(c.Control->NotifyEvent(u"OnEnter"), c.Windowed ? &c.Control->OnEnter : nullptr);
        EXPECT_EQ(c.Control->NotifyEvent(u"onexit"), c.Windowed ? &c.Control->OnExit : nullptr);
        EXPECT_EQ(c.Control->KeyEvent(u"OnKeyDown"), c.Windowed ? &c.Control->OnKeyDown : nullptr);
        EXPECT_EQ(c.Control->KeyPressEvent(u"OnKeyPress"), c.Windowed ? &c.Control->OnKeyPress : nullptr);
        EXPECT_EQ(c.Control->EditingEvent(u"OnEditing"), nullptr);
    }
}

TEST_F(Controls, ChangesByCodeFireTheHandlersOfThePerson)
{
    QStringList fired;
    auto note = [&](const char *what) { return [&fired, what](TComponent *) { fired << what; }; };

    auto *check = Make<TCheckBox>("chkActive");
    check->OnClick = note("check");
    check->SetChecked(true);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));

    auto *combo = Make<TComboBox>("cmbKind");
    combo->SetItems({"A", "B"});
    combo->OnChange = note("combo");
    combo->SetItemIndex(1);

    auto *group = Make<TRadioGroup>("rgKind");
    group->SetItems({"x", "y", "z"});
    group->OnClick = note("group");
    group->SetItemIndex(2);
    group->SetItemIndex(2); // no change, no click

    auto *memo = Make<TMemo>("memNote");
    memo->OnChange = note("memo");
    memo->SetText("line");

    auto *button = Make<TButton>("btnOk");
    button->OnClick = note("button");
    button->Click();

    EXPECT_EQ(fired, (QStringList{"check", "check", "combo", "group", "memo", "button"}));
    EXPECT_FALSE(check->Checked());
    EXPECT_EQ(group->ItemIndex(), 2);
}

TEST_F(Controls, KeyHandlersSeeVirtualKeysAndCanSwallowThem)
{
    auto *edit = Make<TEdit>("edtCode");
    FForm->Show();
    edit->SetFocus();
    std::vector<std::pair<std::uint16_t, TShiftState>> keys;
    edit->OnKeyDown = [&](TComponent *, std::uint16_t &key, TShiftState shift) {
        keys.emplace_back(key, shift);
        if (key == VK_RETURN)
            key = 0;
    };
    edit->OnKeyPress = [](TComponent *, QChar &c) {
        if (c == '.')
            c = ',';
    };
    QTest::keyClick(edit, Qt::Key_1);
    QTest::keyClick(edit, Qt::Key_Period, Qt::NoModifier);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_F2, Qt::ControlModifier);

    EXPECT_EQ(edit->Text(), "1,");
    using TKey = std::pair<std::uint16_t, TShiftState>;
    EXPECT_EQ(keys, (std::vector<TKey>{
                        {'1', 0}, {0xBE, 0}, {VK_RETURN, 0}, {VK_CONTROL, ssCtrl}, {VK_F2, ssCtrl}}));
}

TEST(VirtualKeys, FollowWindowsCodes)
{
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_A), 'A');
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Escape), VK_ESCAPE);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Delete), VK_DELETE);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_F12), VK_F12);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_5, Qt::KeypadModifier), 0x65);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Plus, Qt::KeypadModifier), VK_ADD);
    // The Russian layout's keys keep the codes of the Latin keys under them.
    EXPECT_EQ(VirtualKeyFromQt(0x0419), 'Q');  // Й
    EXPECT_EQ(VirtualKeyFromQt(0x0444), 'A');  // ф, as a lower-case key
    EXPECT_EQ(VirtualKeyFromQt(0x0425), 0xDB); // Х
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_unknown), 0);
    EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier | Qt::AltModifier), ssShift | ssAlt);
}

TEST_F(Controls, FocusChangesFireEnterAndExit)
{
    auto *first = Make<TEdit>("edtFirst");
    auto *second = Make<TEdit>("edtSecond");
    QStringList log;
    first->OnEnter = [&](TComponent *c) { log << "enter " + c->Name(); };
    first->OnExit = [&](TComponent *c) { log << "exit " + c->Name(); };
    FForm->Show();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    first->SetFocus();
    second->SetFocus();
    EXPECT_EQ(log, (QStringList{"enter edtFirst", "exit edtFirst"}));
}

TEST_F(Controls, PropertiesByNameAndTheControlsOwnVisibleFlag)
{
    auto *panel = Make<TPanel>("pnlConditions");
    auto *edit = Make<TEdit>("edtAMOUNT", panel);
    auto *label = Make<TLabel>("lblAMOUNT", panel);

    EXPECT_TRUE(SetPropValue(edit, "ReadOnly", true));
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(HasProperty(label, "ReadOnly"));
    EXPECT_FALSE(SetPropValue(label, "ReadOnly", true));
    EXPECT_TRUE(SetPropValue(label, "Caption", "Сумма"));
    EXPECT_EQ(label->Caption(), "Сумма");
    EXPECT_TRUE(SetPropValue(edit, "Left", 40));
    EXPECT_TRUE(SetPropValue(edit, "Tag", 7));
    EXPECT_EQ(GetPropValue(edit, "Left").toInt(), 40);
    EXPECT_EQ(edit->Tag(), 7);

    // Hiding the container leaves the controls' own flags alone.
    FForm->Show();
    panel->SetVisible(false);
    EXPECT_TRUE(edit->Visible());
    EXPECT_FALSE(edit->isVisible());
    edit->SetVisible(false);
    panel->SetVisible(true);
    EXPECT_FALSE(edit->Visible());
    EXPECT_TRUE(label->isVisible());

    // A control without a parent yet is visible by its flag, and shows once placed.
    auto *later = new TEdit(FForm.get());
    EXPECT_TRUE(later->Visible());
    later->SetParent(panel);
    EXPECT_TRUE(later->isVisible());
}

// Controls placed in a window not shown yet show with it; those hidden
// before or after being placed stay hidden, and one shown again shows.
// Nothing of them is shown (polished) before the window is.
TEST_F(Controls, ControlsPlacedBeforeTheWindowShowsShowWithIt)
{
    auto *panel = Make<TPanel>("pnlConditions");
    auto *shown = Make<TEdit>("edtShown", panel);
    auto *hiddenBefore = new TEdit(FForm.get());
    hiddenBefore->SetVisible(false);
    hiddenBefore->SetParent(panel);
    auto *hiddenAfter = Make<TEdit>("edtHiddenAfter", panel);
    hiddenAfter->SetVisible(false);
    auto *shownAgain = Make<TEdit>("edtShownAgain", panel);
    shownAgain->SetVisible(false);
    shownAgain->SetVisible(true);
    EXPECT_FALSE(shown->testAttribute(Qt::WA_WState_Polished));
    EXPECT_TRUE(shown->isVisibleTo(FForm.get()));

    FForm->Show();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shownAgain->isVisible());
    EXPECT_FALSE(hiddenBefore->isVisible());
    EXPECT_FALSE(hiddenAfter->isVisible());
    EXPECT_EQ((std::vector<bool>{shown->Visible(), hiddenBefore->Visible(), hiddenAfter->Visible(),
                                 shownAgain->Visible()}),
              (std::vector<bool>{true, false, false, true}));

    // Hidden and shown again while the window is up.
    panel->SetVisible(false);
    panel->SetVisible(true);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hiddenAfter->isVisible());
    hiddenAfter->SetVisible(true);
    EXPECT_TRUE(hiddenAfter->isVisible());
}

TEST_F(Controls, AScrollBoxGrowsToHoldItsControls)
{
    auto *box = Make<TScrollBox>("sbxFields");
    box->SetBounds(0, 0, 200, 100);
    auto *edit = Make<TEdit>("edtFar", box);
    edit->SetBounds(300, 400, 50, 20);
    EXPECT_EQ(edit->Parent(), box);
    box->UpdateScrollRange();
    EXPECT_GE(box->ClientWidget()->width(), 350);
    EXPECT_GE(box->ClientWidget()->height(), 420);
}

// Tab goes from the control before a scroll box to the controls in it and
// on, and Shift+Tab back, never stopping on the box itself, which shows no
// focus (a search window's conditions are in one); a click still takes the
// focus from an editor.
TEST_F(Controls, TabGoesThroughAScrollBoxToItsControlsNotToTheBox)
{
    auto *first = Make<TEdit>("edtFirst");
    first->SetBounds(0, 0, 100, 24);
    auto *box = Make<TScrollBox>("sbxConditions");
    box->SetBounds(0, 30, 200, 100);
    auto *inside = Make<TEdit>("edtInside", box);
    inside->SetBounds(10, 10, 100, 24);
    auto *last = Make<TEdit>("edtLast");
    last->SetBounds(0, 140, 100, 24);
    FForm->resize(250, 200);
    FForm->Show();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    first->SetFocus();

    QStringList walked;
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const TControl *at = dynamic_cast<const TControl *>(QApplication::focusWidget());
        walked << (at ? at->Name() : QStringLiteral("?"));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    walked << (QApplication::focusWidget() == inside ? "edtInside" : "?");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    walked << (QApplication::focusWidget() == first ? "edtFirst" : "?");
    EXPECT_EQ(walked, QStringList({"edtInside", "edtLast", "edtInside", "edtFirst"}));
    EXPECT_TRUE(box->focusPolicy() & Qt::ClickFocus);
}

// A form set into another window paints its own background, as a window
// does: what stands behind it (another form still shown while this one
// opens) never shows through a strip where the form has no control.
TEST(EmbeddedForm, PaintsItsOwnBackground)
{
    QWidget area;
    area.resize(300, 200);
    auto *behind = new QWidget(&area);
    behind->setGeometry(area.rect());
    QPalette red = behind->palette();
    red.setColor(QPalette::Window, Qt::red);
    behind->setPalette(red);
    behind->setAutoFillBackground(true);
    auto *form = new TForm;
    form->SetBorderStyle(bsNone);
    form->setParent(&area);
    form->setGeometry(area.rect());
    form->SetVisible(true);
    auto *label = new TLabel(form);
    label->SetParent(form);
    label->SetCaption(QStringLiteral("Отчеты"));
    label->SetBounds(0, 0, 300, 30);
    area.show();
    QApplication::processEvents();
    const QImage shot = area.grab().toImage();
    EXPECT_EQ(shot.pixelColor(250, 15), form->palette().color(QPalette::Window)) << "the strip of the heading";
    EXPECT_EQ(shot.pixelColor(150, 120), form->palette().color(QPalette::Window)) << "below every control";
}

TEST_F(Controls, ClosingAFormAsksItsHandler)
{
    FForm->Show();
    TCloseAction answer = caNone;
    FForm->OnClose = [&](TComponent *, TCloseAction &action) { action = answer; };
    FForm->Close();
    EXPECT_TRUE(FForm->Visible());
    answer = caHide;
    FForm->Close();
    EXPECT_FALSE(FForm->Visible());
}

// A close handler may start what closes the form once it is done (a record
// form's save after "Да" to the question about changes): that close, asked
// for inside the first, asks the handlers again and does what they say,
// embedded in a panel as in the main window's work area or as a window.
struct TNestedCloseCase {
    const char *Name;
    bool Embedded;
    TCloseAction Second;
    bool Visible;
    bool Freed;
};

class NestedClose : public ::testing::TestWithParam<TNestedCloseCase> {};

TEST_P(NestedClose, AsksTheHandlersAgainAndDoesWhatTheySay)
{
    const TNestedCloseCase &c = GetParam();
    TPanel host;
    host.resize(400, 300);
    QPointer<TForm> form = new TForm;
    if (c.Embedded) {
        form->SetParent(&host);
        host.show();
    }
    form->Show();
    int asked = 0;
    bool innerResult = false;
    form->OnClose = [&](TComponent *sender, TCloseAction &action) {
        if (++asked > 1) {
            action = c.Second;
            return;
        }
        action = caNone;
        innerResult = static_cast<TForm *>(sender)->Close();
    };
    form->Close();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(innerResult, c.Second != caNone);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.isNull(), c.Freed);
    if (form) {
        EXPECT_EQ(form->isVisible(), c.Visible);
        delete form.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, NestedClose,
                         ::testing::Values(TNestedCloseCase{"EmbeddedFreed", true, caFree, false, true},
                                           TNestedCloseCase{"EmbeddedHidden", true, caHide, false, false},
                                           TNestedCloseCase{"EmbeddedKept", true, caNone, true, false},
                                           TNestedCloseCase{"WindowFreed", false, caFree, false, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
