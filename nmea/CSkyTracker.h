#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nmea/GnssGsaInfo.h"
#include "nmea/GnssGsvInfo.h"
#include "nmea/GnssNumbering.h"
#include "nmea/GnssSky.h"

// Builds the sky of all constellations from the GSV and GSA sentences of
// every talker:
// - each talker's GSV group, and in NMEA 4.10 each signal's, has its own
//   message numbering; a group counts once all its messages came in order;
// - the sky is the union of the latest complete group of each talker and
//   signal: a satellite reported on two bands keeps an SNR for each;
// - a group not completed again for kExpiryMs leaves the sky, and with it the
//   satellites no other group reports;
// - a satellite is used when it stands in the GSA lists of the current epoch:
//   a run of GSA sentences one after the other (one per constellation) gives
//   the used set, all twelve entries of each, once the run has ended.
class CSkyTracker {
public:
    static constexpr std::int64_t kExpiryMs = 5000;

    // Milliseconds of a clock that does not go back; the monitor's steady
    // clock unless one is given.
    using Clock = std::function<std::int64_t()>;

    CSkyTracker();

    void SetClock(Clock clock) { m_clock = std::move(clock); }

    void OnGsv(GnssTalker talker, const GnssGsvInfo& gsv);
    void OnGsa(GnssTalker talker, const GnssGsaInfo& gsa);
    // Any line that is no GSA sentence: it ends a run of GSA lines.
    void OnOtherLine() {
        if (m_bGsaRun) {
            EndGsaRun();
        }
    }
    // The time of the latest RMC, "hhmmss.ss"; empty times are not taken.
    void OnTime(const std::string& time);
    // Drops the groups that have not come for kExpiryMs.
    void Expire();

    // True once after the satellites or the fix mode of the sky changed.
    bool TakeChanged() {
        const bool changed = m_bChanged;
        m_bChanged = false;
        return changed;
    }

    const GnssSky& Sky() const { return m_sky; }

    // Forgets everything: no groups, no used satellites, an empty sky.
    void Clear();

private:
    struct Entry {
        SatelliteId id;
        int elevation = -1;
        int azimuth = -1;
        int snr = -1;
    };

    struct Group {
        GnssTalker talker = GnssTalker::kGps;
        int signalId = -1;
        int numMessages = 0;
        int nextMessage = 0;  // 0: waiting for a message 1
        std::vector<Entry> pending;
        std::vector<Entry> latest;  // sorted by satellite
        bool complete = false;
        std::int64_t stamp = 0;
    };

    // Which group gave each band of a satellite, in the order of the sky.
    struct BandSource {
        std::uint8_t group;
        std::int8_t signalId;
    };

    Group& FindGroup(GnssTalker talker, int signalId);
    void Complete(std::size_t group, std::int64_t now);
    // Puts the group's latest satellites into the sky, and removes what it
    // reported before and no longer does.
    void Merge(std::size_t group);
    void SetBand(std::size_t index, std::size_t group, const Entry& entry);
    bool RemoveBand(std::size_t index, std::size_t group);
    void EndGsaRun();
    bool IsUsed(const SatelliteId& id) const;
    void ApplyUsed();
    std::int64_t Now() const { return m_clock(); }

    Clock m_clock;
    std::vector<Group> m_groups;
    std::vector<SatelliteId> m_used;
    std::vector<SatelliteId> m_pendingUsed;
    int m_nPendingFixMode = 0;
    bool m_bGsaRun = false;
    GnssSky m_sky;
    std::vector<std::vector<BandSource>> m_sources;  // beside m_sky.satellites
    bool m_bChanged = false;
};
