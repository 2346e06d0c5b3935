// The wall clock: date-times of no time zone read from texts, and the
// program's own clock of now and today.
#pragma once

#include <QDateTime>

#include <functional>

namespace vorn {

// A date and time read by a format as a wall-clock date-time of no zone,
// as DateTimeFromDays gives them (in UTC, which skips no hour); invalid when
// the text does not match. Read in the local zone, a time its clock skipped
// would not read at all and a skipped midnight would read as a later hour.
QDateTime WallDateTimeFromString(const QString &text, const QString &format);

// The program's clock: the local date and time that every default of the
// program takes for now and today (new records' dates, report periods,
// calendars, the policies in force), NowDays included, so that no two of
// them stand on different days.
QDateTime ProgramNow();
QDate ProgramToday();
// Puts another clock in force (a test's, giving local date-times); an empty
// function gives the system's back. Set it before the program's threads run.
void SetProgramClock(std::function<QDateTime()> now);

} // namespace vorn
