// What the trigger run and the change packet read besides the run itself:
// trigger bodies and their tables, related tables, rows, tabs and marked keys.
#include "ChangesTracer.h"

#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DescriptionDataSets.h"
#include "FormCreator.h"
#include "FormCreatorXML.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "Packer.h"
#include "PickedFiles.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <QFile>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace vorn {
namespace {

// RunPreloadLines names the data sets it creates with this prefix, and FindEnvironmentIndex uses
// it to rank them behind those the form shows. Both must use the same text.
const QString StoragePrefix = QStringLiteral("mdStorage");
const QString PreloadMark = QStringLiteral("--preload");
// Temp_Tables holds at most this many characters.
constexpr int TempTablesSize = 2000;

// Splits text with any mix of line endings: "a\r\nb\r" gives "a" and "b". The pair is replaced
// before the single "\r", or each "\r\n" would turn into two breaks and add an empty line. Empty
// text gives an empty list.
QStringList Lines(const QString &text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    // A text list's text ends with a line break; it adds no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps each name once, at the place of its last occurrence.
void KeepLastOccurrences(QStringList &list)
{
    // After a removal the index stays, because the next name has moved into that place. "A, B, A"
    // becomes "B, A": the first A goes since another follows it.
    for (qsizetype i = 0; i < list.size();) {
        if (list.indexOf(list[i], i + 1) >= 0)
            list.removeAt(i);
        else
            ++i;
    }
}

// Without a UI port nothing is shown, so callers must still report the failure themselves, by a
// false result or an exception.
void ShowLimitation(const QString &text)
{
    if (HasUiPort())
        UiPort().MessageBox(text, GetLangText(QStringLiteral("limitation")), MB_ICONERROR);
}

} // namespace

// ---- trigger bodies ----

bool TChangesTracer::GetTriggerData(TdxMemData &cache, const QString &triggerId, QStringList &tables)
{
    // Looks in the cache first and asks the store only on a miss, then keeps the body and its
    // table names for the next run. A false result means the body could not be read; tables is
    // then unchanged.
    const double id = triggerId.trimmed().toDouble();
    QString body;
    if (cache.Active() && cache.Locate(QStringLiteral("System_Trigger_ID"), id)) {
        body = QString::fromUtf8(cache.FieldByName(u"System_Trigger_Body").AsBytes());
        tables << Lines(cache.FieldByName(u"Temp_Tables").AsString());
    } else {
        TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
        if (!store)
            return false;
        QByteArray text;
        TPacker request(&text);
        // With AutoUpdate off the entries are gathered first, so UpdatePacket has to follow the
        // last one before the request is handed to the store.
        request.AutoUpdate = false;
        request.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("System_Triggers")));
        request.AddDouble(QStringLiteral("Key_Value"), id);
        request.AddDouble(QStringLiteral("Allow_String"), 1);
        request.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("System_Trigger_Body"));
        request.UpdatePacket();
        if (!store->GetBlob(request))
            return false;
        body = request.GetString(QStringLiteral("BLOB"));
        // The cache is opened at its first use; until then the Active test above sends each call
        // to the store.
        if (!cache.Active())
            cache.Open();
        cache.Append();
        cache.FieldByName(u"System_Trigger_ID").SetAsFloat(id);
        cache.FieldByName(u"System_Trigger_Body").SetAsBytes(body.toUtf8());
        CollectTableMarkers(body, tables);
        const QString names = tables.join(u'\n');
        // Only the cached copy is cut to the field's size; the current call goes on with the full
        // list of names.
        cache.FieldByName(u"Temp_Tables").SetAsString(names.left(TempTablesSize));
        cache.Post();
        // The names are already in the list from CollectTableMarkers, so this repeats them;
        // KeepLastOccurrences below brings each back to one.
        tables << Lines(names);
    }
    // Preloading waits until the body is known from either source, and a body without the mark is
    // not split into lines at all.
    if (!tables.isEmpty() && body.contains(PreloadMark))
        RunPreloadLines(body);
    KeepLastOccurrences(tables);
    return true;
}

