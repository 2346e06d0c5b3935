/*
 * Turns numbers and dates into text by format strings. For a number, ParsedFormat splits the
 * format into sections and keeps the result per thread, FormatFloat picks the section by sign,
 * RoundDigits yields decimal digits and FormatSection lays them out with the locale's separators.
 * Dates take a separate path: FormatDateTime walks its format once, and the only state it carries
 * from field to field is whether an "m" would still mean minutes. InstallProgramLocale sets the
 * locale both use when the caller passes none.
 */
#include "DisplayFormat.h"

#include "StringUtils.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// Quotes stay in the pieces, because ParseSection needs them again to tell text from placeholders.
// A semicolon inside quotes doesn't split, and even an empty format gives one section.
QStringList SplitSections(const QString &format)
{
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

bool IsPlaceholder(QChar c)
{
    return c == '0' || c == '#' || c == '.' || c == ',';
}

// One section after parsing: "#,##0.00" gives Grouping, one minimum integer digit, and two
// decimals as both minimum and maximum; ",0.00##" has a minimum of two decimals and a maximum of
// four.
struct TSection {
    QString Prefix;
    QString Suffix;
    bool Grouping = false;
    int MinIntegerDigits = 0;
    int MinDecimals = 0;
    int MaxDecimals = 0;
    // When false, the section prints only its text and no digits of the value.
    bool HasDigits = false;
};

TSection ParseSection(const QString &text)
{
    TSection section;
    bool inNumber = false;
    bool afterPoint = false;
    bool seenZero = false;
    int decimals = 0;
    QString pendingLiteral;
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                pendingLiteral += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // A point or comma is a placeholder even amid words, so text before the number must have
        // it in quotes, or the number starts there.
        if (!IsPlaceholder(c)) {
            pendingLiteral += c;
            continue;
        }
        if (!inNumber) {
            section.Prefix = pendingLiteral;
            pendingLiteral.clear();
            inNumber = true;
        }
        // Text between the digits of a number is kept after it.
        section.Suffix += pendingLiteral;
        pendingLiteral.clear();
        if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            if (!afterPoint)
                section.Grouping = true;
        } else if (afterPoint) {
            ++decimals;
            // The last zero sets the minimum, so "0.#0" always shows two decimals.
            if (c == '0')
                section.MinDecimals = decimals;
        } else {
            section.HasDigits = true;
            if (c == '0')
                seenZero = true;
            // From the first zero on, each placeholder is a digit always shown: "0#" asks for two.
            if (seenZero)
                ++section.MinIntegerDigits;
        }
    }
    if (!inNumber)
        section.Prefix = pendingLiteral;
    else
        section.Suffix += pendingLiteral;
    section.MaxDecimals = decimals;
    // ".00" has no integer placeholder but still prints a number.
    section.HasDigits = section.HasDigits || decimals > 0;
    return section;
}

// The decimal digits of |value| rounded half away from zero to a number of
// decimals: the integer digits (no leading zeros) and exactly that many
// fraction digits.
struct TRounded {
    std::string Integer;
    std::string Fraction;

    bool IsZero() const { return Integer.empty() && Fraction.find_first_not_of('0') == std::string::npos; }
};

