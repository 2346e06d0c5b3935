// The administrator of the demo office at the settlements tree, a new
// user's card, the operator's card and the client settings, as a person
// works: names typed into the tree and taken with Enter, a card refused and
// told why, roles chosen from the chooser, a number typed and saved at once. What was sent is read
// from the server's journal, what was kept from a second session against
// the same server or from the settings file.
#include "DemoProgram.h"
#include "Journal.h"
#include "JournalRows.h"
#include "SystemSettings.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using DemoAdministrationCardsTest = DemoWorldTest;

// A town is renamed in the tree (F2, typing, Enter) and a new place is
// added below a region and named: each reaches the server as it is taken,
// and a second session reads the book back with both names.
TEST_F(DemoAdministrationCardsTest, ARenamedSettlementAndANamedChildReachTheServer)
{
    const QString renamed = Text("Степногорск-2");
    const QString named = Text("Щучинск");
    Play("admin", "admin-1",
         QJsonArray{Text("Населенные пункты"),
                    Step({{"form", "frmSettlements"},
                          {"row", "Settlement_ID=6"},
                          {"type", "dbt"},
                          {"text", renamed},
                          {"key", "Enter"}}),
                    Step({{"form", "frmSettlements"}, {"row", "Settlement_ID=4"}, {"click", "btnAdd"}}),
                    Step({{"pick", Text("Дочерний")}}),
                    // The new node's name is open for typing at once.
                    Step({{"form", "frmSettlements"}, {"type", "dbt"}, {"text", named}, {"key", "Enter"}}),
                    Step({{"form", "frmSettlements"}, {"picture", "settlements-named"}})},
         "settlements-named");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetDirectoryItems");
    ASSERT_EQ(saves.size(), 3) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalNumber(saves[0], "Settlement_ID"), 6);
    EXPECT_EQ(JournalParameter(saves[0], "Settlement").toString(), renamed);
    EXPECT_EQ(JournalNumber(saves[1], "Settlement_ID"), 0);
    EXPECT_EQ(JournalNumber(saves[1], "Parent_Settlement_ID"), 4);
    EXPECT_EQ(JournalParameter(saves[1], "Settlement").toString(), Text("Новый"));
    // The name goes under the key the server gave the node.
    EXPECT_GT(JournalNumber(saves[2], "Settlement_ID"), 8);
    EXPECT_EQ(JournalNumber(saves[2], "Parent_Settlement_ID"), 4);
    EXPECT_EQ(JournalParameter(saves[2], "Settlement").toString(), named);

    Keep("settlements-named");
    FPictures = FHome.filePath("pictures-again");
    Play("admin", "admin-1",
         QJsonArray{Text("Населенные пункты"),
                    Step({{"form", "frmSettlements"}, {"picture", "settlements-again"}})},
         "settlements-again");
    const QString again = Texts("settlements-again");
    EXPECT_TRUE(again.contains(u'\t' + renamed + u'\t') || again.contains(u'\t' + renamed + u'\n'))
        << again.toStdString();
    EXPECT_TRUE(again.contains(u'\t' + named)) << again.toStdString();
    EXPECT_FALSE(again.contains(Text("\tНовый"))) << again.toStdString();
    Keep("settlements-again");
}

// A new user's card saved without a secrecy stamp is refused with the
// reason; with one, and the operator's role chosen from the chooser, it is
// saved with its password, and the new user logs on in a second session
// and works with the role's menu.
TEST_F(DemoAdministrationCardsTest, ANewUserGivenARoleLogsOnWithIt)
{
    const QString fullName = Text("Новикова Анна Сергеевна");
    Play("admin", "admin-1",
         QJsonArray{Text("Пользователи"), Step({{"form", "frmUSERS"}, {"click", "btnNew"}}),
                    Step({{"form", "frmUser"}, {"set", "edtDISTINGUISHED_NAME"}, {"text", "novikova"}}),
                    Step({{"form", "frmUser"}, {"set", "edtUSER_NAME"}, {"text", fullName}}),
                    Step({{"form", "frmUser"}, {"set", "edtPASSWORD"}, {"text", "Novikova-1"}}),
                    Step({{"form", "frmUser"}, {"set", "edtConfirmPassword"}, {"text", "Novikova-1"}}),
                    Step({{"form", "frmUser"}, {"picture", "new-user"}, {"click", "btnMySave"}}),
                    Step({{"answer", "OK"}, {"picture", "new-user-refused"}}),
                    Step({{"form", "frmUser"}, {"set", "dleSECRECY_STAMP_ID"}, {"value", 1}}),
                    Step({{"form", "frmUser"}, {"hover", "grdRoles"}}),
                    Step({{"form", "frmUser"}, {"click", "btnAddRole"}}),
                    Step({{"form", "frmRoleChooser"}, {"row", "Role_ID=2"}}),
                    Step({{"form", "frmUser"}, {"geometry", "new-user-role-chooser"}}),
                    Step({{"form", "frmRoleChooser"}, {"key", "Enter"}}),
                    Step({{"form", "frmUser"}, {"picture", "new-user-with-role"}, {"click", "btnMySave"}}),
                    Step({{"form", "frmUSERS"}, {"picture", "users-with-new-user"}})},
         "users-with-new-user");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    // The refusal says why, naming the box.
    const QString refused = Texts("new-user-refused");
    EXPECT_TRUE(refused.contains(Text("«Гриф секретности»"))) << refused.toStdString();

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = SavesOf(journal, 136);
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "Distinguished_Name").toString(), "novikova");
    EXPECT_EQ(JournalParameter(saves[0], "User_Name").toString(), fullName);
    EXPECT_EQ(JournalNumber(saves[0], "Connecting_Type_ID"), 4);
    EXPECT_EQ(JournalParameter(saves[0], "Connecting_Type").toString(), Text("Пароль"));
    EXPECT_EQ(JournalNumber(saves[0], "Secrecy_Stamp_ID"), 1);
    EXPECT_EQ(JournalNumber(saves[0], "Table0.TableID"), 100) << "the user's roles";
    // The role chosen goes as the one new row of her roles.
    TdxMemData roles;
    ASSERT_TRUE(JournalTableRows(saves[0], 0, roles));
    ASSERT_EQ(roles.RecordCount(), 1);
    EXPECT_EQ(roles.RowFloat(0, roles.FieldByName(u"Role_ID")), 2);
    EXPECT_EQ(Rows(Lines("new-user-with-role")), 1) << "her card shows the role before it is saved";
    const QList<QJsonObject> passwords = JournalRequests(journal, "SetUserPassword");
    ASSERT_EQ(passwords.size(), 1);
    EXPECT_EQ(JournalParameter(passwords[0], "Distinguished_Name").toString(), "novikova");
    EXPECT_TRUE(Texts("users-with-new-user").contains(fullName))
        << Texts("users-with-new-user").toStdString();

    for (const char *name : {"new-user", "new-user-with-role", "users-with-new-user"})
        Keep(name);
    // A box and a drop-down are smaller than a window: kept as they are.
    KeepFile(Picture("new-user-refused"), QStringLiteral("new-user-refused.png"));
    KeepFile(Picture("new-user-role-chooser"), QStringLiteral("new-user-role-chooser.png"));

    // She logs on with her password and has the operator's menu.
    FServer->ClearJournal();
    FPictures = FHome.filePath("pictures-novikova");
    Play("novikova", "Novikova-1",
         QJsonArray{Text("Клиенты"), Step({{"form", "frmCLIENTS"}, {"picture", "novikova-clients"}})},
         "novikova-clients");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    EXPECT_GE(Rows(Lines("novikova-clients")), 300);
    const QList<QJsonObject> logons = JournalRequests(FServer->Journal(), "Connect");
    ASSERT_FALSE(logons.isEmpty());
    EXPECT_EQ(JournalParameter(logons[0], "ConnectName").toString(), "novikova");
    Keep("novikova-clients");
}

