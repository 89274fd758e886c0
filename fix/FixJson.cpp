#include "fix/FixJson.h"

#include <cmath>
#include <cstdio>

#include "json/JsonText.h"

namespace {

void Number(std::string& out, const char* key, const std::optional<double>& value,
            int decimals) {
    out += ",\"";
    out += key;
    out += "\":";
    if (value) {
        AppendJsonNumber(out, *value, decimals);
    } else {
        out += "null";
    }
}

void Count(std::string& out, const char* key, int value) {
    Number(out, key, value >= 0 ? std::optional<double>(value) : std::nullopt, 0);
}

void Text(std::string& out, const std::string& text) {
    AppendJsonString(out, text);
}

}  // namespace

std::string FixModeText(FixRecord::Mode mode) {
    switch (mode) {
        case FixRecord::Mode::NoFix:
            return "none";
        case FixRecord::Mode::Fix2D:
            return "2d";
        case FixRecord::Mode::Fix3D:
            return "3d";
        case FixRecord::Mode::Unknown:
            break;
    }
    return "";
}

std::string FixJson(const FixRecord& fix) {
    std::string out = "{\"time\":";
    if (fix.utcSeconds && std::isfinite(*fix.utcSeconds)) {
        // Milliseconds, rounded once, so that 59.9996 s reads 00:01:00.000.
        const long long ms = std::llround(*fix.utcSeconds * 1000.0);
        char text[32];
        std::snprintf(text, sizeof text, "\"%02lld:%02lld:%02lld.%03lld\"", ms / 3600000 % 100,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        out += text;
    } else {
        out += "null";
    }
    out += ",\"date\":";
    if (fix.year > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\"", fix.year % 10000, fix.month % 100,
                      fix.day % 100);
        out += text;
    } else {
        out += "null";
    }
    out += ",\"mode\":";
    const std::string mode = FixModeText(fix.mode);
    if (mode.empty()) {
        out += "null";
    } else {
        Text(out, mode);
    }
    Count(out, "quality", fix.quality);
    Number(out, "lat", fix.latitude, 9);
    Number(out, "lon", fix.longitude, 9);
    Number(out, "alt", fix.altitudeMsl, 3);
    Number(out, "alt_hae", fix.altitudeEllipsoid, 3);
    Number(out, "geoid_sep", fix.geoidSeparation, 3);
    Number(out, "speed", fix.speed, 3);
    Number(out, "course", fix.course, 2);
    Number(out, "climb", fix.climb, 3);
    Count(out, "used", fix.used);
    Number(out, "hdop", fix.hdop, 2);
    Number(out, "vdop", fix.vdop, 2);
    Number(out, "pdop", fix.pdop, 2);
    Number(out, "sigma_lat", fix.sigmaLatitude, 3);
    Number(out, "sigma_lon", fix.sigmaLongitude, 3);
    Number(out, "sigma_alt", fix.sigmaAltitude, 3);
    Number(out, "rms", fix.rangeRms, 3);
    Number(out, "h_acc", fix.horizontalAccuracy, 3);
    Number(out, "v_acc", fix.verticalAccuracy, 3);
    out += ",\"mode_indicator\":";
    if (fix.modeIndicator >= 0x20 && fix.modeIndicator < 0x7F) {
        Text(out, std::string(1, fix.modeIndicator));
    } else {
        out += "null";
    }
    out += ",\"source\":";
    Text(out, fix.source == FixRecord::Source::Ubx ? "UBX" : "NMEA");
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < fix.messages.size(); ++i) {
        out += i ? "," : "";
        Text(out, fix.messages[i]);
    }
    out += "]}";
    return out;
}
