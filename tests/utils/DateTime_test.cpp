// Day counts name days on the wall clock: a date typed, kept, read and
// written is that day in every time zone, also one whose midnight the local
// clock skipped; the program's clock gives now and today to every default.
#include "DateTime.h"
#include "TextUtils.h"
#include "TimeZones.h"
#include "WallClock.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(DayCounts, ADayWhoseMidnightTheLocalClockSkippedIsThatDay)
{
    for (const TSkippedMidnight &day : SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        TLocalTimeZone zone(day.Zone);
        ExpectMidnightSkipped(day);
        const TDateTime days = QDate(1899, 12, 30).daysTo(day.Day);
        EXPECT_EQ(EncodeDateTime(day.Day.year(), day.Day.month(), day.Day.day()), days);
        EXPECT_EQ(DateTimeFromDays(days).date(), day.Day);
        EXPECT_EQ(DateTimeFromDays(days).time(), QTime(0, 0));
        EXPECT_EQ(DateTimeFromDays(days + 0.25).time(), QTime(6, 0));
        EXPECT_EQ(ParseDateTime(day.Typed()), days);
        EXPECT_DOUBLE_EQ(ParseDateTime(day.Typed() + QStringLiteral(" 00:20")), days + 20 / 1440.0);
        EXPECT_EQ(DaysFromDateTime(WallDateTimeFromString(day.Typed(), QStringLiteral("dd.MM.yyyy"))), days);
        EXPECT_DOUBLE_EQ(DaysFromDateTime(WallDateTimeFromString(day.Typed() + QStringLiteral(" 00:20:00"),
                                                                 QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
                         days + 20 / 1440.0);
    }
    EXPECT_FALSE(
        WallDateTimeFromString(QStringLiteral("31.02.2026"), QStringLiteral("dd.MM.yyyy")).isValid());
}

// The person's day in Almaty just after midnight of the new year, wherever
// the server's clock stands: SYSDATE is that moment too.
TEST(DayCounts, NowAndTodayComeFromTheProgramsClock)
{
    TLocalTimeZone zone("Asia/Almaty");
    SetProgramClock([] { return QDateTime(QDate(2027, 1, 1), QTime(0, 30)); });
    EXPECT_EQ(ProgramToday(), QDate(2027, 1, 1));
    EXPECT_DOUBLE_EQ(NowDays(), EncodeDateTime(2027, 1, 1, 0, 30));
    EXPECT_DOUBLE_EQ(ParseDateTime(QStringLiteral("sysdate")), NowDays());
    SetProgramClock({});
    EXPECT_LE(std::abs(NowDays() - DaysFromDateTime(QDateTime::currentDateTime())), 1.0 / 24);
}
