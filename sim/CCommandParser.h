#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/ResetType.h"

// Reads what the monitor sends to the receiver. Lines start at "$" and end at
// the line feed; a $PSRF104 sentence (navigation initialisation) whose
// checksum holds asks for a reset, chosen by its reset field: 8 factory,
// 4 cold, 2 warm, 1 (or 0) hot. Anything else is ignored, as are the XON/XOFF
// bytes the tty sends for flow control.
class CCommandParser {
public:
    static constexpr std::size_t kMaxLine = 256;

    // Feeds received bytes; returns the resets asked for by complete lines.
    template <class OnReset>
    void Feed(std::string_view bytes, OnReset&& onReset) {
        for (char c : bytes) {
            if (auto reset = OnByte(c)) {
                onReset(*reset);
            }
        }
    }

    std::optional<ResetType> OnByte(char c);

    // The reset asked for by one whole line, if any.
    static std::optional<ResetType> ParseReset(std::string_view line);

private:
    std::string m_line;
    bool m_bInLine = false;
};
