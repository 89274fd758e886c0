#pragma once

#include <cstdint>
#include <vector>

// What the simulated receiver knows in one second: the truth that its
// sentences of that second report.
struct SimEpoch {
    struct Satellite {
        int prn = 0;
        int elevation = 0;  // degrees, 0..90
        int azimuth = 0;    // degrees, 0..359
        int snr = -1;       // dB-Hz; -1 while the satellite is not tracked (empty field)

        bool operator==(const Satellite&) const = default;
    };

    std::int64_t time = 0;   // UTC, seconds since 1970
    int fixMode = 1;         // 1 no fix, 2 two-dimensional, 3 three-dimensional
    double latitude = 0.0;   // degrees, negative south
    double longitude = 0.0;  // degrees, negative west
    double altitude = 0.0;   // metres above mean sea level
    double speedKnots = 0.0;
    double course = 0.0;  // degrees from true north
    double pdop = 0.0;
    double hdop = 0.0;
    double vdop = 0.0;
    std::vector<Satellite> satellites;  // in view, in the order of the GSV group (at most 16)
    std::vector<int> used;              // PRNs used in the fix, in GSA order (at most 12)

    bool HasFix() const { return fixMode >= 2; }
    bool operator==(const SimEpoch&) const = default;
};