// Reads the rows of tables a trigger needs but the form does not hold. Each marked line is a
// chain: in a line naming A, B and C, with A already in the environment, B is read by the keys of
// A's rows, then C is linked from B. A word that cannot be resolved ends its own line, and the
// next line starts afresh.
void TChangesTracer::RunPreloadLines(const QString &body)
{
    TTracedRecordForm *minder = FRecordForm;
    if (!minder)
        return;
    TEnvironment &environment = minder->Family().Environment();
    for (const QString &line : Lines(body)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(PreloadMark))
            continue;
        // The mark has nine characters; ten are dropped to take the separator after it as well.
        QString words = trimmed.mid(10).trimmed();
        words.replace(QStringLiteral("  "), QStringLiteral(" "));
        double previous = 0;
        for (const QString &word : words.split(u' ')) {
            // Each word carries two characters in front of the table's name, which are cut off
            // before the lookup.
            const double tableId = GetTableIDByName(word.mid(2));
            if (tableId <= 0 || !GetTableInfo(tableId))
                break;
            // A table already present needs no reading and becomes the start for the next link.
            if (FindEnvironmentIndex(environment, tableId) >= 0) {
                previous = tableId;
                continue;
            }
            // The first table of a line must be present already, since there are no rows yet from
            // which keys could be taken.
            if (previous == 0)
                break;
            // The position is looked up again for each link, because adding a preloaded table may
            // change the environment.
            const int previousIndex = FindEnvironmentIndex(environment, previous);
            TdxMemData *previousRows =
                previousIndex >= 0 ? environment[previousIndex].DataSet.data() : nullptr;
            const TTableInfo *previousTable = GetTableInfo(previous);
            const TTableReference *reference = nullptr;
            for (const TTableReference &each : previousTable->References)
                if (each.Master_Table_ID == previous && each.Foreign_Table_ID == tableId) {
                    reference = &each;
                    break;
                }
            if (!reference)
                break;
            const QString foreignField = GetFieldNameByID(reference->Foreign_Field_ID);
            const QString masterField = GetFieldNameByID(reference->Master_Field_ID);
            TTracedRecordForm *target = minder->SharedAncestor();

            QByteArray text;
            TPacker request(&text);
            request.AutoUpdate = false;
            request.AddInteger(foreignField + QStringLiteral("_Search_Type"), 0);
            request.AddDouble(QStringLiteral("FORM_MODE"), 1);
            request.AddInteger(foreignField + QStringLiteral("_Search_Data_Type"), 6);
            const QString keys =
                minder->JoinFieldValues(masterField, QStringLiteral(","), previousRows, previous);
            // With keys such as "4,7" the foreign field is searched for that list. Without any,
            // the search is for the value 0, so the condition stays in the request and does not
            // widen to the whole table.
            if (!keys.isEmpty() && keys != u"0") {
                request.AddInteger(foreignField + QStringLiteral("_Search_Type"), 4);
                request.AddInteger(foreignField + QStringLiteral("_Search_Data_Type"), 6);
                request.AddString(foreignField + QStringLiteral("_Search_Value"), keys);
            } else {
                request.AddInteger(foreignField + QStringLiteral("_Search_Type"), 0);
                request.AddInteger(foreignField + QStringLiteral("_Search_Data_Type"), 6);
                request.AddDouble(foreignField + QStringLiteral("_Search_Value"), 0);
            }
            // A reference of this type is linked through a bundle table: the search runs there,
            // and the foreign table is named separately as the sub-table.
            if (reference->Reference_Type_ID == 4) {
                request.AddDouble(QStringLiteral("Search_In_Table_ID"), reference->Bundle_Table_ID);
                request.AddDouble(QStringLiteral("Sub_Table_ID"), reference->Foreign_Table_ID);
            } else {
                request.AddDouble(QStringLiteral("Search_In_Table_ID"), reference->Foreign_Table_ID);
            }
            request.UpdatePacket();
            auto *rows = new TdxMemData(&target->Family());
            rows->SetName(StoragePrefix + FormatFloatGeneral(reference->Foreign_Table_ID));
            // A failed read leaves the data set empty; it is registered all
            // the same, as the next run would find nothing better.
            if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
                store->GetTableData(request, *rows);
            if (!target->HasSubTable(tableId))
                target->AddPreloadedSubTable(rows, tableId, minder->ParentDataSetIndex());
            // The table just handled becomes the master for the next word, which is what makes the
            // line a chain.
            previous = tableId;
        }
    }
}