TRounded RoundDigits(double value, int decimals)
{
    char buffer[64];
    // 17 significant digits hold every double; rounding happens on them.
    char *end =
        std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value), std::chars_format::scientific, 16)
            .ptr;
    // to_chars writes no terminator, and the exponent is read with atoi.
    *end = '\0';
    std::string digits;
    const char *p = buffer;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    // p stands on the "e", and the exponent follows it.
    const int exponent = std::atoi(p + 1);
    // digits[0] is worth 10^exponent; keep those down to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    std::string kept;
    // A negative keep means the value is below a tenth of the last decimal and gives zero. At keep
    // = 0 no digit is kept, but the first may still round up: 0.6 without decimals becomes 1.
    if (keep >= 0) {
        kept = digits.substr(0, size_t(keep));
        kept.resize(size_t(keep), '0');
        if (keep < int(digits.size()) && digits[size_t(keep)] >= '5') {
            int i = int(kept.size()) - 1;
            // The carry runs left through the nines. 9.99 to one decimal keeps "99", which turns
            // to "00" and gets a 1 in front: 10.0.
            for (; i >= 0 && kept[size_t(i)] == '9'; --i)
                kept[size_t(i)] = '0';
            if (i >= 0)
                ++kept[size_t(i)];
            else
                kept.insert(kept.begin(), '1');
        }
    }
    // Small values lack leading zeros: 0.05 to two decimals keeps only "5" and needs "05" before
    // the split.
    if (int(kept.size()) < decimals)
        kept.insert(0, size_t(decimals) - kept.size(), '0');
    TRounded rounded;
    rounded.Integer = kept.substr(0, kept.size() - size_t(decimals));
    rounded.Fraction = kept.substr(kept.size() - size_t(decimals));
    // Below one nothing remains of the integer part; a leading 0 comes only from MinIntegerDigits.
    rounded.Integer.erase(0, rounded.Integer.find_first_not_of('0'));
    return rounded;
}

QString FormatSection(const TSection &section, TRounded digits, bool sign, const QLocale &locale)
{
    std::string &fraction = digits.Fraction;
    // The digits come with the maximum of decimals, and surplus zeros are cut here: 1.5 by
    // "0.00##" goes from "5000" to "50".
    while (int(fraction.size()) > section.MinDecimals && fraction.back() == '0')
        fraction.pop_back();
    std::string &integer = digits.Integer;
    if (int(integer.size()) < section.MinIntegerDigits)
        integer.insert(0, size_t(section.MinIntegerDigits) - integer.size(), '0');
    QString number;
    if (section.HasDigits) {
        number = QString::fromLatin1(integer.data(), qsizetype(integer.size()));
        if (section.Grouping) {
            const QString separator = locale.groupSeparator();
            // Counts from the right and stops before position 0, so 1234567 is split before its 5
            // and its 2, and 123 stays whole.
            for (qsizetype i = number.size() - 3; i > 0; i -= 3)
                number.insert(i, separator);
        }
        if (!fraction.empty())
            number += locale.decimalPoint() + QLatin1String(fraction.data(), qsizetype(fraction.size()));
    }
    // The minus stands before the prefix text, not next to the digits.
    return (sign ? QStringLiteral("-") : QString()) + section.Prefix + number + section.Suffix;
}

// A format's sections, read once: a list shows thousands of cells in a
// handful of formats.
struct TFloatFormat {
    TSection Positive;
    // Unset when the section is missing or empty; Positive is then used, as it is for Zero.
    std::optional<TSection> Negative;
    std::optional<TSection> Zero;
};

// The reference points into the thread's own list and holds only until the next call with a new
// format, which may move or drop entries.
const TFloatFormat &ParsedFormat(const QString &format)
{
    constexpr size_t Kept = 32;
    thread_local std::vector<std::pair<QString, TFloatFormat>> formats;
    for (const auto &[text, parsed] : formats)
        if (text == format)
            return parsed;
    // The entry added first is dropped, however often it is used.
    if (formats.size() == Kept)
        formats.erase(formats.begin());
    const QStringList texts = SplitSections(format);
    TFloatFormat parsed;
    parsed.Positive = ParseSection(texts[0]);
    if (texts.size() > 1 && !texts[1].isEmpty())
        parsed.Negative = ParseSection(texts[1]);
    if (texts.size() > 2 && !texts[2].isEmpty())
        parsed.Zero = ParseSection(texts[2]);
    formats.emplace_back(format, std::move(parsed));
    return formats.back().second;
}

} // namespace

