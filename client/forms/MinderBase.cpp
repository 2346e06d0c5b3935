/*
 * Keeps the links between a family of minders and the data sets, link edits and triggers they
 * register. A minder enters its parent's child list when constructed and adds elements to the
 * shared environment under its own address. Lookups scan in registration order, so the earliest
 * match wins. Destruction undoes both registrations, since the parent and the environment may live
 * on.
 */
#include "MinderBase.h"

#include "StringUtils.h"

#include <algorithm>

namespace vorn {

// The result points into the deque: appending leaves it valid, but a minder's destruction erases
// elements and may invalidate it.
const TEnvironmentElement *FindEnvironmentElement(const TEnvironment *environment,
                                                  const TEnvironmentElement &key)
{
    if (!environment)
        return nullptr;
    for (const TEnvironmentElement &element : *environment) {
        if (element.Index != key.Index || element.Owner != key.Owner)
            continue;
        // One matching member is enough: a key with TableID 5 and Alias "A" accepts an element
        // with TableID 7 and Alias "A". The guards keep unset members from matching each other's
        // defaults.
        if ((key.TableID > 0 && element.TableID == key.TableID) || (key.Key > 0 && element.Key == key.Key)
            || (!key.Alias.isEmpty() && element.Alias == key.Alias)
            || (key.DataSet && element.DataSet == key.DataSet)
            || (key.Flags != 0 && element.Flags == key.Flags)
            || (key.Integer1 != 0 && element.Integer1 == key.Integer1)
            || (key.Integer2 != 0 && element.Integer2 == key.Integer2)
            || (key.Integer3 != 0 && element.Integer3 == key.Integer3)
            || (key.Integer4 != 0 && element.Integer4 == key.Integer4))
            return &element;
    }
    return nullptr;
}

TMinderBase::TMinderBase(TMinderBase *parentMinder, std::shared_ptr<TEnvironment> environment)
    : FParentMinder(parentMinder), FEnvironment(std::move(environment)), FOwnsEnvironment(!FEnvironment)
{
    // FOwnsEnvironment was initialized from the still empty member, which is declared before it;
    // filling the pointer earlier would make it false.
    if (!FEnvironment)
        FEnvironment = std::make_shared<TEnvironment>();
    if (FParentMinder)
        FParentMinder->FChildren.push_back(this);
    SetName(MinderName);
}

TMinderBase::~TMinderBase()
{
    if (FParentMinder)
        std::erase(FParentMinder->FChildren, this);
    // A child may well outlive its parent (a panel's minder whose form
    // closes later): it must not reach back into a parent that is gone.
    for (TMinderBase *child : FChildren)
        child->FParentMinder = nullptr;
    // Other minders may keep the deque alive, and elements left there would hold a dangling Owner.
    std::erase_if(*FEnvironment,
                  [this](const TEnvironmentElement &element) { return element.Owner == this; });
}

void TMinderBase::AddToEnvironment(TEnvironmentElement element)
{
    element.KeyValue.clear();
    element.Owner = this;
    FEnvironment->push_back(std::move(element));
}

TCreatedButtonEditLink *TMinderBase::FindButtonEditLink(const TcxButtonEdit *edit) const
{
    for (const auto &link : ButtonEditLinks)
        if (link->Edit == edit)
            return link.get();
    return nullptr;
}

TCreatedButtonEditLink *TMinderBase::LinkButtonEdit(TcxButtonEdit *edit, double linkClass, double key)
{
    if (TCreatedButtonEditLink *link = FindButtonEditLink(edit)) {
        if (key == 0 && link->PerRecordTable)
            link->SecondID = 0;
        // With key -1 and class 3, a link of key 12 and class 1 keeps 12 and becomes class 3.
        if (key > -1)
            link->Key = key;
        if (linkClass > 0)
            link->LinkClass = linkClass;
        return link;
    }
    auto link = std::make_unique<TCreatedButtonEditLink>();
    link->Edit = edit;
    // A new link takes the key unfiltered, so -1 is stored here.
    link->Key = key;
    link->LinkClass = linkClass;
    ButtonEditLinks.push_back(std::move(link));
    return ButtonEditLinks.back().get();
}

void TMinderBase::AddTriggerForExecute(const TSystemTrigger &trigger)
{
    TSystemTriggerForExecute entry;
    entry.IDText = FormatFloatGeneral(trigger.System_Trigger_ID);
    entry.PictureID = trigger.System_Picture_ID;
    entry.Text = trigger.System_Trigger;
    entry.Name = trigger.SYSTEM_TRIGGER_NAME;
    entry.Trigger = trigger;
    entry.Visible = 1;
    TriggersForExecute.push_back(std::move(entry));
}

TMinderBase *FindMinder(const TComponent *form)
{
    return form ? form->FindComponent<TMinderBase>(MinderName) : nullptr;
}

} // namespace vorn
