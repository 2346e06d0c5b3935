// The contracts' search window and the report parameters walked through by
// a clerk: the search window made smaller while open keeps its conditions in
// reach, and a period typed the wrong way round is told, in the search and in
// the report, with what was typed kept.
#include "DemoProgram.h"

#include <QRect>
#include <QRegularExpression>

namespace vorn::test {
namespace {

class DemoSearchWindowWalkTest : public DemoWorldTest {
protected:
    // What a person finds wrong with the conditions of the page in front
    // (the standard one, or the extended one): none to see, or one cut where
    // no scroll bar brings the rest.
    QStringList ConditionFaults(const char *picture, bool whole, bool extended = false) const
    {
        QStringList faults;
        int shown = 0;
        int all = 0;
        for (const TShown &seen : Geometry(picture)) {
            if (seen.Kind != QLatin1String("condition")
                || seen.Name.endsWith(QLatin1String("_Simple")) == extended)
                continue;
            ++all;
            shown += seen.Seen == seen.Place;
            if (seen.Seen != seen.Place && (whole || !seen.Scrolled))
                faults << seen.Name
                              + QStringLiteral(" shows %1x%2 of %3x%4 without a scroll bar")
                                    .arg(seen.Seen.width())
                                    .arg(seen.Seen.height())
                                    .arg(seen.Place.width())
                                    .arg(seen.Place.height());
        }
        if (all == 0 || shown == 0)
            faults << QStringLiteral("%1 of %2 conditions show").arg(shown).arg(all);
        return faults;
    }
    QString Box(const char *name) const { return Texts(name); }
};

// The clerk finds a client's contracts on a wide screen, then makes the
// program's window smaller, and smaller still: the found rows give up their
// room, and the conditions stay where she can reach them.
TEST_F(DemoSearchWindowWalkTest, TheSearchWindowMadeSmallerWhileOpenKeepsItsConditionsInReach)
{
    SetScreen(1366, 768);
    Walk("operator", "operator-1",
         ContractsOf("Петрова Анна Ивановна",
                     {On("frmCONTRACTS", {{"geometry", "shrink-wide"}}), Step({{"resize", "1024x600"}}),
                      On("frmCONTRACTS", {{"geometry", "shrink-1024"}}), Step({{"resize", "800x600"}}),
                      On("frmCONTRACTS", {{"geometry", "shrink-800"}})}),
         "shrink-800");
    for (const auto &[picture, whole] :
         {std::pair{"shrink-wide", true}, std::pair{"shrink-1024", true}, std::pair{"shrink-800", false}}) {
        SCOPED_TRACE(picture);
        const QList<TShown> seen = Geometry(picture);
        ASSERT_FALSE(seen.isEmpty()) << Stopped().toStdString();
        Keep(picture);
        KeepFile(QDir(FPictures).filePath(QLatin1String(picture) + QStringLiteral(".geometry.txt")),
                 QLatin1String(picture) + QStringLiteral(".geometry.txt"));
        const QStringList faults = ConditionFaults(picture, whole);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // The rows found stay under the conditions, with room for some of them.
        for (const TShown &grid : seen) {
            if (grid.Kind == QLatin1String("grid") && grid.Name == QLatin1String("grdMain")) {
                EXPECT_GE(grid.Seen.height(), 100) << picture;
            }
        }
    }
}

// The same clerk on the extended page, on a wide screen, a smaller one and
// a small one: its many conditions reflow into the width the window leaves
// them, or a scroll bar brings the rest, and "Регион" ticked there takes what
// she types, in sight.
TEST_F(DemoSearchWindowWalkTest, TheExtendedSearchPageKeepsItsConditionsInReachOnEveryScreen)
{
    const QJsonObject extended = On("frmCONTRACTS", {{"tab", Text("Расширенный поиск")}});
    // The last made smaller and smaller while the page is in front.
    const QJsonObject keep = Step({{"resize", "1366x768"}});
    const QJsonObject smaller = Step({{"resize", "1024x600"}});
    const QJsonObject smallest = Step({{"resize", "800x600"}});
    for (const auto &[width, height, picture, resized] :
         {std::tuple{1366, 768, "extended-wide", std::pair{keep, keep}},
          std::tuple{1024, 600, "extended-1024", std::pair{keep, keep}},
          std::tuple{800, 600, "extended-800", std::pair{keep, keep}},
          std::tuple{1366, 768, "extended-shrunk", std::pair{smaller, smallest}}}) {
        SCOPED_TRACE(picture);
        SetScreen(width, height);
        Walk("operator", "operator-1",
             ContractsOf("Петрова Анна Ивановна",
                         {extended, resized.first, resized.second,
                          On("frmCONTRACTS", {{"set", "Enabled_REGION_ID"}, {"value", 1}}),
                          On("frmCONTRACTS", {{"set", "dleREGION_ID"}, {"text", Text("Астана")}}),
                          On("frmCONTRACTS", {{"geometry", picture}})}),
             picture);
        const QList<TShown> seen = Geometry(picture);
        ASSERT_FALSE(seen.isEmpty()) << Stopped().toStdString();
        Keep(picture);
        KeepFile(QDir(FPictures).filePath(QLatin1String(picture) + QStringLiteral(".geometry.txt")),
                 QLatin1String(picture) + QStringLiteral(".geometry.txt"));
        const QStringList faults = ConditionFaults(picture, false, true);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // The conditions take the width there is: no room for another
        // column is left beside them, and none of them reaches past it.
        const std::optional<TShown> form = Named(seen, "form", "frmCONTRACTS");
        ASSERT_TRUE(form.has_value());
        int wide = 0;
        int right = 0;
        for (const TShown &condition : OfKind(seen, "condition"))
            if (!condition.Name.endsWith(QLatin1String("_Simple"))) {
                wide = std::max(wide, condition.Place.width());
                right = std::max(right, condition.Place.right());
                EXPECT_LE(condition.Place.right(), form->Place.right()) << condition.Name.toStdString();
            }
        ASSERT_GT(wide, 0);
        EXPECT_LT(form->Place.right() - right, wide) << "a column's room left empty";
        // What she typed for the region shows in its box.
        const std::optional<TShown> region = Named(seen, "editor", "dleREGION_ID");
        ASSERT_TRUE(region.has_value());
        EXPECT_TRUE(region->Text.contains(Text("Астана"))) << region->Text.toStdString();
    }
}

// A client chosen for the "Страхователь" condition of the extended page is a
// condition of its own: the text condition on the client's name beside it
// keeps its kind of match and stays empty, the search finds the client's
// contracts, and with the link condition off nothing of the client is left.
TEST_F(DemoSearchWindowWalkTest, AClientChosenForTheLinkConditionLeavesTheNameConditionAlone)
{
    const QJsonObject extended = On("frmCONTRACTS", {{"tab", Text("Расширенный поиск")}});
    Walk("operator", "operator-1",
         QJsonArray{Text("Поиск договоров"), extended,
                    On("frmCONTRACTS", {{"set", "Enabled_CLIENT_ID"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"press", "bdtCLIENT_ID"}}),
                    On("frmCLIENTS", {{"row", "CLIENT_ID=7"}, {"click", "btnOk"}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    On("frmCONTRACTS", {{"picture", "link-condition-chosen"}}),
                    On("frmCONTRACTS", {{"set", "Enabled_CLIENT_ID"}, {"value", 0}}),
                    On("frmCONTRACTS", {{"picture", "link-condition-off"}})},
         "link-condition-off");

    const QString client = Text("АО «КазТрансСервис»");
    EXPECT_TRUE(Line("link-condition-chosen", "bdtCLIENT_ID").contains(client))
        << Texts("link-condition-chosen").toStdString();
    for (const char *picture : {"link-condition-chosen", "link-condition-off"}) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(Line(picture, "edtCLIENT_NAME"), "");
        EXPECT_EQ(Line(picture, "pkeCLIENT_NAME"), Text("совпадение"));
    }
    const QStringList rows = Lines("link-condition-chosen").filter(QRegularExpression("^row\t"));
    ASSERT_FALSE(rows.isEmpty()) << Texts("link-condition-chosen").toStdString();
    for (const QString &row : rows)
        EXPECT_TRUE(row.contains(client)) << row.toStdString();
    EXPECT_FALSE(Line("link-condition-off", "bdtCLIENT_ID").contains(client));
    Keep("link-condition-chosen");
}

// A period that ends before it starts: the contracts' search says so and
// asks nothing, the report's parameters say so and make no report; the dates
// typed stay in both.
TEST_F(DemoSearchWindowWalkTest, APeriodTheWrongWayRoundIsToldInTheSearchAndInTheReport)
{
    const QString form = Text("Запрос параметров отчета");
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_SIGNED_AT_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dtiSIGNED_AT_Beg_Simple"}, {"text", "15.12.2026"}}),
                    On("frmCONTRACTS", {{"set", "dtiSIGNED_AT_End_Simple"}, {"text", "01.12.2026"}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    Step({{"answer", "OK"}, {"picture", "period-search-told"}}),
                    On("frmCONTRACTS", {{"picture", "period-search-kept"}}), Text("Отчеты"),
                    Step({{"form", "frmTemplatesList"},
                          {"row", "QB_Template_ID=3"},
                          {"click", Text("Сформировать отчет")}}),
                    Step({{"form", form}, {"set", "this_dedt_beg_Pimko_EVENTS"}, {"text", "15.12.2026"}}),
                    Step({{"form", form}, {"set", "this_dedt_end_Pimko_EVENTS"}, {"text", "01.12.2026"}}),
                    Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
                    Step({{"form", form}, {"click", Text("Сформировать")}}),
                    Step({{"answer", "OK"}, {"picture", "period-report-told"}}),
                    Step({{"form", form}, {"picture", "period-report-kept"}}),
                    // Opened again, the form shows what was chosen, the format too.
                    Step({{"form", form}, {"click", "btnClose"}}),
                    Step({{"form", "frmTemplatesList"},
                          {"row", "QB_Template_ID=3"},
                          {"click", Text("Сформировать отчет")}}),
                    Step({{"form", form}, {"picture", "period-report-again"}}),
                    // The client's card offers the formats the other reports offer.
                    Step({{"form", form}, {"click", "btnClose"}}),
                    Step({{"form", "frmTemplatesList"},
                          {"row", "QB_Template_ID=4"},
                          {"click", Text("Сформировать отчет")}}),
                    Step({{"form", form}, {"picture", "card-parameters"}})},
         "card-parameters");

    const QString search = Box("period-search-told");
    EXPECT_TRUE(search.contains(Text("Период «Дата заключения» задан неверно: дата «с» (15.12.2026) позже "
                                     "даты «по» (01.12.2026).")))
        << search.toStdString();
    const QString report = Box("period-report-told");
    EXPECT_TRUE(report.contains(Text("задан неверно: начало (15.12.2026) позже конца (01.12.2026)")))
        << report.toStdString();
    // Neither asked the server for anything with the period.
    for (const QJsonObject &request : JournalRequests(FServer->Journal(), "GetTableData"))
        EXPECT_TRUE(JournalParameter(request, "SIGNED_AT_Search_Value_Beg").isNull());
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "GenerateReport").isEmpty());
    EXPECT_TRUE(RunFiles(Text("Убытки и выплаты по статусам"), ".pdf").isEmpty());
    const QString again = Texts("period-report-again");
    EXPECT_TRUE(again.contains(Text("Документ PDF"))) << again.toStdString();
    Keep("period-report-again");
    const QString card = Texts("card-parameters");
    EXPECT_TRUE(card.contains("this_ledt_Pimko_Report_Export_Format")) << card.toStdString();
    Keep("card-parameters");
    // What was typed is still there.
    for (const char *picture : {"period-search-kept", "period-report-kept"}) {
        const QString texts = Texts(picture);
        EXPECT_TRUE(texts.contains("15.12.2026") && texts.contains("01.12.2026")) << picture << "\n"
                                                                                  << texts.toStdString();
        Keep(picture);
    }
}

} // namespace
} // namespace vorn::test
