// The UBX message decoders and the decoder's sky and fix, from payloads built
// field by field as the u-blox interface descriptions lay them out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ubx/CUbxDecoder.h"
#include "ubx/UbxMessages.h"
#include "ubx/UbxTime.h"

namespace {

// A payload written little-endian, field by field.
class Payload {
public:
    explicit Payload(std::size_t size = 0) : m_bytes(size, 0) {}
    Payload& U1(std::size_t at, std::uint32_t v) { return Put(at, v, 1); }
    Payload& U2(std::size_t at, std::uint32_t v) { return Put(at, v, 2); }
    Payload& U4(std::size_t at, std::uint32_t v) { return Put(at, v, 4); }
    Payload& I4(std::size_t at, std::int32_t v) { return Put(at, static_cast<std::uint32_t>(v), 4); }
    Payload& Text(std::size_t at, const std::string& t) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            m_bytes[at + i] = static_cast<std::uint8_t>(t[i]);
        }
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return m_bytes; }

private:
    Payload& Put(std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            m_bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        return *this;
    }
    std::vector<std::uint8_t> m_bytes;
};

// NAV-PVT of 2024-06-01 12:00:00 plus nano, 3D fix flagged good, 48.1 N 11.5 E.
Payload NavPvt(std::uint32_t iTow, std::int32_t nano = 0, std::uint8_t fixType = 3,
               std::uint8_t flags = 0x01) {
    Payload p(92);
    p.U4(0, iTow).U2(4, 2024).U1(6, 6).U1(7, 1).U1(8, 12).U1(9, 0).U1(10, 0).U1(11, 0x03);
    p.I4(16, nano).U1(20, fixType).U1(21, flags).U1(23, 9);
    p.I4(24, 115167000).I4(28, 481172983).I4(32, 592400).I4(36, 545400).U2(76, 156);
    return p;
}

// NAV-SAT with satellites of (gnssId, svId, cno, elev, azim, used).
struct Sat {
    int gnssId, svId, cno, elev, azim;
    bool used;
};
Payload NavSat(std::uint32_t iTow, const std::vector<Sat>& sats) {
    Payload p(8 + 12 * sats.size());
    p.U4(0, iTow).U1(4, 1).U1(5, static_cast<std::uint32_t>(sats.size()));
    for (std::size_t i = 0; i < sats.size(); ++i) {
        const std::size_t at = 8 + 12 * i;
        p.U1(at, sats[i].gnssId).U1(at + 1, sats[i].svId).U1(at + 2, sats[i].cno);
        p.U1(at + 3, static_cast<std::uint8_t>(static_cast<std::int8_t>(sats[i].elev)));
        p.U2(at + 4, static_cast<std::uint16_t>(sats[i].azim));
        p.U4(at + 8, sats[i].used ? 0x0F : 0x04);
    }
    return p;
}

// NAV-SIG with signals of (gnssId, svId, sigId, cno).
struct Sig {
    int gnssId, svId, sigId, cno;
};
Payload NavSig(std::uint32_t iTow, const std::vector<Sig>& sigs) {
    Payload p(8 + 16 * sigs.size());
    p.U4(0, iTow).U1(5, static_cast<std::uint32_t>(sigs.size()));
    for (std::size_t i = 0; i < sigs.size(); ++i) {
        const std::size_t at = 8 + 16 * i;
        p.U1(at, sigs[i].gnssId).U1(at + 1, sigs[i].svId).U1(at + 2, sigs[i].sigId);
        p.U1(at + 6, sigs[i].cno).U2(at + 10, 0x08);
    }
    return p;
}

unsigned Feed(CUbxDecoder& d, std::uint8_t cls, std::uint8_t id, const Payload& p) {
    const std::vector<std::uint8_t> bytes = p.bytes();
    return d.OnFrame(cls, id, bytes);
}

