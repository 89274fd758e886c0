/*
 * Reduces lists of runs to the figures that are reported: counts per result, percentiles, a median
 * position, distances and a histogram. Summarise gathers the values of fixed runs into separate
 * lists, sorts each and hands them to Percentile, which relies on ascending order. Missing values
 * are NaN and are kept out of the optional lists, because a NaN would upset both the sort and the
 * sums.
 */
#include "ttff/TtffStatistics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

constexpr double kEarthRadius = 6371008.8;  // metres, mean
constexpr double kDeg = 3.14159265358979323846 / 180.0;

std::vector<double> Sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Kinds are listed in the order they first occur, which decides the order of the records that
// RecordsPerReset makes.
std::vector<ResetKind> ResetKindsOf(const std::vector<TtffRun>& runs) {
    std::vector<ResetKind> kinds;
    for (const TtffRun& run : runs) {
        if (std::find(kinds.begin(), kinds.end(), run.reset) == kinds.end()) {
            kinds.push_back(run.reset);
        }
    }
    return kinds;
}

std::vector<TtffRun> RunsOfReset(const std::vector<TtffRun>& runs, ResetKind kind) {
    std::vector<TtffRun> of;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(of),
                 [kind](const TtffRun& run) { return run.reset == kind; });
    return of;
}

// Interpolates between the two nearest ranks; p runs from 0 to 100. For 10, 20, 30, 40 and p = 95,
// h = 3 * 0.95 = 2.85, so lo is 2 and the result is 30 + 0.85 * 10 = 38.5. At p = 100 lo is the
// last index, and the limit on hi keeps it inside the list.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return kNoValue;
    }
    const double h = (static_cast<double>(sorted.size()) - 1.0) * p / 100.0;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

TtffSummary Summarise(const std::vector<TtffRun>& runs) {
    TtffSummary s;
    std::vector<double> ttff;
    std::vector<double> receiver;
    std::vector<double> reported;
    std::vector<double> lat;
    std::vector<double> lon;
    for (const TtffRun& run : runs) {
        ++s.runs;
        switch (run.result) {
            case RunResult::Fixed:
                ++s.fixed;
                ttff.push_back(run.ttffSeconds);
                if (!std::isnan(run.receiverSeconds)) {
                    receiver.push_back(run.receiverSeconds);
                }
                // The difference is taken within a run before the median, so it compares the two
                // clocks on the same fix.
                if (!std::isnan(run.reportedSeconds) && !std::isnan(run.ttffSeconds)) {
                    reported.push_back(run.ttffSeconds - run.reportedSeconds);
                }
                // Latitude and longitude are added together or not at all, so both medians rest on
                // the same runs.
                if (!std::isnan(run.latitude) && !std::isnan(run.longitude)) {
                    lat.push_back(run.latitude);
                    lon.push_back(run.longitude);
                }
                break;
            case RunResult::Timeout:
                ++s.timeouts;
                break;
            case RunResult::Failed:
                ++s.failed;
                break;
            case RunResult::Stopped:
                ++s.stopped;
                break;
        }
    }
    // Without a fixed run only the counts are filled in; going on would call front() on an empty
    // list and divide by zero.
    if (ttff.empty()) {
        return s;
    }
    ttff = Sorted(std::move(ttff));
    const double n = static_cast<double>(ttff.size());
    s.minimum = ttff.front();
    s.maximum = ttff.back();
    s.median = Percentile(ttff, 50.0);
    s.p90 = Percentile(ttff, 90.0);
    s.p95 = Percentile(ttff, 95.0);
    s.mean = std::accumulate(ttff.begin(), ttff.end(), 0.0) / n;
    double squares = 0.0;
    for (const double v : ttff) {
        squares += (v - s.mean) * (v - s.mean);
    }
    // The sample standard deviation, with n - 1 as divisor; a single run has no spread and gives 0
    // instead of 0 / 0.
    s.stdDev = ttff.size() > 1 ? std::sqrt(squares / (n - 1.0)) : 0.0;
    s.medianReceiverSeconds = Percentile(Sorted(std::move(receiver)), 50.0);
    s.medianReportedDifference = Percentile(Sorted(std::move(reported)), 50.0);
    // The two medians are taken separately, so the resulting point need not be the position of a
    // run.
    s.medianLatitude = Percentile(Sorted(std::move(lat)), 50.0);
    s.medianLongitude = Percentile(Sorted(std::move(lon)), 50.0);
    return s;
}

// Haversine formula on a sphere, from degrees. Rounding can push the root slightly above 1 for
// opposite points, where asin would return NaN, hence the min.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    if (std::isnan(lat1) || std::isnan(lon1) || std::isnan(lat2) || std::isnan(lon2)) {
        return kNoValue;
    }
    const double dLat = (lat2 - lat1) * kDeg;
    const double dLon = (lon2 - lon1) * kDeg;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kDeg) * std::cos(lat2 * kDeg) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    return 2.0 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

namespace {

// The smallest of 1, 2 and 5 times a power of ten that is at least `v` (> 0).
double RoundStepAtLeast(double v) {
    // For 2.6 the power of ten is 1; 1 and 2 are too small, so the step is 5. The small tolerance
    // keeps a value that is a step but for rounding from moving up to the next one.
    double step = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (step * m >= v * (1.0 - 1e-9)) {
            return step * m;
        }
    }
    return step * 10.0;
}

// Bins of `width` from the multiple of it at or below `lo` up to `hi`.
int BinsFor(double lo, double hi, double width, double& first) {
    // From 12 to 38 with width 5, `first` is 10 and (38 - 10) / 5 = 5.6 gives 5 + 1 = 6 bins. The
    // 1e-9 makes a quotient just below a whole number count as that number.
    first = std::floor(lo / width + 1e-9) * width;
    return static_cast<int>(std::floor((hi - first) / width + 1e-9)) + 1;
}

}  // namespace

TtffHistogram Histogram(const std::vector<double>& values, int maxBins) {
    TtffHistogram h;
    if (values.empty() || maxBins < 1) {
        return h;
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // About twice the square root of the number of values: 25 values aim at 10 bins if maxBins
    // allows. Over a range of 26 that asks for a width of 2.6, rounded up to 5.
    const int target = std::clamp(
        2 * static_cast<int>(std::ceil(std::sqrt(static_cast<double>(values.size())))), 1,
        maxBins);
    // Equal values have no range to divide, so the width is 1 and log10 is not given 0.
    h.width = RoundStepAtLeast(*hi > *lo ? (*hi - *lo) / target : 1.0);
    int bins = BinsFor(*lo, *hi, h.width, h.first);
    // Aligning to multiples of the width can add a bin beyond the target. The factor 1.5 leads to
    // the next step: 1 to 2, 2 to 5, 5 to 10.
    while (bins > maxBins) {
        h.width = RoundStepAtLeast(h.width * 1.5);
        bins = BinsFor(*lo, *hi, h.width, h.first);
    }
    h.counts.assign(static_cast<std::size_t>(bins), 0);
    for (const double v : values) {
        // Uses the same tolerance as BinsFor so that a value on an edge falls in the bin counted
        // for it; the clamp keeps the index within `counts`.
        const int bin = std::clamp(static_cast<int>(std::floor((v - h.first) / h.width + 1e-9)),
                                   0, bins - 1);
        ++h.counts[static_cast<std::size_t>(bin)];
    }
    return h;
}
