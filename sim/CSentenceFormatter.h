#pragma once

#include <string>
#include <vector>

#include "sim/NmeaVersion.h"
#include "sim/SimEpoch.h"
#include "sim/SimSystem.h"

// Writes one second of the receiver as a SiRF receiver does, in its order:
// GGA, GLL (optional), GSA, the GSV group, RMC, VTG, GST (optional), ZDA
// (optional). Each
// sentence is complete: "$", fields, "*", checksum, CR LF.
// With more than one system the fix sentences come from the combined talker
// ($GN), there is one GSA per system and one GSV group per system (and, with
// two bands, per band).
class CSentenceFormatter {
public:
    struct Setup {
        bool gll = false;
        bool zda = false;
        int gsvEvery = 1;  // the GSV group goes out every this many seconds
        NmeaVersion nmea = NmeaVersion::V2_3;
        std::vector<SimSystem> systems = {SimSystem::Gps};  // in kSimSystems order
        bool dualBand = false;  // a second GSV group per system for the second band
        bool gst = false;       // GST after VTG
    };

    explicit CSentenceFormatter(const Setup& setup) : m_setup(setup) {}

    std::vector<std::string> Format(const SimEpoch& epoch);

    static std::string Gga(const SimEpoch& epoch, const char* talker = "GP");
    static std::string Gll(const SimEpoch& epoch, const char* talker = "GP");
    // The GPS GSA of NMEA 2.3.
    static std::string Gsa(const SimEpoch& epoch);
    // The GSA of one system's used satellites.
    static std::string Gsa(const SimEpoch& epoch, const char* talker, SimSystem system,
                           NmeaVersion nmea);
    // The GPS GSV group of NMEA 2.3.
    static std::vector<std::string> Gsv(const SimEpoch& epoch);
    // One system's GSV group on band 1 or 2 (only the satellites that send
    // on band 2 are in its group).
    static std::vector<std::string> Gsv(const SimEpoch& epoch, SimSystem system, int band,
                                        NmeaVersion nmea);
    // navStatus: NMEA 4.10's navigational status field after the mode.
    static std::string Rmc(const SimEpoch& epoch, const char* talker = "GP",
                           bool navStatus = false);
    static std::string Vtg(const SimEpoch& epoch, const char* talker = "GP");
    static std::string Gst(const SimEpoch& epoch, const char* talker = "GP");
    static std::string Zda(const SimEpoch& epoch, const char* talker = "GP");

    // The number a satellite is sent as: GPS 1-32, GLONASS 65-96; Galileo
    // 1-36 and BeiDou 1-63 in NMEA 4.10 and later, before that 301-336 and
    // 201-263 as the receivers of the time sent them.
    static int NmeaNumber(SimSystem system, int prn, NmeaVersion nmea);

private:
    Setup m_setup;
    long m_nSeconds = 0;
};
