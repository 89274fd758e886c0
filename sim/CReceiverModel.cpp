#include "sim/CReceiverModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fix/Wgs84.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kKnotsPerMetrePerSecond = 1.943844;
constexpr int kMaxInView = 16;  // per system: four GSV messages of four satellites
constexpr int kMaxUsed = 12;    // per system: the GSA sentence has twelve PRN fields
constexpr int kMinUsableSnr = 20;
constexpr double kGeoidSeparation = 47.6;  // as the GGA sentence says

// Solves the dilution of precision for unit line-of-sight rows [e n u 1]
// (three dimensions) or [e n 1] (two): the diagonal of (G^T G)^-1. False when
// the geometry is degenerate.
bool DopDiagonal(const std::vector<SatelliteLook>& used, bool threeD, double diag[4]) {
    const int k = threeD ? 4 : 3;
    double a[4][8] = {};
    for (const SatelliteLook& s : used) {
        const double el = s.elevation * kDeg;
        const double az = s.azimuth * kDeg;
        double row[4] = {std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el),
                         1.0};
        if (!threeD) {
            row[2] = 1.0;
        }
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < k; ++j) {
                a[i][j] += row[i] * row[j];
            }
        }
    }
    for (int i = 0; i < k; ++i) {
        a[i][k + i] = 1.0;
    }
    // Gauss-Jordan with partial pivoting on [A | I].
    for (int c = 0; c < k; ++c) {
        int pivot = c;
        for (int r = c + 1; r < k; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        if (std::fabs(a[pivot][c]) < 1e-9) {
            return false;
        }
        std::swap(a[c], a[pivot]);
        const double p = a[c][c];
        for (int j = 0; j < 2 * k; ++j) {
            a[c][j] /= p;
        }
        for (int r = 0; r < k; ++r) {
            if (r != c) {
                const double f = a[r][c];
                for (int j = 0; j < 2 * k; ++j) {
                    a[r][j] -= f * a[c][j];
                }
            }
        }
    }
    for (int i = 0; i < k; ++i) {
        diag[i] = a[i][k + i];
    }
    return true;
}

// Whether a satellite sends on the second band: GPS blocks IIF and III (L5),
// every Galileo (E5a) and every third-generation BeiDou (B2a); GLONASS sends
// no such signal.
bool HasSecondBand(SimSystem system, int prn) {
    switch (system) {
        case SimSystem::Gps:
            for (int p : {1, 3, 4, 6, 8, 9, 10, 11, 14, 18, 23, 24, 25, 26, 27, 30, 32}) {
                if (p == prn) {
                    return true;
                }
            }
            return false;
        case SimSystem::Glonass:
            return false;
        case SimSystem::Galileo:
        case SimSystem::BeiDou:
            return true;
    }
    return false;
}

}  // namespace

CReceiverModel::TtffRange CReceiverModel::Ttff(ResetType type) {
    switch (type) {
        case ResetType::Hot:
            return {2, 4};
        case ResetType::Warm:
            return {28, 32};
        case ResetType::Cold:
            return {38, 42};
        case ResetType::Factory:
            return {43, 47};
    }
    return {2, 4};
}

CReceiverModel::CReceiverModel(const Setup& setup) : m_setup(setup), m_random(setup.seed) {
    std::size_t satellites = 0;
    for (SimSystem system : setup.systems) {
        m_constellations.emplace_back(system);
        satellites += static_cast<std::size_t>(m_constellations.back().Size());
    }
    m_tracks.resize(satellites);
    for (Track& track : m_tracks) {
        track.bias = m_random.Uniform(-3.0, 3.0);
    }
    Reset(setup.start);
}

// Seconds of the receiver's own pace: the times of a reset scaled, at least one.
int CReceiverModel::Scaled(int seconds) const {
    if (m_setup.ttffScale == 1.0) {
        return seconds;
    }
    return std::max(1, static_cast<int>(std::lround(seconds * m_setup.ttffScale)));
}

void CReceiverModel::Reset(ResetType type) {
    const TtffRange range = Ttff(type);
    // Drawn at the unscaled pace and scaled after, so that the draws are the
    // same for every scale.
    const int ttff = m_random.Range(range.first, range.last);
    const std::int64_t r = m_second;
    m_fixFrom = r + Scaled(ttff) - 1;
    m_bSkyUnknown = type == ResetType::Cold || type == ResetType::Factory;
    m_bHadFix = false;

    const std::vector<SatelliteLook> looks = Look(m_setup.startTime + r);
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& track = m_tracks[i];
        track.aboveMask = looks[i].elevation >= m_setup.mask;
        const int delay = type == ResetType::Hot ? m_random.Range(1, std::max(1, ttff - 1))
                                                 : m_random.Range(ttff * 3 / 10, ttff + 8);
        track.acquireAt = r + Scaled(delay);
    }
    // The four highest satellites are found in time for the fix.
    std::vector<std::size_t> order(m_tracks.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return looks[a].elevation > looks[b].elevation;
    });
    for (std::size_t i = 0; i < std::min<std::size_t>(4, order.size()); ++i) {
        m_tracks[order[i]].acquireAt = std::min(m_tracks[order[i]].acquireAt, m_fixFrom);
    }
    for (Track& track : m_tracks) {
        // Without an almanac a satellite shows up only once the receiver
        // searches for it, a few seconds before it has its signal.
        track.listFrom =
            m_bSkyUnknown ? std::max(r, track.acquireAt - Scaled(m_random.Range(3, 8))) : r;
    }
}

