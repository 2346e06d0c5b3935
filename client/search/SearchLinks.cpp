#include "SearchLinks.h"

#include "DBDescription.h"
#include "DataFormEngine.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "StringUtils.h"

#include <QHash>

#include <optional>

namespace vorn {

namespace {

// One row of "mdSearchLinks" as it is written; an absent number stays empty.
struct TLinkNode {
    double ID = 0;
    double ParentID = 0; // 0: the first level
    std::optional<double> Level;
    double TableFieldID = 0;
    double TableID = 0;
    bool PrimaryKey = false;
    QString View;
    QString FieldName;
    double TableIDFieldID = 0;
    double ForeignFieldID = 0;
    double ForeignTableID = 0;
};

void SetNumber(TdxMemData &links, const char *name, double value)
{
    TField &field = links.FieldByName(QString::fromLatin1(name));
    if (value != 0)
        field.SetAsFloat(value);
    else
        field.Clear();
}

void WriteNode(TdxMemData &links, const TLinkNode &node)
{
    links.FieldByName(u"ID").SetAsFloat(node.ID);
    SetNumber(links, "Parent_ID", node.ParentID);
    if (node.Level)
        links.FieldByName(u"Level").SetAsFloat(*node.Level);
    else
        links.FieldByName(u"Level").Clear();
    links.FieldByName(u"Table_Field_ID").SetAsFloat(node.TableFieldID);
    links.FieldByName(u"Table_ID").SetAsFloat(node.TableID);
    links.FieldByName(u"Primary_Key_Bool").SetAsBoolean(node.PrimaryKey);
    links.FieldByName(u"Field_Name_View").SetAsString(node.View);
    links.FieldByName(u"Field_Name").SetAsString(node.FieldName);
    links.FieldByName(u"Expanded_Bool").SetAsBoolean(false);
    SetNumber(links, "Table_ID_Field_ID", node.TableIDFieldID);
    SetNumber(links, "Foreign_Field_ID", node.ForeignFieldID);
    SetNumber(links, "Foreign_Table_ID", node.ForeignTableID);
}

double AppendNode(TdxMemData &links, TLinkNode node, double &counter)
{
    node.ID = counter;
    links.Append();
    WriteNode(links, node);
    links.Post();
    counter += 1;
    return node.ID;
}

QString TableCaption(double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    return table ? table->Table_Caption : QString();
}

// A field's caption without a final "ID", as a sub-table's node names the
// field that joins it.
QString CaptionWithoutId(const TFldInfo *field)
{
    QString caption = field ? field->Field_Caption : QString();
    if (caption.endsWith(QLatin1String("ID"), Qt::CaseInsensitive))
        caption.chop(2);
    return caption;
}

// A table node and the placeholder that gives it an expand button.
void AppendTableNode(TdxMemData &links, double parentId, double tableId, double foreignFieldId,
                     const QString &view, double &counter)
{
    TLinkNode table;
    table.ParentID = parentId;
    table.Level = 0;
    table.TableID = tableId;
    table.View = view;
    table.ForeignFieldID = foreignFieldId;
    const double tableNode = AppendNode(links, table, counter);

    TLinkNode placeholder;
    placeholder.ParentID = tableNode;
    placeholder.TableID = tableId;
    placeholder.PrimaryKey = true;
    placeholder.View = SearchLinksListsText();
    AppendNode(links, placeholder, counter);
}

bool IsTrue(const QVariant &value)
{
    return !value.isNull() && value.toDouble() != 0;
}

// The rows of "mdDYNAMIC_LINKS_TABLES" whose column holds the value.
template <class Visit>
void ForDynamicLinks(const TdxMemData *dynamicLinks, const char *column, double value, Visit visit)
{
    if (!dynamicLinks || !dynamicLinks->Active())
        return;
    const TField &match = dynamicLinks->FieldByName(QString::fromLatin1(column));
    const TField &fieldId = dynamicLinks->FieldByName(u"Table_Field_ID");
    const TField &tableId = dynamicLinks->FieldByName(u"Table_ID");
    for (int row = 0; row < dynamicLinks->RecordCount(); ++row)
        if (dynamicLinks->RowFloat(row, match) == value)
            visit(dynamicLinks->RowFloat(row, fieldId), dynamicLinks->RowFloat(row, tableId));
}

// Under a table's key node: the sub-tables that refer to it and the tables
// whose dynamic links may point to it.
void AppendListsOf(TdxMemData &links, double keyNode, double tableId, double &counter,
                   const TSearchLinkSources &sources)
{
    if (const TdxMemData *references = sources.References; references && references->Active()) {
        const TField &master = references->FieldByName(u"MASTER_TABLE_ID");
        const TField &type = references->FieldByName(u"REFERENCE_TYPE_ID");
        const TField &foreignTable = references->FieldByName(u"FOREIGN_TABLE_ID");
        const TField &foreignField = references->FieldByName(u"FOREIGN_FIELD_ID");
        const TField *shown = references->FindField(u"SHOW_SEARCH_BY_LINK_BOOL");
        for (int row = 0; row < references->RecordCount(); ++row) {
            if (references->RowFloat(row, master) != tableId || references->RowFloat(row, type) != 1)
                continue;
            if (shown && !IsTrue(references->RowValue(row, *shown)))
                continue;
            const double subTable = references->RowFloat(row, foreignTable);
            const double joinField = references->RowFloat(row, foreignField);
            AppendTableNode(links, keyNode, subTable, joinField,
                            TableCaption(subTable) + QStringLiteral(" (")
                                + CaptionWithoutId(GetFieldInfo(joinField)) + u')',
                            counter);
        }
    }
    ForDynamicLinks(sources.DynamicLinks, "Table_ID", tableId, [&](double fieldId, double) {
        const TFldInfo *field = GetFieldInfo(fieldId);
        if (!field) {
            WriteLog(QStringLiteral("FillLinkLevel"),
                     QStringLiteral("A dynamic link to table %1 names field %2, which is not described")
                         .arg(FormatFloatGeneral(tableId), FormatFloatGeneral(fieldId)),
                     llWarning);
            return;
        }
        AppendTableNode(links, keyNode, field->Table_ID, fieldId,
                        TableCaption(field->Table_ID) + QStringLiteral(" (") + CaptionWithoutId(field) + u')',
                        counter);
    });
}

// The row of the placeholder a table's key field takes over.
bool LocatePlaceholder(TdxMemData &links, double parentId)
{
    const TField &parent = links.FieldByName(u"Parent_ID");
    const TField &view = links.FieldByName(u"Field_Name_View");
    const QString lists = SearchLinksListsText();
    for (int row = 0; row < links.RecordCount(); ++row)
        if (links.RowFloat(row, parent) == parentId && links.RowText(row, view) == lists) {
            links.SetCurrentRow(row);
            return true;
        }
    return false;
}

void FillFieldNode(TdxMemData &links, double parentId, const TTableInfo &table, const TFldInfo &field,
                   double &counter, const TSearchLinkSources &sources)
{
    const TTableReference *reference = FindTableReference(field.Table_Field_ID, 1);
    if (field.Table_ID_Field_ID == 0 && !field.Primary_Key_Bool && !reference)
        return;
    if (reference && !reference->show_search_by_link_bool)
        return;

    TLinkNode node;
    node.ParentID = parentId;
    node.Level = 0;
    node.TableFieldID = field.Table_Field_ID;
    node.TableID = table.Table_ID;
    node.FieldName = field.Field_Name;
    node.TableIDFieldID = field.Table_ID_Field_ID;
    node.PrimaryKey = field.Primary_Key_Bool;
    node.View = field.Primary_Key_Bool
                    ? SearchLinksListsText()
                    : field.Field_Caption + (field.Table_ID_Field_ID > 0 ? QStringLiteral("(д)") : QString());
    if (reference && reference->Reference_Type_ID == 2) {
        node.View += QStringLiteral(" (") + TableCaption(reference->Foreign_Table_ID) + u')';
        node.ForeignTableID = reference->Foreign_Table_ID;
    }

    // A loaded table's key field becomes the placeholder that stood for it.
    if (field.Primary_Key_Bool && parentId > 0 && LocatePlaceholder(links, parentId)) {
        node.ID = links.FieldByName(u"ID").AsFloat();
        node.TableIDFieldID = links.FieldByName(u"Table_ID_Field_ID").AsFloat();
        links.Edit();
        WriteNode(links, node);
        links.Post();
        counter += 1;
    } else {
        node.ID = AppendNode(links, node, counter);
    }

    if (node.ForeignTableID != 0) {
        TLinkNode placeholder;
        placeholder.ParentID = node.ID;
        placeholder.Level = 1;
        placeholder.TableID = reference->Foreign_Table_ID;
        placeholder.TableFieldID = reference->Foreign_Field_ID;
        placeholder.PrimaryKey = true;
        placeholder.View = SearchLinksListsText();
        AppendNode(links, placeholder, counter);
    }
    if (field.Table_ID_Field_ID > 0)
        ForDynamicLinks(sources.DynamicLinks, "Table_Field_ID", field.Table_Field_ID,
                        [&](double, double target) {
                            AppendTableNode(links, node.ID, target, GetPrimaryKeyFieldID(target),
                                            TableCaption(target), counter);
                        });
    if (field.Primary_Key_Bool)
        AppendListsOf(links, node.ID, table.Table_ID, counter, sources);
}

// The row of a node id, or -1.
int NodeRow(const TdxMemData &links, double nodeId)
{
    const TField &id = links.FieldByName(u"ID");
    for (int row = 0; row < links.RecordCount(); ++row)
        if (!links.RowIsNull(row, id) && links.RowFloat(row, id) == nodeId)
            return row;
    return -1;
}

QString Whole(double value)
{
    return QString::number(qint64(value));
}

// A node's step in a kept path: what it stands for, not its id, which is
// only the order the tree happened to be filled in.
QString StepOf(const TdxMemData &links, int row)
{
    const auto number = [&](const char *name) {
        const TField &field = links.FieldByName(QString::fromLatin1(name));
        return links.RowIsNull(row, field) ? QStringLiteral("0") : Whole(links.RowFloat(row, field));
    };
    return number("Table_Field_ID") + u':' + number("Table_ID") + u':' + number("Foreign_Field_ID") + u':'
           + number("Foreign_Table_ID");
}

double ParentOf(const TdxMemData &links, int row)
{
    const TField &parent = links.FieldByName(u"Parent_ID");
    return links.RowIsNull(row, parent) ? 0 : links.RowFloat(row, parent);
}

QString PathOf(const TdxMemData &links, int row)
{
    QStringList steps;
    for (int at = row; at >= 0; at = NodeRow(links, ParentOf(links, at))) {
        steps.prepend(StepOf(links, at));
        if (ParentOf(links, at) == 0)
            break;
    }
    return steps.join(u'/');
}

} // namespace

void CreateSearchLinksFields(TdxMemData &links)
{
    links.CreateField(QStringLiteral("ID"), ftFloat);
    links.CreateField(QStringLiteral("Parent_ID"), ftFloat);
    links.CreateField(QStringLiteral("Level"), ftFloat);
    links.CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    links.CreateField(QStringLiteral("Table_ID"), ftFloat);
    links.CreateField(QStringLiteral("Primary_Key_Bool"), ftBoolean);
    links.CreateField(QStringLiteral("Field_Name_View"), ftString, 255)
        .SetDisplayLabel(QStringLiteral("Структура"));
    links.CreateField(QStringLiteral("Field_Name"), ftString, 35);
    links.CreateField(QStringLiteral("Expanded_Bool"), ftBoolean);
    links.CreateField(QStringLiteral("Table_ID_Field_ID"), ftFloat);
    links.CreateField(QStringLiteral("Foreign_Field_ID"), ftFloat);
    links.CreateField(QStringLiteral("Foreign_Table_ID"), ftFloat);
    // The tree shows the labels alone.
    for (int i = 0; i < links.FieldCount(); ++i)
        links.Fields(i).SetVisible(links.Fields(i).FieldName() == u"Field_Name_View");
}

QString SearchLinksListsText()
{
    return GetLangText(QStringLiteral("s_lists"), 0);
}

void FillLinkLevel(TdxMemData &links, double parentId, double tableId, double &counter,
                   const TSearchLinkSources &sources)
{
    const TTableInfo *table = GetTableInfo(tableId);
    if (!table)
        return;
    if (!links.Active())
        links.Open();
    TKeptPlace place(links);
    for (const TFldInfo &field : table->Fields)
        if (!field.Virtual_Bool)
            FillFieldNode(links, parentId, *table, field, counter, sources);
}

bool ExpandLinkNode(TdxMemData &links, double nodeId, double &counter, const TSearchLinkSources &sources)
{
    const int row = NodeRow(links, nodeId);
    if (row < 0)
        return false;
    if (links.RowValue(row, links.FieldByName(u"Expanded_Bool")).toBool())
        return true;
    const double fieldId = links.RowFloat(row, links.FieldByName(u"Table_Field_ID"));
    const double tableId = links.RowFloat(row, links.FieldByName(u"Table_ID"));
    const bool tableNode = links.RowText(row, links.FieldByName(u"Field_Name")).isEmpty();
    {
        TKeptPlace place(links);
        links.SetCurrentRow(row);
        links.Edit();
        links.FieldByName(u"Expanded_Bool").SetAsBoolean(true);
        links.Post();
    }
    if (tableNode) {
        FillLinkLevel(links, nodeId, tableId, counter, sources);
    } else if (const TTableReference *reference = FindTableReference(fieldId, 1);
               reference && reference->Reference_Type_ID == 2) {
        FillLinkLevel(links, nodeId, reference->Foreign_Table_ID, counter, sources);
    }
    return true;
}

bool BuildSearchLink(const TdxMemData &links, double nodeId, TSearchLink &link)
{
    int row = NodeRow(links, nodeId);
    if (row < 0)
        return false;
    const TField &id = links.FieldByName(u"ID");
    const TField &parent = links.FieldByName(u"Parent_ID");
    const TField &fieldId = links.FieldByName(u"Table_Field_ID");
    const TField &tableId = links.FieldByName(u"Table_ID");
    const TField &foreignField = links.FieldByName(u"Foreign_Field_ID");
    const TField &foreignTable = links.FieldByName(u"Foreign_Table_ID");
    const auto firstLevel = [&](int at) {
        return links.RowIsNull(at, parent) || links.RowFloat(at, parent) == 0;
    };
    if (firstLevel(row)
        && links.RowText(row, links.FieldByName(u"Field_Name_View")) == SearchLinksListsText())
        return false;

    TSearchLink result;
    double lastTable = 0;
    int aliasCounter = 199;
    int alias = 0;
    QString &from = result.AdditionalFrom;
    QString &cond = result.AdditionalCondition;
    QString &view = result.View;
    const auto tableStep = [&](double table) {
        if (result.TableID == 0) {
            alias = 99;
            result.TableID = table;
            return;
        }
        alias = ++aliasCounter;
        const TTableInfo *info = GetTableInfo(table);
        from += QStringLiteral(",\n") + (info ? info->Table_Name : QString()) + QStringLiteral(" tab")
                + QString::number(aliasCounter);
    };
    // The join of a link field G to the table the walk stands on.
    const auto joinField = [&](const TFldInfo *field, const QString &tableAlias) {
        if (!field)
            return;
        cond += QStringLiteral("tab") + tableAlias + u'.' + field->Field_Name + QStringLiteral(" AND ");
        if (const TFldInfo *tableField =
                field->Table_ID_Field_ID > 0 ? GetFieldInfo(field->Table_ID_Field_ID) : nullptr)
            cond += QStringLiteral("\ntab") + tableAlias + u'.' + tableField->Field_Name
                    + QStringLiteral(" = ") + Whole(lastTable) + QStringLiteral(" AND ");
    };

    while (row >= 0) {
        const double field = links.RowFloat(row, fieldId);
        const bool onFirstLevel = firstLevel(row);
        if (field > 0) {
            const TFldInfo *linkField = GetFieldInfo(field);
            const double target = links.RowIsNull(row, foreignTable) ? 0 : links.RowFloat(row, foreignTable);
            if (target != 0) {
                tableStep(target);
                lastTable = target;
                const TTableInfo *info = GetTableInfo(target);
                const TFldInfo *key =
                    info ? GetFieldInfoByName(info->Primary_Key_Field.toUpper(), target) : nullptr;
                view += (info ? info->Table_Caption : QString()) + u'('
                        + (key ? key->Field_Caption : QString()) + QStringLiteral(" => ");
                cond += QStringLiteral("\ntab") + QString::number(alias) + u'.'
                        + (key ? key->Field_Name : QString()) + QStringLiteral(" = ");
                view += (linkField ? linkField->Field_Caption : QString()) + u')';
            } else if (!view.isEmpty()) {
                view += (linkField ? linkField->Field_Caption : QString()) + u')';
            }
            if (onFirstLevel) {
                alias = 100;
                result.SubTableID = linkField ? linkField->Table_ID : links.RowFloat(row, tableId);
                joinField(linkField, QString::number(alias));
            } else {
                joinField(linkField, QString::number(aliasCounter + 1));
            }
        } else {
            const double table = links.RowFloat(row, tableId);
            tableStep(table);
            if (!links.RowIsNull(row, foreignField) && links.RowFloat(row, foreignField) != 0) {
                const TFldInfo *join = GetFieldInfo(links.RowFloat(row, foreignField));
                view += TableCaption(table) + u'(' + (join ? join->Field_Caption : QString())
                        + QStringLiteral(" => ");
                // A dynamic link that may point here holds other tables' keys
                // too: only its rows that point at the parent's table join.
                const TFldInfo *tableField =
                    join && join->Table_ID_Field_ID > 0 ? GetFieldInfo(join->Table_ID_Field_ID) : nullptr;
                const int parentRow = NodeRow(links, links.RowFloat(row, parent));
                if (tableField && parentRow >= 0)
                    cond += QStringLiteral("\ntab") + QString::number(alias) + u'.' + tableField->Field_Name
                            + QStringLiteral(" = ") + Whole(links.RowFloat(parentRow, tableId))
                            + QStringLiteral(" AND ");
                cond += QStringLiteral("\ntab") + QString::number(alias) + u'.'
                        + (join ? join->Field_Name : QString()) + QStringLiteral(" = ");
                lastTable = join ? join->Table_ID : 0;
            }
        }
        if (onFirstLevel || links.RowIsNull(row, id))
            break;
        row = NodeRow(links, links.RowFloat(row, parent));
    }
    if (cond.endsWith(QLatin1String(" AND ")))
        cond.chop(4);
    if (cond.endsWith(QLatin1String(" AND")))
        cond.chop(3);
    result.Path = PathOf(links, NodeRow(links, nodeId));
    link = result;
    return true;
}

double FindSearchLinkNode(TdxMemData &links, double tableId, const QString &path, double &counter,
                          const TSearchLinkSources &sources)
{
    if (path.isEmpty())
        return 0;
    if (!links.Active())
        links.Open();
    if (links.IsEmpty())
        FillLinkLevel(links, 0, tableId, counter, sources);
    const TField &id = links.FieldByName(u"ID");
    double node = 0;
    for (const QString &step : path.split(u'/')) {
        if (node != 0 && !ExpandLinkNode(links, node, counter, sources))
            return 0;
        double next = 0;
        for (int row = 0; row < links.RecordCount() && next == 0; ++row)
            if (ParentOf(links, row) == node && StepOf(links, row) == step)
                next = links.RowFloat(row, id);
        if (next == 0)
            return 0;
        node = next;
    }
    return node;
}

void ApplySearchLink(THookData &hook, const TSearchLink &link)
{
    hook.TableID = link.TableID;
    hook.BaseTableID = link.SubTableID;
    hook.AdditionalFrom = link.AdditionalFrom;
    hook.AdditionalCondition = link.AdditionalCondition;
    hook.SearchLinkPath = link.Path;
}

void ClearSearchLink(THookData &hook)
{
    if (hook.BaseTableID != 0)
        hook.TableID = hook.BaseTableID;
    hook.BaseTableID = 0;
    hook.AdditionalFrom.clear();
    hook.AdditionalCondition.clear();
    hook.SearchLinkPath.clear();
    // A link once kept aside must not come back with the standard page.
    hook.SavedTableID = 0;
    hook.SavedSubTableID = 0;
    hook.SavedAdditionalFrom.clear();
    hook.SavedAdditionalCondition.clear();
}

void KeepSearchLinkForPage(THookData &hook, bool standardPage)
{
    if (standardPage) {
        if (hook.BaseTableID != 0 || hook.SavedSubTableID <= 0)
            return;
        hook.BaseTableID = hook.SavedSubTableID;
        hook.TableID = hook.SavedTableID;
        hook.AdditionalFrom = hook.SavedAdditionalFrom;
        hook.AdditionalCondition = hook.SavedAdditionalCondition;
        return;
    }
    if (hook.BaseTableID <= 0)
        return;
    hook.SavedTableID = hook.TableID;
    hook.SavedSubTableID = hook.BaseTableID;
    hook.SavedAdditionalFrom = hook.AdditionalFrom;
    hook.SavedAdditionalCondition = hook.AdditionalCondition;
    hook.TableID = hook.BaseTableID;
    hook.BaseTableID = 0;
    hook.AdditionalFrom.clear();
    hook.AdditionalCondition.clear();
}

} // namespace vorn
