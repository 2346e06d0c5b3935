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

} // namespace
} // namespace vorn::test
