/*
 * Converts between the text of the date, time, spin and currency editors and the variants behind
 * them, and words the messages that refuse a text. The parsers share one shape: surrounding blanks
 * go, blank text becomes a null variant, a static pattern checks the form, and range checks
 * follow; a refusal leaves as EConvertError, carrying the text as typed. The way back starts from
 * the same test for emptiness, so null turns into blank text again. The helpers for pasted text
 * work in pairs: one function lists the offending characters by name, and a message function joins
 * that list into a sentence. Nothing here changes shared state, so the functions can be called in
 * whatever order suits the editor.
 */
#include "EditValues.h"

#include "CodePage.h"
#include "DisplayFormat.h"
#include "Field.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {
namespace {

// The digits a double keeps of any number written with them.
constexpr int MaxExactDigits = std::numeric_limits<double>::digits10;

// Zero is a value, not an absence: a number 0 or a time of midnight gets past this test, while
// null, "" and an empty byte array do not.
bool IsEmptyValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty();
    default:
        return false;
    }
}

// Takes a fixed UTF-8 wording. The two-argument form of arg fills both places in one pass, so a
// "%2" typed by the person stays as typed instead of being replaced by the reason.
[[noreturn]] void NotValid(const QString &text, const char *what)
{
    throw EConvertError(QStringLiteral("'%1' — %2").arg(text, QString::fromUtf8(what)));
}

// For reasons that were themselves put together with arg, such as the ones naming a limit.
[[noreturn]] void NotValid(const QString &text, const QString &what)
{
    throw EConvertError(QStringLiteral("'%1' — %2").arg(text, what));
}

// A count with its noun as "не более" and "из" want it: "1 символа",
// "20 символов", "21 символа".
QString CountOf(qsizetype count, const char *one, const char *many)
{
    // The genitive needs just two forms. 21 gives 21 % 10 == 1 and takes the singular; 111 also
    // ends in 1, but 111 % 100 == 11 sends it to the plural.
    const bool single = count % 10 == 1 && count % 100 != 11;
    return QString::number(count) + u' ' + QString::fromUtf8(single ? one : many);
}

// A character as the messages name it: "U+0007", "U+1F600".
QString CodeOf(char32_t code)
{
    // Padding widens short codes to four digits and leaves longer ones whole: 7 becomes "0007",
    // 1F600 stays at five digits.
    return QStringLiteral("U+") + QString::number(code, 16).toUpper().rightJustified(4, u'0');
}

// Starts in lower case because TextTooLongMessage uses it in mid-sentence; the messages that begin
// with it raise the first letter themselves. The result is never empty, which is what lets them
// call front() on it.
QString FieldNamed(const QString &caption)
{
    return caption.isEmpty() ? QStringLiteral("поле") : QStringLiteral("поле «%1»").arg(caption);
}

} // namespace

bool SameEditValue(const QVariant &a, const QVariant &b)
{
    // Emptiness is settled before types are compared, so null equals "" although the types differ,
    // and null does not equal 0.
    const bool aEmpty = IsEmptyValue(a);
    const bool bEmpty = IsEmptyValue(b);
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;
    if (a.typeId() == b.typeId())
        return a == b;
    // Values of different types are compared after conversion, so an int 5 and a double 5.0 are
    // the same. Types that cannot be ordered against each other come out as different.
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

QVariant DateEditTextToValue(const QString &text)
{
    // With separators, or as eight digits "ddmmyyyy" typed without them.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:(\d{1,2})[./-](\d{1,2})[./-](\d{2}|\d{4})|(\d{2})(\d{2})(\d{4}))$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        NotValid(trimmed, "неверная дата");
    // The pattern has two branches with their own groups: 1 to 3 for parts with separators, 4 to 6
    // for eight bare digits. "01052024" fills 4 to 6, so first is 4 and day, month and year are
    // read from 4, 5 and 6.
    const int first = match.hasCaptured(4) ? 4 : 1;
    int year = match.captured(first + 2).toInt();
    if (match.capturedLength(first + 2) == 2) {
        // Two-digit years fall within fifty years either side of this one.
        const int centuryBase = QDate::currentDate().year() - 50;
        // Puts the year into the hundred years that begin at centuryBase. If the current year is
        // 2030, the base is 1980: "80" becomes 1980 and stays, while "79" becomes 1979, lies below
        // the base and moves to 2079.
        year += centuryBase / 100 * 100;
        if (year < centuryBase)
            year += 100;
    }
    const QDate date(year, match.captured(first + 1).toInt(), match.captured(first).toInt());
    // The pattern checks digits alone; a day the calendar lacks, such as 31.02, is caught here.
    if (!date.isValid() || year < 1)
        NotValid(trimmed, "неверная дата");
    const TDateTime value = QDateToDateTime(date);
    // Day 0 is a real calendar day but lies below FirstEditDate, so it is refused. The bounds in
    // the message are formatted from the same constants, so the two cannot drift apart.
    if (value < FirstEditDate || value > LastEditDate)
        NotValid(trimmed, QStringLiteral("дата вне допустимого диапазона от %1 до %2")
                              .arg(DateEditValueToText(FirstEditDate), DateEditValueToText(LastEditDate)));
    return value;
}

QString DateEditValueToText(const QVariant &value)
{
    if (IsEmptyValue(value))
        return {};
    // The floor drops the time of day: 1.75 is shown as day 1, 31.12.1899.
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), std::floor(value.toDouble()));
}

