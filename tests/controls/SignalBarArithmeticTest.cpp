/*
 * Pins the arithmetic behind one signal bar to exact numbers, with no widget involved. A value
 * becomes a pixel height, the height becomes the bar and text rectangles, and the bar together
 * with a base colour and its lightened partner becomes a list of gradient bands. The last tests
 * cover where the base colour comes from: whether a satellite number stands in the used list, and
 * the fix mode. Rectangles are left, top, right, bottom, with right and bottom exclusive.
 */
#include "controls/SignalBarArithmetic.h"

#include <gtest/gtest.h>

#include "controls/SatelliteColour.h"

namespace {

// The cap works per channel: 124 + 130 = 254 stays below it, 125 + 130 = 255 just meets it and 126
// is cut to 255. The last case shows that the top byte, 0xAB, passes through unchanged.
TEST(LightenColor, RaisesEachChannelBy130CappedAt255) {
    struct Case {
        Colour in;
        Colour out;
    };
    const Case cases[] = {
        {MakeRgb(5, 190, 30), MakeRgb(135, 255, 160)},
        {MakeRgb(255, 0, 0), MakeRgb(255, 130, 130)},
        {MakeRgb(0, 0, 230), MakeRgb(130, 130, 255)},
        {MakeRgb(140, 140, 140), MakeRgb(255, 255, 255)},
        {MakeRgb(124, 125, 126), MakeRgb(254, 255, 255)},
        {MakeRgb(125, 0, 0), MakeRgb(255, 130, 130)},
        {0xAB000000u | MakeRgb(1, 2, 3), 0xAB000000u | MakeRgb(131, 132, 133)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LightenColor(c.in), c.out) << std::hex << c.in;
    }
}

// The height is value / upper * column height, so 30 / 60 * 100 = 50. An upper bound of 0 has to
// give 0 rather than a division result.
TEST(BarHeight, IsSinglePrecisionAndDividesByTheUpperBoundOnly) {
    EXPECT_EQ(BarHeight(30, 60, 100), 50);
    EXPECT_EQ(BarHeight(60, 60, 100), 100);
    EXPECT_EQ(BarHeight(0, 60, 100), 0);
    // 1/60 * 211 = 3.516...: truncated toward zero.
    EXPECT_EQ(BarHeight(1, 60, 211), 3);
    EXPECT_EQ(BarHeight(5, 0, 100), 0);
}

// The bar stands on the bottom edge, so its top is 100 - 50 = 50, and the text begins 3 pixels
// lower at 53. With a height of 3 the text top is 97 + 3 = 100, equal to the bottom; with 4 it is
// 99, which leaves one row.
TEST(BarRects, BarAndTextFollowTheHeight) {
    EXPECT_EQ(BarRect(20, 100, 50), (PaintRect{0, 50, 20, 100}));
    EXPECT_EQ(BarTextRect(20, 100, 50), (PaintRect{0, 53, 20, 100}));
    // Bars of 3 pixels or less leave the text no height.
    EXPECT_GE(BarTextRect(20, 100, 3).top, BarTextRect(20, 100, 3).bottom);
    EXPECT_LT(BarTextRect(20, 100, 4).top, BarTextRect(20, 100, 4).bottom);
}

// The worked example: 20 x 100, range 0 to 60, value 30, green.
TEST(GradientBands, WorkedExampleOfAHalfBar) {
    // The bands divide the full column of 100 pixels, not the bar. Band i runs from i * 100 / 130
    // to (i + 1) * 100 / 130, both truncated: band 65 gives 50 to 50, band 66 gives 50 to 51. Its
    // colour is 5 + 66 = 71, 190 + 66 * 65 / 130 = 223 and 30 + 66 = 96.
    const Colour c1 = kUsedIn3dFix;
    const std::vector<GradientBand> bands =
        GradientBands(BarRect(20, 100, 50), c1, LightenColor(c1));
    // Of 130 bands, 65 to 129 are painted.
    ASSERT_EQ(bands.size(), 65u);
    EXPECT_EQ(bands.front().rect, (PaintRect{0, 50, 20, 50}));  // band 65, empty
    EXPECT_EQ(bands[1].rect, (PaintRect{0, 50, 20, 51}));       // band 66
    EXPECT_EQ(bands[1].colour, MakeRgb(71, 223, 96));
    EXPECT_EQ(bands.back().rect, (PaintRect{0, 99, 20, 100}));  // band 129
    EXPECT_EQ(bands.back().colour, MakeRgb(134, 254, 159));
}

TEST(GradientBands, CoverTheBarRowByRowWithoutGaps) {
    struct Case {
        int height;
        int h;
        Colour colour;
    };
    const Case cases[] = {
        {100, 50, kUsedIn3dFix}, {100, 100, kUsedWithoutFix}, {211, 7, kUsedIn2dFix},
        {40, 39, kNotUsed},      {600, 333, kUsedIn3dFix},
    };
    for (const Case& c : cases) {
        const PaintRect bar = BarRect(10, c.height, c.h);
        const std::vector<GradientBand> bands =
            GradientBands(bar, c.colour, LightenColor(c.colour));
        // Holds the row where the next visible band must start; -1 lets the first one start
        // anywhere. Bands of no height are skipped, as they paint nothing. If no band were
        // visible, the value would stay -1 and the final comparison with the column height would
        // fail.
        int next = -1;
        for (const GradientBand& band : bands) {
            if (band.rect.top == band.rect.bottom) {
                continue;
            }
            if (next >= 0) {
                EXPECT_EQ(band.rect.top, next) << "gap in a bar of height " << c.height;
            }
            next = band.rect.bottom;
        }
        ASSERT_FALSE(bands.empty());
        // The first band may begin above the bar, because band edges need not fall on the bar's
        // top row.
        EXPECT_LE(bands.front().rect.top, bar.top) << c.height;
        EXPECT_EQ(next, c.height);
    }
}

// A row's colour depends on its place in the whole column, not on the bar's own height. A bar of
// 20 pixels therefore equals the end of the full list, band for band, instead of squeezing all 130
// colours into 20 rows.
TEST(GradientBands, AShortBarShowsTheLowerEndOfTheFullGradient) {
    const Colour c1 = kUsedWithoutFix;
    const Colour c2 = LightenColor(c1);
    const std::vector<GradientBand> full = GradientBands(BarRect(20, 100, 100), c1, c2);
    const std::vector<GradientBand> part = GradientBands(BarRect(20, 100, 20), c1, c2);
    ASSERT_EQ(full.size(), 130u);
    EXPECT_EQ(full.front().colour, c1);
    ASSERT_FALSE(part.empty());
    // The same bands, from where the short bar begins.
    const std::vector<GradientBand> tail(full.end() - static_cast<long>(part.size()), full.end());
    EXPECT_EQ(part, tail);
}

// White lightens to itself, so there is no colour difference to divide into bands.
TEST(GradientBands, NoBandsForEqualColoursOrAnEmptyBar) {
    const Colour white = MakeRgb(255, 255, 255);
    EXPECT_TRUE(GradientBands(BarRect(20, 100, 50), white, LightenColor(white)).empty());
    EXPECT_TRUE(
        GradientBands(BarRect(20, 100, 0), kUsedIn3dFix, LightenColor(kUsedIn3dFix)).empty());
}

TEST(SatelliteColour, EveryEntryOfTheUsedListCounts) {
    const std::uint8_t used[12] = {5, 12, 0, 17};
    EXPECT_TRUE(IsPrnInUsedList(used, 5));
    EXPECT_TRUE(IsPrnInUsedList(used, 12));
    EXPECT_TRUE(IsPrnInUsedList(used, 17)) << "17 stands behind an empty field";
    EXPECT_FALSE(IsPrnInUsedList(used, 9));
    EXPECT_FALSE(IsPrnInUsedList(used, 0)) << "an empty field is no satellite";
    // $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
    const std::uint8_t gaps[12] = {4, 5, 0, 9, 12, 0, 0, 24};
    // The number is cast to int in the message because a std::uint8_t would be streamed as a
    // character.
    for (std::uint8_t prn : {4, 5, 9, 12, 24}) {
        EXPECT_TRUE(IsPrnInUsedList(gaps, prn)) << int(prn);
    }
    // Covers the last of the twelve entries, with a number above 127 that would turn negative in a
    // signed byte.
    const std::uint8_t full[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 200};
    EXPECT_TRUE(IsPrnInUsedList(full, 200));
    EXPECT_FALSE(IsPrnInUsedList(full, 13));
}

TEST(SatelliteColour, ByUseAndFixMode) {
    EXPECT_EQ(SatelliteColour(true, 3), MakeRgb(5, 190, 30));
    EXPECT_EQ(SatelliteColour(true, 2), MakeRgb(0, 0, 230));
    EXPECT_EQ(SatelliteColour(true, 1), MakeRgb(255, 0, 0));
    EXPECT_EQ(SatelliteColour(true, 0), MakeRgb(255, 0, 0));
    EXPECT_EQ(SatelliteColour(true, 7), MakeRgb(255, 0, 0));
    for (std::uint8_t mode : {0, 1, 2, 3}) {
        EXPECT_EQ(SatelliteColour(false, mode), MakeRgb(140, 140, 140));
    }
    // Red sits in the lowest byte: 0x05 = 5, 0xBE = 190, 0x1E = 30.
    EXPECT_EQ(kUsedIn3dFix, 0x001EBE05u);
    EXPECT_EQ(kSignalBackground, 0x00E2FEFBu);
}

}  // namespace
