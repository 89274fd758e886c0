#include "nmea/GnssNumbering.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

// The satellite numbers receivers send, and what each stands for. The rows of
// a numbering are searched in order; the first range holding the number
// decides, and the satellite's number within its system is the NMEA number
// less the row's offset.
struct NumberRange {
    GnssNumbering numbering;
    int first;
    int last;
    GnssSystem system;
    int offset;
};

using N = GnssNumbering;
using S = GnssSystem;

constexpr NumberRange kNumberRanges[] = {
    // $GP sentences, $GN without a system ID, and GSA system ID 1: the ranges.
    {N::kRanges, 1, 32, S::kGps, 0},          // GPS PRN 1-32
    {N::kRanges, 33, 64, S::kSbas, -87},      // SBAS in NMEA numbers: PRN 120-151
    {N::kRanges, 65, 96, S::kGlonass, 64},    // GLONASS slot + 64
    {N::kRanges, 120, 158, S::kSbas, 0},      // SBAS by its own PRN
    {N::kRanges, 193, 200, S::kQzss, 192},    // QZSS 1-8, u-blox's extended numbers
    {N::kRanges, 201, 263, S::kBeiDou, 200},  // BeiDou + 200 (201, 202: C01, C02, not QZSS)
    {N::kRanges, 301, 336, S::kGalileo, 300}, // Galileo + 300
    {N::kRanges, 401, 463, S::kBeiDou, 400},  // BeiDou + 400, NMEA 4.11's extended numbers
    // $GL, and GSA system ID 2.
    {N::kGlonass, 65, 96, S::kGlonass, 64},   // slot + 64, as most receivers send it
    {N::kGlonass, 1, 32, S::kGlonass, 0},     // the slot itself, as some receivers send it
    // $GA, and GSA system ID 3.
    {N::kGalileo, 1, 36, S::kGalileo, 0},     // Galileo PRN, as NMEA 4.10 gives it
    {N::kGalileo, 101, 136, S::kGalileo, 100}, // + 100, some Quectel firmware
    {N::kGalileo, 301, 336, S::kGalileo, 300}, // + 300, as in the combined numbers
    // $GB and $BD, and GSA system ID 4.
    {N::kBeiDou, 1, 63, S::kBeiDou, 0},       // BeiDou PRN, NMEA 4.10
    {N::kBeiDou, 201, 263, S::kBeiDou, 200},  // + 200, SiRF and some Quectel
    {N::kBeiDou, 401, 463, S::kBeiDou, 400},  // + 400, NMEA 4.11 extended
    // $GQ, and GSA system ID 5.
    {N::kQzss, 1, 10, S::kQzss, 0},           // QZSS PRN - 192, NMEA 4.11
    {N::kQzss, 193, 202, S::kQzss, 192},      // QZSS by its own PRN
    // $GI, and GSA system ID 6.
    {N::kNavIc, 1, 14, S::kNavIc, 0},         // NavIC PRN
};

// The talkers decoded, with the numbering each one's numbers use.
struct TalkerRow {
    char16_t first;
    char16_t second;
    GnssTalker talker;
    GnssNumbering numbering;
};

constexpr TalkerRow kTalkers[] = {
    {u'G', u'P', GnssTalker::kGps, N::kRanges},        // GPS, with SBAS and QZSS by range
    {u'G', u'N', GnssTalker::kCombined, N::kRanges},   // combined: the ranges tell the system
    {u'G', u'L', GnssTalker::kGlonass, N::kGlonass},   // GLONASS
    {u'G', u'A', GnssTalker::kGalileo, N::kGalileo},   // Galileo
    {u'G', u'B', GnssTalker::kBeiDou, N::kBeiDou},     // BeiDou, NMEA 4.10 and later
    {u'B', u'D', GnssTalker::kBeiDou, N::kBeiDou},     // BeiDou, older receivers
    {u'G', u'Q', GnssTalker::kQzss, N::kQzss},         // QZSS, NMEA 4.11
    {u'Q', u'Z', GnssTalker::kQzss, N::kQzss},         // QZSS, as some receivers name it
    {u'G', u'I', GnssTalker::kNavIc, N::kNavIc},       // NavIC (IRNSS)
};

// GSA system IDs 1 to 6.
constexpr GnssNumbering kSystemIdNumbering[] = {N::kRanges, N::kGlonass, N::kGalileo,
                                                N::kBeiDou, N::kQzss,    N::kNavIc};

// Band names by signal ID 0 to 15; 0 is the primary band.
using BandRow = std::array<std::string_view, 16>;
constexpr BandRow kGpsBands = {"L1", "L1", "L1", "L1", "L2", "L2", "L2", "L5",
                               "L5", "",   "",   "",   "",   "",   "",   ""};
constexpr BandRow kGlonassBands = {"L1", "L1", "L1", "L2", "L2", "", "", "", "",
                                   "",   "",   "",   "",   "",   "", ""};
