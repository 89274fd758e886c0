#pragma once

#include <string>

#include "fix/FixRecord.h"
#include "nmea/GnssSky.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/RmcInfo.h"
#include "session/SessionState.h"
#include "ttff/TtffRun.h"

// What a receiver session tells its owner, on the thread that polls it. Each
// call has an empty default: an owner takes what it shows.
class CUbxDecoder;

class IReceiverSessionEvents {
public:
    virtual ~IReceiverSessionEvents() = default;
    // A line to show as received (every line of the receiver's, as the
    // framing ended it) or a marker line of the session's own (a command
    // sent, the device reopened), with its line ending.
    virtual void OnLineShown(const std::u16string& /*line*/) {}
    // A marker line of the session's own; by default shown as the lines are.
    virtual void OnMarkerShown(const std::u16string& line) { OnLineShown(line); }
    // The sky of all constellations changed.
    virtual void OnSky(const GnssSky& /*sky*/) {}
    // The fix of a navigation epoch, as soon as the epoch is complete.
    virtual void OnFix(const FixRecord& /*fix*/) {}
    virtual void OnState(SessionState /*state*/) {}
    // A TTFF run ended (fixed, timed out, failed or stopped).
    virtual void OnRunEnded(const TtffRun& /*run*/) {}
    // The campaign ended, with its end message.
    virtual void OnCampaignEnded(const std::string& /*message*/) {}

    // For pages that show the GPS records: each decoded sentence's record,
    // before the sky and the line it came from.
    virtual void OnGsa(const GsaInfo& /*gsa*/) {}
    virtual void OnGsv(const GsvInfo& /*gsv*/) {}
    virtual void OnRmc(const RmcInfo& /*rmc*/) {}
    // An RMC (or a UBX epoch) counted towards the first fix since the count
    // last restarted (the session's Count()); before the line it came from.
    virtual void OnCountAdvanced() {}
    // For an owner that opens the port itself: a reset was written; the
    // owner restarts the count (RestartCount) when the receiver has had time
    // to act on it.
    virtual void OnResetSent() {}
    // A UBX frame with a good checksum was decoded; change holds the
    // CUbxDecoder::Change bits it set.
    virtual void OnUbx(const CUbxDecoder& /*ubx*/, unsigned /*change*/) {}
    // A decoder's complaint about a line ("[Error] : ..."): never more than
    // one at a time is on its way.
    virtual void OnMessage(const std::u16string& /*text*/) {}
    // The receive counters started again (the port opened, the speed found).
    virtual void OnCountersRestarted() {}
    // The device went away (what came before it was shown first).
    virtual void OnDeviceGone() {}
    // It is back at `path` and the port is open on it again (after its
    // marker line).
    virtual void OnDeviceBack(const std::string& /*path*/) {}
    // It is back at `path` but the port does not open there (yet); it is
    // tried again at the next look.
    virtual void OnReopenRefused(const std::string& /*path*/) {}
    // The u-blox Output's commands or the receiver's version are awaited:
    // the owner calls OutputTimeUp kOutputAnswerMs from now (a wait under
    // way starts again).
    virtual void OnOutputAwaited() {}
    // How setting the Output ended: "acknowledged", "not acknowledged", "no
    // answer" or "not sent".
    virtual void OnOutputOutcome(const std::string& /*outcome*/) {}
    // The log stopped at a write that failed; the file keeps what was written.
    virtual void OnLogStopped(const std::string& /*path*/, const std::string& /*reason*/) {}
};
