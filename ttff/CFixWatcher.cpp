/*
 * Turns received text lines, one per call, into a Line result, and keeps the latest satellite
 * counts and HDOP between calls. Read hands marker lines to ReadUbx, and verifies other lines as
 * NMEA before choosing a branch by sentence type. NMEA and UBX values live in separate members,
 * and the getters fall back to the UBX ones only when NMEA gave nothing. What earlier calls saw
 * also decides whether a UBX epoch may stand for an RMC, so lines must be passed in the order
 * received.
 */
#include "ttff/CFixWatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "fix/Wgs84.h"
#include "nmea/CSentencePipeline.h"
#include "nmea/RmcInfo.h"
#include "nmea/SentenceDecoders.h"
#include "receivers/UbxFrame.h"
#include "ubx/CUbxFramer.h"
#include "ubx/UbxMessages.h"
#include "ubx/UbxTime.h"

namespace {

// The fields between "$" and "*", split at the commas.
std::vector<std::string> Fields(std::u16string_view line) {
    // Starting with one empty field means back() is valid at once and callers can index f[0].
    // Empty fields are kept so positions hold: "$GPGGA,,1*" gives "GPGGA", "" and "1".
    std::vector<std::string> fields(1);
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'*' || c == u'\r' || c == u'\n') {
            break;
        }
        if (c == u',') {
            fields.emplace_back();
        } else {
            fields.back() += c < 0x80 ? static_cast<char>(c) : '?';
        }
    }
    return fields;
}

bool ToNumber(const std::string& text, double& out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be a number, so "12x" fails, though out then already holds 12. strtod
    // also accepts "nan" and exponents, which is why callers check the range themselves.
    return *end == '\0';
}

int ToCount(const std::string& text) {
    double v = 0.0;
    // Empty, non-numeric, negative and 1000 or more all give -1, the same mark the members use for
    // no value; "08" gives 8.
    return ToNumber(text, v) && v >= 0.0 && v < 1000.0 ? static_cast<int>(v) : -1;
}

// hhmmss[.sss] as seconds since midnight.
bool ToTimeOfDay(const std::string& text, double& out) {
    double v = 0.0;
    if (text.size() < 6 || !ToNumber(text, v)) {
        return false;
    }
    if (!(v >= 0.0 && v < 240000.0)) {
        return false;  // NaN, negative, or a day of more than 24 hours
    }
    // 123519.50 gives h = 12, m = 1235 % 100 = 35 and s = 123519.5 - 123500 = 19.5, so 45319.5
    // seconds.
    const int hhmmss = static_cast<int>(v);
    const int h = hhmmss / 10000;
    const int m = hhmmss / 100 % 100;
    const double s = v - hhmmss / 100 * 100;
    // Seconds up to just under 61 let a leap second through, so the result can slightly exceed
    // 86400.
    if (h > 23 || m > 59 || s >= 61.0) {
        return false;
    }
    out = h * 3600.0 + m * 60.0 + s;
    return true;
}

// ddmm.mmmm (latitude) or dddmm.mmmm (longitude) with its hemisphere; false
// for a value out of range (more than `maxDegrees`, minutes of 60 or more).
bool ToDegrees(const std::string& value, const std::string& hemisphere, double maxDegrees,
               double& out) {
    double v = 0.0;
    // The comparison is written so that NaN fails too, and it keeps the cast to int below within
    // range.
    if (!ToNumber(value, v) || hemisphere.size() != 1 || !(v >= 0.0 && v <= maxDegrees * 100.0)) {
        return false;
    }
    // 4807.038 splits into 48 whole degrees and 7.038 minutes, giving 48.1173.
    const double whole = static_cast<int>(v / 100.0);
    const double minutes = v - whole * 100.0;
    if (minutes >= 60.0) {
        return false;
    }
    out = whole + minutes / 60.0;
    if (out > maxDegrees) {
        return false;
    }
    if (hemisphere == "S" || hemisphere == "W") {
        out = -out;
    }
    return true;
}

}  // namespace

