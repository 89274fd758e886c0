/*
 * Turns a GnssSky into what the pages draw or list: labels, counts per constellation, bar
 * rectangles and table cells. Letters, names, shapes and colours come from kSystems, whose row
 * order is also the order in which SystemsInSky and CountBySystem report. For the bars,
 * SignalContentHeight and SignalGrid derive the same rows from the same arguments; SplitBandLine
 * can then take a line off a cell's bar, and BandBars divides a bar among bands. No state is kept
 * between calls.
 */
#include "controls/SkyDisplay.h"

#include <algorithm>
#include <cstdio>

namespace {

struct SystemRow {
    GnssSystem system;
    char letter;
    const char* name;
    MarkShape shape;
    Colour colour;
};

// One row per constellation: its letter, name, mark shape and label colour.
constexpr SystemRow kSystems[] = {
    {GnssSystem::kGps, 'G', "GPS", MarkShape::kCircle, MakeRgb(86, 180, 233)},        // sky blue
    {GnssSystem::kSbas, 'S', "SBAS", MarkShape::kHexagon, MakeRgb(255, 255, 255)},    // white
    {GnssSystem::kGlonass, 'R', "GLONASS", MarkShape::kSquare, MakeRgb(213, 94, 0)},  // vermillion
    {GnssSystem::kGalileo, 'E', "Galileo", MarkShape::kDiamond, MakeRgb(240, 228, 66)},    // yellow
    {GnssSystem::kBeiDou, 'C', "BeiDou", MarkShape::kTriangleUp, MakeRgb(204, 121, 167)},  // purple
    {GnssSystem::kQzss, 'J', "QZSS", MarkShape::kTriangleDown, MakeRgb(230, 159, 0)},      // orange
    {GnssSystem::kNavIc, 'I', "NavIC", MarkShape::kHexagon, MakeRgb(0, 158, 115)},  // bluish green
};

// A linear search. A system without a row gets the first one, GPS, so the callers have a valid
// reference in every case.
const SystemRow& RowOf(GnssSystem system) {
    for (const SystemRow& r : kSystems) {
        if (r.system == system) {
            return r;
        }
    }
    return kSystems[0];
}

}  // namespace

bool ShowsSystemLetters(const GnssSky& sky) {
    return std::any_of(sky.satellites.begin(), sky.satellites.end(),
                       [](const SkySatellite& s) { return s.system != GnssSystem::kGps; });
}

bool NeedsSkyDisplay(const GnssSky& sky) {
    // The count is tested first and applies whatever the talker: thirteen satellites need the
    // display even when gpTalkerOnly is set, while nine GPS and one SBAS from $GP sentences do
    // not.
    return sky.satellites.size() > kGpsSlotsShown ||
           (!sky.gpTalkerOnly && ShowsSystemLetters(sky));
}

char SystemLetter(GnssSystem system) {
    return RowOf(system).letter;
}

const char* SystemName(GnssSystem system) {
    return RowOf(system).name;
}

MarkShape SystemShape(GnssSystem system) {
    return RowOf(system).shape;
}

Colour SystemColour(GnssSystem system) {
    return RowOf(system).colour;
}

std::string SatelliteLabel(const SkySatellite& sat, bool withLetter) {
    char text[16];
    if (withLetter) {
        // The width 2 is a minimum, so a number of three digits is printed whole. The braces in
        // unsigned{} let the compiler reject a prn type that would narrow.
        std::snprintf(text, sizeof text, "%c%02u", SystemLetter(sat.system), unsigned{sat.prn});
    } else {
        std::snprintf(text, sizeof text, "%02u", unsigned{sat.prn});
    }
    return text;
}

// Walks the table rather than the satellites, which gives each system once and in table order,
// however the satellites are sorted.
std::vector<GnssSystem> SystemsInSky(const GnssSky& sky) {
    std::vector<GnssSystem> systems;
    for (const SystemRow& r : kSystems) {
        if (std::any_of(sky.satellites.begin(), sky.satellites.end(),
                        [&](const SkySatellite& s) { return s.system == r.system; })) {
            systems.push_back(r.system);
        }
    }
    return systems;
}

namespace {
// The most columns that fit: 5 pixels at the left, then a bar and a 5 pixel gap for each. A width
// of 300 with bars of 24 gives 295 / 29 = 10. At least 1 is returned, so callers can divide by it
// in a very narrow view.
int MostColumns(int width, int minBarWidth) {
    return std::max(1, (width - 5) / (std::max(minBarWidth, kMinBarWidth) + 5));
}
}  // namespace

int SignalContentHeight(int width, int height, int count, bool legend, int minBarWidth) {
    if (count <= 0) {
        return height;
    }
    const int columns = MostColumns(width, minBarWidth);
    // Rounded up: 23 satellites in 10 columns take 3 rows, which with a legend need 5 + 3 * 72 +
    // 18 = 239 pixels. This must stay in step with the rows in SignalGrid, or its cells would not
    // get the height reserved here.
    const int rows = (count + columns - 1) / columns;
    return std::max(height, 5 + rows * kMinSignalRow + (legend ? kLegendHeight : 0));
}

