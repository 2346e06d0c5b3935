// The administrator of the demo office changes a role, a user's card and a
// system trigger as a person would: types into the form, saves, closes it,
// and opens the record again to see what was kept. The server's journal
// shows what was sent; the reopened form's texts show what came back.
#include "DemoProgram.h"
#include "Journal.h"

#include <QDate>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// The saves of a table, as the journal holds them.
QList<QJsonObject> SavesOf(const QList<QJsonObject> &journal, double tableId)
{
    QList<QJsonObject> saves;
    for (const QJsonObject &save : JournalRequests(journal, "SetTableRecords"))
        if (JournalParameter(save, "Set_In_Table_Id").toVariant().toDouble() == tableId)
            saves << save;
    return saves;
}

// The value an editor shows in the form's texts ("name<TAB>text" lines).
QString Shown(const QStringList &lines, const QString &editor)
{
    for (const QString &line : lines)
        if (line.startsWith(editor + u'\t'))
            return line.mid(editor.size() + 1);
    return QStringLiteral("<no ") + editor + u'>';
}

QJsonObject Open(const char *list, const char *row)
{
    return Step({{"form", QLatin1String(list)}, {"row", QLatin1String(row)}, {"click", "btnEdit"}});
}

using DemoAdministrationTest = DemoWorldTest;

// The operator's role is renamed; the role editor opened again shows the
// new name with the same actions and the condition on her branch.
TEST_F(DemoAdministrationTest, ARenamedRoleReadsBackWhenTheEditorIsOpenedAgain)
{
    const QString renamed = Text("Операционист филиала и кассы");
    Play("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"),
                    Step({{"form", "frmRole"}, {"set", "edtROLE"}, {"text", renamed}}),
                    // Saving closes the editor.
                    Step({{"form", "frmRole"}, {"picture", "role-renamed"}, {"click", "btnSave"}}),
                    Open("frmROLES", "ROLE_ID=2"),
                    // The clients' edit, with its condition on her branch.
                    Step({{"form", "frmRole"}, {"row", "Role_Action_ID=12"}, {"picture", "role-reopened"}})},
         "role-reopened");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    // The roles are a reference book: the book's service keeps the row.
    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetDirectoryItems");
    ASSERT_EQ(saves.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "ROLE").toString(), renamed);
    EXPECT_EQ(JournalParameter(saves[0], "ROLE_ID").toVariant().toDouble(), 2);

    const QStringList reopened = Lines("role-reopened");
    EXPECT_EQ(Shown(reopened, "edtROLE"), renamed) << Texts("role-reopened").toStdString();
    // The condition of the action chosen alone, on the field it names.
    EXPECT_EQ(Rows(reopened), 51 + 1) << Texts("role-reopened").toStdString();
    EXPECT_TRUE(reopened.contains(QStringLiteral("row\t1\t12\t107\t1\t%BRANCH_ID%")))
        << Texts("role-reopened").toStdString();
    for (const char *name : {"role-renamed", "role-reopened"})
        Keep(name);
}

