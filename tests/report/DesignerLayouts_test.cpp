// Layouts as their authors' designer saves them, written for these tests in
// its style: sizes with the decimal comma of a Russian machine, 8-bit bytes
// in the attributes it keeps for itself (the printer, the author, the ini
// file), hidden bands and objects, inline display formats, variables, texts
// joined with + and arithmetic, a receipt on roll paper. Each is prepared
// over ordinary business data, written to PDF under the C locale and a
// Russian one, read back with poppler and pictured in the test output.
#include "MemData.h"
#include "ReportPainter.h"
#include "TestOutput.h"
#include "frxReport.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <clocale>
#include <cmath>
#include <map>

using namespace vorn;

namespace {

QString Fixture(const QString &name)
{
    return QStringLiteral(VORN_REPORT_FIXTURES "/designer/") + name;
}

// Spaces of any width read as one kind: poppler gives the group separator
// of a Russian number as it was drawn.
QString Plain(QString text)
{
    text.replace(QChar(0xA0), u' ').replace(QChar(0x202F), u' ');
    return text;
}

struct TWord {
    QString Text;
    QRectF Box; // millimetres from the paper's top left corner
};

struct TPage {
    QString Text;
    QSizeF Size; // millimetres
    std::vector<TWord> Words;

    // The box of the first word that is exactly the text; empty when none.
    QRectF Word(const QString &text) const
    {
        for (const TWord &word : Words)
            if (Plain(word.Text) == text)
                return word.Box;
        return {};
    }
};

// A number as the program prints it under the current locale, worked out
// here by hand: its separators, grouping by thousands or not.
QString Fixed(double value, int decimals, bool grouped)
{
    const QLocale locale;
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString fraction;
    if (decimals > 0) {
        fraction = locale.decimalPoint() + digits.mid(digits.size() - decimals);
        digits.chop(decimals + 1);
    }
    if (grouped)
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, Plain(locale.groupSeparator()));
    return (value < 0 && std::round(value * std::pow(10, decimals)) != 0 ? QStringLiteral("-") : QString())
           + digits + fraction;
}

// The locale the machine runs under; the program's texts follow the Qt one.
struct TLocale {
    const char *Name;
    const char *CName;
    QLocale Qt;
};

const TLocale Locales[] = {
    {"C", "C", QLocale::c()},
    {"ru_RU", "ru_RU.UTF-8", QLocale(QLocale::Russian, QLocale::Russia)},
};

class DesignerLayouts : public ::testing::TestWithParam<TLocale> {
protected:
    void SetUp() override
    {
        FSavedLocale = QLocale();
        if (const char *current = std::setlocale(LC_ALL, nullptr))
            FSavedCLocale = current;
        // The machine's own locale: the one the designer's numbers used to
        // depend on. Where it is not installed the Qt one still differs.
        std::setlocale(LC_ALL, GetParam().CName);
        QLocale::setDefault(GetParam().Qt);
    }

    void TearDown() override
    {
        QLocale::setDefault(FSavedLocale);
        std::setlocale(LC_ALL, FSavedCLocale.c_str());
    }

    TdxMemData &Table(const QString &name)
    {
        TdxMemData &table = FTables[name];
        table.SetName(QStringLiteral("md") + name);
        auto *dataSet = new TfrxDBDataset(&FEnvironment);
        dataSet->SetName(QStringLiteral("ds") + name);
        dataSet->SetDataSet(&table);
        FDataSets[name] = dataSet;
        return table;
    }

