#pragma once

#include <cstdint>

// One satellite of a $GPGSV message.
struct GsvSatellite {
    std::uint8_t prn = 0;         // 0 for an entry without a satellite
    std::uint16_t elevation = 0;  // degrees
    std::uint16_t azimuth = 0;    // degrees
    std::uint16_t snr = 0;        // dB-Hz; 0 when not tracked

    bool operator==(const GsvSatellite&) const = default;
};

// A decoded $GPGSV message: up to four satellites in view.
// $GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,*7F
struct GsvInfo {
    std::uint8_t numMessages = 0;
    std::uint8_t messageNumber = 0;  // from 1
    std::uint8_t satellitesInView = 0;
    GsvSatellite sat[4] = {};

    bool operator==(const GsvInfo&) const = default;
};
