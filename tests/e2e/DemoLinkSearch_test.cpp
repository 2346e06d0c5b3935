// The contracts' search along each link the demo office offers: the
// conditions are put on the linked table's rows, and the contracts found
// are those the server's join reaches from them.
#include "DemoProgram.h"
#include "FixtureTable.h"
#include "Journal.h"
#include "MemData.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace vorn::test {
namespace {

// A step for the contracts' search window that sets one editor. `how` is the key the content goes
// under: "text" unless the case passes "value", as the cases do for the `dle` editors, which are
// given the entry's shown name.
QJsonObject Condition(const char *editor, const QString &text, const char *how = "text")
{
    return On("frmCONTRACTS", {{"set", QLatin1String(editor)}, {QLatin1String(how), text}});
}

// Sets the field's `Enabled_` box to 1, so `Switch("AMOUNT")` sets `Enabled_AMOUNT`. In the cases
// it comes before the step that fills the same field.
QJsonObject Switch(const char *field)
{
    return On("frmCONTRACTS", {{"set", QStringLiteral("Enabled_") + QLatin1String(field)}, {"value", 1}});
}

// Reads the demo office's table straight from its .tsv file, so what a test expects never comes
// from the program under test. Each call reads the file anew and the caller owns the result.
// `VORN_DEMO_WORLD` has to be a string literal, since it is joined to "/tables/" at compile time.
std::unique_ptr<TdxMemData> WorldTable(const char *name)
{
    return ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/") + QLatin1String(name)
                            + QStringLiteral(".tsv"));
}

// The values of a column over the rows that pass.
std::set<double> Column(const TdxMemData &table, const char *column,
                        const std::function<bool(const TdxMemData &, int)> &passes)
{
    // A set, so a contract reached by two matching rows counts once; the search test compares the
    // size of such a set with the number of rows shown.
    std::set<double> values;
    for (int row = 0; row < table.RowCount(); ++row)
        if (passes(table, row))
            values.insert(table.RowFloat(row, table.FieldByName(QString::fromLatin1(column))));
    return values;
}

// The cell as text. The cases compare it whole, so "46300" matches only a cell that reads exactly
// so.
QString Cell(const TdxMemData &table, int row, const char *column)
{
    return table.RowText(row, table.FieldByName(QString::fromLatin1(column)));
}

// The numbers of the contracts whose keys are given.
std::set<std::string> Numbers(const std::set<double> &keys)
{
    // Goes from keys to numbers because the picture's rows are compared as text. A key without a
    // row in CONTRACTS adds nothing, so the result can be smaller than `keys`.
    const auto contracts = WorldTable("CONTRACTS");
    std::set<std::string> numbers;
    for (int row = 0; row < contracts->RowCount(); ++row)
        if (keys.count(contracts->RowFloat(row, contracts->FieldByName(u"CONTRACT_ID"))))
            numbers.insert(Cell(*contracts, row, "NUMBER").toStdString());
    return numbers;
}

// The contracts the rows of a table that pass point at.
std::set<double> ContractsOf(const char *table, const std::function<bool(const TdxMemData &, int)> &passes)
{
    // The table read here lives until the statement ends, and `Column` returns its own set, so
    // nothing points into the table afterwards.
    return Column(*WorldTable(table), "CONTRACT_ID", passes);
}

// The contracts whose insured object is one of the rows of the table.
std::set<double> ContractsOfObjects(double objectTable, const std::set<double> &objects)
{
    // Both columns must match, because an `OBJECT_ID` means something only together with its
    // table: a key 3 under table 130 and a key 3 under table 131 are different objects. Capturing
    // by reference is fine here, as the condition is called only before `ContractsOf` returns.
    return ContractsOf("CONTRACTS", [&](const TdxMemData &t, int row) {
        return t.RowFloat(row, t.FieldByName(u"OBJECT_TABLE_ID")) == objectTable
               && objects.count(t.RowFloat(row, t.FieldByName(u"OBJECT_ID")));
    });
}

