#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// NMEA text commands: "$", the body, "*", two upper-case hexadecimal digits
// of the exclusive or of the body's bytes, carriage return and line feed.

std::uint8_t NmeaBodyChecksum(std::string_view body);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// The bytes of "$" + body + "*HH\r\n".
std::vector<std::uint8_t> NmeaCommand(std::string_view body);

// The body of a checksummed sentence ("$body*hh", with or without its line
// ending) whose checksum holds; empty when it is none or does not hold.
std::string_view CheckedNmeaBody(std::string_view line);
