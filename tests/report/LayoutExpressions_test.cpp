// What a layout's texts compute and how the layout reads as other people's
// designers save it: expressions with operators, functions, variables and
// inline display formats; numbers with a decimal comma and bytes in the
// machine's 8-bit code page; hidden bands and objects, bands kept off the
// first or last page or printed without their details, and endless pages.
#include "CodePage.h"
#include "MemData.h"
#include "PreparedReport.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Turns the no-break space U+00A0 and the narrow one U+202F into plain spaces. The Russian locale
// groups thousands with such a space, so without this "1 234,50" would not equal the same text
// typed with an ordinary space.
QString Plain(QString text)
{
    text.replace(QChar(0xA0), u' ').replace(QChar(0x202F), u' ');
    return text;
}

// Fills in only the kind and the format string. The separators keep their defaults, so a test that
// needs its own sets them on the returned value.
TfrxDisplayFormat Format(TfrxDisplayFormat::TKind kind, const QString &text)
{
    TfrxDisplayFormat format;
    format.Kind = kind;
    format.FormatStr = text;
    return format;
}

// The program's texts are Russian whatever the machine's locale.
class RussianLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QLocale() yields the default in force at this moment, so it has to be taken before the
        // next line replaces that default.
        FSaved = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    // googletest runs this after a failed ASSERT too, so the Russian default does not leak into
    // the next test.
    void TearDown() override { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

// A fixture with one row of data and a few variables, on which a single memo's text is expanded
// without any bands or pages around it.
class LayoutExpressions : public RussianLocale {
protected:
    void SetUp() override
    {
        // This override hides the base version. Without the call the tests would run under the
        // machine's locale and the expected decimal commas would depend on it.
        RussianLocale::SetUp();
        FRow.CreateField("NAME", ftWideString, 40);
        FRow.CreateField("CITY", ftWideString, 40);
        FRow.CreateField("QTY", ftInteger);
        FRow.CreateField("PRICE", ftFloat);
        FRow.CreateField("PAID", ftBoolean);
        FRow.CreateField("DAY", ftDateTime);
        FRow.CreateField("NOTE", ftWideString, 40);
        FRow.Open();
        // The values follow the order of the CreateField calls above. NOTE is padded with two
        // spaces on each side to give Trim something to cut.
        FRow.AppendRecord(
            {"Иванов", "Тверь", 3, 19.99, true, QDateTime(QDate(2024, 3, 5), QTime(14, 30)), "  текст  "});
        // No band steps through the rows here, so the row that the expressions read has to be made
        // current by hand.
        FRow.SetCurrentRow(0);
        // Names match in any case, and an unknown name gives null. The failure case with the data
        // set "other" depends on that null.
        FData.DataSet = [this](const QString &name) {
            return name.compare(u"ds", Qt::CaseInsensitive) == 0 ? &FRow : nullptr;
        };
        FData.Log = [this](const QString &text) { FLog << text; };
    }

    // Expands one text as a memo of the given format on the given page and evens out its spaces.
    // The memo is called Memo1 because the test of failures looks for that name in the log.
    QString Expand(const QString &text, TfrxDisplayFormat format = {}, int page = 1)
    {
        TfrxObject memo;
        memo.Name = QStringLiteral("Memo1");
        memo.Text = text;
        memo.DisplayFormat = format;
        return Plain(ExpandMemoText(memo, FData, page, &FVariables));
    }

    TdxMemData FRow;
    TfrxReportData FData;
    QStringList FLog;
    // Pairs of a name and an expression. A text value carries its own Pascal quotes; "Двойная"
    // refers to "Ставка" and gives 7.5 * 2 = 15; "Просто текст" has no quotes and prints as it
    // stands; "Цикл" refers to itself and can only fail.
    std::vector<std::pair<QString, QString>> FVariables = {
        {"Компания", "'ООО \"Ромашка\"'"},    {"Ставка", "7.5"},      {"Двойная", "<Ставка> * 2"},
        {"Просто текст", "Тверская область"}, {"Цикл", "<Цикл> + 1"},
    };
};

struct TCase {
    const char *Text;
    const char *Expected;
};

TEST_F(LayoutExpressions, ComputeAsTheDesignerWritesThem)
{
    // Results worth tracing: 3 * 19.99 gives 59,97, and -3 + 1 gives -2. Round takes a half to the
    // even neighbour, so 2.5 becomes 2 and 3.5 becomes 4, while Int cuts towards zero, so -3.7
    // becomes -3. Copy from 0 reads from the start and Copy from beyond the end gives an empty
    // text, which leaves the trailing space in "ван абв ". The branch IIF does not take would
    // divide by 3 - 3. A " #n" inside quotes is text, not a format.
    const TCase cases[] = {
        // Arithmetic, in Pascal's order, over fields and numbers.
        {"[<ds.\"QTY\"> * <ds.\"PRICE\">]", "59,97"},
        {"[1 + 2 * 3] [(1 + 2) * 3] [10 / 4] [10 div 4] [10 mod 4]", "7 9 2,5 2 2"},
        {"[-<ds.\"QTY\"> + 1] [ds.\"QTY\" - -2]", "-2 5"},
        // Texts joined, with fields and numbers in them.
        {"[<ds.\"CITY\"> + ', ' + <ds.\"NAME\">]", "Тверь, Иванов"},
        {"['№ ' + <ds.\"QTY\"> + ' шт.']", "№ 3 шт."},
        {"['it''s' + #33]", "it's!"},
        // Comparisons and logic; IIF computes only the branch it takes.
        {"[<ds.\"QTY\"> > 2] [<ds.\"NAME\"> <> 'Иванов']", "True False"},
        {"[IIF(<ds.\"QTY\"> >= 3, 'много', 'мало')]", "много"},
        {"[IIF(<ds.\"QTY\"> = 3, 'нет', 10 / (<ds.\"QTY\"> - 3))]", "нет"},
        {"[IIF(<ds.\"NAME\"> = 'Иванов' and not (<ds.\"QTY\"> <> 3), 1, 2)]", "1"},
        // The functions of the designer's expression editor.
        {"[FormatFloat('#,##0.00', 1234.5)] [FormatFloat('0.0', <ds.\"PRICE\">)]", "1 234,50 20,0"},
        {"[FormatDateTime('dd.mm.yyyy hh:nn', <ds.\"DAY\">)] [DateToStr(<ds.\"DAY\">)]",
         "05.03.2024 14:30 05.03.2024"},
        {"[Copy(<ds.\"NAME\">, 2, 3)] [Copy('абв', 0, 10)] [Copy('абв', 5, 1)]", "ван абв "},
        {"|[Trim(<ds.\"NOTE\">)]| [UpperCase(<ds.\"CITY\">)] [LowerCase('АБВ')] [Length(<ds.\"NAME\">)]",
         "|текст| ТВЕРЬ абв 6"},
        {"[Abs(-2.5)] [Round(2.5)] [Round(3.5)] [Int(-3.7)]", "2,5 2 4 -3"},
        {"[StrToFloat('1,5') + StrToFloat('2.25')] [IntToStr(<ds.\"QTY\"> * 10)]", "3,75 30"},
        // The layout's variables: texts, numbers, expressions over others,
        // and a value the designer kept as plain text.
        {"[<Компания>], [<Ставка> * 2], [<Двойная> + 1], [<Просто текст>]",
         "ООО \"Ромашка\", 15, 16, Тверская область"},
        // Inline display formats after " #".
        {"[<ds.\"PRICE\"> #n%2.2f] [<ds.\"QTY\"> #n#000] [<ds.\"PRICE\"> * 1000 #n%2.2n]",
         "19,99 003 19 990,00"},
        {"[<ds.\"PRICE\"> #n%2.2m] [<ds.\"PRICE\"> #n#,##0.0]", "19,99 ₽ 20,0"},
        {"[<ds.\"DAY\"> #ddd.mm.yyyy] [<ds.\"DAY\"> #d hh:nn]", "05.03.2024 14:30"},
        {"[<ds.\"PAID\"> #bНет,Да] [<ds.\"QTY\"> > 5 #bНет,Да]", "Да Нет"},
        {"['Итого #n' + ' #d']", "Итого #n #d"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the expression streamed after it tells
    // which case failed.
    for (const TCase &c : cases)
        EXPECT_EQ(Expand(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected)) << c.Text;
    // A case could print the right text and still log a complaint, so the log is checked once for
    // all of them. This covers the variable kept as plain text and the division in the branch not
    // taken.
    EXPECT_TRUE(FLog.isEmpty()) << FLog.join(u'\n').toStdString();
}

TEST_F(LayoutExpressions, TheMemosFormatAppliesToEveryExpressionWithoutItsOwn)
{
    // QTY has no format of its own and takes the memo's two decimals, 3,00. PRICE brings %2.0f,
    // which wins over the memo's and rounds 19.99 to 20.
    EXPECT_EQ(
        Expand("[<ds.\"QTY\">] и [<ds.\"PRICE\"> #n%2.0f]", Format(TfrxDisplayFormat::Numeric, "%2.2f")),
        "3,00 и 20");
    // System values pass through the memo's format as well: page 7 under #000 becomes 007.
    EXPECT_EQ(Expand("Лист [Page#]", Format(TfrxDisplayFormat::Numeric, "#000"), 7), "Лист 007");
    // The layout writes the month as mm, as Delphi does. In Qt mm means minutes, so the expected
    // text is built with MM.
    EXPECT_EQ(Expand("[Date]", Format(TfrxDisplayFormat::DateTime, "dd.mm.yyyy")),
              QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_EQ(Expand("[Date]", Format(TfrxDisplayFormat::DateTime, "yyyy")),
              QString::number(QDate::currentDate().year()));
    // The clock moves on while the test runs, so only the shape of the result is checked: two
    // digits, a colon, two digits. The minutes are nn in the layout's notation.
    EXPECT_TRUE(QRegularExpression("^в \\d\\d:\\d\\d$")
                    .match(Expand("в [Time]", Format(TfrxDisplayFormat::DateTime, "hh:nn")))
                    .hasMatch());
    // The text for false comes first and the text for true second. PAID is true, so the second is
    // printed.
    EXPECT_EQ(Expand("[<ds.\"PAID\">]", Format(TfrxDisplayFormat::Boolean, "нет,да")), "да");
    EXPECT_EQ(Expand("[<ds.\"DAY\">]", Format(TfrxDisplayFormat::DateTime, "dd.mm.yy")), "05.03.24");
    // Separators given in the format override the locale's: 19.99 * 1000 prints as 19,990.00 even
    // though the default locale is Russian.
    TfrxDisplayFormat points = Format(TfrxDisplayFormat::Numeric, "%2.2n");
    points.DecimalSeparator = ".";
    points.ThousandSeparator = ",";
    EXPECT_EQ(Expand("[<ds.\"PRICE\"> * 1000]", points), "19,990.00");
}

// What cannot be computed keeps its text, and the log says which part failed.
TEST_F(LayoutExpressions, WhatCannotBeComputedPrintsItsTextAndIsLogged)
{
    // Each text fails for a reason of its own: an unknown function, field, data set or variable, a
    // zero divisor (3 - 3), a text used as a number, a variable that leads back to itself, an
    // expression cut short, a wrong count of arguments. Logged is only a part of the expected
    // message.
    const struct {
        const char *Text;
        const char *Logged;
    } cases[] = {
        {"Итог: [Нечто(1)]", "нет функции Нечто"},
        {"[<ds.\"NOSUCH\">]", "нет поля ds.\"NOSUCH\""},
        {"[<other.\"NAME\">]", "нет набора данных other"},
        {"[10 / (<ds.\"QTY\"> - 3)]", "деление на ноль"},
        {"[<ds.\"NAME\"> * 2]", "\"Иванов\" не число"},
        {"[<Нет такой>]", "нет переменной Нет такой"},
        {"[<Цикл>]", "переменная Цикл ссылается на себя"},
        {"[1 +]", "выражение обрывается"},
        {"[Copy('а', 1)]", "Copy: неверное число аргументов (2)"},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so that the count of one below speaks of this text alone.
        FLog.clear();
        const QString text = QString::fromUtf8(c.Text);
        // The whole text comes back unchanged, brackets included, so the reader of the print sees
        // which expression was not computed.
        EXPECT_EQ(Expand(text), text);
        // An ASSERT, because the lines below index FLog[0]. Exactly one entry also means that one
        // failure is not reported twice.
        ASSERT_EQ(FLog.size(), 1) << c.Text;
        EXPECT_TRUE(FLog[0].contains(QString::fromUtf8(c.Logged))) << FLog[0].toStdString();
        EXPECT_TRUE(FLog[0].contains("Memo1"));
    }
}

// Reading layouts saved elsewhere.

QByteArray LayoutWithBand(const QByteArray &height)
{
    // The height goes into the attribute as it is given, so it must hold no quotes or markup. Top
    // is always written with a comma, which makes each successful read check that form too.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\" "
           "PaperWidth=\"210\">"
           "<TfrxMasterData Name=\"M\" Height=\""
           + height + "\" Top=\"18,89765\"/></TfrxReportPage></TfrxReport>";
}

TEST(LayoutReading, NumbersReadWithAPointOrAComma)
{
    // One separator is accepted, be it a point or a comma. Two commas, or a point and a comma
    // together as in "1.234,5", are refused and not taken for grouped thousands. No expected
    // height is negative, so -1 can serve as the mark of a refusal.
    const struct {
        const char *Written;
        double Read; // -1: refused
    } cases[] = {
        {"22,67718", 22.67718}, {"22.67718", 22.67718}, {"0,75", 0.75}, {"18", 18},
        {"1,5,5", -1},          {"1.234,5", -1},        {"abc", -1},
    };
    for (const auto &c : cases) {
        if (c.Read < 0) {
            EXPECT_THROW(ReadReportLayout(LayoutWithBand(c.Written)), EReportLayoutError) << c.Written;
            // A refused layout has no bands to compare.
            continue;
        }
        const TfrxLayout layout = ReadReportLayout(LayoutWithBand(c.Written));
        ASSERT_EQ(layout.Pages.size(), 1u);
        // The comma form has to give the same number as the point form, not one cut off at the
        // separator: "22,67718" reads as 22.67718, not as 22.
        EXPECT_DOUBLE_EQ(layout.Pages[0].Bands[0].Height, c.Read) << c.Written;
        EXPECT_DOUBLE_EQ(layout.Pages[0].Bands[0].Top, 18.89765);
    }
}

// The designer writes the printer, the author and an ini file's path in the
// machine's code page inside a file that says UTF-8; a text in it may be so
// too. A file in that code page reads whole.
TEST(LayoutReading, BytesThatAreNotUtf8ReadAsTheProgramsCodePage)
{
    const QByteArray cp1251 = UnicodeToAnsi(QStringLiteral("Принтер в бухгалтерии"));
    // The declaration says UTF-8, and the report's name and the end of the memo's text really are.
    // The printer, the author, the font's name and the start of the same text are in the code
    // page. One attribute holds both encodings, so choosing a single encoding for the file, or
    // even for a whole value, would spoil one half of it.
    const QByteArray mixed =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
        "<TfrxReport PrintOptions.Printer=\""
        + cp1251 + "\" ReportOptions.Author=\"" + UnicodeToAnsi(QStringLiteral("Ёлкина"))
        + "\" ReportOptions.Name=\"" + QStringLiteral("Отчёт").toUtf8()
        + "\"><TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"M\" Height=\"18,9\">"
          "<TfrxMemoView Name=\"A\" Font.Name=\""
        + UnicodeToAnsi(QStringLiteral("Тахома")) + "\" Text=\"" + UnicodeToAnsi(QStringLiteral("Сумма №"))
        + " " + QStringLiteral("и ещё").toUtf8() + "\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";
    const TfrxLayout layout = ReadReportLayout(mixed);
    // The name was written in true UTF-8 and must not be taken for code-page bytes because of its
    // neighbours.
    EXPECT_EQ(layout.Name, "Отчёт");
    ASSERT_EQ(layout.Pages.size(), 1u);
    const TfrxObject &memo = layout.Pages[0].Bands[0].Objects.at(0);
    EXPECT_EQ(memo.Text, "Сумма № и ещё");
    EXPECT_EQ(memo.Font.Name, "Тахома");

    // Here the declaration and the bytes agree: the whole file, declaration included, is in
    // windows-1251.
    const QByteArray ansi = UnicodeToAnsi(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><TfrxReport ReportOptions.Name=\"Касса\">"
        "<TfrxReportPage Name=\"Page1\"/></TfrxReport>"));
    EXPECT_EQ(ReadReportLayout(ansi).Name, "Касса");
}

TEST(LayoutReading, AFileThatIsNoLayoutIsStillRefused)
{
    // The picture's bytes contain zeros, so their length, 18, is given; without it QByteArray
    // would stop at the first zero. The HTML case is well formed and holds code-page bytes, so it
    // gets as far as its root element and is refused for that, with a different message.
    const struct {
        QByteArray Bytes;
        const char *Message;
    } cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), "не читается"},
        {UnicodeToAnsi(QStringLiteral("Просто текст, а не макет")), "не читается"},
        {"<html><body>\xcf\xf0\xe8\xe2\xe5\xf2</body></html>", "не является макетом"},
    };
    for (const auto &c : cases) {
        try {
            ReadReportLayout(c.Bytes);
            // ADD_FAILURE records the failure and goes on to the next case, where FAIL would leave
            // the test.
            ADD_FAILURE() << "read: " << c.Bytes.toStdString();
        } catch (const EReportLayoutError &error) {
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(QString::fromUtf8(c.Message)))
                << error.what();
        }
    }
}

