/*
 * Looks a satellite up in the used list and picks its colour from its use and the fix mode.
 */
#include "controls/SatelliteColour.h"

#include <algorithm>
#include <iterator>

bool IsPrnInUsedList(const std::uint8_t (&usedPrns)[12], std::uint8_t prn) {
    // Without this test, 0 would match an empty field of the list.
    if (prn == 0) {
        return false;
    }
    return std::find(std::begin(usedPrns), std::end(usedPrns), prn) != std::end(usedPrns);
}

Colour SatelliteColour(bool used, std::uint8_t fixMode) {
    if (!used) {
        return kNotUsed;
    }
    switch (fixMode) {
        case 3:
            return kUsedIn3dFix;
        case 2:
            return kUsedIn2dFix;
        default:
            return kUsedWithoutFix;
    }
}
