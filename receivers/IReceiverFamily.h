#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "receivers/CUbxScanner.h"
#include "receivers/ReceiverFamily.h"

// What one family of receivers understands and says of itself. The monitor
// asks it for command bytes and never spells a command itself.
class IReceiverFamily {
public:
    virtual ~IReceiverFamily() = default;

    virtual ReceiverFamily Id() const = 0;

    // The bytes of a reset, ready to write.
    virtual std::vector<std::uint8_t> Reset(ResetKind kind) const = 0;

    // The query that makes the receiver tell its version; empty when the
    // family has none.
    virtual std::vector<std::uint8_t> Identify() const = 0;

    // Whether a checksummed NMEA sentence (its body, between "$" and "*") is
    // this family's own; when it tells what the receiver is, `version` gets
    // that text.
    virtual bool RecogniseSentence(std::string_view body, std::string& version) const = 0;

    // The same for a good UBX frame; only u-blox receivers send them.
    virtual bool RecogniseFrame(const CUbxScanner::Frame& frame,
                                std::vector<std::string>& versions) const {
        (void)frame;
        (void)versions;
        return false;
    }
};
