#include "controls/SatelliteColour.h"

bool IsPrnInUsedList(const std::uint8_t (&usedPrns)[12], std::uint8_t prn) {
    for (std::uint8_t used : usedPrns) {
        if (used == prn) {
            return true;
        }
        if (used == 0) {
            return false;
        }
    }
    return false;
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