// One link with its search and its expected answer. The last two members are functions, so the
// steps are built and the tables read only when the test's body calls them.
struct TLinkCase {
    const char *Name;
    const char *Link;                        // the link's line in the tree
    std::function<QJsonArray()> Conditions;  // the steps that put the conditions
    std::function<std::set<double>()> Found; // the contracts the join reaches
};

// GoogleTest finds this by the argument's type and names the case by it in its messages; otherwise
// it would print the struct's raw bytes.
void PrintTo(const TLinkCase &link, std::ostream *out)
{
    *out << link.Name;
}

class DemoLinkSearchTest : public DemoWorldTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(DemoLinkSearchTest, FindsTheContractsTheLinkedRowsPointAt)
{
    const TLinkCase &link = GetParam();
    // The order matters: the link is chosen in the dropped list, by its row and then by entering
    // it, before the case's own steps fill the conditions.
    QJsonArray steps{Text("Поиск договоров"), On("frmCONTRACTS", {{"tab", "StandartTabSheet"}}),
                     On("frmCONTRACTS", {{"drop", "bdtLinkSearch"}}),
                     On("bdtLinkSearch", {{"row", QStringLiteral("Field_Name_View=") + Text(link.Link)}}),
                     On("bdtLinkSearch", {{"enter", "grdLinkSearch"}})};
    for (const QJsonValue &step : link.Conditions())
        steps << step;
    const QString picture = QStringLiteral("link-") + QLatin1String(link.Name);
    steps << On("frmCONTRACTS", {{"click", "btnSearch"}}) << On("frmCONTRACTS", {{"picture", picture}});
    // Keeps the bytes alive for the whole test, as `constData()` is used down to the last line.
    const QByteArray name = picture.toUtf8();
    Walk("admin", "admin-1", steps, name.constData());

    // The last request is the one looked at, because a case may search elsewhere first, as the
    // agents' case does in its chooser before `btnSearch` is clicked.
    const QList<QJsonObject> searches = JournalRequests(FServer->Journal(), "GetTableData");
    ASSERT_FALSE(searches.isEmpty()) << Log().toStdString();
    EXPECT_EQ(JournalNumber(searches.last(), "Sub_Table_ID"), 30);
    const std::set<std::string> expected = Numbers(link.Found());
    // Without this a case whose rows are missing from the tables would expect nothing, and a
    // search that found nothing would pass.
    ASSERT_FALSE(expected.empty()) << "the case finds nothing in the demo office";
    // Gathers only the cells that are expected numbers, so it shows a missing contract but not an
    // extra one.
    std::set<std::string> shown;
    for (const QString &line : Lines(name.constData()))
        if (line.startsWith(QLatin1String("row\t")))
            for (const QString &cell : line.split(u'\t'))
                if (expected.count(cell.toStdString()))
                    shown.insert(cell.toStdString());
    EXPECT_EQ(shown, expected) << Texts(name.constData()).toStdString();
    // Catches the extra ones: with A and B expected and A, B and C shown, `shown` still equals
    // `expected`, but 3 rows are not 2.
    EXPECT_EQ(Rows(Lines(name.constData())), qsizetype(expected.size()))
        << Texts(name.constData()).toStdString();
    Keep(name.constData());
}

