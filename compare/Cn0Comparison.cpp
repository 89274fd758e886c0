/*
 * Joins two skies signal by signal and reduces the rows to statistics. CompareCn0 makes a row for
 * each signal that either sky lists, and marks it as compared or as tracked by one side.
 * SummariseCn0 counts those marks and averages the compared rows, and MakeCn0Comparison applies it
 * to each system and to all rows together.
 */
#include "compare/Cn0Comparison.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "ttff/TtffStatistics.h"

namespace {

using SignalKey = std::tuple<GnssSystem, std::uint16_t, std::string>;

struct Signal {
    int elevation = -1;
    int snr = -1;
};

// If a sky lists the same system, PRN and band twice, the later entry replaces the earlier.
std::map<SignalKey, Signal> Signals(const GnssSky& sky) {
    std::map<SignalKey, Signal> signals;
    for (const SkySatellite& s : sky.satellites) {
        for (const BandSnr& band : s.snr) {
            signals[{s.system, s.prn, band.band}] = {s.elevation, band.snr};
        }
    }
    return signals;
}

// A C/N0 of 0 is what some receivers send for a signal they do not track.
bool Tracked(const Signal* s) {
    return s != nullptr && s->snr > 0;
}

}  // namespace

std::vector<Cn0Row> CompareCn0(const GnssSky& reference, const GnssSky& device, int mask) {
    const std::map<SignalKey, Signal> ref = Signals(reference);
    const std::map<SignalKey, Signal> dev = Signals(device);
    std::map<SignalKey, Cn0Row> rows;
    // Finds or creates the row and fills in its identity from the key. The returned reference
    // stays valid while rows grows, because a map does not move its elements.
    auto row = [&rows](const SignalKey& key) -> Cn0Row& {
        Cn0Row& r = rows[key];
        std::tie(r.system, r.prn, r.band) = key;
        return r;
    };
    for (const auto& [key, s] : ref) {
        row(key).elevation = s.elevation;
    }
    for (const auto& [key, s] : dev) {
        Cn0Row& r = row(key);
        // The reference's elevation wins; the device's is used only where the reference gave none
        // or a negative one.
        if (r.elevation < 0) {
            r.elevation = s.elevation;
        }
    }
    for (auto& [key, r] : rows) {
        const auto a = ref.find(key);
        const auto b = dev.find(key);
        const Signal* sa = a == ref.end() ? nullptr : &a->second;
        const Signal* sb = b == dev.end() ? nullptr : &b->second;
        if (Tracked(sa)) {
            r.reference = sa->snr;
        }
        if (Tracked(sb)) {
            r.device = sb->snr;
        }
        // Reference 0 and device 38 is device-only. A signal listed with 0 on both sides still
        // gets a row, with no mark set.
        r.deviceOnly = Tracked(sb) && !Tracked(sa);
        r.referenceOnly = Tracked(sa) && !Tracked(sb);
        // A signal below the mask keeps both values but gets no delta. With mask 10, elevation 5
        // and both sides tracking, all three marks are false.
        r.compared = Tracked(sa) && Tracked(sb) && r.elevation >= mask;
        if (r.compared) {
            r.delta = r.device - r.reference;
        }
    }
    std::vector<Cn0Row> out;
    out.reserve(rows.size());
    for (auto& [key, r] : rows) {
        out.push_back(std::move(r));
    }
    return out;
}

Cn0Stats SummariseCn0(const std::vector<Cn0Row>& rows) {
    Cn0Stats stats;
    std::vector<double> deltas;
    // A set, so a satellite compared on two bands adds 2 to count but 1 to satellites.
    std::set<std::pair<GnssSystem, std::uint16_t>> satellites;
    for (const Cn0Row& r : rows) {
        if (r.compared) {
            deltas.push_back(r.delta);
            satellites.insert({r.system, r.prn});
        }
        stats.deviceOnly += r.deviceOnly ? 1 : 0;
        stats.referenceOnly += r.referenceOnly ? 1 : 0;
    }
    stats.count = static_cast<int>(deltas.size());
    stats.satellites = static_cast<int>(satellites.size());
    // With nothing compared, mean and median keep their defaults and the division by zero is
    // avoided.
    if (!deltas.empty()) {
        double sum = 0.0;
        for (double d : deltas) {
            sum += d;
        }
        stats.mean = sum / static_cast<double>(deltas.size());
        std::sort(deltas.begin(), deltas.end());
        stats.median = Percentile(deltas, 50.0);
    }
    return stats;
}

Cn0Comparison MakeCn0Comparison(std::vector<Cn0Row> rows) {
    Cn0Comparison c;
    c.rows = std::move(rows);
    std::map<GnssSystem, std::vector<Cn0Row>> bySystem;
    // Reads c.rows, since the parameter was moved from above.
    for (const Cn0Row& r : c.rows) {
        bySystem[r.system].push_back(r);
    }
    for (const auto& [system, some] : bySystem) {
        c.systems.push_back({system, SummariseCn0(some)});
    }
    c.overall = SummariseCn0(c.rows);
    return c;
}
