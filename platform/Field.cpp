/*
 * Translates between the raw bytes of a record and the numbers, dates, texts and variants the
 * program works with. Reading starts from the active record or one passed in; Source swaps in the
 * computed record where the field needs it, IsNullIn rules out missing values, and the "In"
 * methods decode by data type, calling one another for conversions. Writing funnels through
 * SetValue and Encode, whose bytes, or nullopt for no value, go to the data set. Dates pass
 * through two forms: a TDateTime counting days from 30.12.1899 and a TTimeStamp with a day number
 * and milliseconds. Encode and the readers must agree on the sizes in TypeTable and on the
 * little-endian layout of each type.
 */
#include "Field.h"

#include "CodePage.h"
#include "DatabaseError.h"
#include "DisplayFormat.h"
#include "MemData.h"
#include "RecordBuffer.h"
#include "StringUtils.h"

#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace vorn {
namespace {

using K = TValueKind;

// The types the data set holds: those the table stream has a code for.
constexpr TFieldTypeInfo TypeTable[] = {
    {ftString, 1, K::String, 0, 1},       {ftSmallint, 2, K::Ordinal, 2, 0},
    {ftInteger, 3, K::Ordinal, 4, 0},     {ftWord, 4, K::Ordinal, 2, 0},
    {ftBoolean, 5, K::Ordinal, 2, 0},     {ftFloat, 6, K::Ordinal, 8, 0},
    {ftCurrency, 7, K::Ordinal, 8, 0},    {ftBCD, 8, K::Ordinal, 34, 0},
    {ftDate, 9, K::Ordinal, 4, 0},        {ftTime, 10, K::Ordinal, 4, 0},
    {ftDateTime, 11, K::Ordinal, 8, 0},   {ftAutoInc, 12, K::Ordinal, 4, 0},
    {ftBlob, 13, K::Blob, 0, 0},          {ftMemo, 14, K::Blob, 0, 0},
    {ftGraphic, 15, K::Blob, 0, 0},       {ftFmtMemo, 16, K::Blob, 0, 0},
    {ftParadoxOle, 17, K::Blob, 0, 0},    {ftDBaseOle, 18, K::Blob, 0, 0},
    {ftTypedBinary, 19, K::Blob, 0, 0},   {ftWideString, 20, K::String, 0, 2},
    {ftLargeint, 21, K::Ordinal, 8, 0},   {ftGuid, 22, K::String, 0, 1},
    {ftTimeStamp, 23, K::Ordinal, 16, 0}, {ftFMTBcd, 24, K::Ordinal, 34, 0},
    {ftWideMemo, 25, K::Blob, 0, 0},      {ftShortint, 26, K::Ordinal, 1, 0},
    {ftByte, 27, K::Ordinal, 1, 0},       {ftExtended, 28, K::Ordinal, 10, 0},
};

constexpr qint64 MSecsPerDay = 24 * 3600 * 1000;
// The difference between the two day counts: TDateTime 1 is day number 693595.
constexpr qint32 DateDelta = 693594;          // day number of 30 December 1899
constexpr qint64 JulianDayOfDayOne = 1721426; // QDate(1, 1, 1).toJulianDay()

// Counts on DatabaseError to raise. Being noreturn, it lets callers use a parsed value right after
// the check without a branch for failure.
[[noreturn]] void ConversionError(const QString &text, const char *what)
{
    DatabaseError(QStringLiteral("'%1' — %2").arg(text, QString::fromUtf8(what)));
}

// Picks the types whose displayed text gets the locale's decimal separator in FormattedText.
bool HoldsFractions(TFieldType type)
{
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// An invalid date gives empty text.
QString DateText(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
QString TimeText(QTime time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

// Day 1 is 01.01.0001, hence the minus one. 693594 leads to Julian day 2415019, which is
// 30.12.1899.
QDate DayNumberToDate(qint64 day)
{
    return QDate::fromJulianDay(JulianDayOfDayOne + day - 1);
}

// Midnight is taken as "no time given" and left out: 45000 reads "15.03.2023" and 45000.5 reads
// "15.03.2023 12:00:00". Milliseconds are not written, so a trip through text loses them.
QString DateTimeText(TDateTime value)
{
    const QDateTime dateTime = DateTimeToQDateTime(value);
    if (dateTime.time() == QTime(0, 0))
        return DateText(dateTime.date());
    return DateText(dateTime.date()) + u' ' + TimeText(dateTime.time());
}

// Digits of a decimal text: sign, integer digits without leading zeros and
// fraction digits; nullopt when the text is not a plain decimal number.
struct TDecimal {
    // Follows the typed minus even for zero; StringToBcd drops the sign once it knows that the
    // rounded digits are zero.
    bool Negative = false;
    // Empty for a number below one: "0.5" leaves nothing here and "5" in Fraction. Zeros at the
    // end of Fraction are kept.
    QString Integer;
    QString Fraction;
};

// Takes one optional sign, digits and at most one point or comma. ".5" and "5." pass; a lone sign
// or point, an exponent, or blanks between digits give nullopt.
std::optional<TDecimal> ParseDecimal(QStringView text)
{
    text = text.trimmed();
    TDecimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        d.Negative = text[i++] == u'-';
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // isDigit also accepts digits of other scripts. Limiting them to ASCII matters because
        // StringToBcd turns a digit into its value by subtracting '0'.
        if (c.isDigit() && c.unicode() < 128) {
            (point ? d.Fraction : d.Integer) += c;
            digits = true;
        } else if ((c == u'.' || c == u',') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    while (d.Integer.startsWith(u'0'))
        d.Integer.remove(0, 1);
    return d;
}

// Asks whether text is a beginning of word, not the reverse. Empty text is shut out because it
// begins every word.
bool StartsWithCi(QStringView word, QStringView text)
{
    return !text.isEmpty() && word.startsWith(text, Qt::CaseInsensitive);
}

// An abbreviation is enough: "t", "TR" and "true" are all true, "f" is false. Other words, and
// empty text, give nullopt.
std::optional<bool> TextToBoolean(QStringView text)
{
    text = text.trimmed();
    if (text == u"1" || StartsWithCi(u"true", text))
        return true;
    if (text == u"0" || StartsWithCi(u"false", text))
        return false;
    return std::nullopt;
}

} // namespace

// The text Encode stores when a non-text value is put into a string or memo field. Byte arrays are
// read as 8-bit text, and a QDateTime passes through TDateTime so that midnight is left out as in
// DateTimeText.
QString VariantToText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatFloatGeneral(value.toDouble());
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QTime:
        return TimeText(value.toTime());
    case QMetaType::QDateTime:
        return DateTimeText(QDateTimeToDateTime(value.toDateTime()));
    case QMetaType::QByteArray:
        return AnsiToUnicode(value.toByteArray());
    default:
        return value.toString();
    }
}

// Bool is not in the list, so callers that accept it as a number test for it separately. The char
// types are in it and count as numbers, not as text.
bool IsNumberVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

namespace {

bool IsIntegerVariant(const QVariant &value)
{
    return IsNumberVariant(value) && value.typeId() != QMetaType::Double
           && value.typeId() != QMetaType::Float;
}

} // namespace

// Returns a pointer into the static table, which therefore stays valid for as long as a field
// keeps it, or null for a type the data set does not hold.
const TFieldTypeInfo *FieldTypeInfo(TFieldType type)
{
    for (const auto &info : TypeTable)
        if (info.Type == type)
            return &info;
    return nullptr;
}

// The code serves directly as an index, which works because the rows of TypeTable stand in the
// order of their codes, 1 to 28, without a gap. A row put out of order would make this return the
// wrong type.
const TFieldTypeInfo *FieldTypeByStreamCode(int code)
{
    if (code < 1 || code > 28)
        return nullptr;
    return &TypeTable[code - 1];
}

QString FieldTypeName(TFieldType type)
{
    // Indexed by the numeric value of the type, so the order of the names has to follow that of
    // the enumeration. A value outside the list is given as its number.
    static const char *const names[] = {
        "Unknown",     "String",    "Smallint",  "Integer",       "Word",     "Boolean",      "Float",
        "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "DBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",          "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval",
        "LongWord",    "Shortint",  "Byte",      "Extended"};
    if (type < 0 || type >= static_cast<int>(std::size(names)))
        return QString::number(type);
    return QLatin1String(names[type]);
}

// ---- packed decimals ----

QString BcdToString(const TBcd &bcd)
{
    const int precision = qMin<int>(bcd.Precision, 64);
    // The low six bits hold the number of decimals. Capping it at the precision keeps precision -
    // scale from going negative when the digits are split below.
    const int scale = qMin(bcd.SignSpecialPlaces & 0x3F, precision);
    QString integer, fraction;
    for (int i = 0; i < precision; ++i) {
        // Two digits share a byte, the first in the high half: digit 0 is the upper nibble of byte
        // 0, digit 1 the lower. With precision 32 and scale 4, digits 0 to 27 go to the integer
        // part and 28 to 31 to the fraction.
        const int nibble = (bcd.Fraction[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F;
        // A nibble above 9 is no decimal digit and is read as 9, which keeps the text numeric.
        const QChar digit(u'0' + qMin(nibble, 9));
        (i < precision - scale ? integer : fraction) += digit;
    }
    while (integer.startsWith(u'0'))
        integer.remove(0, 1);
    // Stored padding is removed, so 12.5000 reads "12.5" and 12.0000 reads "12".
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    QString text = fraction.isEmpty() ? integer : integer + u'.' + fraction;
    // Bit 0x80 is the sign; a zero is written without a minus even when the bit is set.
    if ((bcd.SignSpecialPlaces & 0x80) && text != u"0")
        text.prepend(u'-');
    return text;
}

// Lines the digits up at a fixed scale, rounds, and packs them two to a byte. Raises when the text
// is no plain decimal, when precision is outside 1 to 64 or scale outside 0 to precision, or when
// the number has too many digits.
TBcd StringToBcd(const QString &text, int precision, int scale)
{
    auto decimal = ParseDecimal(text);
    if (!decimal || precision < 1 || precision > 64 || scale < 0 || scale > precision)
        ConversionError(text, "неверное десятичное число");
    // Round the fraction half away from zero at the scale.
    QString digits = decimal->Integer + decimal->Fraction.left(scale).leftJustified(scale, u'0');
    // Looks at the first digit cut off. For "2.99995" at scale 4 the digits are "29999" and the
    // next is 5: the nines turn to zeros and the 2 to 3, giving "30000", that is 3.0000.
    if (decimal->Fraction.size() > scale && decimal->Fraction[scale] >= u'5') {
        int i = digits.size() - 1;
        for (; i >= 0 && digits[i] == u'9'; --i)
            digits[i] = u'0';
        // The carry ran past the first digit, so the number grows by one: "9.99996" at scale 4
        // goes from "99999" to "100000". The same path serves ".5" at scale 0, where there are no
        // digits yet and the result is "1".
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    if (digits.size() > precision) {
        while (digits.size() > precision && digits.startsWith(u'0'))
            digits.remove(0, 1);
        // Too large a number is refused, not cut. Precision 32 with scale 4 leaves room for 28
        // digits before the point.
        if (digits.size() > precision)
            DatabaseError(QStringLiteral("Число %1 не помещается в поле").arg(text));
    }
    // Leading zeros fill the number to the full precision, which puts the point at the place
    // BcdToString splits at.
    digits = digits.rightJustified(precision, u'0');
    TBcd bcd;
    bcd.Precision = static_cast<quint8>(precision);
    // Checked after rounding, so that -0.00001 at scale 4 is stored as plain zero without a sign.
    const bool zero = digits.count(u'0') == digits.size();
    bcd.SignSpecialPlaces = static_cast<quint8>(scale | (decimal->Negative && !zero ? 0x80 : 0));
    // The digits are or-ed in, so Fraction has to start out zeroed.
    for (int i = 0; i < precision; ++i)
        bcd.Fraction[i / 2] |= static_cast<quint8>((digits[i].unicode() - u'0') << (i % 2 == 0 ? 4 : 0));
    return bcd;
}

// ---- 80-bit extended floats ----

double ExtendedToDouble(const char *bytes)
{
    // Eight bytes of mantissa with its leading 1 stored explicitly, then two bytes of sign and
    // exponent. The value is mantissa * 2^(exponent - 16383 - 63): for 1.0 the mantissa is 2^63
    // and the exponent 16383. What lies beyond the range of a double becomes infinity or zero in
    // ldexp.
    const auto mantissa = qFromLittleEndian<quint64>(bytes);
    const auto signExponent = qFromLittleEndian<quint16>(bytes + 8);
    const bool negative = signExponent & 0x8000;
    const int exponent = signExponent & 0x7FFF;
    double value;
    // The highest exponent marks infinity and NaN. The shift drops the explicit leading bit, and
    // infinity is the case where the remaining bits are zero.
    if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    else
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

void DoubleToExtended(double value, char *bytes)
{
    // Zero keeps this mantissa and a zero exponent, with the sign bit alone telling -0 from 0.
    quint64 mantissa = 0;
    quint16 signExponent = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        mantissa = 0xC000000000000000ull;
        signExponent |= 0x7FFF;
    } else if (std::isinf(value)) {
        mantissa = 0x8000000000000000ull;
        signExponent |= 0x7FFF;
    } else if (value != 0) {
        int exponent = 0;
        // frexp puts the fraction in [0.5, 1), so scaling by 2^64 sets the top bit the format
        // requires. The exponent drops by one to match: 1.0 is 0.5 * 2^1, stored as mantissa 2^63
        // and exponent 16383. The 53 bits of a double fit, so nothing is rounded.
        const double fraction = std::frexp(std::fabs(value), &exponent); // [0.5, 1)
        mantissa = static_cast<quint64>(std::ldexp(fraction, 64));
        signExponent |= static_cast<quint16>(exponent - 1 + 16383);
    }
    qToLittleEndian(mantissa, bytes);
    qToLittleEndian(signExponent, bytes + 8);
}

// ---- dates ----

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    // The platform rounds to whole milliseconds and keeps the time of day
    // positive also for dates before 1899.
    const auto msecs = static_cast<qint64>(std::nearbyint(value * MSecsPerDay));
    TTimeStamp stamp;
    // Division truncates toward zero, and the time is taken from the absolute value. -1.25 is
    // -108000000 ms, giving day -1 and 21600000 ms: 29.12.1899 at 06:00, not 18:00 of the day
    // before.
    stamp.Date = static_cast<qint32>(DateDelta + msecs / MSecsPerDay);
    stamp.Time = static_cast<qint32>(std::llabs(msecs) % MSecsPerDay);
    return stamp;
}

// The reverse of DateTimeToTimeStamp. Before 30.12.1899 the time is subtracted, so day -1 at 06:00
// becomes -1.25; adding it would give -0.75.
TDateTime TimeStampToDateTime(const TTimeStamp &stamp)
{
    const double days = static_cast<double>(stamp.Date) - DateDelta;
    const double time = static_cast<double>(stamp.Time) / MSecsPerDay;
    return days < 0 ? days - time : days + time;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // Gives an invalid QDateTime for values that are not finite or lie more than three million
    // days out. The check has to come before DateTimeToTimeStamp, which casts to integers and
    // could not represent them. 31.12.9999 is 2958465 and passes.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    return QDateTime(DayNumberToDate(stamp.Date), QTime::fromMSecsSinceStartOfDay(stamp.Time), Qt::UTC);
}

TDateTime QDateToDateTime(QDate date)
{
    // An invalid date has no day number to count from.
    if (!date.isValid())
        return 0;
    // Both day counts meet here: 31.12.1899 has Julian day 2415020, which is day number 693595 and
    // so the value 1.
    return static_cast<double>(date.toJulianDay() - JulianDayOfDayOne + 1 - DateDelta);
}

// A fraction of the day without a date: 06:00 gives 0.25.
TDateTime QTimeToDateTime(QTime time)
{
    return static_cast<double>(time.msecsSinceStartOfDay()) / MSecsPerDay;
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    // Joins date and time by the same sign rule as TimeStampToDateTime; an invalid value gives 0,
    // as an invalid date does.
    const double date = QDateToDateTime(value.date());
    const double time = QTimeToDateTime(value.time());
    return date < 0 ? date - time : date + time;
}

// ---- number and date texts ----

std::optional<double> TextToFloat(QStringView text)
{
    QString plain = text.trimmed().toString();
    if (plain.isEmpty())
        return std::nullopt;
    // The comma has to become a point before parsing, because the C locale takes a comma for a
    // group separator. "12,5" is 12.5; a text with two separators, like "1.234,5", gives nullopt.
    plain.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<TDateTime> TextToDateTime(QStringView text)
{
    // Three forms are tried in turn: day first with points, ISO with the year first, and a time
    // alone. The first two may carry a time after a blank or "T", with seconds and milliseconds
    // optional.
    static const QRegularExpression dotted(QStringLiteral(
        R"(^(\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?)?$)"));
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?)?$)"));
    static const QRegularExpression timeOnly(
        QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?$)"));
    const QString trimmed = text.trimmed().toString();
    // first is the number of the group with the hours. The digits after the seconds are a decimal
    // fraction, so they are filled on the right: ".5" is 500 ms and ".05" is 50 ms.
    auto timeOf = [](const QRegularExpressionMatch &m, int first) {
        const QString ms = m.captured(first + 3);
        return QTime(m.captured(first).toInt(), m.captured(first + 1).toInt(), m.captured(first + 2).toInt(),
                     ms.isEmpty() ? 0 : ms.leftJustified(3, u'0').toInt());
    };
    QDate date;
    QTime time(0, 0);
    if (auto m = dotted.match(trimmed); m.hasMatch()) {
        int year = m.captured(3).toInt();
        // A fixed split, unlike the moving window of the date editor: "49" is 2049 and "50" is
        // 1950.
        if (m.captured(3).size() == 2)
            year += year < 50 ? 2000 : 1900;
        date = QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
        if (m.capturedLength(4) > 0)
            time = timeOf(m, 4);
    } else if (auto m = iso.match(trimmed); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (m.capturedLength(4) > 0)
            time = timeOf(m, 4);
    } else if (auto m = timeOnly.match(trimmed); m.hasMatch()) {
        time = timeOf(m, 1);
        if (!time.isValid())
            return std::nullopt;
        // A time alone comes back as the bare fraction, which falls on day 0.
        return QTimeToDateTime(time);
    } else {
        return std::nullopt;
    }
    // The patterns check digits, not the calendar: 31.02.2024 and 25:00 match and are refused
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTimeToDateTime(QDateTime(date, time, Qt::UTC));
}

// ---- TField ----

TField::TField(TdxMemData *dataSet, const QString &fieldName, const TFieldTypeInfo &info, int size,
               TFieldKind kind)
    : FDataSet(dataSet), FTypeInfo(&info), FDataType(info.Type), FFieldKind(kind), FFieldName(fieldName),
      FSize(size)
{
}

// The new name is in place before the data set hears of it, and setting the same name again tells
// it nothing.
void TField::SetFieldName(const QString &name)
{
    if (name == FFieldName)
        return;
    FFieldName = name;
    FDataSet->FieldsChanged();
}

// Values already stored stay as they are; the new size limits what Encode writes from now on and
// gives the default width of a string column.
void TField::SetSize(int size)
{
    FSize = size;
}

void TField::SetDisplayLabel(const QString &label)
{
    FDisplayLabel = label;
    FDataSet->Notify(deLayoutChange);
}

int TField::DisplayWidth() const
{
    // A negative width means that none was set. The default is then the size for a string field, 5
    // for a boolean and 10 for the rest.
    if (FDisplayWidth >= 0)
        return FDisplayWidth;
    if (FTypeInfo->Kind == TValueKind::String)
        return FSize;
    return FDataType == ftBoolean ? 5 : 10;
}

void TField::SetDisplayWidth(int width)
{
    FDisplayWidth = width;
    FDataSet->Notify(deLayoutChange);
}

void TField::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    FDataSet->Notify(deLayoutChange);
}

// Decides which fields FormattedText sends to FormatFloat. ftBoolean is stored as an ordinal but
// is left out.
bool TField::IsNumeric() const
{
    switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
    case ftShortint:
    case ftByte:
    case ftExtended:
        return true;
    default:
        return false;
    }
}

// Sends a field to FormatDateTime, and keeps BooleanIn from reading a date as a nonzero number.
bool TField::IsDateTime() const
{
    return FDataType == ftDate || FDataType == ftTime || FDataType == ftDateTime || FDataType == ftTimeStamp;
}

// Memos are stored as blobs but hold text, so they are named one by one; the other blob types do
// not count.
bool TField::IsText() const
{
    return FTypeInfo->Kind == TValueKind::String || FDataType == ftMemo || FDataType == ftFmtMemo
           || FDataType == ftWideMemo;
}

const TRecordData *TField::ActiveRecord() const
{
    return FDataSet->ActiveRecord();
}

// Comes before every read of a value's bytes in the methods below. A missing record counts as
// null, the record number field has a value in any record, and a negative FSlot marks a field
// without a place in it.
bool TField::IsNullIn(const TRecordData *record) const
{
    record = Source(record);
    if (!record)
        return true;
    if (this == FDataSet->FRecIdField)
        return false;
    return FSlot < 0 || !record->HasValue(FSlot);
}

qint64 TField::IntegerIn(const TRecordData *record) const
{
    // IsNullIn calls Source again with the record obtained here, so for a computed field
    // ComputedRecord must accept a record that it returned itself.
    record = Source(record);
    if (IsNullIn(record))
        return 0;
    // The record number is a member of the record, not part of its bytes, so it is served before
    // FOffset is used.
    if (this == FDataSet->FRecIdField)
        return record->RecId;
    const char *p = record->Bytes() + FOffset;
    switch (FDataType) {
    case ftSmallint:
        return qFromLittleEndian<qint16>(p);
    case ftInteger:
    case ftAutoInc:
        return qFromLittleEndian<qint32>(p);
    case ftWord:
        return qFromLittleEndian<quint16>(p);
    case ftBoolean:
        return qFromLittleEndian<quint16>(p) != 0 ? 1 : 0;
    case ftLargeint:
        return qFromLittleEndian<qint64>(p);
    case ftShortint:
        return static_cast<qint8>(*p);
    case ftByte:
        return static_cast<quint8>(*p);
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftBCD:
    case ftFMTBcd: {
        const double value = FloatIn(record);
        // 9.2e18 lies just under the limit of 64 bits, 2^63. Written as a negation, the test also
        // refuses NaN, for which a plain >= would be false. Halves then round to the even
        // neighbour in the default mode: 2.5 gives 2 and 3.5 gives 4.
        if (!(std::fabs(value) < 9.2e18))
            DatabaseError(QStringLiteral("'%1' — неверное целое число").arg(FormatFloatGeneral(value)));
        return static_cast<qint64>(std::nearbyint(value));
    }
    // Strings, memos and dates are read through their text, so "42" works, while a date, whose
    // text is no whole number, raises.
    default: {
        const QString text = TextIn(record).trimmed();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok)
            ConversionError(text, "неверное целое число");
        return value;
    }
    }
}

