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
    // Keeps only a reference, so the data set must outlive this object. Each reader makes one on
    // its stack and resolves its columns before the row loop, so a name is looked up once per load
    // and not once per row.
    explicit TColumns(TdxMemData &dataSet) : FDataSet(dataSet) {}
    const TField &Required(const char *name) const { return FDataSet.FieldByName(QString::fromLatin1(name)); }
    // Null stands for a missing column. Readers hand it to the pointer overloads of TRow, which
    // turn it into the fallback.
    const TField *Optional(const char *name) const { return FDataSet.FindField(QString::fromLatin1(name)); }

private:
    TdxMemData &FDataSet;
};

// One row of a book, read where it stands: the walk never moves the book's
// current record, so views and handlers bound to the book see nothing of it.
class TRow {
public:
    // Holds a reference and a row number and copies no data, so the data set must keep its rows in
    // place while this object is in use. Rows count from 0 to RecordCount() - 1.
    TRow(const TdxMemData &dataSet, int row) : FDataSet(dataSet), FRow(row) {}
    double Id(const TField &field) const { return FDataSet.RowFloat(FRow, field); }
    // The fallback covers a missing column only. A null cell in a column that exists goes through
    // RowFloat like any other cell.
    double Id(const TField *field, double fallback = 0) const { return field ? Id(*field) : fallback; }
    bool Flag(const TField &field) const { return FDataSet.RowBoolean(FRow, field); }
    bool Flag(const TField *field, bool fallback = false) const { return field ? Flag(*field) : fallback; }
    // Needed where a null cell must not be read as a flag; ReadReferences asks this before Flag.
    bool IsNull(const TField &field) const { return FDataSet.RowIsNull(FRow, field); }
    QString Text(const TField &field) const { return FDataSet.RowText(FRow, field); }

private:
    const TdxMemData &FDataSet;
    int FRow;
};

// The two values ReadTables copies into a table. The map that holds them is keyed by Table_ID, so
// that id is not repeated here.
struct TDirectory {
    double Directory_ID = 0;
    double Directory_Type_ID = 0;
};

// The row of each table in mddirDIRECTORIES, the first one winning.
std::unordered_map<double, TDirectory> ReadDirectories(TdxMemData &directories)
{
    const TColumns c(directories);
    const TField &tableId = c.Required("Table_ID");
    const TField &directoryId = c.Required("Directory_ID");
    const TField &directoryTypeId = c.Required("Directory_Type_ID");
    std::unordered_map<double, TDirectory> result;
    for (int row = 0; row < directories.RecordCount(); ++row) {
        const TRow r(directories, row);
        // try_emplace leaves an existing entry untouched: if table 5 has a row with directory 10
        // and a later one with directory 11, the map keeps 10. Plain assignment would let the last
        // row win.
        result.try_emplace(r.Id(tableId), TDirectory{r.Id(directoryId), r.Id(directoryTypeId)});
    }
    return result;
}

// Makes one table per row in row order, which becomes the list order of the description; rows with
// equal ids are not merged. Fields and triggers are joined later by LoadDBDescription, references
// by the TDBDescription constructor.
std::vector<TTableInfo> ReadTables(TdxMemData &tables,
                                   const std::unordered_map<double, TDirectory> &directories)
{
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
    for (int row = 0; row < tables.RecordCount(); ++row) {
        const TRow r(tables, row);
        // The reference is used only within this pass of the loop, since a later emplace_back may
        // move the elements if the vector has to grow.
        TTableInfo &t = result.emplace_back();
        t.EXT_SEARCH_ENABLED_BOOL = r.Flag(extSearch);
        t.Tree_Bool = r.Flag(tree);
        t.Virtual_Bool = r.Flag(isVirtual);
        t.User_Can_Insert_Bool = r.Flag(canInsert);
        t.User_Can_Update_Bool = r.Flag(canUpdate);
        t.User_Can_Delete_Bool = r.Flag(canDelete);
        t.User_Can_Union_Bool = r.Flag(canUnion);
        t.New_After_Save_Bool = r.Flag(newAfterSave);
        t.NOCLOSE_AFTER_SAVE_BOOL = r.Flag(noClose);
        t.HISTORY_BOOL = r.Flag(history);
        t.Table_ID = r.Id(tableId);
        t.Sequence_ID = r.Id(sequenceId);
        // A table without a row in the directory book keeps the values TTableInfo starts with.
        if (const auto it = directories.find(t.Table_ID); it != directories.end()) {
            t.Directory_ID = it->second.Directory_ID;
            t.Directory_Type_ID = it->second.Directory_Type_ID;
        }
        t.Link_Object_Class_ID = r.Id(linkClass);
        // This column and the next are optional and read as 0 when the book lacks them.
        t.LANG_RESOURCE_ID = r.Id(langResource);
        t.BROWSER_REFRESH_TIMEOUT = r.Id(refreshTimeout);
        // The table name is stored as the book spells it, unlike field names. Differences of case
        // are dealt with at lookup, by the name index and SameName.
        t.Table_Name = r.Text(name);
        t.Table_Caption = r.Text(caption);
        t.Primary_Key_Field = r.Text(primaryKey);
    }
    return result;
}

