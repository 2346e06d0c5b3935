#include "MinderBase.h"

#include "Form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace vorn;

namespace {

bool Lists(const TMinderBase &parent, const TMinderBase *child)
{
    return std::find(parent.Children().begin(), parent.Children().end(), child) != parent.Children().end();
}

// A root with two children and a grandchild, all of one environment, each
// with an element of its own; every order of freeing them leaves the
// survivors consistent, and the environment goes with the last of them.
TEST(MinderBase, AFamilyCanBeFreedInEveryOrder)
{
    std::array<int, 4> order{0, 1, 2, 3};
    int orders = 0;
    do {
        std::array<std::unique_ptr<TMinderBase>, 4> family;
        family[0] = std::make_unique<TMinderBase>();
        family[1] = std::make_unique<TMinderBase>(family[0].get(), family[0]->SharedEnvironment());
        family[2] = std::make_unique<TMinderBase>(family[0].get(), family[0]->SharedEnvironment());
        family[3] = std::make_unique<TMinderBase>(family[1].get(), family[0]->SharedEnvironment());
        const std::weak_ptr<TEnvironment> watch = family[0]->SharedEnvironment();
        for (int i = 0; i < 4; ++i)
            family[size_t(i)]->AddToEnvironment(
                {.TableID = 10.0 + i, .Alias = QStringLiteral("md%1").arg(i)});
        const TMinderBase *parents[4] = {nullptr, family[0].get(), family[0].get(), family[1].get()};
        std::array<bool, 4> alive{true, true, true, true};
        for (int gone : order) {
            SCOPED_TRACE(::testing::Message()
                         << "order " << order[0] << order[1] << order[2] << order[3] << " freeing " << gone);
            family[size_t(gone)].reset();
            alive[size_t(gone)] = false;
            for (int i = 0; i < 4; ++i) {
                if (!alive[size_t(i)])
                    continue;
                const TMinderBase &minder = *family[size_t(i)];
                // The parent while it lives, none after.
                const int parent = i == 3 ? 1 : (i == 0 ? -1 : 0);
                EXPECT_EQ(minder.ParentMinder(), parent >= 0 && alive[size_t(parent)] ? parents[i] : nullptr);
                for (const TMinderBase *child : minder.Children()) {
                    bool living = false;
                    for (int j = 0; j < 4; ++j)
                        living = living || (alive[size_t(j)] && family[size_t(j)].get() == child);
                    EXPECT_TRUE(living) << "a freed child is still listed";
                }
                EXPECT_EQ(minder.Children().size(),
                          size_t(i == 0 ? alive[1] + alive[2] : (i == 1 ? int(alive[3]) : 0)));
                // Its own element stays; those of the dead are gone.
                EXPECT_EQ(minder.Environment().size(), size_t(std::count(alive.begin(), alive.end(), true)));
            }
        }
        EXPECT_TRUE(watch.expired());
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
}

TEST(MinderBase, AMinderIsNamedMinderAndFoundOnItsForm)
{
    TForm form;
    auto *minder = new TMinderBase;
    EXPECT_EQ(minder->Name(), "Minder");
    EXPECT_TRUE(minder->OwnsEnvironment());
    form.InsertComponent(minder);
    EXPECT_EQ(FindMinder(&form), minder);
    EXPECT_EQ(FindMinder(nullptr), nullptr);
    TForm other;
    EXPECT_EQ(FindMinder(&other), nullptr);
    // A child of an environment it did not make does not own it.
    TMinderBase child(minder, minder->SharedEnvironment());
    EXPECT_FALSE(child.OwnsEnvironment());
    EXPECT_TRUE(Lists(*minder, &child));
}

// The first element with the key's index and owner that matches a member
// the key sets; none when nothing is set or nothing matches.
TEST(MinderBase, FindEnvironmentElementMatchesOnAnySetMember)
{
    TMinderBase root;
    TMinderBase other(nullptr, root.SharedEnvironment());
    TdxMemData risks;
    risks.SetName("DynamicMD1002");
    root.AddToEnvironment({.TableID = 10, .Alias = "mdClients"});
    root.AddToEnvironment({.TableID = 40, .Key = 5, .Alias = "DynamicMD1002", .DataSet = &risks});
    other.AddToEnvironment({.TableID = 10, .Alias = "mdOther"});
    root.AddToEnvironment({.TableID = 10, .Index = 1, .Alias = "mdSecond"});

    struct TCase {
        const char *Name;
        TEnvironmentElement Key;
        const char *Alias; // of the element found; null: none
    };
    const auto key = [&](int index, const TMinderBase *owner, double table, double recordKey = 0,
                         const char *alias = "", TdxMemData *dataSet = nullptr) {
        TEnvironmentElement element;
        element.Index = index;
        element.Owner = owner;
        element.TableID = table;
        element.Key = recordKey;
        element.Alias = QString::fromUtf8(alias);
        element.DataSet = dataSet;
        return element;
    };
    const TCase cases[] = {
        {"by table", key(0, &root, 10), "mdClients"},
        {"by the other owner", key(0, &other, 10), "mdOther"},
        {"by index", key(1, &root, 10), "mdSecond"},
        {"by key", key(0, &root, 0, 5), "DynamicMD1002"},
        {"by alias", key(0, &root, 0, 0, "DynamicMD1002"), "DynamicMD1002"},
        {"by data set", key(0, &root, 0, 0, "", &risks), "DynamicMD1002"},
        {"nothing set", key(0, &root, 0), nullptr},
        {"no such table", key(0, &root, 99), nullptr},
        {"no owner", key(0, nullptr, 10), nullptr},
    };
    for (const TCase &c : cases) {
        const TEnvironmentElement *found = FindEnvironmentElement(&root.Environment(), c.Key);
        if (!c.Alias)
            EXPECT_EQ(found, nullptr) << c.Name;
        else
            EXPECT_EQ(found ? found->Alias.toStdString() : "null", c.Alias) << c.Name;
    }
    EXPECT_EQ(FindEnvironmentElement(nullptr, key(0, &root, 10)), nullptr);
}

// An element outlives its data set without pointing into freed memory.
TEST(MinderBase, AnElementReadsNullOnceItsDataSetIsGone)
{
    TMinderBase minder;
    auto risks = std::make_unique<TdxMemData>();
    minder.AddToEnvironment({.TableID = 40, .Alias = "DynamicMD1002", .DataSet = risks.get()});
    EXPECT_EQ(minder.Environment().front().DataSet, risks.get());
    risks.reset();
    EXPECT_EQ(minder.Environment().front().DataSet, nullptr);
}

// A new link takes the key and class; an existing one keeps its key for -1,
// its class for 0, and drops a per-record table with key 0.
TEST(MinderBase, LinkButtonEditCreatesOrUpdatesTheEditsLink)
{
    TMinderBase minder;
    TcxButtonEdit edit;
    TCreatedButtonEditLink *link = minder.LinkButtonEdit(&edit, 2, 125);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Key, 125);
    EXPECT_EQ(link->LinkClass, 2);
    EXPECT_EQ(link->Buttons, (TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel}));
    EXPECT_EQ(minder.LinkButtonEdit(&edit, 0, -1), link);
    EXPECT_EQ(link->Key, 125);
    EXPECT_EQ(link->LinkClass, 2);
    link->PerRecordTable = true;
    link->SecondID = 40;
    minder.LinkButtonEdit(&edit, 3, 0);
    EXPECT_EQ(link->Key, 0);
    EXPECT_EQ(link->SecondID, 0);
    EXPECT_EQ(link->LinkClass, 3);
    EXPECT_EQ(minder.ButtonEditLinks.size(), 1u);
    EXPECT_EQ(minder.FindButtonEditLink(&edit), link);
    TcxButtonEdit other;
    EXPECT_EQ(minder.FindButtonEditLink(&other), nullptr);
}

// A registered trigger keeps a copy of the description's record.
TEST(MinderBase, ATriggerForExecuteIsACopyOfItsTrigger)
{
    TMinderBase minder;
    {
        TSystemTrigger trigger;
        trigger.System_Trigger_ID = 9022;
        trigger.System_Trigger = "Пересчитать выплату";
        trigger.SYSTEM_TRIGGER_NAME = "recalc_claim";
        trigger.System_Picture_ID = 5;
        minder.AddTriggerForExecute(trigger);
    }
    ASSERT_EQ(minder.TriggersForExecute.size(), 1u);
    const TSystemTriggerForExecute &entry = minder.TriggersForExecute.front();
    EXPECT_EQ(entry.IDText, "9022");
    EXPECT_EQ(entry.PictureID, 5);
    EXPECT_EQ(entry.Text, "Пересчитать выплату");
    EXPECT_EQ(entry.Name, "recalc_claim");
    EXPECT_EQ(entry.Visible, 1);
    ASSERT_TRUE(entry.Trigger);
    EXPECT_EQ(entry.Trigger->SYSTEM_TRIGGER_NAME, "recalc_claim");
}

} // namespace
