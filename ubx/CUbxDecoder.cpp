/*
 * Sorts each frame by class and id, decodes it, and either keeps the result for later or turns it
 * into a fix or a sky. NAV-DOP, NAV-POSLLH and NAV-TIMEUTC are just held: an epoch reads them when
 * its NAV-PVT or NAV-SOL arrives, so they count for that epoch if they come before it. Satellites
 * and signals are held apart, and BuildSky joins them into a fresh list each time, which replaces
 * the shown one if it differs. The handlers' return values tell the caller which getters have
 * news.
 */
#include "ubx/CUbxDecoder.h"

#include <algorithm>
#include <cmath>

#include "fix/Wgs84.h"
#include "nmea/GnssNumbering.h"
#include "ubx/UbxTime.h"

namespace {

// The bands of u-blox's signal ids, by gnssId (0 GPS ... 7 NavIC) and sigId.
struct SignalRow {
    int gnssId;
    int sigId;
    const char* band;
};

// Several sigIds may share a band: GPS 3 and 4 are both L2. BuildSky relies on this to fold them
// into one entry per satellite, so a changed band text also changes what is merged.
constexpr SignalRow kSignals[] = {
    {0, 0, "L1"},  {0, 3, "L2"},   {0, 4, "L2"},   {0, 6, "L5"},   {0, 7, "L5"},   // GPS L1 C/A, L2 CL/CM, L5 I/Q
    {1, 0, "L1"},                                                                  // SBAS L1 C/A
    {2, 0, "E1"},  {2, 1, "E1"},   {2, 3, "E5a"},  {2, 4, "E5a"},  {2, 5, "E5b"},  // Galileo E1 C/B, E5a I/Q, E5b I/Q
    {2, 6, "E5b"}, {2, 8, "E6"},   {2, 9, "E6"},   {2, 10, "E6"},                  // Galileo E6 B/C/A
    {3, 0, "B1I"}, {3, 1, "B1I"},  {3, 2, "B2I"},  {3, 3, "B2I"},  {3, 4, "B3I"},  // BeiDou B1I, B2I D1/D2, B3I
    {3, 5, "B1C"}, {3, 6, "B1C"},  {3, 7, "B2a"},  {3, 8, "B2a"},  {3, 10, "B3I"}, // BeiDou B1C, B2a
    {5, 0, "L1"},  {5, 1, "L1"},   {5, 4, "L2"},   {5, 5, "L2"},   {5, 8, "L5"},   // QZSS L1 C/A, L1S, L2 CM/CL, L5 I
    {5, 9, "L5"},  {5, 12, "L1"},                                                  // QZSS L5 Q, L1C/B
    {6, 0, "L1"},  {6, 2, "L2"},                                                   // GLONASS L1 OF, L2 OF
    {7, 0, "L5"},                                                                  // NavIC L5 A
};

// 2D, 3D, GNSS with dead reckoning, and time only (a timing receiver on
// its surveyed position).
bool IsFixType(std::uint8_t fixType) {
    return fixType >= 2 && fixType <= 5;
}

// The mode the fix type says, whether or not the receiver flags the fix good.
int ModeOf(std::uint8_t fixType) {
    // Types 3, 4 and 5 give 3; 0, 1 and those above 5 give 1. The epoch handlers fill in a
    // position from mode 2 on, so with 1 it stays NaN.
    return fixType == 2 ? 2 : IsFixType(fixType) ? 3 : 1;
}

}  // namespace

std::optional<GnssSystem> SystemOfGnssId(int gnssId) {
    switch (gnssId) {
        case 0:
            return GnssSystem::kGps;
        case 1:
            return GnssSystem::kSbas;
        case 2:
            return GnssSystem::kGalileo;
        case 3:
            return GnssSystem::kBeiDou;
        case 5:
            return GnssSystem::kQzss;
        case 6:
            return GnssSystem::kGlonass;
        case 7:
            return GnssSystem::kNavIc;
        default:
            // BuildSky drops a satellite or signal without a system, so gnssId 4 does not reach
            // the sky.
            return std::nullopt;
    }
}

