// The date-time of packets, tables and SQL texts: days since 30 December 1899,
// the fraction being the time of day.
#pragma once

#include <QDateTime>

namespace vorn {

using TDateTime = double;

// Local wall-clock date and time of a day count (and back). Day 0 is
// 30 December 1899, 00:00.
QDateTime DateTimeFromDays(TDateTime days);
TDateTime DaysFromDateTime(const QDateTime &value);

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

// The current local date and time as a day count.
TDateTime NowDays();

} // namespace vorn
