/*
 * Checks the display used for skies that go beyond twelve GPS satellites: when it is needed, how
 * satellites are labelled and coloured, how the signal bars are arranged, and what the satellite
 * table holds. The sky builders supply the input, and each function's result is compared directly,
 * without a widget. In the input, -1 stands for an elevation, azimuth or signal strength that was
 * not given.
 */
#include "controls/SkyDisplay.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/SkyBuilders.h"

namespace {

// Two separate rules are at work. Either a thirteenth satellite or a constellation other than GPS
// calls for the display, but only the latter calls for letters: thirteen GPS satellites need the
// display and keep plain numbers. The count given to SpreadSky is per constellation, so the last
// case has four satellites.
TEST(SkyDisplay, TheTwelveGpsSlotsServeAGpsSkyOfTwelveAtMost) {
    struct Case {
        const char* name;
        GnssSky sky;
        bool needed;
        bool letters;
    };
    const Case cases[] = {
        {"empty", {}, false, false},
        {"twelve GPS", SpreadSky({GnssSystem::kGps}, 12), false, false},
        {"thirteen GPS", SpreadSky({GnssSystem::kGps}, 13), true, false},
        {"one GLONASS", SpreadSky({GnssSystem::kGlonass}, 1), true, true},
        {"GPS and SBAS", SpreadSky({GnssSystem::kGps, GnssSystem::kSbas}, 2), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsSkyDisplay(c.sky), c.needed) << c.name;
        EXPECT_EQ(ShowsSystemLetters(c.sky), c.letters) << c.name;
    }
}

// Numbers are padded to two digits, so 5 becomes 05, while 131 keeps its three.
TEST(SkyDisplay, LabelsAndLetters) {
    struct Case {
        GnssSystem system;
        std::uint16_t prn;
        const char* withLetter;
        const char* without;
    };
    const Case cases[] = {
        {GnssSystem::kGps, 5, "G05", "05"},      {GnssSystem::kSbas, 131, "S131", "131"},
        {GnssSystem::kGlonass, 17, "R17", "17"}, {GnssSystem::kGalileo, 3, "E03", "03"},
        {GnssSystem::kBeiDou, 45, "C45", "45"},  {GnssSystem::kQzss, 2, "J02", "02"},
        {GnssSystem::kNavIc, 9, "I09", "09"},
    };
    // A set drops duplicates, so its size equals the number of cases only if no two constellations
    // share a colour or a name. This holds as long as each constellation appears once in the
    // table; a second row for one of them would fail the size checks.
    std::set<Colour> colours;
    std::set<std::string> names;
    for (const Case& c : cases) {
        const SkySatellite s = Sat(c.system, c.prn, 10, 10, false, {});
        EXPECT_EQ(SatelliteLabel(s, true), c.withLetter);
        EXPECT_EQ(SatelliteLabel(s, false), c.without);
        colours.insert(SystemColour(c.system));
        names.insert(SystemName(c.system));
    }
    EXPECT_EQ(colours.size(), std::size(cases)) << "each constellation its own label colour";
    EXPECT_EQ(names.size(), std::size(cases));
}

// 40 satellites at 800 x 480 (the page is 794 x 422 there): two rows of
// twenty, every bar well over 12 pixels wide, inside the page, apart.
TEST(SkyDisplay, FortySatellitesFitInRowsOfReadableBars) {
    struct Case {
        int width, height, count;
        int rows;
    };
    // The second and third rows of numbers sit on either side of a wrap: 794 pixels shared by 27
    // satellites is about 29 each and stays in one row, while 28 satellites get about 28 each and
    // take two.
    const Case cases[] = {{794, 422, 40, 2}, {794, 422, 13, 1}, {794, 422, 27, 1},
                          {794, 422, 28, 2}, {474, 214, 40, 3}, {1914, 1022, 60, 1}};
    for (const Case& c : cases) {
        const std::vector<SignalCell> cells = SignalGrid(c.width, c.height, c.count, true);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.count));
        // Cells of one row share their bar top, so the number of distinct tops is the number of
        // rows.
        std::set<int> tops;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const SignalCell& cell = cells[i];
            tops.insert(cell.bar.top);
            EXPECT_GE(cell.bar.right - cell.bar.left, kMinBarWidth) << c.count << " " << i;
            EXPECT_GE(cell.bar.left, 5);
            EXPECT_LE(cell.bar.right, c.width);
            EXPECT_LT(cell.bar.bottom, cell.label.top);
            EXPECT_LE(cell.label.bottom, c.height - kLegendHeight);
            // Neighbours are compared only within a row, because the first cell of a new row
            // starts again at the left.
            if (i > 0 && cells[i - 1].bar.top == cell.bar.top) {
                EXPECT_GT(cell.bar.left, cells[i - 1].bar.right) << "apart";
            }
        }
        EXPECT_EQ(tops.size(), static_cast<std::size_t>(c.rows)) << c.width << " " << c.count;
        EXPECT_GT(cells.front().bar.bottom - cells.front().bar.top, 30) << "bars have height";
    }
}

