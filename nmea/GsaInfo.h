#pragma once

#include <cstdint>

// A decoded $GPGSA sentence: DOP and active satellites.
// $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
struct GsaInfo {
    char mode = 0;              // 'A' automatic, 'M' manual; 0 when absent
    std::uint8_t fixMode = 0;   // 1 no fix, 2 two-dimensional, 3 three-dimensional
    std::uint8_t prn[12] = {};  // satellites used in the solution, in sentence order
    float pdop = 0.0f;
    float hdop = 0.0f;
    float vdop = 0.0f;

    bool operator==(const GsaInfo&) const = default;
};
