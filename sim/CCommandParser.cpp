/*
 * Gathers bytes one at a time into a line, then hands the finished line to the stateless
 * ParseReset, which yields a reset or nothing.
 */
#include "sim/CCommandParser.h"

#include <cstdlib>

#include "sim/NmeaText.h"

std::optional<ResetType> CCommandParser::OnByte(char c) {
    // Dropped even in mid-line, so they never become part of the sentence.
    if (c == '\x11' || c == '\x13') {
        return std::nullopt;
    }
    // A "$" inside an unfinished line discards it and starts afresh.
    if (c == '$') {
        m_line.assign(1, c);
        m_bInLine = true;
        return std::nullopt;
    }
    if (!m_bInLine) {
        return std::nullopt;
    }
    m_line += c;
    if (c == '\n') {
        m_bInLine = false;
        return ParseReset(m_line);
    }
    if (m_line.size() >= kMaxLine) {
        m_bInLine = false;  // no command is this long: drop it
    }
    return std::nullopt;
}

std::optional<ResetType> CCommandParser::ParseReset(std::string_view line) {
    std::string_view body;
    if (!ParseSentence(line, body) || body.substr(0, 8) != "PSRF104,") {
        return std::nullopt;
    }
    // PSRF104,lat,lon,alt,clockOffset,timeOfWeek,week,channels,resetConfig
    std::size_t pos = 0;
    // Passing eight commas leaves pos at the ninth field, resetConfig; fewer commas mean no reset.
    for (int i = 0; i < 8; ++i) {
        pos = body.find(',', pos);
        if (pos == std::string_view::npos) {
            return std::nullopt;
        }
        ++pos;
    }
    const std::string_view field = body.substr(pos);
    // At most three digits, so atoi cannot overflow.
    if (field.empty() || field.size() > 3 ||
        field.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int config = std::atoi(std::string(field).c_str());
    // The highest of these bits wins: 12 (8 + 4) gives Factory, 3 gives Warm.
    if (config & 8) {
        return ResetType::Factory;
    }
    if (config & 4) {
        return ResetType::Cold;
    }
    if (config & 2) {
        return ResetType::Warm;
    }
    return ResetType::Hot;
}
