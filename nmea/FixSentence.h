#pragma once

#include <optional>
#include <string>

// What a sentence that carries the fix says, of any talker: GGA, RMC, GSA, GST,
// VTG, GNS, GLL or ZDA. Only the fields of its type are set; a field the receiver left
// empty, or wrote so that it cannot be read, stays unset (std::nullopt, -1 or
// 0 as noted), so an empty field is never taken for a zero.
// $GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*53
// $GPRMC,120000.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A*5B
// $GNGSA,A,3,82,66,81,,,,,,,,,,1.05,0.64,0.83,2*0C
// $GPGST,112257.00,0.387,317.719,3.872,1.791,317.563,10.659,180.746*61
// $GPVTG,000.0,T,357.0,M,000.0,N,0000.1,K,A*13
// $GNGNS,120000.00,4807.0380,N,01131.0020,E,AANN,14,0.9,545.4,47.6,,,V*28
// $GPGLL,4807.0380,N,01131.0020,E,120000.00,A,A*6A
// $GNZDA,223745.00,11,07,2020,00,00*7A
struct FixSentence {
    enum class Type { Gga, Rmc, Gsa, Gst, Vtg, Gns, Gll, Zda };

    Type type = Type::Gga;
    std::string talker;  // the two letters after "$": "GP", "GN", "GL", ...

    std::optional<double> utcSeconds;  // GGA, RMC, GST, GNS, GLL, ZDA: seconds since midnight UTC
    std::optional<double> latitude;    // GGA, RMC, GNS, GLL: degrees, negative south
    std::optional<double> longitude;   // GGA, RMC, GNS, GLL: degrees, negative west

    // GGA (and GNS: satellites used, HDOP, the altitudes)
    int quality = -1;  // 0 invalid, 1 GPS, 2 DGPS, 3 PPS, 4 RTK fixed, 5 RTK float,
                       // 6 estimated, 7 manual, 8 simulation; -1 unknown
    int used = -1;     // satellites used; -1 unknown
    std::optional<double> altitude;         // above mean sea level, metres
    std::optional<double> geoidSeparation;  // of the ellipsoid from the geoid, metres

    // GNS: one mode letter per constellation (GPS, GLONASS, Galileo, BeiDou,
    // QZSS, NavIC as far as the receiver writes them), 'N' for one without a fix.
    std::string gnsModes;

    // RMC (and GLL: status, mode indicator)
    char status = 0;         // 'A' valid, 'V' warning; 0 unknown
    char modeIndicator = 0;  // RMC, VTG, GLL: 'A' autonomous, 'D', 'E', 'N', ...; 0 unknown
    int year = 0;            // RMC, ZDA: four digits; 0 unknown (and month, day too)
    int month = 0;
    int day = 0;
    std::optional<double> speedKnots;  // RMC, VTG
    std::optional<double> course;      // RMC, VTG: degrees from true north

    // GSA (HDOP is GGA's too)
    int fixMode = 0;         // 1 no fix, 2 2D, 3 3D; 0 unknown
    int satellitesListed = 0;  // numbers in the list
    int systemId = 0;        // NMEA 4.10: 1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou, ...; 0 none
    std::optional<double> pdop;
    std::optional<double> hdop;
    std::optional<double> vdop;

    // GST: the receiver's own estimate of its errors, metres (the ellipse's
    // orientation in degrees from true north)
    std::optional<double> rangeRms;
    std::optional<double> sigmaMajor;
    std::optional<double> sigmaMinor;
    std::optional<double> orientation;
    std::optional<double> sigmaLatitude;
    std::optional<double> sigmaLongitude;
    std::optional<double> sigmaAltitude;

    // VTG
    std::optional<double> courseMagnetic;
    std::optional<double> speedKmh;

    bool operator==(const FixSentence&) const = default;
};
