/*
 * Builds u-blox frames in one buffer: UbxFrame writes header and payload, then UbxChecksum sums
 * that same buffer.
 */
#include "receivers/UbxFrame.h"

std::array<std::uint8_t, 2> UbxChecksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::uint8_t byte : bytes) {
        a = static_cast<std::uint8_t>(a + byte);
        b = static_cast<std::uint8_t>(b + a);
    }
    return {a, b};
}

std::vector<std::uint8_t> UbxFrame(std::uint8_t messageClass, std::uint8_t id,
                                   std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> frame(6 + payload.size() + 2);
    frame[0] = kUbxSync1;
    frame[1] = kUbxSync2;
    frame[2] = messageClass;
    frame[3] = id;
    // The length field has 16 bits, so a payload may hold at most 65535 bytes; 300 is written as
    // 0x2C 0x01.
    frame[4] = static_cast<std::uint8_t>(payload.size() & 0xFF);
    frame[5] = static_cast<std::uint8_t>(payload.size() >> 8);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame[6 + i] = payload[i];
    }
    // The sum skips the two sync bytes; the 4 is class, id and length.
    const auto ck = UbxChecksum(std::span(frame).subspan(2, 4 + payload.size()));
    frame[6 + payload.size()] = ck[0];
    frame[7 + payload.size()] = ck[1];
    return frame;
}
