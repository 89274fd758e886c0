/*
 * Plays the command side of a receiver: it takes the bytes a host sends and works out replies and
 * resets. Feed passes complete u-blox frames to OnFrame and complete text lines to OnLine, and
 * both add to one Outcome. For u-blox, m_rates holds one output rate per entry of
 * CUbloxOutput::Messages(), in the same order. SetOutput and the configuration frames write these
 * rates, while Sends and EverySecond read them to decide what leaves the receiver.
 */
#include "sim/CSimFamily.h"

#include "receivers/CUbloxOutput.h"
#include "receivers/UbxFrame.h"
#include "sim/CCommandParser.h"
#include "sim/NmeaText.h"
#include "sim/UbloxConfigKeys.h"

namespace {

constexpr std::size_t kMaxLine = 256;

std::string Bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The little-endian 32-bit value at `at`.
std::uint32_t U32(const std::vector<std::uint8_t>& p, std::size_t at) {
    // The caller must make sure that four bytes are there. The top byte is widened first, because
    // shifting a promoted int by 24 would overflow from 0x80 up.
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

// Writes a field of exactly `size` bytes: shorter text is filled up with zeros, longer text is
// cut, and text that fills the field has no closing zero.
void Text(std::vector<std::uint8_t>& payload, std::size_t size, const std::string& text) {
    for (std::size_t i = 0; i < size; ++i) {
        payload.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
}

}  // namespace

CSimFamily::CSimFamily(std::optional<ReceiverFamily> family, int baud, int ubloxGeneration)
    : m_family(family), m_nBaud(baud), m_nGeneration(ubloxGeneration) {
    // Starts with the NMEA sentences on and the UBX frames off, and gives m_rates its full length,
    // which the index loops rely on.
    SetOutput(true, false);
}

void CSimFamily::SetOutput(bool nmea, bool ubx) {
    m_rates.clear();
    for (const CUbloxOutput::Message& m : CUbloxOutput::Messages()) {
        m_rates.push_back((m.nmea ? nmea : ubx) ? 1 : 0);
    }
}

bool CSimFamily::Sends(std::string_view line) const {
    // Output rates are kept for u-blox only; the other families send whatever they are given.
    if (m_family != ReceiverFamily::Ublox) {
        return true;
    }
    const auto& messages = CUbloxOutput::Messages();
    // Four bytes are needed, as class and id are read below; anything shorter is handled as a
    // sentence.
    const bool frame = line.size() >= 4 && static_cast<std::uint8_t>(line[0]) == kUbxSync1 &&
                       static_cast<std::uint8_t>(line[1]) == kUbxSync2;
    bool anySentence = false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const CUbloxOutput::Message& m = messages[i];
        if (frame) {
            if (!m.nmea && static_cast<std::uint8_t>(line[2]) == m.messageClass &&
                static_cast<std::uint8_t>(line[3]) == m.id) {
                // A rate counts only as on or off here: 5 passes a message just as 1 does.
                return m_rates[i] != 0;
            }
        } else if (m.nmea) {
            anySentence = anySentence || m_rates[i] != 0;
            if (line.size() >= 6 && line[0] == '$' && line.substr(3, 3) == m.name) {
                return m_rates[i] != 0;
            }
        }
    }
    // A sentence type not in the table goes out while at least one listed sentence is on. The loop
    // has then seen the whole table, so anySentence is complete.
    return frame || anySentence;  // frames not set here (MON-VER, ACK) always go
}

bool CSimFamily::OnCfgMsg(const std::vector<std::uint8_t>& p) {
    // class, id and the rate on this port; or class, id and six ports' rates
    // (the second is UART1, the one simulated).
    if (p.size() != 3 && p.size() != 8) {
        return false;
    }
    const auto& messages = CUbloxOutput::Messages();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].messageClass == p[0] && messages[i].id == p[1]) {
            m_rates[i] = p.size() == 3 ? p[2] : p[3];
            return true;
        }
    }
    // An unknown message changes nothing, and OnFrame answers the false with a refusal.
    return false;
}