// The fields of each table: the run of consecutive rows that starts at the
// table's first row. The book is expected to be grouped by table; rows of a
// table past its first run are not its fields.
std::unordered_map<double, std::vector<TFldInfo>> ReadFields(TdxMemData &fields)
{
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
    std::vector<TFldInfo> *run = nullptr;
    // previous starts at 0, which may also be the id of the first table. Without this flag such a
    // table would open no run and its rows would be skipped.
    bool first = true;
    double previous = 0;
    for (int row = 0; row < fields.RecordCount(); ++row) {
        const TRow r(fields, row);
        const double table = r.Id(tableId);
        // For rows of tables 5, 5, 7, 5 the first two go to table 5 and the third opens table 7.
        // The fourth is a change of table again, but try_emplace finds 5 already present, so run
        // becomes null and the row is skipped.
        if (first || table != previous) {
            const auto [it, added] = result.try_emplace(table);
            // Keeping this pointer across later insertions is sound: std::unordered_map may
            // rehash, but its elements stay where they are.
            run = added ? &it->second : nullptr;
            previous = table;
            first = false;
        }
        if (!run)
            continue;
        TFldInfo &f = run->emplace_back();
        f.Visible_Bool = r.Flag(visible);
        f.Virtual_Bool = r.Flag(isVirtual);
        f.User_Can_Edit_Bool = r.Flag(canEdit);
        f.Primary_Key_Bool = r.Flag(primaryKey);
        f.Simple_Search_Enabled_Bool = r.Flag(simpleSearch);
        f.Clear_On_New_Bool = r.Flag(clearOnNew);
        f.EXACT_SEARCH_BOOL = r.Flag(exactSearch);
        f.SHOW_LINK_BUTTON_BOOL = r.Flag(linkButton);
        // The data set delivers numbers as doubles; these four pass through Truncated because the
        // lookups use them as integers, for example in GetFieldDataType.
        f.Data_Type_ID = Truncated(r.Id(dataType));
        f.Field_Size = Truncated(r.Id(size));
        f.Field_Precision = Truncated(r.Id(precision));
        f.Unique_Level_Percent = Truncated(r.Id(uniqueLevel));
        // The field's Table_ID is not filled in here. The TDBDescription constructor sets it from
        // the table that receives the field.
        f.Table_Field_ID = r.Id(fieldId);
        f.Table_ID_Field_ID = r.Id(tableIdFieldId);
        f.Data_Type_ID_Field_ID = r.Id(dataTypeFieldId);
        f.Link_Object_Class_ID = r.Id(linkClass);
        f.LANG_RESOURCE_ID = r.Id(langResource);
        f.GROUP_ID = r.Id(groupId);
        f.Field_NULLable_Type_ID = r.Id(nullableType);
        // Lookups by field name compare exactly and their callers pass upper case, so a name kept
        // in mixed case would not be found by them.
        f.Field_Name = UpperCaseAscii(r.Text(name));
        f.Field_Caption = r.Text(caption);
        f.Field_Format = r.Text(format);
        f.Field_Description = r.Text(description);
        f.Expression = r.Text(expression);
        f.Default_Value = TrimControls(r.Text(defaultValue));
    }
    return result;
}

// The triggers of each table, wherever their rows stand, in row order.
std::unordered_map<double, std::vector<TSystemTrigger>> ReadSystemTriggers(TdxMemData &triggers)
{
    const TColumns c(triggers);
    const TField &triggerId = c.Required("System_Trigger_ID");
    const TField &tableId = c.Required("Table_ID");
    const TField &trigger = c.Required("System_Trigger");
    const TField *name = c.Optional("SYSTEM_TRIGGER_NAME");
    const TField &typeId = c.Required("System_Trigger_Type_ID");
    const TField &pictureId = c.Required("System_Picture_ID");
    const TField &buttonFieldId = c.Required("Button_Field_ID");
    const TField &buttonLocation = c.Required("Button_Location");

    // There is no run rule here, unlike in ReadFields: rows of tables 5, 7, 5 give table 5 two
    // triggers. A trigger's table need not be described; LoadDBDescription simply never asks for
    // such a list.
    std::unordered_map<double, std::vector<TSystemTrigger>> result;
    for (int row = 0; row < triggers.RecordCount(); ++row) {
        const TRow r(triggers, row);
        TSystemTrigger t;
        t.System_Trigger_ID = r.Id(triggerId);
        t.Table_ID = r.Id(tableId);
        t.System_Trigger = UpperCaseAscii(r.Text(trigger));
        // TRow::Text has no overload for an optional column, so the test for a missing one stands
        // here.
        t.SYSTEM_TRIGGER_NAME = name ? r.Text(*name) : QString();
        t.System_Trigger_Type_ID = r.Id(typeId);
        t.System_Picture_ID = r.Id(pictureId);
        t.Button_Field_ID = r.Id(buttonFieldId);
        t.Button_Location = r.Id(buttonLocation);
        // operator[] makes an empty list the first time a table is met. std::move is only a cast,
        // so the key is still intact when it is read; the trigger is moved out inside push_back.
        result[t.Table_ID].push_back(std::move(t));
    }
    return result;
}

