#include "sim/CConstellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr std::int64_t kStart = 1717243200;  // 2024-06-01T12:00:00Z
constexpr double kLat = 48.1173;
constexpr double kLon = 11.5167;

int InView(const std::vector<SatelliteLook>& looks) {
    int n = 0;
    for (const SatelliteLook& s : looks) {
        n += s.elevation > 0.0 ? 1 : 0;
    }
    return n;
}

TEST(Constellation, ThirtyOneDistinctSatellitesInFixedOrder) {
    const CConstellation sky;
    const auto a = sky.Look(kStart, kLat, kLon, 500);
    const auto b = sky.Look(kStart + 3600, kLat, kLon, 500);
    ASSERT_EQ(a.size(), 31u);
    std::set<int> prns;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].prn, b[i].prn);
        EXPECT_GE(a[i].prn, 1);
        EXPECT_LE(a[i].prn, 32);
        EXPECT_GE(a[i].azimuth, 0.0);
        EXPECT_LT(a[i].azimuth, 360.0);
        EXPECT_LE(std::fabs(a[i].elevation), 90.0);
        prns.insert(a[i].prn);
    }
    EXPECT_EQ(prns.size(), 31u);
}

// Over a day, every minute: a plausible number in view, sometimes more than
// twelve; every satellite rises and sets.
TEST(Constellation, ADayOverAMidLatitudeObserver) {
    const CConstellation sky;
    int most = 0;
    int least = 99;
    std::vector<bool> up(31, false);
    std::vector<bool> down(31, false);
    for (std::int64_t t = kStart; t < kStart + 86400; t += 60) {
        const auto looks = sky.Look(t, kLat, kLon, 500);
        most = std::max(most, InView(looks));
        least = std::min(least, InView(looks));
        for (std::size_t i = 0; i < looks.size(); ++i) {
            (looks[i].elevation > 10.0 ? up : down)[i] = true;
        }
    }
    EXPECT_GE(least, 6);
    EXPECT_GT(most, 12);
    EXPECT_LE(most, 16);
    for (std::size_t i = 0; i < up.size(); ++i) {
        EXPECT_TRUE(up[i] && down[i]) << "satellite " << i;
    }
}

// Satellites move slowly and smoothly: well under a tenth of a degree a
// second, and (two orbits per sidereal day) the sky repeats a sidereal day on.
TEST(Constellation, SlowSmoothMotionThatRepeatsEachSiderealDay) {
    const CConstellation sky;
    auto last = sky.Look(kStart, kLat, kLon, 500);
    for (std::int64_t t = kStart + 1; t < kStart + 900; ++t) {
        const auto now = sky.Look(t, kLat, kLon, 500);
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_LT(std::fabs(now[i].elevation - last[i].elevation), 0.02);
            if (now[i].elevation > 0.0 && now[i].elevation < 80.0) {
                const double daz = std::fabs(now[i].azimuth - last[i].azimuth);
                EXPECT_LT(std::min(daz, 360.0 - daz), 0.1);
            }
        }
        last = now;
    }
    const auto today = sky.Look(kStart, kLat, kLon, 500);
    const auto tomorrow = sky.Look(kStart + 86164, kLat, kLon, 500);
    const auto later = sky.Look(kStart + 6 * 3600, kLat, kLon, 500);
    double moved = 0.0;
    for (std::size_t i = 0; i < today.size(); ++i) {
        EXPECT_NEAR(today[i].elevation, tomorrow[i].elevation, 0.5);
        moved = std::max(moved, std::fabs(today[i].elevation - later[i].elevation));
    }
    EXPECT_GT(moved, 30.0);
}

TEST(Constellation, TheSkyDependsOnTheObserver) {
    const CConstellation sky;
    const auto munich = sky.Look(kStart, kLat, kLon, 500);
    const auto hamilton = sky.Look(kStart, -37.8, 175.3, 40);
    int different = 0;
    for (std::size_t i = 0; i < munich.size(); ++i) {
        different += (munich[i].elevation > 0) != (hamilton[i].elevation > 0) ? 1 : 0;
    }
    EXPECT_GT(different, 8);
}

}  // namespace
