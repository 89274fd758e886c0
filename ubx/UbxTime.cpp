/*
 * Converts between calendar dates, day counts, GPS weeks and text in integer arithmetic alone.
 * Dates pass through a day count from 1970, which the leap table and the GPS epoch share through
 * DaysFromCivil. Divisions of negative values are rounded down by hand, so moments before 1970
 * keep the right day.
 */
#include "ubx/UbxTime.h"

#include <cstdio>

namespace {

constexpr std::int64_t kDayMs = 86400000;

// GPS time minus UTC from each date on, with the moment it took effect in GPS
// time (the UTC midnight plus the leap seconds until then).
struct Leap {
    int year, month, day, seconds;
};
// Rows must stay in ascending date order, because GpsLeapSeconds keeps the last row reached;
// seconds is the running total, not a step.
constexpr Leap kLeaps[] = {
    {1981, 7, 1, 1},  {1982, 7, 1, 2},  {1983, 7, 1, 3},  {1985, 7, 1, 4},  {1988, 1, 1, 5},
    {1990, 1, 1, 6},  {1991, 1, 1, 7},  {1992, 7, 1, 8},  {1993, 7, 1, 9},  {1994, 7, 1, 10},
    {1996, 1, 1, 11}, {1997, 7, 1, 12}, {1999, 1, 1, 13}, {2006, 1, 1, 14}, {2009, 1, 1, 15},
    {2012, 7, 1, 16}, {2015, 7, 1, 17}, {2017, 1, 1, 18},
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::int64_t DaysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Counts days from 1 March, which puts the leap day last: 1 March gives 0 and 29 February
    // gives 365.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March here, so 0 is March and 11 is February, which belongs to the next
    // calendar year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t GpsTimeMs(int week, std::int64_t towMs) {
    const std::int64_t epoch = DaysFromCivil(1980, 1, 6) * kDayMs;
    return epoch + static_cast<std::int64_t>(week) * 7 * kDayMs + towMs;
}

int GpsLeapSeconds(std::int64_t gpsMs) {
    int seconds = 0;
    for (const Leap& leap : kLeaps) {
        // The total is added because GPS time runs ahead: the 2017 row starts at 00:00:18 GPS
        // time.
        const std::int64_t at =
            DaysFromCivil(leap.year, leap.month, leap.day) * kDayMs + leap.seconds * 1000;
        if (gpsMs >= at) {
            seconds = leap.seconds;
        }
    }
    return seconds;
}

std::string NmeaTimeOfDay(std::int64_t utcMs) {
    // Rounding comes before the wrap to one day, so 23:59:59.995 becomes 000000.00 rather than
    // hour 24.
    const std::int64_t cs = FloorDiv(utcMs + 5, 10);  // rounded to the hundredth
    const std::int64_t inDay = cs - FloorDiv(cs, kDayMs / 10) * (kDayMs / 10);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d.%02d", static_cast<int>(inDay / 360000),
                  static_cast<int>(inDay / 6000 % 60), static_cast<int>(inDay / 100 % 60),
                  static_cast<int>(inDay % 100));
    return text;
}

std::string IsoTime(std::int64_t utcMs) {
    // -1 ms gives day -1 and 86399999 ms within it, hence 1969-12-31T23:59:59.999Z.
    const std::int64_t days = FloorDiv(utcMs, kDayMs);
    const std::int64_t inDay = utcMs - days * kDayMs;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day,
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return text;
}
