/*
 * Derives milliseconds from the pipeline's RMC time, keeping the last reading between calls to
 * notice midnight.
 */
#include "tools/CReceiverClock.h"

#include <string>

#include "nmea/CSentencePipeline.h"

std::int64_t CReceiverClock::Now() {
    const std::string& t = m_pipeline.GnssRmc().time;  // "hhmmss.ss" or empty
    // A time of any other length leaves the last reading standing.
    if (t.size() == 9) {
        auto two = [&](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
        const std::int64_t ofDay =
            ((two(0) * 60 + two(2)) * 60 + two(4)) * 1000LL + two(7) * 10LL;
        constexpr std::int64_t kHalfDay = 12LL * 3600 * 1000;
        // Only a drop of over twelve hours, as from 235959.00 to 000000.00, adds a day; a smaller
        // step back does not.
        if (m_nLastOfDay >= 0 && ofDay < m_nLastOfDay - kHalfDay) {
            ++m_nDays;  // past midnight
        }
        m_nLastOfDay = ofDay;
    }
    if (m_nLastOfDay < 0) {
        return 0;
    }
    return m_nDays * 24 * 3600 * 1000 + m_nLastOfDay;
}
