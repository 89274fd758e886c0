#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "receivers/CUbxScanner.h"
#include "receivers/ReceiverFamily.h"

// Tells the receiver's family from what it sends: its own NMEA sentences
// ($PSRF..., $PMTK..., the u-blox $GxTXT lines) and UBX frames, each counted
// only with a good checksum. Keeps what the receiver says of itself (firmware,
// hardware) to show. The latest family recognised wins: a receiver swapped on
// the same port is followed.
class CReceiverIdentifier {
public:
    static constexpr std::size_t kMaxVersions = 16;
    // The longest NMEA sentence, "$" to line feed: a longer line still tells
    // the family but says no version (it is noise, or cut from two).
    static constexpr std::size_t kMaxSentenceLength = 82;

    // Forgets what was found (a new connection).
    void Clear();

    // One line as the framing ends it ("$" ... line feed).
    void OnLine(std::u16string_view line);
    // Received bytes as they come, for the UBX frames among them.
    void OnBytes(std::span<const std::uint8_t> bytes);

    std::optional<ReceiverFamily> Detected() const { return m_detected; }
    const std::vector<std::string>& Versions() const { return m_versions; }

    // Goes up by one whenever Detected or Versions changes.
    unsigned Generation() const { return m_nGeneration; }

private:
    void Found(ReceiverFamily family, std::vector<std::string> versions);

    CUbxScanner m_ubx;
    std::optional<ReceiverFamily> m_detected;
    std::vector<std::string> m_versions;
    unsigned m_nGeneration = 0;
};
