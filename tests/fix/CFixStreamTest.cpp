// The fix stream: sentences joined into one record per epoch, handed on as
// soon as the epoch is complete.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fix/CFixStream.h"
#include "tests/RecordedLogs.h"

namespace {

using Mode = FixRecord::Mode;

// Keeps each record in the order it was handed on, so a test can check both how many records came
// out and at which sentence each one did.
class CRecordingFixSink : public IFixSink {
public:
    // The record arrives by reference and is stored as a copy, so the tests can still read it
    // after the stream has gone on to later epochs.
    void OnFix(const FixRecord& fix) override { fixes.push_back(fix); }
    std::vector<FixRecord> fixes;
};

// Frames a body as an NMEA sentence: the checksum is the XOR of the characters between '$' and
// '*', written as two upper-case hex digits. A body of "A" gives "$A*41" and the line ending. The
// body must therefore hold neither '$' nor '*' itself.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) {
        // Without the cast a character above 127 could be sign-extended where char is signed, and
        // the sum would then print as more than two digits.
        sum ^= static_cast<unsigned char>(c);
    }
    // Six bytes are needed: '*', two digits, CR, LF and the terminating null.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The sentences of a simulator epoch at hh:mm:ss, in its order: GGA, GSA, RMC, VTG.
std::vector<std::string> SimEpoch(const std::string& hhmmss, const std::string& altitude = "545.4") {
    // VTG has to stay last, since the tests below rely on the stream learning it as the end of an
    // epoch. The GSV is there as a sentence that must not show up in a record's messages. GGA
    // counts 8 satellites and gives an HDOP of 1.0 while GSA lists five and gives 1.3, so a test
    // can tell which of the two a field came from.
    return {Sentence("GPGGA," + hhmmss + ".000,4807.0380,N,01131.0020,E,1,08,1.0," + altitude +
                     ",M,47.6,M,,0000"),
            Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"),
            Sentence("GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,12,127,"),
            Sentence("GPRMC," + hhmmss + ".000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A"),
            Sentence("GPVTG,54.70,T,,M,0.10,N,0.19,K,A")};
}

// Does not flush: an epoch whose end the stream has not recognised is still open when this
// returns.
void Feed(CFixStream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        stream.OnLine(line);
    }
}

TEST(CFixStreamTest, OneRecordPerEpochWithEveryFieldJoined) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    Feed(stream, SimEpoch("120000"));
    ASSERT_TRUE(sink.fixes.empty());  // the end of the first epoch is not known yet
    Feed(stream, SimEpoch("120001", "546.4"));
    // Two records without a Flush: the GGA of 12:00:01 closes the first epoch by its new time, and
    // the second closes at its own VTG.
    ASSERT_EQ(sink.fixes.size(), 2u);
    const FixRecord& f = sink.fixes[1];
    EXPECT_EQ(f.source, FixRecord::Source::Nmea);
    EXPECT_EQ(f.messages, (std::vector<std::string>{"GPGGA", "GPGSA", "GPRMC", "GPVTG"}));
    // RMC writes the date as ddmmyy, so 010624 is 1 June and the two-digit year 24 becomes 2024.
    EXPECT_EQ(f.year, 2024);
    EXPECT_EQ(f.month, 6);
    EXPECT_EQ(f.day, 1);
    EXPECT_DOUBLE_EQ(f.utcSeconds.value(), 12 * 3600 + 1.0);
    EXPECT_EQ(f.mode, Mode::Fix3D);
    EXPECT_EQ(f.quality, 1);
    // NMEA packs degrees and minutes together: 4807.0380 is 48 + 7.0380 / 60 = 48.1173, and
    // 01131.0020 is 11 + 31.0020 / 60 = 11.5167.
    EXPECT_NEAR(f.latitude.value(), 48.1173, 1e-9);
    EXPECT_NEAR(f.longitude.value(), 11.5167, 1e-9);
    EXPECT_DOUBLE_EQ(f.altitudeMsl.value(), 546.4);
    EXPECT_DOUBLE_EQ(f.geoidSeparation.value(), 47.6);
    // Height above the ellipsoid is the height above mean sea level plus the geoid separation,
    // here 594.0 m.
    EXPECT_DOUBLE_EQ(f.altitudeEllipsoid.value(), 546.4 + 47.6);
    // RMC gives knots and the record holds metres per second; a knot is 1852 m in 3600 s.
    EXPECT_NEAR(f.speed.value(), 0.10 * 1852 / 3600, 1e-12);
    EXPECT_DOUBLE_EQ(f.course.value(), 54.70);
    EXPECT_NEAR(f.climb.value(), 1.0, 1e-9);  // 1 m in the second since the fix before
    // GGA's count stands although the GSA names only five satellites.
    EXPECT_EQ(f.used, 8);
    EXPECT_DOUBLE_EQ(f.pdop.value(), 2.5);
    // GSA's HDOP is taken before GGA's 1.0.
    EXPECT_DOUBLE_EQ(f.hdop.value(), 1.3);
    EXPECT_DOUBLE_EQ(f.vdop.value(), 2.1);
    EXPECT_EQ(f.modeIndicator, 'A');
    EXPECT_FALSE(f.sigmaLatitude);
}