TEST(LayoutReading, VariablesKeepTheirExpressionsAndLeaveOutCategories)
{
    // Three items are written and two are expected: the first has no Value, which marks it as a
    // category heading.
    const TfrxLayout layout = ReadReportLayout(
        "<TfrxReport><Variables><item Name=\" Отчет\"/><item Name=\"Организация\" Value=\"'ООО "
        "&#34;Ромашка&#34;'\"/>"
        "<item Name=\"Ставка\" Value=\"7.5\"/></Variables><TfrxReportPage Name=\"Page1\"/></TfrxReport>");
    ASSERT_EQ(layout.Variables.size(), 2u);
    // The XML entities are resolved, but the Pascal quotes stay: the value is still an expression,
    // to be computed when a memo uses it.
    EXPECT_EQ(layout.Variables[0], (std::pair<QString, QString>("Организация", "'ООО \"Ромашка\"'")));
    EXPECT_EQ(layout.Variables[1], (std::pair<QString, QString>("Ставка", "7.5")));
}

// The pages a report server prepared (and the prepared files a menu item
// opens) read the same way.
TEST(LayoutReading, PreparedPagesReadCommasAndEightBitBytesAndLeaveHiddenObjectsOut)
{
    // The first memo mixes comma decimals with code-page bytes in a file declared as UTF-8; the
    // second is hidden and must not reach the page.
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><preparedreport><previewpages>"
        "<page0 PaperWidth=\"80\" PaperHeight=\"212,5\"><TfrxPageHeader Top=\"18,89765\" Height=\"22,7\">"
        "<TfrxMemoView Left=\"0\" Top=\"0,5\" Width=\"279,68522\" Height=\"18,9\" Font.Name=\""
        + UnicodeToAnsi(QStringLiteral("Тахома")) + "\" Text=\""
        + UnicodeToAnsi(QStringLiteral("Итог: 1 234,50"))
        + "\"/>"
          "<TfrxMemoView Left=\"0\" Top=\"0\" Width=\"100\" Height=\"18\" Visible=\"False\" "
          "Text=\"заметка\"/>"
          "</TfrxPageHeader></page0></previewpages></preparedreport>";
    const TfrxPreparedReport report = ReadPreparedReport(bytes);
    ASSERT_EQ(report.Pages.size(), 1u);
    EXPECT_DOUBLE_EQ(report.Pages[0].PaperHeight, 212.5);
    ASSERT_EQ(report.Pages[0].Objects.size(), 1u);
    const TfrxPlacedObject &memo = report.Pages[0].Objects[0];
    EXPECT_EQ(memo.Text, "Итог: 1 234,50");
    EXPECT_EQ(memo.Style->Font.Name, "Тахома");
    // The memo's Top counts from its band, so the two are added: 18.89765 + 0.5 = 19.39765.
    EXPECT_NEAR(memo.Box.top(), 18.89765 + 0.5, 1e-9);
    EXPECT_NEAR(memo.Box.width(), 279.68522, 1e-9);
}

