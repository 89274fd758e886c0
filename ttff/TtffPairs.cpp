/*
 * Matches device runs to reference runs by run number, not by position, so a missing or unfixed
 * run on either side does not shift the others.
 */
#include "ttff/TtffPairs.h"

#include <algorithm>
#include <map>

#include "ttff/TtffStatistics.h"

TtffPairs PairTtff(const std::vector<TtffRun>& device, const std::vector<TtffRun>& reference) {
    std::map<int, double> fixed;
    for (const TtffRun& run : reference) {
        if (run.HasFix()) {
            // If a number comes twice, the later fixed run wins, as it does in PairOf.
            fixed[run.number] = run.ttffSeconds;
        }
    }
    TtffPairs p;
    for (const TtffRun& run : device) {
        const auto ref = fixed.find(run.number);
        if (run.HasFix() && ref != fixed.end()) {
            p.differences.push_back(run.ttffSeconds - ref->second);
        }
    }
    p.pairs = static_cast<int>(p.differences.size());
    // Percentile needs ascending values, while `differences` must keep run order, hence the copy.
    std::vector<double> sorted = p.differences;
    std::sort(sorted.begin(), sorted.end());
    p.median = Percentile(sorted, 50.0);
    p.p95 = Percentile(sorted, 95.0);
    return p;
}

TtffPairedRun PairOf(const std::string& reference, const TtffRun& run,
                     const std::vector<TtffRun>& referenceRuns) {
    TtffPairedRun p;
    p.reference = reference;
    for (const TtffRun& r : referenceRuns) {
        if (r.number == run.number && r.HasFix()) {
            p.referenceSeconds = r.ttffSeconds;
            if (run.HasFix()) {
                // A device TTFF of 38.2 s against 35.0 s gives 3.2: positive means the device was
                // slower.
                p.difference = run.ttffSeconds - r.ttffSeconds;
            }
        }
    }
    return p;
}
