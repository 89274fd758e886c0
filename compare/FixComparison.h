#pragma once

#include <vector>

#include "fix/FixRecord.h"
#include "ttff/TtffRun.h"  // kNoValue

// One receiver's fix against its reference's of the same moment.
struct FixDelta {
    bool compared = false;       // both have a fix with a position
    double horizontal = kNoValue;  // metres between the two positions
    double altitude = kNoValue;    // device minus reference, metres above mean sea level
    FixRecord::Mode mode = FixRecord::Mode::Unknown;  // the device's
    int used = -1;                                    // the device's satellites used
};

FixDelta CompareFix(const FixRecord& reference, const FixRecord& device);

// The moments' fix deltas over a stretch of time.
struct FixDistanceStats {
    int count = 0;  // moments compared
    double median = kNoValue;  // of the horizontal distances, metres
    double mean = kNoValue;
    double maximum = kNoValue;
    double meanAltitude = kNoValue;  // of the altitude differences, where both had one
};

FixDistanceStats SummariseFixes(const std::vector<FixDelta>& deltas);
