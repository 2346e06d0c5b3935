// Value encodings and texts of fields.
#include "DisplayFormat.h"
#include "MemData.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;

// A text that is no number gives an empty result, not an exception, so callers have to test it
// before use. Blanks around the number are skipped.
TEST(FieldTexts, NumbersReadWithPointOrComma)
{
    EXPECT_EQ(TextToFloat(u" 1,25 "), 1.25);
    EXPECT_EQ(TextToFloat(u"-1.5E-3"), -0.0015);
    EXPECT_FALSE(TextToFloat(u"1.2.3"));
    EXPECT_FALSE(TextToFloat(u""));
}

TEST(FieldTexts, DatesAndTimes)
{
    // Day 0 is 30 December 1899; before it the time of day counts backwards.
    EXPECT_EQ(DateTimeToQDateTime(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
    // The whole part picks the day and the fraction is added as a positive time: -1.25 is day -1,
    // 29 December, plus a quarter of a day, 6:00. Plain arithmetic on the number would give 18:00
    // on 28 December.
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)), -1.25);
    const TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
    // A time stamp counts days from 1 January of year 1 as day 1, which makes 30 December 1899 day
    // 693594 and the day before it 693593. The time is kept apart, in milliseconds since midnight.
    EXPECT_EQ(stamp.Date, 693593);
    EXPECT_EQ(stamp.Time, 6 * 3600 * 1000);
    EXPECT_EQ(TimeStampToDateTime(stamp), -1.25);
    EXPECT_EQ(DateTimeToTimeStamp(QDateToDateTime(QDate(1, 1, 1))).Date, 1);

    const auto day = QDateToDateTime(QDate(2020, 1, 31));
    EXPECT_EQ(TextToDateTime(u"31.01.2020"), day);
    EXPECT_EQ(TextToDateTime(u"2020-01-31T12:00:00"), day + 0.5);
    EXPECT_EQ(TextToDateTime(u"31.01.20 12:00"), day + 0.5);
    // A time without a date lands on day 0, so only the fraction is left: 6 of 24 hours is 0.25.
    EXPECT_EQ(TextToDateTime(u"06:00"), 0.25);
    EXPECT_FALSE(TextToDateTime(u"31.02.2020"));
    EXPECT_FALSE(TextToDateTime(u"yesterday"));
}

TEST(FieldTexts, PackedDecimalsAndExtended)
{
    // The arguments after the text are the total digits and the decimal places. Digits past the
    // fourth place are rounded, not cut: .456789 becomes .4568.
    const TBcd bcd = StringToBcd("-123.456789", 32, 4);
    EXPECT_EQ(bcd.Precision, 32);
    // The top bit carries the minus sign and the low bits the 4 decimal places.
    EXPECT_EQ(bcd.SignSpecialPlaces, 0x84);
    EXPECT_EQ(BcdToString(bcd), "-123.4568");
    EXPECT_EQ(BcdToString(StringToBcd("0,00005", 32, 4)), "0.0001");
    EXPECT_EQ(BcdToString(StringToBcd("-0", 32, 4)), "0");
    // With 4 of the 32 digits kept for decimals, 28 are left before the point; this number has 30
    // and is refused rather than cut.
    EXPECT_THROW(StringToBcd("1" + QString(29, u'0'), 32, 4), EDatabaseError);
    EXPECT_THROW(StringToBcd("1e5", 32, 4), EDatabaseError);

    // Exact comparison is right here: the 10-byte format has a wider mantissa and exponent than a
    // double, so nothing may be lost on the way there and back.
    for (double value : {0.0, 1.25, -3.5e-300, 6.02214076e23, 1.0 / 3}) {
        char bytes[10];
        DoubleToExtended(value, bytes);
        EXPECT_EQ(ExtendedToDouble(bytes), value);
    }
    char one[10];
    DoubleToExtended(1.0, one);
    // The length is given because the bytes start with zeros, where a C string would end.
    EXPECT_EQ(QByteArray(one, 10), QByteArray("\0\0\0\0\0\0\0\x80\xFF\x3F", 10));
}