CFixWatcher::Line CFixWatcher::ReadUbx(std::u16string_view text) {
    Line out;
    std::string ascii(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i) {
        ascii[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    std::string frame;
    // Eight bytes are the two sync bytes, class, ID, two length bytes and two checksum bytes
    // around an empty payload. A shorter frame would make the size subtractions below wrap around.
    if (!ParseUbxMarkerLine(ascii, frame) || frame.size() < 8) {
        return out;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(frame.data()),
                                              frame.size());
    // The checksum covers class to the end of the payload, so the two sync bytes and the two
    // checksum bytes are left out.
    const auto ck = UbxChecksum(bytes.subspan(2, bytes.size() - 4));
    if (ck[0] != bytes[bytes.size() - 2] || ck[1] != bytes.back()) {
        return out;
    }
    const std::uint8_t cls = bytes[2];
    const std::uint8_t id = bytes[3];
    const std::span<const std::uint8_t> payload = bytes.subspan(6, bytes.size() - 8);
    if (cls != ubx::kClassNav) {
        return out;
    }
    // A navigation epoch stands for an RMC while no RMC sentences come.
    auto epoch = [&](bool valid, double lat, double lon, int numSv) {
        out.checked = true;
        out.epoch = true;
        // The count is tested before it is raised: after an RMC the first two epochs see 0 and 1
        // and do not stand in, while the third sees 2 and does.
        out.rmc = !m_bRmcSeen || m_nEpochsSinceRmc >= 2;
        ++m_nEpochsSinceRmc;
        m_ubxUsed = numSv;
        if (valid && lat != 0.0 && lon != 0.0) {
            out.fix = true;
            out.latitude = lat;
            out.longitude = lon;
        } else {
            out.noFix = true;
        }
    };
    if (id == ubx::kNavPvt) {
        const std::optional<UbxNavPvt> pvt = DecodeNavPvt(payload);
        if (!pvt) {
            return out;
        }
        // Set only once a NAV-PVT has decoded. From then on NAV-SOL is ignored, so a receiver
        // sending both does not have each epoch counted twice.
        m_bPvtSeen = true;
        epoch(pvt->FixOk() && pvt->fixType >= 2 && pvt->fixType <= 5, pvt->latitude,
              pvt->longitude, pvt->numSv);
        if (pvt->TimeValid()) {
            out.hasTime = true;
            const double t = (pvt->hour * 3600 + pvt->minute * 60 + pvt->second) + pvt->nano * 1e-9;
            // The nanoseconds can be negative: 00:00:00 with -250000000 ns gives -0.25, which
            // wraps to 86399.75.
            out.utcSeconds = t < 0.0 ? t + 86400.0 : t;
        }
    } else if (id == ubx::kNavSol && !m_bPvtSeen) {
        const std::optional<UbxNavSol> sol = DecodeNavSol(payload);
        if (!sol) {
            return out;
        }
        double lat = 0.0, lon = 0.0, height = 0.0;
        const bool valid = sol->FixOk() && sol->gpsFix >= 2 && sol->gpsFix <= 5;
        // Without a valid fix the position stays 0, 0 and the ECEF coordinates are not converted.
        if (valid) {
            EcefToGeodetic(Ecef{sol->ecefX, sol->ecefY, sol->ecefZ}, lat, lon, height);
        }
        epoch(valid, lat, lon, sol->numSv);
        if (sol->TowValid()) {
            // GPS time of day: a run's receiver TTFF is a difference of two.
            out.hasTime = true;
            // The time of week is reduced to a time of day: 180000000 ms is 180000 s, less two
            // days of 86400 s, which leaves 7200.
            out.utcSeconds = std::fmod(sol->iTow / 1000.0 + sol->fTow * 1e-9, 86400.0);
        }
    } else if (id == ubx::kNavDop) {
        if (const std::optional<UbxNavDop> dop = DecodeNavDop(payload)) {
            m_ubxHdop = dop->hdop;
        }
    } else if (id == ubx::kNavSat || id == ubx::kNavSvInfo) {
        const std::optional<UbxNavSat> sat =
            id == ubx::kNavSat ? DecodeNavSat(payload) : DecodeNavSvInfo(payload);
        // A message that fails to decode leaves the previous count standing. As with NAV-DOP, only
        // a member changes and the returned Line stays unchecked.
        if (sat) {
            m_ubxInView = static_cast<int>(sat->satellites.size());
        }
    } else if (id == ubx::kNavStatus) {
        if (const std::optional<UbxNavStatus> status = DecodeNavStatus(payload)) {
            out.checked = true;
            out.status = true;
            // Until the receiver has a fix and a non-zero time, reportedTtff keeps kNoValue.
            if (status->FixOk() && status->ttffMs > 0) {
                out.reportedTtff = status->ttffMs / 1000.0;
            }
        }
    }
    return out;
}

CFixWatcher::Line CFixWatcher::Read(std::u16string_view text) {
    if (text.size() > 6 && text.substr(0, 6) == u"# ubx ") {
        return ReadUbx(text);
    }
    Line out;
    if (text.size() < 7 || text[0] != u'$' ||
        !CSentencePipeline::VerifyChecksum(std::u16string(text))) {
        return out;
    }
    out.checked = true;
    const std::vector<std::string> f = Fields(text);
    // Five characters are a two-letter talker and a three-letter type. "PQGSV" also passes and
    // reaches the GSV branch with talker "PQ".
    if (f[0].size() != 5) {
        return out;  // proprietary or unknown
    }
    const std::string talker = f[0].substr(0, 2);
    const std::string type = f[0].substr(2);
    if (type == "RMC") {
        out.rmc = true;
        m_bRmcSeen = true;
        // Restarts the count that ReadUbx tests, so UBX epochs stop standing for an RMC.
        m_nEpochsSinceRmc = 0;
        RmcInfo rmc;
        ParseRmc(std::u16string(text), rmc, nullptr);
        // The time is taken whatever the status, so an RMC without a fix can still carry one.
        out.hasTime = f.size() > 1 && ToTimeOfDay(f[1], out.utcSeconds);
        // A position out of range (latitude 100.67, 1e130) is no fix.
        const bool inRange = std::isfinite(rmc.latitude) && std::isfinite(rmc.longitude) &&
                             std::fabs(rmc.latitude) <= 90.0 &&
                             std::fabs(rmc.longitude) <= 180.0;
        if (rmc.status == 'A' && rmc.latitude != 0.0 && rmc.longitude != 0.0 && inRange) {
            out.fix = true;
            out.latitude = rmc.latitudeHemisphere == 'S' ? -rmc.latitude : rmc.latitude;
            out.longitude = rmc.longitudeHemisphere == 'W' ? -rmc.longitude : rmc.longitude;
        } else {
            out.noFix = true;
        }
    } else if (type == "GGA" && f.size() >= 9) {
        out.hasTime = ToTimeOfDay(f[1], out.utcSeconds);
        // An empty field stores -1, which makes Used() fall back to GSA. The HDOP below differs:
        // an unreadable field keeps the earlier value.
        m_ggaUsed = ToCount(f[7]);
        double hdop = 0.0;
        if (ToNumber(f[8], hdop)) {
            m_hdop = hdop;
        }
        const int quality = ToCount(f[6]);
        // A missing quality is -1 and fails here. If only the longitude is bad, out.latitude is
        // already filled, so callers must test fix before using the position.
        if (quality >= 1 && ToDegrees(f[2], f[3], 90.0, out.latitude) &&
            ToDegrees(f[4], f[5], 180.0, out.longitude)) {
            out.fix = true;
        } else {
            out.noFix = true;
        }
    } else if (type == "GSA" && f.size() >= 17) {
        int used = 0;
        // Fields 3 to 14 are the twelve satellite slots, and the filled ones are counted.
        for (std::size_t i = 3; i < 15; ++i) {
            used += f[i].empty() ? 0 : 1;
        }
        m_gsaUsed = used;
        double hdop = 0.0;
        // GSA supplies the HDOP only while no GGA count is held.
        if (m_ggaUsed < 0 && ToNumber(f[16], hdop)) {
            m_hdop = hdop;
        }
    } else if (type == "GSV" && f.size() >= 4) {
        ReadGsv(talker, f, text);
    } else if ((type == "GLL" && f.size() >= 6) || (type == "ZDA" && f.size() >= 2)) {
        out.hasTime = ToTimeOfDay(type == "GLL" ? f[5] : f[1], out.utcSeconds);
    }
    return out;
}

void CFixWatcher::ReadGsv(const std::string& talker, const std::vector<std::string>& f,
                          std::u16string_view text) {
    GnssGsvInfo gsv;
    const bool quectel = talker == "PQ";
    const bool decoded = quectel ? DecodeQuectelGsv(text, gsv) : DecodeGsv(text, nullptr, gsv, nullptr);
    // Quectel's $PQGSV names its constellation in a field of its own.
    const std::string key = quectel ? talker + std::to_string(gsv.systemId) : talker;
    const int signal = decoded ? gsv.signalId : GnssGsvInfo::kNoSignalId;
    Band* band = nullptr;
    if (f[2] == "1") {
        // A sequence starts: what the signal's last one listed is replaced.
        band = &m_inView[key][signal];
        band->count = ToCount(f[3]);
        // Later messages look the band up without creating it. One whose first message was missed,
        // or was forgotten by Clear() midway, is therefore dropped until the next sequence starts.
        band->satellites.clear();
    } else if (const auto talkerAt = m_inView.find(key); talkerAt != m_inView.end()) {
        const auto bandAt = talkerAt->second.find(signal);
        band = bandAt != talkerAt->second.end() ? &bandAt->second : nullptr;
    }
    if (!decoded || band == nullptr) {
        return;
    }
    std::vector<int>& numbers = band->satellites;
    for (int i = 0; i < gsv.count; ++i) {
        const int number = gsv.sat[i].number;
        // Keeps the list sorted and free of duplicates, as the set_union in TalkerInView needs.
        // With 5 and 12 listed, 7 goes between them and a second 12 is skipped.
        const auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
        if (number > 0 && (at == numbers.end() || *at != number)) {
            numbers.insert(at, number);
        }
    }
}

int CFixWatcher::TalkerInView(const std::map<int, Band>& bands) {
    int largest = 0;
    for (const auto& [signal, band] : bands) {
        largest = std::max(largest, band.count);
    }
    // One signal needs no merging, so its own count stands.
    if (bands.size() < 2) {
        return largest;
    }
    std::vector<int> distinct;
    for (const auto& [signal, band] : bands) {
        std::vector<int> both;
        // The union goes to a separate vector because set_union must not write into its inputs.
        // Signals listing 1, 2, 3 and 2, 3, 4 give four distinct satellites, not six.
        std::set_union(distinct.begin(), distinct.end(), band.satellites.begin(),
                       band.satellites.end(), std::back_inserter(both));
        distinct.swap(both);
    }
    return std::max(largest, static_cast<int>(distinct.size()));
}

int CFixWatcher::Used() const {
    // Zero is a real count, so only a negative value passes the choice on from GGA to GSA to UBX.
    return m_ggaUsed >= 0 ? m_ggaUsed : m_gsaUsed >= 0 ? m_gsaUsed : m_ubxUsed;
}

double CFixWatcher::Hdop() const {
    return std::isnan(m_hdop) ? m_ubxHdop : m_hdop;
}

int CFixWatcher::InView() const {
    // Once a GSV sequence has started, the NMEA total is used even if it is 0; the UBX count
    // serves only while the map is empty.
    if (m_inView.empty()) {
        return m_ubxInView;
    }
    int total = 0;
    for (const auto& [talker, bands] : m_inView) {
        total += TalkerInView(bands);
    }
    return total;
}

void CFixWatcher::Clear() {
    // The flags for NAV-PVT and RMC seen, and the epoch count, are not reset, so the choice of
    // which message stands for an epoch carries on across a reset.
    m_ggaUsed = -1;
    m_gsaUsed = -1;
    m_hdop = kNoValue;
    m_inView.clear();
    m_ubxUsed = -1;
    m_ubxHdop = kNoValue;
    m_ubxInView = -1;
}
