#pragma once

#include <optional>
#include <string_view>

#include "receivers/CUbloxOutput.h"

// What a u-blox receiver is seen sending: its NMEA sentences (any sentence
// but texts and proprietary ones), its UBX navigation messages (class NAV),
// or both, over the last kWindowSeconds. Lines as the raw view shows them: a
// sentence from its '$', a frame as its "# ubx NAV-PVT ..." line; only those
// whose checksum held count. Nothing is told until the receiver has been
// watched a whole window since Restart, nor while it sent neither.
class CUbloxOutputSeen {
public:
    static constexpr double kWindowSeconds = 5.0;

    // Watches anew from `from` (monotonic seconds): lines before it do not
    // count (the port just opened, or a new Output takes effect).
    void Restart(double from);
    void OnLine(std::u16string_view line, bool checksumOk, double now);
    std::optional<CUbloxOutput::Output> Seen(double now) const;

private:
    double m_from = 0.0;
    std::optional<double> m_lastNmea;
    std::optional<double> m_lastUbx;
};
