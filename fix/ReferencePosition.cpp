/*
 * Converts a reference point between its comma-separated text and an AccuracyReference. Parsing
 * splits the text first, then reads each field with Number and checks its range; one bad field
 * refuses the whole point.
 */
#include "fix/ReferencePosition.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace {

// from_chars takes neither leading spaces nor a plus sign, so both are stripped first. It ignores
// the locale: the decimal separator is a point on every system.
std::optional<double> Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, or "48.1x" would pass as 48.1. from_chars also reads "inf" and
    // "nan", which isfinite turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<AccuracyReference> ParseReferencePosition(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // Empty fields are kept, so "48.1,11.5," has three fields and is refused for its empty
        // altitude.
        fields.push_back(text.substr(start, comma == text.npos ? text.npos : comma - start));
        if (comma == text.npos) {
            break;
        }
        start = comma + 1;
    }
    if (fields.size() < 2 || fields.size() > 3) {
        return std::nullopt;
    }
    const std::optional<double> latitude = Number(fields[0]);
    const std::optional<double> longitude = Number(fields[1]);
    if (!latitude || !longitude || std::fabs(*latitude) > 90.0 || std::fabs(*longitude) > 180.0) {
        return std::nullopt;
    }
    AccuracyReference reference{*latitude, *longitude, std::nullopt};
    if (fields.size() == 3) {
        reference.altitude = Number(fields[2]);
        // An altitude that was given but cannot be read is an error, not a point without altitude.
        if (!reference.altitude || std::fabs(*reference.altitude) > 100000.0) {
            return std::nullopt;
        }
    }
    return reference;
}

std::string ReferenceText(const AccuracyReference& reference) {
    // Nine decimals of a degree are half a millimetre; %g drops the zeros.
    char text[96];
    // Without an altitude only two fields are written, so reading the text back leaves it unset
    // too.
    if (reference.altitude) {
        std::snprintf(text, sizeof text, "%.10g,%.10g,%.4g", reference.latitude,
                      reference.longitude, *reference.altitude);
    } else {
        std::snprintf(text, sizeof text, "%.10g,%.10g", reference.latitude, reference.longitude);
    }
    return text;
}
