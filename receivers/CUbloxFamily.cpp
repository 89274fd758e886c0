#include "receivers/CUbloxFamily.h"

#include <algorithm>

#include "receivers/UbxFrame.h"

namespace {

// CFG-RST: navBbrMask (what to clear), resetMode 0x02 (software reset of the
// GNSS part only), a reserved byte.
std::vector<std::uint8_t> CfgRst(std::uint16_t navBbrMask) {
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(navBbrMask & 0xFF),
                                    static_cast<std::uint8_t>(navBbrMask >> 8), 0x02, 0x00};
    return UbxFrame(CUbloxFamily::kClassCfg, CUbloxFamily::kIdCfgRst, payload);
}

// CFG-CFG restoring the defaults: clear and load every section, save none,
// in the battery-backed RAM and the flash.
std::vector<std::uint8_t> CfgCfgDefaults() {
    const std::uint8_t payload[] = {0xFF, 0xFF, 0x00, 0x00,   // clearMask
                                    0x00, 0x00, 0x00, 0x00,   // saveMask
                                    0xFF, 0xFF, 0x00, 0x00,   // loadMask
                                    0x03};                    // deviceMask: BBR, flash
    return UbxFrame(CUbloxFamily::kClassCfg, CUbloxFamily::kIdCfgCfg, payload);
}

// A NUL-padded text field of a MON-VER payload.
std::string Field(const std::vector<std::uint8_t>& payload, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = at; i < at + size && i < payload.size() && payload[i] != 0; ++i) {
        text.push_back(static_cast<char>(payload[i]));
    }
    return text;
}

}  // namespace

std::vector<std::uint8_t> CUbloxFamily::Reset(ResetKind kind) const {
    switch (kind) {
        case ResetKind::Hot:
            return CfgRst(0x0000);  // ... 00 10 68
        case ResetKind::Warm:
            return CfgRst(0x0001);  // ... 00 11 6C
        case ResetKind::Cold:
            return CfgRst(0xFFFF);  // ... 00 0E 61
        case ResetKind::Factory: {
            // The defaults take effect when the receiver starts from them.
            std::vector<std::uint8_t> bytes = CfgCfgDefaults();
            const std::vector<std::uint8_t> cold = CfgRst(0xFFFF);
            bytes.insert(bytes.end(), cold.begin(), cold.end());
            return bytes;
        }
    }
    return {};
}

std::vector<std::uint8_t> CUbloxFamily::Identify() const {
    return UbxFrame(kClassMon, kIdMonVer, {});  // B5 62 0A 04 00 00 0E 34
}

// $GPTXT,01,01,02,u-blox ag - www.u-blox.com*50
// $GPTXT,01,01,02,HW  UBX-G70xx   00070000 FF7FFFFFo*69
bool CUbloxFamily::RecogniseSentence(std::string_view body, std::string& version) const {
    if (body.size() < 6 || body[0] != 'G' || body.substr(2, 4) != "TXT,") {
        return false;
    }
    // The text is the fourth field: number of messages, message number, kind.
    std::size_t pos = 0;
    for (int i = 0; i < 4 && pos != std::string_view::npos; ++i) {
        pos = body.find(',', pos == 0 ? 0 : pos + 1);
    }
    if (pos == std::string_view::npos) {
        return false;
    }
    const std::string_view text = body.substr(pos + 1);
    if (text.find("u-blox") != std::string_view::npos) {
        return true;  // the banner: the family, no version
    }
    // Other receivers send $GxTXT too: only its own version lines say u-blox.
    if (text.starts_with("HW ") || text.starts_with("ROM ") || text.starts_with("FWVER=") ||
        text.starts_with("PROTVER=") || text.starts_with("MOD=")) {
        version = text;
        return true;
    }
    return false;
}

bool CUbloxFamily::RecogniseFrame(const CUbxScanner::Frame& frame,
                                  std::vector<std::string>& versions) const {
    // MON-VER: swVersion (30), hwVersion (10), then 30-character extensions.
    if (frame.messageClass == kClassMon && frame.id == kIdMonVer && frame.payload.size() >= 40) {
        versions.push_back("Software: " + Field(frame.payload, 0, 30));
        versions.push_back("Hardware: " + Field(frame.payload, 30, 10));
        for (std::size_t at = 40; at + 30 <= frame.payload.size(); at += 30) {
            if (std::string ext = Field(frame.payload, at, 30); !ext.empty()) {
                versions.push_back(std::move(ext));
            }
        }
    }
    return true;  // any good UBX frame is a u-blox receiver's
}
