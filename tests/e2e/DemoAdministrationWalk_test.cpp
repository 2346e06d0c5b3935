// The demo office's administrator walks her forms as a new user would: a
// user's card given a logon name another user holds, the role chooser of a
// user's card on a laptop's and on a small screen, a template exported and
// imported back, the sessions of the users logged on, and the words her
// lists show. What was sent is read from the server's journal; what a person saw,
// from the pictures, their texts and rectangles.
#include "DemoProgram.h"
#include "Journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using DemoAdministrationWalkTest = DemoWorldTest;

constexpr double UsersTable = 136;
constexpr double TemplatesTable = 110;

// A card that gives a new user the operator's logon name is refused, with
// the reason naming the box, and no password changes; renamed, it is saved
// with its own password. The operator and the new user then each log on
// with their own password.
TEST_F(DemoAdministrationWalkTest, ALogonNameAnotherUserHoldsIsRefused)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"), Step({{"form", "frmUSERS"}, {"click", "btnNew"}}),
                    Step({{"form", "frmUser"}, {"set", "edtUSER_NAME"}, {"text", Text("Дубль Оператора")}}),
                    Step({{"form", "frmUser"}, {"set", "edtDISTINGUISHED_NAME"}, {"text", "operator"}}),
                    Step({{"form", "frmUser"}, {"set", "edtPASSWORD"}, {"text", "Dubl-1"}}),
                    Step({{"form", "frmUser"}, {"set", "edtConfirmPassword"}, {"text", "Dubl-1"}}),
                    Step({{"form", "frmUser"}, {"set", "dleSECRECY_STAMP_ID"}, {"value", 1}}),
                    Step({{"form", "frmUser"}, {"hover", "grdRoles"}}),
                    Step({{"form", "frmUser"}, {"click", "btnAddRole"}}),
                    Step({{"form", "frmRoleChooser"}, {"row", "Role_ID=2"}}),
                    Step({{"form", "frmRoleChooser"}, {"key", "Enter"}}),
                    Step({{"form", "frmUser"}, {"picture", "duplicate-card"}, {"click", "btnMySave"}}),
                    Step({{"answer", "OK"}, {"picture", "duplicate-refused"}}),
                    Step({{"form", "frmUser"}, {"picture", "duplicate-kept"}}),
                    Step({{"form", "frmUser"}, {"set", "edtDISTINGUISHED_NAME"}, {"text", "dubl.operator"}}),
                    Step({{"form", "frmUser"}, {"click", "btnMySave"}}),
                    Step({{"form", "frmUSERS"}, {"picture", "users-after-duplicate"}}),
                    Text("Роли пользователей"),
                    Step({{"form", "frmUSERS_ROLES"}, {"picture", "users-roles-after-duplicate"}})},
         "users-roles-after-duplicate");

    // The reason names the name and the box it is typed in.
    const QString refused = Texts("duplicate-refused");
    EXPECT_TRUE(refused.contains(Text("«operator»"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(Text("«Имя пользователя»"))) << refused.toStdString();
    // The refused card keeps what was typed.
    const QString kept = Texts("duplicate-kept");
    EXPECT_TRUE(kept.contains(QStringLiteral("edtDISTINGUISHED_NAME\toperator\n"))) << kept.toStdString();

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = SavesOf(journal, UsersTable);
    ASSERT_EQ(saves.size(), 2) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "Distinguished_Name").toString(), "operator");
    EXPECT_EQ(JournalParameter(saves[1], "Distinguished_Name").toString(), "dubl.operator");
    // One password set, the new user's, by her id; none for the operator.
    const QList<QJsonObject> passwords = JournalRequests(journal, "SetUserPassword");
    ASSERT_EQ(passwords.size(), 1) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(passwords[0], "Distinguished_Name").toString(), "dubl.operator");
    EXPECT_GT(JournalNumber(passwords[0], "User_ID"), 2);
    const QStringList users = Lines("users-after-duplicate");
    EXPECT_EQ(users.filter(QRegularExpression(QStringLiteral("^row\t.*\toperator(\t|$)"))).size(), 1)
        << Texts("users-after-duplicate").toStdString();
    // Her role's row names her by her logon name, as the operator's does.
    const QString roles = Texts("users-roles-after-duplicate");
    EXPECT_TRUE(roles.contains(QStringLiteral("\tdubl.operator\t"))) << roles.toStdString();
    EXPECT_TRUE(roles.contains(QStringLiteral("\toperator\t"))) << roles.toStdString();
    for (const char *name :
         {"duplicate-card", "duplicate-kept", "users-after-duplicate", "users-roles-after-duplicate"})
        Keep(name);
    KeepFile(Picture("duplicate-refused"), QStringLiteral("duplicate-refused.png"));

    // Each logs on with her own password.
    for (const auto &[user, password] :
         {std::pair{"operator", "operator-1"}, std::pair{"dubl.operator", "Dubl-1"}}) {
        SCOPED_TRACE(user);
        FServer->ClearJournal();
        FPictures = FHome.filePath(QStringLiteral("pictures-") + QLatin1String(user));
        Walk(user, password,
             QJsonArray{Text("Клиенты"), Step({{"form", "frmCLIENTS"}, {"picture", "clients"}})}, "clients");
        EXPECT_GE(Rows(Lines("clients")), 300);
        EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetUserPassword").isEmpty());
    }
    Keep("clients");
}

