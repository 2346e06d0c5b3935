/*
 * Turns loaded tables and references into a sorted, indexed description, publishes it as the
 * shared current one, and answers lookups by id or name from it. The constructor does the sorting
 * and linking; after that a description is only read, and its indexes hold pointers into its own
 * vectors, which must neither grow nor be reordered. SetDBDescription swaps under a lock and holds
 * the replaced description for one more swap, which is what lets the free functions return plain
 * pointers. The last functions judge whether a text field can keep a text, asking the server's
 * column first and the described data type second.
 */
#include "DBDescription.h"

#include "DescriptionUtils.h"
#include "EditValues.h"
#include "ServerTextColumns.h"
#include "TextUtils.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorn {

namespace {

// Ids are compared by exact equality, and a NaN equals nothing; NaN keys are
// left out of the indexes, which keeps their order strict.
bool IsKey(double id)
{
    return !std::isnan(id);
}

// Equal keys keep the order in which they were added, which gives FindFirst a definite winner. A
// NaN key must not get in: it would compare as equivalent to every other key and break the
// ordering the sort relies on.
template <typename T, typename Key> void SortIndex(std::vector<T> &index, Key key)
{
    std::stable_sort(index.begin(), index.end(), [&key](const T &a, const T &b) { return key(a) < key(b); });
}

// The leftmost element with that key, by halving over the index.
template <typename T, typename Key> T FindFirst(const std::vector<T> &index, double id, Key key)
{
    // With keys 5, 9, 9 a search for 9 stops at the first 9. A search for 7 stops there too, but
    // fails the equality test below and gives a null pointer. A NaN id fails that test at any
    // element.
    const auto it = std::lower_bound(index.begin(), index.end(), id,
                                     [&key](const T &item, double value) { return key(item) < value; });
    return it != index.end() && key(*it) == id ? *it : T{};
}

// Table and field names as the user may spell them: A-Z and А-Я fold.
bool SameName(const QString &a, const QString &b)
{
    return MatchAt(a, b, 0, true, true);
}

// Guards both pointers below. Current starts as an empty description and SetDBDescription replaces
// null by one, so readers need no null check.
std::mutex DescriptionLock;
std::shared_ptr<const TDBDescription> Current = std::make_shared<const TDBDescription>();
std::shared_ptr<const TDBDescription> Previous;

} // namespace

int CompareDoubles(double a, double b)
{
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    return -1;
}

// The order of steps matters: tables are indexed before references look up their masters, and
// FReferences is sorted before FLinkIndex takes the addresses of its elements.
TDBDescription::TDBDescription(std::vector<TTableInfo> tables, std::vector<TTableReference> references)
    : FTables(std::move(tables)), FReferences(std::move(references))
{
    // The table list is in mddirTABLES order, which need not follow Table_ID;
    // the index finds any table by halving, the first of equal ids winning.
    for (const TTableInfo &table : FTables)
        if (IsKey(table.Table_ID))
            FTableIndex.push_back(&table);
    SortIndex(FTableIndex, [](const TTableInfo *t) { return t->Table_ID; });

    // A table with a NaN id is still entered here, so it can be found by name though not by id.
    for (const TTableInfo &table : FTables)
        FNameIndex.Add(table.Table_Name, &table);
    FNameIndex.SetSorted(true);

    // NaN ids go behind the others: 7, NaN, 3 becomes 3, 7, NaN. Without the second condition NaN
    // would be equivalent to both 3 and 7, which differ, and the comparison would not be a valid
    // order.
    std::stable_sort(FReferences.begin(), FReferences.end(),
                     [](const TTableReference &a, const TTableReference &b) {
                         return a.Table_Reference_ID < b.Table_Reference_ID
                                || (IsKey(a.Table_Reference_ID) && !IsKey(b.Table_Reference_ID));
                     });
    // Walking the sorted list gives each table its references by ascending Table_Reference_ID.
    // FindTable returns a const pointer, so its distance from the start of FTables is used to
    // reach the table for writing. The table receives a copy, while FLinkIndex points into
    // FReferences.
    for (const TTableReference &reference : FReferences) {
        // A reference whose master table is not described belongs to no table,
        // but still answers by its id and, for a link, by its master field.
        if (const TTableInfo *master = FindTable(reference.Master_Table_ID))
            FTables[std::size_t(master - FTables.data())].References.push_back(reference);
        if (!reference.IsSubTable() && IsKey(reference.Master_Field_ID))
            FLinkIndex.push_back(&reference);
    }
    // Among links on one master field the lowest Table_Reference_ID stays first: of references 12
    // and 4 on the same field, FindLinkReference answers 4.
    SortIndex(FLinkIndex, [](const TTableReference *r) { return r->Master_Field_ID; });

    // The field vectors have their final size by now, so addresses of their elements can be kept.
    for (TTableInfo &table : FTables)
        for (TFldInfo &field : table.Fields) {
            field.Table_ID = table.Table_ID;
            if (IsKey(field.Table_Field_ID))
                FFieldIndex.push_back(&field);
        }
    SortIndex(FFieldIndex, [](const TFldInfo *f) { return f->Table_Field_ID; });
}

