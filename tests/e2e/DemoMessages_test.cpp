// What the demo office's program says and shows is what happened: a premium
// range the wrong way round names its bounds as the person typed them, a
// search in history the server refuses is told once, and a payment she may
// only look at shows every field as read-only alike.
#include "DemoProgram.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vorn::test {
namespace {

class DemoMessagesTest : public DemoWorldTest {};

TEST_F(DemoMessagesTest, APremiumRangeTheWrongWayRoundNamesItsBoundsAsTyped)
{
    const char *contracts = "frmCONTRACTS";
    Walk("operator", "operator-1",
         QJsonArray{Text("Поиск договоров"), On(contracts, {{"tab", Text("Расширенный поиск")}}),
                    On(contracts, {{"set", "Enabled_PREMIUM"}, {"value", 1}}),
                    On(contracts, {{"set", "pkePREMIUM"}, {"value", Text("период")}}),
                    On(contracts, {{"set", "curPREMIUM_Beg"}, {"text", "110000"}}),
                    On(contracts, {{"set", "curPREMIUM_End"}, {"text", "100000"}}),
                    On(contracts, {{"click", "btnSearch"}}),
                    Step({{"answer", "OK"}, {"picture", "premium-range-refused"}}),
                    On(contracts, {{"picture", "premium-range-kept"}})},
         "premium-range-kept");
    const QString box = BoxText("premium-range-refused");
    EXPECT_TRUE(box.startsWith(
        Text("Диапазон «Премия» задан неверно: начало (110\u00a0000,00) больше конца (100\u00a0000,00).")))
        << box.toStdString();
    KeepBox("premium-range-refused");
}

// The operator's roles give no view of the table that keeps the contracts'
// versions: her search in history is refused in the server's words, in one
// box; no second one says that no rows came.
TEST_F(DemoMessagesTest, ARefusedSearchInHistoryIsToldOnce)
{
    const char *contracts = "frmCONTRACTS";
    Walk("operator", "operator-1",
         QJsonArray{
             Text("Поиск договоров"), On(contracts, {{"set", "SearchInHistoryBool"}, {"value", 1}}),
             On(contracts, {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
             On(contracts, {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text("Ахметов Арман Серикович")}}),
             On(contracts, {{"click", "btnSearch"}}),
             Step({{"answer", "OK"}, {"picture", "history-refused"}}),
             On(contracts, {{"picture", "after-history-refused"}})},
         "after-history-refused");
    const QString box = Texts("history-refused");
    EXPECT_TRUE(box.contains(Text("История договоров"))) << box.toStdString();
    EXPECT_FALSE(Log().contains(Text("Ошибка получения данных"))) << Log().toStdString();
    const QList<QJsonObject> searches = JournalRequests(FServer->Journal(), "GetTableData");
    ASSERT_FALSE(searches.isEmpty());
    EXPECT_EQ(JournalNumber(searches.last(), "Search_In_History_Bool"), 1);
    KeepBox("history-refused");
}

// A payment of a contract of the Astana branch, which the operator may only
// look at: its kind and date show no drop-down button, as its amount shows
// none, and all three are of the one read-only colour.
TEST_F(DemoMessagesTest, AReadOnlyPaymentShowsEveryFieldAsReadOnly)
{
    const char *contract = "frmCONTRACTS2";
    const char *payment = "frmCONTRACT_PAYMENTS3";
    Walk("operator", "operator-1",
         ContractsOf("Петрова Анна Ивановна",
                     {OpenContract(2), On(contract, {{"tab", "tabPayments"}}),
                      On(contract, {{"row", "CONTRACT_PAYMENT_ID=3"}, {"dblclick", "DynamicGRD1014"}}),
                      On(payment, {{"geometry", "read-only-payment"}})}),
         "read-only-payment");
    const QImage shown(Picture("read-only-payment"));
    ASSERT_FALSE(shown.isNull());
    const QList<TShown> widgets = Geometry("read-only-payment");
    const std::optional<TShown> window = Named(widgets, QStringLiteral("window"), QStringLiteral("frmMain"));
    ASSERT_TRUE(window.has_value());
    // The editor's place in the picture, which shows the main window.
    const auto inPicture = [&](const TShown &editor) {
        return editor.Place.translated(-window->Place.topLeft()).adjusted(3, 3, -3, -3);
    };
    // The dark pixels of the editor's last 20 pixels, where a drop-down
    // button would be drawn, and the colour most of its inside shows.
    const auto look = [&](const char *name) {
        const std::optional<TShown> editor = Named(widgets, QStringLiteral("editor"), QLatin1String(name));
        EXPECT_TRUE(editor.has_value()) << name;
        if (!editor)
            return std::pair{-1, QColor()};
        const QRect inside = inPicture(*editor);
        int dark = 0;
        std::map<QRgb, int> counts;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                ++counts[shown.pixel(x, y)];
                dark += x > inside.right() - 20 && qGray(shown.pixel(x, y)) < 100;
            }
        const auto ground = std::max_element(
            counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        return std::pair{dark, QColor(ground->first)};
    };
    const QColor amount = look("curAMOUNT").second;
    for (const char *name : {"dlePAYMENT_KIND_ID", "datPAID_AT"}) {
        SCOPED_TRACE(name);
        const auto [dark, colour] = look(name);
        EXPECT_EQ(dark, 0) << "a drop-down button is shown";
        EXPECT_EQ(colour.name(), amount.name());
    }
    Keep("read-only-payment");
}

} // namespace
} // namespace vorn::test
