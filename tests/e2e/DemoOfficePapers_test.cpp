// The office's own papers, made by the program as a person makes them: the
// policy of a contract of a client with a Kazakh name and of the largest
// sums, a risk's tariff as its grid and its form show it, a region cleared
// with its note, the contracts' and the events' lists with their sums per
// currency and the list's workbook, and a client's card asked for without
// a client. What the person read is read back from the pictures' texts, the
// saved PDFs and the workbook.
#include "DemoProgram.h"
#include "FixtureTable.h"
#include "Journal.h"
#include "MemData.h"
#include "XlsxSheet.h"

#include <QRegularExpression>

#include <poppler-qt6.h>

#include <map>

namespace vorn::test {
namespace {

// A PDF's text as a reader copies it, on one line, with the digits'
// grouping ("999 999 999,99") taken out so that amounts compare.
QString PdfLine(const QString &file)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document)
        return {};
    QString text;
    for (int page = 0; page < document->numPages(); ++page)
        text += document->page(page)->text(QRectF()) + u' ';
    static const QRegularExpression grouped(QStringLiteral("(\\d)[ \\x{00A0}\\x{202F}](?=\\d{3}\\b)"));
    for (QString before; before != text;) {
        before = text;
        text.replace(grouped, QStringLiteral("\\1"));
    }
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

std::unique_ptr<TdxMemData> World(const char *name)
{
    return ReadFixtureTable(QStringLiteral(VORN_DEMO_WORLD "/tables/") + QLatin1String(name)
                            + QStringLiteral(".tsv"));
}

// The key of a contract's first risk in the world.
int RiskOf(int contract)
{
    const auto risks = World("CONTRACT_RISKS");
    for (int row = 0; row < risks->RecordCount(); ++row)
        if (risks->RowValue(row, risks->FieldByName(u"CONTRACT_ID")).toInt() == contract)
            return risks->RowValue(row, risks->FieldByName(u"CONTRACT_RISK_ID")).toInt();
    return -1;
}

using DemoOfficePapersTest = DemoWorldTest;

// The policies of the office's contracts, printed from their forms and
// saved from the preview as PDFs: the client's name and the notes keep
// every Kazakh letter, the largest insured sum, premium and limit show
// whole, and a tariff of 0,001 % is printed as it is held.
TEST_F(DemoOfficePapersTest, APolicyKeepsEveryKazakhLetterAndEveryDigitOfItsSums)
{
    const QString tenge = FHome.filePath("policy-3001.pdf"), dollars = FHome.filePath("policy-3003.pdf");
    const auto print = [&](int contract, const QString &pdf) {
        const QString form = QStringLiteral("frmCONTRACTS%1").arg(contract);
        const QByteArray name = form.toUtf8();
        return QJsonArray{OpenContract(contract),
                          On(name.constData(), {{"click", "btnPrint"}}),
                          Step({{"preview", Text("Сохранить в PDF")}}),
                          Step({{"file", pdf}}),
                          Step({{"preview", Text("Закрыть")}}),
                          On(name.constData(), {{"click", "btnClose"}})};
    };
    Walk("admin", "admin-1",
         ContractsOf("Сәрсенбаева Әлия Қанатқызы", {}) + print(3001, tenge)
             + ContractsOf("Құрманғазиев Ұлан Өмірұлы", {}) + print(3003, dollars)
             + QJsonArray{On("frmCONTRACTS", {{"picture", "policies-printed"}})},
         "policies-printed");

    const QString first = PdfLine(tenge);
    ASSERT_FALSE(first.isEmpty()) << "no PDF; log:\n" << Log().toStdString();
    for (const char *words :
         {"Страховой полис № АЛ-003001", "Страхователь: Сәрсенбаева Әлия Қанатқызы", "Қ Ө Ұ Ү Һ І Ғ Ң",
          "г. Алматы, ул. Әуезова, 84, кв. 12", "Конструктив (Қазақстан)", "999999999,99",
          "Премия по договору: 10000,00 Тенге"})
        EXPECT_TRUE(first.contains(Text(words))) << words << "\n" << first.toStdString();
    // The tariff, as the store holds it (0.001), not rounded away.
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("\\b0,001\\b")))) << first.toStdString();
    EXPECT_FALSE(first.contains(QLatin1Char('?'))) << first.toStdString();

    const QString second = PdfLine(dollars);
    ASSERT_FALSE(second.isEmpty());
    for (const char *words :
         {"Страхователь: Құрманғазиев Ұлан Өмірұлы", "Land Cruiser Әлем", "001 ҚҰН 01",
          "Премия по договору: 999999999,99 Доллар США", "Итого премия по рискам, Доллар США: 999999999,99",
          "Итого лимит покрытий, Доллар США: 999999999,99"})
        EXPECT_TRUE(second.contains(Text(words))) << words << "\n" << second.toStdString();
    KeepFile(tenge, "office-policy-3001.pdf");
    KeepFile(dollars, "office-policy-3003.pdf");
}