int TChangesTracer::FindEnvironmentIndex(const TEnvironment &environment, double tableId)
{
    // A data set the form shows is the table's own; a preloaded one only
    // stands in for it.
    for (size_t i = 0; i < environment.size(); ++i) {
        // An element without a table or a data set matches in neither pass. The returned index
        // holds only as long as the environment is not changed; -1 means the table is absent.
        const TEnvironmentElement &element = environment[i];
        if (element.TableID > 0 && element.DataSet && element.TableID == tableId
            && !element.DataSet->Name().startsWith(StoragePrefix))
            return int(i);
    }
    for (size_t i = 0; i < environment.size(); ++i) {
        const TEnvironmentElement &element = environment[i];
        if (element.TableID > 0 && element.DataSet && element.TableID == tableId)
            return int(i);
    }
    return -1;
}

// ---- rows of sub-tables ----

bool TChangesTracer::LoadFileFields(TTracingDataSet &traced, TdxMemData &dataSet)
{
    // Puts the contents of picked files into the rows before they are used. Having nothing to do
    // counts as success, so true comes back for an unknown table, one without a file field or an
    // inactive data set; a file that cannot be opened is reported by an exception instead.
    const TTableInfo *table = GetTableInfo(traced.TableID);
    if (!table)
        return true;
    // Only the first field of this data type receives the bytes, even if the table has more of
    // them.
    const auto file = std::find_if(table->Fields.begin(), table->Fields.end(),
                                   [](const TFldInfo &field) { return field.Data_Type_ID == 8; });
    if (file == table->Fields.end())
        return true;
    TField *name = dataSet.FindField(u"FILE_NAME");
    TField *content = dataSet.FindField(file->Field_Name);
    if (!name || !content || !dataSet.Active())
        return true;
    // The walk moves the data set's current row and leaves it at the end, so a caller that needs
    // its position has to restore it.
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        const QString path = name->AsString();
        // Only a file the person picked in this session is read: a name
        // that came with the rows (from the server or a trigger) never
        // reaches the disk.
        if (path.isEmpty() || !IsPickedFile(path))
            continue;
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            const QString error = path + QStringLiteral(": ") + source.errorString();
            ShowLimitation(error);
            // The exception leaves the loop at once; rows handled before this one keep the
            // contents they were given.
            throw std::runtime_error(error.toStdString());
        }
        const QByteArray bytes = source.readAll();
        dataSet.Edit();
        content->SetAsBytes(bytes);
        dataSet.Post();
    }
    return true;
}

// Gathers the fields that must be filled, then tests them row by row and stops at the first gap
// with a message and false. A table with no description, or with no such fields, passes.
bool TChangesTracer::CheckRequiredFields(TTracingDataSet &traced, TdxMemData &dataSet)
{
    const TTableInfo *table = GetTableInfo(traced.TableID);
    if (!table || !dataSet.Active())
        return true;
    const QString formKey = GetPrimaryKeyField(FTableID);
    std::vector<std::pair<const TField *, const TFldInfo *>> required;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &field = dataSet.Fields(i);
        const QString &name = field.FieldName();
        // The record id, the sub-table's own key, the form's key and the change time are not
        // entries the person is asked for.
        if (&field == dataSet.RecIdField() || name.compare(traced.KeyField, Qt::CaseInsensitive) == 0
            || name == formKey || name == u"RECORD_CHANGED_AT")
            continue;
        const TFldInfo *info = GetFieldInfoByName(name, traced.TableID);
        // A field the person cannot edit must not block saving, as there would be no way to fill
        // it.
        if (!info || info->Virtual_Bool || !info->User_Can_Edit_Bool)
            continue;
        // These two kinds are the ones treated as required; fields with any other value may stay
        // empty.
        if (info->Field_NULLable_Type_ID != 1 && info->Field_NULLable_Type_ID != 3)
            continue;
        required.emplace_back(&field, info);
    }
    if (required.empty())
        return true;
    const TField *deleted = dataSet.FindField(u"Sys_Is_Deleted_Row");
    const TField *key = dataSet.FindField(traced.KeyField);
    for (int row = 0; row < dataSet.RowCount(); ++row) {
        // A row marked as deleted may be incomplete, since its contents no longer matter.
        if (deleted && !dataSet.RowIsNull(row, *deleted) && dataSet.RowBoolean(row, *deleted))
            continue;
        for (const auto &[field, info] : required) {
            const QString text = dataSet.RowIsNull(row, *field) ? QString() : dataSet.RowText(row, *field);
            const bool empty =
                text.isEmpty() || (field->FieldName().endsWith(QLatin1String("_ID")) && text == u"0");
            if (!empty)
                continue;
            // Moves the form's own data set to the faulty row before the message appears, so the
            // person can see which row is meant. The checked data set is read by row number and
            // keeps its position.
            if (key && traced.DataSet && !dataSet.RowIsNull(row, *key))
                traced.DataSet->Locate(traced.KeyField, dataSet.RowFloat(row, *key));
            ShowLimitation(QStringLiteral("Не указано обязательное поле \"") + info->Field_Caption
                           + QStringLiteral("\" в таблице \"") + table->Table_Caption + u'"');
            return false;
        }
    }
    return true;
}