TEST(UbxMessages, LengthsThatDoNotFitTheLayoutAreRefused) {
    struct Case {
        const char* what;
        std::uint8_t id;
        std::size_t length;
    };
    // One byte short or long of each layout, and a NAV-SAT/SVINFO/SIG whose
    // count says more or fewer entries than the payload holds.
    const Case cases[] = {
        {"NAV-PVT 91", ubx::kNavPvt, 91},        {"NAV-PVT 93", ubx::kNavPvt, 93},
        {"NAV-SOL 51", ubx::kNavSol, 51},        {"NAV-POSLLH 29", ubx::kNavPosLlh, 29},
        {"NAV-DOP 17", ubx::kNavDop, 17},        {"NAV-STATUS 15", ubx::kNavStatus, 15},
        {"NAV-TIMEUTC 21", ubx::kNavTimeUtc, 21}, {"NAV-SAT 7", ubx::kNavSat, 7},
        {"NAV-SIG 7", ubx::kNavSig, 7},          {"NAV-SVINFO 7", ubx::kNavSvInfo, 7},
    };
    for (const bool sky : {true, false}) {  // a tool without the sky checks them as well
        for (const Case& c : cases) {
            CUbxDecoder d;
            d.SetSkyWanted(sky);
            EXPECT_EQ(Feed(d, ubx::kClassNav, c.id, Payload(c.length)), CUbxDecoder::kNothing)
                << c.what;
            EXPECT_EQ(d.Totals().damaged, 1u) << c.what << (sky ? "" : " without the sky");
            EXPECT_EQ(d.Totals().frames, 1u) << c.what;
        }
        CUbxDecoder d;
        d.SetSkyWanted(sky);
        Payload lying = NavSat(2000, {{0, 7, 41, 10, 10, true}, {0, 8, 42, 20, 20, true}});
        Feed(d, ubx::kClassNav, ubx::kNavSat, lying);
        lying.U1(5, 3);
        Feed(d, ubx::kClassNav, ubx::kNavSat, lying);
        EXPECT_EQ(d.Totals().damaged, 1u) << (sky ? "" : "without the sky");
    }
    // A NAV-SAT that says 3 satellites and holds 2: nothing of it is taken.
    CUbxDecoder d;
    Feed(d, ubx::kClassNav, ubx::kNavSat, NavSat(1000, {{0, 5, 40, 30, 90, true}}));
    ASSERT_EQ(d.Sky().satellites.size(), 1u);
    Payload lying = NavSat(2000, {{0, 7, 41, 10, 10, true}, {0, 8, 42, 20, 20, true}});
    lying.U1(5, 3);
    EXPECT_EQ(Feed(d, ubx::kClassNav, ubx::kNavSat, lying), CUbxDecoder::kNothing);
    ASSERT_EQ(d.Sky().satellites.size(), 1u);
    EXPECT_EQ(d.Sky().satellites[0].prn, 5);
    EXPECT_FALSE(DecodeMonVer(Payload(41).bytes()).has_value());
    EXPECT_FALSE(DecodeAck(ubx::kAckAck, Payload(3).bytes()).has_value());
}

TEST(UbxMessages, UnknownMessagesAreCountedByName) {
    CUbxDecoder d;
    EXPECT_EQ(Feed(d, 0x02, 0x13, Payload(10)), CUbxDecoder::kNothing);  // RXM-SFRBX
    EXPECT_EQ(Feed(d, 0x7F, 0x7E, Payload(0)), CUbxDecoder::kNothing);
    Feed(d, ubx::kClassNav, ubx::kNavPvt, NavPvt(1000));
    EXPECT_EQ(d.Totals().frames, 3u);
    EXPECT_EQ(d.Totals().unknown, 2u);
    ASSERT_EQ(d.MessageCounts().size(), 3u);
    EXPECT_EQ(d.MessageCounts()[0].first, "RXM-SFRBX");
    EXPECT_EQ(d.MessageCounts()[1].first, "7F-7E");
    EXPECT_EQ(d.MessageCounts()[2].first, "NAV-PVT");
}

