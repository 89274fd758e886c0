#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The u-blox binary (UBX) messages the monitor decodes, as plain records, and
// one decoder per message over a frame's payload (little-endian fields at
// fixed offsets). A decoder returns nothing when the payload's length does not
// fit the message's layout: a message is taken whole or not at all.

// Message classes and ids.
namespace ubx {
inline constexpr std::uint8_t kClassNav = 0x01;
inline constexpr std::uint8_t kClassAck = 0x05;
inline constexpr std::uint8_t kClassCfg = 0x06;
inline constexpr std::uint8_t kClassMon = 0x0A;

inline constexpr std::uint8_t kNavPosLlh = 0x02;
inline constexpr std::uint8_t kNavStatus = 0x03;
inline constexpr std::uint8_t kNavDop = 0x04;
inline constexpr std::uint8_t kNavSol = 0x06;
inline constexpr std::uint8_t kNavPvt = 0x07;
inline constexpr std::uint8_t kNavTimeUtc = 0x21;
inline constexpr std::uint8_t kNavSvInfo = 0x30;
inline constexpr std::uint8_t kNavSat = 0x35;
inline constexpr std::uint8_t kNavSig = 0x43;
inline constexpr std::uint8_t kAckNak = 0x00;
inline constexpr std::uint8_t kAckAck = 0x01;
inline constexpr std::uint8_t kMonVer = 0x04;
inline constexpr std::uint8_t kCfgMsg = 0x01;
inline constexpr std::uint8_t kCfgValSet = 0x8A;
}  // namespace ubx

// "NAV-PVT", "ACK-ACK", ...; a message of no known name is its class and id in
// hexadecimal, "01-3C".
std::string UbxMessageName(std::uint8_t messageClass, std::uint8_t id);

// NAV-PVT (0x01 0x07, 92 bytes; 84 in protocol 14): time, fix and position.
struct UbxNavPvt {
    std::uint32_t iTow = 0;  // ms of the GPS week
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t nano = 0;     // ns to add to the second, -1e9..1e9
    std::uint8_t valid = 0;    // bit 0 date valid, bit 1 time valid
    std::uint8_t fixType = 0;  // 0 none, 1 dead reckoning, 2 2D, 3 3D, 4 GNSS + DR, 5 time only
    std::uint8_t flags = 0;    // bit 0 gnssFixOK
    int numSv = 0;
    double longitude = 0.0;  // degrees
    double latitude = 0.0;
    double heightM = 0.0;  // above the ellipsoid
    double mslM = 0.0;     // above mean sea level
    double hAccM = 0.0;    // the receiver's horizontal and vertical accuracy estimates
    double vAccM = 0.0;
    double groundSpeed = 0.0;  // m/s
    double heading = 0.0;      // of motion, degrees
    double pdop = 0.0;

    bool DateValid() const { return (valid & 0x01) != 0; }
    bool TimeValid() const { return (valid & 0x02) != 0; }
    bool FixOk() const { return (flags & 0x01) != 0; }
    bool operator==(const UbxNavPvt&) const = default;
};
std::optional<UbxNavPvt> DecodeNavPvt(std::span<const std::uint8_t> payload);

// NAV-SOL (0x01 0x06, 52 bytes): the fix in ECEF coordinates with GPS time.
struct UbxNavSol {
    std::uint32_t iTow = 0;
    std::int32_t fTow = 0;  // ns
    int week = 0;
    std::uint8_t gpsFix = 0;  // as NAV-PVT's fixType
    std::uint8_t flags = 0;   // bit 0 gpsFixOK, bit 2 week valid, bit 3 time of week valid
    double ecefX = 0.0, ecefY = 0.0, ecefZ = 0.0;  // metres
    double pdop = 0.0;
    int numSv = 0;

    bool FixOk() const { return (flags & 0x01) != 0; }
    bool WeekValid() const { return (flags & 0x04) != 0; }
    bool TowValid() const { return (flags & 0x08) != 0; }
    bool operator==(const UbxNavSol&) const = default;
};
std::optional<UbxNavSol> DecodeNavSol(std::span<const std::uint8_t> payload);

// NAV-POSLLH (0x01 0x02, 28 bytes): position.
struct UbxNavPosLlh {
    std::uint32_t iTow = 0;
    double longitude = 0.0, latitude = 0.0, heightM = 0.0, mslM = 0.0;
    bool operator==(const UbxNavPosLlh&) const = default;
};
std::optional<UbxNavPosLlh> DecodeNavPosLlh(std::span<const std::uint8_t> payload);

