#pragma once

#include "receivers/IReceiverFamily.h"

// SiRF receivers: resets by input message 104 (navigation initialisation);
// at start-up they print $PSRFTXT text lines.
class CSirfFamily : public IReceiverFamily {
public:
    ReceiverFamily Id() const override { return ReceiverFamily::Sirf; }
    std::vector<std::uint8_t> Reset(ResetKind kind) const override;
    std::vector<std::uint8_t> Identify() const override { return {}; }
    bool RecogniseSentence(std::string_view body, std::string& version) const override;
};
