#include "compare/CompareVerdict.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

std::string Figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string Satellites(int n) {
    return std::to_string(n) + (n == 1 ? " satellite" : " satellites");
}

}  // namespace

CompareVerdict Judge(const std::string& device, const std::string& reference,
                     const Cn0Stats& cn0, const FixDistanceStats& fixes,
                     const CompareLimits& limits) {
    CompareVerdict v;
    std::vector<std::string> parts;
    auto fail = [&v](bool failed) { v.pass = v.pass && !failed; };

    const std::string atLeast =
        limits.minSatellites ? " (at least " + std::to_string(*limits.minSatellites) + ")" : "";
    if (limits.minSatellites) {
        fail(cn0.count < *limits.minSatellites);
    }
    if (limits.maxCn0Delta) {
        if (cn0.count == 0) {
            parts.push_back("no satellites compared with " + reference + atLeast);
            fail(true);
        } else {
            parts.push_back("mean C/N0 " + Figure(cn0.mean) + " dB against " + reference +
                            " (limit " + Figure(*limits.maxCn0Delta) + "), " +
                            Satellites(cn0.count) + atLeast);
            fail(std::fabs(cn0.mean) > *limits.maxCn0Delta);
        }
    } else if (limits.minSatellites) {
        parts.push_back(Satellites(cn0.count) + " compared with " + reference + atLeast);
    }
    if (limits.maxDistance) {
        if (fixes.count == 0) {
            parts.push_back("no fix to compare with " + reference);
            fail(true);
        } else {
            parts.push_back("median distance " + Figure(fixes.median) + " m from " + reference +
                            " (limit " + Figure(*limits.maxDistance) + ")");
            fail(fixes.median > *limits.maxDistance);
        }
    }
    v.text = std::string(v.pass ? "PASS " : "FAIL ") + device + ":";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        v.text += (i == 0 ? " " : "; ") + parts[i];
    }
    return v;
}
