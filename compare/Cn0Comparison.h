#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nmea/GnssSky.h"
#include "ttff/TtffRun.h"  // kNoValue

// The C/N0 of one receiver against its reference's, signal by signal: a
// satellite on one band, as both report it.
//
// Only a signal both receivers track (a C/N0 reported) from a satellite at
// or above the elevation mask is compared: low satellites are too much at
// the mercy of the antenna's surroundings. A signal one of them tracks and
// the other does not is marked.

constexpr int kCompareElevationMask = 10;  // degrees

struct Cn0Row {
    GnssSystem system = GnssSystem::kGps;
    std::uint16_t prn = 0;
    std::string band;      // "L1", "L5", "E5a", ...
    int elevation = -1;    // degrees, the reference's where it gives one; -1 unknown
    double reference = kNoValue;  // dB-Hz; NaN where not tracked
    double device = kNoValue;
    double delta = kNoValue;  // device minus reference, where compared
    bool compared = false;    // both track it at or above the mask
    bool deviceOnly = false;  // the device tracks it, the reference does not
    bool referenceOnly = false;

    bool operator==(const Cn0Row&) const = default;
};

// One set of figures over compared rows.
struct Cn0Stats {
    int count = 0;       // signals compared (a dual-band satellite gives two)
    int satellites = 0;  // satellites with a signal compared
    double mean = kNoValue;
    double median = kNoValue;
    int deviceOnly = 0;
    int referenceOnly = 0;
};

// The statistics of a constellation, or of all ("all" set).
struct Cn0SystemStats {
    GnssSystem system = GnssSystem::kGps;
    Cn0Stats stats;
};

struct Cn0Comparison {
    std::vector<Cn0Row> rows;  // by constellation, number, then band
    std::vector<Cn0SystemStats> systems;  // each constellation with a row, in order
    Cn0Stats overall;
};

// The two skies of one moment, compared.
std::vector<Cn0Row> CompareCn0(const GnssSky& reference, const GnssSky& device,
                               int mask = kCompareElevationMask);

// The statistics of rows: mean and median of the compared rows' deltas
// (each row counts once), and the marks counted.
Cn0Stats SummariseCn0(const std::vector<Cn0Row>& rows);
// The rows with their statistics per constellation and overall.
Cn0Comparison MakeCn0Comparison(std::vector<Cn0Row> rows);