// In each case the two functions must state the same conditions twice, once as the window takes
// them and once as the tables hold them. A change to one needs the same change to the other.
INSTANTIATE_TEST_SUITE_P(
    EveryLinkOfTheContracts, DemoLinkSearchTest,
    ::testing::Values(
        TLinkCase{"payments", "Платежи (Договор)",
                  [] {
                      return QJsonArray{Switch("PAYMENT_KIND_ID"),
                                        Condition("dlePAYMENT_KIND_ID", Text("Взнос наличными"), "value"),
                                        Switch("AMOUNT"), Condition("curAMOUNT_Search", "46300")};
                  },
                  [] {
                      // Both conditions must hold in the same payment: a contract with one payment
                      // of kind 1 and another of 46300 is not expected. The window was given the
                      // kind by name, the table holds its key.
                      return ContractsOf("CONTRACT_PAYMENTS", [](const TdxMemData &t, int r) {
                          return Cell(t, r, "PAYMENT_KIND_ID") == u"1" && Cell(t, r, "AMOUNT") == u"46300";
                      });
                  }},
        TLinkCase{"risks", "Риски договора (Договор)",
                  [] {
                      return QJsonArray{
                          Switch("RISK_KIND_ID"),
                          Condition("dleRISK_KIND_ID", Text("Гражданская ответственность"), "value"),
                          Switch("INSURED_AMOUNT"), Condition("curINSURED_AMOUNT_Search", "220000")};
                  },
                  [] {
                      return ContractsOf("CONTRACT_RISKS", [](const TdxMemData &t, int r) {
                          return Cell(t, r, "RISK_KIND_ID") == u"7"
                                 && Cell(t, r, "INSURED_AMOUNT") == u"220000";
                      });
                  }},
        TLinkCase{"covers", "Покрытия (Договор)",
                  [] {
                      return QJsonArray{
                          Switch("COVER_NAME"), Condition("edtCOVER_NAME", Text("Вред имуществу")),
                          Switch("COVER_AMOUNT"), Condition("curCOVER_AMOUNT_Search", "220000")};
                  },
                  [] {
                      // The covers' rows carry `CONTRACT_ID` themselves, so the contracts are read
                      // from them directly, without going through the risks.
                      return ContractsOf("RISK_COVERS", [](const TdxMemData &t, int r) {
                          return Cell(t, r, "COVER_NAME") == Text("Вред имуществу")
                                 && Cell(t, r, "COVER_AMOUNT") == u"220000";
                      });
                  }},
        TLinkCase{"agents", "Агенты договора (Договор)",
                  [] {
                      // The agent is not typed into the condition but taken from its chooser:
                      // found there by name, put on the row with key 4 and entered. The same key 4
                      // is what the expected rows are picked by.
                      return QJsonArray{Switch("AGENT_ID"),
                                        On("frmCONTRACTS", {{"drop", "bdtAGENT_ID"}}),
                                        On("frmAGENTS", {{"set", "Enabled_AGENT_NAME_Simple"}, {"value", 1}}),
                                        On("frmAGENTS", {{"set", "edtAGENT_NAME_Simple"},
                                                         {"text", Text("Нурланов Алексей")}}),
                                        On("frmAGENTS", {{"click", "btnSearch_Simple"}}),
                                        On("frmAGENTS", {{"row", "AGENT_ID=4"}}),
                                        On("frmAGENTS", {{"enter", "grdMain"}})};
                  },
                  [] {
                      return ContractsOf("CONTRACT_AGENTS", [](const TdxMemData &t, int r) {
                          return Cell(t, r, "AGENT_ID") == u"4";
                      });
                  }},
        TLinkCase{"vehicles", "Транспортные средства",
                  [] {
                      return QJsonArray{Switch("PLATE"), Condition("edtPLATE", "006 ABC 06")};
                  },
                  [] {
                      // Two steps, as the vehicle's row names no contract here: first the keys of
                      // the vehicles with this plate, then the contracts whose object is table 130
                      // with one of those keys.
                      return ContractsOfObjects(
                          130, Column(*WorldTable("VEHICLES"), "VEHICLE_ID", [](const TdxMemData &t, int r) {
                              return Cell(t, r, "PLATE") == u"006 ABC 06";
                          }));
                  }},
        TLinkCase{"real-estate", "Недвижимость",
                  [] {
                      return QJsonArray{Switch("ADDRESS"),
                                        Condition("edtADDRESS", Text("г. Астана, пр. Республики, 146"))};
                  },
                  [] {
                      // The same two steps as for the vehicles, with table 131 and the property's
                      // own key.
                      return ContractsOfObjects(131,
                                                Column(*WorldTable("REAL_ESTATE"), "REAL_ESTATE_ID",
                                                       [](const TdxMemData &t, int r) {
                                                           return Cell(t, r, "ADDRESS")
                                                                  == Text("г. Астана, пр. Республики, 146");
                                                       }));
                  }}),
    [](const auto &info) {
        // GoogleTest allows no hyphen in a case's name, so "real-estate" becomes "realestate"; the
        // picture's name keeps it.
        QString name = QLatin1String(info.param.Name);
        return name.remove(u'-').toStdString();
    });

