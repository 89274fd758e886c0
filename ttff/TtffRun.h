#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "receivers/ReceiverDescription.h"
#include "receivers/ReceiverFamily.h"  // ResetKind, ResetKindName

// How a run ended.
enum class RunResult {
    Fixed,    // a sentence reported a valid fix
    Timeout,  // no fix within the campaign's limit
    Failed,   // the port went away (the reason says why)
    Stopped,  // the user or a signal ended the campaign during the run
};

// The name in any case ("cold", "Cold"); false for anything else.
bool ParseResetKind(std::string_view text, ResetKind& kind);
// "fixed", "timeout", "failed", "stopped".
const char* RunResultName(RunResult result);

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// One measured time to first fix: from the last byte of the reset command
// written to the first sentence that reported a valid fix.
struct TtffRun {
    int number = 0;                 // 1, 2, ... in the campaign (or the session)
    std::int64_t startUnixMs = 0;   // wall clock when the reset was written
    ResetKind reset = ResetKind::Cold;
    RunResult result = RunResult::Fixed;
    double ttffSeconds = kNoValue;      // monotonic clock, reset to fix
    double receiverSeconds = kNoValue;  // fix sentence's UTC minus the first UTC after the reset
    int rmcCount = 0;                   // RMC sentences up to and including the first with a fix
    // Satellites used and in view at the fix (of a run that did not fix: the
    // last seen since the reset); -1 unknown.
    int used = -1;
    int inView = -1;
    double hdop = kNoValue;
    double latitude = kNoValue;   // degrees, negative south
    double longitude = kNoValue;  // degrees, negative west
    std::string reason;           // why a run did not fix
    // Failed because the receiver kept reporting its fix after the reset.
    bool resetNotObeyed = false;

    // What was tested: the receiver as known when the reset was written, the
    // command written (its text, or hexadecimal bytes for binary), and the
    // campaign's limits.
    ReceiverDescription receiver;
    std::string command;
    double timeoutSeconds = kNoValue;
    double pauseSeconds = kNoValue;
    // The receiver's own TTFF, seconds, as it reports it (u-blox NAV-STATUS),
    // where it does.
    double reportedSeconds = kNoValue;

    bool HasFix() const { return result == RunResult::Fixed; }
};
