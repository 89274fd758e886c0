/*
 * Converts between geodetic and Earth-centred coordinates, and turns vectors between the
 * Earth-centred axes and a local east-north-up frame. Angles are degrees at every interface and
 * radians inside. The frame functions only rotate: for the offset between two points, subtract
 * their Ecef positions first.
 */
#include "fix/Wgs84.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kA = 6378137.0;                // semi-major axis, metres
constexpr double kF = 1.0 / 298.257223563;      // flattening
constexpr double kE2 = kF * (2.0 - kF);         // first eccentricity squared
constexpr double kB = kA * (1.0 - kF);          // semi-minor axis
constexpr double kEp2 = kE2 / (1.0 - kE2);      // second eccentricity squared
constexpr double kRadian = std::numbers::pi / 180.0;

}  // namespace

Ecef GeodeticToEcef(double latitude, double longitude, double height) {
    const double phi = latitude * kRadian;
    const double lambda = longitude * kRadian;
    // Radius of curvature in the prime vertical: kA at the equator, growing towards the poles.
    const double n = kA / std::sqrt(1.0 - kE2 * std::sin(phi) * std::sin(phi));
    return {(n + height) * std::cos(phi) * std::cos(lambda),
            (n + height) * std::cos(phi) * std::sin(lambda),
            (n * (1.0 - kE2) + height) * std::sin(phi)};
}

void EcefToGeodetic(const Ecef& p, double& latitude, double& longitude, double& height) {
    // Bowring's method, refined by two more steps of its iteration.
    const double r = std::hypot(p.x, p.y);
    longitude = std::atan2(p.y, p.x) / kRadian;
    // Starts from the reduced latitude, which is exact for a point on the ellipsoid; each pass
    // then derives phi from beta and beta from phi.
    double beta = std::atan2(p.z * kA, r * kB);
    double phi = 0.0;
    for (int i = 0; i < 3; ++i) {
        phi = std::atan2(p.z + kEp2 * kB * std::pow(std::sin(beta), 3),
                         r - kE2 * kA * std::pow(std::cos(beta), 3));
        beta = std::atan2((1.0 - kF) * std::sin(phi), std::cos(phi));
    }
    const double s = std::sin(phi);
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    // Near the poles r and cos(phi) both approach zero and their quotient loses its meaning, so
    // the height is taken along the axis: a z of kB or -kB gives 0.
    height = std::fabs(std::cos(phi)) > 1e-9 ? r / std::cos(phi) - n
                                             : std::fabs(p.z) - kB;
    latitude = phi / kRadian;
}

// Each component is the dot product of d with one unit vector of the frame. At latitude 0,
// longitude 0, east is d.y, north is d.z and up is d.x.
Enu EcefToEnu(const Ecef& d, double latitude, double longitude) {
    const double sp = std::sin(latitude * kRadian);
    const double cp = std::cos(latitude * kRadian);
    const double sl = std::sin(longitude * kRadian);
    const double cl = std::cos(longitude * kRadian);
    return {-sl * d.x + cl * d.y, -sp * cl * d.x - sp * sl * d.y + cp * d.z,
            cp * cl * d.x + cp * sl * d.y + sp * d.z};
}

// The transpose of the matrix in EcefToEnu, which for a rotation is its inverse; both calls need
// the same latitude and longitude to undo each other.
Ecef EnuToEcef(const Enu& v, double latitude, double longitude) {
    const double sp = std::sin(latitude * kRadian);
    const double cp = std::cos(latitude * kRadian);
    const double sl = std::sin(longitude * kRadian);
    const double cl = std::cos(longitude * kRadian);
    return {-sl * v.east - sp * cl * v.north + cp * cl * v.up,
            cl * v.east - sp * sl * v.north + cp * sl * v.up, cp * v.north + sp * v.up};
}
