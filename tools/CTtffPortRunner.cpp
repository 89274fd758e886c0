#include "tools/CTtffPortRunner.h"

CTtffPortRunner::CTtffPortRunner(std::string path, std::u16string comName,
                                 CReceiverSession::Receiver receiver, ISerialLayer& layer,
                                 CTtffMeter::Clock clock, CTtffMeter::WallClock wall)
    : m_session(std::move(path), std::move(comName), receiver, layer, std::move(clock),
                std::move(wall)) {
    m_session.SetEvents(this);
}

bool CTtffPortRunner::Start(const CampaignSettings& settings, std::string& error) {
    m_settings = settings;
    return m_session.Open(error);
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
        if (!m_bHeld) {
            StartNow();
        }
    } else if (state == SessionState::GaveUp) {
        Note("campaign " + EndMessage());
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
