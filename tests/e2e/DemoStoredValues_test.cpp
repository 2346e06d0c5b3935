// What the demo office stores is what the person chose: a contract's save
// leaves its insured object's newer values, a drop-down's text goes as the
// book holds it, a cover added beside a risk belongs to that risk, a list
// shows an area with its decimals, an agent's card names its agency, and a
// template imported from its own export runs. The server's journal tells
// what was sent; the pictures and texts what the person saw.
#include "DemoProgram.h"
#include "JournalRows.h"
#include "MemData.h"
#include "Packer.h"

#include <QDate>
#include <QRegularExpression>

namespace vorn::test {
namespace {

using DemoStoredValuesTest = DemoWorldTest;

constexpr double Contracts = 30;
constexpr double RealEstate = 131;
constexpr double TemplatesRoles = 113;

// The text an editor shows in a picture's texts; "(none)" without it.
QString Shown(const QStringList &lines, const QString &editor)
{
    for (const QString &line : lines)
        if (line.startsWith(editor + u'\t'))
            return line.section(u'\t', 1);
    return QStringLiteral("(none)");
}

// The records a save carried for the forms inside its form (table 99), as
// the packets of their save requests.
QList<QByteArray> KeptRecords(const QJsonObject &save)
{
    QList<QByteArray> records;
    TdxMemData rows;
    if (!JournalTableRows(save, 99, rows))
        return records;
    for (int row = 0; row < rows.RecordCount(); ++row)
        records << rows.RowValue(row, rows.FieldByName(u"ddData")).toByteArray();
    return records;
}

// Contract 4 insures the real estate 3. Its area is changed in the
// reference book while the contract is open; the contract saved after with
// only its notes changed sends nothing of the object, which keeps its new
// area. Changed in the contract's own form, the object goes with the
// contract's save as far as it was changed there, and only once.
TEST_F(DemoStoredValuesTest, AContractsSaveLeavesItsObjectsNewerValues)
{
    const char *contract = "frmCONTRACTS4";
    Walk("admin", "admin-1",
         ContractsOf("Нурланова Мария Сериковна", {OpenContract(4)})
             + QJsonArray{On(contract, {{"picture", "estate-contract"}}), Text("Недвижимость"),
                          Open("frmREAL_ESTATE", QStringLiteral("REAL_ESTATE_ID=3")),
                          On("frmREAL_ESTATE3", {{"set", "curAREA"}, {"text", "350,5"}}),
                          On("frmREAL_ESTATE3", {{"click", "btnSave"}}),
                          On("frmREAL_ESTATE", {{"picture", "estates-after-save"}}),
                          Step({{"bar", contract}}),
                          On(contract, {{"set", "memNOTES"}, {"text", Text("Осмотр проведён")}}),
                          On(contract, {{"click", "btnSave"}}), Text("Недвижимость"),
                          Open("frmREAL_ESTATE", QStringLiteral("REAL_ESTATE_ID=3")),
                          On("frmREAL_ESTATE3", {{"picture", "estate-after-notes"}, {"click", "btnClose"}})}
             + ContractsOf("Нурланова Мария Сериковна", {OpenContract(4)})
             + QJsonArray{On(contract, {{"picture", "estate-contract-again"}}),
                          On(contract, {{"set", "curAREA"}, {"text", "360"}}),
                          On(contract, {{"click", "btnSave"}})}
             + ContractsOf("Нурланова Мария Сериковна", {OpenContract(4)})
             + QJsonArray{On(contract, {{"set", "memNOTES"}, {"text", Text("Осмотр повторён")}}),
                          On(contract, {{"click", "btnSave"}}), Text("Недвижимость"),
                          Open("frmREAL_ESTATE", QStringLiteral("REAL_ESTATE_ID=3")),
                          On("frmREAL_ESTATE3", {{"picture", "estate-at-last"}})},
         "estate-at-last");

    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> estateSaves = SavesOf(journal, RealEstate);
    ASSERT_EQ(estateSaves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalNumber(estateSaves[0], "AREA"), 350.5);
    const QList<QJsonObject> contractSaves = SavesOf(journal, Contracts);
    ASSERT_EQ(contractSaves.size(), 3) << Log().toStdString();
    // The notes alone: the object is not sent.
    EXPECT_TRUE(KeptRecords(contractSaves[0]).isEmpty());
    EXPECT_EQ(Shown(Lines("estate-after-notes"), "curAREA"), Text("350,5"))
        << Texts("estate-after-notes").toStdString();
    // The area changed in the contract's form: that change alone goes.
    const QList<QByteArray> changed = KeptRecords(contractSaves[1]);
    ASSERT_EQ(changed.size(), 1);
    QByteArray text = changed[0];
    TPacker object(&text);
    EXPECT_EQ(object.GetDouble(QStringLiteral("REAL_ESTATE_ID")), 3);
    EXPECT_EQ(object.GetDouble(QStringLiteral("AREA")), 360);
    EXPECT_FALSE(object.HasParameter(QStringLiteral("ADDRESS"))) << text.toStdString();
    // Saved once, it is not sent again with the next save.
    EXPECT_TRUE(KeptRecords(contractSaves[2]).isEmpty());
    EXPECT_EQ(Shown(Lines("estate-at-last"), "curAREA"), Text("360"))
        << Texts("estate-at-last").toStdString();
    for (const char *name : {"estate-contract", "estates-after-save", "estate-after-notes",
                             "estate-contract-again", "estate-at-last"})
        Keep(name);
}

// A list shows the area with the decimals its record holds.
TEST_F(DemoStoredValuesTest, TheRealEstateListShowsTheAreasDecimals)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Недвижимость"), Open("frmREAL_ESTATE", QStringLiteral("REAL_ESTATE_ID=3")),
                    On("frmREAL_ESTATE3", {{"set", "curAREA"}, {"text", "345,75"}}),
                    On("frmREAL_ESTATE3", {{"click", "btnSave"}}),
                    On("frmREAL_ESTATE", {{"picture", "estates-with-fraction"}})},
         "estates-with-fraction");
    QString shown;
    for (const QString &line : Lines("estates-with-fraction"))
        if (line.startsWith(QLatin1String("cells\t3\t")))
            shown = line.section(u'\t', -1);
    EXPECT_EQ(shown, Text("345,75")) << Texts("estates-with-fraction").toStdString();
    Keep("estates-with-fraction");
}

