/*
 * Drives the simulated receiver one second at a time: a test builds a model from a Setup, may call
 * Reset, and then reads the SimEpoch that Step returns. Random choices hang on the seed, so time
 * to fix is checked as a range over several seeds, while signal and fix quality are judged over
 * long runs. Other tests step two or three models in lockstep, which makes their epochs comparable
 * second by second; an extra Step on one of them would break the comparison. ByKey and
 * ExpectOffset serve those paired runs by matching satellites between two epochs.
 */
#include "sim/CReceiverModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// The fixed start time keeps runs repeatable. Fields not set here keep their Setup defaults, so a
// test changes just the field it is about.
CReceiverModel::Setup DefaultSetup(std::uint64_t seed) {
    CReceiverModel::Setup setup;
    setup.startTime = 1717243200;  // 2024-06-01T12:00:00Z
    setup.seed = seed;
    return setup;
}

// Seconds from a reset to the first second with a fix, both included (the
// number of RMC sentences the monitor counts).
int SecondsToFix(CReceiverModel& model, ResetType type, std::vector<SimEpoch>* before = nullptr) {
    // The reset comes right before the loop, so the first Step after it counts as second 1. The
    // limit of 120 lies well above the longest window tested, 84 seconds for a cold start at
    // double scale.
    model.Reset(type);
    for (int n = 1; n <= 120; ++n) {
        SimEpoch e = model.Step();
        if (e.HasFix()) {
            return n;
        }
        if (before != nullptr) {
            // The epoch may be moved because the fix test on it is done. The epoch that has the
            // fix is returned on before this point and is not in the list.
            before->push_back(std::move(e));
        }
    }
    // No fix within the limit. Since -1 is below the lower bound of every caller, the test then
    // fails at its EXPECT_GE.
    return -1;
}

TEST(ReceiverModel, EachResetBringsTheFixBackInItsTime) {
    struct Case {
        ResetType type;
        int first;
        int last;
    };
    const Case cases[] = {{ResetType::Hot, 2, 4},
                          {ResetType::Warm, 28, 32},
                          {ResetType::Cold, 38, 42},
                          {ResetType::Factory, 43, 47}};
    for (const Case& c : cases) {
        std::set<int> seen;
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            CReceiverModel model(DefaultSetup(seed));
            // Twenty seconds of running first, so that the reset meets a model in progress and not
            // one just built.
            for (int i = 0; i < 20; ++i) {
                model.Step();
            }
            std::vector<SimEpoch> before;
            const int n = SecondsToFix(model, c.type, &before);
            EXPECT_GE(n, c.first) << "seed " << seed;
            EXPECT_LE(n, c.last) << "seed " << seed;
            seen.insert(n);
            // Until the fix returns, the mode has to stay 1, which means no fix, and no satellite
            // may be named as used.
            for (const SimEpoch& e : before) {
                EXPECT_EQ(e.fixMode, 1);
                EXPECT_TRUE(e.used.empty());
            }
        }
        // A model with one constant time inside the window would pass the two bounds above. Twelve
        // seeds must therefore give at least two different times, even for the hot reset, which
        // has just 2, 3 and 4 to choose from.
        EXPECT_GE(seen.size(), 2u) << "no spread";
        // Ttff has to report the same window as the table, so a changed window must be changed in
        // both places.
        EXPECT_EQ(CReceiverModel::Ttff(c.type).first, c.first);
        EXPECT_EQ(CReceiverModel::Ttff(c.type).last, c.last);
    }
}

// Power-up counts as a reset of the chosen kind.
TEST(ReceiverModel, PowersUpLikeAReset) {
    CReceiverModel::Setup setup = DefaultSetup(3);
    setup.start = ResetType::Cold;
    CReceiverModel model(setup);
    int n = 1;
    // The Step in the condition is second n. With the fix in the 40th Step the body has run 39
    // times and n is 40. Without any fix the loop ends at n = 100, which fails the upper bound.
    while (!model.Step().HasFix() && n < 100) {
        ++n;
    }
    EXPECT_GE(n, 38);
    EXPECT_LE(n, 42);
}

