/*
 * Pairs each receiver's epochs with the reference's by time stamp. Reference and Device both queue
 * a new epoch and then call Match, so a pair is found whichever side arrives first. When a
 * receiver's queue overflows and the clocks prove to differ, Device compares on arrival instead,
 * until the stamps agree again. Both ways end in Compare, which stores the latest rows and fix
 * difference and, while recording, adds them to the averages.
 */
#include "compare/CReceiverComparison.h"

#include "compare/ClockOffset.h"

#include <cmath>
#include <cstdlib>

namespace {

// Two time stamps of the same second: receivers write hhmmss with two or
// three decimals ("120000.00", "120000.000").
bool SameTime(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    // The end pointers rule out text that strtod cannot read, which would otherwise count as 0.
    // "120000.00" and "120000.000" match; "120000.00" and "120000.01" are 0.01 apart and do not.
    return endA != a.c_str() && endB != b.c_str() && std::fabs(x - y) < 0.005;
}

}  // namespace

CReceiverComparison::CReceiverComparison(int devices)
    : m_devices(static_cast<std::size_t>(devices > 0 ? devices : 0)) {}

void CReceiverComparison::Reference(const GnssSky& sky, const FixRecord& fix) {
    // Must be read before the assignment below, which makes the two times equal.
    const bool newEpoch = sky.time != m_referenceSky.time;
    m_referenceSky = sky;
    m_referenceFix = fix;
    // A repeated stamp refreshes only the latest sky and fix; the epoch already queued keeps its
    // first contents.
    if (!newEpoch || sky.time.empty()) {
        return;
    }
    ++m_nReferenceEpochs;
    m_referenceEpochs.push_back({sky, fix, m_nReferenceEpochs});
    if (m_referenceEpochs.size() > kEpochs) {
        m_referenceEpochs.pop_front();
    }
    for (DeviceState& d : m_devices) {
        d.sinceReference = 0;
        Match(d);
    }
}

void CReceiverComparison::Device(int index, const GnssSky& sky, const FixRecord& fix) {
    if (index < 0 || index >= Devices()) {
        return;
    }
    DeviceState& d = m_devices[static_cast<std::size_t>(index)];
    const bool untimed = sky.time.empty();
    // Without a stamp, any change in the sky counts as a new epoch.
    const bool newEpoch = untimed ? sky != d.sky : sky.time != d.sky.time;
    d.sky = sky;
    d.fix = fix;
    if (!newEpoch) {
        return;
    }
    if (untimed) {
        Compare(d, {sky, fix}, {m_referenceSky, m_referenceFix});
        return;
    }
    ++d.sinceReference;
    if (!std::isnan(d.clockOffset)) {
        const double offset = ClockDifference(sky.time, m_referenceSky.time);
        if (std::isnan(offset) || std::fabs(offset) >= kClockOffsetLimit) {
            // A stamp that cannot be read gives NaN, and the last known offset is then kept.
            d.clockOffset = std::isnan(offset) ? d.clockOffset : offset;
            // Against the reference's latest while it goes on sending.
            if (d.sinceReference <= 2) {
                Compare(d, {sky, fix}, {m_referenceSky, m_referenceFix});
            }
            return;
        }
        d.clockOffset = kNoValue;  // the clocks agree again
    }
    d.pending.push_back({sky, fix, m_nReferenceEpochs});
    Match(d);
    if (d.pending.size() > kEpochs) {
        // The oldest waited in vain while the reference went on: when the
        // reference's time stamps are of other seconds altogether, the
        // clocks differ.
        const Epoch& oldest = d.pending.front();
        // With kEpochs at 8, the ninth waiting epoch brings us here, and the reference must have
        // had at least 4 new epochs since the oldest was queued. A silent reference thus does not
        // pass for a clock difference.
        const bool referenceWentOn = m_nReferenceEpochs - oldest.referenceEpochs >=
                                     static_cast<long>(kEpochs / 2);
        const double offset = ClockDifference(sky.time, m_referenceSky.time);
        d.pending.pop_front();
        if (referenceWentOn && !std::isnan(offset) && std::fabs(offset) >= kClockOffsetLimit) {
            d.clockOffset = offset;
            // The waiting stamps come from the differing clock and could later meet reference
            // epochs of another moment.
            d.pending.clear();
            Compare(d, {sky, fix}, {m_referenceSky, m_referenceFix});
        }
    }
}

// Each epoch of the receiver that the reference had too is compared with it.
void CReceiverComparison::Match(DeviceState& d) {
    for (auto p = d.pending.begin(); p != d.pending.end();) {
        bool matched = false;
        for (const Epoch& r : m_referenceEpochs) {
            if (SameTime(r.sky.time, p->sky.time)) {
                Compare(d, *p, r);
                matched = true;
                // One partner is enough; going on could record the epoch twice. The reference's
                // epoch stays queued for the other receivers.
                break;
            }
        }
        p = matched ? d.pending.erase(p) : p + 1;
    }
}

void CReceiverComparison::Compare(DeviceState& d, const Epoch& device, const Epoch& reference) {
    d.rows = CompareCn0(reference.sky, device.sky);
    d.fixDelta = CompareFix(reference.fix, device.fix);
    if (m_bRecording) {
        d.cn0.Add(d.rows);
        d.fixes.push_back(d.fixDelta);
    }
}

void CReceiverComparison::ClearRecorded() {
    for (DeviceState& d : m_devices) {
        d.cn0.Clear();
        d.fixes.clear();
    }
}
