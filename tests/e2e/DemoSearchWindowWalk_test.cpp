// The contracts' search window and the report parameters walked through by
// a clerk: the search window made smaller while open keeps its conditions in
// reach, and a period typed the wrong way round is told, in the search and in
// the report, with what was typed kept.
#include "DemoProgram.h"

#include <QRect>

namespace vorn::test {
namespace {

class DemoSearchWindowWalkTest : public DemoWorldTest {
protected:
    // What a person finds wrong with the conditions of the page in front:
    // none to see, or one cut where no scroll bar brings the rest.
    QStringList ConditionFaults(const char *picture, bool whole) const
    {
        QStringList faults;
        int shown = 0;
        int all = 0;
        for (const TShown &seen : Geometry(picture)) {
            if (seen.Kind != QLatin1String("condition") || !seen.Name.endsWith(QLatin1String("_Simple")))
                continue;
            ++all;
            shown += seen.Seen == seen.Place;
            if (seen.Seen != seen.Place && (whole || !seen.Scrolled))
                faults << seen.Name
                              + QStringLiteral(" shows %1 of %2 without a scroll bar")
                                    .arg(seen.Seen.height())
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
