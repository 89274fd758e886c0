#pragma once

#include <vector>

#include "controls/PaintTypes.h"

// The arithmetic of the signal bar's paint, apart from the drawing so that it
// can be checked number by number. All of it is single precision, as drawn.

// Each of red, green and blue raised by 130, capped at 255; bits 24-31 kept.
Colour LightenColor(Colour c);

// The bar's height in a control clientHeight pixels high:
// (int)((float)pos / (float)upper * (float)clientHeight). The divisor is the
// upper bound alone, not the width of the range. An upper bound of 0 gives 0.
int BarHeight(int pos, int upper, int clientHeight);

// The bar B of height h in a client area of width x height pixels.
PaintRect BarRect(int width, int height, int h);

// Where the value text goes: from 3 pixels below the bar's top to the bottom.
PaintRect BarTextRect(int width, int height, int h);

struct GradientBand {
    PaintRect rect;
    Colour colour = 0;

    bool operator==(const GradientBand&) const = default;
};

// The bands that fill bar B with a gradient from c1 to c2. The gradient spans
// the control's whole height, from y = 0 (c1) down to B.bottom, in as many
// bands as the largest channel difference; bands that begin more than one band
// above B are left out, so a short bar shows the lower, lighter end of the same
// gradient a full bar shows whole. Equal colours give no band.
std::vector<GradientBand> GradientBands(const PaintRect& bar, Colour c1, Colour c2);
