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
    while (!m_recent.empty() && m_recent.front() <= now - kRateWindowSeconds) {
        m_recent.pop_front();
    }
}

double CReceiveCounters::Rate(double now) const {
    Forget(now);
    // A window of whole seconds holds as many of a once-a-second burst as it
    // has seconds, wherever it starts: (now - window, now].
    const double window =
        std::clamp(std::floor(now - m_startedAt), 1.0, kRateWindowSeconds);
    const auto count = std::count_if(m_recent.begin(), m_recent.end(),
                                     [&](double t) { return t > now - window && t <= now; });
    return static_cast<double>(count) / window;
}
