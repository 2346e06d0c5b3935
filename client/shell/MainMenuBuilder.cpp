/*
 * Builds the main menu's bar from a table of menu rows and a table of granted items. A build
 * clears the manager, reads the tree and the grants once, sorts the rows by level and order,
 * creates an item for each permitted row and finally gives out access letters. Items are found
 * again by a name made from their row id, which is how a row finds its parent and a repeated id is
 * recognised. Parents must be created before their children, so the sorting is part of the logic
 * and not just of the look. A separate handler slot lets other code announce that the menu has
 * changed.
 */
#include "MainMenuBuilder.h"

#include "BarManager.h"
#include "ControlClasses.h"
#include "DBDescription.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "TableInfo.h"
#include "UiPort.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace vorn {
namespace {

const QString ItemIdField = QStringLiteral("Main_Menu_Item_ID");
const QString ParentIdField = QStringLiteral("Parent_Main_Menu_Item_ID");

double NumberIn(const TdxMemData &table, int row, const TField *field)
{
    // A column the table lacks and an empty value both read as 0, which the tree takes as "no
    // parent".
    if (!field)
        return 0;
    const QVariant value = table.RowValue(row, *field);
    return value.isNull() ? 0 : value.toDouble();
}

// The menu's tree and the granted items, read once for a whole build.
class TMenuAccess {
public:
    TMenuAccess(const TdxMemData &menu, const TdxMemData &menuAccess)
    {
        const TField *id = &menu.FieldByName(ItemIdField);
        const TField *parent = menu.FindField(ParentIdField);
        const TField *roleCount = menu.FindField(u"ROLE_COUNT");
        // Rows are read by number, so the current record does not move.
        for (int row = 0; row < menu.RecordCount(); ++row) {
            const double itemId = NumberIn(menu, row, id);
            if (FRows.count(itemId))
                continue; // the first row of an id is the one a locate finds
            TRow r;
            r.Parent = NumberIn(menu, row, parent);
            // An empty count reads as 0, as the server's rows mean it.
            r.OwnAccessOnly = roleCount && NumberIn(menu, row, roleCount) >= 0;
            FRows.emplace(itemId, r);
            // Indexed by parent, so the way down to the children needs no further pass over the
            // table.
            FChildren.emplace(r.Parent, itemId);
        }
        const TField *granted = &menuAccess.FieldByName(ItemIdField);
        for (int row = 0; row < menuAccess.RecordCount(); ++row) {
            // One access row without an item id grants the whole menu.
            const QVariant value = menuAccess.RowValue(row, *granted);
            if (value.isNull() || value.toString().trimmed().isEmpty())
                FAll = true;
            else
                FGranted.insert(value.toDouble());
        }
    }

    bool All() const { return FAll; }

    bool Allowed(double itemId) const
    {
        // The blanket grant is not looked at here; BuildMainMenu asks All() first.
        std::set<double> descending;
        return Allowed(itemId, descending);
    }

private:
    struct TRow {
        double Parent = 0;
        bool OwnAccessOnly = false;
    };

    bool Allowed(double itemId, std::set<double> &descending) const
    {
        // With 2 under 1, and 3 and 4 under 2, a grant for 3 permits 3 itself, then 2 and 1
        // because they lead to it, but not 4. A grant for 1 permits all four from above. This
        // assumes rows that may inherit.
        if (FGranted.count(itemId))
            return true;
        const auto row = FRows.find(itemId);
        // A row with a role count of zero or more needs a grant of its own: neither a granted
        // parent nor a granted child helps it. Only a negative count, or a table without that
        // column, lets access be inherited.
        if (row == FRows.end() || row->second.OwnAccessOnly)
            return false;
        // Remembers the ids on the way up, so rows that name each other as parents end the loop.
        std::set<double> ascended{itemId};
        for (double parent = row->second.Parent; parent > 0 && ascended.insert(parent).second;) {
            if (FGranted.count(parent))
                return true;
            const auto parentRow = FRows.find(parent);
            if (parentRow == FRows.end())
                break;
            parent = parentRow->second.Parent;
        }
        // Shared by the whole descent, so each row is entered at most once and a ring of parents
        // cannot recurse without end.
        descending.insert(itemId);
        const auto [first, last] = FChildren.equal_range(itemId);
        for (auto child = first; child != last; ++child)
            if (!descending.count(child->second) && Allowed(child->second, descending))
                return true;
        return false;
    }

