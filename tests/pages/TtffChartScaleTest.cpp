/*
 * Checks with plain numbers, without a chart, how run axis steps are chosen and how histogram bins
 * are labelled.
 */
#include <gtest/gtest.h>

#include "pages/TtffChartScale.h"

namespace {

TEST(TtffChartScaleTest, TheRunAxisTicksOnWholeRunsAtMostAboutTenTimes) {
    const struct {
        int runs;
        int step;
    } cases[] = {{0, 1}, {1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 5}, {50, 5}, {51, 10},
                 {100, 10}, {101, 20}, {1000, 100}, {100000, 10000}};
    for (const auto& c : cases) {
        EXPECT_EQ(RunAxisStep(c.runs), c.step) << c.runs << " runs";
    }
}

TEST(TtffChartScaleTest, BinsReadAsSecondsWithTheDecimalsTheirWidthNeeds) {
    EXPECT_EQ(BinLabel(37.0, 1.0, 0), "37-38 s");
    // A bin starts at the first argument plus index times width: 36 + 2 * 2 = 40, ending at 42.
    EXPECT_EQ(BinLabel(36.0, 2.0, 2), "40-42 s");
    EXPECT_EQ(BinLabel(0.74, 0.02, 1), "0.76-0.78 s");
    EXPECT_EQ(BinLabel(2.5, 0.5, 1), "3.0-3.5 s");
    EXPECT_EQ(BinLabel(100.0, 10.0, 3), "130-140 s");
}

}  // namespace
