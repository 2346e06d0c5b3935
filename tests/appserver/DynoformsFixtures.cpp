#include "DynoformsFixtures.h"

#include "DateTime.h"
#include "DescriptionTablesFixtures.h"
#include "DirectoriesFixtures.h"
#include "FixtureFolder.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerRights.h"
#include "StringUtils.h"
#include "TriggerReplyFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace vorn::test {
namespace {

struct TCondition {
    QString Field;
    int Type = 0;
    int DataType = 0; // 0 when the request names none
    QString Value;
    QString Begin, End;
    QString ContextIndex;
};

// "<FIELD>_SEARCH_VALUE" (or its "_BEG" and "_END" bounds) with
// "<FIELD>_SEARCH_TYPE" and "<FIELD>_SEARCH_DATA_TYPE", as the client sends
// them; nothing of it is ever run as SQL.
std::vector<TCondition> Conditions(TPacker &packer)
{
    std::map<QString, TCondition> conditions;
    for (int i = 0; i < packer.Count(); ++i) {
        const QString name = packer.ParameterAt(i)->Name;
        const int at = name.indexOf(QLatin1String("_SEARCH_VALUE"));
        if (at <= 0)
            continue;
        const QString field = name.left(at);
        const QString bound = name.mid(at + 13);
        TCondition &condition = conditions[field];
        condition.Field = field;
        condition.Type = packer.GetInteger(field + QStringLiteral("_SEARCH_TYPE"));
        if (packer.HasParameter(field + QStringLiteral("_SEARCH_DATA_TYPE")))
            condition.DataType = packer.GetInteger(field + QStringLiteral("_SEARCH_DATA_TYPE"));
        if (packer.HasParameter(field + QStringLiteral("_CONTEXT_INDEX")))
            condition.ContextIndex = packer.GetString(field + QStringLiteral("_CONTEXT_INDEX"));
        (bound == u"_BEG"   ? condition.Begin
         : bound == u"_END" ? condition.End
                            : condition.Value) = packer.GetString(name);
    }
    std::vector<TCondition> list;
    for (auto &[field, condition] : conditions)
        list.push_back(condition);
    return list;
}

// A value as a number: numbers as they are, dates as day numbers.
std::optional<double> NumberOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QDateTime)
        return DaysFromDateTime(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return QDateToDateTime(value.toDate());
    bool ok = false;
    const double number = QString(value.toString()).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

bool NumberMatches(const QVariant &value, const TCondition &condition)
{
    const std::optional<double> number = NumberOf(value);
    if (!number)
        return false;
    const auto bound = [](const QString &text) { return NumberOf(text).value_or(0); };
    switch (condition.Type) {
    case 1:
        return *number >= bound(condition.Begin) && *number <= bound(condition.End);
    case 2:
        return *number >= bound(condition.Value);
    case 3:
        return *number <= bound(condition.Value);
    default:
        return *number == bound(condition.Value);
    }
}

bool TextMatches(const QVariant &value, const TCondition &condition)
{
    const QString text = VariantToText(value);
    switch (condition.Type) {
    case 1:
        return text.contains(condition.Value, Qt::CaseInsensitive);
    case 2:
        return text.startsWith(condition.Value, Qt::CaseInsensitive);
    case 3:
        return text.endsWith(condition.Value, Qt::CaseInsensitive);
    default:
        return text.compare(condition.Value, Qt::CaseInsensitive) == 0;
    }
}

bool Matches(const TdxMemData &table, int row, const TCondition &condition)
{
    // A context search looks for its text in the column its index names.
    const TField *field = table.FindField(condition.DataType == 8 ? condition.ContextIndex : condition.Field);
    if (!field)
        return true;
    const QVariant value = table.RowValue(row, *field);
    // A list of keys (the rows of several records at once).
    if (condition.Type == 4) {
        for (const QString &item : condition.Value.split(u',', Qt::SkipEmptyParts))
            if (FixtureValueEquals(value, item))
                return true;
        return false;
    }
    switch (condition.DataType) {
    case 1:
    case 2:
        return TextMatches(value, condition);
    case 3:
    case 4:
    case 5:
        return NumberMatches(value, condition);
    case 6:
        // Lookups and numbers share the data type: a lookup asks for a
        // record, any record (5) or none (an empty value); a number's
        // period (1) sends its bounds and no value at all.
        if (condition.Type == 5) // any record
            return !value.isNull();
        if (condition.Type != 1 && condition.Value.isEmpty()) // no record
            return value.isNull();
        return NumberMatches(value, condition);
    case 7:
        return (NumberOf(value).value_or(0) != 0) == (condition.Value == u"1");
    case 8:
        return VariantToText(value).contains(condition.Value, Qt::CaseInsensitive);
    default:
        break;
    }
    // Requests of other kinds: 0 equal, 1 contains.
    if (condition.Type == 1)
        return VariantToText(value).contains(condition.Value, Qt::CaseInsensitive);
    return FixtureValueEquals(value, condition.Value);
}

bool Passes(const TdxMemData &table, int row, const std::vector<TCondition> &conditions)
{
    for (const TCondition &condition : conditions)
        if (!Matches(table, row, condition))
            return false;
    return true;
}

// The field a sub-table shares with its parent: the first "..._ID" of the
// child that the parent has too.
const TField *LinkField(const TdxMemData &parent, const TdxMemData &child)
{
    for (int i = 1; i < child.FieldCount(); ++i) {
        const TField &field = child.Fields(i);
        if (field.FieldName().endsWith(QLatin1String("_ID"), Qt::CaseInsensitive)
            && parent.FindField(field.FieldName()))
            return &field;
    }
    return nullptr;
}

// A value as a join compares it: numbers by their value, whatever the
// field's type, texts as they stand; empty for a null.
QString JoinValue(const TdxMemData &table, int row, const TField &field)
{
    const QVariant value = table.RowValue(row, field);
    if (value.isNull())
        return {};
    bool number = false;
    const double n = value.toDouble(&number);
    return number ? QString::number(n, 'g', 17) : value.toString();
}

// One term of a join's condition: "tabA.F = tabB.G" or "tabA.F = <number>".
struct TJoinTerm {
    int Alias = 0;
    QString Field;
    int OtherAlias = 0;
    QString OtherField;
    QString Constant;
};

std::vector<TJoinTerm> JoinTerms(const QString &condition)
{
    static const QRegularExpression andWord(QStringLiteral("\\s+AND\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression term(
        QStringLiteral("^tab(\\d+)\\.(\\w+)\\s*=\\s*(?:tab(\\d+)\\.(\\w+)|(-?\\d+(?:\\.\\d+)?))$"));
    std::vector<TJoinTerm> terms;
    for (const QString &text : condition.split(andWord, Qt::SkipEmptyParts)) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QRegularExpressionMatch match = term.match(trimmed);
        if (!match.hasMatch())
            throw TServerError{"", "UnknownException", 1,
                               "Условие связи не разобрано: " + trimmed.toStdString(), 0};
        TJoinTerm each;
        each.Alias = match.captured(1).toInt();
        each.Field = match.captured(2);
        if (match.capturedLength(3) > 0) {
            each.OtherAlias = match.captured(3).toInt();
            each.OtherField = match.captured(4);
        } else {
            each.Constant = QString::number(match.captured(5).toDouble(), 'g', 17);
        }
        terms.push_back(std::move(each));
    }
    return terms;
}

// A search through a chosen link, as a server runs its join: the searched
// table is tab99 (its rows that pass the conditions), the window's own table
// ("Sub_Table_ID") tab100, the tables "Additional_From" names tab200 on;
// "Additional_Condition" ties them by equal fields. The answer is the rows
// of the window's own table that some chain of joined rows reaches.
// Fixtures may keep the answer of an exact join ("searches/by_link.tsv",
// keys separated by commas) for tables they hold no rows of.
std::unique_ptr<TdxMemData> SearchByLink(TFixtureFolder &fixtures, TPacker &request,
                                         const std::vector<TCondition> &conditions,
                                         const TGrant &searchedSeen)
{
    const QString from = request.HasParameter(QStringLiteral("Additional_From"))
                             ? request.GetString(QStringLiteral("Additional_From"))
                             : QString();
    const QString condition = request.HasParameter(QStringLiteral("Additional_Condition"))
                                  ? request.GetString(QStringLiteral("Additional_Condition"))
                                  : QString();
    const double ownTable = request.GetDouble(QStringLiteral("Sub_Table_ID"));
    TdxMemData &own = fixtures.TableRows(ownTable);
    TdxMemData *links = fixtures.Table(QStringLiteral("searches/by_link.tsv"));
    const TField *fromField = links ? links->FindField(u"Additional_From") : nullptr;
    const TField *conditionField = links ? links->FindField(u"Additional_Condition") : nullptr;
    for (int row = 0; fromField && conditionField && row < links->RowCount(); ++row) {
        if (links->RowText(row, *fromField) != from || links->RowText(row, *conditionField) != condition)
            continue;
        const TField &key = own.FieldByName(fixtures.PrimaryKeyField(ownTable));
        const QStringList keys =
            links->RowText(row, links->FieldByName(u"Keys")).split(u',', Qt::SkipEmptyParts);
        return TFixtureFolder::CopyRows(own, [&](int at) {
            return std::any_of(keys.begin(), keys.end(), [&](const QString &k) {
                return FixtureValueEquals(own.RowValue(at, key), k);
            });
        });
    }

    std::map<int, TdxMemData *> tables{
        {99, &fixtures.TableRows(request.GetDouble(QStringLiteral("Search_In_Table_ID")))}, {100, &own}};
    static const QRegularExpression joined(QStringLiteral("(\\w+)\\s+tab(\\d+)"));
    TdxMemData &described = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"));
    for (auto it = joined.globalMatch(from); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QVariant id =
            described.Lookup(QStringLiteral("Table_Name"), match.captured(1), QStringLiteral("Table_ID"));
        if (id.isNull())
            throw TServerError{"", "UnknownException", 1,
                               "Таблица связи не описана: " + match.captured(1).toStdString(), 0};
        tables[match.captured(2).toInt()] = &fixtures.TableRows(id.toDouble());
    }
    const std::vector<TJoinTerm> terms = JoinTerms(condition);
    const auto fieldOf = [&](int alias, const QString &name) -> const TField & {
        const auto table = tables.find(alias);
        const TField *field = table == tables.end() ? nullptr : table->second->FindField(name);
        if (!field)
            throw TServerError{
                "", "UnknownException", 1,
                "Поле связи не найдено: tab" + std::to_string(alias) + "." + name.toStdString(), 0};
        return *field;
    };
    for (const TJoinTerm &term : terms) {
        fieldOf(term.Alias, term.Field);
        if (term.OtherAlias)
            fieldOf(term.OtherAlias, term.OtherField);
    }
    const auto constantsHold = [&](int alias, int row) {
        return std::all_of(terms.begin(), terms.end(), [&](const TJoinTerm &term) {
            return term.OtherAlias || term.Alias != alias
                   || JoinValue(*tables[alias], row, fieldOf(alias, term.Field)) == term.Constant;
        });
    };

    // Each chain of rows, one row per table joined so far, starting from
    // the searched rows; a table joins through a term tying it to one
    // already joined, and every other term between joined tables must hold.
    using TChain = std::map<int, int>;
    std::vector<TChain> chains;
    TdxMemData &searched = *tables[99];
    for (int row = 0; row < searched.RowCount(); ++row)
        if (Passes(searched, row, conditions) && constantsHold(99, row) && searchedSeen.Passes(searched, row))
            chains.push_back({{99, row}});
    std::set<int> bound{99};
    while (bound.size() < tables.size()) {
        const TJoinTerm *tie = nullptr;
        bool flipped = false;
        for (const TJoinTerm &term : terms) {
            if (!term.OtherAlias)
                continue;
            if (bound.count(term.Alias) && !bound.count(term.OtherAlias)) {
                tie = &term;
                flipped = false;
                break;
            }
            if (bound.count(term.OtherAlias) && !bound.count(term.Alias)) {
                tie = &term;
                flipped = true;
                break;
            }
        }
        if (!tie)
            throw TServerError{"", "UnknownException", 1, "Условие связи не связывает все таблицы", 0};
        const int known = flipped ? tie->OtherAlias : tie->Alias;
        const int joining = flipped ? tie->Alias : tie->OtherAlias;
        const TField &knownField = fieldOf(known, flipped ? tie->OtherField : tie->Field);
        const TField &joiningField = fieldOf(joining, flipped ? tie->Field : tie->OtherField);
        TdxMemData &table = *tables[joining];
        std::multimap<QString, int> byValue;
        for (int row = 0; row < table.RowCount(); ++row)
            if (const QString value = JoinValue(table, row, joiningField);
                !value.isEmpty() && constantsHold(joining, row))
                byValue.emplace(value, row);
        bound.insert(joining);
        std::vector<TChain> longer;
        for (const TChain &chain : chains) {
            const QString value = JoinValue(*tables[known], chain.at(known), knownField);
            for (auto [at, end] = byValue.equal_range(value); !value.isEmpty() && at != end; ++at) {
                TChain next = chain;
                next[joining] = at->second;
                const bool holds = std::all_of(terms.begin(), terms.end(), [&](const TJoinTerm &term) {
                    return !term.OtherAlias || !next.count(term.Alias) || !next.count(term.OtherAlias)
                           || JoinValue(*tables[term.Alias], next[term.Alias],
                                        fieldOf(term.Alias, term.Field))
                                  == JoinValue(*tables[term.OtherAlias], next[term.OtherAlias],
                                               fieldOf(term.OtherAlias, term.OtherField));
                });
                if (holds)
                    longer.push_back(std::move(next));
            }
        }
        chains = std::move(longer);
    }
    std::set<int> reached;
    for (const TChain &chain : chains)
        reached.insert(chain.at(100));
    return TFixtureFolder::CopyRows(own, [&](int row) { return reached.count(row) > 0; });
}

QString TextParameter(TPacker &request, const QString &name)
{
    return request.HasParameter(name) ? request.GetString(name) : QString();
}

// A search with SQL texts of its own outside a search by link (a select
// expression, a condition): we never run SQL, so "searches/conditions.tsv"
// keeps the answer for the exact texts: one row of "Res" for a select
// expression, else the searched table's rows of the "Keys" (separated by
// commas). Unknown texts are refused with the texts.
std::unique_ptr<TdxMemData> CannedSearch(TFixtureFolder &fixtures, TPacker &request)
{
    const QString select = TextParameter(request, QStringLiteral("Additional_Select_Condition"));
    const QString condition = TextParameter(request, QStringLiteral("Additional_Condition"));
    TdxMemData *canned = fixtures.Table(QStringLiteral("searches/conditions.tsv"));
    for (int row = 0; canned && row < canned->RowCount(); ++row) {
        if (canned->RowText(row, canned->FieldByName(u"Additional_Select_Condition")) != select
            || canned->RowText(row, canned->FieldByName(u"Additional_Condition")) != condition)
            continue;
        if (!select.isEmpty()) {
            auto rows = std::make_unique<TdxMemData>();
            rows->CreateField(QStringLiteral("Res"), ftWideString, 400);
            rows->Open();
            rows->AppendRecord({canned->RowText(row, canned->FieldByName(u"Res"))});
            return rows;
        }
        const double tableId = request.GetDouble(QStringLiteral("Search_In_Table_ID"));
        TdxMemData &table = fixtures.TableRows(tableId);
        const TField &key = table.FieldByName(fixtures.PrimaryKeyField(tableId));
        const QStringList keys =
            canned->RowText(row, canned->FieldByName(u"Keys")).split(u',', Qt::SkipEmptyParts);
        return TFixtureFolder::CopyRows(table, [&](int at) {
            return std::any_of(keys.begin(), keys.end(), [&](const QString &k) {
                return FixtureValueEquals(table.RowValue(at, key), k);
            });
        });
    }
    // Said as the database says what it cannot run, in the program's words.
    const QString what = select.isEmpty()
                             ? QStringLiteral("условию отбора «%1»").arg(condition)
                             : QStringLiteral("выражению «%1» с условием «%2»").arg(select, condition);
    throw TServerError{"", "UnknownException", 1,
                       QStringLiteral("Сервер не может выбрать записи по %1: такой отбор ему не задан.")
                           .arg(what)
                           .toStdString(),
                       0};
}

// ---- versions of records (the history a table keeps) ----

TdxMemData *SessionRows(TFixtureFolder &fixtures, double tableId);

// The versions a table keeps ("tables/<NAME>_HISTORY.tsv": "H__ID",
// "H__DATE" and the columns each version holds); null when it keeps none.
TdxMemData *HistoryTable(TFixtureFolder &fixtures, double tableId)
{
    const QString name = tableId > 0 ? fixtures.TableName(tableId) : QString();
    return name.isEmpty() ? nullptr
                          : fixtures.Table(QStringLiteral("tables/") + name + QStringLiteral("_HISTORY.tsv"));
}

// The versions of the table's records as a search in history answers them:
// each version's number and date, then every column of the table with the
// values the version kept, so that the search's conditions apply to it as
// to the record. A column the version did not keep stays empty: the record's
// present value there would show a later change on an earlier version.
// Null when the table keeps no history.
std::unique_ptr<TdxMemData> HistoryVersions(TFixtureFolder &fixtures, double tableId)
{
    TdxMemData *history = HistoryTable(fixtures, tableId);
    if (!history)
        return nullptr;
    TdxMemData &records = fixtures.TableRows(tableId);
    const QString keyField = fixtures.PrimaryKeyField(tableId);
    const TField *recordKey = records.FindField(keyField);
    const TField *versionKey = history->FindField(keyField);
    // Versions that do not name their record are answered as they are kept.
    if (!recordKey || !versionKey)
        return TFixtureFolder::CopyRows(*history, [](int) { return true; });
    auto versions = std::make_unique<TdxMemData>();
    // The version's own columns ("H__ID", "H__DATE" first), then the others
    // of the table.
    for (const TdxMemData *columns : {history, &records})
        for (int i = 0; i < columns->FieldCount(); ++i) {
            const TField &field = columns->Fields(i);
            if (&field == columns->RecIdField() || versions->FindField(field.FieldName()))
                continue;
            versions->CreateField(field.FieldName(), field.DataType(), field.Size());
            versions->FieldByName(field.FieldName()).SetDisplayLabel(field.DisplayLabel());
        }
    versions->Open();
    for (int version = 0; version < history->RowCount(); ++version) {
        versions->Append();
        for (int i = 0; i < versions->FieldCount(); ++i) {
            TField &field = versions->Fields(i);
            if (&field == versions->RecIdField())
                continue;
            if (const TField *own = history->FindField(field.FieldName()))
                field.SetValue(history->RowValue(version, *own));
        }
        versions->Post();
    }
    return versions;
}

// The names of the table's audited fields ("AUDIT_SETTINGS": a row of the
// table with a field's id).
QStringList AuditedFields(TFixtureFolder &fixtures, double tableId)
{
    QStringList names;
    TdxMemData *settings = fixtures.Table(QStringLiteral("tables/AUDIT_SETTINGS.tsv"));
    if (!settings)
        return names;
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    const TField *table = settings->FindField(u"Table_ID");
    const TField *field = settings->FindField(u"Table_Field_ID");
    for (int row = 0; table && field && row < settings->RowCount(); ++row)
        if (settings->RowFloat(row, *table) == tableId && !settings->RowIsNull(row, *field)
            && settings->RowFloat(row, *field) > 0)
            names << fields
                         .Lookup(QStringLiteral("Table_Field_ID"), settings->RowFloat(row, *field),
                                 QStringLiteral("Field_Name"))
                         .toString();
    names.removeAll(QString());
    return names;
}

// A record as it stands, by column name; empty when there is none.
QVariantMap RecordValues(const TdxMemData &rows, const QString &keyField, double key)
{
    QVariantMap values;
    const TField *keyColumn = rows.FindField(keyField);
    const int row = keyColumn && key > 0 ? rows.FindRowByKey(*keyColumn, key) : -1;
    for (int i = 0; row >= 0 && i < rows.FieldCount(); ++i)
        if (&rows.Fields(i) != rows.RecIdField())
            values.insert(rows.Fields(i).FieldName().toUpper(), rows.RowValue(row, rows.Fields(i)));
    return values;
}

// A save that changed an audited field of a table that keeps history adds
// a version of the record as saved, dated now, as the database's audit
// trigger does; other saves add none.
void RecordVersion(TFixtureFolder &fixtures, double tableId, const QString &keyField, double key,
                   const QVariantMap &before)
{
    TdxMemData *history = HistoryTable(fixtures, tableId);
    TdxMemData *rows = history ? SessionRows(fixtures, tableId) : nullptr;
    if (!rows)
        return;
    const QVariantMap after = RecordValues(*rows, keyField, key);
    const QStringList audited = AuditedFields(fixtures, tableId);
    const bool changed = std::any_of(audited.begin(), audited.end(), [&](const QString &name) {
        const QVariant was = before.value(name.toUpper());
        const QVariant now = after.value(name.toUpper());
        return was.isNull() != now.isNull() || VariantToText(was) != VariantToText(now);
    });
    if (after.isEmpty() || !changed)
        return;
    double number = 0;
    if (const TField *id = history->FindField(u"H__ID"))
        for (int row = 0; row < history->RowCount(); ++row)
            number = std::max(number, history->RowFloat(row, *id));
    history->Append();
    for (int i = 0; i < history->FieldCount(); ++i) {
        TField &field = history->Fields(i);
        const QString name = field.FieldName().toUpper();
        if (&field == history->RecIdField())
            continue;
        if (name == u"H__ID")
            field.SetAsFloat(number + 1);
        else if (name == u"H__DATE")
            field.SetAsDateTime(DaysFromDateTime(fixtures.Now()));
        else if (after.contains(name))
            field.SetValue(after.value(name));
    }
    history->Post();
}

// Each sub-table a save carries ("Table" N with rows), by its number and
// table.
void ForEachSentTable(TPacker &save, const std::function<void(int n, double tableId)> &each)
{
    for (int n = 0; n < 99; ++n) {
        const QString tableIdName = QStringLiteral("Table%1.TableID").arg(n);
        if (!save.HasParameter(tableIdName))
            break;
        if (!save.IsParameterEmpty(QStringLiteral("Table%1.Data").arg(n)))
            each(n, save.GetDouble(tableIdName));
    }
}

// The key a save names for its record: 0 for a new one or none.
double SentKey(TPacker &save, const QString &keyField)
{
    return !keyField.isEmpty() && save.HasParameter(keyField) && !save.IsParameterEmpty(keyField)
               ? save.GetDouble(keyField)
               : 0;
}

// A sub-table row of a save as its record's values, without the save's
// own markers.
void RowToValues(TdxMemData &rows, int row, TPacker &values)
{
    rows.SetRecNo(row + 1);
    RecordToPacket(rows, nullptr, &values);
    values.DeleteParameter(QStringLiteral("NewID"));
    values.DeleteParameter(QStringLiteral("Sys_Is_Deleted_Row"));
}

// A refusal the program shows in words, as the database's own error
// raised by the rights' policy reaches it.
[[noreturn]] void RefuseRight(const QString &words)
{
    throw TServerError{"", "DatabaseException", 20001, words.toStdString(), 20001};
}

// The view right the session's user reads a table's rows by, as her roles
// give it at the request, read through the rights' row conditions. A table
// they give no view of is refused in words, but for the roles' own tables,
// of which she reads her own rows (the program reads her rights at her
// logon).
TGrant ViewGrant(TFixtureFolder &fixtures, const TAsker &asker, double tableId)
{
    TGrant grant = RolesGrant(fixtures, asker, tableId, ViewAction);
    if (grant.Given)
        return grant;
    if (std::optional<TRowCondition> own = OwnRightsCondition(fixtures, asker, tableId))
        return {true, {*own}};
    RefuseRight(NoRightWords(fixtures, tableId, ViewAction));
}

// The rows the grant lets through.
std::unique_ptr<TdxMemData> Visible(std::unique_ptr<TdxMemData> rows, const TGrant &grant)
{
    if (grant.Conditions.empty())
        return rows;
    return TFixtureFolder::CopyRows(*rows, [&](int row) { return grant.Passes(*rows, row); });
}

// The table that keeps the versions of a table (mdHISTORY_TABLES); 0 when
// the description names none.
double HistoryTableID(TFixtureFolder &fixtures, double tableId)
{
    TdxMemData *histories = fixtures.Table(QStringLiteral("description/mdHISTORY_TABLES.tsv"));
    const QVariant name = histories ? histories->Lookup(QStringLiteral("Original_Table_ID"), tableId,
                                                        QStringLiteral("HISTORY_TABLE_NAME"))
                                    : QVariant();
    if (name.isNull())
        return 0;
    const QVariant id = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"))
                            .Lookup(QStringLiteral("Table_Name"), name, QStringLiteral("Table_ID"));
    return id.isNull() ? 0 : id.toDouble();
}

bool TreeSearch(TPacker &request)
{
    return request.HasParameter(QStringLiteral("TREE_SEARCH_ENABLED"))
           && request.GetInteger(QStringLiteral("TREE_SEARCH_ENABLED")) == 1;
}

// A tree's search with "Показать дочерние записи": the rows found bring
// every row below them ("PARENT_" + key names a row's parent), as the
// agents of an agency found by its name.
void AddDescendants(const TdxMemData &table, const QString &keyName, std::vector<bool> &found)
{
    const TField *key = keyName.isEmpty() ? nullptr : table.FindField(keyName);
    const TField *parent = key ? table.FindField(QStringLiteral("PARENT_") + keyName) : nullptr;
    if (!parent)
        return;
    std::set<QString> keys;
    for (int row = 0; row < table.RowCount(); ++row)
        if (found[size_t(row)])
            keys.insert(JoinValue(table, row, *key));
    for (bool grown = true; grown;) {
        grown = false;
        for (int row = 0; row < table.RowCount(); ++row)
            if (!found[size_t(row)] && !table.RowIsNull(row, *parent)
                && keys.count(JoinValue(table, row, *parent))) {
                found[size_t(row)] = true;
                keys.insert(JoinValue(table, row, *key));
                grown = true;
            }
    }
}

// The rows of a search: the table searched, filtered by the conditions, and
// then each sub-table level's rows that belong to the level above; every
// table's rows as the user's view rights let her see them.
std::unique_ptr<TdxMemData> Search(TFixtureFolder &fixtures, TPacker &request, const TAsker &asker)
{
    const std::vector<TCondition> conditions = Conditions(request);
    const double tableId = request.GetDouble(QStringLiteral("Search_In_Table_ID"));
    if (request.HasParameter(QStringLiteral("Dont_Use_Standart_Relation_Bool"))
        && request.GetInteger(QStringLiteral("Dont_Use_Standart_Relation_Bool")) == 1)
        return Visible(SearchByLink(fixtures, request, conditions, ViewGrant(fixtures, asker, tableId)),
                       ViewGrant(fixtures, asker, request.GetDouble(QStringLiteral("Sub_Table_ID"))));
    if (!TextParameter(request, QStringLiteral("Additional_Condition")).isEmpty()
        || !TextParameter(request, QStringLiteral("Additional_Select_Condition")).isEmpty()) {
        auto rows = CannedSearch(fixtures, request);
        return TextParameter(request, QStringLiteral("Additional_Select_Condition")).isEmpty()
                   ? Visible(std::move(rows), ViewGrant(fixtures, asker, tableId))
                   : std::move(rows);
    }
    const bool history = request.HasParameter(QStringLiteral("Search_In_History_Bool"))
                         && request.GetInteger(QStringLiteral("Search_In_History_Bool")) == 1;
    const std::unique_ptr<TdxMemData> versions = history ? HistoryVersions(fixtures, tableId) : nullptr;
    TdxMemData &top = versions ? *versions : fixtures.TableRows(tableId);
    // A search in history reads the table that keeps the versions: it is
    // judged by that table's view right, and its rows by the conditions of
    // both tables' rights.
    TGrant seen{true, {}};
    if (!versions)
        seen = ViewGrant(fixtures, asker, tableId);
    else if (TGrant original = RolesGrant(fixtures, asker, tableId, ViewAction); original.Given)
        seen = std::move(original);
    TGrant versionsSeen{true, {}};
    if (versions) {
        const double kept = HistoryTableID(fixtures, tableId);
        versionsSeen = RolesGrant(fixtures, asker, kept > 0 ? kept : tableId, ViewAction);
        if (!versionsSeen.Given)
            RefuseRight(NoRightWords(fixtures, kept > 0 ? kept : tableId, ViewAction));
    }
    std::vector<bool> found(size_t(top.RowCount()));
    for (int row = 0; row < top.RowCount(); ++row)
        found[size_t(row)] = Passes(top, row, conditions);
    if (TreeSearch(request))
        AddDescendants(top, fixtures.PrimaryKeyField(tableId), found);
    auto rows = TFixtureFolder::CopyRows(top, [&](int row) {
        return found[size_t(row)] && seen.Passes(top, row) && versionsSeen.Passes(top, row);
    });
    for (const char *level : {"Sub_Table_ID", "Sub_Sub_Table_ID"}) {
        if (request.IsParameterEmpty(QLatin1String(level)))
            continue;
        const double levelTable = request.GetDouble(QLatin1String(level));
        TdxMemData &child = fixtures.TableRows(levelTable);
        const TGrant childSeen = ViewGrant(fixtures, asker, levelTable);
        const TField *link = LinkField(*rows, child);
        QStringList keys;
        if (link) {
            const TField &parentField = *rows->FindField(link->FieldName());
            for (int row = 0; row < rows->RowCount(); ++row)
                keys << rows->RowText(row, parentField);
        }
        rows = TFixtureFolder::CopyRows(child, [&](int row) {
            return link && keys.contains(child.RowText(row, *link)) && childSeen.Passes(child, row);
        });
    }
    return rows;
}

QByteArray Packet(const TRequest &request)
{
    return request.Packet;
}

// The fixture rows a save or deletion of the table changes; null when the
// table has none.
TdxMemData *SessionRows(TFixtureFolder &fixtures, double tableId)
{
    const QString name = tableId > 0 ? fixtures.TableName(tableId) : QString();
    if (name.isEmpty() || fixtures.PrimaryKeyField(tableId).isEmpty())
        return nullptr;
    if (const QString description = DescriptionFileOf(name); !description.isEmpty())
        return &fixtures.DescriptionTable(description);
    return fixtures.Table(QStringLiteral("tables/") + name + QStringLiteral(".tsv"));
}

// The keys the server gave in one save to the records and rows the client
// sent under temporary (negative) keys, by the temporary key.
using TGivenKeys = std::map<double, double>;

// Puts the given key in place of a temporary one in every value of the
// packet that is a column of the rows, as the server does with a record that
// points at a record or row of the same request by its temporary key. The
// names of the values replaced.
QStringList ReplaceTemporaryKeys(TPacker &values, const TGivenKeys &given, const TdxMemData &columns)
{
    std::vector<std::pair<QString, double>> replacing;
    for (int i = 0; i < values.Count(); ++i) {
        const std::optional<TPackerParameter> parameter = values.ParameterAt(i);
        if (!parameter || parameter->Type == ptBlob || !columns.FindField(parameter->Name))
            continue;
        bool number = false;
        const double value = parameter->Value.toDouble(&number);
        if (const auto found = number && value < 0 ? given.find(value) : given.end(); found != given.end())
            replacing.emplace_back(parameter->Name, found->second);
    }
    QStringList names;
    for (const auto &[name, key] : replacing) {
        values.AddDouble(name, key);
        names << name;
    }
    return names;
}

// The rows of the save's sub-tables ("Table" N ".TableID" and table N) into
// their tables' fixture rows: a row marked "Sys_Is_Deleted_Row" is dropped,
// one with a key of 0 or less is added under a new key (the client's
// temporary key is the server's business only until then), the others
// are updated; the saved record's key replaces a temporary one in the
// row's column of the record's key field, and a row that points at another
// row of the save by its temporary key (a cover at a new risk) points at the
// key that row was given.
void StoreSubTableRows(TFixtureFolder &fixtures, TPacker &save, const QString &recordKeyField,
                       double recordKey, std::atomic<int> &nextKey, TGivenKeys &given)
{
    struct TSent {
        TdxMemData *Target;
        double TableID;
        QString KeyField;
        std::unique_ptr<TdxMemData> Rows;
    };
    std::vector<TSent> sent;
    ForEachSentTable(save, [&](int n, double tableId) {
        TdxMemData *target = SessionRows(fixtures, tableId);
        if (!target)
            return;
        auto rows = std::make_unique<TdxMemData>();
        PacketToMemoryData(save, *rows, n);
        if (StoreDescriptionRows(fixtures, tableId, *rows, recordKey, nextKey))
            return;
        const QString keyField = fixtures.PrimaryKeyField(tableId);
        // Every new row's key first: a row may point at a row of a table
        // that comes later in the save.
        const TField *deleted = rows->FindField(u"Sys_Is_Deleted_Row");
        if (const TField *key = rows->FindField(keyField))
            for (int row = 0; row < rows->RowCount(); ++row)
                if (!rows->RowIsNull(row, *key) && rows->RowFloat(row, *key) < 0
                    && !(deleted && rows->RowBoolean(row, *deleted)))
                    given.emplace(rows->RowFloat(row, *key), double(++nextKey));
        sent.push_back({target, tableId, keyField, std::move(rows)});
    });
    for (TSent &table : sent) {
        TdxMemData &rows = *table.Rows;
        const QString &keyField = table.KeyField;
        const TField *deleted = rows.FindField(u"Sys_Is_Deleted_Row");
        const TField *key = rows.FindField(keyField);
        const TField *parent = rows.FindField(recordKeyField);
        for (int row = 0; key && row < rows.RowCount(); ++row) {
            const double rowKey = rows.RowIsNull(row, *key) ? 0 : rows.RowFloat(row, *key);
            if (deleted && rows.RowBoolean(row, *deleted)) {
                if (rowKey > 0 && table.Target->Locate(keyField, rowKey)) {
                    table.Target->Delete();
                    fixtures.DeletedKeys.insert({table.TableID, rowKey});
                }
                continue;
            }
            QByteArray text;
            TPacker values(&text);
            RowToValues(rows, row, values);
            ReplaceTemporaryKeys(values, given, *table.Target);
            values.AddDouble(keyField, rowKey > 0   ? rowKey
                                       : rowKey < 0 ? given.at(rowKey)
                                                    : double(++nextKey));
            if (parent && (rows.RowIsNull(row, *parent) || rows.RowFloat(row, *parent) <= 0))
                values.AddDouble(recordKeyField, recordKey);
            PacketToRecord(*table.Target, keyField, values);
        }
    }
}

// A save that would give a second row of the table the value of a unique
// key is refused before anything of it is kept, as the database's unique
// index refuses it, with the reason the server words for that key
// ("saves/unique_keys.tsv": the table, its field and the reason, "%1"
// standing for the value). Texts are compared as a person reads them, the
// blanks around them and their case aside, as the index over the trimmed,
// upper-cased logon name compares them; the value is kept without those
// blanks, as the server keeps a logon name.
void CheckUniqueKeys(TFixtureFolder &fixtures, double tableId, TdxMemData &rows, const QString &keyField,
                     double key, TPacker &save)
{
    TdxMemData *keys = fixtures.Table(QStringLiteral("saves/unique_keys.tsv"));
    if (!keys)
        return;
    const QString tableName = fixtures.TableName(tableId);
    const TField *ownKey = rows.FindField(keyField);
    for (int unique = 0; unique < keys->RowCount(); ++unique) {
        const auto cell = [keys, unique](const char16_t *column) {
            return keys->RowText(unique, keys->FieldByName(column));
        };
        const QString fieldName = cell(u"Field");
        const TField *field = rows.FindField(fieldName);
        if (cell(u"Table").compare(tableName, Qt::CaseInsensitive) != 0 || !field || !ownKey
            || !save.HasParameter(fieldName))
            continue;
        const QString value = save.GetString(fieldName).trimmed();
        if (value != save.GetString(fieldName))
            save.AddString(fieldName, value);
        for (int row = 0; row < rows.RowCount(); ++row)
            if ((rows.RowIsNull(row, *ownKey) || rows.RowFloat(row, *ownKey) != key)
                && rows.RowText(row, *field).trimmed().compare(value, Qt::CaseInsensitive) == 0)
                throw TServerError{"", "DatabaseException", 20001, cell(u"Reason").arg(value).toStdString(),
                                   1};
    }
}

// The rows that belong to a deleted record go with it, as the database's
// foreign keys with "on delete cascade" take them ("saves/cascades.tsv":
// the table, the dependent table and its column holding the record's key):
// a deleted user's roles and addresses.
void DeleteDependentRows(TFixtureFolder &fixtures, double tableId, double key)
{
    TdxMemData *cascades = fixtures.Table(QStringLiteral("saves/cascades.tsv"));
    const QString tableName = fixtures.TableName(tableId);
    for (int cascade = 0; cascades && cascade < cascades->RowCount(); ++cascade) {
        const auto cell = [cascades, cascade](const char16_t *column) {
            return cascades->RowText(cascade, cascades->FieldByName(column));
        };
        if (cell(u"Table").compare(tableName, Qt::CaseInsensitive) != 0)
            continue;
        TdxMemData *rows =
            fixtures.Table(QStringLiteral("tables/") + cell(u"Child") + QStringLiteral(".tsv"));
        const TField *field = rows ? rows->FindField(cell(u"Field")) : nullptr;
        for (int row = field ? rows->RowCount() - 1 : -1; row >= 0; --row)
            if (!rows->RowIsNull(row, *field) && rows->RowFloat(row, *field) == key) {
                rows->SetRecNo(row + 1);
                rows->Delete();
            }
    }
}

// The update of a record that is no longer there (deleted since the form
// was opened) is refused, as a database refuses it, with the reason in
// words; nothing of the save is stored then.
void RefuseGoneRecord(TFixtureFolder &fixtures, TPacker &save, double tableId)
{
    const QString keyField = tableId > 0 ? fixtures.PrimaryKeyField(tableId) : QString();
    const double key = SentKey(save, keyField);
    const TdxMemData *rows = key > 0 ? SessionRows(fixtures, tableId) : nullptr;
    const TField *column = rows ? rows->FindField(keyField) : nullptr;
    if (column && rows->FindRowByKey(*column, key) < 0 && fixtures.DeletedKeys.count({tableId, key}))
        throw TServerError{"", "DatabaseException", GoneRecordCode, GoneRecordText.toStdString(), 0};
}

// The database keeps an empty text as no value (Oracle's '' is NULL): a
// link the person cleared comes as empty texts for its key and its name,
// and is kept empty, so that a report's NVL gives its words for it.
void EmptyTextsAreNull(TdxMemData &rows, const QString &keyField, double key, TPacker &saved)
{
    if (!rows.Locate(keyField, key))
        return;
    bool editing = false;
    for (int i = 0; i < rows.FieldCount(); ++i) {
        TField &field = rows.Fields(i);
        if (&field == rows.RecIdField() || !field.IsText() || !saved.HasParameter(field.FieldName())
            || !saved.IsParameterEmpty(field.FieldName()) || field.IsNull())
            continue;
        if (!editing)
            rows.Edit();
        editing = true;
        field.Clear();
    }
    if (editing)
        rows.Post();
}

// The caption a table is shown under, as the description gives it; its
// name when it gives none.
QString CaptionOf(TFixtureFolder &fixtures, double tableId)
{
    const QString caption = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"))
                                .Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Table_Caption"))
                                .toString();
    return caption.isEmpty() ? fixtures.TableName(tableId) : caption;
}

// The update of a sub-table row that is no longer there (deleted since the
// record was opened, alone or with another save of its record) is refused
// as the record's own is: kept, it would come back as a new row.
void RefuseGoneRows(TFixtureFolder &fixtures, TPacker &save)
{
    ForEachSentTable(save, [&](int n, double tableId) {
        TdxMemData *target = SessionRows(fixtures, tableId);
        const QString keyField = fixtures.PrimaryKeyField(tableId);
        if (!target)
            return;
        TdxMemData rows;
        PacketToMemoryData(save, rows, n);
        const TField *key = rows.FindField(keyField);
        const TField *held = target->FindField(keyField);
        const TField *deleted = rows.FindField(u"Sys_Is_Deleted_Row");
        for (int row = 0; key && held && row < rows.RowCount(); ++row) {
            const double rowKey = rows.RowIsNull(row, *key) ? 0 : rows.RowFloat(row, *key);
            if (rowKey > 0 && !(deleted && rows.RowBoolean(row, *deleted))
                && target->FindRowByKey(*held, rowKey) < 0 && fixtures.DeletedKeys.count({tableId, rowKey}))
                throw TServerError{
                    "", "DatabaseException", GoneRecordCode,
                    GoneRowText.arg(FormatFloatGeneral(rowKey), CaptionOf(fixtures, tableId)).toStdString(),
                    0};
        }
    });
}

// A record as it would stand after the save: every column of the table
// (null where nothing is known), the stored row's values, then those sent.
QVariantMap ValuesAfter(const TdxMemData *rows, const QVariantMap &before, TPacker &sent)
{
    QVariantMap after;
    for (int i = 0; rows && i < rows->FieldCount(); ++i)
        if (&rows->Fields(i) != rows->RecIdField())
            after.insert(rows->Fields(i).FieldName().toUpper(), QVariant());
    after.insert(before);
    for (int i = 0; i < sent.Count(); ++i)
        if (const std::optional<TPackerParameter> parameter = sent.ParameterAt(i);
            parameter && parameter->Type != ptBlob && (!rows || rows->FindField(parameter->Name)))
            after.insert(parameter->Name.toUpper(), parameter->Value);
    return after;
}

QString OutsideConditionWords(TFixtureFolder &fixtures, double tableId, int action)
{
    return NoRightWords(fixtures, tableId, action)
           + QStringLiteral(": запись не отвечает условию отбора права");
}

// A record saved (created under a key of 0 or less or a key the table has
// not, else changed) as the session user's roles give it: the right to
// create or to change the table's records, and the row condition of that
// right, which the record meets before the change and after it.
void RefuseUngivenRecord(TFixtureFolder &fixtures, const TAsker &asker, TPacker &save, double tableId)
{
    if (asker.UserID <= 0 || tableId <= 0)
        return;
    const QString keyField = fixtures.PrimaryKeyField(tableId);
    const double key = SentKey(save, keyField);
    const TdxMemData *rows = SessionRows(fixtures, tableId);
    const QVariantMap before = rows && key > 0 ? RecordValues(*rows, keyField, key) : QVariantMap();
    const int action = key > 0 && (!rows || !before.isEmpty()) ? EditAction : CreateAction;
    const TGrant grant = RolesGrant(fixtures, asker, tableId, action);
    if (!grant.Given)
        RefuseRight(NoRightWords(fixtures, tableId, action));
    if (grant.Conditions.empty())
        return;
    if ((!before.isEmpty() && !grant.Passes(before)) || !grant.Passes(ValuesAfter(rows, before, save)))
        RefuseRight(OutsideConditionWords(fixtures, tableId, action));
}

// The rows of the save's sub-tables ("Table" N) as the roles give them: a
// deleted row needs the right to delete the table's records, a new one the
// right to create them, a changed one the right to change them, each with
// its row condition.
void RefuseUngivenSubRows(TFixtureFolder &fixtures, const TAsker &asker, TPacker &save)
{
    if (asker.UserID <= 0)
        return;
    ForEachSentTable(save, [&](int n, double tableId) {
        if (tableId <= 0)
            return;
        TdxMemData rows;
        PacketToMemoryData(save, rows, n);
        const QString keyField = fixtures.PrimaryKeyField(tableId);
        const TField *key = rows.FindField(keyField);
        const TField *deleted = rows.FindField(u"Sys_Is_Deleted_Row");
        const TdxMemData *target = SessionRows(fixtures, tableId);
        for (int row = 0; row < rows.RowCount(); ++row) {
            const double rowKey = key && !rows.RowIsNull(row, *key) ? rows.RowFloat(row, *key) : 0;
            const QVariantMap before =
                target && rowKey > 0 ? RecordValues(*target, keyField, rowKey) : QVariantMap();
            const bool gone = deleted && rows.RowBoolean(row, *deleted);
            const int action = gone ? DeleteAction : before.isEmpty() ? CreateAction : EditAction;
            const TGrant grant = RolesGrant(fixtures, asker, tableId, action);
            if (!grant.Given)
                RefuseRight(NoRightWords(fixtures, tableId, action));
            if (grant.Conditions.empty() || (gone && before.isEmpty()))
                continue;
            QByteArray text;
            TPacker values(&text);
            RowToValues(rows, row, values);
            if ((!before.isEmpty() && !grant.Passes(before))
                || (!gone && !grant.Passes(ValuesAfter(target, before, values))))
                RefuseRight(OutsideConditionWords(fixtures, tableId, action));
        }
    });
}

// A file field's content travels in a save as a blob beside the record's
// columns (a print layout's body): a server keeps it as the record's blob,
// where GetBlob and the prints read it. A text alone names a file and
// changes no content.
void KeepSavedFiles(TFixtureFolder &fixtures, double tableId, double key, TPacker &save)
{
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    const TField *table = fields.FindField(u"Table_ID");
    const TField *name = fields.FindField(u"Field_Name");
    const TField *type = fields.FindField(u"Data_Type_ID");
    for (int row = 0; table && name && type && row < fields.RowCount(); ++row) {
        if (fields.RowFloat(row, *table) != tableId || fields.RowFloat(row, *type) != 8)
            continue;
        const QString field = fields.RowText(row, *name);
        for (int i = 0; i < save.Count(); ++i)
            if (const std::optional<TPackerParameter> parameter = save.ParameterAt(i);
                parameter && parameter->Type == ptBlob
                && parameter->Name.compare(field, Qt::CaseInsensitive) == 0)
                fixtures.StoredBlobs[{tableId, key, field.toUpper()}] = save.GetBlob(parameter->Name);
    }
}

// A save whose record breaks one of the table's checks is refused before
// anything of it is kept, as the database's check constraints refuse it
// ("saves/checks.tsv": the table, the condition the record must not fail
// and the reason); a check on a value the record leaves empty holds, as a
// check constraint lets a null through.
void RefuseFailedChecks(TFixtureFolder &fixtures, TPacker &save, double tableId)
{
    TdxMemData *checks = fixtures.Table(QStringLiteral("saves/checks.tsv"));
    if (!checks || tableId <= 0)
        return;
    const QString tableName = fixtures.TableName(tableId);
    const QString keyField = fixtures.PrimaryKeyField(tableId);
    const TdxMemData *rows = SessionRows(fixtures, tableId);
    const double key = SentKey(save, keyField);
    const QVariantMap after =
        ValuesAfter(rows, rows && key > 0 ? RecordValues(*rows, keyField, key) : QVariantMap(), save);
    for (int check = 0; check < checks->RowCount(); ++check) {
        const auto cell = [checks, check](const char16_t *column) {
            return checks->RowText(check, checks->FieldByName(column));
        };
        if (cell(u"Table").compare(tableName, Qt::CaseInsensitive) != 0)
            continue;
        const TRowCondition condition(cell(u"Condition"), {});
        if (!condition.NotFalse(
                [&](const QString &name) -> std::optional<QVariant> { return after.value(name.toUpper()); }))
            throw TServerError{"", "DatabaseException", 20001, cell(u"Reason").toStdString(), 2290};
    }
}

// The caption of a table's field, as the description gives it; its name
// when it gives none.
QString FieldCaptionOf(TFixtureFolder &fixtures, double tableId, const QString &fieldName)
{
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    const TField *table = fields.FindField(u"Table_ID");
    const TField *name = fields.FindField(u"Field_Name");
    const TField *caption = fields.FindField(u"Field_Caption");
    for (int row = 0; table && name && caption && row < fields.RowCount(); ++row)
        if (fields.RowFloat(row, *table) == tableId
            && fields.RowText(row, *name).compare(fieldName, Qt::CaseInsensitive) == 0
            && !fields.RowText(row, *caption).isEmpty())
            return fields.RowText(row, *caption);
    return fieldName;
}

// A save whose record or sub-table row points at a row that is not there
// (another person deleted it since the form read it) is refused before
// anything of it is kept, in words, as the database's foreign keys refuse
// it ("saves/foreign_keys.tsv": the table, its column and the table it
// points at). A value of 0 or less points at nothing, or at a row of the
// same save, which its key replaces. A reference book's items are where
// its book keeps them.
void RefuseBrokenReferences(TFixtureFolder &fixtures, TPacker &save, double tableId)
{
    TdxMemData *references = fixtures.Table(QStringLiteral("saves/foreign_keys.tsv"));
    if (!references || tableId <= 0)
        return;
    TdxMemData &tables = fixtures.DescriptionTable(QStringLiteral("mddirTABLES"));
    const auto refuse = [&](double table, const QString &field, double parentTable, double value) {
        throw TServerError{"", "DatabaseException", 20001,
                           QStringLiteral("Изменения не сохранены: поле «%1» таблицы «%2» указывает на "
                                          "запись таблицы «%3» (№ %4), которой больше нет: её удалили.")
                               .arg(FieldCaptionOf(fixtures, table, field), CaptionOf(fixtures, table),
                                    CaptionOf(fixtures, parentTable), FormatFloatGeneral(value))
                               .toStdString(),
                           0};
    };
    // Each reference of the table, with the value a row gives it.
    const auto check = [&](double table, const std::function<std::optional<double>(const QString &)> &value) {
        const QString tableName = fixtures.TableName(table);
        for (int reference = 0; reference < references->RowCount(); ++reference) {
            const auto cell = [references, reference](const char16_t *column) {
                return references->RowText(reference, references->FieldByName(column));
            };
            if (cell(u"Table").compare(tableName, Qt::CaseInsensitive) != 0)
                continue;
            const std::optional<double> pointed = value(cell(u"Field"));
            const QVariant parentTable = tables.Lookup(QStringLiteral("Table_Name"),
                                                       cell(u"Parent").toUpper(), QStringLiteral("Table_ID"));
            if (!pointed || *pointed <= 0 || parentTable.isNull())
                continue;
            TdxMemData *parentRows = BookRows(fixtures, parentTable.toDouble());
            if (!parentRows)
                parentRows = SessionRows(fixtures, parentTable.toDouble());
            const TField *parentKey =
                parentRows ? parentRows->FindField(fixtures.PrimaryKeyField(parentTable.toDouble()))
                           : nullptr;
            if (parentKey && parentRows->FindRowByKey(*parentKey, *pointed) < 0)
                refuse(table, cell(u"Field"), parentTable.toDouble(), *pointed);
        }
    };
    check(tableId, [&save](const QString &field) -> std::optional<double> {
        if (!save.HasParameter(field) || save.IsParameterEmpty(field))
            return std::nullopt;
        return save.GetDouble(field);
    });
    ForEachSentTable(save, [&](int n, double rowsTable) {
        TdxMemData rows;
        PacketToMemoryData(save, rows, n);
        const TField *deleted = rows.FindField(u"Sys_Is_Deleted_Row");
        for (int row = 0; row < rows.RowCount(); ++row)
            if (!(deleted && rows.RowBoolean(row, *deleted)))
                check(rowsTable, [&rows, row](const QString &field) -> std::optional<double> {
                    const TField *column = rows.FindField(field);
                    if (!column || rows.RowIsNull(row, *column))
                        return std::nullopt;
                    return rows.RowFloat(row, *column);
                });
    });
}

// A record of the table with its sub-table rows; its key, a new one for a
// key of 0 or less. A temporary key it was sent under is remembered with the
// key given, and the record's values that pointed at a record of the save by
// its temporary key point at that record's key; their names go to replaced.
double StoreRecord(TFixtureFolder &fixtures, TPacker &save, double tableId, std::atomic<int> &nextKey,
                   TGivenKeys &given, QStringList *replaced = nullptr)
{
    const QString keyField = tableId > 0 ? fixtures.PrimaryKeyField(tableId) : QString();
    const double sentKey = !keyField.isEmpty() && save.HasParameter(keyField) ? save.GetDouble(keyField) : 0;
    double key = sentKey;
    if (key <= 0) {
        const auto found = given.find(key);
        key = key < 0 && found != given.end() ? found->second : double(++nextKey);
        if (sentKey < 0)
            given.emplace(sentKey, key);
    }
    TdxMemData *rows = SessionRows(fixtures, tableId);
    if (!rows)
        return key;
    QStringList names = ReplaceTemporaryKeys(save, given, *rows);
    names.removeAll(keyField.toUpper());
    if (replaced)
        *replaced = names;
    QByteArray text;
    TPacker record(&text);
    record.AutoUpdate = false;
    // The record's own fields only: the packet's tables and its other
    // parameters are no columns of the row.
    for (int i = 0; i < save.Count(); ++i) {
        const std::optional<TPackerParameter> parameter = save.ParameterAt(i);
        if (parameter && rows->FindField(parameter->Name))
            record.AddParameter(*parameter);
    }
    record.AddDouble(keyField, key);
    CheckUniqueKeys(fixtures, tableId, *rows, keyField, key, record);
    const QVariantMap before = RecordValues(*rows, keyField, key);
    // The database stamps the time of the change on the record, whatever
    // time the client sent.
    if (rows->FindField(u"RECORD_CHANGED_AT"))
        record.AddDateTime(QStringLiteral("RECORD_CHANGED_AT"), DaysFromDateTime(fixtures.Now()));
    PacketToRecord(*rows, keyField, record);
    EmptyTextsAreNull(*rows, keyField, key, record);
    KeepSavedFiles(fixtures, tableId, key, save);
    RecordVersion(fixtures, tableId, keyField, key, before);
    if (DescriptionFileOf(fixtures.TableName(tableId)) == u"mddirDIRECTORIES")
        NameNewBooks(fixtures);
    StoreSubTableRows(fixtures, save, keyField, key, nextKey, given);
    return key;
}

// The rows of a table cut to its key and the fields its records are shown
// by (mdRECORD_PREVIEW_FIELDS), as a record preview asks; a table with no
// preview fields keeps every column.
std::unique_ptr<TdxMemData> PreviewColumns(TFixtureFolder &fixtures, double tableId, TdxMemData &rows)
{
    TdxMemData &previews = fixtures.DescriptionTable(QStringLiteral("mdRECORD_PREVIEW_FIELDS"));
    TdxMemData &fields = fixtures.DescriptionTable(QStringLiteral("mddirTABLES_FIELDS"));
    QStringList kept{fixtures.PrimaryKeyField(tableId)};
    for (int row = 0; row < previews.RowCount(); ++row)
        if (previews.RowFloat(row, previews.FieldByName(u"Table_ID")) == tableId)
            kept << fields
                        .Lookup(QStringLiteral("Table_Field_ID"),
                                previews.RowFloat(row, previews.FieldByName(u"Table_Field_ID")),
                                QStringLiteral("Field_Name"))
                        .toString();
    auto cut = std::make_unique<TdxMemData>();
    for (const QString &name : kept)
        if (const TField *field = rows.FindField(name); field && !cut->FindField(name))
            cut->CreateField(field->FieldName(), field->DataType(), field->Size());
    if (cut->FieldCount() <= 2) // the key alone: nothing to cut to
        return TFixtureFolder::CopyRows(rows, [](int) { return true; });
    cut->Open();
    cut->LoadFromDataSet(rows);
    return cut;
}

// The names a list shows beside a key, read from the named table as it is
// now, as a server's join reads them ("joins/names.tsv": the table and its
// column of names, the key column, and the table, key and column the name
// comes from; a source such as "description/mddirTABLES" names the fixture
// file), so that a renamed record shows its new name everywhere.
void FillJoinedNames(TFixtureFolder &fixtures, double tableId, TdxMemData &rows)
{
    TdxMemData *joins = fixtures.Table(QStringLiteral("joins/names.tsv"));
    if (!joins)
        return;
    const QString tableName = fixtures.TableName(tableId);
    const auto text = [joins](int row, const char16_t *column) {
        return joins->RowText(row, joins->FieldByName(column));
    };
    for (int join = 0; join < joins->RowCount(); ++join) {
        if (text(join, u"Table").compare(tableName, Qt::CaseInsensitive) != 0)
            continue;
        TField *names = rows.FindField(text(join, u"Column"));
        const TField *keys = rows.FindField(text(join, u"Key"));
        // A source with a folder is a file of its own (a table's caption is
        // the description's, which the table designer changes).
        const QString sourceName = text(join, u"Source");
        TdxMemData *source = fixtures.Table(sourceName.contains(u'/') ? sourceName + QStringLiteral(".tsv")
                                                                      : QStringLiteral("tables/") + sourceName
                                                                            + QStringLiteral(".tsv"));
        if (!names || !keys || !source)
            continue;
        for (int row = 0; row < rows.RowCount(); ++row) {
            const QVariant name = source->Lookup(text(join, u"Source_Key"), rows.RowValue(row, *keys),
                                                 text(join, u"Source_Column"));
            rows.SetRecNo(row + 1);
            rows.Edit();
            names->SetValue(name);
            rows.Post();
        }
    }
    rows.First();
}

} // namespace

