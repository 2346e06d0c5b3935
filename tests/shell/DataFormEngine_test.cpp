/*
 * Checks two ownership rules of the data forms. A form and its hook data share the table
 * description that was current when they were built, so a reload of the global one must leave them
 * working. A minder stays with its handle until OpenTable() lets a form take it over, and
 * HandOverToForm() then settles who frees it. The minder tests install their own factory for one
 * scope and learn through a QPointer when the minder is gone.
 */
#include "DataFormEngine.h"

#include "Form.h"
#include "TableForm.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

using namespace vorn;

namespace {

// Table 5 is the only table and there are no references, so two descriptions differ just in that
// table's name.
std::shared_ptr<const TDBDescription> Described(const char *tableName)
{
    TTableInfo table;
    table.Table_ID = 5;
    table.Table_Name = QString::fromLatin1(tableName);
    std::vector<TTableInfo> tables;
    tables.push_back(std::move(table));
    return std::make_shared<const TDBDescription>(std::move(tables), std::vector<TTableReference>{});
}

// Forms hold the description they were built from: the hook data the engine
// puts on its forms, and the designed table forms.
class FormDescription : public ::testing::Test {
protected:
    void SetUp() override { SetDBDescription(Described("CLIENTS")); }
    // The description is global, so it is cleared for the tests that run later in the same
    // process.
    void TearDown() override { SetDBDescription(nullptr); }
};

TEST_F(FormDescription, AReloadLeavesTheDescriptionAFormHoldsValid)
{
    auto card = std::make_unique<TTableForm>();
    auto *hook = new THookData(card.get());
    const TTableInfo *kept = hook->Description->FindTable(5);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(card->Description(), hook->Description);
    // A weak pointer, since a shared one held here would itself keep the description alive and
    // spoil the last check.
    std::weak_ptr<const TDBDescription> old = card->Description();

    // Two reloads: the global keeps none of the first description by now.
    SetDBDescription(Described("CUSTOMERS"));
    SetDBDescription(Described("PERSONS"));
    EXPECT_FALSE(old.expired());
    EXPECT_EQ(kept->Table_Name, "CLIENTS");
    EXPECT_EQ(card->Description()->FindTableByName("CLIENTS"), kept);
    EXPECT_EQ(GetTableNameByID(5), "PERSONS");
    EXPECT_EQ(TTableForm().Description()->FindTable(5)->Table_Name, "PERSONS");

    // The old description goes with the last form that held it.
    card.reset();
    EXPECT_TRUE(old.expired());
}

// A stand-in minder: its form takes it over, as the engine's forms do, or
// it opens nothing.
class TStandInMinder : public TComponent, public TDataFormEngine {
public:
    TComponent &AsComponent() override { return *this; }
    TStandInMinder(TForm *form, QPointer<QObject> &alive) : FForm(form), FAlive(new QObject)
    {
        alive = FAlive.get();
    }
    QString ContextText() const override { return {}; }
    void SetContextText(const QString &) override {}
    void AddManualParameter(const QString &, int, const QVariant &) override {}
    void OpenTable(const TOpenTableArgs &) override
    {
        // The form owns the minder from here on, so the handle must let go of it without deleting
        // it.
        if (FForm)
            FForm->InsertComponent(this);
    }
    void ShowDirectory(const TShowDirectoryArgs &) override { throw std::runtime_error("no list window"); }

private:
    TForm *FForm;
    // Gone when the minder is.
    std::unique_ptr<QObject> FAlive;
};

struct TEngineScope {
    // SetMinderFactory() returns the factory it replaces, which the destructor puts back even when
    // a test leaves early.
    explicit TEngineScope(TMinderFactory factory) : Previous(SetMinderFactory(std::move(factory))) {}
    ~TEngineScope() { SetMinderFactory(std::move(Previous)); }
    TMinderFactory Previous;
};

void Open(TDataFormEngine &minder)
{
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = 5;
    open.RecordKey = 1;
    open.KeepSavedRecord = true;
    minder.OpenTable(open);
}

TEST(NewMinder, TheFormThatTakesAMinderOverFreesIt)
{
    auto form = std::make_unique<TForm>();
    QPointer<QObject> alive;
    TEngineScope engine([&] { return std::make_unique<TStandInMinder>(form.get(), alive); });
    TMinderHandle minder = NewMinder();
    Open(*minder);
    HandOverToForm(std::move(minder));
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(form->ComponentCount(), 1);
    form.reset();
    EXPECT_TRUE(alive.isNull());
}

TEST(NewMinder, AMinderThatOpenedNothingOrFailedIsFreed)
{
    QPointer<QObject> alive;
    TEngineScope engine([&] { return std::make_unique<TStandInMinder>(nullptr, alive); });
    TMinderHandle minder = NewMinder();
    Open(*minder);
    // No form took the minder, so the handle still owns it and it must be gone when this returns.
    HandOverToForm(std::move(minder));
    EXPECT_TRUE(alive.isNull());

    try {
        TMinderHandle failing = NewMinder();
        failing->ShowDirectory({.TableID = 5, .Options = TDirectoryOption::ShowHeader});
        // Not reached: ShowDirectory() throws, and unwinding destroys the handle, which has to
        // free the minder.
        HandOverToForm(std::move(failing));
        ADD_FAILURE() << "the list window opened";
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(alive.isNull());
}

TEST(NewMinder, WithoutAnEngineItRaises)
{
    TEngineScope none({});
    EXPECT_THROW(NewMinder(), std::logic_error);
}

} // namespace