std::vector<SignalCell> SignalGrid(int width, int height, int count, bool legend,
                                   int minBarWidth) {
    std::vector<SignalCell> cells;
    if (count <= 0) {
        return cells;
    }
    const int usable = width - 5;
    const int mostColumns = MostColumns(width, minBarWidth);
    const int rows = (count + mostColumns - 1) / mostColumns;
    // Spreads the satellites over the rows again: 23 in 3 rows give 8 columns (8, 8 and 7) instead
    // of 10, 10 and 3, and so wider bars. At a width of 300 the pitch is then 295 / 8 = 36 and a
    // bar 31 wide.
    const int columns = (count + rows - 1) / rows;
    const int pitch = usable / columns;
    const int bottom = height - (legend ? kLegendHeight : 0);
    const int rowHeight = (bottom - 5) / rows;
    for (int i = 0; i < count; ++i) {
        const int x = 5 + (i % columns) * pitch;
        const int top = 5 + (i / columns) * rowHeight;
        const int barWidth = std::max(pitch - 5, 0);
        SignalCell cell;
        // The last 24 pixels of a row hold the label: a gap of 4, 17 for the text and 3 below. A
        // row of 72 leaves a bar of 48.
        cell.bar = {x, top, x + barWidth, top + std::max(rowHeight - 24, 0)};
        cell.label = {x, top + rowHeight - 20, x + barWidth, top + rowHeight - 3};
        cells.push_back(cell);
    }
    return cells;
}

bool HasSeveralBands(const GnssSky& sky) {
    return std::any_of(sky.satellites.begin(), sky.satellites.end(),
                       [](const SkySatellite& s) { return s.snr.size() > 1; });
}

BandCell SplitBandLine(const PaintRect& bar, bool bandLine) {
    // A bar of 22 pixels or less keeps its full height, since the names would take half of it or
    // more; the names rectangle then has no height.
    if (!bandLine || bar.bottom - bar.top <= 2 * kBandLabelHeight) {
        return {bar, {bar.left, bar.bottom, bar.right, bar.bottom}};
    }
    PaintRect bars = bar;
    bars.bottom -= kBandLabelHeight;
    return {bars, {bar.left, bars.bottom, bar.right, bar.bottom}};
}

std::vector<PaintRect> BandBars(const PaintRect& bar, int bands) {
    std::vector<PaintRect> bars;
    const int n = std::max(bands, 1);
    const int width = bar.right - bar.left;
    for (int b = 0; b < n; ++b) {
        // Multiplying before dividing spreads the rounding over the bands, and the last one ends
        // exactly at bar.right. A bar 31 wide with 2 bands gives widths of 14 and 16 with 1 pixel
        // between.
        const int left = bar.left + width * b / n;
        const int right = bar.left + width * (b + 1) / n - (b + 1 < n ? 1 : 0);
        bars.push_back({left, bar.top, right, bar.bottom});
    }
    return bars;
}

std::vector<SystemCount> CountBySystem(const GnssSky& sky) {
    std::vector<SystemCount> counts;
    for (GnssSystem system : SystemsInSky(sky)) {
        SystemCount c{system};
        for (const SkySatellite& s : sky.satellites) {
            if (s.system == system) {
                ++c.inView;
                c.used += s.used ? 1 : 0;
            }
        }
        counts.push_back(c);
    }
    return counts;
}

SatelliteTable MakeSatelliteTable(const GnssSky& sky) {
    SatelliteTable table;
    // Starts at 1 so that the table has an SNR column even when no satellite reports a band.
    std::size_t bands = 1;
    for (const SkySatellite& s : sky.satellites) {
        bands = std::max(bands, s.snr.size());
    }
    table.headers = {"System", "No.", "Elevation", "Azimuth"};
    for (std::size_t b = 1; b <= bands; ++b) {
        table.headers.push_back("SNR band " + std::to_string(b));
    }
    table.headers.push_back("Used");
    // A negative value becomes an empty cell with the default key -1, which sorts below every real
    // value.
    auto number = [](int v) { return v < 0 ? TableCell{} : TableCell{std::to_string(v), v}; };
    for (const SkySatellite& s : sky.satellites) {
        std::vector<TableCell> row;
        // The key is the enum value, so sorting this column follows the enum's order and not the
        // alphabet.
        row.push_back({SystemName(s.system), static_cast<int>(s.system)});
        row.push_back(number(s.prn));
        row.push_back(number(s.elevation));
        row.push_back(number(s.azimuth));
        for (std::size_t b = 0; b < bands; ++b) {
            // Fills up the satellites with fewer bands, so that each row has as many cells as
            // there are headers and "Used" stays in the last column.
            if (b >= s.snr.size()) {
                row.push_back({});
                continue;
            }
            // "41 (L1)", or "-" where the receiver gave no SNR.
            const BandSnr& snr = s.snr[b];
            row.push_back({snr.snr < 0 ? std::string("-")
                                       : std::to_string(snr.snr) + " (" + snr.band + ")",
                           snr.snr});
        }
        row.push_back(s.used ? TableCell{"yes", 1} : TableCell{"no", 0});
        table.rows.push_back(std::move(row));
    }
    return table;
}
