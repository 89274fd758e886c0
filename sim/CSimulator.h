#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/CCommandParser.h"
#include "sim/CFaultInjector.h"
#include "sim/CReceiverModel.h"
#include "sim/CReplaySource.h"
#include "sim/CSentenceFormatter.h"
#include "sim/CUbxFormatter.h"
#include "sim/CSimFamily.h"
#include "sim/CSimPort.h"
#include "sim/SimOptions.h"

// The quenvar-sim program: runs the receiver (or a replay) on its port at
// the receiver's pace, reads the commands it is sent, and puts in faults.
class CSimulator {
public:
    explicit CSimulator(const SimOptions& options);

    // Runs until stop is set, the count or duration is reached or the output
    // fails. waitMask is the signal mask while waiting (ppoll), so that a
    // blocked SIGTERM can only arrive there. Returns the exit status.
    int Run(const std::atomic<bool>& stop, const sigset_t* waitMask);

private:
    using Clock = std::chrono::steady_clock;

    int RunPort(const std::atomic<bool>& stop, const sigset_t* waitMask);
    bool OpenPort();
    void RemoveLink() const;
    // Waits until target, reading commands meanwhile; false when it is time to stop.
    bool WaitUntil(Clock::time_point target, const std::atomic<bool>& stop,
                   const sigset_t* waitMask);
    void OnCommandBytes(const std::string& bytes);
    std::vector<std::string> NextLines(double& delay, bool& end);
    // False when the output failed; returns early (true) when asked to stop.
    bool WriteAll(const std::vector<std::string>& writes, const std::atomic<bool>& stop,
                  const sigset_t* waitMask);
    void Note(const char* text) const;
    // --baud on a pseudo-terminal: the monitor has not set the speed yet, so
    // what it would read is line noise and what it sends is not understood.
    bool WrongSpeed() const;
    // The bytes as a receiver at another speed than the reader's look: never
    // a "$", never a valid sentence; line feeds stay where they were.
    static std::string Garbled(std::string_view bytes);

    SimOptions m_options;
    CSimPort m_port;
    CSimFamily m_family;
    bool m_bStartTexts = true;  // the family's start-up texts go out with the next second
    CFaultInjector m_faults;
    std::optional<CReceiverModel> m_model;
    std::optional<CSentenceFormatter> m_formatter;
    std::optional<CUbxFormatter> m_ubxFormatter;  // --protocol ubx or both
    std::optional<CReplaySource> m_replay;
    Clock::time_point m_deadline = Clock::time_point::max();
    long m_nSteps = 0;
};
