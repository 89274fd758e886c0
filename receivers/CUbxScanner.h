#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Finds UBX frames in a byte stream that also carries NMEA text: bytes
// outside a frame are skipped, a frame whose checksum fails is dropped, and
// a frame that claims more than kMaxPayload bytes is taken for noise.
class CUbxScanner {
public:
    static constexpr std::size_t kMaxPayload = 2048;

    struct Frame {
        std::uint8_t messageClass = 0;
        std::uint8_t id = 0;
        std::vector<std::uint8_t> payload;
    };

    // Feeds bytes; onFrame(const Frame&) runs for every good frame completed.
    template <class OnFrame>
    void Feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
        for (std::uint8_t b : bytes) {
            if (OnByte(b)) {
                onFrame(m_frame);
            }
        }
    }

    // True when `b` completed a good frame, which Last() then holds.
    bool OnByte(std::uint8_t b);
    const Frame& Last() const { return m_frame; }

private:
    void Restart(std::uint8_t b);

    std::vector<std::uint8_t> m_bytes;  // the frame so far, from its first sync byte
    std::size_t m_nNeeded = 0;          // whole frame's size once the length is known
    Frame m_frame;
};
