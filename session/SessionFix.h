#pragma once

#include "ttff/TtffRun.h"  // kNoValue

// A receiver's latest fix as its GGA and RMC sentences report it, with the
// fix mode of its GSA sentences. Unknown values are NaN or -1.
struct SessionFix {
    bool valid = false;        // the latest GGA or RMC reported a fix
    double utcSeconds = kNoValue;  // of that sentence, since midnight
    double latitude = kNoValue;    // degrees, negative south
    double longitude = kNoValue;   // degrees, negative west
    double altitude = kNoValue;    // metres above mean sea level, from GGA
    int mode = 0;                  // GSA: 1 none, 2 two-, 3 three-dimensional; 0 unknown
    int used = -1;                 // satellites used
    double hdop = kNoValue;
};
