#pragma once

// What a GSA sentence of any talker says beyond its GsaInfo: the numbers as
// sent (above 255 too) and the NMEA 4.10 system ID of field 18.
// $GNGSA,A,3,82,66,81,,,,,,,,,,1.05,0.64,0.83,2*0C
struct GnssGsaInfo {
    int fixMode = 0;
    int number[12] = {};  // 0 for an empty field
    int systemId = 0;     // 1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou, 5 QZSS, 6 NavIC; 0 if none

    bool operator==(const GnssGsaInfo&) const = default;
};