// A satellite being acquired shows up with an empty SNR first. After a warm
// reset the receiver still knows the sky: the whole sky at once, untracked.
// After a cold one it knows nothing: satellites appear one by one.
TEST(ReceiverModel, SatellitesAreListedBeforeTheyAreTracked) {
    for (ResetType type : {ResetType::Warm, ResetType::Cold}) {
        CReceiverModel model(DefaultSetup(5));
        for (int i = 0; i < 10; ++i) {
            model.Step();
        }
        model.Reset(type);
        std::map<int, int> firstSnr;  // PRN -> SNR when first listed after the reset
        std::size_t firstCount = 0;
        // Sixty seconds reach past the warm window of 28 to 32 and the cold one of 38 to 42, so
        // satellites also get the time to go from listed to tracked.
        for (int second = 0; second < 60; ++second) {
            const SimEpoch e = model.Step();
            if (second == 0) {
                firstCount = e.satellites.size();
            }
            for (const SimEpoch::Satellite& s : e.satellites) {
                // emplace leaves an existing entry alone, so the map keeps the SNR of the first
                // listing. A PRN listed with -1 and later with 30 stays at -1; assigning with the
                // index operator would keep the last value instead.
                firstSnr.emplace(s.prn, s.snr);
            }
        }
        for (const auto& [prn, snr] : firstSnr) {
            EXPECT_EQ(snr, -1) << "PRN " << prn;
        }
        if (type == ResetType::Warm) {
            EXPECT_GE(firstCount, 6u);
        } else {
            EXPECT_LT(firstCount, 4u);
        }
    }
}

TEST(ReceiverModel, AFixIsConsistentWithItsSky) {
    CReceiverModel model(DefaultSetup(11));
    const CReceiverModel::Setup setup = DefaultSetup(11);
    double highSnr = 0.0;
    double lowSnr = 0.0;
    int highCount = 0;
    int lowCount = 0;
    int fixes = 0;
    for (int second = 0; second < 600; ++second) {
        const SimEpoch e = model.Step();
        // The first Step returns the start time itself and later ones add a second each, with or
        // without a fix. This check therefore stands before the continue.
        EXPECT_EQ(e.time, setup.startTime + second);
        EXPECT_LE(e.satellites.size(), 16u);
        if (!e.HasFix()) {
            continue;
        }
        ++fixes;
        // Four satellites are needed to solve for height as well as position and clock; with fewer
        // the fix is two-dimensional.
        EXPECT_EQ(e.fixMode, e.used.size() >= 4 ? 3 : 2);
        // A GSA sentence has twelve fields for satellites used.
        EXPECT_LE(e.used.size(), 12u);
        for (int prn : e.used) {
            const auto it =
                std::find_if(e.satellites.begin(), e.satellites.end(),
                             [&](const SimEpoch::Satellite& s) { return s.prn == prn; });
            ASSERT_NE(it, e.satellites.end());
            EXPECT_GE(it->snr, 20);
            EXPECT_GE(it->elevation, 5);
        }
        EXPECT_GE(e.hdop, 0.5);
        // PDOP squared is the sum of HDOP squared and VDOP squared, so neither part can exceed it.
        EXPECT_LE(e.hdop, e.pdop);
        EXPECT_LE(e.vdop, e.pdop);
        EXPECT_LT(e.pdop, 6.0);
        // Within about ten metres of the observer.
        EXPECT_NEAR(e.latitude, setup.latitude, 1e-4);
        // A degree of longitude shrinks with the cosine of the latitude. Near 48 degrees, 1.5e-4
        // degrees of longitude span about the same 11 metres as 1e-4 degrees of latitude.
        EXPECT_NEAR(e.longitude, setup.longitude, 1.5e-4);
        EXPECT_NEAR(e.altitude, setup.altitude, 15.0);
        EXPECT_LT(e.speedKnots, 5.0);
        for (const SimEpoch::Satellite& s : e.satellites) {
            // Untracked satellites carry -1, which would pull the averages down.
            if (s.snr < 0) {
                continue;
            }
            if (s.elevation >= 50) {
                highSnr += s.snr;
                ++highCount;
            } else if (s.elevation <= 15) {
                lowSnr += s.snr;
                ++lowCount;
            }
        }
    }
    EXPECT_GT(fixes, 590);
    // Both counts are divisors below, so the test has to stop here if either is zero.
    ASSERT_GT(highCount, 0);
    ASSERT_GT(lowCount, 0);
    EXPECT_GT(highSnr / highCount, lowSnr / lowCount + 8.0);
}

