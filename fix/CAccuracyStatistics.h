#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "fix/AccuracyResult.h"
#include "fix/FixRecord.h"
#include "fix/Wgs84.h"

// The accuracy of a receiver's fixes over a window (from the start, or from
// the last Reset): each fix's horizontal and vertical error from the centre
// (the reference point, or the mean), CEP50, CEP95, 2DRMS, the vertical
// error's mean, standard deviation and 95th percentile, and the counts of the
// epochs by mode and quality.
//
// Memory is bounded: at most kMaxPoints fixes are held. When the window has
// more, every second one held is let go and from then on only every second
// fix is kept, and so on (every 4th, 8th, ...): the points held stay an even
// sample of the whole window. The counts, the mean, 2DRMS and the vertical
// mean and standard deviation are of every fix (running sums); the
// percentiles (CEP50, CEP95, the vertical 95th) and the points are of those
// held.
class CAccuracyStatistics {
public:
    static constexpr std::size_t kMaxPoints = 100000;

    // An epoch: counted; a fix with a position enters the figures.
    void Add(const FixRecord& fix);
    // Starts the window again (the reference point stays).
    void Reset();
    // The point to measure against; none for the mean.
    void SetReference(std::optional<AccuracyReference> reference);
    const std::optional<AccuracyReference>& Reference() const { return m_reference; }

    AccuracyResult Compute() const;

private:
    struct Held {
        Ecef offset;             // from the window's first fix
        double altitude = 0.0;   // above mean sea level
        bool hasAltitude = false;
        double seconds = 0.0;
        bool hasSeconds = false;
        FixRecord::Mode mode = FixRecord::Mode::Unknown;
    };

    std::optional<AccuracyReference> m_reference;
    AccuracySummary m_counts;  // the counts only
    std::vector<Held> m_held;
    std::size_t m_stride = 1;
    std::size_t m_sinceHeld = 0;  // fixes since the last one held
    // The first fix: the origin of the offsets and of the time.
    bool m_hasOrigin = false;
    Ecef m_origin;
    double m_altitudeOrigin = 0.0;
    bool m_hasTimeOrigin = false;
    double m_timeOrigin = 0.0;
    double m_lastUtc = 0.0;
    double m_dayOffset = 0.0;  // seconds added past each midnight
    // Running sums of the offsets, of their products (x x, y y, z z, x y,
    // x z, y z), and of the altitudes (from the first) and their squares.
    std::size_t m_n = 0;
    double m_sum[3] = {};
    double m_products[6] = {};
    std::size_t m_nAltitude = 0;
    double m_altitudeSum = 0.0;
    double m_altitudeSquares = 0.0;
};
