/*
 * Builds menus from items and links: an item carries one QAction, a link shows it at one place of
 * a list, and the list rebuilds its widget's actions from its links. Link and item point at each
 * other, so both sides must change together. A chosen action runs the item's OnClick through
 * Click, inside RunBarrier. Teardown has a set order: links leave first, while the items, actions
 * and menus they refer to still exist.
 */
#include "BarManager.h"

#include "EventBarrier.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace vorn {

// ---- links ----

void TdxBarItemLink::SetItem(TdxBarItem *item)
{
    if (item == FItem)
        return;
    // DetachLinks walks the item's list when the item dies, so a link must leave the old list
    // before it points to another item.
    if (FItem)
        std::erase(FItem->FLinkList, this);
    FItem = item;
    if (FItem)
        FItem->FLinkList.push_back(this);
    FLinks->Update();
}

void TdxBarItemLink::SetBeginGroup(bool beginGroup)
{
    FBeginGroup = beginGroup;
    FLinks->Update();
}

void TdxBarItemLink::SetVisible(bool visible)
{
    FVisible = visible;
    FLinks->Update();
}

int TdxBarItemLink::Index() const
{
    return FLinks->IndexOf(this);
}

void TdxBarItemLink::SetIndex(int index)
{
    FLinks->Move(this, index);
}

TdxBarItemLinks::TdxBarItemLinks(QWidget *widget) : FWidget(widget) {}

TdxBarItemLinks::~TdxBarItemLinks()
{
    for (auto &link : FLinks)
        if (link->FItem)
            std::erase(link->FItem->FLinkList, link.get());
    FLinks.clear();
    qDeleteAll(FSeparators);
}

TdxBarItemLink *TdxBarItemLinks::Insert(int index)
{
    // Clamped, so -1 inserts in front and 99 at the end. No Update here: the link shows nothing
    // until SetItem, which updates.
    index = std::clamp(index, 0, Count());
    auto *link = new TdxBarItemLink(this);
    FLinks.insert(FLinks.begin() + index, std::unique_ptr<TdxBarItemLink>(link));
    return link;
}

void TdxBarItemLinks::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Keeps the link alive past the erase, since its item is still needed to unlink it.
    std::unique_ptr<TdxBarItemLink> link = std::move(FLinks[size_t(index)]);
    FLinks.erase(FLinks.begin() + index);
    if (link->FItem)
        std::erase(link->FItem->FLinkList, link.get());
    Update();
}

void TdxBarItemLinks::Remove(TdxBarItemLink *link)
{
    Delete(IndexOf(link));
}

void TdxBarItemLinks::Move(TdxBarItemLink *link, int index)
{
    const int from = IndexOf(link);
    if (from < 0)
        return;
    std::unique_ptr<TdxBarItemLink> moved = std::move(FLinks[size_t(from)]);
    FLinks.erase(FLinks.begin() + from);
    // The index counts after the link is taken out: with A, B, C, moving A to 2 gives B, C, A, and
    // to 1 gives B, A, C.
    index = std::clamp(index, 0, Count());
    FLinks.insert(FLinks.begin() + index, std::move(moved));
    Update();
}

void TdxBarItemLinks::Clear()
{
    while (Count() > 0)
        Delete(Count() - 1);
}

int TdxBarItemLinks::IndexOf(const TdxBarItemLink *link) const
{
    for (int i = 0; i < Count(); ++i)
        if (FLinks[size_t(i)].get() == link)
            return i;
    return -1;
}

