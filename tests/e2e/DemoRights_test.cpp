// What the demo office lets its administrator do: everything, as the README
// says, with every table, as the program reads her roles' rights; and, in
// the program, the clients opened from their list and a new one created.
#include "DemoProgram.h"
#include "DemoRights.h"
#include "RoleRights.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Every table of the description, every action: the rows of a table's own
// never leave her with less than the row for every table gives.
TEST(DemoRights, TheAdministratorMayDoEverythingWithEveryTable)
{
    const std::unique_ptr<TdxMemData> rights = RoleActionsOf("admin");
    ASSERT_GT(rights->RecordCount(), 0);
    const auto tables = DemoWorldTable("description/mddirTABLES.tsv");
    ASSERT_GT(tables->RecordCount(), 10);
    for (int row = 0; row < tables->RecordCount(); ++row) {
        const double table = tables->RowValue(row, tables->FieldByName(u"Table_ID")).toDouble();
        const std::string name =
            tables->RowValue(row, tables->FieldByName(u"Table_Name")).toString().toStdString();
        for (int action : {atView, atInsert, atUpdate, atExtSearch})
            EXPECT_TRUE(GetActionRights(action, *rights, nullptr, table, nullptr))
                << name << " action " << action;
        TActionTypeSet allowed;
        GetAllowedActions(allowed, *rights, table);
        EXPECT_EQ(allowed, TActionTypeSet::All()) << name;
    }
}

class DemoRightsTest : public DemoWorldTest {};

// The administrator opens a client from the list by Enter, editable, and
// creates one by "+": no "Нет прав", and the new client is saved.
TEST_F(DemoRightsTest, TheAdministratorOpensAClientByEnterAndCreatesOne)
{
    const QString name = Text("Абенова Салтанат Маратовна");
    Walk("admin", "admin-1",
         QJsonArray{Text("Клиенты"), On("frmCLIENTS", {{"row", "CLIENT_ID=1"}, {"enter", "grdMain"}}),
                    On("frmCLIENTS1", {{"picture", "admin-client"}, {"click", "btnClose"}}),
                    On("frmCLIENTS", {{"picture", "admin-clients"}, {"click", "btnNew"}}),
                    On("frmCLIENTS0", {{"set", "edtNAME"}, {"text", name}}),
                    On("frmCLIENTS0", {{"set", "dleREGION_ID"}, {"value", 1}}),
                    On("frmCLIENTS0", {{"set", "dleBRANCH_ID"}, {"value", 1}}),
                    On("frmCLIENTS0", {{"picture", "admin-new-client"}, {"click", "btnSave"}}),
                    Step({{"bar", "frmCLIENTS"}}), On("frmCLIENTS", {{"picture", "admin-client-saved"}})},
         "admin-client-saved");

    EXPECT_FALSE(Log().contains(Text("Нет прав"))) << Log().toStdString();
    const QStringList client = Lines("admin-client");
    EXPECT_TRUE(client.contains("button\tbtnSave")) << Texts("admin-client").toStdString();
    EXPECT_FALSE(Texts("admin-client").contains(QLatin1String("lblReadOnly")))
        << Texts("admin-client").toStdString();
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 10);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "NAME").toString(), name);
    for (const char *picture : {"admin-client", "admin-clients", "admin-new-client", "admin-client-saved"})
        Keep(picture);
}

// A table named on the command line gets what the menu gives: the operator
// has no right of any kind on the users' roles or the users, so nothing of
// them opens, nothing of them is read, and a box says why.
struct TRefusedTable {
    const char *Name;
    QStringList Arguments;
    double Table;
    const char *Form;
    const char *Says;
};

class DemoCommandLineRights : public DemoWorldTest, public ::testing::WithParamInterface<TRefusedTable> {};

TEST_P(DemoCommandLineRights, ATableHerRolesDoNotShowHerOpensNothing)
{
    const TRefusedTable refused = GetParam();
    FArguments = refused.Arguments;
    Walk("operator", "operator-1",
         QJsonArray{Step({{"answer", "OK"}, {"picture", "refused"}}), Step({{"geometry", "after-refusal"}})},
         "after-refusal");

    EXPECT_TRUE(Texts("refused").contains(Text(refused.Says))) << Texts("refused").toStdString();
    EXPECT_FALSE(QFile::exists(Picture(refused.Form))) << refused.Form << " opened";
    // The logon reads her own roles; nothing else of the table is read.
    for (const QJsonObject &read : JournalRequests(FServer->Journal(), "GetTableData"))
        if (JournalParameter(read, "User_ID_Search_Value").isNull()) {
            EXPECT_NE(JournalNumber(read, "Search_In_Table_ID"), refused.Table) << "the table was read";
        }
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "DelTableRecord").isEmpty());
    KeepBox("refused");
}

