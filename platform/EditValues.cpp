#include "EditValues.h"

#include "DisplayFormat.h"
#include "Field.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {
namespace {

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

[[noreturn]] void NotValid(const QString &text, const char *what)
{
    throw EConvertError(QStringLiteral("'%1' — %2").arg(text, QString::fromUtf8(what)));
}

} // namespace

bool SameEditValue(const QVariant &a, const QVariant &b)
{
    const bool aEmpty = IsEmptyValue(a);
    const bool bEmpty = IsEmptyValue(b);
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;
    if (a.typeId() == b.typeId())
        return a == b;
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
    const int first = match.hasCaptured(4) ? 4 : 1;
    int year = match.captured(first + 2).toInt();
    if (match.capturedLength(first + 2) == 2) {
        // Two-digit years fall within fifty years either side of this one.
        const int centuryBase = QDate::currentDate().year() - 50;
        year += centuryBase / 100 * 100;
        if (year < centuryBase)
            year += 100;
    }
    const QDate date(year, match.captured(first + 1).toInt(), match.captured(first).toInt());
    if (!date.isValid() || year < 1)
        NotValid(trimmed, "неверная дата");
    return QDateToDateTime(date);
}

QString DateEditValueToText(const QVariant &value)
{
    if (IsEmptyValue(value))
        return {};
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
    return FormatDateTime(QStringLiteral("hh:nn:ss"), days - std::floor(days));
}

QVariant SpinEditTextToValue(const QString &text, int minValue, int maxValue)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    const qint64 number = pattern.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok) : 0;
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        NotValid(trimmed, "неверное целое число");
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

QVariant CurrencyEditTextToValue(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    QString number;
    for (QChar c : text)
        if (!c.isSpace())
            number += c;
    if (number.isEmpty())
        return {};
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
    const double value = pattern.match(number).hasMatch() ? QLocale::c().toDouble(number, &ok) : 0;
    if (!ok || !std::isfinite(value))
        NotValid(text.trimmed(), "неверное число");
    return value;
}

QString CurrencyEditValueToText(const QVariant &value, const QString &displayFormat, int decimalPlaces,
                                bool editing, const QLocale &locale)
{
    if (IsEmptyValue(value))
        return {};
    const double number = value.toDouble();
    if (editing) {
        QString text = QString::number(number, 'f', QLocale::FloatingPointShortest);
        return text.replace(u'.', locale.decimalPoint());
    }
    QString format = displayFormat;
    if (format.isEmpty())
        format =
            decimalPlaces > 0 ? QStringLiteral(",0.") + QString(decimalPlaces, u'0') : QStringLiteral(",0");
    return FormatFloat(format, number, locale);
}

} // namespace vorn