// Bands and pages.

class LayoutBands : public RussianLocale {
protected:
    void SetUp() override
    {
        RussianLocale::SetUp();
        FMaster.CreateField("ID", ftInteger);
        FMaster.CreateField("KIND", ftWideString, 20);
        FMaster.CreateField("AMOUNT", ftFloat);
        FMaster.Open();
        // IDs 1 to 30 form group "А" and 31 to 60 group "Б". With amounts of id * 1.5 the sums are
        // 465 * 1.5 = 697.5 and 1365 * 1.5 = 2047.5, together 2745.
        for (int id = 1; id <= 60; ++id)
            FMaster.AppendRecord({id, id <= 30 ? "А" : "Б", id * 1.5});
        FDetail.CreateField("MASTER", ftInteger);
        FDetail.CreateField("NOTE", ftWideString, 20);
        FDetail.Open();
        // The only detail row belongs to master 2; the other 59 masters have none.
        FDetail.AppendRecord({2, "деталь 2"});
        FData.DataSet = [this](const QString &name) -> TdxMemData * {
            return name == u"dsM" ? &FMaster : name == u"dsD" ? &FDetail : nullptr;
        };
        // Gives the indexes of the rows to print. For dsD these are the rows whose MASTER equals
        // the ID in the master's current row, so the answer changes as the master advances: row 0
        // for ID 2, nothing for the others. Other data sets give all their rows.
        FData.DetailRows = [this](const QString &name, TdxMemData &dataSet) {
            std::vector<int> rows;
            for (int i = 0; i < dataSet.RecordCount(); ++i)
                if (name != u"dsD"
                    || dataSet.RowValue(i, dataSet.FieldByName(u"MASTER"))
                           == FMaster.RowValue(FMaster.CurrentRow(), FMaster.FieldByName(u"ID")))
                    rows.push_back(i);
            return rows;
        };
        FData.Log = [this](const QString &text) { FLog << text; };
    }