std::string UbxBandName(int gnssId, int sigId) {
    for (const SignalRow& row : kSignals) {
        if (row.gnssId == gnssId && row.sigId == sigId) {
            return row.band;
        }
    }
    return "sig " + std::to_string(sigId);
}

void CUbxDecoder::Count(std::uint8_t messageClass, std::uint8_t id) {
    ++m_counts.frames;
    // Class and id together index the table directly: class 0x01 with id 0x07 is slot 0x0107, or
    // 263. A negative entry means the message has not been seen yet.
    std::int16_t& index = m_countIndex[static_cast<std::size_t>(messageClass << 8 | id)];
    if (index < 0) {
        // The size before the append is the new entry's position. The name is thus made once per
        // message, and later frames just raise the number.
        index = static_cast<std::int16_t>(m_byMessage.size());
        m_byMessage.emplace_back(UbxMessageName(messageClass, id), 0);
    }
    ++m_byMessage[static_cast<std::size_t>(index)].second;
}

unsigned CUbxDecoder::OnFrame(std::uint8_t messageClass, std::uint8_t id,
                              std::span<const std::uint8_t> payload) {
    // Counted before decoding, so the total includes the frames that end up as unknown or damaged.
    Count(messageClass, id);
    // The messages decoded, by class and id; a decoder that refuses the
    // payload's length leaves everything as it was.
    auto damaged = [this] {
        ++m_counts.damaged;
        return static_cast<unsigned>(kNothing);
    };
    const std::uint16_t key = static_cast<std::uint16_t>(messageClass << 8 | id);
    switch (key) {
        case ubx::kClassNav << 8 | ubx::kNavPvt: {
            const std::optional<UbxNavPvt> pvt = DecodeNavPvt(payload);
            return pvt ? OnNavPvt(*pvt) : damaged();
        }
        case ubx::kClassNav << 8 | ubx::kNavSol: {
            const std::optional<UbxNavSol> sol = DecodeNavSol(payload);
            return sol ? OnNavSol(*sol) : damaged();
        }
        case ubx::kClassNav << 8 | ubx::kNavPosLlh: {
            m_posLlh = DecodeNavPosLlh(payload);
            return m_posLlh ? kNothing : damaged();
        }
        case ubx::kClassNav << 8 | ubx::kNavDop: {
            // Decoded into a local first: a refused payload returns before the assignment and the
            // last good DOPs stay in use. NAV-TIMEUTC, NAV-STATUS and MON-VER below follow the
            // same order.
            std::optional<UbxNavDop> dop = DecodeNavDop(payload);
            if (!dop) {
                return damaged();
            }
            m_dop = dop;
            return kNothing;
        }
        case ubx::kClassNav << 8 | ubx::kNavTimeUtc: {
            std::optional<UbxNavTimeUtc> time = DecodeNavTimeUtc(payload);
            if (!time) {
                return damaged();
            }
            m_timeUtc = time;
            return kNothing;
        }
        case ubx::kClassNav << 8 | ubx::kNavStatus: {
            std::optional<UbxNavStatus> status = DecodeNavStatus(payload);
            if (!status) {
                return damaged();
            }
            m_status = status;
            return kStatus;
        }
        case ubx::kClassNav << 8 | ubx::kNavSat:
        case ubx::kClassNav << 8 | ubx::kNavSvInfo: {
            if (!m_bSkyWanted) {
                // The layout is 8 bytes and then 12 per satellite, the count standing at byte 5 in
                // NAV-SAT and at byte 4 in NAV-SVINFO: 10 satellites make 128 bytes. The size is
                // tested before the count is read, as a short payload has no such byte.
                const std::size_t count = payload.size() >= 8 ? payload[id == ubx::kNavSat ? 5 : 4] : 0;
                return payload.size() >= 8 && payload.size() == 8 + 12 * count ? kNothing : damaged();
            }
            std::optional<UbxNavSat> sat =
                id == ubx::kNavSat ? DecodeNavSat(payload) : DecodeNavSvInfo(payload);
            return sat ? OnSatellites(std::move(*sat)) : damaged();
        }
        case ubx::kClassNav << 8 | ubx::kNavSig: {
            if (!m_bSkyWanted) {
                // As above with 16 bytes per signal: 10 signals make 168 bytes.
                const std::size_t count = payload.size() >= 8 ? payload[5] : 0;
                return payload.size() >= 8 && payload.size() == 8 + 16 * count ? kNothing : damaged();
            }
            std::optional<UbxNavSig> sig = DecodeNavSig(payload);
            return sig ? OnSignals(std::move(*sig)) : damaged();
        }
        case ubx::kClassMon << 8 | ubx::kMonVer: {
            std::optional<UbxMonVer> version = DecodeMonVer(payload);
            if (!version) {
                return damaged();
            }
            m_version = std::move(version);
            return kVersion;
        }
        case ubx::kClassAck << 8 | ubx::kAckAck:
        case ubx::kClassAck << 8 | ubx::kAckNak: {
            // Both answers share this case, so the decoder needs the id to tell an acceptance from
            // a refusal.
            const std::optional<UbxAck> ack = DecodeAck(id, payload);
            if (!ack) {
                return damaged();
            }
            m_ack = *ack;
            return kAck;
        }
        default:
            ++m_counts.unknown;
            return kNothing;
    }
}

