#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A recorded log played back as the receiver that recorded it. Lines that
// begin with "#" are the capture's notes, not receiver output, and are left
// out, but for the marker line of a received UBX frame ("# ubx NAV-PVT B5 62
// ..."), which is played as the frame's bytes; every other byte is played as
// recorded (line endings, NUL bytes and a last line without a line feed
// included). The log is cut into steps, a frame counting as a line: with a
// rate, one line per step, 1/rate seconds apart; otherwise a step begins at
// each sentence whose time stamp (GGA, RMC, GLL, ZDA) is later than the last
// one, after the difference of the two (at most 10 s). Epochs whose GGA and
// RMC carry no time (a receiver without a fix) are steps too, begun where
// the GGA or RMC comes again: they share the time to the next stamped epoch
// with it, or take the last epoch's length (1 s before any). In a log without
// such sentences a step begins at each navigation frame (NAV-PVT, NAV-SOL)
// of a later epoch. A log without either plays at 10 lines per second.
class CReplaySource {
public:
    struct Step {
        double delay = 0.0;  // receiver seconds to wait before the bytes
        std::string bytes;
    };

    static constexpr double kDefaultRate = 10.0;
    static constexpr double kMaxDelay = 10.0;

    // False (with the reason in error) when `path` names something that is
    // not a log to play: a folder, a socket. A regular file, a device or a
    // pipe passes; so does a path that does not exist (Load says why).
    static bool IsPlayable(const std::string& path, std::string& error);

    // False (with the reason in error) when the file cannot be read.
    bool Load(const std::string& path, double rate, std::string& error);
    void LoadText(std::string_view text, double rate);

    const std::vector<Step>& Steps() const { return m_steps; }

    // The next step; false at the end of the log. Looping, the log starts
    // over one second after its end.
    bool Next(bool loop, Step& step);

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};
