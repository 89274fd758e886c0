/*
 * Turns one simulated second into u-blox navigation frames: status, dilution of precision,
 * position with time, satellites and, for a dual-band receiver, signals. Each frame is built in a
 * zero-filled payload, so a field that is not set reads as 0. The formatter remembers when the
 * receiver started and how long its first fix took, so epochs must come in time order, and a
 * restart takes effect with the next epoch.
 */
#include "sim/CUbxFormatter.h"

#include <cmath>

#include "receivers/UbxFrame.h"

namespace {

// A payload of fixed size, written field by field at byte offsets. Put does not check bounds: the
// offset plus n must stay within the size given.
class Payload {
public:
    explicit Payload(std::size_t size) : m_bytes(size, 0) {}
    void Put(std::size_t at, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            // Lowest byte first, whatever the host's byte order: 0x1234 with n = 2 is stored as 34
            // 12.
            m_bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    // Rounded, then cast through a signed type so that negative values keep their two's complement
    // bits. The scaled value must fit 32 bits: 180 degrees times 1e7 is 1800000000, below
    // 2147483647.
    void I4(std::size_t at, double v) { Put(at, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v))), 4); }
    std::string Frame(std::uint8_t id) const {
        const std::vector<std::uint8_t> f = UbxFrame(0x01, id, m_bytes);
        return std::string(f.begin(), f.end());
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// u-blox's gnssId of a system, and the sigId of its first and second band
// (L1 C/A, L5 Q; E1 C, E5a Q; B1I D1, B2a; GLONASS L1 OF, L2 OF).
struct SystemIds {
    int gnssId;
    int firstSignal;
    int secondSignal;
};
SystemIds IdsOf(SimSystem system) {
    switch (system) {
        case SimSystem::Gps:
            return {0, 0, 7};
        case SimSystem::Glonass:
            return {6, 0, 2};
        case SimSystem::Galileo:
            return {2, 0, 4};
        case SimSystem::BeiDou:
            return {3, 0, 7};
    }
    return {0, 0, 7};
}

// GPS time of week in ms of a UTC second (18 leap seconds).
std::uint32_t TimeOfWeekMs(std::int64_t utc) {
    // 315964800 is the start of GPS time, 6 January 1980, as a Unix time. That very second gives
    // 18, hence 18000 ms. Earlier times would turn negative.
    const std::int64_t gps = utc - 315964800 + 18;
    return static_cast<std::uint32_t>((gps % 604800) * 1000);
}

}  // namespace

