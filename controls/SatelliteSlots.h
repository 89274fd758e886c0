#pragma once

#include "nmea/GsvInfo.h"

// The twelve satellite slots that the Signal page and the sky plot keep: the
// satellite in entry i (0 to 3) of $GPGSV message n (1 to 3) goes to slot
// (n - 1) * 4 + i.

inline constexpr int kSatelliteSlots = 12;

// The slot of entry i of message n; -1 for a message outside 1 to 3, which
// has no slots.
int SatelliteSlot(int messageNumber, int entry);

// Whether this message completes what the slots can show, so the display is
// refreshed: the last message of its group, or message 3 of a group of more
// than three (a fourth message has no slots and is never passed on, so
// waiting for it would freeze the display while more than twelve
// satellites are in view).
bool CompletesShownGroup(const GsvInfo& gsv);
