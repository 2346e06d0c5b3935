// The demo office walked by the program itself with an eye on geometry:
// every window a person meets, with its drop-downs and pop-ups open, is
// written down as rectangles, and nothing of what she reads may be cut,
// covered or off the screen. Each walk keeps its pictures in the test output.
#include "DemoProgram.h"

#include <QFile>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace vorn::test {
namespace {

QString Describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

bool HasCyrillic(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")));
}

class DemoGeometryTest : public DemoWorldTest {
protected:

    // What a person would call a fault in a window: it or a popup past the
    // screen, a widget she reads cut by its parents (where no scroll bar
    // brings the rest), a text wider than its room, a popup list whose
    // lines do not all show whole when it has few, or that shows fewer than
    // seven when it has more.
    static QStringList Faults(const QList<TShown> &all, const char *picture)
    {
        QStringList faults;
        const auto fault = [&](const TShown &shown, const QString &what) {
            faults << QLatin1String(picture) + u' ' + shown.Kind + u' ' + shown.Name + u' ' + what;
        };
        QRect screen;
        for (const TShown &shown : all)
            if (shown.Kind == QLatin1String("screen"))
                screen = shown.Place;
        if (screen.isEmpty())
            return {QLatin1String(picture) + QStringLiteral(" has no geometry")};
        static const std::set<QString> read{"editor", "label",  "button", "footer",     "condition", "grid",
                                            "tab",    "bartab", "pages",  "barcaption", "calendar"};
        std::map<QString, std::pair<int, int>> rowsOfPopup; // whole and cut lines, by popup
        int lines = 0;
        for (const TShown &shown : all) {
            if (shown.Kind == QLatin1String("window") || shown.Kind == QLatin1String("popup")) {
                if (!screen.contains(shown.Place))
                    fault(shown, QStringLiteral("at %1 is past the screen's %2")
                                     .arg(Describe(shown.Place), Describe(screen)));
                continue;
            }
            if (shown.Kind == QLatin1String("row")) {
                const int row = shown.Name.section(u':', 0, 0).toInt();
                if (shown.Name.endsWith(QLatin1String(":0"))) {
                    lines = std::max(lines, row + 1);
                    if (shown.Seen == shown.Place)
                        ++rowsOfPopup[QString()].first;
                    else if (!shown.Seen.isEmpty())
                        ++rowsOfPopup[QString()].second;
                }
                if (shown.Seen == shown.Place && shown.Need > shown.Room)
                    fault(shown, QStringLiteral("cuts \"%1\" (%2 of %3)")
                                     .arg(shown.Text)
                                     .arg(shown.Room)
                                     .arg(shown.Need));
                continue;
            }
            if (!read.count(shown.Kind) || shown.Place.isEmpty())
                continue;
            // The bar of open forms scrolls its tabs: only the active one must show whole.
            const bool scrolls = shown.Scrolled || shown.Kind == QLatin1String("bartab")
                                 || shown.Kind == QLatin1String("barcaption");
            if (shown.Seen != shown.Place && (!scrolls || shown.Kind == QLatin1String("condition")))
                fault(shown,
                      QStringLiteral("at %1 shows only %2").arg(Describe(shown.Place), Describe(shown.Seen)));
            if (!shown.Seen.isEmpty() && !screen.contains(shown.Seen))
                fault(shown, QStringLiteral("at %1 is past the screen").arg(Describe(shown.Seen)));
            if (shown.Room > 0 && shown.Need > shown.Room && shown.Seen == shown.Place)
                fault(
                    shown,
                    QStringLiteral("cuts \"%1\" (%2 of %3)").arg(shown.Text).arg(shown.Room).arg(shown.Need));
        }
        if (lines > 0) {
            const auto [whole, cut] = rowsOfPopup[QString()];
            if (lines <= 8 && (whole != lines || cut != 0))
                faults << QLatin1String(picture)
                              + QStringLiteral(" drop-down shows %1 of its %2 lines whole, %3 cut")
                                    .arg(whole)
                                    .arg(lines)
                                    .arg(cut);
            if (lines > 8 && (whole < 7 || cut != 0))
                faults << QLatin1String(picture)
                              + QStringLiteral(" drop-down shows %1 lines whole of %2, %3 cut")
                                    .arg(whole)
                                    .arg(lines)
                                    .arg(cut);
        }
        return faults;
    }

