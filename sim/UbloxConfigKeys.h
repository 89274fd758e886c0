#pragma once

#include <cstdint>

// The configuration keys the simulated u-blox receiver (generation 9) takes
// in CFG-VALSET: each message's output rate on a port, CFG-MSGOUT-<message>_
// <port>, a one-byte value. Written out here by name, apart from the table
// the monitor sends from (CUbloxOutput), so that a wrong key in either one
// shows in the tests that switch the simulator with the monitor's commands.
struct UbloxConfigKey {
    const char* name;
    std::uint32_t id;
    std::uint8_t messageClass;  // the message whose rate it sets
    std::uint8_t messageId;
    bool uart1;  // the port simulated; else USB, taken and not acted on
};

inline constexpr UbloxConfigKey kUbloxConfigKeys[] = {
    {"CFG-MSGOUT-UBX_NAV_PVT_UART1", 0x20910007, 0x01, 0x07, true},
    {"CFG-MSGOUT-UBX_NAV_PVT_USB", 0x20910009, 0x01, 0x07, false},
    {"CFG-MSGOUT-UBX_NAV_STATUS_UART1", 0x2091001B, 0x01, 0x03, true},
    {"CFG-MSGOUT-UBX_NAV_STATUS_USB", 0x2091001D, 0x01, 0x03, false},
    {"CFG-MSGOUT-UBX_NAV_DOP_UART1", 0x20910039, 0x01, 0x04, true},
    {"CFG-MSGOUT-UBX_NAV_DOP_USB", 0x2091003B, 0x01, 0x04, false},
    {"CFG-MSGOUT-UBX_NAV_SAT_UART1", 0x20910016, 0x01, 0x35, true},
    {"CFG-MSGOUT-UBX_NAV_SAT_USB", 0x20910018, 0x01, 0x35, false},
    {"CFG-MSGOUT-UBX_NAV_SIG_UART1", 0x20910346, 0x01, 0x43, true},
    {"CFG-MSGOUT-UBX_NAV_SIG_USB", 0x20910348, 0x01, 0x43, false},
    {"CFG-MSGOUT-NMEA_ID_GGA_UART1", 0x209100BB, 0xF0, 0x00, true},
    {"CFG-MSGOUT-NMEA_ID_GGA_USB", 0x209100BD, 0xF0, 0x00, false},
    {"CFG-MSGOUT-NMEA_ID_GLL_UART1", 0x209100CA, 0xF0, 0x01, true},
    {"CFG-MSGOUT-NMEA_ID_GLL_USB", 0x209100CC, 0xF0, 0x01, false},
    {"CFG-MSGOUT-NMEA_ID_GSA_UART1", 0x209100C0, 0xF0, 0x02, true},
    {"CFG-MSGOUT-NMEA_ID_GSA_USB", 0x209100C2, 0xF0, 0x02, false},
    {"CFG-MSGOUT-NMEA_ID_GSV_UART1", 0x209100C5, 0xF0, 0x03, true},
    {"CFG-MSGOUT-NMEA_ID_GSV_USB", 0x209100C7, 0xF0, 0x03, false},
    {"CFG-MSGOUT-NMEA_ID_RMC_UART1", 0x209100AC, 0xF0, 0x04, true},
    {"CFG-MSGOUT-NMEA_ID_RMC_USB", 0x209100AE, 0xF0, 0x04, false},
    {"CFG-MSGOUT-NMEA_ID_VTG_UART1", 0x209100B1, 0xF0, 0x05, true},
    {"CFG-MSGOUT-NMEA_ID_VTG_USB", 0x209100B3, 0xF0, 0x05, false},
    {"CFG-MSGOUT-NMEA_ID_GST_UART1", 0x209100D4, 0xF0, 0x07, true},
    {"CFG-MSGOUT-NMEA_ID_GST_USB", 0x209100D6, 0xF0, 0x07, false},
    {"CFG-MSGOUT-NMEA_ID_ZDA_UART1", 0x209100D9, 0xF0, 0x08, true},
    {"CFG-MSGOUT-NMEA_ID_ZDA_USB", 0x209100DB, 0xF0, 0x08, false},
};