// A new contract's region, branch and currency, chosen from their
// drop-downs, are saved as the books hold them, and the list's header filter
// on the region finds the contract under the book's text.
TEST_F(DemoStoredValuesTest, ADropDownsTextIsSavedAsTheBookHoldsIt)
{
    const QString number = Text("АЛ-900202");
    const char *form = "frmCONTRACTS0";
    const QString insured = Text("АО «КазТрансСервис»");
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Новый договор"), On(form, {{"set", "edtNUMBER"}, {"text", number}}),
             On(form, {{"press", "bdtCLIENT_ID"}}),
             On("frmCLIENTS", {{"row", "CLIENT_ID=7"}, {"click", "btnOk"}}),
             On(form, {{"set", "dleBRANCH_ID"}, {"value", 1}}),
             On(form, {{"set", "dleREGION_ID"}, {"value", 1}}),
             On(form, {{"set", "dleCURRENCY_ID"}, {"value", 1}}),
             On(form, {{"set", "curPREMIUM"}, {"text", "50000"}}), On(form, {{"click", "btnSave"}}),
             Text("Поиск договоров"),
             On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
             On("frmCONTRACTS", {{"set", "edtCLIENT_NAME_Simple"}, {"text", insured}}),
             On("frmCONTRACTS", {{"click", "btnSearch"}}),
             On("frmCONTRACTS", {{"filter", Text("REGION=Алматы")}, {"picture", "contracts-of-almaty"}})},
         "contracts-of-almaty");

    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), Contracts);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "REGION").toString(), Text("Алматы"));
    EXPECT_EQ(JournalParameter(saves[0], "BRANCH").toString(), Text("Головной офис (Алматы)"));
    EXPECT_EQ(JournalParameter(saves[0], "CURRENCY").toString(), Text("Тенге"));
    EXPECT_TRUE(Texts("contracts-of-almaty").contains(number)) << Texts("contracts-of-almaty").toStdString();
    Keep("contracts-of-almaty");
}

