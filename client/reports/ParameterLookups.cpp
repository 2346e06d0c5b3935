#include "ParameterLookups.h"

#include "ClientStoreQubrix.h"
#include "DBDescription.h"
#include "Field.h"
#include "MemData.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "TemplateSql.h"
#include "dmQB.h"

namespace vorn {
namespace {

// The row of the list whose key field holds the key, shown as its control
// shows it: a book's control every list field followed by a blank (the
// text trimmed, as the form reads it), a query's control its first one.
std::optional<QString> FindKey(TLookupList &list, double key, bool everyField)
{
    if (!list.Rows || !list.Rows->Active() || !list.Rows->FindField(list.KeyField))
        return std::nullopt;
    TKeptPlace place(*list.Rows);
    const QStringList fields = list.ListFields.split(u';', Qt::SkipEmptyParts);
    for (list.Rows->First(); !list.Rows->Eof(); list.Rows->Next()) {
        if (list.Rows->FieldByName(list.KeyField).AsFloat() != key)
            continue;
        QStringList shown;
        for (const QString &name : fields) {
            const TField *field = list.Rows->FindField(name);
            if (field && !field->IsNull())
                shown << field->AsString();
            if (!everyField)
                break;
        }
        return shown.join(u' ').trimmed();
    }
    return std::nullopt;
}

// A cached book shows its record preview fields, those its rows have.
QString PreviewListFields(const TComponent *books, const TdxMemData &rows, double tableId)
{
    auto *preview = books ? books->FindComponent<TdxMemData>(QStringLiteral("mdRECORD_PREVIEW_FIELDS")) : nullptr;
    if (!preview || !preview->Active() || !preview->FindField(u"Table_ID") || !preview->FindField(u"Table_Field_ID"))
        return {};
    QStringList names;
    for (const QString &name : GetPreviewFieldNames(*preview, tableId).split(u';', Qt::SkipEmptyParts))
        if (rows.FindField(name))
            names << name;
    return names.join(u';');
}

// A list without list fields shows the key field's name without "_ID" when
// the rows have it, else every field after the first that the server did not
// mark hidden (a key it sends hidden is no text to choose by).
void ChooseListFields(TLookupList &list)
{
    if (!list.ListFields.isEmpty() || !list.Rows)
        return;
    const QString bare = list.KeyField.left(list.KeyField.size() - 3);
    if (list.KeyField.size() > 3 && list.Rows->FindField(bare)) {
        list.ListFields = bare;
        return;
    }
    QStringList names;
    for (int i = 2; i < list.Rows->FieldCount(); ++i) // 0 is RecId
        if (list.Rows->Fields(i).Visible())
            names << list.Rows->Fields(i).FieldName();
    list.ListFields = names.join(u';');
}

} // namespace

TParameterLookups::TParameterLookups(TdmQB &templateModule, TComponent *cachedBooks)
    : FTemplate(templateModule), FCachedBooks(cachedBooks)
{
}

TParameterLookups::~TParameterLookups() = default;

void TParameterLookups::Connect(TParameterSources &sources)
{
    sources.QueryDefault = [this](const QString &sql) { return QueryDefault(sql); };
    sources.FindListKey = [this](const TTemplateParameter &p, const ParameterValues &before, double key) {
        return FindListKey(p, before, key);
    };
    sources.QueryText = [this](const TTemplateParameter &p) { return QueryText(p); };
}

std::optional<QVariantList> TParameterLookups::QueryDefault(const QString &sql)
{
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    TdxMemData rows;
    // The server's clock may stand on another day than the person's: the
    // default proposes from the program's day, as every other default does.
    if (!store || !store->GetQueryResult(SysdateAsMoment(sql, NowDays()), &rows, QString()) || rows.IsEmpty())
        return std::nullopt;
    rows.First();
    QVariantList columns;
    for (int i = 1; i < rows.FieldCount(); ++i) // 0 is RecId
        columns << rows.Fields(i).Value();
    return columns;
}

QString TParameterLookups::QueryText(const TTemplateParameter &parameter) const
{
    TdxMemData &sqls = *FTemplate.TemplateSQLs();
    TKeptPlace place(sqls);
    const QString id = QString::number(parameter.SqlID, 'g', 15);
    for (sqls.First(); !sqls.Eof(); sqls.Next())
        if (QString::number(sqls.FieldByName(u"SQL_ID").AsFloat(), 'g', 15) == id)
            return TdmQB::SqlText(sqls);
    return QString();
}

std::optional<QString> TParameterLookups::FindListKey(const TTemplateParameter &parameter,
                                                      const ParameterValues &before, double key)
{
    auto it = FLists.find(parameter.Name);
    TLookupList &list = it != FLists.end() ? it->second : Fetch(parameter, before);
    return FindKey(list, key, parameter.Type == 8);
}

TLookupList *TParameterLookups::List(const QString &parameterName)
{
    const auto it = FLists.find(parameterName);
    return it == FLists.end() ? nullptr : &it->second;
}

TLookupList &TParameterLookups::Refresh(const TTemplateParameter &parameter, const ParameterValues &before)
{
    FLists.erase(parameter.Name);
    return Fetch(parameter, before);
}

TLookupList &TParameterLookups::Fetch(const TTemplateParameter &parameter, const ParameterValues &before)
{
    TLookupList &list = FLists[parameter.Name];
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    if (parameter.Type == 8) {
        const double tableId = GetTableIDByName(parameter.Directory);
        const TTableInfo *table = tableId > 0 ? GetTableInfo(tableId) : nullptr;
        TdxMemData *cached =
            table && table->Table_ID > 0 && FCachedBooks
                ? FCachedBooks->FindComponent<TdxMemData>(QStringLiteral("mddir") + table->Table_Name)
                : nullptr;
        if (cached) {
            list.Rows = cached;
            list.Cached = true;
            list.KeyField = table->Primary_Key_Field;
            list.ListFields = PreviewListFields(FCachedBooks, *cached, table->Table_ID);
        } else {
            list.Own = std::make_unique<TdxMemData>();
            list.Rows = list.Own.get();
            if (store)
                store->GetDirectory(parameter.Directory, *list.Own, list.KeyField);
        }
        ChooseListFields(list);
        return list;
    }
    list.Own = std::make_unique<TdxMemData>();
    list.Rows = list.Own.get();
    list.KeyField = parameter.SqlKeyField;
    list.ListFields = parameter.SqlDisplayFields.trimmed().replace(u' ', u';').replace(u',', u';');
    if (!store)
        return list;
    const double templateId = FTemplate.TemplateRow()->FieldByName(u"TemplateID").AsFloat();
    // Only a query naming other parameters gets their values, as packet
    // parameters the server binds: typed values never enter SQL text.
    if (QueryText(parameter).contains(u':')) {
        QByteArray text;
        TPacker packer(&text);
        PackParameterValues(packer, before);
        store->GetQueryResult(templateId, parameter.SqlID, list.Own.get(), QString(), &packer);
    } else {
        store->GetQueryResult(templateId, parameter.SqlID, list.Own.get(), QString());
    }
    return list;
}

} // namespace vorn
