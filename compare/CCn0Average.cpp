/*
 * Keeps running sums for each signal, keyed by system, PRN and band, and divides them only when a
 * result is asked for. Each figure has its own count, so a moment without a value leaves that mean
 * alone instead of pulling it toward zero. The finished rows pass through MakeCn0Comparison for
 * their statistics.
 */
#include "compare/CCn0Average.h"

#include <cmath>

void CCn0Average::Add(const std::vector<Cn0Row>& rows) {
    ++m_nMoments;
    for (const Cn0Row& r : rows) {
        Sums& s = m_signals[{r.system, r.prn, r.band}];
        s.last = r;
        if (!std::isnan(r.reference)) {
            s.reference += r.reference;
            ++s.nReference;
        }
        if (!std::isnan(r.device)) {
            s.device += r.device;
            ++s.nDevice;
        }
        if (r.compared) {
            s.delta += r.delta;
            ++s.nDelta;
        }
        s.deviceOnly += r.deviceOnly ? 1 : 0;
        s.referenceOnly += r.referenceOnly ? 1 : 0;
        s.tracked += !std::isnan(r.reference) || !std::isnan(r.device) ? 1 : 0;
    }
}

Cn0Comparison CCn0Average::Result() const {
    std::vector<Cn0Row> rows;
    for (const auto& [key, s] : m_signals) {
        Cn0Row r = s.last;
        r.reference = s.nReference > 0 ? s.reference / s.nReference : kNoValue;
        r.device = s.nDevice > 0 ? s.device / s.nDevice : kNoValue;
        r.compared = s.nDelta > 0;
        // The mean of paired differences; it need not equal r.device - r.reference, whose means
        // also take in moments when one side was missing.
        r.delta = r.compared ? s.delta / s.nDelta : kNoValue;
        // Device-only at 2 of 4 tracked moments gives 4 > 4, false; 3 of 4 gives 6 > 4, true.
        r.deviceOnly = 2 * s.deviceOnly > s.tracked;
        r.referenceOnly = 2 * s.referenceOnly > s.tracked;
        rows.push_back(std::move(r));
    }
    return MakeCn0Comparison(std::move(rows));
}