// The operator's card's role chooser, dropped down on a laptop's screen and
// on a small one, shows whole on the screen, beside its button.
TEST_F(DemoAdministrationWalkTest, TheRoleChooserShowsWholeOnTheScreen)
{
    for (const QSize screen : {QSize(1366, 768), QSize(800, 600)}) {
        const QString name = QStringLiteral("role-chooser-%1x%2").arg(screen.width()).arg(screen.height());
        const QByteArray picture = name.toUtf8();
        SCOPED_TRACE(picture.constData());
        SetScreen(screen.width(), screen.height());
        FPictures = FHome.filePath(name);
        Walk("admin", "admin-1",
             QJsonArray{Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                        Step({{"form", "frmUser"}, {"hover", "grdRoles"}}),
                        Step({{"form", "frmUser"}, {"click", "btnAddRole"}}),
                        Step({{"form", "frmRoleChooser"}, {"row", "Role_ID=1"}}),
                        Step({{"form", "frmUser"}, {"geometry", name}})},
             picture.constData());
        QRect area, chooser, button;
        for (const TShown &shown : Geometry(name.toUtf8().constData())) {
            if (shown.Kind == u"screen")
                area = shown.Place;
            else if (shown.Kind == u"popup")
                chooser = shown.Place;
            else if (shown.Kind == u"button" && shown.Name == u"btnAddRole")
                button = shown.Place;
        }
        ASSERT_FALSE(area.isEmpty());
        ASSERT_FALSE(chooser.isEmpty()) << "no chooser shown";
        EXPECT_TRUE(area.contains(chooser))
            << chooser.x() << ',' << chooser.y() << ' ' << chooser.width() << 'x' << chooser.height();
        EXPECT_GE(chooser.height(), 70);
        EXPECT_FALSE(chooser.intersects(button)) << "the button stays in sight";
        KeepFile(Picture(picture.constData()), name + QStringLiteral(".png"));
    }
}

// "Платежи за месяц" exported as XML and imported back as a new template:
// the import's dialog is answered with the file just written, and the list
// shows the new template under the category the file holds.
TEST_F(DemoAdministrationWalkTest, ATemplateImportedBackKeepsItsCategory)
{
    const QString file = FHome.filePath(Text("Платежи за месяц.xml"));
    Walk(
        "admin", "admin-1",
        QJsonArray{
            Text("Отчеты"),
            Step({{"form", "frmTemplatesList"}, {"row", "QB_Template_ID=2"}, {"click", "btnExportTemplate"}}),
            Step({{"pick", Text("формат XML")}}), Step({{"file", file}}),
            Step({{"form", "frmTemplatesList"}, {"click", "btnImportTemplate"}}),
            Step({{"pick", Text("Новый")}}), Step({{"file", file}}),
            Step({{"form", "frmTemplatesList"}, {"picture", "templates-imported"}})},
        "templates-imported");
    ASSERT_TRUE(QFile::exists(file));

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = SavesOf(journal, TemplatesTable);
    ASSERT_FALSE(saves.isEmpty()) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalNumber(saves.last(), "TEMPLATE_CATEGORY_ID"), 2);
    // Both templates of that name stand under "Платежи", none without a
    // category.
    const QString shown = Texts("templates-imported");
    EXPECT_EQ(Lines("templates-imported").filter(QRegularExpression(Text("^row\t.*\tПлатежи за месяц\t"))).size(), 2) << shown.toStdString();
    EXPECT_FALSE(shown.contains(Text("Категория:  ("))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(Text("Платежи (2)")) || shown.contains(Text("Платежи\t(2)")))
        << shown.toStdString();
    Keep("templates-imported");
    KeepFile(file, QStringLiteral("templates-exported.xml"));
}

