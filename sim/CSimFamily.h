#pragma once

#include <cstdint>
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
    // A u-blox receiver of generation 9 (or later) takes CFG-VALSET as well
    // as CFG-MSG and says protocol version 27.11; an older one, 14.00.
    CSimFamily(std::optional<ReceiverFamily> family, int baud, int ubloxGeneration = 7);

    // What a u-blox receiver sends at first: NMEA, UBX or both.
    void SetOutput(bool nmea, bool ubx);
    // Whether a line (a sentence, or a UBX frame's bytes) goes out: the
    // configuration messages turn each NMEA sentence and navigation message
    // on or off. Texts ($GxTXT) go out while any sentence does. Every line
    // goes out for a receiver of another family.
    bool Sends(std::string_view line) const;

    // What one batch of received bytes asks for: a reset to obey, and the
    // answers to write at once.
    struct Outcome {
        std::optional<ResetType> reset;
        std::vector<std::string> replies;
    };
    Outcome Feed(std::string_view bytes);

    // The texts printed when the receiver starts (and restarts after a reset).
    std::vector<std::string> StartupTexts() const;

    // What a u-blox receiver sends each second after its navigation
    // messages: MON-VER (as it answers a poll) while any navigation message
    // is on; nothing for an NMEA-only receiver or another family.
    std::vector<std::string> EverySecond() const;

private:
    void OnLine(const std::string& line, Outcome& out);
    void OnFrame(const CUbxScanner::Frame& frame, Outcome& out);
    std::string SpeedText() const;
    std::string VersionFrame() const;  // MON-VER
    // CFG-MSG and CFG-VALSET: true when obeyed.
    bool OnCfgMsg(const std::vector<std::uint8_t>& payload);
    bool OnCfgValset(const std::vector<std::uint8_t>& payload);

    std::optional<ReceiverFamily> m_family;
    int m_nBaud;
    std::string m_line;
    bool m_bInLine = false;
    CUbxScanner m_ubx;
    bool m_bDefaultsLoaded = false;  // u-blox: CFG-CFG restored the defaults
    int m_nGeneration = 7;
    // u-blox: the rate of each message of CUbloxOutput::Messages(), by index.
    std::vector<std::uint8_t> m_rates;
};