double TField::FloatIn(const TRecordData *record) const
{
    record = Source(record);
    if (IsNullIn(record))
        return 0;
    const char *p = record->Bytes() + FOffset;
    switch (FDataType) {
    case ftFloat:
    case ftCurrency:
        return qFromLittleEndian<double>(p);
    case ftExtended:
        return ExtendedToDouble(p);
    case ftBCD:
    case ftFMTBcd:
        return TextIn(record).toDouble();
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return DateTimeIn(record);
    default:
        // The remaining ordinals are the whole numbers and ftBoolean. IntegerIn calls back here
        // just for the fractional types, which the cases above have already served, so the two
        // cannot call each other without end.
        if (FTypeInfo->Kind == TValueKind::Ordinal || this == FDataSet->FRecIdField)
            return static_cast<double>(IntegerIn(record));
        const QString text = TextIn(record);
        const auto value = TextToFloat(text);
        if (!value)
            ConversionError(text, "неверное число");
        return *value;
    }
}

// Brings the four stored date layouts to one TDateTime. Null gives 0, which is also the value of
// 30.12.1899, so callers that must tell them apart ask IsNullIn.
TDateTime TField::DateTimeIn(const TRecordData *record) const
{
    record = Source(record);
    if (IsNullIn(record))
        return 0;
    const char *p = record->Bytes() + FOffset;
    switch (FDataType) {
    case ftDate:
        return static_cast<double>(qFromLittleEndian<qint32>(p)) - DateDelta;
    case ftTime:
        return static_cast<double>(qFromLittleEndian<qint32>(p)) / MSecsPerDay;
    case ftDateTime: {
        // Milliseconds since day 1 (as a float), split as the platform does.
        const double msecs = qFromLittleEndian<double>(p);
        // Content that is no usable number reads as 0 instead of raising, and stays away from the
        // integer cast below.
        if (!std::isfinite(msecs) || std::fabs(msecs) > 1e18)
            return 0;
        const auto whole = static_cast<qint64>(msecs);
        TTimeStamp stamp;
        stamp.Date = static_cast<qint32>(whole / MSecsPerDay);
        // MSecsPerDay has 64 bits, so the product is worked out in 64 bits; the day number times
        // 86400000 would not fit 32.
        stamp.Time = static_cast<qint32>(whole - stamp.Date * MSecsPerDay);
        return TimeStampToDateTime(stamp);
    }
    case ftTimeStamp: {
        // Sixteen bytes: year, month, day, hour, minute and second in two bytes each, then
        // milliseconds in four. The remainder keeps those within what QTime accepts. An invalid
        // time falls back to midnight and an invalid date makes the result 0.
        const QDate date(qFromLittleEndian<qint16>(p), qFromLittleEndian<quint16>(p + 2),
                         qFromLittleEndian<quint16>(p + 4));
        const QTime time(qFromLittleEndian<quint16>(p + 6), qFromLittleEndian<quint16>(p + 8),
                         qFromLittleEndian<quint16>(p + 10), qFromLittleEndian<quint32>(p + 12) % 1000);
        return QDateTimeToDateTime(QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC));
    }
    default:
        // A number is taken as a count of days; strings and blobs are parsed as text.
        if (FTypeInfo->Kind == TValueKind::Ordinal)
            return FloatIn(record);
        const QString text = TextIn(record);
        const auto value = TextToDateTime(text);
        if (!value)
            ConversionError(text, "неверные дата и время");
        return *value;
    }
}

