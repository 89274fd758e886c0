#include "sim/CConstellation.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kOrbitRadius = 26559.7e3;          // metres
constexpr double kPeriod = 43082.0;                 // seconds, half a sidereal day
constexpr double kEarthRotation = 7.2921151467e-5;  // rad/s
constexpr double kInclination = 55.0 * kDeg;
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84E2 = 6.69437999014e-3;

struct Slot {
    int prn;
    int plane;     // 0..5, ascending node at plane * 60 degrees
    double phase;  // argument of latitude at time 0, degrees
};

// Five satellites per plane (six in the last), spread unevenly along the
// orbit as in the real constellation; PRN 4 is not in service.
constexpr Slot kSlots[CConstellation::kSatellites] = {
    {2, 0, 0.0},    {19, 0, 83.0},  {31, 0, 151.0}, {8, 0, 224.0},  {12, 0, 290.0}, {10, 1, 15.0},
    {23, 1, 97.0},  {5, 1, 168.0},  {25, 1, 240.0}, {1, 1, 311.0},  {13, 2, 31.0},  {16, 2, 110.0},
    {21, 2, 184.0}, {9, 2, 256.0},  {29, 2, 327.0}, {14, 3, 45.0},  {27, 3, 124.0}, {7, 3, 199.0},
    {30, 3, 270.0}, {11, 3, 341.0}, {3, 4, 60.0},   {18, 4, 139.0}, {22, 4, 214.0}, {6, 4, 286.0},
    {28, 4, 355.0}, {17, 5, 8.0},   {24, 5, 64.0},  {15, 5, 128.0}, {20, 5, 190.0}, {26, 5, 252.0},
    {32, 5, 316.0},
};

}  // namespace

std::vector<SatelliteLook> CConstellation::Look(std::int64_t unixTime, double latitude,
                                                double longitude, double altitude) const {
    // Angles are reduced before they reach sin/cos, so large times keep their
    // precision.
    const double meanMotion = 2.0 * kPi / kPeriod;
    const double orbitAngle =
        std::fmod(static_cast<double>(unixTime % 43082000), kPeriod) * meanMotion;
    const double earthAngle =
        std::fmod(static_cast<double>(unixTime % 86164) * kEarthRotation, 2.0 * kPi);

    const double phi = latitude * kDeg;
    const double lambda = longitude * kDeg;
    const double n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * std::sin(phi) * std::sin(phi));
    const double ox = (n + altitude) * std::cos(phi) * std::cos(lambda);
    const double oy = (n + altitude) * std::cos(phi) * std::sin(lambda);
    const double oz = (n * (1.0 - kWgs84E2) + altitude) * std::sin(phi);

    std::vector<SatelliteLook> looks;
    looks.reserve(kSatellites);
    for (const Slot& slot : kSlots) {
        const double u = slot.phase * kDeg + orbitAngle;
        // The node's longitude in the Earth-fixed frame turns with the Earth.
        const double node = slot.plane * 60.0 * kDeg - earthAngle;
        const double xp = kOrbitRadius * std::cos(u);
        const double yp = kOrbitRadius * std::sin(u);
        const double sx = xp * std::cos(node) - yp * std::cos(kInclination) * std::sin(node);
        const double sy = xp * std::sin(node) + yp * std::cos(kInclination) * std::cos(node);
        const double sz = yp * std::sin(kInclination);

        const double dx = sx - ox;
        const double dy = sy - oy;
        const double dz = sz - oz;
        const double east = -std::sin(lambda) * dx + std::cos(lambda) * dy;
        const double north = -std::sin(phi) * std::cos(lambda) * dx -
                             std::sin(phi) * std::sin(lambda) * dy + std::cos(phi) * dz;
        const double up = std::cos(phi) * std::cos(lambda) * dx +
                          std::cos(phi) * std::sin(lambda) * dy + std::sin(phi) * dz;

        SatelliteLook look;
        look.prn = slot.prn;
        look.elevation = std::atan2(up, std::hypot(east, north)) / kDeg;
        look.azimuth = std::atan2(east, north) / kDeg;
        if (look.azimuth < 0.0) {
            look.azimuth += 360.0;
        }
        if (look.azimuth >= 360.0) {
            look.azimuth -= 360.0;
        }
        looks.push_back(look);
    }
    return looks;
}
