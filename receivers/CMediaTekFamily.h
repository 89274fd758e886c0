#pragma once

#include "receivers/IReceiverFamily.h"

// MediaTek receivers (and the Quectel, GlobalTop and other modules built on
// them): $PMTK commands; $PMTK011 and $PMTK010 at start-up, $PMTK705 in
// answer to the firmware query $PMTK605.
class CMediaTekFamily : public IReceiverFamily {
public:
    ReceiverFamily Id() const override { return ReceiverFamily::MediaTek; }
    std::vector<std::uint8_t> Reset(ResetKind kind) const override;
    std::vector<std::uint8_t> Identify() const override;
    bool RecogniseSentence(std::string_view body, std::string& version) const override;
};