void TdxBarItemLinks::Update()
{
    if (!FWidget)
        return;
    // actions() returns a list of its own, so removing inside the loop does not disturb it. The
    // items' actions are taken off the widget, not deleted.
    for (QAction *action : FWidget->actions())
        FWidget->removeAction(action);
    qDeleteAll(FSeparators);
    FSeparators.clear();
    bool first = true;
    for (const auto &link : FLinks) {
        // Skipped before the group check: a hidden link that begins a group takes its separator
        // with it, and first stays true until something shows, so no menu opens with a separator.
        if (!link->FItem || !link->FVisible || !link->FItem->Action())
            continue;
        if (link->FBeginGroup && !first) {
            // Not a child of the widget, which may go first.
            auto *separator = new QAction;
            separator->setSeparator(true);
            FWidget->addAction(separator);
            FSeparators.push_back(separator);
        }
        FWidget->addAction(link->FItem->Action());
        first = false;
    }
}

// ---- items ----

TdxBarItem::TdxBarItem(TComponent *owner) : TComponent(owner), FAction(new QAction(this))
{
    connect(FAction, &QAction::triggered, this, [this] { Click(); });
}

TdxBarItem::~TdxBarItem()
{
    // A link still pointing here would reach a dead item at its list's next Update.
    DetachLinks();
}

void TdxBarItem::DetachLinks()
{
    // Remove frees the link and shrinks FLinkList, which ends the loop; the pointer is dead after
    // it.
    while (!FLinkList.empty()) {
        TdxBarItemLink *link = FLinkList.back();
        link->Links().Remove(link); // also drops it from the list
    }
}

void TdxBarItem::SetCaption(const QString &caption)
{
    FCaption = caption;
    UpdateText();
}

void TdxBarItem::SetAccessPosition(int position)
{
    FAccessPosition = position;
    UpdateText();
}

void TdxBarItem::UpdateText()
{
    if (!FAction)
        return;
    // Position 2 in "Open" gives "Op&en", which makes the e the access key. A caption with its own
    // & is used as it is, and so is one whose position lies outside it.
    if (FAccessPosition < 0 || FAccessPosition >= FCaption.size() || FCaption.contains(u'&')) {
        FAction->setText(FCaption);
        return;
    }
    FAction->setText(FCaption.left(FAccessPosition) + u'&' + FCaption.mid(FAccessPosition));
}

QString TdxBarItem::Hint() const
{
    // With no hint set, Qt makes the tool tip from the action's text, so this returns the caption.
    return FAction ? FAction->toolTip() : QString();
}

void TdxBarItem::SetHint(const QString &hint)
{
    if (FAction)
        FAction->setToolTip(hint);
}

bool TdxBarItem::Enabled() const
{
    return FAction && FAction->isEnabled();
}

void TdxBarItem::SetEnabled(bool enabled)
{
    if (FAction)
        FAction->setEnabled(enabled);
}

void TdxBarItem::SetImageIndex(int index)
{
    FImageIndex = index;
    UpdateImage();
}

void TdxBarItem::UpdateImage()
{
    if (!FAction)
        return;
    // Pictures come from the owner when it is a bar manager. An index outside the list clears the
    // icon but is kept, so a later SetImages can bring it back.
    const TdxBarManager *manager = BarManager();
    const TImageList *images = manager ? manager->Images() : nullptr;
    if (images && FImageIndex >= 0 && FImageIndex < images->Count())
        FAction->setIcon(ScreenIcon(images->Image(FImageIndex)));
    else
        FAction->setIcon(QIcon());
}

TdxBarManager *TdxBarItem::BarManager() const
{
    return dynamic_cast<TdxBarManager *>(Owner());
}

void TdxBarItem::Click()
{
    if (!Enabled())
        return;
    // A copy: the handler may free this item (a menu rebuilt from its click),
    // so the dispatch point's name is made before the handler runs.
    if (TNotifyEvent handler = OnClick)
        RunBarrier(DispatchPoint(*this, "OnClick"), [&] { handler(this); });
}

TdxBarButton::TdxBarButton(TComponent *owner) : TdxBarItem(owner) {}

TdxBarSubItem::TdxBarSubItem(TComponent *owner) : TdxBarItem(owner), FMenu(new QMenu)
{
    // The base class made a plain action wired to Click. The menu's own action takes its place and
    // is not wired, so opening the submenu does not run OnClick.
    delete FAction;
    FAction = FMenu->menuAction();
    FItemLinks = std::make_unique<TdxBarItemLinks>(FMenu);
}

