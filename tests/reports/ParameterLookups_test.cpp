// The parameter rows of the fixture template with every type, planned over
// the test server: default-value queries, a cached and an uncached
// reference book, and a query list that depends on an earlier value.
#include "ParameterLookups.h"

#include "TemplateTest.h"
#include "TimeZones.h"
#include "WallClock.h"

#include <set>

namespace vorn::test {
namespace {

constexpr double EveryType = 9;

class ParameterLookupsTest : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        AddCachedRegions(FBooks);
    }

    TParameterFormPlan Plan(TdmQB &model, TParameterLookups &lookups, TParameterSources sources)
    {
        lookups.Connect(sources);
        TParameterFormMetrics metrics;
        metrics.TextWidth = [](const QString &text) { return static_cast<int>(text.size()) * 7; };
        return PlanParameterRows(ReadTemplateParameters(*model.TemplateParameters()), sources, metrics);
    }
    static const TParameterRowPlan &Row(const TParameterFormPlan &plan, const char *name)
    {
        for (const TParameterRowPlan &row : plan.Rows)
            if (row.Parameter.Name == QLatin1String(name))
                return row;
        throw std::runtime_error(std::string("no row ") + name);
    }
    // The values a query request carried, "NAME=Beg" each.
    QStringList CarriedValues(double sqlId) const
    {
        QStringList values;
        for (const QJsonObject &entry : Requests("GetQueryResult")) {
            TSentPacket packet(entry);
            if (!packet->HasParameter("SQL_ID") || packet->GetDouble("SQL_ID") != sqlId)
                continue;
            for (int i = 0; packet->HasParameter(QStringLiteral("Parameter%1").arg(i)); ++i) {
                const QString key = QStringLiteral("Parameter%1").arg(i);
                if (packet->HasParameter(key + QStringLiteral("Beg")))
                    values << packet->GetString(key) + u'=' + packet->GetString(key + QStringLiteral("Beg"));
            }
        }
        return values;
    }

    TComponent FBooks;
};