// NAV-DOP (0x01 0x04, 18 bytes).
struct UbxNavDop {
    std::uint32_t iTow = 0;
    double gdop = 0.0, pdop = 0.0, tdop = 0.0, vdop = 0.0, hdop = 0.0;
    bool operator==(const UbxNavDop&) const = default;
};
std::optional<UbxNavDop> DecodeNavDop(std::span<const std::uint8_t> payload);

// NAV-STATUS (0x01 0x03, 16 bytes): the fix state and the receiver's own
// time to first fix and time since start-up.
struct UbxNavStatus {
    std::uint32_t iTow = 0;
    std::uint8_t gpsFix = 0;
    std::uint8_t flags = 0;   // bit 0 gpsFixOk
    std::uint32_t ttffMs = 0;  // 0 until the first fix since the start
    std::uint32_t msss = 0;    // ms since start-up or reset
    bool FixOk() const { return (flags & 0x01) != 0; }
    bool operator==(const UbxNavStatus&) const = default;
};
std::optional<UbxNavStatus> DecodeNavStatus(std::span<const std::uint8_t> payload);

// NAV-TIMEUTC (0x01 0x21, 20 bytes).
struct UbxNavTimeUtc {
    std::uint32_t iTow = 0;
    std::int32_t nano = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint8_t valid = 0;  // bit 2 UTC valid
    bool UtcValid() const { return (valid & 0x04) != 0; }
    bool operator==(const UbxNavTimeUtc&) const = default;
};
std::optional<UbxNavTimeUtc> DecodeNavTimeUtc(std::span<const std::uint8_t> payload);

// One satellite of NAV-SAT or NAV-SVINFO. gnssId as u-blox numbers the
// systems: 0 GPS, 1 SBAS, 2 Galileo, 3 BeiDou, 4 IMES, 5 QZSS, 6 GLONASS, 7 NavIC.
struct UbxSatellite {
    int gnssId = 0;
    int svId = 0;
    int cno = 0;        // dB-Hz, 0 not tracked
    int elevation = 0;  // degrees, -90..90
    int azimuth = 0;    // degrees
    bool used = false;
    bool hasPosition = true;  // false where the receiver says it knows no elevation or azimuth
    bool operator==(const UbxSatellite&) const = default;
};

// NAV-SAT (0x01 0x35, 8 + 12 per satellite).
struct UbxNavSat {
    std::uint32_t iTow = 0;
    std::vector<UbxSatellite> satellites;
    bool operator==(const UbxNavSat&) const = default;
};
std::optional<UbxNavSat> DecodeNavSat(std::span<const std::uint8_t> payload);

// NAV-SVINFO (0x01 0x30, 8 + 12 per channel; receivers before M8): the
// satellites in the receiver's own single numbering, mapped to gnssId/svId.
std::optional<UbxNavSat> DecodeNavSvInfo(std::span<const std::uint8_t> payload);

// One signal of NAV-SIG.
struct UbxSignal {
    int gnssId = 0;
    int svId = 0;
    int sigId = 0;
    int cno = 0;
    bool used = false;  // pseudorange, carrier or Doppler used in the fix
    bool operator==(const UbxSignal&) const = default;
};

// NAV-SIG (0x01 0x43, 8 + 16 per signal).
struct UbxNavSig {
    std::uint32_t iTow = 0;
    std::vector<UbxSignal> signalList;
    bool operator==(const UbxNavSig&) const = default;
};
std::optional<UbxNavSig> DecodeNavSig(std::span<const std::uint8_t> payload);

// MON-VER (0x0A 0x04, 40 + 30 per extension): texts without their NUL padding.
struct UbxMonVer {
    std::string software;
    std::string hardware;
    std::vector<std::string> extensions;
    // The protocol version of an extension "PROTVER=18.00" (or "PROTVER 14.00"),
    // 0 when none says.
    double ProtocolVersion() const;
    bool operator==(const UbxMonVer&) const = default;
};
// The protocol version the first extension text "PROTVER=18.00" (or
// "PROTVER 14.00") with a number from 0 to 1000 gives; none without one.
std::optional<double> UbxProtocolVersion(const std::vector<std::string>& extensions);
std::optional<UbxMonVer> DecodeMonVer(std::span<const std::uint8_t> payload);

// ACK-ACK (0x05 0x01) and ACK-NAK (0x05 0x00), 2 bytes: the message answered.
struct UbxAck {
    bool acknowledged = false;
    std::uint8_t messageClass = 0;
    std::uint8_t id = 0;
    bool operator==(const UbxAck&) const = default;
};
std::optional<UbxAck> DecodeAck(std::uint8_t id, std::span<const std::uint8_t> payload);
