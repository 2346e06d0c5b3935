// Whose day the program takes: with the server's clock on another day than
// the person's (the server in UTC forty days behind, the program in Almaty),
// every default stands on the person's day: the month "Платежи за месяц"
// proposes, a new contract's date, and the policy offered for a contract in
// force from that day.
#include "DemoProgram.h"
#include "TimeZones.h"

#include <poppler-qt6.h>

#include <optional>

namespace vorn::test {
namespace {

// Runs the program against a server whose clock is set back forty days and checks that the dates
// it proposes follow the person's day. The fixture starts the server under UTC with the shifted
// clock, then switches to Almaty, so the order inside SetUp decides which side gets which day. The
// test walks the program once, leaving pictures of forms and a printed PDF, and compares their
// texts with dates worked out in the Almaty zone.
QString PdfText(const QString &file)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    QString text;
    // A file that did not load gives a null document and so an empty text, which fails the
    // caller's checks instead of crashing here.
    for (int page = 0; document && page < document->numPages(); ++page)
        if (const std::unique_ptr<Poppler::Page> shown = document->page(page))
            text += shown->text(QRectF()) + u'\n';
    return text;
}

class DemoWhoseDayTest : public DemoWorldTest {
protected:
    void SetUp() override
    {
        // The server started now takes this clock and zone with it.
        FZone.emplace("UTC");
        // Forty days is longer than any month, so the server's month differs too: on 15.03.2026 it
        // stands at 03.02.2026.
        qputenv("VORN_SERVER_CLOCK",
                QDateTime::currentDateTimeUtc().addDays(-40).toString(Qt::ISODate).toUtf8());
        DemoWorldTest::SetUp();
        qunsetenv("VORN_SERVER_CLOCK");
        FZone.reset();
        FZone.emplace("Asia/Almaty");
    }
    void TearDown() override
    {
        DemoWorldTest::TearDown();
        FZone.reset();
    }
    static QString Day(QDate day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

    // Optional so that one member can hold UTC while the server starts and Almaty from then on.
    std::optional<TLocalTimeZone> FZone;
};

TEST_F(DemoWhoseDayTest, EveryDefaultStandsOnThePersonsDayNotTheServers)
{
    const QDate today = QDate::currentDate();
    const QString number = Text("АЛ-900301");
    const QString pdf = FHome.filePath("policy-whose-day.pdf");
    const QString parameters = Text("Запрос параметров отчета");
    // The record's key ends the form's name: 0 until the save, 500001 afterwards.
    const char *form = "frmCONTRACTS0";
    // The new contract is pictured before any field is set, so its signing date is still the
    // program's own default.
    Walk(
        "admin", "admin-1",
        QJsonArray{Text("Отчеты"),
                   Step({{"form", "frmTemplatesList"},
                         {"row", "QB_Template_ID=2"},
                         {"click", Text("Сформировать отчет")}}),
                   Step({{"form", parameters}, {"picture", "month-proposed"}}),
                   Step({{"form", parameters}, {"click", "btnClose"}}), Text("Новый договор"),
                   On(form, {{"picture", "new-contract-dated"}}),
                   On(form, {{"set", "edtNUMBER"}, {"text", number}}), On(form, {{"press", "bdtCLIENT_ID"}}),
                   On("frmCLIENTS", {{"row", "CLIENT_ID=7"}, {"click", "btnOk"}}),
                   On(form, {{"set", "datSTARTS_AT"}, {"text", Day(today)}}),
                   On(form, {{"set", "datENDS_AT"}, {"text", Day(today.addYears(1).addDays(-1))}}),
                   On(form, {{"set", "dleBRANCH_ID"}, {"value", 1}}),
                   On(form, {{"set", "dleREGION_ID"}, {"value", 1}}),
                   On(form, {{"set", "dleCURRENCY_ID"}, {"value", 1}}),
                   On(form, {{"set", "curPREMIUM"}, {"text", "50000"}}), On(form, {{"click", "btnSave"}})}
            + ContractsOf("АО «КазТрансСервис»", {Open("frmCONTRACTS", "NUMBER=" + number),
                                                  On("frmCONTRACTS500001", {{"click", "btnPrint"}}),
                                                  Step({{"preview", Text("Сохранить в PDF")}}),
                                                  Step({{"file", pdf}}), Step({{"preview", Text("Закрыть")}}),
                                                  On("frmCONTRACTS500001", {{"picture", "policy-printed"}})}),
        "policy-printed");

    // Counted from the first of the month: 15.03.2026 gives 01.02.2026, and the end below
    // 28.02.2026. The server's day would give January.
    const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
    EXPECT_EQ(Line("month-proposed", "this_dedt_beg_Pimko_MONTH"), Day(lastMonth))
        << Texts("month-proposed").toStdString();
    EXPECT_EQ(Line("month-proposed", "this_dedt_end_Pimko_MONTH"), Day(lastMonth.addMonths(1).addDays(-1)));
    EXPECT_EQ(Line("new-contract-dated", "datSIGNED_AT"), Day(today))
        << Texts("new-contract-dated").toStdString();
    // By the server's day the contract has not begun, so a policy chosen by that day would not be
    // offered.
    EXPECT_FALSE(Log().contains(Text("Нет отчетов для данной таблицы"))) << Log().toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(Text("Страховой полис"))) << "no policy printed; log:\n" << Log().toStdString();
    EXPECT_TRUE(text.contains(Day(today))) << text.toStdString();
}

} // namespace
} // namespace vorn::test
