// A contract's own records in the demo office, walked through by the
// program itself: a new contract's insured vehicle saved with it and read
// back from the server's rows when the contract is opened again; the
// operator adding one of the office's agents to a contract. The server's
// journal tells what was sent; the pictures and texts what the person saw.
#include "DemoProgram.h"
#include "FixtureTable.h"
#include "MemData.h"

namespace vorn::test {
namespace {

class DemoContractWalkTest : public DemoWorldTest {
protected:
    // The text an editor showed in the picture's texts; "(none)" without it.
    QString Shown(const char *picture, const QString &editor) const
    {
        for (const QString &line : Lines(picture))
            if (line.startsWith(editor + u'\t'))
                return line.section(u'\t', 1);
        return QStringLiteral("(none)");
    }
};

// The steps that find one client's contracts in the contracts' search window.
QJsonArray ContractsOf(const QString &client)
{
    return {Text("Поиск договоров"),
            Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
            Step({{"form", "frmCONTRACTS"}, {"set", "edtCLIENT_NAME_Simple"}, {"text", client}}),
            Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}})};
}

// A new contract's head: number, insured (client 7, an organisation, the
// only one of that name), branch, region, currency and premium.
QJsonArray NewContract(const char *form, const QString &number)
{
    return {Text("Новый договор"),
            Step({{"form", form}, {"set", "edtNUMBER"}, {"text", number}}),
            Step({{"form", form}, {"press", "bdtCLIENT_ID"}}),
            Step({{"form", "frmCLIENTS"}, {"row", "CLIENT_ID=7"}, {"click", "btnOk"}}),
            Step({{"form", form}, {"set", "dleBRANCH_ID"}, {"value", 1}}),
            Step({{"form", form}, {"set", "dleREGION_ID"}, {"value", 1}}),
            Step({{"form", form}, {"set", "dleCURRENCY_ID"}, {"value", 1}}),
            Step({{"form", form}, {"set", "curPREMIUM"}, {"text", "50000"}})};
}

const QString Insured = Text("АО «КазТрансСервис»");
// The forms of a new sub-table row, by their captions (their keys' captions).
const QString AgentForm = Text("Агент договора");
constexpr double Vehicles = 130;

// A new contract insuring a vehicle: one save carries the vehicle under a
// temporary key and the contract pointing at it by that key; the server
// keeps the vehicle under a key of its own and the contract pointing at
// that key, so that the contract opened again shows its vehicle, read from
// the server's rows.
TEST_F(DemoContractWalkTest, ANewContractsVehicleIsSavedWithItAndShownWhenItIsOpenedAgain)
{
    const QString number = Text("АЛ-900101");
    const char *form = "frmCONTRACTS0";
    Walk("admin", "admin-1",
         NewContract(form, number)
             + QJsonArray{Step({{"form", form}, {"set", "dleOBJECT_TABLE_ID"}, {"value", Vehicles}}),
                          Step({{"form", form}, {"set", "edtMAKE"}, {"text", "Toyota"}}),
                          Step({{"form", form}, {"set", "edtMODEL"}, {"text", "Camry"}}),
                          Step({{"form", form}, {"set", "edtPLATE"}, {"text", Text("777 АВС 02")}}),
                          Step({{"form", form}, {"set", "spnMADE_YEAR"}, {"text", "2020"}}),
                          Step({{"form", form}, {"picture", "vehicle-contract"}, {"click", "btnSave"}})}
             + ContractsOf(Insured)
             + QJsonArray{Open("frmCONTRACTS", "NUMBER=" + number),
                          Step({{"form", "frmCONTRACTS500002"}, {"picture", "vehicle-contract-reopened"}})},
         "vehicle-contract-reopened");

    // One save: the vehicle under its temporary key, the contract pointing at it.
    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    const double sentObject = JournalParameter(saves[0], "OBJECT_ID").toString().toDouble();
    EXPECT_LT(sentObject, 0) << "a temporary key";
    EXPECT_EQ(JournalParameter(saves[0], "OBJECT_TABLE_ID").toString(), "130");
    // The contract opened again asks for its vehicle by the key the server gave.
    bool asked = false;
    for (const QJsonObject &read : JournalRequests(FServer->Journal(), "GetTableData"))
        asked = asked
                || (JournalParameter(read, "Search_In_Table_ID").toString() == "130"
                    && JournalParameter(read, "VEHICLE_ID_Search_Value").toString() == "500001");
    EXPECT_TRUE(asked) << "the vehicle read back by its key";
    // What the person typed is what the form shows again.
    EXPECT_EQ(Shown("vehicle-contract-reopened", "edtNUMBER"), number);
    EXPECT_TRUE(Texts("vehicle-contract-reopened")
                    .contains(QStringLiteral("dleOBJECT_TABLE_ID\t") + Text("Транспортное средство")))
        << Texts("vehicle-contract-reopened").toStdString();
    for (const char *name : {"vehicle-contract", "vehicle-contract-reopened"})
        Keep(name);
}

