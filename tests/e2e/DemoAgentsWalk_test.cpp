// The agents' search window, a tree of agencies and their agents, walked
// through by the demo office's two users: its commands are those the user's
// roles allow on the agents, and its export keeps which agent belongs to
// which agency.
#include "DemoProgram.h"
#include "XlsxSheet.h"

namespace vorn::test {
namespace {

class DemoAgentsWalkTest : public DemoWorldTest {
protected:
    // Whether the form's tool bar shows the button, and whether it is greyed.
    QString Button(const char *picture, const char *name) const
    {
        const QStringList lines = Lines(picture);
        if (!lines.contains(QStringLiteral("button\t") + QLatin1String(name)))
            return QStringLiteral("absent");
        return lines.contains(QStringLiteral("disabled\t") + QLatin1String(name)) ? QStringLiteral("disabled")
                                                                                  : QStringLiteral("offered");
    }

    // The steps that list every agent whose name holds a letter.
    static QJsonArray AllAgents(std::initializer_list<QJsonValue> then)
    {
        QJsonArray steps{Text("Агенты"),
                         On("frmAGENTS", {{"set", "Enabled_AGENT_NAME_Simple"}, {"value", 1}}),
                         On("frmAGENTS", {{"set", "pkeAGENT_NAME_Simple"}, {"value", Text("вхождение")}}),
                         On("frmAGENTS", {{"set", "edtAGENT_NAME_Simple"}, {"text", Text("а")}}),
                         On("frmAGENTS", {{"click", "btnSearch"}})};
        for (const QJsonValue &step : then)
            steps.append(step);
        return steps;
    }
};

// The operator may only look at the agents: no new agent is offered (the
// server tells her she may add none), nor an export, which her roles give on
// other tables; the contracts' search window still offers a new contract.
TEST_F(DemoAgentsWalkTest, TheOperatorIsOfferedOnlyWhatHerRolesAllowOnTheAgents)
{
    Walk("operator", "operator-1",
         QJsonArray{Text("Агенты"), On("frmAGENTS", {{"picture", "agents-operator"}}),
                    Text("Поиск договоров"), On("frmCONTRACTS", {{"picture", "contracts-operator"}})},
         "contracts-operator");
    EXPECT_EQ(Button("agents-operator", "btnNew"), "absent") << Texts("agents-operator").toStdString();
    EXPECT_EQ(Button("agents-operator", "btnExportToExcel"), "absent")
        << Texts("agents-operator").toStdString();
    EXPECT_EQ(Button("contracts-operator", "btnNew"), "offered") << Texts("contracts-operator").toStdString();
    EXPECT_EQ(Button("contracts-operator", "btnExportToExcel"), "offered")
        << Texts("contracts-operator").toStdString();
    Keep("agents-operator");
}

// The administrator exports the agents found: each agency comes before its
// own agents, which stand under it in the sheet's outline, indented.
TEST_F(DemoAgentsWalkTest, TheAgentsExportKeepsEachAgentUnderItsAgency)
{
    const QString file = FHome.filePath("agents.xlsx");
    Walk("admin", "admin-1",
         AllAgents({On("frmAGENTS", {{"picture", "agents-found"}}),
                    On("frmAGENTS", {{"click", "btnExportToExcel"}}), Step({{"file", file}}),
                    Step({{"answer", "OK"}}), On("frmAGENTS", {{"picture", "agents-exported"}})}),
         "agents-exported");
    ASSERT_TRUE(QFile::exists(file)) << Log().toStdString();
    const TXlsxSheet sheet = ReadXlsxSheet(file);
    const QMap<int, QString> outline = ReadXlsxRowOutline(file);
    ASSERT_GT(sheet.size(), 3);
    // The agencies, as the demo office has them, and who stands under each.
    const QString agencies[] = {Text("Агентство «Надёжный полис»"), Text("Агентство «Астана Сақтандыру»")};
    QString agency;
    int agents = 0;
    for (int row = 1; row < sheet.size(); ++row) {
        const QString name = sheet[row].value(0).Text;
        const QString place = outline.value(row + 1);
        if (std::find(std::begin(agencies), std::end(agencies), name) != std::end(agencies)) {
            EXPECT_EQ(place, "0/0") << name.toStdString();
            agency = name;
        } else {
            EXPECT_EQ(place, "1/1") << name.toStdString();
            EXPECT_FALSE(agency.isEmpty()) << name.toStdString() << " stands before any agency";
            ++agents;
        }
    }
    EXPECT_GT(agents, 0);
    Keep("agents-found");
    KeepFile(file, QStringLiteral("agents-export.xlsx"));
}

} // namespace
} // namespace vorn::test
