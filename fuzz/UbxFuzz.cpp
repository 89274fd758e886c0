// libFuzzer target: UBX frames mixed with NMEA text through the receive ring,
// the framing (both kinds), the UBX decoder and the NMEA decoders, with the
// invariants of CPipelineChecker (frames whole as their length says, lines
// as the framing rules give them, the TTFF count, the sky).
//
// Random bytes seldom make a UBX frame whose checksum holds, so the input is
// read as pieces that are turned into good frames: the first two bytes go to
// the checker (chunk size, re-entered message box), then pieces, each a tag
// byte and a length byte and that many bytes: with bit 0 of the tag set, a
// frame of the first two bytes as class and id (bit 1: the class NAV, so the
// decoded messages come often) and the rest as payload, its checksum made
// good unless bit 2 is set; without, the bytes as they are (NMEA text, noise).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/CPipelineChecker.h"
#include "receivers/UbxFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    std::vector<std::uint8_t> stream(data, data + 2);
    std::size_t at = 2;
    while (at + 2 <= size) {
        const std::uint8_t tag = data[at];
        const std::size_t n = std::min<std::size_t>(data[at + 1] * (tag & 0x08 ? 16u : 1u),
                                                    size - at - 2);
        const std::uint8_t* piece = data + at + 2;
        at += 2 + n;
        if ((tag & 1) == 0 || n < 2) {
            stream.insert(stream.end(), piece, piece + n);
            continue;
        }
        const std::uint8_t messageClass = tag & 2 ? 0x01 : piece[0];
        std::vector<std::uint8_t> frame =
            UbxFrame(messageClass, piece[1], std::span<const std::uint8_t>(piece + 2, n - 2));
        if (tag & 4) {
            frame.back() ^= 0x5A;
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const std::string failure = CPipelineChecker::Run(stream.data(), stream.size());
    if (!failure.empty()) {
        std::fprintf(stderr, "pipeline invariant broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
