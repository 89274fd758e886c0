#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "nmea/GnssSky.h"

// How the satellite numbers of a sentence are to be read: by the NMEA number
// ranges of the combined numbering, or as the numbers of one constellation.
// The talker of a GSV or GSA sentence decides it, and a GSA's system ID (NMEA
// 4.10 and later) overrides its talker.
enum class GnssNumbering : std::uint8_t {
    kRanges,
    kGlonass,
    kGalileo,
    kBeiDou,
    kQzss,
    kNavIc,
};

// The talkers whose RMC, GSA and GSV sentences are decoded.
enum class GnssTalker : std::uint8_t {
    kGps,       // GP
    kGlonass,   // GL
    kGalileo,   // GA
    kBeiDou,    // GB, and BD of older receivers
    kQzss,      // GQ, and QZ
    kNavIc,     // GI
    kCombined,  // GN: the combined solution
};

// A satellite as the sky record keys it: constellation and number within it.
struct SatelliteId {
    GnssSystem system = GnssSystem::kGps;
    std::uint16_t prn = 0;

    bool operator==(const SatelliteId&) const = default;
};

// The talker of the two letters after "$", if it is one of the decoded ones.
std::optional<GnssTalker> TalkerOf(char16_t first, char16_t second);

// The talker whose sentences a system ID (1 GPS ... 6 NavIC, as Quectel's
// $PQGSV and $PQGSA carry it) stands for: GPS is the combined talker's, since
// only $GP sentences feed the GPS pages; nothing for another ID.
std::optional<GnssTalker> TalkerOfSystem(int systemId);

// The numbering a sentence of this talker uses; systemId is a GSA's system ID
// field (1 GPS ... 6 NavIC), 0 where the sentence has none.
GnssNumbering NumberingOf(GnssTalker talker, int systemId);

// The satellite an NMEA satellite number stands for, packed: the system + 1
// in the high byte, the number within it in the low byte; 0 when the number
// lies in no range of the numbering.
std::uint16_t LookUpSatellite(GnssNumbering numbering, int number);

// The same as a SatelliteId, nothing when the number lies in no range.
inline std::optional<SatelliteId> IdentifySatellite(GnssNumbering numbering, int number) {
    const std::uint16_t id = LookUpSatellite(numbering, number);
    if (id == 0) {
        return std::nullopt;
    }
    return SatelliteId{static_cast<GnssSystem>((id >> 8) - 1),
                       static_cast<std::uint16_t>(id & 0xFF)};
}

// The usual name of the band of a GSV signal ID (one hexadecimal digit, NMEA
// 4.10 and later) for satellites of this system; -1 (no signal ID field) and 0
// ("all signals") name the system's primary band, an unknown ID is "?".
std::string_view BandName(GnssSystem system, int signalId);

// "GPS", "SBAS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC".
std::string_view GnssSystemName(GnssSystem system);
