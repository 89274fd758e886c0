/*
 * Fixes the geometry of the sky plot to exact pixels: the centred square, its rings and diameter
 * lines, and the place of a satellite given by elevation and azimuth. Everything rests on the
 * polar conversion tested first, whose slightly short degree factor and truncation explain the
 * many results that are one pixel off the ideal. Those offsets are expected values here, so a more
 * exact pi or rounding would break the tests.
 */
#include "controls/SkyViewArithmetic.h"

#include <gtest/gtest.h>

namespace {

// Checks that each ring is square, so that its width alone can stand for the diameter.
std::vector<int> Diameters(int width, int height) {
    std::vector<int> diameters;
    for (const PaintRect& ring : RingRects(width, height)) {
        EXPECT_EQ(ring.right - ring.left, ring.bottom - ring.top);
        diameters.push_back(ring.right - ring.left);
    }
    return diameters;
}

// The offset is truncated toward zero before the centre is added. At 270 degrees it is about
// -119.9997, which becomes -119 and gives y = 1; truncating the sum instead would give 0.
TEST(PolarToPoint, UsesItsOwnDegreeFactorAndTruncates) {
    EXPECT_EQ(PolarToPoint(120, 120, 120.0, 0.0), (PaintPoint{240, 120}));
    // 180 degrees with the factor 0.0174444444 is just short of pi: sin is
    // slightly positive, and cos a hair above -1 leaves 119.99... = 119.
    EXPECT_EQ(PolarToPoint(120, 120, 120.0, 180.0), (PaintPoint{1, 120}));
    EXPECT_EQ(PolarToPoint(120, 120, 120.0, 90.0), (PaintPoint{120, 239}));
    EXPECT_EQ(PolarToPoint(120, 120, 120.0, 270.0), (PaintPoint{120, 1}));
    EXPECT_EQ(PolarToPoint(120, 120, 120.0, 30.0), (PaintPoint{223, 179}));
    EXPECT_EQ(PolarToPoint(120, 120, 120.0, 210.0), (PaintPoint{16, 61}));
    EXPECT_EQ(PolarToPoint(-5, 7, 0.0, 123.0), (PaintPoint{-5, 7}));
}

// The spare length is halved and truncated: (321 - 200) / 2 gives 60, leaving the odd pixel at the
// bottom.
TEST(PlotSquare, IsTheLargestCentredSquare) {
    EXPECT_EQ(PlotSquare(240, 240), (PaintRect{0, 0, 240, 240}));
    EXPECT_EQ(PlotSquare(320, 200), (PaintRect{60, 0, 260, 200}));
    EXPECT_EQ(PlotSquare(200, 321), (PaintRect{0, 60, 200, 260}));
}

// Each edge moves in by side / 6, truncated, while the diameter stays above zero. For 200 that is
// 33 per edge: 200, 134, 68, 2. A side of 5 gives a step of 0, which could never shrink, and
// yields no rings.
TEST(RingRects, ShrinkBySixthsOfTheSide) {
    EXPECT_EQ(Diameters(240, 240), (std::vector<int>{240, 160, 80}));
    EXPECT_EQ(Diameters(320, 200), (std::vector<int>{200, 134, 68, 2}));
    EXPECT_EQ(RingRects(320, 200).back(), (PaintRect{159, 99, 161, 101}));
    EXPECT_EQ(Diameters(17, 17), (std::vector<int>{17, 13, 9, 5, 1}));
    EXPECT_EQ(Diameters(11, 30), (std::vector<int>{11, 9, 7, 5, 3, 1}));
    EXPECT_EQ(Diameters(18, 18), (std::vector<int>{18, 12, 6}));
    EXPECT_TRUE(RingRects(5, 5).empty());
    EXPECT_TRUE(RingRects(0, 0).empty());
}

// Line i starts at 30 * i degrees and ends at the opposite angle. Both ends are truncated
// separately, so they are not exact mirror images.
TEST(DiameterLines, SixLinesThroughTheCentre) {
    const std::vector<PlotLine> lines = DiameterLines(240, 240);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], (PlotLine{{240, 120}, {1, 120}}));
    EXPECT_EQ(lines[1], (PlotLine{{223, 179}, {16, 61}}));
    EXPECT_EQ(lines[3], (PlotLine{{120, 239}, {120, 1}}));
    // In a wide area the lines span the plot's radius, not the width.
    const std::vector<PlotLine> wide = DiameterLines(320, 200);
    EXPECT_EQ(wide[0].from, (PaintPoint{260, 100}));
    EXPECT_EQ(wide[3].from, (PaintPoint{160, 199}));
}

// Elevation 90 is the centre and 0 the rim; azimuth 0 points up and grows clockwise. Elevation 45
// at azimuth 90 lies 120 * 45 / 90 = 60 pixels right of the centre, at x = 180.
TEST(SatellitePoint, ElevationAndAzimuthIn240By240) {
    struct Case {
        std::uint16_t elevation;
        std::uint16_t azimuth;
        PaintPoint point;
    };
    const Case cases[] = {
        {90, 0, {120, 120}}, {90, 217, {120, 120}}, {0, 0, {120, 1}},
        {0, 90, {240, 120}}, {45, 90, {180, 120}},  {30, 270, {41, 120}},
        {60, 45, {148, 92}}, {10, 315, {45, 45}},   {0, 180, {120, 239}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SatellitePoint(240, 240, c.elevation, c.azimuth), c.point)
            << "elevation " << c.elevation << " azimuth " << c.azimuth;
    }
}

// The distance from 90 counts without its sign: 100 and 80 are both 10 away and land on the same
// point at the same azimuth.
TEST(SatellitePoint, AboveNinetyMirrorsBelowNinety) {
    for (std::uint16_t azimuth : {0, 45, 200, 359}) {
        EXPECT_EQ(SatellitePoint(240, 240, 100, azimuth), SatellitePoint(240, 240, 80, azimuth));
        EXPECT_EQ(SatellitePoint(320, 200, 180, azimuth), SatellitePoint(320, 200, 0, azimuth));
    }
}

TEST(DiscRect, TwentyPixelsAroundThePoint) {
    EXPECT_EQ(DiscRect(SatellitePoint(240, 240, 90, 0)), (PaintRect{110, 110, 130, 130}));
}

}  // namespace
