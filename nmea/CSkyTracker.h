#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nmea/GnssGsaInfo.h"
#include "nmea/GnssGsvInfo.h"
#include "nmea/GnssNumbering.h"
#include "nmea/GnssSky.h"

// Builds the sky of all constellations from the GSV and GSA sentences of
// every talker:
// - a talker's GSV sequence is its messages 1 to N in order, whatever signal
//   each names (a dual-band receiver may put both bands in one sequence, or
//   send a sequence per signal); it counts once all its messages came, and
//   each message's satellites then go to the group of their talker and
//   signal;
// - the sky is the union of the latest complete group of each talker and
//   signal: a satellite reported on two bands keeps an SNR for each. A GSV
//   whose signal field is empty is the primary band while its talker names
//   no signal, and a band of its own ("other") beside named ones;
// - a group that one sequence of several signals filled, and the next
//   sequence of its talker leaves out, is empty (such a receiver sends one
//   band alone when it sees nothing on the other);
// - a group not completed again for longer than kExpiryMs, or than two of its
//   own repeats when it comes every kExpiryMs or less often (a receiver may
//   send its GSV every 5 or 6 s), leaves the sky, and with it the satellites
//   no other group reports;
// - a satellite is used when it stands in the GSA lists of the current epoch:
//   a run of GSA sentences one after the other (one per constellation) gives
//   the used set, all twelve entries of each, once the run has ended.
class CSkyTracker {
public:
    static constexpr std::int64_t kExpiryMs = 5000;
    // The band of a signal a talker leaves unnamed beside signals it names.
    static constexpr std::string_view kOtherBand = "other";

    // Milliseconds of a clock that does not go back; the monitor's steady
    // clock unless one is given.
    using Clock = std::function<std::int64_t()>;

    CSkyTracker();

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // The clock's milliseconds now.
    std::int64_t NowMs() const { return m_clock(); }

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
    // Drops the groups that have not come for longer than their lifetime.
    void Expire() { Expire(Now()); }

    // True once after the satellites or the fix mode of the sky changed.
    bool TakeChanged() {
        const bool changed = m_bChanged;
        m_bChanged = false;
        if (changed) {
            m_lastChanged.swap(m_changedList);
            m_changedList.clear();
            ++m_nEdition;
        }
        return changed;
    }

    // Which satellites changed, for a sink that keeps what it made of each:
    // the edition counts the skies handed on, and each satellite carries the
    // edition it last changed in (what it shows: position, bands and their
    // SNRs, used). A satellite whose ChangedIn is below the Edition read when
    // the sky was last looked at is as it was then, at the same place unless
    // satellites came or went.
    std::uint64_t Edition() const { return m_nEdition; }
    std::uint64_t ChangedIn(std::size_t index) const { return m_changedIn[index]; }
    // The edition in which satellites last came or went (or Clear emptied
    // the sky): while it is below the Edition read, every satellite stands
    // where it stood then.
    std::uint64_t LayoutEdition() const { return m_nLayoutEdition; }
    // The places of the satellites that changed in the edition before the
    // current one (the sky TakeChanged last said changed), each once; of use
    // only while the layout stayed.
    const std::vector<std::uint32_t>& LastChanged() const { return m_lastChanged; }

    const GnssSky& Sky() const { return m_sky; }

    // Forgets everything: no groups, no used satellites, an empty sky.
    void Clear();

private:
    struct Entry {
        SatelliteId id;
        int elevation = -1;
        int azimuth = -1;
        int snr = -1;

        bool operator==(const Entry&) const = default;
    };

    struct Group {
        GnssTalker talker = GnssTalker::kGps;
        int signalId = -1;
        std::vector<Entry> pending;
        std::vector<Entry> latest;  // sorted by satellite
        bool complete = false;
        std::int64_t stamp = 0;
        bool completedBefore = false;
        // Between its last two completions; 0 until it came twice.
        std::int64_t interval = 0;
        // Another group took over a band of this one's satellites: the next
        // complete group goes into the sky even when it repeats the last.
        bool overtaken = false;
        // Last filled by a sequence of several signals.
        bool shared = false;
    };

    // A talker's GSV messages so far, each satellite with its message's signal.
    struct Sequence {
        int numMessages = 0;
        int nextMessage = 0;  // 0: waiting for a message 1
        std::vector<std::pair<int, Entry>> pending;
        std::vector<int> signalIds;  // named by its messages, in order
        // The messages as they came; finished: those of the sequence last
        // finished, whose satellites pending and signalIds still hold.
        std::vector<GnssGsvInfo> messages;
        bool finished = false;
        // The messages so far are those of the sequence last finished (a
        // receiver whose satellites stay sends its sequence again byte for
        // byte): pending and signalIds are left as they are.
        bool repeating = false;
    };
    static constexpr std::size_t kTalkers = 7;
    // Signal IDs from kEmptySignalId (-2) to 15.
    static constexpr int kLowestSignalId = GnssGsvInfo::kEmptySignalId;
    static constexpr std::size_t kSignalIds = 16 - kLowestSignalId;

    // Which group gave each band of a satellite, in the order of the sky.
    struct BandSource {
        std::uint8_t group;
        std::int8_t signalId;
        bool positioned = false;  // the group's latest report gave a position
    };

    // The satellites of a used set, one bit each (numbers within a system
    // are below 256).
    using UsedSet = std::array<std::uint64_t, 7 * 4>;

