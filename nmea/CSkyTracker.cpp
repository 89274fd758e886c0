#include "nmea/CSkyTracker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>

namespace {

// The satellite's place in the order of the sky (by constellation, then
// number), both packed for one comparison.
std::uint32_t Order(GnssSystem system, std::uint16_t prn) {
    return static_cast<std::uint32_t>(system) << 16 | prn;
}
std::uint32_t Order(const SatelliteId& id) {
    return Order(id.system, id.prn);
}
bool Less(const SatelliteId& a, const SatelliteId& b) {
    return Order(a) < Order(b);
}
bool Same(const SatelliteId& a, const SatelliteId& b) {
    return Order(a) == Order(b);
}

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CSkyTracker::CSkyTracker() : m_clock(SteadyMilliseconds) {}

CSkyTracker::Group& CSkyTracker::FindGroup(GnssTalker talker, int signalId) {
    const std::size_t t = static_cast<std::size_t>(talker);
    const std::size_t signal = static_cast<std::size_t>(signalId - kLowestSignalId);
    if (t < kTalkers && signal < kSignalIds && m_groupOf[t][signal] != 0) {
        return m_groups[m_groupOf[t][signal] - 1u];
    }
    for (Group& g : m_groups) {
        if (g.talker == talker && g.signalId == signalId) {
            return g;
        }
    }
    Group& g = m_groups.emplace_back();
    g.talker = talker;
    g.signalId = signalId;
    if (t < kTalkers && signal < kSignalIds) {
        m_groupOf[t][signal] = static_cast<std::uint8_t>(m_groups.size());
    }
    return g;
}

void CSkyTracker::OnGsv(GnssTalker talker, const GnssGsvInfo& gsv) {
    if (gsv.numMessages < 1 || gsv.messageNumber < 1 || gsv.messageNumber > gsv.numMessages) {
        return;
    }
    const std::size_t t = static_cast<std::size_t>(talker);
    // Several groups may change for this sentence: a satellite that one takes
    // out and another puts back as it was is no change.
    Snapshot before;
    if (gsv.signalId >= 0 && !m_bNamesSignals[t]) {
        // From now on this talker's unnamed signal is a band of its own.
        Take(before);
        m_bNamesSignals[t] = true;
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            if (m_groups[i].talker == talker &&
                m_groups[i].signalId == GnssGsvInfo::kEmptySignalId) {
                Drop(i);
            }
        }
    }
    Sequence& s = m_sequences[t];
    const std::size_t m = static_cast<std::size_t>(gsv.messageNumber - 1);
    if (gsv.messageNumber == 1) {
        s.numMessages = gsv.numMessages;
        s.repeating = s.finished && s.messages.size() == static_cast<std::size_t>(gsv.numMessages) &&
                      s.messages[0] == gsv;
        if (!s.repeating) {
            s.finished = false;
            s.messages.clear();
            s.pending.clear();
            s.signalIds.clear();
        }
    } else if (gsv.messageNumber != s.nextMessage || gsv.numMessages != s.numMessages) {
        s.nextMessage = 0;  // a message was lost: wait for the next sequence
        Settle(before);
        return;
    } else if (s.repeating && !(s.messages[m] == gsv)) {
        // Not the same after all: the satellites of the messages before this.
        s.repeating = false;
        s.finished = false;
        s.messages.resize(m);
        s.pending.clear();
        s.signalIds.clear();
        for (const GnssGsvInfo& earlier : s.messages) {
            AddMessage(talker, s, earlier);
        }
    }
    s.nextMessage = gsv.messageNumber + 1;
    if (!s.repeating) {
        s.messages.push_back(gsv);
        AddMessage(talker, s, gsv);
    }
    if (gsv.messageNumber == gsv.numMessages) {
        s.nextMessage = 0;
        if (s.signalIds.size() > 1) {
            Take(before);
        }
        const std::int64_t now = Now();
        if (!s.repeating || !FinishRepeated(talker, s, now)) {
            Finish(talker, s, now);
        }
        s.finished = true;
        s.repeating = false;
    }
    Settle(before);
}

