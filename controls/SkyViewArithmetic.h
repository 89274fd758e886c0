#pragma once

#include <cstdint>
#include <vector>

#include "controls/PaintTypes.h"

// The geometry of the sky plot, apart from the drawing. The plot is a square
// centred in the client area; azimuth 0 (north) is up, 90 (east) right.

// The point at radius r and angle degrees from (cx, cy), screen y growing
// downward (angle 0 points right, 90 down). Degrees become radians with the
// factor 0.0174444444; each offset is truncated toward zero.
PaintPoint PolarToPoint(int cx, int cy, double radius, double angle);

// The largest square centred in a width x height client area.
PaintRect PlotSquare(int width, int height);

// The elevation rings: the plot square, then the square shrunk on every side
// by a sixth of its side (integer), again and again while it has height left.
std::vector<PaintRect> RingRects(int width, int height);

struct PlotLine {
    PaintPoint from;
    PaintPoint to;

    bool operator==(const PlotLine&) const = default;
};

// The six diameters at 0, 30, ..., 150 degrees across the outer ring.
std::vector<PlotLine> DiameterLines(int width, int height);

// The centre of a satellite's disc: elevation 90 at the centre, 0 on the outer
// ring; an elevation above 90 lies as far out as the one as far below 90.
PaintPoint SatellitePoint(int width, int height, std::uint16_t elevation, std::uint16_t azimuth);

// The 20 x 20 disc around a satellite's point.
PaintRect DiscRect(PaintPoint centre);