// A cover added on the covers' grid while a risk is chosen in the risks'
// grid belongs to that risk: it is saved with the risk's key beside the
// contract's.
TEST_F(DemoStoredValuesTest, ACoverAddedBesideARiskIsSavedUnderIt)
{
    const char *contract = "frmCONTRACTS2";
    const QString cover = Text("Покрытие");
    Walk(
        "admin", "admin-1",
        ContractsOf("Петрова Анна Ивановна", {OpenContract(2)})
            + QJsonArray{On(contract, {{"tab", "tabRisks"}}),
                         On(contract, {{"row", Text("RISK_KIND=Несчастный случай")}}),
                         On(contract, {{"click", "btnDynamicGRD1011AddButton"}}),
                         Step({{"form", cover}, {"set", "edtCOVER_NAME"}, {"text", Text("Отделка от воды")}}),
                         Step({{"form", cover}, {"set", "curCOVER_AMOUNT"}, {"text", "100000"}}),
                         Step({{"form", cover}, {"click", "btnSave"}}),
                         On(contract, {{"picture", "cover-added"}, {"click", "btnSave"}})}
            + ContractsOf("Петрова Анна Ивановна", {OpenContract(2)})
            + QJsonArray{On(contract, {{"tab", "tabRisks"}}), On(contract, {{"picture", "cover-reopened"}})},
        "cover-reopened");

    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), Contracts);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    bool found = false;
    for (int table = 0; table < 10 && !found; ++table) {
        TdxMemData rows;
        if (!JournalTableRows(saves[0], table, rows) || !rows.FindField(u"COVER_NAME"))
            continue;
        for (int row = 0; row < rows.RecordCount(); ++row)
            if (rows.RowText(row, rows.FieldByName(u"COVER_NAME")) == Text("Отделка от воды")) {
                found = true;
                EXPECT_EQ(rows.RowValue(row, rows.FieldByName(u"CONTRACT_RISK_ID")).toDouble(), 5);
                EXPECT_EQ(rows.RowValue(row, rows.FieldByName(u"CONTRACT_ID")).toDouble(), 2);
            }
    }
    EXPECT_TRUE(found) << "the new cover went with the contract's save";
    for (const char *name : {"cover-added", "cover-reopened"})
        Keep(name);
}

// The agent's card names the agency the agent works for, not its key.
TEST_F(DemoStoredValuesTest, AnAgentsCardNamesItsAgency)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Агенты"), On("frmAGENTS", {{"set", "Enabled_AGENT_NAME_Simple"}, {"value", 1}}),
                    On("frmAGENTS", {{"set", "edtAGENT_NAME_Simple"}, {"text", Text("Ким Ержан")}}),
                    On("frmAGENTS", {{"click", "btnSearch"}}),
                    Open("frmAGENTS", QStringLiteral("AGENT_ID=3")),
                    On("frmAGENTS3", {{"picture", "agent-card"}})},
         "agent-card");
    const QString shown = Texts("agent-card");
    EXPECT_TRUE(shown.contains(Text("ID\tАгентство «Надёжный полис»\n"))) << shown.toStdString();
    Keep("agent-card");
}

// "Платежи за месяц" exported in a format and imported back, as a new
// template or over itself, then run as the exported one ran: the imported
// template's queries run (its formats are offered) and its workbook is
// made. The walk stops at the first message box.
class DemoTemplateRoundTripTest : public DemoWorldTest,
                                  public ::testing::WithParamInterface<std::tuple<const char *, bool>> {
protected:
    // Runs the template of that id as the administrator, in a workbook.
    void RunTemplate(double id, const char *picture)
    {
        const QString form = Text("Запрос параметров отчета");
        FPictures = FHome.filePath(QStringLiteral("pictures-") + QLatin1String(picture));
        PlayUntil(
            "admin", "admin-1",
            QJsonArray{Text("Отчеты"),
                       On("frmTemplatesList", {{"row", QStringLiteral("QB_Template_ID=%1").arg(id)},
                                               {"click", Text("Сформировать отчет")}}),
                       Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Книга Excel")}}),
                       Step({{"form", form}, {"picture", picture}, {"click", Text("Сформировать")}})},
            [&] { return !RunFiles(Text("Платежи за месяц"), ".xlsx").isEmpty() || !Stopped().isEmpty(); },
            "the report's workbook");
    }
};

