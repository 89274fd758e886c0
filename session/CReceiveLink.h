#pragma once

#include <cstdint>
#include <string_view>

#include "nmea/CReceiveCounters.h"

class CGpsPort;
class CSentencePipeline;

// What each line or UBX frame the sentence pipeline hands on tells of the
// link to the receiver:
// - it is counted: a sentence or a frame whose checksum held, or a failure
//   (a bad UBX checksum, or a frame cut short, counts with the sentences
//   whose checksum failed);
// - a good frame puts the port in binary mode: XON/XOFF flow control goes off
//   until the port is closed, as DC1 and DC3 are data inside UBX frames
//   (with it on, the tty drops them and the frames holding them fail);
// - a good sentence or frame tells that the port runs at the receiver's
//   speed, which ends a speed search.
// Times are the caller's monotonic seconds.
class CReceiveLink {
public:
    // The counts start again at `now` (the port opened, the speed found);
    // `lostBytes`: the reader's count of lost bytes so far.
    void Restart(double now, std::uint64_t lostBytes) { m_counters.Restart(now, lostBytes); }

    // Whether `line`, the one the pipeline last handed on (a frame as its
    // marker line), tells the speed: its checksum held and it is a sentence
    // or a UBX frame. Asked before OnReceived, so that a search ending at it
    // restarts the counts with it.
    static bool TellsSpeed(const CSentencePipeline& pipeline, std::u16string_view line);

    // Counts what the pipeline last handed on and, at a good frame, turns
    // XON/XOFF off on `port` (the port it came from, or nullptr).
    void OnReceived(const CSentencePipeline& pipeline, CGpsPort* port, double now);

    const CReceiveCounters& Counters() const { return m_counters; }

private:
    CReceiveCounters m_counters;
};
