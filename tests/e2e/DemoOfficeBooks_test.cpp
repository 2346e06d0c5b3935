// The demo office's own reference books and what runs beside them: the
// administrator adds a region and a kind of risk in their list windows and
// a client's form offers the region at once; Kazakh names are kept where
// the books keep wide text; the contracts' prolongation renews contracts
// or says why not, and refuses a reversed period; the demo's external
// report runs from the plug-in folder the run command's program reads.
#include "DemoProgram.h"
#include "ExternalReportLibrary.h"

#include <QRegularExpression>

namespace vorn::test {
namespace {

class DemoOfficeBooksTest : public DemoWorldTest {};

// The first key the test server gives an item saved as new into a book,
// and the next.
constexpr int FirstNewKey = 100001;

// A region and a kind of risk added by "+" in their list windows, each
// saved: the lists show them, and a new client's form offers the region
// in its drop-down (a region it does not offer stops the walk).
TEST_F(DemoOfficeBooksTest, TheAdministratorAddsARegionAndARiskKindAndAFormOffersThem)
{
    const QString region = Text("Жетысуская область");
    const QString risk = Text("Град");
    Walk("admin", "admin-1",
         QJsonArray{Text("Регионы"), On("frmREGIONS", {{"click", "btnNew"}}),
                    On("frmREGIONS0", {{"set", "edtREGION_NAME"}, {"text", region}}),
                    On("frmREGIONS0", {{"click", "btnSave"}}), Step({{"bar", "frmREGIONS"}}),
                    On("frmREGIONS", {{"picture", "regions-added"}}), Text("Виды рисков"),
                    On("frmRISK_KINDS", {{"click", "btnNew"}}),
                    On("frmRISK_KINDS0", {{"set", "edtRISK_KIND_NAME"}, {"text", risk}}),
                    On("frmRISK_KINDS0", {{"click", "btnSave"}}), Step({{"bar", "frmRISK_KINDS"}}),
                    On("frmRISK_KINDS", {{"picture", "risk-kinds-added"}}), Text("Клиенты"),
                    On("frmCLIENTS", {{"click", "btnNew"}}),
                    On("frmCLIENTS0", {{"set", "dleREGION_ID"}, {"value", FirstNewKey}}),
                    On("frmCLIENTS0", {{"picture", "client-offers-region"}})},
         "client-offers-region");

    EXPECT_TRUE(Lines("regions-added").contains(QStringLiteral("row\t%1\t").arg(FirstNewKey) + region))
        << Texts("regions-added").toStdString();
    EXPECT_TRUE(Lines("risk-kinds-added").contains(QStringLiteral("row\t%1\t").arg(FirstNewKey + 1) + risk))
        << Texts("risk-kinds-added").toStdString();
    EXPECT_EQ(Line("client-offers-region", "dleREGION_ID"), region)
        << Texts("client-offers-region").toStdString();
    // The books were read again from the server, which keeps the new items.
    EXPECT_GE(JournalRequests(FServer->Journal(), "GetDirectory").size(), 2)
        << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    for (const char *name : {"regions-added", "risk-kinds-added", "client-offers-region"})
        Keep(name);
}

// Kazakh letters that Windows-1251 lacks, typed where the books keep wide
// text: into a settlement's name in the tree and a region's record. No box
// refuses them (an unanswered box stops the walk), and the server gets them.
TEST_F(DemoOfficeBooksTest, KazakhNamesAreKeptInTheSettlementsTreeAndARegionsRecord)
{
    const QString settlement = Text("Қапшағай");
    const QString region = Text("Өскемен және Шығыс Қазақстан");
    Walk("admin", "admin-1",
         QJsonArray{Text("Населенные пункты"),
                    On("frmSettlements", {{"row", "Settlement_ID=3"}, {"type", "dbt"}, {"text", settlement}}),
                    On("frmSettlements", {{"key", "Enter"}}),
                    On("frmSettlements", {{"picture", "settlement-kazakh"}}), Text("Регионы"),
                    Open("frmREGIONS", "REGION_ID=5"),
                    On("frmREGIONS5", {{"set", "edtREGION_NAME"}, {"text", region}}),
                    On("frmREGIONS5", {{"picture", "region-kazakh"}, {"click", "btnSave"}}),
                    Step({{"bar", "frmREGIONS"}}), On("frmREGIONS", {{"picture", "regions-kazakh"}})},
         "regions-kazakh");

    // Both are books: their service keeps the items.
    QStringList saved;
    for (const QJsonObject &save : JournalRequests(FServer->Journal(), "SetDirectoryItems"))
        for (const char *name : {"Settlement", "REGION_NAME"})
            if (!JournalParameter(save, QLatin1String(name)).isNull())
                saved << JournalParameter(save, QLatin1String(name)).toString();
    EXPECT_EQ(saved, (QStringList{settlement, region}))
        << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_TRUE(Texts("settlement-kazakh").contains(settlement)) << Texts("settlement-kazakh").toStdString();
    EXPECT_TRUE(Lines("regions-kazakh").contains(QStringLiteral("row\t5\t") + region))
        << Texts("regions-kazakh").toStdString();
    for (const char *name : {"settlement-kazakh", "region-kazakh", "regions-kazakh"})
        Keep(name);
}

// The prolongation's button on the contracts' list: a period typed the
// wrong way round is refused in the dialog, which stays with what was
// typed; put right, the server renews the contracts that end in it, and
// asked again for the same period it says in words that nothing is left.
TEST_F(DemoOfficeBooksTest, TheProlongationRenewsContractsAndRefusesAReversedPeriod)
{
    const QString dialog = Text("Продлить договоры");
    const auto run = [&](const char *from, const char *till) {
        return QJsonArray{Step({{"form", dialog}, {"set", "datENDS_FROM"}, {"text", from}}),
                          Step({{"form", dialog}, {"set", "datENDS_TILL"}, {"text", till}}),
                          Step({{"form", dialog}, {"click", "btnSave"}})};
    };
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"), On("frmCONTRACTS", {{"click", "btnUserButton9010"}})}
             + run("31.01.2027", "01.01.2027")
             + QJsonArray{Step({{"answer", "OK"}, {"picture", "prolong-reversed"}})}
             + run("01.01.2027", "31.01.2027")
             + QJsonArray{Step({{"answer", "OK"}, {"picture", "prolong-done"}}),
                          On("frmCONTRACTS", {{"click", "btnUserButton9010"}})}
             + run("01.01.2027", "31.01.2027")
             + QJsonArray{Step({{"answer", "OK"}, {"picture", "prolong-nothing-left"}}),
                          On("frmCONTRACTS", {{"picture", "prolong-list"}})},
         "prolong-list");