    // Prepares the layout, writes its PDF and pictures of its pages, and
    // reads the pages back.
    std::vector<TPage> Render(const QString &layout)
    {
        TfrxReport report(&FEnvironment);
        EXPECT_TRUE(report.LoadFromFile(Fixture(layout + QStringLiteral(".fr3"))));
        EXPECT_TRUE(report.PrepareReport());
        const QString pdf = FFolder.filePath(layout + QStringLiteral(".pdf"));
        SaveReportToPdf(report.PreparedPages(), pdf);
        std::vector<TPage> pages;
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
        if (!document)
            return pages;
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        for (int i = 0; i < document->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page = document->page(i);
            TPage read;
            // Poppler keeps the columns apart with runs of spaces: one will do.
            static const QRegularExpression spaces(QStringLiteral(" {2,}"));
            read.Text = Plain(page->text(QRectF())).replace(spaces, QStringLiteral(" "));
            read.Size = page->pageSizeF() * 25.4 / 72;
            for (const std::unique_ptr<Poppler::TextBox> &box : page->textList()) {
                const QRectF points = box->boundingBox();
                read.Words.push_back(
                    {box->text(), QRectF(points.topLeft() * 25.4 / 72, points.size() * 25.4 / 72)});
            }
            page->renderToImage(96, 96).save(
                QDir(test::TestOutputFolder())
                    .filePath(QStringLiteral("Designer_%1_%2_page%3.png")
                                  .arg(layout, QString::fromLatin1(GetParam().Name))
                                  .arg(i + 1)));
            pages.push_back(std::move(read));
        }
        return pages;
    }

    static QString Today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    QLocale FSavedLocale;
    std::string FSavedCLocale = "C";
    QTemporaryDir FFolder;
    TComponent FEnvironment;
    std::map<QString, TdxMemData> FTables;
    std::map<QString, TfrxDBDataset *> FDataSets;
};

// A hidden master band whose rows are summed in group footers: the footers
// and the grand total print, the rows, the hidden group header and the
// author's hidden note do not, and the footers stand one under the other.
TEST_P(DesignerLayouts, PayablesBySupplierSumHiddenRows)
{
    TdxMemData &pay = Table("Pay");
    pay.CreateField("SUPPLIER", ftWideString, 60);
    pay.CreateField("INVOICE", ftWideString, 20);
    pay.CreateField("AMOUNT", ftFloat);
    pay.Open();
    const std::vector<std::pair<QString, std::vector<double>>> suppliers = {
        {"ООО Альфа", {12500.50, 3400.00, 780.25}},
        {"АО Бета", {99999.99, 0.01}},
        {"ИП Гамма", {1000, 2000.5, 3000.25, 0.25}},
    };
    int invoice = 0;
    for (const auto &[name, amounts] : suppliers)
        for (const double amount : amounts)
            pay.AppendRecord({name, QStringLiteral("СЧ-%1").arg(++invoice, 3, 10, QChar(u'0')), amount});

    const std::vector<TPage> pages = Render("Payables");
    ASSERT_EQ(pages.size(), 1u);
    const QString &text = pages[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("Кредиторская задолженность ООО \"Северный ветер\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("по состоянию на ") + Today())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ООО Альфа 3 ") + Fixed(16680.75, 2, true)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("АО Бета 2 ") + Fixed(100000, 2, true))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ИП Гамма 4 ") + Fixed(6001, 2, true))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Итого к оплате ") + Fixed(122681.75, 2, true)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 1 из 1")));
    EXPECT_FALSE(text.contains(QStringLiteral("СЧ-"))) << "a hidden row printed";
    EXPECT_FALSE(text.contains(QStringLiteral("Заметка автора"))) << "a hidden object printed";
    EXPECT_FALSE(text.contains(QStringLiteral("Поставщик ООО"))) << "a hidden group header printed";
    // Hidden rows take no room: each footer follows the one above it by
    // its own height (20,78743 screen units).
    const QRectF alpha = pages[0].Word("Альфа"), beta = pages[0].Word("Бета"), gamma = pages[0].Word("Гамма");
    ASSERT_FALSE(alpha.isEmpty());
    EXPECT_NEAR(beta.top() - alpha.top(), 20.78743 / frUnitsPerMm, 0.3);
    EXPECT_NEAR(gamma.top() - beta.top(), 20.78743 / frUnitsPerMm, 0.3);
}