// The operator's card gets a second role from the chooser, taken with
// Enter: her save carries the role's row for her, and her card opened again
// in a second session shows both roles.
TEST_F(DemoAdministrationCardsTest, TheOperatorIsGivenASecondRole)
{
    const QJsonArray openCard{
        Text("Пользователи"),
        Open("frmUSERS", "USER_ID=2"),
    };
    QJsonArray steps = openCard;
    for (const QJsonObject &step :
         {Step({{"form", "frmUser"}, {"hover", "grdRoles"}}),
          Step({{"form", "frmUser"}, {"click", "btnAddRole"}}),
          Step({{"form", "frmRoleChooser"}, {"row", "Role_ID=1"}}),
          Step({{"form", "frmRoleChooser"}, {"key", "Enter"}}),
          Step({{"form", "frmUser"}, {"picture", "operator-second-role"}, {"click", "btnMySave"}}),
          Step({{"form", "frmUSERS"}, {"picture", "users-after-second-role"}})})
        steps.append(step);
    Play("admin", "admin-1", steps, "users-after-second-role");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = SavesOf(journal, 136);
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalNumber(saves[0], "User_ID"), 2);
    TdxMemData roles;
    ASSERT_TRUE(JournalTableRows(saves[0], 0, roles));
    ASSERT_EQ(roles.RecordCount(), 1) << "only the role given goes";
    EXPECT_EQ(roles.RowFloat(0, roles.FieldByName(u"Role_ID")), 1);
    EXPECT_EQ(roles.RowFloat(0, roles.FieldByName(u"User_ID")), 2);
    Keep("operator-second-role");

    FPictures = FHome.filePath("pictures-again");
    steps = openCard;
    steps.append(Step({{"form", "frmUser"}, {"picture", "operator-roles-again"}}));
    Play("admin", "admin-1", steps, "operator-roles-again");
    const QString again = Texts("operator-roles-again");
    for (const char *role : {"\tАдминистратор\n", "\tОперационист филиала\n"})
        EXPECT_TRUE(again.contains(Text(role))) << again.toStdString();
    Keep("operator-roles-again");
}

// A number typed into the client settings and saved at once, without
// leaving its box, is the one the settings file keeps and the form shows
// when opened again.
TEST_F(DemoAdministrationCardsTest, AClientSettingTypedAndSavedAtOnceIsKept)
{
    Play("admin", "admin-1",
         QJsonArray{Text("Настройки клиентского приложения"),
                    Step({{"form", "frmClientSettings"},
                          {"type", "edtAlertInterval"},
                          {"text", "45"},
                          {"picture", "client-settings-typed"},
                          {"click", "btnSave"}}),
                    Step({{"answer", "OK"}, {"picture", "client-settings-restart"}}),
                    Text("Настройки клиентского приложения"),
                    Step({{"form", "frmClientSettings"}, {"picture", "client-settings-again"}})},
         "client-settings-again");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    TSystemSettings file(FHome.filePath("home/settings.ini"), QString::fromLatin1(ClientKeyPath));
    EXPECT_EQ(file.ReadValue(QStringLiteral("ALERTING_INTERVAL"), false), "45000");
    EXPECT_TRUE(Lines("client-settings-again").contains(QStringLiteral("edtAlertInterval\t45")))
        << Texts("client-settings-again").toStdString();
    for (const char *name : {"client-settings-typed", "client-settings-again"})
        Keep(name);
}

} // namespace
} // namespace vorn::test
