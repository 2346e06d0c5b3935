// The tree of a search by link over a small description: CONTRACTS links
// to CLIENTS, CLIENTS to CITIES (both through type-2 link fields), CONTRACTS
// has sub-tables shown and hidden in the tree, a dynamic link of its own and
// one of another table that may point to it.
#include "SearchLinks.h"

#include "DBDescription.h"
#include "DataFormEngine.h"
#include "FixtureTable.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace vorn;
using namespace vorn::test;

namespace {

using TCells = QMap<QString, QString>;

// A fixture table of the header's columns; a cell a row does not name is empty.
QString TableText(const QString &header, const QList<TCells> &rows)
{
    // The header sets both the order and the names of the cells. The part after the colon is a
    // type that a row does not repeat, so "Table_ID:float" is looked up as "Table_ID".
    QStringList names;
    for (const QString &column : header.split(u'\t'))
        names << column.section(u':', 0, 0);
    QString text = header + u'\n';
    for (const TCells &row : rows) {
        QStringList cells;
        // The loop runs over the header's names, not over the row's. A key that the header lacks,
        // or writes in other letter case, is never looked up, so its cell is dropped without any
        // error.
        for (const QString &name : names)
            cells << row.value(name);
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

// The column names here and in the headers below have to match the keys that Table, Field and
// Reference write, letter for letter. Columns those helpers leave out, such as Sequence_ID, come
// out empty.
const QString TablesHeader =
    "Table_ID:float\tTable_Name:string(30)\tTable_Caption:string(100)\t"
    "Primary_Key_Field:string(30)\tSequence_ID:float\tTree_Bool:integer\tVirtual_Bool:integer\t"
    "User_Can_Insert_Bool:integer\tUser_Can_Update_Bool:integer\tUser_Can_Delete_Bool:integer\t"
    "User_Can_Union_Bool:integer\tNew_After_Save_Bool:integer\tLink_Object_Class_ID:float";
const QString FieldsHeader =
    "Table_Field_ID:float\tTable_ID:float\tField_Name:string(30)\tField_Caption:string(100)\t"
    "Data_Type_ID:float\tField_Size:float\tField_Precision:float\tUnique_Level_Percent:float\t"
    "Visible_Bool:integer\tVirtual_Bool:integer\tUser_Can_Edit_Bool:integer\tPrimary_Key_Bool:integer\t"
    "Simple_Search_Enabled_Bool:integer\tClear_On_New_Bool:integer\tTable_ID_Field_ID:float\t"
    "Data_Type_ID_Field_ID:float\tField_NULLable_Type_ID:float\tField_Format:string(40)\t"
    "Field_Description:string(200)\tExpression:string(200)\tDefault_Value:string(100)";
const QString ReferencesHeader =
    "Table_Reference_ID:float\tReference_Type_ID:float\tMaster_Table_ID:float\tForeign_Table_ID:float\t"
    "Master_Field_ID:float\tForeign_Field_ID:float\tBundle_Table_ID:float\tBT_Master_Field_ID:float\t"
    "BT_Foreign_Field_ID:float\tShow_Before_Field_ID:float\tShow_In_Parent_Form_Bool:integer\t"
    "SHOW_SEARCH_BY_LINK_BOOL:integer";
const QString TriggersHeader =
    "System_Trigger_ID:float\tTable_ID:float\tSystem_Trigger:string(30)\t"
    "System_Trigger_Type_ID:float\tSystem_Picture_ID:float\tButton_Field_ID:float\t"
    "Button_Location:float";
const QString DirectoriesHeader = "Directory_ID:float\tTable_ID:float\tDirectory_Type_ID:float";

// An empty key describes a table without a primary key, as PLAIN does; the tree then has no key
// node to offer for it.
TCells Table(const char *id, const char *name, const char *caption, const char *key)
{
    return {{"Table_ID", id},
            {"Table_Name", name},
            {"Table_Caption", QString::fromUtf8(caption)},
            {"Primary_Key_Field", key}};
}

// A non-empty tableIdField makes the field a dynamic link: it names the field of the same table
// that holds the number of the table pointed to. For OBJECT_ID (305) that is 304, so a contract's
// object is read as the pair OBJECT_TABLE_ID and OBJECT_ID.
TCells Field(const char *id, const char *table, const char *name, const char *caption, bool key = false,
             const char *tableIdField = "", bool isVirtual = false)
{
    return {{"Table_Field_ID", id},
            {"Table_ID", table},
            {"Field_Name", name},
            {"Field_Caption", QString::fromUtf8(caption)},
            {"Primary_Key_Bool", key ? "1" : "0"},
            {"Virtual_Bool", isVirtual ? "1" : "0"},
            {"Table_ID_Field_ID", tableIdField}};
}

// The type decides which side holds the link. With type 2 the master field points at the foreign
// table's key: 302 CLIENT_ID to 101 ID. With type 1 the foreign table is the sub-table and its
// field points back: 502 PAYMENTS.CONTRACT_ID to 301. An empty shown hides the link from the tree
// just as "0" does.
TCells Reference(const char *id, const char *type, const char *master, const char *foreign,
                 const char *masterField, const char *foreignField, const char *shown)
{
    return {{"Table_Reference_ID", id},         {"Reference_Type_ID", type},
            {"Master_Table_ID", master},        {"Foreign_Table_ID", foreign},
            {"Master_Field_ID", masterField},   {"Foreign_Field_ID", foreignField},
            {"SHOW_SEARCH_BY_LINK_BOOL", shown}};
}

// Loads a small description from text tables and keeps one tree, Links, which the tests fill level
// by level and then read back as strings. The node numbers expected by the tests follow from the
// order of the tree's nodes, so a link added to this description can shift them.
class SearchLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadBuiltInLangResources(0);
        // The eight tables cover the cases of the tree: CONTRACTS is the window's table, CLIENTS
        // and CITIES are reached by link fields, PAYMENTS, RISKS and NOTES are sub-tables, EVENTS
        // points at contracts dynamically, and PLAIN has no key.
        LoadFixtureTable(
            Tables,
            TableText(TablesHeader,
                      {Table("30", "CONTRACTS", "Договоры", "CONTRACT_ID"),
                       Table("10", "CLIENTS", "Клиенты", "ID"), Table("40", "CITIES", "Города", "ID"),
                       Table("50", "PAYMENTS", "Платежи", "PAYMENT_ID"),
                       Table("60", "RISKS", "Риски", "RISK_ID"), Table("70", "NOTES", "Заметки", "NOTE_ID"),
                       Table("80", "EVENTS", "События", "EVENT_ID"), Table("90", "PLAIN", "Простая", "")}));
        // Field 307 is virtual and 305 and 803 are dynamic links. The caption "ПредметID" of 803
        // ends in ID on purpose: the tree is expected to show it as "Предмет".
        LoadFixtureTable(
            Fields, TableText(FieldsHeader, {Field("301", "30", "CONTRACT_ID", "Договор", true),
                                             Field("302", "30", "CLIENT_ID", "Клиент"),
                                             Field("303", "30", "NUMBER", "Номер"),
                                             Field("304", "30", "OBJECT_TABLE_ID", "Таблица"),
                                             Field("305", "30", "OBJECT_ID", "Объект", false, "304"),
                                             Field("306", "30", "AGENT_ID", "Агент"),
                                             Field("307", "30", "OLD_CLIENT_ID", "Старый", false, "", true),
                                             Field("101", "10", "ID", "Ид", true),
                                             Field("102", "10", "CITY_ID", "Город"),
                                             Field("103", "10", "NAME", "Имя"),
                                             Field("401", "40", "ID", "Ид города", true),
                                             Field("402", "40", "NAME", "Название"),
                                             Field("501", "50", "PAYMENT_ID", "Платёж", true),
                                             Field("502", "50", "CONTRACT_ID", "Договор"),
                                             Field("601", "60", "RISK_ID", "Риск", true),
                                             Field("602", "60", "CONTRACT_ID", "Договор"),
                                             Field("701", "70", "NOTE_ID", "Заметка", true),
                                             Field("702", "70", "CONTRACT_ID", "Договор"),
                                             Field("801", "80", "EVENT_ID", "Событие", true),
                                             Field("802", "80", "SUBJECT_TABLE_ID", "Таблица"),
                                             Field("803", "80", "SUBJECT_ID", "ПредметID", false, "802"),
                                             Field("901", "90", "TEXT", "Текст")}));
        // References 2 and 4 are hidden by "0" and 5 by an empty mark. Reference 7 is marked as
        // shown, yet it starts from the virtual field 307, so it must not give a node either.
        LoadFixtureTable(References,
                         TableText(ReferencesHeader, {Reference("1", "2", "30", "10", "302", "101", "1"),
                                                      Reference("2", "2", "30", "10", "306", "101", "0"),
                                                      Reference("3", "1", "30", "50", "301", "502", "1"),
                                                      Reference("4", "1", "30", "60", "301", "602", "0"),
                                                      Reference("5", "1", "30", "70", "301", "702", ""),
                                                      Reference("6", "2", "10", "40", "102", "401", "1"),
                                                      Reference("7", "2", "30", "10", "307", "101", "1")}));
        LoadFixtureTable(Triggers, TableText(TriggersHeader, {}));
        LoadFixtureTable(Directories, TableText(DirectoriesHeader, {}));
        // Each row lets a dynamic link field point at one table: 305 at CLIENTS and CITIES, 803 at
        // CONTRACTS. Field 9999 is not described, so its row has to be passed over although it
        // names CONTRACTS too.
        LoadFixtureTable(DynamicLinks, "Table_Field_ID:float\tTable_ID:float\n"
                                       "305\t10\n305\t40\n803\t30\n9999\t30\n");
        // The description is built from the five tables, so they have to be loaded before this
        // call. DynamicLinks is not part of it and reaches the tree through Sources().
        LoadDBDescription(Tables, Fields, References, Triggers, Directories);
        // The tree's columns have to exist before the table is opened and filled.
        CreateSearchLinksFields(Links);
        Links.Open();
    }
    // The description is global, so it is taken down after each test; this runs before the member
    // tables are destroyed.
    void TearDown() override { SetDBDescription(nullptr); }

    // The result points at the fixture's own tables and is valid as long as the fixture lives.
    TSearchLinkSources Sources() { return {&References, &DynamicLinks}; }
    // A parent of 0 puts the level at the root. Counter moves on with each number used, so later
    // calls carry on the numbering instead of starting again at 1.
    void Fill(double parent, double table) { FillLinkLevel(Links, parent, table, Counter, Sources()); }

    // "id parent label [key] [+]" per node, in row order; "+" marks an
    // expanded node, "key" a key node or placeholder.
    QStringList Nodes() const
    {
        QStringList nodes;
        for (int row = 0; row < Links.RecordCount(); ++row) {
            const auto text = [&](const char *name) {
                return Links.RowText(row, Links.FieldByName(QString::fromLatin1(name)));
            };
            // A root node has an empty Parent_ID, which is written as "-" so that the parts of the
            // line keep their places.
            QString node = text("ID") + u' ' + (text("Parent_ID").isEmpty() ? "-" : text("Parent_ID")) + u' '
                           + text("Field_Name_View");
            if (Links.RowValue(row, Links.FieldByName(u"Primary_Key_Bool")).toBool())
                node += " key";
            if (Links.RowValue(row, Links.FieldByName(u"Expanded_Bool")).toBool())
                node += " +";
            nodes << node;
        }
        return nodes;
    }
    QString Cell(double id, const char *field) const
    {
        for (int row = 0; row < Links.RecordCount(); ++row)
            if (Links.RowFloat(row, Links.FieldByName(u"ID")) == id)
                return Links.RowText(row, Links.FieldByName(QString::fromLatin1(field)));
        // A node that is not there must not look like an empty cell, since some tests expect ""
        // from a node that exists.
        return "<none>";
    }

    TdxMemData Tables, Fields, References, Triggers, Directories, DynamicLinks, Links;
    // The number the next node will get. The first node is 1, which leaves 0 free to mean "no
    // parent" and "not found".
    double Counter = 1;
};

TEST_F(SearchLinks, FirstLevelOffersKeyLinksAndDynamicLinksButNotHiddenOnes)
{
    Links.SetCurrentRow(-1);
    Fill(0, 30);
    // PAYMENTS and EVENTS hang under key node 1 because they point at the contract's key.
    // CLIENT_ID and OBJECT_ID are fields of the contract itself and stand at the root. Under the
    // dynamic link 8 there is one node for each table it may point at. A table that can be opened
    // further carries a placeholder "Списки" until then.
    EXPECT_EQ(Nodes(), (QStringList{
                           "1 - Списки key",
                           "2 1 Платежи (Договор)",
                           "3 2 Списки key",
                           "4 1 События (Предмет)",
                           "5 4 Списки key",
                           "6 - Клиент (Клиенты)",
                           "7 6 Списки key",
                           "8 - Объект(д)",
                           "9 8 Клиенты",
                           "10 9 Списки key",
                           "11 8 Города",
                           "12 11 Списки key",
                       }));
    // Twelve nodes took the numbers 1 to 12, so the next free one is 13.
    EXPECT_EQ(Counter, 13);
    // What the walk reads later is on the rows.
    EXPECT_EQ(Cell(6, "Foreign_Table_ID"), "10");
    // The placeholder under a link field already names the key it stands for, CLIENTS.ID (101),
    // and has Level 1. Opening the node turns that into 0, while the placeholder of sub-table node
    // 3 has no Level at all.
    EXPECT_EQ(Cell(7, "Level"), "1");
    EXPECT_EQ(Cell(7, "Table_Field_ID"), "101");
    EXPECT_EQ(Cell(3, "Level"), "");
    EXPECT_EQ(Cell(2, "Foreign_Field_ID"), "502");
    // A row of DynamicLinks names a table but no field, so the target field of node 9 has to be
    // the key of CLIENTS, 101.
    EXPECT_EQ(Cell(9, "Foreign_Field_ID"), "101");
    EXPECT_EQ(Cell(4, "Foreign_Field_ID"), "803");
    // Node 8 keeps the field holding the table number, because a join through it needs a second
    // condition, OBJECT_TABLE_ID = 10 for clients.
    EXPECT_EQ(Cell(8, "Table_ID_Field_ID"), "304");
    EXPECT_EQ(Cell(1, "Field_Name"), "CONTRACT_ID");
    EXPECT_EQ(Cell(2, "Field_Name"), "");
}

TEST_F(SearchLinks, TablesWithoutLinksOrDescriptionGiveLittleOrNothing)
{
    // Reference 3 names PAYMENTS as the foreign side only. Seen from PAYMENTS it gives no node, so
    // the key is what remains.
    Fill(0, 50); // plain fields and a key
    EXPECT_EQ(Nodes(), QStringList{"1 - Списки key"});
    // Neither call may add a row: the count below is still the one node of PAYMENTS.
    Fill(0, 90);    // no key at all
    Fill(0, 12345); // not described
    EXPECT_EQ(Nodes().size(), 1);
}

TEST_F(SearchLinks, ExpandingLoadsOneLevelOnceAndTheKeyTakesThePlaceholderOver)
{
    Fill(0, 30);
    // Opening node 6 loads CLIENTS. Its key node would be number 13, but placeholder 7 becomes
    // that node instead and 13 stays unused. Contracts that may point at a client hang under key 7
    // as node 14, the city link under 6 as node 16, and their placeholders are 15 and 17.
    ASSERT_TRUE(ExpandLinkNode(Links, 6, Counter, Sources()));
    const QStringList once = Nodes();
    EXPECT_EQ(once.mid(5, 2), (QStringList{"6 - Клиент (Клиенты) +", "7 6 Списки key"}));
    EXPECT_EQ(once.mid(12), (QStringList{"14 7 Договоры (Объект)", "15 14 Списки key", "16 6 Город (Города)",
                                         "17 16 Списки key"}));
    EXPECT_EQ(Cell(7, "Field_Name"), "ID");
    EXPECT_EQ(Cell(7, "Level"), "0");
    EXPECT_EQ(Counter, 18); // the taken-over placeholder counts too

    // Opening an open node again succeeds and adds nothing, so the rows must equal the first
    // result.
    ASSERT_TRUE(ExpandLinkNode(Links, 6, Counter, Sources()));
    EXPECT_EQ(Nodes(), once);

    // A table node loads its own table under it.
    ASSERT_TRUE(ExpandLinkNode(Links, 9, Counter, Sources()));
    EXPECT_EQ(Cell(10, "Field_Name"), "ID");
    EXPECT_FALSE(ExpandLinkNode(Links, 999, Counter, Sources()));
}

// One picked node and the join expected from it. TableID is the table of the picked node, joined
// as tab99, and SubTableID is the window's table, joined as tab100. From lists the tables passed
// on the way, the first of them as tab200.
struct TLinkCase {
    const char *Name;
    double Node;
    double TableID;
    double SubTableID;
    const char *From;
    const char *Condition;
    const char *View;
};

class SearchLinkWalk : public SearchLinks, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(SearchLinkWalk, BuildsTheJoin)
{
    Fill(0, 30);
    // Nodes 14 and 16, used by two of the cases, exist only once node 6 is open.
    ExpandLinkNode(Links, 6, Counter, Sources());
    const TLinkCase &c = GetParam();
    TSearchLink link;
    ASSERT_TRUE(BuildSearchLink(Links, c.Node, link));
    EXPECT_EQ(link.TableID, c.TableID);
    EXPECT_EQ(link.SubTableID, c.SubTableID);
    EXPECT_EQ(link.AdditionalFrom, QString::fromUtf8(c.From));
    EXPECT_EQ(link.AdditionalCondition, QString::fromUtf8(c.Condition));
    EXPECT_EQ(link.View, QString::fromUtf8(c.View));

