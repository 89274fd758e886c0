#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// The last line a decoder accepted, kept with the records it made of it. A
// receiver that stands still sends many of its GSA and GSV sentences again
// byte for byte; the decoders keep no state, so such a line gives the same
// records and need not be decoded again. Records: what the decoder fills.
template <class Records>
class CRepeatedLine {
public:
    // A longer line is not kept (none of the sentences kept is this long).
    static constexpr std::size_t kMaxLength = 96;

    // The records made of line when it is the line kept, else nullptr.
    const Records* Find(std::string_view line) const {
        if (line.size() != m_nLength || m_nLength == 0 ||
            std::memcmp(line.data(), m_text, m_nLength) != 0) {
            return nullptr;
        }
        return &m_records;
    }
    // Keeps line and the records the decoder made of it.
    void Keep(std::string_view line, const Records& records) {
        if (line.size() > kMaxLength) {
            m_nLength = 0;
            return;
        }
        std::memcpy(m_text, line.data(), line.size());
        m_nLength = line.size();
        m_records = records;
    }

private:
    char m_text[kMaxLength] = {};
    std::size_t m_nLength = 0;
    Records m_records{};
};
