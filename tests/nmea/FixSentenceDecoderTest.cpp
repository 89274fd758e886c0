// The fix sentences as the fix stream reads them: real sentences first, then
// what must be refused, then the fields a receiver leaves empty.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nmea/FixSentenceDecoder.h"

namespace {

using Type = FixSentence::Type;

// Fails the running test when the decoder refuses the line. The check is EXPECT_TRUE because
// gtest's ASSERT macros cannot stand in a function that returns a value. A test therefore goes on
// after a refusal, and value() on a field that was never set then throws.
FixSentence Decoded(const std::string& line) {
    FixSentence s;
    EXPECT_TRUE(DecodeFixSentence(line, s)) << line;
    return s;
}

TEST(FixSentenceDecoderTest, Gga) {
    // $GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*53
    const FixSentence s =
        Decoded("$GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*53\r\n");
    EXPECT_EQ(s.type, Type::Gga);
    EXPECT_EQ(s.talker, "GP");
    EXPECT_DOUBLE_EQ(s.utcSeconds.value(), 12 * 3600.0);
    // The last two digits before the point are minutes and those ahead of them degrees: 4807.0380
    // is 48 degrees and 7.038 minutes, or 48.1173 degrees.
    EXPECT_NEAR(s.latitude.value(), 48 + 7.038 / 60, 1e-12);
    EXPECT_NEAR(s.longitude.value(), 11 + 31.002 / 60, 1e-12);
    EXPECT_EQ(s.quality, 1);
    EXPECT_EQ(s.used, 8);
    EXPECT_DOUBLE_EQ(s.hdop.value(), 1.0);
    EXPECT_DOUBLE_EQ(s.altitude.value(), 545.4);
    EXPECT_DOUBLE_EQ(s.geoidSeparation.value(), 47.6);
    EXPECT_FALSE(s.pdop);
}

TEST(FixSentenceDecoderTest, SouthernAndWesternHemispheresAreNegative) {
    // u-blox ZED-F9P, New Zealand; Quectel L76K, Seattle.
    const FixSentence south =
        Decoded("$GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,*56");
    // The sign covers degrees and minutes together: 4552.65403 S is about -45.8776. Negating the
    // degrees alone would give about -44.12.
    EXPECT_NEAR(south.latitude.value(), -(45 + 52.65403 / 60), 1e-12);
    EXPECT_NEAR(south.longitude.value(), 170 + 30.00668 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(south.utcSeconds.value(), 39 * 60 + 56.0);
    const FixSentence west =
        Decoded("$GNGGA,055234.200,4739.71890,N,12219.58362,W,1,14,0.9,76.5,M,-21.6,M,,*4A");
    EXPECT_NEAR(west.longitude.value(), -(122 + 19.58362 / 60), 1e-12);
    EXPECT_DOUBLE_EQ(west.geoidSeparation.value(), -21.6);
    EXPECT_NEAR(west.utcSeconds.value(), 5 * 3600 + 52 * 60 + 34.2, 1e-9);
}

TEST(FixSentenceDecoderTest, Rmc) {
    // $GPRMC,120000.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A*5B
    const FixSentence s =
        Decoded("$GPRMC,120000.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A*5B");
    EXPECT_EQ(s.type, Type::Rmc);
    EXPECT_EQ(s.status, 'A');
    EXPECT_NEAR(s.latitude.value(), 48 + 7.038 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(s.speedKnots.value(), 0.10);
    EXPECT_DOUBLE_EQ(s.course.value(), 54.70);
    // The date is ddmmyy, so 010624 is 1 June 2024 and not 6 January.
    EXPECT_EQ(s.year, 2024);
    EXPECT_EQ(s.month, 6);
    EXPECT_EQ(s.day, 1);
    EXPECT_EQ(s.modeIndicator, 'A');
    // A date of the last century, and the navigational status field of 4.10 after the mode.
    const FixSentence old = Decoded("$GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,*10");
    // Two year digits need a century: 98 must become 1998, while 24 above becomes 2024.
    EXPECT_EQ(old.year, 1998);
    // This RMC ends before the mode field. An absent mode reads as 0, which differs from the
    // letter 'N' a receiver sends for no fix.
    EXPECT_EQ(old.modeIndicator, 0);
}

TEST(FixSentenceDecoderTest, GsaOfNmea410) {
    // $GNGSA,A,3,82,66,81,,,,,,,,,,1.05,0.64,0.83,2*0C
    const FixSentence s = Decoded("$GNGSA,A,3,82,66,81,,,,,,,,,,1.05,0.64,0.83,2*0C");
    EXPECT_EQ(s.type, Type::Gsa);
    EXPECT_EQ(s.fixMode, 3);
    // A GSA has twelve satellite fields, filled or not, and the three DOP values are found by
    // position after them. Only filled ones count, here 82, 66 and 81.
    EXPECT_EQ(s.satellitesListed, 3);
    EXPECT_EQ(s.systemId, 2);
    EXPECT_DOUBLE_EQ(s.pdop.value(), 1.05);
    EXPECT_DOUBLE_EQ(s.hdop.value(), 0.64);
    EXPECT_DOUBLE_EQ(s.vdop.value(), 0.83);
    // A satellite behind an empty field counts as well.
    const FixSentence gaps = Decoded("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39");
    // 04, 05, 09, 12 and 24 give 5. A count that stopped at the first empty field would give 2.
    EXPECT_EQ(gaps.satellitesListed, 5);
    EXPECT_EQ(gaps.systemId, 0);
}

TEST(FixSentenceDecoderTest, Gst) {
    // $GPGST,112257.00,0.387,317.719,3.872,1.791,317.563,10.659,180.746*61
    const FixSentence s =
        Decoded("$GPGST,112257.00,0.387,317.719,3.872,1.791,317.563,10.659,180.746*61");
    EXPECT_EQ(s.type, Type::Gst);
    EXPECT_DOUBLE_EQ(s.utcSeconds.value(), 11 * 3600 + 22 * 60 + 57.0);
    EXPECT_DOUBLE_EQ(s.rangeRms.value(), 0.387);
    EXPECT_DOUBLE_EQ(s.sigmaMajor.value(), 317.719);
    EXPECT_DOUBLE_EQ(s.sigmaMinor.value(), 3.872);
    EXPECT_DOUBLE_EQ(s.orientation.value(), 1.791);
    EXPECT_DOUBLE_EQ(s.sigmaLatitude.value(), 317.563);
    EXPECT_DOUBLE_EQ(s.sigmaLongitude.value(), 10.659);
    EXPECT_DOUBLE_EQ(s.sigmaAltitude.value(), 180.746);
    // u-blox leaves the ellipse empty.
    const FixSentence ublox = Decoded("$GNGST,181141.00,46,,,,4.7,1.9,5.3*4A");
    // The three empty fields still hold their places, so 4.7 lands in the latitude sigma and not
    // in the ellipse.
    EXPECT_FALSE(ublox.sigmaMajor);
    EXPECT_DOUBLE_EQ(ublox.sigmaLatitude.value(), 4.7);
}

TEST(FixSentenceDecoderTest, VtgWithUnitsAndWithout) {
    const FixSentence s = Decoded("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25");
    EXPECT_EQ(s.type, Type::Vtg);
    EXPECT_DOUBLE_EQ(s.course.value(), 54.7);
    EXPECT_DOUBLE_EQ(s.courseMagnetic.value(), 34.4);
    EXPECT_DOUBLE_EQ(s.speedKnots.value(), 5.5);
    EXPECT_DOUBLE_EQ(s.speedKmh.value(), 10.2);
    EXPECT_EQ(s.modeIndicator, 'A');
    // Receivers before NMEA 2.3 leave the units out.
    const FixSentence old = Decoded("$GPVTG,054.7,034.4,005.5,010.2*54");
    // Without units km/h is the fourth field, with units the seventh. A decoder that knew only the
    // longer layout would meet 034.4 where it expects the letter T.
    EXPECT_DOUBLE_EQ(old.course.value(), 54.7);
    EXPECT_DOUBLE_EQ(old.speedKmh.value(), 10.2);
    const FixSentence empty = Decoded("$GPVTG,,T,,M,,N,,K,N*2C");
    EXPECT_FALSE(empty.course);
    EXPECT_FALSE(empty.speedKnots);
    EXPECT_EQ(empty.modeIndicator, 'N');
}

TEST(FixSentenceDecoderTest, RefusesWhatIsNoFixSentenceWithAGoodChecksum) {
    const char* refused[] = {
        "$GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*5F",  // checksum
        "$GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000",     // none
        "$GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*535",  // 3 digits
        "GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*53",   // no $
        "$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,12,127,*7B",           // type
        "$PUBX,00,120000.00,4807.0380,N,01131.0020,E,545.4,G3,2.1,2.0,0.0,0.0,0.0,,1.0,1.0,1.0,8,0,0*00",
        "$GPGGA*57",  // a bad checksum
        "",
        "$",
        "*00",
    };
    for (const char* line : refused) {
        FixSentence s;
        // The marker shows whether a refused line wrote to the output: the caller's sentence must
        // stay as it was, so that a failed call cannot mix old and new fields.
        s.talker = "untouched";
        EXPECT_FALSE(DecodeFixSentence(line, s)) << line;
        EXPECT_EQ(s.talker, "untouched") << line;
    }
    // A line of 30 commas, its checksum right: more fields than any fix sentence has.
    std::string commas = "$GPGSA" + std::string(30, ',');
    // The checksum has to be right, or the line would be refused for that and the field limit
    // would go untested. The loop starts at 1 because $ is not part of the sum. The 30 commas
    // cancel in pairs, as do the two Gs, leaving P, S and A: 0x50 ^ 0x53 ^ 0x41 = 0x42.
    unsigned sum = 0;
    for (std::size_t i = 1; i < commas.size(); ++i) {
        sum ^= static_cast<unsigned char>(commas[i]);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    FixSentence s;
    EXPECT_FALSE(DecodeFixSentence(commas + tail, s));
}

// The checksum of a sentence body, so that the field cases below stay readable.
std::string Sentence(const std::string& body) {
    // Only the body is summed, without $ and *. The sum stays within 0xFF, so the tail is *, two
    // digits, CR, LF and the final NUL: 6 of the 8 bytes.
    unsigned sum = 0;
    for (const char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

TEST(FixSentenceDecoderTest, FieldsThatCannotBeReadStayUnknown) {
    struct Case {
        const char* body;
        bool latitude;   // whether a latitude is read
        bool time;       // whether a time is read
        bool altitude;   // whether an altitude is read
    };
    // From the third row on, one field is spoiled and the other two flags show that its neighbours
    // survive. 4860 has 60 minutes, 9100 lies beyond the pole, 48O7 holds a letter O, and 12000 is
    // a digit short. An altitude with the unit F is left unknown, not converted, and 1e999 is too
    // large for a double.
    const Case cases[] = {
        {"GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,", true, true, true},
        {"GPGGA,,,,,,0,00,,,M,,M,,", false, false, false},       // nothing yet
        {"GPGGA,120000,4807.0380,,01131.0020,E,1,08,1.0,545.4,M,,M,,", false, true, true},
        {"GPGGA,120000,4860.0000,N,01131.0020,E,1,08,1.0,545.4,M,,M,,", false, true, true},
        {"GPGGA,120000,9100.0000,N,01131.0020,E,1,08,1.0,545.4,M,,M,,", false, true, true},
        {"GPGGA,120000,4807.0380,X,01131.0020,E,1,08,1.0,545.4,M,,M,,", false, true, true},
        {"GPGGA,120000,48O7.0380,N,01131.0020,E,1,08,1.0,545.4,M,,M,,", false, true, true},
        {"GPGGA,120000,-4807.038,N,01131.0020,E,1,08,1.0,545.4,M,,M,,", false, true, true},
        {"GPGGA,246000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,,M,,", true, false, true},
        {"GPGGA,12000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,,M,,", true, false, true},
        {"GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,1789.4,F,,M,,", true, true, false},
        {"GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,inf,M,,M,,", true, true, false},
        {"GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0,1e999,M,,M,,", true, true, false},
        {"GPGGA,120000,4807.0380,N,01131.0020,E,1,08,1.0, 545.4,M,,M,,", true, true, false},
    };
    for (const Case& c : cases) {
        const FixSentence s = Decoded(Sentence(c.body));
        EXPECT_EQ(s.latitude.has_value(), c.latitude) << c.body;
        EXPECT_EQ(s.utcSeconds.has_value(), c.time) << c.body;
        EXPECT_EQ(s.altitude.has_value(), c.altitude) << c.body;
    }
    // A leap second is a time; a 61st second is not.
    EXPECT_DOUBLE_EQ(*Decoded(Sentence("GPGST,235960.00,1,,,,1,1,1")).utcSeconds, 86400.0);
    // Second 60 makes 23 * 3600 + 59 * 60 + 60 = 86400, one more than an ordinary last second, so
    // users of utcSeconds must allow for a full day.
    EXPECT_FALSE(Decoded(Sentence("GPGST,235961.00,1,,,,1,1,1")).utcSeconds);
    // Empty counts are unknown, not 0.
    const FixSentence empty = Decoded(Sentence("GPGGA,120000,,,,,,,,,,,,,"));
    // 0 is a real answer for both, no fix and no satellites, so -1 has to stand for unknown.
    EXPECT_EQ(empty.quality, -1);
    EXPECT_EQ(empty.used, -1);
    EXPECT_FALSE(empty.hdop);
}

TEST(FixSentenceDecoderTest, GnsWithAModePerConstellation) {
    // Quectel EG25-G: GPS and GLONASS with a fix, Galileo without; 8 used of
    // both, while its $GPGGA counts the 3 of GPS.
    const FixSentence s =
        Decoded("$GNGNS,191503.01,3645.876324,N,03124.670280,E,AAN,08,1.3,-6.7,32.0,,,V*42");
    EXPECT_EQ(s.type, Type::Gns);
    EXPECT_EQ(s.talker, "GN");
    EXPECT_NEAR(s.utcSeconds.value(), 19 * 3600 + 15 * 60 + 3.01, 1e-9);
    EXPECT_NEAR(s.latitude.value(), 36 + 45.876324 / 60, 1e-12);
    EXPECT_NEAR(s.longitude.value(), 31 + 24.670280 / 60, 1e-12);
    EXPECT_EQ(s.gnsModes, "AAN");
    EXPECT_EQ(s.used, 8);
    EXPECT_DOUBLE_EQ(s.hdop.value(), 1.3);
    EXPECT_DOUBLE_EQ(s.altitude.value(), -6.7);
    EXPECT_DOUBLE_EQ(s.geoidSeparation.value(), 32.0);
    // GNS has one mode letter per constellation instead of a quality digit, so quality keeps its
    // unknown value.
    EXPECT_EQ(s.quality, -1);
    // Before a fix: the time only, every constellation 'N'.
    const FixSentence none = Decoded("$GNGNS,191434.96,,,,,NNN,,,,,,*36");
    EXPECT_EQ(none.gnsModes, "NNN");
    EXPECT_FALSE(none.latitude);
    EXPECT_EQ(none.used, -1);
    EXPECT_FALSE(none.altitude);
    EXPECT_TRUE(none.utcSeconds);
}

TEST(FixSentenceDecoderTest, GllOfEachNmeaVersion) {
    struct Case {
        const char* body;
        bool time;
        char status;
        char mode;
    };
    // A 0 for status or mode means that the sentence ended before that field.
    const Case cases[] = {
        {"GPGLL,4916.45,N,12311.12,W", false, 0, 0},                   // NMEA 1.5
        {"GPGLL,4916.45,N,12311.12,W,225444,A", true, 'A', 0},         // 2.0: time, status
        {"GNGLL,4916.45,N,12311.12,W,225444.00,A,D", true, 'A', 'D'},  // 2.3: mode
        {"GPGLL,4916.45,N,12311.12,W,225444.00,V,N", true, 'V', 'N'},  // no fix
    };
    for (const Case& c : cases) {
        const FixSentence s = Decoded(Sentence(c.body));
        EXPECT_EQ(s.type, Type::Gll) << c.body;
        // The position is expected in the 'V' row too. The decoder reports what was sent, and the
        // caller has to look at status or mode before using it.
        EXPECT_NEAR(s.latitude.value(), 49 + 16.45 / 60, 1e-12) << c.body;
        EXPECT_NEAR(s.longitude.value(), -(123 + 11.12 / 60), 1e-12) << c.body;
        EXPECT_EQ(s.utcSeconds.has_value(), c.time) << c.body;
        EXPECT_EQ(s.status, c.status) << c.body;
        EXPECT_EQ(s.modeIndicator, c.mode) << c.body;
    }
}

TEST(FixSentenceDecoderTest, ZdaTimeAndDate) {
    const FixSentence s = Decoded("$GNZDA,223745.00,11,07,2020,00,00*7A");
    EXPECT_EQ(s.type, Type::Zda);
    EXPECT_DOUBLE_EQ(s.utcSeconds.value(), 22 * 3600 + 37 * 60 + 45.0);
    EXPECT_EQ(s.year, 2020);
    EXPECT_EQ(s.month, 7);
    EXPECT_EQ(s.day, 11);
    // Before the receiver knows the date; a month out of range.
    for (const char* body : {"GPZDA,000002.00,,,,,", "GPZDA,000002.00,11,13,2020,,"}) {
        // A date is taken whole or not at all: month 13 also leaves year and day at 0, though 2020
        // and 11 could each be read.
        const FixSentence none = Decoded(Sentence(body));
        EXPECT_EQ(none.year, 0) << body;
        EXPECT_EQ(none.day, 0) << body;
    }
}

}  // namespace
