/*
 * Builds the UBX frames that switch a receiver's output and matches its answers to them. One
 * message table drives both command forms: each entry gets rate 1 or 0 from the choice, packed
 * into a single CFG-VALSET or sent as a CFG-MSG of its own. ParseAnswer then compares a received
 * frame with one that Commands built.
 */
#include "receivers/CUbloxOutput.h"

#include "receivers/UbxFrame.h"
#include "ubx/UbxMessages.h"

namespace {

bool Wanted(CUbloxOutput::Output output, bool nmea) {
    switch (output) {
        case CUbloxOutput::Output::Nmea:
            return nmea;
        case CUbloxOutput::Output::Ubx:
            return !nmea;
        case CUbloxOutput::Output::Both:
            return true;
    }
    return true;
}

// Lowest byte first, as UBX sends numbers: 0x20910007 becomes 07 00 91 20.
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

// Built on the first call and shared afterwards, so the reference stays valid. Commands follow
// this order.
const std::vector<CUbloxOutput::Message>& CUbloxOutput::Messages() {
    static const std::vector<Message> messages = {
        {"NAV-PVT", 0x01, 0x07, 0x20910007, 0x20910009, false},
        {"NAV-STATUS", 0x01, 0x03, 0x2091001B, 0x2091001D, false},
        {"NAV-DOP", 0x01, 0x04, 0x20910039, 0x2091003B, false},
        {"NAV-SAT", 0x01, 0x35, 0x20910016, 0x20910018, false},
        {"NAV-SIG", 0x01, 0x43, 0x20910346, 0x20910348, false},
        {"GGA", 0xF0, 0x00, 0x209100BB, 0x209100BD, true},
        {"GLL", 0xF0, 0x01, 0x209100CA, 0x209100CC, true},
        {"GSA", 0xF0, 0x02, 0x209100C0, 0x209100C2, true},
        {"GSV", 0xF0, 0x03, 0x209100C5, 0x209100C7, true},
        {"RMC", 0xF0, 0x04, 0x209100AC, 0x209100AE, true},
        {"VTG", 0xF0, 0x05, 0x209100B1, 0x209100B3, true},
        {"GST", 0xF0, 0x07, 0x209100D4, 0x209100D6, true},
        {"ZDA", 0xF0, 0x08, 0x209100D9, 0x209100DB, true},
    };
    return messages;
}

std::optional<double> CUbloxOutput::ProtocolVersion(const std::vector<std::string>& extensions) {
    return UbxProtocolVersion(extensions);
}

std::vector<std::vector<std::uint8_t>> CUbloxOutput::Commands(
    Output output, std::optional<double> protocolVersion) {
    std::vector<std::vector<std::uint8_t>> commands;
    // An empty optional must not be dereferenced, so it is tested first; 27.0 itself takes this
    // branch.
    if (protocolVersion && *protocolVersion >= kFirstValsetVersion) {
        // version 0, layers: RAM, two reserved bytes; then key and value pairs.
        std::vector<std::uint8_t> payload = {0x00, 0x01, 0x00, 0x00};
        // Thirteen messages, each with two pairs of five bytes, add 130 bytes to the four above:
        // 134 in all.
        for (const Message& m : Messages()) {
            const std::uint8_t rate = Wanted(output, m.nmea) ? 1 : 0;
            Put32(payload, m.keyUart1);
            payload.push_back(rate);
            Put32(payload, m.keyUsb);
            payload.push_back(rate);
        }
        commands.push_back(UbxFrame(kClassCfg, kIdCfgValset, payload));
        return commands;
    }
    // An unwanted message gets a command too, with rate 0; left out, it would keep its present
    // rate.
    for (const Message& m : Messages()) {
        const std::uint8_t payload[] = {m.messageClass, m.id,
                                        static_cast<std::uint8_t>(Wanted(output, m.nmea) ? 1 : 0)};
        commands.push_back(UbxFrame(kClassCfg, kIdCfgMsg, payload));
    }
    return commands;
}

CUbloxOutput::Answer CUbloxOutput::ParseAnswer(const CUbxScanner::Frame& frame,
                                               const std::vector<std::uint8_t>& command) {
    // Bytes 2 and 3 of a whole frame, after the sync bytes, are its class and id, which the answer
    // repeats as its payload. All CFG-MSG frames share 06 01, so a match does not tell which of
    // them is meant.
    if (frame.messageClass != 0x05 || (frame.id != 0x00 && frame.id != 0x01) ||
        frame.payload.size() != 2 || command.size() < 4 || frame.payload[0] != command[2] ||
        frame.payload[1] != command[3]) {
        return Answer::None;
    }
    return frame.id == 0x01 ? Answer::Acknowledged : Answer::Refused;
}

const char* CUbloxOutput::Name(Output output) {
    switch (output) {
        case Output::Nmea:
            return "NMEA";
        case Output::Ubx:
            return "UBX";
        case Output::Both:
            return "NMEA and UBX";
    }
    return "";
}
