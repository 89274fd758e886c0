#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The u-blox binary protocol's frame: 0xB5 0x62, class, id, the payload's
// length (two bytes, little-endian), the payload, and two checksum bytes.

inline constexpr std::uint8_t kUbxSync1 = 0xB5;
inline constexpr std::uint8_t kUbxSync2 = 0x62;

// The 8-bit Fletcher sum (CK_A, CK_B) over `bytes`: class, id, length and
// payload of a frame.
std::array<std::uint8_t, 2> UbxChecksum(std::span<const std::uint8_t> bytes);

// A whole frame with its checksum.
std::vector<std::uint8_t> UbxFrame(std::uint8_t messageClass, std::uint8_t id,
                                   std::span<const std::uint8_t> payload);
