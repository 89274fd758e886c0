// A TTFF run of a receiver that sends UBX: its navigation epochs, as the
// marker lines the pipeline makes of them, stand for the RMC sentences, and
// NAV-STATUS gives the receiver's own TTFF beside the measured one.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TtffTestSupport.h"
#include "receivers/UbxFrame.h"
#include "ttff/CTtffMeter.h"
#include "ubx/CUbxFramer.h"

namespace {

void Put(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
        p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::u16string Marker(std::uint8_t id, const std::vector<std::uint8_t>& payload) {
    const std::string line = UbxMarkerLine(UbxFrame(0x01, id, payload), true);
    return std::u16string(line.begin(), line.end());
}

// NAV-PVT of 12:00:second, with a good 3D fix at 48.1 N 11.5 E when fixed.
std::u16string NavPvt(int second, bool fixed) {
    std::vector<std::uint8_t> p(92, 0);
    Put(p, 0, 1000u * static_cast<unsigned>(second), 4);
    Put(p, 4, 2024, 2);
    p[6] = 6;
    p[7] = 1;
    p[8] = 12;
    p[10] = static_cast<std::uint8_t>(second);
    p[11] = 0x03;
    p[20] = fixed ? 3 : 0;
    p[21] = fixed ? 0x01 : 0x00;
    p[23] = fixed ? 8 : 0;
    Put(p, 24, 115167000, 4);
    Put(p, 28, 481172983, 4);
    return Marker(0x07, p);
}

// NAV-STATUS: the receiver's own TTFF (0 before its fix).
std::u16string NavStatus(int second, bool fixed, std::uint32_t ttffMs) {
    std::vector<std::uint8_t> p(16, 0);
    Put(p, 0, 1000u * static_cast<unsigned>(second), 4);
    p[4] = fixed ? 3 : 0;
    p[5] = fixed ? 0x0D : 0x0C;
    Put(p, 8, ttffMs, 4);
    return Marker(0x03, p);
}

std::u16string NavDop(int second) {
    std::vector<std::uint8_t> p(18, 0);
    Put(p, 0, 1000u * static_cast<unsigned>(second), 4);
    Put(p, 12, 95, 2);  // HDOP 0.95
    return Marker(0x04, p);
}

TEST(UbxTtffTest, EpochsCountAsRmcAndTheReceiversOwnTtffIsKept) {
    FakeClock clock;
    CTtffMeter meter(clock.Monotonic(), clock.Wall());
    std::vector<TtffRun> finished;
    meter.SetFinished([&](const TtffRun& run) { finished.push_back(run); });
    // Before the reset the receiver had a fix (its TTFF of then, 5 s).
    meter.Begin(ResetKind::Cold, 1, 300.0);
    meter.OnLine(NavStatus(0, true, 5000));
    meter.OnLine(NavPvt(0, true));
    // After it, 30 epochs without a fix, then its fix at 12:00:31.
    for (int s = 1; s <= 30; ++s) {
        clock.now += 1.0;
        meter.OnLine(NavStatus(s, false, 0));
        meter.OnLine(NavDop(s));
        meter.OnLine(NavPvt(s, false));
    }
    ASSERT_TRUE(meter.WaitingForFix());
    clock.now += 0.5;
    meter.OnLine(NavStatus(31, true, 30250));
    meter.OnLine(NavPvt(31, true));
    ASSERT_EQ(finished.size(), 1u);
    const TtffRun& run = finished[0];
    EXPECT_EQ(run.result, RunResult::Fixed);
    EXPECT_DOUBLE_EQ(run.ttffSeconds, 30.5);
    EXPECT_DOUBLE_EQ(run.receiverSeconds, 30.0);  // 12:00:31 less the first time after the reset
    EXPECT_EQ(run.rmcCount, 32);                  // the epoch before the reset's too
    EXPECT_DOUBLE_EQ(run.reportedSeconds, 30.25);
    EXPECT_EQ(run.used, 8);
    EXPECT_DOUBLE_EQ(run.hdop, 0.95);
    EXPECT_NEAR(run.latitude, 48.1172983, 1e-9);
    EXPECT_NEAR(run.longitude, 11.5167, 1e-9);
}

TEST(UbxTtffTest, WithRmcSentencesTheEpochsDoNotCountTwice) {
    FakeClock clock;
    CTtffMeter meter(clock.Monotonic(), clock.Wall());
    std::vector<TtffRun> finished;
    meter.SetFinished([&](const TtffRun& run) { finished.push_back(run); });
    meter.Begin(ResetKind::Cold, 1, 300.0);
    for (int s = 1; s <= 3; ++s) {
        clock.now += 1.0;
        meter.OnLine(NavPvt(s, false));
        for (const std::u16string& line : NoFixSecond(s)) {
            meter.OnLine(line);
        }
    }
    clock.now += 1.0;
    meter.OnLine(NavPvt(4, true));  // the fix, by the UBX epoch first
    ASSERT_EQ(finished.size(), 0u) << "an epoch among RMC sentences ends no count";
    for (const std::u16string& line : FixSecond(4)) {
        meter.OnLine(line);
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].rmcCount, 4);
    EXPECT_TRUE(std::isnan(finished[0].reportedSeconds));
}

// The receiver's own TTFF is kept whatever the receiver sends and whichever
// comes first in an epoch: with NMEA beside UBX, the fix's RMC may come
// before the NAV-STATUS that reports the TTFF of that fix.
TEST(UbxTtffTest, TheReceiversOwnTtffIsKeptInEveryModeAfterEveryReset) {
    enum class Output { Ubx, NmeaThenUbx, UbxThenNmea };
    struct Case {
        const char* name;
        Output output;
        bool ownerCount;  // the window's count, or the meter's own (quenvar-ttff)
        ResetKind reset;
        int epochsWithoutFix;
    };
    const Case cases[] = {
        {"UBX, hot, own count", Output::Ubx, false, ResetKind::Hot, 1},
        {"UBX, cold, window count", Output::Ubx, true, ResetKind::Cold, 30},
        {"NMEA then UBX, hot, window count", Output::NmeaThenUbx, true, ResetKind::Hot, 2},
        {"NMEA then UBX, hot, own count", Output::NmeaThenUbx, false, ResetKind::Hot, 2},
        {"NMEA then UBX, cold, window count", Output::NmeaThenUbx, true, ResetKind::Cold, 30},
        {"NMEA then UBX, cold, own count", Output::NmeaThenUbx, false, ResetKind::Cold, 30},
        {"UBX then NMEA, hot, window count", Output::UbxThenNmea, true, ResetKind::Hot, 2},
        {"UBX then NMEA, cold, own count", Output::UbxThenNmea, false, ResetKind::Cold, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        CTtffMeter meter(clock.Monotonic(), clock.Wall());
        if (c.ownerCount) {
            meter.UseOwnerCount();
        }
        std::vector<TtffRun> finished;
        meter.SetFinished([&](const TtffRun& run) { finished.push_back(run); });
        meter.Begin(c.reset, 1, 300.0);
        clock.now += 0.5;
        meter.RestartCount();
        // The owner counts the RMC (the epochs when only UBX comes) and stops
        // at the first with a fix; it hands on its count before each line.
        int count = 0;
        bool stopped = false;
        auto feed = [&](const std::u16string& line, bool counts, bool fixed) {
            if (counts && !stopped) {
                ++count;
                stopped = fixed;
            }
            if (c.ownerCount) {
                meter.OnCount(count, stopped);
            }
            meter.OnLine(line);
        };
        const std::uint32_t ttffMs = 1000u * static_cast<unsigned>(c.epochsWithoutFix) + 250u;
        for (int s = 1; s <= c.epochsWithoutFix + 1 && finished.empty(); ++s) {
            const bool fixed = s > c.epochsWithoutFix;
            clock.now += 1.0;
            auto ubx = [&] {
                feed(NavStatus(s, fixed, fixed ? ttffMs : 0), false, fixed);
                feed(NavDop(s), false, fixed);
                feed(NavPvt(s, fixed), c.output == Output::Ubx, fixed);
            };
            if (c.output != Output::NmeaThenUbx) {
                ubx();
            }
            if (c.output != Output::Ubx) {
                for (const std::u16string& line : fixed ? FixSecond(s) : NoFixSecond(s)) {
                    feed(line, line.substr(3, 3) == u"RMC", fixed);
                }
            }
            if (c.output == Output::NmeaThenUbx) {
                ubx();
            }
        }
        ASSERT_EQ(finished.size(), 1u) << "the record is complete with the fix's epoch";
        EXPECT_EQ(finished[0].result, RunResult::Fixed);
        EXPECT_DOUBLE_EQ(finished[0].reportedSeconds, ttffMs / 1000.0);
        if (c.output != Output::UbxThenNmea) {
            // (Where UBX comes first, a NAV-PVT before any RMC counts as one.)
            EXPECT_EQ(finished[0].rmcCount, c.epochsWithoutFix + 1);
        }
    }
}

// A receiver that sent NAV-STATUS and sends no more after its fix: the record
// stands without the receiver's TTFF once it has waited long enough.
TEST(UbxTtffTest, AFixWaitsForNavStatusOnlySoLong) {
    FakeClock clock;
    CTtffMeter meter(clock.Monotonic(), clock.Wall());
    std::vector<TtffRun> finished;
    meter.SetFinished([&](const TtffRun& run) { finished.push_back(run); });
    meter.Begin(ResetKind::Hot, 1, 300.0);
    clock.now += 1.0;
    meter.OnLine(NavStatus(1, false, 0));
    for (const std::u16string& line : NoFixSecond(1)) {
        meter.OnLine(line);
    }
    clock.now += 1.0;
    for (const std::u16string& line : FixSecond(2)) {
        meter.OnLine(line);
    }
    meter.Check();
    EXPECT_TRUE(finished.empty()) << "the fix's NAV-STATUS may still come";
    clock.now += CTtffMeter::kCompleteSeconds;
    meter.Check();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].result, RunResult::Fixed);
    EXPECT_DOUBLE_EQ(finished[0].ttffSeconds, 2.0);
    EXPECT_EQ(finished[0].rmcCount, 2);
    EXPECT_TRUE(std::isnan(finished[0].reportedSeconds));
}

}  // namespace