unsigned CUbxDecoder::OnNavPvt(const UbxNavPvt& pvt) {
    // Nothing sets this back, ClearSky included: from the first NAV-PVT on, this decoder ignores
    // NAV-SOL, and one epoch is not reported twice.
    m_bPvtSeen = true;
    UbxFix fix;
    fix.source = "NAV-PVT";
    fix.iTow = pvt.iTow;
    fix.hasDate = pvt.DateValid();
    fix.hasTime = pvt.TimeValid();
    if (fix.hasTime) {
        // With a time but no date the days are 0 and utcMs is a bare time of day. It can fall
        // below zero, as nano may be negative: 00:00:00 with -400000000 ns gives -400 ms, which
        // UtcSeconds() wraps to 86399.6.
        const std::int64_t days = fix.hasDate ? DaysFromCivil(pvt.year, pvt.month, pvt.day) : 0;
        fix.utcMs = days * 86400000 + (pvt.hour * 3600 + pvt.minute * 60 + pvt.second) * 1000LL +
                    static_cast<std::int64_t>(std::llround(pvt.nano / 1e6));
    }
    // Both halves are needed. A 3D fix not flagged good still has mode 3 and a position, but is
    // not valid.
    fix.valid = pvt.FixOk() && IsFixType(pvt.fixType);
    fix.mode = ModeOf(pvt.fixType);
    if (fix.mode >= 2) {
        fix.latitude = pvt.latitude;
        fix.longitude = pvt.longitude;
        fix.altitudeHae = pvt.heightM;
        fix.altitudeMsl = pvt.mslM;
        fix.speed = pvt.groundSpeed;
        fix.course = pvt.heading;
        fix.horizontalAccuracy = pvt.hAccM;
        fix.verticalAccuracy = pvt.vAccM;
    }
    fix.used = pvt.numSv;
    fix.pdop = pvt.pdop;
    // The whole record is replaced, so no value of the previous epoch lingers. FinishFix works on
    // m_fix and therefore has to come after this.
    m_fix = fix;
    return kEpoch | (FinishFix() ? kSky : kNothing);
}

