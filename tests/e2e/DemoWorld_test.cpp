// The demo world that `tools/vorn-dev run` opens, walked through by the
// program itself as a newcomer would: the administrator is asked for a
// condition by the contracts' search window, searches the contracts, opens
// one with its risks, covers, payments and insured object, changes its
// premium (the premium check answers, and the date it was signed stays) and
// saves it; the operator meets a client of the other branch that she may
// only look at, told why, and no delete button. Every step leaves its
// picture in the test output.
#include "CompressUtils.h"
#include "DemoProgram.h"
#include "Field.h"
#include "FixtureTable.h"
#include "IceConnectionManager.h"
#include "IceDynoforms.h"
#include "IceQubrix.h"
#include "Journal.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ReportFonts.h"
#include "StringUtils.h"
#include "TestAppServer.h"
#include "TestOutput.h"
#include "XlsxSheet.h"
#include "dmQB.h"
#include "frxReport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace vorn::test {
namespace {

TEST_F(DemoWorldTest, TheAdministratorSearchesOpensChecksAndSavesAContract)
{
    const QString client = Text("Петрова Анна Ивановна");
    Play("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    // Without a condition the search asks for one and lists nothing.
                    Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                    Step({{"answer", "OK"}}),
                    // The head office's contracts: a condition is switched on, then filled.
                    Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    Step({{"form", "frmCONTRACTS"}, {"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                    Step({{"form", "frmCONTRACTS"}, {"picture", "contracts"}}),
                    // One client's, by her name alone.
                    Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_BRANCH_ID_Simple"}, {"value", 0}}),
                    Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                    Step({{"form", "frmCONTRACTS"}, {"set", "edtCLIENT_NAME_Simple"}, {"text", client}}),
                    Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                    Step({{"form", "frmCONTRACTS"}, {"picture", "contracts-of-a-client"}}),
                    Open("frmCONTRACTS", "CONTRACT_ID=2"),
                    Step({{"form", "frmCONTRACTS2"}, {"picture", "contract"}}),
                    Step({{"form", "frmCONTRACTS2"}, {"tab", "tabRisks"}, {"picture", "contract-risks"}}),
                    Step({{"form", "frmCONTRACTS2"}, {"tab", "tabPayments"}, {"picture", "contract-payments"}}),
                    Step({{"form", "frmCONTRACTS2"},
                          {"tab", "tabContract"},
                          {"set", "curPREMIUM"},
                          {"text", "123456"}}),
                    Step({{"form", "frmCONTRACTS2"}, {"leave", "curPREMIUM"}}),
                    Step({{"form", "frmCONTRACTS2"}, {"picture", "contract-premium-checked"}, {"click", "btnSave"}}),
                    Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                    Step({{"form", "frmCONTRACTS"}, {"picture", "contracts-after-save"}}),
                    // The administration: the menu designer with the office's menu, pictured as it shows.
                    Text("Конструктор меню")},
         "frmMenuDesigner");

    EXPECT_TRUE(Log().contains(Text("The script answers OK to Недостаточно критериев для поиска!")))
        << Log().toStdString();
    // Every contract, under the captions of its columns.
    const QStringList all = Lines("contracts");
    EXPECT_GE(Rows(all), 1000) << Log().toStdString();
    // The administrator may delete contracts; the operator below may not.
    EXPECT_TRUE(all.contains("button\tbtnDel")) << Texts("contracts").toStdString();
    // One client's contracts.
    const QStringList mine = Lines("contracts-of-a-client");
    EXPECT_GE(Rows(mine), 1);
    EXPECT_LT(Rows(mine), 20);
    for (const QString &line : mine)
        if (line.startsWith(QLatin1String("row\t"))) {
            EXPECT_TRUE(line.contains(u'\t' + client + u'\t')) << line.toStdString();
        }
    // The contract with its client's name in the link and its sub-tables.
    const QString contract = Texts("contract");
    EXPECT_TRUE(contract.contains(QStringLiteral("edtNUMBER\t") + Text("АС-000002\n"))) << contract.toStdString();
    EXPECT_TRUE(contract.contains(QStringLiteral("bdtCLIENT_ID\t") + client + u'\n')) << contract.toStdString();
    // Its insured object, a dynamic link: the kind chosen, the object's own form inside.
    EXPECT_TRUE(contract.contains(QStringLiteral("dleOBJECT_TABLE_ID\t") + Text("Недвижимость")))
        << contract.toStdString();
    const QString risks = Texts("contract-risks");
    EXPECT_GE(Rows(risks.split(u'\n')), 1) << risks.toStdString();
    const QString payments = Texts("contract-payments");
    EXPECT_GE(Rows(payments.split(u'\n')), 1) << payments.toStdString();
    // The premium check answered in the notes.
    const QString checked = Texts("contract-premium-checked");
    EXPECT_TRUE(checked.contains(Text("Премия проверена: соответствует тарифу"))) << checked.toStdString();
    // The check's reply names the premium alone: the date the contract was
    // signed, whose default for a new contract is today, keeps its value.
    EXPECT_TRUE(checked.contains(QStringLiteral("datSIGNED_AT\t20.03.2021\n"))) << checked.toStdString();
    const QList<QJsonObject> runs = JournalRequests(FServer->Journal(), "ExecInputCheckingTriggers");
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(JournalParameter(runs.last(), "Call_On_Table_ID").toString(), "30");
    // The saved premium shows in the list.
    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "CONTRACT_ID").toString(), "2");
    bool saved = false;
    for (const QString &line : Lines("contracts-after-save"))
        saved = saved || (line.startsWith(QLatin1String("row\t2\t")) && line.contains(QLatin1String("\t123456\t")));
    EXPECT_TRUE(saved) << Texts("contracts-after-save").toStdString();

    for (const char *name : {"contracts", "contracts-of-a-client", "contract", "contract-risks", "contract-payments",
                             "contract-premium-checked", "contracts-after-save", "frmMenuDesigner"})
        Keep(name);
}

// The contracts' list under a saved layout that groups them by region and
// branch: one region closed, three clients let through by the header filter
// of a third column; the layout the window writes back on closing brings the
// same view the next time.
TEST_F(DemoWorldTest, ASavedLayoutGroupsTheContractsAndComesBackTheSame)
{
    const QString settings = FHome.filePath("home/vorn.ini");
    ASSERT_TRUE(QDir().mkpath(FHome.filePath("home")));
    {
        QFile ini(settings);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[CONTRACTS]\nREGION.GroupIndex=0\nBRANCH.GroupIndex=1\nCONTRACT_ID.Width=80\n");
    }
    const QString clients =
        Text("Абдрахманов Алексей Серикович|Серикбаев Максим Болатович|Петрова Елена Петровна");
    const auto steps = [&clients](const char *picture) {
        return QJsonArray{Text("Поиск договоров"),
                          Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                          Step({{"form", "frmCONTRACTS"}, {"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                          Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                          Step({{"form", "frmCONTRACTS"}, {"filter", "CLIENT_NAME=" + clients}}),
                          Step({{"form", "frmCONTRACTS"},
                                {"collapse", Text("Регион: Алматинская область")},
                                {"picture", QLatin1String(picture)}})};
    };
    Play("admin", "admin-1", steps("contracts-grouped"), "contracts-grouped");
    const QStringList first = Lines("contracts-grouped");
    const QStringList headings = first.filter(QRegularExpression("^group\t"));
    EXPECT_EQ(headings, (QStringList{Text("group\tРегион: Алматинская область (14)\tclosed"),
                                     Text("group\tРегион: Восточно-Казахстанская область (21)"),
                                     Text("group\tФилиал: Головной офис (Алматы) (21)"),
                                     Text("group\tРегион: Карагандинская область (15)"),
                                     Text("group\tФилиал: Головной офис (Алматы) (15)")}))
        << Texts("contracts-grouped").toStdString() << Log().toStdString();
    // The saved width is the width shown, though the columns were fitted to
    // the rows found after the layout came back.
    EXPECT_TRUE(first.contains("column\tCONTRACT_ID\t80"))
        << first.filter("column\t").join(u'\n').toStdString();
    // The rows the filter lets through, closed group or not: the three clients' alone.
    EXPECT_EQ(Rows(first), 50);
    const QStringList names = clients.split(u'|');
    for (const QString &line : first)
        if (line.startsWith(QLatin1String("row\t"))) {
            EXPECT_TRUE(names.contains(line.section(u'\t', 4, 4))) << line.toStdString();
        }
    Keep("contracts-grouped");

    // Closing the window wrote the layout back; the next opening reads it.
    QFile ini(settings);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(written.contains("REGION.GroupIndex=0")) << written.toStdString();
    EXPECT_TRUE(written.contains("BRANCH.GroupIndex=1")) << written.toStdString();
    EXPECT_TRUE(written.contains("CONTRACT_ID.Width=80")) << written.toStdString();
    Play("admin", "admin-1", steps("contracts-grouped-again"), "contracts-grouped-again");
    const QRegularExpression shown("^(group|row)\t");
    EXPECT_EQ(Lines("contracts-grouped-again").filter(shown), first.filter(shown));
}

// Every administration form of the administrator's menu opens on the demo's
// rows: the lists, the table designer, the role editor, the user card, the
// sessions, the server's status, the audit settings, the tables to export,
// the reference books, the settlements, the client's settings, the
// templates, the external reports, a print layout and the menu designer.
TEST_F(DemoWorldTest, TheAdministratorOpensEveryAdministrationForm)
{
    Play("admin", "admin-1",
         QJsonArray{Text("Таблицы"), Open("frmTABLES", "TABLE_ID=30"), Text("Системные триггеры"), Text("Роли"),
                    Open("frmROLES", "ROLE_ID=2"),
                    // The clients' edit, with its condition on her branch.
                    Step({{"form", "frmRole"}, {"row", "Role_Action_ID=12"}, {"picture", "frmRole"}}),
                    Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                    Text("Роли пользователей"), Text("Действия ролей"), Text("Пользовательские сессии"),
                    Text("Управление сервером"), Text("Настройки аудита"), Text("Экспортируемые таблицы"),
                    Step({{"item", 65}}), Text("Населенные пункты"), Text("Настройки клиентского приложения"), Text("Отчеты"),
                    Text("Внешняя отчетность"), Text("Макеты печати таблиц"),
                    Open("frmTABLES_REPORTS", "Table_Report_ID=1"), Text("Конструктор меню")},
         "frmMenuDesigner");
    for (const char *name :
         {"frmTABLES", "frmTable", "frmSYSTEM_TRIGGERS", "frmROLES", "frmRole", "frmUSERS", "frmUser",
          "frmUSERS_ROLES", "frmROLES_ACTIONS", "frmUserSessions", "frmServerManage", "frmAuditSettings",
          "frmTablesToExport", "frmDirectories", "frmSettlements", "frmClientSettings", "frmTemplatesList",
          "frmExternalReports", "frmTABLES_REPORTS", "frmTableReport", "frmMenuDesigner"}) {
        ASSERT_TRUE(QFileInfo::exists(Picture(name))) << name << "\n" << Log().toStdString();
        Keep(name);
    }
    // The table designer on the contracts.
    EXPECT_TRUE(Texts("frmTable").contains(Text("Договоры"))) << Texts("frmTable").toStdString();
    // The triggers' list names them in Russian; the prolongation has parameters.
    EXPECT_TRUE(Texts("frmSYSTEM_TRIGGERS").contains(Text("Продлить договоры")));
    // The operator's role by its name, with its actions and the condition on her branch.
    const QStringList role = Lines("frmRole");
    EXPECT_TRUE(role.contains(QStringLiteral("edtROLE\t") + Text("Операционист филиала")))
        << Texts("frmRole").toStdString();
    EXPECT_GE(Rows(role), 40);
    EXPECT_TRUE(Texts("frmRole").contains(QLatin1String("%BRANCH_ID%"))) << Texts("frmRole").toStdString();
    // The operator's card with the addresses she may log on from.
    const QString user = Texts("frmUser");
    EXPECT_TRUE(user.contains(QStringLiteral("edtDISTINGUISHED_NAME\toperator\n"))) << user.toStdString();
    EXPECT_TRUE(user.contains(QLatin1String("10.1.2.17"))) << user.toStdString();
    // The user roles and role rights lists show names, their keys hidden.
    for (const char *list : {"frmUSERS_ROLES", "frmROLES_ACTIONS"}) {
        const QStringList columns = Lines(list).filter(QRegularExpression("^column\t"));
        EXPECT_TRUE(columns.filter(QRegularExpression("^column\t(Role_ID|User_ID|TABLE_ID|Action_Type_ID)\t"))
                        .isEmpty())
            << list << "\n" << columns.join(u'\n').toStdString();
        EXPECT_TRUE(Texts(list).contains(Text("Операционист филиала"))) << list;
    }
    // The server's one session is hers: the list shows who is logged on now.
    EXPECT_EQ(Rows(Lines("frmUserSessions")), 1);
    EXPECT_TRUE(Texts("frmUserSessions").contains(QLatin1String("\tadmin\t"))) << Texts("frmUserSessions").toStdString();
    // The server's state in words, not a lone button.
    const QString status = Texts("frmServerManage");
    EXPECT_TRUE(status.contains(Text("label\tlblState\tСостояние: работает"))) << status.toStdString();
    EXPECT_TRUE(status.contains(Text("label\tlblSessions\tПодключено сеансов: 1"))) << status.toStdString();
    EXPECT_GE(Rows(Lines("frmAuditSettings")), 1);
    EXPECT_EQ(Rows(Lines("frmTablesToExport")), 3);
    EXPECT_EQ(Rows(Lines("frmExternalReports")), 2);
    EXPECT_EQ(Rows(Lines("frmTemplatesList")), 4);
}

// The operator's menu has no administration: the script waits for the
// users' item in vain, passes it over and goes on to her clients.
TEST_F(DemoWorldTest, TheOperatorHasNoAdministrationMenu)
{
    Play("operator", "operator-1",
         QJsonArray{Text("Пользователи"), Text("Клиенты"),
                    Step({{"form", "frmCLIENTS"}, {"picture", "operator-without-administration"}})},
         "operator-without-administration");
    const QString log = Log();
    EXPECT_FALSE(log.contains(Text("The script clicks Пользователи"))) << log.toStdString();
    EXPECT_TRUE(log.contains(Text("The script clicks Клиенты"))) << log.toStdString();
}

TEST_F(DemoWorldTest, TheOperatorOnlyLooksAtAClientOfTheOtherBranchAndDeletesNothing)
{
    Play("operator", "operator-1",
         QJsonArray{Text("Клиенты"), Step({{"form", "frmCLIENTS"}, {"picture", "operator-clients"}}),
                    Open("frmCLIENTS", "CLIENT_ID=2"),
                    Step({{"form", "frmCLIENTS2"}, {"picture", "operator-other-branch-client"}, {"click", "btnClose"}}),
                    Open("frmCLIENTS", "CLIENT_ID=1"),
                    Step({{"form", "frmCLIENTS1"}, {"set", "dleREGION_ID"}, {"value", 2}}),
                    Step({{"form", "frmCLIENTS1"}, {"picture", "operator-own-client"}})},
         "operator-own-client");

    const QStringList list = Lines("operator-clients");
    EXPECT_GE(Rows(list), 300);
    EXPECT_TRUE(list.contains("button\tbtnNew")) << Texts("operator-clients").toStdString();
    EXPECT_FALSE(list.contains("button\tbtnDel")) << Texts("operator-clients").toStdString();
    // The other branch's client: shown, with no way to save or delete it.
    const QStringList other = Lines("operator-other-branch-client");
    EXPECT_TRUE(other.contains(QStringLiteral("edtNAME\t") + Text("Петрова Анна Ивановна")))
        << Texts("operator-other-branch-client").toStdString();
    EXPECT_FALSE(other.contains("button\tbtnSave")) << Texts("operator-other-branch-client").toStdString();
    EXPECT_FALSE(other.contains("button\tbtnDel"));
    // The form says why it may only be looked at.
    EXPECT_TRUE(other.contains(QStringLiteral("label\tlblReadOnly\t")
                               + Text("Только просмотр: нет права на изменение этой записи")))
        << Texts("operator-other-branch-client").toStdString();
    // Her own branch's client is hers to change; the region check answers.
    const QStringList own = Lines("operator-own-client");
    EXPECT_TRUE(own.contains("button\tbtnSave")) << Texts("operator-own-client").toStdString();
    EXPECT_FALSE(own.contains("button\tbtnDel"));
    EXPECT_FALSE(Texts("operator-own-client").contains(QStringLiteral("lblReadOnly")));
    EXPECT_TRUE(Texts("operator-own-client").contains(Text("Регион проверен")))
        << Texts("operator-own-client").toStdString();
    for (const char *name : {"operator-clients", "operator-other-branch-client", "operator-own-client"})
        Keep(name);
}

// ---- printing and reports, as a person runs them ----

// The rows of a world table, read as the test server reads them.
std::unique_ptr<TdxMemData> WorldTable(const char *name)
{
    return ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/") + QLatin1String(name)
                            + QStringLiteral(".tsv"));
}

// A number as the layouts write money, without the grouping spaces.
QString Money(double value)
{
    return QString::number(value, 'f', 2);
}
// Whether the text shows the sum, with a decimal point or comma.
bool ShowsMoney(const QString &text, double value)
{
    const QString money = Money(value);
    return text.contains(money) || text.contains(QString(money).replace(u'.', u','));
}

// The text of every page of a PDF, as a reader copies it, with the digits'
// grouping ("3 185 000.00", "3,185,000.00") taken out so that sums compare.
QString PdfText(const QString &file, int *pages = nullptr)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document || document->isLocked())
        return {};
    QString text;
    for (int page = 0; page < document->numPages(); ++page)
        if (const std::unique_ptr<Poppler::Page> shown = document->page(page))
            text += shown->text(QRectF()) + u'\n';
    if (pages)
        *pages = document->numPages();
    static const QRegularExpression grouped(QStringLiteral("(\\d)[ ,\\x{00A0}\\x{202F}](?=\\d{3}\\b)"));
    for (QString before; before != text;) {
        before = text;
        text.replace(grouped, QStringLiteral("\\1"));
    }
    return text;
}

// Keeps the PDF's first page as a picture in the test output, to be looked at.
void KeepFirstPage(const QString &file, const QString &name)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    ASSERT_TRUE(document && document->numPages() > 0) << file.toStdString();
    const QImage page = document->page(0)->renderToImage(100, 100);
    EXPECT_TRUE(page.save(QDir(TestOutputFolder()).filePath(QStringLiteral("demo-") + name + ".png")));
}

