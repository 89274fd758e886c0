#pragma once

#include <cstdint>

// Plain drawing values shared by the custom-painted controls, free of any
// toolkit so that their arithmetic can be tested on its own.

// A colour laid out 0x00BBGGRR (red in the low byte).
using Colour = std::uint32_t;

constexpr Colour MakeRgb(int r, int g, int b) {
    return static_cast<Colour>(r & 0xFF) | static_cast<Colour>(g & 0xFF) << 8 |
           static_cast<Colour>(b & 0xFF) << 16;
}
constexpr int RedOf(Colour c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(Colour c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(Colour c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// A rectangle as the platform drew it: [left, right) x [top, bottom).
struct PaintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const PaintRect&) const = default;
};

struct PaintPoint {
    int x = 0;
    int y = 0;

    bool operator==(const PaintPoint&) const = default;
};