void CSkyTracker::AddMessage(GnssTalker talker, Sequence& s, const GnssGsvInfo& gsv) {
    if (std::find(s.signalIds.begin(), s.signalIds.end(), gsv.signalId) == s.signalIds.end()) {
        s.signalIds.push_back(gsv.signalId);
    }
    const GnssNumbering numbering = NumberingOf(talker, 0);
    for (int m = 0; m < gsv.count; ++m) {
        const GnssGsvInfo::Satellite& sat = gsv.sat[m];
        if (sat.number == 0) {
            continue;
        }
        if (const std::optional<SatelliteId> id = IdentifySatellite(numbering, sat.number)) {
            s.pending.push_back({gsv.signalId, {*id, sat.elevation, sat.azimuth, sat.snr}});
        }
    }
}

bool CSkyTracker::FinishRepeated(GnssTalker talker, const Sequence& sequence, std::int64_t now) {
    const bool shared = sequence.signalIds.size() > 1;
    const std::size_t t = static_cast<std::size_t>(talker);
    for (const int signalId : sequence.signalIds) {
        const std::size_t signal = static_cast<std::size_t>(signalId - kLowestSignalId);
        if (t >= kTalkers || signal >= kSignalIds || m_groupOf[t][signal] == 0) {
            return false;
        }
        const Group& g = m_groups[m_groupOf[t][signal] - 1u];
        // As Complete finds it: the same satellites, nothing changed, and
        // no Expire on the way drops it.
        if (!g.complete || g.overtaken || g.shared != shared || now < g.stamp ||
            now - g.stamp > Lifetime(g) || now < m_nLastNow) {
            return false;
        }
    }
    for (const int signalId : sequence.signalIds) {
        const std::size_t signal = static_cast<std::size_t>(signalId - kLowestSignalId);
        Group& g = m_groups[m_groupOf[t][signal] - 1u];
        g.interval = g.completedBefore ? now - g.stamp : 0;
        g.completedBefore = true;
        g.stamp = now;
        m_nNextExpiry = std::min(m_nNextExpiry, now + Lifetime(g));
        Expire(now);
    }
    EmptyLeftOut(talker, sequence, now);
    return true;
}

void CSkyTracker::Take(Snapshot& snapshot) const {
    if (!m_bChanged && !snapshot.taken) {
        snapshot.taken = true;
        snapshot.satellites = m_sky.satellites;
        snapshot.gpTalkerOnly = m_sky.gpTalkerOnly;
    }
}

void CSkyTracker::Settle(const Snapshot& snapshot) {
    if (snapshot.taken && m_bChanged && snapshot.satellites == m_sky.satellites &&
        snapshot.gpTalkerOnly == m_sky.gpTalkerOnly) {
        m_bChanged = false;
    }
}

void CSkyTracker::Finish(GnssTalker talker, Sequence& sequence, std::int64_t now) {
    const bool shared = sequence.signalIds.size() > 1;
    for (const int signalId : sequence.signalIds) {
        Group& g = FindGroup(talker, signalId);
        g.pending.clear();
        for (const auto& [signal, entry] : sequence.pending) {
            if (signal == signalId) {
                g.pending.push_back(entry);
            }
        }
        SetShared(g, shared);
        Complete(static_cast<std::size_t>(&g - m_groups.data()), now);
    }
    EmptyLeftOut(talker, sequence, now);
}

void CSkyTracker::EmptyLeftOut(GnssTalker talker, const Sequence& sequence, std::int64_t now) {
    // A signal that a sequence of several signals named before and this one
    // does not: no satellite on it now (a receiver that puts both bands in
    // one sequence sends one band alone when nothing is seen on the other).
    const unsigned& shared = m_nSharedGroups[static_cast<std::size_t>(talker)];
    for (std::size_t i = 0; shared > 0 && i < m_groups.size(); ++i) {
        Group& g = m_groups[i];
        if (g.talker == talker && g.shared && g.complete &&
            std::find(sequence.signalIds.begin(), sequence.signalIds.end(), g.signalId) ==
                sequence.signalIds.end()) {
            SetShared(g, false);
            g.pending.clear();
            Complete(i, now);
        }
    }
}