// The contracts searched through their payments, and the program started
// again: "Поиск договоров" opens with the link chosen and the payments'
// conditions, and "Найти" finds the same contracts through the same join.
TEST_F(DemoWorldTest, ASearchByLinkComesBackAfterARestart)
{
    const QJsonObject standard = On("frmCONTRACTS", {{"tab", "StandartTabSheet"}});
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Поиск договоров"), standard, On("frmCONTRACTS", {{"drop", "bdtLinkSearch"}}),
             On("bdtLinkSearch", {{"row", QStringLiteral("Field_Name_View=") + Text("Платежи (Договор)")}}),
             On("bdtLinkSearch", {{"enter", "grdLinkSearch"}}), Switch("PAYMENT_KIND_ID"),
             Condition("dlePAYMENT_KIND_ID", Text("Взнос наличными"), "value"), Switch("AMOUNT"),
             Condition("curAMOUNT_Search", "46300"), On("frmCONTRACTS", {{"click", "btnSearch"}}),
             On("frmCONTRACTS", {{"picture", "link-first"}})},
         "link-first");
    // A copy taken before the journal is cleared, to compare the second run's request with.
    const QList<QJsonObject> first = JournalRequests(FServer->Journal(), "GetTableData");
    ASSERT_FALSE(first.isEmpty()) << Log().toStdString();
    const qsizetype found = Rows(Lines("link-first"));
    ASSERT_GT(found, 0) << Texts("link-first").toStdString();
    const QString link = Line("link-first", "bdtLinkSearch");

    // Leaves only the second run's requests in the journal. Otherwise, had the second search sent
    // nothing, `again.last()` would be the first run's request compared with itself.
    FServer->ClearJournal();
    // No condition is put this time, and "link-again" is taken before the click, so it shows what
    // the window opened with.
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"), standard, On("frmCONTRACTS", {{"picture", "link-again"}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    On("frmCONTRACTS", {{"picture", "link-found-again"}})},
         "link-found-again");
    EXPECT_EQ(Line("link-again", "bdtLinkSearch"), link) << Texts("link-again").toStdString();
    // Only the digits are compared, whatever separators the editor shows: 46300 with two decimals
    // leaves 4630000.
    EXPECT_EQ(Line("link-again", "curAMOUNT_Search").remove(QRegularExpression("\\D")), "4630000")
        << Texts("link-again").toStdString();
    EXPECT_EQ(Line("link-again", "dlePAYMENT_KIND_ID"), Text("Взнос наличными"));
    const QList<QJsonObject> again = JournalRequests(FServer->Journal(), "GetTableData");
    ASSERT_FALSE(again.isEmpty()) << Log().toStdString();
    for (const char *sent : {"Search_In_Table_ID", "Sub_Table_ID", "Additional_Condition",
                             "PAYMENT_KIND_ID_Search_Value", "AMOUNT_Search_Value"}) {
        // A parameter absent from both requests would compare equal, so the first one must really
        // have sent it.
        EXPECT_FALSE(JournalParameter(first.last(), sent).isUndefined()) << sent;
        EXPECT_EQ(JournalParameter(again.last(), sent), JournalParameter(first.last(), sent)) << sent;
    }
    EXPECT_EQ(Rows(Lines("link-found-again")), found) << Texts("link-found-again").toStdString();
    Keep("link-again");
}

} // namespace
} // namespace vorn::test
