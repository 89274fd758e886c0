#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The NMEA 0183 framing the receiver writes and reads: "$", the body, "*",
// two upper-case hexadecimal digits of the exclusive or of the body's
// characters (NmeaBodyChecksum), carriage return and line feed.

// "$" + body + "*HH\r\n".
std::string MakeSentence(std::string_view body);

// True when line is "$body*hh" followed by CR LF, LF alone or nothing, and the
// checksum (either case) holds; body then holds the text between "$" and "*".
bool ParseSentence(std::string_view line, std::string_view& body);