    std::map<double, TRow> FRows;
    std::multimap<double, double> FChildren;
    std::set<double> FGranted;
    bool FAll = false;
};

// FormatFloat("00000000000", value): at least 11 digits, leading zeros.
QString SortPart(double value)
{
    // 2 becomes "00000000002" and 10 becomes "00000000010", which sort correctly as text, where
    // "10" would come before "2". The minus sign sorts before the digits, so negative numbers come
    // first.
    const long long rounded = std::llround(value);
    QString digits = QString::number(rounded < 0 ? -rounded : rounded).rightJustified(11, QLatin1Char('0'));
    return rounded < 0 ? QLatin1Char('-') + digits : digits;
}

QString FieldText(const TdxMemData &table, const QString &name)
{
    const TField *field = table.FindField(name);
    return field ? field->AsString() : QString();
}

void ClearBarManager(TdxBarManager &barManager)
{
    try {
        barManager.CloseAllMenus();
        if (barManager.BarCount() > 0) {
            // Hidden while it is rebuilt; BuildMainMenu shows it again at the end.
            barManager.Bar(0)->SetVisible(false);
            barManager.Bar(0)->ItemLinks().Clear();
        }
        // The menu may be rebuilt from the click of one of its items (the
        // reset of the cache chosen with the mouse), and Qt's menu goes on
        // with that click after the item's handler returns: the items leave
        // the manager at once, but they, their actions and their menus are
        // freed only once the click is over.
        while (TdxBarItem *item = barManager.Item(0)) {
            // Taking the item out first is what ends this loop, as Item(0) then gives the next
            // one. It also frees the name at once, so the new build does not find the old item.
            barManager.RemoveComponent(item);
            item->deleteLater();
        }
        barManager.Categories().clear();
    } catch (...) {
        // A failure is logged and not passed on, so the build goes on with whatever was cleared.
        LogCaughtFailure(QStringLiteral("ClearBarManager"));
        barManager.Categories().clear();
    }
}

// Gives the items of a menu level and of every sub-menu under it their
// access letters. The letters are the program's own: the captions, which
// the menu designer reads from the menu table, stay as the server sent them.
void AssignAccessLetters(TdxBarItemLinks &links)
{
    QList<TdxBarItem *> items;
    QStringList captions;
    // Hidden links and links without an item are left out, so they use up no letter. Items and
    // captions stay in step, and the positions come back in the same order.
    for (int i = 0; i < links.Count(); ++i)
        if (TdxBarItem *item = links[i]->Item(); item && links[i]->Visible()) {
            items << item;
            captions << item->Caption();
        }
    const std::vector<int> positions = AccessLetterPositions(captions);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->SetAccessPosition(positions[size_t(i)]);
        // Each sub-menu starts afresh: letters have to differ within one level only.
        if (auto *sub = dynamic_cast<TdxBarSubItem *>(items[i]))
            AssignAccessLetters(sub->ItemLinks());
    }
}

} // namespace

std::vector<int> AccessLetterPositions(const QStringList &captions)
{
    // -1 stands for no letter.
    std::vector<int> positions(size_t(captions.size()), -1);
    std::set<QChar> taken;
    // A letter the caption marks itself, after an "&" that is not doubled.
    const auto ownLetter = [](const QString &caption) -> std::optional<QChar> {
        // In "A&&B&C" the doubled "&&" is a literal character and is skipped as a pair, so the
        // letter found is "c".
        for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != u'&')
                continue;
            if (caption[i + 1] != u'&')
                return caption[i + 1].toLower();
            ++i;
        }
        return std::nullopt;
    };
    // All marked letters are reserved before any is given out, so a marked caption further down
    // still keeps its own.
    for (const QString &caption : captions)
        if (const std::optional<QChar> letter = ownLetter(caption))
            taken.insert(*letter);
    for (qsizetype n = 0; n < captions.size(); ++n) {
        const QString &caption = captions[n];
        // A caption with any "&", even a doubled one, gets no position and stays as it is.
        if (caption.contains(u'&'))
            continue;
        const auto free = [&](qsizetype i) {
            return caption[i].isLetterOrNumber() && !taken.count(caption[i].toLower());
        };
        qsizetype chosen = -1;
        // Starts of words come first, then any letter or digit. "Save", "Save As" and "Search" get
        // positions 0, 5 and 1: S, then A because S is taken, then e.
        for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
            if ((i == 0 || !caption[i - 1].isLetterOrNumber()) && free(i))
                chosen = i;
        for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
            if (free(i))
                chosen = i;
        if (chosen >= 0) {
            taken.insert(caption[chosen].toLower());
            positions[size_t(n)] = int(chosen);
        }
    }
    return positions;
}

