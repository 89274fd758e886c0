#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "receivers/IReceiverFamily.h"
#include "receivers/ReceiverFamily.h"
#include "receivers/SentCommand.h"

// The receiver families' commands, and the marker lines that record a sent
// command in the raw view and the log:
//   # HH:MM:SS.mmm sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A
//   # HH:MM:SS.mmm sent Cold reset (u-blox): B5 62 06 04 04 00 FF FF 02 00 0E 61
//   # HH:MM:SS.mmm sent Command: $PMTK000*32
// A marker line starts with "#" and carries no sentence of the receiver's.
class CReceiverCommands {
public:
    static const IReceiverFamily& Family(ReceiverFamily family);

    // Reset `kind` of `family`: what = "Cold reset (SiRF)".
    static SentCommand Reset(ReceiverFamily family, ResetKind kind);

    // The version query of `family`, what = "Identify (MediaTek)"; no
    // command when the family has none.
    static std::optional<SentCommand> Identify(ReceiverFamily family);

    // A command the user typed: NMEA text starting with "$" (the checksum
    // added when left out, CR LF added) or hexadecimal bytes ("B5 62 0A 04
    // 00 00 0E 34", blanks optional). Nothing for empty or other text.
    static std::optional<SentCommand> Typed(std::string_view typed);

    // How bytes are shown: NMEA text without its line ending when they are
    // one printable "$" line ending in CR LF, otherwise hexadecimal bytes apart by blanks.
    static std::string DisplayText(std::span<const std::uint8_t> bytes);

    // "# HH:MM:SS.mmm sent <what>: <text>\r\n" at the given local time.
    static std::string MarkerLine(int hour, int minute, int second, int millisecond,
                                  const SentCommand& command);

    // The longest marker line, its line ending included; a command whose
    // marker line would be longer is refused, so that a log always reads
    // back every command it sent as a marker.
    static constexpr std::size_t kMaxMarkerLine = 4096;
    static bool FitsMarkerLine(const SentCommand& command);

    // A marker line read back (as MarkerLine writes it, line ending
    // optional): the time of day in milliseconds, and the command's what and
    // text, with family and reset found from what. Nothing for other lines.
    struct Marker {
        int timeOfDayMs = 0;
        std::string what;
        std::string text;
        std::optional<ReceiverFamily> family;
        std::optional<ResetKind> reset;
    };
    static std::optional<Marker> ParseMarkerLine(std::string_view line);
};