TEST(UbxDecoder, NavPvtGivesTheEpochsFix) {
    CUbxDecoder d;
    Payload dop(18);
    dop.U4(0, 1000).U2(6, 156).U2(10, 130).U2(12, 88);
    Feed(d, ubx::kClassNav, ubx::kNavDop, dop);
    // nano -5 ms: the receiver's second is 11:59:59.995.
    const unsigned change = Feed(d, ubx::kClassNav, ubx::kNavPvt, NavPvt(1000, -5000000));
    EXPECT_TRUE(change & CUbxDecoder::kEpoch);
    const UbxFix& f = d.Fix();
    EXPECT_EQ(f.source, "NAV-PVT");
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.mode, 3);
    EXPECT_EQ(IsoTime(f.utcMs), "2024-06-01T11:59:59.995Z");
    EXPECT_EQ(d.Sky().time, "120000.00");  // as the receiver's RMC would round it
    EXPECT_NEAR(f.latitude, 48.1172983, 1e-9);
    EXPECT_NEAR(f.longitude, 11.5167, 1e-9);
    EXPECT_NEAR(f.altitudeMsl, 545.4, 1e-9);
    EXPECT_NEAR(f.altitudeHae, 592.4, 1e-9);
    EXPECT_EQ(f.used, 9);
    EXPECT_DOUBLE_EQ(f.hdop, 0.88);
    EXPECT_DOUBLE_EQ(f.vdop, 1.30);

    // A 3D fix the receiver does not flag good is shown, but is no valid fix;
    // no fix type at all gives no position.
    Feed(d, ubx::kClassNav, ubx::kNavPvt, NavPvt(2000, 0, 3, 0x00));
    EXPECT_EQ(d.Fix().mode, 3);
    EXPECT_FALSE(d.Fix().valid);
    Feed(d, ubx::kClassNav, ubx::kNavPvt, NavPvt(3000, 0, 0, 0x00));
    EXPECT_EQ(d.Fix().mode, 1);
    EXPECT_TRUE(std::isnan(d.Fix().latitude));
}

TEST(UbxDecoder, NavSolIsTheEpochOnlyWithoutNavPvt) {
    // 48.1172983 N 11.5167 E, 592.4 m above the ellipsoid, in ECEF centimetres.
    Payload sol(52);
    sol.U4(0, 475218000).U2(8, 2316).U1(10, 3).U1(11, 0x0D);
    sol.I4(12, 418051427).I4(16, 85180425).I4(20, 472603463).U2(44, 156).U1(47, 8);
    CUbxDecoder d;
    EXPECT_TRUE(Feed(d, ubx::kClassNav, ubx::kNavSol, sol) & CUbxDecoder::kEpoch);
    EXPECT_EQ(d.Fix().source, "NAV-SOL");
    EXPECT_TRUE(d.Fix().valid);
    EXPECT_NEAR(d.Fix().latitude, 48.1172983, 2e-7);
    EXPECT_NEAR(d.Fix().longitude, 11.5167, 2e-7);
    EXPECT_NEAR(d.Fix().altitudeHae, 592.4, 0.05);
    // GPS week 2316, 475218 s: 2024-05-31 12:00:18 GPS, 18 leap seconds.
    EXPECT_EQ(IsoTime(d.Fix().utcMs), "2024-05-31T12:00:00.000Z");

    // The receiver's own UTC of the same epoch wins over the leap table.
    Payload utc(20);
    utc.U4(0, 475219000).U2(12, 2024).U1(14, 5).U1(15, 31).U1(16, 12).U1(17, 0).U1(18, 2);
    utc.U1(19, 0x07);
    Feed(d, ubx::kClassNav, ubx::kNavTimeUtc, utc);
    sol.U4(0, 475219000);
    Feed(d, ubx::kClassNav, ubx::kNavSol, sol);
    EXPECT_EQ(IsoTime(d.Fix().utcMs), "2024-05-31T12:00:02.000Z");

    Feed(d, ubx::kClassNav, ubx::kNavPvt, NavPvt(475220000));
    EXPECT_EQ(Feed(d, ubx::kClassNav, ubx::kNavSol, sol), CUbxDecoder::kNothing);
    EXPECT_EQ(d.Fix().source, "NAV-PVT");
}

