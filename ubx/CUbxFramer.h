#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Collects one UBX frame (B5 62 class id length(2, little-endian) payload
// checksum(2)) from received bytes, once the sentence framing has seen its
// first byte outside an NMEA line. Every byte of the frame is taken as it
// is: a "$", a line feed or a NUL inside it means nothing.
//
// A frame ends:
// - whole, with its checksum good or bad;
// - cut short after its six header bytes when it claims a payload longer
//   than kMaxPayload (no receiver sends one; the bytes are taken for noise);
// - before it began, when the byte after B5 is not 62: the B5 goes back to
//   the line framing as an ordinary byte.
class CUbxFramer {
public:
    static constexpr std::size_t kMaxPayload = 8192;
    static constexpr std::size_t kMaxFrame = 6 + kMaxPayload + 2;

    enum class State {
        kIdle,
        kCollecting,
        kDone,       // Frame() holds a frame with its checksum, good or bad
        kTooLong,    // Frame() holds the six header bytes of a frame too long
        kNotAFrame,  // the B5 taken was no frame's: hand it back
    };

    // The B5 has been seen: a frame may start.
    void Start() {
        m_bytes[0] = 0xB5;
        m_nSize = 1;
        m_nNeeded = 0;
        m_state = State::kCollecting;
    }
    bool Collecting() const { return m_state == State::kCollecting; }

    // Takes bytes of the frame in progress; returns how many were taken (up
    // to the frame's end). When the state is no longer kCollecting, the frame
    // has ended as State() says.
    int Take(const std::uint8_t* data, int n);

    State GetState() const { return m_state; }
    // The frame as received, every byte.
    std::span<const std::uint8_t> Frame() const { return {m_bytes, m_nSize}; }
    bool ChecksumOk() const { return m_bChecksumOk; }
    std::uint8_t Class() const { return m_bytes[2]; }
    std::uint8_t Id() const { return m_bytes[3]; }
    std::span<const std::uint8_t> Payload() const {
        return {m_bytes + 6, m_nSize >= 8 ? m_nSize - 8 : 0};
    }
    // Ready for the next B5.
    void Reset() {
        m_state = State::kIdle;
        m_nSize = 0;
    }

private:
    std::uint8_t m_bytes[kMaxFrame] = {};
    std::size_t m_nSize = 0;
    std::size_t m_nNeeded = 0;  // the whole frame's size once the length is known
    State m_state = State::kIdle;
    bool m_bChecksumOk = false;
};

// The marker line that shows a UBX frame in the raw view and the log:
// "# ubx NAV-PVT B5 62 01 07 5C 00 ... \r\n", every byte in hexadecimal; a
// frame whose checksum fails is "# ubx NAV-PVT (bad checksum) B5 62 ...", one
// cut short "# ubx (too long) B5 62 ...".
std::string UbxMarkerLine(std::span<const std::uint8_t> frame, bool checksumOk);

// The frame's bytes of a marker line read back, line ending or not; nothing
// when the line is no UBX marker line.
bool ParseUbxMarkerLine(std::string_view line, std::string& bytes);
