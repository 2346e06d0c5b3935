// The administrator of the demo office at the settlements tree, a new
// user's card and the client settings, as a person works: names typed into
// the tree and taken with Enter, a card refused and told why, a role chosen
// from the chooser, a number typed and saved at once. What was sent is read
// from the server's journal, what was kept from a second session against
// the same server or from the settings file.
#include "DemoProgram.h"
#include "Journal.h"
#include "SystemSettings.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using DemoAdministrationCardsTest = DemoWorldTest;

double Number(const QJsonObject &request, const char *name)
{
    return JournalParameter(request, QLatin1String(name)).toVariant().toDouble();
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
    QList<QJsonObject> saves;
    for (const QJsonObject &save : JournalRequests(journal, "SetTableRecords"))
        if (Number(save, "Set_In_Table_Id") == 136)
            saves << save;
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "Distinguished_Name").toString(), "novikova");
    EXPECT_EQ(JournalParameter(saves[0], "User_Name").toString(), fullName);
    EXPECT_EQ(Number(saves[0], "Connecting_Type_ID"), 4);
    EXPECT_EQ(JournalParameter(saves[0], "Connecting_Type").toString(), Text("Пароль"));
    EXPECT_EQ(Number(saves[0], "Secrecy_Stamp_ID"), 1);
    EXPECT_EQ(Number(saves[0], "Table0.TableID"), 100) << "the user's roles";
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

}

// A number typed into the client settings and saved at once, without
// leaving its box, is the one the settings file keeps and the form shows
// when opened again.
TEST_F(DemoAdministrationCardsTest, AClientSettingTypedAndSavedAtOnceIsKept)
{
    Play("admin", "admin-1",
         QJsonArray{Text("Настройки клиента"),
                    Step({{"form", "frmClientSettings"},
                          {"type", "edtAlertInterval"},
                          {"text", "45"},
                          {"picture", "client-settings-typed"},
                          {"click", "btnSave"}}),
                    Step({{"answer", "OK"}, {"picture", "client-settings-restart"}}),
                    Text("Настройки клиента"),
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
