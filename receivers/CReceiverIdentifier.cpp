/*
 * Works out a receiver's family from two inputs, text lines in OnLine and raw bytes in OnBytes.
 * OnLine asks the families in turn and stops at the first that claims the sentence, while OnBytes
 * asks u-blox alone. What they recognise goes to Found, which holds the detected family and a
 * bounded list of distinct version strings, and raises the generation when either changes.
 */
#include "receivers/CReceiverIdentifier.h"

#include <algorithm>

#include "receivers/CReceiverCommands.h"
#include "receivers/NmeaCommand.h"

void CReceiverIdentifier::Clear() {
    // The scanner is replaced even when nothing was detected, so whatever it held from the old
    // connection is dropped. The generation rises only if there was something to forget.
    m_ubx = CUbxScanner();
    if (m_detected || !m_versions.empty()) {
        m_detected.reset();
        m_versions.clear();
        ++m_nGeneration;
    }
}

void CReceiverIdentifier::OnLine(std::u16string_view line) {
    // Only ASCII lines can be sentences.
    std::string text;
    text.reserve(line.size());
    for (char16_t c : line) {
        if (c > 0x7F) {
            return;
        }
        text.push_back(static_cast<char>(c));
    }
    const std::string_view body = CheckedNmeaBody(text);
    if (body.empty()) {
        return;
    }
    for (ReceiverFamily family : kAllFamilies) {
        std::string version;
        if (CReceiverCommands::Family(family).RecogniseSentence(body, version)) {
            std::vector<std::string> versions;
            if (!version.empty() && line.size() <= kMaxSentenceLength) {
                versions.push_back(std::move(version));
            }
            Found(family, std::move(versions));
            return;
        }
    }
}

void CReceiverIdentifier::OnBytes(std::span<const std::uint8_t> bytes) {
    m_ubx.Feed(bytes, [this](const CUbxScanner::Frame& frame) {
        std::vector<std::string> versions;
        if (CReceiverCommands::Family(ReceiverFamily::Ublox).RecogniseFrame(frame, versions)) {
            Found(ReceiverFamily::Ublox, std::move(versions));
        }
    });
}

namespace {

// What a receiver says of itself is shown as printable text: a line feed, a
// control character or any byte from 0x7F up becomes \xNN.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // A plain char can be negative, and shifted as it is would index before the start of kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(ch);
        } else {
            // A line feed comes out as the four characters \x0A. A backslash is itself printable
            // and passes through unchanged.
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace

void CReceiverIdentifier::Found(ReceiverFamily family, std::vector<std::string> versions) {
    bool changed = false;
    // An empty optional differs from every family, so the first detection takes this branch too.
    if (m_detected != family) {
        // Another receiver: what the last one said of itself no longer holds.
        m_detected = family;
        m_versions.clear();
        changed = true;
    }
    for (std::string& raw : versions) {
        // The list holds the printable form, so the duplicate test must use it as well. A repeated
        // answer, or a new one once the list is full, changes nothing and leaves the generation
        // alone.
        std::string v = Printable(raw);
        if (m_versions.size() < kMaxVersions &&
            std::find(m_versions.begin(), m_versions.end(), v) == m_versions.end()) {
            m_versions.push_back(std::move(v));
            changed = true;
        }
    }
    if (changed) {
        ++m_nGeneration;
    }
}
