// The central data module loaded as the start-up loads it, over Ice from the
// test application server: every table the module is known to hold is found
// by its name with the fixture's rows, the description is rebuilt, and no
// load makes a call per row.
#include "DBDescription.h"
#include "LoadedModuleTest.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Expected counts come from the fixture files themselves, so changing the rows of a fixture needs
// no edit here. Only the tables without a file carry a number written into the test.
class DmMainLoadingTest : public TModuleStoresTest {
protected:
    int FixtureRows(const QString &file) const
    {
        return ReadFixtureTable(FFixtures.filePath(file))->RecordCount();
    }
};

TEST_F(DmMainLoadingTest, EveryTableIsFoundByNameWithTheFixturesRows)
{
    TdmMain module;
    Load(module);
    // A null Fixture selects Rows as the expected count. Where a file is named, the 0 in Rows is
    // never read, so it does not mean that the table should be empty.
    const struct {
        const char *Table;
        const char *Fixture;
        int Rows; // when there is no fixture file of the table
    } tables[] = {
        {"mdMESSAGES", "messages/mdMESSAGES.tsv", 0},
        {"mdLANGUAGES", "messages/mdLANGUAGES.tsv", 0},
        {"mddirTABLES", "description/mddirTABLES.tsv", 0},
        {"mddirTABLES_FIELDS", "description/mddirTABLES_FIELDS.tsv", 0},
        {"mddirTABLES_REFERENCES", "description/mddirTABLES_REFERENCES.tsv", 0},
        {"mdRECORD_PREVIEW_FIELDS", "description/mdRECORD_PREVIEW_FIELDS.tsv", 0},
        {"mdHISTORY_TABLES", "description/mdHISTORY_TABLES.tsv", 0},
        {"mdINPUT_CHECKING_FIELDS", "description/mdINPUT_CHECKING_FIELDS.tsv", 0},
        {"mdCONTEXT_INDEXES", "description/mdCONTEXT_INDEXES.tsv", 0},
        {"mdDYNAMIC_LINKS_TABLES", "description/mdDYNAMIC_LINKS_TABLES.tsv", 0},
        {"mdSYSTEM_TRIGGERS_PARAMETERS", "description/mdSYSTEM_TRIGGERS_PARAMETERS.tsv", 0},
        {"mddirTABLES_FIELDS_GROUPS", "description/mddirTABLES_FIELDS_GROUPS.tsv", 0},
        {"mddirDIRECTORIES", "description/mddirDIRECTORIES.tsv", 0},
        {"mddirREGIONS", "description/mddirREGIONS.tsv", 0},
        {"mddirSYSTEM_TRIGGERS", "description/mddirSYSTEM_TRIGGERS.tsv", 0},
        {"mddirMAIN_MENU_ITEMS", "directories/mddirMAIN_MENU_ITEMS.tsv", 0},
        {"mddirFORMS_TABLES", "directories/mddirFORMS_TABLES.tsv", 0},
        {"mddirSYSTEM_PICTURES", "directories/mddirSYSTEM_PICTURES.tsv", 0},
        {"mddirSYSTEM_TRIGGERS_ROLES", "directories/mddirSYSTEM_TRIGGERS_ROLES.tsv", 0},
        {"mdUserRoles", nullptr, 2},
        {"mdUserRolesActions", nullptr, 9},
        {"mdUserRolesMenuAccess", nullptr, 2},
        {"mdUserRolesActionsFields", nullptr, 1},
        {"mdUserAcceptActionConditions", nullptr, 1},
        {"mdExecuteTypes", nullptr, 4},
    };
    for (const auto &t : tables) {
        SCOPED_TRACE(t.Table);
        // The lookup needs both the name and the type to match. The assertion after it ends the
        // test at the first missing table, before the pointer is used, and the trace names that
        // table.
        const auto *table = module.FindComponent<TdxMemData>(t.Table);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->RecordCount(), t.Fixture ? FixtureRows(t.Fixture) : t.Rows);
    }
    // The module's own fields are the tables the stores filled.
    EXPECT_EQ(module.FindComponent<TdxMemData>("mddirMAIN_MENU_ITEMS"), module.mddirMAIN_MENU_ITEMS);
    // Pointers are compared, not contents: the field and the named component must be one object,
    // or code using the field would see other rows than code looking up the name.
    EXPECT_EQ(module.FindComponent<TdxMemData>("mdUserRoles"), module.mdUserRoles);
    // The description was rebuilt from the loaded tables.
    ASSERT_TRUE(GetTableInfo(20));
    EXPECT_EQ(GetTableInfo(20)->Directory_ID, 5);
    EXPECT_EQ(GetTableIDByName("MAIN_MENU_ITEMS"), 90);
}

TEST_F(DmMainLoadingTest, LoadsMakeOneCallPerTableAndAPostedListRowReloadsItsBook)
{
    TdmMain module;
    Load(module);
    const struct {
        const char *Operation;
        int Calls;
    } calls[] = {{"GetMessages", 1},
                 {"GetDBDescription", 1},
                 {"GetDirectories", 1},
                 {"GetDirectory", 9},
                 {"GetTableData", 5}};
    // Counts are kept per operation, so a load that fell back to one call per row would show up
    // under its own name.
    for (const auto &c : calls)
        EXPECT_EQ(Requests(c.Operation).size(), c.Calls) << c.Operation;
    // The expected counts add up to 1 + 1 + 1 + 9 + 5 = 17, so a call to an operation not listed
    // above fails here.
    EXPECT_EQ(FServer.Journal().size(), 17);

    // Without this the counts below would include the nine GetDirectory calls of the initial load.
    FServer.ClearJournal();
    TdxMemData &list = *module.mddirDIRECTORIES;
    ASSERT_TRUE(list.Locate("Directory_ID", 12));
    list.Edit();
    // The edit touches only the row found by Locate. The journal is read straight after Post, so
    // the reload has to be finished by the time Post returns.
    list.FieldByName(u"Changed_At").SetAsString("05.03.2024 10:00:00");
    list.Post();
    ASSERT_EQ(Requests("GetDirectory").size(), 1);
    // The request must name the directory of the edited row, 12, which shows that just that book
    // was fetched and not the whole set.
    EXPECT_EQ(JournalParameter(Requests("GetDirectory")[0], "DirectoryID").toString(), "12");
    EXPECT_TRUE(Requests("GetDirectories").isEmpty());
}

} // namespace