QString TField::TextIn(const TRecordData *record) const
{
    record = Source(record);
    if (IsNullIn(record))
        return {};
    if (this == FDataSet->FRecIdField)
        return QString::number(record->RecId);
    // Strings and blobs lie outside the fixed bytes and are reached through VarData. ftWideMemo is
    // named here because its CharBytes in TypeTable is 0 although it holds two-byte characters;
    // length counts bytes, hence the halving.
    if (FTypeInfo->Kind != TValueKind::Ordinal) {
        quint32 length = 0;
        const char *data = record->VarData(FOffset, &length);
        if (FTypeInfo->CharBytes == 2 || FDataType == ftWideMemo)
            return QString(reinterpret_cast<const QChar *>(data), length / 2);
        return AnsiToUnicode(data, length);
    }
    const char *p = record->Bytes() + FOffset;
    switch (FDataType) {
    case ftBoolean:
        return qFromLittleEndian<quint16>(p) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
    case ftCurrency:
    case ftExtended:
        return FormatFloatGeneral(FloatIn(record));
    case ftBCD:
    case ftFMTBcd: {
        TBcd bcd;
        // Copied out because the bytes in the record need not be aligned for TBcd. Its size has to
        // match the 34 bytes given in TypeTable.
        std::memcpy(&bcd, p, sizeof bcd);
        return BcdToString(bcd);
    }
    case ftDate:
        return DateText(DateTimeToQDateTime(DateTimeIn(record)).date());
    case ftTime:
        return TimeText(DateTimeToQDateTime(DateTimeIn(record)).time());
    case ftDateTime:
    case ftTimeStamp:
        return DateTimeText(DateTimeIn(record));
    default:
        return QString::number(IntegerIn(record));
    }
}

