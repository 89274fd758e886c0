/*
 * Rounds a value range outward to multiples of a 1-2-5 step, trying steps in rising order until
 * the range takes few enough intervals. The tick count then follows from the ends and the step.
 */
#include "pages/CompareChartScale.h"

#include <algorithm>
#include <cmath>

int EvenAxis::Ticks() const {
    return static_cast<int>(std::lround((hi - lo) / step)) + 1;
}

EvenAxis MakeEvenAxis(double lo, double hi, double minStep, int maxIntervals) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0;
        hi = 0.0;
    }
    if (lo > hi) {
        std::swap(lo, hi);
    }
    maxIntervals = std::max(maxIntervals, 1);
    minStep = minStep > 0.0 ? minStep : 1.0;
    // The first 1-2-5 step from minStep up whose multiples around the range
    // take at most maxIntervals steps.
    const double first = std::pow(10.0, std::floor(std::log10(minStep) + 1e-9));
    for (double scale = first;; scale *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * scale;
            if (step < minStep * (1.0 - 1e-9)) {
                continue;
            }
            double a = std::floor(lo / step + 1e-9) * step;
            double b = std::ceil(hi / step - 1e-9) * step;
            if (b - a < step * 0.5) {  // one value: a step either way
                a -= step;
                b += step;
            }
            // For 21 to 46 with a minimum step of 5 and at most 3 intervals, step 5 gives 20 to 50
            // in 6 and is passed over; step 10 gives the same ends in 3.
            if ((b - a) / step <= maxIntervals + 1e-9 || scale > 1e12) {
                return {a, b, step};
            }
        }
    }
}
