#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receivers/CUbxScanner.h"

// What a u-blox receiver sends on its port: NMEA sentences, UBX navigation
// messages, or both. Receivers before generation 9 are set by one CFG-MSG
// per message (its rate on the port the command comes in on); from
// generation 9 one CFG-VALSET in the RAM layer sets every message's rate on
// UART1 and USB, the ports a monitor reaches as a serial device. The
// generation shows in MON-VER's protocol version ("PROTVER=27.11": 27 and
// later are generation 9).
class CUbloxOutput {
public:
    enum class Output { Nmea, Ubx, Both };

    static constexpr std::uint8_t kClassCfg = 0x06;
    static constexpr std::uint8_t kIdCfgMsg = 0x01;
    static constexpr std::uint8_t kIdCfgValset = 0x8A;
    static constexpr double kFirstValsetVersion = 27.0;

    // One message the choice turns on or off: its class and id (NMEA
    // sentences are class 0xF0), and its rate keys on UART1 and USB.
    struct Message {
        const char* name;
        std::uint8_t messageClass;
        std::uint8_t id;
        std::uint32_t keyUart1;
        std::uint32_t keyUsb;
        bool nmea;
    };
    static const std::vector<Message>& Messages();

    // The protocol version in MON-VER's extension texts ("PROTVER=27.11",
    // "PROTVER 14.00"); none when no text gives one.
    static std::optional<double> ProtocolVersion(const std::vector<std::string>& extensions);

    // The commands (whole frames) that set the output; an unknown protocol
    // version is taken for a receiver before generation 9.
    static std::vector<std::vector<std::uint8_t>> Commands(Output output,
                                                           std::optional<double> protocolVersion);

    enum class Answer { None, Acknowledged, Refused };
    // What `frame` says of a command: ACK-ACK or ACK-NAK naming its class and
    // id, or nothing to do with it.
    static Answer ParseAnswer(const CUbxScanner::Frame& frame,
                              const std::vector<std::uint8_t>& command);

    static const char* Name(Output output);
};
