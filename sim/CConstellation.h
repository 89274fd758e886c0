#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/SimSystem.h"

// Where a satellite stands in the observer's sky.
struct SatelliteLook {
    SimSystem system = SimSystem::Gps;
    int prn = 0;             // the number within its system (GLONASS: the slot)
    double elevation = 0.0;  // degrees, negative below the horizon
    double azimuth = 0.0;    // degrees from true north, 0 <= az < 360
};

// One constellation on circular orbits:
// - GPS: 31 satellites in six planes 60 degrees apart, inclined 55 degrees,
//   with a period of half a sidereal day (about 11 h 58 min), so that their
//   tracks over a fixed observer repeat daily;
// - GLONASS: 24 in three planes 120 degrees apart at 64.8 degrees, 11 h 15.7 min;
// - Galileo: 24 in three planes at 56 degrees, 14 h 4.7 min;
// - BeiDou: its 24 medium orbits, three planes at 55 degrees, 12 h 53.4 min.
class CConstellation {
public:
    static constexpr int kSatellites = 31;  // of GPS

    struct Slot {
        int prn;
        int plane;     // ascending node at plane * the planes' spacing
        double phase;  // argument of latitude at time 0, degrees
    };

    explicit CConstellation(SimSystem system = SimSystem::Gps);

    SimSystem System() const { return m_system; }
    int Size() const { return static_cast<int>(m_slots.size()); }

    // Every satellite, above the horizon or not, in a fixed order.
    std::vector<SatelliteLook> Look(std::int64_t unixTime, double latitude, double longitude,
                                    double altitude) const;

private:
    SimSystem m_system;
    std::span<const Slot> m_slots;
    std::int64_t m_period;  // seconds
    double m_radius;        // metres
    double m_inclination;   // degrees
    double m_planeSpacing;  // degrees
    double m_nodeOffset;    // degrees, the first plane's ascending node
};