TEST(FieldValues, EveryTypeTakesAndGivesItsValue)
{
    // In is what is set, Out what Value() gives once the row is posted, and Text the UTF-8 form of
    // AsString(), which keeps a decimal point even when the input had a comma.
    struct TCase {
        TFieldType Type;
        QVariant In;
        QVariant Out;
        const char *Text;
    };
    const QDateTime moment(QDate(2020, 1, 31), QTime(13, 45, 30), Qt::UTC);
    // Several rows sit on a limit or lose something on purpose: 2.6 rounds to 3 in an integer,
    // ftBCD keeps four decimals (1.23456 gives 1.2346), and ftDate and ftTime each keep their half
    // of the moment. The large integer is widened before the shift, since 1 << 40 does not fit an
    // int.
    const TCase cases[] = {
        {ftString, "текст", "текст", "текст"},
        {ftWideString, "日本", "日本", "日本"},
        {ftGuid, "{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}",
         "{00000000-0000-0000-0000-000000000000}"},
        {ftSmallint, "-5", -5, "-5"},
        {ftInteger, 2.6, 3, "3"},
        {ftWord, 65535, 65535, "65535"},
        {ftAutoInc, 4, 4, "4"},
        {ftLargeint, qint64(1) << 40, qint64(1) << 40, "1099511627776"},
        {ftShortint, -128, -128, "-128"},
        {ftByte, 255, 255, "255"},
        {ftBoolean, "true", true, "True"},
        {ftBoolean, 0, false, "False"},
        {ftFloat, "2,5", 2.5, "2.5"},
        {ftCurrency, 12.34, 12.34, "12.34"},
        {ftExtended, 0.5, 0.5, "0.5"},
        {ftBCD, 1.23456, 1.2346, "1.2346"},
        {ftFMTBcd, "-7.5", -7.5, "-7.5"},
        {ftDate, moment, moment.date(), "31.01.2020"},
        {ftTime, moment, moment.time(), "13:45:30"},
        {ftDateTime, "31.01.2020 13:45:30", moment, "31.01.2020 13:45:30"},
        {ftTimeStamp, moment, moment, "31.01.2020 13:45:30"},
        {ftBlob, QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2), "\x01\x02"},
        {ftMemo, "строка\nещё", "строка\nещё", "строка\nещё"},
        {ftWideMemo, "ω", "ω", "ω"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString());
        TdxMemData table;
        TField &field = table.CreateField("V", c.Type);
        table.Open();
        table.Append();
        field.SetValue(c.In);
        table.Post();
        EXPECT_EQ(field.Value(), c.Out);
        EXPECT_EQ(field.AsString(), QString::fromUtf8(c.Text));
        // Empty text clears what is not a string (a blob without bytes is null).
        table.Edit();
        field.SetAsString("");
        // A string field keeps the empty text as a value, so it must not turn null; a field of
        // another kind must.
        EXPECT_EQ(field.IsNull(), field.TypeInfo().Kind != TValueKind::String);
        // Cancel brings the posted value back; without it the copy below would be made from the
        // cleared field.
        table.Cancel();
        // And the value survives the table stream.
        TdxMemData copy;
        // The fields are made from the stream first, then the rows are loaded into them, so the
        // type has to survive as well as the value.
        copy.CreateFieldsFromStream(table.SaveToBytes());
        copy.LoadFromStream(table.SaveToBytes());
        EXPECT_EQ(copy.FieldByName(u"V").Value(), c.Out);
    }
}

TEST(FieldValues, ConversionsBetweenTypes)
{
    TdxMemData table;
    TField &text = table.CreateField("T", ftString, 30);
    TField &number = table.CreateField("N", ftInteger);
    TField &date = table.CreateField("D", ftDateTime);
    table.Open();
    table.Append();
    text.SetAsString(" 42 ");
    EXPECT_EQ(text.AsInteger(), 42);
    // A number put into a text field is written with a point, and AsFloat reads the same text
    // back.
    text.SetAsFloat(0.5);
    EXPECT_EQ(text.AsString(), "0.5");
    EXPECT_EQ(text.AsFloat(), 0.5);
    // Midnight is left out of the text; compare the date field below, which shows its noon.
    text.SetAsDateTime(QDateToDateTime(QDate(2001, 2, 3)));
    EXPECT_EQ(text.AsString(), "03.02.2001");
    text.SetAsString("no number");
    EXPECT_THROW(text.AsInteger(), EDatabaseError);
    number.SetAsBoolean(true);
    EXPECT_EQ(number.AsInteger(), 1);
    EXPECT_TRUE(number.AsBoolean());
    date.SetAsFloat(1.5);
    // Day 1 is 31 December 1899 and the half is noon.
    EXPECT_EQ(date.AsString(), "31.12.1899 12:00:00");
    EXPECT_EQ(date.AsDateTime(), 1.5);
    EXPECT_THROW(date.SetAsString("31.31.2000"), EDatabaseError);
    // The last day a TDateTime names, the "no end" of many contracts, is
    // kept; the day after it is no date.
    const TDateTime lastDay = QDateToDateTime(QDate(9999, 12, 31));
    // The limit is on the day, not on its midnight, so noon of the last day still passes.
    date.SetAsDateTime(lastDay + 0.5);
    EXPECT_EQ(date.AsString(), "31.12.9999 12:00:00");
    EXPECT_THROW(date.SetAsDateTime(lastDay + 1), EDatabaseError);
}