const TTableInfo *TDBDescription::FindTable(double tableId) const
{
    return FindFirst(FTableIndex, tableId, [](const TTableInfo *t) { return t->Table_ID; });
}

const TTableInfo *TDBDescription::FindTableByName(const QString &name) const
{
    const qsizetype index = FNameIndex.IndexOf(name);
    return index >= 0 ? FNameIndex.Objects(index) : nullptr;
}

const TFldInfo *TDBDescription::FindField(double fieldId) const
{
    return FindFirst(FFieldIndex, fieldId, [](const TFldInfo *f) { return f->Table_Field_ID; });
}

const TTableReference *TDBDescription::FindReference(double referenceId) const
{
    // The NaN ids at the end of the list count as not less than the id sought, so halving works
    // although they are in the list.
    const auto it =
        std::lower_bound(FReferences.begin(), FReferences.end(), referenceId,
                         [](const TTableReference &r, double id) { return r.Table_Reference_ID < id; });
    return it != FReferences.end() && it->Table_Reference_ID == referenceId ? &*it : nullptr;
}

const TTableReference *TDBDescription::FindLinkReference(double masterFieldId) const
{
    return FindFirst(FLinkIndex, masterFieldId, [](const TTableReference *r) { return r->Master_Field_ID; });
}

std::shared_ptr<const TDBDescription> CurrentDBDescription()
{
    std::lock_guard lock(DescriptionLock);
    return Current;
}

void SetDBDescription(std::shared_ptr<const TDBDescription> description)
{
    if (!description)
        description = std::make_shared<const TDBDescription>();
    std::shared_ptr<const TDBDescription> retired;
    {
        std::lock_guard lock(DescriptionLock);
        // With Z as Previous and A as Current, storing B leaves A as Previous and B as Current. Z
        // has to be moved out first; otherwise the next assignment could free it while the lock is
        // held.
        retired = std::move(Previous);
        Previous = std::move(Current);
        Current = std::move(description);
    }
    // The description retired here is freed outside the lock.
}

namespace {

const TFldInfo *FieldByName(const TTableInfo *table, const QString &fieldName)
{
    if (!table)
        return nullptr;
    for (const TFldInfo &field : table->Fields)
        if (field.Field_Name == fieldName)
            return &field;
    return nullptr;
}

} // namespace

const TTableInfo *GetTableInfo(double tableId)
{
    // The temporary shared_ptr ends with this statement. The pointer outlives it because the
    // description is still held as Current and, after one swap, as Previous.
    return CurrentDBDescription()->FindTable(tableId);
}

