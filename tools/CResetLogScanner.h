#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ttff/CTtffMeter.h"

// Finds the resets in a recorded log by the lines the program writes when it
// sends one,
//   # 12:00:05.250 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A
// and measures each one's TTFF from the receiver's lines after it: the RMC
// count and the receiver-time seconds (a log has no wall clock to measure
// by). A reset is measured until the fix, the next reset or the end of the
// log. The marker lines come apart from the receiver's bytes (see
// CLogMarkerFilter), so a sentence typed as a command is never measured.
class CResetLogScanner {
public:
    struct Reset {
        std::string time;    // of the marker line, "12:00:05.250"
        std::string family;  // "SiRF", "MediaTek", "u-blox"
        TtffRun run;
    };

    // Each reset is handed to `ended` once its measurement ends (a fix, the
    // next reset or the end of the log), in the log's order; none is kept, so
    // a log of any length costs the same memory.
    using Ended = std::function<void(const Reset&)>;
    explicit CResetLogScanner(Ended ended);

    // The receiver's bytes of the log, in pieces of any size.
    void Feed(const std::uint8_t* data, std::size_t n);
    // A marker line of the log, in its place among the receiver's bytes; only
    // those of a reset count.
    void OnMarker(const std::string& line);
    // The input has ended: a reset still waiting ends without a fix.
    void Finish();

    // Reads a marker line; false for any other line.
    static bool ParseMarker(const std::string& line, std::string& time, ResetKind& kind,
                            std::string& family);

    // {"reset":"Cold","family":"SiRF","time":..,"result":..,"rmc_count":..,
    //  "receiver_ttff_s":..,"used":..,"in_view":..,"hdop":..,"latitude":..,"longitude":..}
    static std::string Json(const Reset& reset);

private:
    void OnLine(const std::string& line);
    void EndCurrent();

    Ended m_ended;
    std::string m_line;  // the line under way, at most as long as the framing's
    CTtffMeter m_meter;
    std::optional<Reset> m_current;
    int m_nResets = 0;
};
