/*
 * Drives repeated receiver resets as a state machine and leaves the timing of each run to m_meter.
 * NextRun sends a reset and begins a measurement; when the meter finishes, it calls OnRunFinished
 * synchronously, which stores the record and picks the next state. Lines, ticks and port events
 * then move the campaign on to the next NextRun or to EndCampaign. Because that callback can
 * change m_state inside a call to m_meter, the methods here look at the state again after such
 * calls.
 */
#include "ttff/CTtffCampaign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// m:ss, or h:mm:ss from an hour on.
std::string Clock(double seconds) {
    // Rounded before the format is chosen, so 3599.6 becomes 3600 and reads "1:00:00", not
    // "60:00".
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

}  // namespace

CTtffCampaign::CTtffCampaign(ITtffResetSender& sender, CTtffMeter::Clock clock,
                             CTtffMeter::WallClock wall)
    : m_sender(sender), m_clock(clock), m_meter(clock, std::move(wall)) {
    m_meter.SetFinished([this](const TtffRun& run) { OnRunFinished(run); });
}

void CTtffCampaign::Start(const CampaignSettings& settings) {
    if (Active()) {
        Stop("stopped by a new campaign");
    }
    // A run sent by hand may still be open. It must end before m_runs is cleared, or its record
    // would count as the new campaign's first run.
    m_meter.End(RunResult::Stopped, "ended by a campaign");
    m_settings = settings;
    m_runs.clear();
    m_nFirstRun = 0;
    m_endMessage.clear();
    m_campaignStart = m_clock();
    m_state = State::Measuring;
    // m_bPortGone outlives campaigns, so one started while the port is away waits for PortBack,
    // for one timeout at most, before its first reset.
    if (m_bPortGone) {
        m_state = State::WaitingForPort;
        m_stateUntil = m_campaignStart + m_settings.timeoutSeconds;
        return;
    }
    if (!m_sender.FamilyKnown()) {
        m_sender.SendIdentify();
        // Held with others, the first reset goes with theirs, now; the
        // family found later is used from the next reset on.
        if (!m_bHeld) {
            m_state = State::Identifying;
            m_stateUntil = m_campaignStart + kIdentifySeconds;
            return;
        }
    }
    NextRun();
}

TtffRun CTtffCampaign::Prototype(const SentCommand& command) const {
    TtffRun run;
    run.receiver = m_sender.DescribeReceiver();
    if (command.family) {
        run.receiver.family = *command.family;
    }
    run.command = command.text;
    return run;
}

void CTtffCampaign::NextRun() {
    m_state = State::Measuring;
    m_bInCampaign = true;
    const int number = static_cast<int>(m_runs.size()) + 1;
    const std::optional<SentCommand> sent = m_sender.SendReset(m_settings.reset);
    if (!sent) {
        // Recorded as a run of its own, then treated as the port going away.
        m_meter.Begin(m_settings.reset, number, m_settings.timeoutSeconds, Prototype({}));
        m_meter.End(RunResult::Failed, "the reset command could not be written");
        // End has already run OnRunFinished. If this failed run was the last one wanted, the
        // campaign is over by now and must not be put back into waiting.
        if (Active() && m_state == State::Measuring) {
            m_state = State::WaitingForPort;
            m_stateUntil = m_clock() + m_settings.timeoutSeconds;
            m_bPortGone = true;
        }
        return;
    }
    TtffRun prototype = Prototype(*sent);
    prototype.timeoutSeconds = m_settings.timeoutSeconds;
    prototype.pauseSeconds = m_settings.pauseSeconds;
    m_meter.Begin(m_settings.reset, number, m_settings.timeoutSeconds, prototype);
}

void CTtffCampaign::Stop(const std::string& why) {
    if (!Active()) {
        m_meter.End(RunResult::Stopped, why);
        return;
    }
    // Ended first so that the open run is included in the count of the message. A run that already
    // has its fix is recorded as fixed and, if it is the last, completes the campaign here, hence
    // the second Active check.
    m_meter.End(RunResult::Stopped, why);
    if (Active()) {
        EndCampaign(why + " after " + std::to_string(CampaignRunsDone()) + " of " +
                    std::to_string(m_settings.runs) + " runs");
    }
}

void CTtffCampaign::ResetSent(ResetKind kind, double timeoutSeconds, const SentCommand& command) {
    if (Active()) {
        return;
    }
    // Keeps OnRunFinished from pausing or counting towards a campaign when this run ends.
    m_bInCampaign = false;
    TtffRun prototype = Prototype(command);
    prototype.timeoutSeconds = timeoutSeconds;
    m_meter.Begin(kind, static_cast<int>(m_runs.size()) + 1, timeoutSeconds, prototype);
}

void CTtffCampaign::OnLine(std::u16string_view line) {
    m_meter.OnLine(line);
    // Checked after the meter has read the line, so the first reset goes out as soon as the family
    // is known, without waiting for a tick.
    if (m_state == State::Identifying && m_sender.FamilyKnown()) {
        NextRun();
    }
}