// "Тариф, %" reads the same in a contract's risks and in the risk's own
// form: 0,001 as 0,001 in both, and 100 as 100 in both.
TEST_F(DemoOfficePapersTest, ATariffReadsTheSameInTheRisksGridAndInTheRisksForm)
{
    const QString risk = Text("Риск");
    const auto walk = [&](const char *client, int contract, const char *picture) {
        const QString form = QStringLiteral("frmCONTRACTS%1").arg(contract);
        const QByteArray name = form.toUtf8();
        return ContractsOf(client, {OpenContract(contract), On(name.constData(), {{"tab", "tabRisks"}}),
                                    On(name.constData(),
                                       {{"picture", QLatin1String(picture) + QStringLiteral("-grid")}})})
               + QJsonArray{
                   On(name.constData(), {{"row", QStringLiteral("CONTRACT_RISK_ID=%1").arg(RiskOf(contract))},
                                         {"click", "btnDynamicGRD1010EditButton"}}),
                   Step({{"form", risk}, {"picture", QLatin1String(picture)}}),
                   Step({{"form", risk}, {"click", "btnClose"}}),
                   On(name.constData(), {{"click", "btnClose"}})};
    };
    Walk("admin", "admin-1",
         walk("Сәрсенбаева Әлия Қанатқызы", 3001, "tariff-small")
             + walk("ТОО «Өрнек Құрылыс Һолдинг»", 3002, "tariff-whole")
             + QJsonArray{On("frmCONTRACTS", {{"picture", "tariffs-read"}})},
         "tariffs-read");
    for (const auto &[picture, tariff] :
         {std::pair{"tariff-small", "0,001"}, std::pair{"tariff-whole", "100"}}) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(Line(picture, "curTARIFF"), QLatin1String(tariff)) << Texts(picture).toStdString();
        // The grid's cell of the risk, among the texts its cells show.
        const QString grid = Texts((QByteArray(picture) + "-grid").constData());
        bool shown = false;
        for (const QString &line : grid.split(u'\n'))
            shown = shown
                    || (line.startsWith(QLatin1String("cells\t"))
                        && line.split(u'\t').contains(QLatin1String(tariff)));
        EXPECT_TRUE(shown) << grid.toStdString();
    }
}

// A client's region cleared takes its check's note with it: the form shows
// none, and the client saved and opened again, and the clients' list, hold
// none.
TEST_F(DemoOfficePapersTest, AClearedRegionTakesItsNoteAway)
{
    const char *form = "frmCLIENTS401";
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Клиенты"), Open("frmCLIENTS", QStringLiteral("CLIENT_ID=401")),
             On(form, {{"set", "dleREGION_ID"}, {"value", 2}}), On(form, {{"picture", "region-checked"}}),
             On(form, {{"keys", "dleREGION_ID"}, {"text", ""}}), On(form, {{"key", "Delete"}}),
             On(form, {{"picture", "region-cleared"}}), On(form, {{"click", "btnSave"}}),
             // The saved form closes itself.
             On("frmCLIENTS", {{"click", "btnRefresh"}}),
             On("frmCLIENTS", {{"picture", "clients-after-clearing"}}),
             Open("frmCLIENTS", QStringLiteral("CLIENT_ID=401")), On(form, {{"picture", "client-reopened"}})},
         "client-reopened");
    EXPECT_TRUE(Line("region-checked", "edtREGION_NOTE").contains(Text("Регион проверен")))
        << Texts("region-checked").toStdString();
    for (const char *picture : {"region-cleared", "client-reopened"}) {
        EXPECT_EQ(Line(picture, "dleREGION_ID"), QString()) << picture << "\n"
                                                            << Texts(picture).toStdString();
        EXPECT_EQ(Line(picture, "edtREGION_NOTE"), QString()) << picture << "\n"
                                                              << Texts(picture).toStdString();
    }
    for (const QString &line : Lines("clients-after-clearing"))
        if (line.startsWith(QLatin1String("row\t401\t"))) {
            EXPECT_FALSE(line.contains(Text("Регион проверен"))) << line.toStdString();
        }
}

