#pragma once

#include <initializer_list>

#include "nmea/GnssSky.h"

// Skies as the tracker would give them, written briefly in tests.

// A satellite with one SNR per band given ("L1", "L5", ...).
inline SkySatellite Sat(GnssSystem system, std::uint16_t prn, int el, int az, bool used,
                        std::initializer_list<BandSnr> snr) {
    SkySatellite s;
    s.system = system;
    s.prn = prn;
    s.elevation = el;
    s.azimuth = az;
    s.used = used;
    s.snr = snr;
    return s;
}

// n satellites of each system given, spread over the sky, every other used.
inline GnssSky SpreadSky(std::initializer_list<GnssSystem> systems, int n) {
    GnssSky sky;
    int k = 0;
    for (GnssSystem system : systems) {
        for (int i = 1; i <= n; ++i, ++k) {
            sky.satellites.push_back(Sat(system, static_cast<std::uint16_t>(i), 10 + (k * 7) % 80,
                                         (k * 37) % 360, i % 2 == 0, {{"L1", 20 + k % 30}}));
        }
    }
    return sky;
}
