// The Compare tab's chart axes: round steps whatever the values.

#include "pages/CompareChartScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CompareChartScaleTest, AxesRunOnRoundStepsThatHoldEveryValue) {
    const struct {
        double lo, hi, minStep;
        int maxIntervals;
        double wantLo, wantHi, wantStep;
    } cases[] = {
        // C/N0 in dB-Hz: the reading that once gave 46, 33, 21, 8, -4.
        {21.0, 46.0, 5.0, 5, 20.0, 50.0, 10.0},
        {35.0, 45.0, 5.0, 5, 35.0, 45.0, 5.0},
        {33.2, 33.7, 5.0, 5, 30.0, 35.0, 5.0},
        {-4.0, 46.0, 5.0, 5, -20.0, 60.0, 20.0},
        // The mean difference in dB, 0 included by the caller.
        {-3.0, 0.0, 1.0, 5, -3.0, 0.0, 1.0},
        {-3.4, 0.0, 1.0, 5, -4.0, 0.0, 1.0},
        {-12.5, 0.4, 1.0, 5, -15.0, 5.0, 5.0},
        {0.0, 0.0, 1.0, 5, -1.0, 1.0, 1.0},   // one value: a step either way
        {40.0, 40.0, 5.0, 5, 35.0, 45.0, 5.0},
        {46.0, 21.0, 5.0, 5, 20.0, 50.0, 10.0},  // given the wrong way round
        {0.0, 0.8, 0.1, 5, 0.0, 0.8, 0.2},
    };
    for (const auto& c : cases) {
        const EvenAxis a = MakeEvenAxis(c.lo, c.hi, c.minStep, c.maxIntervals);
        EXPECT_DOUBLE_EQ(a.lo, c.wantLo) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(a.hi, c.wantHi) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(a.step, c.wantStep) << c.lo << ".." << c.hi;
        // Every tick a whole multiple of the step, the values inside.
        EXPECT_NEAR(std::remainder(a.lo, a.step), 0.0, 1e-9);
        EXPECT_LE(a.lo, std::min(c.lo, c.hi));
        EXPECT_GE(a.hi, std::max(c.lo, c.hi));
        EXPECT_LE(a.Ticks(), c.maxIntervals + 1);
    }
}

TEST(CompareChartScaleTest, NoValueToHoldGivesAnAxisAroundZero) {
    const EvenAxis a = MakeEvenAxis(NAN, 10.0, 1.0, 5);
    EXPECT_DOUBLE_EQ(a.lo, -1.0);
    EXPECT_DOUBLE_EQ(a.hi, 1.0);
}

}  // namespace
