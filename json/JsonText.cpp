#include "json/JsonText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The largest double has 309 digits before the point.
constexpr int kMaxDecimals = 17;
constexpr std::size_t kFixedRoom = std::numeric_limits<double>::max_exponent10 + 2 +
                                   kMaxDecimals + 2;

template <class T>
void AppendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendUnit(std::string& out, unsigned unit) {
    out += "\\u";
    out.push_back(kHex[(unit >> 12) & 0xF]);
    out.push_back(kHex[(unit >> 8) & 0xF]);
    out.push_back(kHex[(unit >> 4) & 0xF]);
    out.push_back(kHex[unit & 0xF]);
}

}  // namespace

void AppendJsonNumber(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    decimals = decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals;
    char buffer[kFixedRoom];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        out += "null";  // cannot happen with the room above
        return;
    }
    out.append(buffer, result.ptr);
}

void AppendJsonNumber(std::string& out, double value) {
    AppendShortest(out, value);
}

void AppendJsonNumber(std::string& out, float value) {
    AppendShortest(out, value);
}

void AppendJsonNumber(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendJsonNumber(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string JsonNumber(double value, int decimals) {
    std::string out;
    AppendJsonNumber(out, value, decimals);
    return out;
}

std::string JsonNumber(double value) {
    std::string out;
    AppendJsonNumber(out, value);
    return out;
}

void AppendJsonEscaped(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(ch);
        } else {
            AppendUnit(out, c);
        }
    }
}

void AppendJsonEscaped(std::string& out, std::u16string_view text) {
    for (const char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            AppendUnit(out, c);
        }
    }
}

std::string JsonEscape(std::string_view bytes) {
    std::string out;
    AppendJsonEscaped(out, bytes);
    return out;
}

void AppendJsonString(std::string& out, std::string_view bytes) {
    out.push_back('"');
    AppendJsonEscaped(out, bytes);
    out.push_back('"');
}

void AppendJsonString(std::string& out, std::u16string_view text) {
    out.push_back('"');
    AppendJsonEscaped(out, text);
    out.push_back('"');
}

std::string JsonString(std::string_view bytes) {
    std::string out;
    AppendJsonString(out, bytes);
    return out;
}
