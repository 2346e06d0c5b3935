// Searches as the client sends them, answered by the test server from the
// contracts' fixture rows: each kind of condition, the history, a search
// through a chosen link and an unknown join.
#include "ClientStoreDynoforms.h"
#include "LoadedModuleTest.h"
#include "MemData.h"
#include "Packer.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace vorn::test {
namespace {

// Sends hand-packed search requests to the test server and compares the contract keys that come
// back, row by row. Search packs the table and mode, lets a lambda add its conditions, calls
// GetTableData and turns the rows into a list of CONTRACT_ID. One parameterized test runs the case
// table, while two plain tests search table 10 through a link and expect rows of table 30. A
// refused request gives no list at all, which keeps it apart from a search that finds nothing.
struct TSearchCase {
    const char *Name;
    std::function<void(TPacker &)> Conditions;
    QList<int> Contracts;
};

// TEST_P runs this fixture once per case; the TEST_F tests share it for Search and FFixtures but
// have no parameter, so they must not call GetParam.
class ServerSearch : public TModuleStoresTest, public ::testing::WithParamInterface<TSearchCase> {
protected:
    // The contracts' keys the search gives.
    std::optional<QList<int>> Search(const std::function<void(TPacker &)> &conditions, double table = 30)
    {
        QByteArray text;
        TPacker request(&text);
        request.AddDouble("Search_In_Table_ID", table);
        request.AddDouble("SEARCH_MODE", 1);
        conditions(request);
        TdxMemData rows;
        if (!FDynoforms->GetTableData(request, rows))
            return std::nullopt;
        QList<int> keys;
        const TField &key = rows.FieldByName(u"CONTRACT_ID");
        // Keys are kept in row order with repeats, so a case also checks both: the history search
        // expects contract 1 twice, {1, 1}.
        for (int row = 0; row < rows.RecordCount(); ++row)
            keys << int(rows.RowFloat(row, key));
        return keys;
    }
};

// Writes the two entries shared by the conditions below; the caller adds the value, whose entry
// name and type vary. The code is read together with the data type: 1 means "contains" for text
// (type 1) but a period for dates (3) and numbers (6).
void Condition(TPacker &p, const QString &field, int code, int dataType)
{
    p.AddInteger(field + "_Search_Type", code);
    p.AddInteger(field + "_Search_Data_Type", dataType);
}

TEST_P(ServerSearch, FindsTheRowsTheConditionsDescribe)
{
    // The optional equals the list only when it holds one, so a refused request would fail here
    // even for a case that expected no rows.
    EXPECT_EQ(Search(GetParam().Conditions), GetParam().Contracts);
}

// Without conditions the search gives 1, 2 and 3, the whole from which the other cases select. The
// last lambda puts the case's Name into the test's name, so names must be unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Search, ServerSearch,
    ::testing::Values(TSearchCase{"All", [](TPacker &) {}, {1, 2, 3}},
                      TSearchCase{"TextEqualIgnoresCase",
                                  [](TPacker &p) {
                                      Condition(p, "CLIENT", 0, 1);
                                      p.AddString("CLIENT_Search_Value", "иванов иван");
                                  },
                                  {1, 3}},
                      TSearchCase{"TextContains",
                                  [](TPacker &p) {
                                      Condition(p, "CLIENT", 1, 1);
                                      p.AddString("CLIENT_Search_Value", "пёт");
                                  },
                                  {2}},
                      TSearchCase{"TextBegins",
                                  [](TPacker &p) {
                                      // On text, codes 2 and 3 pin the value to the start and the
                                      // end of the field; on numbers the same codes are the lower
                                      // and the upper bound.
                                      Condition(p, "AGENT", 2, 1);
                                      p.AddString("AGENT_Search_Value", "Куз");
                                  },
                                  {2}},
                      TSearchCase{"TextEnds",
                                  [](TPacker &p) {
                                      Condition(p, "AGENT", 3, 1);
                                      p.AddString("AGENT_Search_Value", "Семён");
                                  },
                                  {1}},
                      TSearchCase{"DatePeriod",
                                  [](TPacker &p) {
                                      Condition(p, "SIGNED_AT", 1, 3);
                                      p.AddDateTime("SIGNED_AT_Search_Value_Beg", EncodeDateTime(2024, 2, 5));
                                      p.AddDateTime("SIGNED_AT_Search_Value_End", EncodeDateTime(2024, 3, 1));
                                  },
                                  {2, 3}},
                      TSearchCase{"NumberAtLeast",
                                  [](TPacker &p) {
                                      Condition(p, "PREMIUM", 2, 6);
                                      p.AddDouble("PREMIUM_Search_Value", 800);
                                  },
                                  {1, 2}},
                      // A number's period sends its bounds alone, under the
                      // data type lookups share; it was once read as "no
                      // record" and found nothing.
                      TSearchCase{"NumberPeriod",
                                  [](TPacker &p) {
                                      Condition(p, "PREMIUM", 1, 6);
                                      p.AddDouble("PREMIUM_Search_Value_Beg", 800);
                                      p.AddDouble("PREMIUM_Search_Value_End", 12500.5);
                                  },
                                  {1, 2}},
                      TSearchCase{"WholeNumberAtMost",
                                  [](TPacker &p) {
                                      // Contract 3 has the number 1003, as the link test further
                                      // down shows, so it lies past the bound of 1002.
                                      Condition(p, "NUMBER", 3, 5);
                                      p.AddInteger("NUMBER_Search_Value", 1002);
                                  },
                                  {1, 2}},
                      TSearchCase{"LookupEqual",
                                  [](TPacker &p) {
                                      Condition(p, "AGENT_ID", 0, 6);
                                      p.AddDouble("AGENT_ID_Search_Value", 2);
                                  },
                                  {2}},
                      TSearchCase{"LookupNone",
                                  [](TPacker &p) {
                                      // LookupNone and LookupAny split the contracts between them:
                                      // 3 has no agent, 1 and 2 have one.
                                      Condition(p, "AGENT_ID", 0, 6);
                                      p.AddString("AGENT_ID_Search_Value", "");
                                  },
                                  {3}},
                      TSearchCase{"LookupAny",
                                  [](TPacker &p) {
                                      Condition(p, "AGENT_ID", 5, 6);
                                      p.AddString("AGENT_ID_Search_Value", "");
                                  },
                                  {1, 2}},
                      TSearchCase{"Context",
                                  [](TPacker &p) {
                                      Condition(p, "CONTEXT", 0, 8);
                                      p.AddString("CONTEXT_Search_Value", "второй год");
                                      p.AddString("CONTEXT_Context_Index", "NOTES");
                                  },
                                  {1}},
                      TSearchCase{
                          "History", [](TPacker &p) { p.AddInteger("Search_In_History_Bool", 1); }, {1, 1}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ServerSearch, AChosenLinkGivesTheKeptRowsOfTheWindowsTableAndAnUnknownJoinIsRefused)
{
    QFile links(FFixtures.filePath("searches/by_link.tsv"));
    QDir().mkpath(FFixtures.filePath("searches"));
    ASSERT_TRUE(links.open(QIODevice::WriteOnly));
    // The first column, the FROM text, is empty here. A line break inside a column is written as a
    // backslash and n, since a real one would end the row; the request below sends the real one.
    // The trailing space is part of the text in both.
    links.write("Additional_From:memo\tAdditional_Condition:memo\tKeys:string(100)\n"
                "\t\\ntab99.CLIENT_ID = tab100.CLIENT_ID \t1,3\n");
    links.close();
    const auto link = [](const QString &condition) {
        return [condition](TPacker &p) {
            p.AddDouble("Sub_Table_ID", 30);
            p.AddInteger("Dont_Use_Standart_Relation_Bool", 1);
            p.AddString("Additional_Condition", condition);
        };
    };
    // Table 10 is searched, yet the rows are those of Sub_Table_ID 30, so Search can still read
    // CONTRACT_ID; 1 and 3 come from the Keys column.
    EXPECT_EQ(Search(link("\ntab99.CLIENT_ID = tab100.CLIENT_ID "), 10), (QList<int>{1, 3}));
    EXPECT_EQ(Search(link("\ntab99.X = 1 "), 10), std::nullopt);
}

// Without kept rows the server joins the tables as the condition ties them:
// the clients found by name, through a table of the extra FROM text and a
// constant term, reach their contracts; a condition that ties no table to
// the others, or names a table nobody described, is refused.
TEST_F(ServerSearch, AChosenLinkJoinsTheTablesTheConditionTies)
{
    // tab99 stands for the searched table, tab100 for the one whose rows are returned, tab200 for
    // the table added by the FROM text. The inner lambda copies the strings, but name stays a
    // pointer, so pass literals.
    const auto link = [](const char *name, const QString &from, const QString &condition) {
        return [=](TPacker &p) {
            Condition(p, "NAME", 1, 1);
            p.AddString("NAME_Search_Value", QString::fromUtf8(name));
            p.AddDouble("Sub_Table_ID", 30);
            p.AddInteger("Dont_Use_Standart_Relation_Bool", 1);
            if (!from.isEmpty())
                p.AddString("Additional_From", from);
            p.AddString("Additional_Condition", condition);
        };
    };
    const QString through = ",\nCLIENTS tab200";
    const QString chain = "\ntab99.CLIENT_ID = tab200.CLIENT_ID AND \ntab200.CLIENT_ID = tab100.CLIENT_ID ";
    EXPECT_EQ(Search(link("Иванов", {}, "\ntab99.CLIENT_ID = tab100.CLIENT_ID"), 10), (QList<int>{1, 3}));
    EXPECT_EQ(Search(link("Петров", through, chain), 10), (QList<int>{2}));
    EXPECT_EQ(Search(link("Иванов", through, chain + "AND tab100.NUMBER = 1003"), 10), (QList<int>{3}));
    // tab200 is in the FROM text but in no term of the condition, so nothing limits its rows.
    EXPECT_EQ(Search(link("Петров", through, "\ntab99.CLIENT_ID = tab100.CLIENT_ID"), 10), std::nullopt);
    EXPECT_EQ(Search(link("Петров", ",\nNOWHERE tab200", chain), 10), std::nullopt);
    // The tie is the one accepted above, but with an OR beside it a row no longer has to satisfy
    // it, and the request is refused.
    EXPECT_EQ(Search(link("Петров", {}, "tab99.CLIENT_ID = tab100.CLIENT_ID OR 1 = 1"), 10), std::nullopt);
}

} // namespace
} // namespace vorn::test
