#pragma once

#include <string>

// What an RMC sentence of any talker says beyond its RmcInfo: its time as
// text, and the NMEA 4.10 navigational status of field 13.
// $GNRMC,223745.00,A,3806.62964,N,12237.61382,W,0.040,,110720,,,D,V*0E
struct GnssRmcInfo {
    std::string time;    // "hhmmss.ss" (the fraction cut or padded to two digits); empty if none
    char navStatus = 0;  // 'S' safe, 'C' caution, 'U' unsafe, 'V' not valid; 0 when absent

    bool operator==(const GnssRmcInfo&) const = default;
};
