#pragma once

#include <cstdint>

#include "controls/PaintTypes.h"

// The colours of a satellite on the Signal page and in the sky plot, and the
// background both pages share.
inline constexpr Colour kSignalBackground = MakeRgb(251, 254, 226);
inline constexpr Colour kUsedIn3dFix = MakeRgb(5, 190, 30);
inline constexpr Colour kUsedIn2dFix = MakeRgb(0, 0, 230);
inline constexpr Colour kUsedWithoutFix = MakeRgb(255, 0, 0);
inline constexpr Colour kNotUsed = MakeRgb(140, 140, 140);

// Whether prn stands in the used list of a $GPGSA record. All twelve entries
// count: receivers leave empty fields between used satellites
// ("04,05,,09,12,,,24"), and a satellite behind an empty one is still used.
bool IsPrnInUsedList(const std::uint8_t (&usedPrns)[12], std::uint8_t prn);

// The colour a satellite gets when it is stored: green with a 3D fix, blue
// with a 2D fix, red with any other fix mode when used; grey when not used.
Colour SatelliteColour(bool used, std::uint8_t fixMode);
