/*
 * Gathers a frame that may arrive in pieces of any size, checks its sums, and converts frames to
 * and from their text line. Start() must come before Take(), which goes on from the held byte
 * count at each call until the state leaves kCollecting.
 */
#include "ubx/CUbxFramer.h"

#include <algorithm>
#include <cstring>

#include "ubx/UbxMessages.h"

int CUbxFramer::Take(const std::uint8_t* data, int n) {
    int used = 0;
    while (used < n && m_state == State::kCollecting) {
        if (m_nSize == 1) {
            if (data[used] != 0x62) {
                m_state = State::kNotAFrame;  // the byte stays for the line framing
                return used;
            }
            m_bytes[m_nSize++] = data[used++];
            continue;
        }
        if (m_nNeeded == 0) {
            m_bytes[m_nSize++] = data[used++];
            if (m_nSize == 6) {
                // Low byte first: 5C 00 is 92, so the whole frame needs 6 + 92 + 2 = 100 bytes.
                // The limit is checked before any payload is copied, which keeps the copy below
                // within m_bytes.
                const std::size_t length = m_bytes[4] | static_cast<std::size_t>(m_bytes[5]) << 8;
                if (length > kMaxPayload) {
                    m_state = State::kTooLong;
                    return used;
                }
                m_nNeeded = 6 + length + 2;
            }
            continue;
        }
        // Stops at the frame's end, leaving the bytes after it to the caller.
        const std::size_t k = std::min(m_nNeeded - m_nSize, static_cast<std::size_t>(n - used));
        std::memcpy(m_bytes + m_nSize, data + used, k);
        m_nSize += k;
        used += static_cast<int>(k);
        if (m_nSize == m_nNeeded) {
            // The Fletcher sums eight bytes at a time: over x0..x7, a grows by
            // their sum and b by 8a + 8x0 + 7x1 + ... + x7 (all modulo 256, so
            // wider sums taken modulo 256 at the end agree).
            std::uint32_t a = 0;
            std::uint32_t b = 0;
            // The sums run from the class byte to the end of the payload, without B5 62 and the
            // checksum itself. A payload of 92 gives 96 bytes, or twelve blocks and no rest.
            std::size_t i = 2;
            const std::size_t end = m_nSize - 2;
            for (; i + 8 <= end; i += 8) {
                const std::uint8_t* x = m_bytes + i;
                // b goes first, as it needs the a from before this block.
                b += 8 * a + 8u * x[0] + 7u * x[1] + 6u * x[2] + 5u * x[3] + 4u * x[4] +
                     3u * x[5] + 2u * x[6] + x[7];
                a += 0u + x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7];
            }
            for (; i < end; ++i) {
                a += m_bytes[i];
                b += a;
            }
            // Set here alone: until a frame is done, the flag still tells of an earlier one.
            m_bChecksumOk = (a & 0xFF) == m_bytes[m_nSize - 2] && (b & 0xFF) == m_bytes[m_nSize - 1];
            m_state = State::kDone;
        }
    }
    return used;
}

std::string UbxMarkerLine(std::span<const std::uint8_t> frame, bool checksumOk) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "# ubx ";
    if (frame.size() >= 4) {
        line += UbxMessageName(frame[2], frame[3]);
        line += ' ';
    }
    // A frame cut after its header has 6 bytes and fails this test, so the checksum flag is not
    // consulted for it.
    const bool whole =
        frame.size() >= 8 && frame.size() == 8 + (frame[4] | static_cast<std::size_t>(frame[5]) << 8);
    if (!whole) {
        line += "(too long) ";
    } else if (!checksumOk) {
        line += "(bad checksum) ";
    }
    line.reserve(line.size() + frame.size() * 3 + 2);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += kHex[frame[i] >> 4];
        line += kHex[frame[i] & 0x0F];
    }
    line += "\r\n";
    return line;
}

bool ParseUbxMarkerLine(std::string_view line, std::string& bytes) {
    if (!line.starts_with("# ubx ")) {
        return false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // The search starts at the space that ends the prefix, so it also finds a frame that follows
    // directly, and it skips a name or note in between.
    const std::size_t start = line.find(" B5 62", 5);
    if (start == std::string_view::npos) {
        return false;
    }
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    // Each step takes a space and two capital hex digits.
    for (std::size_t i = start; i < line.size(); i += 3) {
        if (line[i] != ' ' || i + 2 >= line.size() + 0 || digit(line[i + 1]) < 0 ||
            i + 2 >= line.size() || digit(line[i + 2]) < 0) {
            return false;
        }
        out.push_back(static_cast<char>(digit(line[i + 1]) << 4 | digit(line[i + 2])));
    }
    // Assigned at the very end, so a refused line leaves the caller's string untouched.
    bytes = std::move(out);
    return true;
}
