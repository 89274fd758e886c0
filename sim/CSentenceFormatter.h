#pragma once

#include <string>
#include <vector>

#include "sim/SimEpoch.h"

// Writes one second of the receiver as a SiRF receiver does, in its order:
// GGA, GLL (optional), GSA, the GSV group, RMC, VTG, ZDA (optional). Each
// sentence is complete: "$", fields, "*", checksum, CR LF.
class CSentenceFormatter {
public:
    struct Setup {
        bool gll = false;
        bool zda = false;
        int gsvEvery = 1;  // the GSV group goes out every this many seconds
    };

    explicit CSentenceFormatter(const Setup& setup) : m_setup(setup) {}

    std::vector<std::string> Format(const SimEpoch& epoch);

    static std::string Gga(const SimEpoch& epoch);
    static std::string Gll(const SimEpoch& epoch);
    static std::string Gsa(const SimEpoch& epoch);
    static std::vector<std::string> Gsv(const SimEpoch& epoch);
    static std::string Rmc(const SimEpoch& epoch);
    static std::string Vtg(const SimEpoch& epoch);
    static std::string Zda(const SimEpoch& epoch);

private:
    Setup m_setup;
    long m_nSeconds = 0;
};