TEST(CFixStreamTest, AnEpochGoesOutAtTheSentenceThatEndedTheOneBefore) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    Feed(stream, SimEpoch("120000"));
    Feed(stream, SimEpoch("120001"));  // learnt here: VTG ends an epoch
    ASSERT_EQ(sink.fixes.size(), 2u);  // the second went out at its VTG
    EXPECT_DOUBLE_EQ(sink.fixes[1].utcSeconds.value(), 12 * 3600 + 1.0);
    const std::vector<std::string> third = SimEpoch("120002");
    // Everything but the VTG, to show that the record waits for the learnt last sentence and not
    // merely for a new time or a number of sentences.
    Feed(stream, {third.begin(), third.end() - 1});
    EXPECT_EQ(sink.fixes.size(), 2u);
    stream.OnLine(third.back());
    EXPECT_EQ(sink.fixes.size(), 3u);
    EXPECT_EQ(sink.fixes[2].messages.size(), 4u);
    stream.Flush();
    EXPECT_EQ(sink.fixes.size(), 3u);  // nothing was left open
}

TEST(CFixStreamTest, ALateSentenceOfAnEpochHandedOnMakesNoSecondRecord) {
    // Both builders take the time as a parameter because it alone decides which epoch a sentence
    // belongs to.
    auto gga = [](const char* t) {
        return Sentence(std::string("GPGGA,") + t + ",4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,");
    };
    auto rmc = [](const char* t) {
        return Sentence(std::string("GPRMC,") + t + ",A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A");
    };
    const std::string gsa = Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    CRecordingFixSink sink;
    CFixStream stream(sink);
    // The first epoch teaches GSA as the end: the second goes out at its GSA.
    Feed(stream, {gga("120000"), gsa, gga("120001"), gsa});
    ASSERT_EQ(sink.fixes.size(), 2u);
    Feed(stream, {gga("120002"), gsa});
    ASSERT_EQ(sink.fixes.size(), 3u);
    // This epoch has an RMC after its GSA: left out, and the end learnt again.
    Feed(stream, {rmc("120002"), gga("120003"), gsa, rmc("120003")});
    // The RMC of 12:00:02 adds nothing, as its epoch has gone out. It also cancels GSA as the
    // ending, so the epoch of 12:00:03 is still open after its GSA and its RMC can join it.
    EXPECT_EQ(sink.fixes.size(), 3u);
    Feed(stream, {gga("120004"), gsa, rmc("120004")});  // RMC ends an epoch now
    // Two more at once: the GGA of 12:00:04 closes 12:00:03 and so teaches RMC as the end, then
    // the RMC of 12:00:04 sends out its own epoch.
    EXPECT_EQ(sink.fixes.size(), 5u);
    stream.Flush();
    std::vector<double> times;
    for (const FixRecord& f : sink.fixes) {
        times.push_back(f.utcSeconds.value() - 12 * 3600);
    }
    // One entry per second with none doubled: this would show a late RMC that had started a second
    // record for 12:00:02.
    EXPECT_EQ(times, (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(sink.fixes[2].messages, (std::vector<std::string>{"GPGGA", "GPGSA"}));
    EXPECT_EQ(sink.fixes[3].messages, (std::vector<std::string>{"GPGGA", "GPGSA", "GPRMC"}));
}

TEST(CFixStreamTest, EpochsWithoutTimesEndWhereASentenceComesAgain) {
    // A Quectel receiver before its fix: no time anywhere, $GPGSA and $GNGSA in each epoch.
    const std::vector<std::string> epoch = {
        "$GPVTG,,T,,M,,N,,K,N*2C", "$GPGSA,A,1,,,,,,,,,,,,,,,,*32", "$GNGSA,A,1,,,,,,,,,,,,,,,,*2C",
        "$GPGGA,,,,,,0,,,,,,,,*66", "$GPRMC,,V,,,,,,,,,,N*53"};
    CRecordingFixSink sink;
    CFixStream stream(sink);
    for (int i = 0; i < 5; ++i) {
        Feed(stream, epoch);
    }
    stream.Flush();
    ASSERT_EQ(sink.fixes.size(), 5u);
    for (const FixRecord& f : sink.fixes) {
        EXPECT_EQ(f.mode, Mode::NoFix);
        EXPECT_FALSE(f.utcSeconds);
        EXPECT_FALSE(f.HasPosition());
        // Zero and not -1, the value the cases below expect when no sentence of the epoch tells
        // the count.
        EXPECT_EQ(f.used, 0);
        // GPGSA and GNGSA differ in their talker, so the second does not count as a sentence
        // coming again. If it did, each epoch would be split in two.
        EXPECT_EQ(f.messages.size(), 5u);
    }
}

TEST(CFixStreamTest, TheModeAndTheSatellitesUsedFromWhatTheEpochSays) {
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
        Mode mode;
        // The expected count; -1 is what the record holds when the count is unknown, while -2 is a
        // mark of this table alone and means that no record may come out.
        int used;
    };
    // The timed bodies share 12:00:00 so that those of one case fall into one epoch; GSA has no
    // time and joins whatever epoch is open.
    const std::string gga1 = "GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,";
    const std::string gga0 = "GPGGA,120000,4807.0380,N,01131.0020,E,0,08,1.0,545.4,M,47.6,M,,";
    const std::string gga2d = "GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,,M,,M,,";
    const std::string rmcA = "GPRMC,120000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A";
    const std::string rmcV = "GPRMC,120000,V,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,N";
    // Eight satellites here and three in the next list. The lists are added up to 11, which
    // replaces GGA's 8 because it is larger; the three of gsa2 do not.
    const std::string gsa3 = "GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1";
    const std::string gsa3b = "GNGSA,A,3,82,66,81,,,,,,,,,,1.05,0.64,0.83,2";
    const std::string gsa2 = "GPGSA,A,2,04,05,,09,,,,,,,,,2.5,1.3,2.1";
    const Case cases[] = {
        {"GGA of quality 1 with an altitude", {gga1}, Mode::Fix3D, 8},
        {"GGA of quality 1 without an altitude", {gga2d}, Mode::Fix2D, 8},
        {"GGA of quality 0 wins over a 3D GSA", {gga0, gsa3}, Mode::NoFix, 8},
        {"RMC of status V wins over GGA", {gga1, rmcV}, Mode::NoFix, 8},
        {"RMC of status A alone", {rmcA}, Mode::Fix2D, -1},
        {"the GSA's mode before what GGA implies", {gga1, gsa2}, Mode::Fix2D, 8},
        {"GSA lists naming more than GGA's count of 8", {gga1, gsa3, gsa3b}, Mode::Fix3D, 11},
        {"GSA alone names no epoch", {gsa3}, Mode::Unknown, -2},
    };
    for (const Case& c : cases) {
        // A new stream for each case, since an ending learnt or an epoch left open by one case
        // would change the next.
        CRecordingFixSink sink;
        CFixStream stream(sink);
        for (const std::string& body : c.bodies) {
            stream.OnLine(Sentence(body));
        }
        // A single epoch has no successor to close it, so only the flush brings its record out.
        stream.Flush();
        // Has to come before the checks below, which read a first record that these cases do not
        // have.
        if (c.used == -2) {
            EXPECT_TRUE(sink.fixes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sink.fixes.size(), 1u) << c.name;
        EXPECT_EQ(sink.fixes[0].mode, c.mode) << c.name;
        EXPECT_EQ(sink.fixes[0].used, c.used) << c.name;
    }
}

TEST(CFixStreamTest, GnsAndGllFillTheFixOfReceiversThatSendThem) {
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
        Mode mode;
        int used;
        bool position;
        bool altitude;
    };
    // The mode field has one letter per constellation, N where that one gives no fix. After it
    // come the satellite count, HDOP, altitude and geoid separation.
    const std::string gns = "GNGNS,120000,4807.0380,N,01131.0020,E,AAN,14,0.9,545.4,47.6,,,V";
    const std::string gnsNone = "GNGNS,120000,,,,,NNN,,,,,,";
    const std::string gns2d = "GNGNS,120000,4807.0380,N,01131.0020,E,NA,05,1.9,,,,";
    const std::string gga12 = "GNGGA,120000,4807.0380,N,01131.0020,E,1,12,0.9,545.4,M,47.6,M,,";
    // Carries no time and so joins the epoch the GNS opened. Its quality 0 still turns the mode to
    // NoFix, but its empty fields do not wipe out GNS's position, altitude or count.
    const std::string ggaEmpty = "GPGGA,,,,,,0,,,,,,,,";
    const std::string rmcA = "GNRMC,120000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A";
    const std::string gllA = "GNGLL,4807.0380,N,01131.0020,E,120000,A,A";
    // Status V takes the fix away but not the position, which the record is still expected to
    // hold.
    const std::string gllV = "GNGLL,4807.0380,N,01131.0020,E,120000,V,N";
    const Case cases[] = {
        {"GNS alone: position, altitude, satellites of every constellation", {gns}, Mode::Fix3D,
         14, true, true},
        {"GNS with every constellation N", {gnsNone}, Mode::NoFix, -1, false, false},
        {"GNS of one constellation without an altitude", {gns2d}, Mode::Fix2D, 5, true, false},
        {"GNS counts past GGA's twelve", {gga12, gns}, Mode::Fix3D, 14, true, true},
        {"GNS's position, altitude and count where GGA has none", {gns, ggaEmpty}, Mode::NoFix, 14, true,
         true},
        {"GLL with RMC", {rmcA, gllA}, Mode::Fix2D, -1, true, false},
        {"GLL of status V wins over RMC", {rmcA, gllV}, Mode::NoFix, -1, true, false},
        {"GLL alone makes no epoch", {gllA}, Mode::Unknown, -2, false, false},
    };
    for (const Case& c : cases) {
        CRecordingFixSink sink;
        CFixStream stream(sink);
        for (const std::string& body : c.bodies) {
            stream.OnLine(Sentence(body));
        }
        stream.Flush();
        if (c.used == -2) {
            EXPECT_TRUE(sink.fixes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sink.fixes.size(), 1u) << c.name;
        const FixRecord& fix = sink.fixes[0];
        EXPECT_EQ(fix.mode, c.mode) << c.name;
        EXPECT_EQ(fix.used, c.used) << c.name;
        EXPECT_EQ(fix.HasPosition(), c.position) << c.name;
        EXPECT_EQ(fix.altitudeMsl.has_value(), c.altitude) << c.name;
        // The same flag serves for both heights because the bodies here that give an altitude give
        // a separation with it.
        EXPECT_EQ(fix.altitudeEllipsoid.has_value(), c.altitude) << c.name;
        EXPECT_EQ(fix.messages.size(), c.bodies.size()) << c.name;
    }
    // The values themselves, of the GNS alone.
    CRecordingFixSink sink;
    CFixStream stream(sink);
    stream.OnLine(Sentence(gns));
    stream.Flush();
    ASSERT_EQ(sink.fixes.size(), 1u);
    EXPECT_NEAR(sink.fixes[0].latitude.value(), 48 + 7.038 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(sink.fixes[0].altitudeEllipsoid.value(), 545.4 + 47.6);
    EXPECT_DOUBLE_EQ(sink.fixes[0].hdop.value(), 0.9);
    EXPECT_DOUBLE_EQ(sink.fixes[0].utcSeconds.value(), 12 * 3600.0);
    EXPECT_EQ(sink.fixes[0].messages, std::vector<std::string>{"GNGNS"});
    EXPECT_EQ(sink.fixes[0].quality, 1);
}

TEST(CFixStreamTest, WithoutGgaTheQualityIsThatOfGnssBestMode) {
    // The best mode is not the one with the highest number: "RF" gives 4 although F alone stands
    // for 5, while "FA" gives 5 over A's 1. With "NX" the quality stays at -1 and does not fall
    // back to N's 0.
    const struct {
        const char* modes;
        int quality;
    } cases[] = {
        {"AAN", 1}, {"NNN", 0}, {"DAN", 2}, {"ARN", 4}, {"FA", 5}, {"RF", 4}, {"NE", 6},
        {"P", 3},   {"M", 7},   {"S", 8},   {"NX", -1},
    };
    for (const auto& c : cases) {
        CRecordingFixSink sink;
        CFixStream stream(sink);
        stream.OnLine(Sentence(std::string("GNGNS,120000,4807.0380,N,01131.0020,E,") + c.modes +
                               ",14,0.9,545.4,47.6,,,V"));
        stream.Flush();
        ASSERT_EQ(sink.fixes.size(), 1u) << c.modes;
        EXPECT_EQ(sink.fixes[0].quality, c.quality) << c.modes;
    }
    // Beside a GGA, GGA's quality stands.
    CRecordingFixSink sink;
    CFixStream stream(sink);
    stream.OnLine(Sentence("GNGGA,120000,4807.0380,N,01131.0020,E,2,12,0.9,545.4,M,47.6,M,,"));
    stream.OnLine(Sentence("GNGNS,120000,4807.0380,N,01131.0020,E,RR,14,0.9,545.4,47.6,,,V"));
    stream.Flush();
    ASSERT_EQ(sink.fixes.size(), 1u);
    // From the GNS alone, the R modes would have made this 4.
    EXPECT_EQ(sink.fixes[0].quality, 2);
}

TEST(CFixStreamTest, ZdaGivesTheDateOfAReceiverWithoutRmc) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    stream.OnLine(Sentence("GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,"));
    stream.OnLine(Sentence("GPZDA,120000.00,25,12,2026,00,00"));
    stream.OnLine(Sentence("GPZDA,120001.00,25,12,2026,00,00"));  // alone: no record
    // With an RMC, RMC's date stands.
    stream.OnLine(Sentence("GPRMC,120002,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A"));
    stream.OnLine(Sentence("GPZDA,120002.00,25,12,2026,00,00"));
    stream.Flush();
    // Three times went in and two records came out: the ZDA of 12:00:01 closes the epoch before it
    // but holds no fix of its own.
    ASSERT_EQ(sink.fixes.size(), 2u);
    EXPECT_EQ(sink.fixes[0].year, 2026);
    EXPECT_EQ(sink.fixes[0].month, 12);
    EXPECT_EQ(sink.fixes[0].day, 25);
    EXPECT_EQ(sink.fixes[0].messages, (std::vector<std::string>{"GPGGA", "GPZDA"}));
    EXPECT_EQ(sink.fixes[1].year, 2024);
    EXPECT_EQ(sink.fixes[1].day, 1);
}

TEST(CFixStreamTest, AnEpochThatMakesNoRecordTeachesNoEnding) {
    // Triton 400: GLL, GGA, RMC per second, one line damaged so that the GLL
    // of 03:01:30 stands alone. The epoch after it keeps its GGA.
    const std::vector<std::string> lines = {
        Sentence("GPGLL,2638.1726,N,08011.3892,W,030129.000,A,A"),
        Sentence("GPGGA,030129.00,2638.1726,N,08011.3892,W,1,06,1.5,00016,M,-0028,M,,"),
        Sentence("GPRMC,030129.0,A,2638.1726,N,08011.3892,W,0.00,219.6,010413,,"),
        Sentence("GPGLL,2638.1727,N,08011.3892,W,030130.000,A,A"),
        Sentence("GPGGA,030131.00,2638.1728,N,08011.3893,W,1,06,1.5,00016,M,-0028,M,,"),
        Sentence("GPRMC,030131.0,A,2638.1728,N,08011.3893,W,0.00,219.6,010413,,"),
        Sentence("GPGLL,2638.1750,N,08011.3902,W,030132.000,A,A"),
        Sentence("GPGGA,030132.00,2638.1750,N,08011.3902,W,1,06,1.5,00019,M,-0028,M,,"),
        Sentence("GPRMC,030132.0,A,2638.1750,N,08011.3902,W,0.00,219.6,010413,,"),
    };
    CRecordingFixSink sink;
    CFixStream stream(sink);
    // The receiver writes one time as 030129.000, 030129.00 and 030129.0, so sentences join only
    // if times are compared by value and not as text.
    Feed(stream, lines);
    stream.Flush();
    ASSERT_EQ(sink.fixes.size(), 3u);
    const std::vector<std::string> whole = {"GPGLL", "GPGGA", "GPRMC"};
    EXPECT_EQ(sink.fixes[0].messages, whole);
    EXPECT_EQ(sink.fixes[1].messages, (std::vector<std::string>{"GPGGA", "GPRMC"}));
    // Had the lone GLL been learnt as an ending, the epoch of 03:01:32 would have gone out at its
    // GLL, without the GGA and its altitude.
    EXPECT_EQ(sink.fixes[2].messages, whole);
    EXPECT_DOUBLE_EQ(sink.fixes[2].altitudeMsl.value(), 19.0);
}

TEST(CFixStreamTest, SpeedFromVtgWhenNoRmcGivesIt) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    stream.OnLine(Sentence("GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,"));
    stream.OnLine(Sentence("GPVTG,054.7,T,034.4,M,,N,036.0,K,A"));
    stream.Flush();
    ASSERT_EQ(sink.fixes.size(), 1u);
    // VTG's knots field is empty, so the speed comes from the km/h field: 36.0 / 3.6 = 10 m/s.
    EXPECT_DOUBLE_EQ(sink.fixes[0].speed.value(), 10.0);
    // The true course, not the magnetic 034.4 beside it.
    EXPECT_DOUBLE_EQ(sink.fixes[0].course.value(), 54.7);
}

TEST(CFixStreamTest, GstErrorsAndTheClimbOnlyAcrossAShortGap) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    const char* times[] = {"235959", "000001", "000030"};  // across midnight, then a 29 s gap
    const char* altitudes[] = {"100.0", "104.0", "200.0"};
    for (int i = 0; i < 3; ++i) {
        stream.OnLine(Sentence(std::string("GNGGA,") + times[i] +
                               ".00,4552.65403,S,17030.00668,E,1,12,0.64," + altitudes[i] +
                               ",M,1.8,M,,"));
        stream.OnLine(Sentence(std::string("GNGST,") + times[i] + ".00,46,,,,4.7,1.9,5.3"));
    }
    stream.Flush();
    ASSERT_EQ(sink.fixes.size(), 3u);
    // The first fix has no earlier altitude to compare with.
    EXPECT_FALSE(sink.fixes[0].climb);
    // 4 m in the 2 s from 23:59:59 to 00:00:01. Plain subtraction of the seconds of day would give
    // -86398, so the day's wrap has to be allowed for.
    EXPECT_NEAR(sink.fixes[1].climb.value(), 2.0, 1e-9);
    // The altitude rose 96 m, but over 29 s, which is too long a gap for a climb to be given.
    EXPECT_FALSE(sink.fixes[2].climb);
    // In GST the RMS of the ranges comes first, then three error-ellipse fields, empty here, and
    // then the latitude, longitude and altitude errors.
    EXPECT_DOUBLE_EQ(sink.fixes[1].sigmaLatitude.value(), 4.7);
    EXPECT_DOUBLE_EQ(sink.fixes[1].sigmaLongitude.value(), 1.9);
    EXPECT_DOUBLE_EQ(sink.fixes[1].sigmaAltitude.value(), 5.3);
    EXPECT_DOUBLE_EQ(sink.fixes[1].rangeRms.value(), 46.0);
}

