/*
 * Stores one entry per Add in a deque and builds chart points from it on request. Add appends at
 * the back and trims at the front, so the times handed to it must not go backwards. Both queries
 * walk the whole deque and find a receiver by the index it had in Add's vectors.
 */
#include "compare/CCompareHistory.h"

#include <cmath>

#include "nmea/GnssNumbering.h"

std::string CCompareHistory::SignalName(GnssSystem system, int prn, const std::string& band) {
    return std::string(GnssSystemName(system)) + " " + std::to_string(prn) + " " + band;
}

void CCompareHistory::Add(double now, const std::vector<const GnssSky*>& skies,
                          const std::vector<double>& meanDeltas) {
    Moment m;
    m.time = now;
    for (const GnssSky* sky : skies) {
        std::map<std::string, int> heard;
        // A null sky still adds an empty map, so that the receivers after it keep their index.
        if (sky) {
            for (const SkySatellite& s : sky->satellites) {
                for (const BandSnr& b : s.snr) {
                    if (b.snr > 0) {
                        heard[SignalName(s.system, s.prn, b.band)] = b.snr;
                    }
                }
            }
        }
        m.cn0.push_back(std::move(heard));
    }
    m.meanDelta = meanDeltas;
    m_moments.push_back(std::move(m));
    // With now = 1000, entries before 400 go and one at exactly 400 stays.
    while (!m_moments.empty() && m_moments.front().time < now - kSpanSeconds) {
        m_moments.pop_front();
    }
}

std::vector<std::pair<double, double>> CCompareHistory::Cn0(int receiver,
                                                            const std::string& signal,
                                                            double now) const {
    std::vector<std::pair<double, double>> points;
    for (const Moment& m : m_moments) {
        // Checked for each moment, since the number of receivers may differ from one Add to the
        // next.
        if (receiver >= 0 && receiver < static_cast<int>(m.cn0.size())) {
            const auto& heard = m.cn0[static_cast<std::size_t>(receiver)];
            if (const auto it = heard.find(signal); it != heard.end()) {
                // Past moments get a negative time: one stored at 940 and seen from 1000 is at
                // -60.
                points.emplace_back(m.time - now, it->second);
            }
        }
    }
    return points;
}

std::vector<std::pair<double, double>> CCompareHistory::MeanDelta(int receiver, double now) const {
    std::vector<std::pair<double, double>> points;
    for (const Moment& m : m_moments) {
        if (receiver >= 0 && receiver < static_cast<int>(m.meanDelta.size()) &&
            !std::isnan(m.meanDelta[static_cast<std::size_t>(receiver)])) {
            points.emplace_back(m.time - now, m.meanDelta[static_cast<std::size_t>(receiver)]);
        }
    }
    return points;
}