// The administrator's lists show words a person reads: no keys beside the
// names of users, their roles and the roles' actions, a trigger's button
// place by its name and not summed, counts worded "кол-во", a print
// layout's template by its name, a table renamed in the designer by its new
// caption among the tables to export, and the role editor's action for
// every table and every action in those words.
TEST_F(DemoAdministrationWalkTest, TheAdministrationListsShowWordsTheyMean)
{
    const QString renamed = Text("Клиенты и организации");
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"),
                    Step({{"form", "frmUSERS"}, {"picture", "words-users"}}),
                    Text("Роли пользователей"),
                    Step({{"form", "frmUSERS_ROLES"}, {"picture", "words-users-roles"}}),
                    Text("Действия ролей"),
                    Step({{"form", "frmROLES_ACTIONS"}, {"picture", "words-roles-actions"}}),
                    Text("Системные триггеры"),
                    Step({{"form", "frmSYSTEM_TRIGGERS"}, {"picture", "words-triggers"}}),
                    Text("Пользовательские сессии"),
                    Step({{"form", "frmUserSessions"}, {"picture", "words-sessions"}}),
                    Text("Внешняя отчетность"),
                    Step({{"form", "frmExternalReports"}, {"picture", "words-external-reports"}}),
                    Text("Отчеты"),
                    Step({{"form", "frmTemplatesList"}, {"picture", "words-templates"}}),
                    Text("Макеты печати таблиц"),
                    Open("frmTABLES_REPORTS", "Table_Report_ID=2"),
                    Step({{"form", "frmTableReport"}, {"picture", "words-table-report"}}),
                    Text("Экспортируемые таблицы"),
                    Text("Таблицы"),
                    Open("frmTABLES", "TABLE_ID=10"),
                    Step({{"form", "frmTable"}, {"geometry", "words-designer-tab"}}),
                    Step({{"form", "frmTable"}, {"set", "edtTABLE_CAPTION"}, {"text", renamed}}),
                    Step({{"form", "frmTable"}, {"picture", "words-designer"}, {"click", "btnSave"}}),
                    Text("Экспортируемые таблицы"),
                    Step({{"form", "frmTablesToExport"}, {"picture", "words-tables-to-export-forward"}}),
                    Step({{"form", "frmTablesToExport"}, {"click", "btnRefresh"}}),
                    Step({{"form", "frmTablesToExport"}, {"picture", "words-tables-to-export"}}),
                    Text("Роли"),
                    Open("frmROLES", "ROLE_ID=1"),
                    Step({{"form", "frmRole"}, {"picture", "words-admin-role"}})},
         "words-admin-role");

    // No key column among the headings of the users' lists.
    for (const char *list : {"words-users", "words-users-roles", "words-roles-actions"}) {
        const QStringList headings = Lines(list).filter(QRegularExpression(QStringLiteral("^heading\t")));
        EXPECT_FALSE(headings.isEmpty()) << list;
        EXPECT_TRUE(headings.filter(QRegularExpression(QStringLiteral("\tКод$"))).isEmpty())
            << list << "\n"
            << headings.join(u'\n').toStdString();
    }
    // The prolongation's button stands on the list ("Браузер"), and nothing
    // sums the places.
    const QStringList triggers = Lines("words-triggers");
    EXPECT_TRUE(triggers.contains(Text("heading\tBUTTON_LOCATION_NAME\tМесто кнопки")))
        << triggers.join(u'\n').toStdString();
    EXPECT_FALSE(triggers.filter(QRegularExpression(QStringLiteral("^cells\t.*\tБраузер(\t|$)"))).isEmpty())
        << triggers.join(u'\n').toStdString();
    EXPECT_TRUE(triggers
                    .filter(QRegularExpression(QStringLiteral("^footer\tButton_Location\t"),
                                               QRegularExpression::CaseInsensitiveOption))
                    .isEmpty())
        << triggers.join(u'\n').toStdString();
    // Every count says what it counts.
    for (const char *list :
         {"words-sessions", "words-external-reports", "words-templates", "words-triggers"}) {
        const QStringList footers = Lines(list).filter(QRegularExpression(QStringLiteral("^footer\t")));
        EXPECT_FALSE(footers.isEmpty()) << list;
        for (const QString &footer : footers)
            EXPECT_TRUE(footer.section(u'\t', 2).startsWith(Text("кол-во :")))
                << list << ": " << footer.toStdString();
    }
    // The client card's layout names its template.
    const QString layout = Texts("words-table-report");
    EXPECT_TRUE(layout.contains(Text("bdtQB_TEMPLATE_ID\tКарточка клиента\n"))) << layout.toStdString();
    // The designer's tab names the table it designs.
    QFile tabs(QDir(FPictures).filePath(QStringLiteral("words-designer-tab.geometry.txt")));
    ASSERT_TRUE(tabs.open(QIODevice::ReadOnly));
    const QString bar = QString::fromUtf8(tabs.readAll());
    EXPECT_TRUE(bar.contains(Text("Таблица: Клиенты"))) << bar.toStdString();
    // The clients' table renamed in the designer is listed by its new caption.
    for (const char *list : {"words-tables-to-export-forward", "words-tables-to-export"}) {
        const QString exported = Texts(list);
        EXPECT_TRUE(exported.contains(renamed)) << list << "\n" << exported.toStdString();
    }
    // The administrator's role holds every action on every table, and says so.
    const QStringList role = Lines("words-admin-role");
    EXPECT_FALSE(role.filter(Text("Все действия\tВсе таблицы")).isEmpty()) << role.join(u'\n').toStdString();
    for (const char *name :
         {"words-users", "words-users-roles", "words-roles-actions", "words-triggers", "words-sessions",
          "words-external-reports", "words-templates", "words-table-report", "words-designer",
          "words-tables-to-export", "words-admin-role"})
        Keep(name);
}