    void ExpectWhole(const char *picture) const
    {
        const QList<TShown> shown = Geometry(picture);
        ASSERT_FALSE(shown.isEmpty()) << picture << ": " << Stopped().toStdString();
        KeepFile(QDir(FPictures).filePath(QLatin1String(picture) + QStringLiteral(".geometry.txt")),
                 QLatin1String(picture) + QStringLiteral(".geometry.txt"));
        Keep(picture);
        const QStringList faults = Faults(shown, picture);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
};

// The contract's form with its lookups dropped down and its calendar open,
// the search window's branch drop-down, the contracts found and the search
// window again after the contract, the client chooser, the agents' search.
TEST_F(DemoGeometryTest, TheContractsWindowsAndTheirDropDownsShowWhole)
{
    const QString search = Text("Договоры  -  Поиск");
    Play("admin", "admin-1",
         QJsonArray{
             Text("Поиск договоров"), On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
             On("frmCONTRACTS", {{"drop", "dleBRANCH_ID_Simple"}, {"geometry", "geo-search-branch"}}),
             On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
             On("frmCONTRACTS", {{"click", "btnSearch"}}),
             On("frmCONTRACTS", {{"geometry", "geo-contracts"}}),
             // Contract 2, found by its client's name.
             On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 0}}),
             On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
             On("frmCONTRACTS", {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text("Петрова Анна Ивановна")}}),
             On("frmCONTRACTS", {{"click", "btnSearch"}}),
             Open("frmCONTRACTS", "CONTRACT_ID=2"),
             On("frmCONTRACTS2", {{"geometry", "geo-contract"}}),
             On("frmCONTRACTS2", {{"drop", "dleBRANCH_ID"}, {"geometry", "geo-contract-branch"}}),
             On("frmCONTRACTS2", {{"drop", "dleCURRENCY_ID"}, {"geometry", "geo-contract-currency"}}),
             On("frmCONTRACTS2", {{"drop", "datSIGNED_AT"}, {"geometry", "geo-calendar"}}),
             // The client's chooser is a window of its own over the main window.
             On("frmCONTRACTS2", {{"drop", "bdtCLIENT_ID"}}),
             Step({{"form", "frmCLIENTS"}, {"geometry", "geo-chooser"}}),
             Step({{"form", "frmCLIENTS"}, {"click", "btnCancel"}}), Step({{"bar", search}}),
             On("frmCONTRACTS", {{"geometry", "geo-contracts-again"}}), Text("Агенты"),
             Step({{"form", "frmAGENTS"}, {"geometry", "geo-agents"}})},
         "geo-agents");

    for (const char *picture :
         {"geo-search-branch", "geo-contracts", "geo-contract", "geo-contract-branch",
          "geo-contract-currency", "geo-calendar", "geo-chooser", "geo-contracts-again", "geo-agents"})
        ExpectWhole(picture);

    // The drop-downs are open, with lines of the reference books in them.
    for (const char *picture : {"geo-search-branch", "geo-contract-branch", "geo-contract-currency"}) {
        const QList<TShown> shown = Geometry(picture);
        EXPECT_EQ(OfKind(shown, "popup").size(), 1) << picture;
        EXPECT_GE(OfKind(shown, "row").size(), 2) << picture;
    }
    // The calendar names its month and days in Russian.
    const QList<TShown> calendar = OfKind(Geometry("geo-calendar"), "calendar");
    ASSERT_GE(calendar.size(), 8);
    for (const TShown &part : calendar) {
        // The day names' row starts with the week numbers' empty corner.
        if ((part.Name == QLatin1String("day") && !part.Text.isEmpty())
            || part.Name == QLatin1String("qt_calendar_monthbutton")) {
            EXPECT_TRUE(HasCyrillic(part.Text)) << part.Name.toStdString() << ' ' << part.Text.toStdString();
        }
    }

    // The chooser stands centred on the main window, with room for twenty
    // rows under its conditions.
    const QList<TShown> chooser = Geometry("geo-chooser");
    const QList<TShown> main = Geometry("geo-contract");
    const std::optional<TShown> chooserWindow = Named(chooser, "window", "frmCLIENTS");
    const QList<TShown> mainWindows = OfKind(main, "window");
    ASSERT_TRUE(chooserWindow) << Texts("geo-chooser.geometry").toStdString();
    ASSERT_EQ(mainWindows.size(), 1);
    EXPECT_LE((chooserWindow->Place.center() - mainWindows[0].Place.center()).manhattanLength(), 12)
        << Describe(chooserWindow->Place).toStdString() << " over "
        << Describe(mainWindows[0].Place).toStdString();
    EXPECT_FALSE(OfKind(chooser, "condition").isEmpty()) << "the chooser offers no search conditions";
    // On a low screen it takes all the height a chooser may have.
    const std::optional<TShown> rows = Named(chooser, "grid", "grdMain");
    const QList<TShown> screens = OfKind(chooser, "screen");
    ASSERT_TRUE(rows && screens.size() == 1);
    if (chooserWindow->Place.height() < screens[0].Place.height() - 50) {
        EXPECT_GE(rows->Text.toInt(), 20) << Describe(rows->Place).toStdString();
    }

    // Back from the contract, the search window keeps its conditions' size
    // and the count under the contracts found.
    const QList<TShown> before = Geometry("geo-contracts");
    const QList<TShown> after = Geometry("geo-contracts-again");
    const std::optional<TShown> pagesBefore = Named(before, "pages", "SearchPageControl");
    const std::optional<TShown> pagesAfter = Named(after, "pages", "SearchPageControl");
    ASSERT_TRUE(pagesBefore && pagesAfter);
    EXPECT_EQ(pagesAfter->Place.size(), pagesBefore->Place.size());
    EXPECT_EQ(OfKind(after, "footer").size(), 1);

    // The agents' "Агент" condition stands whole above the result.
    const std::optional<TShown> agent = Named(Geometry("geo-agents"), "button", "Enabled_AGENT_NAME_Simple");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->Text, Text("Агент"));
}

