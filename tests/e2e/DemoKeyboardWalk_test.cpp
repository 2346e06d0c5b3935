// What a clerk does at the demo office with the keyboard alone, walked
// through by the program itself with real key events: the main menu opened
// by F10, by Alt and by Alt held with its letter, an item chosen by its
// letter, the open forms gone through by Ctrl+Tab, a risk added to a
// contract by Insert in its risks, and a header filter of many values
// scrolled and searched by typing.
#include "DemoProgram.h"

#include <QRegularExpression>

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

// The agents' chooser of a contract's agent row, a tree, by keys: the
// agencies found by Enter in the condition, Right opens the first, Down
// twice goes to its second agent, and Enter takes the agent the tree shows
// chosen, not another.
TEST_F(DemoKeyboardWalkTest, EnterInTheAgentsChooserTakesTheAgentTheTreeShowsChosen)
{
    const QString agentForm = Text("Агент договора");
    Walk("admin", "admin-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On("frmCONTRACTS1", {{"click", "btnDynamicGRD1013AddButton"}}),
                      Step({{"form", agentForm}, {"drop", "bdtAGENT_ID"}}),
                      On("frmAGENTS", {{"set", "Enabled_AGENT_NAME_Simple"}, {"value", 1}}),
                      On("frmAGENTS",
                         {{"keys", "edtAGENT_NAME_Simple"}, {"text", Text("Агентство «Надёжный полис»")}}),
                      On("frmAGENTS", {{"key", "Enter"}}), On("frmAGENTS", {{"picture", "agencies-found"}}),
                      On("frmAGENTS", {{"key", "Right"}}), On("frmAGENTS", {{"key", "Down"}}),
                      On("frmAGENTS", {{"key", "Down"}}), On("frmAGENTS", {{"picture", "agent-by-keys"}}),
                      On("frmAGENTS", {{"key", "Enter"}}),
                      Step({{"form", agentForm}, {"picture", "agent-chosen-by-keys"}})}),
         "agent-chosen-by-keys");

    // Enter in the condition searched.
    EXPECT_GT(Lines("agencies-found").filter(QRegularExpression("^row\t")).size(), 0)
        << Texts("agencies-found").toStdString();
    // One node shows chosen, and it is the record the keys stand on.
    EXPECT_EQ(Lines("agent-by-keys").filter(QRegularExpression("^chosen\t")).size(), 1)
        << Texts("agent-by-keys").toStdString();
    const QString chosen = Line("agent-by-keys", "chosen");
    EXPECT_EQ(chosen, Line("agent-by-keys", "current")) << Texts("agent-by-keys").toStdString();
    EXPECT_TRUE(chosen.startsWith(QStringLiteral("grdMain\t"))) << chosen.toStdString();
    // The agency's second agent: its key, then its agency's.
    EXPECT_EQ(chosen.section(u'\t', 1, 2), QStringLiteral("4\t1")) << chosen.toStdString();
    EXPECT_EQ(Line("agent-chosen-by-keys", "bdtAGENT_ID"), Text("Нурланов Алексей"))
        << Texts("agent-chosen-by-keys").toStdString();
    Keep("agent-by-keys");
}

// Enter in a condition too few to search by: the box says so, and once it
// is answered the keys are back in that condition, where the person goes
// on typing; they once stayed on a button that showed no focus.
TEST_F(DemoKeyboardWalkTest, AfterTooFewConditionsTheKeysAreBackInTheCondition)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"keys", "Enabled_CLIENT_NAME_Simple"}, {"text", ""}}),
                    On("frmCONTRACTS", {{"key", "Enter"}}),
                    Step({{"answer", "OK"}, {"picture", "too-few-box"}}),
                    On("frmCONTRACTS", {{"picture", "after-too-few"}})},
         "after-too-few");

    EXPECT_TRUE(Line("too-few-box", "text").startsWith(Text("Недостаточно критериев для поиска!")))
        << Texts("too-few-box").toStdString();
    EXPECT_EQ(Focus("after-too-few"), "Enabled_CLIENT_NAME_Simple") << Texts("after-too-few").toStdString();
}

// The keys of a search window's and a chooser's rows, at scale 1 and 2.
class DemoSearchKeysTest : public DemoKeyboardWalkTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        DemoKeyboardWalkTest::SetUp();
        FEnvironment.emplace_back(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam()));
    }
    // The row the keys stand on, as its cells read.
    QString Current(const char *picture) const { return Line(picture, QStringLiteral("current")); }
};

