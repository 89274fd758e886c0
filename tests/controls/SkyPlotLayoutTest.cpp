// Where the sky plot of several constellations puts its legend and its
// satellites' labels: the legend never over the plot, no label over another.

#include "controls/SkyPlotLayout.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "controls/SkyViewArithmetic.h"
#include "tests/SkyBuilders.h"

namespace {

bool Inside(const PaintRect& r, const PaintRect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom;
}

std::string Text(const PaintRect& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// From a mark's centre to the nearest pixel of a label.
double Reach(const PaintPoint& p, const PaintRect& r) {
    const int dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
    const int dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
    return std::hypot(dx, dy);
}

// The marks of a sky on a plot of `side` pixels.
std::vector<PaintPoint> Marks(const GnssSky& sky, int side) {
    std::vector<PaintPoint> marks;
    for (const SkySatellite& s : sky.satellites) {
        marks.push_back(SatellitePoint(side, side, static_cast<std::uint16_t>(s.elevation),
                                       static_cast<std::uint16_t>(s.azimuth)));
    }
    return marks;
}

}  // namespace

// The legend beside the plot where that leaves the larger plot, else in
// columns under it; without a legend the plot is the centred square.
TEST(SkyPlotLayout, TheLegendGoesBesideOrUnderThePlotNeverOverIt) {
    struct Case {
        int width, height, lines, lineWidth;
        PaintRect plot, legend;
        int columns;
    };
    const Case cases[] = {
        // The Satellite tab at 800 x 480, the view widened by the legend's room.
        {497, 422, 4, 71, {0, 0, 422, 422}, {426, 0, 497, 56}, 1},
        // A square view: a slightly smaller plot over a legend line.
        {422, 422, 4, 71, {9, 0, 413, 404}, {9, 408, 305, 422}, 4},
        // Tall and narrow: two columns of three lines under the plot.
        {200, 300, 6, 71, {0, 0, 200, 200}, {0, 204, 146, 246}, 2},
        // Too low for lines under it: beside, however small the plot.
        {120, 60, 4, 71, {0, 0, 45, 45}, {49, 0, 120, 56}, 1},
        // No legend: the plot as the twelve GPS satellites have it.
        {320, 200, 0, 71, {60, 0, 260, 200}, {}, 1},
    };
    for (const Case& c : cases) {
        const SkyPlotLayout layout = LayOutSkyPlot(c.width, c.height, c.lines, c.lineWidth);
        const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(layout.plot, c.plot) << at << ": " << Text(layout.plot);
        EXPECT_EQ(layout.legend, c.legend) << at << ": " << Text(layout.legend);
        EXPECT_EQ(layout.legendColumns, c.columns) << at;
    }
    // Whatever the size: the legend never shares a pixel with the plot's
    // square (the outer ring, where the low satellites stand, runs along its
    // edges), and both stay in the view.
    for (int width = 150; width <= 900; width += 37) {
        for (int height = 120; height <= 600; height += 29) {
            for (int lines = 1; lines <= 7; ++lines) {
                const SkyPlotLayout layout = LayOutSkyPlot(width, height, lines, 71);
                const PaintRect view{0, 0, width, height};
                const std::string at = std::to_string(width) + " x " + std::to_string(height) +
                                       ", " + std::to_string(lines) + " lines";
                EXPECT_FALSE(Overlaps(layout.plot, layout.legend)) << at;
                EXPECT_TRUE(Inside(layout.plot, view)) << at;
                EXPECT_TRUE(Inside(layout.legend, view)) << at << ": " << Text(layout.legend);
                EXPECT_GT(layout.plot.right - layout.plot.left, 0) << at;
            }
        }
    }
}

// The sky of four constellations, 36 satellites, at the plot sizes of the
// tab at 480 x 272 and at 800 x 480, and six satellites at one point: every
// label is clear of every other one and of the legend, inside the view and
// near its mark (at most two labels' height from touching it).
TEST(SkyPlotLayout, NoLabelHidesAnother) {
    const GnssSky four = SpreadSky(
        {GnssSystem::kGps, GnssSystem::kGlonass, GnssSystem::kGalileo, GnssSystem::kBeiDou}, 9);
    struct Case {
        const char* name;
        std::vector<PaintPoint> marks;
        int side, radius;
    };
    const Case cases[] = {
        {"36 on 192 pixels", Marks(four, 192), 192, 9},
        {"36 on 422 pixels", Marks(four, 422), 422, 13},
        {"6 at one point", std::vector<PaintPoint>(6, PaintPoint{100, 100}), 200, 9},
    };
    for (const Case& c : cases) {
        const PaintRect area{0, 0, c.side + 75, c.side};
        const PaintRect legend{c.side + 4, 0, c.side + 75, 56};
        const std::vector<PaintRect> labels = PlaceSkyLabels(c.marks, c.radius, 23, 12, area, {legend});
        ASSERT_EQ(labels.size(), c.marks.size()) << c.name;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const std::string which = std::string(c.name) + ", label " + std::to_string(i) + " " +
                                      Text(labels[i]);
            EXPECT_EQ(labels[i].right - labels[i].left, 23) << which;
            EXPECT_EQ(labels[i].bottom - labels[i].top, 12) << which;
            EXPECT_TRUE(Inside(labels[i], area)) << which;
            EXPECT_FALSE(Overlaps(labels[i], legend)) << which;
            EXPECT_LE(Reach(c.marks[i], labels[i]), c.radius + 1 + 2 * 12) << which;
            for (std::size_t k = 0; k < i; ++k) {
                EXPECT_FALSE(Overlaps(labels[i], labels[k])) << which << " hides " << Text(labels[k]);
            }
        }
    }
}

// A lone mark: its label on it when the mark holds it, else at its right;
// at the view's right edge, at its left.
TEST(SkyPlotLayout, ALoneLabelStandsOnItsMarkOrBesideIt) {
    const PaintRect area{0, 0, 200, 200};
    EXPECT_EQ(PlaceSkyLabels({{100, 100}}, 13, 23, 12, area).front(), (PaintRect{89, 94, 112, 106}));
    EXPECT_EQ(PlaceSkyLabels({{100, 100}}, 9, 23, 12, area).front(), (PaintRect{110, 94, 133, 106}));
    EXPECT_EQ(PlaceSkyLabels({{195, 100}}, 9, 23, 12, area).front(), (PaintRect{163, 94, 186, 106}));
}