TEST(CFixStreamTest, AnEpochThatNeverEndsIsCutAtItsLimit) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    stream.OnLine(Sentence("GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,"));
    for (std::size_t i = 0; i < 10 * CFixStream::kMaxSentences; ++i) {
        stream.OnLine(Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    }
    ASSERT_EQ(sink.fixes.size(), 1u);  // the GGA's epoch; the GSA alone make none
    // The epoch is full with the GGA and kMaxSentences - 1 GSA, each naming five satellites. The
    // lists are summed without looking for repeated numbers, which lets the total show exactly
    // where the cut fell.
    EXPECT_EQ(sink.fixes[0].used, static_cast<int>(CFixStream::kMaxSentences - 1) * 5);
}

TEST(CFixStreamTest, OnRecordHandsOnAnOpenEpochFirstAndWorksOutTheClimb) {
    CRecordingFixSink sink;
    CFixStream stream(sink);
    stream.OnLine(Sentence("GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,"));
    // The climb is left unset for the stream to fill in from the altitude of the NMEA fix before
    // it: (549.4 - 545.4) m over 2 s.
    FixRecord binary;
    binary.source = FixRecord::Source::Ubx;
    binary.messages = {"NAV-PVT"};
    binary.mode = Mode::Fix3D;
    binary.utcSeconds = 12 * 3600 + 2.0;
    binary.altitudeMsl = 549.4;
    stream.OnRecord(binary);
    ASSERT_EQ(sink.fixes.size(), 2u);
    // The open NMEA epoch goes out first, which keeps the records in time order and gives the
    // binary one its predecessor for the climb.
    EXPECT_EQ(sink.fixes[0].source, FixRecord::Source::Nmea);
    EXPECT_EQ(sink.fixes[1].source, FixRecord::Source::Ubx);
    EXPECT_NEAR(sink.fixes[1].climb.value(), 2.0, 1e-9);
}

