// What a clerk meets at the demo office's lists and choosers, walked through
// by the program itself: the buttons a chooser offers, a header filter of six
// hundred values, and a search window that keeps its kind of match.
#include "DemoProgram.h"

#include <QRegularExpression>

namespace vorn::test {
namespace {

class DemoClerkListsWalkTest : public DemoWorldTest {};

// The contract's client chooser ("Клиенты - Выбор") runs in front of the
// work area, where a client's form would open out of reach: it offers no
// new or open button that would do nothing, and still chooses by its rows.
TEST_F(DemoClerkListsWalkTest, AChooserOffersNoButtonThatWouldOpenAFormOutOfReach)
{
    Walk("admin", "admin-1",
         ContractsOf("Есимов Ержан Серикович", {OpenContract(3)})
             + QJsonArray{On("frmCONTRACTS3", {{"drop", "bdtCLIENT_ID"}}),
                          On("frmCLIENTS", {{"picture", "client-chooser"}}),
                          On("frmCLIENTS", {{"key", "Escape"}}),
                          On("frmCONTRACTS3", {{"picture", "client-chooser-left"}})},
         "client-chooser-left");

    const QStringList shown = Lines("client-chooser");
    EXPECT_TRUE(shown.contains("button\tbtnOk")) << Texts("client-chooser").toStdString();
    EXPECT_FALSE(shown.contains("button\tbtnNew")) << Texts("client-chooser").toStdString();
    EXPECT_FALSE(shown.contains("button\tbtnEdit")) << Texts("client-chooser").toStdString();
    Keep("client-chooser");
}

// The filter of the events' numbers lists six hundred values in one column
// within the screen, and typing a number finds it: Enter lets through that
// event alone.
TEST_F(DemoClerkListsWalkTest, AHeaderFilterOfManyValuesScrollsAndFindsATypedValue)
{
    const QString wanted = Text("У-000599");
    Walk("admin", "admin-1",
         QJsonArray{Text("Страховые случаи"), On("frmCLAIMS", {{"headerfilter", "CLAIM_NUMBER"}}),
                    Step({{"geometry", "claims-filter"}}), Step({{"key", wanted}}), Step({{"key", "Enter"}}),
                    On("frmCLAIMS", {{"picture", "claims-filtered"}})},
         "claims-filtered");

    const QList<TShown> shown = Geometry("claims-filter");
    const QList<TShown> screens = OfKind(shown, "screen");
    const QList<TShown> popups = OfKind(shown, "popup");
    ASSERT_EQ(screens.size(), 1) << "no screen line";
    const TShown *screen = &screens.first();
    ASSERT_EQ(popups.size(), 1) << "no list of values";
    EXPECT_TRUE(screen->Place.contains(popups.first().Place))
        << "the list " << popups.first().Place.width() << "x" << popups.first().Place.height()
        << " runs off the screen " << screen->Place.width() << "x" << screen->Place.height();
    EXPECT_LT(popups.first().Place.width(), screen->Place.width() / 2) << "the values stand in one column";

    const QStringList rows = Lines("claims-filtered").filter(QRegularExpression("^row\t"));
    ASSERT_EQ(rows.size(), 1) << Texts("claims-filtered").toStdString();
    EXPECT_TRUE(rows.first().contains(wanted)) << rows.first().toStdString();
    KeepFile(Picture("claims-filter"), QStringLiteral("claims-filter.png"));
}

// The events list is searched by typing: the letters go to the column the
// note at the foot of the rows names, which says when nothing begins so; a
// click on the "Номер" header makes the numbers the searched column, and the
// number typed then stands on its event.
TEST_F(DemoClerkListsWalkTest, TypingInAListFindsARowInTheColumnItsHeaderChose)
{
    const QString wanted = Text("У-000599");
    Walk("operator", "operator-1",
         QJsonArray{Text("Страховые случаи"), Step({{"key", wanted}}),
                    On("frmCLAIMS", {{"picture", "claims-typed-in-key"}}),
                    On("frmCLAIMS", {{"header", "CLAIM_NUMBER"}}), Step({{"key", wanted}}),
                    On("frmCLAIMS", {{"picture", "claims-typed-in-number"}})},
         "claims-typed-in-number");

    const QString missed = Line("claims-typed-in-key", "search");
    EXPECT_TRUE(missed.contains(Text("«Код»")) && missed.contains(Text("не найдено")))
        << missed.toStdString();
    EXPECT_FALSE(Line("claims-typed-in-key", "current").contains(wanted));

    const QString told = Line("claims-typed-in-number", "search");
    EXPECT_TRUE(told.contains(Text("«Номер»: ") + wanted) && !told.contains(Text("не найдено")))
        << told.toStdString();
    EXPECT_TRUE(Line("claims-typed-in-number", "current").contains(wanted))
        << Texts("claims-typed-in-number").toStdString();
    Keep("claims-typed-in-number");
}

// The agents searched on the "Расширенный поиск" page by "вхождение" of
// "ов": opened again after a restart the window shows that kind of match
// with the value, and "Найти" finds the same agents.
TEST_F(DemoClerkListsWalkTest, ASearchWindowKeepsItsKindOfMatchWithItsValue)
{
    const QString contains = Text("вхождение");
    const QJsonObject extended = On("frmAGENTS", {{"tab", "StandartTabSheet"}});
    Walk("admin", "admin-1",
         QJsonArray{Text("Агенты"), extended, On("frmAGENTS", {{"set", "Enabled_AGENT_NAME"}, {"value", 1}}),
                    On("frmAGENTS", {{"set", "pkeAGENT_NAME"}, {"text", contains}}),
                    On("frmAGENTS", {{"set", "edtAGENT_NAME"}, {"text", Text("ов")}}),
                    On("frmAGENTS", {{"click", "btnSearch"}}),
                    On("frmAGENTS", {{"picture", "agents-searched"}})},
         "agents-searched");
    const qsizetype found = Rows(Lines("agents-searched"));
    ASSERT_GT(found, 0) << Texts("agents-searched").toStdString();

    Walk("admin", "admin-1",
         QJsonArray{Text("Агенты"), extended, On("frmAGENTS", {{"picture", "agents-again"}}),
                    On("frmAGENTS", {{"click", "btnSearch"}}),
                    On("frmAGENTS", {{"picture", "agents-found-again"}})},
         "agents-found-again");
    EXPECT_EQ(Line("agents-again", "pkeAGENT_NAME"), contains) << Texts("agents-again").toStdString();
    EXPECT_EQ(Line("agents-again", "edtAGENT_NAME"), Text("ов"));
    EXPECT_EQ(Rows(Lines("agents-found-again")), found) << Texts("agents-found-again").toStdString();
}

// The client chooser grouped by "Телефон" and left: the clients' list opened
// next keeps its own layout, ungrouped, and the chooser opened again keeps
// its grouping.
TEST_F(DemoClerkListsWalkTest, AListAndAChooserOfOneTableKeepTheirOwnLayouts)
{
    const auto groups = [this](const char *picture) {
        return Lines(picture).filter(QRegularExpression("^group\t")).size();
    };
    Walk("admin", "admin-1",
         ContractsOf("Есимов Ержан Серикович", {OpenContract(3)})
             + QJsonArray{On("frmCONTRACTS3", {{"drop", "bdtCLIENT_ID"}}),
                          On("frmCLIENTS", {{"headermenu", "PHONE"}}),
                          Step({{"pick", Text("Группировать по этому столбцу")}}),
                          On("frmCLIENTS", {{"picture", "chooser-grouped"}}),
                          On("frmCLIENTS", {{"key", "Escape"}}),
                          On("frmCONTRACTS3", {{"picture", "chooser-left"}}), Text("Клиенты"),
                          On("frmCLIENTS", {{"picture", "clients-list"}})},
         "clients-list");
    ASSERT_GT(groups("chooser-grouped"), 0) << Texts("chooser-grouped").toStdString();
    EXPECT_GT(Rows(Lines("clients-list")), 0) << Texts("clients-list").toStdString();
    EXPECT_EQ(groups("clients-list"), 0) << Texts("clients-list").toStdString();

    Walk("admin", "admin-1",
         ContractsOf("Есимов Ержан Серикович", {OpenContract(3)})
             + QJsonArray{On("frmCONTRACTS3", {{"drop", "bdtCLIENT_ID"}}),
                          On("frmCLIENTS", {{"picture", "chooser-again"}})},
         "chooser-again");
    EXPECT_GT(groups("chooser-again"), 0) << Texts("chooser-again").toStdString();
}

} // namespace
} // namespace vorn::test