// The type of the variant follows the type of the field: int up to 32 bits, qint64 for ftLargeint,
// double for fractions, Qt's date types for dates, raw bytes for binary blobs and text for the
// rest. Null gives an invalid variant.
QVariant TField::ValueIn(const TRecordData *record) const
{
    record = Source(record);
    if (IsNullIn(record))
        return {};
    if (this == FDataSet->FRecIdField)
        return static_cast<int>(record->RecId);
    switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
        return static_cast<int>(IntegerIn(record));
    case ftLargeint:
        return IntegerIn(record);
    case ftBoolean:
        return IntegerIn(record) != 0;
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftBCD:
    case ftFMTBcd:
        return FloatIn(record);
    case ftDate:
        return DateTimeToQDateTime(DateTimeIn(record)).date();
    case ftTime:
        return DateTimeToQDateTime(DateTimeIn(record)).time();
    case ftDateTime:
    case ftTimeStamp:
        return DateTimeToQDateTime(DateTimeIn(record));
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
        quint32 length = 0;
        const char *data = record->VarData(FOffset, &length);
        return QByteArray(data, length);
    }
    default:
        return TextIn(record);
    }
}

// Decodes whichever record is active at the time of the call, as the readers below do; without one
// the field counts as null.
bool TField::IsNull() const
{
    return IsNullIn(ActiveRecord());
}
QString TField::AsString() const
{
    return TextIn(ActiveRecord());
}
int TField::AsInteger() const
{
    return static_cast<int>(IntegerIn(ActiveRecord()));
}
qint64 TField::AsLargeInt() const
{
    return IntegerIn(ActiveRecord());
}
double TField::AsFloat() const
{
    return FloatIn(ActiveRecord());
}
TDateTime TField::AsDateTime() const
{
    return DateTimeIn(ActiveRecord());
}
QVariant TField::Value() const
{
    return ValueIn(ActiveRecord());
}

