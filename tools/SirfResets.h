#pragma once

#include <string_view>

#include "ttff/TtffRun.h"

// SiRF message 104 (navigation initialisation) with latitude, longitude and
// altitude 0, clock offset 96000, 12 channels; the last field is the reset:
// 1 hot, 2 warm, 4 cold, 8 clear memory.
inline std::string_view SirfReset(ResetKind kind) {
    constexpr std::string_view kCommands[4] = {
        "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n",
        "$PSRF104,0,0,0,96000,0,0,12,2*1C\r\n",
        "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n",
        "$PSRF104,0,0,0,96000,0,0,12,8*16\r\n",
    };
    return kCommands[static_cast<int>(kind)];
}
