#include "ttff/CFixWatcher.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "nmea/RmcInfo.h"
#include "nmea/SentenceDecoders.h"

namespace {

// The fields between "$" and "*", split at the commas.
std::vector<std::string> Fields(std::u16string_view line) {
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
    return *end == '\0';
}

int ToCount(const std::string& text) {
    double v = 0.0;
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
    const int hhmmss = static_cast<int>(v);
    const int h = hhmmss / 10000;
    const int m = hhmmss / 100 % 100;
    const double s = v - hhmmss / 100 * 100;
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
    if (!ToNumber(value, v) || hemisphere.size() != 1 || !(v >= 0.0 && v <= maxDegrees * 100.0)) {
        return false;
    }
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

CFixWatcher::Line CFixWatcher::Read(std::u16string_view text) {
    Line out;
    if (text.size() < 7 || text[0] != u'$' ||
        !CSentencePipeline::VerifyChecksum(std::u16string(text))) {
        return out;
    }
    out.checked = true;
    const std::vector<std::string> f = Fields(text);
    if (f[0].size() != 5) {
        return out;  // proprietary or unknown
    }
    const std::string talker = f[0].substr(0, 2);
    const std::string type = f[0].substr(2);
    if (type == "RMC") {
        out.rmc = true;
        RmcInfo rmc;
        ParseRmc(std::u16string(text), rmc, nullptr);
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
        m_ggaUsed = ToCount(f[7]);
        double hdop = 0.0;
        if (ToNumber(f[8], hdop)) {
            m_hdop = hdop;
        }
        const int quality = ToCount(f[6]);
        if (quality >= 1 && ToDegrees(f[2], f[3], 90.0, out.latitude) &&
            ToDegrees(f[4], f[5], 180.0, out.longitude)) {
            out.fix = true;
        } else {
            out.noFix = true;
        }
    } else if (type == "GSA" && f.size() >= 17) {
        int used = 0;
        for (std::size_t i = 3; i < 15; ++i) {
            used += f[i].empty() ? 0 : 1;
        }
        m_gsaUsed = used;
        double hdop = 0.0;
        if (m_ggaUsed < 0 && ToNumber(f[16], hdop)) {
            m_hdop = hdop;
        }
    } else if (type == "GSV" && f.size() >= 4 && f[2] == "1") {
        m_inView[talker] = ToCount(f[3]);
    } else if ((type == "GLL" && f.size() >= 6) || (type == "ZDA" && f.size() >= 2)) {
        out.hasTime = ToTimeOfDay(type == "GLL" ? f[5] : f[1], out.utcSeconds);
    }
    return out;
}

int CFixWatcher::Used() const {
    return m_ggaUsed >= 0 ? m_ggaUsed : m_gsaUsed;
}

int CFixWatcher::InView() const {
    if (m_inView.empty()) {
        return -1;
    }
    int total = 0;
    for (const auto& [talker, count] : m_inView) {
        total += count > 0 ? count : 0;
    }
    return total;
}

void CFixWatcher::Clear() {
    m_ggaUsed = -1;
    m_gsaUsed = -1;
    m_hdop = kNoValue;
    m_inView.clear();
}
