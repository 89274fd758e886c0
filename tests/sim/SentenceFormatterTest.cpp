/*
 * Compares the NMEA sentences made from a SimEpoch with complete expected strings, checksum and
 * line end included. Static functions such as Gga and Gsv turn one epoch into one sentence or, for
 * Gsv, a group of them. A formatter object adds the choice and order of sentences for a second,
 * and it keeps count between calls of Format, so one object has to serve a whole run. Bu353Second
 * supplies the epoch that several tests share and alter.
 */
#include "sim/CSentenceFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/UtcTime.h"

namespace {

// The second 03:07:21 UTC of 2014-12-31 as the GlobalSat BU-353-S4 of
// bu353s4.log reported it, as a simulated second.
SimEpoch Bu353Second() {
    SimEpoch e;
    e.time = UtcTime{2014, 12, 31, 3, 7, 21}.ToUnix();
    e.fixMode = 3;
    // Degrees plus minutes over 60, negative for south. The formatter has to turn this back into
    // 3747.0876,S without losing the last digit.
    e.latitude = -(37.0 + 47.0876 / 60.0);
    e.longitude = 175.0 + 18.8934 / 60.0;
    e.altitude = 60.1;
    e.speedKnots = 0.89;
    e.course = 181.39;
    e.pdop = 1.8;
    e.hdop = 1.1;
    e.vdop = 1.5;
    // GSA lists the satellites in this order, so sorting them would change the expected sentence.
    e.used = {17, 28, 6, 1, 30, 20, 26, 13};
    // PRN, elevation, azimuth and SNR. PRN 11 is tracked at 4 but not used; the last three have
    // -1, which GSV writes as an empty field.
    e.satellites = {{17, 72, 207, 32}, {28, 59, 95, 31}, {6, 35, 347, 25}, {1, 29, 132, 23},
                    {30, 23, 11, 29},  {20, 17, 69, 20}, {26, 9, 293, 23}, {13, 7, 304, 10},
                    {11, 12, 132, 4},  {8, 38, 8, -1},   {2, 35, 348, -1}, {3, 14, 91, -1}};
    return e;
}

TEST(SentenceFormatter, WritesTheSentencesOfARealSirfReceiver) {
    const SimEpoch e = Bu353Second();
    // GSA, GSV and RMC exactly as in the log; GGA with our geoid height.
    EXPECT_EQ(CSentenceFormatter::Gsa(e),
              "$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33\r\n");
    EXPECT_EQ(CSentenceFormatter::Gsv(e),
              (std::vector<std::string>{
                  "$GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B\r\n",
                  "$GPGSV,3,2,12,30,23,011,29,20,17,069,20,26,09,293,23,13,07,304,10*7C\r\n",
                  "$GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,*73\r\n"}));
    EXPECT_EQ(CSentenceFormatter::Rmc(e),
              "$GPRMC,030721.000,A,3747.0876,S,17518.8934,E,0.89,181.39,311214,,,A*71\r\n");
    EXPECT_EQ(CSentenceFormatter::Gga(e),
              "$GPGGA,030721.000,3747.0876,S,17518.8934,E,1,08,1.1,60.1,M,47.6,M,,0000*7E\r\n");
    // The speed appears twice: 0.89 knots times 1.852 is 1.648 km/h, written as 1.6.
    EXPECT_EQ(CSentenceFormatter::Vtg(e), "$GPVTG,181.39,T,,M,0.89,N,1.6,K,A*09\r\n");

    // The GLOBALSAT ND-1005 of nd-1005.log, north and west.
    SimEpoch nd;
    nd.time = UtcTime{2011, 3, 14, 11, 5, 18}.ToUnix();
    nd.fixMode = 3;
    nd.latitude = 57.0 + 9.8067 / 60.0;
    nd.longitude = -(2.0 + 7.2822 / 60.0);
    // Longitude degrees take three digits and latitude degrees two, so 2 degrees 7.2822 minutes
    // west reads 00207.2822,W.
    EXPECT_EQ(CSentenceFormatter::Gll(nd), "$GPGLL,5709.8067,N,00207.2822,W,110518.000,A,A*4A\r\n");
    EXPECT_EQ(CSentenceFormatter::Zda(nd), "$GPZDA,110518.000,14,03,2011,00,00*5E\r\n");
}

TEST(SentenceFormatter, WithoutFixPositionFieldsAreEmpty) {
    SimEpoch e = Bu353Second();
    // The position, speed and satellites used are still in the epoch, so it is the mode that must
    // blank them. Time and date stay.
    e.fixMode = 1;
    EXPECT_EQ(CSentenceFormatter::Gga(e), "$GPGGA,030721.000,,,,,0,00,,,M,,M,,0000*7F\r\n");
    EXPECT_EQ(CSentenceFormatter::Gsa(e), "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n");
    EXPECT_EQ(CSentenceFormatter::Rmc(e), "$GPRMC,030721.000,V,,,,,,,311214,,,N*4E\r\n");
    EXPECT_EQ(CSentenceFormatter::Vtg(e), "$GPVTG,,T,,M,,N,,K,N*2C\r\n");
    EXPECT_EQ(CSentenceFormatter::Gll(e), "$GPGLL,,,,,030721.000,V,N*7D\r\n");

    e.fixMode = 2;
    e.used = {17, 28, 6};
    e.pdop = e.hdop = 2.1;
    // The epoch still holds a VDOP of 1.5, yet a two-dimensional fix has to leave that field
    // empty.
    EXPECT_EQ(CSentenceFormatter::Gsa(e), "$GPGSA,A,2,17,28,06,,,,,,,,,,2.1,2.1,*17\r\n");
}

TEST(SentenceFormatter, CoordinatesRoundToTheTenThousandthMinute) {
    struct Case {
        double latitude;
        double longitude;
        const char* fields;  // as in RMC, between status and speed
    };
    // In the second case the minutes are 59.99999994, which round to 60.0000 and have to carry
    // into the degrees: 1100.0000, not 1060.0000. Zero counts as north and east.
    const Case cases[] = {
        {0.0, 0.0, "0000.0000,N,00000.0000,E"},
        {10.999999999, -179.999999999, "1100.0000,N,18000.0000,W"},
        {-0.5, 0.25, "0030.0000,S,00015.0000,E"},
        {48.1173, 11.5167, "4807.0380,N,01131.0020,E"},
    };
    for (const Case& c : cases) {
        SimEpoch e;
        e.fixMode = 3;
        e.latitude = c.latitude;
        e.longitude = c.longitude;
        const std::string rmc = CSentenceFormatter::Rmc(e);
        EXPECT_NE(rmc.find(std::string(",A,") + c.fields + ","), std::string::npos) << rmc;
    }
}

TEST(SentenceFormatter, GsvGroupsHoldFourSatellitesEach) {
    struct Case {
        int satellites;
        std::size_t messages;
    };
    // An empty sky still yields one sentence, which reports zero satellites. Five need a second
    // one, and sixteen fill four.
    for (const Case c : {Case{0, 1}, {1, 1}, {4, 1}, {5, 2}, {12, 3}, {13, 4}, {16, 4}}) {
        SimEpoch e;
        for (int i = 0; i < c.satellites; ++i) {
            // Every other satellite has no SNR, so empty fields are counted too. For i = 1 this
            // gives PRN 2, elevation 11, azimuth 20 and SNR 31.
            e.satellites.push_back({i + 1, 10 + i, 20 * i, i % 2 ? 30 + i : -1});
        }
        const std::vector<std::string> gsv = CSentenceFormatter::Gsv(e);
        ASSERT_EQ(gsv.size(), c.messages) << c.satellites;
        int blocks = 0;
        for (std::size_t m = 0; m < gsv.size(); ++m) {
            const std::string& s = gsv[m];
            char head[64];
            std::snprintf(head, sizeof head, "$GPGSV,%zu,%zu,%02d", c.messages, m + 1,
                          c.satellites);
            EXPECT_EQ(s.rfind(head, 0), 0u) << s;
            const auto commas = std::count(s.begin(), s.end(), ',');
            // Three commas lead up to the satellite count and each satellite adds four. A sentence
            // with one satellite has 7 and a full one 19, so the blocks can be counted from the
            // commas.
            EXPECT_EQ((commas - 3) % 4, 0) << s;
            blocks += static_cast<int>(commas - 3) / 4;
            EXPECT_LE(commas, 19) << s;
        }
        EXPECT_EQ(blocks, c.satellites);
    }
}

TEST(SentenceFormatter, SecondInTheReceiversOrder) {
    CSentenceFormatter::Setup setup;
    setup.gll = true;
    setup.zda = true;
    setup.gsvEvery = 5;
    CSentenceFormatter formatter(setup);
    const SimEpoch e = Bu353Second();
    // The same epoch goes in ten times, so the GSV rhythm must follow the number of calls and not
    // the epoch's time. Calls 0 and 5 carry the group.
    for (int second = 0; second < 10; ++second) {
        std::string order;
        for (const std::string& s : formatter.Format(e)) {
            // Skips "$GP" and keeps the three letters of the sentence type.
            order += s.substr(3, 3) + " ";
        }
        if (second % 5 == 0) {
            EXPECT_EQ(order, "GGA GLL GSA GSV GSV GSV RMC VTG ZDA ") << second;
        } else {
            EXPECT_EQ(order, "GGA GLL GSA RMC VTG ZDA ") << second;
        }
    }
    // A new formatter starts its own count, so its first second has the GSV group. By default GLL
    // and ZDA are left out.
    CSentenceFormatter plain{CSentenceFormatter::Setup{}};
    std::string order;
    for (const std::string& s : plain.Format(e)) {
        order += s.substr(3, 3) + " ";
    }
    EXPECT_EQ(order, "GGA GSA GSV GSV GSV RMC VTG ");
}

}  // namespace