// "Поиск договоров": Tab leaves the rows found for the window's next
// control and Shift+Tab comes back to them; Shift+Tab again leaves them
// for the control before. Each stop is a control that shows the focus;
// the row stays where it was. The rows once kept Tab for their cells, seen
// nowhere, and Enter then opened the contract.
TEST_P(DemoSearchKeysTest, TabAndShiftTabLeaveTheContractsFound)
{
    Walk("admin", "admin-1",
         ContractsOf(
             "Петрова Анна Ивановна",
             {On("frmCONTRACTS", {{"row", "CONTRACT_ID=2"}}),
              On("frmCONTRACTS", {{"keys", "grdMain"}, {"text", ""}}),
              On("frmCONTRACTS", {{"picture", "in-rows"}}), On("frmCONTRACTS", {{"key", "Tab"}}),
              On("frmCONTRACTS", {{"picture", "after-tab"}}), On("frmCONTRACTS", {{"key", "Shift+Tab"}}),
              On("frmCONTRACTS", {{"picture", "back-by-shift-tab"}}),
              On("frmCONTRACTS", {{"key", "Shift+Tab"}}), On("frmCONTRACTS", {{"picture", "before-rows"}})}),
         "before-rows");

    ASSERT_EQ(Focus("in-rows"), "grdMain") << Texts("in-rows").toStdString();
    for (const char *left : {"after-tab", "before-rows"}) {
        SCOPED_TRACE(left);
        EXPECT_NE(Focus(left), "grdMain") << Texts(left).toStdString();
        EXPECT_NE(Focus(left), "(none)") << Texts(left).toStdString();
        EXPECT_EQ(Current(left), Current("in-rows"));
    }
    EXPECT_EQ(Focus("back-by-shift-tab"), "grdMain") << Texts("back-by-shift-tab").toStdString();
}

// "Клиенты – Выбор": Right and Left choose the column typing searches, as
// its note at the foot of the rows says, and leave the client where it was;
// Tab leaves the rows there too. Each press once moved the row down, and in
// the chooser the arrows walked the cells instead.
TEST_P(DemoSearchKeysTest, LeftAndRightInTheClientChooserChooseTheColumnAndKeepTheRow)
{
    Walk("admin", "admin-1",
         ContractsOf("Есимов Ержан Серикович", {OpenContract(3)})
             + QJsonArray{On("frmCONTRACTS3", {{"drop", "bdtCLIENT_ID"}}),
                          On("frmCLIENTS", {{"picture", "chooser-opened"}}),
                          On("frmCLIENTS", {{"key", "Right"}, {"picture", "chooser-right"}}),
                          On("frmCLIENTS", {{"key", "Right"}, {"picture", "chooser-right-twice"}}),
                          On("frmCLIENTS", {{"key", "Left"}, {"picture", "chooser-left"}}),
                          On("frmCLIENTS", {{"key", "Tab"}, {"picture", "chooser-tab"}}),
                          On("frmCLIENTS", {{"key", "Escape"}})},
         "chooser-tab");

    ASSERT_EQ(Focus("chooser-opened"), "grdMain") << Texts("chooser-opened").toStdString();
    ASSERT_NE(Current("chooser-opened"), "(none)") << Texts("chooser-opened").toStdString();
    for (const char *moved : {"chooser-right", "chooser-right-twice", "chooser-left", "chooser-tab"}) {
        SCOPED_TRACE(moved);
        EXPECT_EQ(Current(moved), Current("chooser-opened"));
    }
    // The note names the column chosen: the next one, the one after, and
    // back to the next.
    QStringList told;
    for (const char *picture : {"chooser-right", "chooser-right-twice", "chooser-left"}) {
        told << Line(picture, "search");
        EXPECT_TRUE(told.back().startsWith(Text("grdMain\tПоиск по «"))) << Texts(picture).toStdString();
    }
    EXPECT_NE(told[0], told[1]);
    EXPECT_EQ(told[2], told[0]);
    EXPECT_NE(Focus("chooser-tab"), "grdMain") << Texts("chooser-tab").toStdString();
    EXPECT_NE(Focus("chooser-tab"), "(none)") << Texts("chooser-tab").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, DemoSearchKeysTest, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char *> &scale) {
                             return QStringLiteral("Scale%1").arg(QLatin1String(scale.param)).toStdString();
                         });

} // namespace
} // namespace vorn::test
