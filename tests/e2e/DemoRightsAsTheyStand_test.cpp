// The demo office's server judges the operator by her rights as the
// administrator leaves them, at the operator's next request: a client moved
// to the other branch, or her own card moved there, while her typed change
// waits; a delete right with its condition given in "Роли"; every role taken
// from her; and menu items given to other roles in "Конструктор меню".
// What she is told is read from her boxes and forms, what was kept from the
// administrator's record opened again.
#include "Journal.h"
#include "SecondProgram.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

const char *const Client = "frmCLIENTS1";

// Chooses the item of that place (from 0) in the drop-down of a grid's
// current cell by keys: F2 opens the cell's editor, Down steps, Enter takes.
QJsonArray ChooseInCell(const char *form, int item)
{
    QJsonArray steps{On(form, {{"key", "F2"}})};
    for (int step = 0; step <= item; ++step)
        steps.append(On(form, {{"key", "Down"}}));
    steps.append(On(form, {{"key", "Enter"}}));
    return steps;
}

class DemoRightsAsTheyStandTest : public DemoTwoProgramsTest {
protected:
    // The operator's steps: the head office's client 1 opened and her phone
    // typed, then, once the file go is there, the save, whose box is
    // pictured as "refused" and the form then as "kept".
    QJsonArray TypeThenSave(const QString &go) const
    {
        return QJsonArray{Text("Клиенты"),
                          Open("frmCLIENTS", "CLIENT_ID=1"),
                          On(Client, {{"set", "edtPHONE"}, {"text", Phone}}),
                          On(Client, {{"picture", "typed"}}),
                          Step({{"await", go}}),
                          On(Client, {{"click", "btnSave"}}),
                          Step({{"answer", "OK"}, {"picture", "refused"}}),
                          On(Client, {{"picture", "kept"}})};
    }
    // Starts the operator's program and waits until she has typed.
    void OperatorTypes(const QString &go)
    {
        StartSecond("operator", "operator-1", TypeThenSave(go));
        ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("typed")); }))
            << "the operator did not type; " << SecondStopped().toStdString() << SecondLog().toStdString();
    }
    // What the administrator sees of client 1, reopened.
    QString ClientAsKept()
    {
        Walk("admin", "admin-1",
             QJsonArray{Text("Клиенты"), Open("frmCLIENTS", "CLIENT_ID=1"),
                        On(Client, {{"picture", "reopened"}})},
             "reopened");
        return Texts("reopened");
    }

    const QString Phone = QStringLiteral("+7 701 555 12 34");
};

// While her typed phone waits, the administrator moves the client to the
// Astana branch, or moves her card there: her save is judged by the client
// and her card as they are then, is refused in words naming the condition
// of her right, keeps what she typed, and changes nothing.
struct TMoveCase {
    const char *Name;
    QJsonArray (*Moves)();
};

class DemoMovedWhileSheTypes : public DemoRightsAsTheyStandTest,
                               public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(DemoMovedWhileSheTypes, HerSaveIsJudgedAsTheRowsStandThen)
{
    const QString go = FHome.filePath("moved");
    OperatorTypes(go);
    Walk("admin", "admin-1", GetParam().Moves(), "moved");
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("kept")); }))
        << SecondStopped().toStdString() << "\nlog:\n"
        << SecondLog().toStdString();

    const QString box = SecondTexts("refused");
    EXPECT_TRUE(box.contains(Text("Нет прав на изменение записей таблицы «Клиенты»"))) << box.toStdString();
    EXPECT_TRUE(box.contains(Text("не отвечает условию отбора права"))) << box.toStdString();
    EXPECT_TRUE(SecondTexts("kept").contains(QStringLiteral("edtPHONE\t") + Phone))
        << SecondTexts("kept").toStdString();
    EXPECT_FALSE(ClientAsKept().contains(Phone)) << Texts("reopened").toStdString();
    KeepSecond("refused", (QStringLiteral("moved-") + QLatin1String(GetParam().Name)).toUtf8().constData());
}

