// The demo office's administrator finishes what she starts in her editors:
// a role's condition value typed and chosen again after it was removed, a
// condition built in the filter saved from whichever page shows, a system
// trigger's parameters typed in its grid and its time of change, and the
// history of a contract whose audited premium the operator changed. What was
// sent is read from the server's journal; what a person saw, from the
// pictures and their texts.
#include "DemoProgram.h"
#include "Journal.h"
#include "JournalRows.h"
#include "MemData.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

class DemoAdministrationEditsTest : public DemoWorldTest {
protected:
    // Keeps the picture with the texts it shows.
    void KeepShown(const char *name) const
    {
        Keep(name);
        KeepFile(QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".txt")),
                 QLatin1String(name) + QStringLiteral(".txt"));
    }
};

// The role's saves: the roles are a reference book, saved as its items.
QList<QJsonObject> RoleSaves(const QList<QJsonObject> &journal)
{
    QList<QJsonObject> saves;
    for (const QJsonObject &save : JournalRequests(journal, "SetDirectoryItems"))
        if (JournalNumber(save, "ROLE_ID") > 0)
            saves << save;
    return saves;
}
constexpr double SystemTriggersTable = 80;
// The operator's right to change contracts, with its branch condition.
constexpr int ContractsEditAction = 16;
constexpr int BranchCondition = 2;
constexpr double ContractsBranchField = 308;
// Its place among the contract's fields a condition is chosen from.
constexpr int BranchFieldItem = 6;
// The contracts' place among the tables an action is chosen on.
constexpr int ContractsTableItem = 1;

// Chooses the item of that place (from 0) in the drop-down of a grid's
// current cell, by keys as a person does without the mouse: F2 opens the
// cell's drop-down editor, Down steps to the item, Enter takes it.
QJsonArray ChooseInCell(const char *form, int item)
{
    QJsonArray steps{On(form, {{"key", "F2"}})};
    for (int step = 0; step <= item; ++step)
        steps.append(On(form, {{"key", "Down"}}));
    steps.append(On(form, {{"key", "Enter"}}));
    return steps;
}

// The rows of a save's sub-table, or none.
std::unique_ptr<TdxMemData> SavedRows(const QJsonObject &save, int table)
{
    auto rows = std::make_unique<TdxMemData>();
    if (!JournalTableRows(save, table, *rows))
        return nullptr;
    return rows;
}

// The operator's branch condition, removed, is given back: a new condition
// row takes its field from the drop-down and its value typed into its cell;
// the value of a condition kept is typed over in its cell too. The save
// carries both values and the removal.
TEST_F(DemoAdministrationEditsTest, ARoleConditionsValueIsTypedIntoItsCell)
{
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Роли"), Open("frmROLES", "ROLE_ID=2"),
             On("frmRole", {{"row", QStringLiteral("Role_Action_ID=%1").arg(ContractsEditAction)}}),
             On("frmRole", {{"hover", "grdConditions"}}),
             On("frmRole", {{"row", QStringLiteral("Accept_Action_Condition_ID=%1").arg(BranchCondition)},
                            {"click", "btnDelCondition"}}),
             On("frmRole", {{"click", "btnAddCondition"}}), On("frmRole", {{"key", "Home"}})}
             // "Равно" is the first condition.
             + ChooseInCell("frmRole", BranchFieldItem) + QJsonArray{On("frmRole", {{"key", "Right"}})}
             + ChooseInCell("frmRole", 0)
             + QJsonArray{On("frmRole", {{"key", "End"}}),
                          On("frmRole",
                             {{"type", "grdConditions"}, {"text", "%BRANCH_ID%"}, {"key", "Enter"}}),
                          On("frmRole", {{"picture", "role-condition-typed"}, {"click", "btnSave"}}),
                          Step({{"form", "frmROLES"}, {"picture", "roles-after-condition"}})},
         "roles-after-condition");
    KeepShown("role-condition-typed");

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = RoleSaves(journal);
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString() << "\n"
                               << Log().toStdString();
    const auto conditions = SavedRows(saves[0], 2);
    ASSERT_TRUE(conditions) << "the save carries no condition rows";
    bool given = false;
    bool removed = false;
    for (int row = 0; row < conditions->RecordCount(); ++row) {
        const auto value = [&](const char16_t *name) {
            const TField *field = conditions->FindField(name);
            return field ? conditions->RowValue(row, *field) : QVariant();
        };
        if (value(u"Sys_Is_Deleted_Row").toBool()) {
            removed = removed || value(u"Accept_Action_Condition_ID").toDouble() == BranchCondition;
            continue;
        }
        if (value(u"Table_Field_ID").toDouble() == ContractsBranchField
            && value(u"Value").toString() == u"%BRANCH_ID%"
            && value(u"Role_Action_ID").toDouble() == ContractsEditAction
            && value(u"Action_Condition_Type_ID").toDouble() == 1)
            given = true;
    }
    EXPECT_TRUE(removed) << "the old condition goes";
    EXPECT_TRUE(given) << "the branch condition is given back";
}