unsigned CUbxDecoder::OnNavSol(const UbxNavSol& sol) {
    if (m_bPvtSeen) {
        return kNothing;  // NAV-PVT makes the epochs
    }
    UbxFix fix;
    fix.source = "NAV-SOL";
    fix.iTow = sol.iTow;
    if (sol.TowValid() && sol.WeekValid()) {
        // Week and iTow give the GPS time in whole milliseconds; fTow is the remainder in
        // nanoseconds, rounded to the nearest one. GPS time runs ahead of UTC by the leap seconds:
        // with 18 of them, 18000 ms are taken off.
        const std::int64_t gps =
            GpsTimeMs(sol.week, sol.iTow) + static_cast<std::int64_t>(std::llround(sol.fTow / 1e6));
        fix.utcMs = gps - GpsLeapSeconds(gps) * 1000LL;
        // The iTow must match exactly, otherwise the time of another epoch would be given to this
        // one.
        if (m_timeUtc && m_timeUtc->UtcValid() && m_timeUtc->iTow == sol.iTow) {
            // The receiver's own UTC of the epoch knows the leap seconds for sure.
            fix.utcMs = DaysFromCivil(m_timeUtc->year, m_timeUtc->month, m_timeUtc->day) * 86400000 +
                        (m_timeUtc->hour * 3600 + m_timeUtc->minute * 60 + m_timeUtc->second) * 1000LL +
                        static_cast<std::int64_t>(std::llround(m_timeUtc->nano / 1e6));
        }
        fix.hasTime = true;
        fix.hasDate = true;
    }
    fix.valid = sol.FixOk() && IsFixType(sol.gpsFix);
    fix.mode = ModeOf(sol.gpsFix);
    if (fix.mode >= 2) {
        // NAV-SOL gives the position as Earth-centred metres, from which latitude, longitude and
        // ellipsoid height are computed. Speed, course and the accuracies stay NaN on this path.
        EcefToGeodetic(Ecef{sol.ecefX, sol.ecefY, sol.ecefZ}, fix.latitude, fix.longitude,
                       fix.altitudeHae);
        // The height above sea level comes from NAV-POSLLH of the same epoch; without one it stays
        // NaN.
        if (m_posLlh && m_posLlh->iTow == sol.iTow) {
            fix.altitudeMsl = m_posLlh->mslM;
        }
    }
    fix.used = sol.numSv;
    fix.pdop = sol.pdop;
    m_fix = fix;
    return kEpoch | (FinishFix() ? kSky : kNothing);
}

// Completes m_fix with the held DOPs and carries its time and mode over to the sky. The PDOP of
// NAV-DOP takes the place of the one in the epoch's own message.
bool CUbxDecoder::FinishFix() {
    if (m_dop) {
        m_fix.hdop = m_dop->hdop;
        m_fix.vdop = m_dop->vdop;
        m_fix.pdop = m_dop->pdop;
    }
    if (m_fix.hasTime && m_bSkyWanted) {
        m_sky.time = NmeaTimeOfDay(m_fix.utcMs);
    }
    // Compared before the mode is overwritten. The new time is left out of the result, or each
    // epoch with a time would report a changed sky.
    const bool changed = m_sky.fixMode != m_fix.mode;
    m_sky.fixMode = m_fix.mode;
    return changed;
}

// Waiting applies when the held signals are 1 to 2000 ms older: signals of 100000 and satellites
// of 101000 wait for the next NAV-SIG. At 103000 the signals are taken to have stopped and the sky
// is built at once, as it is when iTow starts again at a new week.
unsigned CUbxDecoder::OnSatellites(UbxNavSat sat) {
    // A receiver that sends NAV-SIG sends it after NAV-SAT in each epoch: the
    // sky waits for it, so that a satellite's bands do not come and go.
    const bool signalsDue = m_sig && m_sig->iTow != sat.iTow &&
                            static_cast<std::int64_t>(sat.iTow) - m_sig->iTow > 0 &&
                            static_cast<std::int64_t>(sat.iTow) - m_sig->iTow <= 2000;
    m_sat = std::move(sat);
    if (signalsDue) {
        return kNothing;
    }
    return BuildSky() ? kSky : kNothing;
}

unsigned CUbxDecoder::OnSignals(UbxNavSig sig) {
    m_sig = std::move(sig);
    return BuildSky() ? kSky : kNothing;
}

// The held messages go too: otherwise the next build would bring back satellites from before the
// reset, or NAV-SAT would wait for signals. The fix and the held DOPs stay.
void CUbxDecoder::ClearSky() {
    m_sat.reset();
    m_sig.reset();
    m_sky = GnssSky{};
}

namespace {

// A C/N0 of 0 is a signal not tracked: no SNR, as an empty NMEA field gives.
int Cn0(int cno) {
    return cno > 0 ? cno : -1;
}

}  // namespace