TEST(CFixStreamTest, EveryRecordedLogGivesOneRecordPerRmcTime) {
    // Each of these logs sends one RMC per epoch, with its time once the
    // receiver has one; so the records are as many as the RMC sentences.
    for (const char* name : {"ublox-zed-f9p-nmea.log", "ublox-neo-m9n-nmea.log",
                             "sirfstarv-nmea.log", "st-teseo-liv3f.log", "quectel-eg25-g.log",
                             "unicore-um621.log", "furuno_gl_ga.log"}) {
        // Binary mode leaves the bytes as recorded. getline removes only the LF, so a CR at the
        // end of a line reaches OnLine too.
        std::ifstream in(kTestData / "nmea-gnss" / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        CRecordingFixSink sink;
        CFixStream stream(sink);
        std::size_t rmc = 0;
        std::string line;
        std::vector<std::size_t> counts;  // records when each RMC came
        while (std::getline(in, line)) {
            stream.OnLine(line);
            // Compares from the fourth character, past '$' and the two-letter talker, so GPRMC and
            // GNRMC both count. The length test comes first because compare throws when its start
            // lies beyond the end of the string.
            if (line.size() > 6 && line[0] == '$' && line.compare(3, 3, "RMC") == 0) {
                ++rmc;
            }
        }
        stream.Flush();
        // Equality catches errors both ways: an epoch split in two gives too many records, two
        // epochs merged give too few.
        EXPECT_EQ(sink.fixes.size(), rmc) << name;
        for (std::size_t i = 1; i < sink.fixes.size(); ++i) {
            // Records from before the receiver knew the time have none to compare, so such pairs
            // are passed over.
            if (sink.fixes[i].utcSeconds && sink.fixes[i - 1].utcSeconds) {
                EXPECT_NE(sink.fixes[i].utcSeconds.value(), sink.fixes[i - 1].utcSeconds.value()) << name << " " << i;
            }
        }
    }
}

}  // namespace