// What the first sheet of a workbook shows beyond its values: the texts in
// bold and the merged ranges.
struct TWorkbookLook {
    std::set<QString> BoldTexts;
    QStringList Merged;
};
TWorkbookLook WorkbookLook(const QString &file)
{
    TWorkbookLook look;
    QList<bool> boldFonts, boldStyles;
    {
        QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/styles.xml")));
        bool inFonts = false, inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            const QStringView name = xml.name();
            if (xml.isStartElement() && name == u"fonts")
                inFonts = true;
            else if (xml.isEndElement() && name == u"fonts")
                inFonts = false;
            else if (inFonts && xml.isStartElement() && name == u"font")
                boldFonts << false;
            else if (inFonts && xml.isStartElement() && name == u"b" && !boldFonts.isEmpty())
                boldFonts.last() = xml.attributes().value("val") != u"0";
            else if (xml.isStartElement() && name == u"cellXfs")
                inCellXfs = true;
            else if (xml.isEndElement() && name == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && xml.isStartElement() && name == u"xf")
                boldStyles << boldFonts.value(xml.attributes().value("fontId").toInt());
        }
    }
    QStringList shared;
    {
        QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                QString text;
                while (!(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == u"si") && !xml.atEnd())
                    if (xml.isStartElement() && xml.name() == u"t")
                        text += xml.readElementText();
                shared << text;
            }
    }
    QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    bool bold = false, sharedText = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c") {
            bold = boldStyles.value(xml.attributes().value("s").toInt());
            sharedText = xml.attributes().value("t") == u"s";
        } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
            const QString text = xml.readElementText();
            if (bold)
                look.BoldTexts.insert(sharedText ? shared.value(text.toInt()) : text);
        } else if (xml.isStartElement() && xml.name() == u"mergeCell") {
            look.Merged << xml.attributes().value("ref").toString();
        }
    }
    return look;
}

// The administrator runs "Договоры за период" from the templates list for
// the Astana branch and March 2026, choosing the branch, the month's days
// and the PDF in its parameter form: the document lists exactly the
// branch's contracts of the month, under the headings of their regions,
// with each region's sum and the total.
TEST_F(DemoWorldTest, TheTemplatesListRunsTheContractsOfABranchAndAMonth)
{
    const double branch = 2;
    const QDate first(2026, 3, 1);
    const auto contracts = WorldTable("CONTRACTS");
    const auto branches = WorldTable("BRANCHES");
    QString branchName;
    for (int row = 0; row < branches->RecordCount(); ++row)
        if (branches->RowValue(row, branches->FieldByName(u"BRANCH_ID")).toDouble() == branch)
            branchName = branches->RowText(row, branches->FieldByName(u"BRANCH_NAME"));
    ASSERT_FALSE(branchName.isEmpty());
    const auto currencies = WorldTable("CURRENCIES");
    std::set<QString> numbers, regionNames;
    // By the words of a group's line (a region's contracts of one currency)
    // and of a currency's total: the count and the sum.
    std::map<QString, std::pair<int, double>> regions, totals;
    for (int row = 0; row < contracts->RecordCount(); ++row) {
        const QDate signed_ = contracts->RowValue(row, contracts->FieldByName(u"SIGNED_AT")).toDate();
        if (contracts->RowValue(row, contracts->FieldByName(u"BRANCH_ID")).toDouble() != branch
            || signed_ < first || signed_ > first.addMonths(1).addDays(-1))
            continue;
        const double premium = contracts->RowValue(row, contracts->FieldByName(u"PREMIUM")).toDouble();
        numbers.insert(contracts->RowText(row, contracts->FieldByName(u"NUMBER")));
        const QString name = contracts->RowText(row, contracts->FieldByName(u"REGION"));
        regionNames.insert(name);
        ASSERT_TRUE(currencies->Locate(QStringLiteral("CURRENCY_ID"),
                                       contracts->RowValue(row, contracts->FieldByName(u"CURRENCY_ID"))));
        const QString currency = currencies->FieldByName(u"CURRENCY_NAME").AsString();
        auto &region = regions[Text("Итого по группе «%1», %2:").arg(name, currency)];
        ++region.first;
        region.second += premium;
        ++totals[currency].first;
        totals[currency].second += premium;
    }
    ASSERT_GT(numbers.size(), 5u);
    ASSERT_GT(regionNames.size(), 1u) << "the month's contracts fall into several regions";

    const QString form = Text("Запрос параметров отчета");
    PlayUntil("admin", "admin-1",
              QJsonArray{Text("Отчеты"),
                         Step({{"form", "frmTemplatesList"},
                               {"row", "QB_Template_ID=1"},
                               {"picture", "templates"},
                               {"click", Text("Сформировать отчет")}}),
                         // The person fills the form by its captions, as she reads it.
                         Step({{"form", form}, {"set", Text("Заключены с")}, {"text", first.toString("dd.MM.yyyy")}}),
                         Step({{"form", form},
                               {"set", Text("Заключены по")},
                               {"text", first.addMonths(1).addDays(-1).toString("dd.MM.yyyy")}}),
                         Step({{"form", form}, {"set", Text("Филиал")}, {"value", branchName}}),
                         // The regions offered are the chosen branch's.
                         Step({{"form", form}, {"set", Text("Регион")}, {"value", Text("(все регионы филиала)")}}),
                         Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
                         Step({{"form", form}, {"picture", "report-parameters"}, {"click", Text("Сформировать")}})},
              [&] {
                  // A document is there once a reader opens it whole.
                  const QStringList files = RunFiles(Text("Договоры за период"), ".pdf");
                  return !files.isEmpty() && !PdfText(files.last()).isEmpty();
              },
              "the report's PDF");

    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    const QStringList files = RunFiles(Text("Договоры за период"), ".pdf");
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    int pages = 0;
    const QString text = PdfText(files[0], &pages);
    ASSERT_FALSE(text.isEmpty()) << files[0].toStdString();
    EXPECT_GE(pages, 1);
    // Each of the branch's contracts of the month, once; none of another.
    static const QRegularExpression number(QStringLiteral("А[ЛС]-\\d{6}"));
    std::multiset<QString> shown;
    for (auto match = number.globalMatch(text); match.hasNext();)
        shown.insert(match.next().captured());
    EXPECT_EQ(shown, std::multiset<QString>(numbers.begin(), numbers.end())) << text.toStdString();
    // Grouped by region and currency, each group with its sum; under them
    // all a total per currency, and the count.
    const QString oneLine =
        QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const auto &[region, countAndSum] : regions) {
        EXPECT_TRUE(oneLine.contains(region)) << region.toStdString() << "\n" << oneLine.toStdString();
        EXPECT_TRUE(ShowsMoney(text, countAndSum.second)) << region.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_TRUE(oneLine.contains(Text("Всего договоров: %1").arg(numbers.size()))) << oneLine.toStdString();
    for (const auto &[currency, countAndSum] : totals) {
        EXPECT_TRUE(oneLine.contains(Text("Всего, %1 (%2):").arg(currency).arg(countAndSum.first)))
            << oneLine.toStdString();
        EXPECT_TRUE(ShowsMoney(text, countAndSum.second)) << currency.toStdString();
    }
    // The parameter form showed the branch and the month chosen.
    const QString parameters = Texts("report-parameters");
    EXPECT_TRUE(parameters.contains(branchName)) << parameters.toStdString();
    KeepFile(files[0], "report-contracts-of-a-month.pdf");
    KeepFirstPage(files[0], "report-contracts-of-a-month-page1");
    for (const char *name : {"templates", "report-parameters"})
        Keep(name);
}

// The administrator prints a client's card from the clients' list: the
// workbook, named ".xlsx" as what it holds, shows the client's values under
// the card's bold captions, its merged title and the bold headers of the
// contracts' table.
TEST_F(DemoWorldTest, TheClientsListPrintsAClientsWorkbookCard)
{
    const auto clients = WorldTable("CLIENTS");
    int client = -1;
    for (int row = 0; row < clients->RecordCount() && client < 0; ++row)
        if (clients->RowValue(row, clients->FieldByName(u"CLIENT_ID")).toDouble() == 1)
            client = row;
    ASSERT_GE(client, 0);
    const QString card = Text("Карточка клиента");
    PlayUntil("admin", "admin-1",
              QJsonArray{Text("Клиенты"),
                         Step({{"form", "frmCLIENTS"}, {"row", "CLIENT_ID=1"}, {"click", "btnPrint"}})},
              [&] { return !RunFiles(card, ".xlsx").isEmpty(); }, "the client's card");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    // No file under a name that hides what it holds.
    EXPECT_TRUE(RunFiles(card, ".xls").isEmpty()) << RunFiles(card, ".xls").join(u' ').toStdString();
    const QStringList files = RunFiles(card, ".xlsx");
    ASSERT_EQ(files.size(), 1);

    std::set<QString> cells;
    std::set<QString> numberFormats;
    for (const QList<TXlsxCell> &line : ReadXlsxSheet(files[0]))
        for (const TXlsxCell &cell : line) {
            if (!cell.Text.isEmpty())
                cells.insert(cell.Text);
            if (cell.Type == 'n' && !cell.Format.isEmpty())
                numberFormats.insert(cell.Format);
        }
    // The premiums are grouped by thousands, as the reader's spreadsheet groups them.
    EXPECT_TRUE(numberFormats.count("#,##0.00"))
        << QStringList(numberFormats.begin(), numberFormats.end()).join(u' ').toStdString();
    for (const char16_t *field : {u"NAME", u"TAX_NUMBER", u"ADDRESS", u"PHONE", u"REGION", u"BRANCH"}) {
        const QString value = clients->RowText(client, clients->FieldByName(field));
        EXPECT_TRUE(cells.count(value)) << QString::fromUtf16(field).toStdString() << " " << value.toStdString();
    }
    // The client's contracts, each once.
    const auto contracts = WorldTable("CONTRACTS");
    int mine = 0;
    for (int row = 0; row < contracts->RecordCount(); ++row)
        if (contracts->RowValue(row, contracts->FieldByName(u"CLIENT_ID")).toDouble() == 1) {
            ++mine;
            EXPECT_TRUE(cells.count(contracts->RowText(row, contracts->FieldByName(u"NUMBER"))));
        }
    EXPECT_GT(mine, 0);
    const TWorkbookLook look = WorkbookLook(files[0]);
    EXPECT_TRUE(look.BoldTexts.count(card)) << "the title";
    EXPECT_TRUE(look.BoldTexts.count(Text("Номер полиса"))) << "the contracts' header";
    EXPECT_TRUE(look.BoldTexts.count(Text("Клиент"))) << "the card's caption";
    EXPECT_FALSE(look.Merged.isEmpty());
    EXPECT_TRUE(look.Merged.contains(QRegularExpression("^A1:[B-Z]1$"))) << look.Merged.join(u' ').toStdString();
    // The printed page's foot numbers the page instead of naming the
    // workbook's temporary file.
    QString footer;
    QXmlStreamReader sheet(XlsxPart(files[0], QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!sheet.atEnd())
        if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == u"oddFooter")
            footer = sheet.readElementText();
    EXPECT_FALSE(footer.contains(QLatin1String("&F"))) << footer.toStdString();
    EXPECT_TRUE(footer.contains(QLatin1String("&P"))) << footer.toStdString();
    KeepFile(files[0], "client-card.xlsx");
}

// A client saved through the program is offered at once by "Карточка
// клиента" in the templates list, and her card is made for her.
TEST_F(DemoWorldTest, AClientSavedThroughTheProgramGetsHerCardAtOnce)
{
    const QString name = Text("Новикова Ольга Петровна");
    const QString form = Text("Запрос параметров отчета");
    const QString card = Text("Карточка клиента");
    PlayUntil(
        "admin", "admin-1",
        QJsonArray{Text("Клиенты"), On("frmCLIENTS", {{"click", "btnNew"}}),
                   On("frmCLIENTS0", {{"set", "edtNAME"}, {"text", name}}),
                   On("frmCLIENTS0", {{"set", "edtTAX_NUMBER"}, {"text", "900101400123"}}),
                   On("frmCLIENTS0", {{"set", "dleBRANCH_ID"}, {"value", 1}}),
                   On("frmCLIENTS0", {{"click", "btnSave"}}), Text("Отчеты"),
                   Step({{"form", "frmTemplatesList"},
                         {"row", "QB_Template_ID=4"},
                         {"click", Text("Сформировать отчет")}}),
                   Step({{"form", form}, {"set", Text("Клиент")}, {"value", 500001}}),
                   Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
                   Step({{"form", form}, {"picture", "card-parameters"}, {"click", Text("Сформировать")}})},
        [&] {
            const QStringList files = RunFiles(card, ".pdf");
            return !Stopped().isEmpty() || (!files.isEmpty() && !PdfText(files.last()).isEmpty());
        },
        "the new client's card");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    const QStringList files = RunFiles(card, ".pdf");
    ASSERT_EQ(files.size(), 1) << Log().toStdString();
    const QString text = PdfText(files[0]);
    EXPECT_TRUE(text.contains(name)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("900101400123"))) << text.toStdString();
}

// The policy is offered only for a contract in force: the print button of
// a contract that ended says there is nothing to print for it.
TEST_F(DemoWorldTest, AContractNoLongerInForceOffersNoPolicy)
{
    Play("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                    Step({{"form", "frmCONTRACTS"},
                          {"set", "edtCLIENT_NAME_Simple"},
                          {"text", Text("Петрова Анна Ивановна")}}),
                    Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                    Open("frmCONTRACTS", "CONTRACT_ID=2"),
                    Step({{"form", "frmCONTRACTS2"}, {"click", "btnPrint"}}),
                    Step({{"answer", "OK"}}),
                    Step({{"form", "frmCONTRACTS2"}, {"picture", "contract-ended-printed"}})},
         "contract-ended-printed");
    EXPECT_TRUE(Log().contains(Text("The script answers OK to Нет отчетов для данной таблицы c удовлетворяющими условиями.")))
        << Log().toStdString();
}

