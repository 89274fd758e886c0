// UBX frames among NMEA lines in the sentence pipeline: framed whole however
// the stream is split, shown as marker lines, and their epochs counted for the
// title's TTFF when no RMC comes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "receivers/UbxFrame.h"
#include "serial/CByteRing.h"
#include "ubx/CUbxFramer.h"

namespace {

class LineSink : public ISentenceSink {
public:
    std::vector<std::string> lines;  // lines and marker lines, in order
    std::vector<RmcInfo> rmc;
    int ttff = 0;
    int skies = 0;

    void ShowMessage(const std::u16string&) override {}
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo& r) override { rmc.push_back(r); }
    void AdvanceTtff() override { ++ttff; }
    void UpdateSky(const GnssSky&) override { ++skies; }
    void AppendText(const std::u16string& line) override {
        lines.emplace_back(line.begin(), line.end());
    }
};

std::string Bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

std::vector<std::uint8_t> Frame(std::uint8_t cls, std::uint8_t id, std::vector<std::uint8_t> payload) {
    return UbxFrame(cls, id, payload);
}

// NAV-PVT at iTOW, 12:00:0s; with a fix when fixed. Its payload holds a "$"
// and a line feed (latitude bytes 0x24 0x0A).
std::vector<std::uint8_t> NavPvt(std::uint32_t iTow, int second, bool fixed) {
    std::vector<std::uint8_t> p(92, 0);
    for (int i = 0; i < 4; ++i) {
        p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(iTow >> (8 * i));
    }
    p[4] = 0xE8;
    p[5] = 0x07;  // 2024
    p[6] = 6;
    p[7] = 1;
    p[8] = 12;
    p[10] = static_cast<std::uint8_t>(second);
    p[11] = 0x03;
    p[20] = fixed ? 3 : 0;
    p[21] = fixed ? 0x01 : 0x00;
    p[23] = 7;
    p[24] = 0x10;  // longitude 0x0100 0010 e-7
    p[26] = 0x01;
    p[28] = 0x24;  // latitude: "$", line feed, B5 62
    p[29] = 0x0A;
    p[30] = 0xB5;
    p[31] = 0x62;
    return Frame(0x01, 0x07, p);
}

std::vector<std::string> Framed(const std::string& stream, std::size_t chunk) {
    LineSink sink;
    CSentencePipeline pipeline(sink);
    CByteRing ring;
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - pos);
        ring.Put(reinterpret_cast<const std::uint8_t*>(stream.data() + pos), static_cast<int>(n));
        pipeline.OnGpsData(ring);
    }
    return sink.lines;
}

TEST(UbxPipeline, FramesAndLinesComeApartHoweverTheStreamIsSplit) {
    const std::string gga = "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*67\r\n";
    // A B5 62 inside an NMEA line is part of the line (which then fails its checksum).
    const std::string inLine = "$GPTXT,01,01,02,\xB5\x62\x01\x07\x10\x20*00\r\n";
    const std::vector<std::uint8_t> pvt = NavPvt(1000, 0, true);
    std::vector<std::uint8_t> bad = Frame(0x0A, 0x04, std::vector<std::uint8_t>(40, 'x'));
    bad.back() ^= 0xFF;
    const std::string tooLong = "\xB5\x62\x01\x35\xFF\xFF";
    const std::string stream = gga + Bytes(pvt) + inLine + "\xB5" + "noise\n" + Bytes(bad) +
                               tooLong + gga;
    const std::vector<std::string> expected = {
        gga,
        UbxMarkerLine(pvt, true),
        inLine,
        "\xB5noise\n",  // a B5 that starts no frame is an ordinary byte
        UbxMarkerLine(bad, false),
        "# ubx NAV-SAT (too long) B5 62 01 35 FF FF\r\n",
        gga,
    };
    EXPECT_EQ(Framed(stream, stream.size()), expected);
    for (std::size_t chunk = 1; chunk <= 200; ++chunk) {
        ASSERT_EQ(Framed(stream, chunk), expected) << "chunks of " << chunk;
    }
    EXPECT_EQ(expected[1].substr(0, 31), "# ubx NAV-PVT B5 62 01 07 5C 00");
    EXPECT_TRUE(expected[4].starts_with("# ubx MON-VER (bad checksum) B5 62 0A 04 28 00 78"));
}

TEST(UbxPipeline, MarkerLinesReadBackToTheirBytes) {
    const std::vector<std::uint8_t> pvt = NavPvt(1000, 0, true);
    std::string bytes;
    ASSERT_TRUE(ParseUbxMarkerLine(UbxMarkerLine(pvt, true), bytes));
    EXPECT_EQ(bytes, Bytes(pvt));
    ASSERT_TRUE(ParseUbxMarkerLine("# ubx MON-VER (bad checksum) B5 62 0A 04 00 00 0E 35", bytes));
    EXPECT_EQ(bytes, std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x35", 8));
    for (const char* notMarker : {"# ubx NAV-PVT", "# ubx NAV-PVT B5 62 0", "# ubx X B5 62 G1",
                                  "# 12:00:00.000 sent Cold reset (u-blox): B5 62 06 04"}) {
        EXPECT_FALSE(ParseUbxMarkerLine(notMarker, bytes)) << notMarker;
    }
}

TEST(UbxPipeline, EpochsCountTheTtffWithoutRmc) {
    LineSink sink;
    CSentencePipeline pipeline(sink);
    for (int s = 0; s < 6; ++s) {
        for (std::uint8_t b : NavPvt(1000u * static_cast<unsigned>(s + 1), s, s >= 3)) {
            pipeline.OnByte(b);
        }
    }
    EXPECT_EQ(sink.ttff, 4);  // three epochs without a fix, then the first with one
    EXPECT_TRUE(pipeline.IsFixed());
    ASSERT_EQ(sink.rmc.size(), 6u);
    EXPECT_EQ(sink.rmc[0].status, 'V');
    EXPECT_EQ(sink.rmc[3].status, 'A');
    EXPECT_EQ(sink.rmc[3].hour, 12);
    EXPECT_EQ(sink.rmc[3].second, 3.0f);
    EXPECT_EQ(sink.rmc[3].year, 24);
    EXPECT_EQ(sink.rmc[3].day, 1);
    EXPECT_EQ(sink.rmc[3].latitudeHemisphere, 'N');
    EXPECT_NEAR(sink.rmc[3].latitude, 0x62B50A24 * 1e-7, 1e-9);
}

TEST(UbxPipeline, WithRmcTheCountFollowsTheRmc) {
    // Each epoch: its NAV-PVT, then its RMC; the RMC reports the fix at 12:00:03.
    LineSink sink;
    CSentencePipeline pipeline(sink);
    const char* rmc[] = {
        "$GPRMC,120000.00,V,,,,,,,010624,,,N*7F\r\n",
        "$GPRMC,120001.00,V,,,,,,,010624,,,N*7E\r\n",
        "$GPRMC,120002.00,V,,,,,,,010624,,,N*7D\r\n",
        "$GPRMC,120003.00,A,4807.038,N,01131.000,E,0.0,0.0,010624,,,A*5D\r\n",
    };
    for (int s = 0; s < 4; ++s) {
        for (std::uint8_t b : NavPvt(1000u * static_cast<unsigned>(s + 1), s, false)) {
            pipeline.OnByte(b);
        }
        for (const char* c = rmc[s]; *c != 0; ++c) {
            pipeline.OnByte(static_cast<std::uint8_t>(*c));
        }
    }
    EXPECT_EQ(sink.ttff, 4);
    EXPECT_TRUE(pipeline.IsFixed());
}

}  // namespace
