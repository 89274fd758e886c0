#pragma once

#include <cstddef>

// The automatic serial speed: try the speeds receivers commonly run at, in
// this order, each for kTryMs, until valid checksummed sentences arrive; then
// stay. After the last speed the search starts over with the first (a
// receiver switched on late is still found). The caller owns the clock: it
// calls Next when a speed's time is up.
class CSpeedSearch {
public:
    static constexpr int kOrder[] = {9600, 38400, 115200, 4800, 19200, 57600, 230400, 460800, 921600};
    static constexpr std::size_t kCount = sizeof kOrder / sizeof kOrder[0];
    // A second or two per speed: a 1 Hz receiver sends a whole second's
    // sentences within it.
    static constexpr int kTryMs = 2000;

    // Starts searching at the first speed; returns it.
    int Start();
    // Valid sentences at the current speed: the search ends there.
    void OnValidSentence() { m_bSearching = false; }
    // The current speed's time is up: the speed to try next.
    int Next();

    bool Searching() const { return m_bSearching; }
    // Every speed has been tried once since Start without valid sentences.
    bool RoundDone() const { return m_bRoundDone; }
    int Current() const { return kOrder[m_nIndex]; }

private:
    std::size_t m_nIndex = 0;
    bool m_bSearching = false;
    bool m_bRoundDone = false;
};