// A high elevation mask leaves few satellites: the fix is two-dimensional or
// lost, and only satellites above the mask are used.
TEST(ReceiverModel, ElevationMaskLimitsTheSatellitesUsed) {
    CReceiverModel::Setup setup = DefaultSetup(2);
    setup.mask = 45.0;
    CReceiverModel model(setup);
    std::set<int> modes;
    // Three hours give the satellites time to move through the sky, so the mask is tried on many
    // different constellations.
    for (int second = 0; second < 3 * 3600; second += 1) {
        const SimEpoch e = model.Step();
        modes.insert(e.fixMode);
        for (int prn : e.used) {
            for (const SimEpoch::Satellite& s : e.satellites) {
                if (s.prn == prn) {
                    EXPECT_GE(s.elevation, 45);
                }
            }
        }
        if (e.HasFix()) {
            EXPECT_EQ(e.fixMode, e.used.size() >= 4 ? 3 : 2);
        }
    }
    EXPECT_TRUE(modes.count(2) || modes.count(1)) << "mask had no effect";
}

TEST(ReceiverModel, SameSeedSameSeconds) {
    CReceiverModel a(DefaultSetup(42));
    CReceiverModel b(DefaultSetup(42));
    CReceiverModel c(DefaultSetup(43));
    int differ = 0;
    for (int second = 0; second < 300; ++second) {
        // The reset falls in the same second for the three models, so the repeatability of what
        // follows a reset is covered too.
        if (second == 100) {
            a.Reset(ResetType::Warm);
            b.Reset(ResetType::Warm);
            c.Reset(ResetType::Warm);
        }
        const SimEpoch ea = a.Step();
        // Whole epochs are compared. ASSERT stops at the first mismatch, as the seconds after it
        // would most likely differ too.
        ASSERT_EQ(ea, b.Step()) << second;
        differ += ea == c.Step() ? 0 : 1;
    }
    // Another seed has to show in the data: at most 49 of the 300 seconds may agree.
    EXPECT_GT(differ, 250);
}

}  // namespace

namespace {

std::map<int, SimEpoch::Satellite> ByKey(const SimEpoch& epoch) {
    std::map<int, SimEpoch::Satellite> sats;
    for (const SimEpoch::Satellite& s : epoch.satellites) {
        // A second satellite with the same key would overwrite the first and make the map smaller
        // than the list.
        sats[s.Key()] = s;
    }
    return sats;
}

// One band's C/N0 of a receiver DB stronger or weaker than its twin's.
void ExpectOffset(int own, int twin, int offset, int key, std::int64_t second) {
    // What the twin does not track stays untracked here, whatever the offset; a stronger receiver
    // gains no extra satellites.
    if (twin < 0) {
        EXPECT_EQ(own, -1) << key << " at " << second;
    } else if (twin + offset < CReceiverModel::kMinTrackedCn0) {
        EXPECT_EQ(own, -1) << key << " heard at " << own << " from " << twin << " at " << second;
    } else if (twin + offset <= 55 && twin < 55 && twin > 10) {
        // Exact values are compared just for twin readings of 11 to 54 whose shifted value is at
        // most 55. A twin at 30 with offset -3 must give 27; a twin at 53 with offset 4 would come
        // to 57 and is not compared.
        EXPECT_EQ(own, twin + offset) << key << " at " << second;
    }
}

}  // namespace