// The operator's card: another secrecy stamp and a later deactivation day
// are saved and shown when the card is opened again, its other drop-downs
// and dates as they were.
TEST_F(DemoAdministrationTest, AUsersChangedCardReadsBackWhenItIsOpenedAgain)
{
    Play("admin", "admin-1",
         QJsonArray{Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                    Step({{"form", "frmUser"}, {"picture", "user-opened"}}),
                    Step({{"form", "frmUser"}, {"set", "dleSECRECY_STAMP_ID"}, {"value", 2}}),
                    Step({{"form", "frmUser"}, {"set", "datDEACTIVATE_AT"}, {"text", "30.06.2028"}}),
                    Step({{"form", "frmUser"}, {"leave", "datDEACTIVATE_AT"}}),
                    // Saving closes the card.
                    Step({{"form", "frmUser"}, {"picture", "user-changed"}, {"click", "btnMySave"}}),
                    Open("frmUSERS", "USER_ID=2"), Step({{"form", "frmUser"}, {"picture", "user-reopened"}})},
         "user-reopened");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    // What the card opened with: every drop-down and date of the user's row.
    const QStringList opened = Lines("user-opened");
    const std::pair<const char *, const char *> shown[] = {
        {"edtDISTINGUISHED_NAME", "operator"},
        {"dleBRANCH_ID", "Головной офис (Алматы)"},
        {"dleSYSTEM_DELIMITER_ID", "Головной офис"},
        {"dleCONNECTING_TYPE_ID", "Пароль"},
        {"dleSECRECY_STAMP_ID", "Для служебного пользования"},
        {"datACTIVATE_AT", "01.03.2025"},
        {"datDEACTIVATE_AT", "31.12.2027"},
    };
    for (const auto &[editor, text] : shown)
        EXPECT_EQ(Shown(opened, QLatin1String(editor)), Text(text)) << editor << "\n"
                                                                    << Texts("user-opened").toStdString();

    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 136);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "User_ID").toVariant().toDouble(), 2);
    EXPECT_EQ(JournalParameter(saves[0], "Secrecy_Stamp_ID").toVariant().toDouble(), 2);
    EXPECT_EQ(JournalParameter(saves[0], "Secrecy_Stamp").toString(), Text("Конфиденциально"));
    // A date goes as its day number.
    EXPECT_EQ(JournalParameter(saves[0], "DEACTIVATE_AT").toVariant().toDouble(),
              QDate(1899, 12, 30).daysTo(QDate(2028, 6, 30)));

    const QStringList reopened = Lines("user-reopened");
    for (const auto &[editor, text] : shown) {
        const QString expected =
            QLatin1String(editor) == QLatin1String("dleSECRECY_STAMP_ID") ? Text("Конфиденциально")
            : QLatin1String(editor) == QLatin1String("datDEACTIVATE_AT") ? Text("30.06.2028")
                                                                         : Text(text);
        EXPECT_EQ(Shown(reopened, QLatin1String(editor)), expected) << editor << "\n"
                                                                    << Texts("user-reopened").toStdString();
    }
    EXPECT_TRUE(Texts("user-reopened").contains(QLatin1String("10.1.2.17")));
    for (const char *name : {"user-opened", "user-changed", "user-reopened"})
        Keep(name);
}

// The region check's trigger, opened from the triggers' list, gets a new
// name; opened again, it shows the name, its table and its type, and the
// list shows the name too.
TEST_F(DemoAdministrationTest, ARenamedSystemTriggerReadsBackWhenItsEditorIsOpenedAgain)
{
    const QString renamed = Text("Проверка региона клиента");
    Play("admin", "admin-1",
         QJsonArray{
             Text("Системные триггеры"), Open("frmSYSTEM_TRIGGERS", "SYSTEM_TRIGGER_ID=9002"),
             Step({{"form", "frmSystemTrigger"}, {"picture", "trigger-opened"}}),
             Step({{"form", "frmSystemTrigger"}, {"set", "edtSYSTEM_TRIGGER_NAME"}, {"text", renamed}}),
             // Saving closes the editor.
             Step({{"form", "frmSystemTrigger"}, {"picture", "trigger-renamed"}, {"click", "btnMySave"}}),
             Open("frmSYSTEM_TRIGGERS", "SYSTEM_TRIGGER_ID=9002"),
             Step({{"form", "frmSystemTrigger"}, {"picture", "trigger-reopened"}}),
             Step({{"form", "frmSystemTrigger"}, {"click", "btnClose"}}),
             Step({{"form", "frmSYSTEM_TRIGGERS"}, {"picture", "triggers-after-save"}})},
         "triggers-after-save");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 80);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "System_Trigger_ID").toVariant().toDouble(), 9002);
    EXPECT_EQ(JournalParameter(saves[0], "System_Trigger_Name").toString(), renamed);
    ASSERT_FALSE(JournalRequests(FServer->Journal(), "SetBlob").isEmpty());

    const QStringList opened = Lines("trigger-opened");
    const QStringList reopened = Lines("trigger-reopened");
    EXPECT_EQ(Shown(reopened, "edtSYSTEM_TRIGGER_NAME"), renamed) << Texts("trigger-reopened").toStdString();
    for (const char *editor : {"edtSYSTEM_TRIGGER", "dleTABLE_ID", "dleSYSTEM_TRIGGER_TYPE_ID"})
        EXPECT_EQ(Shown(reopened, QLatin1String(editor)), Shown(opened, QLatin1String(editor))) << editor;
    EXPECT_EQ(Shown(opened, "dleSYSTEM_TRIGGER_TYPE_ID"), Text("Изменение поля"));
    // The list shows the new name too.
    EXPECT_TRUE(Texts("triggers-after-save").contains(renamed)) << Texts("triggers-after-save").toStdString();
    for (const char *name : {"trigger-opened", "trigger-renamed", "trigger-reopened", "triggers-after-save"})
        Keep(name);
}

} // namespace
} // namespace vorn::test