TEST_P(DemoTemplateRoundTripTest, AnImportedTemplateRunsAsTheExportedOneDid)
{
    const auto [format, asNew] = GetParam();
    const QString file = FHome.filePath(Text("Платежи за месяц.") + QLatin1String(format));
    const QString export_ = QLatin1String(format) == u"xml" ? Text("формат XML") : Text("формат bin");
    QJsonArray steps{Text("Отчеты"),
                     On("frmTemplatesList", {{"row", "QB_Template_ID=2"}, {"click", "btnExportTemplate"}}),
                     Step({{"pick", export_}}), Step({{"file", file}})};
    if (asNew) {
        steps = steps
                + QJsonArray{On("frmTemplatesList", {{"click", "btnImportTemplate"}}),
                             Step({{"pick", Text("Новый")}}), Step({{"file", file}})};
    } else {
        steps = steps
                + QJsonArray{
                    On("frmTemplatesList", {{"row", "QB_Template_ID=2"}, {"click", "btnImportTemplate"}}),
                    Step({{"pick", Text("Обновить")}}), Step({{"answer", "Yes"}}), Step({{"file", file}})};
    }
    steps.append(On("frmTemplatesList", {{"picture", "imported"}}));
    Walk("admin", "admin-1", steps, "imported");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(Log().contains(QLatin1String("The script answers OK"))) << Log().toStdString();

    double id = 2;
    if (asNew) {
        // The new template is given to the importer's role.
        const QList<QJsonObject> grants = SavesOf(FServer->Journal(), TemplatesRoles);
        ASSERT_FALSE(grants.isEmpty()) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
        id = JournalNumber(grants[0], "QB_TEMPLATE_ID");
        EXPECT_EQ(JournalNumber(grants[0], "ROLE_ID"), 1);
        ASSERT_GT(id, 2);
    }
    FServer->ClearJournal();
    RunTemplate(id, "run-imported");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString() << "\nlog:\n" << Log().toStdString();
    EXPECT_FALSE(Log().contains(QLatin1String("ORA-00900"))) << Log().toStdString();
    EXPECT_EQ(RunFiles(Text("Платежи за месяц"), ".xlsx").size(), 1) << Log().toStdString();
    Keep("run-imported");
}

// The template imported as a new one brings its workbook's layout alone. Run
// in PDF, it asks the server once, and the server's refusal is told in its
// words: no waiting without end, no file.
TEST_F(DemoTemplateRoundTripTest, ANewTemplateRunWithoutItsLayoutSaysWhyNothingWasMade)
{
    const QString file = FHome.filePath(Text("Платежи за месяц.xml"));
    Walk("admin", "admin-1",
         QJsonArray{Text("Отчеты"),
                    On("frmTemplatesList", {{"row", "QB_Template_ID=2"}, {"click", "btnExportTemplate"}}),
                    Step({{"pick", Text("формат XML")}}), Step({{"file", file}}),
                    On("frmTemplatesList", {{"click", "btnImportTemplate"}}), Step({{"pick", Text("Новый")}}),
                    Step({{"file", file}}), On("frmTemplatesList", {{"picture", "imported"}})},
         "imported");
    const QList<QJsonObject> grants = SavesOf(FServer->Journal(), TemplatesRoles);
    ASSERT_FALSE(grants.isEmpty()) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    const double id = JournalNumber(grants[0], "QB_TEMPLATE_ID");
    FServer->ClearJournal();

    const QString form = Text("Запрос параметров отчета");
    FPictures = FHome.filePath(QStringLiteral("pictures-run"));
    Walk("admin", "admin-1",
         QJsonArray{Text("Отчеты"),
                    On("frmTemplatesList", {{"row", QStringLiteral("QB_Template_ID=%1").arg(id)},
                                            {"click", Text("Сформировать отчет")}}),
                    Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
                    Step({{"form", form}, {"click", Text("Сформировать")}}),
                    Step({{"answer", "OK"}, {"picture", "run-refused-box"}}),
                    On("frmTemplatesList", {{"row", "QB_Template_ID=2"}, {"picture", "after-refusal"}})},
         "after-refusal");
    EXPECT_TRUE(Texts("run-refused-box").contains(Text("нет макета для формата 2")))
        << Texts("run-refused-box").toStdString() << "\nlog:\n"
        << Log().toStdString();
    EXPECT_TRUE(RunFiles(Text("Платежи за месяц"), ".pdf").isEmpty());
    EXPECT_EQ(JournalOperations(FServer->Journal()).count(QStringLiteral("GenerateReport")), 1)
        << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    KeepBox("run-refused-box");
}

INSTANTIATE_TEST_SUITE_P(Formats, DemoTemplateRoundTripTest,
                         ::testing::Values(std::make_tuple("xml", true), std::make_tuple("xml", false),
                                           std::make_tuple("bin", true), std::make_tuple("bin", false)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param))
                                    + (std::get<1>(info.param) ? "AsNew" : "OverItself");
                         });

} // namespace
} // namespace vorn::test