TEST_F(ParameterLookupsTest, TheFixtureTemplateHoldsEveryType)
{
    TdmQB &model = Model();
    ASSERT_TRUE(Load(model, EveryType));
    std::set<int> types;
    for (const TTemplateParameter &p : ReadTemplateParameters(*model.TemplateParameters()))
        types.insert(p.Type);
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// The person in Almaty just after the new year's midnight, the server still
// on the old year: a default-value query asks from the program's day, so
// that it proposes what every other default of the program does.
TEST_F(ParameterLookupsTest, ADefaultQueryAsksFromTheProgramsDay)
{
    TdmQB &model = Model();
    ASSERT_TRUE(Load(model, EveryType));
    FServer.ClearJournal();
    TLocalTimeZone zone("Asia/Almaty");
    SetProgramClock([] { return QDateTime(QDate(2027, 1, 1), QTime(0, 30)); });
    TParameterLookups lookups(model, &FBooks);
    TParameterSources sources;
    sources.Today = NowDays();
    const TParameterFormPlan plan = Plan(model, lookups, sources);
    SetProgramClock({});
    QStringList sent;
    for (const QJsonObject &request : Requests("GetQueryResult"))
        sent << TSentPacket(request)->GetString("SQL");
    EXPECT_TRUE(sent.contains(
        QStringLiteral("select trunc(TO_DATE('01.01.2027 00:30:00','dd.mm.yyyy hh24:mi:ss')) from dual")))
        << sent.join(u'\n').toStdString();
    EXPECT_EQ(DateTimeFromDays(Row(plan, "DAY").Controls.at(0).Start.toDouble()).date(), QDate(2026, 7, 1))
        << "the server's answer";
}

TEST_F(ParameterLookupsTest, RowsStartFromQueriesBooksAndListsOfTheServer)
{
    TdmQB &model = Model();
    ASSERT_TRUE(Load(model, EveryType));
    FServer.ClearJournal();
    TParameterLookups lookups(model, &FBooks);
    TParameterSources sources;
    sources.Today = NowDays();
    for (const auto &[name, value] : {std::pair{"REGION", "2"},
                                      {"CLIENT", "2"},
                                      {"BRANCH_ID", "20"},
                                      {"BRANCH_ID_text", "Северный"},
                                      {"CONTRACT", "2"},
                                      {"CONTRACT_text", "Д-002"}})
        sources.Saved.Set(QString::fromUtf8(name), QString::fromUtf8(value));
    const TParameterFormPlan plan = Plan(model, lookups, sources);

    EXPECT_EQ(plan.Rows.size(), 16u);
    EXPECT_EQ(Row(plan, "COUNT").Controls.at(0).Start, QVariant(5));
    EXPECT_EQ(DateTimeFromDays(Row(plan, "DAY").Controls.at(0).Start.toDouble()).date(), QDate(2026, 7, 1));
    EXPECT_EQ(Row(plan, "CITY").Controls.at(0).Start.toString(), "Алматы");
    EXPECT_EQ(Row(plan, "REGION").Controls.at(0).Text, "Акмолинская");
    EXPECT_EQ(Row(plan, "CLIENT").Controls.at(0).Text, "Петрова Анна");
    EXPECT_EQ(Row(plan, "BRANCH_ID").Controls.at(0).Text, "Северный");
    EXPECT_FALSE(Row(plan, "BRANCH_ID").DependentLookup);
    EXPECT_TRUE(Row(plan, "CONTRACT").DependentLookup);
    EXPECT_EQ(Row(plan, "CONTRACT").Value.Value, QVariant(2.0));
    EXPECT_EQ(Row(plan, "CONTRACT").Value.SecondValue.toString(), "Д-002");

    // Only the book the client does not hold is fetched, once.
    const auto directories = Requests("GetDirectory");
    ASSERT_EQ(directories.size(), 1);
    EXPECT_EQ(TSentPacket(directories[0])->GetString("Directory"), "CLIENTS");
    // The dependent list carries the values before it as packet values; the
    // independent one carries none.
    EXPECT_TRUE(CarriedValues(92).contains("BRANCH_ID=20")) << CarriedValues(92).join(u' ').toStdString();
    EXPECT_TRUE(CarriedValues(91).isEmpty());
    EXPECT_EQ(Requests("GetQueryResult").size(), 3 + 2); // three defaults, two lists
}

TEST_F(ParameterLookupsTest, ADependentListWithoutItsEarlierValueStaysEmpty)
{
    TdmQB &model = Model();
    ASSERT_TRUE(Load(model, EveryType));
    TParameterLookups lookups(model, &FBooks);
    TParameterSources sources;
    sources.Today = NowDays();
    sources.Saved.Set(QStringLiteral("CONTRACT"), QStringLiteral("2"));
    sources.Saved.Set(QStringLiteral("CONTRACT_text"), QStringLiteral("Д-002"));
    const TParameterFormPlan plan = Plan(model, lookups, sources);
    EXPECT_FALSE(Row(plan, "CONTRACT").Value.Value.isValid());
    EXPECT_FALSE(CarriedValues(92).contains("BRANCH_ID=20"));
    ASSERT_NE(lookups.List("CONTRACT"), nullptr);
    EXPECT_TRUE(lookups.List("CONTRACT")->Rows->IsEmpty());
}

// A book the client does not hold lists what its reply offers to read: the
// field named after the key when there is one, else the fields after the
// first that the reply does not mark hidden.
TEST_F(ParameterLookupsTest, AnUncachedBookListsTheFieldsItsReplyShows)
{
    TdmQB &model = Model();
    ASSERT_TRUE(Load(model, EveryType));
    const struct {
        const char *Book;
        double Key;
        const char *ListFields;
        const char *Shown;
    } cases[] = {
        {"CLAIMS", 1, "EVENT_DATE;CLAIM_AMOUNT;STATUS", "10.07.2024 310000 Принято"},
        {"CURRENCIES", 2, "CODE;NAME", "USD Доллар США"},
        {"CLIENTS", 2, "CLIENT", "Петрова Анна"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Book);
        FServer.ClearJournal();
        TParameterLookups lookups(model, &FBooks);
        TTemplateParameter book;
        book.Name = QStringLiteral("BOOK");
        book.Type = 8;
        book.Directory = QLatin1String(c.Book);
        EXPECT_EQ(lookups.FindListKey(book, {}, c.Key).value_or("<none>"), QString::fromUtf8(c.Shown));
        ASSERT_NE(lookups.List("BOOK"), nullptr);
        EXPECT_EQ(lookups.List("BOOK")->ListFields, QLatin1String(c.ListFields));
        const auto asked = Requests("GetDirectory");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(JournalTyped(asked[0], "Directory"), QStringLiteral("String ") + QLatin1String(c.Book));
    }
}

} // namespace
} // namespace vorn::test
