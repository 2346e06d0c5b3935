// The administrator of the demo office changes a role, a user's card and a
// system trigger as a person would: types into the form, saves, closes it,
// and opens the record again to see what was kept. The server's journal
// shows what was sent; the reopened form's texts show what came back.
#include "DemoProgram.h"
#include "FixtureTable.h"
#include "Journal.h"
#include "MemData.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace vorn::test {
namespace {

// The value an editor shows in the form's texts ("name<TAB>text" lines).
QString Shown(const QStringList &lines, const QString &editor)
{
    for (const QString &line : lines)
        if (line.startsWith(editor + u'\t'))
            return line.mid(editor.size() + 1);
    return QStringLiteral("<no ") + editor + u'>';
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
    EXPECT_EQ(JournalNumber(saves[0], "ROLE_ID"), 2);

    const QStringList reopened = Lines("role-reopened");
    EXPECT_EQ(Shown(reopened, "edtROLE"), renamed) << Texts("role-reopened").toStdString();
    // The condition of the action chosen alone, on the field it names.
    EXPECT_EQ(Rows(reopened), 51 + 1) << Texts("role-reopened").toStdString();
    EXPECT_TRUE(reopened.contains(QStringLiteral("row\t1\t12\t107\t1\t%BRANCH_ID%")))
        << Texts("role-reopened").toStdString();
    for (const char *name : {"role-renamed", "role-reopened"})
        Keep(name);
}

// The administrator gives her own role the claims: the panel of the
// actions' buttons shows once the pointer is over the actions, its list
// button offers the tables, and the save carries the new action; every
// action of the role then gets its filter-state packet, and the role opened
// again lists the claims.
TEST_F(DemoAdministrationTest, ATableAddedThroughTheActionsPanelIsSavedWithTheRole)
{
    Play("admin", "admin-1",
         QJsonArray{
             Text("Роли"), Open("frmROLES", "ROLE_ID=1"), Step({{"form", "frmRole"}, {"hover", "grdTables"}}),
             // The click waits until the panel shows.
             Step({{"form", "frmRole"}, {"picture", "role-panel"}, {"click", "btnAddTables"}}),
             Step({{"form", "frmTABLES"}, {"row", "TABLE_ID=120"}, {"click", "btnOk"}}),
             Step({{"form", "frmRole"}, {"picture", "role-added"}, {"click", "btnSave"}}),
             Open("frmROLES", "ROLE_ID=1"), Step({{"form", "frmRole"}, {"picture", "role-added-reopened"}})},
         "role-added-reopened");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = JournalRequests(journal, "SetDirectoryItems");
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString();
    EXPECT_EQ(JournalTyped(saves[0], "ROLE_ID"), "Double 1");
    // One packet per action, the role's own and the new one, each naming
    // its action's row once; the states the editor keeps travel as blobs.
    const auto actions = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/ROLES_ACTIONS.tsv"));
    std::set<double> stored;
    for (int row = 0; row < actions->RecordCount(); ++row)
        if (actions->RowValue(row, actions->FieldByName(u"Role_ID")).toDouble() == 1)
            stored.insert(actions->RowValue(row, actions->FieldByName(u"ROLE_ACTION_ID")).toDouble());
    ASSERT_FALSE(stored.empty());
    const QList<QJsonObject> blobs = JournalRequests(journal, "SetBlob");
    ASSERT_EQ(blobs.size(), qsizetype(stored.size() + 1))
        << JournalOperations(journal).join(u' ').toStdString();
    std::set<double> sent;
    for (const QJsonObject &blob : blobs) {
        EXPECT_EQ(JournalTyped(blob, "Table_ID"), "Double 102");
        EXPECT_EQ(JournalTyped(blob, "Blob_Field_Name"), "String CONDITIONS_FILTER");
        sent.insert(JournalNumber(blob, "Key_Value"));
    }
    ASSERT_EQ(sent.size(), size_t(blobs.size())) << "each action once";
    std::vector<double> added;
    std::set_difference(sent.begin(), sent.end(), stored.begin(), stored.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "the new action's row, under the key the server gave it";
    EXPECT_GT(added[0], *stored.rbegin());

    const QString panel = Texts("role-panel");
    EXPECT_TRUE(panel.contains(QLatin1String("button\tbtnAddTables"))) << panel.toStdString();
    const QString reopened = Texts("role-added-reopened");
    // The claims' row (table 120) is the role's, read back under its new key.
    static const QRegularExpression claimsRow(QStringLiteral("^row\t\\d+\t1\t120\t"),
                                              QRegularExpression::MultilineOption);
    EXPECT_TRUE(reopened.contains(claimsRow)) << reopened.toStdString();
    for (const char *name : {"role-panel", "role-added", "role-added-reopened"})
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
    EXPECT_EQ(JournalNumber(saves[0], "User_ID"), 2);
    EXPECT_EQ(JournalNumber(saves[0], "Secrecy_Stamp_ID"), 2);
    EXPECT_EQ(JournalParameter(saves[0], "Secrecy_Stamp").toString(), Text("Конфиденциально"));
    // A date goes as its day number.
    EXPECT_EQ(JournalNumber(saves[0], "DEACTIVATE_AT"),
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
    EXPECT_EQ(JournalNumber(saves[0], "System_Trigger_ID"), 9002);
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

// The menu designer asks before an item goes, in words: the server's
// message table has the question's text.
TEST_F(DemoAdministrationTest, DeletingAMenuItemAsksInWords)
{
    Play("admin", "admin-1",
         QJsonArray{
             Text("Конструктор меню"),
             Step({{"form", "frmMenuDesigner"}, {"row", "Main_Menu_Item_ID=48"}, {"click", "btnDelete"}}),
             Step({{"answer", "Yes"}, {"picture", "menu-delete-question"}}),
             Step({{"form", "frmMenuDesigner"}, {"picture", "menu-after-delete"}})},
         "menu-after-delete");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    const QStringList question = Lines("menu-delete-question");
    EXPECT_TRUE(question.contains(Text("text\tУдалить выбранную запись?")))
        << question.join(u'\n').toStdString();
    EXPECT_TRUE(question.contains(Text("caption\tВнимание"))) << question.join(u'\n').toStdString();
    const QList<QJsonObject> deletions = JournalRequests(FServer->Journal(), "DelDirectoryItem");
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(JournalNumber(deletions[0], "MAIN_MENU_ITEM_ID"), 48);
    // A question box is smaller than a window: kept as it is.
    KeepFile(Picture("menu-delete-question"), QStringLiteral("menu-delete-question.png"));
    Keep("menu-after-delete");
}

// A field-change trigger turned into a user button is refused while it has
// no picture, and the box says so; with a picture chosen from the office's
// own it is saved. A changed trigger closed without saving asks in words.
TEST_F(DemoAdministrationTest, ATriggerWithoutItsPictureIsRefusedInWordsAndSavedOnceItHasOne)
{
    Play(
        "admin", "admin-1",
        QJsonArray{
            Text("Системные триггеры"), Open("frmSYSTEM_TRIGGERS", "SYSTEM_TRIGGER_ID=9002"),
            Step({{"form", "frmSystemTrigger"},
                  {"set", "edtSYSTEM_TRIGGER"},
                  {"text", Text("Проверка региона клиента")}}),
            Step({{"form", "frmSystemTrigger"}, {"click", "btnClose"}}),
            Step({{"answer", "No"}, {"picture", "trigger-close-question"}}),
            Open("frmSYSTEM_TRIGGERS", "SYSTEM_TRIGGER_ID=9003"),
            Step({{"form", "frmSystemTrigger"},
                  {"set", "dleSYSTEM_TRIGGER_TYPE_ID"},
                  {"value", Text("Кнопка пользователя")},
                  {"click", "btnMySave"}}),
            Step({{"answer", "OK"}, {"picture", "trigger-refused"}}),
            Step({{"form", "frmSystemTrigger"}, {"picture", "trigger-without-picture"}}),
            Step({{"form", "frmSystemTrigger"},
                  {"set", "dleSYSTEM_PICTURE_ID"},
                  {"value", Text("Продление")}}),
            // Saving closes the editor.
            Step({{"form", "frmSystemTrigger"}, {"picture", "trigger-with-picture"}, {"click", "btnMySave"}}),
            Step({{"form", "frmSYSTEM_TRIGGERS"}, {"picture", "triggers-after-button"}})},
        "triggers-after-button");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();

    const QStringList closing = Lines("trigger-close-question");
    EXPECT_TRUE(closing.contains(Text("text\tДанные были изменены. Сохранить изменения?")))
        << closing.join(u'\n').toStdString();
    const QStringList refused = Lines("trigger-refused");
    EXPECT_TRUE(refused.filter(QStringLiteral("text\t")).join(u' ').contains(Text("«Картинка»")))
        << refused.join(u'\n').toStdString();

    // One save: the trigger with its new type and the picture chosen.
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 80);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalNumber(saves[0], "System_Trigger_ID"), 9003);
    EXPECT_EQ(JournalNumber(saves[0], "System_Trigger_Type_ID"), 10);
    EXPECT_EQ(JournalNumber(saves[0], "SYSTEM_PICTURE_ID"), 1);
    for (const char *box : {"trigger-close-question", "trigger-refused"})
        KeepFile(Picture(box), QLatin1String(box) + QStringLiteral(".png"));
    for (const char *name : {"trigger-without-picture", "trigger-with-picture", "triggers-after-button"})
        Keep(name);
}

// The operator's role renamed: the lists of users' roles and of the roles'
// actions name it anew at once.
TEST_F(DemoAdministrationTest, ARenamedRoleShowsInTheListsOfUsersRolesAndRoleActions)
{
    const QString renamed = Text("Операционист и кассир");
    Play("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"),
                    Step({{"form", "frmRole"}, {"set", "edtROLE"}, {"text", renamed}}),
                    Step({{"form", "frmRole"}, {"click", "btnSave"}}), Text("Роли пользователей"),
                    Step({{"form", "frmUSERS_ROLES"}, {"picture", "users-roles-renamed"}}),
                    Text("Действия ролей"),
                    Step({{"form", "frmROLES_ACTIONS"}, {"picture", "role-actions-renamed"}})},
         "role-actions-renamed");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    for (const char *list : {"users-roles-renamed", "role-actions-renamed"}) {
        EXPECT_TRUE(Texts(list).contains(renamed)) << list << "\n" << Texts(list).toStdString();
        EXPECT_FALSE(Texts(list).contains(Text("Операционист филиала"))) << list;
        // Each list's window is captioned as its menu item.
        Keep(list);
    }
    EXPECT_EQ(Lines("users-roles-renamed").value(0), Text("Роли пользователей"));
    EXPECT_EQ(Lines("role-actions-renamed").value(0), Text("Действия ролей"));
}