bool CSimFamily::OnCfgValset(const std::vector<std::uint8_t>& p) {
    // version 0, layers (RAM wanted), two reserved bytes, then keys with
    // one-byte values; a key not known refuses the whole command.
    if (m_nGeneration < 9 || p.size() < 4 || p[0] != 0 || (p[1] & 0x01) == 0) {
        return false;
    }
    const auto& messages = CUbloxOutput::Messages();
    // Changes gather in a copy that replaces m_rates only after the last key, so a command refused
    // halfway leaves the rates as they were.
    std::vector<std::uint8_t> rates = m_rates;
    std::size_t at = 4;
    while (at < p.size()) {
        // An entry is a four-byte key and a one-byte value: a payload of 14 bytes is the header
        // and two entries, while one of 15 is refused for its leftover byte.
        if (p.size() - at < 5) {
            return false;
        }
        const std::uint32_t id = U32(p, at);
        const UbloxConfigKey* key = nullptr;
        for (const UbloxConfigKey& k : kUbloxConfigKeys) {
            key = k.id == id ? &k : key;
        }
        if (key == nullptr) {
            return false;
        }
        // Another port's rate is accepted, not acted on.
        for (std::size_t i = 0; i < messages.size() && key->uart1; ++i) {
            if (messages[i].messageClass == key->messageClass && messages[i].id == key->messageId) {
                rates[i] = p[at + 4];
            }
        }
        at += 5;
    }
    m_rates = rates;
    return true;
}

std::string CSimFamily::SpeedText() const {
    return m_nBaud > 0 ? std::to_string(m_nBaud) + " baud" : "any speed";
}

std::string CSimFamily::VersionFrame() const {
    std::vector<std::uint8_t> version;
    const bool nine = m_nGeneration >= 9;
    // The fields have fixed widths, 30 + 10 + 30 + 30, so the payload is 100 bytes long. The last
    // text takes 27 of its 30 bytes at 115200 baud.
    Text(version, 30, nine ? "EXT CORE 1.00 (quenvar-sim)" : "ROM CORE 1.00 (59842)");
    Text(version, 10, nine ? "00190000" : "00070000");
    Text(version, 30, nine ? "PROTVER=27.11" : "PROTVER 14.00");
    Text(version, 30, "MOD=quenvar-sim " + SpeedText());
    return Bytes(UbxFrame(0x0A, 0x04, version));
}

std::vector<std::string> CSimFamily::EverySecond() const {
    if (m_family != ReceiverFamily::Ublox) {
        return {};
    }
    const auto& messages = CUbloxOutput::Messages();
    // The version frame accompanies UBX output: one frame type switched on is enough, and with
    // NMEA alone nothing is sent.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (!messages[i].nmea && m_rates[i] != 0) {
            return {VersionFrame()};
        }
    }
    return {};
}

std::vector<std::string> CSimFamily::StartupTexts() const {
    if (!m_family) {
        return {};
    }
    switch (*m_family) {
        case ReceiverFamily::Sirf:
            return {MakeSentence("PSRFTXT,Version:GSW3.5.0_quenvar-sim"),
                    MakeSentence("PSRFTXT,Baud rate: " + SpeedText())};
        case ReceiverFamily::MediaTek:
            return {MakeSentence("PMTK011,MTKGPS"), MakeSentence("PMTK010,001")};
        case ReceiverFamily::Ublox:
            return {MakeSentence("GPTXT,01,01,02,u-blox ag - www.u-blox.com"),
                    MakeSentence("GPTXT,01,01,02,HW  UBX-G70xx   00070000 (quenvar-sim)"),
                    MakeSentence("GPTXT,01,01,02,ROM CORE 1.00 (59842) " + SpeedText())};
    }
    return {};
}

CSimFamily::Outcome CSimFamily::Feed(std::string_view bytes) {
    Outcome out;
    for (char c : bytes) {
        // The scanner has to see each byte before the flow control filter below, since a binary
        // frame may contain 0x11 or 0x13 as data.
        if (m_family == ReceiverFamily::Ublox &&
            m_ubx.OnByte(static_cast<std::uint8_t>(c))) {
            OnFrame(m_ubx.Last(), out);
        }
        if (c == '\x11' || c == '\x13') {
            continue;  // the tty's flow control
        }
        // A "$" starts over even in the middle of a line, so a broken command does not spoil the
        // next one. The line is kept in members, so a command may arrive split over several calls.
        if (c == '$') {
            m_line.assign(1, c);
            m_bInLine = true;
            continue;
        }
        if (!m_bInLine) {
            continue;
        }
        m_line += c;
        if (c == '\n') {
            m_bInLine = false;
            OnLine(m_line, out);
        } else if (m_line.size() >= kMaxLine) {
            // A line that reaches kMaxLine without a line feed is dropped, and its remaining bytes
            // are skipped up to the next "$".
            m_bInLine = false;
        }
    }
    return out;
}

