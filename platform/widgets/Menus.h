// Popup menus and their items. Items are named components of a window (its
// owner frees them); an item sits in one parent item's list, where it shows
// as an action of the parent's sub-menu.
#pragma once

#include "Control.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace vorn {

class TMenuItem : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TMenuItem(TComponent *owner = nullptr);
    // Leaves its parent's list; its own items lose their parent.
    ~TMenuItem() override;

    QString Caption() const;
    // "-" makes the item a separator line.
    void SetCaption(const QString &caption);
    QString Hint() const;
    void SetHint(const QString &hint);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Checked() const;
    void SetChecked(bool checked);

    // The items of this item's sub-menu, in order.
    int Count() const { return int(FItems.size()); }
    TMenuItem *Items(int index) const { return FItems.at(size_t(index)); }
    void Add(TMenuItem *item);
    void Insert(int index, TMenuItem *item);
    void Remove(TMenuItem *item);
    int IndexOf(const TMenuItem *item) const;
    TMenuItem *Parent() const { return FParent; }

    TNotifyEvent OnClick;
    // Clicks the item as the person would.
    void Click();

    QAction *Action() const { return FAction; }
    // The sub-menu of the items; made on first use.
    QMenu *SubMenu();

private:
    QAction *FAction;
    std::unique_ptr<QMenu> FSubMenu;
    TMenuItem *FParent = nullptr;
    std::vector<TMenuItem *> FItems; // not owned
};

class TPopupMenu : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)
public:
    explicit TPopupMenu(TComponent *owner = nullptr);
    ~TPopupMenu() override;

    // The root item; its items are the menu's lines.
    TMenuItem &Items() { return *FItems; }
    QMenu *Menu() { return FItems->SubMenu(); }
    // Shows the menu's visible items at a point of the screen through the UI
    // port and clicks the one the person chooses; runs OnPopup first.
    void Popup(const QPoint &screenPos);
    TNotifyEvent OnPopup;

private:
    std::unique_ptr<TMenuItem> FItems;
};

} // namespace vorn
