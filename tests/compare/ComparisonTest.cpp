// A receiver against its reference on small hand-made skies: which signals
// are compared, the statistics, the fixes, the verdict and the paired TTFFs.

#include <gtest/gtest.h>

#include <cmath>

#include "SkyBuilders.h"
#include "compare/CCn0Average.h"
#include "compare/ClockOffset.h"
#include "compare/Cn0Comparison.h"
#include "compare/CReceiverComparison.h"
#include "compare/CompareReport.h"
#include "compare/CompareTable.h"
#include "compare/CompareVerdict.h"
#include "compare/FixComparison.h"
#include "ttff/TtffPairs.h"

namespace {

constexpr GnssSystem G = GnssSystem::kGps;
constexpr GnssSystem E = GnssSystem::kGalileo;
constexpr GnssSystem R = GnssSystem::kGlonass;

// Fills in the satellites alone. The time keeps its default, which is enough for CompareCn0;
// Timed() below adds a time stamp where epochs have to be matched.
GnssSky Sky(std::initializer_list<SkySatellite> satellites) {
    GnssSky sky;
    sky.satellites = satellites;
    return sky;
}

const Cn0Row* Find(const std::vector<Cn0Row>& rows, GnssSystem system, int prn,
                   const std::string& band) {
    // Searching by system, number and band keeps the checks independent of the order of the rows.
    // The pointer returned points into the caller's vector, so it is good only while that vector
    // lives unchanged.
    for (const Cn0Row& r : rows) {
        if (r.system == system && r.prn == prn && r.band == band) {
            return &r;
        }
    }
    return nullptr;
}

// Each case a signal as the two receivers report it, and what becomes of it.
TEST(Cn0Comparison, OnlySignalsBothTrackAtOrAboveTheMaskAreCompared) {
    // Satellite numbers are the key to this table: each one stands for one situation, and the
    // device's sky below repeats the number with its own level. G4 is missing here on purpose, to
    // be seen by the device alone.
    const GnssSky reference = Sky({
        Sat(G, 1, 45, 90, true, {{"L1", 40}}),
        Sat(G, 2, 5, 180, false, {{"L1", 30}}),   // below the mask
        Sat(G, 3, 10, 200, true, {{"L1", 35}}),   // on it
        Sat(G, 5, 60, 10, true, {{"L1", 44}}),    // the device lost it
        Sat(G, 6, 30, 20, false, {{"L1", 0}}),    // 0: not tracked
        Sat(E, 7, 50, 300, true, {{"E1", 42}, {"E5a", 39}}),
        Sat(R, 9, -1, -1, false, {{"L1", 33}}),  // no elevation: not judged
    });
    const GnssSky device = Sky({
        Sat(G, 1, 45, 90, true, {{"L1", 37}}),
        Sat(G, 2, 5, 180, false, {{"L1", 26}}),
        Sat(G, 3, 10, 200, true, {{"L1", 36}}),
        Sat(G, 4, 20, 100, false, {{"L1", 25}}),  // not in the reference's sky
        Sat(G, 5, 60, 10, true, {{"L1", -1}}),
        Sat(G, 6, 30, 20, false, {{"L1", 28}}),
        Sat(E, 7, 50, 300, true, {{"E1", 40}, {"E5a", 33}}),
        Sat(R, 9, -1, -1, false, {{"L1", 30}}),
    });
    const std::vector<Cn0Row> rows = CompareCn0(reference, device);
    // The rows are the union of both skies: eight signals of the reference, E7 giving two of them,
    // and G4 from the device.
    ASSERT_EQ(rows.size(), 9u);
    struct Case {
        GnssSystem system;
        int prn;
        const char* band;
        bool compared;
        double delta;
        bool deviceOnly;
        bool referenceOnly;
    };
    // Deltas are device minus reference: G1 gives 37 - 40 = -3. G2 and R9 are tracked by both but
    // not compared, for the mask and for the missing elevation, so neither "only" flag is set. G6
    // has 0 in the reference, which counts as not tracked, so it is the device's only.
    const Case cases[] = {
        {G, 1, "L1", true, -3, false, false},   {G, 2, "L1", false, NAN, false, false},
        {G, 3, "L1", true, 1, false, false},    {G, 4, "L1", false, NAN, true, false},
        {G, 5, "L1", false, NAN, false, true},  {G, 6, "L1", false, NAN, true, false},
        {E, 7, "E1", true, -2, false, false},   {E, 7, "E5a", true, -6, false, false},
        {R, 9, "L1", false, NAN, false, false},
    };
    for (const Case& c : cases) {
        const Cn0Row* r = Find(rows, c.system, c.prn, c.band);
        ASSERT_NE(r, nullptr) << c.prn << c.band;
        EXPECT_EQ(r->compared, c.compared) << c.prn << c.band;
        if (c.compared) {
            EXPECT_DOUBLE_EQ(r->delta, c.delta) << c.prn << c.band;
        } else {
            // NaN is not equal even to itself, so a delta that must be absent needs its own check
            // instead of a comparison with the table's NAN.
            EXPECT_TRUE(std::isnan(r->delta)) << c.prn << c.band;
        }
        EXPECT_EQ(r->deviceOnly, c.deviceOnly) << c.prn << c.band;
        EXPECT_EQ(r->referenceOnly, c.referenceOnly) << c.prn << c.band;
    }
    EXPECT_EQ(Find(rows, G, 4, "L1")->elevation, 20) << "the device's where the reference has none";
    EXPECT_DOUBLE_EQ(Find(rows, G, 5, "L1")->reference, 44);
    // The -1 that the device's sky holds for G5 must come out as NaN, not as a level that could
    // enter a mean.
    EXPECT_TRUE(std::isnan(Find(rows, G, 5, "L1")->device));

    // Per constellation and overall: GPS -3 and +1; Galileo -2 and -6.
    const Cn0Comparison c = MakeCn0Comparison(rows);
    // The systems are checked by index, so their order, GPS, GLONASS, Galileo, is part of what is
    // expected here.
    ASSERT_EQ(c.systems.size(), 3u);
    EXPECT_EQ(c.systems[0].system, G);
    EXPECT_EQ(c.systems[0].stats.count, 2);
    EXPECT_DOUBLE_EQ(c.systems[0].stats.mean, -1.0);
    EXPECT_DOUBLE_EQ(c.systems[0].stats.median, -1.0);
    // G4 and G6, seen by the device only; the reference's one is G5. They are counted although
    // they add nothing to the mean.
    EXPECT_EQ(c.systems[0].stats.deviceOnly, 2);
    EXPECT_EQ(c.systems[0].stats.referenceOnly, 1);
    EXPECT_EQ(c.systems[1].system, R);
    // GLONASS keeps its entry although its one signal was not compared. Its mean is NaN, since 0
    // would read as perfect agreement.
    EXPECT_EQ(c.systems[1].stats.count, 0);
    EXPECT_TRUE(std::isnan(c.systems[1].stats.mean));
    EXPECT_EQ(c.systems[2].system, E);
    EXPECT_DOUBLE_EQ(c.systems[2].stats.mean, -4.0);
    EXPECT_EQ(c.systems[2].stats.count, 2) << "E7's two signals";
    EXPECT_EQ(c.systems[2].stats.satellites, 1) << "E7 on two bands is one satellite";
    EXPECT_EQ(c.overall.count, 4);
    EXPECT_EQ(c.overall.satellites, 3);  // G1, G3, E7
    // (-3 + 1 - 2 - 6) / 4 = -2.5, taken over signals. The median of four values is the middle of
    // the inner two, (-3 - 2) / 2, which happens to be the same.
    EXPECT_DOUBLE_EQ(c.overall.mean, -2.5);
    EXPECT_DOUBLE_EQ(c.overall.median, -2.5);  // of -6 -3 -2 1
}

// Over time each signal's figures are averaged; a signal seen once by one
// receiver only is no mark when the other tracked it the rest of the time.
TEST(Cn0Comparison, TheAverageOverMomentsTakesEachSignalOnce) {
    CCn0Average average;
    // Three moments follow. Satellite 1 is in the first two; satellite 2 is in all three, but the
    // device has lost it (-1) in the first.
    average.Add(CompareCn0(Sky({Sat(G, 1, 45, 0, true, {{"L1", 40}}),
                                Sat(G, 2, 30, 0, true, {{"L1", 30}})}),
                           Sky({Sat(G, 1, 45, 0, true, {{"L1", 38}}),
                                Sat(G, 2, 30, 0, true, {{"L1", -1}})})));
    average.Add(CompareCn0(Sky({Sat(G, 1, 46, 0, true, {{"L1", 42}}),
                                Sat(G, 2, 30, 0, true, {{"L1", 31}})}),
                           Sky({Sat(G, 1, 46, 0, true, {{"L1", 38}}),
                                Sat(G, 2, 30, 0, true, {{"L1", 30}})})));
    average.Add(CompareCn0(Sky({Sat(G, 2, 31, 0, true, {{"L1", 32}})}),
                           Sky({Sat(G, 2, 31, 0, true, {{"L1", 29}})})));
    // Counts the calls of Add(), not how often a given signal was compared: both signals here have
    // two deltas each.
    EXPECT_EQ(average.Moments(), 3);
    const Cn0Comparison c = average.Result();
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(c.rows[0].delta, -3.0);  // -2 and -4
    // The mean of 40 and 42. Levels are averaged like the deltas, while the elevation below is the
    // last one seen and not a mean.
    EXPECT_DOUBLE_EQ(c.rows[0].reference, 41.0);
    EXPECT_EQ(c.rows[0].elevation, 46) << "the latest";
    EXPECT_DOUBLE_EQ(c.rows[1].delta, -2.0);  // -1 and -3; the moment it was lost left out
    EXPECT_FALSE(c.rows[1].referenceOnly) << "lost one moment in three";
    // One per signal, however many moments it was seen in. The mean below is that of the two
    // averaged deltas, (-3 - 2) / 2.
    EXPECT_EQ(c.overall.count, 2);
    EXPECT_DOUBLE_EQ(c.overall.mean, -2.5);

    average.Clear();
    // A cleared average must give an empty result, with no rows left from the moments added
    // before.
    EXPECT_EQ(average.Result().rows.size(), 0u);
    EXPECT_EQ(average.Result().overall.count, 0);
}

FixRecord Fix(double lat, double lon, double alt) {
    // A 3D fix with 9 satellites used. The cases below take such a valid fix and spoil one field,
    // so that a changed outcome can be put down to that field.
    FixRecord f;
    f.mode = FixRecord::Mode::Fix3D;
    f.latitude = lat;
    f.longitude = lon;
    f.altitudeMsl = alt;
    f.used = 9;
    return f;
}

TEST(FixComparison, DistanceAndAltitudeOfTwoFixesAndTheirStatistics) {
    const FixRecord reference = Fix(48.0, 11.0, 500.0);
    // A thousandth of a degree of latitude: 111.2 m.
    const FixDelta north = CompareFix(reference, Fix(48.001, 11.0, 503.5));
    EXPECT_TRUE(north.compared);
    // Along a meridian the distance is the radius times the angle: about 6371 km times 0.001
    // degree in radians, which is 111.19 m. The altitude does not enter it, as the 3.5 m
    // difference is given separately.
    EXPECT_NEAR(north.horizontal, 111.19, 0.01);
    EXPECT_DOUBLE_EQ(north.altitude, 3.5);
    EXPECT_EQ(north.used, 9);

    // The coordinates stay valid and equal to the reference's, so the mode is the one thing that
    // can rule this fix out. It is tried on both sides, as either receiver may lose its fix.
    FixRecord lost = Fix(48.0, 11.0, 500.0);
    lost.mode = FixRecord::Mode::NoFix;
    EXPECT_FALSE(CompareFix(reference, lost).compared);
    EXPECT_FALSE(CompareFix(lost, reference).compared);
    FixRecord noAltitude = Fix(48.0, 11.0, 0.0);
    // Without an altitude the horizontal distance still counts; only the altitude difference
    // becomes NaN.
    noAltitude.altitudeMsl.reset();
    const FixDelta flat = CompareFix(reference, noAltitude);
    EXPECT_TRUE(flat.compared);
    EXPECT_DOUBLE_EQ(flat.horizontal, 0.0);
    EXPECT_TRUE(std::isnan(flat.altitude));

    const FixDistanceStats s =
        SummariseFixes({north, CompareFix(reference, lost), flat,
                        CompareFix(reference, Fix(48.0, 11.0, 501.5))});
    // Four deltas go in and the one of the lost fix is left out. The distances are then 111.19, 0
    // and 0, so the median is 0 and the mean a third of 111.19.
    EXPECT_EQ(s.count, 3);
    EXPECT_DOUBLE_EQ(s.median, 0.0);
    EXPECT_NEAR(s.mean, 111.19 / 3, 0.01);
    EXPECT_NEAR(s.maximum, 111.19, 0.01);
    // Divided by two and not by the count of three, because the fix without an altitude is left
    // out of this mean.
    EXPECT_DOUBLE_EQ(s.meanAltitude, 2.5);  // 3.5 and 1.5
    EXPECT_EQ(SummariseFixes({}).count, 0);
}

TEST(CompareVerdict, EachLimitJudgedWithItsFigures) {
    Cn0Stats weak;
    weak.count = 31;
    // Equal counts mean one signal per satellite; the verdict's text then gives the satellites
    // alone. When the two differ, as for dualBand, it adds the number of signals in brackets.
    weak.satellites = 31;
    weak.mean = -3.4;
    Cn0Stats strong = weak;
    strong.mean = 2.6;
    Cn0Stats fine = weak;
    // The second decimal shows the rounding in the text: -0.94 is printed as -0.9, and the median
    // of 1.84 further down as 1.8.
    fine.mean = -0.94;
    Cn0Stats none;
    Cn0Stats dualBand = fine;  // 10 satellites on L1 and L5, 1 on L1 only
    // 10 satellites with two signals and one with a single signal: 10 * 2 + 1 = 21 signals from 11
    // satellites.
    dualBand.count = 21;
    dualBand.satellites = 11;
    FixDistanceStats near;
    near.count = 60;
    near.median = 1.84;
    FixDistanceStats far = near;
    far.median = 12.4;
    FixDistanceStats noFix;
    FixDistanceStats oneFix = near;
    oneFix.count = 1;
    struct Case {
        const char* name;
        Cn0Stats cn0;
        FixDistanceStats fixes;
        // In the order of the braces below: the greatest mean C/N0 difference, the fewest
        // satellites, the greatest median distance. An empty pair of braces is a limit not set;
        // that figure is then not judged.
        CompareLimits limits;
        bool pass;
        const char* text;
    };
    // The C/N0 limit holds for the size of the mean, so 2.6 fails 2.0 just as -3.4 does. The
    // satellite minimum includes its own value: 31 passes a limit of 31. A limit with nothing to
    // judge fails. With several limits all must hold, and the text gives the figures of each, also
    // of those that were met.
    const Case cases[] = {
        {"weak", weak, near, {2.0, {}, {}}, false,
         "FAIL COM3: mean C/N0 -3.4 dB against COM1 (limit 2.0), 31 satellites"},
        {"strong either way", strong, near, {2.0, {}, {}}, false,
         "FAIL COM3: mean C/N0 2.6 dB against COM1 (limit 2.0), 31 satellites"},
        {"within", fine, near, {2.0, {}, {}}, true,
         "PASS COM3: mean C/N0 -0.9 dB against COM1 (limit 2.0), 31 satellites"},
        {"nothing compared", none, near, {2.0, {}, {}}, false,
         "FAIL COM3: no mean C/N0 against COM1 (limit 2.0), 0 satellites"},
        {"too few", fine, near, {2.0, 40, {}}, false,
         "FAIL COM3: mean C/N0 -0.9 dB against COM1 (limit 2.0), 31 satellites (limit 40)"},
        {"enough", fine, near, {{}, 31, {}}, true,
         "PASS COM3: 31 satellites against COM1 (limit 31)"},
        {"far", fine, far, {{}, {}, 5.0}, false,
         "FAIL COM3: median distance 12.4 m against COM1 (limit 5.0), 60 fixes"},
        {"too few alone", fine, near, {{}, 40, {}}, false,
         "FAIL COM3: 31 satellites against COM1 (limit 40)"},
        {"nothing compared, a minimum", none, near, {2.0, 20, {}}, false,
         "FAIL COM3: no mean C/N0 against COM1 (limit 2.0), 0 satellites (limit 20)"},
        {"two signals of a satellite count once", dualBand, near, {2.0, 20, {}}, false,
         "FAIL COM3: mean C/N0 -0.9 dB against COM1 (limit 2.0), 11 satellites (21 signals) "
         "(limit 20)"},
        {"dual-band, enough satellites", dualBand, near, {{}, 11, {}}, true,
         "PASS COM3: 11 satellites (21 signals) against COM1 (limit 11)"},
        {"one fix", fine, oneFix, {{}, {}, 5.0}, true,
         "PASS COM3: median distance 1.8 m against COM1 (limit 5.0), 1 fix"},
        {"no fix", fine, noFix, {{}, {}, 5.0}, false, "FAIL COM3: no median distance against COM1 (limit 5.0), 0 fixes"},
        {"all within", fine, near, {2.0, 20, 5.0}, true,
         "PASS COM3: mean C/N0 -0.9 dB against COM1 (limit 2.0), 31 satellites (limit 20); "
         "median distance 1.8 m against COM1 (limit 5.0), 60 fixes"},
        {"one of all", weak, near, {2.0, 20, 5.0}, false,
         "FAIL COM3: mean C/N0 -3.4 dB against COM1 (limit 2.0), 31 satellites (limit 20); "
         "median distance 1.8 m against COM1 (limit 5.0), 60 fixes"},
    };
    for (const Case& c : cases) {
        const CompareVerdict v = Judge("COM3", "COM1", c.cn0, c.fixes, c.limits);
        EXPECT_EQ(v.pass, c.pass) << c.name;
        // The whole text is compared, so a change of wording, rounding or order in the verdict has
        // to be made in the table too.
        EXPECT_EQ(v.text, c.text) << c.name;
    }
}

TtffRun MakeRun(int number, RunResult result, double seconds) {
    TtffRun r;
    r.number = number;
    r.result = result;
    // A run that was not fixed gets kNoValue whatever is passed in, so the 0 given for such runs
    // below cannot pass for a time to first fix.
    r.ttffSeconds = result == RunResult::Fixed ? seconds : kNoValue;
    return r;
}

// Runs pair by number, both fixed; the rest count for nothing.
TEST(TtffPairs, DifferencesOfRunsBothFixed) {
    const std::vector<TtffRun> reference = {
        MakeRun(1, RunResult::Fixed, 30), MakeRun(2, RunResult::Fixed, 31), MakeRun(3, RunResult::Timeout, 0),
        MakeRun(4, RunResult::Fixed, 29), MakeRun(5, RunResult::Fixed, 30)};
    // Run 3 timed out on the reference and run 4 failed on the device, so runs 1, 2 and 5 are
    // left: 40 - 30, 46 - 31 and 42 - 30.
    const std::vector<TtffRun> device = {
        MakeRun(1, RunResult::Fixed, 40), MakeRun(2, RunResult::Fixed, 46), MakeRun(3, RunResult::Fixed, 44),
        MakeRun(4, RunResult::Failed, 0), MakeRun(5, RunResult::Fixed, 42)};
    // The device comes first here, unlike in CompareCn0 and CompareFix; swapping the two would
    // turn the signs of the differences round.
    const TtffPairs p = PairTtff(device, reference);
    EXPECT_EQ(p.pairs, 3);
    EXPECT_EQ(p.differences, (std::vector<double>{10, 15, 12}));
    EXPECT_DOUBLE_EQ(p.median, 12.0);
    // The sorted differences are 10, 12, 15. The position is 0.95 * (3 - 1) = 1.9, so the value is
    // 12 + 0.9 * (15 - 12) = 14.7.
    EXPECT_DOUBLE_EQ(p.p95, 14.7);  // h = 1.9 between 12 and 15
    const TtffPairs none = PairTtff(device, {});
    EXPECT_EQ(none.pairs, 0);
    EXPECT_TRUE(std::isnan(none.median));
}

}  // namespace

