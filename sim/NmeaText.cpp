/*
 * Frames an NMEA body for sending and takes a received line apart again; both directions use
 * NmeaBodyChecksum, so ParseSentence accepts what MakeSentence builds from a body without an
 * asterisk.
 */
#include "sim/NmeaText.h"

#include <cstdio>

#include "receivers/NmeaCommand.h"

std::string MakeSentence(std::string_view body) {
    char tail[6];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaBodyChecksum(body));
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
    // Both digits must exist before they are indexed below: "$A*4" has star 2 and size 4, and 5 >
    // 4 refuses it.
    if (star == std::string_view::npos || star + 3 > line.size()) {
        return false;
    }
    const std::string_view ending = line.substr(star + 3);
    if (!ending.empty() && ending != "\r\n" && ending != "\n") {
        return false;
    }
    const int hi = HexDigitValue(line[star + 1]);
    const int lo = HexDigitValue(line[star + 2]);
    if (hi < 0 || lo < 0) {
        return false;
    }
    const std::string_view candidate = line.substr(1, star - 1);
    if (NmeaBodyChecksum(candidate) != hi * 16 + lo) {
        return false;
    }
    body = candidate;
    return true;
}