void CSkyTracker::Drop(std::size_t group) {
    Group& g = m_groups[group];
    if (!g.complete) {
        return;
    }
    g.complete = false;
    std::vector<Entry> before;
    before.swap(g.latest);
    Merge(group, before, false);
}

std::string_view CSkyTracker::BandOf(const Group& group, GnssSystem system) const {
    if (group.signalId == GnssGsvInfo::kEmptySignalId) {
        return m_bNamesSignals[static_cast<std::size_t>(group.talker)] ? kOtherBand
                                                                       : BandName(system, 0);
    }
    return BandName(system, group.signalId);
}

void CSkyTracker::Complete(std::size_t group, std::int64_t now) {
    Group& g = m_groups[group];
    std::swap(g.pending, g.latest);  // pending now holds the group's satellites of before
    // Few satellites: an insertion sort; a satellite listed twice counts once.
    std::vector<Entry>& v = g.latest;
    for (std::size_t i = 1; i < v.size(); ++i) {
        for (std::size_t k = i; k > 0 && Less(v[k].id, v[k - 1].id); --k) {
            std::swap(v[k], v[k - 1]);
        }
    }
    v.erase(std::unique(v.begin(), v.end(),
                        [](const Entry& a, const Entry& b) { return Same(a.id, b.id); }),
            v.end());
    // Its satellites of before are in the sky as it gave them, each band its own.
    const bool inSky = g.complete && !g.overtaken;
    const bool repeated = inSky && g.latest == g.pending;
    // Measured from the last completion even when the group lapsed since: a
    // receiver that repeats it every 6 s lets it lapse once, before its
    // cycle is known.
    g.interval = g.completedBefore && now >= g.stamp ? now - g.stamp : 0;
    g.completedBefore = true;
    g.complete = true;
    g.stamp = now;
    g.overtaken = false;
    m_nNextExpiry = std::min(m_nNextExpiry, now + Lifetime(g));
    if (!repeated) {
        Merge(group, g.pending, inSky);  // a group that says what it said before changes nothing
    }
    m_groups[group].pending.clear();
    Expire(now);
}

void CSkyTracker::Expire(std::int64_t now) {
    // Nothing can have expired before the oldest group's time is up, unless
    // the clock went back.
    if (now <= m_nNextExpiry && now >= m_nLastNow) {
        m_nLastNow = now;
        return;
    }
    m_nLastNow = now;
    m_nNextExpiry = INT64_MAX;
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        Group& g = m_groups[i];
        if (!g.complete) {
            continue;
        }
        if (now - g.stamp > Lifetime(g) || now < g.stamp) {
            Drop(i);
        } else {
            m_nNextExpiry = std::min(m_nNextExpiry, g.stamp + Lifetime(g));
        }
    }
}

std::size_t CSkyTracker::Find(const SatelliteId& id, std::size_t from) const {
    const std::vector<SkySatellite>& sats = m_sky.satellites;
    const std::uint32_t order = Order(id);
    auto before = [order](const SkySatellite& s) { return Order(s.system, s.prn) < order; };
    std::size_t i = std::min(from, sats.size());
    if (i > 0 && !before(sats[i - 1])) {
        i = 0;  // not sorted after the last one found: from the start
    }
    // Mostly it is one of the next few; else it is searched for.
    for (const std::size_t near = std::min(i + 4, sats.size()); i < near; ++i) {
        if (!before(sats[i])) {
            return i;
        }
    }
    return static_cast<std::size_t>(
        std::partition_point(sats.begin() + static_cast<std::ptrdiff_t>(i), sats.end(), before) -
        sats.begin());
}

