/*
 * Turns reset kinds and families into fixed texts, and a family's word back into the family.
 * FamilyName gives the spelling shown to the user, FamilyWord the short lower-case one.
 */
#include "receivers/ReceiverFamily.h"

const char* ResetKindName(ResetKind kind) {
    switch (kind) {
        case ResetKind::Hot:
            return "Hot";
        case ResetKind::Warm:
            return "Warm";
        case ResetKind::Cold:
            return "Cold";
        case ResetKind::Factory:
            return "Factory";
    }
    return "?";
}

// LogHeaderReceiver compares these with logged text, so changing one stops it recognising older
// logs.
std::string_view FamilyName(ReceiverFamily family) {
    switch (family) {
        case ReceiverFamily::Sirf:
            return "SiRF";
        case ReceiverFamily::MediaTek:
            return "MediaTek";
        case ReceiverFamily::Ublox:
            return "u-blox";
    }
    return "?";
}

std::string_view FamilyWord(ReceiverFamily family) {
    switch (family) {
        case ReceiverFamily::Sirf:
            return "sirf";
        case ReceiverFamily::MediaTek:
            return "mtk";
        case ReceiverFamily::Ublox:
            return "ublox";
    }
    return "?";
}

// Searches FamilyWord's own results, so the two cannot disagree. Case counts: "SIRF" finds
// nothing.
std::optional<ReceiverFamily> FamilyFromWord(std::string_view word) {
    for (ReceiverFamily family : kAllFamilies) {
        if (FamilyWord(family) == word) {
            return family;
        }
    }
    return std::nullopt;
}
