// The bar manager of a window: bars (the first one is the main menu), items
// (buttons and sub-menus) owned by the manager under their names, and item
// links that place an item on a bar or in a sub-menu. Freeing an item takes
// its links away; an item may be linked in several places.
#pragma once

#include "Control.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace vorn {

class TdxBarItem;
class TdxBarItemLinks;
class TdxBarManager;
class TImageList;

// One place of an item: on a bar or in a sub-menu.
class TdxBarItemLink {
public:
    TdxBarItem *Item() const { return FItem; }
    void SetItem(TdxBarItem *item);
    // A group separator is drawn before the item.
    bool BeginGroup() const { return FBeginGroup; }
    void SetBeginGroup(bool beginGroup);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    int Index() const;
    void SetIndex(int index);
    TdxBarItemLinks &Links() const { return *FLinks; }

private:
    friend class TdxBarItemLinks;
    friend class TdxBarItem;
    explicit TdxBarItemLink(TdxBarItemLinks *links) : FLinks(links) {}

    TdxBarItemLinks *FLinks;
    TdxBarItem *FItem = nullptr;
    bool FBeginGroup = false;
    bool FVisible = true;
};

// The ordered links of a bar or a sub-menu; shows them in its widget.
class TdxBarItemLinks {
public:
    explicit TdxBarItemLinks(QWidget *widget);
    ~TdxBarItemLinks();
    TdxBarItemLinks(const TdxBarItemLinks &) = delete;
    TdxBarItemLinks &operator=(const TdxBarItemLinks &) = delete;

    int Count() const { return int(FLinks.size()); }
    TdxBarItemLink *operator[](int index) const { return FLinks.at(size_t(index)).get(); }
    TdxBarItemLink *Add() { return Insert(Count()); }
    // A new, empty link at that position (clamped to the ends).
    TdxBarItemLink *Insert(int index);
    void Delete(int index);
    void Remove(TdxBarItemLink *link);
    void Move(TdxBarItemLink *link, int index);
    void Clear();
    int IndexOf(const TdxBarItemLink *link) const;
    QWidget *Widget() const { return FWidget; }

private:
    friend class TdxBarItemLink;
    friend class TdxBarItem;
    // Puts the widget's actions in the links' order.
    void Update();

    QPointer<QWidget> FWidget;
    std::vector<std::unique_ptr<TdxBarItemLink>> FLinks;
    std::vector<QAction *> FSeparators;
};

// An item of the bar manager; its Qt face is an action.
class TdxBarItem : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    // The owner is normally the bar manager, which then lists the item.
    explicit TdxBarItem(TComponent *owner);
    ~TdxBarItem() override;

    // The caption as set; the menu shows it with its access letter.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    // The letter of the caption at that position is underlined and chooses
    // the item from the keyboard; -1 for none. A caption that marks its own
    // letter with "&" keeps it.
    int AccessPosition() const { return FAccessPosition; }
    void SetAccessPosition(int position);
    QString Hint() const;
    void SetHint(const QString &hint);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // The manager's image of that index; -1 for none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    int Category() const { return FCategory; }
    void SetCategory(int category) { FCategory = category; }
    TdxBarManager *BarManager() const;

    // The links that place this item.
    int LinkCount() const { return int(FLinkList.size()); }
    TdxBarItemLink *Link(int index) const { return FLinkList.at(size_t(index)); }

    TNotifyEvent OnClick;
    // Clicks the item as the person would.
    virtual void Click();
    QAction *Action() const { return FAction; }

protected:
    // Takes the item out of every place it is linked.
    void DetachLinks();
    QAction *FAction;

private:
    friend class TdxBarItemLink;
    friend class TdxBarItemLinks;
    friend class TdxBarManager;
    void UpdateImage();
    void UpdateText();

    QString FCaption;
    int FAccessPosition = -1;
    int FImageIndex = -1;
    int FCategory = 0;
    std::vector<TdxBarItemLink *> FLinkList;
};

class TdxBarButton : public TdxBarItem {
    Q_OBJECT
public:
    explicit TdxBarButton(TComponent *owner);
};

// A sub-menu: its links open when it is clicked.
class TdxBarSubItem : public TdxBarItem {
    Q_OBJECT
public:
    explicit TdxBarSubItem(TComponent *owner);
    ~TdxBarSubItem() override;
    TdxBarItemLinks &ItemLinks() { return *FItemLinks; }
    QMenu *Menu() const { return FMenu; }

private:
    QMenu *FMenu;
    std::unique_ptr<TdxBarItemLinks> FItemLinks;
};

// A bar: the main menu bar of the window.
class TdxBar {
public:
    TdxBar(TdxBarManager *manager, QWidget *parent);
    ~TdxBar();
    TdxBarItemLinks &ItemLinks() { return *FItemLinks; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption) { FCaption = caption; }
    bool Visible() const;
    void SetVisible(bool visible);
    QMenuBar *Widget() const { return FWidget; }

private:
    QPointer<QMenuBar> FWidget;
    QString FCaption;
    std::unique_ptr<TdxBarItemLinks> FItemLinks;
};

// A popup menu of bar items, the right-click menu of a control: its links
// show the items, which its window owns.
class TdxBarPopupMenu : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TdxBarPopupMenu(TComponent *owner = nullptr);
    ~TdxBarPopupMenu() override;

    TdxBarManager *BarManager() const { return FBarManager; }
    void SetBarManager(TdxBarManager *manager) { FBarManager = manager; }
    TdxBarItemLinks &ItemLinks() { return *FItemLinks; }
    QMenu *Menu() const { return FMenu.get(); }
    // The menu opens where the person right-clicks the control.
    void AttachTo(TControl *control);
    // Opens the menu at a point of the screen without waiting for it.
    void Popup(const QPoint &screenPos);

private:
    std::unique_ptr<QMenu> FMenu;
    QPointer<TdxBarManager> FBarManager;
    // Goes before the menu whose actions it placed.
    std::unique_ptr<TdxBarItemLinks> FItemLinks;
};

class TdxBarManager : public QObject, public TComponent {
    Q_OBJECT
public:
    // The bars' widgets are made children of the owner when it is a control.
    explicit TdxBarManager(TComponent *owner);
    ~TdxBarManager() override;

    int BarCount() const { return int(FBars.size()); }
    TdxBar *Bar(int index) const { return FBars.at(size_t(index)).get(); }
    TdxBar *AddBar(const QString &caption);

    // The items the manager owns, in creation order.
    int ItemCount() const;
    TdxBarItem *Item(int index) const;
    TdxBarItem *ItemByName(const QString &name) const { return FindComponent<TdxBarItem>(name); }

    QStringList &Categories() { return FCategories; }
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *images);
    // Closes every open menu of the manager.
    void CloseAllMenus();

private:
    friend class TdxBarItem;
    std::vector<std::unique_ptr<TdxBar>> FBars;
    QStringList FCategories;
    TImageList *FImages = nullptr;
};

} // namespace vorn
