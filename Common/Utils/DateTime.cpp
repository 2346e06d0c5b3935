#include "DateTime.h"

#include "WallClock.h"

#include <cmath>

namespace vorn {
namespace {

const QDate DayZero(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;

std::function<QDateTime()> &ProgramClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// A day count names a date and a time on the wall clock, in no time zone: a
// date is that day in every zone, also where the local clock skipped its
// midnight (Asia/Almaty on 01.04.1984, Pacific/Kiritimati all of 31.12.1994).
// The QDateTime is therefore in UTC, which skips no hour; only its date()
// and time() mean anything.
QDateTime DateTimeFromDays(TDateTime days)
{
    if (!std::isfinite(days))
        return {};
    const double whole = std::trunc(days);
    // Before day 0 the fraction still counts forward from midnight.
    const qint64 ms = std::llround(std::fabs(days - whole) * MsPerDay);
    return QDateTime(DayZero.addDays(qint64(whole)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// The date and time on the value's own clock.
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
    return DaysFromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC));
}

TDateTime NowDays()
{
    return DaysFromDateTime(ProgramNow());
}

QDateTime WallDateTimeFromString(const QString &text, const QString &format)
{
    return QDateTime::fromString(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
}

QDateTime ProgramNow()
{
    const std::function<QDateTime()> &clock = ProgramClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate ProgramToday()
{
    return ProgramNow().date();
}

void SetProgramClock(std::function<QDateTime()> now)
{
    ProgramClock() = std::move(now);
}

} // namespace vorn
