#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ttff/TtffRun.h"

// Reads the received lines for what a TTFF run needs, of any talker ($GP,
// $GN, $GL, $GA, $GB, ...): whether a sentence reports a valid fix, its UTC
// time of day, and the satellites and HDOP of the latest GGA, GSA and GSV.
// Lines with a bad checksum are left out.
//
// A valid fix is an RMC with status A and a non-zero position, or a GGA with
// fix quality 1 or more.
//
// UBX frames come as their marker lines ("# ubx NAV-PVT B5 62 ..."): a
// NAV-PVT (NAV-SOL from a receiver without NAV-PVT) is a navigation epoch,
// with a valid fix when the receiver flags it good and it is 2D or 3D; it
// stands for an RMC while no RMC sentences come (none yet, or none for two
// epochs). NAV-DOP, NAV-SAT and NAV-SVINFO give the HDOP and the satellites
// when no NMEA sentence does; NAV-STATUS gives the receiver's own TTFF.
//
// The satellites in view are counted once per satellite: a talker that sends
// a GSV sequence for each of its signals (L1 and L5, E1 and E5a) lists the
// same satellites in each, so its count is its distinct satellites over
// them, and never less than one signal's own count.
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
        bool epoch = false;       // a UBX navigation epoch
        bool status = false;             // a NAV-STATUS
        double reportedTtff = kNoValue;  // NAV-STATUS: the receiver's own TTFF, seconds
    };

    Line Read(std::u16string_view line);

    // Of the latest sentences that gave them; -1 or NaN when none did.
    int Used() const;
    int InView() const;
    double Hdop() const;

    // Forgets the satellites (at a reset).
    void Clear();

private:
    Line ReadUbx(std::u16string_view text);

    int m_ggaUsed = -1;
    int m_gsaUsed = -1;
    double m_hdop = kNoValue;
    // What a talker's latest GSV sequence of one signal said.
    struct Band {
        int count = -1;               // its satellites in view (message 1's field)
        std::vector<int> satellites;  // the numbers it listed, sorted
    };
    void ReadGsv(const std::string& talker, const std::vector<std::string>& fields,
                 std::u16string_view text);
    static int TalkerInView(const std::map<int, Band>& bands);

    std::map<std::string, std::map<int, Band>> m_inView;  // by talker, then signal ID
    int m_ubxUsed = -1;
    double m_ubxHdop = kNoValue;
    int m_ubxInView = -1;
    bool m_bPvtSeen = false;
    bool m_bRmcSeen = false;
    int m_nEpochsSinceRmc = 0;
};