// The administrator designs report templates: the templates list offers
// her every command of it.
TEST_F(DemoAdministrationTest, TheTemplatesListOffersTheAdministratorItsCommands)
{
    Play("admin", "admin-1",
         QJsonArray{Text("Отчеты"), Step({{"form", "frmTemplatesList"}, {"picture", "templates-admin"}})},
         "templates-admin");
    const QStringList shown = Lines("templates-admin");
    for (const char *button :
         {"btnReport", "btnAdd", "btnEditTemplate", "cxButton2", "btnExportTemplate", "btnImportTemplate"})
        EXPECT_TRUE(shown.contains(QStringLiteral("button\t") + QLatin1String(button)))
            << button << "\n"
            << shown.join(u'\n').toStdString();
    Keep("templates-admin");
}

// A caption changed in the table designer is what the table's list shows.
TEST_F(DemoAdministrationTest, ACaptionChangedInTheDesignerIsTheListsColumnCaption)
{
    const QString caption = Text("Контактный телефон");
    Play("admin", "admin-1",
         QJsonArray{Text("Таблицы"), Open("frmTABLES", "TABLE_ID=10"),
                    Step({{"form", "frmTable"}, {"set", "edtFieldCaption_109"}, {"text", caption}}),
                    Step({{"form", "frmTable"}, {"click", "btnSave"}}), Text("Клиенты"),
                    Step({{"form", "frmCLIENTS"}, {"picture", "clients-recaptioned"}})},
         "clients-recaptioned");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 1);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    // Only what the save is made of: no editor's name among its parameters.
    for (const QJsonValue &parameter : saves[0]["params"].toArray())
        EXPECT_FALSE(
            parameter["name"].toString().startsWith(QLatin1String("FIELDCAPTION_"), Qt::CaseInsensitive))
            << parameter["name"].toString().toStdString();
    const QStringList shown = Lines("clients-recaptioned");
    EXPECT_TRUE(shown.contains(QStringLiteral("heading\tPHONE\t") + caption))
        << shown.join(u'\n').toStdString();
    Keep("clients-recaptioned");
}

