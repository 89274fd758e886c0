#include "compare/CReceiverComparison.h"

CReceiverComparison::CReceiverComparison(int devices)
    : m_devices(static_cast<std::size_t>(devices > 0 ? devices : 0)) {}

void CReceiverComparison::Reference(const GnssSky& sky, const FixRecord& fix) {
    const bool newEpoch = sky.time != m_referenceSky.time;
    m_referenceSky = sky;
    m_referenceFix = fix;
    if (!newEpoch) {
        return;
    }
    for (DeviceState& d : m_devices) {
        if (d.pending && d.sky.time == m_referenceSky.time) {
            Compare(d);
        }
    }
}

void CReceiverComparison::Device(int index, const GnssSky& sky, const FixRecord& fix) {
    if (index < 0 || index >= Devices()) {
        return;
    }
    DeviceState& d = m_devices[static_cast<std::size_t>(index)];
    const bool untimed = sky.time.empty();
    const bool newEpoch = untimed ? sky != d.sky : sky.time != d.sky.time;
    if (newEpoch && d.pending) {
        Compare(d);  // the reference never had that second
    }
    d.sky = sky;
    d.fix = fix;
    if (!newEpoch) {
        return;
    }
    if (untimed || d.sky.time == m_referenceSky.time) {
        Compare(d);
    } else {
        d.pending = true;
    }
}

void CReceiverComparison::Compare(DeviceState& d) {
    d.pending = false;
    d.rows = CompareCn0(m_referenceSky, d.sky);
    d.fixDelta = CompareFix(m_referenceFix, d.fix);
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