// A new action, its table chosen and not yet saved, offers the table's
// fields to its conditions at once: the branch is chosen from the drop-down
// and the condition goes with the new action in the save.
TEST_F(DemoAdministrationEditsTest, ANewActionOffersItsTablesFieldsBeforeTheSave)
{
    constexpr double ContractsTable = 30;
    Walk("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"), On("frmRole", {{"hover", "grdTables"}}),
                    On("frmRole", {{"click", "btnAddTable"}}), On("frmRole", {{"key", "Home"}})}
             // "Удаление" is the fourth action.
             + ChooseInCell("frmRole", 3) + QJsonArray{On("frmRole", {{"key", "Right"}})}
             + ChooseInCell("frmRole", ContractsTableItem)
             + QJsonArray{On("frmRole", {{"hover", "grdConditions"}}),
                          On("frmRole", {{"click", "btnAddCondition"}}), On("frmRole", {{"key", "Home"}})}
             + ChooseInCell("frmRole", BranchFieldItem)
             + QJsonArray{On("frmRole", {{"key", "End"}}),
                          On("frmRole",
                             {{"type", "grdConditions"}, {"text", "%BRANCH_ID%"}, {"key", "Enter"}}),
                          On("frmRole", {{"picture", "role-new-action"}, {"click", "btnSave"}}),
                          Step({{"form", "frmROLES"}, {"picture", "roles-after-new-action"}})},
         "roles-after-new-action");
    KeepShown("role-new-action");

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = RoleSaves(journal);
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString() << "\n"
                               << Log().toStdString();
    const auto actions = SavedRows(saves[0], 0);
    const auto conditions = SavedRows(saves[0], 2);
    ASSERT_TRUE(actions && conditions) << "the save carries no action or no condition";
    double added = 0;
    for (int row = 0; row < actions->RecordCount(); ++row)
        if (actions->RowFloat(row, actions->FieldByName(u"Table_ID")) == ContractsTable
            && actions->RowFloat(row, actions->FieldByName(u"Action_Type_ID")) == 4)
            added = actions->RowFloat(row, actions->FieldByName(u"Role_Action_ID"));
    ASSERT_LT(added, 0) << "the new action goes under its temporary key";
    bool branch = false;
    for (int row = 0; row < conditions->RecordCount(); ++row)
        branch = branch
                 || (conditions->RowFloat(row, conditions->FieldByName(u"Role_Action_ID")) == added
                     && conditions->RowFloat(row, conditions->FieldByName(u"Table_Field_ID"))
                            == ContractsBranchField
                     && conditions->RowText(row, conditions->FieldByName(u"Value")) == u"%BRANCH_ID%");
    EXPECT_TRUE(branch) << "the new action's branch condition goes with it";
}

