/*
 * Collects one candidate frame at a time in m_bytes, which is empty between frames. OnByte passes
 * through sync, header and body, and replaces m_frame only when the checksum holds.
 */
#include "receivers/CUbxScanner.h"

#include "receivers/UbxFrame.h"

void CUbxScanner::Restart(std::uint8_t b) {
    m_bytes.clear();
    m_nNeeded = 0;
    if (b == kUbxSync1) {
        m_bytes.push_back(b);
    }
}

bool CUbxScanner::OnByte(std::uint8_t b) {
    if (m_bytes.empty()) {
        Restart(b);
        return false;
    }
    if (m_bytes.size() == 1) {
        if (b == kUbxSync2) {
            m_bytes.push_back(b);
        } else {
            // The byte may itself be a first sync byte: B5 B5 62 still opens a frame.
            Restart(b);
        }
        return false;
    }
    m_bytes.push_back(b);
    if (m_bytes.size() == 6) {
        const std::size_t length = m_bytes[4] | (static_cast<std::size_t>(m_bytes[5]) << 8);
        if (length > kMaxPayload) {
            Restart(b);
            return false;
        }
        // Header, payload and two checksum bytes: an empty payload needs 8.
        m_nNeeded = 6 + length + 2;
    }
    if (m_nNeeded == 0 || m_bytes.size() < m_nNeeded) {
        return false;
    }
    // The checksum covers class, id, length and payload, not the sync bytes or itself.
    const std::span<const std::uint8_t> body(m_bytes.data() + 2, m_nNeeded - 4);
    const auto ck = UbxChecksum(body);
    const bool good = ck[0] == m_bytes[m_nNeeded - 2] && ck[1] == m_bytes[m_nNeeded - 1];
    if (good) {
        m_frame.messageClass = m_bytes[2];
        m_frame.id = m_bytes[3];
        m_frame.payload.assign(m_bytes.begin() + 6, m_bytes.begin() + m_nNeeded - 2);
    }
    m_bytes.clear();
    m_nNeeded = 0;
    return good;
}
