/*
 * Checks the conversion between Unix seconds and UTC calendar fields in both directions, and the
 * parsing of ISO-style times. Fixed instants anchor the results to known dates, a walk through 120
 * years checks that the calendar has no gaps, and the parser is tried with good and malformed
 * text.
 */
#include "sim/UtcTime.h"

#include <gtest/gtest.h>

namespace {

TEST(UtcTime, KnownInstants) {
    struct Case {
        std::int64_t unix;
        UtcTime t;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {315964800, {1980, 1, 6, 0, 0, 0}},   // the GPS epoch
        {951782400, {2000, 2, 29, 0, 0, 0}},  // leap day of a century leap year
        {1717243200, {2024, 6, 1, 12, 0, 0}},
        {1735689599, {2024, 12, 31, 23, 59, 59}},
        {4102444799, {2099, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        const UtcTime t = UtcTime::FromUnix(c.unix);
        EXPECT_EQ(t.year, c.t.year) << c.unix;
        EXPECT_EQ(t.month, c.t.month) << c.unix;
        EXPECT_EQ(t.day, c.t.day) << c.unix;
        EXPECT_EQ(t.hour, c.t.hour) << c.unix;
        EXPECT_EQ(t.minute, c.t.minute) << c.unix;
        EXPECT_EQ(t.second, c.t.second) << c.unix;
        EXPECT_EQ(c.t.ToUnix(), c.unix);
    }
}

TEST(UtcTime, EveryDayFrom1980To2099RoundTrips) {
    // Starts on 1980-01-05, so the first day of the loop already has a predecessor to be compared
    // with.
    UtcTime last = UtcTime::FromUnix(315964800 - 86400);
    // The 3723 seconds are 01:02:03, a time of day in which hour, minute and second all differ, so
    // swapped fields would show.
    for (std::int64_t s = 315964800 + 3723; s < 4102444800; s += 86400) {
        const UtcTime t = UtcTime::FromUnix(s);
        ASSERT_EQ(t.ToUnix(), s);
        ASSERT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 3723);
        // Consecutive days: the next day of the month, or the first of the next.
        const bool nextDay = t.day == last.day + 1 && t.month == last.month;
        // The modulo takes December to January: 12 % 12 + 1 = 1.
        const bool nextMonth = t.day == 1 && (t.month == last.month % 12 + 1);
        ASSERT_TRUE(nextDay || nextMonth) << t.year << "-" << t.month << "-" << t.day;
        last = t;
    }
}

// The trailing Z is optional. The 1979 case shows a lower limit of the parser alone, since
// FromUnix converts 1970 above.
TEST(UtcTime, ParseAcceptsOnlyWholeValidTimes) {
    UtcTime t;
    ASSERT_TRUE(UtcTime::Parse("2024-02-29T23:59:58Z", t));
    EXPECT_EQ(t.ToUnix(), 1709251198);
    ASSERT_TRUE(UtcTime::Parse("2026-12-21T00:00:00", t));
    EXPECT_EQ(t.ToUnix(), 1797811200);
    // In order: no leap day in 2023, month 13, hour 24, seconds missing, a blank for the T, a zone
    // offset, a year before 1980, a negative minute, and nothing at all.
    for (const char* bad : {"2023-02-29T00:00:00", "2024-13-01T00:00:00", "2024-06-01T24:00:00",
                            "2024-06-01T12:00", "2024-06-01 12:00:00", "2024-06-01T12:00:00+01",
                            "1979-12-31T23:59:59", "2024-06-01T12:-1:00", ""}) {
        EXPECT_FALSE(UtcTime::Parse(bad, t)) << bad;
    }
}

}  // namespace