// A contract signed today and in force from today is offered its policy:
// the layout asks for a contract in force on the day the print is made.
TEST_F(DemoWorldTest, AContractInForceTodayPrintsItsPolicy)
{
    const QString number = Text("АЛ-900201");
    const QString pdf = FHome.filePath("policy-today.pdf");
    const QDate today = QDate::currentDate();
    const char *form = "frmCONTRACTS0";
    Walk("admin", "admin-1",
         QJsonArray{Text("Новый договор"), On(form, {{"set", "edtNUMBER"}, {"text", number}}),
                    On(form, {{"press", "bdtCLIENT_ID"}}),
                    On("frmCLIENTS", {{"row", "CLIENT_ID=7"}, {"click", "btnOk"}}),
                    On(form, {{"set", "datSTARTS_AT"}, {"text", today.toString("dd.MM.yyyy")}}),
                    On(form, {{"set", "datENDS_AT"},
                              {"text", today.addYears(1).addDays(-1).toString("dd.MM.yyyy")}}),
                    On(form, {{"set", "dleBRANCH_ID"}, {"value", 1}}),
                    On(form, {{"set", "dleREGION_ID"}, {"value", 1}}),
                    On(form, {{"set", "dleCURRENCY_ID"}, {"value", 1}}),
                    On(form, {{"set", "curPREMIUM"}, {"text", "50000"}}), On(form, {{"click", "btnSave"}})}
             + ContractsOf("АО «КазТрансСервис»",
                           {Open("frmCONTRACTS", "NUMBER=" + number),
                            On("frmCONTRACTS500001", {{"click", "btnPrint"}}),
                            Step({{"preview", Text("Сохранить в PDF")}}), Step({{"file", pdf}}),
                            Step({{"preview", Text("Закрыть")}}),
                            On("frmCONTRACTS500001", {{"picture", "contract-today-printed"}})}),
         "contract-today-printed");
    EXPECT_FALSE(Log().contains(Text("Нет отчетов для данной таблицы"))) << Log().toStdString();
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "no PDF " << pdf.toStdString() << "; log:\n" << Log().toStdString();
    EXPECT_TRUE(text.contains(Text("Страховой полис"))) << text.toStdString();
    EXPECT_TRUE(text.contains(number)) << text.toStdString();
    EXPECT_TRUE(text.contains(today.toString("dd.MM.yyyy"))) << text.toStdString();
}

// The administrator prints a contract's policy from its record form: the
// preview saves it as a PDF under the name she types, and the PDF holds the
// contract's number, its client and the sum of its risks' premiums.
TEST_F(DemoWorldTest, AContractsRecordFormPrintsItsPolicyToAPdf)
{
    const QString pdf = FHome.filePath("policy-2794.pdf");
    PlayUntil("admin", "admin-1",
              QJsonArray{Text("Поиск договоров"),
                         Step({{"form", "frmCONTRACTS"}, {"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                         Step({{"form", "frmCONTRACTS"},
                               {"set", "edtCLIENT_NAME_Simple"},
                               {"text", Text("Ким Максим Серикович")}}),
                         Step({{"form", "frmCONTRACTS"}, {"click", "btnSearch"}}),
                         Open("frmCONTRACTS", "CONTRACT_ID=2794"),
                         Step({{"form", "frmCONTRACTS2794"}, {"click", "btnPrint"}}),
                         Step({{"preview", Text("Сохранить в PDF")}}),
                         Step({{"file", pdf}}),
                         Step({{"preview", Text("Закрыть")}}),
                         Step({{"form", "frmCONTRACTS2794"}, {"picture", "contract-policy-printed"}})},
              [&] { return QFile::exists(Picture("contract-policy-printed")); }, "the policy's PDF");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    int pages = 0;
    const QString text = PdfText(pdf, &pages);
    ASSERT_FALSE(text.isEmpty()) << "no PDF " << pdf.toStdString() << "; log:\n" << Log().toStdString();
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(text.contains(Text("АЛ-002794"))) << text.toStdString();
    EXPECT_TRUE(text.contains(Text("Ким Максим Серикович"))) << text.toStdString();
    EXPECT_TRUE(ShowsMoney(text, 24400.0 + 51600.0)) << text.toStdString();
    // The insured object: the contract's real estate, as its form shows it.
    const QString oneLine =
        QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(oneLine.contains(Text("Объект страхования:"))) << oneLine.toStdString();
    EXPECT_TRUE(oneLine.contains(Text("г. Талдыкорган, ул. Жибек жолы, 96"))) << oneLine.toStdString();
    // Its amounts are in tenge, and the policy says so.
    EXPECT_TRUE(oneLine.contains(QRegularExpression(Text("76000[.,]00 Тенге")))) << oneLine.toStdString();
    EXPECT_TRUE(oneLine.contains(Text("Итого премия по рискам, Тенге:"))) << oneLine.toStdString();
    KeepFile(pdf, "contract-policy.pdf");
    KeepFirstPage(pdf, "contract-policy");
}

// A contract in US dollars: its policy names the currency beside the
// contract's premium and beside the totals of its risks and covers, and
// says nothing of tenge.
TEST_F(DemoWorldTest, ADollarContractsPolicyNamesItsCurrencyBesideItsAmounts)
{
    const QString pdf = FHome.filePath("policy-2550.pdf");
    Walk("admin", "admin-1",
         ContractsOf("Смирнова Гульнара Петровна",
                     {OpenContract(2550), On("frmCONTRACTS2550", {{"picture", "dollar-contract"}}),
                      On("frmCONTRACTS2550", {{"click", "btnPrint"}}), Step({{"preview", Text("Сохранить в PDF")}}),
                      Step({{"file", pdf}}), Step({{"preview", Text("Закрыть")}}),
                      On("frmCONTRACTS2550", {{"picture", "dollar-policy-printed"}})}),
         "dollar-policy-printed");
    EXPECT_TRUE(Texts("dollar-contract").contains(Text("Доллар США"))) << Texts("dollar-contract").toStdString();
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "no PDF " << pdf.toStdString() << "; log:\n" << Log().toStdString();
    const QString oneLine =
        QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(oneLine.contains(Text("АС-002550"))) << oneLine.toStdString();
    // The premium, the risks' premiums and the covers' limits.
    EXPECT_TRUE(oneLine.contains(QRegularExpression(Text("Премия по договору: 150850[.,]00 Доллар США"))))
        << oneLine.toStdString();
    EXPECT_TRUE(oneLine.contains(Text("Итого премия по рискам, Доллар США:"))) << oneLine.toStdString();
    EXPECT_TRUE(oneLine.contains(Text("Итого лимит покрытий, Доллар США:"))) << oneLine.toStdString();
    EXPECT_TRUE(ShowsMoney(text, 65000.0 + 81800.0 + 4050.0)) << oneLine.toStdString();
    EXPECT_FALSE(oneLine.contains(Text("Тенге"))) << oneLine.toStdString();
    EXPECT_FALSE(Log().contains(Text("не вычисляется"))) << Log().toStdString();
    KeepFile(pdf, "dollar-policy.pdf");
    KeepFirstPage(pdf, "dollar-policy");
}

// The operator opens the templates list and tries the claims report her
// role may not run: the program says so, asks the server for nothing more
// and shows no parameter form.
TEST_F(DemoWorldTest, TheOperatorIsToldSheMayNotRunTheClaimsReport)
{
    Play("operator", "operator-1",
         QJsonArray{Text("Отчеты"),
                    Step({{"form", "frmTemplatesList"},
                          {"row", "QB_Template_ID=3"},
                          {"click", Text("Сформировать отчет")}}),
                    Step({{"answer", "OK"}}),
                    Step({{"form", "frmTemplatesList"}, {"picture", "operator-templates"}})},
         "operator-templates");
    EXPECT_TRUE(Log().contains(Text("The script answers OK to Нет прав на доступ к отчету.")))
        << Log().toStdString();
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "GenerateReport").isEmpty());
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "GetQueryResult").isEmpty());
    // The list she sees holds the reports she may run too.
    const QString list = Texts("operator-templates");
    EXPECT_TRUE(list.contains(Text("Договоры за период"))) << list.toStdString();
    Keep("operator-templates");
}


// The report road of the demo world over Ice, as the program's report runs
// send it: the templates' SQL runs over the world's rows with the values
// bound, the reports are made as files, the archive keeps what it is sent,
// and the roles decide who runs which template.
class DemoReportRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(VORN_DEMO_WORLD "/qubrix/sqlite-world")))
            << "the demo world was not written";
        FServer = std::make_unique<TTestAppServer>(QStringLiteral(VORN_DEMO_WORLD));
        FCommunicator = MakeClientCommunicator();
        const std::string endpoint = ":tcp -h 127.0.0.1 -p " + std::to_string(FServer->Port());
        FLogon = Ice::checkedCast<ConnectionManagerIce::IConnectionManagerIcePrx>(
            FCommunicator->stringToProxy("IceConnectionManager" + endpoint));
        FReports =
            Ice::checkedCast<QubrixIce::IQubrixIcePrx>(FCommunicator->stringToProxy("IceQubrix" + endpoint));
        FForms = Ice::checkedCast<DynoformsIce::IDynoformsIcePrx>(
            FCommunicator->stringToProxy("IceDynoforms" + endpoint));
        ASSERT_TRUE(FLogon && FReports && FForms);
    }
    void TearDown() override { FCommunicator->destroy(); }

    static QByteArray Packet(const std::function<void(TPacker &)> &fill)
    {
        QByteArray text;
        TPacker packer(&text);
        packer.AutoUpdate = false;
        fill(packer);
        return *packer.GetPacket();
    }
    static Ice::ByteSeq Bytes(const QByteArray &bytes) { return Ice::ByteSeq(bytes.begin(), bytes.end()); }
    template <class Message> static QByteArray Body(const std::shared_ptr<Message> &reply)
    {
        const QByteArray body(reinterpret_cast<const char *>(reply->Body.data()), qsizetype(reply->Body.size()));
        return reply->IsCompressed ? DecompressAnsiString(body) : body;
    }

    // Logs on by password as the program does; the session's header.
    std::string Logon(const QString &name, const QString &password)
    {
        QByteArray reply = Body(FLogon->Connect(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
            false, false, 0, "", Bytes(Packet([&](TPacker &p) {
                p.AddString("ConnectName", name);
                p.AddInteger("ConnectType", 3);
            })))));
        TPacker in(&reply);
        const std::string pin = in.GetString("PIN").toStdString();
        FLogon->ConnectContinue(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
            false, false, 0, pin, Bytes(Packet([&](TPacker &p) {
                p.AddString("Parameter", password);
                p.AddInteger("Step", 1);
            }))));
        return pin;
    }

    // The reply body of a report-service operation.
    QByteArray Ask(const std::string &operation, const std::string &pin, const QByteArray &packet)
    {
        const auto request = std::make_shared<QubrixIce::TRemoteMessageIce>(false, false, 0, pin, Bytes(packet));
        if (operation == "GetQueryResult")
            return Body(FReports->GetQueryResult(request));
        if (operation == "TestSQL")
            return Body(FReports->TestSQL(request));
        if (operation == "GenerateReport")
            return Body(FReports->GenerateReport(request));
        if (operation == "CheckUserRoleRight")
            return Body(FReports->CheckUserRoleRight(request));
        if (operation == "SaveReportToArchive")
            return Body(FReports->SaveReportToArchive(request));
        if (operation == "GetDirectory")
            return Body(FReports->GetDirectory(request));
        if (operation == "SetTemplate")
            return Body(FReports->SetTemplate(request));
        if (operation == "SetTemplateBody")
            return Body(FReports->SetTemplateBody(request));
        if (operation == "GetTemplateBody")
            return Body(FReports->GetTemplateBody(request));
        ADD_FAILURE() << "no operation " << operation;
        return {};
    }
    // The server's error for the request, empty when it answered.
    QString Refusal(const std::string &operation, const std::string &pin, const QByteArray &packet)
    {
        try {
            Ask(operation, pin, packet);
        } catch (const QubrixIce::BaseException &error) {
            return QString::fromStdString(error.ice_id()) + u' ' + QString::fromStdString(error.Message);
        }
        return {};
    }
    // A row saved through the table-data service as a record form saves
    // it; the reply's parameters.
    QByteArray Save(const std::string &pin, const std::function<void(TPacker &)> &fill)
    {
        return Body(FForms->SetTableRecords(
            std::make_shared<DynoformsIce::TRemoteMessageIce>(false, false, 0, pin, Bytes(Packet(fill)))));
    }
    // A long text of a row stored as a form's editor stores it.
    void SaveText(const std::string &pin, double tableId, double key, const char *field, const QString &text)
    {
        FForms->SetBlob(std::make_shared<DynoformsIce::TRemoteMessageIce>(
            false, false, 0, pin, Bytes(Packet([&](TPacker &p) {
                p.AddDouble("Table_ID", tableId);
                p.AddDouble("Key_Value", key);
                p.AddString("Blob_Field_Name", QLatin1String(field));
                p.AddString("BLOB", text);
            }))));
    }
    // A report made by the server, as a reader reads it: the workbook's
    // cells, or the PDF's text on one line.
    static QString ReportText(const QByteArray &report)
    {
        QTemporaryDir folder;
        const bool pdf = report.startsWith("%PDF");
        const QString file = folder.filePath(pdf ? "report.pdf" : "report.xlsx");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(report);
        out.close();
        QStringList cells;
        if (pdf)
            cells << PdfText(file);
        else
            for (const QList<TXlsxCell> &line : ReadXlsxSheet(file))
                for (const TXlsxCell &cell : line)
                    cells << cell.Text;
        return cells.join(u' ').replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    }
    std::unique_ptr<TdxMemData> Table(QByteArray reply)
    {
        auto rows = std::make_unique<TdxMemData>();
        TPacker in(&reply);
        PacketToMemoryData(in, *rows, 0);
        return rows;
    }

    // The run of "Договоры за период" (template 1) for a branch and a month,
    // with every region of the branch, as its parameter form sends it.
    static void ContractsOfAMonth(TPacker &p, double branch, int year, int month)
    {
        const QDate first(year, month, 1);
        const auto date = [&](int i, const char *name, const QDate &day) {
            const QString key = QStringLiteral("Parameter%1").arg(i);
            p.AddString(key, QLatin1String(name));
            p.AddInteger(key + "Type", 2);
            p.AddDouble(key + "ParameterID", i + 1);
            p.AddDateTime(key + "Beg", QDateTimeToDateTime(QDateTime(day, QTime(0, 0))));
        };
        const auto number = [&](int i, const char *name, int type, double value) {
            const QString key = QStringLiteral("Parameter%1").arg(i);
            p.AddString(key, QLatin1String(name));
            p.AddInteger(key + "Type", type);
            p.AddDouble(key + "ParameterID", i + 1);
            p.AddDouble(key + "Beg", value);
        };
        date(0, "DATE_FROM", first);
        date(1, "DATE_TO", first.addMonths(1).addDays(-1));
        number(2, "BRANCH_ID", 8, branch);
        number(3, "REGION_ID", 12, 0);
    }

    // The contract numbers of the world's own rows, counted here.
    static std::set<QString> WorldContracts(double branch, int year, int month)
    {
        const auto rows = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
        std::set<QString> numbers;
        for (int row = 0; row < rows->RecordCount(); ++row) {
            const QDate signed_ = rows->RowValue(row, rows->FieldByName(u"SIGNED_AT")).toDate();
            if (rows->RowValue(row, rows->FieldByName(u"BRANCH_ID")).toDouble() == branch
                && signed_.year() == year && signed_.month() == month)
                numbers.insert(rows->RowText(row, rows->FieldByName(u"NUMBER")));
        }
        return numbers;
    }

    std::unique_ptr<TTestAppServer> FServer;
    std::shared_ptr<Ice::Communicator> FCommunicator;
    std::shared_ptr<ConnectionManagerIce::IConnectionManagerIcePrx> FLogon;
    std::shared_ptr<QubrixIce::IQubrixIcePrx> FReports;
    std::shared_ptr<DynoformsIce::IDynoformsIcePrx> FForms;
};

TEST_F(DemoReportRoadTest, ContractsOfABranchAndMonthAreExactlyTheWorldsInTheRowsAndTheFiles)
{
    const std::string admin = Logon("admin", "admin-1");
    for (const auto &[branch, year, month] : {std::tuple{2.0, 2026, 3}, std::tuple{1.0, 2025, 11}}) {
        SCOPED_TRACE(QStringLiteral("branch %1, %2.%3").arg(branch).arg(month).arg(year).toStdString());
        const std::set<QString> expected = WorldContracts(branch, year, month);
        ASSERT_GT(expected.size(), 5u) << "a month of the world holds contracts";

        const auto rows = Table(Ask("GetQueryResult", admin, Packet([&](TPacker &p) {
                                        p.AddDouble("TemplateId", 1);
                                        p.AddDouble("SQL_ID", 1);
                                        ContractsOfAMonth(p, branch, year, month);
                                    })));
        std::set<QString> numbers;
        for (int row = 0; row < rows->RecordCount(); ++row)
            numbers.insert(rows->RowText(row, rows->FieldByName(u"NUMBER")));
        EXPECT_EQ(rows->RecordCount(), int(expected.size()));
        EXPECT_EQ(numbers, expected);
        ASSERT_NE(rows->FindField(u"SIGNED_AT"), nullptr);
        EXPECT_EQ(rows->FindField(u"SIGNED_AT")->DataType(), ftDate) << "dates come back as dates";

        // The workbook holds each of them once.
        const QByteArray workbook = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                            p.AddString("ReportExportFormat", "1");
                                            p.AddDouble("TemplateID", 1);
                                            ContractsOfAMonth(p, branch, year, month);
                                        }));
        QTemporaryDir folder;
        const QString file = folder.filePath("contracts.xlsx");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(workbook);
        out.close();
        std::multiset<QString> cells;
        static const QRegularExpression number(QStringLiteral("^А[ЛС]-\\d{6}$"));
        for (const QList<TXlsxCell> &line : ReadXlsxSheet(file))
            for (const TXlsxCell &cell : line)
                if (number.match(cell.Text).hasMatch())
                    cells.insert(cell.Text);
        EXPECT_EQ(cells, std::multiset<QString>(expected.begin(), expected.end()));

        const QByteArray pdf = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                       p.AddString("ReportExportFormat", "2");
                                       p.AddDouble("TemplateID", 1);
                                       ContractsOfAMonth(p, branch, year, month);
                                   }));
        EXPECT_TRUE(pdf.startsWith("%PDF")) << pdf.left(40).toStdString();

        // Kept in the test output, to be looked at.
        const QString kept = QDir(TestOutputFolder())
                                 .filePath(QStringLiteral("demo-report-contracts-%1-%2").arg(branch).arg(month));
        for (const auto &[suffix, bytes] : {std::pair{".xlsx", workbook}, std::pair{".pdf", pdf}}) {
            QFile copy(kept + QLatin1String(suffix));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(bytes);
        }
    }
}

