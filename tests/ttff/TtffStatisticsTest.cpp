/*
 * Checks the figures drawn from a set of runs against values worked out by hand. Percentile reads
 * a sorted list at a fractional rank, while Summarise counts runs by result and takes its times
 * from those that ended in a fix. Distance and histogram binning are tested on their own. A
 * percentile, spread or distance with no data behind it comes back as NaN, which equals nothing,
 * so those cases test with isnan.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ttff/TtffStatistics.h"

namespace {

TtffRun Fixed(double seconds) {
    TtffRun run;
    run.result = RunResult::Fixed;
    run.ttffSeconds = seconds;
    return run;
}

TtffRun Ended(RunResult result) {
    TtffRun run;
    run.result = result;
    return run;
}

struct PercentileCase {
    const char* legend;
    std::vector<double> sorted;
    double p;
    double expected;
};

class PercentileTest : public testing::TestWithParam<PercentileCase> {};

TEST_P(PercentileTest, InterpolatesBetweenNearestRanks) {
    const PercentileCase& c = GetParam();
    EXPECT_NEAR(Percentile(c.sorted, c.p), c.expected, 1e-9) << c.legend;
}

// The rank is h = (n - 1) * p / 100, counted from zero, and the result is interpolated between the
// neighbours of h. For the two values 10 and 20, p90 gives h = 0.9, hence 10 + 0.9 * 10 = 19.
INSTANTIATE_TEST_SUITE_P(
    Table, PercentileTest,
    testing::Values(
        PercentileCase{"one value is every percentile", {7.0}, 95.0, 7.0},
        PercentileCase{"median of an odd count is the middle value", {1, 2, 3, 4, 5}, 50.0, 3.0},
        PercentileCase{"median of an even count is the mean of the two middle", {1, 2, 3, 4}, 50.0, 2.5},
        PercentileCase{"p90 of 1..10 lies at h = 8.1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90.0, 9.1},
        PercentileCase{"p95 of 1..10 lies at h = 8.55", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 95.0, 9.55},
        PercentileCase{"p0 is the minimum", {3, 8, 20}, 0.0, 3.0},
        PercentileCase{"p100 is the maximum", {3, 8, 20}, 100.0, 20.0},
        PercentileCase{"p90 of two values", {10, 20}, 90.0, 19.0}));

TEST(PercentileTest, NoValuesGiveNoValue) {
    EXPECT_TRUE(std::isnan(Percentile({}, 50.0)));
}

TEST(SummariseTest, FiguresOfAKnownTable) {
    // 38 39 40 41 42 41 40 39 and two runs that did not fix.
    std::vector<TtffRun> runs;
    // The times are out of order, so the figures match only if they are ranked by size: taken as
    // they stand, the two middle values 41 and 42 would give a median of 41.5, not 40.
    for (const double s : {38.0, 39.0, 40.0, 41.0, 42.0, 41.0, 40.0, 39.0}) {
        runs.push_back(Fixed(s));
    }
    runs.push_back(Ended(RunResult::Timeout));
    runs.push_back(Ended(RunResult::Failed));
    runs.push_back(Ended(RunResult::Stopped));
    const TtffSummary s = Summarise(runs);
    EXPECT_EQ(s.runs, 11);
    EXPECT_EQ(s.fixed, 8);
    EXPECT_EQ(s.timeouts, 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.stopped, 1);
    EXPECT_DOUBLE_EQ(s.minimum, 38.0);
    EXPECT_DOUBLE_EQ(s.maximum, 42.0);
    EXPECT_DOUBLE_EQ(s.mean, 40.0);
    EXPECT_DOUBLE_EQ(s.median, 40.0);
    // Sorted 38 39 39 40 40 41 41 42: h(90) = 6.3 -> 41.3; h(95) = 6.65 -> 41.65.
    EXPECT_NEAR(s.p90, 41.3, 1e-9);
    EXPECT_NEAR(s.p95, 41.65, 1e-9);
    // Squares 4+1+0+1+4+1+0+1 = 12 over n-1 = 7.
    EXPECT_NEAR(s.stdDev, std::sqrt(12.0 / 7.0), 1e-9);
}

TEST(SummariseTest, NoFixLeavesTheFiguresUnknownAndOneFixHasNoSpread) {
    const TtffSummary none = Summarise({Ended(RunResult::Timeout)});
    EXPECT_EQ(none.timeouts, 1);
    EXPECT_TRUE(std::isnan(none.median));
    EXPECT_TRUE(std::isnan(none.stdDev));
    const TtffSummary one = Summarise({Fixed(12.5)});
    EXPECT_DOUBLE_EQ(one.median, 12.5);
    // With a single time the divisor n - 1 would be zero, so the spread is expected to be 0 here
    // rather than NaN.
    EXPECT_DOUBLE_EQ(one.stdDev, 0.0);
}

TEST(DistanceTest, KnownDistances) {
    // One minute of latitude is one nautical mile (about 1853 m on the mean sphere).
    EXPECT_NEAR(DistanceMetres(48.0, 11.0, 48.0 + 1.0 / 60.0, 11.0), 1853.2, 0.5);
    EXPECT_NEAR(DistanceMetres(48.1, 11.5, 48.1, 11.5), 0.0, 1e-9);
    EXPECT_TRUE(std::isnan(DistanceMetres(kNoValue, 11.5, 48.1, 11.5)));
}

}  // namespace

namespace {

// A value on an edge belongs to the bin that starts there. In the last row bins of 10 start at 0,
// so 1 to 9 fall in the first and 10 to 17 in the second, giving 9 and 8; bins of 5 would need
// four, over the limit of 3.
TEST(HistogramTest, BinsOfARoundWidthHoldEveryValueOnce) {
    struct Case {
        const char* legend;
        std::vector<double> values;
        int maxBins;
        double first;
        double width;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"nine cold starts: whole seconds, the maximum in a bin of its own",
         {38, 38.5, 39, 40, 40.1, 41, 42, 43.9, 44}, 12, 38.0, 1.0, {2, 1, 2, 1, 1, 1, 1}},
        {"ten fast ones: hundredths, from a multiple of the width",
         {0.74, 0.75, 0.76, 0.78, 0.78, 0.8, 0.8, 0.82, 0.84, 0.84}, 12, 0.74, 0.02,
         {2, 1, 2, 2, 1, 2}},
        {"one value repeated: one bin a second wide", {5, 5, 5, 5}, 12, 5.0, 1.0, {4}},
        {"few bins allowed: a wider round width", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 3,
         0.0, 10.0, {9, 8}},
    };
    for (const Case& c : cases) {
        const TtffHistogram h = Histogram(c.values, c.maxBins);
        EXPECT_NEAR(h.first, c.first, 1e-9) << c.legend;
        EXPECT_NEAR(h.width, c.width, 1e-12) << c.legend;
        EXPECT_EQ(h.counts, c.counts) << c.legend;
    }
    EXPECT_TRUE(Histogram({}, 10).counts.empty());
}

}  // namespace
