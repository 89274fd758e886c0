#pragma once

// The numbers of the Compare tab's chart, apart from the drawing.

// An axis on round numbers: from `lo` to `hi`, both multiples of `step`.
struct EvenAxis {
    double lo = 0.0;
    double hi = 1.0;
    double step = 1.0;
    int Ticks() const;  // the labelled values, ends included
};

// The axis that holds every value from `lo` to `hi` with at most
// `maxIntervals` steps of 1, 2 or 5 times a power of ten, none smaller than
// `minStep`: C/N0 from 21 to 46 dB-Hz reads 20, 30, 40, 50 with a step of
// at least 5. An empty range (lo == hi) is widened by a step either way.
EvenAxis MakeEvenAxis(double lo, double hi, double minStep, int maxIntervals);