    TfrxPreparedReport Prepare(const QByteArray &pageXml)
    {
        return PrepareReport(
            std::make_shared<TfrxLayout>(ReadReportLayout("<TfrxReport>" + pageXml + "</TfrxReport>")),
            FData);
    }

    static QStringList Texts(const TfrxPreparedPage &page)
    {
        QStringList texts;
        for (const TfrxPlacedObject &object : page.Objects)
            texts << Plain(object.Text);
        return texts;
    }

    // Returns the first object with exactly this text, or null. The pointer leads into the page,
    // so the report must outlive it.
    static const TfrxPlacedObject *Find(const TfrxPreparedPage &page, const QString &text)
    {
        for (const TfrxPlacedObject &object : page.Objects)
            if (Plain(object.Text) == text)
                return &object;
        return nullptr;
    }

    TdxMemData FMaster, FDetail;
    TfrxReportData FData;
    QStringList FLog;
};

// A hidden master still counts its rows in the group footers, which stand
// one under another; a hidden object in a shown band prints nothing.
TEST_F(LayoutBands, AHiddenBandCountsItsRowsButTakesNoRoom)
{
    const TfrxPreparedReport report =
        Prepare("<TfrxReportPage Name=\"P\" PaperHeight=\"297\">"
                "<TfrxGroupHeader Name=\"G\" Height=\"20\" Top=\"10\" Condition=\"dsM.&#34;KIND&#34;\" "
                "Visible=\"False\">"
                "<TfrxMemoView Name=\"GH\" Width=\"100\" Height=\"20\" Text=\"Группа "
                "[dsM.&#34;KIND&#34;]\"/></TfrxGroupHeader>"
                "<TfrxMasterData Name=\"M\" Height=\"20\" Top=\"40\" DataSet=\"dsM\" Visible=\"False\">"
                "<TfrxMemoView Name=\"Row\" Width=\"100\" Height=\"20\" Text=\"Строка "
                "[dsM.&#34;ID&#34;]\"/></TfrxMasterData>"
                "<TfrxGroupFooter Name=\"GF\" Height=\"25\" Top=\"70\">"
                "<TfrxMemoView Name=\"Sum\" Width=\"300\" Height=\"20\" Text=\"[dsM.&#34;KIND&#34;]: "
                "[SUM(&#60;dsM.&#34;AMOUNT&#34;&#62;,M)] в [COUNT(M)]\"/>"
                "<TfrxMemoView Name=\"Note\" Left=\"300\" Width=\"100\" Height=\"20\" Visible=\"False\" "
                "Text=\"заметка\"/>"
                "</TfrxGroupFooter></TfrxReportPage>");
    ASSERT_EQ(report.Pages.size(), 1u);
    // The sums are those of all 30 rows of each group although no row was printed. The hidden
    // heading, the rows and the note leave no text here.
    EXPECT_EQ(Texts(report.Pages[0]), (QStringList{"А: 697,5 в 30", "Б: 2047,5 в 30"}));
    const TfrxPlacedObject *first = Find(report.Pages[0], "А: 697,5 в 30");
    const TfrxPlacedObject *second = Find(report.Pages[0], "Б: 2047,5 в 30");
    ASSERT_TRUE(first && second);
    // The first footer stands right at the top margin, 10 mm by default here: the hidden heading
    // and the 30 hidden rows above it add nothing.
    EXPECT_NEAR(first->Box.top(), 10 * frUnitsPerMm, 1e-6);
    // The distance is the footer band's height of 25, not the memo's 20, and the second group's
    // hidden bands add nothing between the two.
    EXPECT_NEAR(second->Box.top() - first->Box.top(), 25, 1e-6);
}

