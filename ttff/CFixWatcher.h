#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ttff/TtffRun.h"

// Reads the received lines for what a TTFF run needs, of any talker ($GP,
// $GN, $GL, $GA, $GB, ...): whether a sentence reports a valid fix, its UTC
// time of day, and the satellites and HDOP of the latest GGA, GSA and GSV.
// Lines with a bad checksum are left out.
//
// A valid fix is an RMC with status A and a non-zero position, or a GGA with
// fix quality 1 or more.
// $GPRMC,120000.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A*6C
// $GPGGA,120000.000,4807.0380,N,01131.0020,E,1,08,1.0,545.4,M,47.6,M,,0000*5E
class CFixWatcher {
public:
    struct Line {
        bool checked = false;  // a sentence with a good checksum
        bool rmc = false;      // an RMC sentence
        bool fix = false;      // reports a valid fix
        bool noFix = false;    // an RMC or GGA that reports no fix
        bool hasTime = false;
        double utcSeconds = 0.0;  // seconds since midnight UTC
        double latitude = 0.0;    // of a fix: degrees, negative south
        double longitude = 0.0;   // of a fix: degrees, negative west
    };

    Line Read(std::u16string_view line);

    // Of the latest sentences that gave them; -1 or NaN when none did.
    int Used() const;
    int InView() const;
    double Hdop() const { return m_hdop; }

    // Forgets the satellites (at a reset).
    void Clear();

private:
    int m_ggaUsed = -1;
    int m_gsaUsed = -1;
    double m_hdop = kNoValue;
    std::map<std::string, int> m_inView;  // by talker, from GSV
};