std::vector<SatelliteLook> CReceiverModel::Look(std::int64_t unixTime) const {
    std::vector<SatelliteLook> looks;
    for (const CConstellation& c : m_constellations) {
        const std::vector<SatelliteLook> some =
            c.Look(unixTime, m_setup.latitude, m_setup.longitude, m_setup.altitude);
        looks.insert(looks.end(), some.begin(), some.end());
    }
    return looks;
}

// The second band comes in a few dB below the first.
int CReceiverModel::SecondBandSnr(int snr) {
    const double value = snr - 3.0 + 1.0 * m_random.Normal();
    return std::clamp(static_cast<int>(std::lround(value)), 10, 55);
}

// A C/N0 with the receiver's offset: without one, as the receiver always
// reported it (10 to 55); with one, a signal below kMinTrackedCn0 is lost.
int CReceiverModel::Heard(double snr) const {
    if (m_setup.cn0Offset == 0.0) {
        return snr < 0.0 ? -1 : static_cast<int>(snr);
    }
    if (snr < 0.0) {
        return -1;
    }
    const long value = std::lround(snr + m_setup.cn0Offset);
    return value < kMinTrackedCn0 ? -1 : static_cast<int>(std::min(value, 55L));
}

void CReceiverModel::Snr(const Track& track, double elevation, std::int64_t second,
                         bool secondBand, int& snr, int& snr2) {
    const double target = 20.0 + 25.0 * std::sqrt(std::sin(elevation * kDeg)) + track.bias;
    const std::int64_t age = second - track.acquireAt;
    const double ramp = age < 5 ? 8.0 * (1.0 - static_cast<double>(age) / 5.0) : 0.0;
    const double value = target - ramp + 1.2 * m_random.Normal();
    const int own = std::clamp(static_cast<int>(std::lround(value)), 10, 55);
    const int own2 = secondBand ? SecondBandSnr(own) : -1;
    snr = Heard(m_setup.cn0Offset == 0.0 ? own : value);
    snr2 = Heard(own2);
}

SimEpoch CReceiverModel::Step() {
    const std::int64_t k = m_second++;
    SimEpoch epoch;
    epoch.time = m_setup.startTime + k;

    const std::vector<SatelliteLook> looks = Look(epoch.time);
    struct InView {
        SatelliteLook look;
        int snr;
        bool secondBand;
        int snr2;
    };
    std::vector<InView> inView;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        Track& track = m_tracks[i];
        const double el = looks[i].elevation;
        const bool above = el >= m_setup.mask;
        if (above && !track.aboveMask) {
            // A rising satellite takes a few seconds to be picked up.
            track.acquireAt = std::max(track.acquireAt, k + m_random.Range(2, 6));
        }
        track.aboveMask = above;
        // GPS lists every satellite above the horizon; the other systems,
        // as multi-constellation receivers do, only those above the mask.
        const double lowest = looks[i].system == SimSystem::Gps ? 0.0 : m_setup.mask;
        if (el <= lowest || (m_bSkyUnknown && k < track.listFrom)) {
            continue;
        }
        const bool second = m_setup.dualBand && HasSecondBand(looks[i].system, looks[i].prn);
        int snr = -1;
        int snr2 = -1;
        if (above && k >= track.acquireAt) {
            Snr(track, el, k, second, snr, snr2);
        }
        inView.push_back({looks[i], snr, second, snr2});
    }
    // System by system; tracked satellites first, each part from the highest down.
    std::sort(inView.begin(), inView.end(), [](const InView& a, const InView& b) {
        if (a.look.system != b.look.system) {
            return a.look.system < b.look.system;
        }
        if ((a.snr >= 0) != (b.snr >= 0)) {
            return a.snr >= 0;
        }
        return a.look.elevation > b.look.elevation;
    });

    std::vector<SatelliteLook> used;
    int listed = 0;
    int usedOfSystem = 0;
    for (std::size_t i = 0; i < inView.size(); ++i) {
        const InView& s = inView[i];
        if (i > 0 && s.look.system != inView[i - 1].look.system) {
            listed = 0;
            usedOfSystem = 0;
        }
        if (listed == kMaxInView) {
            continue;
        }
        ++listed;
        SimEpoch::Satellite sat;
        sat.system = s.look.system;
        sat.prn = s.look.prn;
        sat.elevation = std::clamp(static_cast<int>(std::lround(s.look.elevation)), 0, 90);
        sat.azimuth = static_cast<int>(std::lround(s.look.azimuth)) % 360;
        sat.snr = s.snr;
        sat.secondBand = s.secondBand;
        sat.snr2 = s.snr2;
        epoch.satellites.push_back(sat);
        if (s.snr >= kMinUsableSnr && usedOfSystem < kMaxUsed) {
            used.push_back(s.look);
            ++usedOfSystem;
        }
    }

    if (k >= m_fixFrom && used.size() >= 3) {
        epoch.fixMode = used.size() >= 4 ? 3 : 2;
    }
    if (!epoch.HasFix()) {
        return epoch;
    }
    m_bSkyUnknown = false;
    for (const SatelliteLook& s : used) {
        epoch.used.push_back(SimEpoch::Key(s.system, s.prn));
    }
    ComputeDop(used, epoch);
    MoveFix(epoch);
    return epoch;
}