// A master whose detail has no rows for it is left out unless the band
// says to print it anyway.
TEST_F(LayoutBands, AMasterWithoutDetailRowsPrintsOnlyWhenTold)
{
    for (const bool printEmpty : {false, true}) {
        const QByteArray attribute = printEmpty ? " PrintIfDetailEmpty=\"True\"" : "";
        const TfrxPreparedReport report =
            Prepare("<TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"20\" Top=\"10\" "
                    "DataSet=\"dsM\" RowCount=\"0\""
                    + attribute
                    + "><TfrxMemoView Name=\"Row\" Width=\"100\" Height=\"20\" Text=\"Строка "
                      "[dsM.&#34;ID&#34;]\"/></TfrxMasterData>"
                      "<TfrxDetailData Name=\"D\" Height=\"20\" Top=\"40\" DataSet=\"dsD\">"
                      "<TfrxMemoView Name=\"Det\" Width=\"100\" Height=\"20\" "
                      "Text=\"[dsD.&#34;NOTE&#34;]\"/></TfrxDetailData>"
                      "</TfrxReportPage>");
        // Sixty rows may run over several pages, so the texts of all pages are joined before
        // comparing.
        QStringList all;
        for (const TfrxPreparedPage &page : report.Pages)
            all += Texts(page);
        if (printEmpty) {
            // Sixty master rows and the one detail row, which follows its own master.
            EXPECT_EQ(all.size(), 61);
            EXPECT_EQ(all.mid(0, 4), (QStringList{"Строка 1", "Строка 2", "деталь 2", "Строка 3"}));
        } else {
            EXPECT_EQ(all, (QStringList{"Строка 2", "деталь 2"}));
        }
    }
}

