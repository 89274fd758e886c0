#include "receivers/CSirfFamily.h"

#include "receivers/NmeaCommand.h"

std::vector<std::uint8_t> CSirfFamily::Reset(ResetKind kind) const {
    // Latitude, longitude and altitude 0, clock offset 96000, time of week 0,
    // week 0, 12 channels; the last field says what to clear: 1 hot, 2 warm,
    // 4 cold, 8 clear memory.
    switch (kind) {
        case ResetKind::Hot:
            return NmeaCommand("PSRF104,0,0,0,96000,0,0,12,1");  // *1F
        case ResetKind::Warm:
            return NmeaCommand("PSRF104,0,0,0,96000,0,0,12,2");  // *1C
        case ResetKind::Cold:
            return NmeaCommand("PSRF104,0,0,0,96000,0,0,12,4");  // *1A
        case ResetKind::Factory:
            return NmeaCommand("PSRF104,0,0,0,96000,0,0,12,8");  // *16
    }
    return {};
}

// $PSRFTXT,Version:GSW3.5.0_3.5.00.00-SDK-3EP2.01
bool CSirfFamily::RecogniseSentence(std::string_view body, std::string& version) const {
    if (!body.starts_with("PSRF")) {
        return false;
    }
    if (body.starts_with("PSRFTXT,")) {
        version = body.substr(8);
    }
    return true;
}