    // The kept path leads a fresh tree, filled only along it, to the same
    // join, as the window opened next chooses the link again.
    TdxMemData fresh;
    CreateSearchLinksFields(fresh);
    double counter = 1;
    // Node numbers depend on the order in which levels were loaded, so the found node is checked
    // by the join it gives and not against c.Node. 0 would mean that the path was not found.
    const double node = FindSearchLinkNode(fresh, 30, link.Path, counter, Sources());
    ASSERT_NE(node, 0) << link.Path.toStdString();
    TSearchLink again;
    ASSERT_TRUE(BuildSearchLink(fresh, node, again));
    EXPECT_EQ(again.AdditionalFrom, link.AdditionalFrom);
    EXPECT_EQ(again.AdditionalCondition, link.AdditionalCondition);
    EXPECT_EQ(again.View, link.View);
    EXPECT_EQ(again.Path, link.Path);
}

// A kept path that the tree does not offer (another table's, a step gone
// from the description, or not a path at all) finds no node.
TEST_F(SearchLinks, APathTheTreeDoesNotOfferFindsNothing)
{
    Fill(0, 30);
    ExpandLinkNode(Links, 6, Counter, Sources());
    TSearchLink city;
    ASSERT_TRUE(BuildSearchLink(Links, 16, city));
    // The paths tried are the city's path with a step the tree lacks, the same path without the
    // part before its first slash, a word, a lone slash and an empty string.
    for (const QString &path :
         {city.Path + "/1:2:3:4", city.Path.section(u'/', 1), QString("x"), QString("/"), QString()}) {
        TdxMemData fresh;
        CreateSearchLinksFields(fresh);
        double counter = 1;
        EXPECT_EQ(FindSearchLinkNode(fresh, 30, path, counter, Sources()), 0) << path.toStdString();
    }
    TdxMemData other;
    CreateSearchLinksFields(other);
    double counter = 1;
    // The same path is good in the tree of CONTRACTS, but here the window's table is CLIENTS (10).
    EXPECT_EQ(FindSearchLinkNode(other, 10, city.Path, counter, Sources()), 0);
}

// The node numbers belong to a tree of CONTRACTS with node 6 open. For node 16 the walk goes up
// from CITIES through CLIENTS to CONTRACTS: tab99.ID = tab200.CITY_ID, then tab200.ID =
// tab100.CLIENT_ID, and View lists the steps in the same order. For node 14 the searched contracts
// hold the dynamic link themselves, so the table condition falls on tab99 and not on tab100.
INSTANTIATE_TEST_SUITE_P(
    SearchLinks, SearchLinkWalk,
    ::testing::Values(TLinkCase{"ClientOfTheContract", 6, 10, 30, "", "\ntab99.ID = tab100.CLIENT_ID ",
                                "Клиенты(Ид => Клиент)"},
                      TLinkCase{"CityOfTheClient", 16, 40, 30, ",\nCLIENTS tab200",
                                "\ntab99.ID = tab200.CITY_ID AND \ntab200.ID = tab100.CLIENT_ID ",
                                "Города(Ид города => Город)Клиенты(Ид => Клиент)"},
                      TLinkCase{"PaymentsOfTheContract", 2, 50, 30, "",
                                "\ntab99.CONTRACT_ID = tab100.CONTRACT_ID ", "Платежи(Договор => Договор)"},
                      TLinkCase{"ClientAsDynamicObject", 9, 10, 30, "",
                                "\ntab99.ID = tab100.OBJECT_ID AND \ntab100.OBJECT_TABLE_ID = 10 ",
                                "Клиенты(Ид => Объект)"},
                      TLinkCase{"ContractsPointingAtTheClient", 14, 30, 30, ",\nCLIENTS tab200",
                                "\ntab99.OBJECT_TABLE_ID = 10 AND \ntab99.OBJECT_ID = tab200.ID AND "
                                "\ntab200.ID = tab100.CLIENT_ID ",
                                "Договоры(Объект => Ид)Клиенты(Ид => Клиент)"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(SearchLinks, TheWindowTablesOwnKeyNodeIsNoLink)
{
    Fill(0, 30);
    TSearchLink link;
    // A filled field shows that a failed call leaves the caller's link as it was. Node 1 is the
    // key of the window's own table, so no step leads from it to another table.
    link.View = "kept";
    EXPECT_FALSE(BuildSearchLink(Links, 1, link));
    EXPECT_FALSE(BuildSearchLink(Links, 999, link));
    EXPECT_EQ(link.View, "kept");
}

TEST(SearchLinkPages, AnotherPageKeepsTheLinkAsideAndTheStandardPagePutsItBack)
{
    THookData hook;
    hook.TableID = 30;
    TSearchLink link{10, 30, ",\nX tab200", "\ntab99.ID = tab100.CLIENT_ID ", "v", "10:30:0:0"};
    // Applying the link makes the searched table 10 the hook's TableID and moves the window's own
    // table 30 to BaseTableID. A BaseTableID of 0 means that no link is in force.
    ApplySearchLink(hook, link);
    KeepSearchLinkForPage(hook, false);
    EXPECT_EQ(hook.TableID, 30);
    EXPECT_EQ(hook.BaseTableID, 0);
    EXPECT_TRUE(hook.AdditionalFrom.isEmpty());
    KeepSearchLinkForPage(hook, true);
    EXPECT_EQ(hook.TableID, 10);
    EXPECT_EQ(hook.BaseTableID, 30);
    EXPECT_EQ(hook.AdditionalCondition, link.AdditionalCondition);
    // The standard page again, the link in force: nothing moves.
    KeepSearchLinkForPage(hook, true);
    EXPECT_EQ(hook.TableID, 10);
    // Removed by the person: the standard page brings back nothing but the
    // kept link, which stays kept.
    ClearSearchLink(hook);
    // Clearing has to bring the window's own table back into TableID, which held 10 while the link
    // was in force.
    EXPECT_EQ(hook.TableID, 30);
    EXPECT_EQ(hook.BaseTableID, 0);
    EXPECT_TRUE(hook.AdditionalFrom.isEmpty());
}

} // namespace
