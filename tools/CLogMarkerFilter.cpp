#include "tools/CLogMarkerFilter.h"

#include <algorithm>
#include <cstring>

#include "receivers/CReceiverCommands.h"
#include "receivers/ReceiverDescription.h"
#include "ubx/CUbxFramer.h"

namespace {

bool Matches(const std::string& line, std::string_view pattern) {
    const std::size_t n = std::min(line.size(), pattern.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char want = pattern[i];
        const char got = line[i];
        if (want == '0' ? (got < '0' || got > '9') : got != want) {
            return false;
        }
    }
    return true;
}

// Whether `line` so far can still become "# ubx ...".
bool CouldBeUbxMarker(const std::string& line) {
    static constexpr std::string_view kStart = "# ubx ";
    const std::size_t n = std::min(line.size(), kStart.size());
    return line.compare(0, n, kStart.substr(0, n)) == 0;
}

// "# 12:00:01.234 reopened COM2 (/dev/ttyUSB0)": the device came back.
constexpr std::string_view kReopened = "# 00:00:00.000 reopened ";

bool IsReopenedMarker(const std::string& line) {
    return line.size() >= kReopened.size() && Matches(line, kReopened) &&
           line.find_first_not_of("\r\n", kReopened.size()) != std::string::npos;
}

// A marker line of a UBX frame holds three characters per byte.
constexpr std::size_t kMaxUbxMarkerLine = 64 + 3 * CUbxFramer::kMaxFrame;

// Whether `line` so far can still become "# HH:MM:SS.mmm sent ...", the
// log's first line, "# YYYY-MM-DD HH:MM:SS Quenvar ...", a reopen's
// "# HH:MM:SS.mmm reopened ...", or a UBX frame's "# ubx ...".
bool CouldBeMarker(const std::string& line) {
    if (CouldBeUbxMarker(line)) {
        return line.size() <= kMaxUbxMarkerLine;
    }
    return Matches(line, "# 00:00:00.000 sent ") || Matches(line, kReopened) ||
           Matches(line, "# 0000-00-00 00:00:00 ");
}

}  // namespace

CLogMarkerFilter::CLogMarkerFilter(Bytes bytes, Marker marker)
    : m_bytes(std::move(bytes)), m_marker(std::move(marker)) {}

void CLogMarkerFilter::Feed(const std::uint8_t* data, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (m_bCut) {
            const void* lf = std::memchr(data + i, '\n', n - i);
            if (!lf) {
                return;
            }
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data) + 1;
            m_bCut = false;
            m_candidate += '\n';
            EndCandidate();
            continue;
        }
        if (m_bCandidate) {
            const char c = static_cast<char>(data[i++]);
            m_candidate += c;
            if (c == '\n') {
                EndCandidate();
            } else if (!CouldBeMarker(m_candidate)) {
                PassCandidate();
            } else if (m_candidate.size() >= kMaxMarkerLine && !CouldBeUbxMarker(m_candidate)) {
                // Its start says whether it is a marker; a marker's rest is dropped.
                if (CReceiverCommands::ParseMarkerLine(m_candidate) ||
                    ParseLogHeaderLine(m_candidate) || IsReopenedMarker(m_candidate)) {
                    m_candidate.pop_back();  // room for the line feed
                    m_bCut = true;
                } else {
                    PassCandidate();
                }
            }
            continue;
        }
        if (m_bLineStart && data[i] == '#') {
            m_bCandidate = true;
            m_candidate.assign(1, '#');
            ++i;
            continue;
        }
        // Receiver bytes up to the next "#" that starts a line go on at once.
        std::size_t end = n;
        for (std::size_t k = i + 1; k < n;) {
            const void* hash = std::memchr(data + k, '#', n - k);
            if (!hash) {
                break;
            }
            k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hash) - data);
            if (data[k - 1] == '\n') {
                end = k;
                break;
            }
            ++k;
        }
        m_bytes(data + i, end - i);
        m_bLineStart = data[end - 1] == '\n';
        i = end;
    }
}

void CLogMarkerFilter::Finish() {
    m_bCut = false;
    if (m_bCandidate) {
        EndCandidate();
    }
}

void CLogMarkerFilter::EndCandidate() {
    std::string frame;
    if (ParseUbxMarkerLine(m_candidate, frame)) {
        // A received frame as the raw view showed it: its bytes go on.
        m_candidate.clear();
        m_bCandidate = false;
        m_bLineStart = true;
        m_bytes(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
        return;
    }
    if (CReceiverCommands::ParseMarkerLine(m_candidate) || ParseLogHeaderLine(m_candidate) ||
        IsReopenedMarker(m_candidate)) {
        m_marker(m_candidate);
        m_bCandidate = false;
        m_candidate.clear();
        m_bLineStart = true;
        return;
    }
    PassCandidate();
}

void CLogMarkerFilter::PassCandidate() {
    m_bLineStart = !m_candidate.empty() && m_candidate.back() == '\n';
    m_bytes(reinterpret_cast<const std::uint8_t*>(m_candidate.data()), m_candidate.size());
    m_bCandidate = false;
    m_candidate.clear();
}