// What the program saves through the table-data service is what the next
// report reads: a new contract, a changed premium and a deleted contract
// show in the rows of "Договоры за период" and in its workbook.
TEST_F(DemoReportRoadTest, ARowSavedThroughTheProgramIsInTheNextReport)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto forms = [&](const QByteArray &packet) {
        return std::make_shared<DynoformsIce::TRemoteMessageIce>(false, false, 0, admin, Bytes(packet));
    };
    const auto contracts = [&] {
        std::map<QString, double> premiums;
        const auto rows = Table(Ask("GetQueryResult", admin, Packet([&](TPacker &p) {
                                        p.AddDouble("TemplateId", 1);
                                        p.AddDouble("SQL_ID", 1);
                                        ContractsOfAMonth(p, 2, 2026, 3);
                                    })));
        for (int row = 0; row < rows->RecordCount(); ++row)
            premiums[rows->RowText(row, rows->FieldByName(u"NUMBER"))] =
                rows->RowValue(row, rows->FieldByName(u"PREMIUM")).toDouble();
        return premiums;
    };
    const std::map<QString, double> before = contracts();
    ASSERT_GT(before.size(), 2u);
    const QString changed = before.begin()->first;
    const QString deleted = std::next(before.begin())->first;
    const auto key = [](const QString &number) {
        const auto rows = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
        for (int row = 0; row < rows->RecordCount(); ++row)
            if (rows->RowText(row, rows->FieldByName(u"NUMBER")) == number)
                return rows->RowValue(row, rows->FieldByName(u"CONTRACT_ID")).toDouble();
        return 0.0;
    };

    // A new contract of the branch signed in the month, as the contract's form saves it.
    const QString added = QStringLiteral("АС-900001");
    QByteArray reply = Body(FForms->SetTableRecords(forms(Packet([&](TPacker &p) {
        p.AddDouble("Set_In_Table_Id", 30);
        p.AddDouble("CONTRACT_ID", 0);
        p.AddString("NUMBER", added);
        p.AddString("CLIENT_NAME", Text("Петрова Анна Ивановна"));
        p.AddDateTime("SIGNED_AT", QDateTimeToDateTime(QDateTime(QDate(2026, 3, 17), QTime(0, 0))));
        p.AddDouble("BRANCH_ID", 2);
        p.AddDouble("REGION_ID", 1);
        p.AddDouble("PREMIUM", 4321);
    }))));
    TPacker saved(&reply);
    EXPECT_GT(saved.GetDouble("ID"), 0);
    // Another's premium changed, a third deleted.
    const double changedKey = key(changed);
    ASSERT_GT(changedKey, 0);
    FForms->SetTableRecords(forms(Packet([&](TPacker &p) {
        p.AddDouble("Set_In_Table_Id", 30);
        p.AddDouble("CONTRACT_ID", changedKey);
        p.AddDouble("PREMIUM", 98765);
    })));
    FForms->DelTableRecord(forms(Packet([&](TPacker &p) {
        p.AddDouble("Del_In_Table_Id", 30);
        p.AddDouble("CONTRACT_ID", key(deleted));
    })));

    std::map<QString, double> expected = before;
    expected[added] = 4321;
    expected[changed] = 98765;
    expected.erase(deleted);
    EXPECT_EQ(contracts(), expected);

    // The workbook is made from the same rows.
    const QByteArray workbook = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                        p.AddString("ReportExportFormat", "1");
                                        p.AddDouble("TemplateID", 1);
                                        ContractsOfAMonth(p, 2, 2026, 3);
                                    }));
    QTemporaryDir folder;
    QFile out(folder.filePath("contracts.xlsx"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(workbook);
    out.close();
    std::set<QString> cells;
    for (const QList<TXlsxCell> &line : ReadXlsxSheet(out.fileName()))
        for (const TXlsxCell &cell : line)
            cells.insert(cell.Text);
    EXPECT_TRUE(cells.count(added));
    EXPECT_FALSE(cells.count(deleted));
}

// A contract whose region the person cleared is saved as the program sends
// it, empty texts for the region's key and name, and kept empty, as the
// database keeps an empty text: the contracts of its month show it in a
// group of its own under the template's words, in both formats.
TEST_F(DemoReportRoadTest, AContractWhoseRegionWasClearedIsGroupedUnderTheTemplatesWords)
{
    const std::string admin = Logon("admin", "admin-1");
    const std::set<QString> month = WorldContracts(2, 2026, 3);
    ASSERT_FALSE(month.empty());
    const QString number = *month.begin();
    const auto world = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
    ASSERT_TRUE(world->Locate(QStringLiteral("NUMBER"), number));
    Save(admin, [&](TPacker &p) {
        p.AddDouble("Set_In_Table_Id", 30);
        p.AddDouble("CONTRACT_ID", world->FieldByName(u"CONTRACT_ID").AsFloat());
        p.AddString("REGION_ID", QString());
        p.AddString("REGION", QString());
    });

    const QString words = Text("(регион не указан)");
    const auto rows = Table(Ask("GetQueryResult", admin, Packet([&](TPacker &p) {
                                    p.AddDouble("TemplateId", 1);
                                    p.AddDouble("SQL_ID", 1);
                                    ContractsOfAMonth(p, 2, 2026, 3);
                                })));
    ASSERT_TRUE(rows->Locate(QStringLiteral("NUMBER"), number));
    EXPECT_EQ(rows->FieldByName(u"REGION").AsString(), words);
    for (const char *format : {"1", "2"}) {
        SCOPED_TRACE(format);
        const QString text = ReportText(Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                                p.AddString("ReportExportFormat", QLatin1String(format));
                                                p.AddDouble("TemplateID", 1);
                                                ContractsOfAMonth(p, 2, 2026, 3);
                                            })));
        EXPECT_TRUE(text.contains(Text("Итого по группе «%1»").arg(words))) << text.toStdString();
        EXPECT_FALSE(text.contains(Text("Итого по группе «»"))) << text.toStdString();
        EXPECT_TRUE(text.contains(number)) << text.toStdString();
    }
}

// The card of a client holds the same client in both formats: her name,
// tax number, address and phone above the table of her contracts.
TEST_F(DemoReportRoadTest, TheClientsCardHoldsTheClientInBothFormats)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto clients = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CLIENTS.tsv"));
    ASSERT_TRUE(clients->Locate(QStringLiteral("CLIENT_ID"), 1.0));
    const auto contracts = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
    QStringList numbers;
    for (int row = 0; row < contracts->RecordCount(); ++row)
        if (contracts->RowValue(row, contracts->FieldByName(u"CLIENT_ID")).toDouble() == 1)
            numbers << contracts->RowText(row, contracts->FieldByName(u"NUMBER"));
    ASSERT_FALSE(numbers.isEmpty());
    for (const char *format : {"1", "2"}) {
        SCOPED_TRACE(format);
        const QString text = ReportText(Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                                p.AddString("ReportExportFormat", QLatin1String(format));
                                                p.AddDouble("TemplateID", 4);
                                                p.AddString("Parameter0", "CLIENT_ID");
                                                p.AddInteger("Parameter0Type", 8);
                                                p.AddDouble("Parameter0ParameterID", 1);
                                                p.AddDouble("Parameter0Beg", 1);
                                            })));
        // Blanks aside: the PDF's reader takes out those between digits.
        const auto squeezed = [](QString words) {
            return words.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        for (const char16_t *field : {u"NAME", u"TAX_NUMBER", u"ADDRESS", u"PHONE", u"REGION"}) {
            const QString value = clients->FieldByName(field).AsString();
            EXPECT_TRUE(squeezed(text).contains(squeezed(value)))
                << QString::fromUtf16(field).toStdString() << " " << value.toStdString() << "\n"
                << text.toStdString();
        }
        for (const char *caption : {"ИИН / БИН", "Адрес", "Телефон"})
            EXPECT_TRUE(text.contains(Text(caption))) << caption;
        for (const QString &number : numbers)
            EXPECT_TRUE(text.contains(number)) << number.toStdString();
    }
}

// A layout naming a field its data set does not give is refused in words
// naming the field, as a PDF as well as a workbook: no document prints the
// field's expression and sums of nothing.
TEST_F(DemoReportRoadTest, AFieldTheDataDoesNotGiveIsRefusedInWordsInBothFormats)
{
    const std::string admin = Logon("admin", "admin-1");
    // The claims' data sets (template 3: "Claims", whose rows the PDF
    // shows, and "StatusClaims", the workbook's) without the payouts.
    SaveText(admin, 111, 301, "BODY",
             QStringLiteral("select cl.CLAIM_ID, cl.CLAIM_NUMBER, cl.CLAIM_STATUS, cl.CONTRACT, "
                            "cl.EVENT_DATE, cl.CLAIM_AMOUNT, cl.CURRENCY from CLAIMS cl"));
    SaveText(admin, 111, 305, "BODY",
             QStringLiteral("select cl.CLAIM_ID, cl.CLAIM_NUMBER, cl.CLAIM_STATUS, cl.CONTRACT, "
                            "cl.EVENT_DATE, cl.CLAIM_AMOUNT from CLAIMS cl"));
    const struct {
        const char *Format;
        const char *DataSet;
    } cases[] = {{"1", "StatusClaims"}, {"2", "Claims"}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.Format);
        const QString refusal =
            Refusal("GenerateReport", admin, Packet([&](TPacker &p) {
                        p.AddString("ReportExportFormat", QLatin1String(each.Format));
                        p.AddDouble("TemplateID", 3);
                        p.AddString("Parameter0", "EVENTS");
                        p.AddInteger("Parameter0Type", 4);
                        p.AddDouble("Parameter0ParameterID", 1);
                        p.AddDateTime("Parameter0Beg",
                                      QDateTimeToDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0))));
                        p.AddDateTime("Parameter0End",
                                      QDateTimeToDateTime(QDateTime(QDate(2026, 10, 31), QTime(0, 0))));
                        p.AddString("Parameter1", "ONLY_PAID");
                        p.AddInteger("Parameter1Type", 7);
                        p.AddDouble("Parameter1ParameterID", 2);
                        p.AddInteger("Parameter1Beg", 0);
                    }));
        EXPECT_TRUE(
            refusal.contains(Text("Поле PAID набора данных %1 не найдено").arg(QLatin1String(each.DataSet))))
            << refusal.toStdString();
    }
}

// The clients a report parameter offers are the clients as they are now: a
// client saved through the program is there at once, and each client once.
TEST_F(DemoReportRoadTest, AClientSavedThroughTheProgramIsOfferedToTheCardAtOnce)
{
    const std::string admin = Logon("admin", "admin-1");
    const QString name = Text("Новикова Ольга Петровна");
    QByteArray reply = Save(admin, [&](TPacker &p) {
        p.AddDouble("Set_In_Table_Id", 10);
        p.AddDouble("CLIENT_ID", 0);
        p.AddString("NAME", name);
        p.AddString("TAX_NUMBER", "900101400123");
        p.AddDouble("BRANCH_ID", 1);
    });
    TPacker saved(&reply);
    const double key = saved.GetDouble("ID");
    ASSERT_GT(key, 0);

    const auto book =
        Table(Ask("GetDirectory", admin, Packet([&](TPacker &p) { p.AddString("Directory", "CLIENTS"); })));
    std::map<double, int> keys;
    for (int row = 0; row < book->RecordCount(); ++row)
        ++keys[book->RowValue(row, book->FieldByName(u"CLIENT_ID")).toDouble()];
    // The world's clients and the one just saved, each once.
    const int clients = WorldTable("CLIENTS")->RecordCount() + 1;
    EXPECT_EQ(keys.size(), size_t(clients));
    EXPECT_EQ(book->RecordCount(), clients);
    ASSERT_TRUE(book->Locate(QStringLiteral("CLIENT_ID"), key));
    EXPECT_EQ(book->FieldByName(u"NAME").AsString(), name);
    EXPECT_EQ(book->FieldByName(u"TAX_NUMBER").AsString(), QStringLiteral("900101400123"));
}

// An insurance event names its contract as the contract's link shows it,
// in the world's rows as in one saved through the program; a new event's
// save is told it was registered, a changed one's that it was changed.
TEST_F(DemoReportRoadTest, AnInsuredEventNamesItsContractAsItsLinkAndASaveSaysWhatItDid)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto claims = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CLAIMS.tsv"));
    const auto contracts = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
    ASSERT_GT(claims->RecordCount(), 0);
    for (int row = 0; row < claims->RecordCount(); ++row) {
        const double contract = claims->RowValue(row, claims->FieldByName(u"CONTRACT_ID")).toDouble();
        ASSERT_TRUE(contracts->Locate(QStringLiteral("CONTRACT_ID"), contract));
        ASSERT_EQ(claims->RowText(row, claims->FieldByName(u"CONTRACT")),
                  Text("№ %1, %2")
                      .arg(contracts->FieldByName(u"NUMBER").AsString(),
                           contracts->FieldByName(u"CLIENT_NAME").AsString()))
            << "claim " << row + 1;
    }

    const struct {
        const char *Case;
        double Key;
        const char *Said;
    } saves[] = {{"new", 0, "Страховой случай зарегистрирован"},
                 {"changed", 1, "Изменения страхового случая сохранены"}};
    for (const auto &save : saves) {
        SCOPED_TRACE(save.Case);
        QByteArray reply = Save(admin, [&](TPacker &p) {
            p.AddDouble("Set_In_Table_Id", 120);
            p.AddDouble("CLAIM_ID", save.Key);
            p.AddDouble("CLAIM_AMOUNT", 12000);
        });
        TPacker said(&reply);
        EXPECT_EQ(said.GetString("ShowMessage"), Text(save.Said));
    }
}

// A run of the contracts says what it found and for what: without a branch
// it lists every branch's contracts and says so; a period without contracts
// says there are none, in both formats, instead of an empty table.
TEST_F(DemoReportRoadTest, AContractsRunWithoutABranchOrWithoutContractsSaysSo)
{
    const std::string admin = Logon("admin", "admin-1");
    std::set<QString> everyBranch = WorldContracts(1, 2026, 3);
    everyBranch.merge(WorldContracts(2, 2026, 3));
    ASSERT_FALSE(everyBranch.empty());
    const struct {
        const char *Case;
        double Branch;
        int Year;
        std::set<QString> Numbers;
        const char *Says;
    } runs[] = {{"no branch", 0, 2026, everyBranch, "филиал: все филиалы; регион: все регионы"},
                {"no contracts", 1, 2010, {}, "Договоров, заключённых в период, нет"}};
    static const QRegularExpression number(QStringLiteral("А[ЛС]-\\d{6}"));
    for (const auto &run : runs)
        for (const char *format : {"1", "2"}) {
            SCOPED_TRACE(std::string(run.Case) + " " + format);
            const QString text = ReportText(Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                                    p.AddString("ReportExportFormat", QLatin1String(format));
                                                    p.AddDouble("TemplateID", 1);
                                                    ContractsOfAMonth(p, run.Branch, run.Year, 3);
                                                })));
            EXPECT_TRUE(text.contains(Text(run.Says))) << text.left(600).toStdString();
            std::set<QString> shown;
            for (auto match = number.globalMatch(text); match.hasNext();)
                shown.insert(match.next().captured());
            EXPECT_EQ(shown, run.Numbers);
        }
}

