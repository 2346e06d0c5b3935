#include "DateTime.h"

#include <cmath>

namespace vorn {
namespace {

const QDate DayZero(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;

} // namespace

QDateTime DateTimeFromDays(TDateTime days)
{
    if (!std::isfinite(days))
        return {};
    const double whole = std::trunc(days);
    // Before day 0 the fraction still counts forward from midnight.
    const qint64 ms = std::llround(std::fabs(days - whole) * MsPerDay);
    return QDateTime(DayZero.addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

TDateTime DaysFromDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const double whole = double(DayZero.daysTo(value.date()));
    const double fraction = value.time().msecsSinceStartOfDay() / MsPerDay;
    return whole >= 0 ? whole + fraction : whole - fraction;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return DaysFromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond)));
}

TDateTime NowDays()
{
    return DaysFromDateTime(QDateTime::currentDateTime());
}

} // namespace vorn
