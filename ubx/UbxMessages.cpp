#include "ubx/UbxMessages.h"

#include <charconv>
#include <cstdio>

namespace {

using Payload = std::span<const std::uint8_t>;

std::uint16_t U2(Payload p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}
std::int16_t I2(Payload p, std::size_t at) {
    return static_cast<std::int16_t>(U2(p, at));
}
std::uint32_t U4(Payload p, std::size_t at) {
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}
std::int32_t I4(Payload p, std::size_t at) {
    return static_cast<std::int32_t>(U4(p, at));
}
int I1(Payload p, std::size_t at) {
    return static_cast<std::int8_t>(p[at]);
}

// A fixed-size text field up to its first NUL, trailing blanks dropped.
std::string Text(Payload p, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = at; i < at + size && p[i] != 0; ++i) {
        text.push_back(static_cast<char>(p[i]));
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The message names, one row per message the monitor knows by name; the rows
// the decoder reads say what they carry.
struct NameRow {
    std::uint8_t messageClass;
    std::uint8_t id;
    const char* name;
};

constexpr NameRow kNames[] = {
    {0x01, 0x01, "NAV-POSECEF"},
    {0x01, 0x02, "NAV-POSLLH"},   // position
    {0x01, 0x03, "NAV-STATUS"},   // fix state, the receiver's own TTFF
    {0x01, 0x04, "NAV-DOP"},      // dilutions of precision
    {0x01, 0x06, "NAV-SOL"},      // fix (ECEF), a navigation epoch without NAV-PVT
    {0x01, 0x07, "NAV-PVT"},      // fix, time and date: the navigation epoch
    {0x01, 0x11, "NAV-VELECEF"},
    {0x01, 0x12, "NAV-VELNED"},
    {0x01, 0x13, "NAV-HPPOSECEF"},
    {0x01, 0x14, "NAV-HPPOSLLH"},
    {0x01, 0x20, "NAV-TIMEGPS"},
    {0x01, 0x21, "NAV-TIMEUTC"},  // UTC date and time
    {0x01, 0x22, "NAV-CLOCK"},
    {0x01, 0x26, "NAV-TIMELS"},
    {0x01, 0x30, "NAV-SVINFO"},   // satellites of receivers before M8
    {0x01, 0x31, "NAV-DGPS"},
    {0x01, 0x32, "NAV-SBAS"},
    {0x01, 0x35, "NAV-SAT"},      // satellites: elevation, azimuth, C/N0, used
    {0x01, 0x3C, "NAV-RELPOSNED"},
    {0x01, 0x43, "NAV-SIG"},      // every signal's C/N0
    {0x01, 0x61, "NAV-EOE"},
    {0x02, 0x10, "RXM-RAW"},
    {0x02, 0x11, "RXM-SFRB"},
    {0x02, 0x13, "RXM-SFRBX"},
    {0x02, 0x15, "RXM-RAWX"},
    {0x02, 0x20, "RXM-SVSI"},
    {0x04, 0x00, "INF-ERROR"},
    {0x04, 0x01, "INF-WARNING"},
    {0x04, 0x02, "INF-NOTICE"},
    {0x04, 0x03, "INF-TEST"},
    {0x04, 0x04, "INF-DEBUG"},
    {0x05, 0x00, "ACK-NAK"},      // a command refused
    {0x05, 0x01, "ACK-ACK"},      // a command taken
    {0x06, 0x00, "CFG-PRT"},
    {0x06, 0x01, "CFG-MSG"},
    {0x06, 0x04, "CFG-RST"},
    {0x06, 0x08, "CFG-RATE"},
    {0x06, 0x09, "CFG-CFG"},
    {0x06, 0x3E, "CFG-GNSS"},
    {0x06, 0x8A, "CFG-VALSET"},
    {0x06, 0x8B, "CFG-VALGET"},
    {0x0A, 0x04, "MON-VER"},      // software, hardware, extensions
    {0x0A, 0x09, "MON-HW"},
    {0x0A, 0x28, "MON-GNSS"},
    {0x0D, 0x01, "TIM-TP"},
    {0x0D, 0x03, "TIM-TM2"},
    {0x0D, 0x04, "TIM-SVIN"},
    {0x27, 0x03, "SEC-UNIQID"},
};

// The satellite a NAV-SVINFO number stands for: GPS 1-32, BeiDou 33-64 (B6
// on) and 159-163 (B1-B5), GLONASS 65-96, SBAS 120-158, IMES 173-182, QZSS
// 193-202, Galileo 211-246; false for any other (255: a GLONASS satellite
// whose slot is not known yet).
bool FromSvInfoNumber(int number, int& gnssId, int& svId) {
    struct Range {
        int first, last, gnssId, offset;
    };
    static constexpr Range kRanges[] = {
        {1, 32, 0, 0},      {33, 64, 3, 27},  {65, 96, 6, 64},    {120, 158, 1, 0},
        {159, 163, 3, 158}, {173, 182, 4, 172}, {193, 202, 5, 192}, {211, 246, 2, 210},
    };
    for (const Range& r : kRanges) {
        if (number >= r.first && number <= r.last) {
            gnssId = r.gnssId;
            svId = number - r.offset;
            return true;
        }
    }
    return false;
}

// The satellite and signal lists: an 8-byte header whose byte `countAt`
// counts the blocks of `size` bytes after it. `read(at, item)` reads the
// block at offset `at`, false to leave it out; false, reading nothing, when
// the count does not fit the length.
template <class T, class Read>
bool ReadBlocks(Payload p, std::size_t countAt, std::size_t size, std::vector<T>& items,
                Read read) {
    if (p.size() < 8) {
        return false;
    }
    const std::size_t count = p[countAt];
    if (p.size() != 8 + size * count) {
        return false;
    }
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        T item;
        if (read(8 + size * i, item)) {
            items.push_back(item);
        }
    }
    return true;
}

// Whether a satellite's elevation and azimuth say where it is.
bool HasPosition(const UbxSatellite& s) {
    return s.elevation >= -90 && s.elevation <= 90 && s.azimuth >= 0 && s.azimuth <= 360;
}

}  // namespace

