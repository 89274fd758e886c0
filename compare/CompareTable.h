#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/Cn0Comparison.h"

// The satellites seen by any of several receivers, for a table: one row per
// signal (satellite and band) with the reference's C/N0 and each receiver's,
// its difference from the reference and its mark. Made from each receiver's
// latest comparison with the reference (CompareCn0's rows).
struct CompareTableRow {
    GnssSystem system = GnssSystem::kGps;
    std::uint16_t prn = 0;
    std::string band;
    int elevation = -1;
    double reference = kNoValue;
    std::vector<double> device;  // per receiver, in order; NaN: not tracked (or not seen)
    std::vector<double> delta;   // NaN where not compared
    std::vector<std::string> mark;  // "device only", "reference only", ""
};

std::vector<CompareTableRow> MakeCompareTable(const std::vector<std::vector<Cn0Row>>& devices);
