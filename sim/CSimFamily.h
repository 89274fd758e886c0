#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receivers/CUbxScanner.h"
#include "receivers/ReceiverFamily.h"
#include "sim/ResetType.h"

// What makes the simulated receiver one of a family: the texts it prints at
// start-up (and after each reset), the answers to the identify queries, and
// which reset commands it obeys. Every other family's commands are ignored,
// as a real receiver ignores them.
//
// Without a family the receiver is the SiRF one it always was, byte for
// byte: it obeys $PSRF104 and prints nothing of its own.
class CSimFamily {
public:
    // baud: the speed shown in the version texts; 0 for none given.
    CSimFamily(std::optional<ReceiverFamily> family, int baud);

    // What one batch of received bytes asks for: a reset to obey, and the
    // answers to write at once.
    struct Outcome {
        std::optional<ResetType> reset;
        std::vector<std::string> replies;
    };
    Outcome Feed(std::string_view bytes);

    // The texts printed when the receiver starts (and restarts after a reset).
    std::vector<std::string> StartupTexts() const;

private:
    void OnLine(const std::string& line, Outcome& out);
    void OnFrame(const CUbxScanner::Frame& frame, Outcome& out);
    std::string SpeedText() const;

    std::optional<ReceiverFamily> m_family;
    int m_nBaud;
    std::string m_line;
    bool m_bInLine = false;
    CUbxScanner m_ubx;
    bool m_bDefaultsLoaded = false;  // u-blox: CFG-CFG restored the defaults
};
