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
// counts only once the receiver has reported no fix since the reset, and the
// receiver-time TTFF is measured from the first time stamp from then on. A
// receiver that never drops its fix (it did not obey the reset) times out.
//
// The specified RMC count: every RMC with a good checksum from the reset up to
// and including the first that reports a fix. When a GGA brings the fix first,
// the record is completed by the next RMC (or ends without it when the run is
// ended otherwise).
class CTtffMeter {
public:
    using Clock = std::function<double()>;            // monotonic, seconds
    using WallClock = std::function<std::int64_t()>;  // milliseconds since 1970 UTC
    using Finished = std::function<void(const TtffRun&)>;

    CTtffMeter(Clock clock, WallClock wall);

    // The clocks a meter runs on outside the tests: the steady clock in
    // seconds, and the system's clock in milliseconds since 1970 UTC.
    static double SteadySeconds();
    static std::int64_t SystemMs();

    // Called with every run once its record is complete.
    void SetFinished(Finished finished) { m_finished = std::move(finished); }

    // The reset's last byte has just been written: a new run starts now. A run
    // still open is ended as stopped first.
    void Begin(ResetKind kind, int number, double timeoutSeconds);

    // Every received line, in order.
    void OnLine(std::u16string_view line);

    // Ends a run that has passed its timeout; call a few times a second.
    void Check();

    // Ends the open run without a fix (Failed or Stopped, with the reason).
    void End(RunResult result, const std::string& reason);

    // A run is open: waiting for its fix, or for the RMC that completes it.
    bool Running() const { return m_state != State::Idle; }
    bool WaitingForFix() const { return m_state == State::Waiting; }
    // Seconds since the reset of the open run, and the run's limit.
    double Elapsed() const;
    double Timeout() const { return m_timeout; }
    // The open run, or the last one.
    const TtffRun& Run() const { return m_run; }
    bool HasRun() const { return m_bHasRun; }

    // "Cold reset 12.4 s, waiting for fix", then "Fixed after 38.2 s (40 RMC)";
    // empty before the first run.
    std::string StatusText() const;

private:
    enum class State { Idle, Waiting, Completing };

    void Fixed(const CFixWatcher::Line& line);
    void Finish();

    Clock m_clock;
    WallClock m_wall;
    Finished m_finished;
    CFixWatcher m_watcher;
    State m_state = State::Idle;
    TtffRun m_run;
    bool m_bHasRun = false;
    double m_start = 0.0;
    double m_timeout = 300.0;
    bool m_bSawNoFix = false;
    bool m_bHasFirstTime = false;
    double m_firstTime = 0.0;
    double m_reported = kNoValue;  // the receiver's own TTFF since the reset
};
