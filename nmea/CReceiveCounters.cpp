/*
 * Counts good and failed lines and UBX frames; good ones also leave their arrival time in a queue
 * of their kind. A rate is the number of times in the window over its seconds. Adding and asking
 * both trim the queues, so they hold about five seconds of arrivals.
 */
#include "nmea/CReceiveCounters.h"

#include <algorithm>
#include <cmath>

void CReceiveCounters::Restart(double now, std::uint64_t lostBytes) {
    m_startedAt = now;
    m_lastSentenceAt = -1.0;
    m_nSentences = 0;
    m_nFailures = 0;
    m_lostAtStart = lostBytes;
    m_recent.clear();
    m_nFrames = 0;
    m_recentFrames.clear();
}

void CReceiveCounters::OnFrame(bool checksumOk, double now) {
    if (!checksumOk) {
        ++m_nFailures;
        return;
    }
    ++m_nFrames;
    m_lastSentenceAt = now;
    m_recentFrames.push_back(now);
    Forget(now);
}

void CReceiveCounters::OnLine(bool checksumOk, double now) {
    if (!checksumOk) {
        ++m_nFailures;
        return;
    }
    ++m_nSentences;
    m_lastSentenceAt = now;
    m_recent.push_back(now);
    Forget(now);
}

void CReceiveCounters::Forget(double now) const {
    for (std::deque<double>* recent : {&m_recent, &m_recentFrames}) {
        // Looking at the front alone is enough as long as callers pass times that never go back.
        while (!recent->empty() && recent->front() <= now - kRateWindowSeconds) {
            recent->pop_front();
        }
    }
}

double CReceiveCounters::FrameRate(double now) const {
    Forget(now);
    return RateOf(m_recentFrames, now);
}

double CReceiveCounters::Rate(double now) const {
    Forget(now);
    return RateOf(m_recent, now);
}

double CReceiveCounters::RateOf(const std::deque<double>& recent, double now) const {
    // A window of whole seconds holds as many of a once-a-second burst as it
    // has seconds, wherever it starts: (now - window, now].
    const double window =
        std::clamp(std::floor(now - m_startedAt), 1.0, kRateWindowSeconds);
    // The queue can reach back further than a short early window: started at 10.0 and asked at
    // 12.7, only times after 10.7 count, divided by 2.
    const auto count = std::count_if(recent.begin(), recent.end(),
                                     [&](double t) { return t > now - window && t <= now; });
    return static_cast<double>(count) / window;
}
