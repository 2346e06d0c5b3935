// Reading the description's reference books into a new description.
#include "DBDescription.h"

#include "DescriptionUtils.h"
#include "TextUtils.h"

#include <unordered_map>

namespace vorn {

namespace {

// The columns of one reference book: a required column must be there (the
// data set raises otherwise), an optional one may be missing and then reads as
// its default.
class TColumns {
public:
    // The data set is held by reference, so a TColumns must not outlive it. The readers create one
    // as a local next to their own argument, which keeps that true.
    explicit TColumns(TdxMemData &dataSet) : FDataSet(dataSet) {}
    // Gives the data set's own field object, not a value. The readers look each column up once
    // before their loop and read it again on each row, so the same reference yields the value of
    // whatever row the cursor stands on.
    const TField &Required(const char *name) const { return FDataSet.FieldByName(QString::fromLatin1(name)); }
    // Null when the book lacks the column. The pointer overloads of Id and Flag accept that null,
    // so call sites need no test of their own.
    const TField *Optional(const char *name) const { return FDataSet.FindField(QString::fromLatin1(name)); }

private:
    TdxMemData &FDataSet;
};

// Ids stay doubles throughout: they serve as hash keys and are compared with == and !=. That is
// exact for whole numbers up to 2^53; an id with a fraction would have to match bit for bit.
double Id(const TField &field)
{
    return field.AsFloat();
}

// The fallback covers only a missing column. A column that exists but holds null in this row still
// goes through AsFloat, like any other value.
double Id(const TField *field, double fallback = 0)
{
    return field ? field->AsFloat() : fallback;
}

bool Flag(const TField &field)
{
    return field.AsBoolean();
}

// As with Id, the fallback stands for a missing column and not for a null value. A flag that must
// treat null as true cannot use this; see show_search_by_link_bool in ReadReferences.
bool Flag(const TField *field, bool fallback = false)
{
    return field ? field->AsBoolean() : fallback;
}

// Carries the two directory values from their own book to ReadTables, which joins them to the
// table row by Table_ID.
struct TDirectory {
    double Directory_ID = 0;
    double Directory_Type_ID = 0;
};

// The row of each table in mddirDIRECTORIES, the first one winning.
std::unordered_map<double, TDirectory> ReadDirectories(TdxMemData &directories)
{
    // The guard is a named local so that it lasts through the whole scan; an unnamed temporary
    // would be gone before the loop starts.
    TQuietDataSet quiet(directories);
    const TColumns c(directories);
    const TField &tableId = c.Required("Table_ID");
    const TField &directoryId = c.Required("Directory_ID");
    const TField &directoryTypeId = c.Required("Directory_Type_ID");
    std::unordered_map<double, TDirectory> result;
    // try_emplace leaves an existing entry alone. With the rows (table 5, directory 10) and (table
    // 5, directory 11), table 5 keeps directory 10; assigning through operator[] would let the
    // last row win instead.
    for (directories.First(); !directories.Eof(); directories.Next())
        result.try_emplace(Id(tableId), TDirectory{Id(directoryId), Id(directoryTypeId)});
    return result;
}

// Gives one entry per row, in row order, without merging repeated ids. Fields and SystemTriggers
// are not touched here; LoadDBDescription attaches them afterwards. The columns are all looked up
// before the loop, so a missing required one raises even when the book has no rows.
std::vector<TTableInfo> ReadTables(TdxMemData &tables,
                                   const std::unordered_map<double, TDirectory> &directories)
{
    TQuietDataSet quiet(tables);
    const TColumns c(tables);
    const TField *extSearch = c.Optional("EXT_SEARCH_ENABLED_BOOL");
    const TField &tree = c.Required("Tree_Bool");
    const TField &isVirtual = c.Required("Virtual_Bool");
    const TField &canInsert = c.Required("User_Can_Insert_Bool");
    const TField &canUpdate = c.Required("User_Can_Update_Bool");
    const TField &canDelete = c.Required("User_Can_Delete_Bool");
    const TField &canUnion = c.Required("User_Can_Union_Bool");
    const TField &newAfterSave = c.Required("New_After_Save_Bool");
    const TField *noClose = c.Optional("NOCLOSE_AFTER_SAVE_BOOL");
    const TField *history = c.Optional("HISTORY_BOOL");
    const TField &tableId = c.Required("Table_ID");
    const TField &sequenceId = c.Required("Sequence_ID");
    const TField &linkClass = c.Required("Link_Object_Class_ID");
    const TField *langResource = c.Optional("LANG_RESOURCE_ID");
    const TField *refreshTimeout = c.Optional("BROWSER_REFRESH_TIMEOUT");
    const TField &name = c.Required("Table_Name");
    const TField &caption = c.Required("Table_Caption");
    const TField &primaryKey = c.Required("Primary_Key_Field");

    std::vector<TTableInfo> result;
    result.reserve(std::size_t(tables.RecordCount()));
    for (tables.First(); !tables.Eof(); tables.Next()) {
        // This reference is good only for the current pass: a later emplace_back may move the
        // elements if the vector has to grow beyond what was reserved.
        TTableInfo &t = result.emplace_back();
        t.EXT_SEARCH_ENABLED_BOOL = Flag(extSearch);
        t.Tree_Bool = Flag(tree);
        t.Virtual_Bool = Flag(isVirtual);
        t.User_Can_Insert_Bool = Flag(canInsert);
        t.User_Can_Update_Bool = Flag(canUpdate);
        t.User_Can_Delete_Bool = Flag(canDelete);
        t.User_Can_Union_Bool = Flag(canUnion);
        t.New_After_Save_Bool = Flag(newAfterSave);
        t.NOCLOSE_AFTER_SAVE_BOOL = Flag(noClose);
        t.HISTORY_BOOL = Flag(history);
        t.Table_ID = Id(tableId);
        t.Sequence_ID = Id(sequenceId);
        // A table without a row in the directories book is normal: its two directory members keep
        // the initial values of TTableInfo.
        if (const auto it = directories.find(t.Table_ID); it != directories.end()) {
            t.Directory_ID = it->second.Directory_ID;
            t.Directory_Type_ID = it->second.Directory_Type_ID;
        }
        t.Link_Object_Class_ID = Id(linkClass);
        t.LANG_RESOURCE_ID = Id(langResource);
        t.BROWSER_REFRESH_TIMEOUT = Id(refreshTimeout);
        t.Table_Name = name.AsString();
        t.Table_Caption = caption.AsString();
        t.Primary_Key_Field = primaryKey.AsString();
    }
    return result;
}

// The fields of each table: the run of consecutive rows that starts at the
// table's first row. The book is expected to be grouped by table; rows of a
// table past its first run are not its fields.
std::unordered_map<double, std::vector<TFldInfo>> ReadFields(TdxMemData &fields)
{
    TQuietDataSet quiet(fields);
    const TColumns c(fields);
    const TField &visible = c.Required("Visible_Bool");
    const TField &isVirtual = c.Required("Virtual_Bool");
    const TField &canEdit = c.Required("User_Can_Edit_Bool");
    const TField &primaryKey = c.Required("Primary_Key_Bool");
    const TField &simpleSearch = c.Required("Simple_Search_Enabled_Bool");
    const TField &clearOnNew = c.Required("Clear_On_New_Bool");
    const TField *exactSearch = c.Optional("EXACT_SEARCH_BOOL");
    const TField *linkButton = c.Optional("SHOW_LINK_BUTTON_BOOL");
    const TField &dataType = c.Required("Data_Type_ID");
    const TField &size = c.Required("Field_Size");
    const TField &precision = c.Required("Field_Precision");
    const TField &uniqueLevel = c.Required("Unique_Level_Percent");
    const TField &fieldId = c.Required("Table_Field_ID");
    const TField &tableId = c.Required("Table_ID");
    const TField &tableIdFieldId = c.Required("Table_ID_Field_ID");
    const TField &dataTypeFieldId = c.Required("Data_Type_ID_Field_ID");
    const TField *linkClass = c.Optional("Link_Object_Class_ID");
    const TField *langResource = c.Optional("LANG_RESOURCE_ID");
    const TField *groupId = c.Optional("GROUP_ID");
    const TField &nullableType = c.Required("Field_NULLable_Type_ID");
    const TField &name = c.Required("Field_Name");
    const TField &caption = c.Required("Field_Caption");
    const TField &format = c.Required("Field_Format");
    const TField &description = c.Required("Field_Description");
    const TField &expression = c.Required("Expression");
    const TField &defaultValue = c.Required("Default_Value");

    std::unordered_map<double, std::vector<TFldInfo>> result;
    // Points at the list that takes the current run's rows, or is null while the rows of a
    // repeated run are being skipped. Adding further tables to the map cannot invalidate it,
    // because a rehash of std::unordered_map does not move its elements.
    std::vector<TFldInfo> *run = nullptr;
    // Needed because previous starts at 0: without the flag, a first row whose Table_ID is 0 would
    // look like the continuation of a run, and its fields would be dropped.
    bool first = true;
    double previous = 0;
    for (fields.First(); !fields.Eof(); fields.Next()) {
        const double table = Id(tableId);
        // A change of Table_ID starts a new run. For rows of tables 1, 1, 2, 1, the first two go
        // to table 1 and the third to table 2; at the fourth, try_emplace finds table 1 already
        // present, added is false, run becomes null and the row is skipped.
        if (first || table != previous) {
            const auto [it, added] = result.try_emplace(table);
            run = added ? &it->second : nullptr;
            previous = table;
            first = false;
        }
        if (!run)
            continue;
        TFldInfo &f = run->emplace_back();
        f.Visible_Bool = Flag(visible);
        f.Virtual_Bool = Flag(isVirtual);
        f.User_Can_Edit_Bool = Flag(canEdit);
        f.Primary_Key_Bool = Flag(primaryKey);
        f.Simple_Search_Enabled_Bool = Flag(simpleSearch);
        f.Clear_On_New_Bool = Flag(clearOnNew);
        f.EXACT_SEARCH_BOOL = Flag(exactSearch);
        f.SHOW_LINK_BUTTON_BOOL = Flag(linkButton);
        // These four are read as floating point like the ids, but go through Truncated before they
        // are stored.
        f.Data_Type_ID = Truncated(dataType.AsFloat());
        f.Field_Size = Truncated(size.AsFloat());
        f.Field_Precision = Truncated(precision.AsFloat());
        f.Unique_Level_Percent = Truncated(uniqueLevel.AsFloat());
        f.Table_Field_ID = Id(fieldId);
        f.Table_ID_Field_ID = Id(tableIdFieldId);
        f.Data_Type_ID_Field_ID = Id(dataTypeFieldId);
        f.Link_Object_Class_ID = Id(linkClass);
        f.LANG_RESOURCE_ID = Id(langResource);
        f.GROUP_ID = Id(groupId);
        f.Field_NULLable_Type_ID = Id(nullableType);
        // The name is stored in upper case whatever the book's spelling, so "Order_Id" becomes
        // "ORDER_ID". Code that compares with Field_Name has to use the same case. The caption
        // keeps its spelling.
        f.Field_Name = UpperCaseAscii(name.AsString());
        f.Field_Caption = caption.AsString();
        f.Field_Format = format.AsString();
        f.Field_Description = description.AsString();
        f.Expression = expression.AsString();
        // Of the text columns only the default value passes through TrimControls; format,
        // description and expression are stored as read.
        f.Default_Value = TrimControls(defaultValue.AsString());
    }
    return result;
}

// The triggers of each table, wherever their rows stand, in row order.
std::unordered_map<double, std::vector<TSystemTrigger>> ReadSystemTriggers(TdxMemData &triggers)
{
    TQuietDataSet quiet(triggers);
    const TColumns c(triggers);
    const TField &triggerId = c.Required("System_Trigger_ID");
    const TField &tableId = c.Required("Table_ID");
    const TField &trigger = c.Required("System_Trigger");
    const TField *name = c.Optional("SYSTEM_TRIGGER_NAME");
    const TField &typeId = c.Required("System_Trigger_Type_ID");
    const TField &pictureId = c.Required("System_Picture_ID");
    const TField &buttonFieldId = c.Required("Button_Field_ID");
    const TField &buttonLocation = c.Required("Button_Location");

    std::unordered_map<double, std::vector<TSystemTrigger>> result;
    // Unlike the fields, triggers need no grouping in the book: each row is filed under its own
    // Table_ID, and rows of one table keep their relative order.
    for (triggers.First(); !triggers.Eof(); triggers.Next()) {
        TSystemTrigger t;
        t.System_Trigger_ID = Id(triggerId);
        t.Table_ID = Id(tableId);
        t.System_Trigger = UpperCaseAscii(trigger.AsString());
        t.SYSTEM_TRIGGER_NAME = name ? name->AsString() : QString();
        t.System_Trigger_Type_ID = Id(typeId);
        t.System_Picture_ID = Id(pictureId);
        t.Button_Field_ID = Id(buttonFieldId);
        t.Button_Location = Id(buttonLocation);
        // operator[] creates the list at a table's first trigger. Reading t.Table_ID for the key
        // is sound although t is moved in the same statement: std::move is only a cast, and the
        // move itself happens inside push_back, after the key has been used.
        result[t.Table_ID].push_back(std::move(t));
    }
    return result;
}

// Keeps the book's row order and repeated rows; nothing is sorted or filtered at this point.
std::vector<TTableReference> ReadReferences(TdxMemData &references)
{
    TQuietDataSet quiet(references);
    const TColumns c(references);
    const TField &referenceId = c.Required("Table_Reference_ID");
    const TField &typeId = c.Required("Reference_Type_ID");
    const TField &masterTableId = c.Required("Master_Table_ID");
    const TField &foreignTableId = c.Required("Foreign_Table_ID");
    const TField &masterFieldId = c.Required("Master_Field_ID");
    const TField &foreignFieldId = c.Required("Foreign_Field_ID");
    const TField &bundleTableId = c.Required("Bundle_Table_ID");
    const TField &btMasterFieldId = c.Required("BT_Master_Field_ID");
    const TField &btForeignFieldId = c.Required("BT_Foreign_Field_ID");
    const TField &showBeforeFieldId = c.Required("Show_Before_Field_ID");
    const TField *viewInRefId = c.Optional("VIEW_IN_REF_ID");
    const TField &showInParentForm = c.Required("Show_In_Parent_Form_Bool");
    // Not read through Flag, whose default for a missing column is false. Here both a missing
    // column and a null value must give true, and only a stored value can turn it off.
    const TField *showSearchByLink = c.Optional("show_search_by_link_bool");

    std::vector<TTableReference> result;
    result.reserve(std::size_t(references.RecordCount()));
    for (references.First(); !references.Eof(); references.Next()) {
        TTableReference &r = result.emplace_back();
        r.Table_Reference_ID = Id(referenceId);
        r.Reference_Type_ID = Id(typeId);
        r.Master_Table_ID = Id(masterTableId);
        r.Foreign_Table_ID = Id(foreignTableId);
        r.Master_Field_ID = Id(masterFieldId);
        r.Foreign_Field_ID = Id(foreignFieldId);
        r.Bundle_Table_ID = Id(bundleTableId);
        r.BT_Master_Field_ID = Id(btMasterFieldId);
        r.BT_Foreign_Field_ID = Id(btForeignFieldId);
        r.Show_Before_Field_ID = Id(showBeforeFieldId);
        r.VIEW_IN_REF_ID = Id(viewInRefId);
        r.Show_In_Parent_Form_Bool = Flag(showInParentForm);
        // Searching by a link is offered unless the book says otherwise.
        r.show_search_by_link_bool =
            showSearchByLink && !showSearchByLink->IsNull() ? showSearchByLink->AsBoolean() : true;
    }
    return result;
}

} // namespace

// Builds everything in locals and hands it over in the last statement. If a required column is
// missing in one of the five books, the exception leaves before SetDBDescription is called, so a
// half-read description is not installed.
void LoadDBDescription(TdxMemData &tables, TdxMemData &fields, TdxMemData &references,
                       TdxMemData &systemTriggers, TdxMemData &directories)
{
    // The directories have to be read first, since ReadTables looks each table up in them while it
    // fills the row.
    std::vector<TTableInfo> tableList = ReadTables(tables, ReadDirectories(directories));
    const auto fieldRuns = ReadFields(fields);
    const auto triggers = ReadSystemTriggers(systemTriggers);
    // Joins fields and triggers to their tables by id. The lists are copied, not moved, so two
    // rows with the same Table_ID both receive them. Fields and triggers of a table that is absent
    // from the tables book are dropped.
    for (TTableInfo &table : tableList) {
        if (const auto it = fieldRuns.find(table.Table_ID); it != fieldRuns.end())
            table.Fields = it->second;
        if (const auto it = triggers.find(table.Table_ID); it != triggers.end())
            table.SystemTriggers = it->second;
    }
    // The description is shared as const: holders of this pointer cannot alter it, and a change
    // means loading a new one.
    SetDBDescription(
        std::make_shared<const TDBDescription>(std::move(tableList), ReadReferences(references)));
}

// Searches the given data set itself rather than the loaded description. Gives 0 when no reference
// joins the two tables in this direction; master and foreign are not interchangeable.
double GetTableReferenceID(double masterTableId, double foreignTableId, TdxMemData &references)
{
    // Has to be created before First(), because the scan moves the cursor of a data set that
    // belongs to the caller.
    TKeptPlace place(references);
    const TField &referenceId = references.FieldByName(u"Table_Reference_Id");
    const TField &masterId = references.FieldByName(u"Master_Table_Id");
    const TField &foreignId = references.FieldByName(u"Foreign_Table_Id");
    // The first reference in Table_Reference_Id order, whatever the order of
    // the book's rows: the order the description keeps its references in.
    double found = 0;
    // Tells "nothing found yet" apart from a found id. Comparing with the initial 0 alone would
    // never accept a positive id.
    bool any = false;
    for (references.First(); !references.Eof(); references.Next()) {
        if (masterId.AsFloat() != masterTableId || foreignId.AsFloat() != foreignTableId)
            continue;
        const double id = referenceId.AsFloat();
        // Keeps the smallest id, so the scan cannot stop at the first match. With matching rows
        // 40, 12 and 25, found goes to 40, then 12, and stays there.
        if (!any || id < found)
            found = id;
        any = true;
    }
    return found;
}

} // namespace vorn