QString MenuItemName(double itemId)
{
    // Id 12 gives "mimc12". Fifteen digits keep large whole ids from being written with an
    // exponent, so different ids below that size do not share a name.
    return QStringLiteral("mimc") + QString::number(itemId, 'g', 15);
}

std::optional<QString> FormClassCaption(const QString &className)
{
    const TComponentClass *formClass = GetControlClassByName(className);
    if (!formClass)
        return std::nullopt;
    // The form is really constructed, without an owner, just to read its caption, and is destroyed
    // on return; its constructor therefore runs during a menu build.
    std::unique_ptr<TComponent> form(CreateControlByClass(formClass, nullptr));
    if (auto *control = dynamic_cast<TControl *>(form.get()))
        return control->Caption();
    return std::nullopt;
}

bool CountMenuAccess(TdxMemData &menu, TdxMemData &menuAccess, double itemId)
{
    // Reads both tables anew on every call; for many items, one TMenuAccess is far cheaper.
    return TMenuAccess(menu, menuAccess).Allowed(itemId);
}

TdxBarItem *CreateMenuItems(TdxMemData &workTable, TdxBarManager &barManager, const TNotifyEvent &onClick)
{
    const QString name = MenuItemName(workTable.FieldByName(ItemIdField).AsFloat());
    // A second row with the same id gets the first one's item and adds no further link.
    if (TdxBarItem *existing = barManager.ItemByName(name))
        return existing;
    if (barManager.BarCount() == 0)
        return nullptr;

    const int type = workTable.FieldByName(u"Menu_Item_Type_ID").AsInteger();
    if (type < 1 || type > 7)
        return nullptr;

    TdxBarItemLinks *links = nullptr;
    const TField &parentField = workTable.FieldByName(ParentIdField);
    if (parentField.IsNull() || parentField.AsString().trimmed().isEmpty()) {
        links = &barManager.Bar(0)->ItemLinks();
    } else {
        // Only sub-menus hold items: a row under a button gets none.
        auto *parent =
            dynamic_cast<TdxBarSubItem *>(barManager.ItemByName(MenuItemName(parentField.AsFloat())));
        // Also the case when the parent row was refused or has not been built yet; the row is then
        // left out of the menu.
        if (!parent)
            return nullptr;
        links = &parent->ItemLinks();
    }

    const QString value = workTable.FieldByName(u"Main_Menu_Item_Value").AsString();
    QString caption;
    if (workTable.FindField(u"MAIN_MENU_ITEM_CAPTION"))
        caption = GetLangText(FieldText(workTable, QStringLiteral("MAIN_MENU_ITEM_CAPTION")), 0);

    std::unique_ptr<TdxBarItem> item;
    // Type 2 is the sub-menu, and it gets no click handler; the other types become buttons. The
    // table's own caption wins, and the item's value is the fallback.
    if (type == 2) {
        item = std::make_unique<TdxBarSubItem>(&barManager);
        if (caption.isEmpty())
            caption = value;
    } else {
        item = std::make_unique<TdxBarButton>(&barManager);
        // The value is a form class name here, and the form's own caption is shown; an unknown
        // class shows the name itself.
        if (caption.isEmpty() && type == 3) {
            caption = FormClassCaption(value).value_or(value);
        } else if (caption.isEmpty() && (type == 4 || type == 5)) {
            bool ok = false;
            const double tableId = value.trimmed().toDouble(&ok);
            // The value is a table id for types 4 and 5. A text that is no number is not looked up
            // and ends like an unknown table: the button is still made, captioned with the raw
            // value.
            if (const TTableInfo *table = ok ? GetTableInfo(tableId) : nullptr) {
                caption = table->Table_Caption;
            } else {
                caption = value;
                if (HasUiPort())
                    UiPort().ShowMessage(
                        QStringLiteral("Не обнаружена информация о таблице с идентификатором \"") + value
                        + QStringLiteral("\".\nВызов формы будет невозможен."));
            }
        } else if (caption.isEmpty()) {
            caption = value;
        }
        item->OnClick = onClick;
    }
    item->SetCaption(caption);
    item->SetName(name);
    item->SetCategory(0);

    TdxBarItemLink *link = links->Add();
    link->SetItem(item.get());
    const TField *space = workTable.FindField(u"Need_Space_Bool");
    link->SetBeginGroup(space && space->AsBoolean());
    link->SetVisible(true);
    // Until here the pointer owns the item, so an exception on the way frees it; from now on the
    // manager has it.
    return item.release();
}

