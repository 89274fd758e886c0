#pragma once

#include <optional>
#include <string>

#include "compare/Cn0Comparison.h"
#include "compare/FixComparison.h"

// The limits a receiver must keep against its reference; each one not set
// is not judged.
struct CompareLimits {
    std::optional<double> maxCn0Delta;  // dB: the mean C/N0 difference, either way
    std::optional<int> minSatellites;   // satellites compared, at least (not signals)
    std::optional<double> maxDistance;  // metres: the median horizontal distance

    bool Any() const { return maxCn0Delta || minSatellites || maxDistance; }
};

// PASS or FAIL with the figures judged, for example
// "FAIL COM3: mean C/N0 -3.4 dB against COM1 (limit 2.0), 31 satellites";
// where satellites gave more than one signal each, the signals follow:
// "30 satellites (49 signals)".
// Nothing to judge a limit by (no signal compared, no fix of both) fails it.
struct CompareVerdict {
    bool pass = true;
    std::string text;
};

// "31 satellites", or "30 satellites (49 signals)" where some gave two.
std::string SatelliteCount(const Cn0Stats& cn0);

CompareVerdict Judge(const std::string& device, const std::string& reference,
                     const Cn0Stats& cn0, const FixDistanceStats& fixes,
                     const CompareLimits& limits);
