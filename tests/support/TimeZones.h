#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

namespace vorn::test {

// The machine's clock set to another time zone for a scope, as a person
// whose machine stands there sees it; the zone before comes back at its end.
class TLocalTimeZone {
public:
    explicit TLocalTimeZone(const char *zone)
    {
        if (const char *before = std::getenv("TZ"))
            FBefore = QByteArray(before);
        Set(zone);
    }
    ~TLocalTimeZone()
    {
        if (FBefore)
            Set(FBefore->constData());
        else
            Set(nullptr);
    }
    TLocalTimeZone(const TLocalTimeZone &) = delete;
    TLocalTimeZone &operator=(const TLocalTimeZone &) = delete;

private:
    static void Set(const char *zone)
    {
        if (zone)
            ::setenv("TZ", zone, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<QByteArray> FBefore;
};

// A day whose midnight a zone's clock skipped: Almaty moved its clocks at
// midnight on 1 April 1981-1984, Kiritimati skipped the first 40 minutes of
// 01.10.1979 and all of 31.12.1994.
struct TSkippedMidnight {
    const char *Zone;
    QDate Day;
    QString Typed() const { return Day.toString(QStringLiteral("dd.MM.yyyy")); }
};

inline const std::vector<TSkippedMidnight> &SkippedMidnights()
{
    static const std::vector<TSkippedMidnight> days{{"Asia/Almaty", QDate(1984, 4, 1)},
                                                    {"Pacific/Kiritimati", QDate(1994, 12, 31)},
                                                    {"Pacific/Kiritimati", QDate(1979, 10, 1)}};
    return days;
}

// Fails the test where the machine's zone data knows no gap at that
// midnight: the case would then show nothing.
inline void ExpectMidnightSkipped(const TSkippedMidnight &day)
{
    EXPECT_FALSE(QDateTime(day.Day, QTime(0, 0)).isValid())
        << day.Zone << " keeps the midnight of " << day.Typed().toStdString() << ": is tzdata installed?";
}

} // namespace vorn::test
