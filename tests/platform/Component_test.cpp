#include "Component.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <vector>

using namespace vorn;

namespace {

// Records the order in which components are freed.
struct TProbe : TComponent {
    TProbe(TComponent *owner, QString name, std::vector<QString> &freed) : TComponent(owner), FFreed(freed)
    {
        SetName(name);
    }
    ~TProbe() override { FFreed.push_back(Name()); }
    std::vector<QString> &FFreed;
};

TEST(Component, OwnerKeepsCreationOrderAndFindsByNameIgnoringCase)
{
    std::vector<QString> freed;
    auto form = std::make_unique<TComponent>();
    auto *a = new TProbe(form.get(), "edtPOLICY_NO", freed);
    auto *b = new TProbe(form.get(), "grdPolicies", freed);
    auto *unnamed = new TProbe(form.get(), "", freed);
    auto *alsoUnnamed = new TProbe(form.get(), "", freed);

    EXPECT_EQ(form->Components(), (std::vector<TComponent *>{a, b, unnamed, alsoUnnamed}));
    EXPECT_EQ(form->FindComponent("EDTpolicy_no"), a);
    EXPECT_EQ(form->FindComponent<TProbe>("grdpolicies"), b);
    EXPECT_EQ(form->FindComponent(""), nullptr);
    EXPECT_EQ(form->FindComponent("missing"), nullptr);

    EXPECT_THROW(b->SetName("EDTPOLICY_NO"), EComponentError);
    EXPECT_EQ(b->Name(), "grdPolicies");
    b->SetName("grdPOLICIES"); // its own name in another case is no clash
    EXPECT_EQ(form->FindComponent("grdpolicies"), b);

    // A component freed on its own leaves the owner's list.
    delete unnamed;
    EXPECT_EQ(form->ComponentCount(), 3);

    // The owner frees the rest, the last made first.
    freed.clear();
    form.reset();
    EXPECT_EQ(freed, (std::vector<QString>{"", "grdPOLICIES", "edtPOLICY_NO"}));
}

// Names out of ASCII are matched as folded, like the ASCII ones: a name in
// another alphabet, and one whose folded form is plain ASCII (the Kelvin
// sign folds to "k", the long s to "s").
TEST(Component, NamesOutOfAsciiAreFoundIgnoringCase)
{
    std::vector<QString> freed;
    TComponent form;
    struct TCase {
        QString Given;
        QString Sought;
    };
    const TCase cases[] = {
        {QStringLiteral("edtПолис"), QStringLiteral("EDTПОЛИС")},
        {QStringLiteral("chk\u212Aind"), QStringLiteral("CHKKIND")},
        {QStringLiteral("lblShort"), QStringLiteral("lbl\u017Fhort")},
        {QStringLiteral("pnlΣίγμα"), QStringLiteral("PNLΣΊΓΜΑ")},
    };
    for (const TCase &each : cases) {
        SCOPED_TRACE(each.Given.toStdString());
        auto *component = new TProbe(&form, each.Given, freed);
        EXPECT_EQ(form.FindComponent(each.Sought), component);
        EXPECT_THROW(TProbe(&form, each.Sought, freed), EComponentError);
        component->SetName(QString());
        EXPECT_EQ(form.FindComponent(each.Sought), nullptr);
    }
    EXPECT_EQ(form.FindComponent(QStringLiteral("edtПолисы")), nullptr);
}

TEST(Component, RenamingAndMovingBetweenOwnersKeepTheIndex)
{
    std::vector<QString> freed;
    TComponent first;
    TComponent second;
    auto *a = new TProbe(&first, "lblCaption", freed);
    a->SetName("lblTitle");
    EXPECT_EQ(first.FindComponent("lblCaption"), nullptr);
    EXPECT_EQ(first.FindComponent("lbltitle"), a);

    new TProbe(&second, "LBLTITLE", freed);
    EXPECT_THROW(second.InsertComponent(a), EComponentError);
    EXPECT_EQ(a->Owner(), &first); // a refused move leaves it where it was

    TComponent third;
    third.InsertComponent(a);
    EXPECT_EQ(a->Owner(), &third);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(third.FindComponent("lblTitle"), a);
}

TEST(Component, ClassNameOfAQtComponentDropsTheNamespace)
{
    struct TPlain : TComponent {};
    TPlain plain;
    EXPECT_EQ(plain.ClassName(), "TComponent");
    EXPECT_EQ(plain.Object(), nullptr);
}

} // namespace