// The contract insuring an object, on a laptop's screen and on a small one,
// in the main window's work area: each page's grids and the counts under
// them stand whole or are brought whole into sight by the page's vertical
// scroll bar, which comes where the page is taller than the window; no
// page needs a horizontal one, and the bars stay as they were after a risk
// is opened from the contract and closed.
TEST_F(DemoGeometryTest, TheContractWithItsObjectReachesEveryGridOnBothScreens)
{
    for (const auto &[width, height] : {std::pair{1366, 768}, std::pair{800, 600}}) {
        const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
        SCOPED_TRACE(size.toStdString());
        SetScreen(width, height);
        const auto name = [&size](const char *picture) {
            return QStringLiteral("geo-object-%1-%2").arg(size, QLatin1String(picture));
        };
        Play("admin", "admin-1",
             ContractsOf("Петрова Анна Ивановна",
                         {OpenContract(2), On("frmCONTRACTS2", {{"geometry", name("contract")}}),
                          On("frmCONTRACTS2", {{"tab", "tabRisks"}}),
                          On("frmCONTRACTS2", {{"geometry", name("risks")}}),
                          On("frmCONTRACTS2",
                             {{"row", "CONTRACT_RISK_ID=5"}, {"click", "btnDynamicGRD1010EditButton"}}),
                          Step({{"form", Text("Риск")}, {"click", "btnClose"}}),
                          On("frmCONTRACTS2", {{"geometry", name("risks-again")}}),
                          On("frmCONTRACTS2", {{"tab", "tabPayments"}}),
                          On("frmCONTRACTS2", {{"geometry", name("payments")}}),
                          On("frmCONTRACTS2", {{"tab", "tabContract"}}),
                          On("frmCONTRACTS2", {{"geometry", name("contract-again")}})}),
             name("contract-again").toUtf8().constData());

        const auto geometry = [&](const char *picture) {
            return Geometry(name(picture).toUtf8().constData());
        };
        for (const char *picture : {"contract", "risks", "risks-again", "payments", "contract-again"})
            ExpectWhole(name(picture).toUtf8().constData());
        // The form fills the main window's work area, on the screen.
        const QList<TShown> first = geometry("contract");
        const std::optional<TShown> form = Named(first, "form", "frmCONTRACTS2");
        const QList<TShown> screens = OfKind(first, "screen");
        ASSERT_TRUE(form && screens.size() == 1);
        EXPECT_TRUE(screens[0].Place.contains(form->Place)) << Describe(form->Place).toStdString();
        // Every page shows its grids, each with the count under its rows.
        const std::pair<const char *, QStringList> grids[] = {
            {"contract", {"DynamicGRD1013"}},
            {"risks", {"DynamicGRD1010", "DynamicGRD1011"}},
            {"payments", {"DynamicGRD1014"}},
        };
        for (const auto &[picture, names] : grids) {
            const QList<TShown> shown = geometry(picture);
            for (const QString &grid : names)
                EXPECT_TRUE(Named(shown, "grid", grid)) << picture << " shows no " << grid.toStdString();
            EXPECT_EQ(OfKind(shown, "footer").size(), names.size()) << picture;
        }
        const auto bars = [&](const char *picture) {
            QStringList found;
            for (const TShown &bar : OfKind(geometry(picture), "scrollbar"))
                found << bar.Name + u' ' + Describe(bar.Place) + u' ' + bar.Text;
            return found.join(u'\n').toStdString();
        };
        for (const char *picture : {"contract", "risks", "payments"})
            for (const TShown &bar : OfKind(geometry(picture), "scrollbar"))
                EXPECT_TRUE(bar.Name.endsWith(QLatin1String(":v"))) << picture << ": " << bars(picture);
        // On the small screen the contract's page is taller than the window.
        if (height < 700) {
            EXPECT_NE(bars("contract").find("pnlBody:v"), std::string::npos) << bars("contract");
        }
        // Opening a risk and closing it leaves the bars as they were.
        EXPECT_EQ(bars("risks-again"), bars("risks"));
        EXPECT_EQ(bars("contract-again"), bars("contract"));
    }
}

