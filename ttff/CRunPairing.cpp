/*
 * Finished hands a run on at once or parks it in m_waiting until a reference run with at least its
 * number ends; Flush empties the rest.
 */
#include "ttff/CRunPairing.h"

void CRunPairing::Finished(const std::string& port, const TtffRun& run, const Write& write) {
    if (m_reference.empty()) {
        write(port, run, {});
        return;
    }
    if (port == m_reference) {
        write(port, run, {});
        // Stored before the loop, because WriteOne looks for the partner in m_referenceRuns.
        m_referenceRuns.push_back(run);
        for (std::size_t i = 0; i < m_waiting.size();) {
            // Reference run 2 releases a waiting run 2 but keeps a waiting 3.
            if (m_waiting[i].second.number <= run.number) {
                WriteOne(m_waiting[i], write);
                m_waiting.erase(m_waiting.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    } else if (!m_referenceRuns.empty() && m_referenceRuns.back().number >= run.number) {
        WriteOne({port, run}, write);
    } else {
        m_waiting.emplace_back(port, run);
    }
}

void CRunPairing::Flush(const Write& write) {
    for (const auto& w : m_waiting) {
        WriteOne(w, write);
    }
    m_waiting.clear();
}

void CRunPairing::WriteOne(const std::pair<std::string, TtffRun>& w, const Write& write) const {
    write(w.first, w.second, PairOf(m_reference, w.second, m_referenceRuns));
}
