/*
 * Tells the output in use from the times of the last good NMEA and UBX navigation lines. OnLine
 * stores the times, Seen compares them with the window, and Restart forgets them.
 */
#include "receivers/CUbloxOutputSeen.h"

namespace {

bool StartsWith(std::u16string_view line, std::string_view start) {
    if (line.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        // Without the cast, a char above 0x7F could turn negative and never equal the UTF-16 unit.
        if (line[i] != static_cast<unsigned char>(start[i])) {
            return false;
        }
    }
    return true;
}

// "$GPRMC,...": a talker of two letters and a type other than TXT; "$P..."
// is a maker's own sentence (an answer, a text), not navigation output.
bool IsNmeaOutput(std::u16string_view line) {
    // The length test comes first: it covers the indexing and substr(3), where the type starts.
    return line.size() >= 6 && line[0] == u'$' && line[1] != u'P' &&
           !StartsWith(line.substr(3), "TXT");
}

}  // namespace

void CUbloxOutputSeen::Restart(double from) {
    m_from = from;
    m_lastNmea.reset();
    m_lastUbx.reset();
}

void CUbloxOutputSeen::OnLine(std::u16string_view line, bool checksumOk, double now) {
    if (!checksumOk || now < m_from) {
        return;
    }
    if (IsNmeaOutput(line)) {
        m_lastNmea = now;
    } else if (StartsWith(line, "# ubx NAV-")) {
        m_lastUbx = now;
    }
}

std::optional<CUbloxOutput::Output> CUbloxOutputSeen::Seen(double now) const {
    if (now < m_from + kWindowSeconds) {
        return std::nullopt;
    }
    // The window's old end is excluded: at 20.0 a line from 15.0 no longer counts, one from 15.1
    // does.
    const bool nmea = m_lastNmea && *m_lastNmea > now - kWindowSeconds;
    const bool ubx = m_lastUbx && *m_lastUbx > now - kWindowSeconds;
    if (nmea && ubx) {
        return CUbloxOutput::Output::Both;
    }
    if (nmea || ubx) {
        return nmea ? CUbloxOutput::Output::Nmea : CUbloxOutput::Output::Ubx;
    }
    return std::nullopt;
}
