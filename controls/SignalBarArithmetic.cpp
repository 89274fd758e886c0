/*
 * Turns a reading into the rectangles and colours of a vertical bar with a gradient fill. The
 * height from BarHeight goes to BarRect and BarTextRect, which measure it up from the bottom edge,
 * and the bar's rectangle goes on to GradientBands. Nothing is kept between calls.
 */
#include "controls/SignalBarArithmetic.h"

#include <algorithm>
#include <cstdlib>

namespace {
int Lighten(int v) {
    return std::min(v + 130, 255);
}

// The low 8 bits of a band channel truncated toward zero; the channel always
// lies between the two end colours, so the conversion stays in range.
Colour Channel(float value) {
    return static_cast<Colour>(static_cast<int>(value)) & 0xFF;
}
}  // namespace

Colour LightenColor(Colour c) {
    return (c & 0xFF000000u) | MakeRgb(Lighten(RedOf(c)), Lighten(GreenOf(c)), Lighten(BlueOf(c)));
}

// The quotient is taken in float, as integer division would give 0 for a positive pos below upper.
// The product is truncated: 1 of 3 in 100 pixels gives 33.
int BarHeight(int pos, int upper, int clientHeight) {
    if (upper == 0) {
        return 0;
    }
    return static_cast<int>(static_cast<float>(pos) / static_cast<float>(upper) *
                            static_cast<float>(clientHeight));
}

PaintRect BarRect(int width, int height, int h) {
    return {0, height - h, width, height};
}

PaintRect BarTextRect(int width, int height, int h) {
    return {0, height - h + 3, width, height};
}

std::vector<GradientBand> GradientBands(const PaintRect& bar, Colour c1, Colour c2) {
    const int r1 = RedOf(c1);
    const int g1 = GreenOf(c1);
    const int b1 = BlueOf(c1);
    const int dr = RedOf(c2) - r1;
    const int dg = GreenOf(c2) - g1;
    const int db = BlueOf(c2) - b1;
    const int steps = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    std::vector<GradientBand> bands;
    // Also keeps the divisions below from dividing by zero.
    if (steps == 0) {
        return bands;
    }
    const float bs = static_cast<float>(bar.bottom) / static_cast<float>(steps);
    const float sr = static_cast<float>(dr) / static_cast<float>(steps);
    const float sg = static_cast<float>(dg) / static_cast<float>(steps);
    const float sb = static_cast<float>(db) / static_cast<float>(steps);
    // With bottom 200, top 50 and 100 steps, bs is 2 and the limit 48, so the first band kept is i
    // = 24.
    const int skipLimit = bar.top - static_cast<int>(bs);
    for (int i = 0; i < steps; ++i) {
        const float fi = static_cast<float>(i);
        // A band's bottom is the same product as the next band's top, so truncation leaves no gap
        // between them; bands thinner than a pixel can come out empty.
        const PaintRect rect{0, static_cast<int>(fi * bs), bar.right,
                             static_cast<int>(static_cast<float>(i + 1) * bs)};
        if (rect.top < skipLimit) {
            continue;
        }
        const Colour colour = Channel(fi * sr + static_cast<float>(r1)) |
                              Channel(fi * sg + static_cast<float>(g1)) << 8 |
                              Channel(fi * sb + static_cast<float>(b1)) << 16;
        bands.push_back({rect, colour});
    }
    return bands;
}
