/*
 * Gathers position fixes one at a time and turns them into accuracy figures on demand. Add feeds
 * two stores: running sums that take in each usable fix, and a thinned list of single points. Both
 * hold offsets from the first fix and not errors, so the centre is chosen only in Compute, and a
 * changed reference applies to the fixes already gathered. Compute takes the mean, 2DRMS and the
 * vertical mean and deviation from the sums, and the percentiles and points from the list,
 * changing nothing.
 */
#include "fix/CAccuracyStatistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ttff/TtffStatistics.h"

namespace {

using Mode = FixRecord::Mode;

Ecef Minus(const Ecef& a, const Ecef& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double Dot(const Ecef& a, const Ecef& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The unit vector up at a point of the ellipsoid.
Ecef Up(double latitude, double longitude) {
    const double phi = latitude * std::numbers::pi / 180.0;
    const double lambda = longitude * std::numbers::pi / 180.0;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

}  // namespace

void CAccuracyStatistics::Add(const FixRecord& fix) {
    ++m_counts.epochs;
    switch (fix.mode) {
        case Mode::NoFix:
            ++m_counts.noFix;
            break;
        case Mode::Fix2D:
            ++m_counts.fix2d;
            break;
        case Mode::Fix3D:
            ++m_counts.fix3d;
            break;
        case Mode::Unknown:
            ++m_counts.modeUnknown;
            break;
    }
    // An unknown quality (-1) or one beyond the table is counted in the epochs only.
    if (fix.quality >= 0 && fix.quality < static_cast<int>(m_counts.byQuality.size())) {
        ++m_counts.byQuality[static_cast<std::size_t>(fix.quality)];
    }
    if (!fix.IsFix() || !fix.HasPosition() || !std::isfinite(*fix.latitude) ||
        !std::isfinite(*fix.longitude) || std::fabs(*fix.latitude) > 90.0) {
        return;
    }
    // The height only places the point in space; the errors are measured in
    // the frame at the centre, so which height it is matters little.
    const double height = fix.altitudeEllipsoid.value_or(fix.altitudeMsl.value_or(0.0));
    const Ecef p = GeodeticToEcef(*fix.latitude, *fix.longitude,
                                  std::isfinite(height) ? height : 0.0);
    // Offsets from the first fix are short, while coordinates from the earth's centre run to
    // millions of metres; summing squares of those would lose the small differences in rounding.
    if (!m_hasOrigin) {
        m_hasOrigin = true;
        m_origin = p;
    }
    Held held;
    held.offset = Minus(p, m_origin);
    held.mode = fix.mode;
    // The fix's number, from 0, is taken before the count goes up; the thinning below goes by it.
    // The sums come before that step, so they also cover the fixes that aren't held.
    const std::size_t index = m_n++;
    m_sum[0] += held.offset.x;
    m_sum[1] += held.offset.y;
    m_sum[2] += held.offset.z;
    // With the three mixed products these make up a symmetric 3x3 matrix, from which Compute gets
    // the spread along a direction not yet known here.
    m_products[0] += held.offset.x * held.offset.x;
    m_products[1] += held.offset.y * held.offset.y;
    m_products[2] += held.offset.z * held.offset.z;
    m_products[3] += held.offset.x * held.offset.y;
    m_products[4] += held.offset.x * held.offset.z;
    m_products[5] += held.offset.y * held.offset.z;
    if (fix.mode == Mode::Fix3D && fix.altitudeMsl && std::isfinite(*fix.altitudeMsl)) {
        if (m_nAltitude == 0) {
            m_altitudeOrigin = *fix.altitudeMsl;
        }
        const double a = *fix.altitudeMsl - m_altitudeOrigin;
        ++m_nAltitude;
        m_altitudeSum += a;
        m_altitudeSquares += a * a;
        held.altitude = *fix.altitudeMsl;
        held.hasAltitude = true;
    }
    if (fix.utcSeconds && std::isfinite(*fix.utcSeconds)) {
        // Only a drop of more than half a day counts as midnight, so a slightly late time adds no
        // day. From 86399 to 1 the offset grows by 86400 and the fix lands 2 s after the one
        // before.
        if (m_hasTimeOrigin && *fix.utcSeconds < m_lastUtc - 43200.0) {
            m_dayOffset += 86400.0;  // past midnight
        }
        m_lastUtc = *fix.utcSeconds;
        if (!m_hasTimeOrigin) {
            m_hasTimeOrigin = true;
            m_timeOrigin = *fix.utcSeconds;
        }
        held.seconds = *fix.utcSeconds + m_dayOffset - m_timeOrigin;
        held.hasSeconds = true;
    }
    if (index % m_stride != 0) {
        return;
    }
    m_held.push_back(held);
    // The held fix at position i has the number i * m_stride. At the first halving the numbers 0
    // to 99999 shrink to the 50000 even ones and the stride becomes 2, so the next fix, 100000, is
    // held again.
    if (m_held.size() >= kMaxPoints) {
        // Every second one goes: those left are the fixes whose number is a
        // multiple of the doubled stride.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_held.size(); i += 2) {
            m_held[kept++] = m_held[i];
        }
        m_held.resize(kept);
        m_stride *= 2;
    }
}

void CAccuracyStatistics::Reset() {
    // The assignment below clears every member, so the reference is set aside first.
    std::optional<AccuracyReference> reference = std::move(m_reference);
    *this = CAccuracyStatistics();
    m_reference = std::move(reference);
}

void CAccuracyStatistics::SetReference(std::optional<AccuracyReference> reference) {
    m_reference = std::move(reference);
}

AccuracyResult CAccuracyStatistics::Compute() const {
    AccuracyResult result;
    AccuracySummary& s = result.summary;
    // This copies the whole summary, so it has to come before the other fields are filled in.
    s = m_counts;
    s.positions = m_n;
    s.altitudes = m_nAltitude;
    s.stride = m_stride;
    s.againstReference = m_reference.has_value();
    // Leaving here keeps the divisions by n from dividing by zero. Past this point m_held has at
    // least one entry, as fix 0 fits every stride and survives each halving.
    if (m_n == 0) {
        if (m_reference) {
            s.centreLatitude = m_reference->latitude;
            s.centreLongitude = m_reference->longitude;
            s.centreAltitude = m_reference->altitude;
        }
        return result;
    }
    const double n = static_cast<double>(m_n);
    const Ecef mean{m_sum[0] / n, m_sum[1] / n, m_sum[2] / n};
    double meanLatitude = 0.0;
    double meanLongitude = 0.0;
    double meanHeight = 0.0;
    EcefToGeodetic({m_origin.x + mean.x, m_origin.y + mean.y, m_origin.z + mean.z}, meanLatitude,
                   meanLongitude, meanHeight);
    std::optional<double> meanAltitude;
    if (m_nAltitude > 0) {
        meanAltitude = m_altitudeOrigin + m_altitudeSum / static_cast<double>(m_nAltitude);
    }
    // Like the held offsets, the centre is counted from m_origin, so the origin cancels out when
    // they are subtracted.
    Ecef centre = mean;
    if (m_reference) {
        s.centreLatitude = m_reference->latitude;
        s.centreLongitude = m_reference->longitude;
        // At the fixes' mean height, so that the offsets stay short.
        centre = Minus(GeodeticToEcef(m_reference->latitude, m_reference->longitude, meanHeight),
                       m_origin);
        // A reference without an altitude borrows the fixes' mean, which makes the vertical mean
        // come to zero.
        s.centreAltitude = m_reference->altitude ? m_reference->altitude : meanAltitude;
        s.referenceDistance =
            DistanceMetres(m_reference->latitude, m_reference->longitude, meanLatitude,
                           meanLongitude);
    } else {
        s.centreLatitude = meanLatitude;
        s.centreLongitude = meanLongitude;
        s.centreAltitude = meanAltitude;
    }
    const double cLat = *s.centreLatitude;
    const double cLon = *s.centreLongitude;

    // 2DRMS over every fix, from the sums: the squared distances from the
    // centre less their parts along the vertical there.
    const Ecef up = Up(cLat, cLon);
    const Ecef sum{m_sum[0], m_sum[1], m_sum[2]};
    // The sum of |d - c|² over the offsets d, expanded to d·d - 2 c·d + c·c so that the sums are
    // enough.
    const double squares = m_products[0] + m_products[1] + m_products[2] - 2.0 * Dot(centre, sum) +
                           n * Dot(centre, centre);
    // The same expansion for the parts along up; the mixed products count twice because the matrix
    // is symmetric.
    const double upSquares =
        up.x * up.x * m_products[0] + up.y * up.y * m_products[1] + up.z * up.z * m_products[2] +
        2.0 * (up.x * up.y * m_products[3] + up.x * up.z * m_products[4] +
               up.y * up.z * m_products[5]) -
        2.0 * Dot(centre, up) * Dot(sum, up) + n * Dot(centre, up) * Dot(centre, up);
    // Rounding can bring the difference just below zero when the fixes nearly coincide, hence the
    // clamp before the root.
    s.drms2 = 2.0 * std::sqrt(std::max(0.0, squares - upSquares) / n);

    if (m_nAltitude > 0 && s.centreAltitude) {
        const double na = static_cast<double>(m_nAltitude);
        const double mean = m_altitudeSum / na;  // from the first altitude
        s.verticalMean = m_altitudeOrigin + mean - *s.centreAltitude;
        // The sample deviation, over na - 1, so a single altitude is given 0. Altitudes of 100 and
        // 102 are stored as 0 and 2: the sum is 2, the squares 4, and (4 - 2 * 1 * 1) / 1 = 2
        // gives 1.41.
        s.verticalStdDev =
            m_nAltitude > 1
                ? std::sqrt(std::max(0.0, (m_altitudeSquares - na * mean * mean) / (na - 1.0)))
                : 0.0;
    }

    result.points.reserve(m_held.size());
    std::vector<double> horizontal;
    std::vector<double> vertical;
    horizontal.reserve(m_held.size());
    double total = 0.0;
    for (const Held& h : m_held) {
        const Enu enu = EcefToEnu(Minus(h.offset, centre), cLat, cLon);
        AccuracyPoint point;
        point.east = enu.east;
        point.north = enu.north;
        point.horizontal = std::hypot(enu.east, enu.north);
        if (h.hasAltitude && s.centreAltitude) {
            // The point keeps the sign (positive above the centre), while the percentile is taken
            // of the error's size.
            point.vertical = h.altitude - *s.centreAltitude;
            vertical.push_back(std::fabs(*point.vertical));
        }
        if (h.hasSeconds) {
            point.seconds = h.seconds;
        }
        point.mode = h.mode;
        horizontal.push_back(point.horizontal);
        total += point.horizontal;
        result.points.push_back(point);
    }
    // The maximum is read from the end, so the order must be ascending. It and the mean error
    // cover the held points only, unlike 2DRMS.
    std::sort(horizontal.begin(), horizontal.end());
    s.cep50 = Percentile(horizontal, 50.0);
    s.cep95 = Percentile(horizontal, 95.0);
    s.meanHorizontal = total / static_cast<double>(horizontal.size());
    s.maxHorizontal = horizontal.back();
    if (!vertical.empty()) {
        std::sort(vertical.begin(), vertical.end());
        s.vertical95 = Percentile(vertical, 95.0);
    }
    return result;
}