void CSimFamily::OnLine(const std::string& line, Outcome& out) {
    // With no family set, the SiRF reset commands are still understood. A later reset in the same
    // Feed replaces an earlier one.
    if (!m_family || m_family == ReceiverFamily::Sirf) {
        if (auto reset = CCommandParser::ParseReset(line)) {
            out.reset = reset;
        }
        return;
    }
    // u-blox takes its commands as frames, so its text lines end here without effect.
    if (m_family != ReceiverFamily::MediaTek) {
        return;
    }
    std::string_view body;
    if (!ParseSentence(line, body)) {
        return;
    }
    // The whole body is compared, so a command with extra fields matches nothing and gets no
    // reply. The resets are reported only through out.reset.
    if (body == "PMTK101") {
        out.reset = ResetType::Hot;
    } else if (body == "PMTK102") {
        out.reset = ResetType::Warm;
    } else if (body == "PMTK103") {
        out.reset = ResetType::Cold;
    } else if (body == "PMTK104") {
        out.reset = ResetType::Factory;
    } else if (body == "PMTK605") {
        out.replies.push_back(
            MakeSentence("PMTK705,AXN_2.10_3339_quenvar-sim,0001,QUENVAR-SIM " + SpeedText() + ",1.0"));
    } else if (body == "PMTK000") {
        out.replies.push_back(MakeSentence("PMTK001,0,3"));
    }
}

void CSimFamily::OnFrame(const CUbxScanner::Frame& frame, Outcome& out) {
    const auto& p = frame.payload;
    // Both answers carry the class and id of the frame they answer, so the host can match them to
    // its command.
    auto ack = [&] {
        const std::uint8_t acked[] = {frame.messageClass, frame.id};
        out.replies.push_back(Bytes(UbxFrame(0x05, 0x01, acked)));
    };
    auto nak = [&] {
        const std::uint8_t refused[] = {frame.messageClass, frame.id};
        out.replies.push_back(Bytes(UbxFrame(0x05, 0x00, refused)));
    };
    if (frame.messageClass == 0x06 && frame.id == 0x04 && p.size() == 4) {
        // CFG-RST: what navBbrMask clears decides; it is not acknowledged.
        const unsigned mask = p[0] | (p[1] << 8);
        // Loaded defaults outrank the mask. Otherwise 0x0000 is hot, 0x0001 warm, and any other
        // value, such as 0xFFFF, cold.
        if (m_bDefaultsLoaded) {
            out.reset = ResetType::Factory;
        } else if (mask == 0x0000) {
            out.reset = ResetType::Hot;
        } else if (mask == 0x0001) {
            out.reset = ResetType::Warm;
        } else {
            out.reset = ResetType::Cold;
        }
        // The restart uses up the loaded defaults, so the next CFG-RST goes by its mask again.
        m_bDefaultsLoaded = false;
    } else if (frame.messageClass == 0x06 && frame.id == 0x09 && (p.size() == 12 || p.size() == 13)) {
        // CFG-CFG: loading the defaults counts once the receiver restarts.
        m_bDefaultsLoaded = U32(p, 0) != 0 && U32(p, 8) != 0;
        ack();
    } else if (frame.messageClass == 0x0A && frame.id == 0x04 && p.empty()) {
        out.replies.push_back(VersionFrame());
    } else if (frame.messageClass == 0x06 && frame.id == CUbloxOutput::kIdCfgMsg) {
        OnCfgMsg(p) ? ack() : nak();
    } else if (frame.messageClass == 0x06 && frame.id == CUbloxOutput::kIdCfgValset) {
        OnCfgValset(p) ? ack() : nak();
    } else if (frame.messageClass == 0x06) {
        // A CFG-RST or CFG-CFG of another length ends up here too. Unhandled frames of other
        // classes get no answer.
        nak();  // a configuration this receiver does not know
    }
}
