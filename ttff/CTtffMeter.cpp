#include "ttff/CTtffMeter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kSecondsPerDay = 86400.0;

double ToMilliseconds(double seconds) {
    return std::round(seconds * 1000.0) / 1000.0;
}

std::string Printf(const char* format, double a, int b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

CTtffMeter::CTtffMeter(Clock clock, WallClock wall)
    : m_clock(std::move(clock)), m_wall(std::move(wall)) {}

void CTtffMeter::Begin(ResetKind kind, int number, double timeoutSeconds,
                       const TtffRun& prototype) {
    if (Running()) {
        End(RunResult::Stopped, "ended by a new reset");
    }
    m_start = m_clock();
    m_run = prototype;
    m_run.number = number;
    m_run.reset = kind;
    m_run.startUnixMs = m_wall();
    m_bHasRun = true;
    m_timeout = timeoutSeconds;
    m_state = State::Waiting;
    m_bSawNoFix = false;
    m_bHasFirstTime = false;
    m_reported = kNoValue;
    m_lastLineAt = m_start;
    m_nLines = 0;
    m_bSawSentence = false;
    m_nKeptFixes = 0;
    m_bHasKeptTime = false;
    m_lastKeptAt = -1.0;
    m_bCountRestarted = false;
    m_bCountStopped = false;
    m_bCountSettled = false;
    m_bStatusSeen = false;
    m_bStatusAfterFix = false;
    m_bFixedAfterGone = false;
    m_goneSeconds = m_goneAt >= 0.0 ? 0.0 : -1.0;
    m_goneAt = m_goneAt >= 0.0 ? m_start : -1.0;
    m_watcher.Clear();
}

double CTtffMeter::SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t CTtffMeter::SystemMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string CTtffMeter::NotObeyedReason(ReceiverFamily family) {
    return "reset not obeyed (" + std::string(FamilyName(family)) +
           " command sent; the receiver kept its fix)";
}

void CTtffMeter::RestartCount() {
    if (m_state == State::Idle) {
        return;
    }
    m_bCountRestarted = true;
    m_bCountStopped = false;
    m_countRestartedAt = m_clock();
    m_run.rmcCount = 0;
}

void CTtffMeter::OnCount(int count, bool stopped) {
    // Until it restarts, the count is the one before the reset.
    if (m_state == State::Idle || !m_bOwnerCount || !m_bCountRestarted || m_bCountStopped) {
        return;
    }
    m_run.rmcCount = count;
    m_bCountStopped = stopped;
    if (m_state == State::Completing) {
        TryComplete();
    }
}

void CTtffMeter::OnLine(std::u16string_view text) {
    // Between runs nothing is read: Begin starts the watcher afresh.
    if (m_state == State::Idle) {
        return;
    }
    const double now = m_clock();
    if (now - m_lastLineAt >= kSilenceSeconds) {
        m_bSawNoFix = true;  // it fell silent: it restarted
    }
    m_lastLineAt = now;
    ++m_nLines;
    const CFixWatcher::Line line = m_watcher.Read(text);
    if (!line.checked) {
        return;
    }
    m_bSawSentence = true;
    if (!std::isnan(line.reportedTtff) && (m_bSawNoFix || m_state == State::Completing)) {
        // The receiver's own TTFF, reported once it has its fix since the reset.
        m_reported = line.reportedTtff;
        if (m_state == State::Completing) {
            m_run.reportedSeconds = m_reported;
        }
    }
    if (line.status) {
        m_bStatusSeen = true;
        m_bStatusAfterFix = m_state == State::Completing;
    }
    if (m_state == State::Completing) {
        if (!m_bOwnerCount) {
            if (!m_bCountSettled && line.rmc) {
                ++m_run.rmcCount;
                m_bCountSettled = true;
            } else if (line.fix || line.noFix) {
                m_bCountSettled = true;  // the next GGA: this receiver sends no RMC in time
            }
        } else if (m_bCountRestarted && m_countRestartedAt <= m_fixAt && !line.rmc &&
                   (line.fix || line.noFix)) {
            m_bCountSettled = true;  // the next GGA: the fix's epoch brought no RMC
        }
        TryComplete();
        return;
    }
    if (line.noFix) {
        m_bSawNoFix = true;
    }
    if (line.hasTime && m_bSawNoFix && !m_bHasFirstTime) {
        m_bHasFirstTime = true;
        m_firstTime = line.utcSeconds;
    }
    if (line.rmc && !m_bOwnerCount) {
        ++m_run.rmcCount;
    }
    if (line.fix && m_bSawNoFix && m_goneSeconds >= 0.0) {
        char reason[128];
        std::snprintf(reason, sizeof reason,
                      "device gone %.1f s during the run; its fix after %.1f s is no time to "
                      "first fix",
                      m_goneSeconds, m_clock() - m_start);
        m_run.result = RunResult::Failed;
        m_run.reason = reason;
        m_bFixedAfterGone = true;
        Finish();
        return;
    }
    if (line.fix && m_bSawNoFix) {
        Fixed(line);
        m_state = State::Completing;
        m_bCountSettled = !m_bOwnerCount && line.rmc;
        TryComplete();
        return;
    }
    if (line.fix) {
        // Its old fix, still reported: each second of it once.
        if (!line.hasTime || !m_bHasKeptTime || line.utcSeconds != m_keptTime) {
            ++m_nKeptFixes;
        }
        m_bHasKeptTime = line.hasTime;
        m_keptTime = line.utcSeconds;
        m_lastKeptAt = now;
    }
    CheckKept(now);
}

void CTtffMeter::TryComplete() {
    if (m_state != State::Completing) {
        return;
    }
    const bool counted =
        m_bCountSettled || (m_bOwnerCount && m_bCountRestarted && m_bCountStopped);
    const bool reported =
        !m_bStatusSeen || m_bStatusAfterFix || !std::isnan(m_run.reportedSeconds);
    if (counted && reported) {
        Finish();
    }
}

void CTtffMeter::Fixed(const CFixWatcher::Line& line) {
    m_run.result = RunResult::Fixed;
    m_run.reportedSeconds = m_reported;
    m_fixAt = m_clock();
    // To the millisecond, as the CSV and the JSON keep it: the window's
    // figures and those made later from its files are of the same values.
    m_run.ttffSeconds = ToMilliseconds(m_fixAt - m_start);
    if (line.hasTime && m_bHasFirstTime) {
        double t = line.utcSeconds - m_firstTime;
        if (t < 0.0) {
            t += kSecondsPerDay;  // past midnight
        }
        m_run.receiverSeconds = ToMilliseconds(t);
    }
    m_run.used = m_watcher.Used();
    m_run.inView = m_watcher.InView();
    m_run.hdop = m_watcher.Hdop();
    m_run.latitude = line.latitude;
    m_run.longitude = line.longitude;
}

void CTtffMeter::CheckKept(double now) {
    // More than one second of the old fix (one may have been on its way when
    // the reset went out), the latest just now, and neither "no fix" nor a
    // silence for the whole time.
    if (m_state != State::Waiting || m_bSawNoFix || m_nKeptFixes < 2 ||
        now - m_start < kKeptFixSeconds || now - m_lastKeptAt >= kSilenceSeconds) {
        return;
    }
    m_run.result = RunResult::Failed;
    m_run.resetNotObeyed = true;
    m_run.reason = NotObeyedReason(m_run.receiver.family);
    Finish();
}

void CTtffMeter::Check() {
    const double now = m_clock();
    if (m_state == State::Waiting) {
        if (now - m_lastLineAt >= kSilenceSeconds) {
            m_bSawNoFix = true;
        }
        CheckKept(now);
    }
    if (m_state == State::Waiting && Elapsed() >= m_timeout) {
        m_run.result = RunResult::Timeout;
        m_run.reason = TimeoutReason();
        Finish();
    } else if (m_state == State::Completing && (m_bOwnerCount || m_bStatusSeen) &&
               now - std::max(m_fixAt, m_bCountRestarted ? m_countRestartedAt : m_fixAt) >=
                   kCompleteSeconds) {
        Finish();  // the count never stopped, or no NAV-STATUS came: the record stands without
    }
}

std::string CTtffMeter::TimeoutReason() const {
    std::string reason = Printf("no fix within %g s", m_timeout);
    // Nothing that reads as a sentence for the whole run: the receiver is
    // not heard, which says nothing of its resets.
    const std::string at =
        m_run.receiver.baud > 0 ? " at " + std::to_string(m_run.receiver.baud) + " baud" : "";
    if (!m_bSawSentence && m_nLines > 0) {
        return reason + "; no valid sentences came" + at + ", only noise (the wrong speed?)";
    }
    if (!m_bSawSentence) {
        return reason + "; nothing came from the receiver" + at;
    }
    if (!m_bSawNoFix) {
        reason += "; the receiver never reported the loss of its fix (reset not obeyed?)";
    }
    return reason;
}

void CTtffMeter::End(RunResult result, const std::string& reason) {
    if (m_state == State::Completing) {
        Finish();  // the fix stands; only its RMC count is short
        return;
    }
    if (m_state != State::Waiting) {
        return;
    }
    m_run.result = result;
    m_run.reason = reason;
    Finish();
}

void CTtffMeter::DeviceGone() {
    if (m_goneAt < 0.0) {
        m_goneAt = m_clock();
    }
}

void CTtffMeter::DeviceBack() {
    if (m_goneAt < 0.0) {
        return;
    }
    if (m_state == State::Waiting) {
        m_goneSeconds = std::max(m_goneSeconds, 0.0) + (m_clock() - std::max(m_goneAt, m_start));
    }
    m_goneAt = -1.0;
}

void CTtffMeter::Finish() {
    m_state = State::Idle;
    if (!m_run.HasFix()) {
        // The satellites seen since the reset tell why a run did not fix.
        m_run.used = m_watcher.Used();
        m_run.inView = m_watcher.InView();
    }
    if (m_finished) {
        m_finished(m_run);
    }
}

double CTtffMeter::Elapsed() const {
    return m_state == State::Idle ? 0.0 : m_clock() - m_start;
}

std::string CTtffMeter::StatusText() const {
    if (!m_bHasRun) {
        return {};
    }
    const std::string kind = ResetKindName(m_run.reset);
    if (m_state == State::Waiting) {
        return kind + Printf(" reset %.1f s, waiting for fix", Elapsed());
    }
    switch (m_run.result) {
        case RunResult::Fixed:
            return Printf("Fixed after %.1f s (%d RMC)", m_run.ttffSeconds, m_run.rmcCount);
        case RunResult::Timeout:
            return kind + Printf(" reset: no fix within %g s", m_timeout);
        case RunResult::Failed:
            return kind + " reset: failed, " + m_run.reason;
        case RunResult::Stopped:
            return kind + " reset: stopped";
    }
    return {};
}
