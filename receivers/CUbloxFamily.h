#pragma once

#include "receivers/IReceiverFamily.h"

// u-blox receivers: UBX binary commands (CFG-RST for the resets, CFG-CFG to
// restore the defaults, MON-VER for the version); at start-up a $GxTXT
// "u-blox" banner and $GxTXT lines with their versions.
class CUbloxFamily : public IReceiverFamily {
public:
    static constexpr std::uint8_t kClassCfg = 0x06;
    static constexpr std::uint8_t kIdCfgRst = 0x04;
    static constexpr std::uint8_t kIdCfgCfg = 0x09;
    static constexpr std::uint8_t kClassMon = 0x0A;
    static constexpr std::uint8_t kIdMonVer = 0x04;

    ReceiverFamily Id() const override { return ReceiverFamily::Ublox; }
    std::vector<std::uint8_t> Reset(ResetKind kind) const override;
    std::vector<std::uint8_t> Identify() const override;
    bool RecogniseSentence(std::string_view body, std::string& version) const override;
    bool RecogniseFrame(const CUbxScanner::Frame& frame,
                        std::vector<std::string>& versions) const override;
};