TEST(UbxDecoder, SkyFromNavSatWithEachSignalOfNavSig) {
    CUbxDecoder d;
    // GPS 5 on L1 and L5, Galileo 11 on E5a only (NAV-SAT lists it first by
    // its E1 C/N0), GLONASS 2, SBAS 131 and an IMES satellite (not shown).
    const unsigned change = Feed(d, ubx::kClassNav, ubx::kNavSat,
                                 NavSat(1000, {{6, 2, 33, 27, 63, true},
                                               {0, 5, 40, 45, 120, true},
                                               {2, 11, 30, -91, 0, false},
                                               {1, 131, 35, 30, 200, false},
                                               {4, 1, 20, 10, 10, false}}));
    EXPECT_TRUE(change & CUbxDecoder::kSky);
    ASSERT_EQ(d.Sky().satellites.size(), 4u);
    const SkySatellite& gps = d.Sky().satellites[0];
    EXPECT_EQ(gps.system, GnssSystem::kGps);
    EXPECT_EQ(gps.prn, 5);
    EXPECT_EQ(gps.elevation, 45);
    EXPECT_EQ(gps.azimuth, 120);
    EXPECT_TRUE(gps.used);
    EXPECT_EQ(gps.snr, (std::vector<BandSnr>{{"L1", 40}}));
    EXPECT_EQ(d.Sky().satellites[1].system, GnssSystem::kSbas);
    EXPECT_EQ(d.Sky().satellites[1].prn, 131);
    EXPECT_EQ(d.Sky().satellites[2].system, GnssSystem::kGlonass);
    const SkySatellite& galileo = d.Sky().satellites[3];
    EXPECT_EQ(galileo.elevation, -1);  // elevation out of range: not known
    EXPECT_EQ(galileo.azimuth, -1);

    // The signals of the epoch: L5 listed before L1, E1 C and B on one band.
    Feed(d, ubx::kClassNav, ubx::kNavSig,
         NavSig(1000, {{0, 5, 6, 44}, {0, 5, 0, 41}, {2, 11, 3, 28}, {2, 11, 0, 20},
                       {2, 11, 1, 31}}));
    EXPECT_EQ(d.Sky().satellites[0].snr, (std::vector<BandSnr>{{"L1", 41}, {"L5", 44}}));
    EXPECT_EQ(d.Sky().satellites[3].snr, (std::vector<BandSnr>{{"E1", 31}, {"E5a", 28}}));
    EXPECT_EQ(d.Sky().satellites[2].snr, (std::vector<BandSnr>{{"L1", 33}}));  // no signals: its own

    // The next epoch's NAV-SAT waits for its NAV-SIG: the bands stay.
    EXPECT_EQ(Feed(d, ubx::kClassNav, ubx::kNavSat, NavSat(2000, {{0, 5, 39, 45, 121, true}})),
              CUbxDecoder::kNothing);
    EXPECT_EQ(d.Sky().satellites.size(), 4u);
    Feed(d, ubx::kClassNav, ubx::kNavSig, NavSig(2000, {{0, 5, 0, 39}, {0, 5, 7, 43}}));
    ASSERT_EQ(d.Sky().satellites.size(), 1u);
    EXPECT_EQ(d.Sky().satellites[0].azimuth, 121);
    EXPECT_EQ(d.Sky().satellites[0].snr, (std::vector<BandSnr>{{"L1", 39}, {"L5", 43}}));
}

// A C/N0 of 0 is a signal not tracked: no SNR (-1), as an empty field of a
// GSV gives, so the Table tab and the JSON read alike whichever protocol.
TEST(UbxDecoder, ASignalNotTrackedHasNoSnr) {
    CUbxDecoder d;
    Feed(d, ubx::kClassNav, ubx::kNavSat,
         NavSat(1000, {{0, 15, 0, 20, 40, false}, {0, 25, 0, 50, 90, false},
                       {2, 3, 0, 30, 10, false}}));
    ASSERT_EQ(d.Sky().satellites.size(), 3u);
    EXPECT_EQ(d.Sky().satellites[0].snr, (std::vector<BandSnr>{{"L1", -1}}));
    Feed(d, ubx::kClassNav, ubx::kNavSig,
         NavSig(1000, {{0, 25, 0, 0}, {0, 25, 6, 0}, {2, 3, 1, 0}, {2, 3, 0, 27}}));
    ASSERT_EQ(d.Sky().satellites.size(), 3u);
    EXPECT_EQ(d.Sky().satellites[0].snr, (std::vector<BandSnr>{{"L1", -1}}));  // no signals
    EXPECT_EQ(d.Sky().satellites[1].snr, (std::vector<BandSnr>{{"L1", -1}, {"L5", -1}}));
    EXPECT_EQ(d.Sky().satellites[2].snr, (std::vector<BandSnr>{{"E1", 27}}))
        << "E1 B tracked, E1 C not: the band is tracked";
}