// A field added to the agents' table in the designer: its record editor
// offers the field's name, caption, type and size; the designer saves it
// with the table, and opened again shows it among the fields.
TEST_F(DemoAdministrationTest, AFieldAddedInTheDesignerIsSavedWithItsTable)
{
    const QString caption = Text("Номер лицензии");
    Play("admin", "admin-1",
         QJsonArray{Text("Таблицы"), Open("frmTABLES", "TABLE_ID=50"),
                    Step({{"form", "frmTable"}, {"click", "btnNewField"}}),
                    Step({{"form", Text("Поле")}, {"picture", "new-field-editor"}}),
                    Step({{"form", Text("Поле")}, {"set", "edtFIELD_NAME"}, {"text", "LICENSE_NO"}}),
                    Step({{"form", Text("Поле")}, {"set", "edtFIELD_CAPTION"}, {"text", caption}}),
                    Step({{"form", Text("Поле")}, {"set", "dleDATA_TYPE_ID"}, {"value", Text("Строка")}}),
                    Step({{"form", Text("Поле")}, {"set", "spnFIELD_SIZE"}, {"text", "20"}}),
                    Step({{"form", Text("Поле")}, {"leave", "spnFIELD_SIZE"}, {"click", "btnSave"}}),
                    Step({{"form", "frmTable"}, {"picture", "table-with-new-field"}, {"click", "btnSave"}}),
                    Text("Таблицы"), Open("frmTABLES", "TABLE_ID=50"),
                    Step({{"form", "frmTable"}, {"picture", "table-reopened-with-field"}})},
         "table-reopened-with-field");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    const QStringList editor = Lines("new-field-editor");
    for (const char *name : {"edtFIELD_NAME", "edtFIELD_CAPTION", "dleDATA_TYPE_ID", "spnFIELD_SIZE"})
        EXPECT_FALSE(
            editor.filter(QRegularExpression(QStringLiteral("^%1\t").arg(QLatin1String(name)))).isEmpty())
            << name << "\n"
            << editor.join(u'\n').toStdString();
    ASSERT_EQ(SavesOf(FServer->Journal(), 1).size(), 1) << Log().toStdString();
    EXPECT_TRUE(Texts("table-reopened-with-field").contains(u'\t' + caption + u'\n'))
        << Texts("table-reopened-with-field").toStdString();
    for (const char *name : {"new-field-editor", "table-with-new-field", "table-reopened-with-field"})
        Keep(name);
}