TdxBarSubItem::~TdxBarSubItem()
{
    // The menu's action is this item's face: the links go before it does.
    DetachLinks();
    FItemLinks.reset();
    // The action belongs to the menu and goes with it; null keeps the item's methods off it.
    FAction = nullptr;
    delete FMenu;
}

// ---- bars and the manager ----

TdxBar::TdxBar(TdxBarManager *, QWidget *parent)
    : FWidget(new QMenuBar(parent)), FItemLinks(std::make_unique<TdxBarItemLinks>(FWidget))
{
    // The menu stays in the window on every desktop.
    FWidget->setNativeMenuBar(false);
}

TdxBar::~TdxBar()
{
    FItemLinks.reset();
    // Null when the parent window has already deleted the bar; deleting null does nothing.
    delete FWidget.data();
}

bool TdxBar::Visible() const
{
    // isHidden and not isVisible: a bar in a window that is not shown yet counts as visible.
    return FWidget && !FWidget->isHidden();
}

void TdxBar::SetVisible(bool visible)
{
    if (FWidget)
        FWidget->setVisible(visible);
}

TdxBarManager::TdxBarManager(TComponent *owner) : TComponent(owner) {}

TdxBarManager::~TdxBarManager()
{
    // Items first, while the bars they are linked on still exist.
    while (ItemCount() > 0)
        delete Item(0);
    FBars.clear();
}

TdxBar *TdxBarManager::AddBar(const QString &caption)
{
    auto *control = dynamic_cast<TControl *>(Owner());
    FBars.push_back(std::make_unique<TdxBar>(this, control ? control->ClientWidget() : nullptr));
    FBars.back()->SetCaption(caption);
    return FBars.back().get();
}

int TdxBarManager::ItemCount() const
{
    return int(std::count_if(Components().begin(), Components().end(),
                             [](TComponent *c) { return dynamic_cast<TdxBarItem *>(c) != nullptr; }));
}

TdxBarItem *TdxBarManager::Item(int index) const
{
    // The index counts items only: with item, popup, item as components, Item(1) passes the first,
    // skips the popup and returns the second item.
    for (TComponent *component : Components())
        if (auto *item = dynamic_cast<TdxBarItem *>(component))
            if (index-- == 0)
                return item;
    return nullptr;
}

void TdxBarManager::SetImages(TImageList *images)
{
    FImages = images;
    for (int i = 0; i < ItemCount(); ++i)
        Item(i)->UpdateImage();
}

void TdxBarManager::CloseAllMenus()
{
    for (TComponent *component : Components())
        if (auto *sub = dynamic_cast<TdxBarSubItem *>(component))
            sub->Menu()->hide();
}

TdxBarPopupMenu::TdxBarPopupMenu(TComponent *owner) : TComponent(owner), FMenu(std::make_unique<QMenu>())
{
    FItemLinks = std::make_unique<TdxBarItemLinks>(FMenu.get());
}

TdxBarPopupMenu::~TdxBarPopupMenu()
{
    FItemLinks.reset();
}

void TdxBarPopupMenu::AttachTo(TControl *control)
{
    QWidget *widget = control ? control->Widget() : nullptr;
    if (!widget)
        return;
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QWidget> target = widget;
    // With this as the context, the connection ends when the popup menu is destroyed.
    connect(widget, &QWidget::customContextMenuRequested, this, [this, target](const QPoint &pos) {
        if (target)
            Popup(target->mapToGlobal(pos));
    });
}

void TdxBarPopupMenu::Popup(const QPoint &screenPos)
{
    // popup() returns at once; the choice arrives later through the item's Click.
    if (FItemLinks->Count() > 0)
        FMenu->popup(screenPos);
}

} // namespace vorn