INSTANTIATE_TEST_SUITE_P(
    Administrator, DemoMovedWhileSheTypes,
    ::testing::Values(TMoveCase{"TheClientToAstana",
                                [] {
                                    return QJsonArray{Text("Клиенты"),
                                                      Open("frmCLIENTS", "CLIENT_ID=1"),
                                                      On(Client, {{"set", "dleBRANCH_ID"}, {"value", 2}}),
                                                      On(Client, {{"click", "btnSave"}}),
                                                      Step({{"bar", "frmCLIENTS"}}),
                                                      On("frmCLIENTS", {{"picture", "moved"}})};
                                }},
                      TMoveCase{"HerCardToAstana",
                                [] {
                                    return QJsonArray{
                                        Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                                        Step({{"form", "frmUser"}, {"set", "dleBRANCH_ID"}, {"value", 2}}),
                                        Step({{"form", "frmUser"}, {"click", "btnMySave"}}),
                                        Step({{"form", "frmUSERS"}, {"picture", "moved"}})};
                                }}),
    [](const auto &info) { return std::string(info.param.Name); });

// "Удаление" of contracts given to her role in "Роли", with the condition
// "Филиал" equal to her branch: at her next logon her contracts' list offers
// the delete button, the Astana branch's contract stays with a refusal in
// words, and her own branch's contract goes.
TEST_F(DemoRightsAsTheyStandTest, ADeleteRightGivenInRolesReachesHerNextLogonWithItsCondition)
{
    constexpr int BranchFieldItem = 6;
    constexpr int ContractsTableItem = 1;
    Walk("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"), On("frmRole", {{"hover", "grdTables"}}),
                    On("frmRole", {{"click", "btnAddTable"}}), On("frmRole", {{"key", "Home"}})}
             // "Удаление" is the fourth action.
             + ChooseInCell("frmRole", 3) + QJsonArray{On("frmRole", {{"key", "Right"}})}
             + ChooseInCell("frmRole", ContractsTableItem)
             + QJsonArray{On("frmRole", {{"hover", "grdConditions"}}),
                          On("frmRole", {{"click", "btnAddCondition"}}), On("frmRole", {{"key", "Home"}})}
             + ChooseInCell("frmRole", BranchFieldItem) + QJsonArray{On("frmRole", {{"key", "Right"}})}
             + ChooseInCell("frmRole", 0)
             + QJsonArray{On("frmRole", {{"key", "End"}}),
                          On("frmRole",
                             {{"type", "grdConditions"}, {"text", "%BRANCH_ID%"}, {"key", "Enter"}}),
                          On("frmRole", {{"click", "btnSave"}}),
                          Step({{"form", "frmROLES"}, {"picture", "roles-saved"}})},
         "roles-saved");

    Walk(
        "operator", "operator-1",
        QJsonArray{
            Text("Поиск договоров"),
            On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
            On("frmCONTRACTS", {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text("Петрова Анна Ивановна")}}),
            On("frmCONTRACTS", {{"click", "btnSearch"}}),
            On("frmCONTRACTS", {{"picture", "astana-contracts"}}),
            On("frmCONTRACTS", {{"row", "CONTRACT_ID=2"}, {"click", "btnDel"}}), Step({{"answer", "Yes"}}),
            Step({{"answer", "OK"}, {"picture", "delete-refused"}}),
            On("frmCONTRACTS", {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text("Ахметов Арман Серикович")}}),
            On("frmCONTRACTS", {{"click", "btnSearch"}}),
            On("frmCONTRACTS", {{"row", "CONTRACT_ID=1"}, {"click", "btnDel"}}), Step({{"answer", "Yes"}}),
            On("frmCONTRACTS", {{"picture", "after-delete"}})},
        "after-delete");

    EXPECT_TRUE(Lines("astana-contracts").contains("button\tbtnDel"))
        << Texts("astana-contracts").toStdString();
    const QString refused = Texts("delete-refused");
    EXPECT_TRUE(refused.contains(Text("Нет прав на удаление записей таблицы «Договоры»")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(Text("не отвечает условию отбора права"))) << refused.toStdString();
    const QList<QJsonObject> deletions = JournalRequests(FServer->Journal(), "DelTableRecord");
    ASSERT_EQ(deletions.size(), 2) << Log().toStdString();
    EXPECT_EQ(JournalNumber(deletions[0], "CONTRACT_ID"), 2);
    EXPECT_EQ(JournalNumber(deletions[1], "CONTRACT_ID"), 1);
    // Her list holds the contract no more; the one renewed from it still
    // names it.
    EXPECT_TRUE(Lines("after-delete").filter(QRegularExpression(QStringLiteral("^cells\t1\t"))).isEmpty())
        << Texts("after-delete").toStdString();
    KeepBox("delete-refused");
}

