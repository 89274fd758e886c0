#pragma once

#include "fix/FixRecord.h"
#include "ubx/UbxFix.h"

// The fix of a UBX navigation epoch as the fix record every protocol gives:
// source Ubx, its message ("NAV-PVT", "NAV-SOL") as the record's one message.
FixRecord ToFixRecord(const UbxFix& fix);