void StoreSavedTables(TFixtureFolder &fixtures, TPacker &save, const QString &recordKeyField,
                      double recordKey, std::atomic<int> &nextKey)
{
    TGivenKeys given;
    StoreSubTableRows(fixtures, save, recordKeyField, recordKey, nextKey, given);
}

// The number of a record that renews another: the renewed one's with its
// last run of digits made the new key, as wide as it was ("АЛ-000005" of
// key 3001: "АЛ-003001"); a number without digits gets the key after it.
QString RenewedNumber(const QString &number, double key)
{
    const QString digits = QString::number(key, 'f', 0);
    qsizetype end = number.size();
    while (end > 0 && !number[end - 1].isDigit())
        --end;
    qsizetype begin = end;
    while (begin > 0 && number[begin - 1].isDigit())
        --begin;
    if (begin == end)
        return number.isEmpty() ? digits : number + u'-' + digits;
    return number.left(begin) + digits.rightJustified(end - begin, u'0') + number.mid(end);
}

// A prolongation, as the body of a user button's trigger does it in the
// database. The fields are named "start end link [number signed note]".
// Each record of the table whose end falls in the period the run's
// parameters give (a parameter named with FROM and one with TILL), that
// matches the run's other parameters named as columns (a key of 0 matches
// all) and that no record links to yet, gets a new record linked to it
// that runs by the calendar: from a year after the old start to the day
// before the year after that, whatever the days of a leap year (29.02 being
// taken as 28.02 where the year has none). The new record has a number of
// its own, is signed on the server's day and carries the note the run's
// text parameter named with NOTE gives (none when it is empty); the renewed
// record stays as it was. The reply says what was made, or in words why
// nothing.
QString Prolong(TFixtureFolder &fixtures, double tableId, TPacker &request, const QString &fields)
{
    const QStringList names = fields.split(u' ', Qt::SkipEmptyParts);
    TdxMemData &rows = fixtures.TableRows(tableId);
    const QString keyField = fixtures.PrimaryKeyField(tableId);
    if (names.size() < 3 || names.size() > 6 || keyField.isEmpty())
        throw TServerError{"", "UnknownException", 1, "No prolongation fields for the table", 0};
    std::optional<double> from;
    std::optional<double> till;
    QString note;
    std::vector<std::pair<QString, double>> matches;
    for (int n = 1; request.HasParameter(QStringLiteral("Parameter%1.Name").arg(n)); ++n) {
        const QString name = request.GetString(QStringLiteral("Parameter%1.Name").arg(n)).toUpper();
        const QString entry = QStringLiteral("Parameter%1.Value").arg(n);
        if (request.IsParameterEmpty(entry))
            continue;
        if (name.contains(QLatin1String("FROM")))
            from = std::floor(request.GetDateTime(entry));
        else if (name.contains(QLatin1String("TILL")))
            till = std::floor(request.GetDateTime(entry));
        else if (name.contains(QLatin1String("NOTE")) && request.GetParameterType(entry) == ptString)
            note = request.GetString(entry).trimmed();
        else if (rows.FindField(name) && request.GetParameterType(entry) == ptDouble
                 && request.GetDouble(entry) != 0)
            matches.emplace_back(name, request.GetDouble(entry));
    }
    const auto day = [](double days) {
        return DateTimeFromDays(days).toString(QStringLiteral("dd.MM.yyyy"));
    };
    if (!from || !till)
        return QStringLiteral("Договоры не продлены: не задан период, в котором они оканчиваются.");
    if (*from > *till)
        return QStringLiteral("Договоры не продлены: начало периода (%1) позже его конца (%2).")
            .arg(day(*from), day(*till));
    const TField &start = rows.FieldByName(names[0]);
    const TField &end = rows.FieldByName(names[1]);
    const TField &link = rows.FieldByName(names[2]);
    const TField &key = rows.FieldByName(keyField);
    const TField *number = names.size() > 3 ? &rows.FieldByName(names[3]) : nullptr;
    const TField *signedAt = names.size() > 4 ? &rows.FieldByName(names[4]) : nullptr;
    const TField *noteField = names.size() > 5 ? &rows.FieldByName(names[5]) : nullptr;
    std::set<double> linked;
    double lastKey = 0;
    for (int row = 0; row < rows.RowCount(); ++row) {
        if (!rows.RowIsNull(row, link))
            linked.insert(rows.RowFloat(row, link));
        lastKey = std::max(lastKey, rows.RowFloat(row, key));
    }
    const auto dateOf = [&rows](int row, const TField &field) {
        rows.SetCurrentRow(row);
        return DateTimeFromDays(field.AsDateTime()).date();
    };
    std::vector<int> due;
    for (int row = 0; row < rows.RowCount(); ++row) {
        if (rows.RowIsNull(row, end) || rows.RowIsNull(row, start) || linked.count(rows.RowFloat(row, key)))
            continue;
        const double ends = QDateToDateTime(dateOf(row, end));
        bool matching = ends >= *from && ends <= *till;
        for (const auto &[column, value] : matches)
            matching = matching && rows.RowFloat(row, rows.FieldByName(column)) == value;
        if (matching)
            due.push_back(row);
    }
    if (due.empty())
        return QStringLiteral(
                   "Договоров, которые оканчиваются с %1 по %2 и еще не продлены, нет: продлевать нечего.")
            .arg(day(*from), day(*till));
    const double today = QDateToDateTime(fixtures.Now().date());
    for (const int row : due) {
        QVariantList values;
        for (int i = 1; i < rows.FieldCount(); ++i)
            values << rows.RowValue(row, rows.Fields(i));
        const QDate starts = dateOf(row, start).addYears(1);
        const QDate ends = starts.addYears(1).addDays(-1);
        const double renewed = rows.RowFloat(row, key);
        const QString renewedNumber = number ? rows.RowText(row, *number) : QString();
        rows.Append();
        for (int i = 1; i < rows.FieldCount(); ++i)
            rows.Fields(i).SetValue(values[i - 1]);
        rows.FieldByName(keyField).SetAsFloat(++lastKey);
        rows.FieldByName(start.FieldName()).SetAsDateTime(QDateToDateTime(starts));
        rows.FieldByName(end.FieldName()).SetAsDateTime(QDateToDateTime(ends));
        rows.FieldByName(link.FieldName()).SetAsFloat(renewed);
        if (number)
            rows.FieldByName(number->FieldName()).SetAsString(RenewedNumber(renewedNumber, lastKey));
        if (signedAt)
            rows.FieldByName(signedAt->FieldName()).SetAsDateTime(today);
        if (noteField) {
            if (note.isEmpty())
                rows.FieldByName(noteField->FieldName()).Clear();
            else
                rows.FieldByName(noteField->FieldName()).SetAsString(note);
        }
        rows.Post();
    }
    return QStringLiteral("Продлено договоров: %1.").arg(due.size());
}

void InstallDynoformsFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures)
{
    const auto set = [&server](const char *operation, THandler handler) {
        server.SetHandler("DynoformsIce", operation, GuardedHandler(std::move(handler)));
    };

    set("GetTableData", [fixtures](const TCallContext &, const TRequest &request) {
        const TAsker asker = AskerOf(*fixtures, request);
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        auto rows = Search(*fixtures, packer, asker);
        rows = WithDesignerColumns(*fixtures, packer.GetDouble(QStringLiteral("Search_In_Table_ID")),
                                   std::move(rows));
        if (packer.HasParameter(QStringLiteral("Only_Record_Preview_Fields"))
            && packer.GetInteger(QStringLiteral("Only_Record_Preview_Fields")) == 1)
            rows = PreviewColumns(*fixtures, packer.GetDouble(QStringLiteral("Search_In_Table_ID")), *rows);
        FillJoinedNames(*fixtures, packer.GetDouble(QStringLiteral("Search_In_Table_ID")), *rows);
        ApplyDescribedCaptions(*fixtures, packer.GetDouble(QStringLiteral("Search_In_Table_ID")), *rows);
        QByteArray packet = TFixtureFolder::TablePacket(*rows);
        TPacker out(&packet);
        out.AddDouble(QStringLiteral("AuditID"), 77);
        return FixtureReply(packet, packer.GetInteger(QStringLiteral("CAN_COMPRESS")) == 1, true);
    });

    set("GetQuickSearchResult", [fixtures](const TCallContext &, const TRequest &request) {
        const TAsker asker = AskerOf(*fixtures, request);
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        const double tableId = packer.GetDouble(QStringLiteral("Search_In_Table_ID"));
        TdxMemData &table = fixtures->TableRows(tableId);
        const QString text = packer.GetString(QStringLiteral("Search_String"));
        const TGrant seen = ViewGrant(*fixtures, asker, tableId);
        const auto rows = TFixtureFolder::CopyRows(table, [&](int row) {
            if (!seen.Passes(table, row))
                return false;
            for (int i = 1; i < table.FieldCount(); ++i)
                if (table.Fields(i).IsText()
                    && table.RowText(row, table.Fields(i)).contains(text, Qt::CaseInsensitive))
                    return true;
            return false;
        });
        return FixtureReply(TFixtureFolder::TablePacket(*rows), false, true);
    });

    // A row save ("Set_In_Table_Id" and the row's fields) is kept in the
    // table's fixture rows for as long as the server runs: a key of 0 or
    // less, or none, stores a new row under a new key, any other updates or
    // adds the row of that key. So are the rows of its sub-tables ("Table" N)
    // and the records of its work-only child forms (table 99), these first:
    // the record points at them (a contract's insured object) by the
    // temporary keys they were made under, and is stored pointing at the keys
    // they were given. The reply's "ID" is the key, and each of the record's
    // values that pointed at a temporary key comes back with the key given;
    // "saves/replies.tsv" gives the table's "ShowMessage" (its
    // "ChangeMessage" instead, where it has one, for a record that was
    // there) and "SystemTriggerCommands". Tables without fixture rows are
    // acknowledged alone.
    auto nextKey = std::make_shared<std::atomic<int>>(500000);
    set("SetTableRecords", [fixtures, nextKey](const TCallContext &, const TRequest &request) {
        const TAsker asker = AskerOf(*fixtures, request);
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        const double tableId = packer.GetDouble(QStringLiteral("Set_In_Table_Id"));
        TGivenKeys given;
        // A record that is gone refuses the whole save before anything is stored.
        RefuseGoneRecord(*fixtures, packer, tableId);
        RefuseGoneRows(*fixtures, packer);
        // What her roles do not give, and what the table's checks refuse,
        // refuses the whole save before anything of it is stored.
        RefuseUngivenRecord(*fixtures, asker, packer, tableId);
        RefuseUngivenSubRows(*fixtures, asker, packer);
        RefuseFailedChecks(*fixtures, packer, tableId);
        RefuseBrokenReferences(*fixtures, packer, tableId);
        TdxMemData children;
        if (packer.HasParameter(QStringLiteral("Table99.Data")))
            PacketToMemoryData(packer, children, 99);
        const TField *childTable = children.FindField(u"ddTableID");
        const TField *data = children.FindField(u"ddData");
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; childTable && data && row < children.RowCount(); ++row) {
                QByteArray text = children.RowValue(row, *data).toByteArray();
                TPacker child(&text);
                if (pass == 0) {
                    RefuseGoneRecord(*fixtures, child, children.RowFloat(row, *childTable));
                    RefuseGoneRows(*fixtures, child);
                    RefuseUngivenRecord(*fixtures, asker, child, children.RowFloat(row, *childTable));
                    RefuseFailedChecks(*fixtures, child, children.RowFloat(row, *childTable));
                    RefuseBrokenReferences(*fixtures, child, children.RowFloat(row, *childTable));
                } else {
                    StoreRecord(*fixtures, child, children.RowFloat(row, *childTable), *nextKey, given);
                }
            }
        QStringList replaced;
        const QString keyField = tableId > 0 ? fixtures->PrimaryKeyField(tableId) : QString();
        const double sentKey = SentKey(packer, keyField);
        const TdxMemData *before = sentKey > 0 ? SessionRows(*fixtures, tableId) : nullptr;
        const TField *beforeKey = before ? before->FindField(keyField) : nullptr;
        const bool change = beforeKey && before->FindRowByKey(*beforeKey, sentKey) >= 0;
        const double key = StoreRecord(*fixtures, packer, tableId, *nextKey, given, &replaced);
        QByteArray packet;
        TPacker out(&packet);
        out.AddDouble(QStringLiteral("ID"), key);
        for (const QString &name : replaced)
            out.AddDouble(name, packer.GetDouble(name));
        if (TdxMemData *replies = fixtures->Table(QStringLiteral("saves/replies.tsv")))
            for (const char *name : {"ShowMessage", "SystemTriggerCommands"}) {
                // A change of a record that was there has words of its own
                // ("ChangeMessage"), where the table's reply has them.
                const bool changeWords =
                    change && qstrcmp(name, "ShowMessage") == 0 && replies->FindField(u"ChangeMessage");
                const QVariant text =
                    replies->Lookup(QStringLiteral("Table_ID"), tableId,
                                    changeWords ? QStringLiteral("ChangeMessage") : QLatin1String(name));
                if (!text.isNull())
                    out.AddString(QLatin1String(name), text.toString());
            }
        return FixtureReply(packet, true, true);
    });
    set("DelTableRecord", [fixtures](const TCallContext &, const TRequest &request) {
        const TAsker asker = AskerOf(*fixtures, request);
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        const double tableId = packer.GetDouble(QStringLiteral("Del_In_Table_Id"));
        // Her roles give the deletion, and the record meets the right's row
        // condition, or nothing is deleted.
        const TGrant grant = RolesGrant(*fixtures, asker, tableId, DeleteAction);
        if (!grant.Given)
            RefuseRight(NoRightWords(*fixtures, tableId, DeleteAction));
        if (TdxMemData *rows = SessionRows(*fixtures, tableId)) {
            const QString keyField = fixtures->PrimaryKeyField(tableId);
            if (packer.HasParameter(keyField) && rows->Locate(keyField, packer.GetDouble(keyField))) {
                if (!grant.Passes(*rows, rows->CurrentRow()))
                    RefuseRight(OutsideConditionWords(*fixtures, tableId, DeleteAction));
                rows->Delete();
                fixtures->DeletedKeys.insert({tableId, packer.GetDouble(keyField)});
                DeleteDependentRows(*fixtures, tableId, packer.GetDouble(keyField));
            }
        }
        return FixtureReply({}, false, false);
    });
    set("UnionTableRecords",
        [](const TCallContext &, const TRequest &) { return FixtureReply({}, false, false); });

    // A trigger run answers from "triggers/replies.tsv": the rows of the
    // run's table ("Call_On_Table_ID") and type (the value of
    // "Call_System_Trigger_Type_ID" + type) whose Dialog_Res is empty or
    // equals the request's "DIALOG_RES" (and whose "When", if any, holds),
    // each adding one reply parameter by its Kind: string, integer, double,
    // table (Name is the table number, Value a fixture file under
    // "triggers/"), error (a service error with Value as its message) or
    // refusal (a database error with Value as its words). Runs without rows get an empty success. A
    // trigger test ("Call_System_Trigger_Test") whose body holds "--refuse"
    // gets a database error.
    set("ExecInputCheckingTriggers", [fixtures](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        double type = -1;
        for (int i = 0; i < packer.Count(); ++i)
            if (const QString name = packer.ParameterAt(i)->Name;
                name.startsWith(QLatin1String("CALL_SYSTEM_TRIGGER_TYPE_ID")))
                type = packer.GetDouble(name);
        // The test of a system trigger is refused, as the database refuses
        // a body that does not compile, when the body holds the refusal mark.
        if (packer.GetString(QStringLiteral("Call_System_Trigger_Test")).contains(QLatin1String("--refuse")))
            throw TServerError{"", "DatabaseException", 20001,
                               "ORA-06550: line 1, column 7: PLS-00103: Encountered the symbol \"--refuse\"",
                               6550};
        const double tableId = packer.GetDouble(QStringLiteral("Call_On_Table_ID"));
        const QString dialog = QString::number(packer.GetInteger(QStringLiteral("DIALOG_RES")));
        QByteArray packet;
        TPacker out(&packet);
        out.AddString(QStringLiteral("SystemTriggerCommands"), QString());
        out.AddString(QStringLiteral("TRIGGER_RESULT"), QStringLiteral("OK"));
        if (TdxMemData *replies = fixtures->Table(QStringLiteral("triggers/replies.tsv"))) {
            const auto cell = [replies](int row, const char *field) {
                return replies->RowText(row, replies->FieldByName(QString::fromLatin1(field)));
            };
            for (int row = 0; row < replies->RowCount(); ++row) {
                if (replies->RowFloat(row, replies->FieldByName(u"Call_On_Table_ID")) != tableId
                    || replies->RowFloat(row, replies->FieldByName(u"Type")) != type)
                    continue;
                if (const QString when = cell(row, "Dialog_Res"); !when.isEmpty() && when != dialog)
                    continue;
                // A row with a condition on the values sent ("When", say
                // "PREMIUM < 0") answers only the runs that meet it, as a
                // check's body looks at what it is given.
                if (const TField *when = replies->FindField(u"When");
                    when && !replies->RowText(row, *when).trimmed().isEmpty()) {
                    const TRowCondition condition(replies->RowText(row, *when), {});
                    if (!condition.Holds([&](const QString &field) -> std::optional<QVariant> {
                            return packer.HasParameter(field) ? QVariant(packer.GetString(field))
                                                              : QVariant();
                        }))
                        continue;
                }
                const QString name = cell(row, "Name");
                const QString kind = cell(row, "Kind");
                const QString value = cell(row, "Value");
                if (kind == u"error")
                    throw TServerError{"", "BaseException", 1, value.toStdString(), 0};
                // A check's refusal, raised in its body as the database's
                // application error, which the program shows in words.
                if (kind == u"refusal")
                    throw TServerError{"", "DatabaseException", 20001, value.toStdString(), 20001};
                if (kind == u"integer") {
                    out.AddInteger(name, value.toInt());
                } else if (kind == u"double") {
                    out.AddDouble(name, value.toDouble());
                } else if (kind == u"prolong") {
                    out.AddString(name, Prolong(*fixtures, tableId, packer, value));
                } else if (kind == u"table") {
                    TdxMemData *rows = fixtures->Table(QStringLiteral("triggers/") + value);
                    if (!rows)
                        throw TServerError{"", "UnknownException", 1, "No fixture " + value.toStdString(), 0};
                    MemoryDataToPacket(*rows, nullptr, &out, QString(), false, name.toInt());
                } else {
                    out.AddString(name, value);
                }
            }
        }
        // The trigger parameters' own replies (result files, a menu result).
        AddTriggerReplyParameters(*fixtures, packer, out);
        out.UpdatePacket();
        return FixtureReply(packet, true, true);
    });

    // Blobs: what SetBlob stored (kept with the fixture folder, where the
    // report road reads it too), else the fixture "blobs/<TABLE>.tsv", whose
    // first column is the row's key. A text blob ("Allow_String" 1) travels
    // as a text parameter both ways. A SetBlob without "BLOB" (the role
    // editor's for an action whose filter it never read) leaves what is
    // held as it is.
    using TBlobKey = std::tuple<double, double, QString>;
    auto *stored = &fixtures->StoredBlobs;
    const auto blobKey = [](TPacker &packer) {
        return TBlobKey{packer.GetDouble(QStringLiteral("Table_ID")),
                        packer.GetDouble(QStringLiteral("Key_Value")),
                        packer.GetString(QStringLiteral("Blob_Field_Name")).toUpper()};
    };
    const auto isText = [](TPacker &packer) { return packer.GetDouble(QStringLiteral("Allow_String")) == 1; };
    set("SetBlob", [fixtures, stored, blobKey, isText](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        if (!packer.HasParameter(QStringLiteral("BLOB")))
            return FixtureReply({}, false, false);
        (*stored)[blobKey(packer)] = isText(packer) ? packer.GetString(QStringLiteral("BLOB")).toUtf8()
                                                    : packer.GetBlob(QStringLiteral("BLOB"));
        return FixtureReply({}, false, false);
    });
    set("GetBlob", [fixtures, stored, blobKey, isText](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = Packet(request);
        TPacker packer(&in);
        const TBlobKey key = blobKey(packer);
        QByteArray blob; // texts as UTF-8
        // A binary blob (a workbook) is kept as a file of its own,
        // "blobs/<TABLE>/<FIELD>/<key>"; the field's name must be a plain one.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
        QFile file(QStringLiteral("%1/blobs/%2/%3/%4")
                       .arg(fixtures->Root(), fixtures->TableName(std::get<0>(key)), std::get<2>(key))
                       .arg(std::get<1>(key), 0, 'g', 15));
        if (auto it = stored->find(key); it != stored->end()) {
            blob = it->second;
        } else if (plainName.match(std::get<2>(key)).hasMatch() && file.open(QIODevice::ReadOnly)) {
            blob = file.readAll();
        } else if (TdxMemData *table =
                       fixtures->Table(QStringLiteral("blobs/") + fixtures->TableName(std::get<0>(key))
                                       + QStringLiteral(".tsv"))) {
            const TField *field = table->FindField(std::get<2>(key));
            for (int row = 0; field && table->FieldCount() > 1 && row < table->RowCount(); ++row)
                if (table->RowValue(row, table->Fields(1)).toDouble() == std::get<1>(key))
                    blob = field->IsBlob() && field->DataType() == ftBlob
                               ? table->RowValue(row, *field).toByteArray()
                               : table->RowText(row, *field).toUtf8();
        }
        QByteArray packet;
        TPacker out(&packet);
        if (isText(packer))
            out.AddString(QStringLiteral("BLOB"), QString::fromUtf8(blob));
        else
            out.AddBlob(QStringLiteral("BLOB"), blob);
        return FixtureReply(packet, packer.GetInteger(QStringLiteral("CAN_COMPRESS")) == 1, true);
    });

    set("HandleCustomAuditEvent", [](const TCallContext &, const TRequest &request) {
        QByteArray in = Packet(request);
        TPacker packer(&in);
        QByteArray packet;
        TPacker out(&packet);
        out.AddDouble(QStringLiteral("AuditID"), packer.GetDouble(QStringLiteral("AuditID")));
        return FixtureReply(packet, packer.GetInteger(QStringLiteral("CAN_COMPRESS")) == 1, true);
    });
}

} // namespace vorn::test
