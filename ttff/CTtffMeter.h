#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ttff/CFixWatcher.h"
#include "ttff/TtffRun.h"

// Measures one TTFF run at a time. The clock starts when Begin is called,
// right after the reset command's last byte was written, and stops at the
// first line that reports a valid fix (see CFixWatcher).
//
// Lines still in flight when the reset was written come from before it: a fix
// counts only once the receiver has shown that it obeyed the reset, by
// reporting no fix, or by falling silent for kSilenceSeconds or more while it
// restarts. The receiver-time TTFF is measured from the first time stamp from
// then on. A receiver that goes on reporting its fix for kKeptFixSeconds
// without either did not obey the reset: its run fails at once rather than at
// its timeout.
//
// The RMC count of a run is the window title's count: the owner restarts it
// (RestartCount, 500 ms after the reset) and hands on its value after each
// line (OnCount); the run's record is complete when the count has stopped at
// the fix. An owner that hands on no count (UseOwnerCount not called) has the
// meter count the RMC sentences from the reset up to and including the first
// that reports the fix; when a GGA brings the fix first, the record is
// completed by the next RMC.
//
// A receiver that sends NAV-STATUS reports its own TTFF there, in the same
// epoch as its fix but not always before the fix's RMC: once such a receiver
// has its fix, the record also waits for its next NAV-STATUS (at most
// kCompleteSeconds).
class CTtffMeter {
public:
    using Clock = std::function<double()>;            // monotonic, seconds
    using WallClock = std::function<std::int64_t()>;  // milliseconds since 1970 UTC
    using Finished = std::function<void(const TtffRun&)>;

    // A gap this long without a line after the reset shows a receiver that
    // restarts.
    static constexpr double kSilenceSeconds = 1.5;
    // A fix reported for this long after the reset, with neither "no fix" nor
    // a silence, is a reset not obeyed.
    static constexpr double kKeptFixSeconds = 10.0;
    // How long a fix waits for its RMC count once the count has restarted,
    // and for the receiver's NAV-STATUS.
    static constexpr double kCompleteSeconds = 5.0;

    CTtffMeter(Clock clock, WallClock wall);

    // The clocks a meter runs on outside the tests: the steady clock in
    // seconds, and the system's clock in milliseconds since 1970 UTC.
    static double SteadySeconds();
    static std::int64_t SystemMs();

    // Called with every run once its record is complete.
    void SetFinished(Finished finished) { m_finished = std::move(finished); }

    // The reset's last byte has just been written: a new run starts now. A run
    // still open is ended as stopped first. The run's record starts as
    // `prototype` (what was tested and with what).
    void Begin(ResetKind kind, int number, double timeoutSeconds, const TtffRun& prototype = {});

    // Every received line, in order.
    void OnLine(std::u16string_view line);

    // The RMC count is the owner's from now on (see the class comment).
    void UseOwnerCount() { m_bOwnerCount = true; }
    // The owner's count started again from 0.
    void RestartCount();
    // The owner's count after a line, and whether it has stopped at a fix;
    // hand it on before the line itself.
    void OnCount(int count, bool stopped);

    // Ends a run that has passed its timeout, or whose receiver kept its fix;
    // call a few times a second.
    void Check();

    // Ends the open run without a fix (Failed or Stopped, with the reason).
    void End(RunResult result, const std::string& reason);

    // The receiver's device went away during the open run, and came back. A
    // run waits for it, but its fix is then no time to first fix of the reset
    // (a receiver that lost its power starts afresh): the run ends as failed,
    // its reason saying how long the device was gone.
    void DeviceGone();
    void DeviceBack();
    // The last run ended so: failed, but with the receiver fixed.
    bool FixedAfterDeviceGone() const { return m_bFixedAfterGone; }

    // A run is open: waiting for its fix, or for the RMC count that completes it.
    bool Running() const { return m_state != State::Idle; }
    bool WaitingForFix() const { return m_state == State::Waiting; }
    // Seconds since the reset of the open run, and the run's limit.
    double Elapsed() const;
    double Timeout() const { return m_timeout; }
    // The open run, or the last one.
    const TtffRun& Run() const { return m_run; }
    bool HasRun() const { return m_bHasRun; }

    // "reset not obeyed (SiRF command sent; the receiver kept its fix)".
    static std::string NotObeyedReason(ReceiverFamily family);

    // "Cold reset 12.4 s, waiting for fix", then "Fixed after 38.2 s (40 RMC)";
    // empty before the first run.
    std::string StatusText() const;

private:
    enum class State { Idle, Waiting, Completing };

    void Fixed(const CFixWatcher::Line& line);
    void CheckKept(double now);
    void TryComplete();
    void Finish();
    std::string TimeoutReason() const;

    Clock m_clock;
    WallClock m_wall;
    Finished m_finished;
    CFixWatcher m_watcher;
    State m_state = State::Idle;
    TtffRun m_run;
    bool m_bHasRun = false;
    double m_start = 0.0;
    double m_timeout = 300.0;
    bool m_bSawNoFix = false;  // or fell silent: the reset was obeyed
    bool m_bHasFirstTime = false;
    double m_firstTime = 0.0;
    double m_reported = kNoValue;  // the receiver's own TTFF since the reset
    double m_lastLineAt = 0.0;
    long m_nLines = 0;            // lines received since the reset
    bool m_bSawSentence = false;  // a sentence or frame with a good checksum since the reset
    // Fixes reported since the reset while it was not seen obeyed: how many
    // seconds of them (by their time stamps), and when the last came.
    int m_nKeptFixes = 0;
    bool m_bHasKeptTime = false;
    double m_keptTime = 0.0;
    double m_lastKeptAt = -1.0;
    double m_fixAt = 0.0;
    double m_goneAt = -1.0;      // the device gone since; negative: there
    double m_goneSeconds = -1.0;  // how long it was gone in the run; negative: never
    bool m_bFixedAfterGone = false;
    // The owner's count.
    bool m_bOwnerCount = false;
    bool m_bCountRestarted = false;
    bool m_bCountStopped = false;
    double m_countRestartedAt = 0.0;
    // Without the owner's count: the RMC count is complete.
    bool m_bCountSettled = false;
    // NAV-STATUS seen since the reset, and since the fix.
    bool m_bStatusSeen = false;
    bool m_bStatusAfterFix = false;
};