// Two receivers of one seed on one antenna: the same satellites where they
// stand, each heard the receiver's offset stronger or weaker, those that fall
// below the tracking threshold lost; the same fix wherever both have one.
TEST(ReceiverModel, ACn0OffsetHearsTheSameSkyStrongerOrWeaker) {
    for (int offset : {-3, -1, 4}) {
        CReceiverModel::Setup setup = DefaultSetup(7);
        setup.systems = {SimSystem::Gps, SimSystem::Glonass, SimSystem::Galileo,
                         SimSystem::BeiDou};
        setup.dualBand = true;
        setup.start = ResetType::Cold;
        // The reference has to be built before cn0Offset is set, since both models take the same
        // setup variable.
        CReceiverModel reference(setup);
        setup.cn0Offset = offset;
        CReceiverModel device(setup);
        int compared = 0;
        int lost = 0;
        bool bothFixed = false;
        for (int k = 0; k < 120; ++k) {
            const SimEpoch a = reference.Step();
            const SimEpoch b = device.Step();
            ASSERT_EQ(a.time, b.time);
            const auto sa = ByKey(a);
            const auto sb = ByKey(b);
            ASSERT_EQ(sa.size(), sb.size()) << "second " << k;
            for (const auto& [key, s] : sa) {
                // Equal sizes plus every key found make the two sets of satellites equal. The
                // assertion also guards the at below, which throws on a missing key.
                ASSERT_EQ(sb.count(key), 1u) << key;
                const SimEpoch::Satellite& t = sb.at(key);
                EXPECT_EQ(t.elevation, s.elevation);
                EXPECT_EQ(t.azimuth, s.azimuth);
                ExpectOffset(t.snr, s.snr, offset, key, a.time);
                ExpectOffset(t.snr2, s.snr2, offset, key, a.time);
                compared += s.snr >= 0 && t.snr >= 0;
                lost += s.snr >= 0 && t.snr < 0;
            }
            // A signal lost to the offset can delay or end one receiver's fix, so positions are
            // compared just in seconds where both have one.
            if (a.HasFix() && b.HasFix()) {
                bothFixed = true;
                EXPECT_EQ(a.latitude, b.latitude);
                EXPECT_EQ(a.longitude, b.longitude);
                EXPECT_EQ(a.altitude, b.altitude);
            }
        }
        // Guards against passing on an empty sky: over 120 seconds this takes more than eight
        // satellites a second tracked by both.
        EXPECT_GT(compared, 1000) << offset;
        EXPECT_TRUE(bothFixed) << offset;
        if (offset == -3) {
            EXPECT_GT(lost, 0) << "no signal fell below the threshold";
        }
    }
}

// Without an offset a receiver reports what it always did, weak signals too.
TEST(ReceiverModel, WithoutAnOffsetWeakSignalsStayTracked) {
    CReceiverModel model(DefaultSetup(2));
    bool weak = false;
    for (int k = 0; k < 300; ++k) {
        for (const SimEpoch::Satellite& s : model.Step().satellites) {
            // The tracking threshold applies to a receiver with an offset. Without one, an SNR
            // from zero up to just below it must still turn up.
            weak = weak || (s.snr >= 0 && s.snr < CReceiverModel::kMinTrackedCn0);
        }
    }
    EXPECT_TRUE(weak);
}

// A receiver slower or faster to fix: every reset's time scaled, the sky the same.
TEST(ReceiverModel, TheTtffScaleScalesEveryReset) {
    struct Case {
        double scale;
        ResetType type;
        int first;
        int last;
    };
    // The windows are the normal ones times the scale. Cold, 38 to 42, becomes 19 to 21 at 0.5;
    // factory, 43 to 47, becomes 64.5 to 70.5 at 1.5 and is rounded up to 65 and 71.
    const Case cases[] = {{0.5, ResetType::Cold, 19, 21},   {2.0, ResetType::Cold, 76, 84},
                          {2.0, ResetType::Warm, 56, 64},   {1.5, ResetType::Factory, 65, 71},
                          {0.5, ResetType::Hot, 1, 2},      {1.0, ResetType::Cold, 38, 42}};
    for (const Case& c : cases) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            CReceiverModel::Setup setup = DefaultSetup(seed);
            setup.ttffScale = c.scale;
            CReceiverModel model(setup);
            CReceiverModel twin(DefaultSetup(seed));
            for (int i = 0; i < 20; ++i) {
                const auto a = ByKey(model.Step());
                const auto b = ByKey(twin.Step());
                ASSERT_EQ(a.size(), b.size());
                for (const auto& [key, s] : a) {
                    // A key missing from the twin is compared as -1, so it is reported as a failed
                    // check and at does not throw.
                    EXPECT_EQ(s.elevation, b.count(key) ? b.at(key).elevation : -1) << key;
                }
            }
            const int n = SecondsToFix(model, c.type);
            EXPECT_GE(n, c.first) << c.scale << " seed " << seed;
            EXPECT_LE(n, c.last) << c.scale << " seed " << seed;
        }
    }
}