// Tenge and dollars make no sum: each amount of "Договоры за период",
// "Платежи за месяц" and "Карточка клиента" stands beside its currency, and
// the totals are given per currency, in both formats.
TEST_F(DemoReportRoadTest, EveryAmountShowsItsCurrencyAndTotalsArePerCurrency)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto contracts = WorldTable("CONTRACTS");
    const auto currencies = WorldTable("CURRENCIES");
    std::map<double, std::pair<QString, double>> contractOf; // key: currency, client
    for (int row = 0; row < contracts->RecordCount(); ++row) {
        ASSERT_TRUE(currencies->Locate(QStringLiteral("CURRENCY_ID"),
                                       contracts->RowValue(row, contracts->FieldByName(u"CURRENCY_ID"))));
        contractOf[contracts->RowValue(row, contracts->FieldByName(u"CONTRACT_ID")).toDouble()] = {
            currencies->FieldByName(u"CURRENCY_NAME").AsString(),
            contracts->RowValue(row, contracts->FieldByName(u"CLIENT_ID")).toDouble()};
    }
    using TTotals = std::map<QString, std::pair<int, double>>; // currency: count, sum
    TTotals ofContracts, ofPayments, ofCard;
    // The dollar contract 2550's client, whose card holds amounts in dollars.
    const double client = contractOf.at(2550).second;
    for (int row = 0; row < contracts->RecordCount(); ++row) {
        const double key = contracts->RowValue(row, contracts->FieldByName(u"CONTRACT_ID")).toDouble();
        const double premium = contracts->RowValue(row, contracts->FieldByName(u"PREMIUM")).toDouble();
        const QDate signed_ = contracts->RowValue(row, contracts->FieldByName(u"SIGNED_AT")).toDate();
        auto &[currency, owner] = contractOf[key];
        if (contracts->RowValue(row, contracts->FieldByName(u"BRANCH_ID")).toDouble() == 1
            && signed_.year() == 2026 && signed_.month() == 3) {
            ++ofContracts[currency].first;
            ofContracts[currency].second += premium;
        }
        if (owner == client) {
            ++ofCard[currency].first;
            ofCard[currency].second += premium;
        }
    }
    const auto paid = WorldTable("CONTRACT_PAYMENTS");
    for (int row = 0; row < paid->RecordCount(); ++row) {
        const QDate day = paid->RowValue(row, paid->FieldByName(u"PAID_AT")).toDate();
        if (day.year() != 2026 || day.month() != 11)
            continue;
        const QString currency =
            contractOf[paid->RowValue(row, paid->FieldByName(u"CONTRACT_ID")).toDouble()].first;
        ++ofPayments[currency].first;
        ofPayments[currency].second += paid->RowValue(row, paid->FieldByName(u"AMOUNT")).toDouble();
    }
    ASSERT_GT(ofContracts.size(), 1u);
    ASSERT_GT(ofPayments.size(), 1u);
    ASSERT_TRUE(ofCard.count(Text("Доллар США")));

    const struct {
        const char *Name;
        double Template;
        std::function<void(TPacker &)> Parameters;
        const TTotals &Totals;
    } reports[] = {
        {"contracts", 1, [&](TPacker &p) { ContractsOfAMonth(p, 1, 2026, 3); }, ofContracts},
        {"payments", 2,
         [&](TPacker &p) {
             p.AddString("Parameter0", "MONTH");
             p.AddInteger("Parameter0Type", 4);
             p.AddDouble("Parameter0ParameterID", 1);
             p.AddDateTime("Parameter0Beg", QDateTimeToDateTime(QDateTime(QDate(2026, 11, 1), QTime(0, 0))));
             p.AddDateTime("Parameter0End", QDateTimeToDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0))));
         },
         ofPayments},
        {"client card", 4,
         [&](TPacker &p) {
             p.AddString("Parameter0", "CLIENT_ID");
             p.AddInteger("Parameter0Type", 8);
             p.AddDouble("Parameter0ParameterID", 1);
             p.AddDouble("Parameter0Beg", client);
         },
         ofCard},
    };
    for (const auto &report : reports)
        for (const char *format : {"1", "2"}) {
            SCOPED_TRACE(std::string(report.Name) + " " + format);
            const QString text = ReportText(Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                                    p.AddString("ReportExportFormat", QLatin1String(format));
                                                    p.AddDouble("TemplateID", report.Template);
                                                    report.Parameters(p);
                                                })));
            // A workbook's cell holds the number itself, a PDF the money.
            const auto shows = [&](double value) {
                return ShowsMoney(text, value) || text.contains(QString::number(value, 'g', 15));
            };
            double mixed = 0;
            for (const auto &[currency, countAndSum] : report.Totals) {
                EXPECT_TRUE(text.contains(Text("Всего, %1 (%2):").arg(currency).arg(countAndSum.first)))
                    << currency.toStdString() << "\n"
                    << text.toStdString();
                EXPECT_TRUE(shows(countAndSum.second)) << currency.toStdString();
                // Beside the amount of each of its rows (a narrow column may
                // wrap a name of two words).
                EXPECT_GT(text.count(currency.section(u' ', 0, 0)), countAndSum.first)
                    << currency.toStdString();
                mixed += countAndSum.second;
            }
            if (report.Totals.size() > 1) {
                EXPECT_FALSE(shows(mixed)) << "a sum of two currencies " << Money(mixed).toStdString();
            }
        }
}

TEST_F(DemoReportRoadTest, PaymentsOfAMonthComeFromItsPeriodParameter)
{
    const std::string operator_ = Logon("operator", "operator-1");
    const auto world = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACT_PAYMENTS.tsv"));
    int expected = 0;
    double total = 0;
    for (int row = 0; row < world->RecordCount(); ++row) {
        const QDate paid = world->RowValue(row, world->FieldByName(u"PAID_AT")).toDate();
        if (paid.year() == 2026 && paid.month() == 11) {
            ++expected;
            total += world->RowValue(row, world->FieldByName(u"AMOUNT")).toDouble();
        }
    }
    ASSERT_GT(expected, 10);
    // A period parameter binds its ends as MONTH_BEG and MONTH_END.
    const auto rows = Table(Ask("GetQueryResult", operator_, Packet([&](TPacker &p) {
                                    p.AddDouble("TemplateId", 2);
                                    p.AddDouble("SQL_ID", 1);
                                    p.AddString("Parameter0", "MONTH");
                                    p.AddInteger("Parameter0Type", 4);
                                    p.AddDouble("Parameter0ParameterID", 1);
                                    p.AddDateTime("Parameter0Beg",
                                                  QDateTimeToDateTime(QDateTime(QDate(2026, 11, 1), QTime(0, 0))));
                                    p.AddDateTime("Parameter0End",
                                                  QDateTimeToDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0))));
                                })));
    EXPECT_EQ(rows->RecordCount(), expected);
    double sum = 0;
    for (int row = 0; row < rows->RecordCount(); ++row)
        sum += rows->RowValue(row, rows->FieldByName(u"AMOUNT")).toDouble();
    EXPECT_DOUBLE_EQ(sum, total);
}

// The words of a text as a reader copies them, each with how often.
std::map<QString, int> Words(const QString &text)
{
    std::map<QString, int> words;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++words[word];
    return words;
}

// Every report of the demo world made as a PDF and read back as a person
// reads it: a list says under its title the period, branch and region it
// was run for. Each document and its first page are kept in the test
// output, where the long texts of the rows ("Головной офис (Алматы)",
// "Банковский перевод") are looked at whole.
TEST_F(DemoReportRoadTest, EveryReportShowsEveryTextWholeAndWhatItWasRunFor)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto day = [](int year, int month, int day) {
        return QDateTimeToDateTime(QDateTime(QDate(year, month, day), QTime(0, 0)));
    };
    const auto period = [&](TPacker &p, int i, const char *name, int month) {
        const QString key = QStringLiteral("Parameter%1").arg(i);
        p.AddString(key, QLatin1String(name));
        p.AddInteger(key + "Type", 4);
        p.AddDouble(key + "ParameterID", i + 1);
        p.AddDateTime(key + "Beg", day(2026, month, 1));
        p.AddDateTime(key + "End", day(2026, month, QDate(2026, month, 1).daysInMonth()));
    };
    const auto number = [](TPacker &p, int i, const char *name, int type, double value) {
        const QString key = QStringLiteral("Parameter%1").arg(i);
        p.AddString(key, QLatin1String(name));
        p.AddInteger(key + "Type", type);
        p.AddDouble(key + "ParameterID", i + 1);
        p.AddDouble(key + "Beg", value);
    };
    const struct {
        const char *Name;
        double Template;
        std::vector<double> Sqls; // the data sets whose rows the document shows
        std::function<void(TPacker &)> Parameters;
        QStringList RunFor;
    } reports[] = {
        {"contracts",
         1,
         {1},
         [&](TPacker &p) { ContractsOfAMonth(p, 1, 2026, 3); },
         {"Период: с 01.03.2026 по 31.03.2026", "филиал: Головной офис (Алматы)",
          "регион: все регионы филиала"}},
        {"payments",
         2,
         {1},
         [&](TPacker &p) { period(p, 0, "MONTH", 11); },
         {"Период: с 01.11.2026 по 30.11.2026", "филиалы: все"}},
        {"claims",
         3,
         {1},
         [&](TPacker &p) {
             period(p, 0, "EVENTS", 10);
             number(p, 1, "ONLY_PAID", 7, 0);
         },
         {"События с 01.10.2026 по 31.10.2026", "филиалы: все"}},
        // The card's printer layout lists the client's contracts only.
        {"client-card", 4, {2}, [&](TPacker &p) { number(p, 0, "CLIENT_ID", 8, 1); }, {}},
    };
    for (const auto &report : reports) {
        SCOPED_TRACE(report.Name);
        const QByteArray pdf = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                       p.AddString("ReportExportFormat", "2");
                                       p.AddDouble("TemplateID", report.Template);
                                       report.Parameters(p);
                                   }));
        ASSERT_TRUE(pdf.startsWith("%PDF")) << pdf.left(200).toStdString();
        const QString kept =
            QDir(TestOutputFolder())
                .filePath(QStringLiteral("demo-report-%1.pdf").arg(QLatin1String(report.Name)));
        {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pdf);
        }
        KeepFirstPage(kept, QStringLiteral("report-%1-page1").arg(QLatin1String(report.Name)));
        const QString text = PdfText(kept);

        std::map<QString, int> wanted;
        int values = 0;
        for (const double sql : report.Sqls) {
            const auto rows = Table(Ask("GetQueryResult", admin, Packet([&](TPacker &p) {
                                            p.AddDouble("TemplateId", report.Template);
                                            p.AddDouble("SQL_ID", sql);
                                            report.Parameters(p);
                                        })));
            ASSERT_GT(rows->RecordCount(), 0) << "data set " << sql;
            for (int i = 0; i < rows->FieldCount(); ++i) {
                const TField &field = rows->Fields(i);
                if (&field == rows->RecIdField() || field.DataType() != ftWideString
                    || field.FieldName().endsWith(QLatin1String("_ID")))
                    continue;
                for (int row = 0; row < rows->RecordCount(); ++row, ++values)
                    for (const auto &[word, count] : Words(rows->RowText(row, field)))
                        wanted[word] += count;
            }
        }
        ASSERT_GT(values, 0);
        const QString oneLine =
            QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        for (const QString &part : report.RunFor)
            EXPECT_TRUE(oneLine.contains(part)) << part.toStdString() << "\n"
                                                << oneLine.left(600).toStdString();
    }

    // The workbook of the contracts says what it was run for too, and its
    // headers' row has room for a caption wrapped onto two lines.
    const QByteArray workbook = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                        p.AddString("ReportExportFormat", "1");
                                        p.AddDouble("TemplateID", 1);
                                        ContractsOfAMonth(p, 1, 2026, 3);
                                    }));
    const QString file = QDir(TestOutputFolder()).filePath(QStringLiteral("demo-report-contracts.xlsx"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(workbook);
    }
    int headers = 0; // the row's number, from 1
    bool runFor = false;
    const QList<QList<TXlsxCell>> sheet = ReadXlsxSheet(file);
    for (int line = 0; line < sheet.size(); ++line)
        for (const TXlsxCell &cell : sheet[line]) {
            runFor = runFor || cell.Text.contains(Text("Период: с 01.03.2026 по 31.03.2026"));
            if (cell.Text == Text("Дата заключения"))
                headers = line + 1;
        }
    EXPECT_TRUE(runFor);
    ASSERT_GT(headers, 0);
    QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    double height = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"row"
            && xml.attributes().value("r").toInt() == headers)
            height = xml.attributes().value("ht").toDouble();
    EXPECT_GE(height, 2 * 12.75) << "the headers' row " << headers;
}

// The formulas of the first sheet of a workbook, by cell ("F12").
std::map<QString, QString> XlsxFormulas(const QString &file)
{
    std::map<QString, QString> formulas;
    QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString cell;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c")
            cell = xml.attributes().value("r").toString();
        else if (xml.isStartElement() && xml.name() == u"f")
            formulas[cell] = xml.readElementText();
    }
    return formulas;
}

// The workbook printed to a PDF by the spreadsheet program that converts
// the layouts, its formulas computed as a reader's program computes them;
// empty when it did not print.
QString PrintedWorkbook(const QString &file, const QString &folder)
{
    QProcess printer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    printer.setProcessEnvironment(environment);
    // The converter the report engine runs: $VORN_SOFFICE, else soffice.
    const QString program = qEnvironmentVariableIsEmpty("VORN_SOFFICE")
                                ? QStandardPaths::findExecutable(QStringLiteral("soffice"))
                                : qEnvironmentVariable("VORN_SOFFICE");
    printer.start(program,
                  {QStringLiteral("-env:UserInstallation=")
                       + QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                   QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), folder, file});
    if (!printer.waitForFinished(180000)) {
        printer.kill();
        printer.waitForFinished(5000);
        return {};
    }
    const QString pdf = QDir(folder).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"));
    return QFileInfo::exists(pdf) ? pdf : QString();
}