// Rebuilds the list from the held messages in three steps: satellites, then signals over them,
// then a fixed order. Returns true if the result differs from the shown list.
bool CUbxDecoder::BuildSky() {
    // The signals count for the satellites when they are of the same epoch
    // as the satellites, or when only signals come.
    const UbxNavSig* sig = nullptr;
    // The times are widened to signed 64 bits before subtracting, since the unsigned difference
    // would wrap when the signals are the older ones. Up to 2000 ms apart, either way, they are
    // joined.
    if (m_sig && (!m_sat || std::abs(static_cast<std::int64_t>(m_sig->iTow) -
                                     static_cast<std::int64_t>(m_sat->iTow)) <= 2000)) {
        sig = &*m_sig;
    }
    std::vector<SkySatellite> satellites;
    auto find = [&satellites](GnssSystem system, int prn) -> std::size_t {
        for (std::size_t i = 0; i < satellites.size(); ++i) {
            if (satellites[i].system == system && satellites[i].prn == prn) {
                return i;
            }
        }
        // The size stands for "not found"; the callers compare against it.
        return satellites.size();
    };
    if (m_sat) {
        for (const UbxSatellite& u : m_sat->satellites) {
            const std::optional<GnssSystem> system = SystemOfGnssId(u.gnssId);
            // If a satellite is listed twice, its first entry stands.
            if (!system || find(*system, u.svId) != satellites.size()) {
                continue;
            }
            SkySatellite s;
            s.system = *system;
            s.prn = static_cast<std::uint16_t>(u.svId);
            if (u.hasPosition) {
                s.elevation = u.elevation;
                s.azimuth = u.azimuth;
            }
            s.snr.push_back({std::string(BandName(*system, -1)), Cn0(u.cno)});
            s.used = u.used;
            satellites.push_back(std::move(s));
        }
    }
    if (sig != nullptr) {
        // A satellite's signals replace its one C/N0, each band once (the
        // strongest of its signals there).
        std::vector<bool> replaced(satellites.size(), false);
        // A satellite that has no signal in this list keeps the single C/N0 set above.
        for (const UbxSignal& u : sig->signalList) {
            const std::optional<GnssSystem> system = SystemOfGnssId(u.gnssId);
            if (!system) {
                continue;
            }
            std::size_t i = find(*system, u.svId);
            if (i == satellites.size()) {
                SkySatellite added;  // a satellite the satellite list does not hold
                added.system = *system;
                added.prn = static_cast<std::uint16_t>(u.svId);
                satellites.push_back(std::move(added));
                // Keeps replaced in step with satellites, as both are read with the same index.
                replaced.push_back(false);
            }
            // Taken after the append above, which may move the vector's elements and leave an
            // earlier reference dangling.
            SkySatellite& s = satellites[i];
            // Cleared at the satellite's first signal alone, so that its further signals add to
            // the list.
            if (!replaced[i]) {
                s.snr.clear();
                replaced[i] = true;
            }
            const std::string band = UbxBandName(u.gnssId, u.sigId);
            auto same = std::find_if(s.snr.begin(), s.snr.end(),
                                     [&band](const BandSnr& b) { return b.band == band; });
            if (same == s.snr.end()) {
                s.snr.push_back({band, Cn0(u.cno)});
            } else {
                // An untracked signal is -1 and loses to a tracked one: L2 signals of 0 and 31
                // give 31.
                same->snr = std::max(same->snr, Cn0(u.cno));
            }
            // Without a satellite list, one used signal is enough to mark the satellite as used.
            if (!m_sat) {
                s.used = s.used || u.used;
            }
        }
    }
    for (SkySatellite& s : satellites) {
        // The system's primary band first, the others as the receiver listed them.
        const std::string_view primary = BandName(s.system, -1);
        // If the primary is L1, then L5, L2, L1 becomes L1, L5, L2.
        std::stable_partition(s.snr.begin(), s.snr.end(),
                              [primary](const BandSnr& b) { return b.band == primary; });
    }
    // Sorting makes the comparison below independent of the order in which the receiver lists its
    // satellites. System and number are unique here, so no ties arise.
    std::sort(satellites.begin(), satellites.end(),
              [](const SkySatellite& a, const SkySatellite& b) {
                  return a.system != b.system ? a.system < b.system : a.prn < b.prn;
              });
    if (satellites == m_sky.satellites) {
        return false;
    }
    m_sky.satellites = std::move(satellites);
    return true;
}