bool TField::AsBoolean() const
{
    return BooleanIn(ActiveRecord());
}

bool TField::BooleanIn(const TRecordData *record) const
{
    if (IsNullIn(record))
        return false;
    // Numbers are true when not zero. Strings, and dates as well, go through their text and raise
    // unless TextToBoolean knows the word.
    if (FTypeInfo->Kind == TValueKind::Ordinal && !IsDateTime())
        return FloatIn(record) != 0;
    const QString text = TextIn(record);
    const auto value = TextToBoolean(text);
    if (!value)
        ConversionError(text, "неверное логическое значение");
    return *value;
}

QByteArray TField::AsBytes() const
{
    const TRecordData *record = ActiveRecord();
    if (IsNullIn(record))
        return {};
    // Strings and blobs give their stored bytes, so a wide string comes out as UTF-16. Ordinal
    // values give their text in the 8-bit code page.
    if (FTypeInfo->Kind != TValueKind::Ordinal && this != FDataSet->FRecIdField) {
        quint32 length = 0;
        const char *data = record->VarData(FOffset, &length);
        return QByteArray(data, length);
    }
    return UnicodeToAnsi(TextIn(record));
}

QVariant TField::OldValue() const
{
    // Decoded like Value; null when the data set has no stored record to give.
    return ValueIn(FDataSet->StoredRecord());
}

