/*
 * Maps message entries to slots and tells when a group can be shown.
 */
#include "controls/SatelliteSlots.h"

int SatelliteSlot(int messageNumber, int entry) {
    const int slot = (messageNumber - 1) * 4 + entry;
    // Message 3, entry 3 gives 11, the last slot; message 4 starts at 12 and gives -1.
    return slot >= 0 && slot < kSatelliteSlots ? slot : -1;
}

bool CompletesShownGroup(const GsvInfo& gsv) {
    return gsv.messageNumber == gsv.numMessages || (gsv.messageNumber == 3 && gsv.numMessages > 3);
}
