#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The satellites in view of every constellation, as the receiver last
// reported them. The GPS-only records (GsaInfo, GsvInfo) stay what the
// original pages receive; this record sits beside them for everything else.

// The constellations, in the order the program lists them.
enum class GnssSystem : std::uint8_t {
    kGps,
    kSbas,
    kGlonass,
    kGalileo,
    kBeiDou,
    kQzss,
    kNavIc,
};

// A satellite's signal on one band: "L1", "L5", "E5a", ... as the band's
// usual name, and its SNR in dB-Hz, -1 where the receiver left the field empty.
struct BandSnr {
    std::string band;
    int snr = -1;

    bool operator==(const BandSnr&) const = default;
};

// One satellite in view, keyed by its constellation and its number within it
// (GLONASS slot 1-24, BeiDou 1-63, ...; not the NMEA number it was sent as).
struct SkySatellite {
    GnssSystem system = GnssSystem::kGps;
    std::uint16_t prn = 0;
    int elevation = -1;  // degrees; -1 where not given
    int azimuth = -1;    // degrees; -1 where not given
    std::vector<BandSnr> snr;  // one entry per band the satellite is reported on
    bool used = false;         // in the current epoch's GSA lists

    bool operator==(const SkySatellite&) const = default;
};

// The whole sky: satellites ordered by constellation, then number.
struct GnssSky {
    std::string time;  // "hhmmss.ss" of the latest time stamp seen; empty if none
    std::vector<SkySatellite> satellites;
    // The best fix mode of the current epoch's GSA sentences (1 no fix, 2
    // two-dimensional, 3 three-dimensional), for the colour of used satellites;
    // 0 before the first GSA.
    int fixMode = 0;
    // Every satellite came from $GP sentences (an SBAS satellite in a $GPGSV
    // too): the GPS pages' twelve slots can show such a sky whatever its
    // numbers. False for an empty sky.
    bool gpTalkerOnly = false;

    bool operator==(const GnssSky&) const = default;
};