// The insured object's panel in the contract keeps its size while the
// person types into it, and shows what it holds whole.
TEST_F(DemoGeometryTest, TheObjectPanelKeepsItsSizeWhileTyping)
{
    SetScreen(1366, 768);
    Play("admin", "admin-1",
         ContractsOf("Петрова Анна Ивановна",
                     {OpenContract(2), On("frmCONTRACTS2", {{"geometry", "geo-object-shown"}}),
                      On("frmCONTRACTS2", {{"keys", "edtADDRESS"}, {"text", Text(", кв. 5")}}),
                      On("frmCONTRACTS2", {{"geometry", "geo-object-typed"}}),
                      On("frmCONTRACTS2", {{"keys", "curAREA"}, {"text", "\b\b1"}}),
                      On("frmCONTRACTS2", {{"geometry", "geo-object-typed-again"}})}),
         "geo-object-typed-again");
    const auto panel = [this](const char *picture) {
        QStringList found;
        for (const TShown &shown : Geometry(picture))
            if ((shown.Kind == QLatin1String("pages") && shown.Name == QLatin1String("pcRealEstate"))
                || shown.Kind == QLatin1String("grid"))
                found << shown.Name + u' ' + Describe(shown.Place);
        return found.join(u'\n').toStdString();
    };
    for (const char *picture : {"geo-object-shown", "geo-object-typed", "geo-object-typed-again"})
        ExpectWhole(picture);
    EXPECT_NE(panel("geo-object-shown").find("pcRealEstate"), std::string::npos);
    EXPECT_EQ(panel("geo-object-typed"), panel("geo-object-shown"));
    EXPECT_EQ(panel("geo-object-typed-again"), panel("geo-object-shown"));
    const std::optional<TShown> address = Named(Geometry("geo-object-typed"), "editor", "edtADDRESS");
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->Text.contains(Text(", кв. 5"))) << address->Text.toStdString();
}

// The search window stands as it stood once a contract opened from it is
// closed: its conditions, their page control and the list under them keep
// their places and sizes.
TEST_F(DemoGeometryTest, TheSearchWindowKeepsItsPlacesWhenAContractOpenedFromItCloses)
{
    SetScreen(1366, 768);
    Play("admin", "admin-1",
         ContractsOf("Петрова Анна Ивановна",
                     {On("frmCONTRACTS", {{"geometry", "geo-search-found"}}), OpenContract(2),
                      Step({{"form", "frmCONTRACTS2"}, {"click", "btnClose"}}),
                      On("frmCONTRACTS", {{"geometry", "geo-search-closed"}})}),
         "geo-search-closed");
    ExpectWhole("geo-search-found");
    ExpectWhole("geo-search-closed");
    const auto places = [this](const char *picture) {
        QStringList found;
        for (const TShown &shown : Geometry(picture))
            if (shown.Kind == QLatin1String("condition") || shown.Kind == QLatin1String("pages")
                || shown.Kind == QLatin1String("grid") || shown.Kind == QLatin1String("footer")
                || shown.Kind == QLatin1String("form"))
                found << shown.Kind + u' ' + shown.Name + u' ' + Describe(shown.Place);
        return found.join(u'\n').toStdString();
    };
    EXPECT_FALSE(places("geo-search-found").empty());
    EXPECT_EQ(places("geo-search-closed"), places("geo-search-found"));
}