// The sessions' list shows the users logged on now: the operator, logged
// on in a second program, is listed beside the administrator, and once
// disconnected from the list she is gone from it.
TEST_F(DemoAdministrationWalkTest, TheSessionsListShowsTheUsersLoggedOnNow)
{
    // The operator's program, started as a second person would and left
    // running at its main window.
    const QString operatorPictures = FHome.filePath("pictures-operator");
    QFile script(FHome.filePath("operator-session.json"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QJsonDocument(QJsonObject{{"name", "operator"},
                                           {"password", "operator-1"},
                                           {"pictures", operatorPictures},
                                           {"clicks", QJsonArray{}}})
                     .toJson());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", FPlatform);
    environment.insert("VORN_HOME", FHome.filePath("home-operator"));
    environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
    environment.insert("VORN_TEST_SESSION", script.fileName());
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(VORN_PROGRAM_PATH), {"/XML:" + FHome.filePath("servers.xml")});
    ASSERT_TRUE(second.waitForStarted());
    const QString main = QDir(operatorPictures).filePath("main.png");
    for (int waited = 0;
         waited < StartTimeout && !QFile::exists(main) && second.state() != QProcess::NotRunning;
         waited += 50)
        second.waitForFinished(50);
    ASSERT_TRUE(QFile::exists(main)) << "the operator's program did not log on";

    Walk("admin", "admin-1",
         QJsonArray{Text("Пользовательские сессии"),
                    Step({{"form", "frmUserSessions"}, {"picture", "sessions-both"}}),
                    Step({{"form", "frmUserSessions"},
                          {"row", "Distinguished_Name=operator"},
                          {"click", "btnDisconnnectUser"}}),
                    Step({{"form", "frmUserSessions"}, {"picture", "sessions-after-disconnect"}})},
         "sessions-after-disconnect");
    second.terminate();
    second.waitForFinished(EndTimeout);

    const QStringList both = Lines("sessions-both");
    EXPECT_EQ(Rows(both), 2) << Texts("sessions-both").toStdString();
    for (const char *user : {"\tadmin\t", "\toperator\t"})
        EXPECT_TRUE(Texts("sessions-both").contains(QLatin1String(user)))
            << user << Texts("sessions-both").toStdString();
    const QList<QJsonObject> ended = JournalRequests(FServer->Journal(), "DisconnectUser");
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(JournalParameter(ended[0], "Distinguished_Name").toString(), "operator");
    const QString after = Texts("sessions-after-disconnect");
    EXPECT_EQ(Rows(Lines("sessions-after-disconnect")), 1) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("\toperator\t"))) << after.toStdString();
    for (const char *name : {"sessions-both", "sessions-after-disconnect"})
        Keep(name);
}

} // namespace
} // namespace vorn::test
