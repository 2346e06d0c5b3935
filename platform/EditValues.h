// What a person types into the date, time, spin and currency editors and
// the values those texts stand for, kept apart from the widgets. An empty
// text stands for no value (a null variant); a text that stands for none
// raises EConvertError with a message for the person.
#pragma once

#include "DateTime.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace vorn {

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString &message)
        : std::runtime_error(message.toStdString()), FMessage(message)
    {
    }
    const QString &Message() const { return FMessage; }

private:
    QString FMessage;
};

// Two edit values are the same when both are empty (null or an empty text)
// or when they compare equal.
bool SameEditValue(const QVariant &a, const QVariant &b);

// Dates: "dd.mm.yyyy", also with one-digit parts, two-digit years (within
// fifty years of this one) and "/" or "-" between the parts. The value is a
// TDateTime of whole days.
QVariant DateEditTextToValue(const QString &text);
QString DateEditValueToText(const QVariant &value);

// Times of day: "h", "h:n" or "h:n:s"; the value is the fraction of a day.
QVariant TimeEditTextToValue(const QString &text);
QString TimeEditValueToText(const QVariant &value);

// Whole numbers within minValue..maxValue, a range that applies only when
// maxValue is above minValue.
QVariant SpinEditTextToValue(const QString &text, int minValue = 0, int maxValue = 0);
QString SpinEditValueToText(const QVariant &value);

// Numbers: "," or "." as the decimal separator, blanks between the digit
// groups; when both separators are typed the last one is the decimal one.
QVariant CurrencyEditTextToValue(const QString &text);
// While editing, the number in full without grouping; otherwise through
// the display format (FormatFloat's form), or with grouping and
// decimalPlaces decimals when the format is empty.
QString CurrencyEditValueToText(const QVariant &value, const QString &displayFormat, int decimalPlaces,
                                bool editing, const QLocale &locale = QLocale());

} // namespace vorn