// Rows with computed amounts over several pages: each page's footer sums
// the rows on that page, each method's footer its rows; the continuation
// header keeps off the first page.
TEST_P(DesignerLayouts, SalesByPaymentMethodTotalEachPage)
{
    TdxMemData &sales = Table("Sales");
    sales.CreateField("ID", ftInteger);
    sales.CreateField("METHOD", ftWideString, 40);
    sales.CreateField("GOODS", ftWideString, 60);
    sales.CreateField("QTY", ftInteger);
    sales.CreateField("PRICE", ftFloat);
    sales.Open();
    const QString methods[] = {"Наличные", "Банковская карта", "Перевод по QR-коду"};
    std::map<int, double> amounts;
    std::map<QString, double> byMethod;
    for (int id = 1; id <= 150; ++id) {
        const QString method = methods[id <= 60 ? 0 : id <= 120 ? 1 : 2];
        const int qty = 1 + id % 5;
        const double price = (id * 137 % 50000) / 100.0 + 10;
        sales.AppendRecord({id, method, QStringLiteral("Товар %1").arg(id * 7 % 93), qty, price});
        amounts[id] = qty * price;
        byMethod[method] += qty * price;
    }

    const std::vector<TPage> pages = Render("Sales");
    ASSERT_GE(pages.size(), 3u);
    const int count = int(pages.size());
    static const QRegularExpression idPattern(QStringLiteral("№ (\\d{4})"));
    static const QRegularExpression totalPattern(QStringLiteral("Итого по странице: (\\S+(?: \\d{3})*)"));
    int seen = 0;
    for (int p = 0; p < count; ++p) {
        const QString &text = pages[size_t(p)].Text;
        double sum = 0;
        for (auto match = idPattern.globalMatch(text); match.hasNext();) {
            sum += amounts[match.next().captured(1).toInt()];
            ++seen;
        }
        const QRegularExpressionMatch total = totalPattern.match(text);
        ASSERT_TRUE(total.hasMatch()) << p;
        EXPECT_EQ(total.captured(1), Fixed(sum, 2, false)) << "page " << p + 1;
        EXPECT_TRUE(text.contains(QStringLiteral("Лист %1 из %2").arg(p + 1).arg(count))) << p;
        EXPECT_EQ(text.contains(QStringLiteral("(продолжение)")), p > 0) << p;
    }
    EXPECT_EQ(seen, 150);
    QString all;
    for (const TPage &page : pages)
        all += page.Text;
    // Row 7: 3 pieces at 19,59.
    EXPECT_TRUE(all.contains(QStringLiteral("№ 0007 Товар 49 3 шт. ") + Fixed(19.59, 2, false) + u' '
                             + Fixed(58.77, 2, false)))
        << all.toStdString();
    for (const QString &method : methods) {
        EXPECT_TRUE(all.contains(QStringLiteral("Способ оплаты: ") + method));
        EXPECT_TRUE(all.contains(QStringLiteral("Итого ") + method.toLower() + QStringLiteral(": ")
                                 + Fixed(byMethod[method], 2, false)))
            << method.toStdString();
    }
}

