/*
 * Maps elevation and azimuth to pixels and gives the rings, diameters and discs of the sky plot.
 * PolarToPoint serves both the diameters and the satellites, and PlotRadius gives both their
 * scale, so the marks agree with the lines.
 */
#include "controls/SkyViewArithmetic.h"

#include <algorithm>
#include <cmath>

namespace {
// Slightly below pi / 180; the plot has always used this factor.
constexpr double kDegreesToRadians = 0.0174444444;

double PlotRadius(int width, int height) {
    return std::min(width, height) * 0.5;
}
}  // namespace

PaintPoint PolarToPoint(int cx, int cy, double radius, double angle) {
    const double t = angle * kDegreesToRadians;
    // The offset is truncated before the centre is added, so points on either side are pulled
    // toward the centre alike: -2.7 becomes -2.
    return {cx + static_cast<int>(std::cos(t) * radius),
            cy + static_cast<int>(std::sin(t) * radius)};
}

PaintRect PlotSquare(int width, int height) {
    if (width > height) {
        const int left = (width - height) / 2;
        return {left, 0, left + height, height};
    }
    const int top = (height - width) / 2;
    return {0, top, width, top + width};
}

std::vector<PaintRect> RingRects(int width, int height) {
    std::vector<PaintRect> rings;
    const int step = std::min(width, height) / 6;
    // With a side below 6 the step is 0, the square would never shrink and the loop would not end.
    if (step <= 0) {
        return rings;
    }
    for (PaintRect square = PlotSquare(width, height); square.top < square.bottom;
         square = {square.left + step, square.top + step, square.right - step,
                   square.bottom - step}) {
        rings.push_back(square);
    }
    return rings;
}

std::vector<PlotLine> DiameterLines(int width, int height) {
    const int cx = width / 2;
    const int cy = height / 2;
    const double radius = PlotRadius(width, height);
    std::vector<PlotLine> lines;
    for (int d = 0; d < 180; d += 30) {
        const double angle = d;
        lines.push_back(
            {PolarToPoint(cx, cy, radius, angle), PolarToPoint(cx, cy, radius, angle + 180.0)});
    }
    return lines;
}

PaintPoint SatellitePoint(int width, int height, std::uint16_t elevation, std::uint16_t azimuth) {
    const double r = std::fabs(elevation - 90.0) * (1.0 / 90.0) * PlotRadius(width, height);
    // Taking 90 off turns north from right to up. In a 200 x 200 area, elevation 30 at azimuth 90
    // has r about 66.7 and lands on (166, 100).
    return PolarToPoint(width / 2, height / 2, r, azimuth - 90.0);
}

PaintRect DiscRect(PaintPoint centre) {
    return {centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10};
}
