/*
 * Keeps a tree of menu items in step with Qt's menus. Each item stores its caption and state in
 * its own QAction, and Insert and Remove change both the item list and the sub-menu's actions. A
 * triggered action and a choice made in Popup both end in Click, which runs OnClick. Popup passes
 * the visible items to the UI port as plain entries and maps the returned index back to an item.
 */
#include "Menus.h"

#include "UiPort.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace vorn {

TMenuItem::TMenuItem(TComponent *owner) : TComponent(owner), FAction(new QAction(this))
{
    connect(FAction, &QAction::triggered, this, [this] { Click(); });
}

TMenuItem::~TMenuItem()
{
    if (FParent)
        FParent->Remove(this);
    // The items are not owned and may outlive this one; a stale parent pointer would have their
    // destructors call Remove on a freed object.
    for (TMenuItem *item : FItems)
        item->FParent = nullptr;
    // The sub-menu goes before the actions it shows.
    FSubMenu.reset();
}

QString TMenuItem::Caption() const
{
    return FAction->isSeparator() ? QStringLiteral("-") : FAction->text();
}

void TMenuItem::SetCaption(const QString &caption)
{
    FAction->setSeparator(caption == u"-");
    FAction->setText(caption == u"-" ? QString() : caption);
}

QString TMenuItem::Hint() const
{
    return FAction->toolTip();
}

void TMenuItem::SetHint(const QString &hint)
{
    FAction->setToolTip(hint);
}

bool TMenuItem::Visible() const
{
    return FAction->isVisible();
}

void TMenuItem::SetVisible(bool visible)
{
    FAction->setVisible(visible);
}

bool TMenuItem::Enabled() const
{
    return FAction->isEnabled();
}

void TMenuItem::SetEnabled(bool enabled)
{
    FAction->setEnabled(enabled);
}

bool TMenuItem::Checked() const
{
    return FAction->isChecked();
}

void TMenuItem::SetChecked(bool checked)
{
    // Qt ignores setChecked on an action that is not checkable. Once made checkable, the item
    // stays so when unchecked.
    FAction->setCheckable(checked || FAction->isCheckable());
    FAction->setChecked(checked);
}

void TMenuItem::Add(TMenuItem *item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem *item)
{
    if (!item || item == this)
        return;
    // Leaving the old list comes before the clamp, so within one parent the index counts without
    // the item: in A, B, C, Insert(3, A) clamps to 2 and gives B, C, A.
    if (item->FParent)
        item->FParent->Remove(item);
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    QMenu *menu = SubMenu();
    // The item now following is the anchor; for the last item it is null, and insertAction then
    // appends.
    QAction *before = index + 1 < Count() ? FItems[size_t(index) + 1]->FAction : nullptr;
    menu->insertAction(before, item->FAction);
}

void TMenuItem::Remove(TMenuItem *item)
{
    const auto found = std::find(FItems.begin(), FItems.end(), item);
    if (found == FItems.end())
        return;
    FItems.erase(found);
    item->FParent = nullptr;
    if (FSubMenu)
        FSubMenu->removeAction(item->FAction);
}

int TMenuItem::IndexOf(const TMenuItem *item) const
{
    const auto found = std::find(FItems.begin(), FItems.end(), item);
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

void TMenuItem::Click()
{
    // A copy: the handler may replace itself or free the menu.
    if (TNotifyEvent handler = OnClick)
        handler(this);
}

QMenu *TMenuItem::SubMenu()
{
    if (!FSubMenu) {
        FSubMenu = std::make_unique<QMenu>();
        // QAction does not take ownership of the menu, so FSubMenu keeps it alive.
        FAction->setMenu(FSubMenu.get());
    }
    return FSubMenu.get();
}

TPopupMenu::TPopupMenu(TComponent *owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>()) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(const QPoint &screenPos)
{
    // Runs before the entries are gathered, so the handler can still add, hide or disable items
    // for this showing.
    if (TNotifyEvent handler = OnPopup)
        handler(this);
    QList<TPopupEntry> entries;
    // Runs parallel to entries, because hidden items shift the numbering: with A hidden before B
    // and C, choice 1 is C. A QPointer turns null if its item is destroyed meanwhile.
    std::vector<QPointer<TMenuItem>> items;
    for (int i = 0; i < FItems->Count(); ++i) {
        TMenuItem *item = FItems->Items(i);
        if (!item->Visible())
            continue;
        entries.append({item->Name(), item->Caption(), item->Enabled()});
        items.emplace_back(item);
    }
    const int chosen = UiPort().PopupMenu(entries, screenPos);
    // The menu may have gone while it was up.
    if (chosen >= 0 && chosen < int(items.size()) && items[size_t(chosen)])
        items[size_t(chosen)]->Click();
}

} // namespace vorn