namespace {

// Several receivers' latest rows side by side, one row per signal any of
// them reported.
TEST(CompareTable, EverySignalOfAnyReceiverOnceWithEachReceiversFigures) {
    const GnssSky reference = Sky({Sat(G, 1, 45, 0, true, {{"L1", 40}}),
                                   Sat(G, 2, 30, 0, true, {{"L1", 35}})});
    // Neither receiver has the full set: a lacks satellite 2, and b lacks satellite 3, which the
    // reference does not have either.
    const GnssSky a = Sky({Sat(G, 1, 45, 0, true, {{"L1", 37}}),
                           Sat(G, 3, 20, 0, false, {{"L1", 28}})});
    const GnssSky b = Sky({Sat(G, 1, 45, 0, true, {{"L1", 41}}),
                           Sat(G, 2, 30, 0, true, {{"L1", 34}})});
    const std::vector<CompareTableRow> rows =
        MakeCompareTable({CompareCn0(reference, a), CompareCn0(reference, b)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].prn, 1);
    EXPECT_DOUBLE_EQ(rows[0].reference, 40);
    // The vectors in a row have one entry per receiver, in the order the comparisons were passed:
    // index 0 is a, index 1 is b.
    EXPECT_EQ(rows[0].device, (std::vector<double>{37, 41}));
    EXPECT_EQ(rows[0].delta, (std::vector<double>{-3, 1}));
    EXPECT_EQ(rows[1].prn, 2);
    EXPECT_DOUBLE_EQ(rows[1].reference, 35) << "from the receiver that saw it";
    // Receiver a keeps its place with NaN; leaving the entry out would shift b's figures into a's
    // column.
    EXPECT_TRUE(std::isnan(rows[1].device[0]));
    EXPECT_EQ(rows[1].mark, (std::vector<std::string>{"reference only", ""}));
    EXPECT_DOUBLE_EQ(rows[1].delta[1], -1);
    EXPECT_EQ(rows[2].prn, 3);
    EXPECT_TRUE(std::isnan(rows[2].reference));
    // Receiver b gets an empty mark, since it did not report satellite 3: the mark tells how a
    // receiver differs from the reference, and here both have nothing.
    EXPECT_EQ(rows[2].mark, (std::vector<std::string>{"device only", ""}));
    EXPECT_EQ(rows[2].elevation, 20);
    EXPECT_TRUE(MakeCompareTable({}).empty());
}

}  // namespace

