#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "receivers/CReceiverCommands.h"

// Separates, in a recorded log, the marker lines the program writes for the
// commands it sent,
//   # 12:00:01.234 sent Command: $GPRMC,...
// the log's first line, which says what the log holds,
//   # 2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud, ...
// and the line of a device that came back,
//   # 12:00:05.678 reopened COM2 (/dev/ttyUSB0)
// from the receiver's bytes. A marker line starts a line and reads back with
// CReceiverCommands::ParseMarkerLine; it is handed on whole, line ending
// included, and never reaches the receiver's bytes, so the "$" inside it is
// not framed as a sentence. The marker line of a received UBX frame,
//   # ubx NAV-PVT B5 62 01 07 5C 00 ...
// goes on as the frame's bytes, as they were received. Every other byte goes
// on unchanged and in order.
class CLogMarkerFilter {
public:
    // A marker line is known by its start: one longer than this is cut to
    // it, the rest of the line dropped, and still handed on as a marker
    // (never as receiver bytes), so a line never costs more memory than this.
    static constexpr std::size_t kMaxMarkerLine = CReceiverCommands::kMaxMarkerLine;

    using Bytes = std::function<void(const std::uint8_t* data, std::size_t n)>;
    using Marker = std::function<void(const std::string& line)>;

    CLogMarkerFilter(Bytes bytes, Marker marker);

    // The log's bytes, in pieces of any size.
    void Feed(const std::uint8_t* data, std::size_t n);
    // The input has ended: a last line without its line ending is decided.
    void Finish();

private:
    void EndCandidate();
    void PassCandidate();

    Bytes m_bytes;
    Marker m_marker;
    bool m_bLineStart = true;
    bool m_bCandidate = false;  // collecting a line that may be a marker
    bool m_bCut = false;        // a marker cut to its limit: dropping up to its line feed
    std::string m_candidate;
};