void BuildMainMenu(TdxMemData &menu, TdxMemData &menuAccess, TdxBarManager &barManager, TNotifyEvent onClick)
{
    ClearBarManager(barManager);
    barManager.Categories() = QStringList{QStringLiteral("Созданы системой")};

    const TKeptPlace kept(menu);
    // A destructor does this so that the bar is shown again even when the build ends with an
    // exception.
    struct TShowFirstBar {
        TdxBarManager &BarManager;
        ~TShowFirstBar()
        {
            if (BarManager.BarCount() > 0)
                BarManager.Bar(0)->SetVisible(true);
        }
    } showFirstBar{barManager};

    const TMenuAccess access(menu, menuAccess);

    // The work table: the menu's rows with "ForSrt" = level and order number
    // as 11-digit texts, so that every parent comes before its children and
    // order 2 before order 10.
    TdxMemData work;
    work.CreateFieldsFromDataSet(menu);
    work.CreateField(QStringLiteral("ForSrt"), ftString, 255);
    work.Open();
    const TField &level = menu.FieldByName(u"lvl");
    const TField &order = menu.FieldByName(u"Item_Order_Number");
    std::vector<std::pair<QString, int>> keys;
    for (int row = 0; row < menu.RecordCount(); ++row)
        keys.emplace_back(SortPart(NumberIn(menu, row, &level)) + SortPart(NumberIn(menu, row, &order)), row);
    // Stable, so rows with equal level and order keep the order of the menu table. Level 1, order
    // 10 still comes before level 2, order 2, because the level fills the first 11 digits.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[key, row] : keys) {
        work.Append();
        for (int i = 0; i < work.FieldCount(); ++i) {
            TField &target = work.Fields(i);
            // The work table numbers its own records, so that field is not copied, nor are fields
            // that hold no stored data.
            if (&target == work.RecIdField() || target.FieldKind() != fkData)
                continue;
            if (const TField *source = menu.FindField(target.FieldName()))
                target.SetValue(menu.RowValue(row, *source));
        }
        work.FieldByName(u"ForSrt").SetAsString(key);
        work.Post();
    }

    for (work.First(); !work.Eof(); work.Next()) {
        // A permitted row under a refused sub-menu still gets no item, because CreateMenuItems
        // finds no parent for it.
        if (access.All() || access.Allowed(work.FieldByName(ItemIdField).AsFloat()))
            CreateMenuItems(work, barManager, onClick);
    }
    // Only now are all captions of each level known, and letters are shared out among the whole
    // level.
    if (barManager.BarCount() > 0)
        AssignAccessLetters(barManager.Bar(0)->ItemLinks());
}

namespace {

std::function<void()> &MenuChangedHandler()
{
    // Created at first use, so it can be set from any start-up code regardless of the order of
    // initialisation.
    static std::function<void()> handler;
    return handler;
}

} // namespace

void SetMainMenuChangedHandler(std::function<void()> handler)
{
    // There is one slot: a new handler replaces the former one, and an empty function switches the
    // notice off.
    MenuChangedHandler() = std::move(handler);
}

void MainMenuChanged()
{
    // A copy: the handler may replace itself.
    if (const std::function<void()> handler = MenuChangedHandler())
        handler();
}

} // namespace vorn