std::vector<std::string> CUbxFormatter::Format(const SimEpoch& epoch) {
    // The first epoch after a restart becomes time zero, and the first-fix time is measured anew.
    if (m_bRestarted) {
        m_bRestarted = false;
        m_startTime = epoch.time;
        m_ttffMs = 0;
    }
    const bool fix = epoch.HasFix();
    // 0 means no fix yet, so a fix in the very first epoch counts as 1 s. Start 100 and fix at 130
    // give 30000 ms, kept through later losses of the fix until a restart.
    if (fix && m_ttffMs == 0) {
        m_ttffMs = static_cast<std::uint32_t>(std::max<std::int64_t>(1, epoch.time - m_startTime) * 1000);
    }
    const std::uint32_t iTow = TimeOfWeekMs(epoch.time);
    const std::uint8_t fixType = epoch.fixMode == 3 ? 3 : epoch.fixMode == 2 ? 2 : 0;
    std::vector<std::string> frames;

    Payload status(16);  // NAV-STATUS
    status.Put(0, iTow, 4);
    status.Put(4, fixType, 1);
    // The 0x0C bits are set with or without a fix; only 0x01 follows it.
    status.Put(5, (fix ? 0x01 : 0x00) | 0x0C, 1);
    status.Put(8, fix ? m_ttffMs : 0, 4);
    status.Put(12, static_cast<std::uint64_t>(epoch.time - m_startTime) * 1000, 4);
    frames.push_back(status.Frame(0x03));

    Payload dop(18);  // NAV-DOP
    dop.Put(0, iTow, 4);
    // Sent in hundredths: 1.25 becomes 125.
    dop.Put(6, static_cast<std::uint64_t>(std::lround(epoch.pdop * 100)), 2);
    dop.Put(10, static_cast<std::uint64_t>(std::lround(epoch.vdop * 100)), 2);
    dop.Put(12, static_cast<std::uint64_t>(std::lround(epoch.hdop * 100)), 2);
    frames.push_back(dop.Frame(0x04));

    Payload pvt(92);  // NAV-PVT
    const std::int64_t days = epoch.time / 86400;
    const std::int64_t inDay = epoch.time % 86400;
    // The date of a day since 1970 (Howard Hinnant's civil_from_days).
    const std::int64_t z = days + 719468;
    // Years are counted from 1 March so that a leap day comes last, and eras are blocks of 400
    // years. For day 11016, z is 730484, era 4, doe 146096, yoe 399, doy 365 and mp 11, which
    // gives 29 February 2000.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 is March; 10 and 11 are January and February, which belong to the next calendar year.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    pvt.Put(0, iTow, 4);
    pvt.Put(4, static_cast<std::uint64_t>(year), 2);
    pvt.Put(6, static_cast<std::uint64_t>(month), 1);
    pvt.Put(7, static_cast<std::uint64_t>(day), 1);
    pvt.Put(8, static_cast<std::uint64_t>(inDay / 3600), 1);
    pvt.Put(9, static_cast<std::uint64_t>(inDay / 60 % 60), 1);
    pvt.Put(10, static_cast<std::uint64_t>(inDay % 60), 1);
    pvt.Put(11, 0x07, 1);  // date, time, fully resolved
    pvt.Put(20, fixType, 1);
    pvt.Put(21, fix ? 0x01 : 0x00, 1);
    pvt.Put(23, epoch.used.size(), 1);
    // Without a fix the position, accuracy and motion fields stay 0.
    if (fix) {
        pvt.I4(24, epoch.longitude * 1e7);
        pvt.I4(28, epoch.latitude * 1e7);
        pvt.I4(32, (epoch.altitude + 47.0) * 1000.0);  // the geoid 47 m below the ellipsoid here
        pvt.I4(36, epoch.altitude * 1000.0);
        pvt.I4(40, epoch.sigmaHorizontal * 1000.0);  // the receiver's accuracy estimates
        pvt.I4(44, epoch.sigmaVertical * 1000.0);
        // Knots to mm/s: 10 knots become 5144.
        pvt.I4(60, epoch.speedKnots * 0.514444 * 1000.0);
        pvt.I4(64, epoch.course * 1e5);
    }
    pvt.Put(76, static_cast<std::uint64_t>(std::lround(epoch.pdop * 100)), 2);
    frames.push_back(pvt.Frame(0x07));

    auto used = [&epoch](const SimEpoch::Satellite& s) {
        for (const int key : epoch.used) {
            if (key == s.Key()) {
                return true;
            }
        }
        return false;
    };
    // The count goes into a single byte, so the payload can describe at most 255 satellites.
    Payload sat(8 + 12 * epoch.satellites.size());  // NAV-SAT
    sat.Put(0, iTow, 4);
    sat.Put(4, 1, 1);
    sat.Put(5, epoch.satellites.size(), 1);
    std::size_t signals = 0;
    for (std::size_t i = 0; i < epoch.satellites.size(); ++i) {
        const SimEpoch::Satellite& s = epoch.satellites[i];
        const std::size_t at = 8 + 12 * i;
        sat.Put(at, static_cast<std::uint64_t>(IdsOf(s.system).gnssId), 1);
        sat.Put(at + 1, static_cast<std::uint64_t>(s.prn), 1);
        sat.Put(at + 2, static_cast<std::uint64_t>(s.snr < 0 ? 0 : s.snr), 1);
        // Cast through a signed byte so that an elevation of -5 is stored as 0xFB.
        sat.Put(at + 3, static_cast<std::uint8_t>(static_cast<std::int8_t>(s.elevation)), 1);
        sat.Put(at + 4, static_cast<std::uint64_t>(s.azimuth), 2);
        // A negative snr means no signal and gives quality 1; a received satellite in the fix
        // gives 7 | 8 = 15.
        sat.Put(at + 8, (s.snr < 0 ? 1u : 7u) | (used(s) ? 0x08u : 0u), 4);
        signals += 1 + (s.secondBand ? 1 : 0);
    }
    frames.push_back(sat.Frame(0x35));

    if (m_bDualBand) {
        // Sized by the count from the satellite loop. The loop below must add the same entries,
        // one per satellite and one more for a second band, or Put would write past the end.
        Payload sig(8 + 16 * signals);  // NAV-SIG
        sig.Put(0, iTow, 4);
        sig.Put(5, signals, 1);
        std::size_t k = 0;
        for (const SimEpoch::Satellite& s : epoch.satellites) {
            const SystemIds ids = IdsOf(s.system);
            for (int band = 0; band < (s.secondBand ? 2 : 1); ++band) {
                const std::size_t at = 8 + 16 * k++;
                const int snr = band == 0 ? s.snr : s.snr2;
                sig.Put(at, static_cast<std::uint64_t>(ids.gnssId), 1);
                sig.Put(at + 1, static_cast<std::uint64_t>(s.prn), 1);
                sig.Put(at + 2, static_cast<std::uint64_t>(band == 0 ? ids.firstSignal : ids.secondSignal), 1);
                sig.Put(at + 6, static_cast<std::uint64_t>(snr < 0 ? 0 : snr), 1);
                sig.Put(at + 7, snr < 0 ? 1 : 7, 1);
                // Judged per band: a satellite in the fix whose second band has no signal is
                // marked as used on the first only.
                sig.Put(at + 10, used(s) && snr >= 0 ? 0x08 : 0x00, 2);
            }
        }
        frames.push_back(sig.Frame(0x43));
    }
    return frames;
}
