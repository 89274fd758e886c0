#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimEpoch.h"

// What a u-blox receiver in its binary protocol sends each second, as UBX
// frames (each a string of bytes): NAV-STATUS (the fix state, the time since
// the start and, once it has fixed, its own time to first fix), NAV-DOP,
// NAV-PVT, NAV-SAT and, for a receiver on two bands, NAV-SIG with each
// satellite's signals.
class CUbxFormatter {
public:
    explicit CUbxFormatter(bool dualBand) : m_bDualBand(dualBand) {}

    std::vector<std::string> Format(const SimEpoch& epoch);
    // The receiver restarts: its time since the start and its TTFF count anew.
    void OnReset() { m_bRestarted = true; }

private:
    bool m_bDualBand = false;
    bool m_bRestarted = true;
    std::int64_t m_startTime = 0;   // UTC seconds of the start or the last reset
    std::uint32_t m_ttffMs = 0;     // 0 until the first fix since then
};