// The operator adds one of the office's agents to a contract of her branch:
// the agents' "+" opens a new row of the contract's agents, which her role
// may create, with the agent chosen among the office's; the row is saved
// with the contract and shown when it is opened again.
TEST_F(DemoContractWalkTest, TheOperatorAddsAnAgentToAContract)
{
    const QString client = Text("Ахметов Арман Серикович");
    const char *contract = "frmCONTRACTS1";
    Walk("operator", "operator-1",
         ContractsOf(client)
             + QJsonArray{Open("frmCONTRACTS", "CONTRACT_ID=1"),
                          Step({{"form", contract}, {"click", "btnDynamicGRD1013AddButton"}}),
                          Step({{"form", AgentForm}, {"picture", "new-agent-row"}}),
                          Step({{"form", AgentForm}, {"set", "bdtAGENT_ID"}, {"value", 9}}),
                          Step({{"form", AgentForm}, {"picture", "new-agent-chosen"}, {"click", "btnSave"}}),
                          Step({{"form", contract}, {"picture", "contract-new-agent"}, {"click", "btnSave"}})}
             + ContractsOf(client)
             + QJsonArray{Open("frmCONTRACTS", "CONTRACT_ID=1"),
                          Step({{"form", contract}, {"picture", "contract-agents-reopened"}})},
         "contract-agents-reopened");

    EXPECT_FALSE(Log().contains(Text("Нет прав на выполнение данного действия"))) << Log().toStdString();
    const auto agents = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/AGENTS.tsv"));
    ASSERT_TRUE(agents->Locate(QStringLiteral("AGENT_ID"), 9.0));
    const QString agent = agents->FieldByName(u"AGENT_NAME").AsString();
    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "CONTRACT_ID").toString(), "1");
    // The contract opened again lists the agent added, by name.
    bool added = false;
    for (const QString &line : Lines("contract-agents-reopened"))
        added = added
                || (line.startsWith(QLatin1String("row\t")) && line.contains(QLatin1String("\t9\t"))
                    && line.contains(agent));
    EXPECT_TRUE(added) << Texts("contract-agents-reopened").toStdString();
    for (const char *name :
         {"new-agent-row", "new-agent-chosen", "contract-new-agent", "contract-agents-reopened"})
        Keep(name);
}

// A risk added to a contract and not saved with it yet opens from the grid
// only to be looked at, as a row of this form alone, and its form's bar
// says why instead of leaving the person to guess.
TEST_F(DemoContractWalkTest, ARiskAddedAndOpenedBeforeTheSaveSaysWhyItIsOnlyShown)
{
    const QString client = Text("Ахметов Арман Серикович");
    const char *contract = "frmCONTRACTS1";
    const QString risk = Text("Риск");
    Walk("admin", "admin-1",
         ContractsOf(client)
             + QJsonArray{Open("frmCONTRACTS", "CONTRACT_ID=1"),
                          Step({{"form", contract}, {"tab", Text("Риски и покрытия")}}),
                          Step({{"form", contract}, {"click", "btnDynamicGRD1010AddButton"}}),
                          Step({{"form", risk}, {"set", "curINSURED_AMOUNT"}, {"text", "250000"}}),
                          Step({{"form", risk}, {"click", "btnSave"}}),
                          Step({{"form", contract}, {"picture", "risk-added"}}),
                          Step({{"form", contract},
                                {"row", "INSURED_AMOUNT=250000"},
                                {"click", "btnDynamicGRD1010EditButton"}}),
                          Step({{"form", risk}, {"picture", "risk-unsaved"}})},
         "risk-unsaved");

    const QString shown = Texts("risk-unsaved");
    EXPECT_TRUE(shown.contains(
        Text("label\tlblReadOnly\tТолько просмотр: строка ещё не сохранена, её можно изменить после "
             "сохранения записи")))
        << shown.toStdString();
    // The new risk's own amount (grouped by the locale's separator).
    static const QRegularExpression amount(QStringLiteral("curINSURED_AMOUNT\t250\\D000,00"));
    EXPECT_TRUE(shown.contains(amount)) << shown.toStdString();

    // In the contract's grid the new risk keeps its temporary key for the
    // save, and its "№" shows empty, beside the saved risks' numbers.
    const QStringList lines = Lines("risk-added");
    const qsizetype heading = lines.indexOf(QStringLiteral("heading\tCONTRACT_RISK_ID\t") + Text("№"));
    ASSERT_GE(heading, 0) << Texts("risk-added").toStdString();
    int keyColumn = 0; // among the columns shown
    for (qsizetype i = heading - 1; i >= 0 && lines[i].startsWith(QLatin1String("heading\t")); --i)
        ++keyColumn;
    QStringList numbers;
    bool newRow = false;
    // The risks' grid's lines run up to the next grid's columns.
    for (qsizetype i = heading; i < lines.size() && !lines[i].startsWith(QLatin1String("column\t")); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QLatin1String("row\t")) && line.section(u'\t', 1, 1).toDouble() < 0)
            newRow = true;
        if (line.startsWith(QLatin1String("cells\t")))
            numbers << line.section(u'\t', keyColumn + 1, keyColumn + 1);
    }
    EXPECT_TRUE(newRow) << "the new risk's row holds its temporary key";
    EXPECT_TRUE(numbers.contains(QString())) << numbers.join(u',').toStdString();
    for (const QString &number : numbers)
        EXPECT_TRUE(number.isEmpty() || number.toDouble() > 0) << number.toStdString();
    Keep("risk-unsaved");
    Keep("risk-added");
}

} // namespace
} // namespace vorn::test
