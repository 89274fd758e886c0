#pragma once

#include <vector>

// The numbers of the position scatter, apart from its drawing.

// The smallest of 1, 2 and 5 times a power of ten that is at least metres
// (0.1 m at the least): the radius of the plot's edge.
double NiceRadius(double metres);

// The radius that fits every point (east, north pairs, metres) and a circle
// of the given radius inside the square plot.
double FitRadius(const std::vector<double>& east, const std::vector<double>& north,
                 double circle);

// Where a plot of radius metres, drawn in a square of side pixels centred at
// (cx, cy), puts a point: east to the right, north up.
struct ScatterScale {
    double cx = 0.0;
    double cy = 0.0;
    double pixelsPerMetre = 1.0;

    double X(double east) const { return cx + east * pixelsPerMetre; }
    double Y(double north) const { return cy - north * pixelsPerMetre; }
};
ScatterScale MakeScatterScale(double left, double top, double side, double radius);