inline void CSkyTracker::SetBand(std::size_t index, std::size_t group, const Entry& e) {
    // The band this group gave before: only the SNR can have changed.
    std::vector<BandSource>& sources = m_sources[index];
    for (std::size_t b = 0; b < sources.size(); ++b) {
        if (sources[b].group == group) {
            sources[b].positioned = e.elevation >= 0 || e.azimuth >= 0;
            BandSnr& band = m_sky.satellites[index].snr[b];
            if (band.snr != e.snr) {
                band.snr = e.snr;
                Changed(index);
            }
            return;
        }
    }
    AddBand(index, group, e);
}

void CSkyTracker::Merge(std::size_t group, const std::vector<Entry>& before, bool inSky) {
    const std::vector<Entry>& entries = m_groups[group].latest;
    std::vector<SkySatellite>& sats = m_sky.satellites;
    if (inSky && before.size() == entries.size() &&
        std::equal(before.begin(), before.end(), entries.begin(),
                   [](const Entry& a, const Entry& b) { return Same(a.id, b.id); })) {
        // The same satellites as before, most of them reported as before: a
        // satellite whose report stayed and that stands where it says shows
        // what it showed (its band is this group's, with that SNR).
        std::size_t i = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            if (i >= sats.size() || sats[i].system != e.id.system || sats[i].prn != e.id.prn) {
                i = Find(e.id, i);
            }
            const bool stayed = e == before[k] && i < sats.size() &&
                                sats[i].system == e.id.system && sats[i].prn == e.id.prn &&
                                sats[i].elevation == e.elevation && sats[i].azimuth == e.azimuth;
            if (!stayed) {
                MergeEntry(group, e, i);
            }
            ++i;
        }
    } else {
        MergeOther(group, before);
    }
    const bool gpOnly = !sats.empty() && m_nOtherTalkerBands == 0;
    if (m_sky.gpTalkerOnly != gpOnly) {
        m_sky.gpTalkerOnly = gpOnly;
        m_bChanged = true;
    }
}

void CSkyTracker::MergeOther(std::size_t group, const std::vector<Entry>& before) {
    const std::vector<Entry>& entries = m_groups[group].latest;
    std::vector<SkySatellite>& sats = m_sky.satellites;
    bool removed = false;
    // The satellites of before that the group no longer reports.
    std::size_t j = 0;
    std::size_t i = 0;
    for (const Entry& old : before) {
        while (j < entries.size() && Less(entries[j].id, old.id)) {
            ++j;
        }
        if (j < entries.size() && entries[j].id == old.id) {
            continue;
        }
        i = Find(old.id, i);
        if (i < sats.size() && SatelliteId{sats[i].system, sats[i].prn} == old.id &&
            RemoveBand(i, group) && sats[i].snr.empty()) {
            removed = true;  // left in place without a band until the end
        }
    }
    // The satellites it reports now.
    i = 0;
    for (const Entry& e : entries) {
        // Mostly the next satellite of the sky.
        if (i >= sats.size() || sats[i].system != e.id.system || sats[i].prn != e.id.prn) {
            i = Find(e.id, i);
        }
        MergeEntry(group, e, i);
        ++i;
    }
    // The satellites no group reports any more leave, in one pass.
    if (removed) {
        RemoveEmpty();
    }
}