// A condition built in the filter, then the standard page opened and a
// half-made row deleted there: the save says the filter's condition would
// not be saved, and answered "No" shows the filter again; saved from there,
// the action carries the condition the filter shows.
TEST_F(DemoAdministrationEditsTest, AFilterConditionIsSavedOrToldFromEitherPage)
{
    constexpr int ContractsViewAction = 14;
    const QString number = Text("АЛ-000001");
    Walk("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"),
                    On("frmRole", {{"row", QStringLiteral("Role_Action_ID=%1").arg(ContractsViewAction)}}),
                    On("frmRole", {{"tab", "tProf"}}), On("frmRole", {{"tab", "tFilter"}}),
                    On("frmRole", {{"click", "FilterAddCondition"}}),
                    On("frmRole", {{"set", "FilterField"}, {"text", Text("Номер полиса (NUMBER)")}}),
                    On("frmRole", {{"keys", "FilterValue"}, {"text", number}}),
                    On("frmRole", {{"tab", "tStandart"}}), On("frmRole", {{"hover", "grdConditions"}}),
                    On("frmRole", {{"click", "btnAddCondition"}}),
                    On("frmRole", {{"click", "btnDelCondition"}}), On("frmRole", {{"click", "btnSave"}}),
                    Step({{"answer", "No"}, {"picture", "role-filter-question"}}),
                    On("frmRole", {{"picture", "role-filter-shown"}, {"click", "btnSave"}}),
                    Step({{"form", "frmROLES"}, {"picture", "roles-after-filter"}})},
         "roles-after-filter");
    KeepBox("role-filter-question");
    KeepShown("role-filter-shown");

    const QString question = Texts("role-filter-question");
    EXPECT_TRUE(question.contains(Text("Профессионaльный"))) << question.toStdString();
    EXPECT_TRUE(question.contains(Text("не будет"))) << question.toStdString();
    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = RoleSaves(journal);
    ASSERT_EQ(saves.size(), 1) << "nothing saved on the question; "
                               << JournalOperations(journal).join(u' ').toStdString();
    const auto actions = SavedRows(saves[0], 0);
    ASSERT_TRUE(actions) << "the save carries no action";
    QString sent;
    for (int row = 0; row < actions->RecordCount(); ++row)
        if (actions->RowFloat(row, actions->FieldByName(u"Role_Action_ID")) == ContractsViewAction)
            sent = actions->RowText(row, actions->FieldByName(u"Conditions_SQL"));
    EXPECT_TRUE(sent.contains(QStringLiteral("%ALIAS%.NUMBER")) && sent.contains(number))
        << sent.toStdString();
}

// The prolongation's parameters are typed in their grid: a row added with
// "+" takes its type from the drop-down and its name and caption typed into
// its cells, and goes with the save. The list then shows the trigger changed
// at the time of the save, not at the time it was loaded.
TEST_F(DemoAdministrationEditsTest, ASystemTriggersParametersAreTypedInTheGrid)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Системные триггеры"), Open("frmSYSTEM_TRIGGERS", "SYSTEM_TRIGGER_ID=9010"),
                    On("frmSystemTrigger", {{"click", "btnAddParameter"}}),
                    On("frmSystemTrigger", {{"key", "Home"}})} // "Строка" is the first data type.
             + ChooseInCell("frmSystemTrigger", 0)
             + QJsonArray{On("frmSystemTrigger", {{"key", "Right"}}),
                          On("frmSystemTrigger",
                             {{"type", "grdParameters"}, {"text", "AGENT"}, {"key", "Enter"}}),
                          On("frmSystemTrigger", {{"key", "Right"}}),
                          On("frmSystemTrigger",
                             {{"type", "grdParameters"}, {"text", Text("Агент")}, {"key", "Enter"}}),
                          On("frmSystemTrigger",
                             {{"picture", "trigger-parameters-typed"}, {"click", "btnMySave"}}),
                          Step({{"form", "frmSYSTEM_TRIGGERS"}, {"picture", "triggers-after-save"}})},
         "triggers-after-save");
    KeepShown("trigger-parameters-typed");
    KeepShown("triggers-after-save");

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = SavesOf(journal, SystemTriggersTable);
    ASSERT_EQ(saves.size(), 1) << JournalOperations(journal).join(u' ').toStdString() << "\n"
                               << Log().toStdString();
    const auto parameters = SavedRows(saves[0], 1);
    ASSERT_TRUE(parameters) << "the save carries no parameter rows";
    bool added = false;
    for (int row = 0; row < parameters->RecordCount(); ++row)
        if (parameters->RowText(row, parameters->FieldByName(u"Parameter_Name")) == u"AGENT")
            added = parameters->RowText(row, parameters->FieldByName(u"Parameter_Caption")) == Text("Агент")
                    && parameters->RowFloat(row, parameters->FieldByName(u"Data_Type_ID")) == 1;
    EXPECT_TRUE(added) << "the parameter typed goes with the save";
    // The list names the time of the save.
    const QStringList rows = Lines("triggers-after-save")
                                 .filter(QRegularExpression(QStringLiteral("^cells\t")))
                                 .filter(Text("Продлить договоры"));
    ASSERT_EQ(rows.size(), 1) << Texts("triggers-after-save").toStdString();
    EXPECT_FALSE(rows[0].contains(QStringLiteral("01.12.2026 09:00:00"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))))
        << rows[0].toStdString();
}

