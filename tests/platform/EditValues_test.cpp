#include "EditValues.h"

#include "DisplayFormat.h"
#include "Field.h"
#include "TimeZones.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;

namespace {

// One typed text of an editor kind: the value it stands for, or the
// message that refuses it (an empty value and message: no value).
struct TTypedCase {
    const char *Kind;
    std::function<QVariant(const QString &)> Read;
    QString Text;
    QVariant Value;
    QString Refusal;
};

TEST(EditValues, TypedTextsGiveValuesOrTheReasonTheyAreRefused)
{
    const auto date = [](const QString &text) { return DateEditTextToValue(text); };
    const auto time = [](const QString &text) { return TimeEditTextToValue(text); };
    const auto spin = [](const QString &text) { return SpinEditTextToValue(text, 0, 64000); };
    const auto currency = [](const QString &text) { return CurrencyEditTextToValue(text); };
    // A premium of NUMBER(15,2): 13 digits before the comma, 2 after it.
    const auto premium = [](const QString &text) { return CurrencyEditTextToValue(text, {13, 2}); };
    const auto day = [](int y, int m, int d) { return QVariant(QDateToDateTime(QDate(y, m, d))); };
    const auto at = [](int h, int n, int s) { return QVariant(QTimeToDateTime(QTime(h, n, s))); };
    const int year = QDate::currentDate().year();
    const TTypedCase cases[] = {
        {"date", date, "05.03.2024", day(2024, 3, 5), {}},
        {"date", date, " 5/3/2024 ", day(2024, 3, 5), {}},
        {"date", date, "5-3-24", day(2024, 3, 5), {}},
        // Two-digit years stay within fifty years of this one.
        {"date", date, "01.01." + QString::number(year + 49).right(2), day(year + 49, 1, 1), {}},
        {"date", date, "01.01." + QString::number(year - 51).right(2), day(year + 49, 1, 1), {}},
        {"date", date, "", {}, {}},
        {"date", date, "31.02.2024", {}, "'31.02.2024' — неверная дата"},
        {"date", date, "1.2", {}, "'1.2' — неверная дата"},
        // Eight digits typed without the dots read as "ddmmyyyy".
        {"date", date, "15122027", day(2027, 12, 15), {}},
        {"date", date, "31022027", {}, "'31022027' — неверная дата"},
        {"date", date, "1512202", {}, "'1512202' — неверная дата"},
        // A packet carries no date before 31.12.1899; a TDateTime none after
        // 31.12.9999, the "no end" date many contracts are written with.
        {"date", date, "31.12.1899", day(1899, 12, 31), {}},
        {"date",
         date,
         "30.12.1899",
         {},
         "'30.12.1899' — дата вне допустимого диапазона от 31.12.1899 до 31.12.9999"},
        {"date",
         date,
         "01.01.0001",
         {},
         "'01.01.0001' — дата вне допустимого диапазона от 31.12.1899 до 31.12.9999"},
        {"date", date, "31.12.9999", day(9999, 12, 31), {}},
        {"time", time, "7:05", at(7, 5, 0), {}},
        {"time", time, "23:59:59", at(23, 59, 59), {}},
        {"time", time, "9", at(9, 0, 0), {}},
        {"time", time, "24:00", {}, "'24:00' — неверное время"},
        {"spin", spin, "+42", 42, {}},
        {"spin", spin, "64000", 64000, {}},
        {"spin", spin, "  ", {}, {}},
        {"spin", spin, "-1", {}, "-1 вне допустимого диапазона от 0 до 64000"},
        {"spin", spin, "12a", {}, "'12a' — неверное целое число"},
        {"spin", spin, "99999999999", {}, "'99999999999' — неверное целое число"},
        {"currency", currency, "1234,5", 1234.5, {}},
        {"currency", currency, "-1 234.56", -1234.56, {}},
        {"currency", currency, "1\u00A0234\u00A0567,25", 1234567.25, {}},
        // Typed with both separators, the last one is the decimal one.
        {"currency", currency, "1,234.5", 1234.5, {}},
        {"currency", currency, "1.234,5", 1234.5, {}},
        {"currency", currency, ",5", 0.5, {}},
        {"currency", currency, "", {}, {}},
        {"currency", currency, "1,2,3", {}, "'1,2,3' — неверное число"},
        {"currency", currency, "-", {}, "'-' — неверное число"},
        // A double keeps 15 significant digits: more would be saved as
        // another number.
        {"currency", currency, "123456789012345", 123456789012345.0, {}},
        {"currency", currency, "0,000000000000000000123456789012345", 1.23456789012345e-19, {}},
        {"currency",
         currency,
         "1234567890123456",
         {},
         "'1234567890123456' — число не сохраняется точно: не более 15 значащих цифр"},
        {"currency",
         currency,
         "99999999999999999999999",
         {},
         "'99999999999999999999999' — число не сохраняется точно: не более 15 значащих цифр"},
        {"premium", premium, "9 999 999 999 999,99", 9999999999999.99, {}},
        {"premium", premium, "-00012,50", -12.5, {}},
        {"premium",
         premium,
         "99999999999999999999999",
         {},
         "'99999999999999999999999' — число не помещается в поле: не более 13 цифр до запятой"},
        {"premium",
         premium,
         "1,234",
         {},
         "'1,234' — число не помещается в поле: не более 2 цифр после запятой"},
    };
    for (const TTypedCase &c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " \"" + c.Text.toStdString() + "\"");
        if (!c.Refusal.isEmpty()) {
            try {
                c.Read(c.Text);
                ADD_FAILURE() << "taken";
            } catch (const EConvertError &error) {
                EXPECT_EQ(error.Message(), c.Refusal);
            }
            continue;
        }
        const QVariant value = c.Read(c.Text);
        EXPECT_EQ(value.isNull(), c.Value.isNull());
        if (!c.Value.isNull()) {
            EXPECT_DOUBLE_EQ(value.toDouble(), c.Value.toDouble());
        }
    }
}

