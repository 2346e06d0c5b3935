// The minder's structure and lifecycle: families of minders and their shared
// environment in every order of destruction, minders of the shell that open
// no form, closing child forms first, form keys and captions, context values
// and the links of button edits.
#include "Minder.h"

#include "CaseNames.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Form.h"
#include "MemData.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <set>

using namespace vorn;
using vorn::test::CaseName;

namespace {

// The child takes its parent's environment as the second argument. Deleting it must also take it
// out of the parent's list, or the parent would go on to hold a dangling pointer.
TEST(MinderFamily, AMinderMadeByAMinderIsItsChildUntilItDies)
{
    TMinder parent;
    auto *child = new TMinder(&parent, parent.SharedEnvironment());
    EXPECT_EQ(child->ParentMinder(), &parent);
    EXPECT_EQ(child->Name(), "Minder");
    // Since nobody owns the child, the test has to delete it by hand; the parent going out of
    // scope would not do it.
    EXPECT_EQ(child->Owner(), nullptr) << "a parent lists its children; it does not own them";
    ASSERT_EQ(parent.Children(), std::vector<TMinderBase *>{child});
    delete child;
    EXPECT_TRUE(parent.Children().empty());
}

TEST(MinderFamily, AMinderMadeForAFormHasTheFormAndNoParent)
{
    TForm form;
    TMinder minder(&form);
    // The form is recorded as the caller only. It is neither parent nor owner, so the minder on
    // the stack is destroyed by its own scope and not by the form.
    EXPECT_EQ(minder.ForTests().Caller().OwnerForm, &form);
    EXPECT_EQ(minder.ParentMinder(), nullptr);
    EXPECT_EQ(minder.Owner(), nullptr) << "the form takes it over only once it is built or adopted";
}

TEST(MinderFamily, TheFamilySharesTheRootsEnvironmentAndEachTakesItsOwnElementsAway)
{
    // Declared before the minders so that it outlives them: the environment's elements keep a
    // plain pointer to this data set.
    TdxMemData rows;
    auto root = std::make_unique<TMinder>();
    EXPECT_TRUE(root->OwnsEnvironment());
    auto *child = new TMinder(root.get(), root->SharedEnvironment());
    EXPECT_FALSE(child->OwnsEnvironment());
    EXPECT_EQ(child->SharedEnvironment(), root->SharedEnvironment());
    root->AddToEnvironment({.TableID = 10, .Key = 1, .Alias = QStringLiteral("mdRoot"), .DataSet = &rows});
    // Added through the child, yet read back below from the root, because both work on one
    // environment. No Owner is given here; AddToEnvironment fills in the minder it was called on.
    child->AddToEnvironment({.TableID = 40,
                             .Alias = QStringLiteral("mdChild"),
                             .DataSet = &rows,
                             .Flags = 2,
                             .Integer1 = 1,
                             .Integer2 = 2,
                             .Integer3 = 3,
                             .Integer4 = 4});
    ASSERT_EQ(root->Environment().size(), 2u);
    const TEnvironmentElement &element = root->Environment().back();
    EXPECT_EQ(element.Alias, "mdChild");
    EXPECT_EQ(element.TableID, 40);
    EXPECT_EQ(element.Flags, 2);
    EXPECT_EQ(element.Integer4, 4);
    EXPECT_EQ(element.Owner, child);

    // Only elements whose Owner is the dying minder leave the shared environment: of mdRoot and
    // mdChild, mdRoot stays.
    delete child;
    ASSERT_EQ(root->Environment().size(), 1u);
    EXPECT_EQ(root->Environment().front().Alias, "mdRoot");
}

// A root, two children and a grandchild, each with an element in the
// family's environment, die in each of the 24 orders. Every survivor must
// stay whole: no list of children names a dead minder, no parent is a dead
// one, the environment holds the survivors' elements and lives as long as
// one of them (run under AddressSanitizer, a dangling pointer shows).
TEST(MinderFamily, EveryOrderOfDestructionLeavesTheSurvivorsWhole)
{
    // The order has to start sorted: next_permutation steps through the ascending sequences and
    // returns false after the last, so a sorted start gives all 4! = 24 of them.
    std::array<int, 4> order{0, 1, 2, 3};
    int orders = 0;
    do {
        std::array<TMinder *, 4> minders{};
        // Minder 0 is the root, 1 and 2 are its children, and 3 is a child of 1. An order such as
        // 1, 3, 0, 2 therefore kills a middle generation while both its parent and its child live.
        minders[0] = new TMinder();
        minders[1] = new TMinder(minders[0], minders[0]->SharedEnvironment());
        minders[2] = new TMinder(minders[0], minders[0]->SharedEnvironment());
        minders[3] = new TMinder(minders[1], minders[1]->SharedEnvironment());
        TdxMemData rows;
        for (int i = 0; i < 4; ++i)
            minders[i]->AddToEnvironment(
                {.TableID = 10.0 + i, .Alias = QStringLiteral("md%1").arg(i), .DataSet = &rows});
        // A weak pointer, so that the test itself does not keep the environment alive. A shared
        // one would make the expired() check after the loop fail in every order.
        const std::weak_ptr<TEnvironment> environment = minders[0]->SharedEnvironment();
        std::set<TMinder *> alive(minders.begin(), minders.end());

        for (int index : order) {
            // The minder leaves the set before it is deleted, so the set names survivors only and
            // the checks below never call into a freed minder.
            alive.erase(minders[index]);
            delete minders[index];
            for (TMinder *survivor : alive) {
                SCOPED_TRACE(::testing::Message()
                             << "order " << order[0] << order[1] << order[2] << order[3]);
                // A survivor whose parent has died may have no parent at all; what it may not have
                // is a parent outside the set of the living.
                TMinder *parent = survivor->Parent();
                EXPECT_TRUE(!parent || alive.count(parent));
                for (TMinderBase *child : survivor->Children())
                    EXPECT_TRUE(alive.count(static_cast<TMinder *>(child)));
                // The pointer made by lock() lasts only for this statement, so it does not prolong
                // the environment's life. The check also shows that survivors keep the first
                // environment even when the root died first.
                ASSERT_EQ(survivor->SharedEnvironment(), environment.lock());
                // Each minder added exactly one element, so the sizes must match: after two of the
                // four deaths, two elements are left.
                EXPECT_EQ(survivor->Environment().size(), alive.size());
                for (const TEnvironmentElement &element : survivor->Environment())
                    EXPECT_TRUE(
                        alive.count(static_cast<TMinder *>(const_cast<TMinderBase *>(element.Owner))));
            }
        }
        EXPECT_TRUE(environment.expired()) << "the last minder takes the environment with it";
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
}

// The same family, each minder owned by its form as built forms own them;
// the forms close in each order.
TEST(MinderFamily, EveryOrderOfFormsFreedLeavesTheSurvivorsWhole)
{
    std::array<int, 4> order{0, 1, 2, 3};
    do {
        std::array<QPointer<TForm>, 4> forms;
        std::array<TMinder *, 4> minders{};
        // The index of each minder's parent, -1 for the root. A parent's index is lower than its
        // child's, so the parent is already made when the loop below reaches the child.
        const std::array<int, 4> parentOf{-1, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
            TMinder *parent = parentOf[i] < 0 ? nullptr : minders[parentOf[i]];
            minders[i] = new TMinder(parent, parent ? parent->SharedEnvironment() : nullptr);
            forms[i] = new TForm;
            // InsertComponent makes the form the owner, so deleting the form deletes its minder as
            // well. That is why this test never deletes a minder itself.
            forms[i]->InsertComponent(minders[i]);
            minders[i]->Form = forms[i];
        }
        for (int index : order) {
            delete forms[index].data();
            for (int i = 0; i < 4; ++i) {
                // The QPointer turns null when its form is deleted, and the minder goes with the
                // form. This check must come before minders[i] is used, as that is a plain pointer
                // which would dangle.
                if (forms[i]) {
                    // The order of the two conditions matters: the root has no parent, so the
                    // expression ends there and forms is not indexed with -1.
                    EXPECT_TRUE(!minders[i]->Parent() || forms[parentOf[i]]);
                }
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// Child forms go first: a panel inside the form is no child form, and a
// child that refuses stops the rest.
class ChildForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parent minder is tied to its form by this pointer alone. Children 0 and 2 get
        // windows of their own, while child 1 gets a panel inside the parent form.
        Parent.Form = &ParentForm;
        for (int i = 0; i < 3; ++i) {
            auto *child = new TMinder(&Parent, Parent.SharedEnvironment());
            // The cast gives both branches the common type TControl *, which the conditional
            // operator cannot work out from two sibling classes.
            TControl *form = i == 1 ? static_cast<TControl *>(new TPanel(&ParentForm)) : new TForm;
            if (auto *window = dynamic_cast<TForm *>(form)) {
                // Each window notes its index as it closes, so Closed shows both which forms
                // closed and in what order. The panel has no such handler and leaves no trace.
                window->OnClose = [this, i](TComponent *, TCloseAction &) { Closed.push_back(i); };
                // The windows have no owner, so the fixture keeps them; the panel belongs to
                // ParentForm and must not be put here, or it would be freed twice.
                Owned.emplace_back(window);
            }
            child->Form = form;
            Children.push_back(child);
        }
    }
    // The parent minder does not own its children, so they are deleted here, while the parent and
    // the forms they point to are still alive.
    void TearDown() override
    {
        for (TMinder *child : Children)
            delete child;
    }

    TForm ParentForm;
    TMinder Parent;
    std::vector<TMinder *> Children;
    std::vector<std::unique_ptr<TForm>> Owned;
    std::vector<int> Closed;
    TScriptedUiPort Port;
    // Declared after Port, and so destroyed before it: the scope ends while the port it refers to
    // still exists.
    TUiPortScope Scope{Port};
};

TEST_F(ChildForms, CancelClosesEveryChildFormButAPanelOfTheForm)
{
    EXPECT_TRUE(Parent.ForTests().CloseChildForms(arCancel));
    EXPECT_EQ(Closed, (std::vector<int>{0, 2}));
}

TEST_F(ChildForms, AChildThatRefusesStopsTheRest)
{
    // Saving a child is not possible yet: its OK refuses.
    EXPECT_FALSE(Parent.ForTests().CloseChildForms(arOK));
    // Neither window noted a close: the first child's refusal ended the loop before the later one
    // was reached.
    EXPECT_TRUE(Closed.empty());
}

TEST_F(ChildForms, ClosingAHookedFormClosesItsChildrenAndFreesIt)
{
    // Starts from a value other than the expected one, so caFree below can only have been set by
    // FormClose.
    TCloseAction action = caHide;
    Parent.ForTests().FormClose(&ParentForm, action);
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(Closed, (std::vector<int>{0, 2}));
    // Its own close handler decides when the form had one.
    Parent.ForTests().Saved().SavedFormClose = [](TComponent *, TCloseAction &own) { own = caNone; };
    action = caHide;
    Parent.ForTests().FormClose(&ParentForm, action);
    EXPECT_EQ(action, caNone);
}

// A minder the shell made belongs to no one until a form takes it over: one
// whose opening ends without a form frees itself on every way out.
class ShellMinder : public ::testing::Test {
protected:
    void SetUp() override { InstallDataFormEngine(); }
    // Clears the factory that the engine's installation put in place, so that it does not carry
    // over into other tests.
    void TearDown() override { SetMinderFactory({}); }

    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

TEST_F(ShellMinder, OneThatOpensNoFormFreesItself)
{
    TMinderHandle handle = NewMinder();
    auto *minder = dynamic_cast<TMinder *>(handle.get());
    ASSERT_NE(minder, nullptr);
    // A child sees its parent go.
    TMinder witness(minder, minder->SharedEnvironment());
    // Table 12345 is not described, so the opening ends with a message and no form.
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = 12345;
    open.RecordKey = 1;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    // The handle is moved away here, and the plain minder pointer must not be used afterwards. The
    // witness is asked instead: it is a separate object, and its parent becomes null when the
    // minder dies.
    HandOverToForm(std::move(handle));
    EXPECT_EQ(witness.ParentMinder(), nullptr);
    ASSERT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox)[0].Text, "Не найдена таблица с идентификатором 12345");
}

TEST_F(ShellMinder, AListOfATableNotDescribedBeepsAndTheMinderGoes)
{
    TMinderHandle handle = NewMinder();
    auto *minder = dynamic_cast<TMinder *>(handle.get());
    ASSERT_NE(minder, nullptr);
    TMinder witness(minder, minder->SharedEnvironment());
    minder->ShowDirectory(
        {.TableID = 12345, .Options = TDirectoryOption::ShowHeader, .Buttons = ShellListButtons});
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
    // Here the handle stays with the test until this reset, and the witness is asked only after
    // it.
    handle.reset();
    EXPECT_EQ(witness.ParentMinder(), nullptr);
}

TEST_F(ShellMinder, OneMadeInCodeIsItsMakersToFree)
{
    TMinder minder;
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = 12345;
    open.RecordKey = 1;
    open.KeepSavedRecord = true;
    minder.OpenTable(open);
    // The minder lives on the stack, so freeing itself after the failed opening would be fatal.
    // Reading the table it was asked for shows that it is still whole.
    EXPECT_EQ(minder.ForTests().Record().TableID, 12345) << "still there";
}

// The record key and context go in; the form's name and its caption are what must come out.
struct TFormKeyCase {
    double Key;
    const char *Context;
    const char *FormKey;
    const char *Caption;
};

class FormKeys : public ::testing::TestWithParam<TFormKeyCase> {};

TEST_P(FormKeys, NameTheRecordAndANewOneByItsContext)
{
    const TFormKeyCase &c = GetParam();
    TMinder minder;
    minder.SetContextText(QString::fromUtf8(c.Context));
    EXPECT_EQ(minder.ForTests().FormKey(QStringLiteral("CLIENTS"), c.Key), QString::fromUtf8(c.FormKey));
    EXPECT_EQ(minder.FormCaption(QStringLiteral("CLIENTS"), QStringLiteral("Клиент"), c.Key),
              QString::fromUtf8(c.Caption));
}

// Key 1 leaves the context out of both results, while 0, -5 and 0.5 append it. The minus becomes
// an underscore, so -5 with ctx gives frmCLIENTS_5ctx. In the last case the caption match ignores
// letter case, but the form key still takes the context.
INSTANTIATE_TEST_SUITE_P(Minder, FormKeys,
                         ::testing::Values(TFormKeyCase{1, "", "frmCLIENTS1", "Клиент"},
                                           TFormKeyCase{1, "ВИП", "frmCLIENTS1", "Клиент"},
                                           TFormKeyCase{0, "", "frmCLIENTS0", "Клиент"},
                                           TFormKeyCase{0, "ВИП", "frmCLIENTS0ВИП", "Клиент(ВИП)"},
                                           TFormKeyCase{-5, "ctx", "frmCLIENTS_5ctx", "Клиент(ctx)"},
                                           TFormKeyCase{0.5, "ctx", "frmCLIENTS0.5ctx", "Клиент(ctx)"},
                                           // A caption that holds the context already keeps it once.
                                           TFormKeyCase{0, "клиент", "frmCLIENTS0клиент", "Клиент"}),
                         [](const auto &info) {
                             // Several cases share a key, so the context is added to keep the test
                             // names unique, as the framework requires; an empty context adds
                             // nothing.
                             return "Key" + CaseName(info.param.Key)
                                    + (*info.param.Context ? "_" + CaseName(info.param.Context) : "");
                         });

TEST(MinderContext, ContextValueAndManualParametersGoIntoPacketsAndFields)
{
    TMinder minder;
    minder.SetContextText(QStringLiteral("ctx"));
    minder.AddManualParameter(QStringLiteral("NOTE"), 1, QStringLiteral("first"));
    minder.AddManualParameter(QStringLiteral("NOTE"), 2, QStringLiteral("second"));
    // The number beside the name settles how the value is packed: 45000.5 with 4 comes out as a
    // date and time, 12.5 with 6 as a double, though both are passed as floating-point numbers.
    minder.AddManualParameter(QStringLiteral("WHEN"), 4, 45000.5);
    minder.AddManualParameter(QStringLiteral("COUNT"), 5, 7);
    minder.AddManualParameter(QStringLiteral("SUM"), 6, 12.5);
    minder.AddManualParameter(QStringLiteral("FLAG"), 7, true);
    minder.AddManualParameter(QStringLiteral("NONE"), 9, 1);

    QByteArray text;
    TPacker packet(&text);
    // The prefix goes in front of each name in the packet. Either target may be null, and then
    // only the other one is filled.
    minder.PutContextValues(&packet, nullptr, QStringLiteral("P."));
    EXPECT_EQ(packet.GetString(QStringLiteral("P.CONTEXT_VALUE")), "ctx");
    // Repeated names are each written, in order: the last one stays.
    EXPECT_EQ(packet.GetString(QStringLiteral("P.NOTE")), "second");
    EXPECT_EQ(packet.GetParameterType(QStringLiteral("P.WHEN")), ptDateTime);
    EXPECT_DOUBLE_EQ(packet.GetDateTime(QStringLiteral("P.WHEN")), 45000.5);
    EXPECT_EQ(packet.GetParameterType(QStringLiteral("P.COUNT")), ptInteger);
    EXPECT_EQ(packet.GetParameterType(QStringLiteral("P.SUM")), ptDouble);
    // The packet carries the boolean as the integer 1, whereas the boolean field filled below
    // reads back as true.
    EXPECT_EQ(packet.GetParameterType(QStringLiteral("P.FLAG")), ptInteger);
    EXPECT_EQ(packet.GetInteger(QStringLiteral("P.FLAG")), 1);
    // A parameter given with 9 is left out of the packet altogether, without an error.
    EXPECT_FALSE(packet.HasParameter(QStringLiteral("P.NONE")));

    // The data set has fields for three of the names only, so the call must pass over the others,
    // such as WHEN and COUNT. The fields are found without the prefix, although one is passed.
    TdxMemData rows;
    rows.CreateField(QStringLiteral("NOTE"), ftWideString, 20);
    rows.CreateField(QStringLiteral("SUM"), ftFloat);
    rows.CreateField(QStringLiteral("FLAG"), ftBoolean);
    rows.Open();
    // Append opens a new row for editing, which the fields need before they can be given values.
    rows.Append();
    minder.PutContextValues(nullptr, &rows, QStringLiteral("P."));
    EXPECT_EQ(rows.FieldByName(u"NOTE").AsString(), "second");
    EXPECT_DOUBLE_EQ(rows.FieldByName(u"SUM").AsFloat(), 12.5);
    EXPECT_TRUE(rows.FieldByName(u"FLAG").AsBoolean());
}

TEST(MinderRecordDataSet, IsMadeOnceWithTheFieldsOfRecordPackets)
{
    TMinder minder;
    TdxMemData *records = minder.ForTests().CreateRecordDataSet();
    ASSERT_NE(records, nullptr);
    // Owned by the minder, the data set is freed with it, so the test does not delete it.
    EXPECT_EQ(records->Owner(), &minder);
    EXPECT_TRUE(records->Active());
    for (const char *name :
         {"ddTableID", "ddTableIDPrimaryKeyValue", "ddTableIDNewPrimaryKeyValue", "AddedByMinder"})
        EXPECT_EQ(records->FieldByName(QString::fromLatin1(name)).DataType(), ftFloat) << name;
    EXPECT_EQ(records->FieldByName(u"ddData").DataType(), ftBlob);
    // A second call returns the same data set instead of building another, so pointers already
    // handed out stay valid.
    EXPECT_EQ(minder.ForTests().CreateRecordDataSet(), records);
}

} // namespace