// Every role taken from her in "Роли пользователей" while she works: her
// next search is refused in words, and at her next logon her program tells
// her she has no role and ends, never showing an empty main window.
TEST_F(DemoRightsAsTheyStandTest, EveryRoleTakenFromHerSheReadsNothingAndIsToldWhy)
{
    const QString go = FHome.filePath("roles-taken");
    StartSecond("operator", "operator-1",
                QJsonArray{Text("Поиск договоров"),
                           On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                           On("frmCONTRACTS",
                              {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text("Ахметов Арман Серикович")}}),
                           On("frmCONTRACTS", {{"picture", "typed"}}), Step({{"await", go}}),
                           On("frmCONTRACTS", {{"click", "btnSearch"}}),
                           // The refusal is the one box: no second word that no rows came.
                           Step({{"answer", "OK"}, {"picture", "search-refused"}}),
                           On("frmCONTRACTS", {{"picture", "after-refusal"}})});
    ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("typed")); }))
        << SecondStopped().toStdString() << SecondLog().toStdString();
    Walk("admin", "admin-1",
         QJsonArray{Text("Роли пользователей"),
                    On("frmUSERS_ROLES", {{"row", "USER_ROLE_ID=2"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}}), On("frmUSERS_ROLES", {{"picture", "roles-taken"}})},
         "roles-taken");
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("after-refusal")); }))
        << SecondStopped().toStdString() << "\nlog:\n"
        << SecondLog().toStdString();
    const QString refused = SecondTexts("search-refused");
    EXPECT_TRUE(refused.contains(Text("Нет прав на просмотр записей таблицы «Договоры»")))
        << refused.toStdString();
    EXPECT_TRUE(SecondTexts("after-refusal")
                    .split(u'\n')
                    .filter(QRegularExpression(QStringLiteral("^cells\t")))
                    .isEmpty())
        << SecondTexts("after-refusal").toStdString();
    FSecond.kill();
    FSecond.waitForFinished(EndTimeout);

    QDir(FHome.filePath(QStringLiteral("pictures-operator"))).removeRecursively();
    StartSecond("operator", "operator-1", {});
    ASSERT_TRUE(FSecond.waitForFinished(StartTimeout)) << "her program did not end";
    EXPECT_NE(FSecond.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(SecondPicture("main"))) << "the main window showed";
    const QString box = SecondTexts("start-box-1");
    EXPECT_TRUE(box.contains(Text("У пользователя не установлены роли, обратитесь к Администратору")))
        << box.toStdString() << SecondLog().toStdString();
    KeepSecond("start-box-1", "no-role");
}

// "Новый договор" and "Агенты" given only to the administrator in
// "Конструктор меню": the operator, whose role keeps "Договоры" and
// "Поиск договоров", sees the search alone under "Договоры" at her next
// logon.
TEST_F(DemoRightsAsTheyStandTest, AMenuItemNotGivenToHerRoleDoesNotShowUnderHerSubMenu)
{
    QJsonArray steps{Text("Конструктор меню")};
    for (int item : {22, 23})
        steps = steps
                + QJsonArray{Open("frmMenuDesigner", QStringLiteral("Main_Menu_Item_ID=%1").arg(item)),
                             Step({{"form", "frmMenuDesigner"}, {"row", "Role_ID=2"}}),
                             Step({{"form", "frmMenuDesigner"}, {"hover", "grdRoles"}}),
                             Step({{"form", "frmMenuDesigner"}, {"click", "btnDelRole"}}),
                             Step({{"form", "frmMenuDesigner"}, {"click", "btnSaveItem"}})};
    steps.append(Step({{"form", "frmMenuDesigner"}, {"picture", "menu-given"}}));
    Walk("admin", "admin-1", steps, "menu-given");

    Walk("operator", "operator-1", QJsonArray{Text("Клиенты"), On("frmCLIENTS", {{"picture", "clients"}})},
         "clients");
    const QStringList menu = Lines("main").filter(QRegularExpression(QStringLiteral("^menu\t")));
    EXPECT_TRUE(menu.contains(QStringLiteral("menu\t") + Text("Договоры → Поиск договоров")))
        << menu.join(u'\n').toStdString();
    EXPECT_TRUE(menu.contains(QStringLiteral("menu\t") + Text("Клиенты"))) << menu.join(u'\n').toStdString();
    for (const char *item : {"Договоры → Новый договор", "Договоры → Агенты"})
        EXPECT_FALSE(menu.contains(QStringLiteral("menu\t") + Text(item))) << item;
}

} // namespace
} // namespace vorn::test
