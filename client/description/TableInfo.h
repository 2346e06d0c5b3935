// The client-side description of the database: one record per table, field,
// reference and system trigger, filled from the description's reference books.
// Members keep the names of the columns they come from.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vorn {

// Every id of the description is a double compared by exact equality; 0 is "none".
using TDescriptionID = double;

// One row of mddirTABLES_FIELDS.
struct TFldInfo {
    bool Visible_Bool = false;
    bool Virtual_Bool = false;
    bool User_Can_Edit_Bool = false;
    bool Primary_Key_Bool = false;
    bool Simple_Search_Enabled_Bool = false;
    bool Clear_On_New_Bool = false;
    bool EXACT_SEARCH_BOOL = false;
    bool SHOW_LINK_BUTTON_BOOL = false;
    std::int32_t Data_Type_ID = 0;
    std::int32_t Field_Size = 0;
    std::int32_t Field_Precision = 0;
    std::int32_t Unique_Level_Percent = 0;
    TDescriptionID Table_Field_ID = 0;
    TDescriptionID Table_ID = 0;
    // The field of the same table holding the table id of this field's dynamic link.
    TDescriptionID Table_ID_Field_ID = 0;
    TDescriptionID Data_Type_ID_Field_ID = 0;
    // The field's own link presentation; 0 leaves it to the linked table.
    TDescriptionID Link_Object_Class_ID = 0;
    TDescriptionID LANG_RESOURCE_ID = 0;
    TDescriptionID GROUP_ID = 0;
    // 1 and 3: an editable field needs a value.
    TDescriptionID Field_NULLable_Type_ID = 0;
    QString Field_Name; // upper case (a-z folded only)
    QString Field_Caption;
    QString Field_Format;
    QString Field_Description;
    QString Expression;
    QString Default_Value;
};

// One row of mddirTABLES_REFERENCES. Reference types 1 and 4 are sub-tables,
// every other type is a link field (Master_Field_ID holds ids of Foreign_Table_ID).
struct TTableReference {
    TDescriptionID Table_Reference_ID = 0;
    TDescriptionID Reference_Type_ID = 0;
    TDescriptionID Master_Table_ID = 0;
    TDescriptionID Foreign_Table_ID = 0;
    TDescriptionID Master_Field_ID = 0;
    TDescriptionID Foreign_Field_ID = 0;
    TDescriptionID Bundle_Table_ID = 0;
    TDescriptionID BT_Master_Field_ID = 0;
    TDescriptionID BT_Foreign_Field_ID = 0;
    TDescriptionID Show_Before_Field_ID = 0;
    // Show this sub-table inside the grid of that other reference.
    TDescriptionID VIEW_IN_REF_ID = 0;
    bool Show_In_Parent_Form_Bool = false;
    bool show_search_by_link_bool = true;

    bool IsSubTable() const { return Reference_Type_ID == 1 || Reference_Type_ID == 4; }
};

// One row of mddirSYSTEM_TRIGGERS.
struct TSystemTrigger {
    TDescriptionID System_Trigger_ID = 0;
    TDescriptionID Table_ID = 0;
    QString System_Trigger; // upper case (a-z folded only)
    QString SYSTEM_TRIGGER_NAME;
    TDescriptionID System_Trigger_Type_ID = 0;
    TDescriptionID System_Picture_ID = 0;
    TDescriptionID Button_Field_ID = 0;
    TDescriptionID Button_Location = 0;
};

// One row of mddirTABLES with what belongs to the table.
struct TTableInfo {
    bool EXT_SEARCH_ENABLED_BOOL = false;
    bool Tree_Bool = false;
    bool Virtual_Bool = false;
    bool User_Can_Insert_Bool = false;
    bool User_Can_Update_Bool = false;
    bool User_Can_Delete_Bool = false;
    bool User_Can_Union_Bool = false;
    bool New_After_Save_Bool = false;
    bool NOCLOSE_AFTER_SAVE_BOOL = false;
    bool HISTORY_BOOL = false;
    TDescriptionID Table_ID = 0;
    TDescriptionID Sequence_ID = 0;
    // From the table's row of mddirDIRECTORIES; 0 when it is no reference book.
    TDescriptionID Directory_ID = 0;
    TDescriptionID Directory_Type_ID = 0;
    TDescriptionID Link_Object_Class_ID = 0;
    TDescriptionID LANG_RESOURCE_ID = 0;
    double BROWSER_REFRESH_TIMEOUT = 0;
    QString Table_Name;
    QString Table_Caption;
    QString Primary_Key_Field;
    std::vector<TFldInfo> Fields;               // in mddirTABLES_FIELDS row order
    std::vector<TTableReference> References;    // copies of those starting here, by Table_Reference_ID
    std::vector<TSystemTrigger> SystemTriggers; // in mddirSYSTEM_TRIGGERS row order
};

} // namespace vorn