QString TField::GetText(bool display) const
{
    if (OnGetText) {
        QString text;
        // Runs a copy, so a handler that replaces or clears OnGetText does not destroy itself
        // while running. Its text is used as it stands, even when left empty, and the formats are
        // not applied.
        auto handler = OnGetText;
        handler(const_cast<TField &>(*this), text, display);
        return text;
    }
    return FormattedText(ActiveRecord(), display);
}

QString TField::FormattedText(const TRecordData *record, bool display) const
{
    if (IsNullIn(record))
        return {};
    switch (FDataType) {
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return display ? QStringLiteral("(BLOB)") : QString();
    default:
        break;
    }
    // The edit format is used when editing and only if it is set; otherwise the display format
    // serves both purposes.
    const QString &format = display || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (this == FDataSet->FRecIdField)
        return TextIn(record);
    // A yes/no value a person reads (a group's heading, a column's filter)
    // says it in words, as the grid's check box does in its mark; a format
    // "yes;no" gives the words of its own. The value's own text stays
    // "True"/"False" for packets and files.
    if (display && FDataType == ftBoolean) {
        const bool yes = TextIn(record) == u"True";
        const QStringList words = format.split(u';');
        // An empty format splits into one empty word and so falls through to the default words; so
        // does a format with more than two parts.
        if (words.size() == 2)
            return yes ? words[0] : words[1];
        return yes ? QStringLiteral("Да") : QStringLiteral("Нет");
    }
    // A fraction a person reads takes the program's decimal separator even
    // without a format; the value's own text (AsString) keeps the point the
    // packets and the server read.
    if (format.isEmpty()) {
        QString text = TextIn(record);
        if (display && HoldsFractions(FDataType))
            text.replace(u'.', QLocale().decimalPoint());
        return text;
    }
    if (IsNumeric())
        return FormatFloat(format, FloatIn(record));
    if (IsDateTime())
        return FormatDateTime(format, DateTimeIn(record));
    // Text fields ignore their format.
    return TextIn(record);
}