namespace {

GnssSky Timed(const std::string& time, int snr) {
    // Satellite 2 stays at 30 in each of these skies, so its delta is 0 and the overall mean is
    // half of satellite 1's delta.
    GnssSky sky = Sky({Sat(G, 1, 45, 0, true, {{"L1", snr}}), Sat(G, 2, 30, 0, true, {{"L1", 30}})});
    sky.time = time;
    return sky;
}

// Epochs are compared with the reference's of the same second, whichever
// comes first and however the time stamps are written; a second the
// reference never had is not compared.
TEST(ReceiverComparison, EachEpochAgainstTheReferencesOfTheSameSecond) {
    CReceiverComparison c(1);
    c.SetRecording(true);
    // A default fix serves for both sides, since these tests look at the C/N0 figures and the
    // number of moments only.
    const FixRecord none;
    c.Reference(Timed("120000.000", 40), none);
    c.Device(0, Timed("120000.00", 37), none);  // -3, the reference first
    c.Device(0, Timed("120001.00", 38), none);  // the device first: waits
    // Still 1: the epoch of 120001 is held until the reference's epoch of that second arrives, and
    // is counted then.
    EXPECT_EQ(c.Moments(0), 1);
    c.Reference(Timed("120001.000", 41), none);  // -3
    EXPECT_EQ(c.Moments(0), 2);
    // The reference goes from 120001 to 120003, so this epoch finds no partner. Its level of 30
    // would give itself away by pulling the mean delta from -3.
    c.Device(0, Timed("120002.00", 30), none);  // never in the reference's
    c.Reference(Timed("120003.000", 42), none);
    c.Device(0, Timed("120003.00", 39), none);  // -3
    c.Device(0, Timed("120003.00", 20), none);  // the same epoch again: not a moment
    EXPECT_EQ(c.Moments(0), 3);
    // Three moments of -3 each. The repeated epoch with its level of 20 would have changed this,
    // had it been averaged or taken in place of the first.
    EXPECT_DOUBLE_EQ(c.Cn0(0).rows[0].delta, -3.0);
    EXPECT_DOUBLE_EQ(c.Cn0(0).overall.mean, -1.5);  // G1 -3, G2 0
    EXPECT_DOUBLE_EQ(c.LatestRows(0)[0].delta, -3.0);

    // Clears the recorded moments; what follows shows that the latest rows are kept up apart from
    // them, going to 45 - 40 = 5 while nothing is recorded.
    c.ClearRecorded();
    EXPECT_EQ(c.Moments(0), 0);
    c.SetRecording(false);
    c.Reference(Timed("120004.000", 40), none);
    c.Device(0, Timed("120004.00", 45), none);
    EXPECT_EQ(c.Moments(0), 0) << "recorded while not recording";
    EXPECT_DOUBLE_EQ(c.LatestRows(0)[0].delta, 5.0) << "the live view goes on";
}

// "hhmmss.ss" at second s of the day.
std::string TimeAt(int s) {
    // Nine characters and the closing zero fit well within 16. The hours wrap at 24, and s must
    // not be negative, as the remainders would then be negative too.
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d.00", s / 3600 % 24, s / 60 % 60, s % 60);
    return text;
}

// A receiver whose UTC is 29 minutes behind the reference's never meets its
// time stamps: it is compared as its epochs arrive and the difference is
// kept to be said; once its clock agrees it is matched by time stamp again.
TEST(ReceiverComparison, AReceiverWhoseClockDiffersIsComparedAsItArrives) {
    CReceiverComparison c(1);
    c.SetRecording(true);
    const FixRecord none;
    // 18:28:18. The receiver's stamps start 1740 s earlier, at 17:59:18, and stay below the
    // reference's first stamp for the whole loop.
    const int t0 = 18 * 3600 + 28 * 60 + 18;
    const int behind = 29 * 60;
    // Declared outside the loop because it is used afterwards: it then stands at the first second
    // the reference has not sent.
    int t = t0;
    for (; t < t0 + 20; ++t) {
        c.Reference(Timed(TimeAt(t), 40), none);
        c.Device(0, Timed(TimeAt(t - behind), 37), none);
    }
    // Not the full 20, as some epochs may pass before the clocks are taken to differ. The bound
    // leaves that number open but demands that comparing starts.
    EXPECT_GT(c.Moments(0), 5) << "its epochs were left waiting for ever";
    // Device minus reference, so a receiver that is behind gives a negative offset.
    EXPECT_NEAR(c.ClockOffset(0), -behind, 0.01);
    ASSERT_FALSE(c.LatestRows(0).empty());
    EXPECT_DOUBLE_EQ(c.LatestRows(0)[0].delta, -3.0);
    EXPECT_EQ(c.Cn0(0).overall.satellites, 2);

    // Its clock is set right: matched by time stamp, the difference gone.
    const int before = c.Moments(0);
    c.Device(0, Timed(TimeAt(t), 35), none);  // ahead of the reference: waits
    // One epoch in step is enough to drop the offset. It must not be compared yet, though: the
    // reference's latest sky is of the second before.
    EXPECT_TRUE(std::isnan(c.ClockOffset(0)));
    EXPECT_EQ(c.Moments(0), before);
    c.Reference(Timed(TimeAt(t), 40), none);
    EXPECT_EQ(c.Moments(0), before + 1);
    // 35 - 40. The earlier pairs gave -3, so this value can only come from the pair matched by
    // time stamp.
    EXPECT_DOUBLE_EQ(c.LatestRows(0)[0].delta, -5.0);

    // A reference that falls silent is no clock difference: the receiver's
    // epochs wait (and are dropped) without being compared with a stale sky.
    CReceiverComparison quiet(1);
    quiet.SetRecording(true);
    quiet.Reference(Timed(TimeAt(t0), 40), none);
    // Nineteen epochs, each a second further from the one the reference sent. The two differ in
    // time here as well, but the reference does not move on.
    for (int k = 1; k < 20; ++k) {
        quiet.Device(0, Timed(TimeAt(t0 + k), 37), none);
    }
    EXPECT_EQ(quiet.Moments(0), 0);
    EXPECT_TRUE(std::isnan(quiet.ClockOffset(0)));

    // A receiver that sends five epochs a second against the reference's one
    // is matched on the whole seconds, its clock not taken for another.
    CReceiverComparison fast(1);
    fast.SetRecording(true);
    for (int k = 0; k < 20; ++k) {
        fast.Reference(Timed(TimeAt(t0 + k), 40), none);
        for (int f = 0; f < 5; ++f) {
            GnssSky sky = Timed(TimeAt(t0 + k), 37);
            // In "hhmmss.ss" index 7 is the first decimal, so f from 0 to 4 writes 0, 2, 4, 6, 8.
            sky.time[7] = static_cast<char>('0' + 2 * f);  // .00 .20 ... .80
            fast.Device(0, sky, none);
        }
    }
    // Of 100 epochs sent, the 20 on whole seconds count. The other 80 have no partner, and that
    // must not be read as a clock that differs.
    EXPECT_EQ(fast.Moments(0), 20);
    EXPECT_TRUE(std::isnan(fast.ClockOffset(0)));
}

TEST(ClockOffset, TimesOfDayAndTheirDifferenceAsSaid) {
    EXPECT_DOUBLE_EQ(SecondsOfDay("182818.50"), 18 * 3600 + 28 * 60 + 18.5);
    EXPECT_DOUBLE_EQ(SecondsOfDay("000000"), 0.0);
    // In turn: empty, too short, a letter among the digits, hour 24, minute 60, a comma for the
    // point, and a letter after the decimals. Each gives NaN instead of a time made from the part
    // that can be read.
    for (const char* bad : {"", "1828", "18281x.00", "246000.00", "186000.00", "182818,5",
                            "182818.5x"}) {
        EXPECT_TRUE(std::isnan(SecondsOfDay(bad))) << bad;
    }
    // First minus second, taken the short way round the day: 1 - 86399 = -86398, and a day of
    // 86400 s added gives 2.
    EXPECT_DOUBLE_EQ(ClockDifference("000001.00", "235959.00"), 2.0) << "over midnight";
    EXPECT_DOUBLE_EQ(ClockDifference("235959.00", "000001.00"), -2.0);
    EXPECT_DOUBLE_EQ(ClockDifference("175918.00", "182818.00"), -1740.0);
    // Seconds are used up to 119 at least, then minutes, then hours with minutes. -7170 s is 119.5
    // min: rounded to 120 before it is split it gives "2 h 0 min", not "1 h 60 min".
    const std::pair<double, const char*> texts[] = {
        {3.0, "3 s ahead"},          {-18.4, "18 s behind"},     {-1740.0, "29 min behind"},
        {119.0, "119 s ahead"},      {7500.0, "2 h 5 min ahead"}, {-7170.0, "2 h 0 min behind"},
    };
    for (const auto& [seconds, text] : texts) {
        EXPECT_EQ(ClockOffsetText(seconds), text) << seconds;
    }
}

// Two receivers on one antenna are metres apart; thousands of kilometres is
// a receiver elsewhere (or a fix gone wrong), and is said.
TEST(FixComparison, FixesFarApartAreSaid) {
    // 4900 m brings no note and 12000 m does; the limit itself is not pinned down. Distances are
    // said with one decimal at 12 km, but in whole kilometres with a thousands comma at 16,335 km.
    // A missing distance brings no note either.
    const std::pair<double, const char*> cases[] = {
        {1.8, ""},
        {4900.0, ""},
        {kNoValue, ""},
        {12000.0, "COM2's fixes are 12.0 km from COM1's: are both on one antenna?"},
        {16334991.0, "COM2's fixes are 16,335 km from COM1's: are both on one antenna?"},
    };
    for (const auto& [metres, said] : cases) {
        EXPECT_EQ(FarFixesNote("COM2", "COM1", metres), said) << metres;
    }
}

}  // namespace