std::vector<TTableReference> ReadReferences(TdxMemData &references)
{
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
    // A missing column and a null cell both give true below, so only a stored value can switch the
    // search off.
    const TField *showSearchByLink = c.Optional("show_search_by_link_bool");

    // Row order is good enough here, because the TDBDescription constructor sorts the list by
    // Table_Reference_ID.
    std::vector<TTableReference> result;
    result.reserve(std::size_t(references.RecordCount()));
    for (int row = 0; row < references.RecordCount(); ++row) {
        const TRow in(references, row);
        TTableReference &r = result.emplace_back();
        r.Table_Reference_ID = in.Id(referenceId);
        r.Reference_Type_ID = in.Id(typeId);
        r.Master_Table_ID = in.Id(masterTableId);
        r.Foreign_Table_ID = in.Id(foreignTableId);
        r.Master_Field_ID = in.Id(masterFieldId);
        r.Foreign_Field_ID = in.Id(foreignFieldId);
        r.Bundle_Table_ID = in.Id(bundleTableId);
        r.BT_Master_Field_ID = in.Id(btMasterFieldId);
        r.BT_Foreign_Field_ID = in.Id(btForeignFieldId);
        r.Show_Before_Field_ID = in.Id(showBeforeFieldId);
        r.VIEW_IN_REF_ID = in.Id(viewInRefId);
        r.Show_In_Parent_Form_Bool = in.Flag(showInParentForm);
        // Searching by a link is offered unless the book says otherwise.
        r.show_search_by_link_bool =
            showSearchByLink && !in.IsNull(*showSearchByLink) ? in.Flag(*showSearchByLink) : true;
    }
    return result;
}

} // namespace

// Reads the books into local lists, joins fields and triggers to their tables by Table_ID, and
// publishes the result as the last step. Nothing shared is touched before that, so an error raised
// while reading just discards the local lists.
void LoadDBDescription(TdxMemData &tables, TdxMemData &fields, TdxMemData &references,
                       TdxMemData &systemTriggers, TdxMemData &directories)
{
    // The directory map is a temporary that lives until the end of this statement. ReadTables
    // copies its values into the tables, so nothing refers to it afterwards.
    std::vector<TTableInfo> tableList = ReadTables(tables, ReadDirectories(directories));
    const auto fieldRuns = ReadFields(fields);
    const auto triggers = ReadSystemTriggers(systemTriggers);
    // Tables drive the join: fields and triggers of a table missing from the list are dropped. A
    // table with no entry in a map keeps an empty list.
    for (TTableInfo &table : tableList) {
        // The list is copied and not moved, so two table rows with the same Table_ID both receive
        // the full set of fields.
        if (const auto it = fieldRuns.find(table.Table_ID); it != fieldRuns.end())
            table.Fields = it->second;
        if (const auto it = triggers.find(table.Table_ID); it != triggers.end())
            table.SystemTriggers = it->second;
    }
    // ReadReferences and the constructor run while the argument is being built, before
    // SetDBDescription is entered. A missing required column in the references book therefore
    // still leaves the current description in place.
    SetDBDescription(
        std::make_shared<const TDBDescription>(std::move(tableList), ReadReferences(references)));
}

// Searches the given data set and not the current description, so its answer follows the rows as
// they stand now, including changes made since the last load.
double GetTableReferenceID(double masterTableId, double foreignTableId, TdxMemData &references)
{
    const TField &referenceId = references.FieldByName(u"Table_Reference_Id");
    const TField &masterId = references.FieldByName(u"Master_Table_Id");
    const TField &foreignId = references.FieldByName(u"Foreign_Table_Id");
    // The first reference in Table_Reference_Id order, whatever the order of
    // the book's rows: the order the description keeps its references in.
    double found = 0;
    // Tells a first match from the starting 0, which is not a real find. For matching ids 12, 4, 9
    // found goes 12, 4, 4; with the comparison alone it would stay at 0, as none of them is below
    // it.
    bool any = false;
    for (int row = 0; row < references.RecordCount(); ++row) {
        const TRow r(references, row);
        // The direction counts: a reference from the foreign table back to the master table is
        // passed over.
        if (r.Id(masterId) != masterTableId || r.Id(foreignId) != foreignTableId)
            continue;
        const double id = r.Id(referenceId);
        if (!any || id < found)
            found = id;
        any = true;
    }
    return found;
}

} // namespace vorn
