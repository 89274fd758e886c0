/*
 * Turns numbers and text into JSON fragments, appended to a string the caller owns. A finite
 * number is formatted by std::to_chars in a stack buffer and then copied over. Text passes through
 * the escape functions, which the quoting functions call between two quotes; the byte version
 * relies on PlainEnd to find what it can copy in one go. The functions that return a string call
 * the appending ones on an empty string.
 */
#include "json/JsonText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The largest double has 309 digits before the point.
constexpr int kMaxDecimals = 17;
// The first two terms cover a sign and 309 whole digits, the rest the point, 17 decimals and one
// spare: 329 characters where at most 328 are needed.
constexpr std::size_t kFixedRoom = std::numeric_limits<double>::max_exponent10 + 2 +
                                   kMaxDecimals + 2;

template <class T>
void AppendShortest(std::string& out, T value) {
    // std::to_chars would write inf or nan here, which JSON does not allow.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendUnit(std::string& out, unsigned unit) {
    const char text[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                          kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
    out.append(text, sizeof text);
}

// Whether a byte stands in a JSON string as it is.
bool IsPlain(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// Where the run of plain bytes from `at` ends.
std::size_t PlainEnd(std::string_view bytes, std::size_t at) {
#if defined(__SSE2__)
    // Sixteen at a time: a byte is plain when, read as signed, it is above
    // 0x1F (so below 0x80) and none of 0x7F, '"' and '\\'.
    while (at + 16 <= bytes.size()) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        const __m128i plain = _mm_andnot_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F)),
                                      _mm_cmpeq_epi8(b, _mm_set1_epi8('"'))),
                         _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))),
            _mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)));
        // A set bit now marks a byte to escape, and its number is the byte's place in the block: a
        // quote as the sixth byte among plain ones gives 0x20, so the run ends at at + 5. The cut
        // to 16 bits drops the ones the inversion sets above the block.
        const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu;
        if (mask != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        at += 16;
    }
#endif
    // Takes the last bytes short of sixteen, where a block read would run past the view; without
    // SSE2 it takes them all.
    while (at < bytes.size() && IsPlain(static_cast<unsigned char>(bytes[at]))) {
        ++at;
    }
    return at;
}

}  // namespace

void AppendJsonNumber(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The upper bound keeps the text within kFixedRoom: asking for 40 decimals gives 17.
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
    // Runs of bytes that stand as they are (nearly all of a receiver's line)
    // are appended whole.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t plain = PlainEnd(bytes, i);
        out.append(bytes.data() + i, plain - i);
        if (plain == bytes.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(bytes[plain]);
        if (c == '"' || c == '\\') {
            const char text[2] = {'\\', static_cast<char>(c)};
            out.append(text, 2);
        } else {
            AppendUnit(out, c);
        }
        i = plain + 1;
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
