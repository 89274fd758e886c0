#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/CSimRandom.h"
#include "sim/FaultRates.h"

// Spoils the receiver's output as a bad cable, a busy receiver or a noisy
// line would. It draws from random numbers of its own, so the same seed gives
// the same sentences whether faults are on or not.
class CFaultInjector {
public:
    // fewestCommas: the fewest commas of a GSA with too many fields (a valid
    // GSV of NMEA 4.10 has 20, so there it takes 21).
    CFaultInjector(const FaultRates& rates, std::uint64_t seed, int fewestCommas = 20);

    // One second's lines, in order, become the writes to make, in order; with
    // all rates 0 each line is one write, unchanged.
    std::vector<std::string> Apply(std::vector<std::string> lines);

    // Asked once a second: how many seconds the device goes away for from
    // now (3 to 6), or 0 when it stays.
    int Unplug();

private:
    void DropLastGsv(std::vector<std::string>& lines);
    void AddCommas(std::vector<std::string>& lines);
    void AddLongLine(std::vector<std::string>& lines);
    void SpoilChecksum(std::string& line);
    std::string Garbage();

    FaultRates m_rates;
    CSimRandom m_random;
    int m_nFewestCommas;
};