    // The sky before a change that may undo itself, taken while nothing has
    // changed since the last TakeChanged.
    struct Snapshot {
        bool taken = false;
        std::vector<SkySatellite> satellites;
        bool gpTalkerOnly = false;
    };
    void Take(Snapshot& snapshot) const;
    // No change after all when the sky is again what the snapshot holds.
    void Settle(const Snapshot& snapshot);

    Group& FindGroup(GnssTalker talker, int signalId);
    // A talker's whole sequence: its satellites to their groups.
    void Finish(GnssTalker talker, Sequence& sequence, std::int64_t now);
    // The same for a sequence that repeats the one last finished: each of
    // its groups, still in the sky as that one left it, only came again.
    // False when one is not (gone, lapsed, or a band taken by another group).
    bool FinishRepeated(GnssTalker talker, const Sequence& sequence, std::int64_t now);
    // A message's satellites into the sequence.
    void AddMessage(GnssTalker talker, Sequence& sequence, const GnssGsvInfo& gsv);
    // Empties the groups of the talker that a sequence of several signals
    // filled and this one leaves out.
    void EmptyLeftOut(GnssTalker talker, const Sequence& sequence, std::int64_t now);
    void SetShared(Group& group, bool shared) {
        if (group.shared != shared) {
            group.shared = shared;
            unsigned& count = m_nSharedGroups[static_cast<std::size_t>(group.talker)];
            count = shared ? count + 1 : count - 1;
        }
    }
    void Complete(std::size_t group, std::int64_t now);
    // Takes a complete group's satellites out of the sky.
    void Drop(std::size_t group);
    // The band a group's satellites are on.
    std::string_view BandOf(const Group& group, GnssSystem system) const;
    void Expire(std::int64_t now);
    // How long the group stays in the sky without coming again.
    static std::int64_t Lifetime(const Group& group) {
        return group.interval >= kExpiryMs ? 2 * group.interval : kExpiryMs;
    }
    // Puts the group's latest satellites into the sky, and removes those of
    // before (sorted) that it no longer reports; inSky: before is what the
    // group last put there, and no other group took a band of it since.
    void Merge(std::size_t group, const std::vector<Entry>& before, bool inSky);
    // The same when satellites came or went, or the sky may not hold what
    // the group gave before.
    void MergeOther(std::size_t group, const std::vector<Entry>& before);
    // One satellite the group reports, at index i of the sky or to go there.
    void MergeEntry(std::size_t group, const Entry& e, std::size_t i);
    // Where the satellite stands in the sky, or where it would go, looking
    // on from index from (the satellites come sorted).
    std::size_t Find(const SatelliteId& id, std::size_t from) const;
    // The satellites left without a band leave the sky.
    void RemoveEmpty();
    void SetBand(std::size_t index, std::size_t group, const Entry& entry);
    // The same for a band the group did not give before.
    void AddBand(std::size_t index, std::size_t group, const Entry& entry);
    int BandOrder(std::size_t group, GnssSystem system) const;
    bool PositionedByOther(std::size_t index, std::size_t group, GnssSystem system) const;
    bool RemoveBand(std::size_t index, std::size_t group);
    // A band of the group came (1) or went (-1).
    void CountBand(std::size_t group, int change) {
        if (m_groups[group].talker != GnssTalker::kGps) {
            m_nOtherTalkerBands += static_cast<std::size_t>(change);
        }
    }
    // What the satellite at index shows changed.
    void Changed(std::size_t index) {
        if (m_changedIn[index] != m_nEdition) {
            m_changedIn[index] = m_nEdition;
            m_changedList.push_back(static_cast<std::uint32_t>(index));
        }
        m_bChanged = true;
    }
    void EndGsaRun();
    static void Add(UsedSet& set, const SatelliteId& id);
    bool IsUsed(const SatelliteId& id) const;
    void ApplyUsed();
    std::int64_t Now() const { return m_clock(); }

    Clock m_clock;
    std::vector<Group> m_groups;
    // Each talker's and signal's group: its index + 1, 0 for none yet.
    std::uint8_t m_groupOf[kTalkers][kSignalIds] = {};
    // The bands in the sky that a group of another talker than GP gives.
    std::size_t m_nOtherTalkerBands = 0;
    Sequence m_sequences[kTalkers];
    bool m_bNamesSignals[kTalkers] = {};  // the talker sent a GSV with a signal ID
    // Each talker's groups last filled by a sequence of several signals.
    unsigned m_nSharedGroups[kTalkers] = {};
    std::int64_t m_nNextExpiry = INT64_MAX;  // no group can expire until after
    std::int64_t m_nLastNow = INT64_MIN;
    UsedSet m_used = {};
    UsedSet m_pendingUsed = {};
    int m_nPendingFixMode = 0;
    bool m_bGsaRun = false;
    GnssSky m_sky;
    std::vector<std::vector<BandSource>> m_sources;  // beside m_sky.satellites
    std::vector<std::uint64_t> m_changedIn;           // the same
    std::uint64_t m_nEdition = 1;
    std::uint64_t m_nLayoutEdition = 0;
    std::vector<std::uint32_t> m_changedList;  // changed in this edition
    std::vector<std::uint32_t> m_lastChanged;  // in the one before
    bool m_bChanged = false;
};
