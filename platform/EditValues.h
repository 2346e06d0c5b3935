// What a person types into the date, time, spin and currency editors and
// the values those texts stand for, kept apart from the widgets. An empty
// text stands for no value (a null variant); a text that stands for none
// raises EConvertError with a message for the person.
#pragma once

#include "DateTime.h"

#include <QLocale>
#include <QString>
#include <QStringList>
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
// TDateTime of whole days, from FirstEditDate to LastEditDate.
QVariant DateEditTextToValue(const QString &text);
// A packet carries a date only above day 0 (30.12.1899 goes as no date at
// all), and a TDateTime names no day past 31.12.9999.
inline constexpr TDateTime FirstEditDate = 1;      // 31.12.1899
inline constexpr TDateTime LastEditDate = 2958465; // 31.12.9999
QString DateEditValueToText(const QVariant &value);

// Times of day: "h", "h:n" or "h:n:s"; the value is the fraction of a day.
QVariant TimeEditTextToValue(const QString &text);
QString TimeEditValueToText(const QVariant &value);

// Whole numbers within minValue..maxValue, a range that applies only when
// maxValue is above minValue.
QVariant SpinEditTextToValue(const QString &text, int minValue = 0, int maxValue = 0);
QString SpinEditValueToText(const QVariant &value);

// What a number field keeps: at most IntegerDigits digits before the
// decimal separator and Decimals after it (0 and -1: no limit of the field).
// Whatever the field, a number of more than 15 significant digits is no
// number a double keeps exactly.
struct TNumberLimits {
    int IntegerDigits = 0;
    int Decimals = -1;
};

// Numbers: "," or "." as the decimal separator, blanks between the digit
// groups; when both separators are typed the last one is the decimal one.
QVariant CurrencyEditTextToValue(const QString &text, const TNumberLimits &limits = {});
// While editing, the number in full without grouping; otherwise through
// the display format (FormatFloat's form), or with grouping and
// decimalPlaces decimals when the format is empty.
QString CurrencyEditValueToText(const QVariant &value, const QString &displayFormat, int decimalPlaces,
                                bool editing, const QLocale &locale = QLocale());

// What a one-line editor keeps of a text pasted into it, which is what it
// shows: line breaks at the end are dropped, and each other line break (CR
// LF as one), tab or control character becomes one blank.
QString OneLineText(const QString &text);

// The characters Windows-1251 has no byte for, each named once in the order
// they first come, as "«Қ» (U+049A)"; a character beyond the basic plane
// counts as one.
QStringList UnkeptCharacters(const QString &text);

// The messages that refuse a text typed or pasted into a field (named by
// its caption) that is longer than the field keeps, or that holds characters
// its 8-bit storage lacks (named as UnkeptCharacters names them).
QString TextTooLongMessage(const QString &caption, qsizetype length, int maxLength);
QString UnkeptCharactersMessage(const QString &caption, const QStringList &characters);

// The control characters of the text other than line breaks and tabs
// (U+0009 to U+000D, which a one-line editor keeps as blanks), each named
// once as "U+0007": a field would keep them unseen, or as blanks nobody
// typed.
QStringList ControlCharacters(const QString &text);
QString ControlCharactersMessage(const QString &caption, const QStringList &characters);
// The message that refuses a text typed or pasted into a field that takes
// only some characters (a number's, a date's): what it takes, in words
// ("цифры и знак в начале"), and the characters it does not, named as
// UnkeptCharacters names them (none: they stand where they cannot).
QString CharactersNotTakenMessage(const QString &caption, const QString &takes,
                                  const QStringList &characters);

} // namespace vorn
