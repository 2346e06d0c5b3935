// What a clerk does at the demo office with the keyboard alone, walked
// through by the program itself with real key events: the main menu opened
// by F10, by Alt and by Alt held with its letter, an item chosen by its
// letter, the open forms gone through by Ctrl+Tab, a risk added to a
// contract by Insert in its risks, and a header filter of many values
// scrolled and searched by typing.
#include "DemoProgram.h"

namespace vorn::test {
namespace {

class DemoKeyboardWalkTest : public DemoWorldTest {
protected:
    // What the picture's texts say of the focus; "(none)" without it.
    QString Focus(const char *picture) const { return Line(picture, QStringLiteral("focus")); }
};

// Alt gives the menu bar the keys and the underlined letters of "Договоры"
// and "Поиск договоров" open the contracts' search; F10 opens the first
// menu, the arrows walk the bar to "Справочники" and the letter of "Валюты"
// (whose "В" "Виды рисков" has) opens the currencies. Ctrl+Tab
// then goes through the open forms in the bar's order, round from the last
// to the first, and Ctrl+Shift+Tab back.
TEST_F(DemoKeyboardWalkTest, TheMenuOpensByKeysAndCtrlTabGoesThroughTheOpenForms)
{
    Walk("admin", "admin-1",
         QJsonArray{Step({{"key", "Alt"}}), Step({{"key", Text("д")}}), Step({{"key", Text("п")}}),
                    On("frmCONTRACTS", {{"picture", "contracts-by-keys"}}), Step({{"key", "F10"}}),
                    Step({{"geometry", "menu-by-f10"}}), Step({{"key", "Right"}}), Step({{"key", "Right"}}),
                    Step({{"key", "Right"}}), Step({{"key", "Right"}}), Step({{"key", Text("а")}}),
                    On("frmCURRENCIES", {{"picture", "currencies-by-keys"}}),
                    On("frmCURRENCIES", {{"key", "Ctrl+Tab"}}),
                    On("frmCONTRACTS", {{"picture", "contracts-by-ctrl-tab"}}),
                    On("frmCONTRACTS", {{"key", "Ctrl+Tab"}}),
                    On("frmCURRENCIES", {{"picture", "currencies-by-ctrl-tab"}}),
                    On("frmCURRENCIES", {{"key", "Ctrl+Shift+Tab"}}),
                    On("frmCONTRACTS", {{"picture", "contracts-by-ctrl-shift-tab"}})},
         "contracts-by-ctrl-shift-tab");

    // The menu was open over the window, under its bar.
    const QList<TShown> menu = Geometry("menu-by-f10");
    ASSERT_FALSE(OfKind(menu, "popup").isEmpty()) << "no menu opened by F10";
    EXPECT_LT(OfKind(menu, "popup").first().Place.top(), 80);
    EXPECT_TRUE(Log().contains("The script presses F10")) << Log().toStdString();
    // Chosen by the letters, not clicked.
    EXPECT_FALSE(Log().contains("The script clicks")) << Log().toStdString();
    for (const char *name : {"contracts-by-keys", "currencies-by-keys", "contracts-by-ctrl-shift-tab"})
        Keep(name);
}

// Alt held with the underlined letter of "Договоры" opens that menu at
// once, as a desktop program's bar does, so that the letter of "Поиск
// договоров" chooses in it; Alt and the letter once only lit the item.
TEST_F(DemoKeyboardWalkTest, AltHeldWithAMenusLetterOpensThatMenu)
{
    Walk("admin", "admin-1",
         QJsonArray{Step({{"key", Text("Alt+Д")}}), Step({{"geometry", "menu-by-alt-letter"}}),
                    Step({{"key", Text("п")}}), On("frmCONTRACTS", {{"picture", "contracts-by-alt-letter"}})},
         "contracts-by-alt-letter");

    ASSERT_FALSE(OfKind(Geometry("menu-by-alt-letter"), "popup").isEmpty()) << "no menu opened by Alt+Д";
    EXPECT_FALSE(Log().contains("The script clicks")) << Log().toStdString();
    Keep("contracts-by-alt-letter");
}

// Insert in a contract's risks adds a risk, as the grid's "+" does: the new
// risk's form opens, and the risk saved there is a new row of the grid. In
// the rows of a form's sub-table Insert once did nothing.
TEST_F(DemoKeyboardWalkTest, InsertInAContractsRisksAddsARisk)
{
    const char *contract = "frmCONTRACTS1";
    const QString risk = Text("Риск");
    Walk("admin", "admin-1",
         ContractsOf(
             "Ахметов Арман Серикович",
             {OpenContract(1), On(contract, {{"tab", Text("Риски и покрытия")}}),
              On(contract, {{"keys", "DynamicGRD1010"}, {"text", ""}}), On(contract, {{"key", "Insert"}}),
              Step({{"form", risk}, {"set", "curINSURED_AMOUNT"}, {"text", "250000"}}),
              Step({{"form", risk}, {"click", "btnSave"}}), On(contract, {{"picture", "risk-by-insert"}})}),
         "risk-by-insert");

    EXPECT_FALSE(Log().contains("The script clicks btnDynamicGRD1010AddButton")) << Log().toStdString();
    // The new risk's row holds its temporary key until the contract is saved.
    bool added = false;
    for (const QString &line : Lines("risk-by-insert"))
        added = added
                || (line.startsWith(QLatin1String("row\t")) && line.section(u'\t', 1, 1).toDouble() < 0
                    && line.contains(QLatin1String("250000")));
    EXPECT_TRUE(added) << Texts("risk-by-insert").toStdString();
    Keep("risk-by-insert");
}

// A reference list opened from the menu has the keys in its rows: Down moves
// to the next row at once. Enter in a search condition starts the search.
TEST_F(DemoKeyboardWalkTest, AListTakesTheKeysInItsRowsAndEnterInAConditionSearches)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Валюты"), On("frmCURRENCIES", {{"picture", "currencies-opened"}}),
                    On("frmCURRENCIES", {{"key", "Down"}}),
                    On("frmCURRENCIES", {{"picture", "currencies-down"}}), Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS",
                       {{"keys", "edtCLIENT_NAME_Simple"}, {"text", Text("Есимов Ержан Серикович")}}),
                    On("frmCONTRACTS", {{"key", "Enter"}}),
                    On("frmCONTRACTS", {{"picture", "contracts-by-enter"}})},
         "contracts-by-enter");

    EXPECT_EQ(Focus("currencies-opened"), "grdMain") << Texts("currencies-opened").toStdString();
    const auto current = [this](const char *picture) {
        for (const QString &line : Lines(picture))
            if (line.startsWith(QLatin1String("current\t")))
                return line;
        return QString();
    };
    EXPECT_NE(current("currencies-down"), current("currencies-opened"))
        << Texts("currencies-down").toStdString();
    EXPECT_GT(Rows(Lines("contracts-by-enter")), 0) << Texts("contracts-by-enter").toStdString();
}

