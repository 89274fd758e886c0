#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receivers/ReceiverDescription.h"
#include "receivers/SentCommand.h"
#include "ttff/CTtffMeter.h"
#include "ttff/TtffRun.h"

// What a campaign repeats.
struct CampaignSettings {
    ResetKind reset = ResetKind::Cold;
    int runs = 10;
    double timeoutSeconds = 300.0;  // a run without a fix by then is a timeout
    double pauseSeconds = 10.0;     // of fix, before the next reset
};

// The receiver's side of a campaign: writes its resets, says what it is.
class ITtffResetSender {
public:
    virtual ~ITtffResetSender() = default;
    // Writes the reset of that kind in the family's command in effect;
    // returns once its last byte was written, with the command written, or
    // nothing when it could not be written whole.
    virtual std::optional<SentCommand> SendReset(ResetKind kind) = 0;
    // The receiver as known now, for the runs' records.
    virtual ReceiverDescription DescribeReceiver() const { return {}; }
    // Whether the family whose resets are sent is known (chosen or
    // detected); when not, a campaign asks the receiver first.
    virtual bool FamilyKnown() const { return true; }
    // Asks the receiver to identify itself in every family's way.
    virtual void SendIdentify() {}
};

// A series of TTFF runs of one reset kind: reset, wait for the fix (or the
// timeout), hold the fix for the pause, reset again, until the number of runs
// is done. Nothing here reads a clock or a port of its own: lines, ticks and
// the port's coming and going are handed in, and the reset goes out through
// the sender. A reset sent by hand outside a campaign is measured as a run of
// its own.
//
// The port going away ends the open run as failed; the next run starts when
// the port is back, or the campaign ends when it stays away longer than the
// timeout. A reset the receiver did not obey ends the campaign: the next
// ones would not be obeyed either.
//
// While the receiver's family is not known, the first reset waits until it
// is, kIdentifySeconds at most, after the receiver was asked (not when held
// with others: their first resets go out together at the start).
class CTtffCampaign {
public:
    static constexpr double kIdentifySeconds = 2.0;

    enum class State {
        Idle,            // no campaign (a run sent by hand may be open)
        Identifying,     // waiting for the family before the first reset
        Measuring,       // a run is open
        Pausing,         // holding the fix before the next reset
        WaitingForPort,  // the port went away
    };

    CTtffCampaign(ITtffResetSender& sender, CTtffMeter::Clock clock, CTtffMeter::WallClock wall);

    // Each run once its record is complete, and the end of a campaign.
    void SetRunFinished(std::function<void(const TtffRun&)> f) { m_runFinished = std::move(f); }
    void SetCampaignEnded(std::function<void(const std::string&)> f) { m_ended = std::move(f); }

    // Forgets the runs and sends the first reset now, or once the family is
    // known.
    void Start(const CampaignSettings& settings);
    // Ends the campaign; an open run is recorded as stopped.
    void Stop(const std::string& why = "stopped");
    // A reset sent by hand, outside a campaign: its last byte was just written.
    // Ignored while a campaign runs (the campaign's own run goes on).
    void ResetSent(ResetKind kind, double timeoutSeconds, const SentCommand& command = {});

    void OnLine(std::u16string_view line);
    // The window title's RMC count (see CTtffMeter): the runs' counts are the
    // owner's once UseOwnerCount is called.
    void UseOwnerCount() { m_meter.UseOwnerCount(); }
    void RestartCount() { m_meter.RestartCount(); }
    void OnCount(int count, bool stopped) { m_meter.OnCount(count, stopped); }
    // Timeouts, the pause and the wait for the port; call a few times a second.
    void Tick();
    void PortGone(const std::string& reason);
    // The device went away and the open run waits for it (see
    // CTtffMeter::DeviceGone); PortBack when it is back.
    void PortAway() { m_meter.DeviceGone(); }
    void PortBack();

    bool Active() const { return m_state != State::Idle; }
    State GetState() const { return m_state; }

    // Campaigns on receivers side by side whose resets go out together: a
    // held campaign, its pause over (or its run timed out), waits for
    // ResetNow instead of resetting, and a port back waits so too.
    // A campaign still waiting for its family when held resets now, with the
    // others.
    void SetHeld(bool held);
    bool ReadyForReset() const { return m_state == State::Pausing && m_clock() >= m_stateUntil; }
    // Sends the next reset of a campaign ready for it.
    void ResetNow();
    const CampaignSettings& Settings() const { return m_settings; }
    const std::vector<TtffRun>& Runs() const { return m_runs; }
    const CTtffMeter& Meter() const { return m_meter; }
    // Why the last campaign ended; empty while one runs.
    const std::string& EndMessage() const { return m_endMessage; }

    // Of the campaign: the run under way (1 to N; N when done), the seconds
    // since its start, and the seconds it is expected to take still (negative
    // when nothing is known yet).
    int CurrentRun() const;
    double ElapsedSeconds() const;
    double RemainingSeconds() const;
    // "Run 3 of 20, 2:05 elapsed, about 9:40 to go"; the end message when idle.
    std::string ProgressText() const;

private:
    void NextRun();
    TtffRun Prototype(const SentCommand& command) const;
    void OnRunFinished(const TtffRun& run);
    void EndCampaign(const std::string& message);
    int CampaignRunsDone() const;

    ITtffResetSender& m_sender;
    CTtffMeter::Clock m_clock;
    CTtffMeter m_meter;
    CampaignSettings m_settings;
    State m_state = State::Idle;
    std::vector<TtffRun> m_runs;
    std::function<void(const TtffRun&)> m_runFinished;
    std::function<void(const std::string&)> m_ended;
    std::string m_endMessage;
    bool m_bInCampaign = false;  // the open run belongs to the campaign
    bool m_bPortGone = false;
    bool m_bHeld = false;
    int m_nFirstRun = 0;  // index in m_runs of the campaign's first run
    double m_campaignStart = 0.0;
    double m_stateUntil = 0.0;  // end of the pause, or of the wait for the port
};
