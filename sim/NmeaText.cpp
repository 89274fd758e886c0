#include "sim/NmeaText.h"

#include <cstdio>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::uint8_t NmeaChecksum(std::string_view body) {
    std::uint8_t x = 0;
    for (char c : body) {
        x ^= static_cast<std::uint8_t>(c);
    }
    return x;
}

std::string MakeSentence(std::string_view body) {
    char tail[6];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body));
    std::string s;
    s.reserve(body.size() + 6);
    s += '$';
    s += body;
    s += tail;
    return s;
}

bool ParseSentence(std::string_view line, std::string_view& body) {
    if (line.empty() || line[0] != '$') {
        return false;
    }
    const std::size_t star = line.find('*');
    if (star == std::string_view::npos || star + 3 > line.size()) {
        return false;
    }
    const std::string_view ending = line.substr(star + 3);
    if (!ending.empty() && ending != "\r\n" && ending != "\n") {
        return false;
    }
    const int hi = HexValue(line[star + 1]);
    const int lo = HexValue(line[star + 2]);
    if (hi < 0 || lo < 0) {
        return false;
    }
    const std::string_view candidate = line.substr(1, star - 1);
    if (NmeaChecksum(candidate) != hi * 16 + lo) {
        return false;
    }
    body = candidate;
    return true;
}
