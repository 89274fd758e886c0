#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

// The fix of one UBX navigation epoch (NAV-PVT, or NAV-SOL from receivers
// without it), with the position, altitude and DOPs of the epoch's other
// messages. Unknown numbers are NaN.
struct UbxFix {
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    std::string_view source;  // "NAV-PVT" or "NAV-SOL"
    std::uint32_t iTow = 0;   // ms of the GPS week: the epoch
    bool hasTime = false;     // utcMs holds the time of day
    bool hasDate = false;     // and the date
    std::int64_t utcMs = 0;   // ms since 1970-01-01 UTC
    // 1 no fix, 2 two-dimensional, 3 three-dimensional (also with dead
    // reckoning, and a timing receiver's time-only fix on its surveyed
    // position), as the fix type says; the position is given from 2 on.
    int mode = 1;
    // A valid fix: of mode 2 or 3, and the receiver flags it good (NAV-PVT's
    // gnssFixOK, NAV-SOL's gpsFixOK). A fix the receiver does not flag good
    // is shown but does not end a TTFF run.
    bool valid = false;
    double latitude = kUnknown;   // degrees, negative south
    double longitude = kUnknown;  // degrees, negative west
    double altitudeMsl = kUnknown;  // metres above mean sea level
    double altitudeHae = kUnknown;  // metres above the ellipsoid
    double speed = kUnknown;        // over ground, m/s (NAV-PVT)
    double course = kUnknown;       // of motion, degrees (NAV-PVT)
    double horizontalAccuracy = kUnknown;  // the receiver's estimates, metres (NAV-PVT)
    double verticalAccuracy = kUnknown;
    int used = -1;                  // satellites used; -1 unknown
    double hdop = kUnknown;
    double pdop = kUnknown;
    double vdop = kUnknown;

    // Seconds since midnight UTC, when hasTime.
    double UtcSeconds() const {
        const std::int64_t day = 86400000;
        return static_cast<double>(((utcMs % day) + day) % day) / 1000.0;
    }
};