// A page header kept off the first and the last page, a page footer kept
// off the last.
TEST_F(LayoutBands, PageBandsKeepOffTheFirstOrLastPageWhenTold)
{
    const TfrxPreparedReport report = Prepare(
        "<TfrxReportPage Name=\"P\" PaperHeight=\"100\" TopMargin=\"10\" BottomMargin=\"10\">"
        "<TfrxPageHeader Name=\"H\" Height=\"20\" Top=\"0\" PrintOnFirstPage=\"False\" "
        "PrintOnLastPage=\"False\">"
        "<TfrxMemoView Name=\"HT\" Width=\"100\" Height=\"20\" Text=\"Продолжение\"/></TfrxPageHeader>"
        "<TfrxMasterData Name=\"M\" Height=\"20\" Top=\"30\" DataSet=\"dsM\">"
        "<TfrxMemoView Name=\"Row\" Width=\"100\" Height=\"20\" "
        "Text=\"[dsM.&#34;ID&#34;]\"/></TfrxMasterData>"
        "<TfrxPageFooter Name=\"F\" Height=\"20\" Top=\"60\" PrintOnLastPage=\"False\">"
        "<TfrxMemoView Name=\"FT\" Width=\"100\" Height=\"20\" Text=\"Далее стр. [Page# + "
        "1]\"/></TfrxPageFooter>"
        "</TfrxReportPage>");
    const size_t count = report.Pages.size();
    // With fewer than three pages there would be no middle page, and the header would have nowhere
    // to appear.
    ASSERT_GE(count, 3u);
    for (size_t p = 0; p < count; ++p) {
        const QStringList texts = Texts(report.Pages[p]);
        // The index p starts at 0, so of five pages the header belongs on 1, 2 and 3.
        EXPECT_EQ(texts.contains("Продолжение"), p > 0 && p + 1 < count) << p;
        // Page# is p + 1 and the footer prints the number after it, so the first page says "Далее
        // стр. 2". The last page has no next one and no footer.
        EXPECT_EQ(texts.contains(QStringLiteral("Далее стр. %1").arg(p + 2)), p + 1 < count) << p;
    }
}

