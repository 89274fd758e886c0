#pragma once

#include <string>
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

// A run's partner in the reference's campaign, for the files.
struct TtffPairedRun {
    std::string reference;            // the reference's port
    double referenceSeconds = kNoValue;  // its TTFF of the run of the same number
    double difference = kNoValue;        // this run's minus that
};

// The partner of `run` among the reference's runs (NaN values when the
// reference has no fixed run of that number, or `run` did not fix).
TtffPairedRun PairOf(const std::string& reference, const TtffRun& run,
                     const std::vector<TtffRun>& referenceRuns);

TtffPairs PairTtff(const std::vector<TtffRun>& device, const std::vector<TtffRun>& reference);