// The workbook of "Договоры за период" is laid out as its PDF: under the
// column headers (repeated on every printed page) each region of the run
// has its heading, its contracts and a subtotal over exactly them, and the
// total below counts and sums every contract once. Printed by a spreadsheet
// program, the sums it computes are the world's.
TEST_F(DemoReportRoadTest, TheContractsWorkbookGroupsItsRowsByRegionAsItsPdf)
{
    const std::string admin = Logon("admin", "admin-1");
    const double branch = 1;
    const int year = 2026, month = 3;
    // A group is a region's contracts of one currency: amounts of two
    // currencies make no sum.
    std::map<double, QString> currencyName;
    const auto currencies = WorldTable("CURRENCIES");
    for (int row = 0; row < currencies->RecordCount(); ++row)
        currencyName[currencies->RowValue(row, currencies->FieldByName(u"CURRENCY_ID")).toDouble()] =
            currencies->RowText(row, currencies->FieldByName(u"CURRENCY_NAME"));
    using TGroupKey = std::pair<QString, QString>;        // region, currency
    std::map<TGroupKey, std::map<QString, double>> world; // number: premium
    std::set<QString> regionNames;
    const auto contracts = WorldTable("CONTRACTS");
    for (int row = 0; row < contracts->RecordCount(); ++row) {
        const QDate signed_ = contracts->RowValue(row, contracts->FieldByName(u"SIGNED_AT")).toDate();
        if (contracts->RowValue(row, contracts->FieldByName(u"BRANCH_ID")).toDouble() == branch
            && signed_.year() == year && signed_.month() == month) {
            const QString region = contracts->RowText(row, contracts->FieldByName(u"REGION"));
            regionNames.insert(region);
            world[{region,
                   currencyName[contracts->RowValue(row, contracts->FieldByName(u"CURRENCY_ID")).toDouble()]}]
                 [contracts->RowText(row, contracts->FieldByName(u"NUMBER"))] =
                     contracts->RowValue(row, contracts->FieldByName(u"PREMIUM")).toDouble();
        }
    }
    ASSERT_GT(regionNames.size(), 1u) << "the run spans regions";
    std::set<QString> currencyNames;
    for (const auto &entry : world)
        currencyNames.insert(entry.first.second);
    ASSERT_GT(currencyNames.size(), 1u) << "the run holds contracts of two currencies";

    const QByteArray workbook = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                        p.AddString("ReportExportFormat", "1");
                                        p.AddDouble("TemplateID", 1);
                                        ContractsOfAMonth(p, branch, year, month);
                                    }));
    const QString file =
        QDir(TestOutputFolder()).filePath(QStringLiteral("demo-report-contracts-grouped.xlsx"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(workbook);
    }
    const TXlsxSheet sheet = ReadXlsxSheet(file);
    const std::map<QString, QString> formulas = XlsxFormulas(file);
    const auto text = [&](int row, int column) {
        return sheet.value(row - 1).value(column).Text;
    }; // row from 1
    const auto formula = [&](const char *column, int row) {
        const auto found = formulas.find(QLatin1String(column) + QString::number(row));
        return found == formulas.end() ? QString() : found->second;
    };
    int headers = 0;
    for (int row = 1; row <= sheet.size() && !headers; ++row)
        if (text(row, 0) == Text("Номер полиса") && text(row, 5) == Text("Премия"))
            headers = row;
    ASSERT_GT(headers, 0);

    static const QRegularExpression number(QStringLiteral("^А[ЛС]-\\d{6}$"));
    std::map<TGroupKey, std::map<QString, double>> shown;
    std::vector<TGroupKey> groups;
    int row = headers + 1, first = 0, last = 0;
    while (regionNames.count(text(row, 0))) {
        const QString region = text(row, 0);
        SCOPED_TRACE(region.toStdString());
        const int from = ++row;
        // Each amount stands beside its currency.
        const TGroupKey group{region, text(row, 6)};
        groups.push_back(group);
        double sum = 0;
        for (; number.match(text(row, 0)).hasMatch(); ++row) {
            EXPECT_EQ(text(row, 6), group.second) << text(row, 0).toStdString();
            shown[group][text(row, 0)] = text(row, 5).toDouble();
            sum += text(row, 5).toDouble();
        }
        ASSERT_GT(row, from) << "the group's contracts under its heading";
        first = first ? first : from;
        last = row - 1;
        EXPECT_EQ(text(row, 0), Text("Итого по группе «%1», %2:").arg(region, group.second));
        EXPECT_EQ(formula("F", row), QStringLiteral("SUBTOTAL(9,F%1:F%2)").arg(from).arg(row - 1));
        double premiums = 0;
        for (const auto &entry : world[group])
            premiums += entry.second;
        EXPECT_NEAR(sum, premiums, 0.005);
        ++row;
    }
    EXPECT_EQ(shown, world);
    EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
    EXPECT_GT(last, first);
    // Under the groups a line per currency counts and sums its own; the
    // last line counts every contract, as the PDF's does, in words and a
    // figure.
    std::map<QString, std::pair<int, double>> byCurrency;
    for (const auto &[group, premiums] : world)
        for (const auto &entry : premiums) {
            ++byCurrency[group.second].first;
            byCurrency[group.second].second += entry.second;
        }
    --row;
    for (const auto &[currency, countAndSum] : byCurrency) {
        ++row;
        EXPECT_EQ(text(row, 0), Text("Всего, %1 (%2):").arg(currency).arg(countAndSum.first));
        EXPECT_NEAR(text(row, 5).toDouble(), countAndSum.second, 0.005) << currency.toStdString();
    }
    int count = 0;
    for (const auto &entry : world)
        count += int(entry.second.size());
    ++row;
    EXPECT_EQ(text(row, 0), Text("Всего договоров: %1").arg(count));
    EXPECT_TRUE(formula("F", row).isEmpty()) << formula("F", row).toStdString();
    // The column headers stand on every printed page.
    const QString titles = QString::fromUtf8(XlsxPart(file, QStringLiteral("xl/workbook.xml")));
    EXPECT_TRUE(titles.contains(QStringLiteral("$%1:$%1</definedName>").arg(headers)))
        << titles.toStdString();

    // Printed as a person's spreadsheet program prints it: each subtotal and
    // the total as the world sums them, every text whole.
    QTemporaryDir folder;
    const QString pdf = PrintedWorkbook(file, folder.path());
    ASSERT_FALSE(pdf.isEmpty()) << "the workbook did not print";
    const QString kept =
        QDir(TestOutputFolder()).filePath(QStringLiteral("demo-report-contracts-workbook.pdf"));
    QFile::remove(kept);
    ASSERT_TRUE(QFile::copy(pdf, kept));
    int pages = 0;
    const QString printed = PdfText(kept, &pages);
    {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(kept);
        ASSERT_TRUE(document);
        for (const QString &stale :
             QDir(TestOutputFolder()).entryList({QStringLiteral("demo-report-contracts-workbook-page*.png")}))
            QFile::remove(QDir(TestOutputFolder()).filePath(stale));
        for (int page = 0; page < document->numPages(); ++page)
            EXPECT_TRUE(document->page(page)->renderToImage(100, 100).save(
                QDir(TestOutputFolder())
                    .filePath(QStringLiteral("demo-report-contracts-workbook-page%1.png").arg(page + 1))));
    }
    // The column headers head every page.
    EXPECT_EQ(printed.count(Text("Номер полиса")), pages) << printed.toStdString();
    for (const auto &[group, premiums] : world) {
        double sum = 0;
        for (const auto &entry : premiums)
            sum += entry.second;
        EXPECT_TRUE(printed.contains(Text("Итого по группе «%1», %2:").arg(group.first, group.second)))
            << group.first.toStdString();
        EXPECT_TRUE(ShowsMoney(printed, sum)) << group.first.toStdString() << " " << sum;
    }
    EXPECT_TRUE(printed.contains(Text("Всего договоров: %1").arg(count))) << printed.toStdString();
    for (const auto &[currency, countAndSum] : byCurrency) {
        EXPECT_TRUE(printed.contains(Text("Всего, %1 (%2):").arg(currency).arg(countAndSum.first)))
            << printed.toStdString();
        EXPECT_TRUE(ShowsMoney(printed, countAndSum.second)) << currency.toStdString();
    }
    EXPECT_FALSE(printed.contains(QStringLiteral("###"))) << printed.toStdString();
}

// The payments' workbook groups its rows by branch and the claims' by
// status, as their PDFs do: printed, each group shows its subtotal as the
// world sums it, the total sums them all, and the column headers head
// every page.
TEST_F(DemoReportRoadTest, ThePaymentsAndClaimsWorkbooksAreGroupedAsTheirPdfs)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto inMonth = [](const QDate &day, int month) {
        return day.year() == 2026 && day.month() == month;
    };
    // A payment's group is its contract's branch and currency: amounts of
    // two currencies make no sum, so the totals are per currency too.
    std::map<double, QString> currencyName;
    const auto currencies = WorldTable("CURRENCIES");
    for (int row = 0; row < currencies->RecordCount(); ++row)
        currencyName[currencies->RowValue(row, currencies->FieldByName(u"CURRENCY_ID")).toDouble()] =
            currencies->RowText(row, currencies->FieldByName(u"CURRENCY_NAME"));
    std::map<double, std::pair<QString, QString>> branchOf;
    const auto contracts = WorldTable("CONTRACTS");
    for (int row = 0; row < contracts->RecordCount(); ++row)
        branchOf[contracts->RowValue(row, contracts->FieldByName(u"CONTRACT_ID")).toDouble()] = {
            contracts->RowText(row, contracts->FieldByName(u"BRANCH")),
            currencyName[contracts->RowValue(row, contracts->FieldByName(u"CURRENCY_ID")).toDouble()]};
    // The sums by the words of their lines.
    std::map<QString, double> payments, claims, paymentTotals, claimTotals;
    // The totals per currency as the reports' closing lines name them.
    const auto totalLines = [](const std::map<QString, double> &sums, std::map<QString, int> &counts) {
        std::map<QString, double> lines;
        for (const auto &[currency, sum] : sums)
            lines[Text("Всего, %1 (%2):").arg(currency).arg(counts[currency])] = sum;
        return lines;
    };
    std::map<QString, int> paymentCounts;
    const auto paid = WorldTable("CONTRACT_PAYMENTS");
    for (int row = 0; row < paid->RecordCount(); ++row)
        if (inMonth(paid->RowValue(row, paid->FieldByName(u"PAID_AT")).toDate(), 11)) {
            const auto &[branch, currency] =
                branchOf[paid->RowValue(row, paid->FieldByName(u"CONTRACT_ID")).toDouble()];
            const double amount = paid->RowValue(row, paid->FieldByName(u"AMOUNT")).toDouble();
            payments[Text("Итого по группе «%1», %2:").arg(branch, currency)] += amount;
            paymentTotals[currency] += amount;
            ++paymentCounts[currency];
        }
    paymentTotals = totalLines(paymentTotals, paymentCounts);
    // An insured event's amounts are in its contract's currency: its group
    // is its status and currency, and its totals are per currency too.
    std::map<QString, int> claimCounts;
    const auto events = WorldTable("CLAIMS");
    for (int row = 0; row < events->RecordCount(); ++row)
        if (inMonth(events->RowValue(row, events->FieldByName(u"EVENT_DATE")).toDate(), 10)) {
            const double amount = events->RowValue(row, events->FieldByName(u"CLAIM_AMOUNT")).toDouble();
            const QString currency =
                branchOf[events->RowValue(row, events->FieldByName(u"CONTRACT_ID")).toDouble()].second;
            claims[Text("Итого по группе «%1», %2:")
                       .arg(events->RowText(row, events->FieldByName(u"CLAIM_STATUS")), currency)] += amount;
            claimTotals[currency] += amount;
            ++claimCounts[currency];
        }
    claimTotals = totalLines(claimTotals, claimCounts);
    const auto period = [](TPacker &p, const char *name, int month) {
        p.AddString("Parameter0", QLatin1String(name));
        p.AddInteger("Parameter0Type", 4);
        p.AddDouble("Parameter0ParameterID", 1);
        p.AddDateTime("Parameter0Beg", QDateTimeToDateTime(QDateTime(QDate(2026, month, 1), QTime(0, 0))));
        p.AddDateTime("Parameter0End",
                      QDateTimeToDateTime(
                          QDateTime(QDate(2026, month, QDate(2026, month, 1).daysInMonth()), QTime(0, 0))));
    };
    const struct {
        const char *Name;
        double Template;
        std::function<void(TPacker &)> Parameters;
        const std::map<QString, double> &Sums;
        const std::map<QString, double> &Totals;
        const char *Heading; // a column's header, once on every page
    } reports[] = {
        {"payments", 2, [&](TPacker &p) { period(p, "MONTH", 11); }, payments, paymentTotals, "Вид платежа"},
        {"claims", 3,
         [&](TPacker &p) {
             period(p, "EVENTS", 10);
             p.AddString("Parameter1", "ONLY_PAID");
             p.AddInteger("Parameter1Type", 7);
             p.AddDouble("Parameter1ParameterID", 2);
             p.AddDouble("Parameter1Beg", 0);
         },
         claims, claimTotals, "Дата события"},
    };
    for (const auto &report : reports) {
        SCOPED_TRACE(report.Name);
        ASSERT_GT(report.Sums.size(), 1u) << "the run spans groups";
        const QByteArray workbook = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                            p.AddString("ReportExportFormat", "1");
                                            p.AddDouble("TemplateID", report.Template);
                                            report.Parameters(p);
                                        }));
        QTemporaryDir folder;
        const QString file =
            QDir(folder.path()).filePath(QStringLiteral("%1.xlsx").arg(QLatin1String(report.Name)));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(workbook);
        }
        const QString pdf = PrintedWorkbook(file, folder.path());
        ASSERT_FALSE(pdf.isEmpty()) << "the workbook did not print";
        const QString kept =
            QDir(TestOutputFolder())
                .filePath(QStringLiteral("demo-report-%1-workbook.pdf").arg(QLatin1String(report.Name)));
        QFile::remove(kept);
        ASSERT_TRUE(QFile::copy(pdf, kept));
        KeepFirstPage(kept, QStringLiteral("report-%1-workbook-page1").arg(QLatin1String(report.Name)));
        int pages = 0;
        const QString printed = PdfText(kept, &pages);
        for (const auto &[group, sum] : report.Sums) {
            EXPECT_TRUE(printed.contains(group)) << group.toStdString();
            EXPECT_TRUE(ShowsMoney(printed, sum)) << group.toStdString() << " " << sum;
        }
        for (const auto &[total, sum] : report.Totals) {
            EXPECT_TRUE(printed.contains(total)) << total.toStdString() << "\n" << printed.toStdString();
            EXPECT_TRUE(ShowsMoney(printed, sum)) << total.toStdString() << " " << sum;
        }
        EXPECT_EQ(printed.count(Text(report.Heading)), pages) << printed.toStdString();
        EXPECT_FALSE(printed.contains(QStringLiteral("###"))) << printed.toStdString();
    }
}

TEST_F(DemoReportRoadTest, AParameterCarryingSqlStaysAValueAndATextMayOnlyRead)
{
    const std::string admin = Logon("admin", "admin-1");
    const QString byNumber = QStringLiteral("select NUMBER from CONTRACTS where NUMBER = :NUMBER");
    const auto count = [&](const QString &value) {
        return Table(Ask("TestSQL", admin, Packet([&](TPacker &p) {
                             p.AddString("SQL", byNumber);
                             p.AddString("Parameter0", "NUMBER");
                             p.AddInteger("Parameter0Type", 6);
                             p.AddString("Parameter0Beg", value);
                         })))
            ->RecordCount();
    };
    EXPECT_EQ(count(QStringLiteral("АС-000002")), 1);
    for (const char *attempt : {"x' or '1'='1", "АС-000002' or NUMBER like '%", "x'; delete from CONTRACTS; --",
                                "x' union select NUMBER from CONTRACTS --"})
        EXPECT_EQ(count(QString::fromUtf8(attempt)), 0) << attempt;

    // A text that writes, or holds a second statement, is refused whole.
    for (const char *text : {"delete from CONTRACTS", "select 1 from DUAL; delete from CONTRACTS",
                             "update CONTRACTS set PREMIUM = 0", "attach database 'world-copy.db' as copy",
                             "pragma writable_schema = 1"})
        EXPECT_TRUE(Refusal("TestSQL", admin, Packet([&](TPacker &p) { p.AddString("SQL", QLatin1String(text)); }))
                        .startsWith("::QubrixIce::DatabaseException"))
            << text;
    // A variable without its value is Oracle's error, not an empty match.
    EXPECT_TRUE(Refusal("TestSQL", admin, Packet([&](TPacker &p) { p.AddString("SQL", byNumber); }))
                    .contains("ORA-01008"));
    // Nothing of it reached the rows.
    EXPECT_EQ(Table(Ask("TestSQL", admin, Packet([&](TPacker &p) {
                            p.AddString("SQL", QStringLiteral("select count(*) N from CONTRACTS where PREMIUM > 0"));
                        })))
                  ->Fields(1)
                  .AsFloat(),
              WorldTable("CONTRACTS")->RecordCount());
}

TEST_F(DemoReportRoadTest, AnUnknownFormatIsTheServersErrorAndTheArchiveKeepsWhatItIsSent)
{
    const std::string admin = Logon("admin", "admin-1");
    for (const char *format : {"6", "11", "x"})
        EXPECT_TRUE(Refusal("GenerateReport", admin, Packet([&](TPacker &p) {
                                p.AddString("ReportExportFormat", QLatin1String(format));
                                p.AddDouble("TemplateID", 1);
                                ContractsOfAMonth(p, 1, 2026, 3);
                            }))
                        .contains(QString::fromUtf8("Формат отчета %1 не поддерживается").arg(QLatin1String(format))))
            << format;

    const QByteArray report("PK\x03\x04 отчет\0 с нулями", 27);
    Ask("SaveReportToArchive", admin, Packet([&](TPacker &p) {
            p.AddDouble("QB_Template_ID", 2);
            p.AddBlob("Report", report);
            p.AddString("Report_Postfix", "xlsx");
            p.AddString("Description", QStringLiteral("Месяц: 03.2026"));
        }));
    const auto archive = Table(Ask("GetQueryResult", admin, Packet([&](TPacker &p) {
                                       p.AddString("SQL", QStringLiteral(
                                                              "select QB_TEMPLATE_ID, REPORT_POSTFIX, DESCRIPTION, "
                                                              "USER_NAME, REPORT from REPORTS_ARCHIVE"));
                                   })));
    ASSERT_EQ(archive->RecordCount(), 1);
    archive->First();
    EXPECT_EQ(archive->FieldByName(u"QB_TEMPLATE_ID").AsFloat(), 2);
    EXPECT_EQ(archive->FieldByName(u"REPORT_POSTFIX").AsString(), "xlsx");
    EXPECT_EQ(archive->FieldByName(u"DESCRIPTION").AsString(), QStringLiteral("Месяц: 03.2026"));
    EXPECT_EQ(archive->FieldByName(u"USER_NAME").AsString(), "admin");
    EXPECT_EQ(archive->FieldByName(u"REPORT").AsBytes(), report);
}