// Every inline number format, a yes/no format, a percentage guarded by
// IIF against a plan of zero, and the page number and the clock through
// their memos' formats.
TEST_P(DesignerLayouts, ProductionSummaryFormatsEachFigure)
{
    TdxMemData &prod = Table("Prod");
    prod.CreateField("SHOP", ftInteger);
    prod.CreateField("PLAN", ftFloat);
    prod.CreateField("DONE", ftFloat);
    prod.CreateField("COST", ftFloat);
    prod.Open();
    prod.AppendRecord({7, 1500, 1620.5, 250000.4});
    prod.AppendRecord({12, 2000, 1875.25, 310500});
    prod.AppendRecord({105, 0, 12.5, 999.99});
    prod.AppendRecord({3, 800, 800, 0.5});

    const std::vector<TPage> pages = Render("Production");
    ASSERT_EQ(pages.size(), 1u);
    const QString &text = pages[0].Text;
    const QString currency =
        QLocale().currencySymbol().isEmpty() ? QString() : u' ' + QLocale().currencySymbol();
    const auto row = [&](const QString &shop, double plan, double done, const QString &percent, double cost,
                         const QString &ok) {
        return QStringLiteral("Цех %1 %2 %3 %4 %5%6 %7")
            .arg(shop, Fixed(plan, 2, true), Fixed(done, 2, true), percent, Fixed(cost, 2, true), currency,
                 ok);
    };
    const QString point = QLocale().decimalPoint();
    for (const QString &expected : {row("007", 1500, 1620.5, "108" + point + "0 %", 250000.4, "да"),
                                    row("012", 2000, 1875.25, "93" + point + "8 %", 310500, "нет"),
                                    row("105", 0, 12.5, "нет плана", 999.99, "да"),
                                    row("003", 800, 800, "100" + point + "0 %", 0.5, "да")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Всего выпущено: ") + Fixed(4308.25, 2, true)
                              + QStringLiteral(", отклонение от плана 8")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Наибольший выпуск цеха: ") + Fixed(1875, 0, true)
                              + QStringLiteral(", средний: ") + Fixed(1077.1, 1, false)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Лист 001")));
    EXPECT_TRUE(text.contains(QStringLiteral("Составлена ") + Today()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("в \\d\\d:\\d\\d(?!:)")).match(text).hasMatch())
        << text.toStdString();
}

// The layout's variables (a name, an account cut with Copy, a rate, a date
// kept as text, a balance computed from numbers), dates and times of a
// field through inline formats, and each row's balance as credit minus debit.
TEST_P(DesignerLayouts, DepositStatementComputesFromVariables)
{
    TdxMemData &dep = Table("Dep");
    dep.CreateField("MOMENT", ftDateTime);
    dep.CreateField("NOTE", ftWideString, 60);
    dep.CreateField("CREDIT", ftFloat);
    dep.CreateField("DEBIT", ftFloat);
    dep.Open();
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
    };
    dep.AppendRecord({at(1, 9, 15), "Пополнение наличными", 5000, 0});
    dep.AppendRecord({at(5, 14, 30), "Перевод на карту", 0, 1200.75});
    dep.AppendRecord({at(18, 11, 5), "Капитализация процентов", 63.12, 0});
    dep.AppendRecord({at(29, 17, 45), "Снятие в кассе", 0, 2500});

    const std::vector<TPage> pages = Render("Deposit");
    ASSERT_EQ(pages.size(), 1u);
    const QString &text = pages[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("Вкладчик: ИВАНОВА МАРИЯ ПЕТРОВНА"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Счет: 42306…2345, ставка ") + Fixed(7.25, 2, false)
                              + QStringLiteral(" % годовых")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Открыт 01.02.2024, выписка за март 2024")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2024 09:15 Пополнение наличными ") + Fixed(5000, 2, true)
                              + u' ' + Fixed(0, 2, true) + u' ' + Fixed(5000, 2, true)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("05.03.2024 14:30 Перевод на карту ") + Fixed(0, 2, true) + u' '
                              + Fixed(1200.75, 2, true) + u' ' + Fixed(-1200.75, 2, true)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Приход ") + Fixed(5063.12, 2, true)
                              + QStringLiteral(", расход ") + Fixed(3700.75, 2, true)))
        << text.toStdString();
    // 10 000 + 500,5 held by a variable, and the period's turnover.
    EXPECT_TRUE(text.contains(QStringLiteral("Остаток на конец периода: ") + Fixed(11862.87, 2, true)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Последняя операция 29.03.2024"))) << text.toStdString();
}

// A receipt on roll paper is one page as long as what it holds, its
// header once at the top and its footer once below the total.
TEST_P(DesignerLayouts, ReceiptOnRollPaperIsOnePage)
{
    TdxMemData &check = Table("Check");
    check.CreateField("LINE", ftInteger);
    check.CreateField("GOODS", ftWideString, 60);
    check.CreateField("QTY", ftInteger);
    check.CreateField("PRICE", ftFloat);
    check.Open();
    const QString goods[] = {"Капучино 0,3 л", "Круассан миндальный", "Чай черный", "Сэндвич с индейкой"};
    double total = 0;
    for (int line = 1; line <= 40; ++line) {
        const int qty = 1 + line % 3;
        const double price = 95 + line * 2.5;
        check.AppendRecord({line, goods[line % 4], qty, price});
        total += qty * price;
    }

    const std::vector<TPage> pages = Render("Receipt");
    ASSERT_EQ(pages.size(), 1u) << "a roll is cut into sheets";
    const TPage &page = pages[0];
    EXPECT_NEAR(page.Size.width(), 80, 0.5);
    // Forty items of 8 mm and the rest: far beyond the layout's 120 mm.
    EXPECT_GT(page.Size.height(), 40 * 30.23624 / frUnitsPerMm);
    EXPECT_LT(page.Size.height(), 500);
    EXPECT_EQ(page.Text.count(QStringLiteral("Кофейня «Зерно»")), 1);
    EXPECT_EQ(page.Text.count(QStringLiteral("Спасибо за покупку!")), 1);
    EXPECT_TRUE(page.Text.contains(QStringLiteral("Чек № 1207 от 14.03.2024"))) << page.Text.toStdString();
    EXPECT_TRUE(page.Text.contains(QStringLiteral("40. ") + goods[0])) << page.Text.toStdString();
    EXPECT_TRUE(page.Text.contains(QStringLiteral("ИТОГО: ") + Fixed(total, 2, false)))
        << page.Text.toStdString();
    EXPECT_TRUE(page.Text.contains(QStringLiteral("Позиций: 40")));
    // The footer ends the roll: below the total, near the paper's end.
    const QRectF thanks = page.Word("Спасибо"), sum = page.Word("ИТОГО:");
    ASSERT_FALSE(thanks.isEmpty());
    EXPECT_GT(thanks.top(), sum.bottom());
    EXPECT_LT(page.Size.height() - thanks.bottom(), 12);
}

// Addresses joined from their parts (a flat only where there is one),
// initials cut with Copy, captions with numbers, a debt shown by a
// comparison, and a detail's premium computed with a variable.
TEST_P(DesignerLayouts, ClientsJoinTextsFromParts)
{
    TdxMemData &clients = Table("Cli");
    for (const char *field : {"LAST", "FIRST", "MIDDLE", "CITY", "STREET", "HOUSE", "FLAT"})
        clients.CreateField(field, ftWideString, 60);
    clients.CreateField("N", ftInteger);
    clients.CreateField("DEBT", ftFloat);
    clients.Open();
    clients.AppendRecord({"Петров", "Иван", "Сергеевич", "Москва", "ул. Тверская", "7", "12", 101, 0});
    clients.AppendRecord(
        {"Смирнова", "Ольга", "Андреевна", "Казань", "ул. Баумана", "15а", "  ", 102, 1234.5});
    clients.AppendRecord({"Кузнецов", "Пётр", "Ильич", "Тверь", "пр. Ленина", "3", "", 103, 0});
    clients.AppendRecord({"Орлова", "Анна", "Викторовна", "Самара", "ул. Победы", "48", "301", 104, 99.99});
    TdxMemData &policies = Table("Pol");
    policies.CreateField("CLIENT", ftInteger);
    policies.CreateField("POLICY", ftWideString, 30);
    policies.CreateField("PREMIUM", ftFloat);
    policies.Open();
    policies.AppendRecord({101, "ОСАГО-0001", 5000});
    policies.AppendRecord({101, "КАСКО-17", 32000});
    policies.AppendRecord({102, "ИФЛ-5", 1500.5});
    policies.AppendRecord({104, "ДМС-2024-77", 12000});
    FDataSets["Pol"]->SetMasterLink(FDataSets["Cli"], "N", "CLIENT");

    const std::vector<TPage> pages = Render("Clients");
    ASSERT_EQ(pages.size(), 1u);
    const QString &text = pages[0].Text;
    for (const QString &expected : {
             QStringLiteral("Клиент № 101 Петров И. С. Долга нет"),
             QStringLiteral("Москва, ул. Тверская, д. 7, кв. 12"),
             QStringLiteral("Клиент № 102 Смирнова О. А. Долг ") + Fixed(1234.5, 2, true),
             QStringLiteral("Казань, ул. Баумана, д. 15а\n"),
             QStringLiteral("Клиент № 103 Кузнецов П. И. Долга нет"),
             QStringLiteral("Тверь, пр. Ленина, д. 3\n"),
             QStringLiteral("Самара, ул. Победы, д. 48, кв. 301"),
             QStringLiteral("Полис ОСАГО-0001 (10 знаков) ") + Fixed(5500, 2, false),
             QStringLiteral("Полис КАСКО-17 (8 знаков) ") + Fixed(35200, 2, false),
             QStringLiteral("Полис ИФЛ-5 (5 знаков) ") + Fixed(1650.55, 2, false),
             QStringLiteral("Полис ДМС-2024-77 (11 знаков) ") + Fixed(13200, 2, false),
             QStringLiteral("Всего клиентов: 4, с долгом: 2"),
         })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, DesignerLayouts, ::testing::ValuesIn(Locales),
                         [](const ::testing::TestParamInfo<TLocale> &info) {
                             return std::string(info.param.Name);
                         });

} // namespace
