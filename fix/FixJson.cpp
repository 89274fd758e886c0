/*
 * Writes a fix as a single JSON object by appending to one string from front to back. The time,
 * date and mode are formatted by hand, the numeric members come from a table that pairs each key
 * with a FixRecord member, and the indicator, source and messages close the object. Members
 * without a value are written as null and not dropped, so the set of keys and their order stay the
 * same for each fix.
 */
#include "fix/FixJson.h"

#include <cmath>
#include <cstdio>

#include "json/JsonText.h"

namespace {

// Starts with a comma, so it can't write an object's first member. The key goes out unescaped and
// must need no escaping.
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
    // Negative means unknown and becomes null; a count of 0 is a real value and is written as 0.
    Number(out, key, value >= 0 ? std::optional<double>(value) : std::nullopt, 0);
}

void Text(std::string& out, const std::string& text) {
    AppendJsonString(out, text);
}

// The record's numbers in the order they are written: each a value that may
// be missing, written with its decimals, or a count (-1: unknown).
struct Field {
    // Exactly one of the two member pointers is set in a row; FixJson tests number and otherwise
    // follows count.
    const char* key;
    std::optional<double> FixRecord::*number;  // null for a count
    int FixRecord::*count;
    int decimals;
};

// A new row is all a further number needs. Nine decimals of a degree are about 0.1 mm on the
// ground.
constexpr Field kFields[] = {
    {"quality", nullptr, &FixRecord::quality, 0},
    {"lat", &FixRecord::latitude, nullptr, 9},
    {"lon", &FixRecord::longitude, nullptr, 9},
    {"alt", &FixRecord::altitudeMsl, nullptr, 3},
    {"alt_hae", &FixRecord::altitudeEllipsoid, nullptr, 3},
    {"geoid_sep", &FixRecord::geoidSeparation, nullptr, 3},
    {"speed", &FixRecord::speed, nullptr, 3},
    {"course", &FixRecord::course, nullptr, 2},
    {"climb", &FixRecord::climb, nullptr, 3},
    {"used", nullptr, &FixRecord::used, 0},
    {"hdop", &FixRecord::hdop, nullptr, 2},
    {"vdop", &FixRecord::vdop, nullptr, 2},
    {"pdop", &FixRecord::pdop, nullptr, 2},
    {"sigma_lat", &FixRecord::sigmaLatitude, nullptr, 3},
    {"sigma_lon", &FixRecord::sigmaLongitude, nullptr, 3},
    {"sigma_alt", &FixRecord::sigmaAltitude, nullptr, 3},
    {"rms", &FixRecord::rangeRms, nullptr, 3},
    {"h_acc", &FixRecord::horizontalAccuracy, nullptr, 3},
    {"v_acc", &FixRecord::verticalAccuracy, nullptr, 3},
};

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
    // Empty stands for Unknown, which FixJson turns into null.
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
        // The remainders limit the digits of each part, so the text fits the buffer whatever the
        // record holds.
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
    for (const Field& field : kFields) {
        if (field.number) {
            Number(out, field.key, fix.*field.number, field.decimals);
        } else {
            Count(out, field.key, fix.*field.count);
        }
    }
    out += ",\"mode_indicator\":";
    // Only printable ASCII is passed on; the 0 of an unknown indicator ends up as null.
    if (fix.modeIndicator >= 0x20 && fix.modeIndicator < 0x7F) {
        Text(out, std::string(1, fix.modeIndicator));
    } else {
        out += "null";
    }
    out += ",\"source\":";
    Text(out, fix.source == FixRecord::Source::Ubx ? "UBX" : "NMEA");
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < fix.messages.size(); ++i) {
        // The comma goes before each name but the first, so an empty list gives [].
        out += i ? "," : "";
        Text(out, fix.messages[i]);
    }
    out += "]}";
    return out;
}