void TField::SetText(const QString &text)
{
    if (OnSetText) {
        // Copied before the call for the same reason as in GetText. The handler takes over
        // completely: unless it sets the value itself, nothing is written.
        auto handler = OnSetText;
        handler(*this, text);
    } else {
        SetAsString(text);
    }
}

void TField::SetDisplayFormat(const QString &format)
{
    FDisplayFormat = format;
    FDataSet->Notify(deLayoutChange);
}

void TField::SetEditFormat(const QString &format)
{
    // Gives no layout notice, unlike SetDisplayFormat: FormattedText uses this format just for
    // editing.
    FEditFormat = format;
}

void TField::SetLookupDefinition(const QString &keyFields, TdxMemData *lookupDataSet,
                                 const QString &lookupKeyFields, const QString &lookupResultField)
{
    // The four parts describe one lookup and are replaced together, so the data set hears of the
    // change once, when they fit each other.
    FKeyFields = keyFields;
    FLookupDataSet = lookupDataSet;
    FLookupKeyFields = lookupKeyFields;
    FLookupResultField = lookupResultField;
    FDataSet->Notify(deLayoutChange);
}

TdxMemData *TField::LookupDataSet() const
{
    return FLookupDataSet.data();
}

bool TField::IsComputed() const
{
    return FFieldKind != fkData && this != FDataSet->FRecIdField;
}

// Sends calculated and lookup fields to the computed record and leaves data fields, the record
// number and a null record as they are. The readers pass their record through here before touching
// FOffset.
const TRecordData *TField::Source(const TRecordData *record) const
{
    return record && FFieldKind != fkData && this != FDataSet->FRecIdField ? FDataSet->ComputedRecord(record)
                                                                           : record;
}

void TField::SetAsString(const QString &value)
{
    SetValue(QVariant(value));
}

void TField::SetAsDateTime(TDateTime value)
{
    // A field of another type gets the readable form, so a string field given 45000.5 stores
    // "15.03.2023 12:00:00" and not the number.
    if (IsDateTime())
        SetValue(QVariant(value));
    else
        SetValue(QVariant(DateTimeText(value)));
}

void TField::SetValue(const QVariant &value)
{
    // Encoding finishes before WriteField is entered, so a value that cannot be converted raises
    // with the record untouched.
    FDataSet->WriteField(*this, Encode(value));
}