// A role's card shows the buttons beside its lists as it opens, before a
// row is clicked or the pointer is over a list, and clicking a row moves
// none of its lists.
TEST_F(DemoGeometryTest, TheRoleCardShowsItsButtonsFromTheStart)
{
    const auto role = [](std::initializer_list<std::pair<QString, QJsonValue>> items) {
        QJsonObject step = Step(items);
        step["form"] = "frmRole";
        return step;
    };
    Play("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"),
                    role({{"geometry", "geo-role"}}), role({{"row", "Role_Action_ID=12"}}),
                    role({{"geometry", "geo-role-row"}})},
         "geo-role-row");
    for (const char *picture : {"geo-role", "geo-role-row"})
        ExpectWhole(picture);
    const QList<TShown> opened = Geometry("geo-role");
    const QList<TShown> clicked = Geometry("geo-role-row");
    for (const char *button : {"btnAddTable", "btnAddTables", "btnDelTable", "pnlAddField", "pnlDeleteField"})
        EXPECT_TRUE(Named(opened, "button", QLatin1String(button))) << button << " is not shown";
    const QList<TShown> grids = OfKind(opened, "grid");
    EXPECT_GE(grids.size(), 3);
    for (const TShown &grid : grids) {
        const std::optional<TShown> after = Named(clicked, "grid", grid.Name);
        ASSERT_TRUE(after) << grid.Name.toStdString();
        EXPECT_EQ(Describe(after->Place), Describe(grid.Place)) << grid.Name.toStdString();
    }
}

// The report-parameter form of the client card drops its client book down
// as tall as the screen allows, not eight lines of four hundred, and each
// line shows beside the name what tells two clients of one name apart.
TEST_F(DemoGeometryTest, TheReportParametersClientDropDownIsAsTallAsTheScreenAllows)
{
    const QString form = Text("Запрос параметров отчета");
    Play(
        "admin", "admin-1",
        QJsonArray{
            Text("Отчеты"),
            Step({{"form", "frmTemplatesList"},
                  {"row", "QB_Template_ID=4"},
                  {"click", Text("Сформировать отчет")}}),
            Step({{"form", form}, {"drop", "this_ledt_Pimko_CLIENT_ID"}, {"geometry", "geo-report-client"}})},
        "geo-report-client");
    ExpectWhole("geo-report-client");
    const QList<TShown> shown = Geometry("geo-report-client");
    ASSERT_EQ(OfKind(shown, "popup").size(), 1);
    int whole = 0;
    bool taxNumbers = false;
    static const QRegularExpression taxNumber(QStringLiteral("\\b\\d{12}\\b"));
    for (const TShown &row : OfKind(shown, "row")) {
        whole += row.Name.endsWith(QLatin1String(":0")) && row.Seen == row.Place;
        taxNumbers = taxNumbers || taxNumber.match(row.Text).hasMatch();
    }
    const QRect screen = OfKind(shown, "screen").value(0).Place;
    EXPECT_GE(whole, screen.height() / 40) << "lines shown whole on a screen " << screen.height() << " high";
    EXPECT_TRUE(taxNumbers) << "no line shows a client's tax number";
}

