#pragma once

#include <string>

#include "fix/FixRecord.h"
#include "nmea/GnssSky.h"
#include "session/SessionState.h"
#include "ttff/TtffRun.h"

// What a receiver session tells its owner, on the thread that polls it. Each
// call has an empty default: an owner takes what it shows.
class IReceiverSessionEvents {
public:
    virtual ~IReceiverSessionEvents() = default;
    // A line to show as received (every line of the receiver's, as the
    // framing ended it) or a marker line of the session's own (a command
    // sent, the device reopened), with its line ending.
    virtual void OnLineShown(const std::u16string& /*line*/) {}
    // The sky of all constellations changed.
    virtual void OnSky(const GnssSky& /*sky*/) {}
    // The fix of a navigation epoch, as soon as the epoch is complete.
    virtual void OnFix(const FixRecord& /*fix*/) {}
    virtual void OnState(SessionState /*state*/) {}
    // A TTFF run ended (fixed, timed out, failed or stopped).
    virtual void OnRunEnded(const TtffRun& /*run*/) {}
    // The log stopped at a write that failed; the file keeps what was written.
    virtual void OnLogStopped(const std::string& /*path*/, const std::string& /*reason*/) {}
};