TEST(EditValues, ValuesAreShownForDisplayAndForEditing)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString group = russian.groupSeparator();
    const TDateTime someDay = QDateToDateTime(QDate(2024, 3, 5)) + QTimeToDateTime(QTime(14, 7, 9));
    EXPECT_EQ(DateEditValueToText(someDay), "05.03.2024");
    EXPECT_EQ(TimeEditValueToText(someDay), "14:07:09");
    EXPECT_EQ(DateEditValueToText(QVariant()), "");
    EXPECT_EQ(SpinEditValueToText(-7), "-7");

    EXPECT_EQ(CurrencyEditValueToText(1234.5, {}, 2, false, russian), "1" + group + "234,50");
    EXPECT_EQ(CurrencyEditValueToText(1234.5, {}, 0, false, russian), "1" + group + "235");
    EXPECT_EQ(CurrencyEditValueToText(1234.5, ",0.00######", 8, false, russian), "1" + group + "234,50");
    EXPECT_EQ(CurrencyEditValueToText(0.125, "0.##", 2, false, russian), "0,13");
    // While editing the number is shown in full, without grouping.
    EXPECT_EQ(CurrencyEditValueToText(1234.125, ",0.00", 2, true, russian), "1234,125");
    EXPECT_EQ(CurrencyEditValueToText(0.1, {}, 2, true, russian), "0,1");
    EXPECT_EQ(CurrencyEditValueToText(QVariant(), {}, 2, true, russian), "");
    // What the editor shows it reads back.
    EXPECT_DOUBLE_EQ(
        CurrencyEditTextToValue(CurrencyEditValueToText(-9876543.21, {}, 2, false, russian)).toDouble(),
        -9876543.21);
}

// A day whose midnight the machine's clock skipped is read, shown and
// formatted as the day typed, by the editors and by a field's display format.
TEST(EditValues, ADayWhoseMidnightTheLocalClockSkippedIsShownAsTyped)
{
    for (const test::TSkippedMidnight &day : test::SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        test::TLocalTimeZone zone(day.Zone);
        test::ExpectMidnightSkipped(day);
        const QVariant value = DateEditTextToValue(day.Typed());
        EXPECT_EQ(value.toDouble(), QDateToDateTime(day.Day));
        EXPECT_EQ(DateEditValueToText(value), day.Typed());
        EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), value.toDouble() + 1 / 24.0),
                  day.Typed() + QStringLiteral(" 01:00"));
        EXPECT_EQ(FormatDateTime(QStringLiteral("d mmmm yyyy"), value.toDouble(), QLocale(QLocale::Russian)),
                  QStringLiteral("%1 %2 %3")
                      .arg(day.Day.day())
                      .arg(QLocale(QLocale::Russian).standaloneMonthName(day.Day.month()))
                      .arg(day.Day.year()));
    }
}