// A roll is one page as long as its rows; a wide one as wide as its objects.
TEST_F(LayoutBands, EndlessPagesGrowWithWhatTheyHold)
{
    const TfrxPreparedReport roll =
        Prepare("<TfrxReportPage Name=\"P\" PaperWidth=\"80\" PaperHeight=\"100\" TopMargin=\"5\" "
                "BottomMargin=\"5\" EndlessHeight=\"True\">"
                "<TfrxPageHeader Name=\"H\" Height=\"20\" Top=\"0\"><TfrxMemoView Name=\"HT\" Width=\"100\" "
                "Height=\"20\" Text=\"Шапка\"/></TfrxPageHeader>"
                "<TfrxMasterData Name=\"M\" Height=\"20\" Top=\"30\" DataSet=\"dsM\">"
                "<TfrxMemoView Name=\"Row\" Width=\"100\" Height=\"20\" "
                "Text=\"[dsM.&#34;ID&#34;]\"/></TfrxMasterData>"
                "<TfrxPageFooter Name=\"F\" Height=\"20\" Top=\"60\"><TfrxMemoView Name=\"FT\" Width=\"100\" "
                "Height=\"20\" Text=\"Подвал\"/></TfrxPageFooter>"
                "</TfrxReportPage>");
    ASSERT_EQ(roll.Pages.size(), 1u);
    const TfrxPreparedPage &page = roll.Pages[0];
    // Without a page break the header is not repeated.
    EXPECT_EQ(Texts(page).count("Шапка"), 1);
    // Header, 60 rows and footer of 20 units each between the margins.
    EXPECT_NEAR(page.PaperHeight, 5 + 62 * 20 / frUnitsPerMm + 5, 0.01);
    EXPECT_DOUBLE_EQ(page.PaperWidth, 80);
    const TfrxPlacedObject *footer = Find(page, "Подвал");
    ASSERT_TRUE(footer);
    // Above the footer lie the top margin of 5 mm, the header and 60 rows: 61 bands of 20 units,
    // 1220 in all.
    EXPECT_NEAR(footer->Box.top(), (5 + 0) * frUnitsPerMm + 61 * 20, 1e-6);

    const TfrxPreparedReport wide =
        Prepare("<TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"100\" LeftMargin=\"10\" "
                "RightMargin=\"10\" EndlessWidth=\"True\">"
                "<TfrxReportTitle Name=\"T\" Height=\"20\" Top=\"0\">"
                "<TfrxMemoView Name=\"Wide\" Left=\"0\" Width=\"1000\" Height=\"20\" Text=\"Широкая "
                "строка\"/></TfrxReportTitle>"
                "</TfrxReportPage>");
    ASSERT_EQ(wide.Pages.size(), 1u);
    // The title's 1000 units are wider than the 100 mm of paper given, so the width becomes theirs
    // in millimetres plus both margins.
    EXPECT_NEAR(wide.Pages[0].PaperWidth, 10 + 1000 / frUnitsPerMm + 10, 0.01);
}

