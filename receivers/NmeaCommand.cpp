/*
 * Frames NMEA commands and checks received sentences, using the same exclusive or for both.
 * NmeaCommand writes the checksum digits, and CheckedNmeaBody reads them back through
 * HexDigitValue.
 */
#include "receivers/NmeaCommand.h"

int HexDigitValue(char c) {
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

std::uint8_t NmeaBodyChecksum(std::string_view body) {
    std::uint8_t sum = 0;
    for (char c : body) {
        sum ^= static_cast<std::uint8_t>(c);
    }
    return sum;
}

std::vector<std::uint8_t> NmeaCommand(std::string_view body) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint8_t sum = NmeaBodyChecksum(body);
    std::vector<std::uint8_t> bytes;
    // Six more bytes than the body: "$", "*", two digits, CR and LF. Body "AB" gives 41 xor 42 =
    // 03, so "$AB*03".
    bytes.reserve(body.size() + 6);
    bytes.push_back('$');
    bytes.insert(bytes.end(), body.begin(), body.end());
    for (char c : {'*', kHex[sum >> 4], kHex[sum & 0xF], '\r', '\n'}) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::string_view CheckedNmeaBody(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Four characters are the least, "$*hh"; this also keeps the subtractions below from wrapping.
    if (line.size() < 4 || line[0] != '$' || line[line.size() - 3] != '*') {
        return {};
    }
    const int hi = HexDigitValue(line[line.size() - 2]);
    const int lo = HexDigitValue(line[line.size() - 1]);
    // A view into the caller's line, valid only as long as that text is.
    const std::string_view body = line.substr(1, line.size() - 4);
    if (hi < 0 || lo < 0 || NmeaBodyChecksum(body) != hi * 16 + lo) {
        return {};
    }
    return body;
}