INSTANTIATE_TEST_SUITE_P(Operator, DemoCommandLineRights,
                         ::testing::Values(TRefusedTable{"UsersRolesList",
                                                         {"/TABLEID:100"},
                                                         100,
                                                         "frmUSERS_ROLES",
                                                         "Нет прав на просмотр таблицы «Роли пользователей»"},
                                           TRefusedTable{"TheAdministratorsCard",
                                                         {"/TABLEID:136", "/ID:1"},
                                                         136,
                                                         "frmUSERS1",
                                                         "Нет прав на просмотр таблицы «Пользователи»"},
                                           TRefusedTable{
                                               "ANewUsersRole",
                                               {"/TABLEID:100", "/ID:0"},
                                               100,
                                               "frmUSERS_ROLES0",
                                               "Нет прав на создание записей таблицы «Роли пользователей»"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The report templates she may only look at, named on the command line: their
// list offers no new template and no delete, and a template opens read-only.
TEST_F(DemoRightsTest, ATableSheMayOnlyLookAtOffersHerNoChange)
{
    FArguments = QStringList{"/TABLEID:110"};
    Walk("operator", "operator-1",
         QJsonArray{On("frmQB_TEMPLATES", {{"picture", "templates"}}),
                    On("frmQB_TEMPLATES", {{"row", "QB_TEMPLATE_ID=1"}, {"click", "btnEdit"}}),
                    On("frmQB_TEMPLATES1", {{"picture", "template"}})},
         "template");

    const QStringList list = Lines("templates");
    for (const char *command : {"btnNew", "btnDel", "btnUnion"})
        EXPECT_TRUE(!list.contains(QStringLiteral("button\t") + QLatin1String(command))
                    || list.contains(QStringLiteral("disabled\t") + QLatin1String(command)))
            << command << " is offered:\n"
            << Texts("templates").toStdString();
    const QStringList record = Lines("template");
    EXPECT_TRUE(!record.contains(QStringLiteral("button\tbtnSave"))
                || record.contains(QStringLiteral("disabled\tbtnSave")))
        << "the template offers its save:\n"
        << Texts("template").toStdString();
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "DelTableRecord").isEmpty());
    EXPECT_TRUE(SavesOf(FServer->Journal(), 110).isEmpty());
    Keep("templates");
}

// The operator changes the head office's clients and contracts and only looks
// at the Astana branch's: a client she creates for Astana, her own client
// moved to Astana and her branch's contract moved there would be records
// she could no longer change. Each save is refused before it is sent,
// naming the field, and the form keeps what she typed.
TEST_F(DemoRightsTest, ARecordSavedOutsideHerConditionIsRefusedBeforeItIsSent)
{
    const QString name = Text("Сейткали Айгерим Болатовна");
    Walk("operator", "operator-1",
         QJsonArray{Text("Клиенты"), On("frmCLIENTS", {{"click", "btnNew"}}),
                    On("frmCLIENTS0", {{"set", "edtNAME"}, {"text", name}}),
                    On("frmCLIENTS0", {{"set", "dleREGION_ID"}, {"value", 2}}),
                    On("frmCLIENTS0", {{"set", "dleBRANCH_ID"}, {"value", 2}}),
                    On("frmCLIENTS0", {{"click", "btnSave"}}),
                    Step({{"answer", "OK"}, {"picture", "new-client-refused"}}),
                    On("frmCLIENTS0", {{"picture", "new-client-kept"}, {"click", "btnClose"}}),
                    Step({{"answer", "No"}}), Open("frmCLIENTS", "CLIENT_ID=1"),
                    On("frmCLIENTS1", {{"set", "dleBRANCH_ID"}, {"value", 2}}),
                    On("frmCLIENTS1", {{"click", "btnSave"}}),
                    Step({{"answer", "OK"}, {"picture", "moved-client-refused"}}),
                    On("frmCLIENTS1", {{"picture", "moved-client-kept"}})},
         "moved-client-kept");

    for (const char *box : {"new-client-refused", "moved-client-refused"}) {
        EXPECT_TRUE(Texts(box).contains(Text("значение поля «Филиал»")))
            << box << ": " << Texts(box).toStdString();
        KeepBox(box);
    }
    EXPECT_TRUE(Texts("new-client-kept").contains(QStringLiteral("edtNAME\t") + name))
        << Texts("new-client-kept").toStdString();
    EXPECT_TRUE(
        Texts("moved-client-kept").contains(QStringLiteral("dleBRANCH_ID\t") + Text("Филиал в Астане")))
        << Texts("moved-client-kept").toStdString();
    EXPECT_TRUE(SavesOf(FServer->Journal(), 10).isEmpty()) << "a client was sent";
}

// A contract of the Astana branch is one she may only look at: a risk of it
// opens as read-only as the contract, saying why, and offers no save.
TEST_F(DemoRightsTest, ARiskOfAContractSheMayOnlyLookAtOpensReadOnly)
{
    const char *contract = "frmCONTRACTS2";
    const QString risk = Text("Риск");
    Walk("operator", "operator-1",
         ContractsOf("Петрова Анна Ивановна",
                     {OpenContract(2), On(contract, {{"tab", Text("Риски и покрытия")}}),
                      On(contract, {{"picture", "read-only-contract"}}),
                      On(contract, {{"row", "CONTRACT_RISK_ID=5"}, {"dblclick", "DynamicGRD1010"}}),
                      Step({{"form", risk}, {"picture", "risk-of-a-read-only-contract"}})}),
         "risk-of-a-read-only-contract");

    EXPECT_TRUE(Texts("read-only-contract").contains(QStringLiteral("label\tlblReadOnly\t")))
        << Texts("read-only-contract").toStdString();
    const QStringList shown = Lines("risk-of-a-read-only-contract");
    EXPECT_FALSE(shown.contains("button\tbtnSave")) << Texts("risk-of-a-read-only-contract").toStdString();
    EXPECT_TRUE(
        Texts("risk-of-a-read-only-contract").contains(QStringLiteral("label\tlblReadOnly\tТолько просмотр")))
        << Texts("risk-of-a-read-only-contract").toStdString();
    EXPECT_TRUE(SavesOf(FServer->Journal(), 30).isEmpty());
    EXPECT_TRUE(SavesOf(FServer->Journal(), 40).isEmpty());
    Keep("risk-of-a-read-only-contract");
}

} // namespace
} // namespace vorn::test