// A total in a footer that names no band sums the rows of the band the
// footer closes.
TEST_F(LayoutBands, ATotalWithoutItsBandSumsTheFootersRows)
{
    // Rows one unit high on a very tall page keep everything on one page, and the master band
    // holds no objects, so the footer's text is the only one.
    const TfrxPreparedReport report =
        Prepare("<TfrxReportPage Name=\"P\" PaperHeight=\"2000\">"
                "<TfrxMasterData Name=\"M\" Height=\"1\" Top=\"30\" DataSet=\"dsM\"/>"
                "<TfrxFooter Name=\"F\" Height=\"20\" Top=\"60\">"
                "<TfrxMemoView Name=\"FT\" Width=\"300\" Height=\"20\" "
                "Text=\"[SUM(&#60;dsM.&#34;AMOUNT&#34;&#62;) #n%2.2f] / [COUNT()]\"/>"
                "</TfrxFooter></TfrxReportPage>");
    ASSERT_EQ(report.Pages.size(), 1u);
    // The amounts are 1.5 times 1 + 2 + ... + 60 = 1830, which makes 2745. The inline format
    // applies to the sum alone and leaves the count as 60.
    EXPECT_EQ(Texts(report.Pages[0]), QStringList{"2745,00 / 60"});
    EXPECT_TRUE(FLog.isEmpty()) << FLog.join(u'\n').toStdString();
}

} // namespace
