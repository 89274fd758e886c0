#pragma once

#include <functional>
#include <string>

#include "session/CReceiverSession.h"
#include "ttff/CTtffCampaign.h"

// One receiver of quenvar-ttff: a receiver session whose campaign starts once
// the session is ready (its speed and family found), and what is said about
// it on the way: "MediaTek (detected), 38400 baud" when it starts,
// "campaign not started: ..." when it never does.
class CTtffPortRunner : private IReceiverSessionEvents {
public:
    CTtffPortRunner(std::string path, std::u16string comName, CReceiverSession::Receiver receiver,
                    ISerialLayer& layer, CTtffMeter::Clock clock, CTtffMeter::WallClock wall);

    void SetNote(std::function<void(const std::string&)> note) { m_note = std::move(note); }
    void SetRunFinished(std::function<void(const TtffRun&)> f) { m_runFinished = std::move(f); }

    // Opens the port and prepares the campaign, which starts once the
    // session is ready; false with the reason when the port cannot be opened.
    bool Start(const CampaignSettings& settings, std::string& error);
    void Poll() { m_session.Poll(); }
    // After each poll of the session: a device that goes away before the
    // campaign's first reset is waited for as after one, for the run's
    // timeout; then the campaign is not started ("the port did not come back
    // within 20 s").
    void Watch();
    // What the user must hear whatever the output (a terminal or not): no
    // valid sentences at the speed given.
    void SetWarning(std::function<void(const std::string&)> w) { m_warning = std::move(w); }
    // Ends the campaign (the open run recorded as stopped) and closes the port.
    void Finish(const std::string& why);

    // Side by side with others whose resets go out together (beside a
    // reference): the campaign does not start by itself once the session is
    // ready, and each reset waits for ResetNow (see CTtffCampaign::SetHeld).
    void SetHeld(bool held);
    // Ready, its campaign waiting for StartNow.
    bool WaitingToStart() const { return m_bReady && !m_bStarted; }
    void StartNow();

    // Preparing, waiting to start, or the campaign under way.
    bool Active() const;
    // Why it ended: the campaign's end message, or why it never started.
    std::string EndMessage() const;

    CReceiverSession& Session() { return m_session; }
    const CReceiverSession& Session() const { return m_session; }
    const CTtffCampaign& Campaign() const { return m_session.Campaign(); }
    CTtffCampaign& Campaign() { return m_session.Campaign(); }
    const std::string& Path() const { return m_session.Path(); }

private:
    void OnState(SessionState state) override;
    void OnRunEnded(const TtffRun& run) override;
    void Note(const std::string& text) const;

    CReceiverSession m_session;
    CTtffMeter::Clock m_clock;
    CampaignSettings m_settings;
    double m_goneSince = -1.0;  // when the device went away before the start; -1: there
    bool m_bStarted = false;
    bool m_bReady = false;
    bool m_bHeld = false;
    std::string m_notStarted;  // why a campaign waiting to start never did
    std::function<void(const std::string&)> m_note;
    std::function<void(const std::string&)> m_warning;
    std::function<void(const TtffRun&)> m_runFinished;
};
