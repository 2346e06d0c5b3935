/*
 * Checks the lookups over the database description: tables, fields, references, triggers and link
 * classes found by id, name or owner. Read-only lookups run as one parameterised test over an
 * array of cases, each turning its answer into text that is compared with the expected text. Tests
 * that need other data edit the in-memory mddir tables, call Load() and ask again, since the
 * lookups answer from the last description loaded and not from those tables. The closing tests
 * cover what a load does to records already handed out, to the current description when it throws,
 * and to a reader on another thread.
 */
#include "DescriptionFixture.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace vorn::test {
namespace {

// Prints up to fifteen significant digits, so the whole-number ids come out without fraction or
// exponent: 1002.0 becomes "1002".
QString N(double value)
{
    return QString::number(value, 'g', 15);
}

QString B(bool value)
{
    return value ? "true" : "false";
}

// Calls member only on a record that was found, so a failed lookup gives the text "null", which a
// case can expect, and no null pointer is dereferenced.
template <typename T, typename F> QString Or(const T *record, F member)
{
    return record ? member(*record) : QStringLiteral("null");
}

QString TableName(const TTableInfo *t)
{
    return Or(t, [](const TTableInfo &x) { return x.Table_Name; });
}
QString FieldName(const TFldInfo *f)
{
    return Or(f, [](const TFldInfo &x) { return x.Field_Name; });
}
QString ReferenceId(const TTableReference *r)
{
    return Or(r, [](const TTableReference &x) { return N(x.Table_Reference_ID); });
}

// Actual is a callable and not a value because the array of cases is built during static
// initialisation, before a test has set up a description. The lookup runs only when the test body
// calls it.
struct TLookupCase {
    const char *Name;
    std::function<QString()> Actual;
    QString Expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of the struct's bytes.
void PrintTo(const TLookupCase &c, std::ostream *os)
{
    *os << c.Name;
}

// The base fixture supplies the description, so the test body needs no Load() of its own.
class TLookupTest : public TDescriptionTest, public ::testing::WithParamInterface<TLookupCase> {};

TEST_P(TLookupTest, AnswersFromTheFixtureDescription)
{
    EXPECT_EQ(GetParam().Actual(), GetParam().Expected);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The fixture (tests/fixtures/description): CLIENTS 10, REGIONS 20 (a reference
// book), CONTRACTS 30 (field groups, sub-table, bundle, links, triggers),
// CONTRACT_RISKS 40, AGENTS 50, CONTRACT_AGENTS 60, ФИЛИАЛЫ 70, listed out of id order.
const TLookupCase LookupCases[] = {
    // Tables by id and by name.
    {"TableByIdInAnUnsortedList", [] { return TableName(GetTableInfo(50)); }, "AGENTS"},
    {"UnknownTableId", [] { return TableName(GetTableInfo(999)); }, "null"},
    {"ZeroTableId", [] { return TableName(GetTableInfo(0)); }, "null"},
    {"NaNTableId", [] { return TableName(GetTableInfo(NaN)); }, "null"},
    {"TableNameInSmallLetters", [] { return N(GetTableIDByName("contracts")); }, "30"},
    {"TableNameInMixedCase", [] { return N(GetTableIDByName("Contract_Risks")); }, "40"},
    {"CyrillicTableNameInSmallLetters", [] { return N(GetTableIDByName("филиалы")); }, "70"},
    {"CyrillicTableNameAsWritten", [] { return N(GetTableIDByName("ФИЛИАЛЫ")); }, "70"},
    {"TableNameIsMatchedWhole", [] { return N(GetTableIDByName("CONTRACT")); }, "0"},
    {"EmptyTableName", [] { return N(GetTableIDByName("")); }, "0"},
    {"TableNameById", [] { return GetTableNameByID(20); }, "REGIONS"},
    {"TableNameOfUnknownId", [] { return GetTableNameByID(999); }, ""},
    {"PrimaryKeyField", [] { return GetPrimaryKeyField(10); }, "CLIENT_ID"},
    {"PrimaryKeyFieldOfUnknownTable", [] { return GetPrimaryKeyField(999); }, ""},
    {"PrimaryKeyFieldId", [] { return N(GetPrimaryKeyFieldID(30)); }, "301"},
    {"PrimaryKeyFieldIdOfUnknownTable", [] { return N(GetPrimaryKeyFieldID(999)); }, "0"},
    // Table records.
    {"ReferenceBookGetsItsDirectory",
     [] { return N(GetTableInfo(20)->Directory_ID) + "/" + N(GetTableInfo(20)->Directory_Type_ID); }, "5/1"},
    {"OtherTableHasNoDirectory", [] { return N(GetTableInfo(30)->Directory_ID); }, "0"},
    {"OptionalTableColumns",
     [] {
         const TTableInfo *t = GetTableInfo(30);
         // Flags are joined without a separator, hence "true" three times in a row; the two
         // numbers follow after slashes.
         return B(t->HISTORY_BOOL) + B(t->NOCLOSE_AFTER_SAVE_BOOL) + B(t->EXT_SEARCH_ENABLED_BOOL) + "/"
                + N(t->LANG_RESOURCE_ID) + "/" + N(t->BROWSER_REFRESH_TIMEOUT);
     },
     "truetruetrue/300/60"},
    {"NullOptionalTableColumns", [] { return N(GetTableInfo(10)->BROWSER_REFRESH_TIMEOUT); }, "0"},
    {"TableFlags",
     [] {
         const TTableInfo *t = GetTableInfo(50);
         return B(t->Tree_Bool) + B(t->User_Can_Union_Bool) + B(t->User_Can_Insert_Bool);
     },
     "truefalsetrue"},
    // Fields.
    {"FieldsInRowOrder",
     [] {
         // One joined string checks names, count and order together, so a field moved, lost or
         // added fails the case.
         QStringList names;
         for (const TFldInfo &f : GetTableInfo(30)->Fields)
             names << f.Field_Name;
         return names.join(",");
     },
     "CONTRACT_ID,NUMBER,CLIENT_ID,SIGNED_AT,PREMIUM,AGENT_ID,OBJECT_TABLE_ID,OBJECT_ID,NOTES,REGION_ID,"
     "BRANCH_ID,"
     "BENEFICIARY_ID,PREVIOUS_CONTRACT_ID,H_PREVIOUS_CONTRACT_ID,MAIN_RISK_ID,INSPECTOR_ID"},
    {"FieldNameIsUpperCased", [] { return FieldName(GetFieldInfo(101)); }, "CLIENT_ID"},
    {"CyrillicFieldNameKeepsItsCase", [] { return FieldName(GetFieldInfo(702)); }, "Название"},
    {"FieldTakesItsTablesId", [] { return N(GetFieldInfo(404)->Table_ID); }, "40"},
    {"FieldGroup", [] { return N(GetFieldInfo(305)->GROUP_ID) + "/" + N(GetFieldInfo(302)->GROUP_ID); },
     "2/1"},
    {"DefaultValueIsTrimmed", [] { return GetFieldInfo(304)->Default_Value; }, "SYSDATE"},
    {"FieldSizes",
     [] { return N(GetFieldInfo(305)->Field_Size) + "/" + N(GetFieldInfo(305)->Field_Precision); }, "15/2"},
    {"NullFieldSizeIsZero", [] { return N(GetFieldInfo(303)->Field_Size); }, "0"},
    {"UnknownFieldId", [] { return FieldName(GetFieldInfo(999)); }, "null"},
    {"FieldByUpperCaseName", [] { return N(GetFieldIDByName("CLIENT_ID", 10)); }, "101"},
    {"FieldNameIsComparedWithCase", [] { return FieldName(GetFieldInfoByName("client_id", 10)); }, "null"},
    {"FieldOfUnknownTable", [] { return FieldName(GetFieldInfoByName("CLIENT_ID", 999)); }, "null"},
    {"FieldIdOfUnknownName", [] { return N(GetFieldIDByName("NOSUCH", 30)); }, "0"},
    {"FieldNameById", [] { return GetFieldNameByID(303); }, "CLIENT_ID"},
    {"FieldNameOfUnknownId", [] { return GetFieldNameByID(0); }, ""},
    {"FieldFormat", [] { return GetFieldFormatByName("PREMIUM", 30); }, "# ##0.00"},
    {"FieldFormatOfUnknownField", [] { return GetFieldFormatByName("NOSUCH", 30); }, ""},
    {"FieldFormatOfUnknownTable", [] { return GetFieldFormatByName("PREMIUM", 999); }, ""},
    {"FieldDataType", [] { return N(GetFieldDataType(309)); }, "2"},
    {"DataTypeOfUnknownField", [] { return N(GetFieldDataType(999)); }, "0"},
    {"DynamicLinkField", [] { return B(IsTableIDField(30, 307)) + B(IsTableIDField(30, 308)); }, "truefalse"},
    {"DynamicLinkFieldOfUnknownTable", [] { return B(IsTableIDField(999, 307)); }, "false"},
    // References.
    {"ReferencesOfATableByTheirId",
     [] {
         // Sub-table, link and bundle references share this one list (1002, 1003 and 1004 are one
         // of each), ordered by id and not by their rows in the table.
         QStringList ids;
         for (const TTableReference &r : GetTableInfo(30)->References)
             ids << N(r.Table_Reference_ID);
         return ids.join(",");
     },
     "1002,1003,1004,1005,1006,1007,1008,1009,1010,1011,1012,1016,1018,1019"},
    {"LinkReferenceOfType2", [] { return ReferenceId(GetLinkReferenceByField(303)); }, "1003"},
    {"LinkReferenceOfType3", [] { return ReferenceId(GetLinkReferenceByField(306)); }, "1005"},
    {"SubTablesAreNoLinks", [] { return ReferenceId(GetLinkReferenceByField(301)); }, "null"},
    {"LinkedTable", [] { return N(GetLinkedTableID(104)); }, "20"},
    {"LinkedTableOfAFieldWithoutLink", [] { return N(GetLinkedTableID(302)); }, "0"},
    {"ReferenceById", [] { return N(GetTableReferenceByID(1004)->Bundle_Table_ID); }, "60"},
    {"BundleFields",
     [] {
         const TTableReference *r = GetTableReferenceByID(1004);
         return N(r->BT_Master_Field_ID) + "/" + N(r->BT_Foreign_Field_ID);
     },
     "602/603"},
    {"UnknownReferenceId", [] { return ReferenceId(GetTableReferenceByID(7)); }, "null"},
    {"SubTableReference", [] { return ReferenceId(GetSubTableReference(30, 40)); }, "1002"},
    {"BundleIsNoSubTableReference", [] { return ReferenceId(GetSubTableReference(30, 50)); }, "null"},
    {"SubTableReferenceOfUnknownTable", [] { return ReferenceId(GetSubTableReference(999, 40)); }, "null"},
    {"ReferenceShownBeforeField",
     [] { return ReferenceId(GetReferenceShownBeforeField(GetTableInfo(30), 305)); }, "1002"},
    {"ReferenceShownBeforeFieldOfNoTable",
     [] { return ReferenceId(GetReferenceShownBeforeField(nullptr, 305)); }, "null"},
    {"FirstReferenceOfAMasterTable", [] { return ReferenceId(FindTableReference(30, 0)); }, "1002"},
    {"FirstReferenceOfAMasterField", [] { return ReferenceId(FindTableReference(306, 1)); }, "1005"},
    {"FindTableReferenceOfOtherMode", [] { return ReferenceId(FindTableReference(30, 2)); }, "null"},
    {"SearchByLinkWhenNull", [] { return B(GetTableReferenceByID(1003)->show_search_by_link_bool); }, "true"},
    {"NoSearchByLinkWhenZero", [] { return B(GetTableReferenceByID(1005)->show_search_by_link_bool); },
     "false"},
    // System triggers.
    {"ScatteredTriggersInRowOrderUpperCased",
     [] {
         QStringList names;
         // Each type id is attached to its name, so a wrong pairing fails as well as a wrong
         // order. The upper-casing leaves Cyrillic names as written, as in "Проверить агента".
         for (const TSystemTrigger &t : GetTableInfo(30)->SystemTriggers)
             names << t.System_Trigger + ":" + N(t.System_Trigger_Type_ID);
         return names.join(",");
     },
     "CHECK_CONTRACT:9,PRINT_POLICY:10,Проверить агента:10,Карточка риска:10,Пересчитать премию:10"},
    {"TriggerKeepsItsName", [] { return GetTableInfo(10)->SystemTriggers.at(0).SYSTEM_TRIGGER_NAME; },
     "Регион по адресу"},
    {"TableWithoutTriggers", [] { return N(double(GetTableInfo(20)->SystemTriggers.size())); }, "0"},
    // Link presentation.
    {"LinkClassOfTheTable", [] { return N(GetLinkObjectClassID("", 0, 30)); }, "2"},
    {"LinkClassOfTheFieldItself", [] { return N(GetLinkObjectClassID("REGION_ID", 0, 10)); }, "2"},
    {"LinkClassFieldNameFoldsCase", [] { return N(GetLinkObjectClassID("region_id", 0, 10)); }, "2"},
    {"LinkClassOfTheLinkedTable", [] { return N(GetLinkObjectClassID("AGENT_ID", 0, 30)); }, "3"},
    {"LinkClassOfAFieldWithoutLink", [] { return N(GetLinkObjectClassID("NUMBER", 0, 30)); }, "2"},
    {"LinkClassOfAnUnknownField", [] { return N(GetLinkObjectClassID("NOSUCH", 0, 10)); }, "2"},
    {"LinkClassOfTheLinkTableWhenTableUnknown", [] { return N(GetLinkObjectClassID("", 20, 999)); }, "1"},
    {"LinkClassWhenNothingIsDescribed", [] { return N(GetLinkObjectClassID("REGION_ID", 998, 999)); }, "0"},
};

// The generator puts Name into the test's full name, so each Name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lookups, TLookupTest, ::testing::ValuesIn(LookupCases),
                         [](const ::testing::TestParamInfo<TLookupCase> &info) { return info.param.Name; });

TEST(DescriptionEmptyTest, AnswersNothingBeforeTheFirstLoad)
{
    // Clears a description that an earlier test in the same process may have left current. The
    // lookups then answer null, 0 or an empty string and do not throw.
    SetDBDescription(nullptr);
    EXPECT_EQ(GetTableInfo(30), nullptr);
    EXPECT_EQ(GetTableIDByName("CONTRACTS"), 0);
    EXPECT_EQ(GetFieldInfo(301), nullptr);
    EXPECT_EQ(GetLinkReferenceByField(303), nullptr);
    EXPECT_EQ(GetTableReferenceByID(1002), nullptr);
    EXPECT_EQ(FindTableReference(30, 0), nullptr);
    EXPECT_EQ(GetLinkObjectClassID("", 30, 30), 0);
    EXPECT_EQ(GetFieldFormatByName("PREMIUM", 30), "");
}

TEST(CompareDoublesTest, OrdersAndTreatsNaNAsLess)
{
    EXPECT_EQ(CompareDoubles(2, 1), 1);
    EXPECT_EQ(CompareDoubles(1, 1), 0);
    EXPECT_EQ(CompareDoubles(1, 2), -1);
    // NaN gives -1 on either side and even against itself, so swapping the arguments does not flip
    // the sign as it does for 2 and 1. A NaN therefore never equals a key, in line with the
    // NaNTableId case, which finds no table.
    EXPECT_EQ(CompareDoubles(NaN, 1), -1);
    EXPECT_EQ(CompareDoubles(1, NaN), -1);
    EXPECT_EQ(CompareDoubles(NaN, NaN), -1);
}

// For tests that load again after changing rows or columns. The helper leaves Load() to the test,
// so several changes can go into one load.
class TDescriptionLoadTest : public TDescriptionTest {
protected:
    // Appends a row to mddirTABLES_REFERENCES; the other columns stay NULL.
    TdxMemData &AddReference(double id, double type, double masterTable, double foreignTable,
                             double masterField, bool shownInParentForm = false)
    {
        TdxMemData &references = Table("mddirTABLES_REFERENCES");
        // Append starts a new last row and Post stores it, so the field writes must lie between
        // the two.
        references.Append();
        references.FieldByName(u"Table_Reference_ID").SetAsFloat(id);
        references.FieldByName(u"Reference_Type_ID").SetAsFloat(type);
        references.FieldByName(u"Master_Table_ID").SetAsFloat(masterTable);
        references.FieldByName(u"Foreign_Table_ID").SetAsFloat(foreignTable);
        references.FieldByName(u"Master_Field_ID").SetAsFloat(masterField);
        references.FieldByName(u"Show_In_Parent_Form_Bool").SetAsBoolean(shownInParentForm);
        references.Post();
        return references;
    }
};

TEST_F(TDescriptionLoadTest, TakesOnlyTheFirstRunOfATablesFields)
{
    // A REGIONS field between CLIENTS' second and third field ends CLIENTS'
    // run, and REGIONS' first row is now that one.
    TdxMemData &fields = Table("mddirTABLES_FIELDS");
    // Insert puts the new row before the current one, so the cursor must stand on 103 first. A row
    // added at the end would leave CLIENTS' run whole.
    ASSERT_TRUE(fields.Locate("Table_Field_ID", 103));
    fields.Insert();
    fields.FieldByName(u"Table_Field_ID").SetAsFloat(299);
    fields.FieldByName(u"Table_ID").SetAsFloat(20);
    fields.FieldByName(u"Field_Name").SetAsString("stray");
    fields.Post();
    Load();

    // The rows now go 101, 102 (table 10), 299 (table 20), 103 (table 10) and later 201 (table
    // 20). The load keeps the first unbroken run of each table: 101 and 102 for CLIENTS, 299 alone
    // for REGIONS, its name upper-cased.
    QStringList clients, regions;
    for (const TFldInfo &f : GetTableInfo(10)->Fields)
        clients << f.Field_Name;
    for (const TFldInfo &f : GetTableInfo(20)->Fields)
        regions << f.Field_Name;
    EXPECT_EQ(clients.join(","), "CLIENT_ID,NAME");
    EXPECT_EQ(regions.join(","), "STRAY");
    // Fields outside the first run are in no table and found by no id.
    EXPECT_EQ(GetFieldInfo(103), nullptr);
    // 201 starts a second run of REGIONS, cut off from 299 by the CLIENTS rows between them.
    EXPECT_EQ(GetFieldInfo(201), nullptr);
}

TEST_F(TDescriptionLoadTest, ReadsReferencesWithoutTheOptionalColumns)
{
    // The columns behind show_search_by_link_bool and VIEW_IN_REF_ID are absent here. Their
    // defaults are true and 0, for the link in the first row and for the sub-table in the second.
    Replace(
        "mddirTABLES_REFERENCES",
        "Table_Reference_ID:float\tReference_Type_ID:float\tMaster_Table_ID:float\tForeign_Table_ID:float\t"
        "Master_Field_ID:float\tForeign_Field_ID:float\tBundle_Table_ID:float\tBT_Master_Field_ID:float\t"
        "BT_Foreign_Field_ID:float\tShow_Before_Field_ID:float\tShow_In_Parent_Form_Bool:integer\n"
        "1\t2\t30\t10\t303\t101\t\t\t\t\t0\n"
        "2\t1\t30\t40\t301\t402\t\t\t\t305\t1\n");
    Load();
    for (const double id : {1.0, 2.0}) {
        const TTableReference *reference = GetTableReferenceByID(id);
        // Fatal, because the checks after it dereference the record.
        ASSERT_NE(reference, nullptr);
        EXPECT_TRUE(reference->show_search_by_link_bool);
        EXPECT_EQ(reference->VIEW_IN_REF_ID, 0);
    }
}

TEST_F(TDescriptionLoadTest, KeepsReferencesOfUndescribedTablesOutOfTheTables)
{
    // 7: a link from a table nobody describes; 8: a link to one; 9 the
    // first row with master 0.
    Replace(
        "mddirTABLES_REFERENCES",
        "Table_Reference_ID:float\tReference_Type_ID:float\tMaster_Table_ID:float\tForeign_Table_ID:float\t"
        "Master_Field_ID:float\tForeign_Field_ID:float\tBundle_Table_ID:float\tBT_Master_Field_ID:float\t"
        "BT_Foreign_Field_ID:float\tShow_Before_Field_ID:float\tShow_In_Parent_Form_Bool:integer\n"
        "9\t1\t0\t40\t\t402\t\t\t\t\t1\n"
        "7\t2\t777\t10\t7001\t101\t\t\t\t\t0\n"
        "8\t2\t30\t888\t306\t8001\t\t\t\t\t0\n");
    Load();
    // Lookups by reference id and by link field reach beyond the tables' own lists, so 7 and 9 are
    // found although no described table holds them.
    EXPECT_EQ(ReferenceId(GetTableReferenceByID(7)), "7");
    EXPECT_EQ(ReferenceId(GetTableReferenceByID(9)), "9");
    EXPECT_EQ(ReferenceId(GetLinkReferenceByField(7001)), "7");
    // Only the table at the far end has to be described: CLIENTS (10) is, so the answer is 10 even
    // though the master table 777 is unknown.
    EXPECT_EQ(GetLinkedTableID(7001), 10);
    // The link exists, but the table it points at is not described.
    EXPECT_EQ(ReferenceId(GetLinkReferenceByField(306)), "8");
    EXPECT_EQ(GetLinkedTableID(306), 0);
    // AGENT_ID is field 306, whose link now leads to the undescribed table 888, so the class is 0.
    // With the unchanged fixture the same call gives 3. There is no fallback to the class of table
    // 30 itself, which is 2.
    EXPECT_EQ(GetLinkObjectClassID("AGENT_ID", 0, 30), 0);
    // Only reference 8 has master table 30. The size check is fatal because the next line reads
    // element 0.
    ASSERT_EQ(GetTableInfo(30)->References.size(), 1u);
    EXPECT_EQ(GetTableInfo(30)->References[0].Table_Reference_ID, 8);
}

TEST_F(TDescriptionLoadTest, FindsTheFirstOfTwoLinksOfOneField)
{
    // A second type 2 link from field 303, this one to table 70. It stands later in the table and
    // also has a higher id than 1003, so the test does not tell which of the two decides.
    AddReference(2000, 2, 30, 70, 303);
    Load();
    EXPECT_EQ(ReferenceId(GetLinkReferenceByField(303)), "1003");
}

TEST_F(TDescriptionLoadTest, SubTableNotShownInTheParentFormIsNoSubTableReference)
{
    // The row has type 1 like the sub-table reference 1002, but shownInParentForm keeps its
    // default of false.
    TdxMemData &references = AddReference(1090, 1, 30, 60, 301);
    Load();
    EXPECT_EQ(GetSubTableReference(30, 60), nullptr);

    // Sets the flag on the same row and loads again; nothing else differs between the two answers,
    // null and 1090.
    ASSERT_TRUE(references.Locate("Table_Reference_ID", 1090));
    references.Edit();
    references.FieldByName(u"Show_In_Parent_Form_Bool").SetAsInteger(1);
    references.Post();
    Load();
    EXPECT_EQ(ReferenceId(GetSubTableReference(30, 60)), "1090");
}

TEST_F(TDescriptionLoadTest, ReloadReplacesTheWholeDescription)
{
    const TTableInfo *before = GetTableInfo(10);
    TdxMemData &tables = Table("mddirTABLES");
    ASSERT_TRUE(tables.Locate("Table_ID", 10));
    tables.Edit();
    tables.FieldByName(u"Table_Name").SetAsString("CUSTOMERS");
    tables.Post();
    Load();

    // Table names match in any letter case, so "customers" finds the new name, while the old one
    // must be gone and gives 0.
    EXPECT_EQ(GetTableIDByName("customers"), 10);
    EXPECT_EQ(GetTableIDByName("CLIENTS"), 0);
    EXPECT_EQ(GetTableNameByID(10), "CUSTOMERS");
    // Different addresses show that the reload built new records and did not overwrite those
    // already handed out.
    EXPECT_NE(GetTableInfo(10), before);
    // A record taken before the reload still reads as the old description.
    EXPECT_EQ(before->Table_Name, "CLIENTS");
}

TEST_F(TDescriptionLoadTest, FailedLoadKeepsTheDescriptionWhole)
{
    TdxMemData &fields = Table("mddirTABLES_FIELDS");
    // The data set is closed while its column is removed, then opened again so that the load can
    // read it.
    fields.Close();
    fields.DeleteField(fields.FindField(u"Default_Value"));
    fields.Open();
    // Default_Value is not an optional column, so the load throws without it. The lookups below
    // must still answer from the description loaded before.
    EXPECT_THROW(Load(), std::exception);
    EXPECT_EQ(GetTableIDByName("CONTRACTS"), 30);
    EXPECT_EQ(GetFieldInfo(304)->Default_Value, "SYSDATE");
}

TEST_F(TDescriptionLoadTest, ReadersOnAnotherThreadSeeOneDescriptionAtATime)
{
    // Two descriptions that differ in every table name; a reader must find a
    // consistent name for CLIENTS' id whichever load it meets.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            // One snapshot serves both lookups. Two calls of the global functions could fall on
            // either side of a reload, and an old name looked up in the new description would then
            // be counted as torn.
            const auto description = CurrentDBDescription();
            const TTableInfo *clients = description->FindTable(10);
            // Going from id to name and back must end at the same record, compared by address.
            if (!clients || description->FindTableByName(clients->Table_Name) != clients)
                ++torn;
            (void)GetTableIDByName("CUSTOMERS");
            (void)GetFieldInfo(304);
        }
    });
    // Only this thread touches the data set; the reader works on loaded descriptions.
    TdxMemData &tables = Table("mddirTABLES");
    for (int i = 0; i < 50; ++i) {
        if (!tables.Locate("Table_ID", 10)) {
            // Records the failure and leaves the loop where a fatal assertion would return from
            // the test, destroying a thread that is still joinable and so terminating the program.
            ADD_FAILURE() << "CLIENTS is gone";
            break;
        }
        tables.Edit();
        // Even rounds write CUSTOMERS and odd ones CLIENTS, so each load changes the name; the
        // last round, i = 49, ends on CLIENTS.
        tables.FieldByName(u"Table_Name").SetAsString(i % 2 ? "CLIENTS" : "CUSTOMERS");
        tables.Post();
        Load();
    }
    // Must come before the join: the reader loops until it sees done, so the join would otherwise
    // wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace vorn::test
