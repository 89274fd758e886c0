#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nmea/GnssSky.h"

// What several receivers heard over the last stretch of time, a moment each
// second or so, for a chart: each receiver's C/N0 per signal ("GPS 12 L1")
// and each compared receiver's mean difference from the reference.
class CCompareHistory {
public:
    static constexpr double kSpanSeconds = 600.0;

    // The signal's name as the Compare tab shows it: "GPS 12 L1".
    static std::string SignalName(GnssSystem system, int prn, const std::string& band);

    // A moment at monotonic time `now`: the skies of every receiver and the
    // mean differences (NaN where none), by receiver index. Moments older
    // than kSpanSeconds go.
    void Add(double now, const std::vector<const GnssSky*>& skies,
             const std::vector<double>& meanDeltas);
    void Clear() { m_moments.clear(); }

    // (seconds before `now`, value) of one receiver's C/N0 of a signal, and
    // of one receiver's mean difference.
    std::vector<std::pair<double, double>> Cn0(int receiver, const std::string& signal,
                                               double now) const;
    std::vector<std::pair<double, double>> MeanDelta(int receiver, double now) const;

private:
    struct Moment {
        double time = 0.0;
        std::vector<std::map<std::string, int>> cn0;
        std::vector<double> meanDelta;
    };
    std::deque<Moment> m_moments;
};
