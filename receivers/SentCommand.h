#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receivers/ReceiverFamily.h"

// A command for the receiver: its bytes, what it is ("Cold reset (SiRF)",
// "Identify (u-blox)", "Command") and its text as the marker line shows it
// (NMEA text without its line ending, or binary as hexadecimal bytes).
struct SentCommand {
    std::vector<std::uint8_t> bytes;
    std::string what;
    std::string text;
    std::optional<ReceiverFamily> family;  // set for resets and identify queries
    std::optional<ResetKind> reset;        // set for resets

    bool operator==(const SentCommand&) const = default;
};
