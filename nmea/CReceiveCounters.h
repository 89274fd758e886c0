#pragma once

#include <cstdint>
#include <deque>

// What the status line says of the receive path since a start (the port
// opened, the speed search settled on a speed): the sentences whose
// checksum held and their rate, the lines whose checksum failed, the bytes
// the reader lost, and when the last good sentence came. Times are the
// caller's monotonic seconds; nothing here reads a clock.
//
// The rate counts the good sentences of the last five seconds (fewer, in
// whole seconds, until five have passed since the start, at least one), so a
// receiver that sends its 22 sentences once a second reads 22 whatever the
// moment it is looked at; line noise at the wrong speed reads 0.
class CReceiveCounters {
public:
    static constexpr double kRateWindowSeconds = 5.0;

    // Starts again at `now`; `lostBytes` is the reader's count of lost bytes
    // so far, counted from here on.
    void Restart(double now, std::uint64_t lostBytes);

    // One line handed on by the framing: its checksum held or failed.
    void OnLine(bool checksumOk, double now);
    // One UBX frame: its checksum held, or it failed (or the frame was cut
    // short), counted with the lines that failed theirs.
    void OnFrame(bool checksumOk, double now);

    // Good sentences per second at `now`.
    double Rate(double now) const;
    // Good UBX frames per second at `now`, over the same window.
    double FrameRate(double now) const;
    long Frames() const { return m_nFrames; }

    long Sentences() const { return m_nSentences; }
    long ChecksumFailures() const { return m_nFailures; }
    // The bytes lost since the start, of the reader's `lostBytes` now.
    std::uint64_t LostBytes(std::uint64_t lostBytes) const {
        return lostBytes >= m_lostAtStart ? lostBytes - m_lostAtStart : 0;
    }
    // When the last good sentence came; negative when none has since the start.
    double LastSentenceAt() const { return m_lastSentenceAt; }
    double StartedAt() const { return m_startedAt; }

private:
    void Forget(double now) const;
    double RateOf(const std::deque<double>& recent, double now) const;

    double m_startedAt = 0.0;
    double m_lastSentenceAt = -1.0;
    long m_nSentences = 0;
    long m_nFailures = 0;
    std::uint64_t m_lostAtStart = 0;
    // The good sentences' times within the window; mutable: looking forgets
    // the old ones.
    mutable std::deque<double> m_recent;
    long m_nFrames = 0;
    mutable std::deque<double> m_recentFrames;
};