// The clients' list the first time it opens shows its count under the rows;
// nine forms open leave the active one's tab in view on the bar of open
// forms, each tab as wide as its caption within the bar's limit, its icon
// left of the text.
TEST_F(DemoGeometryTest, TheClientsListAndTheBarOfNineOpenForms)
{
    QJsonArray steps{Text("Клиенты"), Step({{"form", "frmCLIENTS"}, {"geometry", "geo-clients"}})};
    const char *menu[] = {"Поиск договоров", "Агенты",      "Страховые случаи", "Регионы",
                          "Филиалы",         "Виды рисков", "Валюты",           "Виды платежей"};
    for (const char *item : menu)
        steps << Text(item);
    steps << Step({{"form", "frmPAYMENT_KINDS"}, {"geometry", "geo-bar"}});
    Play("admin", "admin-1", steps, "geo-bar");

    ExpectWhole("geo-clients");
    // The picture the session took as the list first showed.
    Keep("frmCLIENTS");
    ExpectWhole("geo-bar");
    const QList<TShown> clients = Geometry("geo-clients");
    const QList<TShown> footers = OfKind(clients, "footer");
    ASSERT_EQ(footers.size(), 1) << "the clients' list shows no count under its rows";
    EXPECT_EQ(footers[0].Seen, footers[0].Place);

    const QList<TShown> bar = Geometry("geo-bar");
    const QList<TShown> tabs = OfKind(bar, "bartab");
    EXPECT_EQ(tabs.size(), 9);
    const QList<TShown> active = OfKind(bar, "baractive");
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].Seen, active[0].Place) << "the active tab is out of view";
    EXPECT_EQ(active[0].Name, QStringLiteral("frmPAYMENT_KINDS"));
    for (const TShown &tab : tabs)
        EXPECT_LE(tab.Place.width(), 260) << tab.Text.toStdString();
    for (const TShown &caption : OfKind(bar, "barcaption")) {
        // A caption too long for the limit ends in an ellipsis; any other shows whole.
        if (!caption.Text.endsWith(QStringLiteral("...")) && !caption.Text.endsWith(QChar(0x2026))) {
            EXPECT_LE(caption.Need, caption.Room) << caption.Text.toStdString();
        }
        if (const std::optional<TShown> icon = Named(bar, "baricon", caption.Name)) {
            EXPECT_LE(icon->Place.right(), caption.Place.left()) << caption.Name.toStdString();
        }
    }
}

// Every list of the administration, on a laptop's screen and on a small
// one: each shows whole, and every column a person reads is captioned in
// Russian, never by a database name.
// The second run reads the books from the cache, where only the
// description names their columns.
TEST_F(DemoGeometryTest, TheAdministrationListsCaptionEveryColumnInRussianOnBothScreens)
{
    const std::pair<const char *, const char *> lists[] = {
        {"Таблицы", "frmTABLES"},
        {"Системные триггеры", "frmSYSTEM_TRIGGERS"},
        {"Роли", "frmROLES"},
        {"Роли пользователей", "frmUSERS_ROLES"},
        {"Действия ролей", "frmROLES_ACTIONS"},
        {"Пользователи", "frmUSERS"},
        {"Макеты печати таблиц", "frmTABLES_REPORTS"},
    };
    for (const auto &[width, height] : {std::pair{1366, 768}, std::pair{800, 600}}) {
        const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
        SCOPED_TRACE(size.toStdString());
        SetScreen(width, height);
        QJsonArray steps;
        QStringList pictures;
        for (const auto &[item, form] : lists) {
            const QString picture = QStringLiteral("geo-%1-%2").arg(size, QLatin1String(form));
            // The texts under a name of their own: the geometry's picture is drawn after them.
            steps << Text(item)
                  << Step({{"form", QLatin1String(form)},
                           {"picture", "texts-" + picture},
                           {"geometry", picture}});
            pictures << picture;
        }
        const QByteArray last = pictures.last().toUtf8();
        Play("admin", "admin-1", steps, last.constData());
        for (const QString &picture : pictures) {
            const QByteArray name = picture.toUtf8();
            ExpectWhole(name.constData());
            const QByteArray texts = ("texts-" + picture).toUtf8();
            const QStringList headings = Lines(texts.constData()).filter(QRegularExpression("^heading\t"));
            EXPECT_FALSE(headings.isEmpty()) << name.constData() << " shows no columns";
            for (const QString &heading : headings) {
                const QString field = heading.section(u'\t', 1, 1);
                const QString caption = heading.section(u'\t', 2);
                EXPECT_TRUE(HasCyrillic(caption) && caption.compare(field, Qt::CaseInsensitive) != 0
                            && !caption.contains(u'_'))
                    << name.constData() << ": the column " << field.toStdString() << " is captioned \""
                    << caption.toStdString() << "\"";
            }
        }
        // The screen the program was given is the screen the walk measured.
        const QList<TShown> screens = OfKind(Geometry(last.constData()), "screen");
        ASSERT_EQ(screens.size(), 1);
        EXPECT_LE(screens[0].Place.width(), width);
        EXPECT_LE(screens[0].Place.height(), height);
    }
}

} // namespace
} // namespace vorn::test