void CTtffCampaign::Tick() {
    m_meter.Check();
    // Read after Check: a run that times out there sets m_stateUntil to that moment, so a campaign
    // that is not held can send its next reset in this same call.
    const double now = m_clock();
    if (m_state == State::Identifying && (m_sender.FamilyKnown() || now >= m_stateUntil)) {
        NextRun();
    } else if (m_state == State::Pausing && now >= m_stateUntil && !m_bHeld) {
        NextRun();
    } else if (m_state == State::WaitingForPort && now >= m_stateUntil) {
        char text[96];
        std::snprintf(text, sizeof text, "the port did not come back within %g s",
                      m_settings.timeoutSeconds);
        EndCampaign(text);
    }
}

void CTtffCampaign::PortGone(const std::string& reason) {
    m_bPortGone = true;
    m_meter.End(RunResult::Failed, reason);
    // The state is set after End, overriding a pause that End may have begun. A second call while
    // already waiting leaves the deadline as it was, so repeated reports do not extend the wait.
    if (Active() && m_state != State::WaitingForPort) {
        m_state = State::WaitingForPort;
        m_stateUntil = m_clock() + m_settings.timeoutSeconds;
    }
}

void CTtffCampaign::PortBack() {
    m_bPortGone = false;
    // Lets a run kept open through the absence add up the time the device was gone.
    m_meter.DeviceBack();
    if (m_state == State::WaitingForPort && m_bHeld) {
        m_state = State::Pausing;  // the next reset goes with the others'
        // A pause that is already over makes ReadyForReset true at once, while m_bHeld keeps Tick
        // from sending the reset.
        m_stateUntil = m_clock();
    } else if (m_state == State::WaitingForPort) {
        NextRun();
    }
}

void CTtffCampaign::SetHeld(bool held) {
    m_bHeld = held;
    if (held && m_state == State::Identifying) {
        NextRun();
    }
}

void CTtffCampaign::ResetNow() {
    if (ReadyForReset()) {
        NextRun();
    }
}

void CTtffCampaign::OnRunFinished(const TtffRun& run) {
    m_runs.push_back(run);
    if (m_runFinished) {
        m_runFinished(m_runs.back());
    }
    // Runs sent by hand and stopped runs are only recorded; Stop and Start decide what follows a
    // stopped one.
    if (!m_bInCampaign || m_state != State::Measuring || run.result == RunResult::Stopped) {
        return;
    }
    if (run.resetNotObeyed) {
        // Every further reset of the same command would go the same way.
        EndCampaign("stopped after run " + std::to_string(CampaignRunsDone()) + " of " +
                    std::to_string(m_settings.runs) + ": " + run.reason);
    } else if (CampaignRunsDone() >= m_settings.runs) {
        EndCampaign("complete");
    } else if (run.result == RunResult::Fixed || m_meter.FixedAfterDeviceGone()) {
        m_state = State::Pausing;
        m_stateUntil = m_clock() + m_settings.pauseSeconds;
    } else if (run.result == RunResult::Timeout) {
        m_state = State::Pausing;  // no fix to hold: the next reset at the next tick
        m_stateUntil = m_clock();
    }
    // Failed and stopped runs: the caller changes the state.
}

void CTtffCampaign::EndCampaign(const std::string& message) {
    // Idle before the callback, so that m_ended finds the campaign inactive and EndMessage already
    // set.
    m_state = State::Idle;
    m_bInCampaign = false;
    m_endMessage = message;
    if (m_ended) {
        m_ended(message);
    }
}

int CTtffCampaign::CampaignRunsDone() const {
    return static_cast<int>(m_runs.size()) - m_nFirstRun;
}

int CTtffCampaign::CurrentRun() const {
    const int done = CampaignRunsDone();
    if (m_meter.Running() && m_bInCampaign) {
        return done + 1;
    }
    // Between runs this names the coming one: 3 of 10 done gives 4 while active. The limits keep
    // it from 1 to the number of runs.
    return std::min(m_settings.runs, std::max(1, done + (Active() ? 1 : 0)));
}

double CTtffCampaign::ElapsedSeconds() const {
    return m_clock() - m_campaignStart;
}

double CTtffCampaign::RemainingSeconds() const {
    const int done = CampaignRunsDone();
    if (!Active()) {
        return 0.0;
    }
    if (done == 0) {
        return -1.0;
    }
    // The mean includes pauses and waits. With 2 of 10 runs done after 100 s and the third open
    // for 20 s, it is 50 s a run, so 8 * 50 - 20 = 380 s remain.
    const double perRun = ElapsedSeconds() / done;
    return std::max(0.0, perRun * (m_settings.runs - done) -
                             (m_meter.Running() ? m_meter.Elapsed() : 0.0));
}

std::string CTtffCampaign::ProgressText() const {
    if (!Active()) {
        return m_endMessage.empty() ? std::string() : "Campaign " + m_endMessage;
    }
    std::string text = "Run " + std::to_string(CurrentRun()) + " of " +
                       std::to_string(m_settings.runs) + ", " + Clock(ElapsedSeconds()) +
                       " elapsed";
    const double left = RemainingSeconds();
    text += left < 0.0 ? ", end not known yet" : ", about " + Clock(left) + " to go";
    if (m_state == State::Identifying) {
        text += ", identifying the receiver";
    } else if (m_state == State::WaitingForPort) {
        text += ", waiting for the port";
    } else if (m_state == State::Pausing) {
        text += ", holding the fix";
    }
    return text;
}