TEST(EditValues, EmptyValuesAreTheSameWhateverTheirType)
{
    EXPECT_TRUE(SameEditValue(QVariant(), QString()));
    EXPECT_TRUE(SameEditValue(QByteArray(), QVariant()));
    EXPECT_TRUE(SameEditValue(2, 2.0));
    EXPECT_FALSE(SameEditValue(0, QVariant()));
    EXPECT_FALSE(SameEditValue(QString("a"), QString("A")));
}

} // namespace

// A one-line editor keeps what it shows of a pasted text: each line break
// and tab a blank, none at the end.
TEST(EditValues, APastedTextBecomesTheOneLineItShows)
{
    const std::pair<QString, QString> cases[] = {
        {"АЛ-000001", "АЛ-000001"}, {"АЛ-\r\n000001\t2", "АЛ- 000001 2"},
        {"a\nb\rc\r\n", "a b c"},   {"\r\n\r\n", ""},
        {"a\vb", "a b"},
    };
    for (const auto &[pasted, kept] : cases)
        EXPECT_EQ(OneLineText(pasted), kept) << pasted.toStdString();
}

// What a field cannot keep is told with the field's caption and its limit,
// the counts in the words that go with them.
TEST(EditValues, ARefusedTextIsToldWithTheFieldAndItsLimit)
{
    EXPECT_EQ(TextTooLongMessage("Номер полиса", 35, 20),
              "Текст из 35 символов не помещается в поле «Номер полиса»: в нём не более 20 символов. "
              "Текст не изменён.");
    EXPECT_EQ(TextTooLongMessage("", 22, 21),
              "Текст из 22 символов не помещается в поле: в нём не более 21 символа. Текст не изменён.");
    EXPECT_EQ(UnkeptCharactersMessage("Номер полиса", {"«😀» (U+1F600)"}),
              "Поле «Номер полиса» хранит текст в кодировке Windows-1251, в которой нет символа «😀» "
              "(U+1F600). Текст не изменён.");
    EXPECT_EQ(UnkeptCharactersMessage("Адрес", {"«қ» (U+049B)", "«ә» (U+04D9)"}),
              "Поле «Адрес» хранит текст в кодировке Windows-1251, в которой нет символов «қ» (U+049B), "
              "«ә» (U+04D9). Текст не изменён.");
}

// A control character is named by its code, a blank's aside; a character a
// field does not take at all by itself, with what the field takes.
TEST(EditValues, ACharacterAFieldDoesNotTakeIsNamed)
{
    EXPECT_EQ(ControlCharacters(QStringLiteral("a\tb\r\n\v\f")), QStringList());
    EXPECT_EQ(ControlCharacters(QStringLiteral("\a1\x1b\a") + QChar(0x85)),
              (QStringList{"U+0007", "U+001B", "U+0085"}));
    EXPECT_EQ(ControlCharactersMessage("Номер полиса", {"U+0007"}),
              "Поле «Номер полиса» не принимает управляющий символ U+0007. Текст не изменён.");
    EXPECT_EQ(ControlCharactersMessage("", {"U+0007", "U+001B"}),
              "Поле не принимает управляющие символы U+0007, U+001B. Текст не изменён.");
    EXPECT_EQ(CharactersNotTakenMessage("Площадь, кв. м", "число: цифры, знак в начале, пробелы и запятую",
                                        {"«e»", "«x»"}),
              "Поле «Площадь, кв. м» принимает только число: цифры, знак в начале, пробелы и запятую, но не "
              "«e», «x». Текст не изменён.");
    EXPECT_EQ(CharactersNotTakenMessage("", "целое число: цифры и знак в начале", {}),
              "Поле принимает только целое число: цифры и знак в начале. Текст не изменён.");
}