// The operator changes the premium of АЛ-000001, whose premium the office
// audits; the administrator's search of contracts in history, with the
// head office's branch asked, shows the change among the contract's
// versions, only versions of the head office, and every column once and
// filled.
TEST_F(DemoAdministrationEditsTest, TheHistoryShowsAnAuditedChangeUnderItsConditions)
{
    const QString contract = Text("АЛ-000001");
    Walk("operator", "operator-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On("frmCONTRACTS1", {{"set", "curPREMIUM"}, {"text", "46400"}}),
                      On("frmCONTRACTS1", {{"leave", "curPREMIUM"}}),
                      On("frmCONTRACTS1", {{"click", "btnSave"}}),
                      On("frmCONTRACTS", {{"picture", "contracts-after-premium"}})}),
         "contracts-after-premium");
    ASSERT_EQ(JournalRequests(FServer->Journal(), "SetTableRecords").size(), 1) << Log().toStdString();

    FServer->ClearJournal();
    FPictures = FHome.filePath("pictures-admin");
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "SearchInHistoryBool"}, {"value", 1}}),
                    // The operator's search by her client is kept: every client is asked for now.
                    On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 0}}),
                    On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    On("frmCONTRACTS", {{"picture", "history-found"}})},
         "history-found");
    KeepShown("history-found");
    const QList<QJsonObject> searches = JournalRequests(FServer->Journal(), "GetTableData");
    ASSERT_FALSE(searches.isEmpty());
    EXPECT_EQ(JournalNumber(searches.last(), "Search_In_History_Bool"), 1);

    const QStringList shown = Lines("history-found");
    const QString text = Texts("history-found");
    const QStringList rows = shown.filter(QRegularExpression(QStringLiteral("^row\t")));
    ASSERT_FALSE(rows.isEmpty()) << text.toStdString();
    // The change saved is there, among the versions of the contract.
    const QStringList changed = rows.filter(contract);
    EXPECT_FALSE(changed.filter(QRegularExpression(QStringLiteral("46[  ]?400"))).isEmpty())
        << text.toStdString();
    // Astana's contracts are not of the branch asked.
    EXPECT_TRUE(rows.filter(Text("Астан")).isEmpty()) << text.toStdString();
    EXPECT_TRUE(rows.filter(Text("АС-000002")).isEmpty()) << text.toStdString();
    // Each column once, and the rows show the contract's client and branch.
    const QStringList headings = shown.filter(QRegularExpression(QStringLiteral("^heading\t")));
    QStringList captions;
    for (const QString &heading : headings)
        captions << heading.section(u'\t', 2);
    for (const QString &caption : captions)
        EXPECT_EQ(captions.count(caption), 1) << caption.toStdString() << "\n" << text.toStdString();
    for (const QString &row : changed) {
        EXPECT_TRUE(row.contains(Text("Ахметов Арман Серикович"))) << row.toStdString();
        EXPECT_TRUE(row.contains(Text("Головной офис"))) << row.toStdString();
    }
}

} // namespace
} // namespace vorn::test