std::string UbxMessageName(std::uint8_t messageClass, std::uint8_t id) {
    for (const NameRow& row : kNames) {
        if (row.messageClass == messageClass && row.id == id) {
            return row.name;
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X-%02X", messageClass, id);
    return text;
}

// B5 62 01 07 5C 00 ...: iTOW, year ... second, valid, tAcc, nano, fixType,
// flags, flags2, numSV, lon, lat, height, hMSL, ..., pDOP at 76.
std::optional<UbxNavPvt> DecodeNavPvt(Payload p) {
    if (p.size() != 92 && p.size() != 84) {
        return std::nullopt;
    }
    UbxNavPvt r;
    r.iTow = U4(p, 0);
    r.year = U2(p, 4);
    r.month = p[6];
    r.day = p[7];
    r.hour = p[8];
    r.minute = p[9];
    r.second = p[10];
    r.valid = p[11];
    r.nano = I4(p, 16);
    r.fixType = p[20];
    r.flags = p[21];
    r.numSv = p[23];
    r.longitude = I4(p, 24) * 1e-7;
    r.latitude = I4(p, 28) * 1e-7;
    r.heightM = I4(p, 32) * 1e-3;
    r.mslM = I4(p, 36) * 1e-3;
    r.hAccM = U4(p, 40) * 1e-3;
    r.vAccM = U4(p, 44) * 1e-3;
    r.groundSpeed = I4(p, 60) * 1e-3;
    r.heading = I4(p, 64) * 1e-5;
    r.pdop = U2(p, 76) * 0.01;
    return r;
}

std::optional<UbxNavSol> DecodeNavSol(Payload p) {
    if (p.size() != 52) {
        return std::nullopt;
    }
    UbxNavSol r;
    r.iTow = U4(p, 0);
    r.fTow = I4(p, 4);
    r.week = I2(p, 8);
    r.gpsFix = p[10];
    r.flags = p[11];
    r.ecefX = I4(p, 12) * 0.01;
    r.ecefY = I4(p, 16) * 0.01;
    r.ecefZ = I4(p, 20) * 0.01;
    r.pdop = U2(p, 44) * 0.01;
    r.numSv = p[47];
    return r;
}

std::optional<UbxNavPosLlh> DecodeNavPosLlh(Payload p) {
    if (p.size() != 28) {
        return std::nullopt;
    }
    UbxNavPosLlh r;
    r.iTow = U4(p, 0);
    r.longitude = I4(p, 4) * 1e-7;
    r.latitude = I4(p, 8) * 1e-7;
    r.heightM = I4(p, 12) * 1e-3;
    r.mslM = I4(p, 16) * 1e-3;
    return r;
}

std::optional<UbxNavDop> DecodeNavDop(Payload p) {
    if (p.size() != 18) {
        return std::nullopt;
    }
    UbxNavDop r;
    r.iTow = U4(p, 0);
    r.gdop = U2(p, 4) * 0.01;
    r.pdop = U2(p, 6) * 0.01;
    r.tdop = U2(p, 8) * 0.01;
    r.vdop = U2(p, 10) * 0.01;
    r.hdop = U2(p, 12) * 0.01;
    return r;
}

std::optional<UbxNavStatus> DecodeNavStatus(Payload p) {
    if (p.size() != 16) {
        return std::nullopt;
    }
    UbxNavStatus r;
    r.iTow = U4(p, 0);
    r.gpsFix = p[4];
    r.flags = p[5];
    r.ttffMs = U4(p, 8);
    r.msss = U4(p, 12);
    return r;
}

std::optional<UbxNavTimeUtc> DecodeNavTimeUtc(Payload p) {
    if (p.size() != 20) {
        return std::nullopt;
    }
    UbxNavTimeUtc r;
    r.iTow = U4(p, 0);
    r.nano = I4(p, 8);
    r.year = U2(p, 12);
    r.month = p[14];
    r.day = p[15];
    r.hour = p[16];
    r.minute = p[17];
    r.second = p[18];
    r.valid = p[19];
    return r;
}

std::optional<UbxNavSat> DecodeNavSat(Payload p) {
    UbxNavSat r;
    const bool whole = ReadBlocks(p, 5, 12, r.satellites, [p](std::size_t at, UbxSatellite& s) {
        s.gnssId = p[at];
        s.svId = p[at + 1];
        s.cno = p[at + 2];
        s.elevation = I1(p, at + 3);
        s.azimuth = I2(p, at + 4);
        s.used = (U4(p, at + 8) & 0x08) != 0;
        s.hasPosition = HasPosition(s);
        return true;
    });
    if (!whole) {
        return std::nullopt;  // numSvs does not fit the length: refused whole
    }
    r.iTow = U4(p, 0);
    return r;
}

std::optional<UbxNavSat> DecodeNavSvInfo(Payload p) {
    UbxNavSat r;
    const bool whole = ReadBlocks(p, 4, 12, r.satellites, [p](std::size_t at, UbxSatellite& s) {
        if (!FromSvInfoNumber(p[at + 1], s.gnssId, s.svId)) {
            return false;  // a channel without a known satellite
        }
        s.used = (p[at + 2] & 0x01) != 0;
        s.cno = p[at + 4];
        s.elevation = I1(p, at + 5);
        s.azimuth = I2(p, at + 6);
        s.hasPosition = HasPosition(s);
        return true;
    });
    if (!whole) {
        return std::nullopt;
    }
    r.iTow = U4(p, 0);
    return r;
}

std::optional<UbxNavSig> DecodeNavSig(Payload p) {
    UbxNavSig r;
    const bool whole = ReadBlocks(p, 5, 16, r.signalList, [p](std::size_t at, UbxSignal& s) {
        s.gnssId = p[at];
        s.svId = p[at + 1];
        s.sigId = p[at + 2];
        s.cno = p[at + 6];
        s.used = (U2(p, at + 10) & 0x38) != 0;  // pseudorange, carrier, Doppler used
        return true;
    });
    if (!whole) {
        return std::nullopt;
    }
    r.iTow = U4(p, 0);
    return r;
}

std::optional<UbxMonVer> DecodeMonVer(Payload p) {
    if (p.size() < 40 || (p.size() - 40) % 30 != 0) {
        return std::nullopt;
    }
    UbxMonVer r;
    r.software = Text(p, 0, 30);
    r.hardware = Text(p, 30, 10);
    for (std::size_t at = 40; at < p.size(); at += 30) {
        r.extensions.push_back(Text(p, at, 30));
    }
    return r;
}

std::optional<double> UbxProtocolVersion(const std::vector<std::string>& extensions) {
    for (const std::string& e : extensions) {
        if (!e.starts_with("PROTVER=") && !e.starts_with("PROTVER ")) {
            continue;
        }
        double version = 0.0;
        const auto [end, error] = std::from_chars(e.data() + 8, e.data() + e.size(), version);
        if (error == std::errc() && end != e.data() + 8 && version >= 0.0 && version < 1000.0) {
            return version;
        }
    }
    return std::nullopt;
}

double UbxMonVer::ProtocolVersion() const {
    return UbxProtocolVersion(extensions).value_or(0.0);
}

std::optional<UbxAck> DecodeAck(std::uint8_t id, Payload p) {
    if (p.size() != 2 || id > ubx::kAckAck) {
        return std::nullopt;
    }
    return UbxAck{id == ubx::kAckAck, p[0], p[1]};
}