// Takes the rows recorded as deleted on the form out of a separately supplied data set. They are
// matched by the traced table's key, so a data set without that key field is left as it is. Keys
// that are not found are passed over.
void TChangesTracer::RemoveDeletedRows(TdxMemData &dataSet, double tableId)
{
    for (const auto &traced : FDataSets) {
        if (traced->TableID != tableId)
            continue;
        if (!dataSet.FindField(traced->KeyField))
            return;
        for (const TChangedRow &row : traced->ChangedRows)
            if (row.Kind == crDeleted && dataSet.Active() && dataSet.Locate(traced->KeyField, row.Key))
                dataSet.Delete();
    }
}

// ---- the form ----

void TChangesTracer::RefreshFormTabs(TComponent *component)
{
    // The form is reached through the component's owner; a null component or one without an owner
    // ends the call quietly.
    TComponent *form = component ? component->Owner() : nullptr;
    if (!form)
        return;
    // The layout is arranged before the tabs are judged and the height is fitted, so that both
    // work on the final placement.
    if (auto *layout = form->FindComponent<TFormCreatorXML>(QStringLiteral("FormCreatorXML")
                                                            + FormatFloatGeneral(FTableID)))
        layout->Arrange();
    auto *pages = form->FindComponent<TcxPageControl>(QStringLiteral("pnlPageControl"));
    if (!pages)
        return;
    for (int i = 0; i < pages->PageCount(); ++i) {
        TcxTabSheet *sheet = pages->Pages(i);
        bool anyShown = false;
        // Only direct children count: a visible control nested inside a hidden panel must not keep
        // an otherwise empty tab open.
        for (QWidget *child : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (auto *control = dynamic_cast<TControl *>(child); control && control->Visible())
                anyShown = true;
        // A sheet with no visible control, an empty one included, loses its tab, and regains it
        // when a later call finds something shown.
        sheet->SetTabVisible(anyShown);
    }
    // Comes after the tabs are settled, because hiding or showing them can change the room the
    // pages need.
    FitHeightToControls(pages);
}

// ---- marked keys ----

void TChangesTracer::AddMarkedKey(TTracingDataSet &traced, double key)
{
    // Each key is kept once. RemoveMarkedKey relies on this, as it erases a single entry; a
    // duplicate would leave the row marked.
    if (FindMarkedKey(traced, key) < 0)
        traced.MarkedKeys.push_back(key);
}

// Removing a key that is not marked does nothing, so callers need not test first.
void TChangesTracer::RemoveMarkedKey(TTracingDataSet &traced, double key)
{
    if (const int at = FindMarkedKey(traced, key); at >= 0)
        traced.MarkedKeys.erase(traced.MarkedKeys.begin() + at);
}

// Keys are compared for exact equality, which suits whole-number ids held as doubles. The index is
// valid until the list changes; -1 means the key is not marked.
int TChangesTracer::FindMarkedKey(const TTracingDataSet &traced, double key)
{
    const auto it = std::find(traced.MarkedKeys.begin(), traced.MarkedKeys.end(), key);
    return it == traced.MarkedKeys.end() ? -1 : int(it - traced.MarkedKeys.begin());
}

QString TChangesTracer::ReplaceText(const QString &text, const QString &from, const QString &to)
{
    // An empty search text would match between all characters, and QString::replace would insert
    // the new text at each of those places, so the text is returned unchanged.
    if (from.isEmpty())
        return text;
    QString result = text;
    result.replace(from, to, Qt::CaseSensitive);
    return result;
}

} // namespace vorn