constexpr BandRow kGalileoBands = {"E1", "E5a", "E5b", "E5", "E6", "E6", "E1", "E1",
                                   "",   "",    "",    "",   "",   "",   "",   ""};
constexpr BandRow kBeiDouBands = {"B1I", "B1I", "B1I", "B1C", "B1C", "B2a", "B2b", "B2",
                                  "B3I", "B3I", "B3I", "B2I", "B2I", "",    "",    ""};
constexpr BandRow kQzssBands = {"L1", "L1", "L1", "L1", "L1", "L2", "L2", "L5",
                                "L5", "L6", "L6", "",   "",   "",   "",   ""};
constexpr BandRow kNavIcBands = {"L5", "L5", "S", "L5", "S", "L1", "", "", "",
                                 "",   "",   "",  "",   "",  "",   ""};

// Signal IDs the tables leave empty, named by their digit.
constexpr std::string_view kUnknownBands[16] = {
    "signal 0", "signal 1", "signal 2", "signal 3", "signal 4", "signal 5",
    "signal 6", "signal 7", "signal 8", "signal 9", "signal A", "signal B",
    "signal C", "signal D", "signal E", "signal F"};

}  // namespace

std::optional<GnssTalker> TalkerOf(char16_t first, char16_t second) {
    for (const TalkerRow& row : kTalkers) {
        if (row.first == first && row.second == second) {
            return row.talker;
        }
    }
    return std::nullopt;
}

std::optional<GnssTalker> TalkerOfSystem(int systemId) {
    // GPS under the combined talker: only $GP sentences are the GPS pages'.
    constexpr GnssTalker kBySystemId[] = {GnssTalker::kCombined, GnssTalker::kGlonass,
                                          GnssTalker::kGalileo,  GnssTalker::kBeiDou,
                                          GnssTalker::kQzss,     GnssTalker::kNavIc};
    if (systemId < 1 || systemId > 6) {
        return std::nullopt;
    }
    return kBySystemId[systemId - 1];
}

GnssNumbering NumberingOf(GnssTalker talker, int systemId) {
    if (systemId >= 1 && systemId <= 6) {
        return kSystemIdNumbering[systemId - 1];
    }
    for (const TalkerRow& row : kTalkers) {
        if (row.talker == talker) {
            return row.numbering;
        }
    }
    return N::kRanges;
}

namespace {

// The table unrolled, for a lookup per number: numbers up to 511, each entry
// the system + 1 in the high byte and the number within it in the low byte,
// 0 for a number no range holds.
constexpr int kMaxNumber = 511;
struct NumberLookup {
    std::uint16_t id[6][kMaxNumber + 1] = {};
    constexpr NumberLookup() {
        // Backwards, so that the first row holding a number decides.
        for (std::size_t i = std::size(kNumberRanges); i-- > 0;) {
            const NumberRange& r = kNumberRanges[i];
            for (int n = r.first; n <= r.last; ++n) {
                id[static_cast<std::size_t>(r.numbering)][n] = static_cast<std::uint16_t>(
                    (static_cast<int>(r.system) + 1) << 8 | (n - r.offset));
            }
        }
    }
};
constexpr NumberLookup kLookup;

}  // namespace

std::uint16_t LookUpSatellite(GnssNumbering numbering, int number) {
    if (number < 1 || number > kMaxNumber) {
        return 0;
    }
    return kLookup.id[static_cast<std::size_t>(numbering)][number];
}

std::string_view BandName(GnssSystem system, int signalId) {
    if (signalId == -1) {
        signalId = 0;
    }
    if (signalId < 0 || signalId > 15) {
        return "?";
    }
    const BandRow* row = &kGpsBands;  // GPS, and SBAS in $GPGSV
    switch (system) {
        case S::kGps:
        case S::kSbas:
            break;
        case S::kGlonass:
            row = &kGlonassBands;
            break;
        case S::kGalileo:
            row = &kGalileoBands;
            break;
        case S::kBeiDou:
            row = &kBeiDouBands;
            break;
        case S::kQzss:
            row = &kQzssBands;
            break;
        case S::kNavIc:
            row = &kNavIcBands;
            break;
    }
    const std::string_view name = (*row)[static_cast<std::size_t>(signalId)];
    return name.empty() ? kUnknownBands[signalId] : name;
}

std::string_view GnssSystemName(GnssSystem system) {
    switch (system) {
        case S::kGps:
            return "GPS";
        case S::kSbas:
            return "SBAS";
        case S::kGlonass:
            return "GLONASS";
        case S::kGalileo:
            return "Galileo";
        case S::kBeiDou:
            return "BeiDou";
        case S::kQzss:
            return "QZSS";
        case S::kNavIc:
            return "NavIC";
    }
    return "GPS";
}