TEST_F(DemoReportRoadTest, TheTemplateEditorGetsATemplatesWorkbookLayoutByItsPlainFieldName)
{
    const std::string admin = Logon("admin", "admin-1");
    const auto layout = [&](const QString &field) {
        QByteArray reply = Body(FForms->GetBlob(std::make_shared<DynoformsIce::TRemoteMessageIce>(
            false, false, 0, admin, Bytes(Packet([&](TPacker &p) {
                p.AddDouble("Table_ID", 110);
                p.AddDouble("Key_Value", 1);
                p.AddString("Blob_Field_Name", field);
            })))));
        TPacker in(&reply);
        return in.GetBlob("BLOB");
    };
    QFile file(QStringLiteral(VORN_DEMO_WORLD "/qubrix/layouts/1.xls"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(layout("TEMPLATE_BODY"), file.readAll());
    // A field name that walks out of the folder reads nothing.
    EXPECT_TRUE(layout("../../qubrix/layouts/1.xls").isEmpty());
}

// A template made with "Новый" in the template editor is kept whole in its
// one file: the editor's calls of a save (the new id, the header row, the
// role, the file), the file made by the editor's own model.
class DemoNewTemplateTest : public DemoReportRoadTest {
protected:
    struct TQuery {
        QString Name;
        QString Text;
        QString Type = QStringLiteral("0"); // "1" a script
    };

    // The template file as the editor saves a new template: its model's
    // template row, with the data sets, one parameter (BRANCH_ID, a whole
    // number) and the PDF's layout.
    static QByteArray TemplateFile(double id, const QString &name, const QList<TQuery> &queries,
                                   const QByteArray &layout, const QByteArray &workbook = {})
    {
        TdmQB model;
        TdxMemData &sqls = *model.TemplateSQLs();
        sqls.Open();
        for (const TQuery &query : queries) {
            sqls.Append();
            sqls.FieldByName(u"SQL_Name").SetAsString(query.Name);
            sqls.FieldByName(u"SQL_Type").SetAsString(query.Type);
            sqls.FieldByName(u"SQL").SetAsBytes(Utf8EncodeToAnsiString(query.Text));
            sqls.Post();
        }
        TdxMemData &parameters = *model.TemplateParameters();
        parameters.Open();
        parameters.Append();
        parameters.FieldByName(u"Parameter_Name").SetAsString(QStringLiteral("BRANCH_ID"));
        parameters.FieldByName(u"Parameter_Caption").SetAsString(Text("Филиал"));
        parameters.FieldByName(u"Parameter_Type").SetAsInteger(0);
        parameters.Post();
        TdxMemData &t = *model.TemplateRow();
        t.Open();
        t.Append();
        t.FieldByName(u"TemplateID").SetAsFloat(id);
        t.FieldByName(u"TemplateName").SetAsString(name);
        t.FieldByName(u"LiveTime").SetAsInteger(0);
        t.FieldByName(u"Portrait").SetAsBoolean(false);
        t.FieldByName(u"ExportFormat").SetAsInteger(2);
        t.FieldByName(u"RunOnceForGroup").SetAsInteger(0);
        t.FieldByName(u"SQLLastID").SetAsFloat(queries.size());
        t.FieldByName(u"ParameterLastID").SetAsFloat(1);
        t.FieldByName(u"ElementLastID").SetAsFloat(100);
        t.FieldByName(u"TemplateSQLs").SetAsBytes(sqls.SaveToBytes());
        t.FieldByName(u"TemplateParameters").SetAsBytes(parameters.SaveToBytes());
        t.FieldByName(u"FRTemplate").SetAsBytes(layout);
        if (!workbook.isEmpty())
            t.FieldByName(u"XLSTemplate").SetAsBytes(workbook);
        t.Post();
        return t.SaveToBytes();
    }

    // Saves a new template as the editor does, its file made for its new id
    // by file (the editor's file of the queries without it); its id.
    double SaveNewTemplate(const std::string &pin, const QString &name, const QList<TQuery> &queries,
                           std::function<QByteArray(double id)> file = {})
    {
        if (!file)
            file = [&](double id) { return TemplateFile(id, name, queries, ContractsLayout()); };
        const double id = Ask("SetTemplate", pin, Packet([&](TPacker &p) {
                                  p.AddDouble("QB_Template_ID", 0);
                                  p.AddString("Template_Name", name);
                                  p.AddDouble("Template_Category_Id", 1);
                              }))
                              .toDouble();
        EXPECT_GT(id, 4);
        Save(pin, [&](TPacker &p) {
            p.AddDouble("Set_In_Table_Id", Templates);
            p.AddDouble("QB_TEMPLATE_ID", id);
            p.AddString("TEMPLATE_NAME", name);
            p.AddInteger("LIVE_TIME", 0);
            p.AddString("Template_Version", "1");
            p.AddDouble("TEMPLATE_TYPE_ID", 2);
            p.AddDouble("TEMPLATE_CATEGORY_ID", 1);
        });
        Save(pin, [&](TPacker &p) {
            p.AddDouble("Set_In_Table_Id", TemplatesRoles);
            p.AddDouble("TEMPLATE_ROLE_ID", 0);
            p.AddDouble("QB_TEMPLATE_ID", id);
            p.AddDouble("ROLE_ID", 1);
        });
        Ask("SetTemplateBody", pin, Packet([&](TPacker &p) {
                p.AddDouble("QB_Template_ID", id);
                p.AddBlob("Template", file(id));
            }));
        return id;
    }

    // A run as the parameters' form sends it; with a region too, a value
    // that no parameter of the template asks for.
    static QByteArray Run(double id, const char *format, double branch, bool region = false)
    {
        return Packet([&](TPacker &p) {
            p.AddString("ReportExportFormat", QLatin1String(format));
            p.AddDouble("TemplateID", id);
            p.AddString("Parameter0", "BRANCH_ID");
            p.AddInteger("Parameter0Type", 0);
            p.AddDouble("Parameter0ParameterID", 1);
            p.AddInteger("Parameter0Beg", int(branch));
            if (region) {
                p.AddString("Parameter1", "REGION_ID");
                p.AddInteger("Parameter1Type", 0);
                p.AddDouble("Parameter1ParameterID", 2);
                p.AddInteger("Parameter1Beg", 1);
            }
        });
    }

    // One line per contract of the data set "Contracts".
    static QByteArray ContractsLayout()
    {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<TfrxReport Version=\"4.7\" ReportOptions.Name=\"Contracts\">\n"
                   "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>\n"
                   "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                   "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n"
                   "<TfrxMasterData Name=\"MasterData1\" Left=\"0\" Top=\"0\" Width=\"718\" Height=\"18\" "
                   "DataSet=\"Contracts\" DataSetName=\"Contracts\" RowCount=\"0\">"
                   "<TfrxMemoView Name=\"Number\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"18\" "
                   "Font.Charset=\"204\" Font.Height=\"-12\" Font.Name=\"Arial\" Font.Style=\"0\" "
                   "Text=\"[Contracts.&quot;NUMBER&quot;]\"/></TfrxMasterData>\n"
                   "</TfrxReportPage>\n</TfrxReport>\n")
            .toUtf8();
    }

    static std::set<QString> BranchContracts(double branch)
    {
        const auto rows = ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv"));
        std::set<QString> numbers;
        for (int row = 0; row < rows->RecordCount(); ++row)
            if (rows->RowValue(row, rows->FieldByName(u"BRANCH_ID")).toDouble() == branch)
                numbers.insert(rows->RowText(row, rows->FieldByName(u"NUMBER")));
        return numbers;
    }

    static constexpr double Templates = 110;
    static constexpr double TemplatesRoles = 113;
};

TEST_F(DemoNewTemplateTest, ANewTemplateOpensAgainWithItsQueryAndRunsItForTheBranchAsked)
{
    const std::string admin = Logon("admin", "admin-1");
    const QString name = Text("Договоры филиала");
    const QString sql =
        QStringLiteral("select NUMBER, CLIENT_NAME from CONTRACTS where BRANCH_ID = :BRANCH_ID "
                       "order by NUMBER");
    const double id = SaveNewTemplate(admin, name, {{QStringLiteral("Contracts"), sql}});

    // The list holds it, and it opens again with its query and parameter.
    const auto list = Table(Body(FForms->GetTableData(std::make_shared<DynoformsIce::TRemoteMessageIce>(
        false, false, 0, admin,
        Bytes(Packet([&](TPacker &p) { p.AddDouble("Search_In_Table_Id", Templates); }))))));
    ASSERT_TRUE(list->Locate(QStringLiteral("QB_TEMPLATE_ID"), id));
    EXPECT_EQ(list->FieldByName(u"TEMPLATE_NAME").AsString(), name);
    const QByteArray body =
        Ask("GetTemplateBody", admin, Packet([&](TPacker &p) { p.AddDouble("QB_Template_ID", id); }));
    TdmQB opened;
    TdxMemData &row = *opened.TemplateRow();
    row.LoadFromStream(QByteArrayView(body));
    ASSERT_FALSE(row.IsEmpty());
    row.First();
    EXPECT_EQ(row.FieldByName(u"TemplateName").AsString(), name);
    TdxMemData &sqls = *opened.TemplateSQLs();
    sqls.LoadFromStream(QByteArrayView(row.FieldByName(u"TemplateSQLs").AsBytes()));
    ASSERT_EQ(sqls.RecordCount(), 1);
    sqls.First();
    EXPECT_EQ(sqls.FieldByName(u"SQL_Name").AsString(), "Contracts");
    EXPECT_EQ(DecodeUtf8IfValid(sqls.FieldByName(u"SQL").AsBytes()), sql);
    TdxMemData &parameters = *opened.TemplateParameters();
    parameters.LoadFromStream(QByteArrayView(row.FieldByName(u"TemplateParameters").AsBytes()));
    ASSERT_EQ(parameters.RecordCount(), 1);
    parameters.First();
    EXPECT_EQ(parameters.FieldByName(u"Parameter_Name").AsString(), "BRANCH_ID");
    EXPECT_EQ(parameters.FieldByName(u"Parameter_Caption").AsString(), Text("Филиал"));

    // Run for a branch, its PDF lists that branch's contracts and no other's.
    for (const double branch : {1.0, 2.0}) {
        SCOPED_TRACE(branch);
        const std::set<QString> mine = BranchContracts(branch);
        const std::set<QString> others = BranchContracts(3 - branch);
        ASSERT_GT(mine.size(), 2u);
        ASSERT_FALSE(others.empty());
        const QByteArray pdf = Ask("GenerateReport", admin, Run(id, "2", branch));
        ASSERT_TRUE(pdf.startsWith("%PDF")) << pdf.left(200).toStdString();
        const QString text = ReportText(pdf);
        for (const QString &number : mine)
            EXPECT_TRUE(text.contains(number)) << number.toStdString() << " in " << text.toStdString();
        for (const QString &number : others)
            EXPECT_FALSE(text.contains(number)) << number.toStdString();
        // A query of its data set by number answers the same rows.
        const auto rows = Table(Ask("GetQueryResult", admin, Packet([&](TPacker &p) {
                                        p.AddDouble("TemplateId", id);
                                        p.AddDouble("SQL_ID", 1);
                                        p.AddString("Parameter0", "BRANCH_ID");
                                        p.AddInteger("Parameter0Type", 0);
                                        p.AddInteger("Parameter0Beg", int(branch));
                                    })));
        EXPECT_EQ(rows->RecordCount(), int(mine.size()));
    }

    // The rights of other runs hold: the operator's role was not given it.
    EXPECT_TRUE(Refusal("GenerateReport", Logon("operator", "operator-1"), Run(id, "2", 2))
                    .contains(Text("Нет прав на запуск отчета")));
}

// A query the server cannot run is refused in words naming it, no file;
// a value the request carries for no parameter of the template stays
// unknown to its queries.
TEST_F(DemoNewTemplateTest, AQueryTheServerCannotRunIsRefusedInWordsNamingIt)
{
    const std::string admin = Logon("admin", "admin-1");
    const struct {
        const char *Name;
        TQuery Query;
        const char *Said;
    } cases[] = {
        {"not SQL the server reads",
         {QStringLiteral("Contracts"),
          QStringLiteral("select NUMBER from CONTRACTS connect by prior NUMBER = NUMBER")},
         "ORA-00900"},
        {"a table the world lacks",
         {QStringLiteral("Contracts"), QStringLiteral("select * from NO_SUCH_TABLE")},
         "NO_SUCH_TABLE"},
        {"a variable no parameter gives",
         {QStringLiteral("Contracts"),
          QStringLiteral("select NUMBER from CONTRACTS where REGION_ID = :REGION_ID")},
         ":REGION_ID"},
        {"a script",
         {QStringLiteral("Contracts"), QStringLiteral("delete from CONTRACTS"), QStringLiteral("1")},
         "скрипт"},
        {"an empty text", {QStringLiteral("Contracts"), QStringLiteral("  ")}, "пуст"},
    };
    for (const auto &[what, query, said] : cases) {
        SCOPED_TRACE(what);
        const double id = SaveNewTemplate(admin, Text("Не выполняется"), {query});
        const QString refusal = Refusal("GenerateReport", admin, Run(id, "2", 1, true));
        EXPECT_TRUE(refusal.contains(QStringLiteral("Запрос «Contracts» шаблона %1 не выполнен").arg(id)))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(Text(said))) << refusal.toStdString();
    }

    // A kept file that is no template file is refused as such.
    const double id = SaveNewTemplate(admin, Text("Не шаблон"), {},
                                      [](double) { return QByteArray("not a template file"); });
    const QString refusal = Refusal("GenerateReport", admin, Run(id, "2", 1));
    EXPECT_TRUE(refusal.contains(QStringLiteral("Файл шаблона %1 не прочитан").arg(id)))
        << refusal.toStdString();
}

// A new template saved as the editor makes it, its layouts the editor's
// empty ones, never designed: its runs are refused in words, in both
// formats, instead of an empty file.
TEST_F(DemoNewTemplateTest, ANewTemplateWithoutALayoutIsRefusedInWords)
{
    const std::string admin = Logon("admin", "admin-1");
    TdmQB editor;
    editor.LoadDefaultLayouts();
    ASSERT_FALSE(editor.XLSTemplateStream().isEmpty());
    const QString name = Text("Без макета");
    const QList<TQuery> queries = {
        {QStringLiteral("Contracts"),
         QStringLiteral("select NUMBER from CONTRACTS where BRANCH_ID = :BRANCH_ID")}};
    const double id = SaveNewTemplate(admin, name, queries, [&](double id) {
        return TemplateFile(id, name, queries, editor.FRTemplateStream(), editor.XLSTemplateStream());
    });
    for (const char *format : {"1", "2"}) {
        SCOPED_TRACE(format);
        const QString refusal = Refusal("GenerateReport", admin, Run(id, format, 1));
        EXPECT_TRUE(refusal.contains(Text("В макете шаблона «Без макета» нет ни одного поля данных")))
            << refusal.toStdString();
    }
}

TEST_F(DemoReportRoadTest, TheOperatorRunsAllButTheClaimsReport)
{
    const std::string admin = Logon("admin", "admin-1");
    const std::string operator_ = Logon("operator", "operator-1");
    const auto right = [&](const std::string &pin, double templateId) {
        QByteArray reply = Ask("CheckUserRoleRight", pin,
                               Packet([&](TPacker &p) { p.AddDouble("QB_Template_ID", templateId); }));
        TPacker in(&reply);
        return in.GetInteger("HasRight");
    };
    for (double templateId : {1, 2, 3, 4}) {
        EXPECT_EQ(right(admin, templateId), 1) << templateId;
        EXPECT_EQ(right(operator_, templateId), templateId == 3 ? 0 : 1) << templateId;
    }
    // The server holds to it even when the program is not asked first.
    EXPECT_TRUE(Refusal("GenerateReport", operator_, Packet([&](TPacker &p) {
                            p.AddString("ReportExportFormat", "1");
                            p.AddDouble("TemplateID", 3);
                        }))
                    .contains(QString::fromUtf8("Нет прав на запуск отчета")));
}

// A user the administrator makes in the program, given the operator's role,
// runs the reports of that role as the operator does: the server reads her
// roles from their rows, not from the users it was started with.
TEST_F(DemoReportRoadTest, AUserMadeInTheProgramRunsTheReportsOfHerRole)
{
    constexpr double UsersTable = 136, UsersRolesTable = 100, OperatorRole = 2;
    const std::string admin = Logon("admin", "admin-1");
    QByteArray saved = Save(admin, [](TPacker &p) {
        p.AddDouble("Set_In_Table_Id", UsersTable);
        p.AddDouble("USER_ID", 0);
        p.AddString("USER_NAME", QString::fromUtf8("Жұмабекова Әсем Қайратқызы"));
        p.AddString("DISTINGUISHED_NAME", "asem");
        p.AddDouble("BRANCH_ID", 1);
        p.AddInteger("ACTIVE_BOOL", 1);
    });
    const double userId = TPacker(&saved).GetDouble("ID");
    ASSERT_GT(userId, 0);
    Save(admin, [&](TPacker &p) {
        p.AddDouble("Set_In_Table_Id", UsersRolesTable);
        p.AddDouble("USER_ROLE_ID", 0);
        p.AddDouble("User_ID", userId);
        p.AddDouble("Role_ID", OperatorRole);
    });
    FLogon->SetUserPassword(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
        false, false, 0, admin, Bytes(Packet([&](TPacker &p) {
            p.AddDouble("User_ID", userId);
            p.AddString("Distinguished_Name", "asem");
            p.AddString("Password", "Asem-2026");
        }))));

    const std::string asem = Logon("asem", "Asem-2026");
    for (double templateId : {1, 2, 3, 4}) {
        QByteArray reply = Ask("CheckUserRoleRight", asem,
                               Packet([&](TPacker &p) { p.AddDouble("QB_Template_ID", templateId); }));
        EXPECT_EQ(TPacker(&reply).GetInteger("HasRight"), templateId == 3 ? 0 : 1) << templateId;
    }
}