namespace {

// One row (7, "seven", 12.5, 1 March 2024) of a data set with a field of
// each kind the events are tried on.
struct TEventRows {
    // The fields are made before Open, and AppendRecord takes its values in the order they were
    // made. The new row stays current, so tests read it without moving.
    TEventRows()
    {
        Rows.CreateField("ID", ftInteger);
        Rows.CreateField("NAME", ftString, 20);
        Rows.CreateField("AMOUNT", ftFloat);
        Rows.CreateField("DAY", ftDateTime);
        Rows.Open();
        Rows.AppendRecord({7, "seven", 12.5, QDateTime(QDate(2024, 3, 1), QTime(9, 5))});
    }
    // The reference points to a field of Rows and must not outlive this object.
    TField &Field(const char *name) { return Rows.FieldByName(QString::fromLatin1(name)); }
    TdxMemData Rows;
};

} // namespace

// Outside an edit the old value is simply the current one. Edit fixes it at "seven" while the
// value moves on, Post makes "eight" the new starting point, and an appended row has none, so it
// is null.
TEST(FieldEvents, OldValueIsTheValueTheEditBeganWith)
{
    TEventRows t;
    EXPECT_EQ(t.Field("NAME").OldValue(), "seven");
    t.Rows.Edit();
    t.Field("NAME").SetAsString("eight");
    EXPECT_EQ(t.Field("NAME").Value(), "eight");
    EXPECT_EQ(t.Field("NAME").OldValue(), "seven");
    t.Rows.Post();
    EXPECT_EQ(t.Field("NAME").OldValue(), "eight");
    t.Rows.Append();
    t.Field("NAME").SetAsString("new");
    EXPECT_EQ(t.Field("NAME").OldValue(), QVariant());
    t.Rows.Cancel();
}

TEST(FieldEvents, ARefusedValueLeavesTheFormerOne)
{
    // Each field refuses one value through OnValidate, which sees the new
    // value in place; the field and the record stay as they were.
    struct TCase {
        const char *Field;
        QVariant Refused;
        QVariant Kept;
    };
    const TCase cases[] = {
        {"NAME", "forbidden", "seven"},
        {"AMOUNT", -1.0, 12.5},
        {"ID", 0, 7},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Field);
        TEventRows t;
        TField &field = t.Field(c.Field);
        QVariant seen;
        int changes = 0;
        // The handler reads the new value from the field itself, and its exception is what makes
        // SetValue restore the former one. For ID, 0 is seen, then 7 is back.
        field.OnValidate = [&](TField &f) {
            seen = f.Value();
            if (f.Value() == c.Refused)
                throw EDatabaseError("refused");
        };
        field.OnChange = [&](TField &) { ++changes; };
        t.Rows.Edit();
        EXPECT_THROW(field.SetValue(c.Refused), EDatabaseError);
        EXPECT_EQ(seen, c.Refused);
        EXPECT_EQ(field.Value(), c.Kept);
        EXPECT_EQ(changes, 0);
        // Edit alone does not count as a modification, and neither does a refused value.
        EXPECT_FALSE(t.Rows.Modified());
        // Conversion errors refuse a value the same way.
        if (field.IsNumeric()) {
            EXPECT_THROW(field.SetAsString("not a number"), EDatabaseError);
        }
        EXPECT_EQ(field.Value(), c.Kept);
        t.Rows.Cancel();
    }
}

