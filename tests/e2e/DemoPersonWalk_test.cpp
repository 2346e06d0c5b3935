// What a person meets in the demo office, walked through by the program
// itself: the print button of a table that has no print layouts, a stored
// contract only looked at, a new contract whose insured is chosen in the
// link's chooser, a contract without an insured object saved, and the menu
// designer's new and renamed items. The server's journal tells what was
// asked and saved; the pictures and texts tell what the person saw.
#include "DemoProgram.h"
#include "FixtureTable.h"
#include "MemData.h"

#include <QRegularExpression>

namespace vorn::test {
namespace {

class DemoPersonWalkTest : public DemoWorldTest {
protected:
    // What a box said: its caption, text and buttons, by the line's first word.
    QString BoxLine(const char *name, const char *what) const
    {
        for (const QString &line : Lines(name))
            if (line.startsWith(QLatin1String(what) + u'\t'))
                return line.section(u'\t', 1);
        return {};
    }

    // The requests that name a table by a key of 0 or less, or by an empty
    // name: a question nobody can answer.
    QStringList RequestsForNoTable() const
    {
        static const QRegularExpression tableKey(QStringLiteral("(^|_)Table_?ID$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tableName(QStringLiteral("(^|_)Table_?Name$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        for (const QJsonObject &entry : FServer->Journal())
            for (const QJsonValue &parameter : entry["params"].toArray()) {
                const QString name = parameter["name"].toString();
                const QString value = parameter["value"].toString().trimmed();
                bool number = false;
                const double key = value.toDouble(&number);
                if ((tableKey.match(name).hasMatch() && (value.isEmpty() || (number && key <= 0)))
                    || (tableName.match(name).hasMatch() && value.isEmpty()))
                    found << entry["operation"].toString() + u' ' + name + u'=' + value;
            }
        return found;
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

// A table without print layouts, from its list, a record's form, a
// reference book and a list kept as a tree: the person is told so once, in a
// box whose caption is a word, and nothing asks the server about table 0.
TEST_F(DemoPersonWalkTest, ThePrintButtonOfATableWithoutLayoutsSaysSoOnce)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Страховые случаи"),
                    Step({{"form", "frmCLAIMS"}, {"row", "CLAIM_ID=1"}, {"click", "btnPrint"}}),
                    Step({{"answer", "OK"}, {"picture", "claims-print-box"}}),
                    Open("frmCLAIMS", "CLAIM_ID=1"),
                    Step({{"form", "frmCLAIMS1"}, {"click", "btnPrint"}}),
                    Step({{"answer", "OK"}, {"picture", "claim-print-box"}}),
                    Step({{"form", "frmCLAIMS1"}, {"picture", "claim-after-print"}, {"click", "btnClose"}}),
                    Text("Регионы"),
                    Step({{"form", "frmREGIONS"}, {"row", "REGION_ID=1"}, {"click", "btnPrint"}}),
                    Step({{"answer", "OK"}, {"picture", "regions-print-box"}}),
                    Step({{"form", "frmREGIONS"}, {"picture", "regions-after-print"}}),
                    // The agents, a tree.
                    Text("Агенты"),
                    Step({{"form", "frmAGENTS"}, {"set", "Enabled_AGENT_NAME_Simple"}, {"value", 1}}),
                    Step({{"form", "frmAGENTS"},
                          {"set", "edtAGENT_NAME_Simple"},
                          {"text", Text("Агентство «Надёжный полис»")}}),
                    Step({{"form", "frmAGENTS"}, {"click", "btnSearch"}}),
                    Step({{"form", "frmAGENTS"},
                          {"row", "AGENT_ID=1"},
                          {"picture", "agents-window"},
                          {"click", "btnPrint"}}),
                    Step({{"answer", "OK"}, {"picture", "agents-print-box"}}),
                    Step({{"form", "frmAGENTS"}, {"picture", "agents-after-print"}})},
         "agents-after-print");

    for (const char *box : {"claims-print-box", "claim-print-box", "regions-print-box", "agents-print-box"}) {
        SCOPED_TRACE(box);
        EXPECT_EQ(BoxLine(box, "text"), Text("Нет отчетов для данной таблицы.")) << Texts(box).toStdString();
        const QString caption = BoxLine(box, "caption");
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_FALSE(caption.contains(QRegularExpression(QStringLiteral("^[-+0-9.,\\s]*$"))))
            << caption.toStdString();
        KeepBox(box);
    }
    // Told once a press: each box answered, the next step found its form free.
    EXPECT_EQ(Log().count(Text("The script answers OK to Нет отчетов для данной таблицы.")), 4)
        << Log().toStdString();
    const QStringList asked = RequestsForNoTable();
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    for (const char *name :
         {"claim-after-print", "regions-after-print", "agents-window", "agents-after-print"})
        Keep(name);
}

// A stored contract's pages looked through and the form closed: nothing
// was changed, so nothing is asked and nothing is saved.
TEST_F(DemoPersonWalkTest, AStoredContractLookedThroughClosesWithoutAQuestionOrASave)
{
    Walk("admin", "admin-1",
         ContractsOf(Text("Петрова Анна Ивановна"))
             + QJsonArray{Open("frmCONTRACTS", "CONTRACT_ID=2"),
                          Step({{"form", "frmCONTRACTS2"}, {"tab", "tabRisks"}}),
                          // Rows clicked in the grids, as a person reads them.
                          Step({{"form", "frmCONTRACTS2"}, {"row", "CONTRACT_RISK_ID=5"}}),
                          Step({{"form", "frmCONTRACTS2"},
                                {"row", "RISK_COVER_ID=7"},
                                {"picture", "looked-risks"}}),
                          Step({{"form", "frmCONTRACTS2"}, {"tab", "tabPayments"}}),
                          Step({{"form", "frmCONTRACTS2"},
                                {"row", "CONTRACT_PAYMENT_ID=3"},
                                {"picture", "looked-payments"}}),
                          Step({{"form", "frmCONTRACTS2"},
                                {"tab", "tabContract"},
                                {"picture", "looked-contract"}}),
                          Step({{"form", "frmCONTRACTS2"}, {"click", "btnClose"}}),
                          Step({{"form", "frmCONTRACTS"}, {"picture", "looked-closed"}})},
         "looked-closed");

    EXPECT_FALSE(Log().contains(Text("Данные были изменены"))) << Log().toStdString();
    const QStringList operations = JournalOperations(FServer->Journal());
    EXPECT_FALSE(operations.contains("SetTableRecords")) << operations.join(u' ').toStdString();
    EXPECT_TRUE(Texts("looked-closed").contains(QLatin1String("row\t2\t")))
        << Texts("looked-closed").toStdString();
    for (const char *name : {"looked-risks", "looked-payments", "looked-contract"})
        Keep(name);
}

// A new contract whose insured is chosen in the chooser that the link's
// button opens: the save carries the insured's name beside her key, and the
// contracts' list and the form opened again show it.
TEST_F(DemoPersonWalkTest, ANewContractsInsuredChosenInTheChooserIsSavedListedAndShownByName)
{
    const QString number = Text("АЛ-900001");
    // Client 7, an organisation, is the only one of that name.
    const QString insured = Text("АО «КазТрансСервис»");
    const char *form = "frmCONTRACTS0";
    Walk("admin", "admin-1",
         QJsonArray{Text("Новый договор"), Step({{"form", form}, {"set", "edtNUMBER"}, {"text", number}}),
                    Step({{"form", form}, {"press", "bdtCLIENT_ID"}}),
                    Step({{"form", "frmCLIENTS"},
                          {"row", "CLIENT_ID=7"},
                          {"picture", "insured-chooser"},
                          {"click", "btnOk"}}),
                    Step({{"form", form}, {"set", "dleBRANCH_ID"}, {"value", 1}}),
                    Step({{"form", form}, {"set", "dleREGION_ID"}, {"value", 1}}),
                    Step({{"form", form}, {"set", "dleCURRENCY_ID"}, {"value", 1}}),
                    Step({{"form", form}, {"set", "curPREMIUM"}, {"text", "50000"}}),
                    Step({{"form", form}, {"picture", "new-contract"}, {"click", "btnSave"}})}
             + ContractsOf(insured)
             + QJsonArray{Step({{"form", "frmCONTRACTS"}, {"picture", "new-contract-listed"}}),
                          Open("frmCONTRACTS", "NUMBER=" + number),
                          Step({{"form", "frmCONTRACTS500001"}, {"picture", "new-contract-reopened"}})},
         "new-contract-reopened");

    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "NUMBER").toString(), number);
    EXPECT_EQ(JournalParameter(saves[0], "CLIENT_ID").toString(), "7");
    EXPECT_EQ(JournalParameter(saves[0], "CLIENT_NAME").toString(), insured);
    // Listed under the insured's name.
    bool listed = false;
    for (const QString &line : Lines("new-contract-listed"))
        listed = listed
                 || (line.startsWith(QLatin1String("row\t")) && line.contains(u'\t' + number + u'\t')
                     && line.contains(u'\t' + insured + u'\t'));
    EXPECT_TRUE(listed) << Texts("new-contract-listed").toStdString();
    // Shown by name in the form opened again.
    const QString reopened = Texts("new-contract-reopened");
    EXPECT_TRUE(reopened.contains(QStringLiteral("bdtCLIENT_ID\t") + insured + u'\n'))
        << reopened.toStdString();
    for (const char *name :
         {"insured-chooser", "new-contract", "new-contract-listed", "new-contract-reopened"})
        Keep(name);
}

// A stored contract that insures no object, its premium changed and saved:
// the save names no object, least of all by a temporary key.
TEST_F(DemoPersonWalkTest, AStoredContractWithoutAnInsuredObjectSavesNoTemporaryKey)
{
    const auto contracts = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
    ASSERT_TRUE(contracts->Locate(QStringLiteral("CONTRACT_ID"), 1.0));
    ASSERT_TRUE(contracts->FieldByName(u"OBJECT_TABLE_ID").IsNull()) << "contract 1 insures no object";
    const QString client = contracts->FieldByName(u"CLIENT_NAME").AsString();
    Walk("admin", "admin-1",
         ContractsOf(client)
             + QJsonArray{Open("frmCONTRACTS", "CONTRACT_ID=1"),
                          Step({{"form", "frmCONTRACTS1"}, {"picture", "no-object-contract"}}),
                          Step({{"form", "frmCONTRACTS1"}, {"set", "curPREMIUM"}, {"text", "400500"}}),
                          Step({{"form", "frmCONTRACTS1"}, {"leave", "curPREMIUM"}}),
                          Step({{"form", "frmCONTRACTS1"}, {"click", "btnSave"}}),
                          Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                          Step({{"form", "frmCONTRACTS"}, {"picture", "no-object-saved"}})},
         "no-object-saved");

    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "CONTRACT_ID").toString(), "1");
    EXPECT_EQ(JournalParameter(saves[0], "PREMIUM").toString(), "400500");
    for (const QJsonValue &parameter : saves[0]["params"].toArray()) {
        const QString name = parameter["name"].toString();
        bool number = false;
        const double value = parameter["value"].toString().toDouble(&number);
        EXPECT_FALSE(name.endsWith(QLatin1String("ID"), Qt::CaseInsensitive) && number && value < 0)
            << name.toStdString() << "=" << value;
    }
    const QJsonValue object = JournalParameter(saves[0], "OBJECT_ID");
    EXPECT_TRUE(object.isNull() || object.toString().isEmpty()) << object.toString().toStdString();
    Keep("no-object-contract");
}