QVariant TimeEditTextToValue(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{1,2})(?::(\d{1,2}))?(?::(\d{1,2}))?$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        NotValid(trimmed, "неверное время");
    // A part left out is captured as empty text, which toInt turns into 0: "9" is 09:00:00 and
    // "9:5" is 09:05:00. QTime then refuses hours above 23 and minutes or seconds above 59.
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!time.isValid())
        NotValid(trimmed, "неверное время");
    return QTimeToDateTime(time);
}

QString TimeEditValueToText(const QVariant &value)
{
    if (IsEmptyValue(value))
        return {};
    const double days = value.toDouble();
    // Keeps the part of the value after the whole days: 1.75 leaves 0.75, shown as 18:00:00.
    return FormatDateTime(QStringLiteral("hh:nn:ss"), days - std::floor(days));
}

QVariant SpinEditTextToValue(const QString &text, int minValue, int maxValue)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    // The text is read into 64 bits so that 3000000000 is recognised as too large for an int
    // instead of wrapping. When the pattern fails, ok stays false, so a wrong form and an overflow
    // are refused by the same test.
    const qint64 number = pattern.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok) : 0;
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        NotValid(trimmed, "неверное целое число");
    // Equal bounds, as in the defaults 0 and 0, switch the range off.
    if (maxValue > minValue && (number < minValue || number > maxValue))
        throw EConvertError(QStringLiteral("%1 вне допустимого диапазона от %2 до %3")
                                .arg(number)
                                .arg(minValue)
                                .arg(maxValue));
    return int(number);
}

QString SpinEditValueToText(const QVariant &value)
{
    return IsEmptyValue(value) ? QString() : QString::number(value.toLongLong());
}

// Works in stages: blanks out, separators reduced to one point, the form checked, then the typed
// digits counted against the field and against what a double can hold. The counting uses the text,
// because the double has already been rounded.
QVariant CurrencyEditTextToValue(const QString &text, const TNumberLimits &limits)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    QString number;
    // Blanks inside the number go too, including the no-break space used to group digits, so "1
    // 234,50" becomes "1234,50".
    for (QChar c : text)
        if (!c.isSpace())
            number += c;
    if (number.isEmpty())
        return {};
    // Position of the last separator of either kind; it matters just when both kinds occur.
    // "1.234.567,89" keeps the comma and loses the points. With one kind alone nothing is removed,
    // so "1,234" is 1.234 and "1,234,567" fails the pattern.
    const qsizetype point = std::max(number.lastIndexOf(u','), number.lastIndexOf(u'.'));
    const bool bothKinds = number.contains(u',') && number.contains(u'.');
    if (bothKinds) {
        // The last separator is the decimal one; the others group digits.
        QString plain;
        for (qsizetype i = 0; i < number.size(); ++i)
            if (i == point || (number[i] != u',' && number[i] != u'.'))
                plain += number[i];
        number = plain;
    }
    number.replace(u',', u'.');
    bool ok = false;
    // The pattern keeps out exponents and words such as "inf", which the locale's parser would
    // accept. "5." and ".5" pass; a lone "." does not.
    const double value = pattern.match(number).hasMatch() ? QLocale::c().toDouble(number, &ok) : 0;
    if (!ok || !std::isfinite(value))
        NotValid(text.trimmed(), "неверное число");
    // The digits as typed, not as the double rounded them: a number the
    // field or the double cannot keep would be saved as another one.
    const QStringView digits =
        QStringView(number).mid(number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0);
    // whole and fraction are views into number, so number must not change from here on. Zeros that
    // add nothing are trimmed before counting: "0012.500" counts as "12" and "5".
    const qsizetype pointAt = digits.indexOf(u'.');
    QStringView whole = pointAt < 0 ? digits : digits.left(pointAt);
    QStringView fraction = pointAt < 0 ? QStringView() : digits.mid(pointAt + 1);
    while (!whole.isEmpty() && whole.front() == u'0')
        whole = whole.mid(1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    if (limits.IntegerDigits > 0 && whole.size() > limits.IntegerDigits)
        NotValid(text.trimmed(), QStringLiteral("число не помещается в поле: не более %1 до запятой")
                                     .arg(CountOf(limits.IntegerDigits, "цифры", "цифр")));
    // Zero is a real limit here, meaning no decimals, and -1 lifts it. With Decimals at 2, "1,250"
    // passes because its last zero was trimmed, while "1,255" is refused instead of being rounded.
    if (limits.Decimals >= 0 && fraction.size() > limits.Decimals)
        NotValid(text.trimmed(), QStringLiteral("число не помещается в поле: не более %1 после запятой")
                                     .arg(CountOf(limits.Decimals, "цифры", "цифр")));
    // Zeros at either end say where the point stands, not how exact the number is, so they are not
    // counted. 0.00012 has two significant digits and so has 1500000000000000000, but
    // 1234567890123456 has sixteen and is refused.
    QString significant = whole.toString() + fraction.toString();
    while (significant.startsWith(u'0'))
        significant.remove(0, 1);
    while (significant.endsWith(u'0'))
        significant.chop(1);
    if (significant.size() > MaxExactDigits)
        NotValid(text.trimmed(), QStringLiteral("число не сохраняется точно: не более %1")
                                     .arg(CountOf(MaxExactDigits, "значащей цифры", "значащих цифр")));
    return value;
}