TEST(UbxDecoder, SvInfoNumbersMapToSystems) {
    struct Case {
        int number;
        GnssSystem system;
        int prn;
    };
    const Case cases[] = {
        {1, GnssSystem::kGps, 1},      {32, GnssSystem::kGps, 32},     {33, GnssSystem::kBeiDou, 6},
        {64, GnssSystem::kBeiDou, 37}, {65, GnssSystem::kGlonass, 1},  {96, GnssSystem::kGlonass, 32},
        {120, GnssSystem::kSbas, 120}, {158, GnssSystem::kSbas, 158},  {159, GnssSystem::kBeiDou, 1},
        {163, GnssSystem::kBeiDou, 5}, {193, GnssSystem::kQzss, 1},    {211, GnssSystem::kGalileo, 1},
        {246, GnssSystem::kGalileo, 36},
    };
    for (const Case& c : cases) {
        // Channel 0 with the number, used, C/N0 38, elevation 20, azimuth 300;
        // a channel of 255 (GLONASS, slot unknown) beside it is left out.
        Payload p(8 + 24);
        p.U4(0, 1000).U1(4, 2);
        p.U1(8, 0).U1(9, c.number).U1(10, 0x01).U1(12, 38).U1(13, 20).U2(14, 300);
        p.U1(20, 1).U1(21, 255).U1(24, 30);
        CUbxDecoder d;
        Feed(d, ubx::kClassNav, ubx::kNavSvInfo, p);
        ASSERT_EQ(d.Sky().satellites.size(), 1u) << c.number;
        const SkySatellite& s = d.Sky().satellites[0];
        EXPECT_EQ(s.system, c.system) << c.number;
        EXPECT_EQ(s.prn, c.prn) << c.number;
        EXPECT_EQ(s.elevation, 20);
        EXPECT_EQ(s.azimuth, 300);
        EXPECT_TRUE(s.used);
        EXPECT_EQ(s.snr[0].snr, 38);
    }
}

TEST(UbxDecoder, StatusVersionAndAcknowledgements) {
    CUbxDecoder d;
    Payload status(16);
    status.U4(0, 1000).U1(4, 3).U1(5, 0x0D).U4(8, 28350).U4(12, 31000);
    EXPECT_EQ(Feed(d, ubx::kClassNav, ubx::kNavStatus, status), CUbxDecoder::kStatus);
    ASSERT_TRUE(d.Status().has_value());
    EXPECT_EQ(d.Status()->ttffMs, 28350u);
    EXPECT_TRUE(d.Status()->FixOk());

    Payload ver(40 + 60);
    ver.Text(0, "ROM CORE 3.01 (107888)").Text(30, "00080000").Text(40, "FWVER=SPG 3.01");
    ver.Text(70, "PROTVER=18.00");
    EXPECT_EQ(Feed(d, ubx::kClassMon, ubx::kMonVer, ver), CUbxDecoder::kVersion);
    EXPECT_EQ(d.Version()->software, "ROM CORE 3.01 (107888)");
    EXPECT_EQ(d.Version()->hardware, "00080000");
    EXPECT_EQ(d.Version()->extensions, (std::vector<std::string>{"FWVER=SPG 3.01", "PROTVER=18.00"}));
    EXPECT_DOUBLE_EQ(d.Version()->ProtocolVersion(), 18.0);

    Payload ack(2);
    ack.U1(0, 0x06).U1(1, 0x8A);
    EXPECT_EQ(Feed(d, ubx::kClassAck, ubx::kAckNak, ack), CUbxDecoder::kAck);
    EXPECT_EQ(d.LastAck(), (UbxAck{false, 0x06, 0x8A}));
    EXPECT_EQ(Feed(d, ubx::kClassAck, ubx::kAckAck, ack), CUbxDecoder::kAck);
    EXPECT_TRUE(d.LastAck().acknowledged);
}

TEST(UbxTime, LeapSecondsAndCalendar) {
    EXPECT_EQ(GpsLeapSeconds(GpsTimeMs(1400, 0)), 14);  // 2006-11
    EXPECT_EQ(GpsLeapSeconds(GpsTimeMs(2316, 0)), 18);
    // 2016-12-31 23:59:60 UTC is 2017-01-01 00:00:17 GPS: still 17 until then.
    const std::int64_t leap = DaysFromCivil(2017, 1, 1) * 86400000;
    EXPECT_EQ(GpsLeapSeconds(leap + 17999), 17);
    EXPECT_EQ(GpsLeapSeconds(leap + 18000), 18);
    EXPECT_EQ(IsoTime(GpsTimeMs(0, 0)), "1980-01-06T00:00:00.000Z");
    EXPECT_EQ(NmeaTimeOfDay(DaysFromCivil(2024, 6, 1) * 86400000 - 4), "000000.00");
    EXPECT_EQ(NmeaTimeOfDay(DaysFromCivil(2024, 6, 1) * 86400000 + 45296789), "123456.79");
}

}  // namespace