// ---- the office's papers: every letter, every digit, every currency ----

// The largest amount a money field keeps: the office's December rows hold it
// in tenge and in dollars beside Kazakh names and notes.
constexpr double Largest = 999999999.99;

// The texts of prepared pages that do not show whole in their memos: a line
// wider than its box between its gaps (cut at a side, a figure's first
// digits), or lines taller than the box (a wrapped line cut off below).
QStringList CutTexts(const TfrxPreparedReport &prepared)
{
    QStringList cut;
    for (const TfrxPreparedPage &page : prepared.Pages)
        for (const TfrxPlacedObject &object : page.Objects) {
            if (object.Kind != TfrxObjectKind::Memo || object.Text.isEmpty() || !object.Style)
                continue;
            const TfrxObject &style = *object.Style;
            const QFontMetricsF metrics(ReportFont(style.Font));
            const double width = object.Box.width() - 2 * style.GapX;
            const QRectF needs = metrics.boundingRect(QRectF(0, 0, width, 1e6),
                                                      style.WordWrap ? Qt::TextWordWrap : 0, object.Text);
            if (needs.width() > width + 0.5 || needs.height() > object.Box.height() - 2 * style.GapY + 0.5)
                cut << QStringLiteral("%1 (%2 x %3)")
                           .arg(object.Text)
                           .arg(object.Box.width())
                           .arg(object.Box.height());
        }
    return cut;
}

// An in-memory copy of a world table's rows whose field holds the value.
std::unique_ptr<TdxMemData> WorldRows(const char *table, const char16_t *field, double value,
                                      TComponent *owner = nullptr)
{
    const auto all = WorldTable(table);
    auto rows = std::make_unique<TdxMemData>(owner);
    rows->CreateFieldsFromDataSet(*all);
    rows->Open();
    for (int row = 0; row < all->RecordCount(); ++row) {
        if (all->RowValue(row, all->FieldByName(field)).toDouble() != value)
            continue;
        rows->Append();
        for (int i = 0; i < all->FieldCount(); ++i)
            if (&all->Fields(i) != all->RecIdField())
                rows->FieldByName(all->Fields(i).FieldName()).SetValue(all->RowValue(row, all->Fields(i)));
        rows->Post();
    }
    rows->First();
    return rows;
}

class DemoPapersTest : public DemoReportRoadTest {
protected:
    struct TRun {
        const char *Name;
        double Template;
        std::function<void(TPacker &)> Parameters;
        QStringList Texts;                           // what the report shows letter for letter
        std::map<QString, std::vector<double>> Sums; // by currency: the totals of its money columns
    };

    // The office's December in each report of the demo, with what each must
    // show whole: the Kazakh names, the largest amounts and the totals per
    // currency, as the world's rows give them.
    std::vector<TRun> DecemberRuns() const
    {
        const auto contracts = WorldTable("CONTRACTS");
        std::map<double, QString> currencyOf;
        for (int row = 0; row < contracts->RecordCount(); ++row)
            currencyOf[contracts->RowValue(row, contracts->FieldByName(u"CONTRACT_ID")).toDouble()] =
                contracts->RowText(row, contracts->FieldByName(u"CURRENCY"));
        const auto inDecember = [](const QVariant &day) {
            return day.toDate().year() == 2026 && day.toDate().month() == 12;
        };
        std::map<QString, std::vector<double>> premiums, payments, claims;
        for (int row = 0; row < contracts->RecordCount(); ++row)
            if (inDecember(contracts->RowValue(row, contracts->FieldByName(u"SIGNED_AT")))) {
                auto &sums = premiums[contracts->RowText(row, contracts->FieldByName(u"CURRENCY"))];
                sums.resize(1);
                sums[0] += contracts->RowValue(row, contracts->FieldByName(u"PREMIUM")).toDouble();
            }
        const auto paid = WorldTable("CONTRACT_PAYMENTS");
        for (int row = 0; row < paid->RecordCount(); ++row)
            if (inDecember(paid->RowValue(row, paid->FieldByName(u"PAID_AT")))) {
                auto &sums =
                    payments[currencyOf[paid->RowValue(row, paid->FieldByName(u"CONTRACT_ID")).toDouble()]];
                sums.resize(1);
                sums[0] += paid->RowValue(row, paid->FieldByName(u"AMOUNT")).toDouble();
            }
        const auto events = WorldTable("CLAIMS");
        const auto payouts = WorldTable("CLAIM_PAYOUTS");
        for (int row = 0; row < events->RecordCount(); ++row) {
            if (!inDecember(events->RowValue(row, events->FieldByName(u"EVENT_DATE"))))
                continue;
            const double claim = events->RowValue(row, events->FieldByName(u"CLAIM_ID")).toDouble();
            auto &sums =
                claims[currencyOf[events->RowValue(row, events->FieldByName(u"CONTRACT_ID")).toDouble()]];
            sums.resize(2);
            sums[0] += events->RowValue(row, events->FieldByName(u"CLAIM_AMOUNT")).toDouble();
            for (int payout = 0; payout < payouts->RecordCount(); ++payout)
                if (payouts->RowValue(payout, payouts->FieldByName(u"CLAIM_ID")).toDouble() == claim)
                    sums[1] += payouts->RowValue(payout, payouts->FieldByName(u"AMOUNT")).toDouble();
        }
        const auto period = [](TPacker &p, int i, const char *name) {
            const QString key = QStringLiteral("Parameter%1").arg(i);
            p.AddString(key, QLatin1String(name));
            p.AddInteger(key + "Type", 4);
            p.AddDouble(key + "ParameterID", i + 1);
            p.AddDateTime(key + "Beg", QDateTimeToDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0))));
            p.AddDateTime(key + "End", QDateTimeToDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0))));
        };
        const auto number = [](TPacker &p, int i, const char *name, int type, double value) {
            const QString key = QStringLiteral("Parameter%1").arg(i);
            p.AddString(key, QLatin1String(name));
            p.AddInteger(key + "Type", type);
            p.AddDouble(key + "ParameterID", i + 1);
            p.AddDouble(key + "Beg", value);
        };
        return {
            {"contracts",
             1,
             [](TPacker &p) { ContractsOfAMonth(p, 0, 2026, 12); },
             {Text("Сәрсенбаева Әлия Қанатқызы"), Text("Құрманғазиев Ұлан Өмірұлы"),
              Text("ТОО «Өрнек Құрылыс Һолдинг»"), Text("Үсенова Іңкәр Ғаниқызы")},
             premiums},
            {"payments",
             2,
             [&](TPacker &p) { period(p, 0, "MONTH"); },
             {Text("ТОО «Өрнек Құрылыс Һолдинг»"), Text("Құрманғазиев Ұлан Өмірұлы")},
             payments},
            {"claims",
             3,
             [&](TPacker &p) {
                 period(p, 0, "EVENTS");
                 number(p, 1, "ONLY_PAID", 7, 0);
             },
             {Text("№ АЛ-003002, ТОО «Өрнек Құрылыс Һолдинг»"),
              Text("№ АС-003003, Құрманғазиев Ұлан Өмірұлы")},
             claims},
            {"card",
             4,
             [&](TPacker &p) { number(p, 0, "CLIENT_ID", 8, 403); },
             {Text("ТОО «Өрнек Құрылыс Һолдинг»"), Text("г. Алматы, пр. Әл-Фараби, 77/8, офис 1405")},
             {{Text("Тенге"), {Largest}}}},
        };
    }

    // A demo template's PDF layout prepared here, as the server prepares
    // it, over the server's rows of each of its queries under the names the
    // template gives them.
    TfrxPreparedReport PreparedHere(const std::string &pin, const TRun &run)
    {
        TComponent holder;
        const auto sqls = WorldRows("QB_TEMPLATE_SQLS", u"QB_TEMPLATE_ID", run.Template);
        for (int row = 0; row < sqls->RecordCount(); ++row) {
            const double sql = sqls->RowValue(row, sqls->FieldByName(u"SQL_ID")).toDouble();
            auto *rows = new TdxMemData(&holder);
            QByteArray reply = Ask("GetQueryResult", pin, Packet([&](TPacker &p) {
                                       p.AddDouble("TemplateId", run.Template);
                                       p.AddDouble("SQL_ID", sql);
                                       run.Parameters(p);
                                   }));
            TPacker in(&reply);
            PacketToMemoryData(in, *rows, 0);
            auto *set = new TfrxDBDataset(&holder);
            set->SetName(sqls->RowText(row, sqls->FieldByName(u"SQL_NAME")));
            set->SetDataSet(rows);
        }
        TfrxReport report(&holder);
        EXPECT_TRUE(
            report.LoadFromFile(QStringLiteral(VORN_DEMO_WORLD "/qubrix/layouts/%1.fr3").arg(run.Template)));
        report.PrepareReport();
        EXPECT_TRUE(report.MissingFields().isEmpty()) << report.MissingFields().join(", ").toStdString();
        return report.PreparedPages();
    }
};

// Every report of the demo made for the office's December, in both formats:
// Kazakh names letter for letter, and every amount, the largest a field
// keeps among them, and every total per currency whole: none cut at its
// first digits in the PDF's cells (each memo's text fits its box), none
// shown as "###" when the workbook is printed, no currency added to another.
TEST_F(DemoPapersTest, EveryReportShowsEveryLetterAndEveryDigitOfTheLargestAmounts)
{
    const std::string admin = Logon("admin", "admin-1");
    QTemporaryDir folder;
    for (const TRun &run : DecemberRuns()) {
        SCOPED_TRACE(run.Name);
        ASSERT_FALSE(run.Sums.empty());
        const QStringList cut = CutTexts(PreparedHere(admin, run));
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        for (const char *format : {"1", "2"}) {
            SCOPED_TRACE(format);
            const QByteArray report = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                              p.AddString("ReportExportFormat", QLatin1String(format));
                                              p.AddDouble("TemplateID", run.Template);
                                              run.Parameters(p);
                                          }));
            const bool pdf = report.startsWith("%PDF");
            const QString file =
                folder.filePath(QStringLiteral("%1.%2").arg(QLatin1String(run.Name), pdf ? "pdf" : "xlsx"));
            {
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(report);
            }
            // Kept in the test output, to be looked at.
            const QString kept = QDir(TestOutputFolder())
                                     .filePath(QStringLiteral("demo-office-") + QFileInfo(file).fileName());
            QFile::remove(kept);
            QFile::copy(file, kept);
            // What a reader reads: the PDF, or the workbook as printed.
            const QString printed = pdf ? file : PrintedWorkbook(file, folder.path());
            ASSERT_FALSE(printed.isEmpty()) << "the workbook was not printed";
            const QString text =
                PdfText(printed).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
            EXPECT_FALSE(text.contains(QLatin1String("###"))) << text.toStdString();
            // A long name wraps onto the lines its cell needs: in the PDF
            // each of its words is read, every letter kept.
            for (const QString &words : run.Texts)
                for (const QString &word : pdf ? words.split(u' ') : QStringList{words})
                    EXPECT_TRUE(text.contains(word)) << word.toStdString() << "\n" << text.toStdString();
            EXPECT_TRUE(ShowsMoney(text, Largest)) << text.toStdString();
            double mixed = 0;
            for (const auto &[currency, sums] : run.Sums)
                for (const double sum : sums) {
                    EXPECT_TRUE(ShowsMoney(text, sum))
                        << currency.toStdString() << " " << Money(sum).toStdString();
                    mixed += sum;
                }
            if (run.Sums.size() > 1) {
                EXPECT_FALSE(ShowsMoney(text, mixed))
                    << "a sum of two currencies " << Money(mixed).toStdString();
            }
        }
    }
}

// The names of the layout's objects on each prepared page, in the order
// they were placed, each with its text.
std::vector<std::vector<std::pair<QString, QString>>> PlacedNames(const TfrxPreparedReport &prepared)
{
    std::vector<std::vector<std::pair<QString, QString>>> pages;
    for (const TfrxPreparedPage &page : prepared.Pages) {
        pages.emplace_back();
        for (const TfrxPlacedObject &object : page.Objects)
            if (object.Style)
                pages.back().emplace_back(object.Style->Name, object.Text);
    }
    return pages;
}

// The payments of a month, in tenge and in dollars at the head office: each
// group of one currency has its branch's heading above its rows, as in the
// workbook; the totals per currency come before the count of the rows in
// both formats, and the count is a figure ("Всего платежей: N"); no page
// holds the totals or the count alone under its header.
TEST_F(DemoPapersTest, EachCurrencyGroupHasItsHeadingAndTheCountFollowsTheTotals)
{
    const std::string admin = Logon("admin", "admin-1");
    for (const TRun &run : DecemberRuns()) {
        if (QLatin1String(run.Name) == QLatin1String("card"))
            continue;
        SCOPED_TRACE(run.Name);
        const auto pages = PlacedNames(PreparedHere(admin, run));
        // A heading before the first row of each group; the rows of one
        // group come after its heading.
        int headings = 0, footers = 0;
        QString lastHeading;
        bool rowsSinceHeading = true;
        std::vector<QString> order;
        for (const auto &page : pages) {
            bool rows = false, totals = false;
            for (const auto &[name, text] : page) {
                if (name == u"GroupTitle") {
                    ++headings;
                    lastHeading = text;
                    rowsSinceHeading = false;
                } else if (name.startsWith(u"Cell")) {
                    EXPECT_FALSE(lastHeading.isEmpty()) << "a row before any heading";
                    rowsSinceHeading = true;
                    rows = true;
                } else if (name == u"GroupTotal") {
                    ++footers;
                    EXPECT_TRUE(rowsSinceHeading);
                    EXPECT_TRUE(text.contains(lastHeading))
                        << text.toStdString() << " under " << lastHeading.toStdString();
                } else if (name == u"CurrencyTotal" || name == u"Total") {
                    order.push_back(name);
                    totals = true;
                }
            }
            // Totals stand with rows on their page.
            if (totals) {
                EXPECT_TRUE(rows) << "a page of totals alone";
            }
        }
        EXPECT_EQ(headings, footers) << "a heading for each group of one currency";
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back(), QStringLiteral("Total"));
        EXPECT_EQ(std::count(order.begin(), order.end(), QStringLiteral("CurrencyTotal")),
                  std::ptrdiff_t(run.Sums.size()));
    }

    // The workbook too: the currencies' lines, then the count.
    const QByteArray workbook = Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                        p.AddString("ReportExportFormat", "1");
                                        p.AddDouble("TemplateID", 2);
                                        DecemberRuns()[1].Parameters(p);
                                    }));
    QTemporaryDir folder;
    const QString file = folder.filePath("payments.xlsx");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(workbook);
    }
    const auto payments = WorldTable("CONTRACT_PAYMENTS");
    int count = 0;
    for (int row = 0; row < payments->RecordCount(); ++row) {
        const QDate day = payments->RowValue(row, payments->FieldByName(u"PAID_AT")).toDate();
        count += day.year() == 2026 && day.month() == 12;
    }
    QStringList lines;
    for (const QList<TXlsxCell> &line : ReadXlsxSheet(file))
        if (!line.isEmpty() && line[0].Text.startsWith(Text("Всего")))
            lines << line[0].Text;
    ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith(Text("Всего, Доллар США"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(Text("Всего, Тенге"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], Text("Всего платежей: %1").arg(count));
}

// A period without rows: the line under the title says so whole (the PDF's
// memo grows to hold it), the count says 0, and the workbook holds no
// subtotal of a group that does not exist.
TEST_F(DemoPapersTest, AnEmptyRunSaysSoWholeAndNamesNoGroup)
{
    const std::string admin = Logon("admin", "admin-1");
    const TRun empty{"contracts", 1, [](TPacker &p) { ContractsOfAMonth(p, 0, 2010, 3); }, {}, {}};
    const QStringList cut = CutTexts(PreparedHere(admin, empty));
    EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
    for (const char *format : {"1", "2"}) {
        SCOPED_TRACE(format);
        const QString text = ReportText(Ask("GenerateReport", admin, Packet([&](TPacker &p) {
                                                p.AddString("ReportExportFormat", QLatin1String(format));
                                                p.AddDouble("TemplateID", 1);
                                                empty.Parameters(p);
                                            })));
        EXPECT_TRUE(text.contains(Text("Договоров, заключённых в период, нет"))) << text.toStdString();
        EXPECT_TRUE(text.contains(Text("Всего договоров: 0"))) << text.toStdString();
        EXPECT_FALSE(text.contains(Text("Итого по группе"))) << text.toStdString();
        EXPECT_FALSE(text.contains(Text("Всего ("))) << text.toStdString();
    }
}

} // namespace
} // namespace vorn::test