void CSkyTracker::MergeEntry(std::size_t group, const Entry& e, std::size_t i) {
    std::vector<SkySatellite>& sats = m_sky.satellites;
    if (i == sats.size() || SatelliteId{sats[i].system, sats[i].prn} != e.id) {
        SkySatellite sat;
        sat.system = e.id.system;
        sat.prn = e.id.prn;
        sat.used = IsUsed(e.id);
        sats.insert(sats.begin() + static_cast<std::ptrdiff_t>(i), std::move(sat));
        m_sources.insert(m_sources.begin() + static_cast<std::ptrdiff_t>(i),
                         std::vector<BandSource>());
        m_changedIn.insert(m_changedIn.begin() + static_cast<std::ptrdiff_t>(i), m_nEdition);
        m_nLayoutEdition = m_nEdition;
        m_bChanged = true;
    }
    SkySatellite& sat = sats[i];
    // A band reported without a position leaves the one another group
    // gives. Where several give one, the first band's holds (primary band
    // first), so two groups that disagree do not move the mark to and fro
    // at every update.
    // Most satellites are reported by one group alone: it gives the position.
    const std::vector<BandSource>& sources = m_sources[i];
    const bool alone = sources.empty() || (sources.size() == 1 && sources[0].group == group);
    const bool hasPosition = e.elevation >= 0 || e.azimuth >= 0;
    const bool positioned =
        alone || (hasPosition ? !PositionedByOther(i, group, e.id.system)
                              : std::none_of(sources.begin(), sources.end(),
                                             [&](const BandSource& b) {
                                                 return b.group != group;
                                             }));
    if (positioned && (sat.elevation != e.elevation || sat.azimuth != e.azimuth)) {
        sat.elevation = e.elevation;
        sat.azimuth = e.azimuth;
        Changed(i);
    }
    SetBand(i, group, e);
}

void CSkyTracker::RemoveEmpty() {
    std::vector<SkySatellite>& sats = m_sky.satellites;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < sats.size(); ++k) {
        if (!sats[k].snr.empty()) {
            if (kept != k) {
                sats[kept] = std::move(sats[k]);
                m_sources[kept] = std::move(m_sources[k]);
                m_changedIn[kept] = m_changedIn[k];
            }
            ++kept;
        }
    }
    sats.resize(kept);
    m_sources.resize(kept);
    m_changedIn.resize(kept);
    m_nLayoutEdition = m_nEdition;
}

void CSkyTracker::AddBand(std::size_t index, std::size_t group, const Entry& e) {
    SkySatellite& sat = m_sky.satellites[index];
    std::vector<BandSource>& sources = m_sources[index];
    const int signalId = m_groups[group].signalId;
    const bool positioned = e.elevation >= 0 || e.azimuth >= 0;
    // The same band from another group: the latest report wins.
    const std::string_view band = BandOf(m_groups[group], e.id.system);
    for (std::size_t b = 0; b < sat.snr.size(); ++b) {
        if (sat.snr[b].band == band) {
            m_groups[sources[b].group].overtaken = true;
            CountBand(sources[b].group, -1);
            CountBand(group, 1);
            if (sat.snr[b].snr != e.snr) {
                sat.snr[b].snr = e.snr;
                Changed(index);
            }
            sources[b] = {static_cast<std::uint8_t>(group), static_cast<std::int8_t>(signalId),
                          positioned};
            return;
        }
    }
    // A new band: the system's primary band first (Galileo's E1 has signal
    // ID 6 or 7, after E5a's 1), the others in the order of their signal IDs,
    // an unnamed signal last.
    std::size_t at = 0;
    while (at < sources.size() &&
           BandOrder(sources[at].group, e.id.system) <= BandOrder(group, e.id.system)) {
        ++at;
    }
    sat.snr.insert(sat.snr.begin() + static_cast<std::ptrdiff_t>(at),
                   BandSnr{std::string(band), e.snr});
    sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(at),
                   {static_cast<std::uint8_t>(group), static_cast<std::int8_t>(signalId),
                    positioned});
    CountBand(group, 1);
    Changed(index);
}

int CSkyTracker::BandOrder(std::size_t group, GnssSystem system) const {
    const std::string_view name = BandOf(m_groups[group], system);
    if (name == kOtherBand) {
        return 16;
    }
    return name == BandName(system, 0) ? -1 : m_groups[group].signalId;
}