void CReceiverModel::ComputeDop(const std::vector<SatelliteLook>& used, SimEpoch& epoch) const {
    double q[4] = {};
    const bool threeD = epoch.fixMode == 3;
    if (!DopDiagonal(used, threeD, q)) {
        epoch.pdop = epoch.hdop = epoch.vdop = 50.0;
        return;
    }
    epoch.hdop = std::sqrt(std::max(0.0, q[0] + q[1]));
    if (threeD) {
        epoch.vdop = std::sqrt(std::max(0.0, q[2]));
        epoch.pdop = std::sqrt(std::max(0.0, q[0] + q[1] + q[2]));
    } else {
        epoch.pdop = epoch.hdop;
    }
}

void CReceiverModel::MoveFix(SimEpoch& epoch) {
    if (m_setup.positionNoise || m_setup.hasPositionBias) {
        PlaceFix(epoch);
        return;
    }
    // The wander below is an AR(1) process: its spread when settled is
    // 0.2 / sqrt(1 - 0.81) = 0.46 m on each horizontal axis, 1.38 m up.
    epoch.sigmaHorizontal = 0.2 / std::sqrt(1.0 - 0.81);
    epoch.sigmaVertical = 0.6 / std::sqrt(1.0 - 0.81);
    const double lastNorth = m_north;
    const double lastEast = m_east;
    // The position wanders a metre or two around the observer.
    m_north = 0.9 * m_north + 0.2 * m_random.Normal();
    m_east = 0.9 * m_east + 0.2 * m_random.Normal();
    m_up = 0.9 * m_up + 0.6 * m_random.Normal();
    if (m_bHadFix) {
        const double dn = m_north - lastNorth;
        const double de = m_east - lastEast;
        epoch.speedKnots = std::hypot(dn, de) * kKnotsPerMetrePerSecond;
        epoch.course = std::atan2(de, dn) / kDeg;
        if (epoch.course < 0.0) {
            epoch.course += 360.0;
        }
    }
    m_bHadFix = true;
    epoch.latitude = m_setup.latitude + m_north / kMetresPerDegree;
    epoch.longitude =
        m_setup.longitude + m_east / (kMetresPerDegree * std::cos(m_setup.latitude * kDeg));
    epoch.altitude = m_setup.altitude + m_up;
}

void CReceiverModel::PlaceFix(SimEpoch& epoch) {
    const double sigma = m_setup.positionNoise.value_or(0.0);
    const std::array<double, 3>& bias = m_setup.positionBias;
    Enu offset{bias[0], bias[1], bias[2]};
    if (sigma > 0.0) {
        offset.east += sigma * m_random.Normal();
        offset.north += sigma * m_random.Normal();
        offset.up += sigma * m_random.Normal();
    }
    // A receiver standing still measures its speed by Doppler: a few
    // centimetres a second, in no direction.
    const double ve = 0.02 * m_random.Normal();
    const double vn = 0.02 * m_random.Normal();
    epoch.speedKnots = std::hypot(ve, vn) * kKnotsPerMetrePerSecond;
    epoch.course = std::atan2(ve, vn) / kDeg;
    if (epoch.course < 0.0) {
        epoch.course += 360.0;
    }
    m_bHadFix = true;
    // The observer's altitude is above the geoid, which the GGA sentence
    // puts 47.6 m above the ellipsoid.
    const double height = m_setup.altitude + kGeoidSeparation;
    const Ecef centre = GeodeticToEcef(m_setup.latitude, m_setup.longitude, height);
    const Ecef d = EnuToEcef(offset, m_setup.latitude, m_setup.longitude);
    double latitude = 0.0;
    double longitude = 0.0;
    double h = 0.0;
    EcefToGeodetic({centre.x + d.x, centre.y + d.y, centre.z + d.z}, latitude, longitude, h);
    epoch.latitude = latitude;
    epoch.longitude = longitude;
    epoch.altitude = h - kGeoidSeparation;
    epoch.sigmaHorizontal = sigma;
    epoch.sigmaVertical = sigma;
}
