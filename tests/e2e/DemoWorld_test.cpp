// The demo world that `tools/vorn-dev run` opens, walked through by the
// program itself as a newcomer would: the administrator is asked for a
// condition by the contracts' search window, searches the contracts, opens
// one with its risks, covers, payments and insured object, changes its
// premium (the premium check answers, and the date it was signed stays) and
// saves it; the operator meets a client of the other branch that she may
// only look at, told why, and no delete button. Every step leaves its
// picture in the test output.
#include "Journal.h"
#include "TestAppServer.h"
#include "TestOutput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::test {
namespace {

constexpr int StartTimeout = 120000;
constexpr int EndTimeout = 30000;

QJsonObject Step(std::initializer_list<std::pair<QString, QJsonValue>> items)
{
    QJsonObject step;
    for (const auto &[name, value] : items)
        step[name] = value;
    return step;
}

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class DemoWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv")))
            << "the demo world was not written";
        // The server reads the world as the build wrote it; what the program
        // saves lives only in the server's memory.
        FServer = std::make_unique<TTestAppServer>(QStringLiteral(VORN_DEMO_WORLD));
        FPictures = FHome.filePath("pictures");
        QFile list(FHome.filePath("servers.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<remote version="1"><locators/><servergroups>
  <servergroup name="demo" priority="1">
    <server type="RIVID4" name="Demo" host="127.0.0.1" port="%1"/>
  </servergroup>
</servergroups></remote>
)")
                       .arg(FServer->Port())
                       .toUtf8());
    }

    void TearDown() override
    {
        if (FProgram && FProgram->state() != QProcess::NotRunning) {
            FProgram->kill();
            FProgram->waitForFinished(EndTimeout);
        }
    }

    // Runs the program as the user through the steps until the picture
    // named last is there, then ends it.
    void Play(const char *user, const char *password, const QJsonArray &steps, const char *last)
    {
        QFile script(FHome.filePath("session.json"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(QJsonObject{{"name", QLatin1String(user)},
                                               {"password", QLatin1String(password)},
                                               {"pictures", FPictures},
                                               {"clicks", steps}})
                         .toJson());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

        FProgram = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VORN_HOME", FHome.filePath("home"));
        environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
        environment.insert("VORN_TEST_SESSION", script.fileName());
        FProgram->setProcessEnvironment(environment);
        FProgram->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProgram->start(QStringLiteral(VORN_PROGRAM_PATH), {"/XML:" + FHome.filePath("servers.xml")});
        ASSERT_TRUE(FProgram->waitForStarted());
        const QString lastPicture = Picture(last);
        bool shown = false;
        for (int waited = 0; waited < StartTimeout && !shown; waited += 50) {
            shown = QFile::exists(lastPicture);
            if (!shown && FProgram->state() == QProcess::NotRunning)
                break;
            if (!shown)
                FProgram->waitForFinished(50);
        }
        ASSERT_TRUE(shown) << "no picture " << last << "; log:\n" << Log().toStdString();
        FProgram->terminate();
        ASSERT_TRUE(FProgram->waitForFinished(EndTimeout));
        EXPECT_EQ(FProgram->exitCode(), 0);
    }

    QString Picture(const char *name) const
    {
        return QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".png"));
    }
    QString Texts(const char *name) const
    {
        QFile file(QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList Lines(const char *name) const { return Texts(name).split(u'\n'); }
    static qsizetype Rows(const QStringList &lines)
    {
        qsizetype rows = 0;
        for (const QString &line : lines)
            rows += line.startsWith(QLatin1String("row\t"));
        return rows;
    }
    // Keeps the picture in the test output as "demo-" + its name, and checks
    // that it is a window, not an empty frame.
    void Keep(const char *name) const
    {
        const QImage picture(Picture(name));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_GT(picture.width(), 300) << name;
        EXPECT_GT(picture.height(), 150) << name;
        const QString kept =
            QDir(TestOutputFolder()).filePath(QStringLiteral("demo-") + QLatin1String(name) + QStringLiteral(".png"));
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(Picture(name), kept)) << kept.toStdString();
    }
    QString Log() const
    {
        QString text;
        QDirIterator files(FHome.filePath("home/log"), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll()); // the log is written in UTF-8
        }
        return text;
    }

    QTemporaryDir FHome;
    std::unique_ptr<TTestAppServer> FServer;
    QString FPictures;
    std::unique_ptr<QProcess> FProgram;
};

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
                    Step({{"form", "frmCONTRACTS"}, {"row", "CONTRACT_ID=2"}, {"click", "btnEdit"}}),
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
                    Text("Дизайнер меню")},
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

TEST_F(DemoWorldTest, TheOperatorOnlyLooksAtAClientOfTheOtherBranchAndDeletesNothing)
{
    Play("operator", "operator-1",
         QJsonArray{Text("Клиенты"), Step({{"form", "frmCLIENTS"}, {"picture", "operator-clients"}}),
                    Step({{"form", "frmCLIENTS"}, {"row", "CLIENT_ID=2"}, {"click", "btnEdit"}}),
                    Step({{"form", "frmCLIENTS2"}, {"picture", "operator-other-branch-client"}, {"click", "btnClose"}}),
                    Step({{"form", "frmCLIENTS"}, {"row", "CLIENT_ID=1"}, {"click", "btnEdit"}}),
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

} // namespace
} // namespace vorn::test
