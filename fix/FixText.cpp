/*
 * Turns the fields of a fix and the counts of an accuracy summary into short display strings. The
 * functions keep no state, and the longer texts are built from the shorter ones: FixType joins
 * Mode and Quality, Dops and Sigmas join several Value results, and FarReference words its
 * distance through Kilometres. Optional numbers that are missing or not finite come out as "-", so
 * a caller can pass them on unchecked.
 */
#include "fix/FixText.h"

#include <cmath>
#include <cstdio>

namespace FixText {

namespace {

// The format must take exactly one double. snprintf cuts a longer result to 63 characters instead
// of overrunning the buffer.
std::string Printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The sign moves into the hemisphere letter: -33.5 with "N" and "S" gives "33.5000000° S". Zero
// takes the positive letter.
std::string Angle(std::optional<double> degrees, const char* positive, const char* negative) {
    if (!degrees || !std::isfinite(*degrees)) {
        return "-";
    }
    return Printf("%.7f\u00B0 ", std::fabs(*degrees)) + (*degrees < 0.0 ? negative : positive);
}

}  // namespace

std::string Utc(const FixRecord& fix) {
    if (!fix.utcSeconds || !std::isfinite(*fix.utcSeconds)) {
        return "-";
    }
    // Rounding to whole milliseconds comes before the split, so a carry reaches every field:
    // 59.9996 s becomes 60000 ms and reads "00:01:00.000", not a 60th second.
    const long long ms = std::llround(*fix.utcSeconds * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000 % 100,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string Date(const FixRecord& fix) {
    // A year of zero or less stands for an unknown date; month and day are not tested.
    if (fix.year <= 0) {
        return "-";
    }
    char text[32];
    // The remainders cap the digits of each field, so the text stays within the buffer whatever
    // the record holds.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", fix.year % 10000, fix.month % 100,
                  fix.day % 100);
    return text;
}

std::string Latitude(std::optional<double> degrees) {
    return Angle(degrees, "N", "S");
}

std::string Longitude(std::optional<double> degrees) {
    return Angle(degrees, "E", "W");
}

std::string Mode(FixRecord::Mode mode) {
    switch (mode) {
        case FixRecord::Mode::NoFix:
            return "no fix";
        case FixRecord::Mode::Fix2D:
            return "2D";
        case FixRecord::Mode::Fix3D:
            return "3D";
        case FixRecord::Mode::Unknown:
            // Leaves the switch for the shared "-", which also serves a value outside the
            // enumerators.
            break;
    }
    return "-";
}

std::string Quality(int quality) {
    static const char* const kNames[] = {"invalid",   "GPS",       "DGPS",   "PPS",       "RTK fixed",
                                         "RTK float", "estimated", "manual", "simulation"};
    // The bounds must match kNames, whose nine entries are indexed by the quality number itself.
    if (quality < 0 || quality > 8) {
        return "-";
    }
    return kNames[quality];
}

std::string FixType(const FixRecord& fix) {
    std::string text = Mode(fix.mode);
    // A negative quality leaves the mode alone. The number follows the name so that a quality
    // without one can still be told: 9 in a 3D fix reads "3D, - (9)".
    if (fix.quality >= 0) {
        text += ", " + Quality(fix.quality) + " (" + std::to_string(fix.quality) + ")";
    }
    return text;
}

std::string Value(std::optional<double> value, int decimals, const char* unit) {
    if (!value || !std::isfinite(*value)) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    // A null or empty unit also drops the space before it, which lets Dops and Sigmas join bare
    // figures.
    return std::string(text) + (unit && *unit ? std::string(" ") + unit : "");
}

std::string Kilometres(double metres) {
    const double km = metres / 1000.0;
    // Tested before rounding, so 99.96 km still takes this branch and reads "100.0 km".
    if (km < 100.0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f km", km);
        return text;
    }
    // Whole kilometres, their thousands apart: "16,335".
    const std::string digits = std::to_string(static_cast<long long>(std::llround(km)));
    std::string figure;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: in "16335" that
        // is at i = 2, with "335" left. The test on i keeps a figure such as "335" from starting
        // with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            figure += ',';
        }
        figure += digits[i];
    }
    return figure + " km";
}

std::string FarReference(const AccuracySummary& s) {
    // The negated comparison also returns the empty text for a NaN distance; exactly
    // kFarReferenceMetres is not yet far.
    if (!s.againstReference || !s.referenceDistance ||
        !(*s.referenceDistance > kFarReferenceMetres)) {
        return {};
    }
    return "The reference is " + Kilometres(*s.referenceDistance) +
           " from the fixes: is it right?";
}

std::string Count(int value) {
    return value < 0 ? "-" : std::to_string(value);
}

std::string Dops(const FixRecord& fix) {
    // One known figure is enough for the full form, where a missing one keeps its place as "-":
    // "1.0 / - / 1.5".
    if (!fix.hdop && !fix.vdop && !fix.pdop) {
        return "-";
    }
    return Value(fix.hdop, 1, "") + " / " + Value(fix.vdop, 1, "") + " / " + Value(fix.pdop, 1, "");
}

std::string Sigmas(const FixRecord& fix) {
    // Any one sigma selects the three-figure form. Only without them do the two accuracy estimates
    // stand in, labelled because their places mean something else.
    if (!fix.sigmaLatitude && !fix.sigmaLongitude && !fix.sigmaAltitude) {
        if (fix.horizontalAccuracy || fix.verticalAccuracy) {
            return Value(fix.horizontalAccuracy, 2, "") + " / " + Value(fix.verticalAccuracy, 2, "") +
                   " m (horizontal / vertical)";
        }
        return "-";
    }
    return Value(fix.sigmaLatitude, 2, "") + " / " + Value(fix.sigmaLongitude, 2, "") + " / " +
           Value(fix.sigmaAltitude, 2, "") + " m";
}

std::string Epochs(const AccuracySummary& s) {
    std::string text = std::to_string(s.epochs) + " (3D " + std::to_string(s.fix3d) + ", 2D " +
                       std::to_string(s.fix2d) + ", no fix " + std::to_string(s.noFix);
    // The unknown count shows only when there is one; the bracket opened above is closed in the
    // return.
    if (s.modeUnknown > 0) {
        text += ", unknown " + std::to_string(s.modeUnknown);
    }
    return text + ")";
}

std::string Qualities(const AccuracySummary& s) {
    std::string text;
    // The index is the quality number, so the list runs in ascending quality and skips those with
    // a count of zero.
    for (std::size_t q = 0; q < s.byQuality.size(); ++q) {
        if (s.byQuality[q] > 0) {
            text += (text.empty() ? "" : ", ") + Quality(static_cast<int>(q)) + " " +
                    std::to_string(s.byQuality[q]);
        }
    }
    return text.empty() ? "-" : text;
}

}  // namespace FixText
