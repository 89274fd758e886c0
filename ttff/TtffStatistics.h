#pragma once

#include <vector>

#include "ttff/TtffRun.h"

// The summary of a set of runs. The figures are over the fixed runs' wall
// TTFF in seconds; NaN when no run fixed.
//
// Percentiles (the median too) interpolate linearly between the two nearest
// ranks: of n sorted values x[0..n-1], the p-th percentile stands at position
// h = (n - 1) * p / 100 and is x[floor h] + (h - floor h) * (x[floor h + 1] -
// x[floor h]). The standard deviation is the sample's (divided by n - 1), 0 for
// a single value.
struct TtffSummary {
    int runs = 0;
    int fixed = 0;
    int timeouts = 0;
    int failed = 0;
    int stopped = 0;
    double minimum = kNoValue;
    double median = kNoValue;
    double mean = kNoValue;
    double p90 = kNoValue;
    double p95 = kNoValue;
    double maximum = kNoValue;
    double stdDev = kNoValue;
    double medianReceiverSeconds = kNoValue;
    // The median of the fixes' latitudes and of their longitudes.
    double medianLatitude = kNoValue;
    double medianLongitude = kNoValue;
    // The median, over the fixed runs whose receiver reported its own TTFF,
    // of the measured TTFF minus the receiver's.
    double medianReportedDifference = kNoValue;
};

TtffSummary Summarise(const std::vector<TtffRun>& runs);

// The reset kinds of the runs, each once, in the order each first comes: a
// set of runs of several kinds is summed a kind at a time (a hot start's
// seconds and a cold start's are no one sample).
std::vector<ResetKind> ResetKindsOf(const std::vector<TtffRun>& runs);
// The runs of that reset kind, in their order.
std::vector<TtffRun> RunsOfReset(const std::vector<TtffRun>& runs, ResetKind kind);

// The p-th percentile (0 to 100) of values sorted in ascending order; NaN for
// none.
double Percentile(const std::vector<double>& sorted, double p);

// Metres between two positions in degrees, on a sphere of the Earth's mean
// radius (haversine); NaN when either is unknown.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

// Values counted in bins of a round width (1, 2 or 5 times a power of ten
// seconds: 37-38 s, 0.74-0.76 s) from a multiple of it: about twice the
// square root of the count of values, at most maxBins; the last bin holds the
// maximum.
struct TtffHistogram {
    double first = 0.0;
    double width = 1.0;
    std::vector<int> counts;
};
TtffHistogram Histogram(const std::vector<double>& values, int maxBins);
