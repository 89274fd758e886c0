#include "sim/CConstellation.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kEarthRotation = 7.2921151467e-5;  // rad/s
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84E2 = 6.69437999014e-3;

using Slot = CConstellation::Slot;

// GPS: five satellites per plane (six in the last), spread unevenly along the
// orbit as in the real constellation; PRN 4 is not in service.
constexpr Slot kGpsSlots[CConstellation::kSatellites] = {
    {2, 0, 0.0},    {19, 0, 83.0},  {31, 0, 151.0}, {8, 0, 224.0},  {12, 0, 290.0}, {10, 1, 15.0},
    {23, 1, 97.0},  {5, 1, 168.0},  {25, 1, 240.0}, {1, 1, 311.0},  {13, 2, 31.0},  {16, 2, 110.0},
    {21, 2, 184.0}, {9, 2, 256.0},  {29, 2, 327.0}, {14, 3, 45.0},  {27, 3, 124.0}, {7, 3, 199.0},
    {30, 3, 270.0}, {11, 3, 341.0}, {3, 4, 60.0},   {18, 4, 139.0}, {22, 4, 214.0}, {6, 4, 286.0},
    {28, 4, 355.0}, {17, 5, 8.0},   {24, 5, 64.0},  {15, 5, 128.0}, {20, 5, 190.0}, {26, 5, 252.0},
    {32, 5, 316.0},
};

// Three planes of eight, 45 degrees apart in each plane and 15 degrees from
// one plane to the next (a Walker 24/3/1 pattern, as all three use).
constexpr std::array<Slot, 24> Walker(const std::array<int, 24>& prns) {
    std::array<Slot, 24> slots{};
    for (int i = 0; i < 24; ++i) {
        const int plane = i / 8;
        slots[i] = {prns[i], plane, (i % 8) * 45.0 + plane * 15.0};
    }
    return slots;
}

// GLONASS slots 1-8, 9-16 and 17-24 share a plane each.
constexpr std::array<Slot, 24> kGlonassSlots =
    Walker({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
// Galileo: the numbers of satellites in service.
constexpr std::array<Slot, 24> kGalileoSlots = Walker(
    {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 19, 21, 24, 25, 26, 27, 30, 31, 33, 34, 36});
// BeiDou: the third generation's medium Earth orbits.
constexpr std::array<Slot, 24> kBeiDouSlots =
    Walker({19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
            32, 33, 34, 35, 36, 37, 41, 42, 43, 44, 45, 46});

// The orbit radius of a period, by Kepler's third law.
double RadiusOf(double period) {
    constexpr double kEarthGm = 3.986004418e14;  // m^3/s^2
    const double w = period / (2.0 * kPi);
    return std::cbrt(kEarthGm * w * w);
}

}  // namespace

CConstellation::CConstellation(SimSystem system) : m_system(system) {
    switch (system) {
        case SimSystem::Gps:
            m_slots = kGpsSlots;
            m_period = 43082;  // half a sidereal day
            m_radius = 26559.7e3;
            m_inclination = 55.0;
            m_planeSpacing = 60.0;
            m_nodeOffset = 0.0;
            return;
        case SimSystem::Glonass:
            m_slots = kGlonassSlots;
            m_period = 40542;  // 11 h 15.7 min
            m_inclination = 64.8;
            m_nodeOffset = 10.0;
            break;
        case SimSystem::Galileo:
            m_slots = kGalileoSlots;
            m_period = 50682;  // 14 h 4.7 min
            m_inclination = 56.0;
            m_nodeOffset = 40.0;
            break;
        case SimSystem::BeiDou:
            m_slots = kBeiDouSlots;
            m_period = 46404;  // 12 h 53.4 min
            m_inclination = 55.0;
            m_nodeOffset = 80.0;
            break;
    }
    m_radius = RadiusOf(static_cast<double>(m_period));
    m_planeSpacing = 120.0;
}

std::vector<SatelliteLook> CConstellation::Look(std::int64_t unixTime, double latitude,
                                                double longitude, double altitude) const {
    // Angles are reduced before they reach sin/cos, so large times keep their
    // precision.
    const double period = static_cast<double>(m_period);
    const double meanMotion = 2.0 * kPi / period;
    const double orbitAngle =
        std::fmod(static_cast<double>(unixTime % (m_period * 1000)), period) * meanMotion;
    const double inclination = m_inclination * kDeg;
    const double earthAngle =
        std::fmod(static_cast<double>(unixTime % 86164) * kEarthRotation, 2.0 * kPi);

    const double phi = latitude * kDeg;
    const double lambda = longitude * kDeg;
    const double n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * std::sin(phi) * std::sin(phi));
    const double ox = (n + altitude) * std::cos(phi) * std::cos(lambda);
    const double oy = (n + altitude) * std::cos(phi) * std::sin(lambda);
    const double oz = (n * (1.0 - kWgs84E2) + altitude) * std::sin(phi);

    std::vector<SatelliteLook> looks;
    looks.reserve(m_slots.size());
    for (const Slot& slot : m_slots) {
        const double u = slot.phase * kDeg + orbitAngle;
        // The node's longitude in the Earth-fixed frame turns with the Earth.
        const double node = (m_nodeOffset + slot.plane * m_planeSpacing) * kDeg - earthAngle;
        const double xp = m_radius * std::cos(u);
        const double yp = m_radius * std::sin(u);
        const double sx = xp * std::cos(node) - yp * std::cos(inclination) * std::sin(node);
        const double sy = xp * std::sin(node) + yp * std::cos(inclination) * std::cos(node);
        const double sz = yp * std::sin(inclination);

        const double dx = sx - ox;
        const double dy = sy - oy;
        const double dz = sz - oz;
        const double east = -std::sin(lambda) * dx + std::cos(lambda) * dy;
        const double north = -std::sin(phi) * std::cos(lambda) * dx -
                             std::sin(phi) * std::sin(lambda) * dy + std::cos(phi) * dz;
        const double up = std::cos(phi) * std::cos(lambda) * dx +
                          std::cos(phi) * std::sin(lambda) * dy + std::sin(phi) * dz;

        SatelliteLook look;
        look.system = m_system;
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
