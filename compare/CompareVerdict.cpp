/*
 * Judges a receiver's summary figures against the limits that are set and words the outcome as one
 * line. Judge collects the parts of the text and lowers the pass flag along the way, then puts
 * PASS or FAIL in front at the end, when the flag is final.
 */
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

std::string Count(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Satellites(const Cn0Stats& cn0) {
    return SatelliteCount(cn0);
}

}  // namespace

// The satellites compared, and their signals where they are more.
std::string SatelliteCount(const Cn0Stats& cn0) {
    std::string text = Count(cn0.satellites, "satellite", "satellites");
    if (cn0.count > cn0.satellites) {
        text += " (" + Count(cn0.count, "signal", "signals") + ")";
    }
    return text;
}

// Every part as the C/N0 one: the figure judged against the reference, its
// limit, and what it was judged over.
CompareVerdict Judge(const std::string& device, const std::string& reference,
                     const Cn0Stats& cn0, const FixDistanceStats& fixes,
                     const CompareLimits& limits) {
    CompareVerdict v;
    std::vector<std::string> parts;
    // The flag can only go from true to false, so a later limit that is kept never hides an
    // earlier failure.
    auto fail = [&v](bool failed) { v.pass = v.pass && !failed; };
    const std::string against = " against " + reference;

    // This suffix rides on the C/N0 part when that limit is set too; otherwise the satellite count
    // gets a part of its own.
    const std::string atLeast =
        limits.minSatellites ? " (limit " + std::to_string(*limits.minSatellites) + ")" : "";
    if (limits.minSatellites) {
        fail(cn0.satellites < *limits.minSatellites);
    }
    if (limits.maxCn0Delta) {
        const std::string limit = " (limit " + Figure(*limits.maxCn0Delta) + "), ";
        if (cn0.count == 0) {
            parts.push_back("no mean C/N0" + against + limit + Satellites(cn0) + atLeast);
            fail(true);
        } else {
            parts.push_back("mean C/N0 " + Figure(cn0.mean) + " dB" + against + limit +
                            Satellites(cn0) + atLeast);
            // The sign is dropped, so a mean of -3.4 fails a limit of 2.0. The unrounded mean is
            // compared: 2.04 fails that limit too, though it is printed as 2.0, while exactly 2.0
            // passes.
            fail(std::fabs(cn0.mean) > *limits.maxCn0Delta);
        }
    } else if (limits.minSatellites) {
        parts.push_back(Satellites(cn0) + against + atLeast);
    }
    if (limits.maxDistance) {
        const std::string limit = " (limit " + Figure(*limits.maxDistance) + "), ";
        // Without fixes the median is NaN, and NaN > limit is false, so this case has to fail
        // explicitly.
        if (fixes.count == 0) {
            parts.push_back("no median distance" + against + limit + Count(0, "fix", "fixes"));
            fail(true);
        } else {
            parts.push_back("median distance " + Figure(fixes.median) + " m" + against + limit +
                            Count(fixes.count, "fix", "fixes"));
            fail(fixes.median > *limits.maxDistance);
        }
    }
    v.text = std::string(v.pass ? "PASS " : "FAIL ") + device + ":";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        v.text += (i == 0 ? " " : "; ") + parts[i];
    }
    return v;
}