// The contracts' list shows each premium's currency and sums each currency
// apart, in its footer and in each group of a region; its workbook holds the
// same rows under the same headings, with the same sums per currency.
TEST_F(DemoOfficePapersTest, TheContractsListSumsEachCurrencyApartOnScreenAndInItsWorkbook)
{
    const QString settings = FHome.filePath("home/vorn.ini");
    ASSERT_TRUE(QDir().mkpath(FHome.filePath("home")));
    {
        QFile ini(settings);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[CONTRACTS]\nREGION.GroupIndex=0\n");
    }
    const QString file = FHome.filePath("contracts.xlsx");
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    On("frmCONTRACTS", {{"picture", "contracts-sums"}}),
                    On("frmCONTRACTS", {{"click", "btnExportToExcel"}}), Step({{"file", file}}),
                    Step({{"answer", "OK"}}), On("frmCONTRACTS", {{"picture", "contracts-exported"}}),
                    Text("Страховые случаи"), On("frmCLAIMS", {{"picture", "claims-sums"}})},
         "claims-sums");

    // The world's head-office contracts: the sums of each region's
    // currencies and of each currency.
    const auto contracts = World("CONTRACTS");
    std::map<QString, double> total;
    std::map<QString, std::map<QString, double>> byRegion;
    for (int row = 0; row < contracts->RecordCount(); ++row) {
        if (contracts->RowValue(row, contracts->FieldByName(u"BRANCH_ID")).toDouble() != 1)
            continue;
        const QString currency = contracts->RowText(row, contracts->FieldByName(u"CURRENCY"));
        const double premium = contracts->RowValue(row, contracts->FieldByName(u"PREMIUM")).toDouble();
        total[currency] += premium;
        byRegion[contracts->RowText(row, contracts->FieldByName(u"REGION"))][currency] += premium;
    }
    ASSERT_EQ(total.size(), 2u);
    // Sums as the program writes them, each with its currency, compared
    // without the blanks of the digits' grouping.
    const auto plain = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
    };
    const auto perCurrency = [&](const std::map<QString, double> &sums) {
        QStringList parts;
        for (const auto &[currency, sum] : sums)
            parts << QString::number(sum, 'f', 2).replace(u'.', u',') + currency;
        return plain(parts.join(u';'));
    };

    // On screen: the currency beside each premium, the footer per currency.
    const QStringList shown = Lines("contracts-sums");
    EXPECT_TRUE(shown.contains(QStringLiteral("heading\tCURRENCY\t") + Text("Валюта")))
        << Texts("contracts-sums").toStdString();
    QString footer;
    for (const QString &line : shown)
        if (line.startsWith(QLatin1String("footer\tPREMIUM\t")))
            footer = line.section(u'\t', 2);
    EXPECT_EQ(plain(footer), perCurrency(total)) << Texts("contracts-sums").toStdString();
    // The insured events' list, each claim in its contract's currency.
    const auto claims = World("CLAIMS");
    std::map<QString, double> claimed;
    for (int row = 0; row < claims->RecordCount(); ++row)
        claimed[claims->RowText(row, claims->FieldByName(u"CURRENCY"))] +=
            claims->RowValue(row, claims->FieldByName(u"CLAIM_AMOUNT")).toDouble();
    QString claimsFooter;
    for (const QString &line : Lines("claims-sums"))
        if (line.startsWith(QLatin1String("footer\tCLAIM_AMOUNT\t")))
            claimsFooter = line.section(u'\t', 2);
    EXPECT_EQ(plain(claimsFooter), perCurrency(claimed)) << Texts("claims-sums").toStdString();

    // The workbook: the currency column, each region's heading, its rows and
    // its sums per currency, and the footer's.
    ASSERT_TRUE(QFile::exists(file)) << Log().toStdString();
    const TXlsxSheet sheet = ReadXlsxSheet(file);
    ASSERT_GT(sheet.size(), 3);
    const auto column = [&](const char *caption) {
        for (int i = 0; i < sheet[0].size(); ++i)
            if (sheet[0][i].Text == Text(caption))
                return i;
        return -1;
    };
    const int premium = column("Премия");
    ASSERT_GE(premium, 0) << "no premium column";
    EXPECT_GE(column("Валюта"), 0) << "no currency column";
    QString region;
    std::map<QString, QString> sumsOfRegion; // region: its sums line
    QString lastSums;
    for (int row = 1; row < sheet.size(); ++row) {
        const QString first = sheet[row].value(0).Text;
        if (first.startsWith(Text("Регион: "))) {
            region = first.mid(8).section(QStringLiteral(" ("), 0, 0);
            continue;
        }
        // A premium of a row is a number; the sums, each with its currency,
        // are words.
        const TXlsxCell sum = sheet[row].value(premium);
        if (sum.Type == 's' && !sum.Text.isEmpty()) {
            lastSums = plain(sum.Text);
            // The first after a heading is its region's; the last of all
            // is the footer's.
            sumsOfRegion.emplace(region, lastSums);
        }
    }
    ASSERT_EQ(sumsOfRegion.size(), byRegion.size());
    for (const auto &[name, sums] : byRegion)
        EXPECT_EQ(sumsOfRegion[name], perCurrency(sums)) << name.toStdString();
    EXPECT_EQ(lastSums, perCurrency(total));
    KeepFile(file, "office-contracts-export.xlsx");
    Keep("contracts-sums");
}

// "Карточка клиента" run from the templates list without a client asks for
// one and makes no card.
TEST_F(DemoOfficePapersTest, AClientsCardWithoutAClientAsksForOne)
{
    const QString form = Text("Запрос параметров отчета");
    Walk("admin", "admin-1",
         QJsonArray{Text("Отчеты"),
                    Step({{"form", "frmTemplatesList"},
                          {"row", "QB_Template_ID=4"},
                          {"click", Text("Сформировать отчет")}}),
                    Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
                    Step({{"form", form}, {"click", Text("Сформировать")}}), Step({{"answer", "OK"}}),
                    Step({{"form", form}, {"picture", "card-parameters-kept"}})},
         "card-parameters-kept");
    EXPECT_TRUE(Log().contains(Text("The script answers OK to Выберите значение \"Клиент\"")))
        << Log().toStdString();
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "GenerateReport").isEmpty());
}

} // namespace
} // namespace vorn::test
