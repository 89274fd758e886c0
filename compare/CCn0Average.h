#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "compare/Cn0Comparison.h"

// The comparison of one receiver with its reference over a stretch of time:
// each moment's rows (CompareCn0) added in, and every signal's figures
// averaged over the moments that had them. A signal counts as compared when
// it was compared at least once; it is marked as tracked by one receiver
// only when it was so at more than half of the moments it was seen tracked
// by either.
class CCn0Average {
public:
    void Add(const std::vector<Cn0Row>& rows);
    void Clear() { m_signals.clear(); m_nMoments = 0; }

    int Moments() const { return m_nMoments; }
    // The averaged rows, with their statistics.
    Cn0Comparison Result() const;

private:
    struct Sums {
        Cn0Row last;
        double reference = 0.0;
        int nReference = 0;
        double device = 0.0;
        int nDevice = 0;
        double delta = 0.0;
        int nDelta = 0;
        int deviceOnly = 0;
        int referenceOnly = 0;
        int tracked = 0;  // moments either tracked it
    };
    using Key = std::tuple<GnssSystem, std::uint16_t, std::string>;

    std::map<Key, Sums> m_signals;
    int m_nMoments = 0;
};
