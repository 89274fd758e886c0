#pragma once

#include <cstdint>
#include <vector>

// Where a satellite stands in the observer's sky.
struct SatelliteLook {
    int prn = 0;
    double elevation = 0.0;  // degrees, negative below the horizon
    double azimuth = 0.0;    // degrees from true north, 0 <= az < 360
};

// A GPS-like constellation: 31 satellites on circular orbits in six planes
// 60 degrees apart, inclined 55 degrees, with a period of half a sidereal day
// (about 11 h 58 min), so that their tracks over a fixed observer repeat daily.
class CConstellation {
public:
    static constexpr int kSatellites = 31;

    // Every satellite, above the horizon or not, in a fixed order.
    std::vector<SatelliteLook> Look(std::int64_t unixTime, double latitude, double longitude,
                                    double altitude) const;
};