// The menu designer: a new item starts as a sub-menu at the top and a
// table's list inside one, never as the exit; a form item is chosen among
// the program's forms; a renamed item is in the main menu at once.
TEST_F(DemoPersonWalkTest, TheMenuDesignersNewAndRenamedItems)
{
    const QString renamed = Text("Клиенты и их договоры");
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Конструктор меню"),
             Step({{"form", "frmMenuDesigner"}, {"row", "Main_Menu_Item_ID=40"}, {"click", "btnNew"}}),
             Step({{"pick", "miAddChild"}}),
             Step({{"form", "frmMenuDesigner"}, {"picture", "menu-new-child"}, {"click", "btnCancelEdit"}}),
             Step({{"form", "frmMenuDesigner"}, {"click", "btnNew"}}),
             Step({{"pick", Text("Основной пункт меню")}}),
             Step({{"form", "frmMenuDesigner"}, {"picture", "menu-new-primary"}}),
             Step({{"form", "frmMenuDesigner"}, {"set", "dleMENU_ITEM_TYPE_ID"}, {"value", Text("Форма")}}),
             Step({{"form", "frmMenuDesigner"},
                   {"set", Text("Класс")},
                   {"value", Text("Конструктор меню (TfrmMenuDesigner)")},
                   {"picture", "menu-new-form"},
                   {"click", "btnCancelEdit"}}),
             Open("frmMenuDesigner", "Main_Menu_Item_ID=10"),
             Step({{"form", "frmMenuDesigner"}, {"set", "dleMAIN_MENU_ITEM_CAPTION"}, {"text", renamed}}),
             Step({{"form", "frmMenuDesigner"}, {"click", "btnSaveItem"}}), renamed,
             Step({{"form", "frmCLIENTS"}, {"picture", "renamed-item-opened"}})},
         "renamed-item-opened");

    const QString child = Texts("menu-new-child");
    EXPECT_TRUE(child.contains(QStringLiteral("dleMENU_ITEM_TYPE_ID\t") + Text("Список таблицы\n")))
        << child.toStdString();
    const QString primary = Texts("menu-new-primary");
    EXPECT_TRUE(primary.contains(QStringLiteral("dleMENU_ITEM_TYPE_ID\t") + Text("Подменю\n")))
        << primary.toStdString();
    EXPECT_TRUE(Texts("menu-new-form")
                    .contains(QStringLiteral("cmbFormClass\t") + Text("Конструктор меню (TfrmMenuDesigner)")))
        << Texts("menu-new-form").toStdString();
    EXPECT_TRUE(Log().contains(Text("The script clicks ") + renamed)) << Log().toStdString();
    for (const char *name : {"menu-new-child", "menu-new-primary", "menu-new-form", "renamed-item-opened"})
        Keep(name);
}

} // namespace
} // namespace vorn::test
