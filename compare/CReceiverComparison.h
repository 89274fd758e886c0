#pragma once

#include <deque>
#include <string>
#include <vector>

#include "compare/CCn0Average.h"
#include "compare/Cn0Comparison.h"
#include "compare/FixComparison.h"
#include "fix/FixRecord.h"
#include "nmea/GnssSky.h"

// Receivers against one reference, moment by moment. Each receiver's sky
// and fix are handed in as they change; a moment is a receiver's epoch (its
// sky's time stamp changed), compared with the reference's epoch of the same
// time stamp, so that receivers on one antenna are compared on what they
// heard in the same second. The last kEpochs epochs of each side wait for
// their partner; an epoch the reference never had is not compared.
// Receivers whose skies carry no time stamp are compared with the
// reference's latest at every change of their sky.
//
// A receiver whose epochs wait in vain because its clock is off (its UTC
// seconds or minutes from the reference's: GPS time before the leap seconds
// are known, a receiver set to another time) is compared the same way, as
// its epochs arrive, and the difference is kept to be said; once its time
// stamps meet the reference's again it is matched by them again.
//
// While recording, each moment is added to the receiver's averages; the
// latest moment is kept either way, for a live view.
class CReceiverComparison {
public:
    static constexpr std::size_t kEpochs = 8;

    explicit CReceiverComparison(int devices);

    void Reference(const GnssSky& sky, const FixRecord& fix);
    void Device(int index, const GnssSky& sky, const FixRecord& fix);

    void SetRecording(bool recording) { m_bRecording = recording; }
    bool Recording() const { return m_bRecording; }
    // Forgets what was recorded (the latest moments stay).
    void ClearRecorded();

    int Devices() const { return static_cast<int>(m_devices.size()); }
    // Moments recorded, the C/N0 averaged over them and the fixes compared.
    int Moments(int index) const { return m_devices[static_cast<std::size_t>(index)].cn0.Moments(); }
    Cn0Comparison Cn0(int index) const { return m_devices[static_cast<std::size_t>(index)].cn0.Result(); }
    FixDistanceStats Fixes(int index) const { return SummariseFixes(m_devices[static_cast<std::size_t>(index)].fixes); }
    // The latest moment of a receiver.
    const std::vector<Cn0Row>& LatestRows(int index) const { return m_devices[static_cast<std::size_t>(index)].rows; }
    const FixDelta& LatestFix(int index) const { return m_devices[static_cast<std::size_t>(index)].fixDelta; }
    // How far the receiver's clock is from the reference's (its time stamp
    // minus the reference's, seconds) while its epochs are compared as they
    // arrive because no time stamp matched; NaN while they are matched.
    double ClockOffset(int index) const { return m_devices[static_cast<std::size_t>(index)].clockOffset; }

    // Time stamps this far apart (seconds) are of different seconds, not
    // of one epoch read at two moments.
    static constexpr double kClockOffsetLimit = 1.5;

private:
    struct Epoch {
        GnssSky sky;
        FixRecord fix;
        long referenceEpochs = 0;  // the reference's epochs so far when it came
    };
    struct DeviceState {
        GnssSky sky;
        FixRecord fix;
        std::deque<Epoch> pending;  // epochs waiting for the reference's
        std::vector<Cn0Row> rows;
        FixDelta fixDelta;
        CCn0Average cn0;
        std::vector<FixDelta> fixes;
        double clockOffset = kNoValue;  // set while compared by arrival
        int sinceReference = 0;  // its epochs since the reference's latest
    };

    void Compare(DeviceState& d, const Epoch& device, const Epoch& reference);
    void Match(DeviceState& d);

    std::vector<DeviceState> m_devices;
    GnssSky m_referenceSky;
    FixRecord m_referenceFix;
    std::deque<Epoch> m_referenceEpochs;  // the latest, by time stamp
    long m_nReferenceEpochs = 0;
    bool m_bRecording = false;
};
