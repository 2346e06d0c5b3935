/*
 * Checks the registry that makes components from class names. A name is looked up first, and the
 * entry found is passed on to creation or to the inheritance test; both accept null, so a failed
 * lookup gives a null component or false. A program can register further classes under names not
 * yet taken.
 */
#include "ControlClasses.h"
#include "Form.h"
#include "Printers.h"
#include "StdControls.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vorn;

namespace {

// Without Q_OBJECT this class shares TForm's meta object, so only dynamic_cast can show that the
// registered function made it and not a plain TForm.
class TAboutForm : public TForm {
public:
    using TForm::TForm;
};

TEST(ControlClasses, TheStandardClassesAreRegisteredInOrder)
{
    // Compares order as well as content, so a standard class that is added, removed or moved has
    // to be changed here too.
    EXPECT_EQ(
        StandardControlClassNames(),
        (QStringList{"TLabel",          "TEdit",          "TMemo",        "TButton",       "TCheckBox",
                     "TRadioButton",    "TListBox",       "TComboBox",    "TGroupBox",     "TRadioGroup",
                     "TPanel",          "TBitBtn",        "TSpeedButton", "TMaskEdit",     "TStringGrid",
                     "TDrawGrid",       "TImage",         "TShape",       "TBevel",        "TScrollBox",
                     "TCheckListBox",   "TSplitter",      "TStaticText",  "TControlBar",   "TRichEdit",
                     "TDateTimePicker", "TMonthCalendar", "TTreeView",    "TListView",     "THeaderControl",
                     "TStatusBar",      "TToolBar",       "TCoolBar",     "TPageScroller", "TTimer",
                     "TPaintBox"}));
}

TEST(ControlClasses, CreatesByNameWithAnOwner)
{
    TForm form;
    // The lookup ignores case, but the entry keeps the spelling it was registered with.
    const TComponentClass *panelClass = GetControlClassByName("tpanel");
    ASSERT_NE(panelClass, nullptr);
    EXPECT_EQ(panelClass->Name, "TPanel");
    TComponent *panel = CreateControlByClass(panelClass, &form);
    ASSERT_NE(dynamic_cast<TPanel *>(panel), nullptr);
    EXPECT_EQ(panel->Owner(), &form);

    auto *timer = dynamic_cast<TTimer *>(CreateControlByClass(GetControlClassByName("TTimer"), &form));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->ClassName(), "TTimer");

    // Only what the program registered can be made from a name.
    EXPECT_EQ(GetControlClassByName("TcxGrid"), nullptr);
    // A Qt class that really exists is refused as well.
    EXPECT_EQ(GetControlClassByName("QProcess"), nullptr);
    EXPECT_EQ(CreateControlByClass(nullptr, &form), nullptr);
}

TEST(ControlClasses, DerivedClassesCountAsTheirBase)
{
    TBitBtn button;
    TButton plain;
    // The test runs one way: a TBitBtn counts as a TButton, but a plain TButton is no TBitBtn.
    EXPECT_TRUE(InheritsFrom(&button, GetControlClassByName("TButton")));
    EXPECT_FALSE(InheritsFrom(&plain, GetControlClassByName("TBitBtn")));
    EXPECT_FALSE(InheritsFrom(&plain, nullptr));
}

TEST(ControlClasses, TheShellRegistersItsFormsUnderTheirOwnNames)
{
    RegisterComponentClass("TAboutForm", &TForm::staticMetaObject,
                           [](TComponent *owner) -> TComponent * { return new TAboutForm(owner); });
    // The repeat brings an empty function, yet the form is still created below, so the first
    // registration stays in force.
    RegisterComponentClass("TAboutForm", &TForm::staticMetaObject, {}); // the same again: nothing changes
    // Created without an owner, so the pointer here has to free it.
    std::unique_ptr<TComponent> form(CreateControlByClass(GetControlClassByName("TAboutForm"), nullptr));
    EXPECT_NE(dynamic_cast<TAboutForm *>(form.get()), nullptr);
    // A name cannot be taken over by another class.
    EXPECT_THROW(RegisterComponentClass("TPanel", &TForm::staticMetaObject, {}), EComponentError);
}

} // namespace