QString CurrencyEditValueToText(const QVariant &value, const QString &displayFormat, int decimalPlaces,
                                bool editing, const QLocale &locale)
{
    if (IsEmptyValue(value))
        return {};
    const double number = value.toDouble();
    if (editing) {
        // The shortest digits that read back as the same double, without an exponent, so leaving
        // the editor unchanged does not alter the value.
        QString text = QString::number(number, 'f', QLocale::FloatingPointShortest);
        return text.replace(u'.', locale.decimalPoint());
    }
    // With no format given, two decimals make ",0.00", and zero or fewer make ",0".
    QString format = displayFormat;
    if (format.isEmpty())
        format =
            decimalPlaces > 0 ? QStringLiteral(",0.") + QString(decimalPlaces, u'0') : QStringLiteral(",0");
    return FormatFloat(format, number, locale);
}

QString OneLineText(const QString &text)
{
    // Line breaks at the end are cut first so that they do not turn into trailing blanks.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    QString line;
    line.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        // The CR of a CR LF pair is skipped and its LF becomes the blank, which gives one blank
        // per pair: "a\r\nb\n" becomes "a b".
        if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n')
            continue;
        line += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    }
    return line;
}

QStringList UnkeptCharacters(const QString &text)
{
    QStringList names;
    QList<char32_t> seen;
    for (const char32_t code : text.toUcs4()) {
        // UnicodeToAnsiChar answers '?' for a character it has no byte for, so a real question
        // mark has to be let through before asking. Codes from 0x10000 up do not fit one QChar and
        // count as not kept.
        const bool kept = code == U'?' || (code < 0x10000 && UnicodeToAnsiChar(QChar(char16_t(code))) != '?');
        if (kept || seen.contains(code))
            continue;
        seen << code;
        names << QStringLiteral("«%1» (%2)").arg(QString::fromUcs4(&code, 1), CodeOf(code));
    }
    return names;
}

QStringList ControlCharacters(const QString &text)
{
    QStringList names;
    // Walking by code point keeps a surrogate pair together as one character. Duplicates are found
    // by comparing the finished names.
    for (const char32_t code : text.toUcs4())
        if ((code < U'\t' || code > U'\r') && QChar::category(code) == QChar::Other_Control
            && !names.contains(CodeOf(code)))
            names << CodeOf(code);
    return names;
}

QString ControlCharactersMessage(const QString &caption, const QStringList &characters)
{
    QString field = FieldNamed(caption);
    // "поле" opens the sentence here, so its first letter is raised.
    field.front() = field.front().toUpper();
    return QStringLiteral("%1 не принимает %2 %3. Текст не изменён.")
        .arg(field,
             characters.size() == 1 ? QStringLiteral("управляющий символ")
                                    : QStringLiteral("управляющие символы"),
             characters.join(QStringLiteral(", ")));
}

QString CharactersNotTakenMessage(const QString &caption, const QString &takes, const QStringList &characters)
{
    QString field = FieldNamed(caption);
    field.front() = field.front().toUpper();
    QString text = QStringLiteral("%1 принимает только %2").arg(field, takes);
    // An empty list leaves the clause out, and the sentence then names just what the field takes.
    if (!characters.isEmpty())
        text += QStringLiteral(", но не %1").arg(characters.join(QStringLiteral(", ")));
    return text + QStringLiteral(". Текст не изменён.");
}

QString TextTooLongMessage(const QString &caption, qsizetype length, int maxLength)
{
    // Both counts go through CountOf, so a length of 21 reads "21 символа" and a limit of 20 reads
    // "20 символов".
    return QStringLiteral("Текст из %1 не помещается в %2: в нём не более %3. Текст не изменён.")
        .arg(CountOf(length, "символа", "символов"), FieldNamed(caption),
             CountOf(maxLength, "символа", "символов"));
}

QString UnkeptCharactersMessage(const QString &caption, const QStringList &characters)
{
    QString field = FieldNamed(caption);
    field.front() = field.front().toUpper();
    // "нет" governs the genitive, hence "символа" and "символов" where ControlCharactersMessage
    // has the accusative.
    return QStringLiteral("%1 хранит текст в кодировке Windows-1251, в которой нет %2 %3. Текст не изменён.")
        .arg(field, characters.size() == 1 ? QStringLiteral("символа") : QStringLiteral("символов"),
             characters.join(QStringLiteral(", ")));
}

} // namespace vorn