std::optional<QByteArray> TField::Encode(const QVariant &value) const
{
    // nullopt stands for "no value" throughout this method and is different from a value of zero
    // bytes.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const TValueKind kind = FTypeInfo->Kind;
    if (kind != TValueKind::Ordinal) {
        // A blob holds a value only when it holds bytes, as the table stream
        // has it (an empty or null blob is written with length 0).
        if (kind == TValueKind::Blob && value.typeId() == QMetaType::QByteArray) {
            if (value.toByteArray().isEmpty())
                return std::nullopt;
            return value.toByteArray();
        }
        QString text = VariantToText(value);
        if (kind == TValueKind::String) {
            // A string value ends at its first zero character and holds at
            // most Size characters.
            if (const qsizetype zero = text.indexOf(QChar(0)); zero >= 0)
                text.truncate(zero);
            // Longer text is cut without a message; a size of 0 sets no limit.
            if (FSize > 0 && text.size() > FSize)
                text.truncate(FSize);
        }
        // An empty text clears a memo, while in a string field it stays a value of length zero.
        if (kind == TValueKind::Blob && text.isEmpty())
            return std::nullopt;
        if (FTypeInfo->CharBytes == 2 || FDataType == ftWideMemo)
            return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return UnicodeToAnsi(text);
    }

    // Empty text clears a field that does not hold text.
    const bool isText = value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
    // isText also covers byte arrays, which are read as 8-bit text. Blanks at the ends are
    // dropped, so a text of blanks clears a number or a date.
    const QString text = isText ? VariantToText(value).trimmed() : QString();
    if (isText && text.isEmpty())
        return std::nullopt;

    // Starts zeroed at the size from TypeTable; the cases below fill it in the layout that the
    // readers expect.
    QByteArray bytes(FTypeInfo->DataSize, '\0');
    char *p = bytes.data();
    switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte: {
        qint64 number = 0;
        if (isText) {
            bool ok = false;
            number = text.toLongLong(&ok);
            if (!ok)
                ConversionError(text, "неверное целое число");
        } else if (value.typeId() == QMetaType::Bool) {
            number = value.toBool() ? 1 : 0;
        } else if (IsIntegerVariant(value)) {
            number = value.toLongLong();
        } else if (IsNumberVariant(value)) {
            // Fractions are rounded, with halves going to the even neighbour: 2.5 is stored as 2.
            // The test below also stops NaN before the cast.
            const double d = std::nearbyint(value.toDouble());
            if (!(std::fabs(d) < 9.2e18))
                ConversionError(FormatFloatGeneral(value.toDouble()), "неверное целое число");
            number = static_cast<qint64>(d);
        } else {
            ConversionError(value.toString(), "неверное целое число");
        }
        // The full 64-bit range stays in force for ftLargeint; the narrower types replace it.
        qint64 low = std::numeric_limits<qint64>::min(), high = std::numeric_limits<qint64>::max();
        switch (FDataType) {
        case ftSmallint:
            low = -32768, high = 32767;
            break;
        case ftWord:
            low = 0, high = 65535;
            break;
        case ftInteger:
        case ftAutoInc:
            low = std::numeric_limits<qint32>::min(), high = std::numeric_limits<qint32>::max();
            break;
        case ftShortint:
            low = -128, high = 127;
            break;
        case ftByte:
            low = 0, high = 255;
            break;
        default:
            break;
        }
        // A number outside the type's range is refused instead of wrapping: 40000 fits ftWord but
        // not ftSmallint.
        if (number < low || number > high)
            DatabaseError(
                QStringLiteral("%1 — недопустимое значение поля '%2'. Допустимый диапазон: от %3 до %4")
                    .arg(number)
                    .arg(FFieldName)
                    .arg(low)
                    .arg(high));
        // In little-endian order the value's own bytes come first.
        char all[8];
        qToLittleEndian(number, all);
        // 300 in a ftSmallint stores 2C 01. The range check makes sure that the bytes left out
        // merely repeat the sign.
        std::memcpy(p, all, FTypeInfo->DataSize);
        return bytes;
    }
    case ftBoolean: {
        bool flag = false;
        if (isText) {
            const auto parsed = TextToBoolean(text);
            if (!parsed)
                ConversionError(text, "неверное логическое значение");
            flag = *parsed;
        } else if (value.typeId() == QMetaType::Bool || IsNumberVariant(value)) {
            flag = value.toDouble() != 0;
        } else {
            ConversionError(value.toString(), "неверное логическое значение");
        }
        // Written as 0 or 1, although the readers take whatever is not zero as true.
        qToLittleEndian<quint16>(flag ? 1 : 0, p);
        return bytes;
    }
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftBCD:
    case ftFMTBcd: {
        if (FDataType == ftBCD || FDataType == ftFMTBcd) {
            // A value put into a packed decimal gets 32 digits, 4 of them
            // after the point.
            const QString decimal = isText ? text
                                    : IsNumberVariant(value) || value.typeId() == QMetaType::Bool
                                        ? QString::number(value.toDouble(), 'f', 4)
                                        : value.toString();
            // Typed text is rounded to four decimals here: "1,23456" is stored as 1.2346. There is
            // room for 28 digits before the point.
            const TBcd bcd = StringToBcd(decimal, 32, 4);
            std::memcpy(p, &bcd, sizeof bcd);
            return bytes;
        }
        double number = 0;
        if (isText) {
            const auto parsed = TextToFloat(text);
            if (!parsed)
                ConversionError(text, "неверное число");
            number = *parsed;
        } else if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
            // A date put into a number field becomes its count of days, with the time as the
            // fraction.
            number = value.typeId() == QMetaType::QDate ? QDateToDateTime(value.toDate())
                                                        : QDateTimeToDateTime(value.toDateTime());
        } else if (value.typeId() == QMetaType::Bool || IsNumberVariant(value)) {
            number = value.toDouble();
        } else {
            ConversionError(value.toString(), "неверное число");
        }
        if (FDataType == ftExtended)
            DoubleToExtended(number, p);
        else
            qToLittleEndian(number, p);
        return bytes;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        TDateTime dateTime = 0;
        // Dates, times, texts and numbers are first brought to one TDateTime, so the range check
        // and the layouts below are written once. A time without a date falls on day 0.
        switch (value.typeId()) {
        case QMetaType::QDateTime:
            dateTime = QDateTimeToDateTime(value.toDateTime());
            break;
        case QMetaType::QDate:
            dateTime = QDateToDateTime(value.toDate());
            break;
        case QMetaType::QTime:
            dateTime = QTimeToDateTime(value.toTime());
            break;
        default:
            if (isText) {
                const auto parsed = TextToDateTime(text);
                if (!parsed)
                    ConversionError(text, "неверные дата и время");
                dateTime = *parsed;
            } else if (IsNumberVariant(value)) {
                dateTime = value.toDouble();
            } else {
                ConversionError(value.toString(), "неверные дата и время");
            }
        }
        // A TDateTime names the days from 01.01.0001 to 31.12.9999, the
        // last one the "no end" date contracts are written with.
        if (!std::isfinite(dateTime) || dateTime < -693593 || dateTime >= 2958466)
            ConversionError(FormatFloatGeneral(dateTime), "неверные дата и время");
        // ftDate keeps the day and drops the time; ftTime does the opposite.
        const TTimeStamp stamp = DateTimeToTimeStamp(dateTime);
        if (FDataType == ftDate) {
            qToLittleEndian<qint32>(stamp.Date, p);
        } else if (FDataType == ftTime) {
            qToLittleEndian<qint32>(stamp.Time, p);
        } else if (FDataType == ftDateTime) {
            // One count of milliseconds, which DateTimeIn splits again. 45000.5 is day 738594 at
            // noon, stored as 63814564800000; numbers of this size are far below 2^53, so the
            // double holds them exactly.
            qToLittleEndian<double>(static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time, p);
        } else {
            // The offsets have to match the ones DateTimeIn reads for ftTimeStamp.
            const QDateTime parts = DateTimeToQDateTime(dateTime);
            qToLittleEndian<qint16>(static_cast<qint16>(parts.date().year()), p);
            qToLittleEndian<quint16>(parts.date().month(), p + 2);
            qToLittleEndian<quint16>(parts.date().day(), p + 4);
            qToLittleEndian<quint16>(parts.time().hour(), p + 6);
            qToLittleEndian<quint16>(parts.time().minute(), p + 8);
            qToLittleEndian<quint16>(parts.time().second(), p + 10);
            qToLittleEndian<quint32>(parts.time().msec(), p + 12);
        }
        return bytes;
    }
    default:
        DatabaseError(QStringLiteral("Поле '%1' имеет неподдерживаемый тип").arg(FFieldName));
    }
}

} // namespace vorn
