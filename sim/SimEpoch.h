#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimSystem.h"

// What the simulated receiver knows in one second: the truth that its
// sentences of that second report.
struct SimEpoch {
    // A satellite's key in the used list: GPS satellites by their PRN, the
    // others by system * 1000 + their number within the system.
    static constexpr int Key(SimSystem system, int prn) {
        return static_cast<int>(system) * 1000 + prn;
    }

    struct Satellite {
        int prn = 0;        // the number within its system
        int elevation = 0;  // degrees, 0..90
        int azimuth = 0;    // degrees, 0..359
        int snr = -1;       // dB-Hz; -1 while the satellite is not tracked (empty field)
        SimSystem system = SimSystem::Gps;
        bool secondBand = false;  // also sends on the second band (L5, E5a, B2a)
        int snr2 = -1;            // SNR there; -1 while not tracked on it

        int Key() const { return SimEpoch::Key(system, prn); }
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
    // The spread of the reported positions about the truth (1 sigma, metres),
    // which a GST sentence reports.
    double sigmaHorizontal = 0.0;
    double sigmaVertical = 0.0;
    // In view, system by system in the order of their GSV groups (at most 16 each).
    std::vector<Satellite> satellites;
    // Keys of the satellites used in the fix, system by system in GSA order
    // (at most 12 each); for GPS alone, their PRNs.
    std::vector<int> used;

    bool HasFix() const { return fixMode >= 2; }
    bool operator==(const SimEpoch&) const = default;
};
