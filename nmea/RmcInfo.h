#pragma once

#include <cstdint>

// A decoded $GPRMC sentence: time, date, position and fix status.
// $GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,*10
// Note the order of the date: year, month, day, while the sentence gives ddmmyy.
struct RmcInfo {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    float second = 0.0f;
    char status = 0;               // 'A' valid, 'V' warning; 0 when absent
    double latitude = 0.0;         // degrees, always positive
    char latitudeHemisphere = 0;   // 'N' or 'S'
    double longitude = 0.0;        // degrees, always positive
    char longitudeHemisphere = 0;  // 'E' or 'W'
    float speed = 0.0f;            // knots
    float course = 0.0f;           // degrees
    std::uint16_t year = 0;        // two-digit year as written (8 for 2008)
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    char variation = 0;  // kept only when the field is one character
    char variationDirection = 0;
    char modeIndicator = 0;  // 'A', 'D', 'E', 'N'

    bool operator==(const RmcInfo&) const = default;
};