TEST(FieldEvents, OnChangeRunsAfterTheViewsWereTold)
{
    TEventRows t;
    QStringList order;
    // The slot runs directly inside the emitting call, so the list shows the true order. Only
    // field changes are noted, which keeps other events out of it.
    QObject::connect(&t.Rows, &TdxMemData::DataEvent, [&](TDataEvent event, int) {
        if (event == deFieldChange)
            order << "views";
    });
    t.Field("AMOUNT").OnChange = [&](TField &) { order << "OnChange"; };
    t.Rows.Edit();
    t.Field("AMOUNT").SetAsFloat(1);
    EXPECT_EQ(order, (QStringList{"views", "OnChange"}));
}

TEST(FieldEvents, TextsGoThroughHandlersOrFormats)
{
    TEventRows t;
    TField &amount = t.Field("AMOUNT");
    TField &day = t.Field("DAY");
    // Shown with the program's decimal separator; the value's own text, which
    // packets carry, keeps the point.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale machine;
    QLocale::setDefault(russian);
    EXPECT_EQ(amount.DisplayText(), "12,5");
    EXPECT_EQ(amount.AsString(), "12.5");
    EXPECT_EQ(amount.Text(), "12.5");
    // The default locale is put back before the formats are tried; from here on the expected texts
    // are built with whatever default the machine has.
    QLocale::setDefault(machine);
    amount.SetDisplayFormat("#,##0.00");
    EXPECT_EQ(amount.DisplayText(), FormatFloat("#,##0.00", 12.5));
    EXPECT_EQ(amount.Text(), amount.DisplayText()); // an empty edit format edits in the display format
    amount.SetEditFormat("0.000");
    EXPECT_EQ(amount.Text(), FormatFloat("0.000", 12.5));
    day.SetDisplayFormat("dd.mm.yyyy hh:nn");
    EXPECT_EQ(day.DisplayText(), "01.03.2024 09:05");
    // The letter m depends on its place: mmmm is the month's name, but mm after h is the minutes,
    // giving 9:05.
    day.SetDisplayFormat("d mmmm yy, h:mm");
    EXPECT_EQ(day.DisplayText(), "1 " + QLocale().standaloneMonthName(3) + " 24, 9:05");

    TField &name = t.Field("NAME");
    // The flag is true for DisplayText and false for Text; RowDisplayText asks for the display
    // form too.
    name.OnGetText = [](TField &f, QString &text, bool display) {
        text = (display ? "show " : "edit ") + f.AsString();
    };
    // The handler stores through SetAsString, because SetText would lead back to this handler.
    name.OnSetText = [](TField &f, const QString &text) { f.SetAsString(text.toUpper()); };
    EXPECT_EQ(name.DisplayText(), "show seven");
    EXPECT_EQ(name.Text(), "edit seven");
    EXPECT_EQ(t.Rows.RowDisplayText(0, name), "show seven");
    t.Rows.Edit();
    name.SetText("nine");
    EXPECT_EQ(name.AsString(), "NINE");
    // Without a handler SetText converts the text itself, and takes a comma although the edit
    // format is "0.000". A text it cannot read throws and leaves 3.25 in place.
    amount.SetText("3,25");
    EXPECT_EQ(amount.AsFloat(), 3.25);
    EXPECT_THROW(amount.SetText("x"), EDatabaseError);
    EXPECT_EQ(amount.AsFloat(), 3.25);
}

// A yes/no value reads as words where a person reads it (a group's heading,
// a column's filter list, the filter bar), its own text staying the packets'.
TEST(FieldYesNo, ReadsAsWordsWhereAPersonReadsIt)
{
    TdxMemData table;
    TField &paid = table.CreateField("PAID_BOOL", ftBoolean);
    table.Open();
    table.AppendRecord({true});
    table.AppendRecord({false});
    // A null must read as nothing, not as "Нет".
    table.AppendRecord({QVariant()});
    EXPECT_EQ(table.RowDisplayText(0, paid), QStringLiteral("Да"));
    EXPECT_EQ(table.RowDisplayText(1, paid), QStringLiteral("Нет"));
    EXPECT_EQ(table.RowDisplayText(2, paid), QString());
    // AsString reads the current row, unlike RowDisplayText, which is told the row; so the cursor
    // goes to the true one first.
    table.First();
    EXPECT_EQ(paid.AsString(), QStringLiteral("True"));
    // The word before the semicolon stands for true, the one after it for false.
    paid.SetDisplayFormat(QStringLiteral("оплачен;не оплачен"));
    EXPECT_EQ(paid.DisplayText(), QStringLiteral("оплачен"));
}