bool CSkyTracker::PositionedByOther(std::size_t index, std::size_t group,
                                    GnssSystem system) const {
    // Most satellites are reported by this group alone: its own order is
    // looked up only once another group's band is found.
    int mine = 0;
    bool mineKnown = false;
    for (const BandSource& b : m_sources[index]) {
        if (b.group != group && b.positioned) {
            if (!mineKnown) {
                mine = BandOrder(group, system);
                mineKnown = true;
            }
            const int theirs = BandOrder(b.group, system);
            if (theirs < mine || (theirs == mine && b.group < group)) {
                return true;
            }
        }
    }
    return false;
}

bool CSkyTracker::RemoveBand(std::size_t index, std::size_t group) {
    std::vector<BandSource>& sources = m_sources[index];
    for (std::size_t b = 0; b < sources.size(); ++b) {
        if (sources[b].group == group) {
            std::vector<BandSnr>& snr = m_sky.satellites[index].snr;
            snr.erase(snr.begin() + static_cast<std::ptrdiff_t>(b));
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(b));
            CountBand(group, -1);
            Changed(index);
            return true;
        }
    }
    return false;
}

void CSkyTracker::OnGsa(GnssTalker talker, const GnssGsaInfo& gsa) {
    if (!m_bGsaRun) {
        m_bGsaRun = true;
        m_pendingUsed.fill(0);
        m_nPendingFixMode = 0;
    }
    m_nPendingFixMode = std::max(m_nPendingFixMode, gsa.fixMode);
    const GnssNumbering numbering = NumberingOf(talker, gsa.systemId);
    for (const int number : gsa.number) {
        if (number == 0) {
            continue;
        }
        if (const std::optional<SatelliteId> id = IdentifySatellite(numbering, number)) {
            Add(m_pendingUsed, *id);
        }
    }
}

void CSkyTracker::EndGsaRun() {
    m_bGsaRun = false;
    if (m_sky.fixMode != m_nPendingFixMode) {
        m_sky.fixMode = m_nPendingFixMode;
        m_bChanged = true;
    }
    if (m_used != m_pendingUsed) {
        m_used = m_pendingUsed;
        ApplyUsed();
    }
}

void CSkyTracker::Add(UsedSet& set, const SatelliteId& id) {
    const std::size_t bit = static_cast<std::size_t>(id.system) * 256 + (id.prn & 0xFF);
    set[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool CSkyTracker::IsUsed(const SatelliteId& id) const {
    const std::size_t bit = static_cast<std::size_t>(id.system) * 256 + (id.prn & 0xFF);
    return (m_used[bit / 64] >> (bit % 64)) & 1;
}

void CSkyTracker::ApplyUsed() {
    for (std::size_t i = 0; i < m_sky.satellites.size(); ++i) {
        SkySatellite& sat = m_sky.satellites[i];
        const bool used = IsUsed({sat.system, sat.prn});
        if (sat.used != used) {
            sat.used = used;
            Changed(i);
        }
    }
}

void CSkyTracker::OnTime(const std::string& time) {
    if (!time.empty()) {
        m_sky.time = time;
    }
}

void CSkyTracker::Clear() {
    m_groups.clear();
    std::memset(m_groupOf, 0, sizeof m_groupOf);
    m_nOtherTalkerBands = 0;
    for (Sequence& s : m_sequences) {
        s = Sequence{};
    }
    std::fill(std::begin(m_bNamesSignals), std::end(m_bNamesSignals), false);
    std::fill(std::begin(m_nSharedGroups), std::end(m_nSharedGroups), 0u);
    m_nNextExpiry = INT64_MAX;
    m_used.fill(0);
    m_pendingUsed.fill(0);
    m_nPendingFixMode = 0;
    m_bGsaRun = false;
    const bool wasEmpty = m_sky.satellites.empty() && m_sky.fixMode == 0;
    m_sky = GnssSky{};
    m_sources.clear();
    m_changedIn.clear();
    m_changedList.clear();
    m_lastChanged.clear();
    m_nLayoutEdition = m_nEdition;
    m_bChanged = !wasEmpty;
}