    EXPECT_TRUE(BoxText("prolong-reversed")
                    .startsWith(Text("Период «Оканчиваются с» – «Оканчиваются по» задан неверно: начало "
                                     "(31.01.2027) позже конца (01.01.2027).")))
        << Texts("prolong-reversed").toStdString();
    const QRegularExpressionMatch done =
        QRegularExpression(Text("^Продлено договоров: (\\d+)\\.$")).match(BoxText("prolong-done"));
    ASSERT_TRUE(done.hasMatch()) << Texts("prolong-done").toStdString();
    EXPECT_GT(done.captured(1).toInt(), 0);
    EXPECT_EQ(BoxText("prolong-nothing-left"),
              Text("Договоров, которые оканчиваются с 01.01.2027 по 31.01.2027 и еще не продлены, нет: "
                   "продлевать нечего."));
    // Only the two periods put right reached the server.
    const QList<QJsonObject> runs = JournalRequests(FServer->Journal(), "ExecInputCheckingTriggers");
    EXPECT_EQ(runs.size(), 2) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_FALSE(Log().contains(QLatin1String("reply_parameters")));
    KeepBox("prolong-reversed");
    KeepBox("prolong-done");
}

// The demo's external report, run from its list: the library lies in the
// plug-in folder of the program the run command starts, which loads it
// (a box saying it is missing stops the walk).
TEST_F(DemoOfficeBooksTest, TheDemosExternalReportRunsFromThePluginFolder)
{
    const QString program = QStringLiteral(VORN_PROGRAM_PATH);
    const QString library = QDir::cleanPath(QFileInfo(program).absolutePath()
                                            + QStringLiteral("/../lib/vorn/reports/libvorn_demo_report.so"));
    EXPECT_TRUE(QFileInfo::exists(library)) << library.toStdString();
    EXPECT_TRUE(TExternalReportLibrary::UnsafeFileReason(library).isEmpty())
        << TExternalReportLibrary::UnsafeFileReason(library).toStdString();
    Walk("admin", "admin-1",
         QJsonArray{Text("Внешняя отчетность"),
                    On("frmExternalReports", {{"row", "External_Report_ID=1"}, {"click", "btnReport"}}),
                    On("frmExternalReports", {{"picture", "external-report-run"}})},
         "external-report-run");

    EXPECT_FALSE(Log().contains(Text("не найдена"))) << Log().right(3000).toStdString();
    EXPECT_FALSE(Log().contains(QLatin1String("Refused report library"))) << Log().right(3000).toStdString();
    Keep("external-report-run");
}

} // namespace
} // namespace vorn::test