// A risk of the contract saved by Ctrl+S: the contract comes back with the
// keys in one of its controls, so that Ctrl+F4 reaches it at once (it asks
// about the premium the saved risk changed).
TEST_F(DemoKeyboardWalkTest, AChildFormSavedByKeysLeavesTheKeysInTheContract)
{
    Walk("admin", "admin-1",
         ContractsOf(
             "Петрова Анна Ивановна",
             {OpenContract(2), On("frmCONTRACTS2", {{"tab", "tabRisks"}}),
              On("frmCONTRACTS2", {{"row", "CONTRACT_RISK_ID=5"}, {"click", "btnDynamicGRD1010EditButton"}}),
              Step({{"form", Text("Риск")}, {"key", "Ctrl+S"}}),
              On("frmCONTRACTS2", {{"picture", "contract-after-risk"}}),
              On("frmCONTRACTS2", {{"key", "Ctrl+F4"}}), Step({{"answer", "No"}}),
              On("frmCONTRACTS", {{"picture", "contracts-after-close"}})}),
         "contracts-after-close");

    EXPECT_NE(Focus("contract-after-risk"), "(none)") << Texts("contract-after-risk").toStdString();
}

// A client's name typed into a new contract's link and Ctrl+Space: the
// matches drop down with the keys in them, and Enter takes the first.
TEST_F(DemoKeyboardWalkTest, EnterTakesAMatchOfTheLinksQuickSearchAtOnce)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Новый договор"),
                    On("frmCONTRACTS0", {{"keys", "bdtCLIENT_ID"}, {"text", Text("Есимов")}}),
                    On("frmCONTRACTS0", {{"key", "Ctrl+Space"}}),
                    Step({{"form", "frmQuickSearch"}, {"key", "Enter"}}),
                    On("frmCONTRACTS0", {{"picture", "contract-linked"}})},
         "contract-linked");

    QString link;
    for (const QString &line : Lines("contract-linked"))
        if (line.startsWith(QLatin1String("bdtCLIENT_ID\t")))
            link = line;
    EXPECT_TRUE(link.contains(Text("Есимов Ержан"))) << Texts("contract-linked").toStdString();
}

} // namespace
} // namespace vorn::test
