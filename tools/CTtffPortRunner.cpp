/*
 * Carries one receiver session from opening its port to the end of its TTFF campaign. Start keeps
 * the settings and opens the port; the session reports back through OnState, where the first Ready
 * starts the campaign unless the runner is held, and then the caller does it with StartNow. Watch
 * belongs after each Poll, as it applies the time limit to a device lost during preparation.
 * m_bReady and m_bStarted are set once and not cleared, so a reopened port starts no second
 * campaign.
 */
#include "tools/CTtffPortRunner.h"

#include <cstdio>

// m_session is declared before m_clock, so it is initialised first and gets clock before the other
// member moves from it; keep that order of declaration.
CTtffPortRunner::CTtffPortRunner(std::string path, std::u16string comName,
                                 CReceiverSession::Receiver receiver, ISerialLayer& layer,
                                 CTtffMeter::Clock clock, CTtffMeter::WallClock wall)
    : m_session(std::move(path), std::move(comName), receiver, layer, clock, std::move(wall)),
      m_clock(std::move(clock)) {
    m_session.SetEvents(this);
}

bool CTtffPortRunner::Start(const CampaignSettings& settings, std::string& error) {
    m_settings = settings;
    return m_session.Open(error);
}

void CTtffPortRunner::Watch() {
    const bool away = m_session.State() == SessionState::Gone && m_session.Preparing();
    if (!away) {
        // Any return restarts the wait: with a 20 s timeout, a device first seen gone at 100 s is
        // given up by the first call at 120 s or later.
        m_goneSince = -1.0;
    } else if (m_goneSince < 0.0) {
        m_goneSince = m_clock();
    } else if (m_clock() - m_goneSince >= m_settings.timeoutSeconds) {
        char text[96];
        std::snprintf(text, sizeof text, "the port did not come back within %g s",
                      m_settings.timeoutSeconds);
        m_session.Close(text);  // gives the preparation up: told as OnState(GaveUp)
    }
}

void CTtffPortRunner::SetHeld(bool held) {
    m_bHeld = held;
    m_session.Campaign().SetHeld(held);
}

void CTtffPortRunner::StartNow() {
    if (WaitingToStart()) {
        m_bStarted = true;
        m_session.Campaign().Start(m_settings);
    }
}

bool CTtffPortRunner::Active() const {
    return m_session.Preparing() || WaitingToStart() ||
           (m_bStarted && m_session.Campaign().Active());
}

void CTtffPortRunner::Finish(const std::string& why) {
    // Recorded before Close, so that EndMessage already has the reason if closing calls back into
    // OnState.
    if (WaitingToStart()) {
        m_notStarted = why;
    }
    m_session.Close(why);
}

std::string CTtffPortRunner::EndMessage() const {
    if (!m_notStarted.empty()) {
        return "not started: " + m_notStarted;
    }
    if (m_session.State() == SessionState::GaveUp) {
        return "not started: " + m_session.GiveUpReason();
    }
    return m_session.Campaign().EndMessage();
}

void CTtffPortRunner::OnState(SessionState state) {
    if (state == SessionState::Ready && !m_bReady) {
        m_bReady = true;
        Note(m_session.FamilyNote());
        // Listened to for the identification and nothing valid came: the
        // receiver is silent or sends at another speed.
        const CReceiveCounters& heard = m_session.Received();
        if (m_warning && m_session.DescribeReceiver().source == FamilySource::Assumed &&
            heard.Sentences() == 0 && heard.Frames() == 0) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "no valid sentences at %d baud in %g s (the wrong speed? try --baud "
                          "auto)",
                          m_session.Baud(), CReceiverSession::kIdentifySeconds);
            m_warning(text);
        }
        // A held runner stays in WaitingToStart from here until StartNow.
        if (!m_bHeld) {
            StartNow();
        }
    } else if (state == SessionState::GaveUp) {
        Note("campaign " + EndMessage());
    } else if (state == SessionState::Gone && !m_bStarted) {
        Note("device gone before the first reset; waiting for it");
    }
}

void CTtffPortRunner::OnRunEnded(const TtffRun& run) {
    if (m_runFinished) {
        m_runFinished(run);
    }
}

void CTtffPortRunner::Note(const std::string& text) const {
    if (m_note) {
        m_note(text);
    }
}
