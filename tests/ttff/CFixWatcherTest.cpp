/*
 * Checks how CFixWatcher reads NMEA sentences, both what a single line reports and what builds up
 * over several. Read returns the result for its line: whether the checksum held, whether it
 * reports a fix or the lack of one, its time and its position. Used, Hdop and InView answer from
 * the lines read so far, until Clear forgets them. The table tests give each row a new watcher, so
 * no row depends on another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TtffTestSupport.h"
#include "ttff/CFixWatcher.h"

namespace {

// What one sentence must yield. fix and noFix are separate flags because a line may report
// neither: GSA and ZDA say nothing of a fix, and a line with a bad checksum is not evaluated at
// all. No row sets both.
struct LineCase {
    const char* legend;
    std::u16string line;
    bool checked;
    bool rmc;
    bool fix;
    bool noFix;
    // Any value from 0 up is a time, so midnight would count as one; only a negative value stands
    // for none.
    double utcSeconds;  // -1: no time
};

class FixWatcherLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(FixWatcherLineTest, ReadsWhatTheLineReports) {
    const LineCase& c = GetParam();
    // A new watcher, so the flags can come only from this one line and not from a sentence read
    // before it.
    CFixWatcher watcher;
    const CFixWatcher::Line got = watcher.Read(c.line);
    EXPECT_EQ(got.checked, c.checked) << c.legend;
    EXPECT_EQ(got.rmc, c.rmc) << c.legend;
    EXPECT_EQ(got.fix, c.fix) << c.legend;
    EXPECT_EQ(got.noFix, c.noFix) << c.legend;
    EXPECT_EQ(got.hasTime, c.utcSeconds >= 0) << c.legend;
    // The value is compared only where a time is expected; for the other rows hasTime being false
    // is all that is asked.
    if (c.utcSeconds >= 0) {
        EXPECT_NEAR(got.utcSeconds, c.utcSeconds, 1e-6) << c.legend;
    }
}

// The field 120005.000 is hhmmss: 12 hours, 0 minutes and 5 seconds make 43205 seconds of the day.
const double k120005 = 12 * 3600 + 5;

// The values after the sentence are checked, rmc, fix, noFix and the time. An RMC needs status A
// and also a latitude and a longitude that are present and not 0; a GGA needs a quality other than
// 0. Losing the fix does not lose the time: the status V row still yields 43205. The row with the
// bad checksum would be a fix by its content, yet all its flags are false.
INSTANTIATE_TEST_SUITE_P(
    Table, FixWatcherLineTest,
    testing::Values(
        LineCase{"GPS RMC with status A and a position is a fix",
                 Nmea("GPRMC,120005.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A"), true,
                 true, true, false, k120005},
        LineCase{"an RMC of any talker counts the same",
                 Nmea("GNRMC,120005.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A"), true,
                 true, true, false, k120005},
        LineCase{"RMC with status V is no fix",
                 Nmea("GPRMC,120005.000,V,,,,,,,010624,,,N"), true, true, false, true, k120005},
        LineCase{"RMC with status A but latitude 0 is no fix",
                 Nmea("GPRMC,120005.000,A,0000.0000,N,01131.0020,E,0.10,54.70,010624,,,A"), true,
                 true, false, true, k120005},
        LineCase{"RMC with status A but longitude 0 is no fix",
                 Nmea("GPRMC,120005.000,A,4807.0380,N,00000.0000,E,0.10,54.70,010624,,,A"), true,
                 true, false, true, k120005},
        LineCase{"RMC with status A at 0,0 before the fix is no fix",
                 Nmea("GNRMC,120005.000,A,0000.0000,N,00000.0000,E,0.00,0.00,010624,,,N"), true,
                 true, false, true, k120005},
        LineCase{"RMC with status A and an empty longitude is no fix",
                 Nmea("GPRMC,120005.000,A,4807.0380,N,,E,0.10,54.70,010624,,,A"), true, true,
                 false, true, k120005},
        LineCase{"GGA with fix quality 1 is a fix",
                 Nmea("GLGGA,120005.000,4807.0380,N,01131.0020,E,1,07,1.3,545.4,M,47.6,M,,0000"),
                 true, false, true, false, k120005},
        LineCase{"GGA with fix quality 2 (differential) is a fix",
                 Nmea("GPGGA,120005.000,4807.0380,N,01131.0020,E,2,07,1.3,545.4,M,47.6,M,,0000"),
                 true, false, true, false, k120005},
        LineCase{"GGA with fix quality 0 is no fix",
                 Nmea("GPGGA,120005.000,,,,,0,00,,,M,,M,,0000"), true, false, false, true, k120005},
        LineCase{"a bad checksum is left out",
                 u"$GPRMC,120005.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A*00\r\n",
                 false, false, false, false, -1},
        LineCase{"GSA reports neither fix nor time", Nmea("GPGSA,A,3,01,02,03,,,,,,,,,,2.1,1.3,1.6"),
                 true, false, false, false, -1},
        LineCase{"ZDA gives the time", Nmea("GPZDA,120005.000,01,06,2024,00,00"), true, false,
                 false, false, k120005},
        LineCase{"RMC without a time has none",
                 Nmea("GPRMC,,V,,,,,,,,,,N"), true, true, false, true, -1}));

// Values out of their range, however large, are no fix and no time (and are
// never cast to an integer that cannot hold them).
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, FixWatcherLineTest,
    testing::Values(
        LineCase{"RMC latitude 99.5 degrees",
                 Nmea("GPRMC,120005.000,A,9930.0000,N,01131.0020,E,0.10,54.70,010624,,,A"), true,
                 true, false, true, k120005},
        LineCase{"RMC longitude 181.5 degrees",
                 Nmea("GPRMC,120005.000,A,4807.0380,N,18130.0000,E,0.10,54.70,010624,,,A"),
                 true, true, false, true, k120005},
        LineCase{"RMC latitude minutes of 1e999",
                 Nmea("GPRMC,120005.000,A,481e999,N,01131.0020,E,0.10,54.70,010624,,,A"), true,
                 true, false, true, k120005},
        LineCase{"GGA latitude 1e130",
                 Nmea("GPGGA,120005.000,1e130,N,01131.0020,E,1,07,1.3,545.4,M,47.6,M,,0000"),
                 true, false, false, true, k120005},
        LineCase{"GGA longitude 1000.67 degrees",
                 Nmea("GPGGA,120005.000,4807.0380,N,100040.2000,E,1,07,1.3,545.4,M,47.6,M,,0000"),
                 true, false, false, true, k120005},
        LineCase{"GGA minutes 75",
                 Nmea("GPGGA,120005.000,4875.0000,N,01131.0020,E,1,07,1.3,545.4,M,47.6,M,,0000"),
                 true, false, false, true, k120005},
        LineCase{"GGA latitude negative",
                 Nmea("GPGGA,120005.000,-4807.0380,N,01131.0020,E,1,07,1.3,545.4,M,47.6,M,,0000"),
                 true, false, false, true, k120005},
        LineCase{"a time of 1e130", Nmea("GPZDA,1e130000,01,06,2024,00,00"), true, false, false,
                 false, -1},
        LineCase{"a time of 1e999", Nmea("GPZDA,1e999000,01,06,2024,00,00"), true, false, false,
                 false, -1},
        LineCase{"a negative time", Nmea("GPZDA,-120005,01,06,2024,00,00"), true, false, false,
                 false, -1},
        LineCase{"a time of 24 hours", Nmea("GPZDA,240000.000,01,06,2024,00,00"), true, false,
                 false, false, -1}));

TEST(FixWatcherTest, PositionIsSignedByHemisphere) {
    CFixWatcher watcher;
    const auto rmc = watcher.Read(Nmea("GPRMC,120005.000,A,3723.2475,S,12158.3416,W,0.13,309.62,120598,,"));
    ASSERT_TRUE(rmc.fix);
    EXPECT_NEAR(rmc.latitude, -(37 + 23.2475 / 60), 1e-7);
    EXPECT_NEAR(rmc.longitude, -(121 + 58.3416 / 60), 1e-7);
    // The same watcher reads a northern and eastern position next, so a sign kept from the line
    // before would show. A GGA also has its position one field earlier than an RMC, which has the
    // status in between.
    const auto gga = watcher.Read(Nmea("GPGGA,120005.000,4807.0380,N,01131.0020,E,1,07,1.3,545.4,M,47.6,M,,0000"));
    ASSERT_TRUE(gga.fix);
    EXPECT_NEAR(gga.latitude, 48 + 7.038 / 60, 1e-7);
    EXPECT_NEAR(gga.longitude, 11 + 31.002 / 60, 1e-7);
}

TEST(FixWatcherTest, SatellitesFromGgaBeforeGsaAndInViewSummedOverTalkers) {
    CFixWatcher watcher;
    // -1 means nothing was reported yet, as distinct from a receiver that reports 0 satellites.
    EXPECT_EQ(watcher.Used(), -1);
    EXPECT_EQ(watcher.InView(), -1);
    // A GSA carries no count, so the used satellites are its filled slots, here 4 of 12. The three
    // values at the end are PDOP, HDOP and VDOP, which makes 1.4 the HDOP.
    watcher.Read(Nmea("GPGSA,A,3,01,02,03,04,,,,,,,,,2.1,1.4,1.6"));
    EXPECT_EQ(watcher.Used(), 4);
    EXPECT_DOUBLE_EQ(watcher.Hdop(), 1.4);
    // The GGA states 9 satellites and an HDOP of 0.9, and both take the place of what the GSA
    // gave.
    watcher.Read(Nmea("GPGGA,120005.000,4807.0380,N,01131.0020,E,1,09,0.9,545.4,M,47.6,M,,0000"));
    EXPECT_EQ(watcher.Used(), 9);
    EXPECT_DOUBLE_EQ(watcher.Hdop(), 0.9);
    // Only the first of three GPS lines is sent, listing 4 satellites, but its count field says
    // 11. With the 6 of GLONASS that makes the 17 expected below.
    watcher.Read(Nmea("GPGSV,3,1,11,01,40,083,41,02,17,308,38,03,07,344,30,04,55,120,44"));
    watcher.Read(Nmea("GLGSV,2,1,06,65,40,083,41,66,17,308,38,67,07,344,30,68,55,120,44"));
    watcher.Read(Nmea("GLGSV,2,2,06,69,40,083,41,70,17,308,38"));
    EXPECT_EQ(watcher.InView(), 17);
    watcher.Clear();
    EXPECT_EQ(watcher.Used(), -1);
    EXPECT_EQ(watcher.InView(), -1);
}

// A receiver that sends a GSV sequence per signal lists its satellites once
// per signal: each satellite is in view once, however many signals it sends.
struct InViewCase {
    const char* legend;
    // Read in this order by one watcher; the count is looked at only after the last line.
    std::vector<std::u16string> lines;
    int inView;
};

class FixWatcherInViewTest : public testing::TestWithParam<InViewCase> {};

TEST_P(FixWatcherInViewTest, CountsEachSatelliteOnce) {
    const InViewCase& c = GetParam();
    CFixWatcher watcher;
    for (const auto& line : c.lines) {
        watcher.Read(line);
    }
    EXPECT_EQ(watcher.InView(), c.inView) << c.legend;
}

// The last field is the signal: 1 in the L1 sentences, 7 in the L5 ones. The three L1 lines list
// satellites 01 to 11.
const std::u16string kGpsL1First = Nmea("GPGSV,3,1,11,01,40,083,41,02,17,308,38,03,07,344,30,04,55,120,44,1");
const std::u16string kGpsL1Second = Nmea("GPGSV,3,2,11,05,40,083,41,06,17,308,38,07,07,344,30,08,55,120,44,1");
const std::u16string kGpsL1Third = Nmea("GPGSV,3,3,11,09,40,083,41,10,17,308,38,11,07,344,30,1");
// The two L5 lines list 01, 03, 04, 06, 08, 09 and 11, all of them on L1 too. Adding the signals'
// counts would give 18, counting each satellite once gives 11.
const std::u16string kGpsL5First = Nmea("GPGSV,2,1,07,01,40,083,41,03,07,344,30,04,55,120,44,06,17,308,38,7");
const std::u16string kGpsL5Second = Nmea("GPGSV,2,2,07,08,55,120,44,09,40,083,41,11,07,344,30,7");

// The expected count is the number of distinct satellites over a talker's signals, but no less
// than the largest count a signal states; talkers are then added up. L1 with 01, 02, 03 and L5
// with 03, 24 make 4. In the mid-sequence row the restarted L1 has listed only 01 to 04, which
// with L5 makes 8, so the stated 11 holds. In the Quectel row one talker sends 2 and 3 satellites
// with different numbers, which makes 5.
INSTANTIATE_TEST_SUITE_P(
    Table, FixWatcherInViewTest,
    testing::Values(
        InViewCase{"L5 after L1, its satellites all on L1 too",
                   {kGpsL1First, kGpsL1Second, kGpsL1Third, kGpsL5First, kGpsL5Second}, 11},
        InViewCase{"L5 before L1",
                   {kGpsL5First, kGpsL5Second, kGpsL1First, kGpsL1Second, kGpsL1Third}, 11},
        InViewCase{"a satellite heard on L5 only counts too",
                   {Nmea("GPGSV,1,1,03,01,40,083,41,02,17,308,38,03,07,344,30,1"),
                    Nmea("GPGSV,1,1,02,03,07,344,30,24,55,120,44,7")},
                   4},
        InViewCase{"mid-sequence, never fewer than a signal's own count",
                   {kGpsL1First, kGpsL1Second, kGpsL1Third, kGpsL5First, kGpsL5Second,
                    kGpsL1First},
                   11},
        InViewCase{"a sequence that lists fewer than its count keeps the count",
                   {Nmea("GPGSV,1,1,14,01,40,083,41,02,17,308,38,03,07,344,30,04,55,120,44,1"),
                    Nmea("GPGSV,1,1,02,03,07,344,30,04,55,120,44,7")},
                   14},
        InViewCase{"the next cycle replaces each signal's satellites",
                   {kGpsL1First, kGpsL1Second, kGpsL1Third, kGpsL5First, kGpsL5Second,
                    Nmea("GPGSV,1,1,02,01,40,083,41,02,17,308,38,1"),
                    Nmea("GPGSV,1,1,01,03,07,344,30,7")},
                   3},
        InViewCase{"two dual-band talkers add up",
                   {kGpsL1First, kGpsL1Second, kGpsL1Third, kGpsL5First, kGpsL5Second,
                    Nmea("GAGSV,1,1,03,02,00,179,,04,09,322,,07,11,134,11,7"),
                    Nmea("GAGSV,1,1,02,04,09,322,,07,11,134,11,1")},
                   14},
        InViewCase{"Quectel's GSV of two constellations",
                   {Nmea("PQGSV,1,1,02,02,20,116,,03,,,,0,4"),
                    Nmea("PQGSV,1,1,03,193,20,116,,194,40,050,,195,,,,0,5")},
                   5}));

}  // namespace
