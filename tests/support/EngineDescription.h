// The description the engine tests share: ORDERS with a dynamic link
// (OBJECT_ID, whose table OBJECT_TABLE_ID holds) and two fields cleared for
// a further record, its lines (reference 17) and the lines' parts
// (reference 18), both shown in the parent's form; the lines' fields carry
// defaults. And the references as the data module holds them.
#pragma once

#include "DBDescription.h"
#include "MemData.h"

#include <memory>
#include <vector>

namespace vorn::test {

inline constexpr double Orders = 700;
inline constexpr double Lines = 710;
inline constexpr double Parts = 720;

// Each call builds a new description and installs nothing; a test that needs it as the current one
// has to set it.
inline std::shared_ptr<TDBDescription> OrdersDescription()
{
    std::vector<TTableInfo> tables;
    tables.reserve(3); // the tables are filled in through references to them
    // The reference returned points into the vector. A fourth table would outgrow the reserve and
    // leave the earlier references dangling, so raise the reserve along with it.
    const auto table = [&](double id, const char *name, const char *key) -> TTableInfo & {
        TTableInfo info;
        info.Table_ID = id;
        info.Table_Name = QLatin1String(name);
        info.Table_Caption = QLatin1String(name);
        info.Primary_Key_Field = QLatin1String(key);
        tables.push_back(info);
        return tables.back();
    };
    const auto field = [](TTableInfo &info, double id, const char *name, int type,
                          const char *defaultValue = "", double tableIdField = 0) {
        TFldInfo field;
        field.Table_Field_ID = id;
        field.Table_ID = info.Table_ID;
        field.Field_Name = QLatin1String(name);
        field.Field_Caption = QLatin1String(name);
        field.Data_Type_ID = type;
        // The key is recognised by name, so the key given to the table has to be spelt exactly as
        // one of its fields.
        field.Primary_Key_Bool = field.Field_Name == info.Primary_Key_Field;
        field.Visible_Bool = true;
        field.User_Can_Edit_Bool = true;
        field.Default_Value = QLatin1String(defaultValue);
        field.Table_ID_Field_ID = tableIdField;
        info.Fields.push_back(field);
    };
    TTableInfo &orders = table(Orders, "ORDERS", "ORDER_ID");
    field(orders, 7000, "ORDER_ID", 6);
    field(orders, 7001, "TITLE", 1);
    // back() is the field added just above, so this line has to stay directly after that call.
    orders.Fields.back().Clear_On_New_Bool = true;
    field(orders, 7002, "NOTE", 2);
    field(orders, 7003, "COUNT", 5);
    orders.Fields.back().Clear_On_New_Bool = true;
    field(orders, 7004, "DONE", 7);
    field(orders, 7010, "OBJECT_TABLE_ID", 6);
    // 7010 is the id of OBJECT_TABLE_ID in the line above; the two have to change together.
    field(orders, 7011, "OBJECT_ID", 6, "", 7010);
    TTableInfo &lines = table(Lines, "LINES", "LINE_ID");
    // Defaults are stored as text and not parsed here, so the comma in "12,5", the spaces in " abc
    // " and the word "heavy" in a field of the same type as PRICE reach the code under test
    // unchanged.
    field(lines, 7100, "LINE_ID", 6, "7");
    field(lines, 7101, "ORDER_ID", 6, "99");
    field(lines, 7102, "NAME", 1);
    field(lines, 7103, "QTY", 5, "3");
    field(lines, 7104, "PRICE", 6, "12,5");
    field(lines, 7105, "DAY", 3, "sysdate");
    field(lines, 7106, "MOMENT", 4, "SYSDATE");
    field(lines, 7107, "FLAG", 7, "1");
    field(lines, 7108, "REMARK", 1, "NULL");
    field(lines, 7109, "KIND", 1, " abc ");
    field(lines, 7110, "SHIPPED", 3, "45000,5");
    field(lines, 7111, "WEIGHT", 6, "heavy");
    TTableInfo &parts = table(Parts, "PARTS", "PART_ID");
    field(parts, 7200, "PART_ID", 6);
    field(parts, 7201, "LINE_ID", 6);
    field(parts, 7202, "NAME", 1);
    const auto reference = [](double id, double master, double foreign, double masterField,
                              double foreignField) {
        TTableReference reference;
        reference.Table_Reference_ID = id;
        reference.Reference_Type_ID = 1;
        reference.Master_Table_ID = master;
        reference.Foreign_Table_ID = foreign;
        reference.Master_Field_ID = masterField;
        reference.Foreign_Field_ID = foreignField;
        reference.Show_In_Parent_Form_Bool = true;
        return reference;
    };
    // Reference 17 ties ORDERS.ORDER_ID (7000) to LINES.ORDER_ID (7101), and 18 ties LINES.LINE_ID
    // (7100) to PARTS.LINE_ID (7201): the master's key first, then the field that holds it.
    std::vector<TTableReference> references{reference(17, Orders, Lines, 7000, 7101),
                                            reference(18, Lines, Parts, 7100, 7201)};
    return std::make_shared<TDBDescription>(std::move(tables), std::move(references));
}

// "mddirTABLES_REFERENCES" on the module, with the rows of the description.
inline TdxMemData &AddReferencesTable(TComponent &module)
{
    // The module is the owner, so the reference returned is good only while the module lives.
    auto *references = new TdxMemData(&module);
    references->SetName(QStringLiteral("mddirTABLES_REFERENCES"));
    for (const char *name : {"Table_Reference_ID", "Reference_Type_ID", "Master_Table_ID", "Foreign_Table_ID",
                             "Master_Field_ID", "Foreign_Field_ID"})
        references->CreateField(QLatin1String(name), ftFloat);
    references->CreateField(QStringLiteral("Show_In_Parent_Form_Bool"), ftInteger);
    references->Open();
    // The rows come from the current description, which has to be set before this call. Values go
    // in by position, so they keep the order in which the fields were created above.
    for (const TTableReference &reference : CurrentDBDescription()->References())
        references->AppendRecord({reference.Table_Reference_ID, reference.Reference_Type_ID,
                                  reference.Master_Table_ID, reference.Foreign_Table_ID,
                                  reference.Master_Field_ID, reference.Foreign_Field_ID,
                                  reference.Show_In_Parent_Form_Bool ? 1 : 0});
    return *references;
}

} // namespace vorn::test