// A reference book made over the real estate: the book's row is saved, the
// list of books shows it, and the new book opens with the table's rows.
TEST_F(DemoAdministrationTest, AReferenceBookMadeOverATableIsSavedAndOpens)
{
    Play("admin", "admin-1",
         QJsonArray{
             Step({{"item", 65}}), Step({{"form", "frmDirectories"}, {"click", "btnNew"}}),
             Step({{"form", Text("Справочник")}, {"picture", "new-book"}}),
             Step({{"form", Text("Справочник")}, {"set", "dleTABLE_ID"}, {"value", Text("Недвижимость")}}),
             Step({{"form", Text("Справочник")}, {"click", "btnSave"}}),
             Step({{"form", "frmDirectories"}, {"picture", "books-with-new-book"}})},
         "books-with-new-book");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 85);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalNumber(saves[0], "TABLE_ID"), 131);
    // The list of books counts it (the demo office keeps 26), read back
    // from the server with the table's rows.
    EXPECT_TRUE(
        Lines("books-with-new-book").contains(QStringLiteral("label\tlblCount\t") + Text("Справочников: 27")))
        << Texts("books-with-new-book").toStdString();
    const QList<QJsonObject> reads = JournalRequests(FServer->Journal(), "GetDirectory");
    // The demo office's own books are numbered below a thousand; the new
    // one has the key the server gave it.
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const QJsonObject &read) {
        return JournalNumber(read, "DirectoryID") > 1000;
    })) << Log().toStdString();
    for (const char *name : {"new-book", "books-with-new-book"})
        Keep(name);
}

} // namespace
} // namespace vorn::test
