#pragma once

#include <vector>

#include "controls/PaintTypes.h"

// Where the sky plot of all constellations puts its parts, apart from the
// drawing: the plot's square, the legend beside it or under it (never over
// the plot, where the satellites low in the sky stand), and each satellite's
// label where no other label hides it.

// The legend's lines: a constellation each, its mark then "G GPS".
inline constexpr int kSkyLegendLine = 14;
// The room between the plot and the legend.
inline constexpr int kSkyLegendGap = 4;

struct SkyPlotLayout {
    PaintRect plot;    // the plot's square
    PaintRect legend;  // its lines, from the top left; empty when there is none
    int legendColumns = 1;  // the lines side by side under the plot

    bool operator==(const SkyPlotLayout&) const = default;
};

// The plot and a legend of `lines` lines, each `lineWidth` wide, in a
// width x height view: the legend in a column at the right of the plot, or
// in as many columns as fit under it, whichever leaves the larger plot (at
// the right when equal). The plot stands at the top left beside the legend,
// and in the middle of the width over it. No legend (lines 0): the plot as
// PlotSquare places it.
SkyPlotLayout LayOutSkyPlot(int width, int height, int lines, int lineWidth);

// The room a legend of `lineWidth` needs at the right of a plot.
constexpr int SkyLegendRoom(int lineWidth) {
    return lineWidth + kSkyLegendGap;
}

// The labels of satellites whose marks stand at `marks`, each `labelWidth`
// x `labelHeight`, `markRadius` from the centre to the mark's edge, inside
// `area` and off the `taken` rectangles (the legend). Each label goes on its
// mark while it fits inside the mark (at most 2 x markRadius wide) and that
// keeps it clear of the labels placed before it and of what is taken; else
// beside its mark (right, left, above, below, then the four corners;
// touching the mark, then about a label's height further out), at the first
// place clear of both and inside the area, where possible one that covers no
// other mark either; where no place is clear, the one inside the area that
// hides the fewest labels (on the mark, or right of it, when none does
// better).
std::vector<PaintRect> PlaceSkyLabels(const std::vector<PaintPoint>& marks, int markRadius,
                                      int labelWidth, int labelHeight, const PaintRect& area,
                                      const std::vector<PaintRect>& taken = {});

// Whether two rectangles share a pixel.
bool Overlaps(const PaintRect& a, const PaintRect& b);
