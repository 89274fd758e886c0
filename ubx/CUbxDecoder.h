#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nmea/GnssSky.h"
#include "ubx/UbxFix.h"
#include "ubx/UbxMessages.h"

// Decodes the UBX frames of one receiver into what the pages show: the sky of
// all constellations (the same record as from NMEA), the fix of each
// navigation epoch, the receiver's own TTFF, its version texts and the
// answers to commands. Frames come whole with a good checksum (the framing
// checks it); a frame of a message not decoded, or whose length does not fit
// its layout, is counted and changes nothing.
//
// - The satellites: NAV-SAT, or NAV-SVINFO from receivers before M8, give
//   each satellite's elevation, azimuth, C/N0 and whether it is used; NAV-SIG
//   gives a C/N0 per signal, which then stands in place of the satellite's one.
// - The epoch: NAV-PVT; NAV-SOL when the receiver sends no NAV-PVT. NAV-DOP,
//   NAV-POSLLH and NAV-TIMEUTC add what the epoch's message lacks.
class CUbxDecoder {
public:
    // What a frame changed, as bits.
    enum Change : unsigned {
        kNothing = 0,
        kSky = 1,      // Sky() changed: its satellites or its fix mode
        kEpoch = 2,    // a navigation epoch: Fix() is its fix
        kStatus = 4,   // a NAV-STATUS: Status()
        kVersion = 8,  // a MON-VER: Version()
        kAck = 16,     // an ACK-ACK or ACK-NAK: LastAck()
    };

    // Frames by message, and those not taken.
    struct Counts {
        std::uint64_t frames = 0;   // good frames, every message
        std::uint64_t unknown = 0;  // of a message not decoded
        std::uint64_t damaged = 0;  // of a decoded message, with a length its layout refuses
    };

    // Returns the Change bits.
    unsigned OnFrame(std::uint8_t messageClass, std::uint8_t id,
                     std::span<const std::uint8_t> payload);

    const GnssSky& Sky() const { return m_sky; }
    const UbxFix& Fix() const { return m_fix; }
    const std::optional<UbxNavStatus>& Status() const { return m_status; }
    const std::optional<UbxMonVer>& Version() const { return m_version; }
    const UbxAck& LastAck() const { return m_ack; }
    const Counts& Totals() const { return m_counts; }
    // Good frames of each message by name ("NAV-PVT"), in the order first seen.
    const std::vector<std::pair<std::string, std::uint64_t>>& MessageCounts() const {
        return m_byMessage;
    }

    // Empties the sky (a reset): the next satellite message fills it again.
    void ClearSky();
    // Whether the sky is wanted (it is unless told otherwise): without, the
    // satellite messages are only checked against their layouts and counted.
    void SetSkyWanted(bool wanted) { m_bSkyWanted = wanted; }

private:
    unsigned OnNavPvt(const UbxNavPvt& pvt);
    unsigned OnNavSol(const UbxNavSol& sol);
    unsigned OnSatellites(UbxNavSat sat);
    unsigned OnSignals(UbxNavSig sig);
    // Each true when the sky's satellites or fix mode changed.
    bool FinishFix();
    bool BuildSky();
    void Count(std::uint8_t messageClass, std::uint8_t id);

    GnssSky m_sky;
    UbxFix m_fix;
    bool m_bPvtSeen = false;
    bool m_bSkyWanted = true;
    std::optional<UbxNavDop> m_dop;
    std::optional<UbxNavPosLlh> m_posLlh;
    std::optional<UbxNavTimeUtc> m_timeUtc;
    std::optional<UbxNavStatus> m_status;
    std::optional<UbxMonVer> m_version;
    std::optional<UbxNavSat> m_sat;
    std::optional<UbxNavSig> m_sig;
    UbxAck m_ack;
    Counts m_counts;
    std::vector<std::pair<std::string, std::uint64_t>> m_byMessage;
    std::array<std::int16_t, 65536> m_countIndex = [] {
        std::array<std::int16_t, 65536> index{};
        index.fill(-1);
        return index;
    }();
};

// The band of a NAV-SIG signal (u-blox's sigId for its gnssId): "L1", "L2",
// "L5", "E1", "E5a", "E5b", "E6", "B1I", "B2I", "B3I", "B1C", "B2a"; "sig N"
// for an id the table does not hold.
std::string UbxBandName(int gnssId, int sigId);

// The constellation of a u-blox gnssId; nothing for IMES and unknown ids.
std::optional<GnssSystem> SystemOfGnssId(int gnssId);
