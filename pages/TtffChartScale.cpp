/*
 * Picks round tick steps for whole run numbers and the decimals of histogram labels.
 */
#include "pages/TtffChartScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int RunAxisStep(int runs) {
    int step = 1;
    for (int scale = 1;; scale *= 10) {
        for (const int m : {1, 2, 5}) {
            step = m * scale;
            if (runs <= 10 * step) {
                return step;
            }
        }
    }
}

std::string BinLabel(double first, double width, int index) {
    // A width of 0.02 has a logarithm near -1.7, floored to -2, hence two decimals; widths from 1
    // up get none.
    const int decimals =
        width > 0.0 ? std::max(0, static_cast<int>(-std::floor(std::log10(width) + 1e-9))) : 0;
    const double lo = first + width * index;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f-%.*f s", decimals, lo, decimals, lo + width);
    return text;
}