double GetTableIDByName(const QString &tableName)
{
    // One snapshot serves both passes, so a swap between them cannot mix two descriptions.
    const auto description = CurrentDBDescription();
    if (const TTableInfo *table = description->FindTableByName(tableName))
        return table->Table_ID;
    // Cyrillic names differ in case only past the name index.
    for (const TTableInfo &table : description->Tables())
        if (SameName(table.Table_Name, tableName))
            return table.Table_ID;
    return 0;
}

QString GetTableNameByID(double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    return table ? table->Table_Name : QString();
}

QString GetPrimaryKeyField(double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    return table ? table->Primary_Key_Field : QString();
}

double GetPrimaryKeyFieldID(double tableId)
{
    // Goes by the flag on the fields, the first flagged one winning, whereas GetPrimaryKeyField
    // returns the name stored with the table itself.
    if (const TTableInfo *table = GetTableInfo(tableId))
        for (const TFldInfo &field : table->Fields)
            if (field.Primary_Key_Bool)
                return field.Table_Field_ID;
    return 0;
}

const TFldInfo *GetFieldInfo(double fieldId)
{
    return CurrentDBDescription()->FindField(fieldId);
}

const TFldInfo *GetFieldInfoByName(const QString &fieldName, double tableId)
{
    return FieldByName(GetTableInfo(tableId), fieldName);
}

double GetFieldIDByName(const QString &fieldName, double tableId)
{
    const TFldInfo *field = GetFieldInfoByName(fieldName, tableId);
    return field ? field->Table_Field_ID : 0;
}

QString GetFieldNameByID(double fieldId)
{
    const TFldInfo *field = GetFieldInfo(fieldId);
    return field ? field->Field_Name : QString();
}

QString GetFieldFormatByName(const QString &fieldName, double tableId)
{
    const TFldInfo *field = GetFieldInfoByName(fieldName, tableId);
    return field ? field->Field_Format : QString();
}

int GetFieldDataType(double fieldId)
{
    const TFldInfo *field = GetFieldInfo(fieldId);
    return field ? field->Data_Type_ID : 0;
}

const TTableReference *GetLinkReferenceByField(double fieldId)
{
    return CurrentDBDescription()->FindLinkReference(fieldId);
}

double GetLinkedTableID(double fieldId)
{
    const auto description = CurrentDBDescription();
    const TTableReference *reference = description->FindLinkReference(fieldId);
    // A link whose foreign table is not described answers 0, even though the reference carries an
    // id.
    const TTableInfo *foreign = reference ? description->FindTable(reference->Foreign_Table_ID) : nullptr;
    return foreign ? foreign->Table_ID : 0;
}

const TTableReference *GetTableReferenceByID(double referenceId)
{
    return CurrentDBDescription()->FindReference(referenceId);
}

const TTableReference *GetSubTableReference(double tableId, double foreignTableId)
{
    if (const TTableInfo *table = GetTableInfo(tableId))
        for (const TTableReference &reference : table->References)
            if (reference.Reference_Type_ID == 1 && reference.Show_In_Parent_Form_Bool
                && reference.Foreign_Table_ID == foreignTableId)
                return &reference;
    return nullptr;
}

const TTableReference *GetReferenceShownBeforeField(const TTableInfo *table, double fieldId)
{
    // Reads the table it is given and not the current description, so a caller holding an older
    // description gets a reference from that same one.
    if (table)
        for (const TTableReference &reference : table->References)
            if (reference.Show_Before_Field_ID == fieldId)
                return &reference;
    return nullptr;
}

const TTableReference *FindTableReference(double id, int mode)
{
    if (mode != 0 && mode != 1)
        return nullptr;
    // Mode 1 also accepts sub-table references, which FindLinkReference leaves out. The list is
    // sorted, so the lowest Table_Reference_ID wins.
    for (const TTableReference &reference : CurrentDBDescription()->References())
        if ((mode == 0 ? reference.Master_Table_ID : reference.Master_Field_ID) == id)
            return &reference;
    return nullptr;
}