TEST(SkyDisplay, TwoBandsSplitTheBar) {
    const PaintRect bar{10, 5, 40, 100};
    EXPECT_EQ(BandBars(bar, 1), (std::vector<PaintRect>{bar}));
    // One column is kept free between the bands: of 30 pixels 29 remain, 14 for the first band and
    // 15 for the second, with column 24 as the gap.
    EXPECT_EQ(BandBars(bar, 2), (std::vector<PaintRect>{{10, 5, 24, 100}, {25, 5, 40, 100}}));
}

TEST(SkyDisplay, CountsAndTable) {
    GnssSky sky;
    sky.satellites = {Sat(GnssSystem::kGps, 5, 40, 120, true, {{"L1", 41}, {"L5", 38}}),
                      Sat(GnssSystem::kGps, 12, 7, 300, false, {{"L1", -1}}),
                      Sat(GnssSystem::kGalileo, 30, 66, 270, true, {{"E1", 38}}),
                      Sat(GnssSystem::kBeiDou, 45, -1, -1, false, {})};
    // Each entry holds the constellation, its satellites and how many of them are used.
    // Constellations without satellites get no entry.
    EXPECT_EQ(CountBySystem(sky), (std::vector<SystemCount>{{GnssSystem::kGps, 2, 1},
                                                            {GnssSystem::kGalileo, 1, 1},
                                                            {GnssSystem::kBeiDou, 1, 0}}));
    const SatelliteTable t = MakeSatelliteTable(sky);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"System", "No.", "Elevation", "Azimuth",
                                                   "SNR band 1", "SNR band 2", "Used"}));
    ASSERT_EQ(t.rows.size(), 4u);
    // Each cell pairs its text with a numeric sort key. Sorted as text, "12" would come before
    // "5", and "41 (L1)" could not be compared as a number.
    EXPECT_EQ(t.rows[0], (std::vector<TableCell>{{"GPS", 0},
                                                 {"5", 5},
                                                 {"40", 40},
                                                 {"120", 120},
                                                 {"41 (L1)", 41},
                                                 {"38 (L5)", 38},
                                                 {"yes", 1}}));
    // A band that is listed without a strength gives a dash with key -1 and drops the band name. A
    // band that is not listed at all gives a default cell, as the next check shows.
    EXPECT_EQ(t.rows[1][4], (TableCell{"-", -1})) << "no SNR reads as a dash alone";
    EXPECT_EQ(t.rows[1][5], TableCell{});
    EXPECT_EQ(t.rows[3][2], TableCell{}) << "no elevation given";
    // The key follows the constellation order, not the name; by name, BeiDou would come first.
    EXPECT_LT(t.rows[0][0].sortKey, t.rows[2][0].sortKey) << "GPS sorts before Galileo";
    EXPECT_LT(t.rows[2][0].sortKey, t.rows[3][0].sortKey) << "Galileo before BeiDou";
}

}  // namespace
