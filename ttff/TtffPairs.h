#pragma once

#include <vector>

#include "ttff/TtffRun.h"

// The TTFF of a receiver against its reference's, run by run: runs of the
// same number that both fixed make a pair, whose difference is the device's
// TTFF minus the reference's (wall clock seconds). Median and p95 as
// Percentile interpolates them; NaN without a pair.
struct TtffPairs {
    int pairs = 0;
    double median = kNoValue;
    double p95 = kNoValue;
    std::vector<double> differences;  // in run order
};

TtffPairs PairTtff(const std::vector<TtffRun>& device, const std::vector<TtffRun>& reference);