bool IsTableIDField(double tableId, double fieldId)
{
    if (const TTableInfo *table = GetTableInfo(tableId))
        for (const TFldInfo &field : table->Fields)
            if (field.Table_ID_Field_ID == fieldId)
                return true;
    return false;
}

int GetLinkObjectClassID(const QString &fieldName, double linkTableId, double tableId)
{
    const auto description = CurrentDBDescription();
    const TTableInfo *table = description->FindTable(tableId);
    // The link's table is consulted only when tableId itself is not described.
    if (!table)
        table = description->FindTable(linkTableId);
    if (!table)
        return 0;
    if (fieldName.isEmpty())
        return Truncated(table->Link_Object_Class_ID);
    const TFldInfo *match = nullptr;
    for (const TFldInfo &field : table->Fields)
        if (SameName(field.Field_Name, fieldName)) {
            match = &field;
            break;
        }
    if (!match)
        return Truncated(table->Link_Object_Class_ID);
    // A code of 0 counts as none, and the search goes on.
    if (const int own = Truncated(match->Link_Object_Class_ID))
        return own;
    // Once a link exists the table's own code is out of play: with 3 on the foreign table and 5 on
    // this one the answer is 3, and with 0 on the foreign table it is 0.
    if (const TTableReference *link = description->FindLinkReference(match->Table_Field_ID)) {
        // A link into a table that is not described has no known presentation.
        const TTableInfo *foreign = description->FindTable(link->Foreign_Table_ID);
        return foreign ? Truncated(foreign->Link_Object_Class_ID) : 0;
    }
    return Truncated(table->Link_Object_Class_ID);
}

bool FieldKeepsAnsiText(double tableId, const QString &fieldName, int dataTypeId)
{
    if (tableId <= 0)
        return false;
    switch (ServerTextKeeping(tableId, fieldName)) {
    case TTextKeeping::Ansi:
        return true;
    case TTextKeeping::Unicode:
        return false;
    case TTextKeeping::Unknown:
        break;
    }
    return dataTypeId != 2;
}

bool FieldKeepsAnsiText(double tableId, const QString &fieldName)
{
    // Described names are matched exactly and stored in upper case, hence toUpper. An undescribed
    // field answers false here, while the overload with a data type still judges by that type.
    const TFldInfo *info = tableId > 0 ? GetFieldInfoByName(fieldName.toUpper(), tableId) : nullptr;
    return info && FieldKeepsAnsiText(tableId, info->Field_Name, info->Data_Type_ID);
}

std::optional<TDescribedText> DescribedTextKeeping(double tableId, const QString &fieldName)
{
    const TFldInfo *field = tableId > 0 ? GetFieldInfoByName(fieldName.toUpper(), tableId) : nullptr;
    if (!field || (field->Data_Type_ID != 1 && field->Data_Type_ID != 2))
        return std::nullopt;
    TDescribedText keeping;
    // A negative size becomes 0, which DescribedTextRefusal takes as no limit.
    keeping.MaxLength = std::max(field->Field_Size, std::int32_t(0));
    keeping.Ansi = FieldKeepsAnsiText(tableId, field->Field_Name, field->Data_Type_ID);
    return keeping;
}

QString DescribedTextRefusal(double tableId, const QString &fieldName, const QString &caption,
                             const QString &text)
{
    const std::optional<TDescribedText> keeping = DescribedTextKeeping(tableId, fieldName);
    if (!keeping)
        return {};
    if (keeping->Ansi)
        if (const QStringList unkept = UnkeptCharacters(text); !unkept.isEmpty())
            return UnkeptCharactersMessage(caption, unkept);
    // A limit of 20 accepts 20 and refuses 21. QString::size counts UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (keeping->MaxLength > 0 && text.size() > keeping->MaxLength)
        return TextTooLongMessage(caption, text.size(), keeping->MaxLength);
    return {};
}

} // namespace vorn
