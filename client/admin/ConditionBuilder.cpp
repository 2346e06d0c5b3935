/*
 * Lets a person build a filter from conditions and nested AND/OR groups, and turns that tree into
 * filter text, SQL and a saved state. FRoot holds the filter; the tree widget is a picture of it,
 * each line keeping the path of its node. An edit finds its node by that path, changes it, calls
 * Changed and then redraws the line or the whole tree. FShowing is raised while code fills the
 * widgets, so that their signals are not taken for edits. A state that cannot be read is kept in
 * FForeignState and given back by SaveState until an edit or a new root replaces it.
 */
#include "ConditionBuilder.h"

#include "CodePage.h"
#include "MemData.h"
#include "WallClock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

namespace vorn {

namespace {

// The first line of our saved state; the Windows control's state starts
// otherwise, so it is never taken for ours.
const QByteArray StateHeader = QByteArrayLiteral("VORN-FILTER 1\n");
// The form in which a condition keeps its date, whatever format the date editor displays.
// ShowCurrent, EditedCondition and ValueText all rely on it, and so do saved states.
constexpr const char *ValueDateFormat = "dd.MM.yyyy";

// The kind of a field settles which operators it offers, which editor its value gets and how the
// value is written. None means that the field cannot be filtered: it is missing from the field
// list and its conditions give no text.
enum class TFilterValueKind { Text, Whole, Number, Date, Boolean, None };

TFilterValueKind KindOf(const TField &field)
{
    switch (field.DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftMemo:
    case ftFmtMemo:
        return TFilterValueKind::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
        return TFilterValueKind::Whole;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return TFilterValueKind::Number;
    case ftDate:
    case ftDateTime:
        return TFilterValueKind::Date;
    case ftBoolean:
        return TFilterValueKind::Boolean;
    default:
        return TFilterValueKind::None;
    }
}

// Text goes into the filter, Caption is shown to the person, and Name is written to saved states.
// A changed Name would make GroupFromJson refuse the states saved with the old one.
struct TOperatorInfo {
    TFilterOperator Operator;
    const char *Text;
    const char16_t *Caption;
    const char *Name; // in the saved state
};

// The order is the one in which OperatorsFor offers them, and the first entry is what Info falls
// back to. The two NULL texts have to match the patterns in FilterTextToSql.
constexpr std::array<TOperatorInfo, 10> Operators{{
    {TFilterOperator::Equal, "=", u"равно", "eq"},
    {TFilterOperator::NotEqual, "<>", u"не равно", "ne"},
    {TFilterOperator::Less, "<", u"меньше", "lt"},
    {TFilterOperator::LessOrEqual, "<=", u"меньше или равно", "le"},
    {TFilterOperator::Greater, ">", u"больше", "gt"},
    {TFilterOperator::GreaterOrEqual, ">=", u"больше или равно", "ge"},
    {TFilterOperator::Like, "LIKE", u"похоже на", "like"},
    {TFilterOperator::NotLike, "NOT LIKE", u"не похоже на", "notlike"},
    {TFilterOperator::IsNull, "= NULL", u"пусто", "null"},
    {TFilterOperator::IsNotNull, "<> NULL", u"не пусто", "notnull"},
}};

const TOperatorInfo &Info(TFilterOperator op)
{
    for (const TOperatorInfo &info : Operators)
        if (info.Operator == op)
            return info;
    return Operators[0];
}

// The two NULL tests carry their right-hand side in the operator's own text, so no value is
// written or shown for them.
bool TakesValue(TFilterOperator op)
{
    return op != TFilterOperator::IsNull && op != TFilterOperator::IsNotNull;
}

// O'Neil becomes 'O''Neil', so a quote in the value cannot end the text early.
QString Quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

// The value as the text writes it, or a null string when it does not read
// as the field's type: nothing the person typed reaches the text unquoted.
QString ValueText(TFilterValueKind kind, const QString &value)
{
    const QString trimmed = value.trimmed();
    bool ok = false;
    switch (kind) {
    case TFilterValueKind::Text:
        // The untrimmed value is taken, as spaces may matter in a text. An empty one gives '' and
        // not a null string, so the condition stays in the filter.
        return Quoted(value);
    case TFilterValueKind::Whole: {
        // The text is written again from the parsed number: " 007 " gives 7, while "1.5" or a
        // number too large for 64 bits gives a null string.
        const qlonglong number = trimmed.toLongLong(&ok);
        return ok ? QString::number(number) : QString();
    }
    case TFilterValueKind::Number: {
        QString dotted = trimmed;
        // A decimal comma is accepted, so 3,5 reads as 3.5. A value with both signs, as 1,234.5,
        // ends up with two dots and is refused.
        dotted.replace(u',', u'.');
        const double number = dotted.toDouble(&ok);
        return ok && std::isfinite(number) ? QString::number(number, 'g', 17) : QString();
    }
    case TFilterValueKind::Date: {
        const QDate date = QDate::fromString(trimmed, QLatin1String(ValueDateFormat));
        // 17.05.1980 becomes TO_DATE('17051980', 'DDMMYYYY'), which does not depend on the
        // server's own date format.
        return date.isValid() ? QStringLiteral("TO_DATE('%1', 'DDMMYYYY')").arg(date.toString(u"ddMMyyyy"))
                              : QString();
    }
    case TFilterValueKind::Boolean:
        if (trimmed == u"1")
            return QStringLiteral("True");
        if (trimmed == u"0")
            return QStringLiteral("False");
        return {};
    case TFilterValueKind::None:
        break;
    }
    return {};
}

// Patterns suit texts alone, and order has no meaning for yes and no; equality and the NULL tests
// go with the rest. Both the operator list and ConditionText ask here, so a loaded state cannot
// bring in a pair that the editors would not offer.
bool Allowed(TFilterValueKind kind, TFilterOperator op)
{
    switch (op) {
    case TFilterOperator::Like:
    case TFilterOperator::NotLike:
        return kind == TFilterValueKind::Text;
    case TFilterOperator::Less:
    case TFilterOperator::LessOrEqual:
    case TFilterOperator::Greater:
    case TFilterOperator::GreaterOrEqual:
        return kind != TFilterValueKind::Boolean;
    default:
        return true;
    }
}

// Gives one condition in brackets, as (AMOUNT >= 100), or an empty string when its field is
// unknown, is the record number or cannot be filtered, when the operator does not suit it, or when
// the value does not read. GroupText then leaves the condition out.
QString ConditionText(const TFilterCondition &condition, const TdxMemData &fields)
{
    const TField *field = fields.FindField(condition.FieldName);
    if (!field || field == fields.RecIdField())
        return {};
    const TFilterValueKind kind = KindOf(*field);
    if (kind == TFilterValueKind::None || !Allowed(kind, condition.Operator))
        return {};
    // The field's name is taken from the dataset and not from the condition, so a loaded state
    // adds no text of its own here.
    QString text = u'(' + field->FieldName() + u' ' + QLatin1String(Info(condition.Operator).Text);
    if (TakesValue(condition.Operator)) {
        const QString value = ValueText(kind, condition.Value);
        // The test is for null, not for empty: null is how ValueText reports a value it cannot
        // read.
        if (value.isNull())
            return {};
        text += u' ' + value;
    }
    return text + u')';
}

// Joins the texts of a group's items and calls itself for the groups inside. Items without text
// are skipped, so an unfinished condition or an empty group leaves no stray AND. Brackets are
// added when a nested group has two or more parts: (A = 1) AND ((B = 2) OR (C = 3)). The outermost
// group and a single part go without.
QString GroupText(const TFilterGroup &group, const TdxMemData &fields, bool outer)
{
    QStringList parts;
    for (const TFilterNode &node : group.Items) {
        const QString part =
            node.IsGroup ? GroupText(node.Group, fields, false) : ConditionText(node.Condition, fields);
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return {};
    const QString joined =
        parts.join(group.Join == TFilterJoin::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    return outer || parts.size() == 1 ? joined : u'(' + joined + u')';
}

// A group is written with "join" and "items", a condition with "field", "op" and "value". The
// reader tells them apart by the presence of "items", so a group has to write that key even when
// it is empty.
QJsonObject GroupToJson(const TFilterGroup &group)
{
    QJsonArray items;
    for (const TFilterNode &node : group.Items) {
        if (node.IsGroup) {
            items.append(GroupToJson(node.Group));
            continue;
        }
        items.append(QJsonObject{{"field", node.Condition.FieldName},
                                 {"op", QLatin1String(Info(node.Condition.Operator).Name)},
                                 {"value", node.Condition.Value}});
    }
    return QJsonObject{{"join", group.Join == TFilterJoin::And ? "and" : "or"}, {"items", items}};
}

// Reads what GroupToJson wrote, adding to the group as it goes. After a false the group may be
// half filled, so the caller has to drop it, as LoadState does with its local root. The root has
// depth 0, which leaves room for 32 levels below it.
bool GroupFromJson(const QJsonObject &object, TFilterGroup &group, int depth)
{
    // A state that nests deeper than anyone builds by hand is no state of ours.
    if (depth > 32)
        return false;
    const QString join = object["join"].toString();
    if (join != u"and" && join != u"or")
        return false;
    group.Join = join == u"and" ? TFilterJoin::And : TFilterJoin::Or;
    // A missing "items" reads as an empty array, so a root with a valid join and nothing else is
    // an empty filter.
    for (const QJsonValue &value : object["items"].toArray()) {
        const QJsonObject item = value.toObject();
        TFilterNode node;
        if (item.contains("items")) {
            node.IsGroup = true;
            if (!GroupFromJson(item, node.Group, depth + 1))
                return false;
        } else {
            const QString name = item["op"].toString();
            const auto found =
                std::find_if(Operators.begin(), Operators.end(),
                             [&](const TOperatorInfo &info) { return name == QLatin1String(info.Name); });
            // One unknown operator or a field that is not a string refuses the whole state, so no
            // filter is loaded with a condition silently missing. A missing value is accepted as
            // empty.
            if (found == Operators.end() || !item["field"].isString())
                return false;
            node.Condition = {item["field"].toString(), found->Operator, item["value"].toString()};
        }
        group.Items.push_back(std::move(node));
    }
    return true;
}

} // namespace

QString FilterText(const TFilterGroup &group, const TdxMemData &fields)
{
    return GroupText(group, fields, true);
}

// The control writes NULL and the yes/no values in its own words; the
// server's SQL wants them as below. A quoted value is the person's text and
// is never touched, so "= NULL" typed into a value stays a text.
QString FilterTextToSql(const QString &text)
{
    // No pattern is the start of another, so at most one fits at a place and their order does not
    // matter.
    static const std::array<std::pair<QString, QString>, 4> replacements{{
        {QStringLiteral("= NULL"), QStringLiteral("IS NULL")},
        {QStringLiteral("<> NULL"), QStringLiteral("IS NOT NULL")},
        {QStringLiteral("= True"), QStringLiteral("= 1")},
        {QStringLiteral("= False"), QStringLiteral("= 0")},
    }};
    // The scan runs over the text as it comes back from the code page, so quotes are counted in
    // the very characters that go into the result.
    const QString source = AnsiToUnicode(UnicodeToAnsi(text));
    QString result;
    result.reserve(source.size());
    bool quoted = false;
    for (qsizetype i = 0; i < source.size();) {
        if (source[i] == u'\'') {
            // A doubled quote inside a quoted text is part of the text and
            // toggles twice.
            quoted = !quoted;
            result += source[i++];
            continue;
        }
        // In (NAME = '= NULL') AND (CITY = NULL) just the second test is rewritten, to CITY IS
        // NULL.
        if (!quoted) {
            const QStringView rest = QStringView(source).mid(i);
            const auto found = std::find_if(replacements.begin(), replacements.end(),
                                            [&](const auto &pair) { return rest.startsWith(pair.first); });
            if (found != replacements.end()) {
                result += found->second;
                // The step is the length of the pattern found, not of its replacement, since i
                // walks the source.
                i += found->first.size();
                continue;
            }
        }
        result += source[i++];
    }
    return result;
}

// Gives the operators a field may use in the table's order, and none for a field that cannot be
// filtered.
std::vector<TFilterOperator> OperatorsFor(const TField &field)
{
    std::vector<TFilterOperator> allowed;
    const TFilterValueKind kind = KindOf(field);
    if (kind == TFilterValueKind::None)
        return allowed;
    for (const TOperatorInfo &info : Operators)
        if (Allowed(kind, info.Operator))
            allowed.push_back(info.Operator);
    return allowed;
}

QString OperatorText(TFilterOperator op)
{
    return QLatin1String(Info(op).Text);
}

QString OperatorCaption(TFilterOperator op)
{
    return QString::fromUtf16(Info(op).Caption);
}

// Makes the widgets, fills the fixed lists and connects the signals last, so that filling them
// causes no edits. The closing Rebuild draws the root line and sets the editors to match it.
TConditionBuilder::TConditionBuilder(TComponent *owner) : TControl(this, owner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *buttons = new QHBoxLayout;
    FJoin = new QComboBox(this);
    // The positions matter: ShowCurrent and EditedJoin take 0 for AND and 1 for OR.
    FJoin->addItem(QStringLiteral("Все условия (И)"));
    FJoin->addItem(QStringLiteral("Любое условие (ИЛИ)"));
    FAddCondition = new QPushButton(QStringLiteral("Добавить условие"), this);
    FAddGroup = new QPushButton(QStringLiteral("Добавить группу"), this);
    FDelete = new QPushButton(QStringLiteral("Удалить"), this);
    buttons->addWidget(FJoin);
    buttons->addWidget(FAddCondition);
    buttons->addWidget(FAddGroup);
    buttons->addWidget(FDelete);
    buttons->addStretch();
    layout->addLayout(buttons);

    FTree = new QTreeWidget(this);
    FTree->setColumnCount(3);
    FTree->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Условие"), QStringLiteral("Значение")});
    FTree->setRootIsDecorated(true);
    layout->addWidget(FTree, 1);

    auto *editors = new QHBoxLayout;
    FField = new QComboBox(this);
    FOperator = new QComboBox(this);
    FValues = new QStackedWidget(this);
    FValue = new QLineEdit(FValues);
    FDate = new QDateEdit(FValues);
    FDate->setCalendarPopup(true);
    FDate->setDisplayFormat(FDateFormat);
    FBoolean = new QComboBox(FValues);
    // The data "1" and "0" are what the condition stores and the two values ValueText accepts for
    // a yes/no field.
    FBoolean->addItem(QStringLiteral("Да"), QStringLiteral("1"));
    FBoolean->addItem(QStringLiteral("Нет"), QStringLiteral("0"));
    FValues->addWidget(FValue);
    FValues->addWidget(FDate);
    FValues->addWidget(FBoolean);
    // Named, so that a scripted person finds the editors of a condition.
    FAddCondition->setObjectName(QStringLiteral("FilterAddCondition"));
    FField->setObjectName(QStringLiteral("FilterField"));
    FOperator->setObjectName(QStringLiteral("FilterOperator"));
    FValue->setObjectName(QStringLiteral("FilterValue"));
    editors->addWidget(FField, 2);
    editors->addWidget(FOperator, 1);
    editors->addWidget(FValues, 2);
    layout->addLayout(editors);

    connect(FAddCondition, &QPushButton::clicked, this, [this] { AddCondition(); });
    connect(FAddGroup, &QPushButton::clicked, this, [this] { AddGroup(); });
    connect(FDelete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { ShowCurrent(); });
    connect(FJoin, &QComboBox::currentIndexChanged, this, [this] { EditedJoin(); });
    connect(FField, &QComboBox::currentIndexChanged, this, [this] { EditedCondition(); });
    connect(FOperator, &QComboBox::currentIndexChanged, this, [this] { EditedCondition(); });
    // textEdited comes from typing alone, not from setText. The other editors also signal changes
    // made by code, and for those FShowing is the guard.
    connect(FValue, &QLineEdit::textEdited, this, [this] { EditedCondition(); });
    connect(FDate, &QDateEdit::dateChanged, this, [this] { EditedCondition(); });
    connect(FBoolean, &QComboBox::currentIndexChanged, this, [this] { EditedCondition(); });
    Rebuild();
}

TConditionBuilder::~TConditionBuilder() = default;

void TConditionBuilder::SetDataSet(TdxMemData *dataSet)
{
    FDataSet = dataSet;
    FieldsChanged();
}

// Has to be called again when the dataset's fields change. Conditions on fields that are gone stay
// in FRoot; they show their bare field name and add nothing to the filter text.
void TConditionBuilder::FieldsChanged()
{
    // Clearing and filling the list moves its current index, which would otherwise run
    // EditedCondition on the selected condition.
    QScopedValueRollback showing(FShowing, true);
    FField->clear();
    if (FDataSet)
        for (int i = 0; i < FDataSet->FieldCount(); ++i) {
            const TField &field = FDataSet->Fields(i);
            if (&field != FDataSet->RecIdField() && KindOf(field) != TFilterValueKind::None)
                FField->addItem(field.DisplayLabel(), field.FieldName());
        }
    Rebuild();
}

// Replaces the whole filter and drops a foreign state. OnChange is not called, as it reports the
// person's edits.
void TConditionBuilder::SetRoot(TFilterGroup root)
{
    FRoot = std::move(root);
    FForeignState.clear();
    Rebuild();
}

void TConditionBuilder::Clear()
{
    SetRoot({});
}

QString TConditionBuilder::FilterText() const
{
    // The member hides the free function of the same name, hence the qualified call. Without a
    // dataset no field can be checked, so the text is empty.
    return FDataSet ? vorn::FilterText(FRoot, *FDataSet) : QString();
}

QByteArray TConditionBuilder::SaveState() const
{
    // A state that could not be read goes back byte for byte, so opening and saving without an
    // edit does not destroy it.
    if (HasForeignState())
        return FForeignState;
    return StateHeader + QJsonDocument(GroupToJson(FRoot)).toJson(QJsonDocument::Compact);
}

// Takes a state with our header and sound contents. Anything else leaves an empty filter, is kept
// for SaveState and gives false. The tree is read into a local root first, so a state that fails
// halfway leaves no part of itself in FRoot.
bool TConditionBuilder::LoadState(const QByteArray &state)
{
    TFilterGroup root;
    QJsonParseError error{};
    const QJsonDocument document = state.startsWith(StateHeader)
                                       ? QJsonDocument::fromJson(state.mid(StateHeader.size()), &error)
                                       : QJsonDocument();
    if (!state.startsWith(StateHeader) || error.error != QJsonParseError::NoError || !document.isObject()
        || !GroupFromJson(document.object(), root, 0)) {
        // SetRoot clears the foreign state, so the bytes are stored after it.
        SetRoot({});
        FForeignState = state;
        return false;
    }
    SetRoot(std::move(root));
    return true;
}

// Each edit calls this once FRoot has its new content. The foreign state goes before the handler
// runs, so a SaveState called from there already gives the edited tree.
void TConditionBuilder::Changed()
{
    FForeignState.clear();
    if (OnChange)
        OnChange(this);
}

// A line's path is the indexes of its node from the root, kept in the item.
TFilterNode *TConditionBuilder::NodeAt(const std::vector<int> &path)
{
    // The path {1, 0} leads to the second item of the root group and then to that group's first
    // item. An empty path gives null, which stands for the root, as FRoot is a group and not a
    // node. Null also answers an index out of range or a step into a condition. The pointer holds
    // until the items of a group on its way are added to or erased.
    TFilterGroup *group = &FRoot;
    TFilterNode *node = nullptr;
    for (const int index : path) {
        if (!group || index < 0 || index >= int(group->Items.size()))
            return nullptr;
        node = &group->Items[size_t(index)];
        group = node->IsGroup ? &node->Group : nullptr;
    }
    return node;
}

namespace {

// No item gives the same empty path as the root line, so with nothing selected the callers work on
// the root.
std::vector<int> PathOf(const QTreeWidgetItem *item)
{
    std::vector<int> path;
    if (!item)
        return path;
    for (const QVariant &index : item->data(0, Qt::UserRole).toList())
        path.push_back(index.toInt());
    return path;
}

} // namespace

TFilterNode *TConditionBuilder::CurrentNode()
{
    return NodeAt(PathOf(FTree->currentItem()));
}

// The group that new items go into: the selected group itself, or the one that holds the selected
// condition. For a condition at {2, 1} that is the group at {2}; for one at {2} the shortened path
// is empty and the root is taken.
TFilterGroup *TConditionBuilder::CurrentGroup()
{
    std::vector<int> path = PathOf(FTree->currentItem());
    TFilterNode *node = NodeAt(path);
    if (node && !node->IsGroup) {
        path.pop_back();
        node = NodeAt(path);
    }
    return node && node->IsGroup ? &node->Group : &FRoot;
}

void TConditionBuilder::AddCondition()
{
    TFilterGroup *group = CurrentGroup();
    // The path is shortened just as CurrentGroup does it, so that it names the same group. With
    // the new index added it leads to the new line, which Rebuild then selects.
    std::vector<int> path = PathOf(FTree->currentItem());
    if (TFilterNode *node = NodeAt(path); node && !node->IsGroup)
        path.pop_back();
    TFilterNode node;
    if (FField->count() > 0)
        node.Condition.FieldName = FField->itemData(0).toString();
    group->Items.push_back(node);
    path.push_back(int(group->Items.size()) - 1);
    Changed();
    Rebuild(path);
}

void TConditionBuilder::AddGroup()
{
    TFilterGroup *group = CurrentGroup();
    std::vector<int> path = PathOf(FTree->currentItem());
    if (TFilterNode *node = NodeAt(path); node && !node->IsGroup)
        path.pop_back();
    TFilterNode node;
    node.IsGroup = true;
    // A new group gets the opposite join, since a group joined like its parent would change
    // nothing in the filter's meaning.
    node.Group.Join = group->Join == TFilterJoin::And ? TFilterJoin::Or : TFilterJoin::And;
    group->Items.push_back(node);
    path.push_back(int(group->Items.size()) - 1);
    Changed();
    Rebuild(path);
}

void TConditionBuilder::DeleteCurrent()
{
    std::vector<int> path = PathOf(FTree->currentItem());
    // The root line has an empty path and cannot be deleted.
    if (path.empty())
        return;
    const int index = path.back();
    path.pop_back();
    TFilterNode *parent = NodeAt(path);
    TFilterGroup *group = path.empty() ? &FRoot : (parent && parent->IsGroup ? &parent->Group : nullptr);
    if (!group || index >= int(group->Items.size()))
        return;
    group->Items.erase(group->Items.begin() + index);
    Changed();
    // The path has lost its last index by now, so the parent group's line becomes the selected
    // one.
    Rebuild(path);
}

// Draws the whole tree anew from FRoot and selects the line with the given path, or the root when
// there is none. The old items are destroyed here, so callers read the path from the current item
// beforehand and pass it in.
void TConditionBuilder::Rebuild(const std::vector<int> &select)
{
    QScopedValueRollback showing(FShowing, true);
    FTree->clear();
    const auto joinText = [](const TFilterGroup &group) {
        return group.Join == TFilterJoin::And ? QStringLiteral("И") : QStringLiteral("ИЛИ");
    };
    auto *root = new QTreeWidgetItem(FTree, {joinText(FRoot)});
    root->setData(0, Qt::UserRole, QVariantList());
    QTreeWidgetItem *selected = root;
    // A std::function, because the lambda has to call itself for nested groups.
    const std::function<void(QTreeWidgetItem *, const TFilterGroup &, QVariantList)> add =
        [&](QTreeWidgetItem *parent, const TFilterGroup &group, const QVariantList &path) {
            for (int i = 0; i < int(group.Items.size()); ++i) {
                const TFilterNode &node = group.Items[size_t(i)];
                QVariantList itemPath = path;
                itemPath << i;
                QTreeWidgetItem *item = nullptr;
                if (node.IsGroup) {
                    item = new QTreeWidgetItem(parent, {joinText(node.Group)});
                } else {
                    // A field the dataset does not know is shown by its stored name, so its
                    // condition can still be seen and deleted.
                    const TField *field = FDataSet ? FDataSet->FindField(node.Condition.FieldName) : nullptr;
                    item = new QTreeWidgetItem(
                        parent, {field ? field->DisplayLabel() : node.Condition.FieldName,
                                 OperatorCaption(node.Condition.Operator),
                                 TakesValue(node.Condition.Operator) ? node.Condition.Value : QString()});
                }
                item->setData(0, Qt::UserRole, itemPath);
                std::vector<int> plain;
                for (const QVariant &index : itemPath)
                    plain.push_back(index.toInt());
                if (plain == select)
                    selected = item;
                if (node.IsGroup)
                    add(item, node.Group, itemPath);
            }
        };
    add(root, FRoot, {});
    FTree->expandAll();
    FTree->setCurrentItem(selected);
    ShowCurrent();
}

// Sets the editors to the selected line: the join box for a group, the field, operator and value
// editors for a condition. Rebuild calls it with FShowing already raised; the rollback restores
// the earlier value, so the flag stays raised until Rebuild ends as well.
void TConditionBuilder::ShowCurrent()
{
    QScopedValueRollback showing(FShowing, true);
    TFilterNode *node = CurrentNode();
    // No node means the root line, whose join can be edited; for a condition the pointer is null
    // and the join box is switched off.
    const TFilterGroup *group = node && node->IsGroup ? &node->Group : (node ? nullptr : &FRoot);
    FJoin->setEnabled(group != nullptr);
    if (group)
        FJoin->setCurrentIndex(group->Join == TFilterJoin::And ? 0 : 1);
    const bool condition = node && !node->IsGroup;
    FField->setEnabled(condition);
    FOperator->setEnabled(condition);
    FValues->setEnabled(condition);
    FDelete->setEnabled(node != nullptr);
    FOperator->clear();
    if (!condition)
        return;
    FField->setCurrentIndex(FField->findData(node->Condition.FieldName));
    const TField *field = FDataSet ? FDataSet->FindField(node->Condition.FieldName) : nullptr;
    if (!field)
        return;
    for (const TFilterOperator op : OperatorsFor(*field))
        FOperator->addItem(OperatorCaption(op), int(op));
    // An operator the field does not allow is not found and leaves the box without a choice, which
    // EditedCondition checks before it reads it.
    FOperator->setCurrentIndex(FOperator->findData(int(node->Condition.Operator)));
    const TFilterValueKind kind = KindOf(*field);
    FDate->setDisplayFormat(FDateFormat);
    if (kind == TFilterValueKind::Date) {
        FValues->setCurrentWidget(FDate);
        const QDate date = QDate::fromString(node->Condition.Value, QLatin1String(ValueDateFormat));
        FDate->setDate(date.isValid() ? date : ProgramToday());
    } else if (kind == TFilterValueKind::Boolean) {
        FValues->setCurrentWidget(FBoolean);
        FBoolean->setCurrentIndex(node->Condition.Value == u"0" ? 1 : 0);
    } else {
        FValues->setCurrentWidget(FValue);
        FValue->setText(node->Condition.Value);
    }
    FValues->setVisible(TakesValue(node->Condition.Operator));
}

// The editors write the current line's condition; a field of another type
// starts again from its first operator and an empty value.
void TConditionBuilder::EditedCondition()
{
    // The signal came from code that fills the editors; to go on would write half-set editors back
    // into the condition.
    if (FShowing)
        return;
    TFilterNode *node = CurrentNode();
    if (!node || node->IsGroup || !FDataSet)
        return;
    TFilterCondition &condition = node->Condition;
    const QString fieldName = FField->currentData().toString();
    const TField *field = FDataSet->FindField(fieldName);
    if (!field)
        return;
    // A change of field is handled first and alone, as the operator box and the value editor still
    // belong to the old field and must not be read. The old field is looked up before its name is
    // overwritten. Between two fields of one kind, say two texts, operator and value are kept.
    if (fieldName != condition.FieldName) {
        const TField *old = FDataSet->FindField(condition.FieldName);
        condition.FieldName = fieldName;
        if (!old || KindOf(*old) != KindOf(*field)) {
            condition.Operator = TFilterOperator::Equal;
            condition.Value.clear();
        }
        Changed();
        // Another field offers other operators and another value editor.
        Rebuild(PathOf(FTree->currentItem()));
        return;
    }
    if (FOperator->currentIndex() >= 0) {
        // The box holds the operator as a number, put there by ShowCurrent, and not its position,
        // which differs from field to field.
        condition.Operator = TFilterOperator(FOperator->currentData().toInt());
        const TFilterValueKind kind = KindOf(*field);
        if (kind == TFilterValueKind::Date)
            condition.Value = FDate->date().toString(QLatin1String(ValueDateFormat));
        else if (kind == TFilterValueKind::Boolean)
            condition.Value = FBoolean->currentData().toString();
        else
            condition.Value = FValue->text();
    }
    Changed();
    // The line changes in place, so the value editor keeps the typing.
    if (QTreeWidgetItem *item = FTree->currentItem()) {
        item->setText(1, OperatorCaption(condition.Operator));
        item->setText(2, TakesValue(condition.Operator) ? condition.Value : QString());
    }
    FValues->setVisible(TakesValue(condition.Operator));
}

// Writes the join box into the selected group or the root; for a condition there is nothing to
// write. The tree is rebuilt because the join is the caption of the group's line, and the path
// passed in keeps that line selected.
void TConditionBuilder::EditedJoin()
{
    if (FShowing)
        return;
    TFilterNode *node = CurrentNode();
    TFilterGroup *group = node ? (node->IsGroup ? &node->Group : nullptr) : &FRoot;
    if (!group)
        return;
    group->Join = FJoin->currentIndex() == 1 ? TFilterJoin::Or : TFilterJoin::And;
    Changed();
    Rebuild(PathOf(FTree->currentItem()));
}

} // namespace vorn