QString FormatFloat(const QString &format, double value, const QLocale &locale)
{
    // Infinity and NaN have no digits to lay out, so they take the general form whatever the
    // format.
    if (format.isEmpty() || !std::isfinite(value)) {
        QString text = FormatFloatGeneral(value);
        return text.replace('.', locale.decimalPoint());
    }
    const TFloatFormat &parsed = ParsedFormat(format);
    const bool ownNegative = value < 0 && parsed.Negative;
    const TSection &section = ownNegative ? *parsed.Negative : parsed.Positive;
    TRounded digits = RoundDigits(value, section.MaxDecimals);
    // A value that rounds to zero counts as zero and loses its sign: -0.004 by "0.00" shows no
    // minus. Its digits are made anew because the zero section may have other decimals.
    if (value == 0 || digits.IsZero()) {
        const TSection &zero = parsed.Zero ? *parsed.Zero : parsed.Positive;
        return FormatSection(zero, RoundDigits(0, zero.MaxDecimals), false, locale);
    }
    // A negative section replaces the minus: -5 by "0;(0)" gives "(5)".
    return FormatSection(section, std::move(digits), value < 0 && !ownNegative, locale);
}

} // namespace vorn

namespace vorn {

QString FormatDateTime(const QString &format, TDateTime value, const QLocale &locale)
{
    const QDateTime moment = DateTimeFromDays(value);
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    const qsizetype n = format.size();
    // Minutes take "m" only right after an hour (as in "hh:mm").
    bool afterHour = false;
    // The length of the run of one letter from a position, upper and lower case alike.
    auto run = [&](qsizetype at) {
        qsizetype end = at;
        while (end < n && format[end].toLower() == format[at].toLower())
            ++end;
        return end - at;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype close = format.indexOf(c, i + 1);
            // An unclosed quote takes in the rest of the format.
            const qsizetype end = close < 0 ? n : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const qsizetype count = run(i);
        auto number = [&](int v, int width) {
            out += QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
        };
        if (lower == u'd') {
            if (count >= 4)
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (count == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                number(date.day(), int(count));
            // Runs longer than four are used up in parts: "ddddd" gives the day's full name and
            // then its number.
            i += std::min<qsizetype>(count, 4);
        } else if (lower == u'm' && afterHour && count <= 2) {
            // In "hh:mm" this is the minute, in "dd.mm" the month. The claim is used up here, so
            // another "mm" is the month again.
            number(time.minute(), int(count));
            afterHour = false;
            i += count;
        } else if (lower == u'm') {
            // The standalone form is the month's name by itself, which in Russian differs from the
            // form after a day number.
            if (count >= 4)
                out += locale.standaloneMonthName(date.month(), QLocale::LongFormat);
            else if (count == 3)
                out += locale.standaloneMonthName(date.month(), QLocale::ShortFormat);
            else
                number(date.month(), int(count));
            i += std::min<qsizetype>(count, 4);
        } else if (lower == u'y') {
            if (count <= 2)
                number(date.year() % 100, 2);
            else
                number(date.year(), 4);
            i += count;
        } else if (lower == u'h') {
            number(time.hour(), int(std::min<qsizetype>(count, 2)));
            afterHour = true;
            i += count;
            // Skips the reset at the end of the loop, which would clear the flag just set.
            continue;
        } else if (lower == u'n') {
            number(time.minute(), int(std::min<qsizetype>(count, 2)));
            i += count;
        } else if (lower == u's') {
            number(time.second(), int(std::min<qsizetype>(count, 2)));
            i += count;
        } else if (lower == u'z') {
            number(time.msec(), count >= 3 ? 3 : 1);
            i += count;
        } else if (c == u'/') {
            out += u'.';
            ++i;
        } else {
            out += c;
            ++i;
            // A separator keeps an hour's claim on the next "m".
            if (c != u':' && c != u' ')
                afterHour = false;
            continue;
        }
        // Fields other than the hour, and the slash, come through here and end the hour's claim;
        // quoted text doesn't, so minutes may follow it.
        if (lower != u'h')
            afterHour = afterHour && (lower == u':');
    }
    return out;
}

void InstallProgramLocale(const QLocale &locale)
{
    // Affects QLocale objects default-constructed from now on, among them the default arguments of
    // FormatFloat and FormatDateTime.
    QLocale::setDefault(locale);
}

} // namespace vorn
