/*
 * Picks a round radius that holds all points and the circle, then the scale that maps metres to
 * pixels.
 */
#include "controls/ScatterArithmetic.h"

#include <algorithm>
#include <cmath>

double NiceRadius(double metres) {
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(metres > 0.1) || !std::isfinite(metres)) {
        return 0.1;
    }
    // For 37 m the power is 10; steps 10 and 20 are too small, so 50 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(metres)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        // A hair of slack, so that 2.0000000001 m stays on 2 m.
        if (step * power >= metres * (1.0 - 1e-9)) {
            return step * power;
        }
    }
    return 10.0 * power;
}

double FitRadius(const std::vector<double>& east, const std::vector<double>& north,
                 double circle) {
    double largest = std::isfinite(circle) ? circle : 0.0;
    for (std::size_t i = 0; i < east.size() && i < north.size(); ++i) {
        largest = std::max({largest, std::fabs(east[i]), std::fabs(north[i])});
    }
    return NiceRadius(largest);
}

ScatterScale MakeScatterScale(double left, double top, double side, double radius) {
    ScatterScale s;
    s.cx = left + side / 2.0;
    s.cy = top + side / 2.0;
    // Half the side spans the radius: 200 pixels at 50 m give 2 pixels per metre.
    s.pixelsPerMetre = radius > 0.0 ? side / 2.0 / radius : 1.0;
    return s;
}
